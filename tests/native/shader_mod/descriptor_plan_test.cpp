/*
 * Checks the arithmetic that turns a list of shader bindings into descriptor ranges, layout
 * parameters, constant buffer slots and grouped descriptor writes. Build fills a Description whose
 * parameters point into its own range lists, and Locations walks that Description to name the
 * place of each descriptor. Direct3D packs the bindings into one parameter, while Vulkan gets one
 * descriptor set per register space, so most rules are tested once per style. Everything runs on
 * plain data.
 */
#include "mods/descriptor_plan.hpp"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using namespace mods::descriptor_plan;
using host::descriptor_type;
using host::device_api;
using Type = host::pipeline_layout_param_type;

// These are the raw numbers BindingKey carries as its type. Build turns 2 into
// texture_shader_resource_view and 6 into constant_buffer, so they have to agree with the
// descriptor_type values.
constexpr std::uint32_t kSrv = 2, kUav = 3, kBufferUav = 5, kCbv = 6;

TEST(DescriptorDescription, NoBindingsNoDescription) {
  for (device_api api : {device_api::d3d12, device_api::vulkan}) {
    Description d;
    EXPECT_FALSE(Build(api, {}, d).has_value());
    EXPECT_TRUE(d.ranges.empty());
    EXPECT_TRUE(d.params.empty());
  }
}

TEST(DescriptorDescription, D3DMergesOneRangePerTypeAndSpace) {
  // Registers 2 and 5 become one range from 2 with 5 - 2 + 1 = 4 descriptors, so the unused
  // registers 3 and 4 are covered as well.
  const std::vector<BindingKey> same{{kSrv, 2, 0}, {kSrv, 5, 0}};
  Description d;
  Build(device_api::d3d12, same, d);
  ASSERT_EQ(d.ranges.size(), 1u);
  ASSERT_EQ(d.ranges[0].size(), 1u);
  EXPECT_EQ(d.ranges[0][0].dx_register_index, 2u);
  EXPECT_EQ(d.ranges[0][0].count, 4u);
  ASSERT_EQ(d.params.size(), 1u);
  // One range fits the plain push_descriptors form; the mixed case below needs the form with a
  // range list.
  EXPECT_EQ(d.params[0].type, Type::push_descriptors);
  EXPECT_EQ(d.params[0].push_descriptors.dx_register_index, 2u);
  EXPECT_EQ(d.params[0].push_descriptors.count, 4u);
  EXPECT_EQ(d.params[0].push_descriptors.visibility, host::shader_stage::all);

  // Several ranges: sorted by type, space and register, consecutive bindings.
  const std::vector<BindingKey> mixed{{kCbv, 13, 50}, {kSrv, 1, 0}, {kSrv, 0, 0}, {kSrv, 4, 1}};
  Description m;
  Build(device_api::d3d11, mixed, m);
  ASSERT_EQ(m.params.size(), 1u);
  EXPECT_EQ(m.params[0].type, Type::push_descriptors_with_ranges);
  // The parameter borrows the Description's storage, so the Description must outlive it and its
  // range lists must not be reallocated.
  ASSERT_EQ(m.params[0].descriptor_table.ranges, m.ranges[0].data());
  const auto& r = m.ranges[0];
  ASSERT_EQ(r.size(), 3u);
  struct Expected {
    descriptor_type type;
    std::uint32_t reg, space, count, binding;
  };
  // Registers 0 and 1 of space 0 merge into a count of 2. Each binding starts where the previous
  // range ended: 0, then 0 + 2 = 2, then 2 + 1 = 3.
  const Expected expected[] = {
      {descriptor_type::texture_shader_resource_view, 0, 0, 2, 0},
      {descriptor_type::texture_shader_resource_view, 4, 1, 1, 2},
      {descriptor_type::constant_buffer, 13, 50, 1, 3},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r[i].type, expected[i].type);
    EXPECT_EQ(r[i].dx_register_index, expected[i].reg);
    EXPECT_EQ(r[i].dx_register_space, expected[i].space);
    EXPECT_EQ(r[i].count, expected[i].count);
    EXPECT_EQ(r[i].binding, expected[i].binding);
  }
}

TEST(DescriptorDescription, VulkanSetsBySpace) {
  const std::vector<BindingKey> bindings{{kSrv, 1, 2}, {kCbv, 0, 2}, {kSrv, 1, 2}, {kUav, 3, 0}};
  Description d;
  EXPECT_FALSE(Build(device_api::vulkan, bindings, d).has_value());
  // The highest space used is 2, so there are three sets. Unused space 1 keeps an empty one,
  // because a parameter's index has to equal its space.
  ASSERT_EQ(d.ranges.size(), 3u);
  ASSERT_EQ(d.params.size(), 3u);
  EXPECT_EQ(d.ranges[0].size(), 1u);
  EXPECT_TRUE(d.ranges[1].empty());
  EXPECT_EQ(d.params[1].descriptor_table.count, 0u);
  EXPECT_EQ(d.params[1].descriptor_table.ranges, nullptr);
  ASSERT_EQ(d.ranges[2].size(), 2u) << "the repeated binding adds nothing";
  EXPECT_EQ(d.ranges[2][0].binding, 0u);
  // Slot 0 comes first although it was listed after slot 1: ranges in a set are sorted by binding.
  EXPECT_EQ(d.ranges[2][0].type, descriptor_type::constant_buffer);
  EXPECT_EQ(d.ranges[2][1].binding, 1u);
  for (const auto& p : d.params) EXPECT_EQ(p.type, Type::descriptor_table);
  EXPECT_EQ(d.params[2].descriptor_table.ranges, d.ranges[2].data());
}

TEST(DescriptorDescription, VulkanConflictEmptiesTheDescription) {
  // Slot 0 of space 1 is asked for with two types, and a Vulkan binding has a single type. The
  // same slot in space 0 is another set and no conflict.
  const std::vector<BindingKey> bindings{{kSrv, 0, 0}, {kSrv, 0, 1}, {kCbv, 0, 1}};
  Description d;
  const auto conflict = Build(device_api::vulkan, bindings, d);
  ASSERT_TRUE(conflict.has_value());
  EXPECT_EQ(conflict->space, 1u);
  EXPECT_EQ(conflict->slot, 0u);
  // Set 0 alone would have been valid, but a conflict leaves no partial result to use by mistake.
  EXPECT_TRUE(d.ranges.empty());
  EXPECT_TRUE(d.params.empty());
}

TEST(ConstantSlots, AlignedTo256BackToBack) {
  struct Case {
    const char* name;
    std::vector<std::size_t> counts;
    std::vector<Slot> slots;
    std::uint64_t total;
  };
  // A value takes 4 bytes: 13 values are 52 bytes and take 256, while 70 values are 280 bytes and
  // take 512. 64 values fill 256 exactly, and one more moves to 512.
  const Case cases[] = {
      {"13 and 70 values", {13, 70}, {{0, 256}, {256, 512}}, 768},
      {"no values get no slot", {0, 64, 0, 65}, {{0, 0}, {0, 256}, {0, 0}, {256, 512}}, 768},
      {"none", {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting at 1 shows that the total is written even for an empty list, where it must become
    // 0.
    std::uint64_t total = 1;
    const auto slots = LayOutSlots(c.counts, &total);
    ASSERT_EQ(slots.size(), c.slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
      EXPECT_EQ(slots[i].offset, c.slots[i].offset);
      EXPECT_EQ(slots[i].size, c.slots[i].size);
    }
    EXPECT_EQ(total, c.total);
  }
}

TEST(Locations, EveryInjectedDescriptor) {
  Description d;
  // Registers 2 and 4 merge into 2..4, so register 3 gets a location although no binding named it:
  // three textures and one constant buffer make four.
  Build(device_api::d3d12, std::vector<BindingKey>{{kSrv, 2, 0}, {kSrv, 4, 0}, {kCbv, 1, 0}}, d);
  const auto at = Locations(device_api::d3d12, d, 7);
  ASSERT_EQ(at.size(), 4u);
  EXPECT_EQ(at[0].dx_register_index, 2u);
  EXPECT_EQ(at[2].dx_register_index, 4u);
  EXPECT_EQ(at[2].binding_offset, 2u);
  EXPECT_EQ(at[3].type, kCbv);
  EXPECT_EQ(at[3].binding_offset, 3u);
  for (const auto& l : at) EXPECT_EQ(l.param_index, 7u);
  // On Direct3D an index of -1 means there is no parameter to point at. Vulkan below takes the
  // index from the set instead and ignores the -1.
  EXPECT_TRUE(Locations(device_api::d3d12, d, -1).empty());

  Description v;
  Build(device_api::vulkan, std::vector<BindingKey>{{kSrv, 3, 1}}, v);
  const auto in_sets = Locations(device_api::vulkan, v, -1);
  ASSERT_EQ(in_sets.size(), 1u);
  // Space 1 and slot 3 come back as set 1 and binding 3; the empty set 0 adds no location.
  EXPECT_EQ(in_sets[0].param_index, 1u);
  EXPECT_EQ(in_sets[0].binding_offset, 3u);
}

TEST(GroupWrites, ConsecutiveBindingsOfOneParameterAndType) {
  struct Case {
    const char* name;
    std::vector<Write> writes;
    std::vector<std::size_t> group_sizes;
  };
  const Case cases[] = {
      {"bindings 0 and 1: one write", {{3, 0, kSrv, 0}, {3, 1, kSrv, 1}}, {2}},
      {"bindings 0 and 2: two writes", {{3, 0, kSrv, 0}, {3, 2, kSrv, 1}}, {1, 1}},
      {"out of order, sorted first", {{3, 2, kSrv, 0}, {3, 0, kSrv, 1}, {3, 1, kSrv, 2}}, {3}},
      {"another type breaks the group", {{3, 0, kSrv, 0}, {3, 1, kBufferUav, 1}}, {1, 1}},
      {"another parameter breaks the group", {{3, 0, kSrv, 0}, {4, 1, kSrv, 1}}, {1, 1}},
  };
  // Shared by the cases, so GroupWrites has to replace the old groups, not append to them.
  std::vector<Group> groups;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // GroupWrites sorts the list in place, so it gets a copy of the constant case.
    std::vector<Write> writes = c.writes;
    GroupWrites(writes, groups);
    ASSERT_EQ(groups.size(), c.group_sizes.size());
    for (std::size_t i = 0; i < groups.size(); ++i) EXPECT_EQ(groups[i].count, c.group_sizes[i]);
    for (std::size_t i = 1; i < writes.size(); ++i) {
      // Type ranks before binding, so writes of one type sit side by side and a group can be a
      // plain run of neighbours.
      EXPECT_LE(std::tuple(writes[i - 1].param_index, writes[i - 1].type, writes[i - 1].binding),
                std::tuple(writes[i].param_index, writes[i].type, writes[i].binding));
    }
  }
}

}  // namespace
