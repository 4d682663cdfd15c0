// The draw-time binding on Direct3D 11 with restore_game_constant_buffer,
// called directly: the simulator's command lists have no native context for
// the state snapshot to read; fake ones over the fake natives of tests/state do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_native.h"
#include "mods/device_data.hpp"
#include "mods/draw_binding.hpp"
#include "mods/shader_mod.hpp"
#include "tests/support/fake_objects.hpp"
#include "utils/command_action/command_action.hpp"
#include "utils/pipeline/pipeline_records.hpp"
#include "utils/state/state.hpp"

namespace {

namespace ca = utils::command_action;
namespace sm = mods::shader;
namespace st = utils::state;
using host::device_api;

constexpr std::uint32_t kSlot = 13;

// The game binds a constant buffer per stage as Direct3D 11 does: layout 0,
// parameter 0, the slot as binding.
void GameBindsConstantBuffer(host::command_list* cmd, std::uint32_t stages, std::uint64_t buffer) {
  const host::buffer_range range{{buffer}, 0, 256};
  host::descriptor_table_update update;
  update.binding = kSlot;
  update.count = 1;
  update.type = host::descriptor_type::constant_buffer;
  update.descriptors = &range;
  st::OnPushDescriptors(cmd, stages, {}, 0, update);
}

std::string Restored(std::uint32_t stage, std::uint64_t buffer) {
  return "push_descriptors stages=" + fake::Hex(stage) + " layout=0x0 param=0 binding=13 count=1 type=6 buffer=" +
         fake::Hex(buffer) + " offset=0 size=256";
}

struct Case {
  const char* name;
  std::uint32_t kind_index;  // into the published callbacks
  std::uint32_t matched_stage;
  std::vector<std::string> restored;
};

class RestoreAfterCommand : public testing::TestWithParam<Case> {};

TEST_P(RestoreAfterCommand, PutsBackTheGameBuffersOfTheCommandsStagesOnly) {
  const Case& c = GetParam();
  FakeNativeState native{};
  void* context = FakeD3d11Context(&native);
  fake::Device device(device_api::d3d11);
  fake::CommandList cmd(&device, reinterpret_cast<std::uintptr_t>(context));
  st::OnInitCommandList(&cmd);
  GameBindsConstantBuffer(&cmd, host::shader_stage::pixel, 0x41);
  GameBindsConstantBuffer(&cmd, host::shader_stage::compute, 0x44);

  float block[13] = {};
  sm::restore_game_constant_buffer = true;
  sm::injection_space = 0;
  sm::injection_data = block;
  sm::injection_count = 13;
  sm::OpenDrawStorage();

  utils::shader::PipelineShaderDetails details;
  details.pipeline = {0x500};
  details.injection_layout = {0x700};
  details.injection_index = 0;
  details.cbv_index = kSlot;
  ca::CommandContext ctx;
  ctx.cmd = &cmd;
  ctx.shader_hash = 0x1234;
  ctx.matched_stage = c.matched_stage;
  ctx.has_matched_stage = true;
  ctx.command_serial = 1;
  ctx.binding = {c.matched_stage, c.matched_stage, {0x500}, &details, true, {}};
  if (c.kind_index == 2) ctx.arguments.dispatch = {1, 1, 1};
  sm::ReplacementShader shader(0x1234, {});

  ca::CommandResult result;
  sm::CommandListeners()[c.kind_index](&ctx, &shader, &result);
  EXPECT_EQ(cmd.calls, std::vector<std::string>{"push_constants"});
  ASSERT_TRUE(result.issue) << "the dispatch issues the command, then restores";
  EXPECT_EQ(result.after, nullptr);
  ASSERT_NE(result.restore, nullptr);

  cmd.calls.clear();
  result.restore(&ctx, result.argument);
  EXPECT_EQ(cmd.calls, c.restored);

  sm::CloseDrawStorage();
  sm::restore_game_constant_buffer = false;
  sm::injection_data = nullptr;
  sm::injection_count = 0;
  st::OnDestroyCommandList(&cmd);
  FakeNativeFree(context);
}

INSTANTIATE_TEST_SUITE_P(
    D3d11, RestoreAfterCommand,
    testing::Values(Case{"dispatch", 2, host::pipeline_stage::compute_shader, {Restored(0x20, 0x44)}},
                    Case{"draw", 0, host::pipeline_stage::pixel_shader, {Restored(0x10, 0x41)}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The draw path's per-thread copy of a device's record: it must never
// outlive the record, even when a new one is made for a device at the same
// address, and must follow the device the draw is on.
TEST(HeldDeviceData, FollowsTheRecordsOfTheDeviceItIsAskedFor) {
  fake::Device one(device_api::d3d12), two(device_api::d3d12);
  sm::HeldDeviceData held;
  EXPECT_EQ(sm::DeviceData(&one, held), nullptr) << "no record yet";

  sm::OnInitDevice(&one);
  sm::ShaderModDeviceData* first = sm::DeviceData(&one);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(sm::DeviceData(&one, held), first) << "a record made after the copy was";
  EXPECT_EQ(sm::DeviceData(&one, held), first);

  sm::OnInitDevice(&two);
  EXPECT_EQ(sm::DeviceData(&two, held), sm::DeviceData(&two)) << "another device";
  EXPECT_EQ(sm::DeviceData(&one, held), first) << "and back";

  sm::OnDestroyDevice(&one);
  EXPECT_EQ(sm::DeviceData(&one, held), nullptr) << "the record was freed";
  sm::OnInitDevice(&one);
  EXPECT_EQ(sm::DeviceData(&one, held), sm::DeviceData(&one)) << "a new record at the same device";
  EXPECT_NE(sm::DeviceData(&one, held), nullptr);

  sm::OnDestroyDevice(&one);
  sm::OnDestroyDevice(&two);
  EXPECT_EQ(sm::DeviceData(&two, held), nullptr);
}

}  // namespace
