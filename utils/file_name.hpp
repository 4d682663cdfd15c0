// File names in paths as Windows compares them: the last component after a
// backslash or slash, ASCII letters without regard to case.
#pragma once

#include <string_view>

namespace utils::file_name {

// The text after the last '\' or '/', or the whole path.
std::string_view LastComponent(std::string_view path);

// The path's last component equals name, ignoring the case of ASCII letters.
bool Is(std::string_view path, std::string_view name);

}  // namespace utils::file_name
