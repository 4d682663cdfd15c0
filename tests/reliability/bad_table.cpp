// The game add-on with a setting table that names a key the framework does
// not know (it differs from a known one only in letter case). Everything else
// is the game's own entry point, panel and shaders: the load must fail with
// a log line, leave nothing registered, and leave the process running.
#include "addon/settings_table.hpp"

namespace addon {

ShaderInjectData shader_injection = {};

const utils::settings::SettingList& GameSettings() {
  static const utils::settings::SettingList list = utils::settings::BuildSettings({
      {"ToneMapType", {.target = &shader_injection.tone_mapper}},
      {"ToneMapPeaknits", {.target = &shader_injection.peak_nits}},
  });
  return list;
}

}  // namespace addon
