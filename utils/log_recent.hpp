// The module's last warning and error lines, kept for a report a player can
// paste: a fixed ring of short lines that never allocates when noted, so the
// lines written while memory runs short are kept too. No Windows headers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace utils::log_recent {

// The newest lines kept; older ones make room.
inline constexpr std::size_t kLines = 8;
// Bytes kept of one line; a longer one is cut and ends in "...".
inline constexpr std::size_t kLineBytes = 240;

enum class Level : unsigned char { error, warning };

struct Line {
  Level level;
  std::string text;
};

void Keep(Level level, std::string_view text) noexcept;
// Oldest first.
std::vector<Line> Recent();
// Forgets every line (tests).
void Clear() noexcept;

}  // namespace utils::log_recent
