/*
 * Cuts a handler's name out of a function signature and builds the log line around a name. Both
 * write through one bounded append, which truncates silently and keeps the buffer terminated after
 * each piece.
 */
#include "utils/boundary_text.hpp"

#include <cstring>

namespace utils::boundary_text {

namespace {

constexpr std::string_view kParameter = "Handler = ";
constexpr std::string_view kAnonymous[] = {"{anonymous}::", "(anonymous namespace)::"};

// Appends text to out[0, *length) within capacity - 1 characters.
void Append(std::string_view text, char* out, std::size_t capacity, std::size_t* length) {
  if (capacity == 0) return;
  // Needs *length <= capacity - 1 on entry; otherwise the unsigned subtraction wraps and the copy
  // can run past the buffer.
  const std::size_t room = capacity - 1 - *length;
  const std::size_t n = text.size() < room ? text.size() : room;
  std::memcpy(out + *length, text.data(), n);
  *length += n;
  out[*length] = '\0';
}

}  // namespace

std::size_t HandlerName(std::string_view signature, char* out, std::size_t capacity) noexcept {
  std::size_t length = 0;
  if (capacity == 0) return 0;
  out[0] = '\0';
  const std::size_t at = signature.find(kParameter);
  if (at == std::string_view::npos) {
    Append("host callback", out, capacity, &length);
    return length;
  }
  std::string_view name = signature.substr(at + kParameter.size());
  if (!name.empty() && name.front() == '&') name.remove_prefix(1);
  // "ns::Fn; R = void]" becomes "ns::Fn"; without a delimiter the whole rest is kept.
  name = name.substr(0, name.find_first_of(";,]"));
  while (!name.empty()) {
    std::size_t cut = std::string_view::npos;
    std::size_t cut_size = 0;
    for (std::string_view anonymous : kAnonymous) {
      const std::size_t found = name.find(anonymous);
      // npos is the largest size_t, so a spelling that is not found never wins, and the earliest
      // marker of either spelling is cut first.
      if (found < cut) {
        cut = found;
        cut_size = anonymous.size();
      }
    }
    Append(name.substr(0, cut), out, capacity, &length);
    if (cut == std::string_view::npos) break;
    name.remove_prefix(cut + cut_size);
  }
  if (length == 0) Append("host callback", out, capacity, &length);
  return length;
}

void EscapeLine(std::string_view name, const char* what, char* out, std::size_t capacity) noexcept {
  if (capacity == 0) return;
  std::size_t length = 0;
  out[0] = '\0';
  // The closing parenthesis is kept whatever is cut before it.
  const std::size_t room = capacity > 1 ? capacity - 1 : 1;
  // With capacity 512, room is 511: these pieces fill at most 510 characters, leaving one for the
  // parenthesis and one for the zero.
  Append(name, out, room, &length);
  Append("(Unhandled exception: ", out, room, &length);
  Append(what != nullptr ? what : "unknown exception", out, room, &length);
  Append(")", out, capacity, &length);
}

}  // namespace utils::boundary_text
