// The installation run of the packaged demo installer (MorvikSetup.exe beside
// the tests folder), driven from outside: a full install, its page watched while
// it runs (slowed to last over five seconds, never counted as hung), compared
// with the demo folder, its links, the configuration program's settings file
// and the clean-up; then installers with a damaged, cut or missing payload, a
// refused entry name (without the desktop link), a missing sample file,
// folders that cannot be made (a read-only drive among them), a full disk,
// and folder texts at and one over what the run's paths take. Prints wall
// time and peak memory of the full install for the record; screenshots go to
// <out root>/screenshots.
//
// Every installer run costs seconds under the 32-bit guest's emulation
// (tests/vm32), a full extraction most: no case repeats a full install another
// one already makes, and the cases that end early run side by side.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#define PSAPI_VERSION 2  // GetProcessMemoryInfo from kernel32
#include <psapi.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/wine/check.h"
#include "tests/wine/driver.h"
#include "tests/wine/shell_folders.h"
#include "contract/installer.h"

using namespace driver;

namespace {

std::wstring Wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring out(n > 0 ? n - 1 : 0, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), n);
  return out;
}

using contract::kPayloadOffset;
const std::wstring kTests = OwnFolder();

// A variable of the environment, or `fallback` where it is not set.
std::wstring Setting(const wchar_t* name, const std::wstring& fallback) {
  wchar_t value[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(value, n) : fallback;
}

// The packaged installer and the folder it was packed from (ending in a
// backslash): this build's demo, unless MORVIK_INSTALLER and MORVIK_GAME name another.
const std::wstring kInstaller = Setting(L"MORVIK_INSTALLER", kTests + L"..\\MorvikSetup.exe");
const std::wstring kStub = kTests + L"..\\stub.exe";
const std::wstring kDemo =
    Setting(L"MORVIK_GAME", kTests + (sizeof(void*) == 8 ? L"..\\..\\demo\\win64\\" : L"..\\..\\demo\\win32\\"));
const std::wstring kWork = kTests + L"install-work\\";
const std::wstring kDamaged = Wide("Megsérült a telepítő, kérlek töltsd le újra !");
const std::wstring kTooLong = Wide("A könyvtár neve túl hosszú !");
// Drives tests/wine/run maps when it can (as root): a small one and a
// read-only one, each as a letter and colon; empty when there is none.
const std::wstring kFullDrive = Setting(L"MORVIK_FULL_DRIVE", L"");
const std::wstring kReadOnlyDrive = Setting(L"MORVIK_READONLY_DRIVE", L"");
// Generous: under emulation, with several installers starting side by side, a
// start or an exit can take a minute.
constexpr DWORD kStartMs = 120000, kExitMs = 60000;

// ---- files ----

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(f);
}

// The file's size, or -1 when there is no such file.
long long FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Relative paths of every file below folder (which ends with a backslash).
void ListFiles(const std::wstring& folder, const std::wstring& prefix, std::vector<std::wstring>& out) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + prefix + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      ListFiles(folder, prefix + name + L"\\", out);
    else
      out.push_back(prefix + name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

void RemoveTree(const std::wstring& folder) {
  std::vector<std::wstring> files;
  ListFiles(folder, L"", files);
  for (const auto& f : files) {
    SetFileAttributesW((folder + f).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW((folder + f).c_str());
  }
  // Deepest folders first: a few passes empty any nesting the demo has.
  for (int pass = 0; pass < 6; ++pass) {
    WIN32_FIND_DATAW data;
    std::vector<std::wstring> stack{folder};
    while (!stack.empty()) {
      std::wstring dir = stack.back();
      stack.pop_back();
      HANDLE find = FindFirstFileW((dir + L"*").c_str(), &data);
      if (find == INVALID_HANDLE_VALUE) continue;
      do {
        std::wstring name = data.cFileName;
        if (name != L"." && name != L".." && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
          RemoveDirectoryW((dir + name).c_str());
          stack.push_back(dir + name + L"\\");
        }
      } while (FindNextFileW(find, &data));
      FindClose(find);
    }
  }
  RemoveDirectoryW(folder.c_str());
}

std::wstring FreshFolder(const std::wstring& name) {
  const std::wstring folder = kWork + name + L"\\";
  RemoveTree(folder);
  CreateDirectoryW(kWork.c_str(), nullptr);
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

// ---- the payload's archive ----

uint32_t Crc32(const char* data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<uint8_t>(data[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
  }
  return crc;  // the archive's own CRC: no final inversion
}

uint16_t U16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }
uint32_t U32(const std::string& s, size_t at) { return U16(s, at) | uint32_t(U16(s, at + 2)) << 16; }

// A file entry of the payload: where its header starts and its name.
struct Entry {
  size_t header;
  std::string name;
};

// Header: CRC16, size16, then size bytes (type at +4, flags +5, packed size
// +7, name length +33, name +35). Data of a file entry follows its header.
std::vector<Entry> FileEntries(const std::string& installer) {
  std::vector<Entry> entries;
  size_t at = kPayloadOffset;
  while (at + 4 <= installer.size()) {
    const size_t size = U16(installer, at + 2);
    const uint8_t type = uint8_t(installer[at + 4]);
    const uint16_t flags = U16(installer, at + 5);
    size_t next = at + 4 + size;
    if (type == 1) {
      entries.push_back({at, installer.substr(at + 35, U16(installer, at + 33))});
      if (flags & 1) next += U32(installer, at + 7);
    }
    if (size == 0) break;
    at = next;
  }
  return entries;
}

// Gives the entry a name of the same length and mends the header's CRC.
void Rename(std::string& installer, const Entry& entry, const std::string& name) {
  installer.replace(entry.header + 35, name.size(), name);
  const size_t size = U16(installer, entry.header + 2);
  const uint16_t crc = uint16_t(Crc32(installer.data() + entry.header + 4, size));
  installer[entry.header] = char(crc & 0xFF);
  installer[entry.header + 1] = char(crc >> 8);
}

// ---- links ----

// The target of a .lnk file, read through the system's shell link object.
std::wstring LinkTarget(const std::wstring& link) {
  IShellLinkW* shellLink = nullptr;
  IPersistFile* file = nullptr;
  std::wstring target;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&shellLink))) &&
      SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(link.c_str(), STGM_READ))) {
    wchar_t path[MAX_PATH] = {};
    shellLink->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH);
    target = path;
  }
  if (file) file->Release();
  if (shellLink) shellLink->Release();
  return target;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// ---- driving the installer ----

// Where links go in the cases that run side by side: the link folders are one
// setting for everyone, and none of those cases gets as far as making links.
const std::wstring kSharedPrograms = kWork + L"shared\\programs", kSharedDesktop = kWork + L"shared\\desktop";

struct Run {
  std::wstring installer;  // the copy that is started
  std::wstring temp;       // its TEMP, with a trailing backslash
  std::wstring programs, desktop;
};

Run Prepare(const std::wstring& name, const std::string& installerBytes) {
  Run run;
  const std::wstring dir = FreshFolder(name);
  run.installer = dir + L"MorvikSetup.exe";
  WriteBytes(run.installer, installerBytes);
  run.temp = dir + L"temp\\";
  run.programs = dir + L"programs";
  run.desktop = dir + L"desktop";
  for (const auto& d : {run.temp, run.programs, run.desktop}) CreateDirectoryW(d.c_str(), nullptr);
  return run;
}

bool SaveShot(HWND main, const std::wstring& name) {
  const std::wstring dir = kTests + L"..\\..\\screenshots\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  return SaveScreenshot(main, dir + name + L".bmp");
}

class Installer {
 public:
  // beforeRun is called on the folder page, right before Next starts the run.
  Installer(const Run& run, const std::wstring& folder, bool desktopLink = true,
            const std::function<void()>& beforeRun = {})
      : process_(run.installer, run.temp, {L"TEMP=" + run.temp, L"TMP=" + run.temp}), temp_(run.temp) {
    main_ = WaitForTopWindow(process_.Id(), L"TMain", true, kStartMs, 250);
    if (!main_) return;
    bar_ = FindNamed(main_, L"ProgressBar");
    Settle(main_);
    Click(FindNamed(main_, L"Tovabb"));
    Settle(main_);
    SendMessageW(FindNamed(main_, L"DirEdit"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
    if (!desktopLink) Click(FindNamed(main_, L"IkonAsztalraCB"));
    Settle(main_);
    if (beforeRun) beforeRun();
    started_ = std::chrono::steady_clock::now();
    Click(FindNamed(main_, L"Tovabb"));
  }
  HWND Main() const { return main_; }
  driver::Process& Process() { return process_; }

  // Waits until the run has ended (the bar at its end and the library's file,
  // deleted last, gone) or a message box shows; the box when there is one. The
  // window answers during the run, so its answers tell nothing of the run's end.
  MessageBoxSeen WaitForRun() {
    WaitUntil(
        [&] {
          if (TopWindow(process_.Id(), L"#32770", false) || !process_.Running()) return true;
          return ProgressOf(bar_) == 100 && !FileExists(temp_ + L"pkr.dll");
        },
        300000, 250);
    seconds_ = elapsed();
    // A box being made answers messages before it shows.
    return WaitForMessageBox(process_.Id(), TopWindow(process_.Id(), L"#32770", false) ? 5000 : 300);
  }
  double Seconds() const { return seconds_; }

 private:
  double elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  }
  driver::Process process_;
  std::wstring temp_;
  HWND main_ = nullptr, bar_ = nullptr;
  std::chrono::steady_clock::time_point started_;
  double seconds_ = 0;
};

bool Shown(HWND main, const wchar_t* name) { return IsWindowVisible(FindNamed(main, name)) != 0; }

std::string Marks(HWND main) {
  std::string marks;
  const wchar_t* done[] = {L"ImageDirP", L"ImageUnpackP", L"ImageUnpackMusicP", L"ImageCreateShotcutP"};
  const wchar_t* pending[] = {L"ImageDirM", L"ImageUnpackM", L"ImageUnpackMusicM", L"ImageCreateShotCutM"};
  for (int i = 0; i < 4; ++i) marks += Shown(main, done[i]) && !Shown(main, pending[i]) ? 'P' : 'M';
  return marks;
}

std::string Label(HWND main, const wchar_t* name) { return Utf8(Text(FindNamed(main, name))); }

const std::vector<std::pair<std::wstring, std::wstring>> kLinks = {
    {L"Morvik\\Mor-vik.lnk", L"\\Morvik.exe"},
    {L"Morvik\\Indítási opciók.lnk", L"\\Setup.exe"},
    {L"Morvik\\OlvassEl információk.lnk", L"\\olvassel.txt"},
    {L"Morvik\\Eltávolítás.lnk", L"\\uninstall.exe"},
};

void CheckLinks(const Run& run, const std::wstring& folder, bool desktopLink, const std::string& what) {
  for (const auto& [link, target] : kLinks) {
    const std::wstring got = LinkTarget(run.programs + L"\\" + link);
    CHECK((what + ": link " + Utf8(link) + " -> " + Utf8(got)).c_str(), SamePath(got, folder + target));
  }
  const std::wstring desktop = run.desktop + L"\\Mor-vik.lnk";
  if (desktopLink)
    CHECK((what + ": desktop link").c_str(), SamePath(LinkTarget(desktop), folder + L"\\Morvik.exe"));
  else
    CHECK((what + ": no desktop link without the box").c_str(), !FileExists(desktop));
}

// Every demo file, modules whole again, byte for byte in the install folder.
void CheckInstalledFiles(const std::wstring& folder, const std::string& what) {
  std::vector<std::wstring> files;
  ListFiles(kDemo, L"", files);
  CHECK((what + ": the demo folder has files").c_str(), files.size() >= 14);
  int differing = 0;
  std::string first;
  for (const auto& f : files) {
    if (ReadFile(kDemo + f) != ReadFile(folder + L"\\" + f) || !FileExists(folder + L"\\" + f)) {
      if (!differing++) first = Utf8(f);
    }
  }
  CHECK_EQ((what + ": every file byte for byte (first differing: " + first + ")").c_str(), differing, 0);
}

// The demo's configuration program says what it wrote in a box of its own,
// unless it was started hidden, as the run starts it.
bool ConfigurationBoxShows() {
  const std::wstring caption = Wide("Mor-vik – Indítási opciók");
  HWND box = nullptr;
  WaitUntil([&] { return (box = FindWindowW(L"#32770", caption.c_str())) != nullptr; }, 3000);
  if (box) PostMessageW(box, WM_COMMAND, IDOK, 0);
  return box != nullptr;
}

void Finish(Installer& installer, const std::string& what, long exitCode = 0) {
  Click(FindNamed(installer.Main(), L"Kilepes"));
  CHECK_EQ((what + ": Exit ends with " + std::to_string(exitCode)).c_str(), installer.Process().ExitCode(kExitMs),
           exitCode);
}

// Where the run's links go.
struct Folders : shell_folders::Repointed {
  explicit Folders(const Run& run) : Repointed({{L"Programs", run.programs}, {L"Desktop", run.desktop}}) {}
};

// ---- the page during the extraction ----

// The run keeps the window from answering, so the page is read the way that
// needs no answer: label texts from the window manager, the bar from the
// screen.
struct Moment {
  std::string name, crc;
  int bar;  // how much of the bar's width is drawn filled, in per cent
};

std::string OwnText(HWND window) {
  wchar_t text[512] = {};
  InternalGetWindowText(window, text, 512);
  return Utf8(text);
}

// The bar's middle row off the screen; its filled part is drawn in the
// selection colour from the left.
int BarFill(HWND bar) {
  RECT r;
  GetWindowRect(bar, &r);
  const int width = r.right - r.left - 4;
  if (width <= 0) return -1;
  const int middle = (r.top + r.bottom) / 2;
  const std::vector<COLORREF> row = ScreenPixels({r.left + 2, middle, r.left + 2 + width, middle + 1});
  const COLORREF fill = GetSysColor(COLOR_HIGHLIGHT);
  int last = -1;
  for (int x = 0; x < int(row.size()); ++x)
    if (row[x] == fill) last = x;
  return (last + 1) * 100 / width;
}

// Stands in for a slow disk: the installer's thread is held most of the time
// while the run is watched (30 s at most, for an emulated machine), so that the
// run lasts longer than the five seconds after which Windows calls a window
// that does not look at its queue hung.
class Slowdown {
 public:
  explicit Slowdown(HANDLE thread) : thread_(thread) { worker_ = CreateThread(nullptr, 0, Hold, this, 0, nullptr); }
  ~Slowdown() {
    stop_ = true;
    WaitForSingleObject(worker_, INFINITE);
    CloseHandle(worker_);
  }

 private:
  static DWORD WINAPI Hold(void* self) {
    auto& s = *static_cast<Slowdown*>(self);
    for (const DWORD start = GetTickCount(); !s.stop_ && GetTickCount() - start < 30000;) {
      SuspendThread(s.thread_);
      ::Sleep(80);
      ResumeThread(s.thread_);
      ::Sleep(2);
    }
    return 0;
  }
  HANDLE thread_, worker_;
  std::atomic<bool> stop_ = false;
};

// Notes what the page shows, as often as it can be read, from the moment the
// payload has been copied until the temporary archive is gone again, a box
// shows or the program ends. The installer runs on meanwhile, so the CRC label
// is read before the name: the run clears the name first, and a moment caught
// between the two clearings then shows no name. The first moment with a name
// is kept as screenshot shot.
std::vector<Moment> WatchRun(Installer& installer, const Run& run, const std::wstring& shot, bool& everHung) {
  HWND main = installer.Main();
  everHung = false;
  HWND name = FindNamed(main, L"FNameLabel"), crc = FindNamed(main, L"CRCLabel"), bar = FindNamed(main, L"ProgressBar");
  std::vector<Moment> moments;
  bool copied = false, shotTaken = false;
  const auto start = std::chrono::steady_clock::now();
  while (installer.Process().Running() && std::chrono::steady_clock::now() - start < std::chrono::seconds(300)) {
    const bool archive = FileExists(run.temp + L"temp.ace");
    if ((copied && !archive) || TopWindow(installer.Process().Id(), L"#32770")) break;
    copied |= archive;
    if (!copied) continue;
    Moment m;
    m.crc = OwnText(crc);
    m.name = OwnText(name);
    m.bar = BarFill(bar);
    if (!shotTaken && !m.name.empty()) shotTaken = SaveShot(main, shot);
    everHung |= IsHungAppWindow(main) != 0;
    moments.push_back(m);
  }
  return moments;
}

// ---- the cases ----

double CopyTime(const std::wstring& to) {
  std::vector<std::wstring> files;
  ListFiles(kDemo, L"", files);
  const auto start = std::chrono::steady_clock::now();
  for (const auto& f : files) {
    for (size_t slash = f.find(L'\\'); slash != std::wstring::npos; slash = f.find(L'\\', slash + 1))
      CreateDirectoryW((to + f.substr(0, slash)).c_str(), nullptr);
    CopyFileW((kDemo + f).c_str(), (to + f).c_str(), FALSE);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string FromCp1250(const std::string& text) {
  std::wstring wide(MultiByteToWideChar(1250, 0, text.data(), int(text.size()), nullptr, 0), L'\0');
  MultiByteToWideChar(1250, 0, text.data(), int(text.size()), wide.data(), int(wide.size()));
  return Utf8(wide);
}

std::string Joined(const std::vector<int>& values) {
  std::string text;
  for (int v : values) text += (text.empty() ? "" : " ") + std::to_string(v);
  return text;
}

// The page while the extraction runs: each notice shows the last part of the
// entry's name, a CRC result shows until the next progress notice clears it,
// and the bar fills from the left as the bytes are done.
void CheckPageDuringExtraction(const std::vector<Moment>& moments, const std::string& installerBytes) {
  const std::string what = "during the extraction";
  std::printf("INFO %s: the page seen %zu times\n", what.c_str(), moments.size());
  std::vector<std::string> lastParts;
  for (const Entry& e : FileEntries(installerBytes))
    lastParts.push_back(FromCp1250(e.name.substr(e.name.find_last_of("\\:") + 1)));
  std::string otherName;
  bool crcOk = false, clearedAfterOk = false, crcBad = false;
  std::vector<int> bar;
  for (const Moment& m : moments) {
    if (m.name.empty()) continue;  // before the first notice, and once the run has cleared the page
    if (std::find(lastParts.begin(), lastParts.end(), m.name) == lastParts.end() && otherName.empty()) otherName = m.name;
    crcBad |= m.crc == "CRC Hiba";
    clearedAfterOk |= crcOk && m.crc.empty();
    crcOk |= m.crc == "CRC Ok";
    if (bar.empty() || bar.back() != m.bar) bar.push_back(m.bar);
  }
  CHECK_EQ((what + ": only the last part of each entry's name shows").c_str(), otherName, std::string());
  CHECK((what + ": a file's CRC result shows as CRC Ok").c_str(), crcOk && !crcBad);
  CHECK((what + ": the next progress notice clears the CRC result").c_str(), clearedAfterOk);
  CHECK((what + ": the bar fills from the left, never going back (" + Joined(bar) + ")").c_str(),
        bar.size() >= 3 && std::is_sorted(bar.begin(), bar.end()) && bar.front() < 50 && bar.back() >= 90);
}

// The one whole install with the desktop box ticked, watched while it runs.
void FullInstall(const std::string& installerBytes) {
  const std::string what = "full install";
  Run run = Prepare(L"full", installerBytes);
  Folders folders(run);
  // Typed as a player types it: the letters beyond Windows-1252 (ő, ű) reach
  // the installer's paths only through the system's code page 1250.
  const std::wstring folder = kWork + L"full\\Hosszú ő ű út";
  Installer installer(run, folder);
  if (!CHECK((what + ": main window").c_str(), installer.Main())) return;
  bool hung = false;
  {
    Slowdown slow(installer.Process().MainThread());
    CheckPageDuringExtraction(WatchRun(installer, run, L"install-during", hung), installerBytes);
  }
  MessageBoxSeen box = installer.WaitForRun();
  CHECK((what + ": the run lasts over five seconds (" + std::to_string(installer.Seconds()) + " s)").c_str(),
        installer.Seconds() > 5);
  CHECK((what + ": the window never counts as hung").c_str(), !hung);
  CHECK((what + ": no message (" + Utf8(box.caption) + ": " + Utf8(box.text) + ")").c_str(), !box.window);
  if (box.window) DismissMessageBox(box);
  HWND main = installer.Main();
  Settle(main);
  SaveShot(main, L"install-after");

  CHECK_EQ((what + ": bar at 100").c_str(), BarPosition(main), 100);
  CHECK_EQ((what + ": four done marks").c_str(), Marks(main), std::string("PPPP"));
  CHECK_EQ((what + ": file name label empty").c_str(), Label(main, L"FNameLabel"), std::string());
  CHECK_EQ((what + ": CRC label empty").c_str(), Label(main, L"CRCLabel"), std::string());
  CHECK((what + ": Next disabled, Exit enabled").c_str(),
        !IsWindowEnabled(FindNamed(main, L"Tovabb")) && IsWindowEnabled(FindNamed(main, L"Kilepes")));
  CHECK((what + ": still on the progress page").c_str(), Shown(main, L"ProgressGroupBox"));

  CheckInstalledFiles(folder, what);
  CheckLinks(run, folder, true, what);
  const std::wstring settings = folder + L"\\morvik.ini";
  CHECK((what + ": the configuration program wrote its settings in the install folder").c_str(),
        WaitUntil([&] { return FileExists(settings); }, 15000));
  CHECK((what + ": the configuration program was started hidden").c_str(), !ConfigurationBoxShows());
  CHECK((what + ": temp.ace deleted").c_str(), WaitUntil([&] { return !FileExists(run.temp + L"temp.ace"); }));
  CHECK((what + ": pkr.dll deleted").c_str(), WaitUntil([&] { return !FileExists(run.temp + L"pkr.dll"); }));

  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(installer.Process().Handle(), &memory, sizeof memory);
  const double copy = CopyTime(FreshFolder(L"plain-copy"));
  std::printf("INFO full install: %.2f s, plain copy of the demo files: %.3f s (ratio %.0f); peak working set %.1f MB, "
              "peak private bytes %.1f MB; payload %.2f MB\n",
              installer.Seconds(), copy, copy > 0 ? installer.Seconds() / copy : 0.0,
              memory.PeakWorkingSetSize / 1048576.0, memory.PeakPagefileUsage / 1048576.0,
              (installerBytes.size() - kPayloadOffset) / 1048576.0);
  Finish(installer, what);
}

// A fatal message: text and title, no owner, and exit code 1 once it is
// dismissed; the temporary archive is deleted, the library's file stays. The run has a folder of its own below
// the work folder, name; it installs into folder, by default name\Morvik.
void ExpectFatal(const std::string& what, const std::wstring& name, const std::string& installerBytes,
                 const std::wstring& text, const std::wstring& caption,
                 const std::function<void(HWND, const Run&)>& whileShown = {}, const std::wstring& folder = {},
                 const std::function<void(const Run&)>& beforeRun = {}) {
  Run run = Prepare(name, installerBytes);
  Installer installer(run, folder.empty() ? kWork + name + L"\\Morvik" : folder, true, [&] {
    if (beforeRun) beforeRun(run);
  });
  if (!CHECK((what + ": main window").c_str(), installer.Main())) return;
  MessageBoxSeen box = installer.WaitForRun();
  CHECK_EQ((what + ": text").c_str(), Utf8(box.text), Utf8(text));
  CHECK_EQ((what + ": title").c_str(), Utf8(box.caption), Utf8(caption));
  CHECK((what + ": the box has no owner").c_str(), box.window && !GetWindow(box.window, GW_OWNER));
  if (whileShown) whileShown(installer.Main(), run);
  if (box.window) DismissMessageBox(box);
  CHECK_EQ((what + ": ends with 1").c_str(), installer.Process().ExitCode(kExitMs), 1L);
  CHECK((what + ": the library file stays in TEMP").c_str(), FileExists(run.temp + L"pkr.dll"));
  const DWORD copy = GetFileAttributesW((run.temp + L"temp.ace").c_str());
  CHECK((what + ": the payload's copy is deleted").c_str(),
        copy == INVALID_FILE_ATTRIBUTES || (copy & FILE_ATTRIBUTE_DIRECTORY));
}

void DamagedPayload(const std::string& good) {
  std::string bad = good;
  const std::vector<Entry> entries = FileEntries(good);
  // The middle of the last entry's data: the header stays whole, the data not.
  const Entry& last = entries.back();
  const size_t dataStart = last.header + 4 + U16(good, last.header + 2);
  bad[dataStart + U32(good, last.header + 7) / 2] ^= 0x20;
  ExpectFatal("flipped payload byte", L"damaged", bad, kDamaged, L"Morvik - Hiba ... (ECRC)", [&](HWND main, const Run&) {
    CHECK_EQ("flipped payload byte: the CRC label says so", Label(main, L"CRCLabel"), std::string("CRC Hiba"));
  });
}

void CutPayloads(const std::string& good) {
  ExpectFatal("payload cut in half", L"cut-half", good.substr(0, kPayloadOffset + (good.size() - kPayloadOffset) / 2),
              Wide("Olvasási hiba ..."), L"Morvik - Hiba ...");
  // The stub ends right at the payload offset: an empty archive is copied and
  // handed to the library, whose answer (not found) decides the message.
  const std::string stub = ReadFile(kStub);
  CHECK_EQ("the stub ends at the payload offset", stub.size(), kPayloadOffset);
  ExpectFatal("no payload at all", L"cut-empty", stub, kDamaged, L"Morvik - Hiba ... (EFound)", [](HWND, const Run& run) {
    CHECK_EQ("no payload at all: an empty temporary archive is written",
             static_cast<long>(FileSize(run.temp + L"temp.ace")), 0L);
  });
  // The port's linked image ends well before the payload offset, so a file cut
  // inside the padding still starts.
  ExpectFatal("installer shorter than the payload offset", L"cut-short", ReadFile(kStub).substr(0, kPayloadOffset - 4096),
              kDamaged, L"Morvik - Hiba ...");
}

// The last plain file of the archive renamed to lead outside the folder: the
// library refuses it with 2, and the run goes on as after success. Its desktop
// box is unticked: the one whole install besides the full one shows that no
// desktop link is made then.
void RefusedEntry(const std::string& good) {
  const std::string what = "refused entry name";
  std::string bad = good;
  const std::vector<Entry> entries = FileEntries(good);
  const Entry* victim = nullptr;
  for (const Entry& e : entries)
    if (e.name.find("\\") == std::string::npos && e.name.size() > 4 && !(U32(good, e.header + 19) & FILE_ATTRIBUTE_DIRECTORY))
      victim = &e;
  if (!CHECK((what + ": a top-level file to rename").c_str(), victim)) return;
  const std::string escaped = "..\\" + victim->name.substr(3);
  Rename(bad, *victim, escaped);

  Run run = Prepare(L"refused", bad);
  Folders folders(run);
  const std::wstring folder = kWork + L"refused\\Morvik";
  Installer installer(run, folder, false);
  if (!CHECK((what + ": main window").c_str(), installer.Main())) return;
  MessageBoxSeen box = installer.WaitForRun();
  CHECK_EQ((what + ": text").c_str(), Utf8(box.text), std::string("Unknow error ! (2)"));
  CHECK_EQ((what + ": title").c_str(), Utf8(box.caption), std::string("Morvik - Installator"));
  CHECK((what + ": nothing written beside the folder").c_str(),
        !FileExists(kWork + L"refused\\" + Wide(victim->name.substr(3))));
  if (box.window) DismissMessageBox(box);
  WaitUntil([&] { return !IsWindow(box.window); });
  box = installer.WaitForRun();
  CHECK((what + ": the run goes on without another message (" + Utf8(box.text) + ")").c_str(), !box.window);
  Settle(installer.Main());
  CHECK_EQ((what + ": bar at 100").c_str(), BarPosition(installer.Main()), 100);
  CHECK_EQ((what + ": four done marks").c_str(), Marks(installer.Main()), std::string("PPPP"));
  CheckLinks(run, folder, false, what);
  CHECK((what + ": temp.ace deleted").c_str(), WaitUntil([&] { return !FileExists(run.temp + L"temp.ace"); }));
  Finish(installer, what);
}

// A sample file stored under another name: the module repair cannot find it.
void MissingSample(const std::string& good) {
  const std::string what = "missing sample file";
  std::string bad = good;
  const Entry* sample = nullptr;
  const std::vector<Entry> entries = FileEntries(good);
  for (const Entry& e : entries)
    if (_strnicmp(e.name.c_str(), "Samples\\", 8) == 0 && e.name.size() > 8) sample = &e;
  if (!CHECK((what + ": a sample entry").c_str(), sample)) return;
  std::string renamed = sample->name;
  renamed[8] = renamed[8] == '~' ? '_' : '~';
  Rename(bad, *sample, renamed);

  Run run = Prepare(L"nosample", bad);
  Installer installer(run, kWork + L"nosample\\Morvik");
  if (!CHECK((what + ": main window").c_str(), installer.Main())) return;
  MessageBoxSeen box = installer.WaitForRun();
  CHECK_EQ((what + ": text").c_str(), Utf8(box.text), std::string("File not found."));
  CHECK_EQ((what + ": title is the application's").c_str(), Utf8(box.caption), std::string("Morviksetup"));
  if (box.window) DismissMessageBox(box);
  HWND main = installer.Main();
  Settle(main);
  CHECK((what + ": the window stays on the progress page").c_str(),
        installer.Process().Running() && Shown(main, L"ProgressGroupBox") && !IsWindowEnabled(FindNamed(main, L"Tovabb")));
  CHECK_EQ((what + ": marks show how far the run got, the music step not done").c_str(), Marks(main),
           std::string("PPMM"));
  CHECK((what + ": the bar stops below 98").c_str(), BarPosition(main) < 98);
  CHECK((what + ": no links").c_str(), !FileExists(kSharedPrograms + L"\\Morvik"));
  CHECK((what + ": the temporary files stay").c_str(),
        FileExists(run.temp + L"temp.ace") && FileExists(run.temp + L"pkr.dll"));
  SaveShot(main, L"install-missing-sample");
  Finish(installer, what);
}

// The copy of the payload: the installer's own file gone (renamed while it
// runs, as Windows allows), and a temporary archive that cannot be made because
// a folder has its name. Both under the copy's own title.
void CopyFailures(const std::string& good) {
  const std::wstring title = L"Mor-vik - Hiba ...";
  ExpectFatal("own file gone", L"gone", good, Wide("Nem találom a Mor-vik installt !"), title, {}, {},
              [](const Run& run) {
                CHECK("own file gone: the running installer can be renamed",
                      MoveFileW(run.installer.c_str(), (run.installer + L".moved").c_str()));
              });
  ExpectFatal("temporary archive cannot be made", L"tempdir", good, Wide("Nincs elég hely a lemezen !"), title, {}, {},
              [](const Run& run) { CreateDirectoryW((run.temp + L"temp.ace").c_str(), nullptr); });
}

// A folder that cannot be made, or takes no file: refused with its name
// before the payload is copied.
void UnwritableFolders(const std::string& good) {
  struct Case {
    const char* what;
    const wchar_t* name;
    std::wstring folder;
  };
  std::vector<Case> cases = {
      {"a drive that is not there", L"nodrive", L"Q:\\Játékok\\Morvik"},
      {"a file in the way", L"inway", kWork + L"inway\\Morvik"},
  };
  // A read-only drive (tests/wine/run maps one, holding the folder Játékok)
  // refuses writes whatever the folders' rights say, also to root.
  if (!kReadOnlyDrive.empty()) {
    cases.push_back({"a folder to be made on a read-only drive", L"rodrive", kReadOnlyDrive + L"\\Morvik"});
    cases.push_back({"a folder on a read-only drive", L"rofolder", kReadOnlyDrive + L"\\Játékok"});
  }
  for (const auto& c : cases) {
    const std::string what = c.what;
    ExpectFatal(what, c.name, good, Wide("Nem tudok írni ebbe a könyvtárba:\n") + c.folder +
                Wide("\nKérlek válassz másikat, vagy instaláld máshova."), L"Morvik - Hiba ...",
                [&](HWND main, const Run& run) {
                  CHECK_EQ((what + ": no step done").c_str(), Marks(main), std::string("MMMM"));
                  CHECK((what + ": nothing copied").c_str(), !FileExists(run.temp + L"temp.ace"));
                },
                c.folder, [&](const Run&) {
                  if (c.folder.starts_with(kWork)) WriteBytes(c.folder, "in the way");
                });
  }
}

// A drive far smaller than the game (tests/wine/run maps a tmpfs of 1 MB):
// the library's code for a full disk, not a write error, with no partly
// written file left behind.
void FullDisk(const std::string& good) {
  const std::string what = "a full disk";
  if (kFullDrive.empty()) {
    std::printf("INFO %s: no small drive mapped (MORVIK_FULL_DRIVE), not tried\n", what.c_str());
    return;
  }
  const std::wstring folder = kFullDrive + L"\\Morvik";
  RemoveTree(folder + L"\\");
  ExpectFatal(what, L"fulldisk", good, Wide("Megtelt a lemez, kérlek szabadíts fel helyet, vagy instaláld máshova."),
              L"Morvik - Hiba ...", [&](HWND main, const Run&) {
                CHECK_EQ((what + ": the folder step done, the data step not").c_str(), Marks(main), std::string("PMMM"));
              }, folder);
  std::vector<std::wstring> files;
  ListFiles(folder + L"\\", L"", files);
  std::wstring partial;
  for (const auto& f : files)
    if (f.ends_with(L".pkr-partial")) partial = f;
  CHECK((what + ": files were written until the disk filled").c_str(), files.size() > (partial.empty() ? 0u : 1u));
  CHECK_EQ((what + ": no partly written file is left").c_str(), Utf8(partial), std::string());
  RemoveTree(folder + L"\\");
}

// The run's own paths go through the ANSI calls, MAX_PATH with the zero: the
// longest below the folder is "\Themes\indian\music_1.it", 25 letters, which
// leaves 234 for the folder, accented letters too. One more is refused before
// anything is made; the longest goes all the way.
constexpr size_t kLongestFolder = 234;

// Exactly length letters of folder text below parent, accented letters among
// them.
std::wstring FolderOfLength(const std::wstring& parent, size_t length) {
  std::wstring folder = parent;
  while (folder.size() < length) folder += L"\\Mor-vik játékok";
  folder.resize(length);
  if (folder.back() == L'\\') folder.back() = L'x';
  return folder;
}

size_t EditTextLength(HWND main) {
  DWORD_PTR length = 0;
  SendMessageTimeoutW(FindNamed(main, L"DirEdit"), WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 2000, &length);
  return length;
}

void FolderTooLong(const std::string& good) {
  const std::string what = "folder one letter over the limit";
  const std::wstring parent = kWork + L"toolong\\long";
  const std::wstring folder = FolderOfLength(parent, kLongestFolder + 1);
  ExpectFatal(what, L"toolong", good, kTooLong, L"Morvik - Hiba ...", [&](HWND main, const Run& run) {
    CHECK_EQ((what + ": the edit box holds it whole").c_str(), EditTextLength(main), folder.size());
    CHECK_EQ((what + ": no step done").c_str(), Marks(main), std::string("MMMM"));
    CHECK((what + ": no folder made").c_str(), !FileExists(parent));
    CHECK((what + ": no temporary archive").c_str(), !FileExists(run.temp + L"temp.ace"));
  }, folder);
}

void LongestFolder(const std::string& good) {
  const std::string what = "folder at the limit";
  Run run = Prepare(L"longest", good);
  Folders folders(run);
  // Below levels that do not exist yet: the run makes them all.
  const std::wstring folder = FolderOfLength(kWork + L"longest\\long", kLongestFolder);
  Installer installer(run, folder);
  if (!CHECK((what + ": main window").c_str(), installer.Main())) return;
  MessageBoxSeen box = installer.WaitForRun();
  HWND main = installer.Main();
  CHECK_EQ((what + ": the edit box holds it whole").c_str(), EditTextLength(main), folder.size());
  CHECK((what + ": no message (" + Utf8(box.caption) + ": " + Utf8(box.text) + ")").c_str(), !box.window);
  if (box.window) DismissMessageBox(box);
  Settle(main);
  CHECK_EQ((what + ": four done marks").c_str(), Marks(main), std::string("PPPP"));
  CheckInstalledFiles(folder, what);
  // Wine reads no target back from a link this long; that the four are made is what is checked.
  for (const auto& link : kLinks)
    CHECK((what + ": link " + Utf8(link.first) + " made").c_str(), FileExists(run.programs + L"\\" + link.first));
  Finish(installer, what);
}

// Runs the jobs on threads of their own, a few at a time, and waits for all.
class SideBySide {
 public:
  explicit SideBySide(std::vector<std::function<void()>> jobs) : jobs_(std::move(jobs)) {}
  void Run(int width) {
    std::vector<HANDLE> threads;
    for (int i = 0; i < width; ++i) threads.push_back(CreateThread(nullptr, 0, Worker, this, 0, nullptr));
    WaitForMultipleObjects(DWORD(threads.size()), threads.data(), TRUE, INFINITE);
    for (HANDLE t : threads) CloseHandle(t);
  }

 private:
  static DWORD WINAPI Worker(void* self) {
    auto& pool = *static_cast<SideBySide*>(self);
    for (size_t i; (i = pool.next_++) < pool.jobs_.size();) pool.jobs_[i]();
    return 0;
  }
  std::vector<std::function<void()>> jobs_;
  std::atomic<size_t> next_ = 0;
};

struct Case {
  const char* name;
  void (*run)(const std::string&);
  bool sideBySide;  // ends before any links are made
};

const Case kCases[] = {
    {"full", FullInstall, false},     {"refused", RefusedEntry, false},   {"damaged", DamagedPayload, true},
    {"nosample", MissingSample, true}, {"cut", CutPayloads, true},         {"copy", CopyFailures, true},
    {"unwritable", UnwritableFolders, true}, {"fulldisk", FullDisk, true}, {"toolong", FolderTooLong, true},   {"longest", LongestFolder, true},
};

void RunTimed(const Case& c, const std::string& installer) {
  const auto start = std::chrono::steady_clock::now();
  c.run(installer);
  std::printf("INFO case %s: %.1f s\n", c.name,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// The cases that end early, two at a time (the 32-bit guest has two
// processors), with the link folders pointed at
// shared ones for their whole time.
void RunSideBySide(const std::vector<const Case*>& cases, const std::string& installer) {
  std::vector<std::function<void()>> jobs;
  for (const Case* c : cases) jobs.push_back([c, &installer] { RunTimed(*c, installer); });
  for (const auto& d : {kWork, kWork + L"shared", kSharedPrograms, kSharedDesktop}) CreateDirectoryW(d.c_str(), nullptr);
  shell_folders::Repointed shared({{L"Programs", kSharedPrograms}, {L"Desktop", kSharedDesktop}});
  SideBySide(std::move(jobs)).Run(2);
}

}  // namespace

// With names as arguments, only those cases run (scripts/mutate uses this).
int main(int argc, char** argv) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::string installer = ReadFile(kInstaller);
  if (installer.size() <= kPayloadOffset) {
    std::printf("FAIL install: no packaged installer at %s\n", Utf8(kInstaller).c_str());
    return 1;
  }
  std::vector<const Case*> sideBySide;
  for (const Case& c : kCases) {
    if (argc >= 2 && std::find_if(argv + 1, argv + argc, [&](const char* a) { return !std::strcmp(a, c.name); }) == argv + argc)
      continue;
    if (c.sideBySide)
      sideBySide.push_back(&c);
    else
      RunTimed(c, installer);
  }
  RunSideBySide(sideBySide, installer);
  RemoveTree(kWork);
  CoUninitialize();
  return check::failures();
}
