// Binds and draws: what the add-on adds to each bind_pipeline and draw the
// game records, (a) with a pipeline without a replaced shader, (b) with a
// replaced pipeline, whose draw pushes the 13 values and binds the
// replacement; then the same mix on 1 to 8 recording threads, each on its own
// command list, all drawing with the same pipelines.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/bench_host.hpp"
#include "bench/bench_report.hpp"
#include "bench/game_scene.hpp"
#include "tests/shared/spin_barrier.hpp"

namespace {

using host::event;
constexpr std::uint32_t kAll = host::pipeline_stage::all;  // Direct3D 12 binds a whole pipeline

struct Pipelines {
  host::pipeline plain[2], replaced[2];
};

void Bind(benchhost::CommandList& cmd, host::pipeline p) {
  benchhost::Raise<event::bind_pipeline>(static_cast<host::command_list*>(&cmd), kAll, p);
}
bool Draw(benchhost::CommandList& cmd) {
  return benchhost::Raise<event::draw>(static_cast<host::command_list*>(&cmd), 3u, 1u, 0u, 0u);
}

// ns per bind, per draw and per bind followed by a draw, add-on off and on.
struct PerEvent {
  double bind_none, bind_addon, draw_none, draw_addon, pair_none, pair_addon;
};

PerEvent Measure(benchhost::CommandList& cmd, const host::pipeline (&pair)[2]) {
  constexpr std::uint64_t kIterations = 200000;
  constexpr int kRounds = 25;
  auto binds = [&](bool addon) {
    return [&cmd, &pair, addon](std::uint64_t n) {
      benchhost::SetAddonEnabled(addon);
      for (std::uint64_t i = 0; i < n; ++i) Bind(cmd, pair[i & 1]);
    };
  };
  auto draws = [&](bool addon) {
    return [&cmd, &pair, addon](std::uint64_t n) {
      benchhost::SetAddonEnabled(addon);
      Bind(cmd, pair[0]);
      for (std::uint64_t i = 0; i < n; ++i) Draw(cmd);
    };
  };
  // What a game does most: a bind, then its draw.
  auto pairs = [&](bool addon) {
    return [&cmd, &pair, addon](std::uint64_t n) {
      benchhost::SetAddonEnabled(addon);
      for (std::uint64_t i = 0; i < n; ++i) {
        Bind(cmd, pair[i & 1]);
        Draw(cmd);
      }
    };
  };
  const auto b = bench::Interleaved(kIterations, kRounds, binds(false), binds(true));
  const auto d = bench::Interleaved(kIterations, kRounds, draws(false), draws(true));
  const auto bd = bench::Interleaved(kIterations, kRounds, pairs(false), pairs(true));
  benchhost::SetAddonEnabled(true);
  return {b[0] * 1e9, b[1] * 1e9, d[0] * 1e9, d[1] * 1e9, bd[0] * 1e9, bd[1] * 1e9};
}

constexpr int kOneThreadPasses = 5;
constexpr int kPasses = 5;
constexpr DWORD kPauseMs = 500;

// One recording thread's frame: each of the four pipelines bound and drawn twice.
constexpr std::uint64_t kEventsPerFrame = 4 * 3;
void Frame(benchhost::CommandList& cmd, const Pipelines& p) {
  const host::pipeline order[4] = {p.plain[0], p.replaced[0], p.plain[1], p.replaced[1]};
  for (const host::pipeline pipeline : order) {
    Bind(cmd, pipeline);
    Draw(cmd);
    Draw(cmd);
  }
}

// Recording threads' command lists and frame counts (a cache line each).
struct Recorders {
  struct alignas(64) Count {
    std::atomic<std::uint64_t> frames{0};
  };
  std::vector<benchhost::CommandList> lists;
  std::vector<Count> counts;

  Recorders(bench::Scene& scene, unsigned threads) : lists(threads), counts(threads) {
    for (auto& cmd : lists) benchhost::InitCommandList(cmd, scene.device);
  }
  ~Recorders() { Destroy(); }
  // The lists' destroy events, raised as the add-on is set now.
  void Destroy() {
    for (auto& cmd : lists) benchhost::DestroyCommandList(cmd);
    lists.clear();
  }
  Recorders(const Recorders&) = delete;
  Recorders& operator=(const Recorders&) = delete;

  // Thread t records one more frame.
  void Record(unsigned t, const Pipelines& p, std::uint64_t& frames) {
    Frame(lists[t], p);
    counts[t].frames.store(++frames, std::memory_order_relaxed);
  }
  std::uint64_t Total() const {
    std::uint64_t sum = 0;
    for (const Count& c : counts) sum += c.frames.load(std::memory_order_relaxed);
    return sum;
  }
  // Frames per second of all threads together over the next window_ms.
  double FramesPerSecond(DWORD window_ms) const {
    const std::uint64_t first = Total();
    const double begin = bench::NowSeconds();
    Sleep(window_ms);
    const std::uint64_t last = Total();
    return static_cast<double>(last - first) / (bench::NowSeconds() - begin);
  }
};

// Events per second of `threads` recording threads together: each thread
// records frames until told to stop, counting them; the figure is the count
// over a window in which all of them run (so that a thread that starts late
// does not stretch the time), best of rounds.
double Throughput(bench::Scene& scene, const Pipelines& p, unsigned threads, bool addon) {
  constexpr int kRounds = 5;
  constexpr DWORD kWarmMs = 30, kWindowMs = 250;
  benchhost::SetAddonEnabled(addon);
  Recorders recorders(scene, threads);
  test_support::SpinBarrier start(static_cast<int>(threads) + 1), done(static_cast<int>(threads) + 1);
  std::atomic<bool> quit{false}, recording{false};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      // A core each, so that the threads run side by side.
      SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << ((t + 1) % bench::CoreCount()));
      for (;;) {
        start.ArriveAndWait();
        if (quit.load()) return;
        std::uint64_t frames = recorders.counts[t].frames.load(std::memory_order_relaxed);
        while (recording.load(std::memory_order_relaxed)) recorders.Record(t, p, frames);
        done.ArriveAndWait();
      }
    });
  }
  double best = 0;
  for (int r = 0; r < kRounds; ++r) {
    recording.store(true);
    start.ArriveAndWait();
    Sleep(kWarmMs);
    const double frames_per_second = recorders.FramesPerSecond(kWindowMs);
    recording.store(false);
    done.ArriveAndWait();
    best = std::max(best, frames_per_second * kEventsPerFrame);
  }
  quit.store(true);
  start.ArriveAndWait();
  for (auto& w : workers) w.join();
  recorders.Destroy();
  benchhost::SetAddonEnabled(true);
  return best;
}

// 8 threads over 1, in rounds of windows one right after the other: one
// recording thread, then eight (the same eight threads throughout, each on
// its own core and list; the threads out of a window sleep), with the add-on
// and then without it. This machine runs faster and slower for seconds at a
// time, so each ratio comes from two windows a fraction of a second apart,
// and the same ratio without the add-on tells what the machine gave the
// eight threads meanwhile. The ratios of all rounds, each list sorted.
struct Scaling {
  std::vector<double> addon, none;
};
Scaling EightOverOne(bench::Scene& scene, const Pipelines& p) {
  constexpr unsigned kThreads = 8;
  constexpr int kRounds = 21;
  constexpr DWORD kWarmMs = 20, kWindowMs = 100;
  benchhost::SetAddonEnabled(true);
  Recorders recorders(scene, kThreads);
  std::atomic<unsigned> active{0};  // threads below this index record
  std::atomic<bool> quit{false};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << ((t + 1) % bench::CoreCount()));
      std::uint64_t frames = 0;
      while (!quit.load(std::memory_order_relaxed)) {
        if (t < active.load(std::memory_order_relaxed)) recorders.Record(t, p, frames);
        else Sleep(1);
      }
    });
  }
  auto rate = [&](unsigned threads) {
    active.store(threads);
    Sleep(kWarmMs);
    return recorders.FramesPerSecond(kWindowMs);
  };
  Scaling ratios;
  for (int r = 0; r < kRounds; ++r) {
    for (const bool addon : {true, false}) {
      benchhost::SetAddonEnabled(addon);
      const double one = rate(1);
      const double eight = rate(kThreads);
      (addon ? ratios.addon : ratios.none).push_back(eight / one);
    }
  }
  active.store(0);
  quit.store(true);
  for (auto& w : workers) w.join();
  benchhost::SetAddonEnabled(true);
  recorders.Destroy();
  std::sort(ratios.addon.begin(), ratios.addon.end());
  std::sort(ratios.none.begin(), ratios.none.end());
  return ratios;
}

std::string Ns(double ns) { return bench::Fixed(ns, 1); }

// For a sampling profiler: ORVANE_DRAW_PROFILE=plain-bind, plain-draw,
// replaced-bind or replaced-draw records only that event for about
// ORVANE_DRAW_PROFILE_SECONDS (default 5), so that every sample falls on its path.
bool ProfileOne(benchhost::CommandList& cmd, const Pipelines& p) {
  const char* mode = std::getenv("ORVANE_DRAW_PROFILE");
  if (mode == nullptr || *mode == 0) return false;
  const char* seconds_text = std::getenv("ORVANE_DRAW_PROFILE_SECONDS");
  const double seconds = seconds_text != nullptr ? std::atof(seconds_text) : 5.0;
  const bool replaced = std::strncmp(mode, "replaced", 8) == 0;
  const bool draws = std::strstr(mode, "draw") != nullptr;
  const host::pipeline (&pair)[2] = replaced ? p.replaced : p.plain;
  const double end = bench::NowSeconds() + seconds;
  std::uint64_t events = 0;
  double fastest = 1e30;  // seconds per event of the quickest batch: a process starts slowly
  Bind(cmd, pair[0]);
  for (double now = bench::NowSeconds(); now < end;) {
    constexpr std::uint64_t kBatch = 100000;
    for (std::uint64_t i = 0; i < kBatch; ++i) {
      if (draws) Draw(cmd);
      else Bind(cmd, pair[i & 1]);
    }
    events += kBatch;
    const double then = now;
    now = bench::NowSeconds();
    fastest = std::min(fastest, (now - then) / kBatch);
  }
  std::printf("profiled %s: %llu events, fastest batch %.2f ns per event\n", mode,
              static_cast<unsigned long long>(events), fastest * 1e9);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!benchhost::LoadAddon()) return 1;
  bench::Scene scene;
  scene.Start();

  const auto vs = bench::RandomBytes(2048, 1);
  const auto ps1 = bench::RandomBytes(2048, 2);
  const auto ps2 = bench::RandomBytes(2048, 3);
  const auto composite = bench::BytesWithCrc(bench::kCompositeShaderHash, 8192, 4);
  const auto output = bench::BytesWithCrc(bench::kOutputShaderHash, 4096, 5);
  Pipelines p;
  {
    bench::GraphicsDescription d1(vs, ps1), d2(vs, ps2), d3(vs, composite), d4(vs, output);
    p.plain[0] = benchhost::CreatePipeline(scene.device, scene.rs20, d1.count(), d1.data());
    p.plain[1] = benchhost::CreatePipeline(scene.device, scene.rs20, d2.count(), d2.data());
    p.replaced[0] = benchhost::CreatePipeline(scene.device, scene.rs20, d3.count(), d3.data());
    p.replaced[1] = benchhost::CreatePipeline(scene.device, scene.rs20, d4.count(), d4.data());
  }

  // What one bind and one draw of each pipeline asks of the host (after the
  // first, which may build what it needs).
  benchhost::CommandList check;
  benchhost::InitCommandList(check, scene.device);
  for (int warm = 0; warm < 2; ++warm) {
    for (const host::pipeline pipeline : {p.plain[0], p.plain[1], p.replaced[0], p.replaced[1]}) {
      Bind(check, pipeline);
      Draw(check);
    }
  }
  struct Asked {
    std::uint64_t binds, pushes, values, issued;
    bool dropped;
  };
  auto ask = [&](host::pipeline pipeline) {
    const std::uint64_t b0 = check.binds, p0 = check.pushes, v0 = check.pushed_values, i0 = check.issued;
    Bind(check, pipeline);
    const bool dropped = Draw(check);
    return Asked{check.binds - b0, check.pushes - p0, check.pushed_values - v0, check.issued - i0, dropped};
  };
  const Asked plain_asked = ask(p.plain[0]);
  const Asked replaced_asked = ask(p.replaced[0]);
  const bool plain_ok = plain_asked.binds == 0 && plain_asked.pushes == 0 && !plain_asked.dropped;
  const bool replaced_ok = replaced_asked.pushes == 1 && replaced_asked.values == 13 && replaced_asked.binds >= 1 &&
                           !replaced_asked.dropped;

  benchhost::CommandList cmd;
  benchhost::InitCommandList(cmd, scene.device);
  if (ProfileOne(cmd, p)) {
    benchhost::DestroyCommandList(cmd);
    benchhost::DestroyCommandList(check);
    benchhost::UnloadAddon();
    return plain_ok && replaced_ok ? 0 : 1;
  }
  // Passes a moment apart, each on one core (no migration between its
  // rounds) and each on another: other work on a shared machine holds a core
  // for seconds at a time, and each figure keeps its best pass.
  PerEvent a{1e30, 1e30, 1e30, 1e30, 1e30, 1e30}, b = a;
  auto keep = [](PerEvent& best, const PerEvent& now) {
    best = {std::min(best.bind_none, now.bind_none), std::min(best.bind_addon, now.bind_addon),
            std::min(best.draw_none, now.draw_none), std::min(best.draw_addon, now.draw_addon),
            std::min(best.pair_none, now.pair_none), std::min(best.pair_addon, now.pair_addon)};
  };
  DWORD_PTR affinity = 0;
  for (int pass = 0; pass < kOneThreadPasses; ++pass) {
    if (pass != 0) Sleep(kPauseMs);
    const DWORD_PTR previous =
        SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << ((1 + 3 * pass) % bench::CoreCount()));
    if (pass == 0) affinity = previous;
    keep(a, Measure(cmd, p.plain));
    keep(b, Measure(cmd, p.replaced));
  }
  if (affinity != 0) SetThreadAffinityMask(GetCurrentThread(), affinity);

  bench::Table one{"Binds and draws on one thread (nanoseconds per event)",
                   {"no add-on", "add-on", "added", "target", "met"},
                   {},
                   {}};
  bool one_met = true;
  auto row = [&](const char* name, double none, double with, double target) {
    const double added = with - none;
    const bool met = target <= 0 || added <= target;
    if (!met) one_met = false;
    one.rows.push_back({name,
                        {Ns(none), Ns(with), Ns(added), target > 0 ? Ns(target) : "-", target > 0 ? (met ? "yes" : "NO") : "-"},
                        {{"no_addon_ns", none}, {"addon_ns", with}, {"added_ns", added}, {"target_ns", target}}});
  };
  row("(a) bind_pipeline, no replaced shader", a.bind_none, a.bind_addon, 8);
  row("(a) draw, no replaced shader", a.draw_none, a.draw_addon, 8);
  row("(b) bind_pipeline, replaced pipeline", b.bind_none, b.bind_addon, 0);
  row("(b) draw, replaced pipeline (push of 13 values)", b.draw_none, b.draw_addon, 0);
  row("(b) bind + draw, replaced pipeline", b.pair_none, b.pair_addon, 0);
  one.notes.push_back("per draw (a): " + std::to_string(plain_asked.pushes) + " pushes, " +
                      std::to_string(plain_asked.binds) + " binds by the add-on" + (plain_ok ? "" : "  UNEXPECTED"));
  one.notes.push_back("per bind and draw (b): " + std::to_string(replaced_asked.pushes) + " push of " +
                      std::to_string(replaced_asked.values) + " values, " + std::to_string(replaced_asked.binds) +
                      " binds of the replacement by the add-on" + (replaced_ok ? "" : "  UNEXPECTED"));
  one.notes.push_back("callbacks the add-on registered: bind_pipeline " +
                      std::to_string(benchhost::CallbackCount(event::bind_pipeline)) + ", draw " +
                      std::to_string(benchhost::CallbackCount(event::draw)));
  one.notes.push_back("best of 5 passes half a second apart on five cores, each of 25 alternating rounds of 200000 "
                      "events; binds alternate two pipelines of the kind");
  one.notes.push_back("draws (b) follow one bind: the replacement bound at the game's bind is not bound again");
  one.notes.push_back(std::string("target: (a) at most 8 ns added per bind and per draw: ") +
                      (one_met ? "met" : "NOT met"));

  const unsigned cores = bench::CoreCount();
  bench::Table many{"Binds and draws on recording threads (millions of events per second, all threads)",
                    {"no add-on", "add-on", "add-on scaling", "ns per event, add-on"},
                    {},
                    {}};
  double one_thread = 0;
  constexpr unsigned kThreadCounts[] = {1, 2, 4, 8};
  double none_of[4] = {}, with_of[4] = {};
  for (int pass = 0; pass < kPasses; ++pass) {
    if (pass != 0) Sleep(kPauseMs);
    for (std::size_t i = 0; i < 4; ++i) {
      const unsigned threads = kThreadCounts[i];
      with_of[i] = std::max(with_of[i], Throughput(scene, p, threads, true));
      none_of[i] = std::max(none_of[i], Throughput(scene, p, threads, false));
    }
  }
  // The scaling target from paired windows: the ratio of two bests taken
  // seconds apart says more about the machine than about the add-on.
  const Scaling scaling = cores >= 8 ? EightOverOne(scene, p) : Scaling{{0}, {0}};
  const std::vector<double>& eight_over_one = scaling.addon;
  const double eight = eight_over_one[eight_over_one.size() / 2];
  const double eight_none = scaling.none[scaling.none.size() / 2];
  for (std::size_t i = 0; i < 4; ++i) {
    const unsigned threads = kThreadCounts[i];
    const double none = none_of[i];
    const double with = with_of[i];
    if (threads == 1) one_thread = with;
    const double scaling = with / one_thread;
    many.rows.push_back({std::to_string(threads) + (threads == 1 ? " thread" : " threads"),
                         {bench::Fixed(none / 1e6, 1), bench::Fixed(with / 1e6, 1), bench::Fixed(scaling, 2) + "x",
                          Ns(1e9 * threads / with)},
                         {{"threads", static_cast<double>(threads)},
                          {"no_addon_events_per_s", none},
                          {"addon_events_per_s", with},
                          {"addon_scaling", scaling}}});
  }
  many.notes.push_back("each thread: its own command list, its own core; a frame binds the four pipelines (two of each "
                       "kind) and draws each twice; frames counted over 250 ms with every thread recording, best of " +
                       std::to_string(kPasses) + " passes of 5");
  if (cores >= 8) {
    const std::size_t n = eight_over_one.size();
    many.notes.push_back("8 threads over 1 with the add-on, " + std::to_string(n) +
                         " rounds of a 100 ms window of one thread and one of eight right after it: " +
                         bench::Fixed(eight_over_one.front(), 2) + "x to " + bench::Fixed(eight_over_one.back(), 2) +
                         "x, middle half " + bench::Fixed(eight_over_one[n / 4], 2) + "x to " +
                         bench::Fixed(eight_over_one[n - 1 - n / 4], 2) + "x, median " + bench::Fixed(eight, 2) +
                         "x; the same windows without the add-on (the machine's own scaling then): median " +
                         bench::Fixed(eight_none, 2) + "x");
    many.notes.push_back("target: 8 threads at least 7.5x one thread (the median): " +
                         std::string(eight >= 7.5 ? "met" : "NOT met") + " (" + bench::Fixed(eight, 2) + "x)");
  } else {
    many.notes.push_back("target: 8 threads at least 7.5x one thread applies from 8 cores; this machine has " +
                         std::to_string(cores));
  }
  bench::Print(one);
  bench::Print(many);
  bench::WriteJson(bench::JsonPath(argc, argv), {one, many});
  benchhost::DestroyCommandList(cmd);
  benchhost::DestroyCommandList(check);
  benchhost::UnloadAddon();
  return plain_ok && replaced_ok ? 0 : 1;
}
