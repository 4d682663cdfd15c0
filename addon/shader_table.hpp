// The game's custom shaders: the two pixel shaders of Cindral that the add-on
// replaces, recognised by the CRC-32 of the game's bytecode, each with the
// embedded DXIL that replaces it.
#pragma once

#include <cstdint>

#include "mods/shader_mod.hpp"

namespace addon {

// The game's output pass: PQ encoding for HDR10.
inline constexpr std::uint32_t kOutputShaderHash = 0x6BC6B2F3;
// The game's scene composite and tone-mapping pass.
inline constexpr std::uint32_t kCompositeShaderHash = 0x5244E47D;

// Built once at static initialisation; the bytecode is referenced in the
// module's read-only data, not copied.
const mods::shader::ReplacementShaderMap& GameShaders();

}  // namespace addon
