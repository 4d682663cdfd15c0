// A process whose host module is named d3d9.dll: the command-list state does
// not claim the vertex- and index-buffer events at all, even when they are
// wanted. The test program exports nothing; the host is d3d9.dll beside it.
#include <windows.h>

#include <gtest/gtest.h>

#include "host/binding.hpp"
#include "utils/state/state.hpp"

namespace {

namespace st = utils::state;

TEST(StateD3d9Host, BufferEventsAreNotClaimed) {
  HMODULE d3d9 = LoadLibraryW(L"d3d9.dll");
  ASSERT_NE(d3d9, nullptr);
  const auto registered = reinterpret_cast<int (*)(std::uint32_t)>(
      reinterpret_cast<void*>(GetProcAddress(d3d9, "FakeHostRegistered")));
  ASSERT_NE(registered, nullptr) << "the system's d3d9.dll was loaded instead of the test's";
  ASSERT_EQ(host::HostModule(), static_cast<host::module_handle>(d3d9));

  st::switches = {};
  st::switches.everything = true;
  st::Attach(1);
  EXPECT_EQ(registered(41), 1) << "full capture is on";
  EXPECT_EQ(registered(46), 1);
  EXPECT_EQ(registered(50), 0);
  EXPECT_EQ(registered(49), 0);
  st::Attach(0);
  EXPECT_EQ(registered(41), 0);
}

}  // namespace
