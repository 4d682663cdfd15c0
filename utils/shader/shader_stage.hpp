// The stage a compiled shader was built for, read from its own bytecode, so
// that a replacement goes only into a shader of the same stage: a pixel
// shader put into a vertex or compute stage is a pipeline the graphics API
// refuses, or one that draws garbage. Pure parsing, bounds-checked, no
// Windows headers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace utils::shader_stage {

// The host's stage bit (vertex 0x8 ... pixel 0x80, compute 0x800,
// amplification 0x80000, mesh 0x100000) of the shader the bytes hold, or 0
// when they say nothing this can read. Read: a DXBC or DXIL container (the
// program type in its SHDR, SHEX, DXIL or ILDB part), Direct3D 9 bytecode
// (its version token) and a SPIR-V module (the execution model of its entry
// point "main").
std::uint32_t StageOf(const void* code, std::size_t size);

}  // namespace utils::shader_stage
