// Shader blobs of any size and alignment, as pipelines carry them: the
// CRC-32 that identifies a shader must be the same on every path (the
// byte-wise table, carry-less multiplication and its 256- and 512-bit
// forms), from any starting address, and when continued over a split; and
// equal to the definition, bit by bit. And the stage a blob tells is read
// within its bytes, whatever they hold.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_input.hpp"
#include "utils/crc32/crc32.hpp"
#include "utils/shader/shader_stage.hpp"

namespace {

// The definition: reflected polynomial 0xEDB88320, preset and final complement.
std::uint32_t Reference(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xffffffff;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint32_t expected = Reference(data, size);
  FUZZ_CHECK(utils::crc32(data, size) == expected);
  FUZZ_CHECK(utils::crc32_impl::Table(0, data, size) == expected);
  FUZZ_CHECK(utils::crc32_impl::Clmul(0, data, size) == expected);
  FUZZ_CHECK(utils::crc32_impl::Wide(0, data, size) == expected);
  FUZZ_CHECK(utils::crc32_impl::Avx512(0, data, size) == expected);
  // Every alignment of the same bytes.
  std::vector<std::uint8_t> shifted(size + 64);
  const std::size_t offset = size != 0 ? data[0] % 64 : 0;
  if (size != 0) std::memcpy(shifted.data() + offset, data, size);
  FUZZ_CHECK(utils::crc32(shifted.data() + offset, size) == expected);
  // Continued over a split anywhere.
  const std::size_t split = size != 0 ? (static_cast<std::size_t>(data[size - 1]) * 131) % (size + 1) : 0;
  FUZZ_CHECK(utils::crc32(utils::crc32(data, split), data + split, size - split) == expected);
  FUZZ_CHECK(utils::crc32(nullptr, 0) == 0);
  // Exactly sized copy: a read past the blob is the sanitizer's to see.
  const std::vector<std::uint8_t> exact(data, data + size);
  const std::uint32_t stage = utils::shader_stage::StageOf(exact.data(), exact.size());
  constexpr std::uint32_t kStages = 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x800 | 0x80000 | 0x100000;
  FUZZ_CHECK(stage == 0 || ((stage & kStages) == stage && (stage & (stage - 1)) == 0));
  FUZZ_CHECK(utils::shader_stage::StageOf(shifted.data() + offset, size) == stage);
  return 0;
}
