/*
 * Gives a game's pipeline a twin with replaced shader code and hands it out when the pipeline is
 * bound or drawn with. OnInitPipeline builds the details and creates the twin at once or, when
 * replacement is deferred, leaves them unresolved; the first resolve then creates it from the kept
 * description. The twin belongs to the pipeline's record and is destroyed with it in
 * OnDestroyPipeline. A resolve creates its pipeline outside the store's lock, so it checks the
 * record again before publishing. Per-thread memos spare repeated lookups of layouts and resolved
 * answers.
 */
#include "utils/shader/replacement_pipeline.hpp"

#include <algorithm>
#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "utils/log.hpp"
#include "utils/pipeline_layout/pipeline_layout.hpp"
#include "utils/shader/shader.hpp"
#include "utils/thread_memo.hpp"
#include "utils/thread_storage.hpp"

namespace utils::shader {

namespace {

namespace pd = pipeline_description;
using pipeline_util::PipelineData;
using pipeline_util::ShaderEntry;

constexpr std::uint32_t kGraphicsStages = 0x1807fe;  // all graphics, amplification, mesh
constexpr std::uint32_t kShaderStages = 0x1808f8;    // every shader stage

// A description copy for one replacement pipeline, freed on every way out.
class DescriptionCopy {
 public:
  DescriptionCopy() = default;
  DescriptionCopy(const DescriptionCopy&) = delete;
  DescriptionCopy& operator=(const DescriptionCopy&) = delete;
  ~DescriptionCopy() { Free(); }

  bool empty() const { return subobjects_.empty(); }
  std::uint32_t count() const { return static_cast<std::uint32_t>(subobjects_.size()); }
  host::pipeline_subobject* data() { return subobjects_.data(); }

  void Make(std::uint32_t count, const host::pipeline_subobject* subobjects) {
    Free();
    if (count == 0 || subobjects == nullptr) return;
    // Filled as a local and moved into the member only once DeepCopy has returned. If DeepCopy
    // throws, the member is still empty and the destructor does not try to free a half-made copy.
    std::vector<host::pipeline_subobject> copy(count);
    pd::DeepCopy(count, subobjects, copy.data(), pipeline_util::DescriptionAllocator());
    subobjects_ = std::move(copy);
  }
  void Free() {
    pd::FreeCopy(count(), subobjects_.data(), pipeline_util::DescriptionAllocator());
    // Leaves the count at 0, so a second Free, such as the destructor's after an early release,
    // has nothing left to give back.
    subobjects_.clear();
  }
  // Puts the span into the copied shader at index, as the device API wants it.
  void Replace(std::uint32_t index, const Bytecode& bytecode, bool vulkan) {
    if (index >= subobjects_.size()) return;
    pd::ReplaceCode(subobjects_[index], bytecode.data, static_cast<std::size_t>(bytecode.size), vulkan,
                    pipeline_util::DescriptionAllocator());
  }
  // The replacement pipeline, from the copy as the device takes it.
  bool Create(host::device* device, host::pipeline_layout layout, host::pipeline* created) {
    if (device == nullptr) return false;
    if (device->get_api() == host::device_api::opengl) pd::DropSourceTerminators(count(), data());
    // A call that reports success but leaves the handle null counts as a failure too, so callers
    // can store the handle without another test.
    return device->create_pipeline(layout, count(), data(), created) && *created;
  }

 private:
  std::vector<host::pipeline_subobject> subobjects_;
};

bool IsVulkan(const host::device* device) {
  return device != nullptr && device->get_api() == host::device_api::vulkan;
}

// replacement_layout, else injection_layout, else the pipeline's own.
host::pipeline_layout LayoutForReplacement(host::pipeline_layout replacement, host::pipeline_layout injection,
                                           host::pipeline_layout own) {
  if (replacement) return replacement;
  if (injection) return injection;
  return own;
}


void LogEmptyShader(const PipelineShaderDetails& d, const ShaderEntry& entry, const host::pipeline_subobject& sub,
                    const host::shader_desc* desc) {
  // Only Vulkan names an entry point; the field is empty when the description has none.
  const bool vulkan = IsVulkan(d.device);
  const char* entry_point = vulkan && desc != nullptr && desc->entry_point != nullptr ? desc->entry_point : "";
  const std::size_t code_size = desc != nullptr ? desc->code_size : 0;
  log::Debug(log_text::Line("utils::shader::PipelineShaderDetails", "Pipeline: ", log_text::Handle(d.pipeline.handle),
                            ", Index: ", entry.index, ", Type: ", pd::SubobjectTypeName(sub.type),
                            ", Stage: ", pd::StageName(entry.stage), vulkan ? ", Entry Point: " : "", entry_point,
                            ", Count: ", sub.count, ", Code Size: ", code_size, ", Code: (empty)"));
}

// One matching entry: the copy carries the span at the entry's index.
void BuildReplacementPipeline(PipelineShaderDetails& d, DescriptionCopy& copy, const ShaderEntry& entry,
                              const Bytecode& bytecode, std::uint32_t count,
                              const host::pipeline_subobject* subobjects) {
  const ReplacementStore* store = Store();
  if (store != nullptr && store->defer_replacement) return;  // built on first use instead
  // Made at the first match and shared by the later ones. A pipeline with a replaced vertex and a
  // replaced pixel shader gets one copy holding both spans, and one create call after the loop.
  if (copy.empty()) copy.Make(count, subobjects);
  log::Debug(log_text::Line("utils::shader::BuildReplacementPipeline", "Replacing ", log_text::Hash(entry.hash)));
  copy.Replace(entry.index, bytecode, IsVulkan(d.device));
  d.replaced_stages |= entry.stage;
}

// What a resolve copies out of the record under the reader lock.
struct ResolveInput {
  // Taken with the other fields and compared when publishing. The handle alone does not identify
  // the record, since the device may give the same value to a new pipeline once the old one is
  // destroyed.
  std::uint64_t id = 0;
  bool answered = false;
  ReplacementAnswer answer;
  std::vector<ShaderEntry> entries;
  host::device* device = nullptr;
  host::pipeline_layout layout, injection_layout, replacement_layout;
};

// Separates "nothing to replace" from "no usable answer". With replaced_stages 0 the empty
// pipeline is a valid answer; with stages set but no pipeline there is nothing to bind, and the
// caller gets nullopt.
std::optional<ReplacementAnswer> Answer(const ReplacementAnswer& a) {
  if (a.replaced_stages != 0 && !a.pipeline) return std::nullopt;
  return a;
}

// A resolved pipeline's answer, per thread, while its record's sub-map keeps
// its version: the draw-time binding asks at every draw of a replaced shader.
struct ResolvedKey {
  std::uint64_t pipeline;
  friend bool operator==(const ResolvedKey&, const ResolvedKey&) = default;
};
using ResolvedMemos = thread_memo<ResolvedKey, ReplacementAnswer, 64>;

// A layout's injection facts as LoadFacts copies them, per thread, while the
// layout's sub-map keeps its version: a game makes many pipelines on one
// layout. Only records without view locations are kept (a copy holds values,
// and the locations are a table of their own).
struct LayoutKey {
  std::uint64_t layout;
  friend bool operator==(const LayoutKey&, const LayoutKey&) = default;
};
struct KeptLayoutFacts {
  host::pipeline_layout replacement_layout;
  host::pipeline_layout injection_layout;
  std::int32_t injection_index;
  std::int32_t cbv_index;
  std::uint32_t injection_offset;
  std::uint32_t injection_visibility;
  bool found;  // the layout has a record
};
using LayoutMemos = thread_memo<LayoutKey, KeptLayoutFacts, 16>;  // pipelines come in runs on a few layouts

struct ThreadMemos {
  ResolvedMemos resolved;
  LayoutMemos layouts;
};
// Get may give null. Both users then query the shared store directly and keep nothing, so the
// memos affect speed but not results.
ThreadStorage<ThreadMemos> g_memos;

void Apply(const KeptLayoutFacts& kept, PipelineShaderDetails& d) {
  // The lack of a record is remembered as well, so a run of pipelines on an unrecorded layout
  // costs one store lookup. The details then keep the values they were constructed with.
  if (!kept.found) return;
  d.replacement_layout = kept.replacement_layout;
  d.injection_layout = kept.injection_layout;
  d.injection_index = kept.injection_index;
  d.cbv_index = kept.cbv_index;
  d.injection_offset = kept.injection_offset;
  d.injection_visibility = kept.injection_visibility;
}

void CopyLayoutFacts(PipelineShaderDetails& d) {
  if (!d.layout) return;
  const pipeline_layout::PipelineLayoutStore* layouts = pipeline_layout::Store();
  if (layouts == nullptr) return;
  ThreadMemos* thread = g_memos.Get();
  LayoutMemos* memos = thread != nullptr ? &thread->layouts : nullptr;
  const LayoutKey key{d.layout.handle};
  const std::size_t slot = LayoutMemos::SlotOf(d.layout.handle);
  if (memos != nullptr) {
    if (const KeptLayoutFacts* kept = memos->find(*layouts, slot, key)) return Apply(*kept, d);
  }
  // The sub-map version belonging to the facts read below. It is kept with them, so a change to
  // the layout's record after this read makes the memo stale instead of hiding the change.
  std::uint64_t seen = 0;
  bool views = false;
  const bool found = layouts->if_contains(d.layout, &seen, [&](const pipeline_layout::PipelineLayoutData& data) {
    LoadFacts(data, d);
    views = data.view_locations.size() != 0;
  });
  if (memos == nullptr || views) return;
  using Map = pipeline_layout::PipelineLayoutStore;
  memos->keep(slot, key, Map::SubmapIndex(Map::MixedHash(d.layout)), seen,
              {d.replacement_layout, d.injection_layout, d.injection_index, d.cbv_index, d.injection_offset,
               d.injection_visibility, found});
}

}  // namespace

void LoadFacts(const pipeline_layout::PipelineLayoutData& data, PipelineShaderDetails& details) {
  details.replacement_layout = data.replacement_layout;
  details.injection_layout = data.injection_layout;
  details.injection_index = data.injection_index;
  details.cbv_index = data.cbv_index;
  details.injection_offset = data.injection_offset;
  if (data.injection_index >= 0 && static_cast<std::size_t>(data.injection_index) < data.params.size()) {
    const host::pipeline_layout_param& param = data.params[static_cast<std::size_t>(data.injection_index)];
    // Only a push constant parameter carries this visibility. For another parameter type, or an
    // injection_index that is negative or past the list, injection_visibility keeps its earlier
    // value.
    if (param.type == host::pipeline_layout_param_type::push_constants) {
      details.injection_visibility = param.push_constants.visibility;
    }
  }
  details.view_locations = data.view_locations;
}

void OpenResolveStorage() { g_memos.Open(); }
void CloseResolveStorage() { g_memos.Close(); }

// ---- Details ------------------------------------------------------------------------

PipelineShaderDetails BuildPipelineShaderDetails(host::pipeline pipeline, host::device* device,
                                                 host::pipeline_layout layout, std::uint32_t subobject_count,
                                                 const host::pipeline_subobject* subobjects,
                                                 const heap_list<ShaderEntry>& shader_entries,
                                                 const heap_list<std::uint32_t>& replaced_at_creation) {
  PipelineShaderDetails d;
  d.pipeline = pipeline;
  d.device = device;
  d.layout = layout;
  // Has to run before the loop: FitsPipeline is told whether a replacement layout exists, and the
  // create call below chooses its layout from these fields.
  CopyLayoutFacts(d);
  // With a count of 0 the index test in the loop skips every entry, so the null array is not read.
  if (subobjects == nullptr) subobject_count = 0;

  const ReplacementStore* store = Store();
  DescriptionCopy copy;
  for (const ShaderEntry& entry : shader_entries) {
    if (entry.index >= subobject_count) continue;
    const host::pipeline_subobject& sub = subobjects[entry.index];
    const auto* desc = static_cast<const host::shader_desc*>(sub.data);
    if (desc == nullptr || desc->code_size == 0) {
      LogEmptyShader(d, entry, sub, desc);
      continue;
    }
    if (std::find(replaced_at_creation.begin(), replaced_at_creation.end(), entry.index) !=
        replaced_at_creation.end()) {
      // The game's pipeline was itself created with the replacement in this subobject, so the
      // entry needs no twin and adds nothing to replaced_stages.
      d.resolved = true;
    } else if (store != nullptr) {
      const auto found = FindReplacement(store->runtime_replacements_by_device, device, entry.hash);
      if (found && FitsPipeline("utils::shader::PipelineShaderDetails", RuntimeOffers(), device, entry.hash,
                                entry.stage, *found, layout, static_cast<bool>(d.replacement_layout))) {
        BuildReplacementPipeline(d, copy, entry, *found, subobject_count, subobjects);
      }
    }
    if (!copy.empty()) {
      log::Debug(log_text::Line("utils::shader::PipelineShaderDetails", "Replacing pipeline for ",
                                log_text::Hash(entry.hash), ", pipeline: ", log_text::Handle(pipeline.handle),
                                ", index: ", entry.index, ", type: ", pd::SubobjectTypeName(sub.type),
                                ", stage: ", pd::StageName(entry.stage)));
    }
  }

  // An empty copy means no entry matched or replacement is deferred. Unless an entry was replaced
  // at creation, the details then stay unresolved, and the first resolve searches again, so a
  // replacement registered in between is still found.
  if (!copy.empty()) {
    host::pipeline created{};
    const bool ok =
        copy.Create(device, LayoutForReplacement(d.replacement_layout, d.injection_layout, layout), &created);
    copy.Free();
    if (ok) {
      d.resolved = true;
      d.replacement_pipeline = created;
    } else {
      log::Error("utils::shader::PipelineShaderDetails(Failed to replace pipeline)");
      d.replacement_pipeline = {};
      // Cleared together with the handle: stages without a pipeline would make a bind of those
      // stages look like an answer that is still pending.
      d.replaced_stages = 0;
    }
  }
  return d;
}

// ---- Listeners ------------------------------------------------------------------------

void OnInitPipeline(PipelineData& record, std::uint32_t subobject_count, const host::pipeline_subobject* subobjects) {
  if (!IsLeader() || !record.pipeline) return;
  if (subobjects == nullptr) subobject_count = 0;
  try {
    PipelineShaderDetails d = BuildPipelineShaderDetails(record.pipeline, record.device, record.layout,
                                                         subobject_count, subobjects, record.shader_entries,
                                                         record.replaced_at_creation);
    const pipeline_util::PipelineStore* tracking = pipeline_util::Store();
    if (tracking != nullptr && tracking->keep_descriptions && subobject_count != 0) {
      d.subobjects.resize(subobject_count);
      try {
        pd::DeepCopy(subobject_count, subobjects, d.subobjects.data(), pipeline_util::DescriptionAllocator());
      } catch (...) {
        d.subobjects.clear();  // DeepCopy freed what it made
        throw;
      }
      // Kept along with the subobjects because a later resolve needs both: the hash finds the
      // replacement, and the index says which copied subobject receives it. Without them a resolve
      // finds no entry to replace and settles on "nothing replaced".
      d.shader_entries = record.shader_entries;
    }
    record.details = std::move(d);

    ReplacementStore* store = Store();
    if (store != nullptr && store->index_pipelines) {
      for (const ShaderEntry& entry : record.details.shader_entries) {
        // One shader can serve many pipelines, so the key of device and hash leads to a set.
        // try_emplace makes a second entry with the same hash in this pipeline harmless.
        store->pipelines_by_shader.upsert(KeyOf(record.device, entry.hash),
                                          [&](PipelineSet& set, bool) { set.try_emplace(record.pipeline, 0); });
      }
    }
  } catch (const std::bad_alloc&) {
    log::Error(log_text::Line("utils::shader::OnInitPipeline", "Out of memory building details for pipeline: ",
                              log_text::Handle(record.pipeline.handle)));
  }
}

void OnBindPipeline(pipeline_util::BindAnswer* answer, host::command_list* /*cmd*/, std::uint32_t stages,
                    host::pipeline pipeline, std::uint8_t kind, const PipelineData* record) {
  // Set before the tests, so that each early return below means "answered, keep the game's
  // pipeline". Only the unresolved case takes it back.
  answer->answered = true;
  answer->pipeline = {};
  const ReplacementStore* store = Store();
  if (!IsLeader() || store == nullptr || !store->swap_at_bind || !pipeline) return;
  // "All" is narrowed to the stages of the pipeline's kind, so the mask that reaches the
  // comparison with replaced_stages names only stages this pipeline can have. Kinds other than
  // graphics and compute are not swapped here.
  if (stages == host::pipeline_stage::all) {
    if (kind == pipeline_util::kind::graphics) stages = kGraphicsStages;
    else if (kind == pipeline_util::kind::compute) stages = host::pipeline_stage::compute_shader;
    else return;
  } else if ((stages & kShaderStages) == 0) {
    // A bind that touches only fixed-function state, such as blending, has no shader to swap.
    return;
  }
  if (record != nullptr) {
    const PipelineShaderDetails& d = record->details;
    if (!d.resolved || (d.replaced_stages != 0 && !d.replacement_pipeline)) {
      answer->answered = false;  // asked again without the record, outside the lock
      return;
    }
    // The twin is given only if the bind touches a replaced stage. With only the pixel shader
    // replaced, binding the vertex stage alone leaves the answer empty and the game's pipeline in
    // place.
    if ((stages & d.replaced_stages) != 0) answer->pipeline = d.replacement_pipeline;
    return;
  }
  // A failed resolve becomes an empty pipeline, so the draw goes on with the game's own shaders.
  answer->pipeline = ResolveReplacementPipeline(pipeline, stages).value_or(host::pipeline{});
}

void OnDestroyPipeline(const PipelineData& record) {
  if (!IsLeader()) return;
  ReplacementStore* store = Store();
  if (store != nullptr && store->index_pipelines) {
    // Goes through the record's own entries, which are present even when no description was kept.
    // modify_if leaves a missing key alone, so shaders that were never indexed do no harm here.
    for (const ShaderEntry& entry : record.shader_entries) {
      store->pipelines_by_shader.modify_if(KeyOf(record.device, entry.hash),
                                           [&](PipelineSet& set) { set.erase(record.pipeline); });
    }
  }
  // The record owns its twin, and this is where that ownership ends. A twin that a resolve is
  // still creating is not in the record yet; the resolve destroys it itself when publishing fails.
  if (record.details.replacement_pipeline && record.device != nullptr) {
    record.device->destroy_pipeline(record.details.replacement_pipeline);
  }
}

// ---- Resolve ------------------------------------------------------------------------

std::optional<ReplacementAnswer> ResolveReplacementPipeline(host::pipeline pipeline) {
  pipeline_util::PipelineStore* tracking = pipeline_util::Store();
  if (tracking == nullptr || !pipeline) return std::nullopt;
  ThreadMemos* thread = g_memos.Get();
  ResolvedMemos* memos = thread != nullptr ? &thread->resolved : nullptr;
  const std::size_t slot = ResolvedMemos::SlotOf(pipeline.handle);
  if (memos != nullptr) {
    // The usual path at draw time: while the sub-map's version stands, the answer comes from this
    // thread's memory without reading the record.
    if (const ReplacementAnswer* kept = memos->find(tracking->pipelines, slot, {pipeline.handle})) return Answer(*kept);
  }
  try {
    ResolveInput in;
    DescriptionCopy copy;
    std::uint64_t seen = 0;
    // Everything needed later is copied while the record is locked, the description deeply,
    // because the game may destroy the pipeline as soon as the lock is released. Creating the
    // pipeline under the lock would hold up other threads for as long as the driver compiles.
    const bool found = tracking->pipelines.if_contains(pipeline, &seen, [&](const PipelineData& record) {
      const PipelineShaderDetails& d = record.details;
      in.id = record.id;
      if (d.resolved) {
        in.answered = true;
        in.answer = {d.replacement_pipeline, d.replaced_stages};
        return;
      }
      in.entries.assign(d.shader_entries.begin(), d.shader_entries.end());
      in.device = d.device;
      in.layout = d.layout;
      in.injection_layout = d.injection_layout;
      in.replacement_layout = d.replacement_layout;
      copy.Make(static_cast<std::uint32_t>(d.subobjects.size()), d.subobjects.data());
    });
    if (!found) return std::nullopt;
    if (in.answered) {
      if (memos != nullptr) {
        using Map = pipeline_util::PipelineMap;
        // Only an answer read from a resolved record is kept, with the version seen in that read.
        // The call that publishes a new twin keeps nothing; the next request on each thread reads
        // the record once and fills its memo.
        memos->keep(slot, {pipeline.handle}, Map::SubmapIndex(Map::MixedHash(pipeline)), seen, in.answer);
      }
      return Answer(in.answer);
    }

    // Outside the lock: put the replacements in and create the pipeline.
    std::uint32_t stages = 0;
    const ReplacementStore* store = Store();
    const bool vulkan = IsVulkan(in.device);
    for (const ShaderEntry& entry : in.entries) {
      if (store == nullptr || entry.index >= copy.count()) continue;
      const auto span = FindReplacement(store->runtime_replacements_by_device, in.device, entry.hash);
      if (span && FitsPipeline("utils::shader::ResolveReplacementPipeline", RuntimeOffers(), in.device, entry.hash,
                               entry.stage, *span, in.layout, static_cast<bool>(in.replacement_layout))) {
        copy.Replace(entry.index, *span, vulkan);
        stages |= entry.stage;
      }
    }
    host::pipeline created{};
    // With no stage matched, nothing is created, but the record is still published as resolved
    // with stages 0. Later draws then get "nothing replaced" at once instead of copying the
    // description again.
    if (stages != 0) {
      const bool ok = copy.Create(
          in.device, LayoutForReplacement(in.replacement_layout, in.injection_layout, in.layout), &created);
      copy.Free();
      if (!ok) return std::nullopt;  // nothing stored: the next request tries again
    }
    copy.Free();

    // Publish, unless the record went, was replaced, or was resolved meanwhile.
    std::optional<ReplacementAnswer> result;
    bool stored = false;
    tracking->pipelines.modify_if(pipeline, [&](PipelineData& record) {
      // A different id means another pipeline now lives under this handle. The result stays empty,
      // and the caller gets nullopt rather than a twin built from the old description.
      if (record.id != in.id) return;
      PipelineShaderDetails& d = record.details;
      // Another thread finished first. Its twin may already be bound, so it stays, and this call
      // returns that answer in place of its own.
      if (d.resolved) {
        result = ReplacementAnswer{d.replacement_pipeline, d.replaced_stages};
        return;
      }
      d.replacement_pipeline = created;
      d.replaced_stages = stages;
      d.resolved = true;
      stored = true;
      result = ReplacementAnswer{created, stages};
    });
    // Covers each way publishing can fail: record gone, id changed or already resolved. The record
    // did not take the new pipeline, so it is destroyed here, after the lock is released.
    if (created && !stored) in.device->destroy_pipeline(created);
    if (!result) return std::nullopt;
    return Answer(*result);
  } catch (const std::bad_alloc&) {
    log::Error(log_text::Line("utils::shader::ResolveReplacementPipeline", "Out of memory copying pipeline: ",
                              log_text::Handle(pipeline.handle)));
    return std::nullopt;
  }
}

std::optional<host::pipeline> ResolveReplacementPipeline(host::pipeline pipeline, std::uint32_t stages) {
  const std::optional<ReplacementAnswer> answer = ResolveReplacementPipeline(pipeline);
  if (!answer) return std::nullopt;
  // An empty pipeline and nullopt differ: the first says the asked stages are not replaced, the
  // second that no answer could be had. With only the vertex shader replaced, asking for the pixel
  // stage gives the empty pipeline.
  return (stages & answer->replaced_stages) != 0 ? answer->pipeline : host::pipeline{};
}

}  // namespace utils::shader
