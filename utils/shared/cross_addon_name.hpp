// Names of the kernel objects through which add-ons of one process find a
// shared type: "Local\Orvane.CrossAddon.<pid>.<kind>.<GUID in hex>".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/types.hpp"

namespace utils::cross_addon {

// Room the Windows side gives a name, in wide characters with the terminator.
constexpr std::size_t kNameCapacity = 128;

// kind is "Mapping" or "Mutex". The GUID is written as Data1 (8 hex digits),
// Data2 and Data3 (4 each), then the 8 bytes of Data4 (2 each), upper case,
// without separators.
std::string ObjectName(std::uint32_t process_id, std::string_view kind, const host::guid& type);

}  // namespace utils::cross_addon
