// 256-bit folding (VPCLMULQDQ on AVX registers): eight chains of two lanes,
// 256 bytes a step, for inputs of 256 bytes and more; the 128-bit path folds
// what is left.
#include "utils/crc32/crc32.hpp"
#include "utils/crc32/crc32_fold.hpp"

namespace utils {

#if ORVANE_CRC32_X86
namespace {

using crc32_fold::Times;

#define ORVANE_CRC32_WIDE __attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1")))

// Two lanes each: distances 2048 (eight registers apart) and 256
// (neighbouring registers), and 128 for the two lanes of the last one.
alignas(32) constexpr std::uint64_t kFold2048[4] = {Times(2048 + 64), Times(2048), Times(2048 + 64), Times(2048)};
alignas(32) constexpr std::uint64_t kFold256[4] = {Times(256 + 64), Times(256), Times(256 + 64), Times(256)};
alignas(16) constexpr std::uint64_t kFold128[2] = {Times(128 + 64), Times(128)};

constexpr std::size_t kBlock = 256;

ORVANE_CRC32_WIDE inline __m256i Load(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

ORVANE_CRC32_WIDE inline __m256i Fold(__m256i acc, __m256i k, __m256i data) {
  const __m256i lo = _mm256_clmulepi64_epi128(acc, k, 0x00);
  const __m256i hi = _mm256_clmulepi64_epi128(acc, k, 0x11);
  return _mm256_xor_si256(_mm256_xor_si256(hi, lo), data);
}

// length >= kBlock and a multiple of 16.
ORVANE_CRC32_WIDE std::uint32_t WideRegister(std::uint32_t reg, const unsigned char* p, std::size_t length) {
  __m256i y[8];
  for (int i = 0; i < 8; ++i) y[i] = Load(p + 32 * i);
  y[0] = _mm256_xor_si256(y[0], _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(reg))));
  p += kBlock;
  length -= kBlock;
  __m256i k = _mm256_load_si256(reinterpret_cast<const __m256i*>(kFold2048));
  for (; length >= kBlock; p += kBlock, length -= kBlock) {
    for (int i = 0; i < 8; ++i) y[i] = Fold(y[i], k, Load(p + 32 * i));
  }
  k = _mm256_load_si256(reinterpret_cast<const __m256i*>(kFold256));
  __m256i acc = y[0];
  for (int i = 1; i < 8; ++i) acc = Fold(acc, k, y[i]);
  // The register's low lane precedes its high lane by 128 bits.
  const __m128i k128 = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold128));
  const __m128i lo = _mm256_castsi256_si128(acc);
  const __m128i x1 =
      _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(lo, k128, 0x00), _mm_clmulepi64_si128(lo, k128, 0x11)),
                    _mm256_extracti128_si256(acc, 1));
  _mm256_zeroupper();
  return crc32_fold::ClmulReduce(x1, p, length);
}

}  // namespace
#endif

std::uint32_t crc32_impl::Wide(std::uint32_t crc, const void* data, std::size_t length) {
#if ORVANE_CRC32_X86
  if (data == nullptr) return 0;  // as zlib: a null buffer asks for the initial value
  if (!HasWideClmul() || length < kBlock) return Clmul(crc, data, length);
  const auto* p = static_cast<const unsigned char*>(data);
  const std::size_t folded = length & ~static_cast<std::size_t>(15);
  const std::uint32_t reg = WideRegister(~crc, p, folded);
  return ~crc32_fold::TableRegister(reg, p + folded, length - folded);
#else
  return Clmul(crc, data, length);
#endif
}

}  // namespace utils
