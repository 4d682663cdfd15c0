// The game at full speed: many threads raising events at once against the
// loaded add-ons, and the shared stores read back afterwards.
//
//   stores [TYPE...]   the entry count of every map in the shared payloads
//   check-shared       every wanted event of every shared type registered once,
//                      by the leader's handler; no registration and no
//                      listener of the shared payloads pointing into a module
//                      that was unloaded
//   stress [lists=8] [creators=2] [draws=N] [cycles=N] [frames=N] [moves=L:V,...]
//          [hashes=H,...] [runs=2] [seed=S] [time=SECONDS]
//
// A stress run builds a Direct3D 12 device of its own with the game's root
// signatures (20 parameters, injected; 19, left alone) and one pipeline per
// pixel-shader hash on each (handed over as the host hands over a Direct3D 12
// graphics pipeline, freed after its creation, every replacement compared
// with it as game_pipelines.hpp does), then runs at once:
//   - `lists` threads, each recording binds, draws and resets on its own
//     command list over those pipelines;
//   - `creators` threads, each creating and destroying layouts and pipelines
//     from a small pool of handles it reuses (every fifth pipeline is
//     replaced without a destroy the host saw), drawing each once;
//   - one thread drawing `frames` overlay frames, each moving one slider of
//     the cycle `moves` (LABEL:VALUE, '_' for a space in the label).
// Every push_constants an add-on makes is checked as it happens: each float
// must be one the block held at some point. Those values are learnt first,
// single-threaded: one draw of every pipeline before the cycle and after each
// of its moves. The number of pushes must match what the draws ask for, the
// stores must hold exactly the live pipelines and layouts, and after the
// teardown nothing: no record, no replacement pipeline. The counts do not
// depend on how the threads interleave, so `runs` runs must all report the
// same line. Everything is bounded by the counts and by `time`.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/hostsim/descriptions.hpp"
#include "tools/hostsim/game_pipelines.hpp"
#include "tools/hostsim/imgui_sim.hpp"
#include "tools/hostsim/modern_host.hpp"
#include "tools/hostsim/scenario.hpp"
#include "tools/hostsim/sim.hpp"
#include "tools/hostsim/sim_objects.hpp"
#include "utils/shared/cross_addon_name.hpp"
#include "utils/shared/shared_layouts.hpp"

namespace hostsim {
namespace {

// ---- The shared stores, read as raw memory ---------------------------------------------

// The layouts come from utils/shared/shared_layouts.hpp, the constants the
// framework's own static_asserts check.
namespace type_id = utils::cross_addon::type_id;
namespace layout = utils::cross_addon::layout;
using layout::kSubmapBytes;
using layout::kSubmaps;
constexpr std::size_t kCountOffset = layout::kTableOffset + layout::kTableCountOffset;

struct StoreMap {
  const char* type;
  host::guid id;
  const char* name;
  std::size_t offset;  // in the payload
  bool per_object;     // emptied when the objects it is keyed by are gone
};

struct SharedType {
  const char* name;
  host::guid id;
};
const SharedType kSharedTypes[] = {
    {"pipeline_layout", type_id::pipeline_layout},
    {"descriptor_table", type_id::descriptor_table},
    {"command_action", type_id::command_action},
    {"pipeline", type_id::pipeline},
    {"shader", type_id::shader},
    {"swapchain", type_id::swapchain},
    {"resource", type_id::resource},
    {"state", type_id::state},
};

// Lists of function addresses in the payloads (begin, end, capacity), at
// their owners' offsets: the listeners every module adds to the shared lists.
struct ListenerList {
  host::guid type;
  const char* name;
  std::size_t offset;
};
namespace pipeline_store = layout::pipeline_store;
namespace resource_store = layout::resource_store;
const ListenerList kListenerLists[] = {
    {type_id::pipeline, "pipeline.init_listeners", pipeline_store::init_listeners},
    {type_id::pipeline, "pipeline.bind_listeners", pipeline_store::bind_listeners},
    {type_id::pipeline, "pipeline.destroy_listeners", pipeline_store::destroy_listeners},
    {type_id::pipeline, "pipeline.creation_listeners", pipeline_store::creation_listeners},
    {type_id::pipeline, "pipeline.change_listeners", pipeline_store::change_listeners},
    {type_id::pipeline, "pipeline.bind_replacement_listeners", pipeline_store::bind_replacement_listeners},
    {type_id::resource, "resource.on_resource_added", resource_store::on_resource_added},
    {type_id::resource, "resource.on_resource_removed", resource_store::on_resource_removed},
    {type_id::resource, "resource.on_view_added", resource_store::on_view_added},
    {type_id::resource, "resource.on_view_removed", resource_store::on_view_removed},
    {type_id::resource, "resource.on_store_changed", resource_store::on_store_changed},
};

// The maps of the payloads, at the offsets their owners give them.
namespace command_store = layout::command_store;
namespace replacement_store = layout::replacement_store;
const StoreMap kStoreMaps[] = {
    {"pipeline_layout", type_id::pipeline_layout, "records", layout::pipeline_layout_store::records, true},
    {"descriptor_table", type_id::descriptor_table, "layout_tables", layout::descriptor_store::layout_tables, true},
    {"command_action", type_id::command_action, "listeners_by_hash", command_store::listeners_by_hash, false},
    {"command_action", type_id::command_action, "listeners_by_kind", command_store::listeners_by_kind, false},
    {"command_action", type_id::command_action, "pipeline_tables", command_store::pipeline_tables, true},
    {"pipeline", type_id::pipeline, "pipelines", pipeline_store::pipelines, true},
    {"shader", type_id::shader, "creation_replacements", replacement_store::creation_replacements, true},
    {"shader", type_id::shader, "runtime_replacements_by_device", replacement_store::runtime_replacements_by_device,
     true},
    {"shader", type_id::shader, "pipelines_by_shader", replacement_store::pipelines_by_shader, true},
    {"resource", type_id::resource, "resources", resource_store::resources, true},
    {"resource", type_id::resource, "views", resource_store::views, true},
};

// The registry header of a shared type in this process, or null.
const unsigned char* Header(const host::guid& id) {
  const std::string name = utils::cross_addon::ObjectName(GetCurrentProcessId(), "Mapping", id);
  HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
  if (mapping == nullptr) return nullptr;
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 8);
  const unsigned char* header = nullptr;
  if (view != nullptr) {
    std::memcpy(&header, view, sizeof header);
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
  return header;
}

template <typename T>
T Read(const unsigned char* block, std::size_t offset) {
  T value;
  std::memcpy(&value, block + offset, sizeof value);
  return value;
}

// The payload of a shared type in this process, or null.
const unsigned char* Payload(const host::guid& id) {
  const unsigned char* header = Header(id);
  return header != nullptr ? Read<const unsigned char*>(header, layout::registry_header::payload) : nullptr;
}

// Entries of one map, or -1 when its type is absent.
std::int64_t Entries(const StoreMap& map) {
  const unsigned char* payload = Payload(map.id);
  if (payload == nullptr) return -1;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < kSubmaps; ++i) {
    std::uint64_t count = 0;
    std::memcpy(&count, payload + map.offset + i * kSubmapBytes + kCountOffset, sizeof count);
    total += count;
  }
  return static_cast<std::int64_t>(total);
}

std::int64_t EntriesOf(const char* type, const char* name) {
  for (const StoreMap& map : kStoreMaps) {
    if (std::strcmp(map.type, type) == 0 && std::strcmp(map.name, name) == 0) return Entries(map);
  }
  return -1;
}

// ---- The stress run ----------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

struct Options {
  std::uint32_t lists = 8;
  std::uint32_t creators = 2;
  std::uint32_t draws = 1500;   // per recording thread
  std::uint32_t cycles = 120;   // per creating thread
  std::uint32_t frames = 60;    // overlay frames
  std::vector<std::pair<std::string, float>> moves;
  std::vector<std::uint32_t> hashes;
  std::uint32_t runs = 2;
  std::uint32_t seed = 1;
  std::uint32_t seconds = 120;
};

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

Options ParseOptions(const Line& line) {
  Options o;
  auto number = [&](const char* key, std::uint32_t& field) {
    if (const auto v = Option(line, key)) field = static_cast<std::uint32_t>(Number(*v));
  };
  number("lists", o.lists);
  number("creators", o.creators);
  number("draws", o.draws);
  number("cycles", o.cycles);
  number("frames", o.frames);
  number("runs", o.runs);
  number("seed", o.seed);
  number("time", o.seconds);
  const std::string moves =
      OptionOr(line, "moves", "Contrast:60,Saturation:35,Exposure:1.5,Contrast:50,Flare:20,Saturation:50,"
                              "Exposure:1,Flare:0,Game_Brightness:300,Game_Brightness:203");
  for (const std::string& move : Split(moves, ',')) {
    const auto colon = move.rfind(':');
    if (colon == std::string::npos) throw ScenarioError("a move is LABEL:VALUE, not '" + move + "'");
    std::string label = move.substr(0, colon);
    std::replace(label.begin(), label.end(), '_', ' ');
    o.moves.emplace_back(label, FloatNumber(move.substr(colon + 1)));
  }
  for (const std::string& hash : Split(OptionOr(line, "hashes", "0x6BC6B2F3,0x5244E47D,0x0BADC0DE"), ',')) {
    o.hashes.push_back(static_cast<std::uint32_t>(Number(hash)));
  }
  if (o.lists == 0 || o.hashes.empty() || o.moves.empty() || o.runs == 0) {
    throw ScenarioError("a stress needs a recording thread, a hash, a move and a run");
  }
  return o;
}

// A layout the game creates: its description (kept for its life) and handle.
struct GameLayout {
  std::unique_ptr<ParsedLayout> description;
  host::pipeline_layout handle;
};

// Pushes seen, checked against the values the block held at some point.
struct Observed {
  // (param, first, count) -> per value, the bit patterns it may carry.
  using Key = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;
  std::map<Key, std::vector<std::set<std::uint32_t>>> allowed;
  bool learning = true;
  std::mutex lock;  // while learning only (one thread)
  std::atomic<std::uint64_t> floats{0};
  std::atomic<std::uint64_t> wrong{0};
  std::atomic<std::uint64_t> unknown_targets{0};
  std::string first_wrong;  // written once, under lock

  void See(std::uint32_t param, std::uint32_t first, std::uint32_t count, const void* values) {
    const auto* bits = static_cast<const std::uint32_t*>(values);
    const Key key{param, first, count};
    if (learning) {
      std::lock_guard guard(lock);
      auto& slots = allowed[key];
      slots.resize(count);
      for (std::uint32_t i = 0; i < count && bits != nullptr; ++i) slots[i].insert(bits[i]);
      return;
    }
    const auto found = allowed.find(key);
    if (found == allowed.end() || bits == nullptr) {
      unknown_targets.fetch_add(1);
      return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      floats.fetch_add(1, std::memory_order_relaxed);
      if (found->second[i].count(bits[i]) != 0) continue;
      if (wrong.fetch_add(1) == 0) {
        float value;
        std::memcpy(&value, &bits[i], sizeof value);
        std::lock_guard guard(lock);
        first_wrong = "value " + std::to_string(i) + " of a push to param " + std::to_string(param) + " was " +
                      std::to_string(value) + ", which the block never held";
      }
    }
  }
};

// What one run did; the line it reports must not depend on the interleaving.
struct Tally {
  std::atomic<std::uint64_t> binds{0}, draws{0}, dropped{0}, resets{0}, pushes{0}, expected_pushes{0};
  std::atomic<std::uint64_t> pipelines_created{0}, pipelines_destroyed{0}, pipelines_replaced_unseen{0};
  std::atomic<std::uint64_t> layouts_created{0}, layouts_destroyed{0}, frames{0};
  std::atomic<bool> timed_out{false};

  void Reset() {
    for (auto* n : {&binds, &draws, &dropped, &resets, &pushes, &expected_pushes, &pipelines_created,
                    &pipelines_destroyed, &pipelines_replaced_unseen, &layouts_created, &layouts_destroyed, &frames}) {
      n->store(0);
    }
    timed_out = false;
  }
};

class Run {
 public:
  Run(const Options& options, const Line& line, std::uint32_t index)
      : o_(options), line_(line), index_(index), deadline_(Clock::now() + std::chrono::seconds(options.seconds)) {}

  // Returns the run's report line; failures are counted in the transcript.
  std::string Play() {
    SetUp();
    Learn();
    observed_.learning = false;
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < o_.lists; ++t) threads.emplace_back([this, t] { Record(t); });
    for (std::uint32_t c = 0; c < o_.creators; ++c) threads.emplace_back([this, c] { Create(c); });
    threads.emplace_back([this] { Player(); });
    for (auto& thread : threads) thread.join();
    CheckLive();
    TearDown();
    return Report();
  }

 private:
  // ---- The game's side, as the scenario commands raise it ----

  SimCommandList& NewCommandList(const std::string& name) {
    auto cmd = std::make_unique<SimCommandList>();
    cmd->name = name;
    cmd->owner = device_.get();
    cmd->push_observer = [this, raw = cmd.get()](std::uint32_t stages, host::pipeline_layout layout, std::uint32_t param,
                                                 std::uint32_t first, std::uint32_t count, const void* values) {
      tally_.pushes.fetch_add(1, std::memory_order_relaxed);
      modern::Push(*raw, stages, layout, param, first, count, false);
      observed_.See(param, first, count, values);
    };
    SimCommandList* raw = cmd.get();
    lists_.push_back(std::move(cmd));
    Raise<host::event::init_command_list>(static_cast<host::command_list*>(raw));
    return *raw;
  }

  GameLayout CreateLayout(const std::vector<std::string>& words, std::uint64_t handle) {
    GameLayout layout{std::make_unique<ParsedLayout>(), {handle}};
    ParseParams(words, *layout.description);
    auto count = static_cast<std::uint32_t>(layout.description->params.size());
    host::pipeline_layout_param* params = layout.description->params.data();
    host::device* device = device_.get();
    const std::vector<host::pipeline_layout_param> game(params, params + count);
    if (Raise<host::event::create_pipeline_layout>(device, count, params)) {
      modern::BuildAddonLayout(*device_, count, params, handle, "a stress layout");
    } else {
      modern::BuildGameLayout(*device_, count, game.data(), handle);
    }
    {
      std::lock_guard guard(device_->lock);
      device_->layouts[handle] = {};
    }
    Raise<host::event::init_pipeline_layout>(device, count, static_cast<const host::pipeline_layout_param*>(params),
                                             layout.handle);
    tally_.layouts_created.fetch_add(1);
    live_layouts_.fetch_add(1);
    return layout;
  }

  void DestroyLayout(host::pipeline_layout layout) {
    Raise<host::event::destroy_pipeline_layout>(static_cast<host::device*>(device_.get()), layout);
    std::lock_guard guard(device_->lock);
    device_->layouts.erase(layout.handle);
    tally_.layouts_destroyed.fetch_add(1);
    live_layouts_.fetch_sub(1);
  }

  void CreatePipeline(host::pipeline_layout layout, std::uint32_t hash, std::uint64_t handle) {
    // As the host hands over the game's Direct3D 12 pipelines, freed after each creation.
    auto d = DescribePipeline({"d3d12-graphics", "vs=crc:0x11111111:2048", "ps=crc:" + Hex8(hash) + ":4096",
                               "input=POSITION,TEXCOORD0,TEXCOORD1"});
    const std::string name = "stress pipeline " + Hex(handle);
    const auto count = static_cast<std::uint32_t>(d->subobjects.size());
    const host::pipeline_subobject* subobjects = d->subobjects.data();
    host::device* device = device_.get();
    GameHandsOver(*device_, name, *d);
    {
      const RaisingInit raising(name);
      Raise<host::event::create_pipeline>(device, layout, count, subobjects);
      {
        std::lock_guard guard(device_->lock);
        device_->pipelines[handle] = SubobjectsText(count, subobjects);
        game_pipelines_.insert(handle);
      }
      Raise<host::event::init_pipeline>(device, layout, count, subobjects, host::pipeline{handle});
    }
    GameLetsGo(std::move(d));
    tally_.pipelines_created.fetch_add(1);
  }

  void DestroyPipeline(std::uint64_t handle) {
    Raise<host::event::destroy_pipeline>(static_cast<host::device*>(device_.get()), host::pipeline{handle});
    std::lock_guard guard(device_->lock);
    device_->pipelines.erase(handle);
    game_pipelines_.erase(handle);
    tally_.pipelines_destroyed.fetch_add(1);
  }

  void Bind(SimCommandList& cmd, std::uint64_t pipeline) {
    constexpr std::uint32_t kAll = host::pipeline_stage::all;
    cmd.Bind(kAll, pipeline);
    Raise<host::event::bind_pipeline>(static_cast<host::command_list*>(&cmd), kAll, host::pipeline{pipeline});
    tally_.binds.fetch_add(1, std::memory_order_relaxed);
  }

  void Draw(SimCommandList& cmd, bool indexed) {
    const bool dropped =
        indexed ? Raise<host::event::draw_indexed>(static_cast<host::command_list*>(&cmd), 3u, 1u, 0u, 0, 0u)
                : Raise<host::event::draw>(static_cast<host::command_list*>(&cmd), 3u, 1u, 0u, 0u);
    if (!dropped) cmd.Execute(indexed ? "draw_indexed 3 1 0 0 0" : "draw 3 1 0 0");
    tally_.draws.fetch_add(1, std::memory_order_relaxed);
    if (dropped) tally_.dropped.fetch_add(1, std::memory_order_relaxed);
  }

  void Reset(SimCommandList& cmd) {
    cmd.bound.clear();
    cmd.root = {};
    Raise<host::event::reset_command_list>(static_cast<host::command_list*>(&cmd));
    tally_.resets.fetch_add(1, std::memory_order_relaxed);
  }

  void OverlayFrame(const std::pair<std::string, float>& move) {
    ui::Queue(ui::Action::move, move.first, move.second, line_);
    std::vector<Overlay> overlays;
    {
      std::lock_guard guard(State().lock);
      overlays = State().overlays;
    }
    BeginOverlayFrame(line_);
    for (const auto& overlay : overlays) overlay.callback(nullptr);
    EndOverlayFrame();
  }

  bool PastDeadline() {
    if (Clock::now() < deadline_) return false;
    tally_.timed_out = true;
    return true;
  }

  // ---- Setting up and learning ----

  static std::vector<std::string> RootSignature20() {
    return {"18*table(srv:0:0:1)", "table(cbv:0:0:2)", "table(sampler:0:0:4)"};
  }

  void SetUp() {
    device_ = std::make_unique<SimDevice>();
    device_->name = "stress" + std::to_string(index_);
    device_->api = host::device_api::d3d12;
    Raise<host::event::init_device>(static_cast<host::device*>(device_.get()));
    layouts_.push_back(CreateLayout(RootSignature20(), NewHandle()));
    layouts_.push_back(CreateLayout({"19*table(srv:0:0:1)"}, NewHandle()));
    for (const GameLayout& layout : layouts_) {
      for (std::uint32_t hash : o_.hashes) {
        const std::uint64_t handle = NewHandle();
        CreatePipeline(layout.handle, hash, handle);
        pipelines_.push_back(handle);
      }
    }
    calibration_ = &NewCommandList("stress.learn");
    for (std::uint32_t t = 0; t < o_.lists; ++t) recording_.push_back(&NewCommandList("stress.list" + std::to_string(t)));
    for (std::uint32_t c = 0; c < o_.creators; ++c) creating_.push_back(&NewCommandList("stress.make" + std::to_string(c)));
  }

  // One draw of every pipeline: the values the block holds now, and how many
  // pushes a draw of each pipeline makes.
  void DrawEach(bool count) {
    for (std::size_t p = 0; p < pipelines_.size(); ++p) {
      const std::uint64_t before = tally_.pushes.load();
      Bind(*calibration_, pipelines_[p]);
      Draw(*calibration_, false);
      if (count) pushes_per_draw_.push_back(tally_.pushes.load() - before);
    }
  }

  void Learn() {
    DrawEach(/*count=*/true);
    for (const auto& move : o_.moves) {
      OverlayFrame(move);
      DrawEach(/*count=*/false);
    }
    // Replacement pipelines were built by the first draws: from here on a
    // draw of a pipeline makes the same pushes every time.
    tally_.Reset();
  }

  // ---- The threads ----

  void Record(std::uint32_t thread) {
    std::mt19937 random(o_.seed * 1000003u + thread);
    SimCommandList& cmd = *recording_[thread];
    std::int64_t bound = -1;
    for (std::uint32_t i = 0; i < o_.draws && !PastDeadline(); ++i) {
      const std::uint32_t roll = random() % 16;
      if (roll == 0) {
        Reset(cmd);
        bound = -1;
      }
      if (roll != 1 || bound < 0) {
        bound = static_cast<std::int64_t>(random() % pipelines_.size());
        Bind(cmd, pipelines_[static_cast<std::size_t>(bound)]);
      }
      Draw(cmd, roll == 2);
      tally_.expected_pushes.fetch_add(pushes_per_draw_[static_cast<std::size_t>(bound)], std::memory_order_relaxed);
    }
  }

  void Create(std::uint32_t creator) {
    constexpr std::uint32_t kPool = 4;
    SimCommandList& cmd = *creating_[creator];
    const std::uint64_t layout_base = 0x70000000ull + creator * 0x100000ull;
    const std::uint64_t pipeline_base = 0x78000000ull + creator * 0x100000ull;
    std::vector<bool> alive(kPool, false);
    const std::uint32_t game_hashes[] = {0x6BC6B2F3, 0x5244E47D};
    for (std::uint32_t i = 0; i < o_.cycles && !PastDeadline(); ++i) {
      const std::uint32_t slot = i % kPool;
      const std::uint64_t pipeline = pipeline_base + slot * 0x10;
      GameLayout layout = CreateLayout(RootSignature20(), layout_base + slot * 0x10);
      if (alive[slot]) {
        // The host reuses the handle of a pipeline whose destruction it never reported.
        tally_.pipelines_replaced_unseen.fetch_add(1);
        std::lock_guard guard(device_->lock);
        game_pipelines_.erase(pipeline);
      }
      CreatePipeline(layout.handle, game_hashes[i % 2], pipeline);
      alive[slot] = true;
      Bind(cmd, pipeline);
      Draw(cmd, false);
      tally_.expected_pushes.fetch_add(1, std::memory_order_relaxed);
      Reset(cmd);
      if (i % 5 != 4) {
        DestroyPipeline(pipeline);
        alive[slot] = false;
      }
      DestroyLayout(layout.handle);
    }
    for (std::uint32_t slot = 0; slot < kPool; ++slot) {
      if (alive[slot]) DestroyPipeline(pipeline_base + slot * 0x10);
    }
  }

  void Player() {
    for (std::uint32_t f = 0; f < o_.frames && !PastDeadline(); ++f) {
      OverlayFrame(o_.moves[f % o_.moves.size()]);
      tally_.frames.fetch_add(1, std::memory_order_relaxed);
    }
  }

  // ---- Checks ----

  void Fail(const std::string& what) {
    ++State().failures;
    Emit("FAIL " + line_.file + ":" + std::to_string(line_.number) + ": stress run " + std::to_string(index_) + ": " +
         what);
  }

  // Right after the threads: the stores hold exactly the live objects.
  void CheckLive() {
    std::size_t game_pipelines = 0;
    {
      std::lock_guard guard(device_->lock);
      game_pipelines = game_pipelines_.size();
    }
    const std::int64_t records = EntriesOf("pipeline", "pipelines");
    if (records >= 0 && static_cast<std::size_t>(records) != game_pipelines) {
      Fail(std::to_string(records) + " pipeline records for " + std::to_string(game_pipelines) + " live pipelines");
    }
    const std::int64_t layouts = EntriesOf("pipeline_layout", "records");
    if (layouts >= 0 && layouts != live_layouts_.load()) {
      Fail(std::to_string(layouts) + " layout records for " + std::to_string(live_layouts_.load()) + " live layouts");
    }
  }

  void TearDown() {
    for (std::uint64_t pipeline : pipelines_) DestroyPipeline(pipeline);
    for (const GameLayout& layout : layouts_) DestroyLayout(layout.handle);
    std::size_t leftover = 0;
    {
      std::lock_guard guard(device_->lock);
      leftover = device_->pipelines.size();
    }
    // Every pipeline left now is one an add-on made and did not destroy.
    if (leftover != 0) Fail(std::to_string(leftover) + " replacement pipelines outlived the game's pipelines");
    for (auto& cmd : lists_) Raise<host::event::destroy_command_list>(static_cast<host::command_list*>(cmd.get()));
    Raise<host::event::destroy_device>(static_cast<host::device*>(device_.get()));
    for (const StoreMap& map : kStoreMaps) {
      if (!map.per_object) continue;
      const std::int64_t left = Entries(map);
      if (left > 0) Fail(std::string(map.type) + "." + map.name + " still holds " + std::to_string(left) + " entries");
    }
  }

  std::string Report() {
    if (tally_.timed_out) Fail("stopped at the time limit of " + std::to_string(o_.seconds) + " s");
    if (tally_.pushes != tally_.expected_pushes) {
      Fail(std::to_string(tally_.pushes.load()) + " pushes for draws that ask for " +
           std::to_string(tally_.expected_pushes.load()));
    }
    if (observed_.wrong != 0) Fail(std::to_string(observed_.wrong.load()) + " pushed values out of place; first: " +
                                   observed_.first_wrong);
    if (observed_.unknown_targets != 0) {
      Fail(std::to_string(observed_.unknown_targets.load()) + " pushes to a place no draw pushed to before");
    }
    return "threads " + std::to_string(o_.lists + o_.creators + 1) + " (" + std::to_string(o_.lists) + " recording, " +
           std::to_string(o_.creators) + " creating, 1 overlay); binds " + std::to_string(tally_.binds) + ", draws " +
           std::to_string(tally_.draws) + " (dropped " + std::to_string(tally_.dropped) + "), resets " +
           std::to_string(tally_.resets) + ", pushes " + std::to_string(tally_.pushes) + " of " +
           std::to_string(tally_.expected_pushes) + " asked, floats checked " + std::to_string(observed_.floats) +
           ", out of place " + std::to_string(observed_.wrong) + "; pipelines created " +
           std::to_string(tally_.pipelines_created) + ", destroyed " + std::to_string(tally_.pipelines_destroyed) +
           ", replaced unseen " + std::to_string(tally_.pipelines_replaced_unseen) + "; layouts created " +
           std::to_string(tally_.layouts_created) + ", destroyed " + std::to_string(tally_.layouts_destroyed) +
           "; overlay frames " + std::to_string(tally_.frames);
  }

  const Options& o_;
  const Line& line_;
  const std::uint32_t index_;
  const Clock::time_point deadline_;
  std::unique_ptr<SimDevice> device_;
  std::vector<std::unique_ptr<SimCommandList>> lists_;
  SimCommandList* calibration_ = nullptr;
  std::vector<SimCommandList*> recording_, creating_;
  std::vector<GameLayout> layouts_;
  std::vector<std::uint64_t> pipelines_;
  std::vector<std::uint64_t> pushes_per_draw_;
  std::set<std::uint64_t> game_pipelines_;  // under device_->lock
  std::atomic<std::int64_t> live_layouts_{0};
  Observed observed_;
  Tally tally_;
};

}  // namespace

HOSTSIM_COMMAND("stores", "stores [TYPE...]   entries of every map in the shared payloads (raw memory): "
                          "store TYPE.MAP=N; TYPE pipeline_layout descriptor_table command_action pipeline "
                          "shader resource") {
  for (const StoreMap& map : kStoreMaps) {
    bool wanted = WordCount(line) == 0;
    for (std::size_t i = 0; i < WordCount(line); ++i) wanted = wanted || Word(line, i) == map.type;
    if (!wanted) continue;
    const std::int64_t n = Entries(map);
    Emit("store " + std::string(map.type) + "." + map.name + "=" + (n < 0 ? std::string("absent") : std::to_string(n)));
  }
}

// The registry, at the offsets of utils/shared/shared_layouts.hpp.
HOSTSIM_COMMAND("check-shared", "check-shared   every wanted event of each shared type registered once by the leader's "
                                "handler; nothing registered or listed pointing into an unloaded module") {
  int problems = 0;
  auto fail = [&](const std::string& what) {
    ++problems;
    ++State().failures;
    Emit("FAIL " + line.file + ":" + std::to_string(line.number) + ": " + what);
  };
  std::vector<Registration> registered;
  std::vector<Addon> addons;
  {
    std::lock_guard guard(State().lock);
    registered = State().registrations;
    addons = State().addons;
  }
  auto unloaded_owner = [&](std::uint64_t address) -> const Addon* {
    for (const Addon& addon : addons) {
      if (addon.module == nullptr && addon.base != 0 && address >= addon.base && address < addon.end) return &addon;
    }
    return nullptr;
  };
  for (const Registration& r : registered) {
    if (const Addon* gone = unloaded_owner(reinterpret_cast<std::uintptr_t>(r.callback))) {
      fail("event " + std::to_string(r.event_id) + " is registered into unloaded " + gone->name);
    }
  }
  std::size_t types = 0, wanted_events = 0;
  for (const SharedType& type : kSharedTypes) {
    const unsigned char* header = Header(type.id);
    if (header == nullptr) continue;
    ++types;
    const auto* leader = Read<const unsigned char*>(header, layout::registry_header::leader);
    // Every claim of the type: (participant, event, handler, wanted, registered).
    struct Claim {
      const unsigned char* participant;
      bool active;
      std::uint32_t event;
      void* handler;
      bool wanted, registered;
    };
    std::vector<Claim> claims;
    for (auto* p = Read<const unsigned char*>(header, layout::registry_header::participants); p != nullptr;
         p = Read<const unsigned char*>(p, layout::participant::next)) {
      const bool active = Read<std::uint8_t>(p, layout::participant::active) != 0;
      for (auto* c = Read<const unsigned char*>(p, layout::participant::claims); c != nullptr;
           c = Read<const unsigned char*>(c, layout::event_claim::next)) {
        namespace claim = layout::event_claim;
        claims.push_back({p, active, Read<std::uint32_t>(c, claim::event_id), Read<void*>(c, claim::handler),
                          Read<std::uint8_t>(c, claim::wanted) != 0, Read<std::uint8_t>(c, claim::registered) != 0});
      }
    }
    std::set<std::uint32_t> events;
    for (const Claim& c : claims) events.insert(c.event);
    for (std::uint32_t event : events) {
      bool wanted = false;
      std::set<void*> handlers, leader_handlers;
      for (const Claim& c : claims) {
        if (c.event != event) continue;
        wanted = wanted || (c.active && c.wanted);
        handlers.insert(c.handler);
        if (c.participant == leader) leader_handlers.insert(c.handler);
        if (c.registered && c.participant != leader) {
          fail(std::string(type.name) + ": a claim of event " + std::to_string(event) +
               " is registered by a module that does not lead");
        }
      }
      std::map<void*, int> at_host;
      int total = 0;
      for (const Registration& r : registered) {
        if (r.event_id != event || handlers.count(r.callback) == 0) continue;
        ++at_host[r.callback];
        ++total;
      }
      const std::string what = std::string(type.name) + " event " + std::to_string(event);
      if (!wanted) {
        if (total != 0) fail(what + " is registered " + std::to_string(total) + " times but nobody wants it");
        continue;
      }
      ++wanted_events;
      if (leader_handlers.empty()) continue;  // the leader offers no handler for it
      if (total != static_cast<int>(leader_handlers.size())) {
        fail(what + " is registered " + std::to_string(total) + " times");
      }
      for (void* handler : leader_handlers) {
        if (at_host[handler] != 1) fail(what + ": the leader's handler is registered " + std::to_string(at_host[handler]) + " times");
      }
    }
  }
  std::size_t listeners = 0;
  for (const ListenerList& list : kListenerLists) {
    const unsigned char* payload = Payload(list.type);
    if (payload == nullptr) continue;
    const auto* begin = Read<const std::uint64_t*>(payload, list.offset);
    const auto* end = Read<const std::uint64_t*>(payload, list.offset + 8);
    for (const std::uint64_t* f = begin; f != nullptr && f < end; ++f) {
      ++listeners;
      if (const Addon* gone = unloaded_owner(*f)) fail(std::string(list.name) + " lists a function of unloaded " + gone->name);
    }
  }
  if (problems == 0) {
    Emit("shared check: " + std::to_string(types) + " types, " + std::to_string(wanted_events) +
         " wanted events registered once by their leader, " + std::to_string(listeners) +
         " listed functions, none into an unloaded module");
  }
}

HOSTSIM_COMMAND("stress", "stress [lists=8] [creators=2] [draws=N] [cycles=N] [frames=N] [moves=LABEL:V,...] "
                          "[hashes=H,...] [runs=2] [seed=S] [time=SECONDS]   many game threads at once against "
                          "the loaded add-ons; see cmd_stress.cpp") {
  const Options options = ParseOptions(line);
  std::vector<std::string> reports;
  for (std::uint32_t r = 0; r < options.runs; ++r) {
    State().muted = true;
    std::string report;
    {
      Run run(options, line, r);
      report = run.Play();
    }
    State().muted = false;
    Emit("stress run " + std::to_string(r) + ": " + report);
    reports.push_back(report);
  }
  const bool alike = std::all_of(reports.begin(), reports.end(), [&](const std::string& r) { return r == reports[0]; });
  if (!alike) {
    ++State().failures;
    Emit("FAIL " + line.file + ":" + std::to_string(line.number) + ": stress runs differ");
  }
  Emit(std::string("stress repeatable: ") + (alike ? "yes" : "no") + " (" + std::to_string(reports.size()) + " runs)");
}

}  // namespace hostsim
