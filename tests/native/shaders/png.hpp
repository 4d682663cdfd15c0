// Writes 8-bit RGB pictures as PNG files, uncompressed (stored deflate
// blocks), so that the demo needs no image library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shadertest {

// rgb holds width * height * 3 bytes, row by row from the top. Returns false
// when the file cannot be written.
bool WritePng(const std::string& path, std::uint32_t width, std::uint32_t height,
              const std::vector<std::uint8_t>& rgb);

}  // namespace shadertest
