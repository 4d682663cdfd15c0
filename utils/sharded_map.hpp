// The process-wide stores: a hash map split into 16 sub-maps, each behind its
// own slim reader/writer lock, chosen by the top bits of the key's mixed hash.
// Threads working on keys of different sub-maps never wait for each other, and
// no operation holds more than one sub-map lock.
//
// Each sub-map is 64 bytes (lock, 48-byte table, 8-byte version) and the map
// 1024 bytes, so stores embed it in shared payloads at fixed offsets; the
// all-zero state is an empty map. Shared stores allocate through
// process_heap_allocator; module-private tables may use std::allocator.
//
// Every change made under a sub-map's writer lock advances that sub-map's
// version before the lock is released. A reader that copied what it found,
// with the version it saw under the reader lock, may use its copy again
// without the lock for as long as the version has not moved: the hot paths
// keep such copies per thread (utils/thread_memo.hpp), so that recording
// threads working with the same pipelines share no write. (Modules built
// before the version was kept leave it at 0 when they write: a process that
// holds such a module must not rely on copies of what that module writes.)
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "utils/compact_table.hpp"
#include "utils/process_heap_allocator.hpp"
#include "utils/shared/shared_layouts.hpp"
#include "utils/srw_lock.hpp"

namespace utils {

template <typename K, typename V, table_storage Storage = table_storage::node,
          typename Alloc = process_heap_allocator<std::byte>, typename Lock = srw_lock,
          typename Hash = key_hash<K>>
class sharded_map {
 public:
  using key_type = K;
  using table = compact_table<K, V, Storage, Alloc, Hash>;
  using entry = typename table::entry;
  static constexpr std::size_t kSubmaps = cross_addon::layout::kSubmaps;

  struct submap {
    mutable Lock lock;
    table map;
    std::uint64_t version = 0;  // advanced by every change, under the writer lock
  };
  static_assert(sizeof(submap) == cross_addon::layout::kSubmapBytes);
  static_assert(offsetof(submap, map) == cross_addon::layout::kTableOffset);
  static_assert(offsetof(submap, version) == 56);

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

  // The same, also telling the sub-map's version the lookup saw (whether or
  // not the key was there).
  template <typename Fn>
  bool if_contains(const K& key, std::uint64_t* seen_version, Fn&& fn) const {
    const std::uint64_t mixed = MixedHash(key);
    const submap& sub = submaps_[SubmapIndex(mixed)];
    shared_guard guard(sub.lock);
    *seen_version = VersionOf(sub);
    const entry* e = sub.map.find_with_hash(mixed, key);
    if (e == nullptr) return false;
    fn(e->value);
    return true;
  }

  // Runs fn(const entry&) on every entry of one sub-map under its shared
  // lock; returns the version the sub-map had there.
  template <typename Fn>
  std::uint64_t for_each_at(std::size_t index, Fn&& fn) const {
    const submap& sub = submaps_[index];
    shared_guard guard(sub.lock);
    sub.map.for_each(fn);
    return VersionOf(sub);
  }

  // The version of a sub-map now, without a lock.
  std::uint64_t version_at(std::size_t index) const { return VersionOf(submaps_[index]); }

  // Advances every sub-map's version: what was copied from the map is to be
  // looked up again (for a change the map cannot see, such as its users'
  // listener lists).
  void touch() {
    for (submap& sub : submaps_) {
      exclusive_guard guard(sub.lock);
      Advance(sub);
    }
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
    const Advancing advancing(sub);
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
    const Advancing advancing(sub);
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
    if (e == nullptr) return false;
    const Advancing advancing(sub);  // pred may release what the value owns
    if (!pred(e->value)) return false;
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
      const Advancing advancing(sub);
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
      const Advancing advancing(sub);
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
      const Advancing advancing(sub);
      sub.map.clear();
    }
  }

  // For tests and diagnostics: the sub-maps themselves.
  const submap& submap_at(std::size_t index) const { return submaps_[index]; }

 private:
  static std::uint64_t VersionOf(const submap& sub) {
    return std::atomic_ref<std::uint64_t>(const_cast<std::uint64_t&>(sub.version)).load(std::memory_order_acquire);
  }
  // Under the writer lock, the only writer of the version.
  static void Advance(submap& sub) {
    std::atomic_ref<std::uint64_t>(sub.version).store(sub.version + 1, std::memory_order_release);
  }
  // Advances the version when the change is done (also when fn or pred
  // throws: the change may be half made), still under the writer lock.
  class Advancing {
   public:
    explicit Advancing(submap& sub) : sub_(sub) {}
    ~Advancing() { Advance(sub_); }
    Advancing(const Advancing&) = delete;
    Advancing& operator=(const Advancing&) = delete;

   private:
    submap& sub_;
  };

  submap submaps_[kSubmaps];
};

// Module-private tables, filled at attach and only read afterwards: the
// module's own allocator and no locks, in the same 1024 bytes.
template <typename K, typename V, table_storage Storage = table_storage::node>
using module_sharded_map = sharded_map<K, V, Storage, std::allocator<std::byte>, no_lock>;

}  // namespace utils
