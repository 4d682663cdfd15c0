// What a hot path found in a sharded store, kept per thread: a small
// direct-mapped table of copies, each with the sub-map its key lives in and
// the version that sub-map had when the copy was made under its reader lock
// (utils/sharded_map.hpp). A copy is used again only while that version has
// not moved, so a thread that binds or draws with the same pipelines again
// reads the store's versions and takes no lock: the reader lock is a write
// to the sub-map's lock word, shared by every recording thread.
//
// Copies hold values, never addresses inside the store, so a stale copy is
// never followed into freed memory: it only fails its version check. A hit
// costs no hash of the key: the memo's own slot comes from the key's bits,
// and the sub-map was noted with the copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace utils {

template <typename Key, typename Value, std::size_t Slots>
class thread_memo {
  static_assert((Slots & (Slots - 1)) == 0, "a power of two");
  static_assert(std::is_trivially_copyable_v<Key> && std::is_trivially_copyable_v<Value>);

 public:
  // The memo's slot for a 64-bit key (host handles are addresses or
  // counters: their low bits vary the most, bar alignment).
  static constexpr std::size_t SlotOf(std::uint64_t bits) {
    return static_cast<std::size_t>((bits >> 4) ^ (bits >> 12) ^ (bits >> 24)) & (Slots - 1);
  }

  // The copy for key kept in slot, while the key's sub-map of map still
  // has the version it had then; else null.
  template <typename Map>
  const Value* find(const Map& map, std::size_t slot_index, const Key& key) const {
    const slot& s = slots_[slot_index];
    if (!s.filled || !(s.key == key)) return nullptr;
    return map.version_at(s.submap) == s.version ? &s.value : nullptr;
  }
  // Keeps a copy made under the reader lock of the key's sub-map, at the
  // version seen there (it replaces what held the slot).
  // The kept copy is returned.
  const Value& keep(std::size_t slot_index, const Key& key, std::size_t submap, std::uint64_t version,
                    const Value& value) {
    slot& s = slots_[slot_index];
    s.key = key;
    s.submap = submap;
    s.version = version;
    s.value = value;
    s.filled = true;
    return s.value;
  }

 private:
  struct slot {
    Key key;
    std::size_t submap;
    std::uint64_t version;
    bool filled;
    Value value;
  };
  slot slots_[Slots];
};

}  // namespace utils
