#include "examples/lumen/lumen_mod.hpp"
#include "examples/lumen/shaders/embedded.hpp"

namespace lumen {

namespace {

// Every other field keeps its default: replaced at every draw, the block
// pushed before each. The bytecode is referenced in the module's read-only
// data, not copied.
const mods::shader::ReplacementShaderMap kModShaders = {
    {kGameToneMapHash, {kGameToneMapHash, {shaders::kLumenGrade, shaders::kLumenGradeSize}}},
};

}  // namespace

const mods::shader::ReplacementShaderMap& ModShaders() { return kModShaders; }

}  // namespace lumen
