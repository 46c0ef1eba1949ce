// Constants of the ACE archive format (version 2.0 archives). Every number in an
// archive is little-endian. Each header starts with HEAD_CRC(2) HEAD_SIZE(2);
// HEAD_SIZE bytes follow, starting with HEAD_TYPE(1) HEAD_FLAGS(2), and the
// low 16 bits of the ACE CRC-32 of those HEAD_SIZE bytes make HEAD_CRC.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ace {

// The main header carries this signature right after its type and flags, i.e.
// at offset 7 of the header (4 bytes CRC and size, 1 type, 2 flags).
inline constexpr char kSignature[7] = {'*', '*', 'A', 'C', 'E', '*', '*'};
inline constexpr size_t kSignatureOffset = 7;

inline constexpr size_t kHeaderPrefixSize = 4;  // HEAD_CRC(2) HEAD_SIZE(2)
inline constexpr size_t kMaxHeaderSize = 0xFFFF;

enum HeaderType : uint8_t {
  kHeaderMain = 0,
  kHeaderFile = 1,        // 32-bit sizes
  kHeaderRecovery = 2,    // recovery record, skipped by its ADDSIZE
  kHeaderFile64 = 3,      // 64-bit sizes
  kHeaderRecovery64 = 4,  // recovery records of later versions
  kHeaderRecovery64B = 5,
};

// HEAD_FLAGS bits shared by every header type.
inline constexpr uint16_t kFlagAddSize = 0x0001;  // a 32-bit (64-bit in type 3..5) data size follows the type fields
inline constexpr uint16_t kFlagComment = 0x0002;

// Main header flags.
inline constexpr uint16_t kMainSfx = 0x0200;
inline constexpr uint16_t kMainLimitedSfx = 0x0400;
inline constexpr uint16_t kMainMultiVolume = 0x0800;
inline constexpr uint16_t kMainAdvert = 0x1000;
inline constexpr uint16_t kMainRecovery = 0x2000;
inline constexpr uint16_t kMainLocked = 0x4000;
inline constexpr uint16_t kMainSolid = 0x8000;

// File header flags.
inline constexpr uint16_t kFileNtSecurity = 0x0400;
inline constexpr uint16_t kFileContinuedFromPrevious = 0x1000;
inline constexpr uint16_t kFileContinuedInNext = 0x2000;
inline constexpr uint16_t kFilePassword = 0x4000;
inline constexpr uint16_t kFileSolid = 0x8000;

// The file header's attributes: the DOS/Windows attribute word of the file.
inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrHidden = 0x02;
inline constexpr uint32_t kAttrSystem = 0x04;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;

// Compression type (TECHINFO TYPE).
enum Method : uint8_t {
  kMethodStored = 0,
  kMethodLz77 = 1,     // ACE 1.0
  kMethodBlocked = 2,  // ACE 2.0: LZ77 with switches to the EXE, DELTA, SOUND and PIC modes
};

// TECHINFO PARAMS: the low four bits give the dictionary size, 1 KB << n.
inline constexpr unsigned kMinDictionaryBits = 10;
inline constexpr unsigned kMaxDictionaryBits = 22;  // 4 MB
inline unsigned dictionary_bits(uint16_t params) {
  unsigned bits = kMinDictionaryBits + (params & 15u);
  return bits > kMaxDictionaryBits ? kMaxDictionaryBits : bits;
}

}  // namespace ace
