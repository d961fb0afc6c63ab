// The refinement after a run of the bundled example systems: time per
// refinement and per refined point (boundary or special point), beside the
// run it refines.
#include <benchmark/benchmark.h>

#include "calc/refine_run.h"
#include "calc/run.h"
#include "example_database.h"
#include "thermo/data_module.h"

namespace {

using namespace binodal;
using bench::Database;
using bench::QuietDialogs;

// Runs the system once, outside the timed loop, on a grid of range(0) by range(1) points, so only
// RefineRun is timed; a run that does not complete skips the benchmark.
void RefineSystem(benchmark::State& state, const char* system) {
  QuietDialogs dialogs;
  TDM dm(dialogs);
  dm.Start(Database().folder);
  dm.tblSystems.Locate("System_designation", system);
  TRun run(dm, dialogs);
  RunOverrides grid;
  grid.XPoints = static_cast<int>(state.range(0));
  grid.YPoints = static_cast<int>(state.range(1));
  if (run.Run(grid) != RunOutcome::kCompleted) {
    state.SkipWithError("the run did not complete");
    return;
  }
  // Declared outside the loop so that the counters below read the last iteration's refinement.
  Refinement refinement;
  for (auto _ : state) {
    refinement = RefineRun(run);
    benchmark::DoNotOptimize(refinement);
  }
  const auto points = static_cast<double>(refinement.RefinedCount + refinement.NotRefinedCount);
  state.counters["points"] = points;
  state.counters["not_refined"] = static_cast<double>(refinement.NotRefinedCount);
  // kIsRate with kInvert turns points times iterations into seconds per refined point: e.g. 200
  // points, 10 iterations and 2 s in all give 2 / 2000 = 1 ms.
  state.counters["time_per_point"] =
      benchmark::Counter(points * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The run and its refinement together: the whole exact diagram without files.
void RunAndRefineSystem(benchmark::State& state, const char* system) {
  QuietDialogs dialogs;
  TDM dm(dialogs);
  dm.Start(Database().folder);
  dm.tblSystems.Locate("System_designation", system);
  TRun run(dm, dialogs);
  RunOverrides grid;
  grid.XPoints = static_cast<int>(state.range(0));
  grid.YPoints = static_cast<int>(state.range(1));
  // Here the run sits inside the loop, so each iteration pays for the run and its refinement; a
  // failed run ends the benchmark at that iteration.
  for (auto _ : state) {
    if (run.Run(grid) != RunOutcome::kCompleted) {
      state.SkipWithError("the run did not complete");
      return;
    }
    benchmark::DoNotOptimize(RefineRun(run));
  }
}

void BM_RefineAgCu(benchmark::State& state) { RefineSystem(state, "Ag+Cu"); }
void BM_RefineMgSi(benchmark::State& state) { RefineSystem(state, "Mg+Si"); }
void BM_RunAndRefineAgCu(benchmark::State& state) { RunAndRefineSystem(state, "Ag+Cu"); }
// Each Args pair is XPoints then YPoints of the run's grid.
BENCHMARK(BM_RefineAgCu)->Args({100, 100})->Args({30, 30})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefineMgSi)->Args({100, 100})->Args({30, 30})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunAndRefineAgCu)->Args({100, 100})->Unit(benchmark::kMillisecond);

}  // namespace
