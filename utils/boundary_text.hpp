// The log line of the host boundary: when an exception reaches the guard
// around a host callback (utils/boundary.hpp), the line names the handler the
// way every line of the framework starts, "utils::shader::OnInitDevice(".
// The name comes from the guard's own signature as the compiler spells it, so
// no call site repeats it. Written into a caller's buffer: the line is built
// while memory may be exhausted.
#pragma once

#include <cstddef>
#include <string_view>

namespace utils::boundary_text {

// The handler named by a guard signature (__PRETTY_FUNCTION__ of a template
// with a parameter called Handler): GCC writes "[with auto Handler = ns::Fn;
// ...]", clang "[Handler = &ns::Fn, ...]". Anonymous namespaces are left out.
// Writes at most capacity - 1 characters and a terminating zero; returns the
// length written. A signature without the parameter gives "host callback".
std::size_t HandlerName(std::string_view signature, char* out, std::size_t capacity) noexcept;

// "<name>(Unhandled exception: <what>)" within capacity - 1 characters, the
// text cut before the closing parenthesis; a null what reads "unknown
// exception".
void EscapeLine(std::string_view name, const char* what, char* out, std::size_t capacity) noexcept;

}  // namespace utils::boundary_text
