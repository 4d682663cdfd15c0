// The panel drawn frame after frame on one thread (the host's overlay), the
// player dragging the peak slider and pressing its reset, while another
// thread brings swap chains on displays of changing peaks (the swap-chain
// hook's work), and a third reads the shader block as the draws do. Under
// ThreadSanitizer any unguarded sharing between them is a report.
#include <atomic>
#include <cstdio>
#include <thread>

#include "addon/settings_table.hpp"
#include "addon/status_lines.hpp"
#include "tools/panel_host/panel_session.hpp"
#include "utils/settings/setting.hpp"

int main() {
  namespace ph = panel_host;
  ph::Open();
  ph::ShowDisplay({addon::status::DisplayMode::hdr_pq, 800.0f});
  ph::Settle({});
  const ph::Item* found = ph::Find("Peak Brightness");
  if (found == nullptr) {
    std::fprintf(stderr, "panel_race_test: no peak slider\n");
    return 1;
  }
  const ph::Item peak = *found;

  std::atomic<bool> done{false};
  std::thread swap_chains([&] {
    for (int i = 0; !done.load(std::memory_order_relaxed); ++i) {
      ph::ShowDisplay({addon::status::DisplayMode::hdr_pq, 600.0f + static_cast<float>(i % 7) * 100.0f});
    }
  });
  std::thread draws([&] {
    float block[sizeof(addon::ShaderInjectData) / sizeof(float)];
    while (!done.load(std::memory_order_relaxed)) {
      utils::settings::ReadTargets(&addon::shader_injection, std::size(block), block);
    }
  });
  for (int round = 0; round < 4; ++round) {
    ph::Drag(peak, ph::SliderX(peak, 0.2f), ph::SliderX(peak, 0.6f));
    ph::Release();
    if (const ph::Item* reset = ph::FindReset("Peak Brightness")) ph::Click(*reset);
  }
  done = true;
  swap_chains.join();
  draws.join();
  const int faults = static_cast<int>(ph::Faults().size());
  ph::Close();
  if (faults != 0) {
    std::fprintf(stderr, "panel_race_test: %d faults of the panel's frames\n", faults);
    return 1;
  }
  return 0;
}
