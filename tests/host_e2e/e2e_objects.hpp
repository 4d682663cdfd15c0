// This host's device, command list, command queue, swap chain and effect
// runtime: the methods the session plays, each noting what the add-on asked
// for so that the session can check it. The game's own actions (a bind, a
// draw) do not go through these methods; they are in session.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tests/host_e2e/stubs.hpp"
#include "tests/host_e2e/vec.hpp"

namespace e2e {

uint64_t NewHandle();
uint32_t Crc32(const void* data, size_t size);
// The shader subobjects this host hashes and records.
bool IsShader(pipeline_subobject_type type);

// Handles are shown by the names the session gives them.
void NameHandle(uint64_t handle, const char* name);
const char* HandleName(uint64_t handle);  // the name, or its hex text

// What a pipeline's shader subobject held when the pipeline was created.
struct ShaderSeen {
  pipeline_subobject_type type = pipeline_subobject_type::unknown;
  const void* code = nullptr;
  size_t size = 0;
  uint32_t crc = 0;
  bool dxil = false;  // a DXIL container: "DXBC" and a non-zero signature
};

struct PipelineRecord {
  uint64_t handle = 0;
  uint64_t layout = 0;
  bool by_addon = false;
  bool destroyed = false;
  static constexpr int kMaxShaders = 8;
  ShaderSeen shaders[kMaxShaders];
  int shader_count = 0;
  const ShaderSeen* Find(pipeline_subobject_type type) const;
};

struct LayoutRecord {
  uint64_t handle = 0;
  uint32_t count = 0;
  const pipeline_layout_param* params = nullptr;  // as given (the creator keeps it alive)
  bool by_addon = false;
  bool destroyed = false;
};

struct Device final : DeviceStubs {
  Vec<LayoutRecord> layouts;
  Vec<PipelineRecord> pipelines;
  Vec<uint64_t> resource_desc_asked;  // the handles get_resource_desc was asked about
  resource back_buffers[3];
  resource_desc back_buffer_desc;

  // The host's own creations for the game; no events.
  uint64_t AddLayout(uint32_t count, const pipeline_layout_param* params, bool by_addon);
  PipelineRecord& AddPipeline(uint64_t layout, uint32_t count, const pipeline_subobject* subobjects, bool by_addon);
  PipelineRecord* FindPipeline(uint64_t handle);
  int LivePipelinesByAddon() const;

  device_api get_api() const override;
  resource_desc* get_resource_desc(resource_desc* out, resource resource) const override;
  bool create_pipeline(pipeline_layout layout, uint32_t subobject_count, const pipeline_subobject* subobjects,
                       pipeline* out_pipeline) override;
  void destroy_pipeline(pipeline pipeline) override;
  bool create_pipeline_layout(uint32_t param_count, const pipeline_layout_param* params,
                              pipeline_layout* out_layout) override;
  void destroy_pipeline_layout(pipeline_layout layout) override;
};

struct Push {
  uint32_t stages, param, first, count;
  uint64_t layout;
  float values[64];
};

struct Bind {
  uint32_t stages;
  uint64_t pipeline;
};

struct Executed {
  const char* what;  // "draw", ...
  uint64_t pipeline;  // bound when it ran
};

struct CommandList final : CommandListStubs {
  uint64_t bound = 0;  // the pipeline bound for every stage (D3D12 binds one state object)
  Vec<Bind> binds;     // the add-on's bind_pipeline calls
  Vec<Push> pushes;    // the add-on's push_constants calls
  Vec<Executed> executed;

  void bind_pipeline(uint32_t stages, pipeline pipeline) override;
  void push_constants(uint32_t stages, pipeline_layout layout, uint32_t param, uint32_t first, uint32_t count,
                      const void* values) override;
  void draw(uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex, uint32_t first_instance) override;
  void draw_indexed(uint32_t index_count, uint32_t instance_count, uint32_t first_index, int32_t vertex_offset,
                    uint32_t first_instance) override;
};

struct CommandQueue final : CommandQueueStubs {
  command_queue_type get_type() const override;
  command_list* get_immediate_command_list() override;  // none on Direct3D 12
};

struct SwapChain final : SwapChainStubs {
  resource buffers[3];
  uint32_t current = 0;
  Vec<uint32_t> buffer_asked;  // the indices get_back_buffer was asked about

  void* get_hwnd() const override;
  resource* get_back_buffer(resource* out, uint32_t index) override;
  uint32_t get_back_buffer_count() const override;
  uint32_t get_current_back_buffer_index() const override;
  bool check_color_space_support(color_space color_space) const override;
  color_space get_color_space() const override;
};

struct EffectRuntime final : EffectRuntimeStubs {
  SwapChain* chain = nullptr;
  CommandQueue* queue = nullptr;

  void* get_hwnd() const override;
  resource* get_back_buffer(resource* out, uint32_t index) override;
  uint32_t get_back_buffer_count() const override;
  uint32_t get_current_back_buffer_index() const override;
  command_queue* get_command_queue() override;
};

}  // namespace e2e
