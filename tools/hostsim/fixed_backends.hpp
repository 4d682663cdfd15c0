// The back ends without layouts of their own (Direct3D 9, 10, 11, OpenGL),
// played as the host plays them: one layout the host makes per device for
// the fixed slots (fixed_layouts.cpp), and pushes and binds taken the way
// each API takes them, checked against it (push_rules_fixed.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/types.hpp"

namespace hostsim {

struct Line;
struct SimDevice;
struct SimCommandList;

bool HasHostLayout(host::device_api api);

// Right after init_device: the host makes its layout for the device's fixed
// slots (named DEVICE.layout) and raises init_pipeline_layout with it. The
// device line's options give the limits it is made from (README).
void CreateHostLayout(SimDevice& device, const Line& line);
// Just before destroy_device: destroy_pipeline_layout of that layout.
void DestroyHostLayout(SimDevice& device);
host::pipeline_layout HostLayout(const SimDevice& device);

// The layout a game pipeline of these back ends carries: the host's, whether
// the scenario wrote '-' or DEVICE.layout; any other is a scenario error.
host::pipeline_layout GamePipelineLayout(const SimDevice& device, const std::string& written);

// An add-on's device::create_pipeline_layout on these back ends, kept as the
// host keeps it (Direct3D 10/11: of push constants only the binding and the
// register, a space other than 0 fails; OpenGL: only the binding).
bool CreateAddonLayout(SimDevice& device, std::uint32_t count, const host::pipeline_layout_param* params,
                       host::pipeline_layout* out);

// Per command list: what the API has bound in its fixed slots.
struct FixedContext;
std::shared_ptr<FixedContext> NewFixedContext();

// The host's reading of a push or a bind on these back ends, as text for the
// transcript line (" -> ..."); what the API does not allow is a host ERROR.
std::string FixedPush(SimCommandList& cmd, std::uint32_t stages, host::pipeline_layout layout, std::uint32_t param,
                      std::uint32_t first, std::uint32_t count, const void* values, bool by_game);
std::string FixedDescriptors(SimCommandList& cmd, std::uint32_t stages, host::pipeline_layout layout,
                             std::uint32_t param, const host::descriptor_table_update& update, bool by_game);
// A draw or dispatch runs: what it runs with, checked (" ..." for the exec line).
std::string FixedDraw(SimCommandList& cmd);
// A game pipeline (or OpenGL program) whose shaders an add-on put in at
// creation: its draws run the add-on's shader.
void NoteAddonShaders(std::uint64_t pipeline);
// OpenGL: each shader of a description is compiled from its source and
// length (glShaderSource); a length that counts a NUL (the terminator a
// source read back at link has) puts a character in the source that GLSL
// does not allow, which fails the compile: a host ERROR naming who gave it.
void CheckGlSources(const SimDevice& device, std::uint32_t count, const host::pipeline_subobject* subobjects,
                    const std::string& who);
// Direct3D 9 reset: the device's constants are lost, its layout stays.
void ResetFixedConstants(SimCommandList& cmd);

}  // namespace hostsim
