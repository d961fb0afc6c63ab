#include "calc/equilibrium.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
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
  const std::vector<Case> cases = {{1150, 0.3, 0.7},  {1000, 0.1, 0.9},    {800, 0.0, 1.0},
                                   {600, 0.02, 0.99}, {400, 0.0, 1.0},     {300, 0.0, 0.5},
                                   {1150, 0.7, 0.3},  {1202.7, 0.45, 0.55}};  // Tc - 0.017 K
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

TEST_F(EquilibriumTest, GapEndsStayInsideTheWindow) {
  // The regular solution on [0.1, 0.9] only: at 1150 K its gap (0.28 to
  // 0.72) lies inside; at 600 K its ends (0.0216, 0.9784) lie outside and
  // there is no tangent to find.
  AddPhase("ALPHA");
  AddPieceWith(0, 10000, kRegular, "", 0.1, 0.9);
  PhaseModel& m = Build();
  const TwoPhaseState inside = SolveTwoPhase(m, 0, 0, 1150, 0.2, 0.8);
  ASSERT_TRUE(inside.converged);
  ExpectComposition(inside.x1, RegularGapEnd(20000, 1150), "x1");
  const TwoPhaseState outside = SolveTwoPhase(m, 0, 0, 600, 0.1, 0.9);
  EXPECT_FALSE(outside.converged);
  EXPECT_EQ(outside.x1, 0.1);
  EXPECT_EQ(outside.x2, 0.9);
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

// A simple eutectic: ideal liquid, pure solid A (x = 0) melting at 1000 K and
// pure B (x = 1) at 900 K, entropies of fusion 10 and 8. The liquidus
// branches are RT ln(1 - x) = 10 (T - 1000) and RT ln x = 8 (T - 900); the
// eutectic lies where both hold.
TEST_F(EquilibriumTest, SimpleEutecticOfTwoPureSolidsSolvesBothLiquidusEquations) {
  AddSolution("LIQUID", "R*T*(X*LN(X)+(1-X)*LN(1-X))");
  AddPointPhase("A", "10*(T-1000)", "0");
  AddPointPhase("B", "8*(T-900)", "1");
  PhaseModel& m = Build();
  const auto xl = [](long double t) { return std::exp(8 * (t - 900) / (kR * t)); };
  const long double te = Bisect(
      [&](long double t) { return xl(t) + std::exp(10 * (t - 1000) / (kR * t)) - 1; }, 500, 899);
  const double start[3] = {0, 0.5, 1};
  ASSERT_GT(te, 570);
  ASSERT_LT(te, 585);
  const ThreePhaseState s = SolveThreePhase(m, 1, 0, 2, 570, 585, start);
  ASSERT_TRUE(s.converged);
  EXPECT_NEAR(s.y, static_cast<double>(te), 1e-6);
  ExpectComposition(s.x[1], xl(te), "liquid", 1e-8);
  EXPECT_NEAR(s.x[0], 0, 1e-9);
  EXPECT_NEAR(s.x[2], 1, 1e-9);
  // Rows that do not bracket the invariant give no result.
  EXPECT_FALSE(SolveThreePhase(m, 1, 0, 2, 585, 600, start).converged);
  // Melting points of the pure components: equal energies at the solids'
  // compositions, which a run places 1e-10 inside the ends (RT x ln x there
  // moves them by about 2e-6 K).
  const auto melting = [](long double x, long double entropy, long double tm) {
    return Bisect(
        [&](long double t) {
          return entropy * (t - tm) - kR * t * (x * std::log(x) + (1 - x) * std::log1p(-x));
        },
        tm - 50, tm + 50);
  };
  EXPECT_EQ(m.PointX(1), 1e-10);
  const std::optional<double> ta = SolveEqualEnergy(m, 0, 1, 0, 950, 1050);
  ASSERT_TRUE(ta.has_value());
  EXPECT_NEAR(*ta, static_cast<double>(melting(1e-10L, 10, 1000)), 1e-8);
  const std::optional<double> tb = SolveEqualEnergy(m, 0, 2, 1, 850, 950);
  ASSERT_TRUE(tb.has_value());
  EXPECT_NEAR(*tb, static_cast<double>(melting(m.PointX(2), 8, 900)), 1e-8);
  EXPECT_FALSE(SolveEqualEnergy(m, 0, 1, 0, 1010, 1050).has_value());  // no sign change
}

TEST_F(EquilibriumTest, CriticalPointOfTheRegularSolutionIsAtHalfWOverR) {
  AddSolution("ALPHA", kRegular);
  PhaseModel& m = Build();
  const double tc = static_cast<double>(20000 / (2 * kR));
  for (const double x_start : {0.5, 0.35, 0.62}) {
    const CongruentState c = SolveCritical(m, 0, 1100, 1300, x_start);
    ASSERT_TRUE(c.converged) << x_start;
    EXPECT_NEAR(c.y, tc, 1e-6) << x_start;
    EXPECT_NEAR(c.x, 0.5, 1e-7) << x_start;
  }
  EXPECT_FALSE(SolveCritical(m, 0, 1250, 1300, 0.5).converged);
}

// Ideal liquid and a solid with the same ideal mixing: their difference
// D = 10 (T - 1000) (1 - x) + 10 (T - 900) x - 8000 x (1 - x) has a double
// root where D = D' = 0: x = 7000 / 16000 = 0.4375 and T = 1153.125 K.
TEST_F(EquilibriumTest, CongruentMaximumOfALoopSolvesBothConditions) {
  AddSolution("LIQUID", "R*T*(X*LN(X)+(1-X)*LN(1-X))");
  AddSolution("SOLID", "10*(T-1000)*(1-X)+10*(T-900)*X-8000*X*(1-X)+R*T*(X*LN(X)+(1-X)*LN(1-X))");
  AddPointPhase("AB", "-5000+5*T", "0.5");
  PhaseModel& m = Build();
  const CongruentState c = SolveCongruent(m, 0, 1, 1100, 1200, 0.4);
  ASSERT_TRUE(c.converged);
  EXPECT_NEAR(c.y, 1153.125, 1e-6);
  EXPECT_NEAR(c.x, 0.4375, 1e-8);
  // A compound melting congruently: -5000 + 5 T = R T ln(1/2) at x = 1/2, its
  // composition (whatever x is asked).
  const std::optional<double> t = SolveEqualEnergy(m, 2, 0, 0.3, 400, 900);
  ASSERT_TRUE(t.has_value());
  EXPECT_NEAR(*t, static_cast<double>(5000 / (5 + kR * std::log(2.0L))), 1e-6);
}

TEST_F(EquilibriumTest, TangentHoldsOnlyWhereNoPhaseCutsBelowTheLine) {
  // A narrow well between two grid compositions: its minimum -5 lies at
  // 0.30123, while at every grid composition it is far above 0.
  AddSolution("WELL", "1E9*(X-0.30123)^2-5");
  AddPointPhase("C", "-1000", "0.7");
  PhaseModel& m = Build();
  const double t = 800;
  EXPECT_FALSE(TangentHolds(m, t, -4.0, 0));     // the well reaches below
  EXPECT_TRUE(TangentHolds(m, t, -1000.01, 0));  // below C and the well
  EXPECT_FALSE(TangentHolds(m, t, -999.9, 0));   // C lies below
  EXPECT_TRUE(TangentHolds(m, t, -1000, 0));     // touches C
  // Tilted, 0.01 below the well's bottom: the well's minimum of G - line is
  // 0.01 - slope^2 / 4e9, 8.3e-3 above the line; 0.02 higher it is below.
  // C lies far above either line.
  const double slope = -2600;
  const double g0 = -5.01 - slope * 0.30123;
  EXPECT_TRUE(TangentHolds(m, t, g0, slope));
  EXPECT_FALSE(TangentHolds(m, t, g0 + 0.02, slope));
}

TEST_F(EquilibriumTest, TangentOfAGapHoldsAndALineThroughThePhaseDoesNot) {
  AddSolution("ALPHA", kRegular);
  PhaseModel& m = Build();
  for (const double t : {400.0, 800.0, 1150.0}) {
    const TwoPhaseState gap = SolveTwoPhase(m, 0, 0, t, 0.05, 0.95);
    ASSERT_TRUE(gap.converged) << t;
    EXPECT_TRUE(TangentHolds(m, t, gap.g0, gap.slope)) << t;
    EXPECT_TRUE(TangentHolds(m, t, gap.g0 - 0.01, gap.slope)) << t;
    EXPECT_FALSE(TangentHolds(m, t, gap.g0 + 0.01, gap.slope)) << t;  // cuts near both ends
    EXPECT_FALSE(TangentHolds(m, t, gap.g0, gap.slope + 0.05)) << t;  // tilted: cuts one end
  }
}

TEST_F(EquilibriumTest, StableStateGivesThePhasesTheirAmountsAndG) {
  AddSolution("LIQUID", "R*T*(X*LN(X)+(1-X)*LN(1-X))");
  AddSolution("SOLID", "(1-X)*10*(T-1200)+X*8*(T-1000)-T*SID");
  PhaseModel& m = Build();
  const double t = 1100;
  const long double ka = std::exp(10 * (t - 1200) / (kR * t));
  const long double kb = std::exp(8 * (t - 1000) / (kR * t));
  const long double xs = (1 - ka) / (kb - ka);
  const long double xl = kb * xs;
  const auto g_liquid = [&](long double x) {
    return kR * t * (x * std::log(x) + (1 - x) * std::log(1 - x));
  };
  // Inside the lens: solid at xs, liquid at xl, by the lever rule.
  const double x = static_cast<double>(0.3L * xs + 0.7L * xl);
  const EquilibriumState two = StableStateAt(m, x, t);
  ASSERT_TRUE(two.ok);
  ASSERT_EQ(two.phases.size(), 2u);
  EXPECT_EQ(two.phases[0].phase, 1u);  // the solid has less B
  EXPECT_EQ(two.phases[1].phase, 0u);
  ExpectComposition(two.phases[0].x, xs, "solid");
  ExpectComposition(two.phases[1].x, xl, "liquid");
  EXPECT_NEAR(two.phases[0].amount, 0.3, 1e-8);
  EXPECT_NEAR(two.phases[1].amount, 0.7, 1e-8);
  // G on the tangent: mu_B of the liquid at x = 1.
  const long double mu_b = kR * t * std::log(xl);
  const long double mu_a = kR * t * std::log(1 - xl);
  EXPECT_NEAR(two.g, static_cast<double>(mu_a * (1 - x) + mu_b * x), 1e-6);
  // In the liquid field, just outside the lens.
  const double x_liquid = static_cast<double>(xl + 1e-6L);
  const EquilibriumState one = StableStateAt(m, x_liquid, t);
  ASSERT_TRUE(one.ok);
  ASSERT_EQ(one.phases.size(), 1u);
  EXPECT_EQ(one.phases[0].phase, 0u);
  EXPECT_EQ(one.phases[0].amount, 1);
  EXPECT_NEAR(one.g, static_cast<double>(g_liquid(x_liquid)), 1e-6);
  EXPECT_FALSE(StableStateAt(m, 1.5, t).ok);
}

TEST_F(EquilibriumTest, StableStateFindsAPhaseNarrowerThanTheSampleGrid) {
  // Pure A and B at G = 0 and a well k (x - x0)^2 - 5 that is above 0 at
  // every sample composition. The tangent from A (at 1e-10) touches the well
  // at x0 + d with k d^2 - 2 k D d + 5 = 0, D = 1e-10 - x0 (the root near 0).
  AddPointPhase("A", "0", "0");
  AddPointPhase("B", "0", "1");
  AddSolution("WELL", "1E9*(X-0.30123)^2-5");
  PhaseModel& m = Build();
  const long double k = 1e9L, x0 = 0.30123L, xa = 1e-10L;
  const long double big_d = xa - x0;
  const long double touch = x0 + big_d + std::sqrt(big_d * big_d - 5 / k);
  const EquilibriumState s = StableStateAt(m, 0.2, 1000);
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(s.phases.size(), 2u);
  EXPECT_EQ(m.Name(s.phases[0].phase), "A-(C)");
  EXPECT_EQ(m.Name(s.phases[1].phase), "WELL");
  ExpectComposition(s.phases[1].x, touch, "well");
  EXPECT_NEAR(s.phases[1].amount, static_cast<double>((0.2L - xa) / (touch - xa)), 1e-9);
  const EquilibriumState inside = StableStateAt(m, 0.30123, 1000);
  ASSERT_TRUE(inside.ok);
  ASSERT_EQ(inside.phases.size(), 1u);
  EXPECT_EQ(m.Name(inside.phases[0].phase), "WELL");
  EXPECT_NEAR(inside.g, -5, 1e-6);
}

// The bundled Ag+Cu against the published eutectic: 1056.13 K, liquid
// x(Cu) = 0.4149, (Ag) 0.1301, (Cu) 0.9542. Those figures are rounded to the
// digits given, so the test allows 0.01 K and 1e-4.
class EquilibriumBundled : public BundledSystemTest {};

TEST_F(EquilibriumBundled, AgCuEutecticIsThePublishedOne) {
  PhaseModel& m = RunBundled("Ag+Cu");
  const int liquid = m.Index("LIQUID");
  const int fcc = m.Index("FCC_A1");
  ASSERT_GE(liquid, 0);
  ASSERT_GE(fcc, 0);
  const auto l = static_cast<std::size_t>(liquid);
  const auto f = static_cast<std::size_t>(fcc);
  // Start values as the grid gives them, 8 K apart.
  for (const auto& start :
       std::vector<std::array<double, 3>>{{0.13, 0.42, 0.95}, {0.1, 0.4, 0.97}}) {
    const double x[3] = {start[0], start[1], start[2]};
    const ThreePhaseState s = SolveThreePhase(m, f, l, f, 1048, 1064, x);
    ASSERT_TRUE(s.converged);
    EXPECT_NEAR(s.y, 1056.13, 0.01);
    EXPECT_NEAR(s.x[0], 0.1301, 1e-4);
    EXPECT_NEAR(s.x[1], 0.4149, 1e-4);
    EXPECT_NEAR(s.x[2], 0.9542, 1e-4);
    EXPECT_TRUE(TangentHolds(m, s.y, s.g0, s.slope));
    // The three touch one line.
    for (int k = 0; k < 3; ++k) {
      const GibbsPoint g = m.Evaluate(k == 1 ? l : f, s.x[k], s.y);
      ASSERT_TRUE(g.ok);
      EXPECT_NEAR(g.g, s.g0 + s.slope * s.x[k], 1e-6);
      EXPECT_NEAR(g.dg, s.slope, 1e-6);
    }
  }
  // The ends of the gap come in the order of their start values.
  const double reversed[3] = {0.95, 0.42, 0.13};
  const ThreePhaseState r = SolveThreePhase(m, f, l, f, 1048, 1064, reversed);
  ASSERT_TRUE(r.converged);
  EXPECT_NEAR(r.x[0], 0.9542, 1e-4);
  EXPECT_NEAR(r.x[2], 0.1301, 1e-4);
  // Just below the eutectic the liquid's tangent to (Ag) is metastable: (Cu) lies below it.
  const TwoPhaseState below = SolveTwoPhase(m, f, l, 1056, 0.13, 0.41);
  ASSERT_TRUE(below.converged);
  EXPECT_FALSE(TangentHolds(m, 1056, below.g0, below.slope));
  const TwoPhaseState above = SolveTwoPhase(m, f, l, 1057, 0.13, 0.41);
  ASSERT_TRUE(above.converged);
  EXPECT_TRUE(TangentHolds(m, 1057, above.g0, above.slope));
}

}  // namespace
}  // namespace binodal
