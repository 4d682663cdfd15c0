/*
 * Plays scenario text line by line against a table of named commands. AddCommand fills the table
 * while the program starts; PlayFile and PlayText then hand a stream to PlayLines, which strips
 * the comment, splits the words and calls the matching function with the Line. That function reads
 * its arguments back through the helpers here. An exception ends only its own line: PlayLines
 * writes it to the transcript, counts it and goes on.
 */
#include "tools/hostsim/scenario.hpp"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "tools/hostsim/sim.hpp"

namespace hostsim {

namespace {

struct Command {
  CommandFn fn;
  std::string usage;
};

// A local static, because HOSTSIM_COMMAND calls AddCommand while the statics of other files are
// initialized, in no fixed order; a global map might not be constructed yet.
std::map<std::string, Command>& Commands() {
  static std::map<std::string, Command> commands;
  return commands;
}

// The '=' must not come first and must stand before any '('. So stages=3 is an option, while
// f(a=1) and =x are positional.
bool IsOption(const std::string& word) {
  const auto eq = word.find('=');
  return eq != std::string::npos && eq > 0 && word.find('(') > eq;
}

std::vector<std::string> Positional(const Line& line) {
  std::vector<std::string> out;
  for (std::size_t i = 1; i < line.words.size(); ++i) {
    if (!IsOption(line.words[i])) out.push_back(line.words[i]);
  }
  return out;
}

// Quotes toggle here just as in SplitWords, so both agree on what is quoted and a '#' inside a
// quoted word survives.
std::string StripComment(const std::string& text) {
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == '#' && !quoted) return text.substr(0, i);
  }
  return text;
}

}  // namespace

bool AddCommand(const char* name, CommandFn fn, const char* usage) {
  Commands()[name] = {fn, usage};
  return true;
}

std::vector<std::string> Fields(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    // After the last separator at is npos, and substr cuts the huge count to what is left: "a,,b"
    // gives a, an empty part and b.
    parts.push_back(text.substr(start, at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string current;
  // any records that a word has begun even if it has no characters, so "" yields an empty word.
  // Quotes may also open inside a word: a"b c"d becomes ab cd.
  bool quoted = false, any = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t' || c == '\r') && !quoted) {
      if (any) words.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (quoted) throw ScenarioError("unterminated quote");
  if (any) words.push_back(current);
  return words;
}

// By value: callers combine several words in one expression.
std::string Word(const Line& line, std::size_t index) {
  std::vector<std::string> words = Positional(line);
  if (index >= words.size()) {
    const auto it = Commands().find(line.words[0]);
    throw ScenarioError("missing argument " + std::to_string(index + 1) + "; usage: " +
                        (it != Commands().end() ? it->second.usage : line.words[0]));
  }
  return words[index];
}

std::size_t WordCount(const Line& line) { return Positional(line).size(); }

std::optional<std::string> Option(const Line& line, const std::string& key) {
  for (std::size_t i = 1; i < line.words.size(); ++i) {
    const std::string& w = line.words[i];
    // The comparison includes the '=', so the key stage does not match stages=3. The first match
    // wins.
    if (IsOption(w) && w.compare(0, key.size() + 1, key + "=") == 0) return w.substr(key.size() + 1);
  }
  return std::nullopt;
}

std::string OptionOr(const Line& line, const std::string& key, const std::string& fallback) {
  return Option(line, key).value_or(fallback);
}

std::uint32_t StagesOr(const Line& line, std::uint32_t fallback) {
  const auto given = Option(line, "stages");
  return given ? static_cast<std::uint32_t>(Number(*given)) : fallback;
}

std::uint64_t Number(const std::string& text) {
  // strtoull reports overflow through errno and leaves it alone on success, so it is cleared
  // first. Base 0 goes by the prefix: 0x10 is 16 and 010 is 8. A leading minus is refused because
  // strtoull would wrap -1 to the largest value.
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || errno != 0 || text[0] == '-') {
    throw ScenarioError("not a number: '" + text + "'");
  }
  return v;
}

float FloatNumber(const std::string& text) {
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  if (text.empty() || *end != '\0') throw ScenarioError("not a number: '" + text + "'");
  return v;
}

// Cuts from the text, not the words, so quotes and inner spacing stay; only the blanks around the
// remainder go, including the '\r' of a Windows line end.
std::string Rest(const Line& line) {
  const auto first = line.text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto after = line.text.find_first_of(" \t", first);
  if (after == std::string::npos) return {};
  const auto start = line.text.find_first_not_of(" \t", after);
  if (start == std::string::npos) return {};
  std::string rest = line.text.substr(start);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r' || rest.back() == '\t')) rest.pop_back();
  return rest;
}

namespace {

int PlayLines(std::istream& in, const std::string& path) {
  int failures = 0;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    Line line{path, number, StripComment(text), {}};
    try {
      line.words = SplitWords(line.text);
      // Blank and comment-only lines end here, already counted, so error messages keep the file's
      // own line numbers.
      if (line.words.empty()) continue;
      const auto it = Commands().find(line.words[0]);
      if (it == Commands().end()) throw ScenarioError("unknown command '" + line.words[0] + "'");
      it->second.fn(line);
    } catch (const std::exception& e) {
      Emit(path + ":" + std::to_string(number) + ": error: " + e.what());
      ++failures;
    }
  }
  return failures;
}

}  // namespace

int PlayFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    Emit("hostsim: cannot open scenario " + path);
    return 1;
  }
  return PlayLines(in, path);
}

int PlayText(const std::string& text, const std::string& name) {
  std::istringstream in(text);
  return PlayLines(in, name);
}

std::string Usage() {
  std::string s;
  for (const auto& [name, command] : Commands()) s += "  " + command.usage + "\n";
  return s;
}

}  // namespace hostsim
