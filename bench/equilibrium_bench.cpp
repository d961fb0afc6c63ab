// Costs of the phase model and the equilibria on the bundled Ag+Cu: one
// evaluation of G with its slopes, one common tangent, one invariant, one
// check of a tangent. These are the steps the refinement of a run repeats.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "calc/equilibrium.h"
#include "calc/phase_model.h"
#include "calc/run.h"
#include "example_database.h"

namespace {

using namespace binodal;
using bench::Database;
using bench::QuietDialogs;

// Ag+Cu run once on its default grid, and the model of its phases.
struct AgCu {
  AgCu() : dm(dialogs) {
    dm.Start(Database().folder);
    dm.tblSystems.Locate("System_designation", "Ag+Cu");
    run = std::make_unique<TRun>(dm, dialogs);
    run->Run();
    model = std::make_unique<PhaseModel>(run->Phases, run->YItem, run->RunT, run->RunP);
    liquid = static_cast<std::size_t>(model->Index("LIQUID"));
    fcc = static_cast<std::size_t>(model->Index("FCC_A1"));
  }
  QuietDialogs dialogs;
  TDM dm;
  std::unique_ptr<TRun> run;
  std::unique_ptr<PhaseModel> model;
  std::size_t liquid = 0;
  std::size_t fcc = 0;
};

AgCu& System() {
  static AgCu system;
  return system;
}

// G, dG/dx and d2G/dx2 at 1000 compositions of one row (the part of the
// expressions that depends on T only runs once).
void BM_EvaluateOneRow(benchmark::State& state) {
  AgCu& s = System();
  std::size_t i = 0;
  for (auto _ : state) {
    const double x = 0.001 + 0.998 * static_cast<double>(i % 1000) / 1000;
    benchmark::DoNotOptimize(s.model->Evaluate(i % 2 == 0 ? s.liquid : s.fcc, x, 1000));
    ++i;
  }
}

// The same with a new T at every evaluation.
void BM_EvaluateNewT(benchmark::State& state) {
  AgCu& s = System();
  std::size_t i = 0;
  for (auto _ : state) {
    const double t = 1000 + static_cast<double>(i % 2);
    benchmark::DoNotOptimize(s.model->Evaluate(s.fcc, 0.3, t));
    ++i;
  }
}

// The boundaries of every row of the default grid from grid-like starts: the
// fcc gap below the eutectic, fcc + liquid above.
void BM_SolveTwoPhase(benchmark::State& state) {
  AgCu& s = System();
  std::size_t solved = 0, calls = 0;
  for (auto _ : state) {
    for (int r = 0; r <= 100; ++r) {
      const double y = 600 + 8 * r;
      if (y >= 1230) continue;
      const TwoPhaseState t = y < 1056 ? SolveTwoPhase(*s.model, s.fcc, s.fcc, y, 0.05, 0.97)
                                       : SolveTwoPhase(*s.model, s.fcc, s.liquid, y, 0.1, 0.3);
      solved += t.converged ? 1 : 0;
      ++calls;
    }
  }
  state.counters["per_call_us"] = benchmark::Counter(
      static_cast<double>(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["converged"] = static_cast<double>(solved) / static_cast<double>(calls);
}

void BM_SolveThreePhase(benchmark::State& state) {
  AgCu& s = System();
  const double x[3] = {0.13, 0.42, 0.95};
  for (auto _ : state) {
    benchmark::DoNotOptimize(SolveThreePhase(*s.model, s.fcc, s.liquid, s.fcc, 1048, 1064, x));
  }
}

// One check per row of that row's boundary tangent: the phases are sampled
// anew at every y.
void BM_TangentHoldsNewY(benchmark::State& state) {
  AgCu& s = System();
  std::vector<std::pair<double, TwoPhaseState>> lines;
  for (int r = 0; r <= 100; ++r) {
    const double y = 600 + 8 * r;
    if (y >= 1230) continue;
    const TwoPhaseState t = y < 1056 ? SolveTwoPhase(*s.model, s.fcc, s.fcc, y, 0.05, 0.97)
                                     : SolveTwoPhase(*s.model, s.fcc, s.liquid, y, 0.1, 0.3);
    if (t.converged) lines.emplace_back(y, t);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [y, t] = lines[i++ % lines.size()];
    benchmark::DoNotOptimize(TangentHolds(*s.model, y, t.g0, t.slope));
  }
}

// The eutectic's line, checked again at its own y (the samples are kept).
void BM_TangentHoldsSameY(benchmark::State& state) {
  AgCu& s = System();
  const double x[3] = {0.13, 0.42, 0.95};
  const ThreePhaseState e = SolveThreePhase(*s.model, s.fcc, s.liquid, s.fcc, 1048, 1064, x);
  for (auto _ : state) benchmark::DoNotOptimize(TangentHolds(*s.model, e.y, e.g0, e.slope));
}

void BM_StableStateAt(benchmark::State& state) {
  AgCu& s = System();
  std::size_t i = 0;
  for (auto _ : state) {
    const double x = 0.01 + 0.98 * static_cast<double>(i % 97) / 97;
    const double y = 700 + 5 * static_cast<double>(i % 101);
    benchmark::DoNotOptimize(StableStateAt(*s.model, x, y));
    ++i;
  }
}

BENCHMARK(BM_EvaluateOneRow);
BENCHMARK(BM_EvaluateNewT);
BENCHMARK(BM_SolveTwoPhase)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SolveThreePhase)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TangentHoldsNewY)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TangentHoldsSameY)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StableStateAt)->Unit(benchmark::kMicrosecond);

}  // namespace
