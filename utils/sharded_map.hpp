// The process-wide stores: a hash map split into 16 sub-maps, each behind its
// own slim reader/writer lock, chosen by the top bits of the key's mixed hash.
// Threads working on keys of different sub-maps never wait for each other, and
// no operation holds more than one sub-map lock.
//
// Each sub-map is 64 bytes (lock, 48-byte table, 8 reserved bytes) and the map
// 1024 bytes, so stores embed it in shared payloads at fixed offsets; the
// all-zero state is an empty map. Shared stores allocate through
// process_heap_allocator; module-private tables may use std::allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "utils/portable/compact_table.hpp"
#include "utils/process_heap_allocator.hpp"
#include "utils/srw_lock.hpp"

namespace utils {

template <typename K, typename V, table_storage Storage = table_storage::node,
          typename Alloc = process_heap_allocator<std::byte>, typename Lock = srw_lock,
          typename Hash = key_hash<K>>
class sharded_map {
 public:
  using table = compact_table<K, V, Storage, Alloc, Hash>;
  using entry = typename table::entry;
  static constexpr std::size_t kSubmaps = 16;

  struct submap {
    mutable Lock lock;
    table map;
    std::uint64_t reserved = 0;
  };
  static_assert(sizeof(submap) == 64);

  static std::uint64_t MixedHash(const K& key) { return table::MixedHash(key); }
  static std::size_t SubmapIndex(std::uint64_t mixed) { return static_cast<std::size_t>(mixed >> 60); }

  sharded_map() = default;
  ~sharded_map() { static_assert(sizeof(sharded_map) == kSubmaps * sizeof(submap)); }
  sharded_map(const sharded_map&) = delete;
  sharded_map& operator=(const sharded_map&) = delete;

  // Runs fn(const V&) on the key's value under the shared lock; false when
  // the key is absent. Allocates nothing.
  template <typename Fn>
  bool if_contains(const K& key, Fn&& fn) const {
    const std::uint64_t mixed = MixedHash(key);
    const submap& sub = submaps_[SubmapIndex(mixed)];
    shared_guard guard(sub.lock);
    const entry* e = sub.map.find_with_hash(mixed, key);
    if (e == nullptr) return false;
    fn(e->value);
    return true;
  }

  bool contains(const K& key) const {
    return if_contains(key, [](const V&) {});
  }

  // Node storage only: the value's address, which stays valid until the key
  // is erased. The shared lock is held for the lookup alone.
  V* find_stable(const K& key)
    requires(Storage == table_storage::node)
  {
    const std::uint64_t mixed = MixedHash(key);
    submap& sub = submaps_[SubmapIndex(mixed)];
    shared_guard guard(sub.lock);
    entry* e = sub.map.find_with_hash(mixed, key);
    return e == nullptr ? nullptr : &e->value;
  }

  // Runs fn(V&) on the key's value under the exclusive lock; false when absent.
  template <typename Fn>
  bool modify_if(const K& key, Fn&& fn) {
    const std::uint64_t mixed = MixedHash(key);
    submap& sub = submaps_[SubmapIndex(mixed)];
    exclusive_guard guard(sub.lock);
    entry* e = sub.map.find_with_hash(mixed, key);
    if (e == nullptr) return false;
    fn(e->value);
    return true;
  }

  // Under the exclusive lock: builds V(args...) when the key is absent, then
  // runs fn(V&, bool inserted). Returns whether it inserted. Allocation
  // failure throws std::bad_alloc with the map unchanged.
  template <typename Fn, typename... Args>
  bool upsert(const K& key, Fn&& fn, Args&&... args) {
    const std::uint64_t mixed = MixedHash(key);
    submap& sub = submaps_[SubmapIndex(mixed)];
    exclusive_guard guard(sub.lock);
    auto [e, inserted] = sub.map.try_emplace_with_hash(mixed, key, std::forward<Args>(args)...);
    fn(e->value, inserted);
    return inserted;
  }

  // Inserts unless present; false when the key was already there.
  template <typename... Args>
  bool try_emplace(const K& key, Args&&... args) {
    return upsert(key, [](V&, bool) {}, std::forward<Args>(args)...);
  }

  bool erase(const K& key) {
    return erase_if(key, [](V&) { return true; });
  }

  // Under the exclusive lock: erases the key when pred(V&) is true. pred may
  // release what the value owns before it goes.
  template <typename Pred>
  bool erase_if(const K& key, Pred&& pred) {
    const std::uint64_t mixed = MixedHash(key);
    submap& sub = submaps_[SubmapIndex(mixed)];
    exclusive_guard guard(sub.lock);
    entry* e = sub.map.find_with_hash(mixed, key);
    if (e == nullptr || !pred(e->value)) return false;
    sub.map.erase_with_hash(mixed, key);
    return true;
  }

  // Every entry, one sub-map at a time under its shared lock: fn(const entry&).
  template <typename Fn>
  void for_each(Fn&& fn) const {
    for (const submap& sub : submaps_) {
      shared_guard guard(sub.lock);
      sub.map.for_each(fn);
    }
  }

  // Every entry, one sub-map at a time under its exclusive lock: fn(entry&).
  template <typename Fn>
  void for_each_m(Fn&& fn) {
    for (submap& sub : submaps_) {
      exclusive_guard guard(sub.lock);
      sub.map.for_each(fn);
    }
  }

  // Erases every entry for which pred(entry&) is true, one sub-map at a time
  // under its exclusive lock. Returns the number erased.
  template <typename Pred>
  std::size_t erase_all_if(Pred&& pred) {
    std::size_t erased = 0;
    for (submap& sub : submaps_) {
      exclusive_guard guard(sub.lock);
      erased += sub.map.erase_if(pred);
    }
    return erased;
  }

  std::size_t size() const {
    std::size_t total = 0;
    for (const submap& sub : submaps_) {
      shared_guard guard(sub.lock);
      total += sub.map.size();
    }
    return total;
  }

  void clear() {
    for (submap& sub : submaps_) {
      exclusive_guard guard(sub.lock);
      sub.map.clear();
    }
  }

  // For tests and diagnostics: the sub-maps themselves.
  const submap& submap_at(std::size_t index) const { return submaps_[index]; }

 private:
  submap submaps_[kSubmaps];
};

// Module-private tables, filled at attach and only read afterwards: the
// module's own allocator and no locks, in the same 1024 bytes.
template <typename K, typename V, table_storage Storage = table_storage::node>
using module_sharded_map = sharded_map<K, V, Storage, std::allocator<std::byte>, no_lock>;

}  // namespace utils
