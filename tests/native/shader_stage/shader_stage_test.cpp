/*
 * Checks which pipeline stage StageOf reads from raw shader bytes, with 0 expected when they tell
 * none. Small builders assemble DXBC containers and SPIR-V modules word by word, holding little
 * more than the fields that decide the stage, and two compiled modules are read from disk. Damaged
 * variants are made by patching well-formed bytes at fixed offsets, so a change to a builder's
 * layout must be carried over to those offsets. One table then runs every input through the same
 * comparison.
 */
#include "utils/shader/shader_stage.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/types.hpp"

namespace {

namespace stage = host::pipeline_stage;
using utils::shader_stage::StageOf;
using Bytes = std::vector<std::uint8_t>;

// Appends the lowest byte first, so 0x07230203 becomes 03 02 23 07, whatever the host's byte
// order.
void Put(Bytes& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A DXBC container with one part of the given code whose data starts with
// the given word (a version token or DXIL program header).
Bytes Container(const char* part, std::uint32_t first_word) {
  Bytes b = {'D', 'X', 'B', 'C'};
  b.resize(4 + 16, 0);  // digest
  Put(b, 1);            // version 1.0
  Put(b, 0);            // total size (not read)
  Put(b, 1);            // one part
  // The header is 4 + 16 + 4 * 4 = 36 bytes, so the part follows directly.
  Put(b, 36);           // at offset 36
  b.insert(b.end(), part, part + 4);
  Put(b, 8);
  Put(b, first_word);
  Put(b, 0);
  return b;
}

Bytes Spirv(std::uint32_t model, const char* name) {
  Bytes b;
  for (const std::uint32_t w : {0x07230203u, 0x00010000u, 0u, 8u, 0u}) Put(b, w);
  Put(b, (3u << 16) | 14u);  // OpMemoryModel
  Put(b, 0);
  Put(b, 1);
  // The name needs a terminating zero, hence the + 1: "main" fills one word and takes two. The
  // resize below supplies the zeros.
  const std::size_t name_words = std::strlen(name) / 4 + 1;
  Put(b, static_cast<std::uint32_t>((3 + name_words) << 16) | 15u);  // OpEntryPoint
  Put(b, model);
  Put(b, 4);
  const std::size_t at = b.size();
  b.resize(at + name_words * 4, 0);
  std::memcpy(b.data() + at, name, std::strlen(name));
  return b;
}

// A file that can't be opened yields an empty vector, which then fails the stage comparison.
Bytes Read(const std::string& name) {
  std::ifstream in(std::string(ORVANE_SPIRV_DIR) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Case {
  const char* name;
  Bytes bytes;
  std::uint32_t stage;
};

TEST(ShaderStage, ReadsTheStageEachFormatTells) {
  Bytes truncated = Container("SHEX", 1u << 16);
  // Byte 40 is just after the part's code, so its size and version token are gone.
  truncated.resize(40);
  Bytes far_part = Container("DXIL", 0);
  far_part[32] = 0xf0;  // the part's offset points past the end
  Bytes endless = Spirv(4, "main");
  // Byte 23 is the top byte of the first instruction word, raising its length from 3 words to
  // 0xff03.
  endless[20 + 3] = 0xff;  // an instruction longer than the module
  const Case cases[] = {
      {"DXIL pixel shader", Container("DXIL", 0x00000065), stage::pixel_shader},
      {"DXIL vertex shader", Container("DXIL", 0x00010065), stage::vertex_shader},
      {"DXIL compute shader", Container("DXIL", 0x00050065), stage::compute_shader},
      {"DXIL mesh shader", Container("DXIL", 0x000d0065), stage::mesh_shader},
      {"DXIL amplification shader", Container("DXIL", 0x000e0065), stage::amplification_shader},
      {"DXIL library", Container("DXIL", 0x00060063), 0},
      {"SM5 hull shader", Container("SHEX", 0x00030050), stage::hull_shader},
      {"SM4 geometry shader", Container("SHDR", 0x00020040), stage::geometry_shader},
      {"SM4 domain shader", Container("SHDR", 0x00040040), stage::domain_shader},
      {"container without a shader part", Container("RDEF", 0), 0},
      {"container cut short", truncated, 0},
      {"part beyond the end", far_part, 0},
      {"D3D9 ps_3_0", {0x00, 0x03, 0xff, 0xff}, stage::pixel_shader},
      {"D3D9 vs_2_0", {0x00, 0x02, 0xfe, 0xff}, stage::vertex_shader},
      {"not a D3D9 version", {0x00, 0x07, 0xff, 0xff}, 0},
      {"SPIR-V fragment main", Spirv(4, "main"), stage::pixel_shader},
      {"SPIR-V vertex main", Spirv(0, "main"), stage::vertex_shader},
      {"SPIR-V GLCompute main", Spirv(5, "main"), stage::compute_shader},
      {"SPIR-V mesh main", Spirv(5365, "main"), stage::mesh_shader},
      {"SPIR-V entry point not main", Spirv(4, "mainly"), 0},
      {"SPIR-V instruction past the end", endless, 0},
      {"glslc fragment shader", Read("output_encode.spv"), stage::pixel_shader},
      {"glslc vertex shader", Read("fullscreen.vert.spv"), stage::vertex_shader},
      {"synthesised bytes", Bytes(64, 0xab), 0},
      {"empty", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StageOf(c.bytes.data(), c.bytes.size()), c.stage);
  }
  // The length is non-zero, so only the pointer shows that there is no data.
  EXPECT_EQ(StageOf(nullptr, 64), 0u);
}

}  // namespace
