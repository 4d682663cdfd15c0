// The command-list state's attach against the test program as the host: which
// events it registers, from the switches shared by every module.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/fake_host.hpp"
#include "tests/support/fake_objects.hpp"
#include "utils/boundary.hpp"
#include "utils/pipeline/pipeline_util.hpp"
#include "utils/state/state.hpp"

namespace {

namespace st = utils::state;

// The events that only full capture (or its parts) wants.
const std::vector<std::uint32_t> kOptionalEvents = {39, 40, 41, 43, 44, 45, 46, 47, 48, 49, 50};

int Registered(std::uint32_t event) {
  int n = 0;
  for (const auto& r : fake_host::Registered()) n += r.event == event;
  return n;
}

TEST(StateAttach, OptionalEventsFollowTheSharedSwitches) {
  st::switches = {};
  st::switches.pipelines = true;
  st::Attach(1);
  ASSERT_NE(st::SharedSwitches(), nullptr);
  EXPECT_TRUE(st::SharedSwitches()->pipelines);
  EXPECT_EQ(fake_host::CountRegistered(2, reinterpret_cast<void*>(utils::boundary::Guarded<&st::OnInitCommandList>)), 1);
  EXPECT_EQ(fake_host::CountRegistered(3, reinterpret_cast<void*>(utils::boundary::Guarded<&st::OnDestroyCommandList>)), 1);
  EXPECT_EQ(fake_host::CountRegistered(70, reinterpret_cast<void*>(utils::boundary::Guarded<&st::OnResetCommandList>)), 1);
  // The pipeline-bound listener makes the pipeline tracking want bind_pipeline.
  EXPECT_EQ(fake_host::CountRegistered(42, reinterpret_cast<void*>(utils::boundary::Guarded<&utils::pipeline_util::OnBindPipeline>)), 1);
  for (std::uint32_t event : kOptionalEvents) {
    SCOPED_TRACE(event);
    EXPECT_EQ(Registered(event), 0);
  }

  // Without switch 0 in the payload there are no snapshots.
  fake::Device device(host::device_api::d3d11);
  fake::CommandList cmd(&device);
  st::OnInitCommandList(&cmd);
  st::Snapshot snapshot;
  EXPECT_FALSE(st::TakeSnapshot(&cmd, snapshot));

  // A repeated attach runs in full: switch 0 now makes every optional event
  // wanted. This host is not d3d9.dll, so the buffer events are among them.
  st::switches.everything = true;
  st::Attach(1);
  EXPECT_TRUE(st::SharedSwitches()->everything);
  for (std::uint32_t event : kOptionalEvents) {
    SCOPED_TRACE(event);
    EXPECT_EQ(Registered(event), 1);
  }
  EXPECT_TRUE(st::TakeSnapshot(&cmd, snapshot));

  // The payload keeps the switches; detach withdraws everything.
  st::switches = {};
  st::Attach(0);
  for (std::uint32_t event : std::vector<std::uint32_t>{2, 3, 70, 42, 39, 40, 41, 43, 44, 45, 46, 47, 48, 49, 50}) {
    SCOPED_TRACE(event);
    EXPECT_EQ(Registered(event), 0);
  }
  EXPECT_TRUE(st::SharedSwitches()->everything);
  st::Attach(0);  // not attached: nothing happens
  st::OnDestroyCommandList(&cmd);
}

TEST(StateAttach, OtherReasonsDoNothing) {
  st::switches = {};
  st::switches.pipelines = true;
  st::Attach(2);
  st::Attach(3);
  EXPECT_TRUE(fake_host::Registered().empty());
}

}  // namespace
