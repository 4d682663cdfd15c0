/*
 * Compares the last component of a path with a file name, folding only A to Z, so the result does
 * not depend on the locale.
 */
#include "utils/file_name.hpp"

namespace utils::file_name {

namespace {
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string_view LastComponent(std::string_view path) {
  const auto slash = path.find_last_of("\\/");
  // A path that ends in a separator gives an empty view.
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool Is(std::string_view path, std::string_view name) {
  const std::string_view last = LastComponent(path);
  if (last.size() != name.size()) return false;
  for (std::size_t i = 0; i < last.size(); ++i) {
    if (Lower(last[i]) != Lower(name[i])) return false;
  }
  return true;
}

}  // namespace utils::file_name
