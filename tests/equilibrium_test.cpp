#include "calc/equilibrium.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/model_systems.h"

namespace binodal {
namespace {

using testing_support::BundledSystemTest;
using testing_support::ModelSystemTest;

constexpr long double kR = 8.31441L;

// The root of f between lo and hi (f(lo) and f(hi) of opposite signs), by
// bisection in long double: independent of the solvers under test.
long double Bisect(const std::function<long double(long double)>& f, long double lo,
                   long double hi) {
  const bool rising = f(lo) < 0;
  for (int i = 0; i < 400 && lo != hi; ++i) {
    const long double mid = (lo + hi) / 2;
    if (mid == lo || mid == hi) break;
    ((f(mid) < 0) == rising ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

long double Logistic(long double u) { return 1 / (1 + std::exp(-u)); }

// The left end of the gap of the symmetric regular solution W x (1 - x) +
// RT (x ln x + (1 - x) ln(1 - x)): ln(x / (1 - x)) = W (2x - 1) / (RT), solved
// in u = ln(x / (1 - x)) below the trivial root u = 0.
long double RegularGapEnd(long double w, long double t) {
  const auto f = [&](long double u) { return u - w * (2 * Logistic(u) - 1) / (kR * t); };
  return Logistic(Bisect(f, -700, -1e-9L));
}

// x within the tolerance of the solvers: relative to min(x, 1 - x) near the
// ends, but never finer than the spacing of doubles near x.
void ExpectComposition(double got, long double want, const std::string& what,
                       double relative = 2e-10) {
  const long double scale = std::min(want, 1 - want);
  const long double tolerance = relative * scale + 4 * std::numeric_limits<double>::epsilon();
  EXPECT_LE(std::fabs(got - want), tolerance)
      << what << ": got " << got << ", want " << static_cast<double>(want);
}

class EquilibriumTest : public ModelSystemTest {
 protected:
  static constexpr const char* kRegular = "20000*X*(1-X)+R*T*(X*LN(X)+(1-X)*LN(1-X))";
};

TEST_F(EquilibriumTest, RegularSolutionGapEndsSolveTheClosedForm) {
  AddSolution("ALPHA", kRegular);
  PhaseModel& m = Build();
  struct Case {
    double t;
    double x1, x2;  // start values, as a grid would give them
  };
  const std::vector<Case> cases = {{1150, 0.3, 0.7},  {1000, 0.1, 0.9}, {800, 0.0, 1.0},
                                   {600, 0.02, 0.99}, {400, 0.0, 1.0},  {300, 0.0, 0.5},
                                   {1150, 0.7, 0.3}};
  for (const Case& c : cases) {
    const std::string where = "T=" + std::to_string(c.t);
    const long double x = RegularGapEnd(20000, c.t);
    const TwoPhaseState s = SolveTwoPhase(m, 0, 0, c.t, c.x1, c.x2);
    ASSERT_TRUE(s.converged) << where;
    ExpectComposition(s.x1, x, where + " x1");
    ExpectComposition(s.x2, 1 - x, where + " x2");
    // The tangent is horizontal: mu_A = mu_B = G at either end.
    const long double g =
        20000 * x * (1 - x) + kR * c.t * (x * std::log(x) + (1 - x) * std::log(1 - x));
    EXPECT_NEAR(s.slope, 0, 1e-6) << where;
    EXPECT_NEAR(s.g0, static_cast<double>(g), 1e-6) << where;
  }
}

TEST_F(EquilibriumTest, DiluteSolubilitiesConvergeToTheirClosedValues) {
  // W / (R T) near 20.7: the gap ends at about 1e-9 and 1 - 1e-9.
  AddSolution("ALPHA", "40000*X*(1-X)+R*T*(X*LN(X)+(1-X)*LN(1-X))");
  PhaseModel& m = Build();
  for (const double t : {232.0, 190.0}) {
    const std::string where = "T=" + std::to_string(t);
    const long double x = RegularGapEnd(40000, t);
    ASSERT_LT(x, 2e-9) << where;
    for (const auto& start : std::vector<std::pair<double, double>>{{0, 1}, {0.01, 0.99}}) {
      const TwoPhaseState s = SolveTwoPhase(m, 0, 0, t, start.first, start.second);
      ASSERT_TRUE(s.converged) << where;
      ExpectComposition(s.x1, x, where + " x1");
      ExpectComposition(s.x2, 1 - x, where + " x2");
    }
  }
}

TEST_F(EquilibriumTest, IdealLensBoundariesSolveTheEqualChemicalPotentials) {
  // Liquid the reference; the solid's pure components lie below the liquid's
  // by dS (T - Tm): A melts at 1200 K (dS 10), B at 1000 K (dS 8). Equal
  // chemical potentials give with kI = exp(dS_I (T - Tm_I) / (R T)):
  // 1 - x_l = kA (1 - x_s), x_l = kB x_s, so x_s = (1 - kA) / (kB - kA).
  AddSolution("LIQUID", "R*T*(X*LN(X)+(1-X)*LN(1-X))");
  AddSolution("SOLID", "(1-X)*10*(T-1200)+X*8*(T-1000)-T*SID");
  PhaseModel& m = Build();
  for (const double t : {1010.0, 1100.0, 1190.0}) {
    const std::string where = "T=" + std::to_string(t);
    const long double ka = std::exp(10 * (t - 1200) / (kR * t));
    const long double kb = std::exp(8 * (t - 1000) / (kR * t));
    const long double xs = (1 - ka) / (kb - ka);
    const long double xl = kb * xs;
    const TwoPhaseState s = SolveTwoPhase(m, 0, 1, t, 0.5, 0.5);
    ASSERT_TRUE(s.converged) << where;
    ExpectComposition(s.x1, xl, where + " liquid");
    ExpectComposition(s.x2, xs, where + " solid");
    // Phases given the other way round.
    const TwoPhaseState r = SolveTwoPhase(m, 1, 0, t, 0.2, 0.9);
    ASSERT_TRUE(r.converged) << where;
    ExpectComposition(r.x1, xs, where + " solid");
    ExpectComposition(r.x2, xl, where + " liquid");
  }
}

TEST_F(EquilibriumTest, TangentFromAPointPhaseTouchesTheSolutionOnEitherSide) {
  // From (1/2, -c) to the ideal solution: g + (1/2 - x) g' = (RT/2) ln(x (1 - x)) = -c,
  // so x (1 - x) = exp(-2c / (RT)).
  AddSolution("L", "R*T*(X*LN(X)+(1-X)*LN(1-X))");
  AddPointPhase("AB", "-3*R*T", "0.5");
  AddPointPhase("A3B", "-1.5*R*T-500", "0.25");
  PhaseModel& m = Build();
  const double t = 900;
  const long double q = std::exp(-6.0L);
  const long double left = (1 - std::sqrt(1 - 4 * q)) / 2;
  const TwoPhaseState s = SolveTwoPhase(m, 0, 1, t, 0.2, 0.5);
  ASSERT_TRUE(s.converged);
  ExpectComposition(s.x1, left, "left");
  EXPECT_EQ(s.x2, 0.5);
  EXPECT_NEAR(s.g0 + s.slope * 0.5, static_cast<double>(-3 * kR * t), 1e-7);
  const TwoPhaseState r = SolveTwoPhase(m, 1, 0, t, 0.5, 1.0);
  ASSERT_TRUE(r.converged);
  EXPECT_EQ(r.x1, 0.5);
  ExpectComposition(r.x2, 1 - left, "right");
  // Two point phases: the line through both.
  const TwoPhaseState p = SolveTwoPhase(m, 2, 1, t, 0.25, 0.5);
  ASSERT_TRUE(p.converged);
  EXPECT_EQ(p.x1, 0.25);
  EXPECT_EQ(p.x2, 0.5);
  EXPECT_NEAR(p.slope, static_cast<double>((-1.5 * kR * t + 500) / 0.25), 1e-9);
}

TEST_F(EquilibriumTest, NoGapAboveTheCriticalPointAndNoConvergenceIsSaid) {
  AddSolution("ALPHA", kRegular);
  PhaseModel& m = Build();
  const TwoPhaseState s = SolveTwoPhase(m, 0, 0, 1300, 0.3, 0.7);  // above Tc = 1202.7 K
  EXPECT_FALSE(s.converged);
  EXPECT_EQ(s.x1, 0.3);
  EXPECT_EQ(s.x2, 0.7);
}

}  // namespace
}  // namespace binodal
