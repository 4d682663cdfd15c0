/*
 * Drives the descriptor-table store by calling its functions and event handlers directly, with a
 * fake device that counts allocations and records frees. One group of tests covers the tables
 * cached per layout and set, the other the mirror that follows descriptor writes and copies into
 * heap slots. The store is shared by all of them and keeps its entries when a test ends, so the
 * tests use separate layout values. The mirror is created by OnInitDevice, but handlers write to
 * it only while track_descriptors is on.
 */
#include "utils/boundary.hpp"
#include "utils/descriptor_table/descriptor_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "fake_device.hpp"
#include "tests/support/fake_host.hpp"

namespace {

namespace dt = utils::descriptor_table;
using Device = fake::TableDevice;
using Tables = std::vector<host::descriptor_table>;

// The key layout and the layout used for allocation are separate arguments; the fixed 0xa110c
// shows that caching depends on the key alone. A failed request is reported, but the test goes on
// with whatever table holds, zero if nothing was written.
host::descriptor_table Get(Device& device, host::pipeline_layout key, std::uint32_t set) {
  host::descriptor_table table{};
  EXPECT_TRUE(dt::GetOrAllocateDescriptorTable(&device, key, {0xa110c}, set, &table));
  return table;
}

class DescriptorTables : public ::testing::Test {
 protected:
  // Runs once per suite, before its first test. DescriptorMirror inherits it, so it runs again for
  // that suite.
  static void SetUpTestSuite() { dt::Attach(1); }
  void SetUp() override { fake_host::Reset(); }
};

TEST(DescriptorTableAttach, ClaimsDeviceAndLayoutEventsButNotTheMirrorEvents) {
  // Detaches first, because another suite may have left the store attached, then resets the host
  // so that the log and the registrations start with the Attach below.
  dt::Attach(0);
  fake_host::Reset();
  dt::Attach(1);
  EXPECT_EQ(fake_host::Log().front().text, "DescriptorTableUtil attached.");
  // Handlers are registered through their Guarded wrapper, so the lookup must use the wrapper's
  // address and not that of the plain function.
  EXPECT_EQ(fake_host::CountRegistered(0, reinterpret_cast<void*>(utils::boundary::Guarded<&dt::OnInitDevice>)), 1);
  EXPECT_EQ(fake_host::CountRegistered(1, reinterpret_cast<void*>(utils::boundary::Guarded<&dt::OnDestroyDevice>)), 1);
  EXPECT_EQ(fake_host::CountRegistered(31, reinterpret_cast<void*>(utils::boundary::Guarded<&dt::OnDestroyPipelineLayout>)), 1);
  EXPECT_EQ(fake_host::Registered().size(), 3u) << "update and copy are only offered";
  EXPECT_FALSE(dt::Store()->track_descriptors);
  dt::Attach(0);
  EXPECT_TRUE(fake_host::Registered().empty());
}

TEST_F(DescriptorTables, ATableIsAllocatedOncePerLayoutAndSet) {
  Device device;
  // Set 2 comes before set 0, so a layout's sets need not be requested in order.
  const host::descriptor_table set2 = Get(device, {0x100}, 2);
  EXPECT_EQ(Get(device, {0x100}, 2), set2);
  const host::descriptor_table set0 = Get(device, {0x100}, 0);
  EXPECT_NE(set0, set2);
  EXPECT_NE(Get(device, {0x101}, 2), set2) << "cached per key layout";
  // Four requests, three allocations: the repeated one for set 2 was answered from the cache.
  EXPECT_EQ(device.allocations, 3);
  EXPECT_TRUE(device.Freed().empty());
}

TEST_F(DescriptorTables, RequestsThatCannotBeServedFail) {
  Device device;
  host::descriptor_table table{};
  struct Case {
    const char* name;
    host::device* device;
    host::pipeline_layout key, from;
    host::descriptor_table* out;
  } cases[] = {
      {"no device", nullptr, {1}, {2}, &table},
      {"no key layout", &device, {0}, {2}, &table},
      {"no allocation layout", &device, {1}, {0}, &table},
      {"no output", &device, {1}, {2}, nullptr},
  };
  // Each case breaks one argument and leaves the rest valid, so a failure points at a single
  // check.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(dt::GetOrAllocateDescriptorTable(c.device, c.key, c.from, 0, c.out));
  }
  device.fail_allocation = true;
  EXPECT_FALSE(dt::GetOrAllocateDescriptorTable(&device, {0x200}, {0x201}, 0, &table));
  EXPECT_FALSE(dt::Store()->layout_tables.contains({0x200})) << "nothing cached on failure";
  // The fake counts only allocations that succeed, so 0 also shows that the four bad requests were
  // rejected without allocating a table.
  EXPECT_EQ(device.allocations, 0);
}

TEST_F(DescriptorTables, TwoThreadsRacingForOneSetEndWithOneTable) {
  Device device;
  // Neither allocation returns until both threads have arrived, which forces both past the cache
  // lookup before either has stored a table. The store must therefore not hold its lock while it
  // allocates, or the second thread would never arrive and the test would hang.
  test_support::SpinBarrier both_allocated(2);
  device.allocation_barrier = &both_allocated;  // both miss the cache, both allocate
  host::descriptor_table got[2] = {};
  std::thread first([&] { got[0] = Get(device, {0x300}, 1); });
  std::thread second([&] { got[1] = Get(device, {0x300}, 1); });
  first.join();
  second.join();
  EXPECT_EQ(device.allocations, 2);
  EXPECT_EQ(got[0], got[1]);
  const Tables freed = device.Freed();
  ASSERT_EQ(freed.size(), 1u);
  EXPECT_NE(freed[0], got[0]) << "the loser frees its own table";
  // The barrier waits for two threads. Without this, a wrong extra allocation below would hang
  // instead of failing.
  device.allocation_barrier = nullptr;
  EXPECT_EQ(Get(device, {0x300}, 1), got[0]);
}

TEST_F(DescriptorTables, DestroyingALayoutFreesItsTablesOnce) {
  Device device;
  // A braced list is evaluated left to right, so set 0 is allocated first and the order matches
  // the free call compared below. The empty sets 1 and 2 must not show up there as null tables.
  const Tables tables = {Get(device, {0x400}, 0), Get(device, {0x400}, 3)};  // sets 1 and 2 stay empty
  const host::descriptor_table other = Get(device, {0x401}, 0);
  dt::OnDestroyPipelineLayout(&device, {0x400});
  // Neither the repeated destruction nor the null layout may add a free call.
  dt::OnDestroyPipelineLayout(&device, {0x400});
  dt::OnDestroyPipelineLayout(&device, {0});
  ASSERT_EQ(device.free_calls.size(), 1u) << "one call for all of the layout's tables";
  EXPECT_EQ(device.free_calls[0], tables);
  EXPECT_EQ(Get(device, {0x401}, 0), other);
  EXPECT_NE(Get(device, {0x400}, 0), tables[0]) << "a fresh table after destruction";
}

TEST_F(DescriptorTables, DestroyingADeviceFreesTheTablesOfItsLayoutsOnce) {
  Device device, other_device;
  dt::OnInitDevice(&device);
  ASSERT_NE(dt::MirrorOf(&device), nullptr);
  Tables mine;
  // 64 layouts with one table each. The fake hands out rising handles, so this list is already
  // sorted.
  for (std::uint64_t layout = 0x500; layout < 0x540; ++layout) mine.push_back(Get(device, {layout}, 0));
  // Both devices start numbering at the same handle, so this table has the same value as the first
  // one in mine. Telling them apart takes the device, not just the handle.
  const host::descriptor_table theirs = Get(other_device, {0x600}, 0);
  dt::OnDestroyDevice(&device);
  Tables freed = device.Freed();
  // The order in which the layouts are visited on destruction is not part of the contract, so only
  // the set of handles is compared.
  std::sort(freed.begin(), freed.end(), [](auto a, auto b) { return a.handle < b.handle; });
  EXPECT_EQ(freed, mine);
  EXPECT_EQ(dt::MirrorOf(&device), nullptr);
  // The device must not keep a pointer to the mirror that was just destroyed.
  EXPECT_EQ(device.get_private_data(dt::kMirrorKey), 0u);
  // The layouts' later destruction finds nothing more to free.
  for (std::uint64_t layout = 0x500; layout < 0x540; ++layout) dt::OnDestroyPipelineLayout(&device, {layout});
  EXPECT_EQ(device.Freed().size(), mine.size());
  EXPECT_TRUE(other_device.Freed().empty());
  EXPECT_EQ(Get(other_device, {0x600}, 0), theirs);
  dt::OnDestroyDevice(&other_device);  // no mirror: only the tables go
  EXPECT_EQ(other_device.Freed(), Tables{theirs});
}

// The mirror, with the store's switch on as another module would set it.
class DescriptorMirror : public DescriptorTables {
 protected:
  void SetUp() override {
    DescriptorTables::SetUp();
    dt::Store()->track_descriptors = true;
    dt::OnInitDevice(&device);
  }
  // The store outlives the fixture, so the switch has to go back off for the tests that expect it
  // that way.
  void TearDown() override {
    dt::OnDestroyDevice(&device);
    dt::Store()->track_descriptors = false;
  }
  // Null means that nothing was mirrored for the heap. The device itself must have a mirror, as
  // that is not checked here.
  const utils::heap_list<dt::DescriptorSlot>* Slots(std::uint32_t heap) {
    const auto* e = dt::MirrorOf(&device)->heaps.find({heap});
    return e == nullptr ? nullptr : &e->value;
  }
  Device device;
};

TEST_F(DescriptorMirror, UpdatesWriteTheDescriptorsIntoTheirHeapSlots) {
  const host::resource_view views[] = {{0x71}, {0x72}};
  // Only the view 0x73 of the pair reaches the slot; the sampler 0x5a is not kept.
  const host::sampler_with_resource_view pairs[] = {{{0x5a}, {0x73}}};
  const host::buffer_range buffers[] = {{{0xb0}, 16, 256}};
  const host::sampler samplers[] = {{0x5b}};
  // Heap 4; slot = low half of the table + binding * 10 + array offset.
  const host::descriptor_table_update updates[] = {
      {Device::Table(4, 0), 0, 1, 2, host::descriptor_type::texture_shader_resource_view, views},
      {Device::Table(4, 0), 1, 0, 1, host::descriptor_type::sampler_with_resource_view, pairs},
      {Device::Table(4, 0), 2, 0, 1, host::descriptor_type::constant_buffer, buffers},
      {Device::Table(4, 0), 3, 0, 1, host::descriptor_type::sampler, samplers},
  };
  EXPECT_FALSE(dt::OnUpdateDescriptorTables(&device, 4, updates));
  const auto* slots = Slots(4);
  ASSERT_NE(slots, nullptr);
  // The highest slot written is 30, from binding 3 * 10 + offset 0, and the list grows just far
  // enough to hold it.
  ASSERT_EQ(slots->size(), 31u);
  // A written sampler leaves only its type and no handle, so slot 30 reads the same as slot 0,
  // which was never written.
  struct Expect {
    std::size_t slot;
    host::descriptor_type type;
    std::uint64_t data0, data1, data2;
  } expected[] = {
      {1, host::descriptor_type::texture_shader_resource_view, 0x71, 0, 0},
      {2, host::descriptor_type::texture_shader_resource_view, 0x72, 0, 0},
      {10, host::descriptor_type::sampler_with_resource_view, 0x73, 0, 0},
      {20, host::descriptor_type::constant_buffer, 0xb0, 16, 256},
      {30, host::descriptor_type::sampler, 0, 0, 0},
      {0, host::descriptor_type::sampler, 0, 0, 0},  // untouched
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.slot);
    const dt::DescriptorSlot& s = (*slots)[e.slot];
    EXPECT_EQ(s.type, static_cast<std::uint32_t>(e.type));
    EXPECT_EQ(s.data[0], e.data0);
    EXPECT_EQ(s.data[1], e.data1);
    EXPECT_EQ(s.data[2], e.data2);
  }
}

TEST_F(DescriptorMirror, CopiesMoveSlotsBetweenAndWithinHeaps) {
  const host::resource_view views[] = {{1}, {2}, {3}, {4}};
  const host::descriptor_table_update update{Device::Table(5, 0), 0, 0, 4,
                                             host::descriptor_type::texture_unordered_access_view, views};
  // Fills slots 0 to 3 of heap 5 with the views 1, 2, 3, 4 as the source for the copies.
  dt::OnUpdateDescriptorTables(&device, 1, &update);
  const host::descriptor_table_copy copies[] = {
      {Device::Table(5, 0), 0, 0, Device::Table(6, 0), 0, 2, 3},  // into a new heap at slot 2
      {Device::Table(5, 0), 0, 0, Device::Table(5, 0), 0, 1, 3},  // overlapping, same heap
      {Device::Table(5, 0), 0, 2, Device::Table(6, 0), 0, 0, 3},  // source too short: skipped
  };
  // The copies run in order. The third needs slots 2 to 4 of heap 5, which has only 4 slots, so it
  // is dropped whole; a partial copy would have put a 2 into slot 0 of heap 6.
  EXPECT_FALSE(dt::OnCopyDescriptorTables(&device, 3, copies));
  const auto* six = Slots(6);
  ASSERT_NE(six, nullptr);
  // Three slots starting at 2 end at 4, so the size is 5 and the gap at 0 and 1 is filled with
  // zeros.
  ASSERT_EQ(six->size(), 5u);
  EXPECT_EQ((*six)[0].data[0], 0u);
  EXPECT_EQ((*six)[2].data[0], 1u);
  EXPECT_EQ((*six)[4].data[0], 3u);
  const auto* five = Slots(5);
  std::vector<std::uint64_t> five_views;
  for (const auto& s : *five) five_views.push_back(s.data[0]);
  // Slots 0 to 2 moved up by one. A plain forward copy would overwrite its own source and give 1,
  // 1, 1, 1.
  EXPECT_EQ(five_views, (std::vector<std::uint64_t>{1, 1, 2, 3}));
}

// The host answers nothing about a table it does not know: the heap it
// would have named stays 0, and that write or copy is left out.
TEST_F(DescriptorMirror, TablesTheHostPlacesInNoHeapAreLeftOut) {
  const auto srv = host::descriptor_type::texture_shader_resource_view;
  const host::resource_view views[] = {{1}, {2}};
  const host::descriptor_table_update updates[] = {
      {{}, 0, 0, 2, srv, views},
      {Device::Table(5, 0), 0, 0, 2, srv, views},
  };
  // The table without a heap comes first, so this also shows that skipping it does not stop the
  // valid update after it.
  EXPECT_FALSE(dt::OnUpdateDescriptorTables(&device, 2, updates));
  const host::descriptor_table_copy copies[] = {
      {{}, 0, 0, Device::Table(6, 0), 0, 0, 2},  // from a table in no heap
      {Device::Table(5, 0), 0, 0, {}, 0, 0, 2},  // into one
  };
  EXPECT_FALSE(dt::OnCopyDescriptorTables(&device, 2, copies));
  // A heap left at 0 must not be taken for a real heap with that number.
  EXPECT_EQ(Slots(0), nullptr);
  // A copy without a source must not create its destination heap either.
  EXPECT_EQ(Slots(6), nullptr);
  ASSERT_NE(Slots(5), nullptr);
  EXPECT_EQ(Slots(5)->size(), 2u);
}

TEST_F(DescriptorMirror, NothingIsMirroredWithTheSwitchOffOrWithoutAMirror) {
  const host::resource_view views[] = {{1}};
  const host::descriptor_table_update update{Device::Table(7, 0), 0, 0, 1,
                                             host::descriptor_type::texture_shader_resource_view, views};
  // The mirror exists at this point, so only the switch keeps the update out.
  dt::Store()->track_descriptors = false;
  dt::OnUpdateDescriptorTables(&device, 1, &update);
  EXPECT_EQ(Slots(7), nullptr);
  dt::Store()->track_descriptors = true;
  Device bare;  // never initialised: no mirror
  EXPECT_FALSE(dt::OnUpdateDescriptorTables(&bare, 1, &update));
  // The update for the bare device must not end up in the fixture device's mirror either.
  EXPECT_EQ(Slots(7), nullptr);
}

}  // namespace
