/*
 * Builds the name that lets add-ons of one process reach the same kernel object: the process id,
 * the kind and the GUID's digits go into a fixed buffer in one formatting call.
 */
#include "utils/shared/cross_addon_name.hpp"

#include <cstdio>

namespace utils::cross_addon {

std::string ObjectName(std::uint32_t process_id, std::string_view kind, const host::guid& type) {
  char text[kNameCapacity];
  const std::string kind_text(kind);
  const int length = std::snprintf(
      text, sizeof text, "Local\\Orvane.CrossAddon.%lu.%s.%08lX%04hX%04hX%02X%02X%02X%02X%02X%02X%02X%02X",
      static_cast<unsigned long>(process_id), kind_text.c_str(), static_cast<unsigned long>(type.data1),
      static_cast<unsigned short>(type.data2), static_cast<unsigned short>(type.data3),
      type.data4[0], type.data4[1], type.data4[2], type.data4[3], type.data4[4], type.data4[5],
      type.data4[6], type.data4[7]);
  if (length < 0) return {};
  // snprintf returns the length the whole text needs, so a longer name is cut to 127 characters.
  return std::string(text, static_cast<std::size_t>(length) < sizeof text ? length : sizeof text - 1);
}

}  // namespace utils::cross_addon
