/*
 * Provides a small COM runtime with one class, a shell link, along with Windows-1250 text
 * conversion, system message texts and a recorder for program starts. CoCreateInstance makes a
 * ShellLink, which callers fill through IShellLinkA and save through IPersistFile. Save converts
 * the wide path to 8 bits, builds the link file's bytes, writes them through the file calls and
 * records the outcome. The settings and the records are shared by the whole process, while COM
 * initialisation is counted per thread, so each thread must call CoInitialize before creating
 * objects.
 */
#include "platform/posix/win32_shell.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/posix/shell_link_file.h"

const CLSID CLSID_ShellLink = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IUnknown = {0x00000000, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IPersist = {0x0000010C, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellLinkA = {0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// ---- Windows-1250 ----

// The characters of bytes 0x80-0xFF; 0x81, 0x83, 0x88, 0x90 and 0x98 are
// undefined in the code page and stand for themselves.
constexpr char16_t kCp1250High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

// The parameter must stay unsigned: a plain char above 0x7F could be negative and miss the table.
// Byte 0x8A reads entry 10, which is 0x0160.
char16_t WideFromByte(unsigned char b) { return b < 0x80 ? b : kCp1250High[b - 0x80]; }

// The byte for a character, or -1 when the code page has none.
int ByteFromWide(char16_t c) {
  if (c < 0x80) return c;
  const auto* hit = std::find(std::begin(kCp1250High), std::end(kCp1250High), c);
  // The position in the table gives the byte: 0x0141 is entry 35, so it becomes 0x80 + 35 = 0xA3.
  return hit == std::end(kCp1250High) ? -1 : 0x80 + int(hit - std::begin(kCp1250High));
}

bool KnownCodePage(UINT codePage) { return codePage == CP_ACP || codePage == 1250; }

// A length of -1 means "up to and including the terminating NUL".
template <typename Char>
int TextLength(const Char* text, int size) {
  // An explicit length is taken as it is, so such text needs no terminating NUL. With -1, "abc"
  // counts as 4.
  if (size >= 0) return size;
  int n = 0;
  while (text[n]) ++n;
  return n + 1;
}

// ---- The shell link object ----

thread_local int com_initialisations = 0;
std::size_t live_shell_links = 0;

// Asks for the size first, then converts. Null input gives size 0 and an empty string; characters
// outside the code page become '?'.
std::string AnsiFromWide(LPCWSTR wide) {
  const int size = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string text(size, '\0');
  WideCharToMultiByte(CP_ACP, 0, wide, -1, text.data(), size, nullptr, nullptr);
  // The size counted the terminating NUL, which a std::string must not hold as text.
  text.resize(size > 0 ? size - 1 : 0);
  return text;
}

std::u16string WideFromAnsi(const std::string& text) {
  std::u16string wide;
  for (unsigned char b : text) wide += WideFromByte(b);
  return wide;
}

// Text that does not fit is cut and still reported as S_OK: a buffer of 5 receives 4 characters
// and the NUL.
HRESULT CopyOut(const std::string& value, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return E_INVALIDARG;
  const std::size_t n = std::min(value.size(), std::size_t(size - 1));
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return S_OK;
}

HRESULT WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  // The error is read before CloseHandle, which could replace it.
  const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  CloseHandle(file);
  if (!ok) return HRESULT_FROM_WIN32(error);
  // A write that succeeds but stores fewer bytes than asked is reported as a full disk.
  return written == bytes.size() ? S_OK : HRESULT_FROM_WIN32(ERROR_DISK_FULL);
}

// The object lives on the heap and deletes itself when its count reaches zero; the private
// destructor keeps other code from deleting it or placing it on the stack.
class ShellLink final : public IShellLinkA, public IPersistFile {
 public:
  ShellLink() { ++live_shell_links; }
  ShellLink(const ShellLink&) = delete;
  ShellLink& operator=(const ShellLink&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    const auto& offer = win32shim::ShellLinkSettings();
    // IUnknown is answered whatever the settings say, and through the same base each time, since
    // COM compares objects by this pointer. The class inherits IUnknown twice, so the cast has to
    // name one branch.
    if (iid == IID_IUnknown) {
      *object = static_cast<IShellLinkA*>(this);
    } else if (iid == IID_IShellLinkA && offer.offerShellLink) {
      *object = static_cast<IShellLinkA*>(this);
    } else if ((iid == IID_IPersistFile || iid == IID_IPersist) && offer.offerPersistFile) {
      *object = static_cast<IPersistFile*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    // The new pointer carries its own reference, which the caller must release. A refused
    // interface returns earlier and adds none.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the member no longer exists after the delete.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE GetPath(LPSTR file, int size, _WIN32_FIND_DATAA*, DWORD) override {
    const HRESULT hr = CopyOut(target_, file, size);
    // An empty target still leaves a terminated empty string in the buffer, with S_FALSE to tell
    // it from a real path.
    return SUCCEEDED(hr) && target_.empty() ? S_FALSE : hr;
  }
  HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPSTR dir, int size) override {
    return CopyOut(workingDirectory_, dir, size);
  }
  HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCSTR dir) override { return Store(workingDirectory_, dir); }
  HRESULT STDMETHODCALLTYPE SetPath(LPCSTR file) override { return Store(target_, file); }

  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override {
    if (!classId) return E_POINTER;
    *classId = CLSID_ShellLink;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  HRESULT STDMETHODCALLTYPE Save(LPCOLESTR fileName, BOOL remember) override {
    if (!fileName) return E_INVALIDARG;
    const std::string path = AnsiFromWide(fileName);
    const auto bytes =
        shell_link_file::Build({target_, WideFromAnsi(target_), WideFromAnsi(workingDirectory_)});
    // With writing switched off, the save counts as successful.
    const HRESULT hr = win32shim::ShellLinkSettings().writeFiles ? WriteWholeFile(path, bytes) : S_OK;
    // Failed writes are recorded too, with their result; only a null file name returns before this
    // point.
    win32shim::SavedLinks().push_back({path, target_, workingDirectory_, hr});
    // The object stays dirty after a failed save, and after one made without remember.
    if (SUCCEEDED(hr) && remember) dirty_ = false;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return S_OK; }

 private:
  ~ShellLink() { --live_shell_links; }

  // Paths of MAX_PATH characters and more are refused, as the file format's
  // readers expect no more.
  HRESULT Store(std::string& field, LPCSTR value) {
    // The limit leaves room for the NUL within MAX_PATH. A refused value changes neither the field
    // nor the dirty flag.
    if (!value || std::strlen(value) >= MAX_PATH) return E_INVALIDARG;
    field = value;
    dirty_ = true;
    return S_OK;
  }

  // Starts at one for the creator, so CoCreateInstance has a reference to give up.
  ULONG references_ = 1;
  bool dirty_ = false;
  std::string target_;
  std::string workingDirectory_;
};

// ---- System messages ----

struct Message {
  DWORD id;
  const char* text;
};
constexpr Message kMessages[] = {
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\r\n"},
    {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
    {14, "Not enough memory resources are available to complete this operation.\r\n"},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
    {DWORD(E_NOTIMPL), "Not implemented\r\n"},
    {DWORD(E_NOINTERFACE), "No such interface supported\r\n"},
    {DWORD(E_POINTER), "Invalid pointer\r\n"},
    {DWORD(E_FAIL), "Unspecified error\r\n"},
    {DWORD(CLASS_E_NOAGGREGATION), "Class does not support aggregation (or class object is remote)\r\n"},
    {DWORD(REGDB_E_CLASSNOTREG), "Class not registered\r\n"},
    {DWORD(CO_E_NOTINITIALIZED), "CoInitialize has not been called.\r\n"},
};

// Returns null for a code without a text. E_OUTOFMEMORY, 0x8007000E, is reduced to 14 and finds
// that entry.
const char* MessageText(DWORD id) {
  // A system error wrapped as an HRESULT reads as the error itself.
  if ((id & 0xFFFF0000u) == 0x80070000u) id &= 0xFFFF;
  for (const Message& m : kMessages)
    if (m.id == id) return m.text;
  return nullptr;
}

}  // namespace

// Nested calls on a thread return S_FALSE, which is still success, and each needs its own
// CoUninitialize.
HRESULT CoInitialize(LPVOID) { return com_initialisations++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  // Surplus calls are ignored; a negative count would make later initialisation checks wrong.
  if (com_initialisations > 0) --com_initialisations;
}

HRESULT CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (com_initialisations == 0) return CO_E_NOTINITIALIZED;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!(classId == CLSID_ShellLink) || !(context & (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER)))
    return REGDB_E_CLASSNOTREG;
  // A configured failure is returned only after the COM, aggregation and class checks, so those
  // errors take precedence.
  if (FAILED(win32shim::ShellLinkSettings().createResult)) return win32shim::ShellLinkSettings().createResult;
  auto* link = new ShellLink;
  const HRESULT hr = static_cast<IShellLinkA*>(link)->QueryInterface(iid, object);
  // Gives up the creator's reference. After a successful QueryInterface the count falls from 2 to
  // 1, held by the caller; after a refusal it falls from 1 to 0 and the object is destroyed.
  static_cast<IShellLinkA*>(link)->Release();
  return hr;
}

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int textSize, LPWSTR wide, int wideSize) {
  if (!KnownCodePage(codePage) || !text || textSize == 0 || textSize < -1 || wideSize < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int n = TextLength(text, textSize);
  // A capacity of 0 asks for the size needed and writes nothing. One byte always gives one wide
  // character, so the count serves both sides.
  if (wideSize == 0) return n;
  if (wideSize < n) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (int i = 0; i < n; ++i) wide[i] = WideFromByte(text[i]);
  return n;
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wide, int wideSize, LPSTR text, int textSize,
                        LPCSTR defaultChar, LPBOOL usedDefault) {
  if (!KnownCodePage(codePage) || !wide || wideSize == 0 || wideSize < -1 || textSize < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int n = TextLength(wide, wideSize);
  if (usedDefault) *usedDefault = FALSE;
  if (textSize == 0) return n;
  // Too small a buffer is refused before anything is written, so the output is never partial.
  if (textSize < n) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (int i = 0; i < n; ++i) {
    const int b = ByteFromWide(wide[i]);
    if (b < 0 && usedDefault) *usedDefault = TRUE;
    // A character the code page lacks becomes the caller's default, or '?' if none is given.
    text[i] = b >= 0 ? char(b) : defaultChar ? *defaultChar : '?';
  }
  return n;
}

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, void*) {
  const char* text = (flags & FORMAT_MESSAGE_FROM_SYSTEM) ? MessageText(messageId) : nullptr;
  if (!text) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  const DWORD length = DWORD(std::strlen(text));
  // The buffer needs room for the NUL, though the returned length leaves it out: "Access is
  // denied." with CR LF is 19 characters, needs 20 bytes and returns 19.
  if (!buffer || size <= length) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text, length + 1);
  return length;
}

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
  const std::string path = fileName ? AnsiFromWide(fileName) : std::string();
  // A null name is passed on as null, so CreateFileA decides how to answer it.
  return CreateFileA(fileName ? path.c_str() : nullptr, desiredAccess, shareMode, security, creationDisposition,
                     flagsAndAttributes, templateFile);
}

// Windows answers a successful start with a value above 31.
UINT WinExec(LPCSTR commandLine, UINT show) {
  char folder[4096] = "";
  // The folder is noted now, because the program may change it before the record is read.
  GetCurrentDirectoryA(sizeof folder, folder);
  win32shim::StartedPrograms().push_back({commandLine ? commandLine : "", show, folder});
  return 33;
}

namespace win32shim {

// Returned by reference, so a change applies at once, also to objects that already exist.
ShellLinkBehaviour& ShellLinkSettings() {
  static ShellLinkBehaviour behaviour;
  return behaviour;
}

std::vector<SavedLink>& SavedLinks() {
  static std::vector<SavedLink> saved;
  return saved;
}

std::size_t LiveShellLinkCount() { return live_shell_links; }

std::vector<StartedProgram>& StartedPrograms() {
  static std::vector<StartedProgram> started;
  return started;
}

// Leaves living shell link objects, their count and the COM initialisation counts as they are.
void ResetShell() {
  ShellLinkSettings() = {};
  SavedLinks().clear();
  StartedPrograms().clear();
}

}  // namespace win32shim
