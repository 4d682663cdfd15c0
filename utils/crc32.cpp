#include "utils/crc32.hpp"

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
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i) {
      for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xff];
    }
  }
};
const Tables& T() {
  static const Tables tables;
  return tables;
}

// The register (not complemented) after length bytes.
std::uint32_t TableRegister(std::uint32_t reg, const unsigned char* p, std::size_t length) {
  const auto& t = T().t;
  while (length != 0 && (reinterpret_cast<std::uintptr_t>(p) & 7) != 0) {
    reg = (reg >> 8) ^ t[0][(reg ^ *p++) & 0xff];
    --length;
  }
  while (length >= 8) {
    std::uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
    lo ^= reg;  // little-endian: the first byte is the lowest
    reg = t[7][lo & 0xff] ^ t[6][(lo >> 8) & 0xff] ^ t[5][(lo >> 16) & 0xff] ^ t[4][lo >> 24] ^
          t[3][hi & 0xff] ^ t[2][(hi >> 8) & 0xff] ^ t[1][(hi >> 16) & 0xff] ^ t[0][hi >> 24];
    p += 8;
    length -= 8;
  }
  while (length-- != 0) reg = (reg >> 8) ^ t[0][(reg ^ *p++) & 0xff];
  return reg;
}

#if ORVANE_CRC32_X86

// Folding constants of the reflected polynomial. Folding a 128-bit lane over
// a distance of D bits multiplies its low half by x^(D+32) mod P and its high
// half by x^(D-32) mod P (both bit-reflected, shifted left by one). Then the
// constant to go from 128 bits to 64 (x^64 mod P) and the Barrett pair (P'
// and P, reflected).
alignas(16) constexpr std::uint64_t kFold512[2] = {0x154442bd4ull, 0x1c6e41596ull};
alignas(16) constexpr std::uint64_t kFold128[2] = {0x1751997d0ull, 0x0ccaa009eull};
alignas(16) constexpr std::uint64_t kFold64[2] = {0x163cd6124ull, 0};
alignas(16) constexpr std::uint64_t kBarrett[2] = {0x1db710641ull, 0x1f7011641ull};
// 256-bit registers, two lanes each: distances 2048 (eight registers apart)
// and 256 (neighbouring registers).
alignas(32) constexpr std::uint64_t kFold2048[4] = {0x11542778aull, 0x1322d1430ull, 0x11542778aull, 0x1322d1430ull};
alignas(32) constexpr std::uint64_t kFold256[4] = {0x0f1da05aaull, 0x15a546366ull, 0x0f1da05aaull, 0x15a546366ull};

#define ORVANE_CLMUL __attribute__((target("pclmul,sse4.1")))
#define ORVANE_VCLMUL __attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1")))

ORVANE_CLMUL inline __m128i Load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

ORVANE_CLMUL inline __m128i Fold(__m128i acc, __m128i k, __m128i data) {
  const __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, lo), data);
}

// Folds the remaining 16-byte blocks into x1 (length a multiple of 16), then
// reduces the 128 bits to the 32-bit register.
ORVANE_CLMUL std::uint32_t Reduce(__m128i x1, const unsigned char* p, std::size_t length) {
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold128));
  for (; length >= 16; p += 16, length -= 16) x1 = Fold(x1, k, Load(p));

  // 128 bits to 64.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  __m128i t = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
  t = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), t);

  // Barrett reduction to 32 bits.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
  t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), k, 0x00);
  x1 = _mm_xor_si128(x1, t);
  return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

// length >= 64 and a multiple of 16; reg is the (not complemented) register.
// Four independent chains hide the multiplier's latency.
ORVANE_CLMUL std::uint32_t ClmulRegister(std::uint32_t reg, const unsigned char* p, std::size_t length) {
  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x2 = Load(p + 16);
  __m128i x3 = Load(p + 32);
  __m128i x4 = Load(p + 48);
  p += 64;
  length -= 64;
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold512));
  for (; length >= 64; p += 64, length -= 64) {
    x1 = Fold(x1, k, Load(p));
    x2 = Fold(x2, k, Load(p + 16));
    x3 = Fold(x3, k, Load(p + 32));
    x4 = Fold(x4, k, Load(p + 48));
  }
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold128));
  x1 = Fold(x1, k, x2);
  x1 = Fold(x1, k, x3);
  x1 = Fold(x1, k, x4);
  return Reduce(x1, p, length);
}

ORVANE_VCLMUL inline __m256i Load256(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

ORVANE_VCLMUL inline __m256i Fold256(__m256i acc, __m256i k, __m256i data) {
  const __m256i lo = _mm256_clmulepi64_epi128(acc, k, 0x00);
  const __m256i hi = _mm256_clmulepi64_epi128(acc, k, 0x11);
  return _mm256_xor_si256(_mm256_xor_si256(hi, lo), data);
}

constexpr std::size_t kWideBlock = 256;  // eight 256-bit chains

// length >= kWideBlock and a multiple of 16: eight chains of two lanes each.
ORVANE_VCLMUL std::uint32_t WideRegister(std::uint32_t reg, const unsigned char* p, std::size_t length) {
  __m256i y[8];
  for (int i = 0; i < 8; ++i) y[i] = Load256(p + 32 * i);
  y[0] = _mm256_xor_si256(y[0], _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(reg))));
  p += kWideBlock;
  length -= kWideBlock;
  __m256i k = _mm256_load_si256(reinterpret_cast<const __m256i*>(kFold2048));
  for (; length >= kWideBlock; p += kWideBlock, length -= kWideBlock) {
    for (int i = 0; i < 8; ++i) y[i] = Fold256(y[i], k, Load256(p + 32 * i));
  }
  k = _mm256_load_si256(reinterpret_cast<const __m256i*>(kFold256));
  __m256i acc = y[0];
  for (int i = 1; i < 8; ++i) acc = Fold256(acc, k, y[i]);
  // The register's low lane precedes its high lane by 128 bits.
  const __m128i k128 = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold128));
  const __m128i x1 = Fold(_mm256_castsi256_si128(acc), k128, _mm256_extracti128_si256(acc, 1));
  _mm256_zeroupper();
  return Reduce(x1, p, length);
}

bool DetectClmul() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  return (c & bit_PCLMUL) != 0 && (c & bit_SSE4_1) != 0;
}

// VPCLMULQDQ on 256-bit registers, with the operating system saving them.
__attribute__((target("xsave"))) bool DetectWide() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!DetectClmul() || __get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) {
    return false;
  }
  if ((_xgetbv(0) & 0x6) != 0x6) return false;  // SSE and AVX state enabled
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return (b & bit_AVX2) != 0 && (c & (1u << 10)) != 0;  // leaf 7 ECX bit 10: VPCLMULQDQ
}

#endif

}  // namespace

namespace crc32_impl {

std::uint32_t Table(std::uint32_t crc, const void* data, std::size_t length) {
  if (data == nullptr) return 0;  // as zlib: a null buffer asks for the initial value
  return ~TableRegister(~crc, static_cast<const unsigned char*>(data), length);
}

bool HasClmul() {
#if ORVANE_CRC32_X86
  static const bool has = DetectClmul();
  return has;
#else
  return false;
#endif
}

bool HasWideClmul() {
#if ORVANE_CRC32_X86
  static const bool has = DetectWide();
  return has;
#else
  return false;
#endif
}

std::uint32_t Clmul(std::uint32_t crc, const void* data, std::size_t length) {
#if ORVANE_CRC32_X86
  if (data == nullptr) return 0;  // as zlib: a null buffer asks for the initial value
  if (!HasClmul() || length < 64) return Table(crc, data, length);
  const auto* p = static_cast<const unsigned char*>(data);
  const std::size_t folded = length & ~static_cast<std::size_t>(15);
  std::uint32_t reg = HasWideClmul() && folded >= kWideBlock ? WideRegister(~crc, p, folded) : ClmulRegister(~crc, p, folded);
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

std::uint32_t crc32(const void* data, std::size_t length) { return crc32(0, data, length); }

}  // namespace utils
