// The mod's replacement shader, compiled to SPIR-V by glslc at build time and
// embedded as a byte array (examples/lumen/CMakeLists.txt).
#pragma once

#include <cstddef>

namespace lumen::shaders {

extern const unsigned char kLumenGrade[];
extern const std::size_t kLumenGradeSize;

}  // namespace lumen::shaders
