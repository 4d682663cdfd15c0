/*
 * Tests the sharded map, the per-thread helpers that rely on its sub-map versions, and the
 * per-thread object storage. KeysOfSubmap picks keys by sub-map, which lets a test decide which
 * lock and which version an operation touches. From there the tests go from single operations to
 * helpers that reuse a copy while a version stands still, then to contending threads and to a DLL
 * that allocates and frees in the same map.
 */
#include "utils/sharded_map.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "heap_module.hpp"
#include "tests/shared/spin_barrier.hpp"
#include "utils/submap_keys.hpp"
#include "utils/thread_memo.hpp"
#include "utils/thread_storage.hpp"

namespace {

using utils::table_storage;
using NodeMap = utils::sharded_map<std::uint64_t, std::uint64_t, table_storage::node>;
using FlatMap = utils::sharded_map<std::uint64_t, std::uint64_t, table_storage::flat>;

// Keys whose mixed hash falls into the given sub-map.
std::vector<std::uint64_t> KeysOfSubmap(std::size_t submap, std::size_t count, std::uint64_t from = 1) {
  // Scans upwards from the given key, so the result is ascending and keys.back() + 1 continues it
  // without overlap. About one key in sixteen matches; submap must be below 16, or the scan finds
  // nothing to stop on.
  std::vector<std::uint64_t> keys;
  for (std::uint64_t k = from; keys.size() < count; ++k) {
    if (NodeMap::SubmapIndex(NodeMap::MixedHash(k)) == submap) keys.push_back(k);
  }
  return keys;
}

TEST(ShardedMap, LayoutIsSixteenSubmapsOfSixtyFourBytes) {
  // Sixteen sub-maps of 64 bytes give the 1024, the same for both storage kinds.
  static_assert(sizeof(NodeMap) == 1024);
  static_assert(sizeof(FlatMap) == 1024);
  static_assert(sizeof(NodeMap::submap) == 64);
  static_assert(offsetof(NodeMap::submap, map) == 8);
  // Every sub-map is used by some key.
  std::vector<int> used(16);
  // A thousand keys over sixteen sub-maps average about 62, so the bound of 20 tolerates an uneven
  // spread but catches a sub-map that is hardly used.
  for (std::uint64_t k = 0; k < 1000; ++k) ++used[NodeMap::SubmapIndex(NodeMap::MixedHash(k))];
  for (int n : used) EXPECT_GT(n, 20);
}

TEST(ShardedMap, ZeroFilledMemoryIsAnEmptyMap) {
  void* block = utils::ProcessHeapAllocZeroed(sizeof(NodeMap));
  // No constructor runs: the cast treats the zeroed block as a map, so zero bytes alone must
  // describe an empty, usable one.
  auto& map = *static_cast<NodeMap*>(block);
  EXPECT_FALSE(map.contains(5));
  EXPECT_TRUE(map.try_emplace(5, 50));
  EXPECT_FALSE(map.try_emplace(5, 51)) << "present keys keep their value";
  EXPECT_EQ(*map.find_stable(5), 50u);
  // No destructor runs either, so the entries have to be dropped before the block itself is freed.
  map.clear();
  utils::ProcessHeapFree(block);
}

TEST(ShardedMap, ModulePrivateTablesUseTheModuleAllocatorWithoutLocks) {
  utils::module_sharded_map<std::uint32_t, std::string> table;
  static_assert(sizeof(table) == 1024);
  EXPECT_TRUE(table.try_emplace(0x6bc6b2f3, "output"));
  EXPECT_FALSE(table.try_emplace(0x6bc6b2f3, "second")) << "the first record stays";
  const std::string* record = table.find_stable(0x6bc6b2f3);
  // The filler keys 0 to 499 do not include the record's key, so they can only make the table grow
  // around it. The pointer taken before must still be valid afterwards.
  for (std::uint32_t k = 0; k < 500; ++k) table.try_emplace(k, "filler");
  EXPECT_EQ(table.find_stable(0x6bc6b2f3), record);
  EXPECT_EQ(*record, "output");
}

TEST(ShardedMap, OperationsOnOneKey) {
  FlatMap map;
  std::uint64_t seen = 0;
  EXPECT_FALSE(map.if_contains(1, [&](std::uint64_t v) { seen = v; }));
  // The return value says whether the key was inserted. Here the key is new and the value becomes
  // 10; the next call finds it and adds 1, which gives the 11 read below.
  EXPECT_TRUE(map.upsert(1, [](std::uint64_t& v, bool inserted) { v = inserted ? 10 : 99; }));
  EXPECT_FALSE(map.upsert(1, [](std::uint64_t& v, bool inserted) { v += inserted ? 1000 : 1; }));
  EXPECT_TRUE(map.if_contains(1, [&](std::uint64_t v) { seen = v; }));
  EXPECT_EQ(seen, 11u);
  EXPECT_TRUE(map.modify_if(1, [](std::uint64_t& v) { v = 7; }));
  EXPECT_FALSE(map.modify_if(2, [](std::uint64_t& v) { v = 7; }));
  // A predicate that returns false leaves the entry in place, which the next line relies on to
  // erase it.
  EXPECT_FALSE(map.erase_if(1, [](std::uint64_t& v) { return v != 7; }));
  EXPECT_TRUE(map.erase_if(1, [](std::uint64_t& v) { return v == 7; }));
  EXPECT_FALSE(map.erase(1));
  EXPECT_EQ(map.size(), 0u);
}

// Every change made under a sub-map's writer lock moves that sub-map's
// version and no other; lookups move none.
TEST(ShardedMap, ChangesAdvanceTheirSubmapsVersion) {
  FlatMap map;
  // Both keys share sub-map 3. keys[0] gets inserted, while keys[1] stays absent for the steps
  // that need a miss.
  const std::vector<std::uint64_t> keys = KeysOfSubmap(3, 2);
  const std::vector<std::uint64_t> other = KeysOfSubmap(9, 1);
  // A step's expectation depends on the state left by the steps before it, so their order matters:
  // "erase absent" misses because "erase" has just removed the key.
  struct Step {
    const char* name;
    std::function<void()> run;
    bool advances;
  };
  // A version may move without a real change: a present key in try_emplace or a refused erase_if
  // still advances it. Readers of the version then repeat a lookup needlessly, but do not miss a
  // change.
  const Step steps[] = {
      {"upsert", [&] { map.upsert(keys[0], [](std::uint64_t& v, bool) { v = 1; }); }, true},
      {"if_contains", [&] { map.if_contains(keys[0], [](std::uint64_t) {}); }, false},
      {"contains", [&] { map.contains(keys[1]); }, false},
      {"modify_if", [&] { map.modify_if(keys[0], [](std::uint64_t& v) { v = 2; }); }, true},
      {"modify_if absent", [&] { map.modify_if(keys[1], [](std::uint64_t& v) { v = 2; }); }, false},
      {"try_emplace present", [&] { map.try_emplace(keys[0], 3); }, true},
      {"erase_if refused", [&] { map.erase_if(keys[0], [](std::uint64_t&) { return false; }); }, true},
      {"erase", [&] { map.erase(keys[0]); }, true},
      {"erase absent", [&] { map.erase(keys[0]); }, false},
      {"erase_all_if", [&] { map.erase_all_if([](auto&) { return false; }); }, true},
      {"for_each_m", [&] { map.for_each_m([](auto&) {}); }, true},
      {"for_each", [&] { map.for_each([](const auto&) {}); }, false},
      {"touch", [&] { map.touch(); }, true},
      {"clear", [&] { map.clear(); }, true},
  };
  const std::size_t sub = FlatMap::SubmapIndex(FlatMap::MixedHash(keys[0]));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::uint64_t before = map.version_at(sub);
    step.run();
    // Checks that the version differs, not by how much, so an operation may advance it more than
    // once.
    EXPECT_EQ(map.version_at(sub) != before, step.advances);
  }
  // A key of another sub-map leaves this one's version alone.
  const std::uint64_t before = map.version_at(sub);
  map.try_emplace(other[0], 1);
  EXPECT_EQ(map.version_at(sub), before);
  std::uint64_t seen = 0;
  EXPECT_FALSE(map.if_contains(keys[0], &seen, [](std::uint64_t) {}));
  EXPECT_EQ(seen, before) << "the version under the lock, also for an absent key";
}

// Different keys can land in one slot, so this equality decides whether a kept copy belongs to the
// key asked for.
struct MemoKey {
  std::uint64_t k;
  friend bool operator==(const MemoKey&, const MemoKey&) = default;
};

// A thread's copy serves while its sub-map is unchanged, and only for its key.
TEST(ThreadMemo, ACopyServesUntilItsSubmapChanges) {
  FlatMap map;
  const std::vector<std::uint64_t> keys = KeysOfSubmap(5, 2);
  const std::vector<std::uint64_t> other = KeysOfSubmap(6, 1);
  map.try_emplace(keys[0], 40);
  using Memo = utils::thread_memo<MemoKey, std::uint64_t, 8>;
  auto memo = std::make_unique<Memo>();
  // The slot is computed from keys[0] and later passed with keys[1] as well, which stages a
  // collision without searching for one.
  const std::size_t slot = Memo::SlotOf(keys[0]);
  const std::size_t sub = FlatMap::SubmapIndex(FlatMap::MixedHash(keys[0]));
  EXPECT_EQ(memo->find(map, slot, {keys[0]}), nullptr) << "nothing kept yet";

  std::uint64_t version = 0;
  std::uint64_t value = 0;
  // The version is read under the same lock as the value. Reading it separately could pair an old
  // value with a newer version, and the stale copy would then pass as current.
  map.if_contains(keys[0], &version, [&](std::uint64_t v) { value = v; });
  EXPECT_EQ(memo->keep(slot, {keys[0]}, sub, version, value), 40u);
  ASSERT_NE(memo->find(map, slot, {keys[0]}), nullptr);
  EXPECT_EQ(*memo->find(map, slot, {keys[0]}), 40u);
  EXPECT_EQ(memo->find(map, slot, {keys[1]}), nullptr) << "another key in the same slot";

  map.try_emplace(other[0], 1);
  EXPECT_NE(memo->find(map, slot, {keys[0]}), nullptr) << "a change elsewhere keeps the copy";
  map.modify_if(keys[0], [](std::uint64_t& v) { v = 41; });
  EXPECT_EQ(memo->find(map, slot, {keys[0]}), nullptr) << "the record changed";
  map.if_contains(keys[0], &version, [&](std::uint64_t v) { value = v; });
  memo->keep(slot, {keys[0]}, sub, version, value);
  // keys[1] lives in the same sub-map, so adding it discards the copy of keys[0] although that
  // record is untouched. The version covers the sub-map, not the single key.
  map.try_emplace(keys[1], 7);
  EXPECT_EQ(memo->find(map, slot, {keys[0]}), nullptr) << "any change of the sub-map";
}

// A key counts as absent only while the copy of its sub-map is current and
// complete: a key added after the copy, or a sub-map fuller than the copy,
// sends the question to the map.
TEST(SubmapKeys, AbsentOnlyWhileTheCopyOfTheSubmapHoldsAndIsCurrent) {
  FlatMap map;
  const std::vector<std::uint64_t> keys = KeysOfSubmap(3, 6);
  const std::vector<std::uint64_t> other = KeysOfSubmap(4, 1);
  using Keys = utils::submap_keys<FlatMap, 4>;
  auto copy = std::make_unique<Keys>();

  EXPECT_TRUE(copy->surely_absent(map, keys[0])) << "an empty map";
  // The call above copied the sub-map while it was empty. This insertion makes that copy outdated,
  // so the next call has to notice the new version.
  map.try_emplace(keys[0], 1);
  EXPECT_FALSE(copy->surely_absent(map, keys[0])) << "added after the copy was made";
  EXPECT_TRUE(copy->surely_absent(map, keys[1]));
  map.try_emplace(other[0], 1);
  EXPECT_FALSE(copy->surely_absent(map, other[0])) << "another sub-map, its own copy";
  map.erase(keys[0]);
  EXPECT_TRUE(copy->surely_absent(map, keys[0])) << "erased";

  // Five keys exceed the capacity of four, so the copy cannot vouch for absence. Even keys[5],
  // which is not in the map, gets false, meaning the map must be asked.
  for (std::size_t i = 0; i < 5; ++i) map.try_emplace(keys[i], i);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_FALSE(copy->surely_absent(map, keys[i])) << "five keys do not fit a copy of four: key " << i;
  }
  // Back to four keys, which fit exactly, so absence can be answered again for keys[4] and
  // keys[5].
  map.erase(keys[4]);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_FALSE(copy->surely_absent(map, keys[i])) << "held: key " << i;
  EXPECT_TRUE(copy->surely_absent(map, keys[4]));
  EXPECT_TRUE(copy->surely_absent(map, keys[5]));
}

TEST(ShardedMap, NodeAddressesAreStableAcrossRehash) {
  NodeMap map;
  // These forty are the tracked keys; the later three thousand start above the last of them and so
  // add new entries to the same sub-map.
  const auto keys = KeysOfSubmap(3, 40);
  std::vector<std::uint64_t*> addresses;
  for (std::uint64_t k : keys) {
    map.try_emplace(k, k * 2);
    addresses.push_back(map.find_stable(k));
  }
  // Enough keys into the same sub-map to grow its table several times.
  for (std::uint64_t k : KeysOfSubmap(3, 3000, keys.back() + 1)) map.try_emplace(k, 0);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(map.find_stable(keys[i]), addresses[i]);
    // An equal address is not enough; the value of twice the key shows that the node still holds
    // its own entry.
    EXPECT_EQ(*addresses[i], keys[i] * 2);
  }
}

// Writers insert and erase their own keys while readers look keys up, on one
// sub-map (all threads contend for one lock) and spread over all of them.
void ReadersAndWriters(bool same_submap) {
  // Four writers with 400 keys give a pool of 1600.
  constexpr int kWriters = 4, kReaders = 4, kKeysPerWriter = 400, kRounds = 5;
  NodeMap map;
  const auto pool = same_submap ? KeysOfSubmap(7, kWriters * kKeysPerWriter)
                                : [] {
                                    std::vector<std::uint64_t> keys;
                                    for (std::uint64_t k = 1; k <= kWriters * kKeysPerWriter; ++k) keys.push_back(k);
                                    return keys;
                                  }();
  // The value of a key is always the key plus one; readers check it.
  std::atomic<bool> done{false};
  std::atomic<long> wrong{0}, hits{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kKeysPerWriter; ++i) {
          // Writer w owns the pool entries from w * 400 to w * 400 + 399. No two writers share a
          // key, so the final contents do not depend on scheduling.
          const std::uint64_t k = pool[w * kKeysPerWriter + i];
          // The value is set inside the callback, while the lock is held. A reader that saw a key
          // between its insertion and this assignment would count as wrong.
          map.upsert(k, [k](std::uint64_t& v, bool) { v = k + 1; });
        }
        // The earlier rounds erase the writer's whole share. The last one steps by two, leaving
        // the odd positions: 200 per writer, 800 in total.
        for (int i = 0; i < kKeysPerWriter; i += (round == kRounds - 1 ? 2 : 1)) {
          map.erase(pool[w * kKeysPerWriter + i]);
        }
      }
    });
  }
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&, r] {
      std::size_t i = r;
      while (!done.load()) {
        const std::uint64_t k = pool[i++ % pool.size()];
        if (map.if_contains(k, [&](std::uint64_t v) {
              if (v != k + 1) ++wrong;
            })) {
          ++hits;
        }
      }
    });
  }
  // The writers must be joined before done is set, and the readers after it, since readers loop
  // until they see the flag.
  for (int w = 0; w < kWriters; ++w) threads[w].join();
  done = true;
  for (std::size_t t = kWriters; t < threads.size(); ++t) threads[t].join();
  EXPECT_EQ(wrong.load(), 0);
  // The last round erased every other key of each writer.
  EXPECT_EQ(map.size(), static_cast<std::size_t>(kWriters * kKeysPerWriter / 2));
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kKeysPerWriter; ++i) {
      EXPECT_EQ(map.contains(pool[w * kKeysPerWriter + i]), i % 2 == 1);
    }
  }
}

TEST(ShardedMap, ConcurrentReadersAndWritersOnOneSubmap) { ReadersAndWriters(true); }
TEST(ShardedMap, ConcurrentReadersAndWritersOnAllSubmaps) { ReadersAndWriters(false); }

TEST(ShardedMap, ErasingInOtherSubmapsWhileIterating) {
  NodeMap map;
  const auto kept = KeysOfSubmap(0, 200);
  const auto doomed = KeysOfSubmap(9, 200);
  for (std::uint64_t k : kept) map.try_emplace(k, 1);
  for (std::uint64_t k : doomed) map.try_emplace(k, 2);
  // The iteration holds one sub-map lock at a time, so an eraser working on
  // sub-map 9 proceeds while sub-map 0 is being walked (the barrier inside
  // the walk would block forever otherwise).
  test_support::SpinBarrier sync(2);
  // The eraser meets the walking thread twice, before and after its erasures; both sides must
  // arrive exactly twice or one of them waits forever.
  std::thread eraser([&] {
    sync.ArriveAndWait();
    for (std::uint64_t k : doomed) map.erase(k);
    sync.ArriveAndWait();
  });
  std::size_t kept_seen = 0;
  bool first = true;
  map.for_each([&](const NodeMap::entry& e) {
    if (e.value == 1) ++kept_seen;
    // Value 1 marks the keys of sub-map 0, so the meeting takes place while that sub-map's lock is
    // held, and the flag keeps it from happening again at later entries.
    if (first && e.value == 1) {
      first = false;
      sync.ArriveAndWait();  // eraser starts...
      sync.ArriveAndWait();  // ...and finishes while sub-map 0's lock is held
    }
  });
  eraser.join();
  EXPECT_EQ(kept_seen, kept.size());
  EXPECT_EQ(map.size(), kept.size());
  // Erasure over all sub-maps, one lock at a time.
  for (std::uint64_t k : doomed) map.try_emplace(k, 2);
  // The doomed keys were put back just before, so the count returned is 200 and the kept entries
  // remain.
  EXPECT_EQ(map.erase_all_if([](NodeMap::entry& e) { return e.value == 2; }), doomed.size());
  EXPECT_EQ(map.size(), kept.size());
}

TEST(ShardedMap, BlocksAllocatedByAnotherModuleAreFreedHereAfterItUnloads) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dll(path);
  // Looks for the DLL beside the test program: C:\\t\\test.exe becomes
  // C:\\t\\shared_heap_module.dll. Without a separator, npos + 1 wraps to 0 and the bare file name
  // is left.
  dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"shared_heap_module.dll";

  // The map object itself sits on the process heap, so it is ended below by destroy_at and
  // ProcessHeapFree instead of delete.
  auto* map = new (utils::ProcessHeapAllocZeroed(sizeof(heap_module::Map))) heap_module::Map();
  for (std::uint64_t k = 0; k < 100; ++k) map->try_emplace(k, utils::heap_list<std::uint64_t>{k});

  HMODULE module = LoadLibraryW(dll.c_str());
  ASSERT_NE(module, nullptr);
  auto fill = reinterpret_cast<heap_module::FillFn>(reinterpret_cast<void*>(GetProcAddress(module, "HeapModuleFill")));
  ASSERT_NE(fill, nullptr);
  // The other module grows the tables, adds nodes and frees some of ours.
  const std::uint64_t erase[] = {0, 1, 2, 3, 4};
  // The map had 100 entries, the call adds 2000 and erases 5 that were allocated here, which gives
  // the 2095 checked below.
  fill(map, 100, 2000, erase, std::size(erase));
  // From here on, freeing must not lead back into the DLL's code, which is no longer mapped.
  ASSERT_TRUE(FreeLibrary(module));

  EXPECT_EQ(map->size(), 2095u);
  const auto* list = map->find_stable(1500);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(*list, (utils::heap_list<std::uint64_t>{1500, 1501, 1502}));
  for (std::uint64_t k = 100; k < 2100; k += 3) map->erase(k);  // nodes it allocated
  map->clear();
  // With a null block, HeapValidate checks the whole heap, so a block damaged or freed wrongly by
  // either module can show up here.
  EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
  std::destroy_at(map);
  utils::ProcessHeapFree(map);
}

// ---- Per-thread storage --------------------------------------------------------------------

struct Counted {
  // Counts the objects that exist now. It is atomic because objects are made and destroyed on
  // different threads.
  static inline std::atomic<int> live{0};
  int value = 0;
  Counted() { ++live; }
  ~Counted() { --live; }
};

TEST(ThreadStorage, EachThreadGetsItsOwnObjectFreedWithTheThread) {
  utils::ThreadStorage<Counted> storage;
  EXPECT_EQ(storage.Get(), nullptr) << "before Open";
  storage.Open();
  Counted* mine = storage.Get();
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(storage.Get(), mine);
  mine->value = 1;
  Counted* theirs = nullptr;
  // join waits for the thread to end, so its object is gone by the checks below; theirs is a
  // dangling pointer then and is merely compared.
  std::thread([&] {
    theirs = storage.Get();
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(theirs->value, 0);
    EXPECT_EQ(storage.Get(), theirs);
  }).join();
  EXPECT_NE(theirs, mine);
  EXPECT_EQ(Counted::live, 1) << "the other thread's object went with it";
  EXPECT_EQ(mine->value, 1);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(mine) % 64, 0u) << "objects of two threads share no cache line";
  // Close destroys this thread's object too, so mine must not be used after it.
  storage.Close();
  EXPECT_EQ(Counted::live, 0);
  EXPECT_EQ(storage.Get(), nullptr);
  storage.Open();
  Counted* again = storage.Get();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->value, 0) << "a fresh object after a new Open";
  storage.Close();
}

TEST(ThreadStorage, LeavesTheThreadsLastErrorAsItWas) {
  utils::ThreadStorage<Counted> storage;
  storage.Open();
  // The first Get creates the object and the second finds it, so both paths are checked. The two
  // error values differ, so the second check cannot pass on a leftover from the first.
  SetLastError(1234);
  ASSERT_NE(storage.Get(), nullptr);  // makes the object
  EXPECT_EQ(GetLastError(), 1234u);
  SetLastError(4321);
  ASSERT_NE(storage.Get(), nullptr);
  EXPECT_EQ(GetLastError(), 4321u);
  storage.Close();
}

}  // namespace
