// Exact equilibria between the phases of a PhaseModel: common tangents of two
// phases at one condition, three-phase invariants, the points where two
// phases have equal Gibbs energies at one composition (melting, congruent
// transformation), critical points of miscibility gaps, the check that no
// phase lies below a tangent, and the stable state at one point.
//
// Compositions of solution phases are solved in u = ln(x/(1-x)), so that
// solubilities of 1e-8 and below converge as well as middle compositions.
// Every solver returns converged = false (and its start values) when it does
// not converge; none throws for a phase that faults (the fault counts as not
// converging).
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "calc/phase_model.h"

namespace binodal {

// Compositions converge to this or better (absolute in x, and relative to
// min(x, 1 - x) near the ends).
inline constexpr double kCompositionTolerance = 1e-10;

// A tangent line g(x) = g0 + slope * x touching two phases.
struct TwoPhaseState {
  bool converged = false;
  double x1 = 0;  // composition of phase a
  double x2 = 0;  // composition of phase b
  double g0 = 0;  // the tangent: G = g0 + slope * x (g0 = mu_A, g0 + slope = mu_B)
  double slope = 0;
};

// The common tangent of phases a and b at y, started from compositions x1
// (of a) and x2 (of b); 0 and 1 start at 2e-9 from the end. a == b solves
// the two ends of a miscibility gap (x1 < x2 required of the result; the
// trivial x1 = x2 is kept away by deflation). A point phase keeps its
// composition; two point phases give the line through both. Newton in u
// with a line search; when it fails from the start values it starts again
// from the edge of the lower convex hull of the two phases' samples
// (PhaseModel::SampleRow) that joins them nearest to the start. Solution
// compositions stay inside their windows. About 5 to 8 us on Ag+Cu.
[[nodiscard]] TwoPhaseState SolveTwoPhase(PhaseModel& model, std::size_t a, std::size_t b, double y,
                                          double x1, double x2);

// Three phases on one tangent line.
struct ThreePhaseState {
  bool converged = false;
  double y = 0;
  double x[3] = {0, 0, 0};  // compositions of a, b, c
  double g0 = 0;
  double slope = 0;
};

// The invariant of phases a, b, c (a and c may be the same phase: then x[0]
// and x[2] are the two ends of its gap) with y between y_low and y_high,
// started from the compositions x (at either row). Newton on (u1, u2, u3, g0,
// slope, y) from the middle of the range, dG/dy by central differences (the
// residuals are exact, so is the converged point); when that fails, Brent's
// method on y for the distance of b from the common tangent of a and c,
// which changes sign at the invariant. y never leaves [y_low, y_high]. About
// 30 us on Ag+Cu.
[[nodiscard]] ThreePhaseState SolveThreePhase(PhaseModel& model, std::size_t a, std::size_t b,
                                              std::size_t c, double y_low, double y_high,
                                              const double (&x)[3]);

// The y in [y_low, y_high] where phases a and b have equal Gibbs energy at
// composition x: the melting or transition point of a pure component (x = 0
// or 1) or the congruent point of a compound. When a or b is a point phase,
// x is its composition (for both). nullopt when the difference does not
// change sign in the range or does not converge.
[[nodiscard]] std::optional<double> SolveEqualEnergy(PhaseModel& model, std::size_t a,
                                                     std::size_t b, double x, double y_low,
                                                     double y_high);

// A congruent point of two solution phases (a maximum or minimum of a
// two-phase loop, x1 = x2): y in [y_low, y_high] and x near x_start. At each
// y the extremum of g_a - g_b in x (Newton), by Brent's method on y where
// that extremum is 0; it must change sign over the range.
struct CongruentState {
  bool converged = false;
  double y = 0;
  double x = 0;
};
[[nodiscard]] CongruentState SolveCongruent(PhaseModel& model, std::size_t a, std::size_t b,
                                            double y_low, double y_high, double x_start);

// The critical point of a miscibility gap of phase a (d2G/dx2 = d3G/dx3 = 0)
// with y between y_low and y_high, x near x_start: at each y the minimum of
// d2G/dx2 in x (d3G and d4G by differences of d2G), by Brent's method on y
// where that minimum is 0; it must change sign over the range.
[[nodiscard]] CongruentState SolveCritical(PhaseModel& model, std::size_t a, double y_low,
                                           double y_high, double x_start);

// Tolerance of TangentHolds: G may lie below the tangent by this much
// (J/mol) plus kTangentRelativeTolerance * |G|.
inline constexpr double kTangentTolerance = 1e-3;
inline constexpr double kTangentRelativeTolerance = 1e-9;

// True when no phase of the model lies below the line g0 + slope * x at y,
// on a fine x grid (and at every point phase), beyond the tolerance. The
// grid is PhaseModel::SampleGrid (about 280 compositions, dilute ends to
// 1e-15); between two of its compositions, where the curvature bound
// (PhaseModel::SampleCurvature) lets G come within the tolerance of the line,
// the minimum of G - line is found by Newton (a touching point) or G - line
// is checked half way. The samples are kept per phase for the last y: checks
// of several lines at one y cost about 8 us each on Ag+Cu, the first at a
// new y about 20 us.
[[nodiscard]] bool TangentHolds(PhaseModel& model, double y, double g0, double slope);

// The stable state at (x, y): one phase, or two phases with their
// compositions and amounts (lever rule), and G of the system at x. From the
// lower convex hull of every phase's samples: the tie line over x (or next
// to it) refined by SolveTwoPhase and checked as TangentHolds does; a phase
// found below it joins the samples and the hull is made again (a field
// narrower than the sample grid). A tie line that does not converge is given
// as the hull has it. About 40 us on Ag+Cu.
struct StablePhase {
  std::size_t phase = 0;
  double x = 0;
  double amount = 0;  // mole fraction of the system in this phase
};
struct EquilibriumState {
  bool ok = false;                  // false: no phase exists at this point
  std::vector<StablePhase> phases;  // by composition
  double g = 0;                     // J/mol of the system
};
[[nodiscard]] EquilibriumState StableStateAt(PhaseModel& model, double x, double y);

}  // namespace binodal
