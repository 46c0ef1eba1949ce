// Sample stripping: the installer carries the music modules with their sample
// data zero-filled and the data itself as raw files in one shared Samples
// folder, named by each sample's DOS file name; after extraction it writes each
// file back at its sample's data offset.
//
// Naming rule: a file holds exactly the bytes that go back into the module, and
// one name always means one content. Samples whose data is identical and whose
// names are equal (ignoring letter case, as the target file system does) share
// one file. A sample whose name is already taken by different data, or whose
// name cannot be a file name there (empty, too long, a reserved device name,
// characters Windows refuses), gets a new unique name "STEM~N.EXT" written into
// its header's name field; a warning says so. That name field is then the only
// byte range in which the restored module differs from the original.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "ace/encode/bytes.h"

namespace pack {

struct SampleFile {
  std::string name;  // as the module's header names it
  ace::Bytes data;
};

class StripError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SampleStore {
 public:
  // Registers a file that the folder already holds, so that stripped data
  // never takes its name with other content.
  void AddExisting(const std::string& name, ace::Bytes data);

  // Returns `module` with every sample's data zero-filled (and, where the rule
  // above demands it, a sample renamed); the data joins Files(). Throws
  // StripError, naming `moduleName`, for a module whose tables or data lie
  // outside the file, or whose sample data would not fit the room the
  // installer's repair gives it (it::SampleRoom).
  ace::Bytes Strip(const ace::Bytes& module, const std::string& moduleName);

  // The files to ship, in the order first stored; the existing ones excluded.
  const std::vector<SampleFile>& Files() const { return files_; }
  const std::vector<std::string>& Warnings() const { return warnings_; }

 private:
  // Returns the name under which `data` is stored, `wanted` if possible.
  std::string Store(const std::string& wanted, ace::Bytes data);
  std::string UniqueName(const std::string& wanted) const;

  struct Stored {
    size_t index;  // into files_, or npos for an existing file
    ace::Bytes existing;
  };
  std::map<std::string, Stored> byKey_;  // upper-case name -> its file
  std::vector<SampleFile> files_;
  std::vector<std::string> warnings_;
};

// Whether `name` can be a sample file's name: portable and fits the module's
// 12-byte name field.
bool IsSafeSampleName(const std::string& name);

}  // namespace pack
