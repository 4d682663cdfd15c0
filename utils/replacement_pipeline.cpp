/*
 * Provides the pipeline hooks without doing any work in them: the init, bind and destroy handlers
 * ignore their arguments. BuildPipelineShaderDetails fills in just the pipeline, device and layout
 * it is given, and both ResolveReplacementPipeline overloads answer with an empty optional, which
 * tells the caller there is no replacement.
 */
#include "utils/replacement_pipeline.hpp"

namespace utils::shader {

void OnInitPipeline(pipeline_util::PipelineData&, std::uint32_t, const host::pipeline_subobject*) {}
void OnBindPipeline(pipeline_util::BindAnswer*, host::command_list*, std::uint32_t, host::pipeline, std::uint8_t,
                    const pipeline_util::PipelineData*) {}
void OnDestroyPipeline(const pipeline_util::PipelineData&) {}
PipelineShaderDetails BuildPipelineShaderDetails(host::pipeline pipeline, host::device* device, host::pipeline_layout layout,
                                                 std::uint32_t, const host::pipeline_subobject*,
                                                 const heap_list<pipeline_util::ShaderEntry>&,
                                                 const heap_list<std::uint32_t>&) {
  PipelineShaderDetails d;
  d.pipeline = pipeline;
  d.device = device;
  d.layout = layout;
  return d;
}
std::optional<ReplacementAnswer> ResolveReplacementPipeline(host::pipeline) { return {}; }
std::optional<host::pipeline> ResolveReplacementPipeline(host::pipeline, std::uint32_t) { return {}; }

}  // namespace utils::shader
