/*
 * Turns INI text into ordered sections of key/value pairs and back. Load feeds Parse, and Save
 * writes what Format returns. Parse and Set both reach sections through FindOrAdd, which keeps
 * names unique and in order of first appearance. Comments and lines without '=' are not stored, so
 * saving a loaded file drops them.
 */
#include "tools/hostsim/ini_file.hpp"

#include <fstream>
#include <sstream>

namespace hostsim::ini {

namespace {

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// The reference points into a vector, so adding another section may invalidate it. Parse therefore
// takes a new one at each header.
Section& FindOrAdd(File& file, const std::string& name) {
  for (auto& section : file.sections) {
    if (section.name == name) return section;
  }
  file.sections.push_back({name, {}});
  return file.sections.back();
}

}  // namespace

File Parse(std::string path, const std::string& text) {
  File file{std::move(path), {}};
  std::istringstream in(text);
  std::string line;
  // The unnamed section comes first because Format writes it without a header: placed later, its
  // keys would be read back as part of the section before it.
  Section* current = &FindOrAdd(file, "");
  while (std::getline(in, line)) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
    if (trimmed.front() == '[' && trimmed.back() == ']') {
      current = &FindOrAdd(file, trimmed.substr(1, trimmed.size() - 2));
      continue;
    }
    // Only the first '=' splits: "a = b=c" gives key "a" and value "b=c".
    const auto eq = trimmed.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Trim(trimmed.substr(0, eq));
    const std::string value = Trim(trimmed.substr(eq + 1));
    bool replaced = false;
    for (auto& entry : current->entries) {
      if (entry.first == key) {
        entry.second = value;  // the last duplicate wins, as an INI reader would
        replaced = true;
      }
    }
    if (!replaced) current->entries.emplace_back(key, value);
  }
  return file;
}

File Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  // A file that cannot be opened leaves the text empty, so the result is a configuration with no
  // entries rather than an error.
  if (in) text << in.rdbuf();
  return Parse(path, text.str());
}

std::string Format(const File& file) {
  std::string out;
  for (const auto& section : file.sections) {
    if (section.entries.empty()) continue;
    if (!section.name.empty()) {
      if (!out.empty()) out += "\n";
      out += "[" + section.name + "]\n";
    }
    for (const auto& [key, value] : section.entries) out += key + "=" + value + "\n";
  }
  return out;
}

bool Save(const File& file) {
  if (!file.writable || file.path.empty()) return false;
  std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << Format(file);
  return static_cast<bool>(out);
}

std::optional<std::string> Get(const File& file, const std::string& section, const std::string& key) {
  for (const auto& s : file.sections) {
    if (s.name != section) continue;
    for (const auto& [k, v] : s.entries) {
      if (k == key) return v;
    }
  }
  return std::nullopt;
}

void Set(File& file, const std::string& section, const std::string& key, const std::string& value) {
  Section& s = FindOrAdd(file, section);
  for (auto& entry : s.entries) {
    if (entry.first == key) {
      entry.second = value;
      return;
    }
  }
  s.entries.emplace_back(key, value);
}

}  // namespace hostsim::ini
