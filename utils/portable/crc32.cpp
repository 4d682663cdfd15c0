/*
 * Computes the reflected CRC-32 of a byte range, continuing from an earlier result if one is
 * given. At run time it picks carry-less multiplication where the processor has it, and lookup
 * tables otherwise or for short input and tails. Results are complemented while the inner register
 * is not, so the complements cancel between calls and crc32(crc32(a), b) equals the checksum of a
 * followed by b.
 */
#include "utils/portable/crc32.hpp"

#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#define ORVANE_CRC32_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace utils {

namespace {

// The standard table (entry i is the register after shifting byte i in) and
// seven more derived from it, so the portable path consumes 8 bytes per step.
struct Tables {
  std::uint32_t t[8][256];
  Tables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      // One step per bit, lowest first. Byte 0x80 shifts down to 1 in seven steps, and the eighth
      // turns it into 0xedb88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    // Needs t[0] complete. Entry t[s][i] is the register after byte i and then s zero bytes.
    for (std::uint32_t i = 0; i < 256; ++i) {
      for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xff];
    }
  }
};
const Tables& T() {
  // Built on the first call; the language makes this initialization thread-safe.
  static const Tables tables;
  return tables;
}

// The register (not complemented) after length bytes.
std::uint32_t TableRegister(std::uint32_t reg, const unsigned char* p, std::size_t length) {
  const auto& t = T().t;
  // Single bytes up to an 8-byte boundary: an address ending in 5 takes three.
  while (length != 0 && (reinterpret_cast<std::uintptr_t>(p) & 7) != 0) {
    reg = (reg >> 8) ^ t[0][(reg ^ *p++) & 0xff];
    --length;
  }
  while (length >= 8) {
    std::uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
    lo ^= reg;  // little-endian: the first byte is the lowest
    // The first byte still has seven behind it in this step, so it uses t[7]; the last has none
    // and uses t[0].
    reg = t[7][lo & 0xff] ^ t[6][(lo >> 8) & 0xff] ^ t[5][(lo >> 16) & 0xff] ^ t[4][lo >> 24] ^
          t[3][hi & 0xff] ^ t[2][(hi >> 8) & 0xff] ^ t[1][(hi >> 16) & 0xff] ^ t[0][hi >> 24];
    p += 8;
    length -= 8;
  }
  while (length-- != 0) reg = (reg >> 8) ^ t[0][(reg ^ *p++) & 0xff];
  return reg;
}

#if ORVANE_CRC32_X86

// Folding constants of the reflected polynomial: x^(k) mod P for the fold
// distances 4*128+32 / 4*128-32 (64 bytes), 128+32 / 128-32 (16 bytes),
// 64 (to 64 bits), then the Barrett constants (P' and P, both reflected).
alignas(16) constexpr std::uint64_t kFold64[2] = {0x0154442bd4ull, 0x01c6e41596ull};
alignas(16) constexpr std::uint64_t kFold16[2] = {0x01751997d0ull, 0x00ccaa009eull};
alignas(16) constexpr std::uint64_t kFold8[2] = {0x0163cd6124ull, 0};
alignas(16) constexpr std::uint64_t kBarrett[2] = {0x01db710641ull, 0x01f7011641ull};

// Moves acc forward by the distance k stands for: low half times low constant, high half times
// high constant, both XORed into the data found there.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i acc, __m128i k, __m128i data) {
  const __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, lo), data);
}

// length >= 64 and a multiple of 16; reg is the (not complemented) register.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t ClmulRegister(std::uint32_t reg, const unsigned char* p,
                                                                     std::size_t length) {
  const auto load = [](const unsigned char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
  // The register goes into the first four bytes, as in the table path.
  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x2 = load(p + 16);
  __m128i x3 = load(p + 32);
  __m128i x4 = load(p + 48);
  p += 64;
  length -= 64;

  // Four independent chains hide the multiplier's latency.
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold64));
  while (length >= 64) {
    x1 = Fold(x1, k, load(p));
    x2 = Fold(x2, k, load(p + 16));
    x3 = Fold(x3, k, load(p + 32));
    x4 = Fold(x4, k, load(p + 48));
    p += 64;
    length -= 64;
  }

  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold16));
  // x1 holds the earliest bytes, so it is folded over x2, x3 and x4 in that order, 16 bytes at a
  // time.
  x1 = Fold(x1, k, x2);
  x1 = Fold(x1, k, x3);
  x1 = Fold(x1, k, x4);
  while (length >= 16) {
    x1 = Fold(x1, k, load(p));
    p += 16;
    length -= 16;
  }

  // 128 bits to 64.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  // k must still hold kFold16 here: selector 0x10 multiplies the low half of x1 by its second
  // constant.
  __m128i x2b = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2b);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold8));
  x2b = _mm_srli_si128(x1, 4);
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00);
  x1 = _mm_xor_si128(x1, x2b);

  // Barrett reduction to 32 bits.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
  x2b = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
  x2b = _mm_clmulepi64_si128(_mm_and_si128(x2b, low32), k, 0x00);
  x1 = _mm_xor_si128(x1, x2b);
  // The remainder ends up in the second 32-bit lane.
  return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

bool DetectClmul() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  // Both features are required, because the folding code is built for the two together.
  return (c & bit_PCLMUL) != 0 && (c & bit_SSE4_1) != 0;
}

#endif

}  // namespace

namespace crc32_impl {

std::uint32_t Table(std::uint32_t crc, const void* data, std::size_t length) {
  // Null data leaves the checksum unchanged, whatever the length.
  if (data == nullptr) return crc;
  return ~TableRegister(~crc, static_cast<const unsigned char*>(data), length);
}

bool HasClmul() {
#if ORVANE_CRC32_X86
  // The processor is queried once and the answer kept.
  static const bool has = DetectClmul();
  return has;
#else
  return false;
#endif
}

std::uint32_t Clmul(std::uint32_t crc, const void* data, std::size_t length) {
#if ORVANE_CRC32_X86
  if (data == nullptr) return crc;
  // ClmulRegister loads 64 bytes before its first loop, so shorter input must take the table path.
  if (!HasClmul() || length < 64) return Table(crc, data, length);
  const auto* p = static_cast<const unsigned char*>(data);
  // Rounds down to a multiple of 16. For 100 bytes, 96 are folded (64, then two blocks of 16) and
  // the table path finishes the last 4.
  const std::size_t folded = length & ~static_cast<std::size_t>(15);
  std::uint32_t reg = ClmulRegister(~crc, p, folded);
  reg = TableRegister(reg, p + folded, length - folded);
  return ~reg;
#else
  return Table(crc, data, length);
#endif
}

}  // namespace crc32_impl

std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t length) {
  return crc32_impl::HasClmul() ? crc32_impl::Clmul(crc, data, length) : crc32_impl::Table(crc, data, length);
}

// Starting from 0 gives an initial register of all ones after the complement.
std::uint32_t crc32(const void* data, std::size_t length) { return crc32(0, data, length); }

}  // namespace utils
