// A test add-on built from the framework that hands the two game shaders'
// hashes to the shader utility, as the shader mod does, and reports what the
// pipeline tracking and the replacement registry hold, so that scenarios can
// follow a pipeline from creation to its replacement being bound.
//
// Built several times with different tables and switches (see CMakeLists.txt):
//   ORVANE_TEST_ADDON        the copy's letter, in its log lines
//   ORVANE_TEST_RUNTIME      sizes of runtime replacements for 0x6bc6b2f3 and 0x5244e47d (0: none)
//   ORVANE_TEST_COMPILE      size of a compile-time replacement for 0x6bc6b2f3 (0: none)
//   ORVANE_TEST_API_RUNTIME  size of a d3d12-only runtime replacement for 0x6bc6b2f3 (0: none)
//   ORVANE_TEST_SWITCHES     swap_at_bind, defer_replacement, keep_pipeline_descriptions
//
// Layouts: a push-constants parameter in register space 50 makes the layout
// initialised just before it its injection layout, one in space 51 its
// replacement layout (standing in for the shader mod's injection facts).
#include <string>
#include <vector>

#include "host/binding.hpp"
#include "tests/support/test_addon_entry.hpp"
#include "utils/log.hpp"
#include "utils/pipeline/pipeline_util.hpp"
#include "utils/pipeline_layout/pipeline_layout.hpp"
#include "utils/platform/export.hpp"
#include "utils/platform/module_entry.hpp"
#include "utils/shader/shader.hpp"

extern "C" {
ORVANE_EXPORT const char* NAME = "Orvane pipeline test add-on " ORVANE_TEST_ADDON;
ORVANE_EXPORT const char* DESCRIPTION = "Pipeline tracking and shader replacement under test";
}

namespace {

namespace pu = utils::pipeline_util;
namespace shader = utils::shader;
using utils::log_text::Handle;
using utils::log_text::Hash;

constexpr std::uint32_t kOutputPass = 0x6bc6b2f3;
constexpr std::uint32_t kCompositePass = 0x5244e47d;
constexpr std::size_t kRuntime[2] = {ORVANE_TEST_RUNTIME};
constexpr bool kSwitches[3] = {ORVANE_TEST_SWITCHES};

const std::string kPrefix = std::string("test_addon ") + ORVANE_TEST_ADDON + "::";

// Replacement bytecode of a given size, distinct per copy and hash; module
// memory, as the game's embedded shaders are.
std::vector<std::vector<unsigned char>>& Blobs() {
  static std::vector<std::vector<unsigned char>> blobs;
  return blobs;
}
shader::Bytecode Blob(std::size_t size, std::uint32_t seed) {
  auto& blob = Blobs().emplace_back(size);
  seed ^= static_cast<std::uint32_t>(ORVANE_TEST_ADDON[0]) * 0x01000193u;
  for (auto& b : blob) b = static_cast<unsigned char>((seed = seed * 1664525u + 1013904223u) >> 24);
  return {blob.data(), blob.size()};
}

std::string Entries(const utils::heap_list<pu::ShaderEntry>& entries) {
  std::string s;
  for (const auto& e : entries) {
    s += (s.empty() ? "" : " ") + std::to_string(e.index) + ":" + Hash(e.hash) + ":" + utils::log_text::Decimal(e.stage);
  }
  return "[" + s + "]";
}

std::string Indices(const utils::heap_list<std::uint32_t>& indices) {
  std::string s;
  for (auto i : indices) s += (s.empty() ? "" : " ") + std::to_string(i);
  return "[" + s + "]";
}

std::string Slots(const pu::PipelineData& r) {
  static const char* kNames[] = {"vs", "hs", "ds", "gs", "ps", "cs", "as", "ms"};
  std::string s;
  for (std::size_t i = 0; i < 8; ++i) {
    if (r.stage_slots[i].present) s += (s.empty() ? "" : " ") + std::string(kNames[i]) + ":" + std::to_string(r.stage_slots[i].index);
  }
  return "[" + s + "]";
}

// Runs after the shader utility's init listener (added later): the record as built.
void OnInitRecord(pu::PipelineData& r, std::uint32_t, const host::pipeline_subobject*) {
  const auto& d = r.details;
  utils::log::Info(kPrefix + "OnInitRecord(" + Handle(r.pipeline.handle) + ": id=" + std::to_string(r.id) +
                   " kind=" + std::to_string(r.kind) + " entries=" + Entries(r.shader_entries) +
                   " replaced_at_creation=" + Indices(r.replaced_at_creation) + " resolved=" +
                   std::to_string(d.resolved) + " replacement=" + Handle(d.replacement_pipeline.handle) +
                   " stages=" + std::to_string(d.replaced_stages) + " injection_layout=" +
                   Handle(d.injection_layout.handle) + " injection_index=" + std::to_string(d.injection_index) +
                   " visibility=" + std::to_string(d.injection_visibility) + " kept=" +
                   std::to_string(d.subobjects.size()) + ")");
}

void OnDestroyRecord(const pu::PipelineData& r) {
  utils::log::Info(kPrefix + "OnDestroyRecord(" + Handle(r.pipeline.handle) + ": id=" + std::to_string(r.id) +
                   " entries=" + Entries(r.shader_entries) + ")");
}

void OnChange() { utils::log::Info(kPrefix + "OnChange()"); }

void OnBound(host::command_list*, std::uint32_t stages, host::pipeline pipeline, std::uint8_t kind) {
  std::string text = kPrefix + "OnBound(stages=" + std::to_string(stages) + " " + Handle(pipeline.handle) +
                     " kind=" + std::to_string(kind);
  pu::WithPipeline(pipeline, [&](const pu::PipelineData& r) {
    text += " id=" + std::to_string(r.id) + " slots=" + Slots(r) + " initialized=" + std::to_string(r.initialized);
  });
  utils::log::Info(text + ")");
}

std::size_t Size(const shader::ReplacementsByDevice& map) { return map.size(); }

// The registry's entries, after the shader utility's device handlers ran.
void ReportStore(const char* when) {
  const shader::ReplacementStore* store = shader::Store();
  if (store == nullptr) return;
  utils::log::Info(kPrefix + when + "(creation=" + std::to_string(Size(store->creation_replacements)) +
                   " runtime=" + std::to_string(Size(store->runtime_replacements_by_device)) + ")");
}
void OnInitDevice(host::device*) { ReportStore("AfterInitDevice"); }
void OnDestroyDevice(host::device*) { ReportStore("AfterDestroyDevice"); }

host::pipeline_layout g_previous_layout{};
void OnInitLayout(host::device*, std::uint32_t count, const host::pipeline_layout_param* params,
                  host::pipeline_layout layout) {
  for (std::uint32_t i = 0; i < count && params != nullptr; ++i) {
    if (params[i].type != host::pipeline_layout_param_type::push_constants) continue;
    const auto& c = params[i].push_constants;
    if (c.dx_register_space != 50 && c.dx_register_space != 51) continue;
    const host::pipeline_layout other = g_previous_layout;
    const bool replacement = c.dx_register_space == 51;
    utils::pipeline_layout::UpdatePipelineLayoutData(layout, [&](utils::pipeline_layout::PipelineLayoutData& d) {
      if (replacement) d.replacement_layout = other;
      else d.injection_layout = other;
      d.injection_index = static_cast<std::int32_t>(i);
      d.cbv_index = static_cast<std::int32_t>(c.dx_register_index);
      d.injection_offset = 0;  // a range's values start at 0
    });
  }
  g_previous_layout = layout;
}

void FillTables() {
  if (kRuntime[0] != 0) shader::SetReplacement(shader::runtime_replacements, kOutputPass, Blob(kRuntime[0], 1));
  if (kRuntime[1] != 0) shader::SetReplacement(shader::runtime_replacements, kCompositePass, Blob(kRuntime[1], 2));
  if (ORVANE_TEST_COMPILE != 0) {
    shader::AddReplacements({{kOutputPass, Blob(ORVANE_TEST_COMPILE, 3)}}, true, false);
  }
  if (ORVANE_TEST_API_RUNTIME != 0) {
    shader::AddReplacements({{kOutputPass, Blob(ORVANE_TEST_API_RUNTIME, 4)}}, false, true,
                            {host::device_api::d3d12});
  }
  for (const auto& blob : Blobs()) {
    utils::log::Info(kPrefix + "Bytecode(" + std::to_string(blob.size()) + " bytes, crc " +
                     Hash(utils::crc32(blob.data(), blob.size())) + ")");
  }
}

void Configure(unsigned long reason) {
  if (reason != utils::platform::kProcessAttach) return;
  FillTables();
  shader::swap_at_bind = kSwitches[0];
  shader::defer_replacement = kSwitches[1];
  shader::keep_pipeline_descriptions = kSwitches[2];
}

// The tracking's listeners and the device and layout handlers, once the
// shader utility is attached.
void Reports(unsigned long reason) {
  if (reason == utils::platform::kProcessAttach) {
    pu::SetInitListener(&OnInitRecord, true);
    pu::SetDestroyListener(&OnDestroyRecord, true);
    pu::SetChangeListener(&OnChange, true);
    pu::SetBindListener(&OnBound, true);
    host::RegisterEvent<host::event::init_device>(&OnInitDevice);
    host::RegisterEvent<host::event::destroy_device>(&OnDestroyDevice);
    host::RegisterEvent<host::event::init_pipeline_layout>(&OnInitLayout);
  } else if (reason == utils::platform::kProcessDetach) {
    host::UnregisterEvent<host::event::init_pipeline_layout>(&OnInitLayout);
    host::UnregisterEvent<host::event::destroy_device>(&OnDestroyDevice);
    host::UnregisterEvent<host::event::init_device>(&OnInitDevice);
    pu::SetBindListener(&OnBound, false);
    pu::SetChangeListener(&OnChange, false);
    pu::SetDestroyListener(&OnDestroyRecord, false);
    pu::SetInitListener(&OnInitRecord, false);
  }
}

}  // namespace

bool Entry(void* module, unsigned long reason) {
  return test_addon::Main(module, reason, {&Configure, &shader::Attach, &Reports},
                          {&Reports, &shader::Attach, &test_addon::Unregister});
}

ORVANE_MODULE_ENTRY(Entry)
