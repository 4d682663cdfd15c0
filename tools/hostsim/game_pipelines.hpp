// Pipeline descriptions in the host's records: what the game hands over,
// what the simulator keeps of it, and the host's check of every pipeline an
// add-on creates from a description it copied.
//
// The game lets go of its description as soon as create_pipeline and
// init_pipeline returned: every block and string is overwritten with 0xDD
// (a text keeps its terminator) and given up. The simulator keeps those
// bytes instead of handing them back to the allocator, so that no later
// allocation lands there and a pointer into them is always recognised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/types.hpp"

namespace hostsim {

struct SimDevice;

// One description and every block it points at, each an array of the host's
// record for its subobject type.
struct PipelineDescription {
  std::vector<host::pipeline_subobject> subobjects;
  std::deque<std::vector<host::shader_desc>> shaders;
  std::deque<std::vector<std::uint8_t>> code;
  std::deque<std::vector<std::uint32_t>> spec_constants;  // ids, values
  std::deque<std::string> texts;                          // entry points, semantics
  std::deque<std::vector<host::input_element>> inputs;
  std::deque<std::vector<host::stream_output_desc>> stream_outputs;
  std::deque<std::vector<host::blend_desc>> blends;
  std::deque<std::vector<host::rasterizer_desc>> rasterizers;
  std::deque<std::vector<host::depth_stencil_desc>> depth_stencils;
  std::deque<std::vector<host::primitive_topology>> topologies;
  std::deque<std::vector<host::format>> formats;
  std::deque<std::vector<host::dynamic_state>> dynamic_states;
  std::deque<std::vector<host::pipeline_flags>> flags;
  std::deque<std::vector<std::uint32_t>> numbers;  // sample mask and count, viewport count, sizes
  std::deque<std::vector<host::pipeline>> libraries;
  std::deque<std::vector<host::shader_group>> groups;

  // Adds a subobject of type with its own copy of values (count = their number).
  template <typename T>
  T* Add(std::deque<std::vector<T>>& into, host::pipeline_subobject_type type, std::vector<T> values);
  // Pipeline handles (libraries) that end where an inaccessible page begins,
  // so that a copy reading past the array faults instead of reading on.
  // The pages are never given back.
  std::deque<std::pair<host::pipeline*, std::size_t>> guarded_libraries;
  void AddGuardedLibraries(const std::vector<host::pipeline>& handles);
  // A copy that lives as long as the description (a deque never moves its elements).
  const char* Text(const std::string& text);
  const void* Code(const void* bytes, std::size_t size);  // null for none
};

// A description written as a pipeline's subobject words in the scenario
// language (cmd_pipeline.cpp), e.g. {"d3d12-graphics", "ps=crc:0x6BC6B2F3"}.
std::unique_ptr<PipelineDescription> DescribePipeline(const std::vector<std::string>& words);

// An owned copy of a description handed over by someone else.
std::unique_ptr<PipelineDescription> DeepCopy(std::uint32_t count, const host::pipeline_subobject* subobjects);

// The game hands description over to create the pipeline name on device:
// its blocks count as the game's memory from now on, and the simulator keeps
// a copy of what it held to compare replacements with.
void GameHandsOver(const SimDevice& device, const std::string& name, const PipelineDescription& description);
// Both calls returned: the game overwrites and lets go of its description.
void GameLetsGo(std::unique_ptr<PipelineDescription> description);

// While alive, this thread raises create_pipeline and init_pipeline of the
// game's pipeline name: a pipeline an add-on creates meanwhile is compared
// with that one.
struct RaisingInit {
  explicit RaisingInit(const std::string& name);
  ~RaisingInit();
  RaisingInit(const RaisingInit&) = delete;
  RaisingInit& operator=(const RaisingInit&) = delete;
};

// Compares what an add-on hands to device::create_pipeline with the game's
// description it was copied from (the one whose init_pipeline this thread
// raises, else the closest of the device's game pipelines of the same
// subobject types) and writes the outcome to the transcript. A shader whose
// code is not the game's is the replacement's own: its code and entry point
// are not compared. Every other difference and every pointer into the game's
// memory, freed or not, is a host ERROR. A description of no game pipeline's
// shape is not a replacement and is left alone.
void CheckAddonPipeline(const SimDevice& device, std::uint32_t count, const host::pipeline_subobject* subobjects);

}  // namespace hostsim
