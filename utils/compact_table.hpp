// An open-addressing hash table of exactly 48 bytes: the inner table of each
// sub-map of the sharded stores, and the small maps kept inside shared
// records.
//
// Why not a library table: shared stores are binary interfaces between
// separately built modules, so the table must fit the 48 bytes a sub-map
// gives it, and an empty table must not point into any module's static
// memory (a module that unloads would leave the others a dangling pointer).
// Here the all-zero state is the empty table, so a zero-filled payload is a
// valid set of empty maps.
//
// Layout: one block from the allocator holds the slots followed by one
// control byte per slot (0 empty, else 0x80 | 7 bits of the key's hash).
// Linear probing from the hash's low bits; erasure shifts the following
// entries back (no tombstones), so probe sequences stay short. The growth
// threshold is three quarters full, so a probe always meets an empty slot.
// Erasure gives memory back: a table left at most an eighth full moves to a
// smaller block, and an empty one frees its block (the all-zero state), so
// that a store that once held many entries does not keep their slots.
//
// Flat storage keeps the entries in the slots (they move on rehash); node
// storage keeps a pointer per slot to an entry allocated on its own, whose
// address is stable until the entry is erased.
//
// Not thread-safe: the owner locks (see utils/sharded_map.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "utils/hash_mix.hpp"
#include "utils/shared/shared_layouts.hpp"

namespace utils {

enum class table_storage : std::uint8_t { flat, node };

template <typename K, typename V>
struct table_entry {
  K key;
  V value;
};

template <typename K, typename V, table_storage Storage, typename Alloc,
          typename Hash = key_hash<K>, typename Eq = std::equal_to<K>>
class compact_table {
 public:
  using key_type = K;
  using mapped_type = V;
  using entry = table_entry<K, V>;
  static constexpr table_storage storage = Storage;

  // Every module must find the same slot for a key: the mixed hash is part
  // of the binary interface of shared tables.
  static std::uint64_t MixedHash(const K& key) { return hash_mix::Mix(Hash{}(key)); }

  compact_table() = default;
  compact_table(const compact_table& other) {
    if (other.size_ == 0) return;
    grow(other.capacity_);
    other.for_each([this](const entry& e) { try_emplace(e.key, e.value); });
  }
  compact_table(compact_table&& other) noexcept { steal(other); }
  compact_table& operator=(const compact_table& other) {
    if (this != &other) {
      compact_table copy(other);
      swap(copy);
    }
    return *this;
  }
  compact_table& operator=(compact_table&& other) noexcept {
    if (this != &other) {
      release();
      steal(other);
    }
    return *this;
  }
  ~compact_table() {
    static_assert(sizeof(compact_table) == 48, "a table is 48 bytes in every shared layout");
    static_assert(offsetof(compact_table, size_) == cross_addon::layout::kTableCountOffset);
    release();
  }

  void swap(compact_table& other) noexcept {
    std::swap(slots_, other.slots_);
    std::swap(capacity_, other.capacity_);
    std::swap(size_, other.size_);
  }

  std::size_t size() const { return static_cast<std::size_t>(size_); }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return static_cast<std::size_t>(capacity_); }

  // Lookups allocate nothing.
  entry* find(const K& key) { return find_with_hash(MixedHash(key), key); }
  const entry* find(const K& key) const { return find_with_hash(MixedHash(key), key); }
  entry* find_with_hash(std::uint64_t mixed, const K& key) {
    const std::uint64_t index = index_of(mixed, key);
    return index == kNone ? nullptr : &entry_at(index);
  }
  const entry* find_with_hash(std::uint64_t mixed, const K& key) const {
    return const_cast<compact_table*>(this)->find_with_hash(mixed, key);
  }

  // Inserts key with a value built from args unless the key is present.
  // Returns the entry and whether it was inserted.
  template <typename... Args>
  std::pair<entry*, bool> try_emplace(const K& key, Args&&... args) {
    return try_emplace_with_hash(MixedHash(key), key, std::forward<Args>(args)...);
  }
  template <typename... Args>
  std::pair<entry*, bool> try_emplace_with_hash(std::uint64_t mixed, const K& key, Args&&... args) {
    if (const std::uint64_t found = index_of(mixed, key); found != kNone) {
      return {&entry_at(found), false};
    }
    if ((size_ + 1) * 4 > capacity_ * 3) grow(capacity_ == 0 ? kMinCapacity : capacity_ * 2);
    const std::uint64_t index = free_index(mixed);
    if constexpr (Storage == table_storage::node) {
      entry* node = new_node(key, std::forward<Args>(args)...);
      ::new (static_cast<void*>(slots_ + index)) slot(node);
    } else {
      ::new (static_cast<void*>(slots_ + index)) entry{key, V(std::forward<Args>(args)...)};
    }
    ctrl()[index] = Tag(mixed);
    ++size_;
    return {&entry_at(index), true};
  }

  bool erase(const K& key) { return erase_with_hash(MixedHash(key), key); }
  bool erase_with_hash(std::uint64_t mixed, const K& key) {
    const std::uint64_t index = index_of(mixed, key);
    if (index == kNone) return false;
    erase_at(index);
    shrink_if_sparse();
    return true;
  }

  // Erases every entry for which pred(entry&) is true; pred sees each entry
  // once. Returns the number erased.
  template <typename Pred>
  std::size_t erase_if(Pred pred) {
    if (size_ == 0) return 0;
    // Start right after an empty slot: entries shift back only within a run
    // of occupied slots, so every entry moved into the current slot is one
    // not yet visited.
    const std::uint64_t m = capacity_ - 1;
    std::uint64_t start = 0;
    while (ctrl()[start] != 0) ++start;
    std::size_t erased = 0;
    std::uint64_t index = (start + 1) & m;
    for (std::uint64_t steps = capacity_ - 1; steps > 0;) {
      if (ctrl()[index] != 0 && pred(entry_at(index))) {
        erase_at(index);
        ++erased;
        continue;  // the slot may now hold the next entry of the run
      }
      index = (index + 1) & m;
      --steps;
    }
    if (erased != 0) shrink_if_sparse();
    return erased;
  }

  template <typename Fn>
  void for_each(Fn&& fn) {
    for (std::uint64_t i = 0; i < capacity_; ++i) {
      if (ctrl()[i] != 0) fn(entry_at(i));
    }
  }
  template <typename Fn>
  void for_each(Fn&& fn) const {
    for (std::uint64_t i = 0; i < capacity_; ++i) {
      if (ctrl()[i] != 0) fn(static_cast<const entry&>(entry_at(i)));
    }
  }

  // Destroys every entry and frees the block: back to the all-zero state.
  void clear() { release(); }

 private:
  using slot = std::conditional_t<Storage == table_storage::node, entry*, entry>;
  struct alignas(slot) slot_bytes {
    unsigned char bytes[sizeof(slot)];
  };
  using alloc_traits = std::allocator_traits<Alloc>;
  using block_alloc = typename alloc_traits::template rebind_alloc<slot_bytes>;
  using node_alloc = typename alloc_traits::template rebind_alloc<entry>;
  static_assert(std::is_empty_v<Alloc>, "the allocator must be stateless to fit the layout");
  static_assert(std::is_empty_v<Hash> && std::is_empty_v<Eq>);
  static_assert(Storage == table_storage::node || std::is_nothrow_move_constructible_v<entry>,
                "flat entries move on rehash");

  static constexpr std::uint64_t kMinCapacity = 8;
  static constexpr std::uint64_t kNone = ~0ull;

  // Bits 53..59 of the mixed hash: the sharded map picks sub-maps by bits
  // 60..63 and slots by the low bits, so these still tell keys apart.
  static std::uint8_t Tag(std::uint64_t mixed) {
    return static_cast<std::uint8_t>(0x80u | ((mixed >> 53) & 0x7fu));
  }
  static std::uint64_t BlockSlots(std::uint64_t capacity) {
    return capacity + (capacity + sizeof(slot) - 1) / sizeof(slot);
  }

  std::uint8_t* ctrl() const { return reinterpret_cast<std::uint8_t*>(slots_ + capacity_); }
  slot& slot_at(std::uint64_t i) const { return *std::launder(reinterpret_cast<slot*>(slots_ + i)); }
  entry& entry_at(std::uint64_t i) const {
    if constexpr (Storage == table_storage::node) {
      return *slot_at(i);
    } else {
      return slot_at(i);
    }
  }

  std::uint64_t index_of(std::uint64_t mixed, const K& key) const {
    if (capacity_ == 0) return kNone;
    const std::uint64_t m = capacity_ - 1;
    const std::uint8_t tag = Tag(mixed);
    const std::uint8_t* c = ctrl();
    for (std::uint64_t i = mixed & m;; i = (i + 1) & m) {
      if (c[i] == 0) return kNone;
      if (c[i] == tag && Eq{}(entry_at(i).key, key)) return i;
    }
  }

  std::uint64_t free_index(std::uint64_t mixed) const {
    const std::uint64_t m = capacity_ - 1;
    std::uint64_t i = mixed & m;
    while (ctrl()[i] != 0) i = (i + 1) & m;
    return i;
  }

  template <typename... Args>
  static entry* new_node(const K& key, Args&&... args) {
    node_alloc alloc;
    entry* node = std::allocator_traits<node_alloc>::allocate(alloc, 1);
    try {
      ::new (static_cast<void*>(node)) entry{key, V(std::forward<Args>(args)...)};
    } catch (...) {
      std::allocator_traits<node_alloc>::deallocate(alloc, node, 1);
      throw;
    }
    return node;
  }

  void destroy_at(std::uint64_t i) {
    if constexpr (Storage == table_storage::node) {
      entry* node = slot_at(i);
      node->~entry();
      node_alloc alloc;
      std::allocator_traits<node_alloc>::deallocate(alloc, node, 1);
    } else {
      slot_at(i).~entry();
    }
  }

  void move_slot(std::uint64_t from, std::uint64_t to) {
    if constexpr (Storage == table_storage::node) {
      ::new (static_cast<void*>(slots_ + to)) slot(slot_at(from));
    } else {
      ::new (static_cast<void*>(slots_ + to)) entry(std::move(slot_at(from)));
      slot_at(from).~entry();
    }
  }

  void erase_at(std::uint64_t index) {
    destroy_at(index);
    std::uint8_t* c = ctrl();
    c[index] = 0;
    --size_;
    const std::uint64_t m = capacity_ - 1;
    std::uint64_t hole = index;
    for (std::uint64_t j = (index + 1) & m; c[j] != 0; j = (j + 1) & m) {
      const std::uint64_t home = MixedHash(entry_at(j).key) & m;
      // The entry may fill the hole when the hole lies between its home
      // slot and its current one.
      if (((j - home) & m) >= ((j - hole) & m)) {
        move_slot(j, hole);
        c[hole] = c[j];
        c[j] = 0;
        hole = j;
      }
    }
  }

  // After erasure: the empty table frees its block; one at most an eighth
  // full halves its capacity until it is more than an eighth full (a
  // quarter at most, well below the growth threshold). Nothing may throw
  // out of an erasure: without memory for the smaller block the table stays
  // as it is.
  void shrink_if_sparse() noexcept {
    if (size_ == 0) {
      release();
      return;
    }
    std::uint64_t capacity = capacity_;
    while (capacity > kMinCapacity && size_ * 8 <= capacity) capacity /= 2;
    if (capacity == capacity_) return;
    try {
      grow(capacity);
    } catch (...) {
    }
  }

  // Moves every entry to a block of the given capacity (at least size_ / 0.75).
  void grow(std::uint64_t capacity) {
    block_alloc alloc;
    slot_bytes* block = std::allocator_traits<block_alloc>::allocate(alloc, BlockSlots(capacity));
    std::memset(static_cast<void*>(block + capacity), 0,
                (BlockSlots(capacity) - capacity) * sizeof(slot_bytes));
    slot_bytes* old_slots = slots_;
    const std::uint64_t old_capacity = capacity_;
    const std::uint8_t* old_ctrl = old_slots ? ctrl() : nullptr;
    slots_ = block;
    capacity_ = capacity;
    for (std::uint64_t i = 0; i < old_capacity; ++i) {
      if (old_ctrl[i] == 0) continue;
      slot& from = *std::launder(reinterpret_cast<slot*>(old_slots + i));
      const entry& e = [&]() -> const entry& {
        if constexpr (Storage == table_storage::node) {
          return *from;
        } else {
          return from;
        }
      }();
      const std::uint64_t mixed = MixedHash(e.key);
      const std::uint64_t to = free_index(mixed);
      if constexpr (Storage == table_storage::node) {
        ::new (static_cast<void*>(slots_ + to)) slot(from);
      } else {
        ::new (static_cast<void*>(slots_ + to)) entry(std::move(from));
        from.~entry();
      }
      ctrl()[to] = old_ctrl[i];
    }
    if (old_slots != nullptr) {
      std::allocator_traits<block_alloc>::deallocate(alloc, old_slots, BlockSlots(old_capacity));
    }
  }

  void release() {
    if (slots_ == nullptr) return;
    for (std::uint64_t i = 0; i < capacity_; ++i) {
      if (ctrl()[i] != 0) destroy_at(i);
    }
    block_alloc alloc;
    std::allocator_traits<block_alloc>::deallocate(alloc, slots_, BlockSlots(capacity_));
    slots_ = nullptr;
    capacity_ = 0;
    size_ = 0;
  }

  void steal(compact_table& other) {
    slots_ = other.slots_;
    capacity_ = other.capacity_;
    size_ = other.size_;
    other.slots_ = nullptr;
    other.capacity_ = 0;
    other.size_ = 0;
  }

  slot_bytes* slots_ = nullptr;
  std::uint64_t capacity_ = 0;
  std::uint64_t size_ = 0;
  std::uint64_t reserved_[3] = {};
};

}  // namespace utils
