// 128-bit folding (PCLMULQDQ): four 16-byte chains 64 bytes apart, then one
// chain, then 128 bits reduced to the 32-bit register.
#include "utils/crc32/crc32.hpp"
#include "utils/crc32/crc32_fold.hpp"

namespace utils {

#if ORVANE_CRC32_X86
namespace {

using crc32_fold::Times;

// Folding a lane over D bits: its low half (the earlier bytes) moves by
// D + 64, its high half by D.
alignas(16) constexpr std::uint64_t kFold512[2] = {Times(512 + 64), Times(512)};
alignas(16) constexpr std::uint64_t kFold128[2] = {Times(128 + 64), Times(128)};
// 128 bits to 64 (the low half over 96 bits), then the Barrett pair for 64
// bits to 32 (floor(x^64 / P) and P, both reflected in 33 bits).
alignas(16) constexpr std::uint64_t kFold64[2] = {Times(96), 0};
alignas(16) constexpr std::uint64_t kBarrett[2] = {crc32_fold::kBarrettP, 0x1f7011641ull};
static_assert(kFold512[0] == 0x154442bd4ull && kFold512[1] == 0x1c6e41596ull);

ORVANE_CRC32_CLMUL inline __m128i Load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

ORVANE_CRC32_CLMUL inline __m128i Fold(__m128i acc, __m128i k, __m128i data) {
  const __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, lo), data);
}

}  // namespace

ORVANE_CRC32_CLMUL std::uint32_t crc32_fold::ClmulReduce(__m128i x1, const unsigned char* p, std::size_t length) {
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

// Four independent chains hide the multiplier's latency.
ORVANE_CRC32_CLMUL std::uint32_t crc32_fold::ClmulRegister(std::uint32_t reg, const unsigned char* p,
                                                           std::size_t length) {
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
  return ClmulReduce(x1, p, length);
}
#endif

std::uint32_t crc32_impl::Clmul(std::uint32_t crc, const void* data, std::size_t length) {
#if ORVANE_CRC32_X86
  if (data == nullptr) return 0;  // as zlib: a null buffer asks for the initial value
  if (!HasClmul() || length < 64) return Table(crc, data, length);
  const auto* p = static_cast<const unsigned char*>(data);
  const std::size_t folded = length & ~static_cast<std::size_t>(15);
  const std::uint32_t reg = crc32_fold::ClmulRegister(~crc, p, folded);
  return ~crc32_fold::TableRegister(reg, p + folded, length - folded);
#else
  return Table(crc, data, length);
#endif
}

}  // namespace utils
