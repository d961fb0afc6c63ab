/*
 * Tests PhaseModel against closed forms and against the run's expression engine. Evaluate gives
 * the Gibbs energy with its first and second composition derivatives. Value returns the same g
 * that the run's EvaluateSolution computes, bit for bit. Each test adds solutions, phases, pieces
 * or point phases to the fixture, then calls Build. Build's first argument picks which condition
 * Evaluate's last argument supplies (0 temperature, 1 pressure, 2 Y); the other two fix T and P.
 */
#include "calc/phase_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/model_systems.h"

namespace binodal {
namespace {

using testing_support::BundledSystemTest;
using testing_support::ModelSystemTest;

// Matches the engine's gas constant, so that SID and R*T terms agree with the closed forms below.
constexpr double kR = 8.31441;

// The ideal mixing entropy and its derivatives, written out.
long double S(long double x) { return -kR * (x * std::log(x) + (1 - x) * std::log(1 - x)); }
// First derivative of S: the two logarithms' extra terms cancel, leaving -R ln(x / (1 - x)).
long double S1(long double x) { return -kR * std::log(x / (1 - x)); }
long double S2(long double x) { return -kR / (x * (1 - x)); }

// The tolerance is absolute for |want| below 1 and relative above it. For example, want = 1e6 with
// tolerance 1e-12 allows an error of 1e-6.
void ExpectRelative(double got, long double want, double tolerance, const std::string& what) {
  EXPECT_LE(std::fabs(got - want), tolerance * std::max(1.0L, std::fabs(want)))
      << what << ": got " << got << ", want " << static_cast<double>(want);
}

class PhaseModelTest : public ModelSystemTest {};

TEST_F(PhaseModelTest, DerivativesFollowTheExpressionAndTheEntropyChainRule) {
  // g = 1000 x^2 - T SID (1 + x) + P x + Y:
  // g'  = 2000 x - T (s' (1 + x) + s) + P,   g'' = 2000 - T (s'' (1 + x) + 2 s').
  AddSolution("L", "1000*X^2-T*SID*(1+X)+P*X+Y");
  // With Y item 0, Evaluate's third argument is T (900) and P stays 7. The expected g adds t
  // because Y reads as that same T.
  PhaseModel& m = Build(0, 300, 7);
  const long double t = 900, p = 7;
  // Includes compositions next to both ends, where the logarithmic terms and S2 grow large.
  for (const long double x : {1e-9L, 0.02L, 0.3L, 0.5L, 0.77L, 0.999999L}) {
    const std::string where = "x=" + std::to_string(static_cast<double>(x));
    const GibbsPoint g = m.Evaluate(0, static_cast<double>(x), 900);
    ASSERT_TRUE(g.ok) << where;
    ExpectRelative(g.g, 1000 * x * x - t * S(x) * (1 + x) + p * x + t, 1e-12, where);
    ExpectRelative(g.dg, 2000 * x - t * (S1(x) * (1 + x) + S(x)) + p, 1e-9, where);
    ExpectRelative(g.d2g, 2000 - t * (S2(x) * (1 + x) + 2 * S1(x)), 1e-9, where);
  }
}

TEST_F(PhaseModelTest, ValuesAreTheRunsBitForBit) {
  AddSolution("L", "20000*X*(1-X)+R*T*(X*LN(X)+(1-X)*LN(1-X))-T*SID*X^2+LN(T)*X");
  PhaseModel& m = Build();
  std::vector<TXclass> grid;
  for (const double x : {0.0, 1e-12, 0.013, 0.25, 0.5, 0.8125, 1 - 1e-9, 1.0})
    grid.push_back({"", x});
  phases->CompositionList = &grid;
  TG run_values;
  phases->EvaluateSolution("L", run_values, 1234.5);
  for (std::size_t i = 0; i < grid.size(); ++i) {
    const double x = grid[i].X;
    // Exact equality: both paths must produce identical bits, not merely close values.
    EXPECT_EQ(m.Evaluate(0, x, 1234.5).g, run_values[i]) << x;
    EXPECT_EQ(m.Value(0, x, 1234.5).g, run_values[i]) << x;
  }
}

// The pieces overlap on 500–600 and 600–700. At 550 the later 3000 piece wins. At 600 all three
// cover T and the last (2000) wins. At 200 and 1300 no piece covers T, so the nearest one is used.
TEST_F(PhaseModelTest, LastPieceCoveringTTakesOverAndOutsideAllTheNearestOne) {
  AddPhase("S");
  AddPieceWith(300, 600, "1000*X+T");
  AddPieceWith(500, 700, "3000*X");
  AddPieceWith(600, 1200, "2000*X");
  PhaseModel& m = Build();
  struct Case {
    double t;
    double slope;  // of the piece expected
  };
  for (const Case c : std::vector<Case>{
           {400, 1000}, {550, 3000}, {600, 2000}, {650, 2000}, {200, 1000}, {1300, 2000}}) {
    const GibbsPoint g = m.Evaluate(0, 0.5, c.t);
    ASSERT_TRUE(g.ok) << c.t;
    EXPECT_DOUBLE_EQ(g.dg, c.slope) << c.t;
    EXPECT_EQ(g.d2g, 0) << c.t;
  }
  // Back and forth: the choice depends on T only.
  EXPECT_DOUBLE_EQ(m.Evaluate(0, 0.5, 400).g, 900);
  EXPECT_DOUBLE_EQ(m.Evaluate(0, 0.5, 550).g, 1500);
  EXPECT_DOUBLE_EQ(m.Evaluate(0, 0.5, 400).g, 900);
}

TEST_F(PhaseModelTest, PhaseExistsOnlyInsideItsWindowAndWhereItDoesNotFault) {
  AddPhase("W");
  // The window 0.2..0.7 is inclusive at both ends, as the checks at exactly 0.2 and 0.7 show.
  AddPieceWith(0, 10000, "1000*X", "", 0.2, 0.7);
  AddSolution("F", "LN(X-0.5)+SQRT(X-0.6)");
  PhaseModel& m = Build();
  EXPECT_EQ(m.Xmin(0), 0.2);
  EXPECT_EQ(m.Xmax(0), 0.7);
  EXPECT_FALSE(m.Evaluate(0, 0.1999, 500).ok);
  EXPECT_TRUE(m.Evaluate(0, 0.2, 500).ok);
  EXPECT_TRUE(m.Evaluate(0, 0.7, 500).ok);
  EXPECT_FALSE(m.Evaluate(0, 0.7001, 500).ok);
  EXPECT_FALSE(m.Value(0, 0.71, 500).ok);
  EXPECT_FALSE(m.Evaluate(1, 0.3, 500).ok);  // LN of a negative number
  EXPECT_FALSE(m.Value(1, 0.3, 500).ok);
  // At x = 0.6, SQRT(0) has a value but no derivative, so Evaluate fails while Value succeeds.
  EXPECT_FALSE(m.Evaluate(1, 0.6, 500).ok);  // SQRT has no derivative at 0
  EXPECT_TRUE(m.Value(1, 0.6, 500).ok);
  const GibbsPoint g = m.Evaluate(1, 0.85, 500);
  ASSERT_TRUE(g.ok);
  // At x = 0.85, dg = 1/(x - 0.5) + 0.5/sqrt(x - 0.6) = 1/0.35 + 1.
  ExpectRelative(g.dg, 1 / 0.35L + 0.5L / std::sqrt(0.25L), 1e-12, "dg");
}

TEST_F(PhaseModelTest, PhasesAreSolutionsThenPointPhasesWithTheirCompositions) {
  AddPointPhase("AB3", "-1000*X*T+SID", "0.25");
  AddSolution("LIQUID", "R*T*(X*LN(X)+(1-X)*LN(1-X))");
  AddPointPhase("Cu2Mg", "-5000", "1/3");
  PhaseModel& m = Build();
  // Solutions come first, then point phases in the order they were added.
  ASSERT_EQ(m.Count(), 3u);
  EXPECT_EQ(m.Name(0), "LIQUID");
  EXPECT_EQ(m.Name(1), "AB3-(C)");
  EXPECT_EQ(m.Name(2), "Cu2Mg");
  // Index ignores case but needs the full listed name, suffix included.
  EXPECT_EQ(m.Index("liquid"), 0);
  EXPECT_EQ(m.Index("ab3-(c)"), 1);
  EXPECT_EQ(m.Index("AB3"), -1);
  EXPECT_FALSE(m.IsPointPhase(0));
  EXPECT_TRUE(m.IsPointPhase(1));
  // A solution has no point composition and reports -1.
  EXPECT_EQ(m.PointX(0), -1);
  EXPECT_EQ(m.PointX(1), 0.25);
  EXPECT_DOUBLE_EQ(m.PointX(2), 1.0 / 3);
  EXPECT_EQ(m.Xmin(1), 0.25);
  EXPECT_EQ(m.Xmax(1), 0.25);
  for (const double x : {0.1, 0.9}) {  // x is ignored
    const GibbsPoint g = m.Evaluate(1, x, 800);
    ASSERT_TRUE(g.ok);
    // G is taken at the phase's own x = 0.25 and T = 800, whatever x is passed in; its derivatives
    // are zero.
    ExpectRelative(g.g, -1000 * 0.25L * 800 + S(0.25L), 1e-12, "G of AB3");
    EXPECT_EQ(g.dg, 0);
    EXPECT_EQ(g.d2g, 0);
  }
}

TEST_F(PhaseModelTest, YItemSetsWhichConditionYIs) {
  AddSolution("L", "P*X+T+0.001*Y");
  {
    PhaseModel& m = Build(1, 800, 1);  // pressure
    EXPECT_DOUBLE_EQ(m.Evaluate(0, 0.5, 5).g, 2.5 + 800 + 0.005);
    EXPECT_EQ(m.Temperature(5), 800);
  }
  {
    PhaseModel& m = Build(2, 700, 3);  // Y
    EXPECT_DOUBLE_EQ(m.Evaluate(0, 0.5, 40).g, 1.5 + 700 + 0.04);
    EXPECT_EQ(m.Temperature(40), 700);
  }
}

TEST_F(PhaseModelTest, EndsHaveTheEnginesValue) {
  AddSolution("L", "1000*X+R*T*(X*LN(X)+(1-X)*LN(1-X))");
  PhaseModel& m = Build();
  const GibbsPoint left = m.Evaluate(0, 0, 1000);
  ASSERT_TRUE(left.ok);
  // At the pure ends the R*T*x*ln(x) terms read 0, so g is 1000*x.
  EXPECT_EQ(left.g, 0);
  EXPECT_FALSE(std::isnan(left.dg));
  EXPECT_FALSE(std::isnan(left.d2g));
  const GibbsPoint right = m.Evaluate(0, 1, 1000);
  ASSERT_TRUE(right.ok);
  EXPECT_EQ(right.g, 1000);
  EXPECT_FALSE(std::isnan(right.dg));
  EXPECT_FALSE(std::isnan(right.d2g));
}

TEST_F(PhaseModelTest, SampleRowIsTheValueAtEveryGridComposition) {
  AddPhase("W");
  AddPieceWith(0, 10000, "20000*X*(1-X)+R*T*(X*LN(X)+(1-X)*LN(1-X))+LN(0.6-X)", "", 0.1, 0.9);
  AddPointPhase("C", "-3000+T", "0.4");
  PhaseModel& m = Build();
  const std::span<const double> grid = m.SampleGrid(0);
  ASSERT_GT(grid.size(), 150u);
  // The sampling grid spans the phase's window, from 0.1 to 0.9.
  EXPECT_EQ(grid.front(), 0.1);
  EXPECT_EQ(grid.back(), 0.9);
  // 700 is repeated to check that a row recomputed after another Y matches the first one.
  for (const double y : {700.0, 900.0, 700.0}) {
    const std::span<const double> row = m.SampleRow(0, y);
    ASSERT_EQ(row.size(), grid.size());
    for (std::size_t k = 0; k < grid.size(); ++k) {
      const GibbsPoint g = m.Value(0, grid[k], y);
      if (0.6 - grid[k] < 0) {  // LN of a negative number (LN(0) reads 0)
        EXPECT_TRUE(std::isnan(row[k])) << grid[k];
        EXPECT_FALSE(g.ok) << grid[k];
      } else {
        ASSERT_TRUE(g.ok) << grid[k];
        EXPECT_EQ(row[k], g.g) << grid[k];
      }
    }
  }
  // A point phase samples only its own composition; at 1000, -3000 + T gives -2000.
  ASSERT_EQ(m.SampleGrid(1).size(), 1u);
  EXPECT_EQ(m.SampleGrid(1)[0], 0.4);
  EXPECT_EQ(m.SampleRow(1, 1000)[0], -2000);
}

// The bundled Ag+Cu: both phases evaluate at every T of the run's range with
// derivatives that agree with differences of the values.
class PhaseModelBundled : public BundledSystemTest {};

TEST_F(PhaseModelBundled, AgCuDerivativesAgreeWithDifferences) {
  PhaseModel& m = RunBundled("Ag+Cu");
  ASSERT_EQ(m.Count(), 2u);
  EXPECT_EQ(m.Name(0), "LIQUID");
  EXPECT_EQ(m.Name(1), "FCC_A1");
  for (std::size_t p = 0; p < 2; ++p) {
    for (const double t : {650.0, 1056.0, 1350.0}) {
      for (const double x : {0.01, 0.4, 0.95}) {
        const GibbsPoint g = m.Evaluate(p, x, t);
        ASSERT_TRUE(g.ok);
        // Central differences with h = 1e-5. The second difference divides rounding of g by h²,
        // hence the looser 2e-2 tolerance on d2g.
        const double h = 1e-5;
        const double gp = m.Value(p, x + h, t).g, gm = m.Value(p, x - h, t).g;
        EXPECT_NEAR(g.dg, (gp - gm) / (2 * h), 1e-4 * std::max(1.0, std::fabs(g.dg)));
        EXPECT_NEAR(g.d2g, (gp - 2 * g.g + gm) / (h * h), 2e-2 * std::max(1.0, std::fabs(g.d2g)));
      }
    }
  }
}

}  // namespace
}  // namespace binodal
