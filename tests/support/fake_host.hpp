// The test program as the host: it exports the host functions the framework
// looks up, so utilities under test log and register as in a game, and the
// tests read what the host saw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fake_host {

struct LogLine {
  int level;
  std::string text;
};
struct Registration {
  std::uint32_t event;
  void* callback;
};

std::vector<LogLine>& Log();
// Registrations in force now, in the order they were made.
std::vector<Registration>& Registered();
// Every register (+) and unregister (-) call, as "+29" / "-29".
std::vector<std::string>& Calls();
void Reset();

// How many registrations of this event with this callback are in force.
int CountRegistered(std::uint32_t event, const void* callback);

}  // namespace fake_host
