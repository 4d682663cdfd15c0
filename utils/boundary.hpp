// The boundary between the host and this module. Everything the host calls
// (event handlers, the overlay panel) is registered as Guarded<&Handler>: a
// function of the handler's own type that runs it and lets no exception
// through, since an exception crossing into the host ends the game. One that
// reaches the boundary is logged at error level as
// "<handler>(Unhandled exception: <what>)" and the host is answered as if the
// add-on were not there: nothing for void events, false for the others (the
// layout or pipeline unchanged, the upload not skipped, the game's draw
// kept).
//
// The same Guarded<&Handler> must be passed to the register and the
// unregister call (or to a claim and its withdrawal): it is one function per
// handler and module. A handler with outputs by reference
// (create_pipeline_layout) must write them last, after everything that can
// throw: the guard answers false and cannot tell that they were changed.
#pragma once

#include <string_view>
#include <type_traits>
#include <utility>

namespace utils::boundary {

// Log the exception in flight (call them from a catch block) at error level,
// without allocating: for the guard whose signature is given, or for a
// place named by its qualified name.
void LogEscape(std::string_view guard_signature) noexcept;
void LogEscapeAt(const char* where) noexcept;

namespace detail {

template <auto Handler, typename Fn>
struct guard;

template <auto Handler, typename R, typename... Args>
struct guard<Handler, R (*)(Args...)> {
  static R Call(Args... args) noexcept {
    try {
      return Handler(std::forward<Args>(args)...);
    } catch (...) {
      LogEscape(Signature());
      if constexpr (!std::is_void_v<R>) return R{};
    }
  }
  // Names Handler; the log line reads the name from it.
  static constexpr std::string_view Signature() { return __PRETTY_FUNCTION__; }
};

}  // namespace detail

template <auto Handler>
inline constexpr std::decay_t<decltype(Handler)> Guarded =
    &detail::guard<Handler, std::decay_t<decltype(Handler)>>::Call;

// Runs body and keeps its exceptions on this side of the boundary: for the
// entry point and other places that are not a registered function. where is
// the qualified name the log line starts with. Returns false when body threw.
template <typename Body>
bool Run(const char* where, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
    return true;
  } catch (...) {
    LogEscapeAt(where);
    return false;
  }
}

}  // namespace utils::boundary
