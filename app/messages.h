// Every text the installation run and the main window show in a message box
// or a label, with its title, in Windows-1250. Texts and titles are the game's
// own and are kept exactly as the players know them, spelling included.
#pragma once

#include "toolkit/cp1250.h"

namespace messages {

using tk::operator""_1250;

inline constexpr const char* kErrorTitle = "Morvik - Hiba ...";
// The title of the boxes about the installer's own file and its copy.
inline constexpr const char* kPayloadErrorTitle = "Mor-vik - Hiba ...";
// The title of a result the run goes on after.
inline constexpr const char* kResultTitle = "Morvik - Installator";

inline constexpr const char* kLibraryMissing = "Nem talalom az pkr.dll - t.";
inline constexpr const char* kFolderTooLong = "A könyvtár neve túl hosszú !"_1250;
// A folder that cannot be made or takes no file: this text, the folder, then
// kFolderNotWritableEnd.
inline constexpr const char* kFolderNotWritableStart = "Nem tudok írni ebbe a könyvtárba:\n"_1250;
inline constexpr const char* kFolderNotWritableEnd = "\nKérlek válassz másikat, vagy instaláld máshova."_1250;
inline constexpr const char* kInstallerMissing = "Nem találom a Mor-vik installt !"_1250;
inline constexpr const char* kNoRoomForCopy = "Nincs elég hely a lemezen !"_1250;
// The installer's own file or its archive is broken: download it again.
inline constexpr const char* kDamagedInstaller = "Megsérült a telepítő, kérlek töltsd le újra !"_1250;

// The extraction's results after which the run stops.
inline constexpr const char* kOutOfMemory = "Nincs eleg memória ..."_1250;
inline constexpr const char* kDiskFull = "Megtelt a lemez, kérlek szabadíts fel helyet, vagy instaláld máshova."_1250;
inline constexpr const char* kReadError = "Olvasási hiba ..."_1250;
inline constexpr const char* kWriteError = "Írási hiba ..."_1250;
inline constexpr const char* kNotFoundTitle = "Morvik - Hiba ... (EFound)";
inline constexpr const char* kOpenTitle = "Morvik - Hiba ... (EOpen)";
inline constexpr const char* kCrcTitle = "Morvik - Hiba ... (ECRC)";
// Any other result: this text, the code in decimal, then kUnknownErrorEnd.
inline constexpr const char* kUnknownErrorStart = "Unknow error ! (";
inline constexpr const char* kUnknownErrorEnd = ")";

// The CRC label beside an extracted file's name.
inline constexpr const char* kCrcOk = "CRC Ok";
inline constexpr const char* kCrcFailed = "CRC Hiba";

}  // namespace messages
