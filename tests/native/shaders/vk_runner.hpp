// Runs one of the custom pixel shaders, compiled from the same HLSL to SPIR-V
// by glslc, over a synthetic frame on the CPU Vulkan driver (lavapipe), and
// reads back the 32-bit float target.
//
// Register mapping (glslc -fhlsl-iomap with binding bases): tN is binding N,
// sN binding 32 + N, bN binding 64 + N, all in set 0; the injected block's
// space 50 is renumbered to set 1 in the SPIR-V, since lavapipe offers only a
// few sets.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/native/shaders/frame.hpp"

namespace shadertest {

// The registers a shader reads, which the frame must provide.
struct ShaderInterface {
  std::string spirv_path;
  std::vector<int> textures, samplers, cbuffers;
  // Set for a pass that reads its block as Vulkan push constants, as a
  // Vulkan game mod's shader does: the frame's pushed values go to the range
  // of `count` values from value `first` for `stages` (the host's stage
  // bits, which are Vulkan's), and the triangle comes from a vertex shader
  // that pushes nothing itself (no attributes).
  struct PushedBlock {
    std::uint32_t first = 0, count = 0, stages = 0;
  };
  std::optional<PushedBlock> pushed;
};

const ShaderInterface& OutputEncodeShader();
const ShaderInterface& SceneCompositeShader();

class Runner {
 public:
  // Opens lavapipe (unless VK_ICD_FILENAMES names another driver).
  Runner();
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // The device's name, "llvmpipe (...)" on lavapipe.
  std::string DeviceName() const;

  // Draws the frame with the shader; throws std::runtime_error on a Vulkan failure.
  Image Run(const ShaderInterface& shader, const Frame& frame);

  // One runner per process: creating the device is the slow part.
  static Runner& Shared();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace shadertest
