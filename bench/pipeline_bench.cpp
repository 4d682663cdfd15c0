// Pipeline creation: what the add-on adds to the host's create_pipeline and
// init_pipeline of one pipeline with two 24 KiB shaders, against the same
// host with the add-on off, and against hashing those bytes once with our
// crc32, in alternating rounds of one run.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_host.hpp"
#include "bench/bench_report.hpp"
#include "bench/game_scene.hpp"
#include "utils/crc32/crc32.hpp"

namespace {

constexpr std::size_t kShaderBytes = 24 * 1024;
// A round's pipelines are all alive before the first is destroyed, so this number also sets how
// many the host and the add-on hold at once.
constexpr std::size_t kPerRound = 2000;
constexpr int kRounds = 11;

// Fastest creation and fastest destruction, kept apart, so the two may come from different rounds.
// The minimum is used because other work on the machine only adds time. Both start at 1e30 so that
// the first round replaces them.
struct Best {
  double create = 1e30, destroy = 1e30;
  void Keep(double c, double d) {
    create = std::min(create, c);
    destroy = std::min(destroy, d);
  }
};

// kPerRound pipelines created (create_pipeline and init_pipeline), then
// destroyed; seconds per pipeline of each half.
void Round(bench::Scene& scene, bench::GraphicsDescription& d, std::vector<host::pipeline>& made, Best& best) {
  made.resize(kPerRound);
  const double start = bench::NowSeconds();
  for (std::size_t i = 0; i < kPerRound; ++i) {
    // Inside the timed stretch, but paid with the add-on on and off alike, so it drops out of the
    // added time. Without it a creation could start from shader descriptions changed during the
    // one before.
    d.Reset();
    made[i] = benchhost::CreatePipeline(scene.device, scene.rs20, d.count(), d.data());
  }
  const double created = bench::NowSeconds();
  for (const host::pipeline p : made) benchhost::DestroyPipeline(scene.device, p);
  const double destroyed = bench::NowSeconds();
  best.Keep((created - start) / kPerRound, (destroyed - created) / kPerRound);
}

// For a sampling profiler: ORVANE_PIPELINE_PROFILE=plain or replaced creates
// and destroys only that pipeline, with the add-on on, for about
// ORVANE_PIPELINE_PROFILE_SECONDS (default 5), so that every sample falls on
// its path.
bool ProfileOne(bench::Scene& scene, bench::GraphicsDescription& plain, bench::GraphicsDescription& replaced) {
  const char* mode = std::getenv("ORVANE_PIPELINE_PROFILE");
  if (mode == nullptr || *mode == 0) return false;
  const char* seconds_text = std::getenv("ORVANE_PIPELINE_PROFILE_SECONDS");
  const double seconds = seconds_text != nullptr ? std::atof(seconds_text) : 5.0;
  bench::GraphicsDescription& d = std::strcmp(mode, "replaced") == 0 ? replaced : plain;
  std::vector<host::pipeline> made;
  Best best;
  std::uint64_t rounds = 0;
  // The clock is read between rounds only, so a round that has begun runs to its end, past the
  // limit.
  for (const double end = bench::NowSeconds() + seconds; bench::NowSeconds() < end; ++rounds) {
    Round(scene, d, made, best);
  }
  std::printf("profiled %s: %llu pipelines, fastest round %.2f us create + init, %.2f us destroy\n", mode,
              static_cast<unsigned long long>(rounds * kPerRound), best.create * 1e6, best.destroy * 1e6);
  return true;
}

std::string Micro(double seconds) { return bench::Fixed(seconds * 1e6, 2); }

}  // namespace

int main(int argc, char** argv) {
  // Loaded before the scene starts, so that the add-on sees the device and the two layouts that
  // Start makes.
  if (!benchhost::LoadAddon()) return 1;
  bench::Scene scene;
  scene.Start();

  const std::vector<std::uint8_t> vs = bench::RandomBytes(kShaderBytes, 1);
  const std::vector<std::uint8_t> ps = bench::RandomBytes(kShaderBytes, 2);
  // As long as ps, so hashing it costs the same; the chosen CRC-32 is what makes the add-on build
  // a replacement.
  const std::vector<std::uint8_t> composite = bench::BytesWithCrc(bench::kCompositeShaderHash, kShaderBytes, 3);
  // The descriptions keep references to these vectors, which must therefore outlive them; a
  // temporary would leave them dangling.
  bench::GraphicsDescription plain(vs, ps);
  bench::GraphicsDescription replaced(vs, composite);
  if (ProfileOne(scene, plain, replaced)) {
    benchhost::UnloadAddon();
    return 0;
  }

  std::vector<host::pipeline> made;
  Best addon_plain, none_plain, addon_replaced, none_replaced;
  double hash = 1e30;
  // Volatile, so the compiler has to keep the checksums of the timed loop.
  volatile std::uint32_t sink = 0;
  const std::uint64_t built_before = scene.device.pipelines_created.load();
  // With 8 cores, rounds 0 to 3 run on cores 1, 4, 7 and 2.
  for (int r = 0; r < kRounds; ++r) {
    // Each round on one core, each on another: other work on a shared
    // machine holds a core for seconds at a time.
    SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << ((1 + 3 * r) % bench::CoreCount()));
    // Both states are measured in the same round on the same core, so a slow core weighs on both.
    // Round destroys what it made before the switch, so no pipeline is created in one state and
    // destroyed in the other.
    benchhost::SetAddonEnabled(false);
    Round(scene, plain, made, none_plain);
    Round(scene, replaced, made, none_replaced);
    benchhost::SetAddonEnabled(true);
    Round(scene, plain, made, addon_plain);
    Round(scene, replaced, made, addon_replaced);
    const double start = bench::NowSeconds();
    for (std::size_t i = 0; i < kPerRound; ++i) {
      sink = sink + utils::crc32(vs.data(), vs.size()) + utils::crc32(ps.data(), ps.size());
    }
    hash = std::min(hash, (bench::NowSeconds() - start) / kPerRound);
  }
  const std::uint64_t replacements = scene.device.pipelines_created.load() - built_before;
  // Of the four Round calls in a pass, only the last, add-on on and matching shader, should build
  // replacements, one per pipeline: 11 x 2000 = 22000.
  const std::uint64_t expected_replacements = static_cast<std::uint64_t>(kRounds) * kPerRound;

  // If the hash takes 10 us, the target is 1.2 x 10 + 1 = 13 us: an added 12 us meets it, 13.5 us
  // misses it by 0.5 us.
  const double target = 1.2 * hash + 1e-6;
  const double added_plain = addon_plain.create - none_plain.create;
  const double added_replaced = addon_replaced.create - none_replaced.create;
  const bool met = added_plain <= target;

  bench::Table table{"Pipeline creation (microseconds per pipeline; vertex and pixel shader of 24 KiB each)",
                     {"no add-on", "add-on", "added", "target", "met"},
                     {},
                     {}};
  auto row = [&](const char* name, double none, double with, const std::string& target_text, const char* verdict) {
    table.rows.push_back({name,
                          {Micro(none), Micro(with), Micro(with - none), target_text, verdict},
                          {{"no_addon_us", none * 1e6}, {"addon_us", with * 1e6}, {"added_us", (with - none) * 1e6}}});
  };
  row("create + init, no replaced shader", none_plain.create, addon_plain.create, Micro(target),
      met ? "yes" : "NO");
  // Has to follow the first row call directly, since back() is the row added last.
  table.rows.back().figures.push_back({"target_us", target * 1e6});
  row("create + init, replaced pixel shader", none_replaced.create, addon_replaced.create, "-", "-");
  row("destroy, no replaced shader", none_plain.destroy, addon_plain.destroy, "-", "-");
  row("destroy, replaced pixel shader", none_replaced.destroy, addon_replaced.destroy, "-", "-");
  table.rows.push_back({"crc32 of the 48 KiB once (ours)", {"", Micro(hash), "", "", ""}, {{"hash_us", hash * 1e6}}});
  table.notes.push_back("best of " + std::to_string(kRounds) + " alternating rounds of " + std::to_string(kPerRound) +
                        " pipelines each, a round per core in turn; the replaced pipeline also builds its replacement "
                        "(device->create_pipeline)");
  table.notes.push_back("replacement pipelines built: " + std::to_string(replacements) + " (expected " +
                        std::to_string(expected_replacements) + ")");
  table.notes.push_back("target: added time of a pipeline without a replaced shader at most 1.2 x crc32 + 1 us = " +
                        Micro(target) + " us: " + (met ? "met" : "NOT met, by " + Micro(added_plain - target) + " us"));
  (void)added_replaced;
  bench::Print(table);
  bench::WriteJson(bench::JsonPath(argc, argv), {table});
  benchhost::UnloadAddon();
  // The exit code tells whether the replaced path really ran as often as expected, without which
  // its figures mean nothing. A missed time target shows in the table and its notes but does not
  // fail the run.
  return replacements == expected_replacements ? 0 : 1;
}
