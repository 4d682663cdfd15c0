// The scenario language: one command per line, words separated by spaces,
// "double quotes" around words with spaces, '#' starts a comment. Commands
// are registered by the files that implement them (HOSTSIM_COMMAND).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hostsim {

struct Line {
  std::string file;
  int number = 0;
  std::string text;                // the line as written, without its comment
  std::vector<std::string> words;  // words[0] is the command
};

// Thrown by a command for a line it cannot carry out.
struct ScenarioError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using CommandFn = void (*)(const Line& line);
bool AddCommand(const char* name, CommandFn fn, const char* usage);

// Words of a line: positional word i (after the command), or key=value options.
std::string Word(const Line& line, std::size_t index);
std::size_t WordCount(const Line& line);  // positional words after the command
std::optional<std::string> Option(const Line& line, const std::string& key);
std::string OptionOr(const Line& line, const std::string& key, const std::string& fallback);
// A stages=MASK option, or the host's mask given.
std::uint32_t StagesOr(const Line& line, std::uint32_t fallback);
std::uint64_t Number(const std::string& text);  // decimal or 0x hex; throws ScenarioError
float FloatNumber(const std::string& text);
// Everything after the command word, as written.
std::string Rest(const Line& line);

std::vector<std::string> SplitWords(const std::string& text);  // throws on an open quote
// Every part of text between separators, empty ones too ("" gives one part).
std::vector<std::string> Fields(const std::string& text, char separator);
// Plays a scenario file; returns the number of failed lines and expectations.
int PlayFile(const std::string& path);
// Plays lines held in memory; errors name them `name`.
int PlayText(const std::string& text, const std::string& name);
std::string Usage();

}  // namespace hostsim

#define HOSTSIM_CONCAT2(a, b) a##b
#define HOSTSIM_CONCAT(a, b) HOSTSIM_CONCAT2(a, b)
// Defines a command: HOSTSIM_COMMAND("draw", "draw CMD [v i fv fi]") { ...line... }
#define HOSTSIM_COMMAND(name, usage)                                                    \
  static void HOSTSIM_CONCAT(Command_, __LINE__)(const ::hostsim::Line& line);          \
  [[maybe_unused]] static const bool HOSTSIM_CONCAT(registered_, __LINE__) =            \
      ::hostsim::AddCommand(name, HOSTSIM_CONCAT(Command_, __LINE__), usage);            \
  static void HOSTSIM_CONCAT(Command_, __LINE__)([[maybe_unused]] const ::hostsim::Line& line)
