/*
 * Finds the replacement table that belongs to one graphics API.
 */
#include "utils/shader.hpp"

namespace utils::shader {

const ReplacementTable& TableFor(const ApiReplacementTables& tables, host::device_api api) {
  // Static, so the reference returned for an API without a table stays valid after the call. A
  // found table is returned by reference into the caller's map and lives only as long as that
  // entry.
  static const ReplacementTable empty;
  const auto it = tables.find(api);
  return it == tables.end() ? empty : it->second;
}
void SetReplacement(ReplacementTable&, std::uint32_t, Bytecode) {}
void AddReplacements(ReplacementMap, bool, bool, const std::set<host::device_api>&) {}
void Attach(unsigned long) {}
void OnInitDevice(host::device*) {}
void OnDestroyDevice(host::device*) {}
bool OnCreatePipeline(host::device*, host::pipeline_layout, std::uint32_t, const host::pipeline_subobject*) { return false; }
ReplacementStore* Store() { return nullptr; }
std::optional<Bytecode> FindReplacement(const ReplacementsByDevice&, const host::device*, std::uint32_t) { return {}; }

}  // namespace utils::shader
