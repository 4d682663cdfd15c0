// Reference models of the two custom passes in C++, written from the passes'
// definitions step by step and independently of the HLSL, in 32-bit floats
// with Direct3D's rules for NaN in min, max and saturate (the other operand,
// or 0). The texture reads follow Vulkan's sampling equations for the
// sampler states that the tests bind (clamp to edge).
#pragma once

#include "tests/native/shaders/frame.hpp"

namespace shadertest::reference {

// Texture reads.
Float4 Load(const Texture& t, int x, int y, int slice, int level);
Float4 SampleLevel(const Texture& t, const Sampler& s, float u, float v, float lod, int slice = 0);
Float4 Sample3D(const Texture& t, const Sampler& s, float u, float v, float w);

// Transfer functions, as both passes define them.
float SrgbDecode(float e);
float SrgbEncode(float c);
float PqEncode(float nits);

// The output encoding pass at one pixel, and over the whole frame.
Float4 OutputEncodePixel(const Frame& f, std::uint32_t x, std::uint32_t y);
Image OutputEncode(const Frame& f);

// The scene composite and tone-mapping pass.
Float4 SceneCompositePixel(const Frame& f, std::uint32_t x, std::uint32_t y);
Image SceneComposite(const Frame& f);

}  // namespace shadertest::reference
