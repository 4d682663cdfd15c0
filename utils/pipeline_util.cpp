/*
 * Holds three module switches and gives the rest of the pipeline interface an inert form, in which
 * listeners are dropped, handlers do nothing and lookups find nothing.
 */
#include "utils/pipeline_util.hpp"

namespace utils::pipeline_util {

namespace {
ModuleSwitches g_switches;
}

// The switches only go from off to on; nothing here turns one off again.
void TurnOnHashShaders() { g_switches.hash_shaders = true; }
void TurnOnKeepDescriptions() { g_switches.keep_descriptions = true; }
void TurnOnKeepDestroyedRecords() { g_switches.keep_destroyed_records = true; }
// Returns the live object, so a reference taken early also sees switches turned on later.
const ModuleSwitches& Switches() { return g_switches; }
void Attach(unsigned long) {}
void SetCreationListener(CreationListener, bool) {}
void SetBindListener(BindListener, bool) {}
void SetBindReplacementListener(BindReplacementListener, bool) {}
void SetInitListener(InitListener, bool) {}
void SetDestroyListener(DestroyListener, bool) {}
void SetChangeListener(ChangeListener, bool) {}
void OnInitPipeline(host::device*, host::pipeline_layout, std::uint32_t, const host::pipeline_subobject*, host::pipeline) {}
bool OnCreatePipeline(host::device*, host::pipeline_layout, std::uint32_t, const host::pipeline_subobject*) { return false; }
void OnBindPipeline(host::command_list*, std::uint32_t, host::pipeline) {}
void OnDestroyPipeline(host::device*, host::pipeline) {}
void OnDestroyDevice(host::device*) {}
// Always null, as is FindPipeline, so callers must cope with having no store and no record.
PipelineStore* Store() { return nullptr; }
PipelineData* FindPipeline(host::pipeline) { return nullptr; }
std::uint8_t KindOfStages(std::uint32_t) { return 0; }
void FreeKeptDescription(PipelineData&) {}

}  // namespace utils::pipeline_util
