/*
 * Keeps the newest log lines in a fixed ring behind a mutex: Keep overwrites the oldest slot once
 * the ring is full, Recent copies the lines out in order, and Clear resets the counters.
 */
#include "utils/log_recent.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace utils::log_recent {

namespace {

constexpr std::string_view kCut = "...";

// The text has no terminating zero; length says how many bytes count.
struct Slot {
  Level level = Level::error;
  std::size_t length = 0;
  char text[kLineBytes];
};

struct Ring {
  std::mutex lock;
  std::array<Slot, kLines> slots;
  std::size_t next = 0;   // the slot the next line takes
  std::size_t count = 0;  // lines kept, at most kLines
};

Ring& Kept() {
  static Ring ring;
  return ring;
}

}  // namespace

void Keep(Level level, std::string_view text) noexcept {
  Ring& ring = Kept();
  try {
    const std::lock_guard guard(ring.lock);
    Slot& slot = ring.slots[ring.next];
    slot.level = level;
    if (text.size() <= kLineBytes) {
      slot.length = text.size();
      std::memcpy(slot.text, text.data(), slot.length);
    } else {
      // A 300-byte line keeps its first 237 bytes plus the three dots, 240 in all.
      const std::size_t kept = kLineBytes - kCut.size();
      std::memcpy(slot.text, text.data(), kept);
      std::memcpy(slot.text + kept, kCut.data(), kCut.size());
      slot.length = kLineBytes;
    }
    ring.next = (ring.next + 1) % kLines;
    ring.count = std::min(ring.count + 1, kLines);
  } catch (...) {
    // A lock that cannot be taken loses the line, never the caller.
  }
}

std::vector<Line> Recent() {
  Ring& ring = Kept();
  const std::lock_guard guard(ring.lock);
  std::vector<Line> lines;
  lines.reserve(ring.count);
  for (std::size_t i = 0; i < ring.count; ++i) {
    // Starts count places behind next. Adding kLines first keeps the unsigned sum from going below
    // zero: next 2 and count 8 start at slot 2.
    const Slot& slot = ring.slots[(ring.next + kLines - ring.count + i) % kLines];
    lines.push_back({slot.level, std::string(slot.text, slot.length)});
  }
  return lines;
}

void Clear() noexcept {
  Ring& ring = Kept();
  try {
    const std::lock_guard guard(ring.lock);
    ring.next = 0;
    ring.count = 0;
  } catch (...) {
  }
}

}  // namespace utils::log_recent
