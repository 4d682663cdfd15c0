// How the host turns a Direct3D 12 or Vulkan layout description into the
// API's object, and what the API then makes of it: the game's own
// description handed over to add-ons, the layout rebuilt from parameters an
// add-on changed (or passed to device::create_pipeline_layout), and the
// rules the result breaks. Pure: no Windows, no transcript.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/types.hpp"

namespace hostsim::rebuild {

// A Direct3D 12 root signature holds at most 64 32-bit values.
constexpr std::uint32_t kRootDwords = 64;
// The push-constant bytes every Vulkan device has; some have more.
constexpr std::uint32_t kVulkanGuaranteedBytes = 128;

// The Vulkan host changed twice within interface 18 how it hands push-
// constant ranges over and rebuilds them.
enum class VulkanHost : std::uint8_t {
  newest,   // from 2026-01-17: offsets kept, counts in 32-bit values
  interim,  // 2025-12-01 to 2026-01-17: binding 0, count in bytes; rebuilt one after another
  oldest,   // before 2025-12-01: as interim, read at the wrong index with sets; rebuilt all at 0
};
const char* VulkanHostName(VulkanHost kind);
// "newest", "interim" or "oldest"; false for another word.
bool ParseVulkanHost(const std::string& word, VulkanHost* kind);

struct RootParameter {
  enum class Kind : std::uint8_t { constants, descriptor, table, filled_gap };
  Kind kind = Kind::table;
  std::uint32_t values = 0;  // root constants: Num32BitValues
  std::uint32_t dwords = 0;  // what it costs of the 64
};

struct PushRange {  // bytes
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t stages = 0;
};

// The API object a description became.
struct Built {
  bool created = true;           // false: the API (or the host's rebuild) refused it
  std::vector<std::string> errors;    // rules broken (the reason when not created)
  std::vector<std::string> warnings;  // allowed, but not on every device
  std::string summary;           // what was built, for the transcript
  host::device_api api = host::device_api::d3d12;
  // Direct3D 12: the root signature, root index by root index.
  std::vector<RootParameter> root;
  std::uint32_t dwords = 0;
  // Vulkan: the push-constant ranges and the number of set layouts.
  std::vector<PushRange> ranges;
  std::uint32_t sets = 0;
};

// ---- Direct3D 12 ------------------------------------------------------------------------

// The game's root signature, and the parameter the host appends for its
// static samplers (one range per sampler, each with its sampler).
struct StaticSamplers {
  std::vector<host::descriptor_range_with_static_samplers> ranges;
  std::vector<host::sampler_desc> samplers;
};
// count static samplers from register first_register, space 0, every stage.
void DescribeStaticSamplers(std::uint32_t count, std::uint32_t first_register, StaticSamplers& out);
host::pipeline_layout_param StaticSamplerParam(const StaticSamplers& samplers);

// Parameter i becomes root parameter i; a parameter that makes none leaves a
// gap, filled with one root constant when a later root parameter follows.
Built BuildRootSignature(std::span<const host::pipeline_layout_param> params);

// ---- Vulkan -----------------------------------------------------------------------------

// The game's pipeline layout (set layouts as tables, ranges as push
// constants whose binding is the offset and count the size, in 32-bit
// values) as this kind of host hands it to add-ons: sets first, then one
// push-constant parameter per range.
std::vector<host::pipeline_layout_param> HandOver(VulkanHost kind,
                                                  std::span<const host::pipeline_layout_param> game);
// The game's own layout, created from its own description.
Built BuildGameVulkan(std::span<const host::pipeline_layout_param> game);
// A layout this kind of host builds from parameters (an add-on's).
Built RebuildVulkan(VulkanHost kind, std::span<const host::pipeline_layout_param> params);

}  // namespace hostsim::rebuild
