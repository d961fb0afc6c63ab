// The Gibbs energy of any phase of an assembled system at any composition and
// condition, with its first and second derivative in the composition: what
// the refinement of a run, the equilibrium at a point and the checks of a
// tangent ask for.
//
// A PhaseModel copies the assembled pieces of every phase (solution phases
// and point phases) from TPhaseFunctions and compiles them into parsers of
// its own, so that it never disturbs the run's evaluators; a piece is
// compiled when it is first used (some 0.2 ms each). Evaluation is
// stateless: at temperature T the piece used is the last piece (in assembly
// order) whose range covers T; when none does, the piece whose range lies
// nearest to T. A solution phase exists only inside its composition window
// [Xmin, Xmax] (the window of its last piece); outside it, or where its
// expression faults, Evaluate gives ok = false.
//
// Derivatives come from forward-mode differentiation of the compiled
// expression (expression/derivatives.h), with X seeded (x, 1, 0) and SID
// seeded with the ideal mixing entropy and its derivatives
// (s' = -R ln(x/(1-x)), s'' = -R/(x(1-x))).
//
// Conditions: `y` is the run's Y quantity. With the Y item Temperature, T = y
// and P the run's pressure; with Pressure, P = y and T the run's temperature;
// with Y, T and P are the run's values. The variable Y is y in every case, as
// in a run.
//
// Cost: the parts of an expression that do not depend on X run again only
// when the condition changes (expression/derivatives.h), so that a series of
// evaluations at one y costs only the X-dependent operations.
//
// Not thread-safe: evaluation writes the parsers' variable cells. Copying is
// not allowed; make one model per thread.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "thermo/phase_functions.h"

namespace binodal {

struct GibbsPoint {
  bool ok = false;  // false: the phase does not exist at this point
  double g = 0;     // J/mol
  double dg = 0;    // dG/dx
  double d2g = 0;   // d2G/dx2
};

class PhaseModel {
 public:
  // Copies and compiles the pieces of every phase of `phases` (after a
  // successful BuildPhaseFunctions in run mode). `y_item`: 0 Temperature, 1
  // Pressure, 2 Y; `run_t` and `run_p` the run's fixed T and P. Solution
  // phases come first, in SolutionList order, then the point phases in
  // PointPhaseList order.
  PhaseModel(const TPhaseFunctions& phases, int y_item, double run_t, double run_p);
  ~PhaseModel();
  PhaseModel(const PhaseModel&) = delete;
  PhaseModel& operator=(const PhaseModel&) = delete;

  [[nodiscard]] std::size_t Count() const;
  [[nodiscard]] const std::string& Name(std::size_t phase) const;
  // -1 when no phase has that name (compared without regard to letter case).
  [[nodiscard]] int Index(std::string_view name) const;
  [[nodiscard]] bool IsPointPhase(std::size_t phase) const;
  // The composition of a point phase; -1 for a solution phase.
  [[nodiscard]] double PointX(std::size_t phase) const;
  // The composition window of a solution phase ([x, x] for a point phase).
  [[nodiscard]] double Xmin(std::size_t phase) const;
  [[nodiscard]] double Xmax(std::size_t phase) const;

  // G and its derivatives in x of `phase` at composition x and condition y.
  // For a point phase x is ignored and the derivatives are 0. At x = 0 or 1
  // the value is the engine's (LN(0) reads 0); the derivatives there are the
  // engine's too, with NaN given as -inf (dG/dx at 0), +inf (dG/dx at 1,
  // d2G/dx2): where a logarithm of 0 enters they are not the limits, so ask
  // for derivatives inside (0, 1). Strictly inside (0, 1) derivatives that are
  // not finite count as a fault (ok = false).
  [[nodiscard]] GibbsPoint Evaluate(std::size_t phase, double x, double y);
  // The value only; ok = false as above (derivatives not checked).
  [[nodiscard]] GibbsPoint Value(std::size_t phase, double x, double y);

  // --- Sampling on a fixed fine grid, for checks of tangents and global
  // minima. The grid of a solution phase: 0, 1 and 200 equal steps between,
  // 1, 2.5 and 5 times every power of ten from 1e-3 down to 1e-15 and as
  // far from 1, all inside its window, and the window's ends; of a point
  // phase its composition.
  [[nodiscard]] std::span<const double> SampleGrid(std::size_t phase) const;
  // G of `phase` at every composition of SampleGrid(phase) at y (NaN where it
  // does not exist), computed row-wise (expression/row_evaluator.h) and kept
  // until the next call for this phase at another y. The span is good until
  // then.
  [[nodiscard]] std::span<const double> SampleRow(std::size_t phase, double y);
  // For every interval k of the sample grid of a solution phase (from
  // SampleGrid(phase)[k] to [k + 1]) at y: the largest second divided
  // difference of SampleRow around it (over k - 1..k + 1 and k..k + 2) times
  // 4, at least 0, infinite next to a composition where the phase is absent.
  // Twice a second divided difference is G'' somewhere between; the factor 2
  // beyond that is a margin. Kept with the row; empty for a point phase.
  [[nodiscard]] std::span<const double> SampleCurvature(std::size_t phase, double y);

  // The temperature a condition y stands for.
  [[nodiscard]] double Temperature(double y) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace binodal
