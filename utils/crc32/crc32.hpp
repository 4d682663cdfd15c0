// CRC-32 as zlib computes it (reflected polynomial 0xEDB88320, register
// preset to 0xFFFFFFFF, final complement): the identity of a shader's
// bytecode everywhere in the framework, and of uploaded texture data.
//
// Shaders are hashed at every pipeline creation and initialisation, so the
// default path folds the input with carry-less multiplication where the
// processor has it, the widest form the processor and the system both
// support, chosen once at run time; the byte-wise table path is the portable
// fallback and the reference.
#pragma once

#include <cstddef>
#include <cstdint>

namespace utils {

// The CRC-32 of length bytes. Same result as zlib's crc32(0, data, length).
std::uint32_t crc32(const void* data, std::size_t length);
// Continues a CRC: crc32(crc32(a), b) == crc32(a followed by b), as zlib's
// crc32(crc, data, length).
std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t length);

namespace crc32_impl {
// The paths, callable directly so that tests and benchmarks compare them.
// Each falls back to the next narrower one where the processor (or, for the
// vector registers, the system) lacks what it needs.
std::uint32_t Table(std::uint32_t crc, const void* data, std::size_t length);
// 128-bit folding (PCLMULQDQ), from 64 bytes.
std::uint32_t Clmul(std::uint32_t crc, const void* data, std::size_t length);
// 256-bit folding (VPCLMULQDQ on AVX registers) from 256 bytes, Clmul below.
std::uint32_t Wide(std::uint32_t crc, const void* data, std::size_t length);
// 512-bit folding (VPCLMULQDQ on AVX-512 registers), every length.
std::uint32_t Avx512(std::uint32_t crc, const void* data, std::size_t length);

bool HasClmul();
bool HasWideClmul();
bool HasAvx512Clmul();
// The path crc32 runs on this machine, in words.
const char* PathName();
}  // namespace crc32_impl

}  // namespace utils
