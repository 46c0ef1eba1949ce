#include "ace/format/crc32.h"

#include "platform/little_endian.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define ACE_CRC_CLMUL 1
#endif

namespace ace {
namespace {

// Slicing by eight: t[k][b] is the CRC of byte b followed by k zero bytes, so
// eight input bytes fold into the CRC with eight independent lookups instead
// of a chain of eight. The 8 KB of tables are computed when the library
// loads rather than stored: pkr.dll's file size is the installer's budget.
uint32_t table[8][256];  // zero-initialised (.bss), so it takes no room in the file

uint32_t crc32_sliced(uint32_t crc, const uint8_t* p, size_t size) {
  const auto& t = table;
  for (; size >= 8; size -= 8, p += 8) {
    const uint32_t a = crc ^ le::get32(p);
    const uint32_t b = le::get32(p + 4);
    crc = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^
          t[3][b & 0xFF] ^ t[2][(b >> 8) & 0xFF] ^ t[1][(b >> 16) & 0xFF] ^ t[0][b >> 24];
  }
  while (size--) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
  return crc;
}

#ifdef ACE_CRC_CLMUL
// Folding with carry-less multiplication: the data is kept as four 128-bit
// lanes, each lane multiplied forward by x^512 (mod the polynomial) and added
// to the next 64 bytes; at the end the lanes fold into one, which a Barrett
// reduction turns into the 32-bit CRC. The constants are, in the reflected
// bit order, x^(512+32), x^(512-32), x^(128+32), x^(128-32) and x^64 modulo
// the polynomial, then the polynomial itself and floor(x^64 / polynomial).
// `size` is at least 64 and a multiple of 16.
#define ACE_CLMUL __attribute__((target("pclmul,sse4.1")))

ACE_CLMUL inline __m128i load(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// x times the constants (low and high halves each times its own), plus next.
ACE_CLMUL inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// Windows may call in with a stack aligned to 4 only.
ACE_CLMUL __attribute__((force_align_arg_pointer)) uint32_t crc32_folded(uint32_t crc, const uint8_t* p, size_t size) {
  const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
  const __m128i poly_mu = _mm_set_epi64x(0x1f7011641, 0x1db710641);
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(crc)));
  __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
  for (p += 64, size -= 64; size >= 64; p += 64, size -= 64) {
    x0 = fold(x0, k1k2, load(p));
    x1 = fold(x1, k1k2, load(p + 16));
    x2 = fold(x2, k1k2, load(p + 32));
    x3 = fold(x3, k1k2, load(p + 48));
  }
  x0 = fold(fold(fold(x0, k3k4, x1), k3k4, x2), k3k4, x3);
  for (; size >= 16; p += 16, size -= 16) x0 = fold(x0, k3k4, load(p));

  // 128 bits to 64, then to 32, then the Barrett reduction.
  x0 = _mm_xor_si128(_mm_clmulepi64_si128(x0, k3k4, 0x10), _mm_srli_si128(x0, 8));
  x0 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x0, low32), k5, 0x00), _mm_srli_si128(x0, 4));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x0, low32), poly_mu, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly_mu, 0x00);
  return uint32_t(_mm_extract_epi32(_mm_xor_si128(t, x0), 1));
}

bool has_clmul = false;
#endif

struct Setup {
  Setup() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
      table[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
      for (uint32_t i = 0; i < 256; ++i) table[k][i] = (table[k - 1][i] >> 8) ^ table[0][table[k - 1][i] & 0xFF];
#ifdef ACE_CRC_CLMUL
    unsigned a, b, c, d;
    has_clmul = __get_cpuid(1, &a, &b, &c, &d) && (c & bit_PCLMUL) && (c & bit_SSE4_1) && (d & bit_SSE2);
#endif
  }
} setup;

}  // namespace

uint32_t crc32_update(uint32_t crc, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
#ifdef ACE_CRC_CLMUL
  if (has_clmul && size >= 64) {
    const size_t whole = size & ~size_t(15);
    crc = crc32_folded(crc, p, whole);
    p += whole;
    size -= whole;
  }
#endif
  return crc32_sliced(crc, p, size);
}

}  // namespace ace
