#include "utils/shader/shader_stage.hpp"

#include <cstring>
#include <string_view>

#include "host/types.hpp"

namespace utils::shader_stage {

namespace {

namespace stage = host::pipeline_stage;

std::uint32_t Word(const std::uint8_t* bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes + at, sizeof value);
  return value;
}

// The program types of Direct3D 10 to 12 bytecode (the high half of the
// version token), as far as they are stages of a pipeline.
std::uint32_t ProgramTypeStage(std::uint32_t type) {
  switch (type) {
    case 0: return stage::pixel_shader;
    case 1: return stage::vertex_shader;
    case 2: return stage::geometry_shader;
    case 3: return stage::hull_shader;
    case 4: return stage::domain_shader;
    case 5: return stage::compute_shader;
    case 13: return stage::mesh_shader;
    case 14: return stage::amplification_shader;
    default: return 0;  // libraries and ray-tracing programs
  }
}

// "DXBC", a 16-byte digest, the version, the total size, the part count,
// then one offset per part; a part is its four-character code, its size and
// its data. The shader parts begin with the version token.
std::uint32_t ContainerStage(const std::uint8_t* bytes, std::size_t size) {
  if (size < 32 || std::memcmp(bytes, "DXBC", 4) != 0) return 0;
  const std::uint32_t parts = Word(bytes, 28);
  if (parts > (size - 32) / 4) return 0;
  for (std::uint32_t i = 0; i < parts; ++i) {
    const std::uint32_t at = Word(bytes, 32 + std::size_t{i} * 4);
    if (at > size || size - at < 12) continue;
    const std::string_view code(reinterpret_cast<const char*>(bytes + at), 4);
    if (code != "SHDR" && code != "SHEX" && code != "DXIL" && code != "ILDB") continue;
    if (Word(bytes, at + 4) < 4) continue;
    return ProgramTypeStage(Word(bytes, at + 8) >> 16);
  }
  return 0;
}

// Shader model 1 to 3: 0xFFFF for pixel and 0xFFFE for vertex shaders above
// the major and minor version.
std::uint32_t D3D9Stage(const std::uint8_t* bytes, std::size_t size) {
  if (size < 4) return 0;
  const std::uint32_t token = Word(bytes, 0);
  const std::uint32_t major = (token >> 8) & 0xff;
  if (major < 1 || major > 3) return 0;
  if ((token >> 16) == 0xffff) return stage::pixel_shader;
  if ((token >> 16) == 0xfffe) return stage::vertex_shader;
  return 0;
}

std::uint32_t ExecutionModelStage(std::uint32_t model) {
  switch (model) {
    case 0: return stage::vertex_shader;
    case 1: return stage::hull_shader;    // tessellation control
    case 2: return stage::domain_shader;  // tessellation evaluation
    case 3: return stage::geometry_shader;
    case 4: return stage::pixel_shader;  // fragment
    case 5: return stage::compute_shader;
    case 5267: case 5364: return stage::amplification_shader;  // task
    case 5268: case 5365: return stage::mesh_shader;
    default: return 0;
  }
}

// Five header words, then instructions of (word count << 16 | opcode); an
// OpEntryPoint (15) holds the execution model, the function and the name.
std::uint32_t SpirvStage(const std::uint8_t* bytes, std::size_t size) {
  if (size < 20 || size % 4 != 0 || Word(bytes, 0) != 0x07230203) return 0;
  const std::size_t words = size / 4;
  for (std::size_t i = 5; i < words;) {
    const std::uint32_t head = Word(bytes, i * 4);
    const std::size_t count = head >> 16;
    if (count == 0 || count > words - i) return 0;
    if ((head & 0xffff) == 15 && count >= 4) {
      const std::string_view room(reinterpret_cast<const char*>(bytes + (i + 3) * 4), (count - 3) * 4);
      if (room.substr(0, room.find('\0')) == "main") return ExecutionModelStage(Word(bytes, (i + 1) * 4));
    }
    i += count;
  }
  return 0;
}

}  // namespace

std::uint32_t StageOf(const void* code, std::size_t size) {
  if (code == nullptr) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(code);
  if (const std::uint32_t s = ContainerStage(bytes, size)) return s;
  if (const std::uint32_t s = SpirvStage(bytes, size)) return s;
  return D3D9Stage(bytes, size);
}

}  // namespace utils::shader_stage
