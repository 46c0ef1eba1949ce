// The files of an archive through the library's file layer: volume 0 is the
// name given, later ones are named after it.
#pragma once

#include "ace/decode/archive.h"
#include "pkr/files.h"

namespace pkr {

class ArchiveFiles final : public ace::Volumes {
 public:
  explicit ArchiveFiles(const char* name) : name_(name) {}

  ace::Source* open_volume(unsigned index) override {
    if (index == 0) return file_.open_read(name_) ? &file_ : nullptr;
    char path[4096];
    if (!ace::volume_name(name_, index, path, sizeof path)) return nullptr;
    return file_.open_read(path) ? &file_ : nullptr;
  }

 private:
  const char* name_;
  File file_;
};

}  // namespace pkr
