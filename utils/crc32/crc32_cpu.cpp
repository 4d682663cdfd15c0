// Which CRC-32 folding the machine can run. A vector width counts only when
// the processor has the instructions (CPUID) and the operating system saves
// the registers across thread switches (XCR0, read with XGETBV): a processor
// with AVX-512 under a system that does not enable its state would fault.
#include "utils/crc32/crc32.hpp"
#include "utils/crc32/crc32_fold.hpp"

#if ORVANE_CRC32_X86
#include <cpuid.h>
#endif

namespace utils {

namespace {

struct Features {
  bool clmul = false;
  bool wide = false;
  bool avx512 = false;
};

#if ORVANE_CRC32_X86
// XCR0 state components.
constexpr unsigned long long kSseAvxState = 0x6;   // XMM and the upper halves of YMM
constexpr unsigned long long kAvx512State = 0xe0;  // opmask, upper halves of ZMM0-15, ZMM16-31

// CPUID leaf 7 (subleaf 0) bits, named here since older cpuid.h lack some.
constexpr unsigned kAvx512F = 1u << 16;     // EBX
constexpr unsigned kAvx512Bw = 1u << 30;    // EBX
constexpr unsigned kAvx512Vl = 1u << 31;    // EBX
constexpr unsigned kVpclmulqdq = 1u << 10;  // ECX

__attribute__((target("xsave"))) Features Detect() {
  Features f;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return f;
  f.clmul = (c & bit_PCLMUL) != 0 && (c & bit_SSE4_1) != 0;
  if (!f.clmul || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return f;
  const unsigned long long xcr0 = _xgetbv(0);
  if ((xcr0 & kSseAvxState) != kSseAvxState) return f;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return f;
  f.wide = (b & bit_AVX2) != 0 && (c & kVpclmulqdq) != 0;
  const unsigned avx512 = kAvx512F | kAvx512Bw | kAvx512Vl;
  f.avx512 = f.wide && (b & avx512) == avx512 && (xcr0 & kAvx512State) == kAvx512State;
  return f;
}
#else
Features Detect() { return {}; }
#endif

const Features& Machine() {
  static const Features features = Detect();
  return features;
}

}  // namespace

bool crc32_impl::HasClmul() { return Machine().clmul; }
bool crc32_impl::HasWideClmul() { return Machine().wide; }
bool crc32_impl::HasAvx512Clmul() { return Machine().avx512; }

}  // namespace utils
