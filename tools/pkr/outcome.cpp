/*
 * Turns a library result and its failure record into the exit code and message that pkr ends with.
 * A detailed failure is used only when it belongs to the result being explained, and its cause
 * then picks the text. Otherwise the bare result code does, with less to say.
 */
#include "tools/pkr/outcome.h"

#include <filesystem>

#include "ace/decode/archive.h"
#include "pkr/unace.h"

namespace pkrtool {
namespace {

Outcome by_cause(const pkr::Failure& failure, const std::string& archive, unsigned extract_version) {
  using ace::Cause;
  // There is no default case, so a cause not listed here falls through to the return at the end,
  // like kNone.
  switch (failure.cause) {
    case Cause::kEncrypted:
      return {kExitEncrypted, "encrypted: it needs a password, which pkr cannot take"};
    case Cause::kUnreadCoder:
      return {kExitUnreadCoder,
              "packed with ACE 2.0's sound or picture coder, which this version of pkr cannot decode yet "
              "(the archive is not known to be damaged)"};
    case Cause::kUnknownMethod: {
      std::string text = "packed with a compression method or filter pkr does not know";
      // The version holds major and minor as tens and units: 25 reads "ACE 2.5". At 20 or below,
      // which includes 0 for not known, the note is left out.
      if (extract_version > 20)
        text += " (the archive needs ACE " + std::to_string(extract_version / 10) + "." +
                std::to_string(extract_version % 10) + " to extract)";
      return {kExitUnknownMethod, text};
    }
    case Cause::kUnsafeName:
      return {kExitUnsafeName, "unsafe name: it leads outside the destination folder; not extracted"};
    case Cause::kDamaged:
      return {kExitDamaged, "CRC error: the archive is damaged"};
    case Cause::kDamagedHeader:
      // Shares its exit code with kDamaged, so only the message, with its byte position, tells the
      // two apart.
      return {kExitDamaged, "damaged header (at byte " + std::to_string(failure.position) +
                                "): the entry it stands for is lost; pkr goes on with the next"};
    case Cause::kCut:
      return {kExitCut, "the archive is cut short: it ends inside an entry or a header"};
    case Cause::kMissingVolume: {
      char name[4096];
      // The name is worked out from the first volume's path and the missing volume's number. The
      // result must be checked before `name` is read, since the buffer starts out uninitialized.
      const bool named = ace::volume_name(archive.c_str(), failure.volume, name, sizeof name);
      return {kExitMissingVolume, std::string("the archive goes on in volume ") + (named ? name : "(too long a name)") +
                                      ", which is missing"};
    }
    case Cause::kNone:
      break;
  }
  return {kExitOther, ""};
}

Outcome by_result(int32_t result, const std::string& archive) {
  using namespace ace_abi;
  switch (result) {
    case kOk: return {kExitOk, ""};
    case kErrMemory: return {kExitMemory, "out of memory"};
    case kErrFound:
      // One result code covers two situations, so the disk is asked which message fits; the exit
      // code is the same.
      return {kExitNotFound, std::filesystem::exists(archive) ? "no ACE archive in this file" : "no such file"};
    case kErrFull: return {kExitDiskFull, "the disk is full"};
    case kErrOpen: return {kExitCreate, "a file or folder could not be created"};
    case kErrRead: return {kExitRead, "read error"};
    case kErrWrite: return {kExitWrite, "write error"};
    case kErrCrc: return {kExitDamaged, "the archive is damaged"};
    case kErrUserCancel: return {kExitInterrupted, "interrupted"};
    default: return {kExitOther, "error " + std::to_string(result)};
  }
}

}  // namespace

Outcome explain(int32_t result, const pkr::Failure& failure, const std::string& archive, unsigned extract_version) {
  // A failure whose status differs from the result says nothing about it, and one with cause kNone
  // would give an empty message.
  if (result != ace_abi::kOk && failure.status == result && failure.cause != ace::Cause::kNone)
    return by_cause(failure, archive, extract_version);
  return by_result(result, archive);
}

}  // namespace pkrtool
