#include "bench/clmul_rate.hpp"

#include <immintrin.h>

#include <algorithm>

#include "bench/bench_report.hpp"
#include "utils/portable/crc32.hpp"

namespace bench {

namespace {

constexpr long kSteps = 1 << 20;
constexpr int kChains = 12;  // more than the multiplier's latency needs

// No vector lives across a call: the Windows ABI would have it saved on a
// stack that the compiler cannot align to 64 bytes there.
__attribute__((target("avx512f,vpclmulqdq"), noinline)) long long Multiply() {
  const __m512i k = _mm512_set1_epi64(0x154442bd4ll);
  __m512i a0 = _mm512_set1_epi64(1), a1 = _mm512_set1_epi64(2), a2 = _mm512_set1_epi64(3), a3 = _mm512_set1_epi64(4);
  __m512i a4 = _mm512_set1_epi64(5), a5 = _mm512_set1_epi64(6), a6 = _mm512_set1_epi64(7), a7 = _mm512_set1_epi64(8);
  __m512i a8 = _mm512_set1_epi64(9), a9 = _mm512_set1_epi64(10), a10 = _mm512_set1_epi64(11);
  __m512i a11 = _mm512_set1_epi64(12);
  for (long i = 0; i < kSteps; ++i) {
    a0 = _mm512_clmulepi64_epi128(a0, k, 0x00);
    a1 = _mm512_clmulepi64_epi128(a1, k, 0x00);
    a2 = _mm512_clmulepi64_epi128(a2, k, 0x00);
    a3 = _mm512_clmulepi64_epi128(a3, k, 0x00);
    a4 = _mm512_clmulepi64_epi128(a4, k, 0x00);
    a5 = _mm512_clmulepi64_epi128(a5, k, 0x00);
    a6 = _mm512_clmulepi64_epi128(a6, k, 0x00);
    a7 = _mm512_clmulepi64_epi128(a7, k, 0x00);
    a8 = _mm512_clmulepi64_epi128(a8, k, 0x00);
    a9 = _mm512_clmulepi64_epi128(a9, k, 0x00);
    a10 = _mm512_clmulepi64_epi128(a10, k, 0x00);
    a11 = _mm512_clmulepi64_epi128(a11, k, 0x00);
    // Keeps every chain in a register and every multiplication in the loop.
    asm volatile(""
                 : "+v"(a0), "+v"(a1), "+v"(a2), "+v"(a3), "+v"(a4), "+v"(a5), "+v"(a6), "+v"(a7), "+v"(a8), "+v"(a9),
                   "+v"(a10), "+v"(a11));
  }
  const __m512i sum = _mm512_xor_si512(_mm512_ternarylogic_epi64(_mm512_ternarylogic_epi64(a0, a1, a2, 0x96),
                                                                 _mm512_ternarylogic_epi64(a3, a4, a5, 0x96),
                                                                 _mm512_ternarylogic_epi64(a6, a7, a8, 0x96), 0x96),
                                       _mm512_ternarylogic_epi64(a9, a10, a11, 0x96));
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
