// Developer mode's attach and host handlers: the survey's listeners in the
// pipeline tracking's lists, the counts of draws and dispatches per frame,
// and the live shader files put into the shader utility's store in place of
// the embedded bytecode (or as new replacements), with the rebuilding of the
// replacement pipelines they change.
#include "mods/developer.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/binding.hpp"
#include "mods/developer_files.hpp"
#include "mods/developer_survey.hpp"
#include "mods/host_event_row.hpp"
#include "mods/shader_mod.hpp"
#include "utils/command_action/command_action.hpp"
#include "utils/log.hpp"
#include "utils/pipeline/pipeline_util.hpp"
#include "utils/settings/overlay.hpp"
#include "utils/shared/cross_addon.hpp"
#include "utils/shader/shader.hpp"
#include "utils/state/state.hpp"

namespace mods::developer {

namespace {

using host::event;
using utils::log_text::Hash;
using utils::log_text::Line;
using utils::pipeline_util::PipelineData;
namespace pd = utils::pipeline_description;

bool g_enabled = false;
bool g_attached = false;

// What the live files put into the store, under one lock: the files in use,
// the store's spans they took the place of (to put back), the devices, and
// what a reload took out of use until the GPU is done with it.
struct LiveKey {
  host::device* device;
  std::uint32_t hash;
  friend auto operator<=>(const LiveKey&, const LiveKey&) = default;
};
struct Retired {
  host::device* device = nullptr;  // with pipeline
  host::pipeline pipeline = {};
  KeptBytes bytes;
  std::uint64_t at_present = 0;
};
struct Live {
  std::mutex lock;
  std::map<std::uint32_t, KeptBytes> files;  // hash -> bytes in use
  std::map<LiveKey, std::optional<utils::shader::Bytecode>> originals;
  std::set<host::device*> devices;
  std::vector<Retired> retired;
  std::uint64_t presents = 0;
  // Pipelines the survey counts, with their shaders: a device's destruction
  // takes its pipelines without a destroy of each.
  std::unordered_map<std::uint64_t, std::pair<host::device*, std::vector<std::uint32_t>>> pipelines;
};
Live& TheLive() {
  static Live live;
  return live;
}

// Records of live files for shaders that have no custom shader: published to
// the command-action dispatch as a custom shader is, so their draws get the
// injected block. Kept until detach, as the dispatch may still hand one out.
std::map<std::uint32_t, std::unique_ptr<shader::ReplacementShader>> g_live_records;

void PublishLiveRecord(std::uint32_t hash, bool in_use) {
  if (utils::command_action::Store() == nullptr) return;
  static const utils::command_action::KindCallbacks kNone{};
  auto& record = g_live_records[hash];
  if (!record) {
    if (!in_use) return;
    record = std::make_unique<shader::ReplacementShader>();
    record->hash = hash;
  }
  // Published again with no callbacks, its listeners go.
  utils::command_action::PublishListeners(hash, utils::command_action::kind::all,
                                          utils::cross_addon::ModuleIdentity(), record.get(),
                                          in_use ? shader::CommandListeners() : kNone);
}

std::filesystem::path g_dump_folder;
std::filesystem::path g_live_folder;

bool ConfiguredOn() {
  char value[32] = {};
  std::size_t size = sizeof value;
  if (!host::GetConfigValue(kConfigSection, kConfigKey, value, &size)) return false;
  return std::strcmp(value, "1") == 0;
}

bool IsCustomShader(std::uint32_t hash) { return shader::Shaders().contains(hash); }

bool IsReplaced(std::uint32_t hash) {
  if (IsCustomShader(hash)) return true;
  Live& live = TheLive();
  const std::lock_guard<std::mutex> guard(live.lock);
  return live.files.count(hash) != 0;
}

// ---- Survey listeners ------------------------------------------------------------------

void OnInitPipeline(PipelineData& record, std::uint32_t subobject_count, const host::pipeline_subobject* subobjects) {
  if (subobjects == nullptr || record.shader_entries.empty()) return;
  const bool opengl = record.device != nullptr && record.device->get_api() == host::device_api::opengl;
  std::vector<std::uint32_t> hashes;
  for (const utils::pipeline_util::ShaderEntry& entry : record.shader_entries) {
    if (entry.index >= subobject_count) continue;
    const host::shader_desc* desc = pd::HashableShader(subobjects[entry.index]);
    if (desc == nullptr) continue;
    // Bytes a creation listener put in are not the game's: nothing to dump.
    const bool replaced = std::find(record.replaced_at_creation.begin(), record.replaced_at_creation.end(),
                                    entry.index) != record.replaced_at_creation.end();
    const ShaderKind kind = KindOf(desc->code, desc->code_size, opengl);
    if (TheSurvey().NotePipeline(entry.hash, entry.stage, kind, replaced ? nullptr : desc->code, desc->code_size)) {
      utils::log::Info(Line("mods::developer::OnInitPipeline", "New shader: ", Hash(entry.hash), ", stage: ",
                            pd::StageName(entry.stage), ", kind: ", KindName(kind), ", size: ", desc->code_size));
    }
    hashes.push_back(entry.hash);
  }
  Live& live = TheLive();
  const std::lock_guard<std::mutex> guard(live.lock);
  live.pipelines[record.pipeline.handle] = {record.device, std::move(hashes)};
}

void Forget(std::uint64_t pipeline) {
  std::vector<std::uint32_t> hashes;
  {
    Live& live = TheLive();
    const std::lock_guard<std::mutex> guard(live.lock);
    const auto it = live.pipelines.find(pipeline);
    if (it == live.pipelines.end()) return;
    hashes = std::move(it->second.second);
    live.pipelines.erase(it);
  }
  for (const std::uint32_t hash : hashes) TheSurvey().NotePipelineGone(hash);
}

void OnDestroyPipeline(const PipelineData& record) { Forget(record.pipeline.handle); }

// ---- Host handlers -------------------------------------------------------------------------

// The store's span for (device, hash) becomes the file's; the first time, the
// span it had is kept to be put back.
void PutLive(Live& live, utils::shader::ReplacementStore& store, host::device* device, std::uint32_t hash,
             const KeptBytes& bytes) {
  auto& map = store.runtime_replacements_by_device;
  const LiveKey key{device, hash};
  if (live.originals.count(key) == 0) live.originals[key] = utils::shader::FindReplacement(map, device, hash);
  const utils::shader::Bytecode span{bytes->data(), bytes->size()};
  map.upsert(utils::shader::KeyOf(device, hash), [&](utils::shader::Bytecode& value, bool) { value = span; });
}

void PutBack(Live& live, utils::shader::ReplacementStore& store, host::device* device, std::uint32_t hash) {
  const LiveKey key{device, hash};
  const auto it = live.originals.find(key);
  if (it == live.originals.end()) return;
  auto& map = store.runtime_replacements_by_device;
  if (it->second) {
    const utils::shader::Bytecode original = *it->second;
    map.upsert(utils::shader::KeyOf(device, hash), [&](utils::shader::Bytecode& value, bool) { value = original; });
  } else {
    map.erase(utils::shader::KeyOf(device, hash));
  }
  live.originals.erase(it);
}

void OnInitDevice(host::device* device) {
  if (device == nullptr) return;
  Live& live = TheLive();
  const std::lock_guard<std::mutex> guard(live.lock);
  live.devices.insert(device);
  // After the shader utility registered the embedded bytecode for the device.
  if (utils::shader::ReplacementStore* store = utils::shader::Store()) {
    for (const auto& [hash, bytes] : live.files) PutLive(live, *store, device, hash, bytes);
  }
}

void OnDestroyDevice(host::device* device) {
  std::vector<std::uint32_t> gone;
  {
    Live& live = TheLive();
    const std::lock_guard<std::mutex> guard(live.lock);
    live.devices.erase(device);
    std::erase_if(live.originals, [&](const auto& entry) { return entry.first.device == device; });
    for (Retired& r : live.retired) {
      if (r.device != device || !r.pipeline) continue;
      device->destroy_pipeline(r.pipeline);
      r.pipeline = {};
    }
    std::erase_if(live.pipelines, [&](auto& entry) {
      if (entry.second.first != device) return false;
      gone.insert(gone.end(), entry.second.second.begin(), entry.second.second.end());
      return true;
    });
  }
  for (const std::uint32_t hash : gone) TheSurvey().NotePipelineGone(hash);
}

// Every shader of the pipelines bound for the command's stages.
void NoteCommand(host::command_list* cmd, bool dispatch) {
  const utils::state::State* state = utils::state::StateOf(cmd);
  if (state == nullptr) return;
  std::uint32_t hashes[32];
  std::size_t count = 0;
  const utils::state::BoundPipelines& bound = state->pipelines;
  for (std::size_t slot = 0; slot < utils::state::kPipelineSlots; ++slot) {
    if ((bound.filled & (1u << slot)) == 0 || !bound.slots[slot].pipeline) continue;
    utils::pipeline_util::WithPipeline(bound.slots[slot].pipeline, [&](const PipelineData& record) {
      for (const utils::pipeline_util::ShaderEntry& entry : record.shader_entries) {
        const bool compute = entry.stage == host::pipeline_stage::compute_shader;
        if (compute == dispatch && count < std::size(hashes)) hashes[count++] = entry.hash;
      }
    });
  }
  std::sort(hashes, hashes + count);
  const std::size_t unique = static_cast<std::size_t>(std::unique(hashes, hashes + count) - hashes);
  for (std::size_t i = 0; i < unique; ++i) TheSurvey().NoteUse(hashes[i], dispatch);
}

bool OnDraw(host::command_list* cmd, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
  NoteCommand(cmd, false);
  return false;
}
bool OnDrawIndexed(host::command_list* cmd, std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t,
                   std::uint32_t) {
  NoteCommand(cmd, false);
  return false;
}
bool OnDispatch(host::command_list* cmd, std::uint32_t, std::uint32_t, std::uint32_t) {
  NoteCommand(cmd, true);
  return false;
}
bool OnDispatchMesh(host::command_list* cmd, std::uint32_t, std::uint32_t, std::uint32_t) {
  NoteCommand(cmd, false);
  return false;
}
bool OnIndirect(host::command_list* cmd, host::indirect_command type, host::resource, std::uint64_t, std::uint32_t,
                std::uint32_t) {
  NoteCommand(cmd, type == host::indirect_command::dispatch);
  return false;
}

void OnPresent(host::command_queue*, host::swap_chain*, const host::rect*, const host::rect*, std::uint32_t,
               const host::rect*) {
  TheSurvey().EndFrame();
  Live& live = TheLive();
  const std::lock_guard<std::mutex> guard(live.lock);
  ++live.presents;
  std::erase_if(live.retired, [&](Retired& r) {
    if (r.at_present > live.presents) return false;
    if (r.pipeline && r.device != nullptr) {
      r.device->destroy_pipeline(r.pipeline);
      utils::log::Debug(Line("mods::developer::OnPresent", "Destroyed replacement pipeline ",
                             utils::log_text::Handle(r.pipeline.handle), " taken out of use by a reload"));
    }
    return true;
  });
}

// The host events of developer mode, registered and unregistered together.
struct NoSwitches {};
using HostEvent = HostEventRow<NoSwitches>;
constexpr HostEvent kEvents[] = {
    HostEvent::Of<event::init_device, &OnInitDevice>(),
    HostEvent::Of<event::destroy_device, &OnDestroyDevice>(),
    HostEvent::Of<event::draw, &OnDraw>(),
    HostEvent::Of<event::draw_indexed, &OnDrawIndexed>(),
    HostEvent::Of<event::dispatch, &OnDispatch>(),
    HostEvent::Of<event::dispatch_mesh, &OnDispatchMesh>(),
    HostEvent::Of<event::draw_or_dispatch_indirect, &OnIndirect>(),
    HostEvent::Of<event::present, &OnPresent>(),
};

// ---- Reload ---------------------------------------------------------------------------------

// The pipelines holding a changed shader lose their replacement: the next
// bind or draw builds it again from the kept description with the store's
// spans of now. The old ones are returned, to wait for the GPU. Called
// without the live lock: the survey's listeners take it under the tracking's.
std::vector<Retired> Unresolve(const std::set<std::uint32_t>& changed, std::size_t* count) {
  std::vector<Retired> old;
  utils::pipeline_util::PipelineStore* tracking = utils::pipeline_util::Store();
  if (tracking == nullptr || changed.empty()) return old;
  tracking->pipelines.for_each_m([&](utils::pipeline_util::PipelineMap::entry& e) {
    PipelineData& record = e.value;
    utils::shader::PipelineShaderDetails& d = record.details;
    const bool holds = std::any_of(record.shader_entries.begin(), record.shader_entries.end(),
                                   [&](const auto& entry) { return changed.count(entry.hash) != 0; });
    if (!holds) return;
    // Which custom-shader listeners the pipeline's draws reach follows the
    // published records, which a live file may have changed.
    utils::command_action::OnInitPipeline(record, 0, nullptr);
    if (d.subobjects.empty()) return;
    if (d.replacement_pipeline) old.push_back({record.device, d.replacement_pipeline, nullptr, 0});
    d.replacement_pipeline = {};
    d.replaced_stages = 0;
    d.resolved = false;
    ++*count;
  });
  return old;
}

}  // namespace

bool Enabled() { return g_enabled; }

void ReloadShaders() {
  constexpr const char* kWhere = "mods::developer::ReloadShaders";
  LiveFolder folder = ReadLiveFolder(g_live_folder);
  if (!folder.error.empty()) Report(kWhere, folder.error, true);

  std::vector<LiveFileState> states;
  std::map<std::uint32_t, KeptBytes> accepted;
  std::size_t refused = 0;
  for (LiveFile& file : folder.files) {
    if (!file.refused.empty()) {
      ++refused;
      states.push_back({file.name, "refused: " + file.refused});
      utils::log::Warning(Line(kWhere, "Refused ", file.name, ": ", file.refused));
      continue;
    }
    states.push_back({file.name, "in use"});
    accepted[file.hash] = std::make_shared<const std::vector<std::uint8_t>>(std::move(file.bytes));
  }

  std::set<std::uint32_t> changed;
  std::set<std::uint32_t> in_use;
  {
    Live& live = TheLive();
    const std::lock_guard<std::mutex> guard(live.lock);
    for (auto& [hash, bytes] : accepted) {
      const auto old = live.files.find(hash);
      // The same bytes again: the pipelines built from them stay.
      if (old != live.files.end() && *old->second == *bytes) bytes = old->second;
      else changed.insert(hash);
    }
    for (const auto& [hash, bytes] : live.files) {
      if (accepted.count(hash) == 0) changed.insert(hash);
    }
    utils::shader::ReplacementStore* store = utils::shader::Store();
    for (host::device* device : live.devices) {
      if (store == nullptr) break;
      for (const std::uint32_t hash : changed) {
        const auto now = accepted.find(hash);
        if (now != accepted.end()) PutLive(live, *store, device, hash, now->second);
        else PutBack(live, *store, device, hash);
      }
    }
    // Bytes a pipeline may still be built from wait as its pipeline does.
    for (const auto& [hash, bytes] : live.files) {
      if (changed.count(hash) != 0) live.retired.push_back({nullptr, {}, bytes, live.presents + kRetirePresents});
    }
    for (const auto& [hash, bytes] : accepted) in_use.insert(hash);
    live.files = std::move(accepted);
  }
  for (const std::uint32_t hash : changed) {
    if (!IsCustomShader(hash)) PublishLiveRecord(hash, in_use.count(hash) != 0);
  }
  std::size_t rebuilt = 0;
  std::vector<Retired> old = Unresolve(changed, &rebuilt);
  {
    Live& live = TheLive();
    const std::lock_guard<std::mutex> guard(live.lock);
    for (Retired& r : old) {
      r.at_present = live.presents + kRetirePresents;
      live.retired.push_back(std::move(r));
    }
  }
  SetLiveStates(states);
  Report(kWhere,
         "Live shaders: " + std::to_string(states.size() - refused) + " in use, " + std::to_string(refused) +
             " refused; " + std::to_string(rebuilt) + " pipelines to rebuild",
         false);
}

void Attach(unsigned long reason) {
  if (reason == 1) {
    if (g_attached) return;
    g_enabled = ConfiguredOn();
    if (!g_enabled) return;
    g_attached = true;
    // Rebuilding after a reload needs each pipeline's description.
    utils::pipeline_util::TurnOnKeepDescriptions();
    utils::pipeline_util::SetInitListener(&OnInitPipeline, true);
    utils::pipeline_util::SetDestroyListener(&OnDestroyPipeline, true);
    for (const HostEvent& e : kEvents) e.register_fn();

    std::string base;
    if (host::GetBasePath(&base)) {
      const std::filesystem::path root = PathFromUtf8(base);
      g_dump_folder = root / kDumpFolder;
      g_live_folder = root / kLiveFolder;
    }
    SetPanel({g_dump_folder, g_live_folder, &IsReplaced, &ReloadShaders});
    utils::overlay::SetExtraSection(&DrawSection);
    utils::log::Info(Line("mods::developer", "Developer mode on: dumps to ",
                          g_dump_folder.empty() ? std::string("(no base path)") : PathToUtf8(g_dump_folder),
                          ", live shaders from ",
                          g_live_folder.empty() ? std::string("(no base path)") : PathToUtf8(g_live_folder)));
    if (!g_live_folder.empty()) ReloadShaders();
  } else if (reason == 0) {
    if (!g_attached) return;
    g_attached = false;
    utils::overlay::SetExtraSection(nullptr);
    for (const HostEvent& e : kEvents) e.unregister_fn();
    utils::pipeline_util::SetInitListener(&OnInitPipeline, false);
    utils::pipeline_util::SetDestroyListener(&OnDestroyPipeline, false);
    Live& live = TheLive();
    const std::lock_guard<std::mutex> guard(live.lock);
    // Nothing in the shared store may point at this module's bytes once it is gone.
    if (utils::shader::ReplacementStore* store = utils::shader::Store()) {
      while (!live.originals.empty()) {
        const LiveKey key = live.originals.begin()->first;
        PutBack(live, *store, key.device, key.hash);
      }
    }
    for (const Retired& r : live.retired) {
      if (r.pipeline && r.device != nullptr) r.device->destroy_pipeline(r.pipeline);
    }
    live.retired.clear();
    live.files.clear();
    live.devices.clear();
    live.pipelines.clear();
    live.originals.clear();
    for (auto& [hash, record] : g_live_records) PublishLiveRecord(hash, false);
    TheSurvey().Clear();
    ResetPanel();
  }
}

}  // namespace mods::developer
