// The boundary guard: what a handler throws stays on this side of the host,
// logged at error level under the handler's qualified name, and the host is
// answered as if the add-on were not there.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

#include "tests/reliability/fake_host.hpp"
#include "utils/boundary.hpp"
#include "utils/boundary_text.hpp"

namespace reliability::handlers {

void ThrowsRuntimeError(int) { throw std::runtime_error("boom"); }
// The guard has to supply the return value that this handler does not reach, and false is the
// answer that leaves the host to itself.
bool ThrowsBadAlloc(int, int) { throw std::bad_alloc(); }
// Not derived from std::exception, so there is no text to log and the line says "unknown
// exception".
bool ThrowsInt() { throw 7; }
// create_pipeline_layout's shape: outputs by reference, written last.
bool ReplacesCount(std::uint32_t& count, const int*& params) {
  // Static, because the caller reads the array through params after the handler has returned.
  static const int replacement[] = {1, 2, 3};
  count = 3;
  params = replacement;
  return true;
}
bool ThrowsBeforeItsOutputs(std::uint32_t& count, const int*&) {
  // Thrown before either output is written; the test passes 20 to get here.
  if (count == 20) throw std::length_error("too long");
  return false;
}
namespace {
void Anonymous() { throw std::logic_error("inside"); }
}  // namespace

}  // namespace reliability::handlers

namespace {

using utils::boundary::Guarded;
namespace h = reliability::handlers;

// The log is shared by the whole program, so each test starts by emptying it.
class Boundary : public testing::Test {
 protected:
  void SetUp() override { fake::Log().clear(); }
  // Expects exactly one line, at level 1. With an empty log it returns an empty string, so the
  // caller's comparison fails instead of reading the back of an empty vector.
  static std::string OnlyError() {
    EXPECT_EQ(fake::Log().size(), 1u);
    if (fake::Log().empty()) return {};
    EXPECT_EQ(fake::Log().back().level, 1);
    return fake::Log().back().text;
  }
};

TEST_F(Boundary, AnEscapingExceptionIsLoggedUnderTheHandlersName) {
  struct Case {
    const char* name;
    // The handler is a template argument of the guard, so it cannot be table data. Each case wraps
    // its call in a lambda without captures, which converts to this pointer.
    void (*call)();
    const char* line;
  };
  const Case cases[] = {
      {"std exception", [] { Guarded<&h::ThrowsRuntimeError>(1); },
       "reliability::handlers::ThrowsRuntimeError(Unhandled exception: boom)"},
      {"allocation", [] { EXPECT_FALSE(Guarded<&h::ThrowsBadAlloc>(1, 2)); },
       "reliability::handlers::ThrowsBadAlloc(Unhandled exception: std::bad_alloc)"},
      {"not an exception", [] { EXPECT_FALSE(Guarded<&h::ThrowsInt>()); },
       "reliability::handlers::ThrowsInt(Unhandled exception: unknown exception)"},
      {"anonymous namespace", [] { Guarded<&h::Anonymous>(); },
       "reliability::handlers::Anonymous(Unhandled exception: inside)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // OnlyError counts the lines, so those of the previous case must be gone.
    fake::Log().clear();
    c.call();
    EXPECT_EQ(OnlyError(), c.line);
  }
}

TEST_F(Boundary, AHandlerThatReturnsIsAnsweredAsItSays) {
  std::uint32_t count = 20;
  const int* params = nullptr;
  // The guard passes references through: the handler's 3 and its array arrive in the caller's own
  // variables.
  EXPECT_TRUE(Guarded<&h::ReplacesCount>(count, params));
  EXPECT_EQ(count, 3u);
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params[2], 3);
  EXPECT_TRUE(fake::Log().empty());
}

// Unlike ReplacesCount, this handler throws on the 20 it is given, and both variables keep the
// values they had before the call.
TEST_F(Boundary, AThrowingHandlerLeavesItsOutputsAsTheHostGaveThem) {
  std::uint32_t count = 20;
  const int* params = nullptr;
  EXPECT_FALSE(Guarded<&h::ThrowsBeforeItsOutputs>(count, params));
  EXPECT_EQ(count, 20u);
  EXPECT_EQ(params, nullptr);
  EXPECT_EQ(OnlyError(), "reliability::handlers::ThrowsBeforeItsOutputs(Unhandled exception: too long)");
}

TEST_F(Boundary, OneGuardPerHandler) {
  // Registration and unregistration must meet the same function.
  EXPECT_EQ(Guarded<&h::ThrowsInt>, Guarded<&h::ThrowsInt>);
  // The guard is a function of its own, so a handler registered through it must also be
  // unregistered through it.
  EXPECT_NE(reinterpret_cast<void*>(Guarded<&h::ThrowsInt>), reinterpret_cast<void*>(&h::ThrowsInt));
}

TEST_F(Boundary, RunKeepsAnExceptionOfTheEntryPoint) {
  EXPECT_TRUE(utils::boundary::Run("DllMain", [] {}));
  EXPECT_TRUE(fake::Log().empty());
  // False lets the entry point report a failed load. The name is the given text, as there is no
  // handler to take it from.
  EXPECT_FALSE(utils::boundary::Run("DllMain", [] { throw std::runtime_error("Unknown setting key: Foo"); }));
  EXPECT_EQ(OnlyError(), "DllMain(Unhandled exception: Unknown setting key: Foo)");
}

TEST(BoundaryText, TheHandlerIsNamedFromTheGuardsSignature) {
  struct Case {
    const char* signature;
    const char* name;
  };
  // Covers the spellings different compilers give a template argument, with and without a leading
  // "&". Anonymous namespaces are dropped from the name, and a signature without a usable handler
  // falls back to "host callback".
  const Case cases[] = {
      {"static R utils::boundary::detail::guard<Handler, R (*)(Args ...)>::Signature() [with auto Handler = "
       "utils::shader::OnInitDevice; R = void; Args = {host::device*}]",
       "utils::shader::OnInitDevice"},
      {"[with auto Handler = utils::swapchain::{anonymous}::OnPresent; R = void]", "utils::swapchain::OnPresent"},
      {"static std::string_view guard<&utils::x::OnDraw, bool (*)(int)>::Signature() [Handler = "
       "&utils::x::OnDraw, R = bool, Args = <int>]",
       "utils::x::OnDraw"},
      {"[Handler = &a::(anonymous namespace)::b::(anonymous namespace)::F, R = void]", "a::b::F"},
      {"no parameter here", "host callback"},
      {"[with auto Handler = ; R = void]", "host callback"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signature);
    char name[128];
    const std::size_t n = utils::boundary_text::HandlerName(c.signature, name, sizeof name);
    // The text is taken by the returned length, without relying on a terminator in the buffer.
    EXPECT_EQ(std::string(name, n), c.name);
  }
}

TEST(BoundaryText, ALongLineIsCutButClosed) {
  const std::string what(2000, 'x');
  for (const std::size_t capacity : {std::size_t{2}, std::size_t{16}, std::size_t{512}}) {
    SCOPED_TRACE(capacity);
    char line[512];
    utils::boundary_text::EscapeLine("ns::Handler", what.c_str(), line, capacity);
    const std::string text(line);
    // The capacity includes the terminator: 16 leaves 15 characters, the last of them the bracket.
    // With 2 only the bracket remains.
    EXPECT_EQ(text.size(), capacity - 1);
    EXPECT_EQ(text.back(), ')');
  }
}

}  // namespace
