// Scenario commands about the state add-ons of the framework share in the
// process: the named mapping of each shared type and the registry behind it
// (participants, leader, event claims). The registry is read as raw memory at
// its documented offsets, so a scenario checks the binary layout too.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/hostsim/scenario.hpp"
#include "tools/hostsim/sim.hpp"
#include "utils/shared/shared_layouts.hpp"

namespace hostsim {
namespace {

namespace type_id = utils::cross_addon::type_id;
namespace header_at = utils::cross_addon::layout::registry_header;
namespace participant_at = utils::cross_addon::layout::participant;
namespace claim_at = utils::cross_addon::layout::event_claim;

// Prints what the process currently holds for each shared type, as transcript lines beginning with
// "shared" and the type's name. The command picks entries from one table of names and ids, and the
// reporting function turns an id into a mapping name, takes the registry header's address from
// that mapping, and follows raw pointers from there. Two nested linked lists are walked:
// participants, and the claims of each participant. Nothing is written to the registry, and no
// state is kept between commands.
struct SharedType {
  const char* name;
  host::guid id;
};
const SharedType kTypes[] = {
    {"pipeline_layout", type_id::pipeline_layout}, {"descriptor_table", type_id::descriptor_table},
    {"command_action", type_id::command_action},   {"pipeline", type_id::pipeline},
    {"shader", type_id::shader},                   {"swapchain", type_id::swapchain},
    {"resource", type_id::resource},               {"state", type_id::state},
};

// The name every module of the framework uses, formatted here on its own.
std::string ObjectName(const char* kind, const host::guid& id) {
  char name[128];
  // The process id keeps two processes apart, and the id is written as 32 hex digits without
  // hyphens (8+4+4+16). A single differing character names another object, so the type would be
  // reported as absent. With kind "Mapping" and a ten-digit process id the name takes 75
  // characters, well within the buffer.
  std::snprintf(name, sizeof name, "Local\\Orvane.CrossAddon.%lu.%s.%08lX%04hX%04hX%02X%02X%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned long>(os::ProcessId()), kind, static_cast<unsigned long>(id.data1),
                id.data2, id.data3, id.data4[0], id.data4[1], id.data4[2], id.data4[3], id.data4[4], id.data4[5],
                id.data4[6], id.data4[7]);
  return name;
}

template <typename T>
T At(const void* block, std::size_t offset) {
  T value;
  // Copying bytes puts no alignment demand on the offset, but T must be trivially copyable and the
  // block must be readable for sizeof(T) bytes past it.
  std::memcpy(&value, static_cast<const unsigned char*>(block) + offset, sizeof value);
  return value;
}

// The registry, at the offsets of utils/shared/shared_layouts.hpp.
void Report(const SharedType& type) {
  const std::string mapping_name = ObjectName("Mapping", type.id);
  bool exists = false;
  const void* header = os::SharedMappingHead(mapping_name, exists);
  // A missing mapping and a mapping without a header are separate outcomes, each with its own
  // line. Both end the report before any registry offset is read.
  if (!exists) {
    Emit("shared " + std::string(type.name) + " absent");
    return;
  }
  Emit("shared " + std::string(type.name) + " mapping " + mapping_name);
  if (header == nullptr) {
    Emit("shared " + std::string(type.name) + " has no header");
    return;
  }
  const void* payload = At<const void*>(header, header_at::payload);
  const void* leader = At<const void*>(header, header_at::leader);
  const auto next_id = At<std::uint64_t>(header, header_at::next_id);
  Emit("shared " + std::string(type.name) + " payload=" + (payload != nullptr ? "yes" : "no") + " leader=" +
       (leader != nullptr ? std::to_string(At<std::uint64_t>(leader, participant_at::id)) : std::string("none")) +
       " next_id=" + std::to_string(next_id));
  // A null pointer ends either list, so an empty registry prints no participant lines.
  for (const void* p = At<const void*>(header, header_at::participants); p != nullptr;
       p = At<const void*>(p, participant_at::next)) {
    std::string claims;
    for (const void* c = At<const void*>(p, participant_at::claims); c != nullptr;
         c = At<const void*>(c, claim_at::next)) {
      const bool wanted = At<std::uint8_t>(c, claim_at::wanted) != 0;
      const bool registered = At<std::uint8_t>(c, claim_at::registered) != 0;
      // Event 12 both wanted and registered adds " 12wr", wanted only " 12w", and neither " 12".
      claims += " " + std::to_string(At<std::uint32_t>(c, claim_at::event_id)) + (wanted ? "w" : "") + (registered ? "r" : "");
    }
    // Inactive participants are listed too, and one without claims ends in a bare "claims:".
    Emit("shared " + std::string(type.name) + " participant " + std::to_string(At<std::uint64_t>(p, participant_at::id)) + " (" +
         CallerName(At<const void*>(p, participant_at::identity)) + ") " + (At<std::uint8_t>(p, participant_at::active) != 0 ? "active" : "inactive") +
         " joins=" + std::to_string(At<std::uint32_t>(p, participant_at::join_count)) + " claims:" + claims);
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
    // Words are handled in turn, so types named before an unknown one have already been reported
    // when this throws.
    if (found == nullptr) throw ScenarioError("unknown shared type '" + Word(line, i) + "'");
    Report(*found);
  }
}

}  // namespace hostsim
