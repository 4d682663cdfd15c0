// 512-bit folding (VPCLMULQDQ on AVX-512 registers), for every length.
//
// Long inputs run four chains of 64-byte blocks, 256 bytes apart, joined
// into one. The end goes straight to 32 bits: each 64-bit word of the last
// whole block, and of the bytes after it, is multiplied by the power of x
// that moves it to the end of the message (a row of kEnd), the products
// summed in one 128-bit value and reduced with one Barrett step. An input or
// an end shorter than 64 bytes is loaded under a byte mask, so no byte
// outside it is read, and folds with its own row: no byte-wise steps at all.
#include <array>

#include "utils/crc32/crc32.hpp"
#include "utils/crc32/crc32_fold.hpp"

namespace utils {

#if ORVANE_CRC32_X86
namespace {

using crc32_fold::Times;

#define ORVANE_CRC32_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,vpclmulqdq,pclmul,sse4.1")))

// The multipliers of a 64-byte register's eight words, in the order
// VPCLMULQDQ pairs them (the low and the high word of each 128-bit lane).
struct alignas(64) Row {
  std::uint64_t k[8];
};

// kEnd[s]: for a block that starts s bytes before the end of the message.
// Word i ends s - 8i - 8 bytes before the end, and the register holds the
// message times x^32: it moves by 8s - 64i - 32 bits, and Times(8s - 64i)
// leaves the result times x^32 as the Barrett step takes it. s from 1 to 63
// is a short input or end (its unused words are zero, their multipliers
// never matter), 64 the last whole block, 65 to 127 the last whole block
// before a short end.
constexpr std::size_t kEndRows = 128;
constexpr std::array<Row, kEndRows> EndRows() {
  std::array<Row, kEndRows> rows{};
  for (int i = 0; i < 8; ++i) {
    // Times(8s - 64i) from s = 1 on, each row's word 8 bits further than the
    // last (one power at a time keeps compilers' constant-evaluation budget).
    std::uint32_t power = crc32_fold::XPow(8 - 64 * i - 32);
    for (std::size_t s = 1; s < kEndRows; ++s, power = crc32_fold::MulXPow(power, 8)) {
      rows[s].k[i] = crc32_fold::Operand(power);
    }
  }
  return rows;
}
alignas(64) constexpr std::array<Row, kEndRows> kEnd = EndRows();

// Every lane of a register moved over `bits`: its low word (the earlier
// bytes) by bits + 64, its high word by bits.
constexpr Row LaneFold(long long bits) {
  Row row{};
  for (int i = 0; i < 8; i += 2) {
    row.k[i] = Times(bits + 64);
    row.k[i + 1] = Times(bits);
  }
  return row;
}

constexpr int kChains = 4;
constexpr std::size_t kBlock = 64;
constexpr std::size_t kStride = kChains * kBlock;
// A chain to the next block of its own, and chain j of kChains to the last.
alignas(64) constexpr Row kFoldStride = LaneFold(8 * kStride);
alignas(64) constexpr Row kFoldBlock = LaneFold(8 * kBlock);
constexpr std::array<Row, kChains - 1> FoldToLast() {
  std::array<Row, kChains - 1> rows{};
  for (int j = 0; j + 1 < kChains; ++j) rows[j] = LaneFold(8 * static_cast<long long>((kChains - 1 - j) * kBlock));
  return rows;
}
alignas(64) constexpr std::array<Row, kChains - 1> kFoldToLast = FoldToLast();

ORVANE_CRC32_AVX512 inline __m512i Load(const Row& row) { return _mm512_load_si512(row.k); }
ORVANE_CRC32_AVX512 inline __m512i Load(const unsigned char* p) { return _mm512_loadu_si512(p); }
// The first length (< 64) bytes at p, the rest of the register zero.
ORVANE_CRC32_AVX512 inline __m512i LoadShort(const unsigned char* p, std::size_t length) {
  return _mm512_maskz_loadu_epi8(_cvtu64_mask64((1ull << length) - 1), p);
}
ORVANE_CRC32_AVX512 inline __m512i WithRegister(__m512i block, std::uint32_t reg) {
  return _mm512_xor_si512(block, _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
}

// Each word times its multiplier, the lane's two products summed.
ORVANE_CRC32_AVX512 inline __m512i Product(__m512i v, __m512i k) {
  return _mm512_xor_si512(_mm512_clmulepi64_epi128(v, k, 0x00), _mm512_clmulepi64_epi128(v, k, 0x11));
}
ORVANE_CRC32_AVX512 inline __m512i Xor3(__m512i a, __m512i b, __m512i c) {
  return _mm512_ternarylogic_epi64(a, b, c, 0x96);
}
ORVANE_CRC32_AVX512 inline __m512i Fold(__m512i acc, __m512i k, __m512i data) {
  return Xor3(_mm512_clmulepi64_epi128(acc, k, 0x00), _mm512_clmulepi64_epi128(acc, k, 0x11), data);
}

// The sum of the four 128-bit lanes. (The halves by shuffles: GCC 12 warns
// that its own casts and extracts read an undefined register.)
ORVANE_CRC32_AVX512 inline __m128i Lanes(__m512i v) {
  const __m256i half =
      _mm256_xor_si256(__builtin_shufflevector(v, v, 0, 1, 2, 3), __builtin_shufflevector(v, v, 4, 5, 6, 7));
  return _mm_xor_si128(__builtin_shufflevector(half, half, 0, 1), __builtin_shufflevector(half, half, 2, 3));
}

// v holds Z·x^32 for a 96-bit Z; Z mod P is the register. Z's high 64 bits
// (the low word) give the quotient floor(Z / P) with one multiplication by
// mu, the quotient times P gives the remainder's bits with another.
ORVANE_CRC32_AVX512 inline std::uint32_t Barrett(__m128i v) {
  const __m128i k =
      _mm_set_epi64x(static_cast<long long>(crc32_fold::kBarrettP), static_cast<long long>(crc32_fold::kBarrettMu));
  const __m128i quotient = _mm_xor_si128(_mm_clmulepi64_si128(v, k, 0x00), v);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(_mm_clmulepi64_si128(quotient, k, 0x10), v), 2));
}

// 0 < length < 64.
ORVANE_CRC32_AVX512 std::uint32_t ShortRegister(std::uint32_t reg, const unsigned char* p, std::size_t length) {
  return Barrett(Lanes(Product(WithRegister(LoadShort(p, length), reg), Load(kEnd[length]))));
}

// length >= 64.
ORVANE_CRC32_AVX512 std::uint32_t LongRegister(std::uint32_t reg, const unsigned char* p, std::size_t length) {
  const std::size_t end_length = length % kBlock;
  const unsigned char* const last = p + (length - end_length);  // just after the last whole block
  __m512i acc = WithRegister(Load(p), reg);
  p += kBlock;
  if (static_cast<std::size_t>(last - p) >= kStride - kBlock) {
    // The loops over the chains are unrolled so that the chains stay in
    // registers (GCC would keep the array in memory otherwise).
    __m512i chain[kChains] = {acc};
#pragma GCC unroll 8
    for (int j = 1; j < kChains; ++j) chain[j] = Load(p + (j - 1) * kBlock);
    p += kStride - kBlock;
    const __m512i k = Load(kFoldStride);
    for (; static_cast<std::size_t>(last - p) >= kStride; p += kStride) {
#pragma GCC unroll 8
      for (int j = 0; j < kChains; ++j) chain[j] = Fold(chain[j], k, Load(p + j * kBlock));
    }
    acc = chain[kChains - 1];
#pragma GCC unroll 8
    for (int j = 0; j + 1 < kChains; ++j) acc = _mm512_xor_si512(acc, Product(chain[j], Load(kFoldToLast[j])));
  }
  const __m512i k = Load(kFoldBlock);
  for (; p != last; p += kBlock) acc = Fold(acc, k, Load(p));
  if (end_length == 0) return Barrett(Lanes(Product(acc, Load(kEnd[kBlock]))));
  const __m512i end = LoadShort(p, end_length);
  return Barrett(
      Lanes(_mm512_xor_si512(Product(acc, Load(kEnd[kBlock + end_length])), Product(end, Load(kEnd[end_length])))));
}

}  // namespace
#endif

std::uint32_t crc32_fold::Avx512Crc(std::uint32_t crc, const void* data, std::size_t length) {
#if ORVANE_CRC32_X86
  if (data == nullptr) return 0;  // as zlib: a null buffer asks for the initial value
  const auto* p = static_cast<const unsigned char*>(data);
  if (length >= kBlock) return ~LongRegister(~crc, p, length);
  if (length != 0) return ~ShortRegister(~crc, p, length);
  return crc;
#else
  return crc32_impl::Table(crc, data, length);
#endif
}

std::uint32_t crc32_impl::Avx512(std::uint32_t crc, const void* data, std::size_t length) {
  return HasAvx512Clmul() ? crc32_fold::Avx512Crc(crc, data, length) : Wide(crc, data, length);
}

}  // namespace utils
