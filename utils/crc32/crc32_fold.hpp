// What the CRC-32 paths share (crc32*.cpp only): the folding constants'
// arithmetic and the steps one path hands to another.
//
// The arithmetic. Bytes are polynomials over GF(2) with the first bit of the
// first byte the highest power (the reflected order zlib uses). A message M
// leaves the register M(x)·x^32 mod P, the preset register folded into its
// first four bytes. Everything below only keeps values congruent modulo P,
// so a block of the message may be replaced by any polynomial congruent to
// it once moved to where it ends: that is folding.
//
// A carry-less multiplication of two 64-bit reflected operands yields the
// 127-bit product times x in the 128-bit reflected register (bit j holds
// x^(127 - j)). An operand Times(e) turns a 64-bit word Q into a 128-bit
// value congruent to Q(x)·x^e; the constant is x^(e - 32) mod P, 32 bits,
// placed so that the product's extra powers of x cancel.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#define ORVANE_CRC32_X86 1
#include <immintrin.h>
#endif

namespace utils::crc32_fold {

constexpr std::uint32_t kPolynomial = 0xedb88320u;  // P without x^32, reflected

// v·x^k mod P for v reflected (bit 31 - j holds x^j). x is invertible modulo
// P (P has a constant term), so a negative k is meaningful: blocks shorter
// than the part of the register they end in fold with negative powers.
constexpr std::uint32_t MulXPow(std::uint32_t v, long long k) {
  for (; k > 0; --k) v = (v >> 1) ^ ((v & 1u) != 0 ? kPolynomial : 0u);                    // times x
  for (; k < 0; ++k) v = (v & 0x80000000u) != 0 ? ((v ^ kPolynomial) << 1) | 1u : v << 1;  // over x
  return v;
}
constexpr std::uint32_t XPow(long long k) { return MulXPow(0x80000000u, k); }

// The multiplier operand for x^(e - 32) mod P, and Times(e).
constexpr std::uint64_t Operand(std::uint32_t power) { return std::uint64_t{power} << 1; }
constexpr std::uint64_t Times(long long e) { return Operand(XPow(e - 32)); }

// Barrett reduction of a 96-bit Z (Z·x^32 in a 128-bit register) to Z mod P:
// the quotient's constant mu = floor(x^96 / P) less its top term x^64, over x
// (its constant term is zero), reflected in 64 bits; and P, reflected in 33.
constexpr std::uint64_t kBarrettMu = 0xb4e5b025f7011640ull;
constexpr std::uint64_t kBarrettP = 0x1db710641ull;

// The 512-bit path without the check that the machine runs it: what crc32
// calls once it has chosen that path.
std::uint32_t Avx512Crc(std::uint32_t crc, const void* data, std::size_t length);

// The register (not complemented) after length bytes, 8 bytes a step.
std::uint32_t TableRegister(std::uint32_t reg, const unsigned char* p, std::size_t length);

#if ORVANE_CRC32_X86
#define ORVANE_CRC32_CLMUL __attribute__((target("pclmul,sse4.1")))

// 128-bit folding from the register: length >= 64 and a multiple of 16.
ORVANE_CRC32_CLMUL std::uint32_t ClmulRegister(std::uint32_t reg, const unsigned char* p, std::size_t length);
// Folds the remaining 16-byte blocks into x (length a multiple of 16), then
// reduces the 128 bits to the 32-bit register.
ORVANE_CRC32_CLMUL std::uint32_t ClmulReduce(__m128i x, const unsigned char* p, std::size_t length);
#endif

}  // namespace utils::crc32_fold
