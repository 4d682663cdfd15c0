// Replacement pipelines of utils::shader: for every tracked pipeline with a
// shader that has a runtime replacement for its device, a second pipeline
// built from a copy of the description carrying the replacement bytecode, on
// the layout the pipeline-layout registry names. The facts live in the
// record's PipelineShaderDetails (utils/pipeline/pipeline_records.hpp). The three
// listeners act only in the module that leads the shader utility's shared type.
#pragma once

#include <cstdint>
#include <optional>

#include "host/objects.hpp"
#include "host/types.hpp"
#include "utils/pipeline/pipeline_records.hpp"
#include "utils/pipeline/pipeline_util.hpp"

namespace utils::shader {

// ---- Listeners handed to the pipeline tracking -----------------------------------------------

// Builds the record's details (and the replacement pipeline) after the host
// created the pipeline.
void OnInitPipeline(pipeline_util::PipelineData& record, std::uint32_t subobject_count,
                    const host::pipeline_subobject* subobjects);
// Names the replacement pipeline to bind over the game's one.
void OnBindPipeline(pipeline_util::BindAnswer* answer, host::command_list* cmd, std::uint32_t stages,
                    host::pipeline pipeline, std::uint8_t kind, const pipeline_util::PipelineData* record);
// Destroys the replacement pipeline with the game's pipeline.
void OnDestroyPipeline(const pipeline_util::PipelineData& record);

// ---- Details ------------------------------------------------------------------------

// The details of a new pipeline: the layout's injection facts, and the
// replacement pipeline when a shader entry has a runtime replacement.
// Creates the replacement pipeline on the device when one is needed.
PipelineShaderDetails BuildPipelineShaderDetails(host::pipeline pipeline, host::device* device,
                                                 host::pipeline_layout layout, std::uint32_t subobject_count,
                                                 const host::pipeline_subobject* subobjects,
                                                 const heap_list<pipeline_util::ShaderEntry>& shader_entries,
                                                 const heap_list<std::uint32_t>& replaced_at_creation);

// ---- Resolve ------------------------------------------------------------------------

struct ReplacementAnswer {
  host::pipeline pipeline = {};  // 0: none
  std::uint32_t replaced_stages = 0;
};

// The pipeline's replacement, built on first request when its description
// was kept. Empty when the pipeline is unknown or its replacement could not
// be built (the next request tries again).
std::optional<ReplacementAnswer> ResolveReplacementPipeline(host::pipeline pipeline);
// For a bind with this stage mask: the replacement when the mask and the
// replaced stages share a bit, else 0; empty as above.
std::optional<host::pipeline> ResolveReplacementPipeline(host::pipeline pipeline, std::uint32_t stages);

// The per-thread answers of resolved pipelines (kept while the record is
// unchanged): opened and closed by the shader utility's attach.
void OpenResolveStorage();
void CloseResolveStorage();

}  // namespace utils::shader
