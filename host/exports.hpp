// The functions the host module exports, by name (ReShade + the name here)
// and type: unmangled C functions of the one x64 calling convention. The host
// module is the first module of the process that exports both
// ReShadeRegisterAddon and ReShadeUnregisterAddon.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/events.hpp"
#include "host/objects.hpp"
#include "host/types.hpp"

namespace host {

namespace imgui {
struct function_table;  // host/imgui_table.hpp
}

using module_handle = void*;  // the add-on's HMODULE
using overlay_callback = void (*)(effect_runtime* runtime);

// The interface version this add-on is built for.
constexpr uint32_t kAddonApiVersion = 18;

// The host's log levels (ReShadeLogMessage's int).
enum class log_level { error = 1, warning = 2, info = 3, debug = 4 };

namespace exports {
using LogMessage = void (*)(module_handle module, int level, const char* message);
// Declared void; the host's own header reads a bool answer from it.
using GetBasePath = void (*)(char* path, size_t* path_size);
using GetConfigValue = bool (*)(module_handle module, effect_runtime* runtime, const char* section, const char* key,
                                char* value, size_t* value_size);
using SetConfigValue = void (*)(module_handle module, effect_runtime* runtime, const char* section, const char* key,
                                const char* value);
using SetConfigArray = void (*)(module_handle module, effect_runtime* runtime, const char* section, const char* key,
                                const char* value, size_t value_size);
using RegisterAddon = bool (*)(module_handle module, uint32_t api_version);
// Declared void; the host's own header reads a bool answer from it.
using UnregisterAddon = void (*)(module_handle module);
using RegisterEvent = void (*)(event ev, void* callback);
using RegisterEventForAddon = void (*)(module_handle module, event ev, void* callback);
using UnregisterEvent = void (*)(event ev, void* callback);
using UnregisterEventForAddon = void (*)(module_handle module, event ev, void* callback);
using RegisterOverlay = void (*)(const char* title, overlay_callback callback);
using RegisterOverlayForAddon = void (*)(module_handle module, const char* title, overlay_callback callback);
using UnregisterOverlay = void (*)(const char* title, overlay_callback callback);
using UnregisterOverlayForAddon = void (*)(module_handle module, const char* title, overlay_callback callback);
using CreateEffectRuntime = bool (*)(device_api api, void* opaque_device, void* opaque_command_queue,
                                     void* opaque_swapchain, const char* config_path, effect_runtime** out_runtime);
using DestroyEffectRuntime = void (*)(effect_runtime* runtime);
using UpdateAndPresentEffectRuntime = void (*)(effect_runtime* runtime);
// Null when the host has no table for that ImGui version.
using GetImGuiFunctionTable = const imgui::function_table* (*)(uint32_t version);
}  // namespace exports

}  // namespace host
