// What the stores promise about their locks, which a scenario cannot see:
// added and removed listeners run under the record's sub-map lock, store
// changed listeners with no lock held, never two sub-map locks at once; the
// swap-chain utility queries the swap chain under the device record's lock
// and calls into the effect runtime without it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.hpp"
#include "tests/support/fake_host.hpp"
#include "utils/resource/resource.hpp"
#include "utils/swapchain/swapchain.hpp"

namespace {

namespace res = utils::resource;
namespace sc = utils::swapchain;

// Probes by trying to take the lock: failure means that somebody holds it, success is undone at
// once so the probe leaves no trace.
template <typename Map, typename Key>
bool SubmapHeld(const Map& map, Key key) {
  // Locks belong to sub-maps and not to keys, so this must pick the sub-map from the mixed hash
  // just as the map does.
  auto& lock = map.submap_at(Map::SubmapIndex(Map::MixedHash(key))).lock;
  if (!lock.try_lock()) return true;
  lock.unlock();
  return false;
}

// A view handle that lives in another sub-map than the resource, so the two
// locks can be told apart.
host::resource_view ViewInOtherSubmap(host::resource resource) {
  const auto resource_index = res::ResourceMap::SubmapIndex(res::ResourceMap::MixedHash(resource));
  // Tries 0x2000, 0x2010 and so on until the index differs. The loop has no other end, so it
  // relies on the handles spreading over more than one sub-map.
  for (std::uint64_t h = 0x2000;; h += 0x10) {
    const host::resource_view view{h};
    if (res::ViewMap::SubmapIndex(res::ViewMap::MixedHash(view)) != resource_index) return view;
  }
}

// What each listener saw: its name and whether the resource's and the view's
// sub-map locks were held.
struct Seen {
  std::string what;
  bool resource_locked;
  bool view_locked;
  // Lets whole lists be compared, so order, names and both lock states are checked together.
  friend bool operator==(const Seen&, const Seen&) = default;
};
std::vector<Seen> g_seen;
host::resource g_resource{0x100};
// Filled in by SetUpTestSuite, since it depends on where g_resource lands.
host::resource_view g_view{};

// Called from inside each listener, so the locks are probed at the very moment the store runs it.
void Note(const char* what) {
  const res::ResourceStore* store = res::Store();
  g_seen.push_back({what, SubmapHeld(store->resources, g_resource), SubmapHeld(store->views, g_view)});
}
void ResourceAdded(res::ResourceRecord*) { Note("resource added"); }
void ResourceRemoved(res::ResourceRecord*) { Note("resource removed"); }
void ViewAdded(res::ViewRecord*) { Note("view added"); }
void ViewRemoved(res::ViewRecord*) { Note("view removed"); }
void Changed() { Note("changed"); }

// Used by the test framework to print the lists when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << s.what << (s.resource_locked ? " +resource lock" : "") << (s.view_locked ? " +view lock" : "");
}

class ResourceLocks : public ::testing::Test {
 protected:
  // The listeners go straight into the store's lists, which exist only after the attach. They stay
  // for the whole suite, so each test has to deal with the entries of its own setup calls.
  static void SetUpTestSuite() {
    res::Attach(1);
    res::ResourceStore* store = res::Store();
    ASSERT_NE(store, nullptr);
    store->on_resource_added.push_back(&ResourceAdded);
    store->on_resource_removed.push_back(&ResourceRemoved);
    store->on_view_added.push_back(&ViewAdded);
    store->on_view_removed.push_back(&ViewRemoved);
    store->on_store_changed.push_back(&Changed);
    g_view = ViewInOtherSubmap(g_resource);
  }
  // The lists are emptied while the store is still attached, and only then is it let go.
  static void TearDownTestSuite() {
    res::ResourceStore* store = res::Store();
    store->on_resource_added.clear();
    store->on_resource_removed.clear();
    store->on_view_added.clear();
    store->on_view_removed.clear();
    store->on_store_changed.clear();
    res::Attach(0);
  }
  void SetUp() override {
    // Each case starts from a store without its handles.
    res::Store()->resources.erase(g_resource);
    res::Store()->views.erase(g_view);
    // Comes after the erases, so that a case begins with an empty list whatever they caused.
    g_seen.clear();
    desc_.type = host::resource_type::texture_2d;
    desc_.texture.width = desc_.texture.height = 4;
    desc_.texture.depth_or_layers = desc_.texture.levels = 1;
    desc_.texture.format = 28;
  }

  fake::HookedDevice device_;
  host::resource_desc desc_;
};

// Six entries from three calls. The first init adds; the second finds the handle alive and so
// removes, adds and reports a change; the destruction removes and reports a change. The view's
// lock is free throughout.
TEST_F(ResourceLocks, ResourceListenersHoldTheLockAndChangeListenersRunWithout) {
  res::OnInitResource(&device_, desc_, nullptr, 0, g_resource);
  res::OnInitResource(&device_, desc_, nullptr, 0, g_resource);  // reused while alive
  res::OnDestroyResource(&device_, g_resource);
  const std::vector<Seen> expected = {
      {"resource added", true, false},   {"resource removed", true, false}, {"resource added", true, false},
      {"changed", false, false},         {"resource removed", true, false}, {"changed", false, false},
  };
  EXPECT_EQ(g_seen, expected);
}

TEST_F(ResourceLocks, AViewIsFinishedUnderItsResourcesLockAndStoredUnderItsOwn) {
  res::OnInitResource(&device_, desc_, nullptr, 0, g_resource);
  // Drops the "resource added" entry, so that only the view's events are compared.
  g_seen.clear();
  // The listener finds the view's lock held and the resource's free, so the resource's lock has
  // been released by the time the view is announced.
  res::OnInitResourceView(&device_, g_resource, 0x4, host::resource_view_desc{}, g_view);
  res::OnDestroyResourceView(&device_, g_view);
  const std::vector<Seen> expected = {
      {"view added", false, true},
      {"view removed", false, true},
      {"changed", false, false},
  };
  EXPECT_EQ(g_seen, expected);
}

// A second destruction finds the records gone: nothing is removed twice.
TEST_F(ResourceLocks, BackBuffersGoOneAtATimeAndOnlyOnce) {
  fake::SwapChain chain;
  chain.owner = &device_;
  // The only back buffer is the handle that Note watches, so the lock columns apply to it.
  chain.buffers = {g_resource};
  res::OnInitSwapChain(&chain, false);
  res::OnDestroySwapChain(&chain, false);
  // The record is already gone, so there is no second "resource removed", but the change listeners
  // are still told.
  res::OnDestroySwapChain(&chain, false);
  const std::vector<Seen> expected = {
      {"resource added", true, false},
      {"resource removed", true, false}, {"changed", false, false},
      {"changed", false, false},
  };
  EXPECT_EQ(g_seen, expected);
}

class SwapChainLocks : public ::testing::Test {
 protected:
  void SetUp() override {
    sc::OnInitDevice(&device_);
    // Kept for the whole test; it is valid until OnDestroyDevice in TearDown, after which the
    // lookup must give null.
    record_ = sc::GetDeviceRecord(&device_);
    ASSERT_NE(record_, nullptr);
  }
  void TearDown() override {
    sc::OnDestroyDevice(&device_);
    EXPECT_EQ(sc::GetDeviceRecord(&device_), nullptr);
  }
  // The same probe as SubmapHeld, for the one lock of the device record.
  bool RecordLocked() {
    if (!record_->lock.try_lock()) return true;
    record_->lock.unlock();
    return false;
  }

  fake::HookedDevice device_;
  sc::DeviceRecord* record_ = nullptr;
};

TEST_F(SwapChainLocks, TheBackBufferIsLookedUpUnderTheDeviceRecordsLock) {
  fake::HookedSwapChain chain;
  chain.owner = &device_;
  chain.buffers = {{0x10}, {0x20}};
  // Selects the second buffer, 0x20, the only one with a description. A width of 123 in the record
  // thus proves that the current index was used.
  chain.current = 1;
  device_.descs[0x20].type = host::resource_type::texture_2d;
  device_.descs[0x20].texture.width = 123;
  int queries = 0;
  // A query under the lock counts 1 and one without it 100, so a single number checks both the
  // count and the lock.
  chain.on_query = [&] { queries += RecordLocked() ? 1 : 100; };
  device_.on_get_resource_desc = [&] { queries += RecordLocked() ? 1 : 100; };
  sc::OnInitSwapChain(&chain, false);
  // Three queries, for the index, the buffer and its description, all locked. Had one run without
  // the lock, the sum would be 102.
  EXPECT_EQ(queries, 3);
  EXPECT_EQ(record_->back_buffer_desc.texture.width, 123u);
  sc::OnDestroySwapChain(&chain, false);
  // The destruction resets the description, so the record does not go on describing a buffer that
  // no longer exists.
  EXPECT_EQ(record_->back_buffer_desc.texture.width, 0u);
  EXPECT_EQ(record_->back_buffer_desc.type, host::resource_type::unknown);
}

TEST_F(SwapChainLocks, TheColourSpaceIsGivenToTheRuntimeWithTheLockReleased) {
  fake::HookedRuntime runtime;
  runtime.owner = &device_;
  record_->color_space = host::color_space::hdr10_st2084;
  // Starts as true, so the test also fails if the hook is never run.
  bool locked = true;
  runtime.on_set_color_space = [&] { locked = RecordLocked(); };
  // Empties the log, since the number of lines is checked below.
  fake_host::Reset();
  sc::OnInitEffectRuntime(&runtime);
  EXPECT_EQ(runtime.set_calls, 1);
  EXPECT_EQ(runtime.space, host::color_space::hdr10_st2084);
  EXPECT_FALSE(locked);
  ASSERT_EQ(fake_host::Log().size(), 1u);
  EXPECT_EQ(fake_host::Log()[0].level, 3);
  // The runtime is named by its address in decimal, hence the conversion through an integer.
  EXPECT_EQ(fake_host::Log()[0].text, "utils::swapchain::OnInitEffectRuntime(Runtime: " +
                                          std::to_string(reinterpret_cast<std::uintptr_t>(&runtime)) +
                                          " (new) , colorspace: hdr10_st2084)");
  sc::OnDestroyEffectRuntime(&runtime);
  // The runtime lives on this test's stack, so its entry must leave the record before the test
  // ends.
  EXPECT_EQ(record_->runtimes.table.size(), 0u);
}

}  // namespace
