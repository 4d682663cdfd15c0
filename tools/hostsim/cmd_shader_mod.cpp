// Scenario commands for what the shader mod follows: the game's descriptor
// pushes and table binds (which the mod mirrors onto injection clones), and
// playing one command on a thread of its own (the mod keeps per-thread
// layout state).
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/hostsim/descriptions.hpp"
#include "tools/hostsim/fixed_backends.hpp"
#include "tools/hostsim/modern_host.hpp"
#include "tools/hostsim/named.hpp"
#include "tools/hostsim/scenario.hpp"
#include "tools/hostsim/sim.hpp"

namespace hostsim {
namespace {

// Takes 0 as no handle, but unlike HandleWord in the resource commands it does not treat - that
// way: that word goes to the lookup like any other.
std::uint64_t HandleOrNumber(const std::string& word) {
  if (word == "0") return 0;
  try {
    return LookupHandle(word);
  } catch (const std::runtime_error& e) {
    throw ScenarioError(e.what());
  }
}

}  // namespace

HOSTSIM_COMMAND("bind-tables", "bind-tables CMD LAYOUT FIRST TABLE,TABLE,... [stages=MASK]   the game binds "
                               "descriptor tables (bind_descriptor_tables); tables are handles or numbers") {
  SimCommandList& cmd = CommandList(Word(line, 0));
  const host::pipeline_layout layout{HandleOrNumber(Word(line, 1))};
  const auto first = static_cast<std::uint32_t>(Number(Word(line, 2)));
  std::vector<host::descriptor_table> tables;
  std::string list = Word(line, 3);
  // "a,b" gives a, then b, and the break ends the loop at the last item. Because start may equal
  // the size, an empty list or a trailing comma still yields one empty word for the lookup.
  for (std::size_t start = 0; start <= list.size();) {
    const auto comma = list.find(',', start);
    tables.push_back({HandleOrNumber(list.substr(start, comma - start))});
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  const auto stages = StagesOr(line, host::shader_stage::all_graphics);
  Emit("game " + cmd.name + ".bind_descriptor_tables layout=" + HandleName(layout.handle) + " first=" +
       std::to_string(first) + " count=" + std::to_string(tables.size()));
  // Table i belongs to layout parameter first + i: first=2 with three tables covers parameters 2,
  // 3 and 4. Each is passed on before the event is raised.
  for (std::uint32_t i = 0; i < tables.size(); ++i) modern::GameArgument(cmd, stages, layout, first + i);
  Raise<host::event::bind_descriptor_tables>(static_cast<host::command_list*>(&cmd), stages, layout, first,
                                             static_cast<std::uint32_t>(tables.size()),
                                             static_cast<const host::descriptor_table*>(tables.data()));
}

HOSTSIM_COMMAND("push-descriptors", "push-descriptors CMD LAYOUT PARAM TYPE BINDING VIEW,VIEW,... [stages=MASK]   "
                                    "the game pushes descriptors (push_descriptors); TYPE as in layouts") {
  SimCommandList& cmd = CommandList(Word(line, 0));
  const host::pipeline_layout layout{HandleOrNumber(Word(line, 1))};
  const auto param = static_cast<std::uint32_t>(Number(Word(line, 2)));
  const host::descriptor_type type = ParseDescriptorType(Word(line, 3));
  const auto binding = static_cast<std::uint32_t>(Number(Word(line, 4)));
  // The same handles are gathered in both shapes, since the type decides which array the update
  // points to. Both vectors must stay alive and unchanged until the event has returned.
  std::vector<host::resource_view> views;
  std::vector<host::buffer_range> ranges;
  std::string list = Word(line, 5);
  for (std::size_t start = 0; start <= list.size();) {
    const auto comma = list.find(',', start);
    const std::uint64_t handle = HandleOrNumber(list.substr(start, comma - start));
    views.push_back({handle});
    ranges.push_back({host::resource{handle}, 0, UINT64_MAX});
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  host::descriptor_table_update update;
  update.binding = binding;
  update.count = static_cast<std::uint32_t>(views.size());
  update.type = type;
  // The pointer is untyped and the receiver reads it by update.type: constant buffers as
  // buffer_range items, every other type as resource_view items. A wrong pairing would be read
  // with the wrong item size.
  update.descriptors = type == host::descriptor_type::constant_buffer ? static_cast<const void*>(ranges.data())
                                                                     : static_cast<const void*>(views.data());
  const auto stages = StagesOr(line, host::shader_stage::all_graphics);
  Emit("game " + cmd.name + ".push_descriptors layout=" + HandleName(layout.handle) + " param=" +
       std::to_string(param) + " binding=" + std::to_string(binding) + " count=" + std::to_string(update.count) +
       FixedDescriptors(cmd, stages, layout, param, update, true));
  // One call however many views are pushed, because they all belong to the one parameter: three
  // views at parameter 1 start at binding and count as parameter 1. In bind-tables each table has
  // a parameter of its own.
  modern::GameArgument(cmd, stages, layout, param);
  Raise<host::event::push_descriptors>(static_cast<host::command_list*>(&cmd), stages, layout, param,
                                       static_cast<const host::descriptor_table_update&>(update));
}

// The thread is new for each command, so thread_local state starts fresh and nothing set by an
// earlier on-thread line carries over.
HOSTSIM_COMMAND("on-thread", "on-thread COMMAND...   play one scenario command on a thread of its own "
                             "(the host raising that event from another game thread)") {
  const std::string command = Rest(line);
  if (command.empty()) throw ScenarioError("nothing to play");
  Emit("host thread " + command);
  int failures = 0;
  const std::string name = line.file + ":" + std::to_string(line.number) + " (on a thread)";
  // Joined at once, so the scenario's lines still run one after another and the locals captured by
  // reference outlive the thread. The failure count is carried back and thrown from here, because
  // an exception leaving a thread's function ends the process instead of reaching the caller.
  std::thread([&] { failures = PlayText(command + "\n", name); }).join();
  if (failures != 0) throw ScenarioError("the line failed on its thread");
}

}  // namespace hostsim
