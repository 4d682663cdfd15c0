// The binary layouts that separately built modules share, stated once: the
// GUIDs of the framework's shared types and the byte offsets of the payload
// fields that reach across modules. The owners' headers compare their
// offsetof with these constants, so a field that moves stops the build; the
// host simulator, which may not include the framework, reads the stores as
// raw memory through the same constants. No Windows headers.
#pragma once

#include <cstddef>

#include "host/types.hpp"

namespace utils::cross_addon {

// ---- The shared types of the framework ---------------------------------------

namespace type_id {
constexpr host::guid pipeline_layout{0x080a74f2, 0x9a2a, 0x4af6, {0xbb, 0x2c, 0x8d, 0x08, 0x3e, 0x0a, 0x35, 0x4d}};
constexpr host::guid descriptor_table{0x9c947e94, 0xc631, 0x4baf, {0xb0, 0xe8, 0x04, 0x4d, 0x2c, 0xdf, 0x74, 0x26}};
constexpr host::guid command_action{0xafecb945, 0x902a, 0x40e7, {0xa3, 0x2d, 0x39, 0x9b, 0xec, 0xd4, 0x62, 0x8b}};
constexpr host::guid pipeline{0xa92dff63, 0xbb92, 0x4543, {0x80, 0xaa, 0x39, 0x48, 0xb0, 0x89, 0xf9, 0x64}};
constexpr host::guid shader{0x5034968b, 0x31f6, 0x401d, {0xa4, 0x3b, 0x68, 0x84, 0x1a, 0xa5, 0x5d, 0xec}};
constexpr host::guid swapchain{0x852928f5, 0x3c73, 0x4c9d, {0x9d, 0x1a, 0xf5, 0x72, 0xb3, 0x5f, 0xbf, 0x80}};
constexpr host::guid resource{0xb5fdfd6a, 0xcb13, 0x4523, {0xa4, 0x99, 0xe3, 0xb5, 0xe4, 0x75, 0x96, 0x65}};
constexpr host::guid state{0xa23ef49c, 0x44e1, 0x4581, {0xbf, 0x5b, 0xbe, 0xc9, 0x64, 0x23, 0x7b, 0x80}};
}  // namespace type_id

// ---- Offsets -------------------------------------------------------------------

namespace layout {

// The registry of a shared type (utils/shared/cross_addon.hpp): the mapping's
// first 8 bytes point to the header; participants and their event claims
// are lists through their next fields.
namespace registry_header {
inline constexpr std::size_t payload = 0;
inline constexpr std::size_t participants = 8;
inline constexpr std::size_t leader = 16;
inline constexpr std::size_t next_id = 24;
}  // namespace registry_header
namespace participant {
inline constexpr std::size_t identity = 0;
inline constexpr std::size_t claims = 8;
inline constexpr std::size_t next = 16;
inline constexpr std::size_t id = 24;
inline constexpr std::size_t join_count = 32;
inline constexpr std::size_t active = 36;
}  // namespace participant
namespace event_claim {
inline constexpr std::size_t event_id = 0;
inline constexpr std::size_t handler = 8;
inline constexpr std::size_t register_fn = 16;
inline constexpr std::size_t unregister_fn = 24;
inline constexpr std::size_t next = 32;
inline constexpr std::size_t wanted = 40;
inline constexpr std::size_t registered = 41;
}  // namespace event_claim

// A sharded map (utils/sharded_map.hpp): kSubmaps sub-maps of kSubmapBytes,
// each a lock, then its table at kTableOffset, whose entry count sits
// kTableCountOffset into the table.
inline constexpr std::size_t kSubmaps = 16;
inline constexpr std::size_t kSubmapBytes = 64;
inline constexpr std::size_t kTableOffset = 8;
inline constexpr std::size_t kTableCountOffset = 16;

// pipeline_layout: the payload is the map of records itself.
namespace pipeline_layout_store {
inline constexpr std::size_t records = 0;
}

// descriptor_table (utils/descriptor_table/descriptor_table.hpp).
namespace descriptor_store {
inline constexpr std::size_t layout_tables = 64;
}

// command_action (utils/command_action/command_action.hpp).
namespace command_store {
inline constexpr std::size_t listeners_by_hash = 0;
inline constexpr std::size_t listeners_by_kind = 1024;
inline constexpr std::size_t pipeline_tables = 2048;
}  // namespace command_store

// pipeline (utils/pipeline/pipeline_util.hpp).
namespace pipeline_store {
inline constexpr std::size_t pipelines = 0;
inline constexpr std::size_t init_listeners = 1024;
inline constexpr std::size_t bind_listeners = 1048;
inline constexpr std::size_t destroy_listeners = 1072;
inline constexpr std::size_t creation_listeners = 1096;
inline constexpr std::size_t change_listeners = 1120;
inline constexpr std::size_t bind_replacement_listeners = 1160;
}  // namespace pipeline_store

// shader (utils/shader/shader.hpp).
namespace replacement_store {
inline constexpr std::size_t creation_replacements = 0;
inline constexpr std::size_t runtime_replacements_by_device = 1024;
inline constexpr std::size_t pipelines_by_shader = 2112;
}  // namespace replacement_store

// resource (utils/resource/resource.hpp).
namespace resource_store {
inline constexpr std::size_t resources = 0;
inline constexpr std::size_t views = 1024;
inline constexpr std::size_t on_resource_added = 2048;
inline constexpr std::size_t on_resource_removed = 2072;
inline constexpr std::size_t on_view_added = 2096;
inline constexpr std::size_t on_view_removed = 2120;
inline constexpr std::size_t on_store_changed = 2144;
}  // namespace resource_store

}  // namespace layout
}  // namespace utils::cross_addon
