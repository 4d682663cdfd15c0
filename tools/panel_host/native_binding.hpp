// The native build's binding (host/binding.hpp, addon::OpenAddress): what the
// panel asks of the host and of the system, kept here for the program that
// plays it: the configuration file as a map, the log as lines, the overlay
// the settings attach registered, and the addresses a link button opened
// (the Windows build hands them to the shell; here they are only noted).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/exports.hpp"

namespace panel_host {

using ConfigFile = std::map<std::pair<std::string, std::string>, std::string>;  // (section, key) -> text

ConfigFile& Config();
std::vector<std::string>& LogLines();
std::vector<std::string>& OpenedAddresses();
// The overlay registered under the panel's title, or null.
host::overlay_callback RegisteredOverlay();

}  // namespace panel_host
