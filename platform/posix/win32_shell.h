// COM, the shell link object and the code page conversions the units use,
// served natively by a small layer of ours. The shell link object here keeps a
// target and a working folder and saves them as a real .lnk file (see
// shell_link_file.h) through the file functions, so the file opens on Windows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/posix/win32_base.h"
#include "platform/posix/win32_files.h"

using LPBOOL = BOOL*;
using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
#define STDMETHODCALLTYPE

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline BOOL IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }

extern const CLSID CLSID_ShellLink;
extern const IID IID_IUnknown;
extern const IID IID_IPersist;
extern const IID IID_IPersistFile;
extern const IID IID_IShellLinkA;

// HRESULT values, as Windows numbers them.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
  return error == 0 ? S_OK : static_cast<HRESULT>((error & 0xFFFF) | 0x80070000u);
}

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;

struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  ~IUnknown() = default;  // objects end through Release
};
using LPUNKNOWN = IUnknown*;

struct _WIN32_FIND_DATAA;  // only ever passed as null here

// The part of the shell link interface this program and its tests use.
struct IShellLinkA : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetPath(LPSTR file, int size, _WIN32_FIND_DATAA* findData, DWORD flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPSTR dir, int size) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCSTR dir) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPath(LPCSTR file) = 0;

 protected:
  ~IShellLinkA() = default;
};

struct IPersist : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) = 0;

 protected:
  ~IPersist() = default;
};

struct IPersistFile : IPersist {
  virtual HRESULT STDMETHODCALLTYPE IsDirty() = 0;
  // remember = TRUE would make the file the object's current file; this layer
  // keeps no current file, so saving needs a path.
  virtual HRESULT STDMETHODCALLTYPE Save(LPCOLESTR fileName, BOOL remember) = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR fileName) = 0;

 protected:
  ~IPersistFile() = default;
};

// COM for the calling thread: CoCreateInstance fails with CO_E_NOTINITIALIZED
// until CoInitialize has been called, as on Windows.
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
// Serves CLSID_ShellLink only; other classes give REGDB_E_CLASSNOTREG.
HRESULT CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object);

// Code pages: CP_ACP (and 1250 by number) is Windows-1250, the system code page of the machines
// this program is written for; byte values that code page leaves undefined
// map to the same code point, as Windows does.
constexpr UINT CP_ACP = 0;
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int textSize, LPWSTR wide, int wideSize);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideSize, LPSTR text, int textSize,
                        LPCSTR defaultChar, LPBOOL usedDefault);

// The wide form of CreateFileA: the path in the system code page, as Windows
// turns it for a file system of 8-bit names.
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);

// Starting a program. A Windows program cannot run here: the layer records
// each start and reports success, so that checks see what would be started.
constexpr UINT SW_HIDE = 0;
UINT WinExec(LPCSTR commandLine, UINT show);

// System messages: the texts Windows gives for the COM and system codes this
// layer produces, each ending in CR LF like the system's.
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x0200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                     void* arguments);

namespace win32shim {

// How the shell link objects that CoCreateInstance makes behave; tests change it.
struct ShellLinkBehaviour {
  HRESULT createResult = S_OK;  // a failure here makes CoCreateInstance fail with it
  bool offerShellLink = true;   // whether QueryInterface gives IShellLinkA
  bool offerPersistFile = true; // whether QueryInterface gives IPersistFile
  bool writeFiles = true;       // false: Save records the link and writes nothing
};
ShellLinkBehaviour& ShellLinkSettings();

// One IPersistFile::Save call, in the object's 8-bit view.
struct SavedLink {
  std::string path;  // the wide path converted back to the system code page
  std::string target;
  std::string workingDirectory;
  HRESULT result;
};
// Every Save of every shell link object, in call order.
std::vector<SavedLink>& SavedLinks();
// Shell link objects created and not yet released to zero.
std::size_t LiveShellLinkCount();
// One WinExec call, with the current folder it was made in.
struct StartedProgram {
  std::string commandLine;
  UINT show;
  std::string currentDirectory;
};
// Every WinExec call, in call order.
std::vector<StartedProgram>& StartedPrograms();
// Back to the default behaviour, with no saved links or started programs recorded.
void ResetShell();

}  // namespace win32shim
