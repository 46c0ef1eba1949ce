#include "links/shortcut.h"

#include <algorithm>
#include <string_view>

#include "links/paths.h"
#include "platform/win32.h"

namespace {

constexpr char kExplorerKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer";
constexpr char kShellFoldersKey[] = "Shell Folders";

// The latest call's link object and the path it was saved to. Plain pointers
// on purpose: releasing them is ReleaseShortCutState's job, which runs while
// COM is still up; a destructor at exit would run after CoUninitialize.
struct ShortCutState {
  IUnknown* object = nullptr;
  IShellLinkA* shellLink = nullptr;
  IPersistFile* persistFile = nullptr;
  std::basic_string<WCHAR> linkFilePath;
};
ShortCutState state;

template <typename Interface>
void Replace(Interface*& slot, Interface* value) {
  if (slot) slot->Release();
  slot = value;
}

class OpenKey {
 public:
  OpenKey() = default;
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() {
    if (key_) RegCloseKey(key_);
  }
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// The special folder as stored (no expansion, cut at its first NUL), or the
// empty text when a key or the value is missing or the value is empty.
std::string ReadShellFolder(const char* valueName) {
  OpenKey explorer;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kExplorerKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      explorer.out(), nullptr) != ERROR_SUCCESS)
    return {};
  OpenKey folders;
  if (RegOpenKeyExA(explorer.get(), kShellFoldersKey, 0, KEY_ALL_ACCESS, folders.out()) != ERROR_SUCCESS) return {};

  DWORD type = REG_NONE;
  DWORD size = 0;
  if (RegQueryValueExA(folders.get(), valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0)
    return {};
  std::string data(size, '\0');
  if (RegQueryValueExA(folders.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
      ERROR_SUCCESS)
    return {};  // grew or went away between the two reads; taken as missing
  if (type != REG_SZ && type != REG_EXPAND_SZ) throw RegistryDataTypeError(valueName);
  data.resize(std::min<std::size_t>(size, data.size()));
  return data.substr(0, data.find('\0'));
}

// Steps shared by both links: a fresh object with its target and working folder.
void PrepareLink(const std::string& target) {
  IUnknown* object = nullptr;
  const HRESULT created = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                           IID_IUnknown, reinterpret_cast<void**>(&object));
  if (FAILED(created)) throw OleError(created);
  Replace(state.object, object);

  IShellLinkA* shellLink = nullptr;
  if (FAILED(state.object->QueryInterface(IID_IShellLinkA, reinterpret_cast<void**>(&shellLink))))
    throw InterfaceNotSupportedError();
  Replace(state.shellLink, shellLink);
  IPersistFile* persistFile = nullptr;
  if (FAILED(state.object->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persistFile))))
    throw InterfaceNotSupportedError();
  Replace(state.persistFile, persistFile);

  state.shellLink->SetPath(target.c_str());
  state.shellLink->SetWorkingDirectory(FolderPart(target).c_str());
}

void SaveLink(const std::string& path) {
  const int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  state.linkFilePath.assign(length > 0 ? length : 1, 0);
  if (length > 0) MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, state.linkFilePath.data(), length);
  state.persistFile->Save(state.linkFilePath.c_str(), FALSE);
}

std::string WithTrailingBackslash(std::string path) {
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

std::string OleErrorText(int32_t code) {
  char message[512];
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      static_cast<DWORD>(code), 0, message, sizeof message, nullptr);
  std::string_view text(message, length);
  // The system's texts end in a line break and mostly a full stop; the error
  // display puts its own full stop after the text.
  while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.'))
    text.remove_suffix(1);
  if (!text.empty()) return std::string(text);
  // Eight hex digits by hand: a printf would bring its whole formatter into
  // the installer, which has no room for it.
  std::string fallback = "OLE error ";
  for (int shift = 28; shift >= 0; shift -= 4) fallback += "0123456789abcdef"[(static_cast<uint32_t>(code) >> shift) & 0xF];
  return fallback;
}

}  // namespace

OleError::OleError(int32_t code) : Error(OleErrorText(code)), code_(code) {}

InterfaceNotSupportedError::InterfaceNotSupportedError() : Error("Interface not supported") {}

RegistryDataTypeError::RegistryDataTypeError(const std::string& valueName)
    : Error("Invalid data type for '" + valueName + "'") {}

void CreateDesktopLink(const std::string& linkName, const std::string& target) {
  PrepareLink(target);
  const std::string desktop = ReadShellFolder("Desktop");
  SaveLink(desktop + "\\" + linkName + ".lnk");
}

void CreateProgramsLink(const std::string& relativeLinkPath, const std::string& target) {
  PrepareLink(target);
  const std::string groupFolder = ReadShellFolder("Programs") + FolderPart(relativeLinkPath);
  // One level only: an existing folder is fine, a missing parent makes the
  // save below fail, and neither is reported.
  CreateDirectoryA(groupFolder.c_str(), nullptr);
  SaveLink(WithTrailingBackslash(groupFolder) + FilePart(relativeLinkPath) + ".lnk");
}

void ReleaseShortCutState() {
  state.linkFilePath = {};
  Replace(state.persistFile, static_cast<IPersistFile*>(nullptr));
  Replace(state.shellLink, static_cast<IShellLinkA*>(nullptr));
  Replace(state.object, static_cast<IUnknown*>(nullptr));
}
