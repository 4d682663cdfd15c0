/*
 * Formats the exception in flight into a stack buffer and hands that one line to the recent log,
 * then to the host.
 */
#include "utils/boundary.hpp"

#include <exception>

#include "host/binding.hpp"
#include "utils/boundary_text.hpp"
#include "utils/log_recent.hpp"

namespace utils::boundary {

namespace {

constexpr std::size_t kLineCapacity = 512;

// What the exception in flight says about itself.
const char* CurrentWhat() noexcept {
  try {
    // With no exception in flight, this calls std::terminate.
    throw;
  } catch (const std::exception& e) {
    // Still valid after return: the caller's catch block holds the same exception object.
    return e.what();
  } catch (...) {
    return nullptr;
  }
}

void Log(std::string_view name) noexcept {
  char line[kLineCapacity];
  boundary_text::EscapeLine(name, CurrentWhat(), line, sizeof line);
  log_recent::Keep(log_recent::Level::error, line);
  host::LogMessageRaw(host::log_level::error, line);
}

}  // namespace

void LogEscape(std::string_view guard_signature) noexcept {
  // A name takes at most 255 of the line's 511 characters, leaving room for the exception text.
  char name[kLineCapacity / 2];
  const std::size_t length = boundary_text::HandlerName(guard_signature, name, sizeof name);
  Log(std::string_view(name, length));
}

void LogEscapeAt(const char* where) noexcept { Log(where != nullptr ? where : "host callback"); }

}  // namespace utils::boundary
