/*
 * Reports a broken condition on stderr, then aborts the process.
 */
#include "fuzz_input.hpp"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

}  // namespace fuzz
