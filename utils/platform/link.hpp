// Opening a web address for the player (a link button of the panel). The
// address is the add-on's own constant, never outside input. On Windows the
// shell opens it with the verb "open"; natively nothing is started: the
// address goes to the simulator's recorder ("HostsimOpenLink", when the
// process exports one), else nowhere.
#pragma once

namespace utils::platform {

void OpenLink(const char* address);

// The recorder a native host may export: void HostsimOpenLink(const char*).
constexpr const char* kOpenLinkRecorderSymbol = "HostsimOpenLink";
using OpenLinkRecorderFn = void (*)(const char* address);

}  // namespace utils::platform
