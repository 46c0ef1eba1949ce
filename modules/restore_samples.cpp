#include "modules/restore_samples.h"

#include <memory>
#include <new>

#include "modules/checked_file.h"
#include "modules/it_format.h"
#include "modules/sample_room.h"
#include "platform/errors.h"

namespace {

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

void RestoreSample(const std::string& samplesFolder, CheckedFile& module, SampleRoom& room,
                   uint64_t tableEntry) {
  module.Seek(tableEntry);
  uint32_t header = module.ReadU32();
  std::string name = ReadName(module, uint64_t{header} + it::kSampleFileName);
  module.Seek(uint64_t{header} + it::kSampleDataOffset);
  uint32_t dataOffset = module.ReadU32();
  module.Seek(uint64_t{header} + it::kSampleLength);
  auto length = static_cast<int32_t>(module.ReadU32());
  if (length <= 0) return;  // the sample has no data to restore

  // A sample name is a plain file name; separators would lead the read elsewhere.
  if (name.find_first_of("\\/:") != std::string::npos) throw IoError(ERROR_INVALID_NAME);
  CheckedFile sample(samplesFolder + name);
  uint64_t size = sample.Size();
  if (size > room.For(header, dataOffset, length)) throw IoError(ERROR_FILE_TOO_LARGE);
  std::unique_ptr<BYTE[]> buffer = Allocate(size);
  sample.Read(buffer.get(), static_cast<DWORD>(size));
  module.Seek(dataOffset);
  module.Write(buffer.get(), static_cast<DWORD>(size));
  buffer.reset();
  sample.Close();
}

}  // namespace

void RestoreModuleSamples(const std::string& samplesFolder, const std::string& modulePath) {
  CheckedFile module(modulePath);
  uint64_t moduleSize = module.Size();
  module.Seek(it::kOrderCount);
  it::Tables tables{};
  tables.orders = module.ReadU16();
  tables.instruments = module.ReadU16();
  tables.samples = module.ReadU16();
  SampleRoom room(module, moduleSize, tables);
  for (uint32_t i = 0; i < tables.samples; ++i) {
    RestoreSample(samplesFolder, module, room, tables.SampleEntry(i));
  }
  module.Close();
}
