// Shell links to the installed game: one on the current user's desktop and
// any number in a group folder of the Start menu's Programs folder. Both
// folders come from the "Shell Folders" values the shell keeps in the current
// user's registry. COM must be initialised on the calling thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/errors.h"

// The shell link object could not be created. The text is the system's
// message for the result code, or "OLE error %.8x" when the system has none.
class OleError : public Error {
 public:
  explicit OleError(int32_t code);
  int32_t code() const { return code_; }

 private:
  int32_t code_;
};

// The shell link object lacks IShellLinkA or IPersistFile.
class InterfaceNotSupportedError : public Error {
 public:
  InterfaceNotSupportedError();
};

// A "Shell Folders" value holds something other than a string.
class RegistryDataTypeError : public Error {
 public:
  explicit RegistryDataTypeError(const std::string& valueName);
};

// Writes <Desktop>\<linkName>.lnk pointing at target. Texts are in the system
// code page.
void CreateDesktopLink(const std::string& linkName, const std::string& target);

// relativeLinkPath starts with a backslash: "\Morvik\Mor-vik" creates the
// group folder <Programs>\Morvik (one level) and writes Mor-vik.lnk into it.
void CreateProgramsLink(const std::string& relativeLinkPath, const std::string& target);

// Releases the latest call's link object and path. Call it once at program
// end, before CoUninitialize; the links already written stay.
void ReleaseShortCutState();
