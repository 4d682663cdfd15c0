// A small add-on built from the framework, for scenarios with several add-ons
// of the framework in one process. It registers with the host as the game
// add-on does, attaches the shared utilities under test, and on each pipeline
// creation reports what it sees in the shared stores, so that a transcript
// shows which module served an event and that all modules share one record.
//
// Built several times (ORVANE_TEST_ADDON names the copy); each copy is a
// module of its own with its own identity. Copies built with
// ORVANE_TEST_TRACK_DESCRIPTORS=1 want the descriptor-mirror events.
#include <string>

#include "host/binding.hpp"
#include "tests/support/test_addon_entry.hpp"
#include "utils/descriptor_table/descriptor_table.hpp"
#include "utils/log.hpp"
#include "utils/pipeline_layout/pipeline_layout.hpp"
#include "utils/platform/export.hpp"
#include "utils/platform/module_entry.hpp"
#include "utils/shared/cross_addon.hpp"

extern "C" {
ORVANE_EXPORT const char* NAME = "Orvane test add-on " ORVANE_TEST_ADDON;
ORVANE_EXPORT const char* DESCRIPTION = "Framework utilities under test";
}

namespace {

namespace ca = utils::cross_addon;

// This module's participant and the leader of a shared type, as "N, leader M"
// (0 for none). Reads the registry without joining it.
std::string Standing(const host::guid& type) {
  const ca::TypeInfo info{type, 0, nullptr};
  ca::Handle probe{&info};
  if (!ca::Open(probe)) return "unavailable";
  std::uint64_t own = 0;
  for (const ca::Participant* p = probe.header->participants; p != nullptr; p = p->next) {
    if (p->identity == ca::ModuleIdentity()) own = p->id;
  }
  const ca::Participant* leader = probe.header->leader;
  return std::to_string(own) + ", leader " + std::to_string(leader != nullptr ? leader->id : 0);
}

// Reports the layout's record and its descriptor table for set 0, then
// counts itself into the record's injection offset: the next module to look
// sees the count go up if the record is shared.
void OnInitPipeline(host::device* device, host::pipeline_layout layout, std::uint32_t, const host::pipeline_subobject*,
                    host::pipeline) {
  if (!layout) return;
  const utils::pipeline_layout::PipelineLayoutData* data = utils::pipeline_layout::GetPipelineLayout(layout);
  if (data == nullptr) return;
  host::descriptor_table table{};
  utils::descriptor_table::GetOrAllocateDescriptorTable(device, layout, layout, 0, &table);
  utils::log::Info("test_addon::OnInitPipeline(layout " + utils::log_text::Handle(layout.handle) +
                   ": params=" + std::to_string(data->params.size()) +
                   ", injection_offset=" + std::to_string(data->injection_offset) +
                   ", table=" + utils::log_text::Handle(table.handle) + ")");
  utils::pipeline_layout::UpdatePipelineLayoutData(layout, [](utils::pipeline_layout::PipelineLayoutData& d) {
    ++d.injection_offset;
  });
}

void Configure(unsigned long reason) {
  if (reason == utils::platform::kProcessAttach) utils::descriptor_table::track_descriptors = ORVANE_TEST_TRACK_DESCRIPTORS != 0;
}

// The init_pipeline report, and the standing in both registries once attached.
void Report(unsigned long reason) {
  if (reason == utils::platform::kProcessAttach) {
    host::RegisterEvent<host::event::init_pipeline>(&OnInitPipeline);
    utils::log::Info("test_addon attached(layout participant " + Standing(ca::type_id::pipeline_layout) +
                     "; descriptor participant " + Standing(ca::type_id::descriptor_table) + ")");
  } else if (reason == utils::platform::kProcessDetach) {
    host::UnregisterEvent<host::event::init_pipeline>(&OnInitPipeline);
  }
}

}  // namespace

bool Entry(void* module, unsigned long reason) {
  namespace pl = utils::pipeline_layout;
  namespace dt = utils::descriptor_table;
  return test_addon::Main(module, reason, {&Configure, &pl::Attach, &dt::Attach, &Report},
                          {&Report, &test_addon::Unregister, &dt::Attach, &pl::Attach});
}

ORVANE_MODULE_ENTRY(Entry)
