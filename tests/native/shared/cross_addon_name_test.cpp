/*
 * Checks that a process id, a kind and a GUID become one exact object name, with the GUID as 32
 * uppercase hex digits without separators, and that the name fits the shared capacity.
 */
#include "utils/shared/cross_addon_name.hpp"

#include <gtest/gtest.h>

namespace {

using utils::cross_addon::ObjectName;

constexpr host::guid kSwapChainType{0x852928f5, 0x3c73, 0x4c9d, {0x9d, 0x1a, 0xf5, 0x72, 0xb3, 0x5f, 0xbf, 0x80}};

TEST(CrossAddonName, FormatsProcessKindAndGuid) {
  struct Case {
    std::uint32_t pid;
    const char* kind;
    host::guid type;
    const char* expected;
  } cases[] = {
      {1234, "Mapping", kSwapChainType, "Local\\Orvane.CrossAddon.1234.Mapping.852928F53C734C9D9D1AF572B35FBF80"},
      {1234, "Mutex", kSwapChainType, "Local\\Orvane.CrossAddon.1234.Mutex.852928F53C734C9D9D1AF572B35FBF80"},
      // Leading zeros are kept in every field; the largest pid fits.
      {4294967295u, "Mapping", {0x1, 0x2, 0x3, {0, 1, 2, 3, 4, 5, 6, 0xab}},
       "Local\\Orvane.CrossAddon.4294967295.Mapping."
       "000000010002000300010203040506AB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const std::string name = ObjectName(c.pid, c.kind, c.type);
    EXPECT_EQ(name, c.expected);
    // The extra one is the terminating null: the longest case has 75 characters and needs 76.
    EXPECT_LT(name.size() + 1, utils::cross_addon::kNameCapacity);
  }
}

}  // namespace
