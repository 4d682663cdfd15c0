// The per-pipeline records shared by every add-on of the framework: the
// shader entries of the pipeline tracking and the replacement facts of the
// shader utility, kept inside the tracking's PipelineData
// (utils/pipeline/pipeline_util.hpp). Separately built modules read and write them,
// so their layouts are fixed here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/objects.hpp"
#include "host/types.hpp"
#include "utils/pipeline_layout/pipeline_layout.hpp"
#include "utils/process_heap_allocator.hpp"

namespace utils::pipeline_util {

// One shader of a pipeline: its subobject index, the CRC-32 of the bytecode
// the game gave and its stage bit (vertex 0x8 ... mesh 0x100000).
struct ShaderEntry {
  std::uint32_t index = 0;
  std::uint32_t hash = 0;
  std::uint32_t stage = 0;
};
static_assert(sizeof(ShaderEntry) == 12);
static_assert(offsetof(ShaderEntry, index) == 0);
static_assert(offsetof(ShaderEntry, hash) == 4);
static_assert(offsetof(ShaderEntry, stage) == 8);

}  // namespace utils::pipeline_util

namespace utils::shader {

// The replacement question of one pipeline and the injection facts copied
// from its layout's record. Built when the pipeline is initialised; the
// draw-time binding and the command-action dispatch keep its address.
struct PipelineShaderDetails {
  host::pipeline pipeline = {};
  host::device* device = nullptr;
  host::pipeline_layout layout = {};  // the pipeline's own layout
  // Deep copy of the description (process heap), kept only while the
  // tracking's keep_descriptions is on; freed explicitly, never by the
  // destructor, so copies of the record are shallow.
  heap_list<host::pipeline_subobject> subobjects;
  heap_list<pipeline_util::ShaderEntry> shader_entries;  // kept with subobjects
  host::pipeline replacement_pipeline = {};  // 0: none
  std::uint32_t replaced_stages = 0;         // stages the replacement replaces
  bool resolved = false;                     // the replacement question is answered
  std::uint8_t zero0[3] = {};
  host::pipeline_layout replacement_layout = {};
  host::pipeline_layout injection_layout = {};
  std::int32_t injection_index = -1;
  std::int32_t cbv_index = -1;
  std::uint32_t injection_offset = 0;
  std::uint32_t injection_visibility = host::pipeline_stage::all;
  heap_list<host::descriptor_table> descriptor_tables;  // per set, Vulkan
  pipeline_layout::ViewLocations view_locations;
};
static_assert(sizeof(PipelineShaderDetails) == 192);
static_assert(offsetof(PipelineShaderDetails, pipeline) == 0);
static_assert(offsetof(PipelineShaderDetails, device) == 8);
static_assert(offsetof(PipelineShaderDetails, layout) == 16);
static_assert(offsetof(PipelineShaderDetails, subobjects) == 24);
static_assert(offsetof(PipelineShaderDetails, shader_entries) == 48);
static_assert(offsetof(PipelineShaderDetails, replacement_pipeline) == 72);
static_assert(offsetof(PipelineShaderDetails, replaced_stages) == 80);
static_assert(offsetof(PipelineShaderDetails, resolved) == 84);
static_assert(offsetof(PipelineShaderDetails, replacement_layout) == 88);
static_assert(offsetof(PipelineShaderDetails, injection_layout) == 96);
static_assert(offsetof(PipelineShaderDetails, injection_index) == 104);
static_assert(offsetof(PipelineShaderDetails, cbv_index) == 108);
static_assert(offsetof(PipelineShaderDetails, injection_offset) == 112);
static_assert(offsetof(PipelineShaderDetails, injection_visibility) == 116);
static_assert(offsetof(PipelineShaderDetails, descriptor_tables) == 120);
static_assert(offsetof(PipelineShaderDetails, view_locations) == 144);

// The one place that copies a layout record's injection facts into a
// pipeline's details (the visibility from the injected parameter).
void LoadFacts(const pipeline_layout::PipelineLayoutData& data, PipelineShaderDetails& details);

}  // namespace utils::shader
