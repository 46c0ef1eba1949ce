#include "modules/restore_samples.h"

#include <memory>
#include <new>

#include "modules/checked_file.h"
#include "modules/it_format.h"
#include "platform/errors.h"

namespace {

// The module's fields read through the file calls: a field past the end of the
// file ends the repair in a short read.
class ModuleFile final : public it::FieldReader {
 public:
  explicit ModuleFile(CheckedFile& file) : file_(file), size_(file.Size()) {}
  uint64_t ModuleSize() override { return size_; }
  uint32_t Read(uint64_t offset, unsigned width) override {
    file_.Seek(offset);
    return width == 1 ? file_.ReadU8() : width == 2 ? file_.ReadU16() : file_.ReadU32();
  }

 private:
  CheckedFile& file_;
  uint64_t size_;
};

// The name runs up to the first zero byte, whatever its length; a module in
// which none follows ends in a short read.
std::string ReadName(CheckedFile& module, uint64_t offset) {
  module.Seek(offset);
  std::string name;
  while (char c = static_cast<char>(module.ReadU8())) name += c;
  return name;
}

std::unique_ptr<BYTE[]> Allocate(uint64_t size) {
  // One byte at least, so that even an empty file has a buffer to read into.
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size ? size : 1]);
  if (!buffer) throw OutOfMemoryError();
  return buffer;
}

void RestoreSample(const std::string& samplesFolder, CheckedFile& module, it::SampleRoom& room,
                   const it::SampleHeader& header) {
  std::string name = ReadName(module, uint64_t{header.at} + it::kSampleFileName);
  if (!header.Restored()) return;

  // A sample name is a plain file name; separators would lead the read elsewhere.
  if (name.find_first_of("\\/:") != std::string::npos) throw IoError(ERROR_INVALID_NAME);
  CheckedFile sample(samplesFolder + name);
  uint64_t size = sample.Size();
  if (size > room.For(header)) throw IoError(ERROR_FILE_TOO_LARGE);
  std::unique_ptr<BYTE[]> buffer = Allocate(size);
  sample.Read(buffer.get(), static_cast<DWORD>(size));
  module.Seek(header.dataOffset);
  module.Write(buffer.get(), static_cast<DWORD>(size));
  buffer.reset();
  sample.Close();
}

}  // namespace

void RestoreModuleSamples(const std::string& samplesFolder, const std::string& modulePath) {
  CheckedFile module(modulePath);
  ModuleFile fields(module);
  const it::Tables tables = it::ReadTables(fields);
  it::SampleRoom room(fields, tables);
  for (uint32_t i = 0; i < tables.samples; ++i) {
    RestoreSample(samplesFolder, module, room, it::ReadSample(fields, tables, i));
  }
  module.Close();
}
