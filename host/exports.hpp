// The ten functions the host module exports, by name and signature.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/imgui_table.hpp"
#include "host/objects.hpp"

namespace host {

using module_handle = void*;  // the add-on's HMODULE
using overlay_callback = void (*)(effect_runtime* runtime);

constexpr std::uint32_t kAddonApiVersion = 18;

namespace exports {
using RegisterAddon = bool (*)(module_handle module, std::uint32_t api_version);
using UnregisterAddon = void (*)(module_handle module);
using RegisterEvent = void (*)(std::uint32_t event_id, void* callback);
using UnregisterEvent = void (*)(std::uint32_t event_id, void* callback);
using RegisterOverlay = void (*)(const char* title, overlay_callback callback);
using UnregisterOverlay = void (*)(const char* title, overlay_callback callback);
using GetConfigValue = bool (*)(module_handle module, effect_runtime* runtime, const char* section,
                                const char* key, char* value, std::size_t* size);
using SetConfigValue = void (*)(module_handle module, effect_runtime* runtime, const char* section,
                                const char* key, const char* value);
using LogMessage = void (*)(module_handle module, int level, const char* message);
using GetImGuiFunctionTable = const imgui::function_table* (*)(std::uint32_t version);
}  // namespace exports

}  // namespace host
