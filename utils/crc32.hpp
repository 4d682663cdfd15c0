// CRC-32 as zlib computes it (reflected polynomial 0xEDB88320, register
// preset to 0xFFFFFFFF, final complement): the identity of a shader's
// bytecode everywhere in the framework, and of uploaded texture data.
//
// Shaders are hashed at every pipeline creation and initialisation, so the
// default path folds 64 bytes at a time with carry-less multiplication
// (PCLMULQDQ) where the processor has it, chosen once at run time; the
// byte-wise table path is the portable fallback and the reference.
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
// The two paths, callable directly so that tests compare them.
std::uint32_t Table(std::uint32_t crc, const void* data, std::size_t length);
// Only where HasClmul() is true; otherwise it falls back to Table.
std::uint32_t Clmul(std::uint32_t crc, const void* data, std::size_t length);
bool HasClmul();
// The 256-bit form (VPCLMULQDQ with AVX2 state saved by the system), used by
// Clmul for inputs of 256 bytes and more when present.
bool HasWideClmul();
}  // namespace crc32_impl

}  // namespace utils
