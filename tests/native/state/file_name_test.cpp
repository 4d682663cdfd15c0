// The host-module name check of the command-list state: the last path
// component compared with "d3d9.dll" as Windows compares file names.
#include <gtest/gtest.h>

#include "utils/file_name.hpp"

namespace {

namespace fn = utils::file_name;

TEST(FileName, LastComponentIsComparedIgnoringCase) {
  struct Case {
    const char* path;
    bool d3d9;
  };
  const Case cases[] = {
      {"C:\\Games\\Cindral\\d3d9.dll", true},
      {"C:\\Games\\Cindral\\D3D9.DLL", true},
      {"C:/Games/Cindral/D3d9.Dll", true},
      {"d3d9.dll", true},
      {"C:\\Games\\d3d9.dll\\dxgi.dll", false},
      {"C:\\Games\\Cindral\\dxgi.dll", false},
      {"C:\\Games\\Cindral\\d3d9.dll.bak", false},
      {"C:\\Games\\Cindral\\xd3d9.dll", false},
      {"C:\\Games\\Cindral\\", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(fn::Is(c.path, "d3d9.dll"), c.d3d9);
  }
}

TEST(FileName, LastComponentAfterEitherSeparator) {
  EXPECT_EQ(fn::LastComponent("a\\b/c.dll"), "c.dll");
  EXPECT_EQ(fn::LastComponent("a/b\\c.dll"), "c.dll");
  EXPECT_EQ(fn::LastComponent("c.dll"), "c.dll");
  EXPECT_EQ(fn::LastComponent("a\\"), "");
}

}  // namespace
