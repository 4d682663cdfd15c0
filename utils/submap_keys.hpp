// Which keys the sub-maps of a small, rarely written store held, copied per
// thread. Pipeline creation asks several such stores (replacements, listeners
// by shader hash) about every shader of every pipeline, and nearly every
// answer is "absent"; each question was a reader lock, which costs more than
// the question. Here a question first looks at the copy of its key's
// sub-map: while that sub-map keeps the version it had when the copy was
// made under its reader lock (utils/sharded_map.hpp), a key the copy does not
// hold is surely absent and no lock is taken. A key the copy holds, or a
// sub-map with more keys than the copy keeps, is looked up in the store as
// before. A moved version makes the next question copy the sub-map again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace utils {

template <typename Map, std::size_t Capacity>
class submap_keys {
  using key_type = typename Map::key_type;
  static_assert(std::is_trivially_copyable_v<key_type>);

 public:
  // True when map surely does not hold key (false: look it up).
  bool surely_absent(const Map& map, const key_type& key) {
    const std::size_t index = Map::SubmapIndex(Map::MixedHash(key));
    copy& c = copies_[index];
    if (!c.filled || map.version_at(index) != c.version) Refresh(map, index, c);
    if (c.overflow) return false;
    for (std::uint32_t i = 0; i < c.count; ++i) {
      if (c.keys[i] == key) return false;
    }
    return true;
  }

 private:
  struct copy {
    std::uint64_t version;
    std::uint32_t count;
    bool filled;
    bool overflow;  // the sub-map held more keys than fit
    key_type keys[Capacity];
  };

  static void Refresh(const Map& map, std::size_t index, copy& c) {
    c.count = 0;
    c.overflow = false;
    c.version = map.for_each_at(index, [&c](const auto& e) {
      if (c.count < Capacity) c.keys[c.count++] = e.key;
      else c.overflow = true;
    });
    c.filled = true;
  }

  copy copies_[Map::kSubmaps];
};

}  // namespace utils
