#include "bench/clmul_rate.hpp"

#include <immintrin.h>

#include <algorithm>

#include "bench/bench_report.hpp"
#include "utils/crc32/crc32.hpp"

namespace bench {

namespace {

constexpr long kSteps = 1 << 17;
constexpr int kChains = 12;  // more than the multiplier's latency needs

// No vector lives across a call: the Windows ABI would have it saved on a
// stack that the compiler cannot align to 64 bytes there.
__attribute__((target("avx512f,vpclmulqdq"), noinline)) int Multiply() {
  const __m512i k = _mm512_set1_epi64(0x154442bd4ll);
  __m512i a[kChains];
#pragma GCC unroll 16
  for (int c = 0; c < kChains; ++c) a[c] = _mm512_set1_epi64(c + 1);
  for (long i = 0; i < kSteps; ++i) {
    // Unrolled so that every chain stays in a register.
#pragma GCC unroll 16
    for (int c = 0; c < kChains; ++c) {
      a[c] = _mm512_clmulepi64_epi128(a[c], k, 0x00);
      asm volatile("" : "+v"(a[c]));  // keeps each multiplication in the loop
    }
  }
  __m512i sum = a[0];
#pragma GCC unroll 16
  for (int c = 1; c < kChains; ++c) sum = _mm512_xor_si512(sum, a[c]);
  return _mm512_cvtsi512_si32(sum);
}

double Run() {
  const double start = NowSeconds();
  volatile long long sink = Multiply();
  (void)sink;
  return (NowSeconds() - start) / (static_cast<double>(kSteps) * kChains);
}

}  // namespace

double ClmulSeconds() {
  if (!utils::crc32_impl::HasAvx512Clmul()) return 0;
  double best = 1e30;
  for (int round = 0; round < 9; ++round) best = std::min(best, Run());
  return best;
}

}  // namespace bench
