// Log lines to the host's log at the four levels. Messages are built by the
// caller in the house form: "qualified::Function(" ... ")".
#pragma once

#include <string_view>

#include "host/binding.hpp"
#include "utils/log_recent.hpp"
#include "utils/log_text.hpp"

namespace utils::log {

// Errors and warnings are also kept for the player's report.
inline void Error(std::string_view text) {
  log_recent::Keep(log_recent::Level::error, text);
  host::LogMessage(host::log_level::error, text);
}
inline void Warning(std::string_view text) {
  log_recent::Keep(log_recent::Level::warning, text);
  host::LogMessage(host::log_level::warning, text);
}
inline void Info(std::string_view text) { host::LogMessage(host::log_level::info, text); }
inline void Debug(std::string_view text) { host::LogMessage(host::log_level::debug, text); }

}  // namespace utils::log
