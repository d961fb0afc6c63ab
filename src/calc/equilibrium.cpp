#include "calc/equilibrium.h"

namespace binodal {

TwoPhaseState SolveTwoPhase(PhaseModel& /*model*/, std::size_t /*a*/, std::size_t /*b*/,
                            double /*y*/, double x1, double x2) {
  return {false, x1, x2, 0, 0};
}
ThreePhaseState SolveThreePhase(PhaseModel& /*model*/, std::size_t /*a*/, std::size_t /*b*/,
                                std::size_t /*c*/, double y_low, double /*y_high*/,
                                const double (&x)[3]) {
  return {false, y_low, {x[0], x[1], x[2]}, 0, 0};
}
std::optional<double> SolveEqualEnergy(PhaseModel& /*model*/, std::size_t /*a*/,
                                       std::size_t /*b*/, double /*x*/, double /*y_low*/,
                                       double /*y_high*/) {
  return std::nullopt;
}
CongruentState SolveCongruent(PhaseModel& /*model*/, std::size_t /*a*/, std::size_t /*b*/,
                              double y_low, double /*y_high*/, double x_start) {
  return {false, y_low, x_start};
}
CongruentState SolveCritical(PhaseModel& /*model*/, std::size_t /*a*/, double y_low,
                             double /*y_high*/, double x_start) {
  return {false, y_low, x_start};
}
bool TangentHolds(PhaseModel& /*model*/, double /*y*/, double /*g0*/, double /*slope*/) {
  return false;
}
EquilibriumState StableStateAt(PhaseModel& /*model*/, double /*x*/, double /*y*/) { return {}; }

}  // namespace binodal
