// hostsim: plays scenario scripts of host events against add-ons, as the
// host would, and prints the transcript. Exit code 0 when every line ran and
// every expectation held.
#include <cstdio>
#include <string>

#include "tools/hostsim/os.hpp"
#include "tools/hostsim/scenario.hpp"
#include "tools/hostsim/sim.hpp"

namespace {

int UsageError(const char* what) {
  std::fprintf(stderr,
               "hostsim: %s\nusage: hostsim [--addon [NAME=]PATH]... [--config INI] [--quiet] SCENARIO...\n"
               "commands:\n%s",
               what, hostsim::Usage().c_str());
  return 2;
}

std::string Stem(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return base.substr(0, base.find('.'));
}

}  // namespace

int main(int argc, char** argv) {
  using namespace hostsim;
  Sim& sim = State();
  std::vector<std::string> scenarios;
  std::string config_path = "hostsim.ini";
  bool fresh_config = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--addon" && i + 1 < argc) {
      const std::string value = argv[++i];
      const auto eq = value.find('=');
      if (eq != std::string::npos && eq > 0 && value.compare(1, 2, ":\\") != 0) sim.addon_paths[value.substr(0, eq)] = value.substr(eq + 1);
      else sim.addon_paths[Stem(value)] = value;
    } else if (arg == "--config" && i + 1 < argc) {
      config_path = argv[++i];
    } else if (arg == "--fresh-config") {
      fresh_config = true;
    } else if (arg == "--quiet") {
      sim.quiet = true;
    } else if (arg == "--help") {
      return UsageError("help");
    } else if (!arg.empty() && arg[0] == '-') {
      return UsageError(("unknown option " + arg).c_str());
    } else {
      scenarios.push_back(arg);
    }
  }
  if (scenarios.empty()) return UsageError("no scenario given");
  if (fresh_config) std::remove(config_path.c_str());
  sim.config = ini::Load(config_path);
  sim.config.path = config_path;

  int errors = 0;
  for (const auto& path : scenarios) {
    const auto slash = path.find_last_of("\\/");
    sim.scenario_dir = slash == std::string::npos ? "." : path.substr(0, slash);
    errors += PlayFile(path);
  }
  // The host unloads what is still loaded when the game ends.
  for (auto it = sim.addons.rbegin(); it != sim.addons.rend(); ++it) {
    if (it->loaded()) UnloadAddon(it->name);
  }
  const int failed = errors + sim.failures;
  Emit("hostsim: " + std::to_string(errors) + " bad lines, " + std::to_string(sim.failures) + " failed expectations");
  std::fflush(stdout);
  // Leave at once: the add-ons are gone and nothing else needs tearing down.
  os::Exit(failed == 0 ? 0 : 1);
}
