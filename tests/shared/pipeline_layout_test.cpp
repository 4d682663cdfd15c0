/*
 * Drives the pipeline layout registry through its event handlers and reads the resulting records
 * back. The builders turn small vectors into host parameters that borrow the vectors' storage, a
 * handler call records them under a layout handle, and GetPipelineLayout returns the record for
 * inspection. Records outlive a reset of the fake host, which gives a test a fresh log but not a
 * fresh store, so a new test needs a handle whose earlier record cannot disturb it.
 */
#include "utils/boundary.hpp"
#include "utils/pipeline_layout/pipeline_layout.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/fake_host.hpp"

namespace {

namespace pl = utils::pipeline_layout;
using host::pipeline_layout_param_type;

constexpr std::uint32_t kUnbounded = 0xffffffff;

host::pipeline_layout_param Constants(std::uint32_t reg, std::uint32_t count) {
  host::pipeline_layout_param p;
  p.type = pipeline_layout_param_type::push_constants;
  p.push_constants.dx_register_index = reg;
  p.push_constants.count = count;
  return p;
}
// The parameter borrows the vector's storage, so ranges must outlive the handler call that reads
// it. Both table types without static samplers go through the same descriptor_table member.
host::pipeline_layout_param Table(pipeline_layout_param_type type, const std::vector<host::descriptor_range>& ranges) {
  host::pipeline_layout_param p;
  p.type = type;
  // data() of an empty vector may be non-null, so null is passed explicitly to give an empty table
  // one definite form.
  p.descriptor_table = {static_cast<std::uint32_t>(ranges.size()), ranges.empty() ? nullptr : ranges.data()};
  return p;
}
// Two levels are borrowed here: the parameter points at the ranges, and a range may point at its
// samplers. Both have to stay alive until the handler has copied them.
host::pipeline_layout_param SamplerTable(pipeline_layout_param_type type,
                                         const std::vector<host::descriptor_range_with_static_samplers>& ranges) {
  host::pipeline_layout_param p;
  p.type = type;
  p.descriptor_table_with_static_samplers = {static_cast<std::uint32_t>(ranges.size()),
                                             ranges.empty() ? nullptr : ranges.data()};
  return p;
}
// With a bounded count and a non-null pointer, samplers must hold at least count entries, because
// that many are copied. Null stands for a range without static samplers.
host::descriptor_range_with_static_samplers SamplerRange(std::uint32_t reg, std::uint32_t count,
                                                         const host::sampler_desc* samplers) {
  host::descriptor_range_with_static_samplers r;
  r.dx_register_index = reg;
  r.count = count;
  r.static_samplers = samplers;
  return r;
}
// The bias serves as a label: giving samplers different values lets a test tell which one ended up
// where.
host::sampler_desc Sampler(float bias) {
  host::sampler_desc s;
  s.mip_lod_bias = bias;
  return s;
}

// Whether p lies inside the storage of list.
template <typename List, typename T>
bool Inside(const List& list, const T* p) {
  // The range is half open, so an empty list contains nothing and the one-past-the-end pointer
  // counts as outside.
  return p >= list.data() && p < list.data() + list.size();
}

// The module attached as the only add-on: its handlers are the registered ones.
class PipelineLayoutRegistry : public ::testing::Test {
 protected:
  // Runs once, before the suite's first test. Nothing detaches the module between tests, so
  // records left by one test are still present in the next.
  static void SetUpTestSuite() { pl::Attach(1); }
  // Starts the log afresh, so Errors() reports what the current test caused.
  void SetUp() override { fake_host::Reset(); }
  void Init(host::pipeline_layout layout, const std::vector<host::pipeline_layout_param>& params) {
    // The device is null for layouts made through this helper. Initialising a handle twice this
    // way therefore counts as the same device and refreshes the record instead of starting a new
    // one.
    pl::OnInitPipelineLayout(nullptr, static_cast<std::uint32_t>(params.size()), params.data(), layout);
  }
  std::vector<std::string> Errors() const {
    std::vector<std::string> errors;
    for (const auto& line : fake_host::Log()) {
      // Level 1 marks errors; the attach message, for comparison, is logged at level 3.
      if (line.level == 1) errors.push_back(line.text);
    }
    return errors;
  }
};

TEST(PipelineLayoutAttach, ClaimsItsThreeEventsOnceAndReleasesThem) {
  // Detaches first, in case a suite that ran earlier left the module attached. The reset comes
  // second so that this detach does not show up in the log or the call count.
  pl::Attach(0);
  fake_host::Reset();
  pl::Attach(1);
  pl::Attach(2);  // thread notifications change nothing
  EXPECT_EQ(fake_host::Log().front().text, "PipelineLayoutUtil attached.");
  EXPECT_EQ(fake_host::Log().front().level, 3);
  // The host is given the Guarded wrapper's address, not the handler's own, so the wrapper's
  // instantiation is what has to be looked up.
  EXPECT_EQ(fake_host::CountRegistered(29, reinterpret_cast<void*>(utils::boundary::Guarded<&pl::OnInitPipelineLayout>)), 1);
  EXPECT_EQ(fake_host::CountRegistered(31, reinterpret_cast<void*>(utils::boundary::Guarded<&pl::OnDestroyPipelineLayout>)), 1);
  EXPECT_EQ(fake_host::CountRegistered(1, reinterpret_cast<void*>(utils::boundary::Guarded<&pl::OnDestroyDevice>)), 1);
  EXPECT_EQ(fake_host::Registered().size(), 3u);
  pl::Attach(1);  // attached already
  EXPECT_EQ(fake_host::Registered().size(), 3u);
  pl::Attach(0);
  EXPECT_TRUE(fake_host::Registered().empty());
  // Three registrations plus three removals make six, so neither Attach(2) nor the repeated
  // Attach(1) reached the host.
  EXPECT_EQ(fake_host::Calls().size(), 6u);
}

TEST_F(PipelineLayoutRegistry, ALayoutWithoutRangesGetsEmptyLists) {
  std::vector<host::descriptor_range> none;
  Init({0x10}, {Constants(13, 4), Table(pipeline_layout_param_type::descriptor_table, none)});
  const pl::PipelineLayoutData* data = pl::GetPipelineLayout({0x10});
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->layout.handle, 0x10u);
  ASSERT_EQ(data->params.size(), 2u);
  EXPECT_EQ(data->params[0].push_constants.dx_register_index, 13u);
  EXPECT_EQ(data->params[0].push_constants.count, 4u);
  // The three lists run parallel to params, so even the push constants at index 0 have an entry,
  // which is empty.
  ASSERT_EQ(data->table_ranges.size(), 2u);
  ASSERT_EQ(data->static_samplers.size(), 2u);
  ASSERT_EQ(data->ranges_with_samplers.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(data->table_ranges[i].empty());
    EXPECT_TRUE(data->static_samplers[i].empty());
    EXPECT_TRUE(data->ranges_with_samplers[i].empty());
  }
  EXPECT_EQ(data->params[1].descriptor_table.ranges, nullptr);
  // -1 means not set; 0 could not serve, since it is the index of the first parameter.
  EXPECT_EQ(data->injection_index, -1);
  EXPECT_EQ(data->cbv_index, -1);
  EXPECT_EQ(data->injection_offset, 0u);
  EXPECT_EQ(data->replacement_layout.handle, 0u);
  EXPECT_EQ(data->injection_layout.handle, 0u);
  EXPECT_TRUE(data->view_locations.empty());
  EXPECT_TRUE(Errors().empty());
}

TEST_F(PipelineLayoutRegistry, RangesAreCopiedIntoTheRecord) {
  for (auto type : {pipeline_layout_param_type::descriptor_table, pipeline_layout_param_type::push_descriptors_with_ranges}) {
    SCOPED_TRACE(static_cast<int>(type));
    std::vector<host::descriptor_range> ranges(3);
    for (std::uint32_t i = 0; i < 3; ++i) {
      ranges[i].binding = i;
      ranges[i].dx_register_index = 10 + i;
      // The counts become 1, 2 and unbounded, and the registers 10, 11 and 12, which makes the
      // entries distinguishable after the copy.
      ranges[i].count = i == 2 ? kUnbounded : i + 1;
      ranges[i].type = host::descriptor_type::texture_shader_resource_view;
    }
    // Adding the type gives the second pass a handle of its own; with a shared one it would
    // refresh the first pass's record.
    const host::pipeline_layout layout{0x20 + static_cast<std::uint64_t>(type)};
    Init(layout, {Constants(0, 1), Table(type, ranges)});
    // Assigning the same number of elements overwrites the storage in place. A record still
    // pointing at it would read default values instead of register 11.
    ranges.assign(3, host::descriptor_range{});  // the game's copy goes away
    const pl::PipelineLayoutData* data = pl::GetPipelineLayout(layout);
    ASSERT_NE(data, nullptr);
    const auto& table = data->params[1].descriptor_table;
    ASSERT_EQ(table.count, 3u);
    // The recorded parameter must point at the record's own copy, not at the array handed to the
    // handler.
    EXPECT_EQ(table.ranges, data->table_ranges[1].data());
    EXPECT_EQ(data->table_ranges[1][1].dx_register_index, 11u);
    EXPECT_EQ(data->table_ranges[1][2].count, kUnbounded);
  }
}

TEST_F(PipelineLayoutRegistry, StaticSamplersAreCopiedInRangeOrder) {
  const host::sampler_desc first[] = {Sampler(1), Sampler(2)};
  const host::sampler_desc second[] = {Sampler(3)};
  const host::sampler_desc unbounded[] = {Sampler(9)};
  // Range 0 contributes samplers 0 and 1, ranges 1 and 2 contribute none, and range 3 contributes
  // sampler 2, so the flat list ends with three entries although there are four ranges.
  std::vector<host::descriptor_range_with_static_samplers> ranges = {
      SamplerRange(0, 2, first),
      SamplerRange(1, 4, nullptr),          // no samplers
      SamplerRange(2, kUnbounded, unbounded),  // unbounded: samplers not copied
      SamplerRange(3, 1, second),
  };
  for (auto type : {pipeline_layout_param_type::descriptor_table_with_static_samplers,
                    pipeline_layout_param_type::push_descriptors_with_static_samplers}) {
    SCOPED_TRACE(static_cast<int>(type));
    const host::pipeline_layout layout{0x30 + static_cast<std::uint64_t>(type)};
    Init(layout, {SamplerTable(type, ranges), Constants(1, 2)});
    const pl::PipelineLayoutData* data = pl::GetPipelineLayout(layout);
    ASSERT_NE(data, nullptr);
    const auto& copied = data->ranges_with_samplers[0];
    const auto& samplers = data->static_samplers[0];
    EXPECT_EQ(data->params[0].descriptor_table_with_static_samplers.ranges, copied.data());
    ASSERT_EQ(copied.size(), 4u);
    ASSERT_EQ(samplers.size(), 3u);
    EXPECT_EQ(samplers[0].mip_lod_bias, 1);
    EXPECT_EQ(samplers[1].mip_lod_bias, 2);
    EXPECT_EQ(samplers[2].mip_lod_bias, 3);
    // The copied ranges point into the finished sampler list, so a list that moved its storage
    // after a pointer was taken would fail here.
    EXPECT_EQ(copied[0].static_samplers, &samplers[0]);
    EXPECT_EQ(copied[1].static_samplers, nullptr);
    // An unbounded count does not say how many samplers could be read, so the pointer is dropped
    // while the count itself is kept.
    EXPECT_EQ(copied[2].static_samplers, nullptr);
    EXPECT_EQ(copied[2].count, kUnbounded);
    EXPECT_EQ(copied[3].static_samplers, &samplers[2]);
    EXPECT_TRUE(data->table_ranges[0].empty());
  }
}

TEST_F(PipelineLayoutRegistry, PushDescriptorsWithoutStaticSamplersGetNullPointers) {
  std::vector<host::descriptor_range_with_static_samplers> ranges = {SamplerRange(0, 1, nullptr),
                                                                     SamplerRange(1, 2, nullptr)};
  Init({0x40}, {SamplerTable(pipeline_layout_param_type::push_descriptors_with_static_samplers, ranges)});
  const pl::PipelineLayoutData* data = pl::GetPipelineLayout({0x40});
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->static_samplers[0].empty());
  ASSERT_EQ(data->ranges_with_samplers[0].size(), 2u);
  // The ranges themselves are still copied; what stays null is the sampler pointer, rather than
  // pointing at the start of an empty list.
  for (const auto& r : data->ranges_with_samplers[0]) EXPECT_EQ(r.static_samplers, nullptr);
  EXPECT_TRUE(Inside(data->ranges_with_samplers[0], data->params[0].descriptor_table_with_static_samplers.ranges));
}

TEST_F(PipelineLayoutRegistry, UnknownLayoutsAreLoggedWithSixteenHexDigits) {
  EXPECT_EQ(pl::GetPipelineLayout({0xdeadbeef}), nullptr);
  EXPECT_FALSE(pl::UpdatePipelineLayoutData({0xABC0000000000001}, [](pl::PipelineLayoutData&) {}));
  // Handles are padded to sixteen digits and printed in lower case, so 0xdeadbeef gains eight
  // leading zeros. The function name in the text tells a failed lookup from a failed update.
  EXPECT_EQ(Errors(), (std::vector<std::string>{
                          "utils::pipeline_layout::GetPipelineLayout(Pipeline layout not found: 0x00000000deadbeef)",
                          "utils::pipeline_layout::UpdatePipelineLayoutData(Pipeline layout not found: 0xabc0000000000001)",
                      }));
}

TEST_F(PipelineLayoutRegistry, ARecordedLayoutKeepsItsFactsAcrossARefresh) {
  Init({0x50}, {Constants(0, 1)});
  // The callback sets facts that cannot be derived from the parameters, which is why a later
  // refresh has to leave them alone.
  EXPECT_TRUE(pl::UpdatePipelineLayoutData({0x50}, [](pl::PipelineLayoutData& data) {
    data.injection_layout = {0x51};
    data.injection_index = 1;
    data.cbv_index = 13;
    data.injection_offset = 4;
    data.reserved = 7;
  }));
  const pl::PipelineLayoutData* before = pl::GetPipelineLayout({0x50});
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->reserved, 0) << "written 0 at every update of the facts";
  // The refresh rebuilds what follows from the parameters, here growing from one to two, and keeps
  // the facts set above.
  Init({0x50}, {Constants(0, 1), Constants(13, 13)});
  const pl::PipelineLayoutData* after = pl::GetPipelineLayout({0x50});
  // Callers may hold the pointer across a refresh. It also means that before now shows the
  // refreshed contents.
  EXPECT_EQ(after, before) << "same node";
  EXPECT_EQ(after->params.size(), 2u);
  EXPECT_EQ(after->table_ranges.size(), 2u);
  EXPECT_EQ(after->injection_index, 1);
  EXPECT_EQ(after->cbv_index, 13);
  EXPECT_EQ(after->injection_layout.handle, 0x51u);
}

TEST_F(PipelineLayoutRegistry, AHandleRecordedAgainAfterDestructionGetsFreshFacts) {
  Init({0x60}, {Constants(0, 1)});
  pl::UpdatePipelineLayoutData({0x60}, [](pl::PipelineLayoutData& data) {
    data.injection_index = 2;
    data.cbv_index = 13;
    data.injection_offset = 8;
    data.view_locations.try_emplace({2, 0, 50}, pl::ViewLocation{3, 1});
  });
  // Destruction removes the record with its facts. Without it, the Init below would be a refresh
  // and would keep index 2.
  pl::OnDestroyPipelineLayout(nullptr, {0x60});
  pl::OnDestroyPipelineLayout(nullptr, {0x60});  // unknown now: nothing happens
  fake_host::Reset();
  EXPECT_EQ(pl::GetPipelineLayout({0x60}), nullptr);
  EXPECT_EQ(Errors().size(), 1u);
  Init({0x60}, {Constants(0, 1)});
  const pl::PipelineLayoutData* data = pl::GetPipelineLayout({0x60});
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->injection_index, -1);
  EXPECT_EQ(data->cbv_index, -1);
  EXPECT_EQ(data->injection_offset, 0u);
  EXPECT_TRUE(data->view_locations.empty());
}

TEST_F(PipelineLayoutRegistry, AWrongCountWithoutParametersRecordsAnEmptyDescription) {
  // The count cannot be believed when the parameter pointer is null; looping up to it would read
  // through null. A record is still made, so later lookups of the handle succeed.
  pl::OnInitPipelineLayout(nullptr, 0xffffffff, nullptr, {0x80});
  const pl::PipelineLayoutData* data = pl::GetPipelineLayout({0x80});
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->params.empty());
  EXPECT_TRUE(data->table_ranges.empty());
}

TEST_F(PipelineLayoutRegistry, NullLayoutsAreIgnored) {
  Init({0}, {Constants(0, 1)});
  // Asks the store directly, because GetPipelineLayout would log an error for a missing handle.
  EXPECT_FALSE(pl::Store()->contains({0}));
}

TEST_F(PipelineLayoutRegistry, ViewLocationsLiveOnTheProcessHeapAndCopy) {
  Init({0x70}, {Constants(0, 1)});
  pl::UpdatePipelineLayoutData({0x70}, [](pl::PipelineLayoutData& data) {
    // The keys differ in their second part alone, and the value repeats it, so a lookup that
    // ignored that part would return the wrong offset.
    for (std::uint32_t r = 0; r < 20; ++r) data.view_locations.try_emplace({2, r, 50}, pl::ViewLocation{1, r});
  });
  const pl::PipelineLayoutData* data = pl::GetPipelineLayout({0x70});
  pl::ViewLocations copy = data->view_locations;
  ASSERT_EQ(copy.size(), 20u);
  EXPECT_EQ(copy.find({2, 7, 50})->value.binding_offset, 7u);
  EXPECT_EQ(copy.find({3, 7, 50}), nullptr);
}

// A device destroyed while its layouts live takes their records along; a
// layout of another device that gets one of their handles is a new layout,
// whichever handler records it first.
TEST_F(PipelineLayoutRegistry, RecordsGoWithTheirDeviceAndAReusedHandleStartsOver) {
  // Made-up addresses serve as device identities; the record keeps the address as its tag, as the
  // check for 0x8000 below shows.
  auto* old_device = reinterpret_cast<host::device*>(std::uintptr_t{0x7000});
  auto* new_device = reinterpret_cast<host::device*>(std::uintptr_t{0x8000});
  const auto extend = [](pl::PipelineLayoutData& data) {
    data.replacement_layout = data.layout;
    data.injection_layout = data.layout;
    data.injection_index = 20;
    data.cbv_index = 13;
  };
  // Twenty-one parameters make index 20 the last valid one. The new device's layouts have a single
  // parameter, so a leftover index 20 would point far past their list.
  const std::vector<host::pipeline_layout_param> twenty(21, Constants(0, 1));
  // 0x70 and 0x71 are later reused by the new device, one for either order of handlers, while 0x72
  // stays with the old one.
  for (const std::uint64_t handle : {0x70, 0x71, 0x72}) {
    pl::OnInitPipelineLayout(old_device, static_cast<std::uint32_t>(twenty.size()), twenty.data(), {handle});
    pl::UpdatePipelineLayoutData({handle}, extend);
  }
  const std::vector<host::pipeline_layout_param> one = {Constants(0, 1)};
  // The registry's handler first.
  pl::OnInitPipelineLayout(new_device, 1, one.data(), {0x70});
  // A module's own handler first: its update is all the new record has.
  pl::RecordAndUpdatePipelineLayoutData(new_device, {0x71}, 1, one.data(),
                                        [](pl::PipelineLayoutData& data) { data.injection_offset = 4; });
  // The record already carries the new device's tag, so this call is a refresh and must keep the
  // offset of 4 written just before.
  pl::OnInitPipelineLayout(new_device, 1, one.data(), {0x71});
  for (const std::uint64_t handle : {0x70, 0x71}) {
    const pl::PipelineLayoutData* data = pl::GetPipelineLayout({handle});
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->params.size(), 1u);
    EXPECT_EQ(data->injection_index, -1);
    EXPECT_EQ(data->cbv_index, -1);
    EXPECT_FALSE(data->replacement_layout);
    EXPECT_EQ(pl::DeviceTagOf(*data), 0x8000u);
  }
  EXPECT_EQ(pl::GetPipelineLayout({0x71})->injection_offset, 4u);

  // The same device again is the same layout: its facts stay.
  pl::OnInitPipelineLayout(old_device, static_cast<std::uint32_t>(twenty.size()), twenty.data(), {0x72});
  EXPECT_EQ(pl::GetPipelineLayout({0x72})->injection_index, 20);

  // Removes records by device tag, not by who used a handle first: 0x72 goes, while 0x70 stays
  // because it was recorded again for the new device.
  pl::OnDestroyDevice(old_device);
  fake_host::Reset();
  EXPECT_EQ(pl::GetPipelineLayout({0x72}), nullptr);
  EXPECT_NE(pl::GetPipelineLayout({0x70}), nullptr);
  pl::OnDestroyDevice(new_device);
  EXPECT_EQ(pl::GetPipelineLayout({0x70}), nullptr);
  EXPECT_EQ(pl::GetPipelineLayout({0x71}), nullptr);
}

}  // namespace
