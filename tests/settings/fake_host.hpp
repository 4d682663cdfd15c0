// The host as these tests see it: the test program itself exports the host's
// functions, so the add-on's binding finds it as the host module. Config
// entries, writes, log lines, the registered overlay and events are recorded.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/exports.hpp"

namespace fake {

// How the host answers a value longer than the caller's buffer.
enum class LongValues {
  truncate,        // as many characters as fit, then a terminator
  fill_no_ending,  // fills the whole buffer, no terminator
};

struct ConfigWrite {
  std::string section, key, value;
};

struct LogLine {
  int level;
  std::string text;
};

struct ShellOpen {
  DWORD size;
  ULONG mask;
  std::string verb, file;
  bool has_parameters, has_directory, has_window;
  int show;
};

struct Host {
  std::map<std::pair<std::string, std::string>, std::string> config;
  std::vector<ConfigWrite> writes;
  std::vector<LogLine> log;
  std::vector<ShellOpen> opened;
  LongValues long_values = LongValues::truncate;
  std::string overlay_title;
  host::overlay_callback overlay = nullptr;
  std::map<std::uint32_t, std::vector<void*>> events;
};

Host& State();
// Clears everything recorded and installs the shell-open recorder.
void ResetHost();

// Entries of one section, as the config file would hold them.
std::map<std::string, std::string> Section(const std::string& name);

}  // namespace fake
