// Scenario commands about the state add-ons of the framework share in the
// process: the named mapping of each shared type and the registry behind it
// (participants, leader, event claims). The registry is read as raw memory at
// its documented offsets, so a scenario checks the binary layout too.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

#include "tools/hostsim/scenario.hpp"
#include "tools/hostsim/sim.hpp"

namespace hostsim {
namespace {

struct SharedType {
  const char* name;
  GUID id;
};
const SharedType kTypes[] = {
    {"pipeline_layout", {0x080a74f2, 0x9a2a, 0x4af6, {0xbb, 0x2c, 0x8d, 0x08, 0x3e, 0x0a, 0x35, 0x4d}}},
    {"descriptor_table", {0x9c947e94, 0xc631, 0x4baf, {0xb0, 0xe8, 0x04, 0x4d, 0x2c, 0xdf, 0x74, 0x26}}},
    {"command_action", {0xafecb945, 0x902a, 0x40e7, {0xa3, 0x2d, 0x39, 0x9b, 0xec, 0xd4, 0x62, 0x8b}}},
    {"pipeline", {0xa92dff63, 0xbb92, 0x4543, {0x80, 0xaa, 0x39, 0x48, 0xb0, 0x89, 0xf9, 0x64}}},
    {"shader", {0x5034968b, 0x31f6, 0x401d, {0xa4, 0x3b, 0x68, 0x84, 0x1a, 0xa5, 0x5d, 0xec}}},
    {"swapchain", {0x852928f5, 0x3c73, 0x4c9d, {0x9d, 0x1a, 0xf5, 0x72, 0xb3, 0x5f, 0xbf, 0x80}}},
    {"resource", {0xb5fdfd6a, 0xcb13, 0x4523, {0xa4, 0x99, 0xe3, 0xb5, 0xe4, 0x75, 0x96, 0x65}}},
    {"state", {0xa23ef49c, 0x44e1, 0x4581, {0xbf, 0x5b, 0xbe, 0xc9, 0x64, 0x23, 0x7b, 0x80}}},
};

// The name every module of the framework uses, formatted here on its own.
std::wstring ObjectName(const wchar_t* kind, const GUID& id) {
  wchar_t name[128];
  std::swprintf(name, 128, L"Local\\Orvane.CrossAddon.%lu.%ls.%08lX%04hX%04hX%02X%02X%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned long>(GetCurrentProcessId()), kind, static_cast<unsigned long>(id.Data1),
                id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5],
                id.Data4[6], id.Data4[7]);
  return name;
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += static_cast<char>(c);
  return out;
}

template <typename T>
T At(const void* block, std::size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(block) + offset, sizeof value);
  return value;
}

// Registry layouts: header 32 bytes, participant 40, event claim 48.
void Report(const SharedType& type) {
  const std::wstring mapping_name = ObjectName(L"Mapping", type.id);
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, mapping_name.c_str());
  if (mapping == nullptr) {
    Emit("shared " + std::string(type.name) + " absent");
    return;
  }
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 8);
  const void* header = view != nullptr ? At<const void*>(view, 0) : nullptr;
  if (view != nullptr) UnmapViewOfFile(view);
  CloseHandle(mapping);
  Emit("shared " + std::string(type.name) + " mapping " + Narrow(mapping_name));
  if (header == nullptr) {
    Emit("shared " + std::string(type.name) + " has no header");
    return;
  }
  const void* payload = At<const void*>(header, 0);
  const void* leader = At<const void*>(header, 16);
  const auto next_id = At<std::uint64_t>(header, 24);
  Emit("shared " + std::string(type.name) + " payload=" + (payload != nullptr ? "yes" : "no") + " leader=" +
       (leader != nullptr ? std::to_string(At<std::uint64_t>(leader, 24)) : std::string("none")) +
       " next_id=" + std::to_string(next_id));
  for (const void* p = At<const void*>(header, 8); p != nullptr; p = At<const void*>(p, 16)) {
    std::string claims;
    for (const void* c = At<const void*>(p, 8); c != nullptr; c = At<const void*>(c, 32)) {
      const bool wanted = At<std::uint8_t>(c, 40) != 0;
      const bool registered = At<std::uint8_t>(c, 41) != 0;
      claims += " " + std::to_string(At<std::uint32_t>(c, 0)) + (wanted ? "w" : "") + (registered ? "r" : "");
    }
    Emit("shared " + std::string(type.name) + " participant " + std::to_string(At<std::uint64_t>(p, 24)) + " (" +
         CallerName(At<const void*>(p, 0)) + ") " + (At<std::uint8_t>(p, 36) != 0 ? "active" : "inactive") +
         " joins=" + std::to_string(At<std::uint32_t>(p, 32)) + " claims:" + claims);
  }
}

}  // namespace

HOSTSIM_COMMAND("shared", "shared [TYPE...]   the framework's shared types in this process: mapping, leader, "
                          "participants and claims (w wanted, r registered); TYPE pipeline_layout, "
                          "descriptor_table, command_action, pipeline, shader, swapchain, resource, state") {
  if (WordCount(line) == 0) {
    for (const SharedType& type : kTypes) Report(type);
    return;
  }
  for (std::size_t i = 0; i < WordCount(line); ++i) {
    const SharedType* found = nullptr;
    for (const SharedType& type : kTypes) {
      if (Word(line, i) == type.name) found = &type;
    }
    if (found == nullptr) throw ScenarioError("unknown shared type '" + Word(line, i) + "'");
    Report(*found);
  }
}

}  // namespace hostsim
