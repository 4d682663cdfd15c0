// A host that records the add-on's log lines.
#pragma once

#include <string>
#include <vector>

namespace fake {

struct LogLine {
  int level;
  std::string text;
};
std::vector<LogLine>& Log();

}  // namespace fake
