// The compiled custom shaders: complete DXIL containers (shader model 6.7,
// signed, no root signature), generated at build time from the .hlsl sources
// beside this file and kept in the module's read-only data.
#pragma once

#include <cstddef>

namespace shaders {

// Replaces the game's output pass (CRC-32 0x6BC6B2F3): PQ encoding for HDR10.
extern const unsigned char kOutputEncode[];
extern const std::size_t kOutputEncodeSize;

// Replaces the game's scene composite pass (CRC-32 0x5244E47D): grading and tone curve.
extern const unsigned char kSceneComposite[];
extern const std::size_t kSceneCompositeSize;

}  // namespace shaders
