#include "addon/shader_table.hpp"

#include "shaders/embedded.hpp"

namespace addon {

namespace {

mods::shader::Bytes Embedded(const unsigned char* bytes, std::size_t size) { return {bytes, size}; }

// Every other field of both records keeps its default.
const mods::shader::ReplacementShaderMap kGameShaders = {
    {kOutputShaderHash, {kOutputShaderHash, Embedded(shaders::kOutputEncode, shaders::kOutputEncodeSize)}},
    {kCompositeShaderHash, {kCompositeShaderHash, Embedded(shaders::kSceneComposite, shaders::kSceneCompositeSize)}},
};

}  // namespace

const mods::shader::ReplacementShaderMap& GameShaders() { return kGameShaders; }

}  // namespace addon
