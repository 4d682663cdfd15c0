// Memory: the bytes the add-on keeps per tracked pipeline, per layout record
// and per command-list record (heap bytes in use and committed private
// memory, against the same objects made with the add-on off), and whether
// 100,000 pipelines created and destroyed give their memory back.
//
// Private bytes are the committed private pages of the process (what
// Windows reports as PrivateUsage), summed over the address space with
// VirtualQuery, since Wine reports no PrivateUsage of its own.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_host.hpp"
#include "bench/bench_report.hpp"
#include "bench/game_scene.hpp"
#include "utils/pipeline/pipeline_util.hpp"
#include "utils/pipeline_layout/pipeline_layout.hpp"
#include "utils/state/state.hpp"

namespace {

// Walks the address space region by region from address zero; VirtualQuery fails past the last
// user address, which ends the loop. Mapped files and loaded modules are left out, as are pages
// only reserved.
std::uint64_t PrivateBytes() {
  std::uint64_t total = 0;
  MEMORY_BASIC_INFORMATION m;
  const char* at = nullptr;
  while (VirtualQuery(at, &m, sizeof m) == sizeof m) {
    if (m.State == MEM_COMMIT && m.Type == MEM_PRIVATE) total += m.RegionSize;
    const char* next = static_cast<const char*>(m.BaseAddress) + m.RegionSize;
    // Ends the walk if the next address wraps round or does not advance, which would otherwise
    // loop forever.
    if (next <= at) break;
    at = next;
  }
  return total;
}

// Bytes handed out and not freed, over every heap of the process (the
// shared stores use the process heap, module-private tables the C runtime's).
std::uint64_t HeapBytes() {
  HANDLE heaps[64];
  // GetProcessHeaps returns the number of heaps even when it exceeds the array, so the count is
  // capped at the 64 slots.
  const DWORD count = std::min<DWORD>(GetProcessHeaps(64, heaps), 64);
  std::uint64_t total = 0;
  for (DWORD i = 0; i < count; ++i) {
    // The lock keeps other threads from changing the heap during the walk. A heap that cannot be
    // locked adds nothing to the total.
    if (!HeapLock(heaps[i])) continue;
    // A zeroed entry makes HeapWalk start at the beginning; after that each call continues from
    // the entry it filled before, so e must not be cleared inside the loop.
    PROCESS_HEAP_ENTRY e{};
    while (HeapWalk(heaps[i], &e)) {
      // Only allocated blocks count, by their data size without the heap's overhead; free and
      // uncommitted ranges are passed over.
      if ((e.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) total += e.cbData;
    }
    HeapUnlock(heaps[i]);
  }
  return total;
}

struct Usage {
  std::uint64_t heap, priv;
};
Usage Now() { return {HeapBytes(), PrivateBytes()}; }

// What making n objects costs per object with the add-on on, less the same
// with it off (the host's own objects are made before either count).
template <typename Make, typename Unmake>
std::pair<double, double> PerRecord(std::size_t n, Make&& make, Unmake&& unmake) {
  // Index 0 holds the run with the add-on off, index 1 the run with it on. If an object costs 100
  // heap bytes off and 350 on, the result is 250. n must not be zero.
  double heap[2], priv[2];
  for (int on = 0; on < 2; ++on) {
    benchhost::SetAddonEnabled(on == 1);
    const Usage before = Now();
    make(n);
    const Usage after = Now();
    // Converted before subtracting, since the unsigned difference would wrap if usage fell.
    // Private memory moves in whole pages, so a large n is needed to spread them: one 4096-byte
    // page over 20000 objects is about 0.2 bytes each.
    heap[on] = (static_cast<double>(after.heap) - static_cast<double>(before.heap)) / static_cast<double>(n);
    priv[on] = (static_cast<double>(after.priv) - static_cast<double>(before.priv)) / static_cast<double>(n);
    // Runs before the switch changes, so objects are destroyed under the same setting they were
    // made with, and the next run starts without them.
    unmake();
  }
  benchhost::SetAddonEnabled(true);
  return {heap[1] - heap[0], priv[1] - priv[0]};
}

std::string Bytes(double b) { return bench::Fixed(b, 0); }
// Whole KiB, rounded down: 2047 bytes show as 1. Growth goes through SignedKiB instead, because it
// can be negative: -2048 gives -2.
std::string KiB(std::uint64_t b) { return std::to_string(b / 1024); }
std::string SignedKiB(double b) { return bench::Fixed(b / 1024.0, 0); }

}  // namespace

int main(int argc, char** argv) {
  if (!benchhost::LoadAddon()) return 1;
  bench::Scene scene;
  scene.Start();

  const auto vs = bench::RandomBytes(24 * 1024, 1);
  const auto ps = bench::RandomBytes(24 * 1024, 2);
  const auto composite = bench::BytesWithCrc(bench::kCompositeShaderHash, 24 * 1024, 3);
  bench::GraphicsDescription plain(vs, ps), replaced(vs, composite);

  constexpr std::size_t kRecords = 20000;
  std::vector<host::pipeline> pipelines;
  // Room for the largest batch up front, so that the vector itself never grows between two counts
  // and is not mistaken for pipeline memory.
  pipelines.reserve(100000);
  auto make_pipelines = [&](bench::GraphicsDescription& d) {
    return [&](std::size_t n) {
      for (std::size_t i = 0; i < n; ++i) {
        // One description serves every creation, so it is restored each time; a listener's changes
        // would otherwise carry over to the next pipeline.
        d.Reset();
        pipelines.push_back(benchhost::CreatePipeline(scene.device, scene.rs20, d.count(), d.data()));
      }
    };
  };
  auto destroy_pipelines = [&] {
    for (const host::pipeline p : pipelines) benchhost::DestroyPipeline(scene.device, p);
    // clear keeps the capacity, so the reserved block stays in both the before and the after
    // count.
    pipelines.clear();
  };

  std::vector<host::pipeline_layout> layouts;
  layouts.reserve(kRecords);
  auto make_layouts = [&](bool injected) {
    // injected is captured by value because the parameter is gone by the time the returned lambda
    // runs.
    return [&, injected](std::size_t n) {
      for (std::size_t i = 0; i < n; ++i) {
        layouts.push_back(benchhost::CreateLayout(scene.device, injected ? scene.Params20() : scene.Params19()));
      }
    };
  };
  auto destroy_layouts = [&] {
    for (const host::pipeline_layout l : layouts) benchhost::DestroyLayout(scene.device, l);
    layouts.clear();
  };

  // The host's command-list objects exist before either count.
  std::vector<std::unique_ptr<benchhost::CommandList>> lists(kRecords);
  for (auto& cmd : lists) cmd = std::make_unique<benchhost::CommandList>();
  auto make_lists = [&](std::size_t n) {
    // Only initialises lists that already exist, so what is counted is what initialisation
    // allocates.
    for (std::size_t i = 0; i < n; ++i) benchhost::InitCommandList(*lists[i], scene.device);
  };
  auto destroy_lists = [&] {
    // Raises the destroy but keeps the objects, which lets the second run of PerRecord initialise
    // the same lists again.
    for (auto& cmd : lists) benchhost::DestroyCommandList(*cmd);
  };

  // 100,000 pipelines made, then destroyed, twice; first, so that what the
  // other measurements free does not hide growth.
  constexpr std::size_t kMany = 100000;
  bench::Table churn{"100,000 pipelines created and destroyed (private bytes, KiB)",
                     {"before", "with 100,000", "after", "after - before", "target", "met", "heap in use after - before"},
                     {},
                     {}};
  bool churn_met = true;
  // Only the first pass is held to the target. The second starts from the memory the first left
  // behind, so it shows whether growth repeats or levels off.
  for (int pass = 1; pass <= 2; ++pass) {
    const std::uint64_t heap_before = HeapBytes();
    const std::uint64_t before = PrivateBytes();
    make_pipelines(plain)(kMany);
    const std::uint64_t during = PrivateBytes();
    destroy_pipelines();
    const std::uint64_t after = PrivateBytes();
    const double heap_grown = static_cast<double>(HeapBytes()) - static_cast<double>(heap_before);
    const double grown = static_cast<double>(after) - static_cast<double>(before);
    // The limit is inclusive: growth of 1048576 bytes still passes, and so does a negative figure.
    const bool met = grown <= 1024.0 * 1024.0;
    if (pass == 1 && !met) churn_met = false;
    churn.rows.push_back({pass == 1 ? "first 100,000" : "second 100,000",
                          {KiB(before), KiB(during), KiB(after), SignedKiB(grown), "1024",
                           pass == 1 ? (met ? "yes" : "NO") : "-", SignedKiB(heap_grown)},
                          {{"before_bytes", static_cast<double>(before)},
                           {"during_bytes", static_cast<double>(during)},
                           {"after_bytes", static_cast<double>(after)},
                           {"grown_bytes", grown},
                           {"heap_in_use_grown_bytes", heap_grown}}});
  }
  churn.notes.push_back("target: after the first 100,000 are destroyed, private bytes within 1 MiB of where they "
                        "started: " + std::string(churn_met ? "met" : "NOT met"));

  bench::Table records{"Memory per record (bytes)", {"heap bytes", "private bytes", "fixed part"}, {}, {}};
  // The fixed part is the compile-time size of the entry, shown beside the measured figure, which
  // also takes in whatever the entry allocates separately.
  auto row = [&](const char* name, std::pair<double, double> measured, const std::string& fixed) {
    records.rows.push_back({name,
                            {Bytes(measured.first), Bytes(measured.second), fixed},
                            {{"heap_bytes", measured.first}, {"private_bytes", measured.second}}});
  };
  using PipelineEntry = utils::pipeline_util::PipelineMap::entry;
  row("tracked pipeline, no replaced shader", PerRecord(kRecords, make_pipelines(plain), destroy_pipelines),
      std::to_string(sizeof(PipelineEntry)) + " node");
  row("tracked pipeline, replaced pixel shader", PerRecord(kRecords, make_pipelines(replaced), destroy_pipelines),
      std::to_string(sizeof(PipelineEntry)) + " node");
  // The true and false given to make_layouts choose between the two parameter lists; the temporary
  // list built for each call is freed before the second count.
  row("layout record, 20 parameters (extended)", PerRecord(kRecords, make_layouts(true), destroy_layouts),
      std::to_string(sizeof(utils::pipeline_layout::PipelineLayoutStore::entry)) + " node");
  row("layout record, 19 parameters", PerRecord(kRecords, make_layouts(false), destroy_layouts),
      std::to_string(sizeof(utils::pipeline_layout::PipelineLayoutStore::entry)) + " node");
  // Here the host's side is initialised and destroyed in both runs, so it cancels out in the
  // subtraction.
  row("command-list record", PerRecord(kRecords, make_lists, destroy_lists),
      std::to_string(sizeof(utils::state::State)) + " record");

  // A recording thread's own storage (scratch lists and the copies its binds
  // and draws keep): made by its first bind and draw of each kind, freed
  // with the thread.
  {
    bench::GraphicsDescription output(vs, bench::BytesWithCrc(bench::kOutputShaderHash, 4096, 4));
    const host::pipeline drawn[2] = {
        benchhost::CreatePipeline(scene.device, scene.rs20, plain.count(), plain.data()),
        benchhost::CreatePipeline(scene.device, scene.rs20, output.count(), output.data())};
    benchhost::CommandList cmd;
    benchhost::InitCommandList(cmd, scene.device);
    // Everything the worker needs, passed through CreateThread's single pointer because its lambda
    // captures nothing. It lives on thread_cost's stack, which holds only because that function
    // waits for the thread to end.
    struct Work {
      benchhost::CommandList* cmd;
      const host::pipeline* drawn;
      HANDLE recorded, finish;
    };
    // Heap bytes while the thread lives, and after it ended, over the start.
    auto thread_cost = [&](bool addon) {
      benchhost::SetAddonEnabled(addon);
      // Both events are manual-reset and start unset. recorded tells the measuring thread that the
      // draws are done; finish lets the worker go.
      Work work{&cmd, drawn, CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
      const Usage before = Now();
      HANDLE thread = CreateThread(
          nullptr, 0,
          [](void* argument) -> DWORD {
            const auto* w = static_cast<const Work*>(argument);
            auto* list = static_cast<host::command_list*>(w->cmd);
            for (int i = 0; i < 2; ++i) {
              benchhost::Raise<host::event::bind_pipeline>(list, host::pipeline_stage::all, w->drawn[i]);
              benchhost::Raise<host::event::draw>(list, 3u, 1u, 0u, 0u);
            }
            SetEvent(w->recorded);
            // Holds the thread alive while its storage is being counted; returning at once would
            // free thread-local data before the middle count.
            WaitForSingleObject(w->finish, INFINITE);
            return 0;
          },
          &work, 0, nullptr);
      WaitForSingleObject(work.recorded, INFINITE);
      const Usage during = Now();
      SetEvent(work.finish);
      // Waits for the thread itself and not just for its last statement, so its thread-local
      // storage has been released before the last count.
      WaitForSingleObject(thread, INFINITE);
      const Usage after = Now();
      CloseHandle(thread);
      CloseHandle(work.recorded);
      CloseHandle(work.finish);
      benchhost::SetAddonEnabled(true);
      // First what is held while the thread lives, second what remains after it, both relative to
      // the start.
      return std::pair<double, double>{static_cast<double>(during.heap) - static_cast<double>(before.heap),
                                       static_cast<double>(after.heap) - static_cast<double>(before.heap)};
    };
    const auto none = thread_cost(false);
    const auto with = thread_cost(true);
    // Subtracting the run without the add-on removes what any thread costs: 5000 bytes with and
    // 1200 without leave 3800 as the add-on's share.
    const double kept = with.first - none.first;
    const double left = with.second - none.second;
    records.rows.push_back({"recording thread (its own storage)",
                            {Bytes(kept), "-", Bytes(left) + " left when it ends"},
                            {{"heap_bytes", kept}, {"heap_bytes_after_thread_end", left}}});
    // The list and both pipelines go while the add-on is still loaded, so their destroy events can
    // reach it.
    benchhost::DestroyCommandList(cmd);
    for (const host::pipeline p : drawn) benchhost::DestroyPipeline(scene.device, p);
  }
  records.notes.push_back("per record: " + std::to_string(kRecords) +
                          " made with the add-on on, less the same made with it off; heap bytes are the blocks "
                          "in use over every heap, private bytes the committed private pages");
  records.notes.push_back("pipelines: vertex and pixel shader of 24 KiB on the extended root signature; the replaced "
                          "one's replacement pipeline lives in the host and is not counted");

  bench::Print(records);
  bench::Print(churn);
  bench::WriteJson(bench::JsonPath(argc, argv), {records, churn});
  benchhost::UnloadAddon();
  // A missed memory target shows in the printed table only; the exit code is 1 just when the
  // add-on fails to load.
  return 0;
}
