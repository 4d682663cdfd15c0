/*
 * Passes the question to a function the process may export, looked up on each call. The caller's
 * output is written only when the answer is "described".
 */
#include "utils/platform/display.hpp"

#include <dlfcn.h>

namespace utils::platform {

OutputQuery DescribeOutput(std::uint64_t native_swap_chain, OutputDescription& out) {
  void* answer = dlsym(RTLD_DEFAULT, kDisplayOutputSymbol);
  if (answer == nullptr) return OutputQuery::unknown;
  std::uint32_t color_space = 0;
  float max_luminance = 0.0f;
  const int step = reinterpret_cast<DisplayOutputFn>(answer)(native_swap_chain, &color_space, &max_luminance);
  // Only 0 to 5 are OutputQuery values; 6 or -1 becomes unknown.
  if (step < 0 || step > static_cast<int>(OutputQuery::unknown)) return OutputQuery::unknown;
  const auto query = static_cast<OutputQuery>(step);
  if (query == OutputQuery::described) out = {color_space, max_luminance};
  return query;
}

}  // namespace utils::platform
