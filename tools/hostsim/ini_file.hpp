// The simulated host's configuration: a real INI file, read at start and
// rewritten on every change, in the order sections and keys first appeared.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hostsim::ini {

struct Section {
  std::string name;
  std::vector<std::pair<std::string, std::string>> entries;
};

struct File {
  std::string path;
  std::vector<Section> sections;
  bool writable = true;
};

// Parses "[section]" headers and "key=value" lines; other lines are ignored.
File Parse(std::string path, const std::string& text);
File Load(const std::string& path);
std::string Format(const File& file);
// Writes the file to its path; false when the file cannot be written.
bool Save(const File& file);

std::optional<std::string> Get(const File& file, const std::string& section, const std::string& key);
void Set(File& file, const std::string& section, const std::string& key, const std::string& value);

}  // namespace hostsim::ini
