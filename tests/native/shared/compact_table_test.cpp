/*
 * Drives the hash table through its public calls and checks the results against std::map,
 * remembered addresses or allocation counts. The tables in these tests take their memory from one
 * counting allocator, whose static counters let a test see when a block is taken or freed and make
 * the next request fail. The fixture resets those counters before a test and expects no live block
 * after it. Random changes cover general behaviour, while the other tests pin down single
 * guarantees: zero-filled start, stable node addresses, shrinking, copying and failure.
 */
#include "utils/compact_table.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

using utils::compact_table;
using utils::table_storage;

// Stateless allocator that counts live blocks and can be told to fail.
struct Counts {
  // The counters sit outside the allocator template, so the allocator's rebound forms for bytes,
  // slots or nodes add to the same totals. Memory that std::string takes for long values goes
  // through its own allocator and is not counted.
  static inline long live = 0;
  static inline long allocations = 0;
  static inline long fail_after = -1;  // allocations left before failing; -1 never
};
template <typename T>
struct counting_allocator {
  using value_type = T;
  counting_allocator() = default;
  // Containers rebind an allocator to other types and convert between them. There is no state to
  // carry over.
  template <typename U>
  counting_allocator(const counting_allocator<U>&) {}
  T* allocate(std::size_t n) {
    // Zero is tested before the decrement, so a value of 2 lets two requests through and the third
    // throws. The counter then stays at 0 and further requests keep failing until a test sets it
    // back to -1.
    if (Counts::fail_after == 0) throw std::bad_alloc();
    if (Counts::fail_after > 0) --Counts::fail_after;
    ++Counts::live;
    ++Counts::allocations;
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) {
    --Counts::live;
    std::allocator<T>().deallocate(p, n);
  }
  // Instances compare equal because a block taken through one may be freed through another, which
  // lets a table hand over its memory instead of copying entries.
  template <typename U>
  friend bool operator==(counting_allocator, counting_allocator<U>) { return true; }
};

// Keys that share a raw hash in groups of four: same home slot and same tag,
// so lookups must compare keys and erasure must shift whole runs.
struct GroupHash {
  // Keys 4, 5, 6 and 7 all give 1, and key 8 starts the next group with 2.
  std::uint64_t operator()(std::uint64_t key) const { return key / 4; }
};

template <table_storage S, typename Hash = utils::key_hash<std::uint64_t>>
using Table = compact_table<std::uint64_t, std::string, S, counting_allocator<std::byte>, Hash>;

class CompactTable : public ::testing::Test {
 protected:
  // Static counters outlive a test, so one that stopped early with fail_after at 0 would otherwise
  // starve the next.
  void SetUp() override {
    Counts::live = 0;
    Counts::allocations = 0;
    Counts::fail_after = -1;
  }
  // Tables local to the test body are already destroyed here, so a nonzero count means a leak or a
  // double release.
  void TearDown() override { EXPECT_EQ(Counts::live, 0) << "every block is freed"; }
};

// Compares in both directions: model keys must be found with their values, and visited entries
// must exist in the model. The visit count catches entries that iteration skips or repeats.
template <typename T>
void ExpectSame(const T& table, const std::map<std::uint64_t, std::string>& model) {
  ASSERT_EQ(table.size(), model.size());
  for (const auto& [key, value] : model) {
    const auto* e = table.find(key);
    ASSERT_NE(e, nullptr) << key;
    EXPECT_EQ(e->value, value);
  }
  std::size_t seen = 0;
  table.for_each([&](const auto& e) {
    ++seen;
    EXPECT_EQ(model.count(e.key), 1u) << e.key;
  });
  EXPECT_EQ(seen, model.size());
}

// Random inserts and erasures against std::map, for both storages and for
// colliding hashes.
template <typename T>
void RunAgainstModel(unsigned seed, std::uint64_t key_range) {
  T table;
  std::map<std::uint64_t, std::string> model;
  std::mt19937_64 random(seed);
  for (int step = 0; step < 20000; ++step) {
    // Two of three steps insert, so the table settles with about two thirds of the range present:
    // near 2000 entries for 3000 keys, about 27 for 40.
    const std::uint64_t key = random() % key_range;
    switch (random() % 3) {
      case 0:
      case 1: {
        // The step makes values differ between attempts. Key 5 gives "45" at step 10 and "55" at
        // step 20, so a second insertion that overwrote the first would show.
        const std::string value = std::to_string(key * 7 + step);
        const auto [e, inserted] = table.try_emplace(key, value);
        const bool model_inserted = model.emplace(key, value).second;
        ASSERT_EQ(inserted, model_inserted);
        ASSERT_EQ(e->value, model.at(key));
        break;
      }
      default:
        ASSERT_EQ(table.erase(key), model.erase(key) == 1) << key;
        break;
    }
    // Misses must terminate and find nothing.
    ASSERT_EQ(table.find(key_range + step) == nullptr, true);
  }
  ExpectSame(table, model);
}

TEST_F(CompactTable, MatchesAModelUnderRandomChanges) {
  // Fixed seeds make a failing sequence repeat on the next run.
  RunAgainstModel<Table<table_storage::flat>>(1, 3000);
  RunAgainstModel<Table<table_storage::node>>(2, 3000);
  RunAgainstModel<Table<table_storage::flat, GroupHash>>(3, 600);
  RunAgainstModel<Table<table_storage::node, GroupHash>>(4, 600);
  RunAgainstModel<Table<table_storage::flat>>(5, 40);  // small and dense
}

TEST_F(CompactTable, ZeroFilledMemoryIsAnEmptyTable) {
  using T = Table<table_storage::node>;
  alignas(T) unsigned char bytes[sizeof(T)];
  std::memset(bytes, 0, sizeof bytes);
  T& table = *std::launder(reinterpret_cast<T*>(bytes));
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.find(7), nullptr);
  EXPECT_EQ(Counts::allocations, 0);
  table.try_emplace(7, "seven");
  ASSERT_NE(table.find(7), nullptr);
  EXPECT_EQ(table.find(7)->value, "seven");
  // No destructor runs for a table laid over raw bytes, so this call has to free its memory or the
  // fixture's final count fails.
  table.clear();
  const unsigned char zero[sizeof(T)] = {};
  EXPECT_EQ(std::memcmp(bytes, zero, sizeof bytes), 0) << "clear returns to all zero";
}

TEST_F(CompactTable, LookupsAllocateNothing) {
  Table<table_storage::node> table;
  for (std::uint64_t k = 0; k < 100; ++k) table.try_emplace(k, "v");
  const long before = Counts::allocations;
  // Keys 0 to 99 are hits and 100 to 199 are misses; neither may allocate.
  for (std::uint64_t k = 0; k < 200; ++k) table.find(k);
  table.try_emplace(5, "again");  // present: no insertion
  EXPECT_EQ(Counts::allocations, before);
}

TEST_F(CompactTable, NodeAddressesSurviveGrowthAndErasure) {
  Table<table_storage::node> table;
  std::vector<const std::string*> addresses;
  for (std::uint64_t k = 0; k < 64; ++k) addresses.push_back(&table.try_emplace(k, std::to_string(k)).first->value);
  const std::size_t capacity = table.capacity();
  for (std::uint64_t k = 64; k < 5000; ++k) table.try_emplace(k, "filler");
  // Without growth the address checks below would prove nothing about rehashing.
  ASSERT_GT(table.capacity(), capacity) << "the table rehashed";
  for (std::uint64_t k = 64; k < 5000; k += 2) table.erase(k);  // shifts runs back
  for (std::uint64_t k = 0; k < 64; ++k) {
    EXPECT_EQ(&table.find(k)->value, addresses[k]);
    EXPECT_EQ(*addresses[k], std::to_string(k));
  }
}

TEST_F(CompactTable, ErasureGivesMemoryBack) {
  // Storage is a template argument, so the loop value only selects which instantiation of the
  // generic lambda runs.
  for (table_storage storage : {table_storage::flat, table_storage::node}) {
    SCOPED_TRACE(storage == table_storage::flat ? "flat" : "node");
    auto run = [](auto table) {
      for (std::uint64_t k = 0; k < 4096; ++k) table.try_emplace(k, std::to_string(k));
      const std::size_t full = table.capacity();
      // One by one down to 100: a sparse table moves to a smaller block.
      for (std::uint64_t k = 100; k < 4096; ++k) table.erase(k);
      EXPECT_LT(table.capacity(), full / 8);
      // With 100 entries left, at most 800 slots may remain.
      EXPECT_LE(table.capacity(), 100u * 8);
      for (std::uint64_t k = 0; k < 100; ++k) {
        ASSERT_NE(table.find(k), nullptr) << k;
        EXPECT_EQ(table.find(k)->value, std::to_string(k));
      }
      // Emptied by a predicate: the block goes, back to the all-zero state.
      EXPECT_EQ(table.erase_if([](auto&) { return true; }), 100u);
      EXPECT_EQ(table.capacity(), 0u);
      // The table is still in scope, so this shows the memory went at erase_if and not at
      // destruction.
      EXPECT_EQ(Counts::live, 0);
      table.try_emplace(1, "again");
      EXPECT_EQ(table.find(1)->value, "again");
    };
    if (storage == table_storage::flat) run(Table<table_storage::flat>());
    else run(Table<table_storage::node>());
  }
}

TEST_F(CompactTable, NodesKeepTheirAddressesWhenTheTableShrinks) {
  Table<table_storage::node> table;
  for (std::uint64_t k = 0; k < 2000; ++k) table.try_emplace(k, std::to_string(k));
  const std::string* kept = &table.find(7)->value;
  const std::size_t full = table.capacity();
  // Leaves one entry, so the slots must move to a smaller block while the node of key 7 stays
  // where it is.
  table.erase_if([](auto& e) { return e.key != 7; });
  EXPECT_LT(table.capacity(), full);
  EXPECT_EQ(&table.find(7)->value, kept);
}

TEST_F(CompactTable, AShrinkWithoutMemoryKeepsTheLargerBlock) {
  Table<table_storage::flat> table;
  for (std::uint64_t k = 0; k < 1000; ++k) table.try_emplace(k, "v");
  const std::size_t full = table.capacity();
  // From here a move to a smaller block cannot get memory. Erasure must still succeed, since
  // shrinking is optional.
  Counts::fail_after = 0;
  for (std::uint64_t k = 10; k < 1000; ++k) EXPECT_TRUE(table.erase(k));
  Counts::fail_after = -1;
  EXPECT_EQ(table.capacity(), full);
  EXPECT_EQ(table.size(), 10u);
  for (std::uint64_t k = 0; k < 10; ++k) EXPECT_NE(table.find(k), nullptr);
  table.erase(0);  // memory again: the shrink happens now
  EXPECT_LT(table.capacity(), full);
  for (std::uint64_t k = 1; k < 10; ++k) EXPECT_NE(table.find(k), nullptr);
}

TEST_F(CompactTable, EraseIfVisitsEachEntryOnce) {
  // Sizes around the growth points, colliding and plain hashes, so that runs
  // wrap around the end of the slot array.
  for (std::uint64_t count : {1u, 5u, 6u, 7u, 13u, 24u, 25u, 97u, 400u}) {
    SCOPED_TRACE(count);
    Table<table_storage::flat, GroupHash> table;
    // 1031 is prime, so counts up to 400 give distinct keys in scattered order: 0, 977, 923, 869,
    // 815 for a count of 5. The visit count below relies on this.
    for (std::uint64_t k = 0; k < count; ++k) table.try_emplace(k * 977 % 1031, "v");
    std::map<std::uint64_t, int> visits;
    // Erasing may shift a later entry into the slot just examined, which could then be skipped or
    // seen twice; counting calls per key exposes both. For a count of 5 only key 0 is kept, so
    // four entries go.
    const std::size_t erased = table.erase_if([&](auto& e) {
      ++visits[e.key];
      return e.key % 3 != 0;
    });
    EXPECT_EQ(visits.size(), count);
    std::size_t expected_erased = 0;
    for (const auto& [key, n] : visits) {
      EXPECT_EQ(n, 1) << key;
      if (key % 3 != 0) {
        ++expected_erased;
        EXPECT_EQ(table.find(key), nullptr);
      } else {
        EXPECT_NE(table.find(key), nullptr);
      }
    }
    EXPECT_EQ(erased, expected_erased);
    EXPECT_EQ(table.size(), count - expected_erased);
  }
}

TEST_F(CompactTable, CopiesAreDeepAndMovesSteal) {
  Table<table_storage::node> table;
  for (std::uint64_t k = 0; k < 50; ++k) table.try_emplace(k, std::to_string(k));
  Table<table_storage::node> copy(table);
  copy.find(3)->value = "changed";
  EXPECT_EQ(table.find(3)->value, "3");
  EXPECT_NE(&copy.find(4)->value, &table.find(4)->value);
  Table<table_storage::node> moved(std::move(copy));
  // Reading the moved-from table is deliberate: it must be empty and still usable, as the
  // assignment below fills it again.
  EXPECT_EQ(copy.size(), 0u);
  EXPECT_EQ(moved.find(3)->value, "changed");
  copy = moved;
  EXPECT_EQ(copy.size(), 50u);
}

TEST_F(CompactTable, FailedAllocationLeavesTheTableAsItWas) {
  for (table_storage storage : {table_storage::flat, table_storage::node}) {
    SCOPED_TRACE(storage == table_storage::flat ? "flat" : "node");
    auto run = [](auto table) {
      for (std::uint64_t k = 0; k < 6; ++k) table.try_emplace(k, "v");  // full to the growth point
      Counts::fail_after = 0;
      // The first request of any kind throws, whether for a larger block or, with node storage,
      // for the entry's node. The checks below expect the six old entries intact and no trace of
      // key 100.
      EXPECT_THROW(table.try_emplace(100, "w"), std::bad_alloc);
      Counts::fail_after = -1;
      EXPECT_EQ(table.size(), 6u);
      EXPECT_EQ(table.find(100), nullptr);
      for (std::uint64_t k = 0; k < 6; ++k) EXPECT_NE(table.find(k), nullptr);
    };
    if (storage == table_storage::flat) {
      run(Table<table_storage::flat>());
    } else {
      run(Table<table_storage::node>());
    }
  }
}

}  // namespace
