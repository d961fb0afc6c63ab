#include "calc/refinement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "calc/equilibrium.h"
#include "calc/refine_run.h"
#include "calc/refinement_steps.h"
#include "exchange/stability_file.h"
#include "exchange/system_exchange.h"
#include "support/phase_matrix.h"
#include "support/temp_database.h"

namespace binodal {
namespace {

using testing_support::MatrixOf;

// Splits "A A E B" into cells.
std::vector<std::string> Cells(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> cells;
  for (std::string cell; in >> cell;) cells.push_back(cell);
  return cells;
}

// Compositions 0, 0.1, ... 1 (as many as cells).
std::vector<TXclass> Columns(std::size_t count) {
  std::vector<TXclass> columns;
  for (std::size_t c = 0; c < count; ++c) {
    const double x = static_cast<double>(c) / static_cast<double>(count - 1);
    columns.push_back({std::to_string(x), x});
  }
  return columns;
}

// The items of one row written as cells.
std::vector<RowItem> Row(const std::string& text, const std::vector<PhaseAt>& point_phases = {},
                         double delta_x = 0) {
  const std::vector<std::string> cells = Cells(text);
  std::vector<std::string> header{" Y/X"};
  std::vector<std::string> row{"1"};
  for (const TXclass& column : Columns(cells.size())) header.push_back(column.Caption);
  row.insert(row.end(), cells.begin(), cells.end());
  return ReadRow(MatrixOf({header, row}), Columns(cells.size()), 1, point_phases, delta_x);
}

RowItem Segment(const std::string& phase, int first, int last, double x_left, double x_right) {
  RowItem item;
  item.Phase = phase;
  item.FirstCol = first;
  item.LastCol = last;
  item.XLeft = x_left;
  item.XRight = x_right;
  return item;
}
RowItem Stretch(const std::string& left, const std::string& right, int first, int last,
                double x_left, double x_right) {
  RowItem item;
  item.TwoPhase = true;
  item.PhaseLeft = left;
  item.PhaseRight = right;
  item.FirstCol = first;
  item.LastCol = last;
  item.XLeft = x_left;
  item.XRight = x_right;
  return item;
}

TEST(RefinementRowTest, RowsReadIntoSegmentsAndStretches) {
  // A two-phase field of three columns between two solutions.
  EXPECT_EQ(Row("A A E E E B"),
            (std::vector<RowItem>{Segment("A", 1, 2, 0, 0.2), Stretch("A", "B", 3, 5, 0.2, 1),
                                  Segment("B", 6, 6, 1, 1)}));
  // Two fields touching: a two-phase field narrower than a column between them.
  EXPECT_EQ(Row("A A B B B"),
            (std::vector<RowItem>{Segment("A", 1, 2, 0, 0.25), Stretch("A", "B", 3, 2, 0.25, 0.5),
                                  Segment("B", 3, 5, 0.5, 1)}));
  // A point phase inside a solution: both neighbours touch it.
  EXPECT_EQ(
      Row("L L AB-(C) L L"),
      (std::vector<RowItem>{Segment("L", 1, 2, 0, 0.25), Stretch("L", "AB-(C)", 3, 2, 0.25, 0.5),
                            Segment("AB-(C)", 3, 3, 0.5, 0.5),
                            Stretch("AB-(C)", "L", 4, 3, 0.5, 0.75), Segment("L", 4, 5, 0.75, 1)}));
  // "E" at the start with no phase before it: a stretch open on the left.
  EXPECT_EQ(Row("E E A A A"),
            (std::vector<RowItem>{Stretch("", "A", 1, 2, 0, 0.5), Segment("A", 3, 5, 0.5, 1)}));
  // A miscibility gap: the same phase on both sides.
  EXPECT_EQ(Row("A E E A A")[1], Stretch("A", "A", 2, 3, 0, 0.75));
}

TEST(RefinementRowTest, PointPhasesTheRunLeftAsTwoPhaseCellsAreRead) {
  const std::vector<PhaseAt> compounds = {{"AB-(C)", 0.5}, {"B-(C)", 1.0}};
  // The compound's neighbours are one grid step apart: no stretch of the run
  // is that narrow, so the "E" is the compound.
  EXPECT_EQ(
      Row("L L E L L", compounds, 0.5),
      (std::vector<RowItem>{Segment("L", 1, 2, 0, 0.25), Stretch("L", "AB-(C)", 3, 2, 0.25, 0.5),
                            Segment("AB-(C)", 3, 3, 0.5, 0.5),
                            Stretch("AB-(C)", "L", 4, 3, 0.5, 0.75), Segment("L", 4, 5, 0.75, 1)}));
  // Two steps apart: a gap of L.
  EXPECT_EQ(Row("L L E L L", compounds, 0.25)[1], Stretch("L", "L", 3, 3, 0.25, 0.75));
  // At the end of the row.
  EXPECT_EQ(Row("L L L L E", compounds, 0.25),
            (std::vector<RowItem>{Segment("L", 1, 4, 0, 0.75), Stretch("L", "B-(C)", 5, 4, 0.75, 1),
                                  Segment("B-(C)", 5, 5, 1, 1)}));
  // No compound there: an open stretch.
  EXPECT_EQ(Row("L L L E E", compounds, 0.25)[1], Stretch("L", "", 4, 5, 0.5, 1));
}

TEST(RefinementRowTest, ChangesBetweenRowsAreClassified) {
  using K = RowChangeKind;
  struct Case {
    const char* name;
    const char* upper;
    const char* lower;
    K kind;
    std::vector<std::string> phases;
    bool in_upper;
    bool right_end;
    std::vector<double> x;
  };
  const Case cases[] = {
      {"eutectic of a liquid between the two ends of a gap",
       "F F E E L L L E E F F",
       "F F F E E E E E E F F",
       K::kThreePhase,
       {"F", "L", "F"},
       true,
       false,
       {0.1, 0.5, 0.9}},
      {"peritectic: a phase forms between two others",
       "A A E E E E E E E L L",
       "A A E E P E E E E L L",
       K::kThreePhase,
       {"A", "P", "L"},
       false,
       false,
       {0.1, 0.4, 0.9}},
      {"monotectoid: the second end of a gap vanishes",
       "A A E A A A E E E H H",
       "A A A E E E E E E H H",
       K::kThreePhase,
       {"A", "A", "H"},
       true,
       false,
       {0.1, 0.4, 0.9}},
      {"melting at the right end, narrower than a column",
       "L L L L L L L L L L L",
       "L L L L L L L L L L S",
       K::kEdge,
       {"S", "L"},
       false,
       true,
       {1}},
      {"melting at the left end",
       "L L L L L L L L L L L",
       "S E E L L L L L L L L",
       K::kEdge,
       {"S", "L"},
       false,
       false,
       {0}},
      {"a gap opens below",
       "A A A A A A A A A A A",
       "A A A E E E A A A A A",
       K::kGap,
       {"A"},
       false,
       false,
       {0.4}},
      {"a gap closes below",
       "B A E E A A A A A A A",
       "B A A A A A A A A A A",
       K::kGap,
       {"A"},
       true,
       false,
       {0.25}},
      {"a compound melts congruently",
       "L L L L L L L L L L L",
       "L L E C-(C) E L L L L L L",
       K::kInsideField,
       {"C-(C)", "L"},
       false,
       false,
       {0.3}},
      {"a solution's field closes inside another's",
       "A E B B E A A A A A A",
       "A A A A A A A A A A A",
       K::kInsideField,
       {"B", "A"},
       true,
       false,
       {0.25}},
      {"melting and eutectic between the same two rows",
       "L L L E E C-(C) E E E D-(C) D-(C)",
       "H E E E E C-(C) E E E D-(C) D-(C)",
       K::kEdgeSwap,
       {"H", "L", "C-(C)"},
       true,
       false,
       {0, 0.1, 0.5}},
      {"two fields vanish at once",
       "A E B E C E D E E E E",
       "A E E E E E D E E E E",
       K::kUnresolved,
       {"B", "C"},
       false,
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RowComparison comparison = CompareRows(Row(c.upper), Row(c.lower));
    ASSERT_EQ(comparison.Changes.size(), 1u);
    const RowChange& change = comparison.Changes[0];
    EXPECT_EQ(change.Kind, c.kind);
    EXPECT_EQ(change.Phases, c.phases);
    if (c.kind == K::kUnresolved) continue;
    EXPECT_EQ(change.InUpperRow, c.in_upper);
    EXPECT_EQ(change.RightEnd, c.right_end);
    ASSERT_EQ(change.X.size(), c.x.size());
    for (std::size_t k = 0; k < c.x.size(); ++k) EXPECT_NEAR(change.X[k], c.x[k], 1e-12) << k;
  }
}

TEST(RefinementRowTest, StretchesOfOneFieldPairAcrossRows) {
  // The field moves by a column: the same field; no change.
  RowComparison same = CompareRows(Row("A A E E B B"), Row("A E E E B B"));
  EXPECT_TRUE(same.Changes.empty());
  EXPECT_EQ(same.SameStretches, (std::vector<std::pair<int, int>>{{1, 1}}));
  // Items: L, L|C, C, C|L, L above; the stretches right of the new field
  // continue, the ones touching it begin.
  const RowComparison congruent = CompareRows(Row("A E L L L L L E B"), Row("A E L L E C E L B"));
  ASSERT_EQ(congruent.Changes.size(), 1u);
  EXPECT_EQ(congruent.SameStretches, (std::vector<std::pair<int, int>>{{1, 1}, {3, 7}}));
  // A gap opens inside A: the field A + B right of it goes on.
  const RowComparison gap = CompareRows(Row("A A A A A A A E E B B"), Row("A A A E E A E E E B B"));
  ASSERT_EQ(gap.Changes.size(), 1u);
  EXPECT_EQ(gap.Changes[0].Kind, RowChangeKind::kGap);
  EXPECT_EQ(gap.SameStretches, (std::vector<std::pair<int, int>>{{1, 3}}));
}

TEST(RefinementRowTest, InvariantsAreNamedByWhichPhasesAreLiquid) {
  struct Case {
    const char* a;
    const char* b;
    const char* c;
    bool b_above;
    const char* kind;
  };
  const Case cases[] = {
      {"FCC_A1", "LIQUID", "FCC_A1", true, kEutectic},
      {"FCC_A1", "LIQUID", "BCT_A5", true, kEutectic},
      {"LIQUID", "LIQUID", "FCC", true, kMonotectic},
      {"LIQUID", "Liq", "liquid", true, kInvariant},
      {"ALPHA", "BETA", "GAMMA", true, kEutectoid},
      {"FCC_A1", "FCC_A1", "HCP_A3", true, kMonotectoid},
      {"L", "BETA", "GAMMA", true, kInvariant},
      {"ALPHA", "BETA", "LIQUID", false, kPeritectic},
      {"L", "AB2-(C)", "BETA", false, kPeritectic},
      {"LIQUID", "BETA", "LIQUID", false, kSyntectic},
      {"ALPHA", "BETA", "GAMMA", false, kPeritectoid},
      {"ALPHA", "LIQUID", "GAMMA", false, kInvariant},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InvariantKind(c.a, c.b, c.c, c.b_above), c.kind)
        << c.a << " " << c.b << " " << c.c << " " << c.b_above;
  }
  for (const char* liquid : {"LIQUID", "liquid", "Liq", "LIQ2", "L", "l"}) {
    EXPECT_TRUE(IsLiquidPhase(liquid)) << liquid;
  }
  for (const char* solid : {"LAVES", "LI", "FCC_A1", "", "SLIQ", "L12", "ALIQUID"}) {
    EXPECT_FALSE(IsLiquidPhase(solid)) << solid;
  }
}

RowStretch Ends(int item, double y, const std::string& left, const std::string& right,
                double x_left, double x_right) {
  RefinedBoundary b;
  b.Y = y;
  b.PhaseLeft = left;
  b.PhaseRight = right;
  b.XLeft = x_left;
  b.XRight = x_right;
  b.Refined = true;
  return {item, b};
}

TEST(RefinementLineTest, LinesFollowTheirFieldAndEndOnItsPoints) {
  // A liquid + solid field over three rows, ending on a eutectic between rows
  // 2 and 3; below it the solid's gap over one row.
  const std::vector<std::vector<RowStretch>> rows = {
      {Ends(1, 30, "A", "L", 0.10, 0.50)},
      {Ends(1, 20, "A", "L", 0.12, 0.45), Ends(3, 20, "L", "A", 0.7, 0.9)},
      {Ends(1, 10, "A", "L", 0.13, 0.41)},
      {Ends(1, 0, "A", "A", 0.14, 0.95)},
  };
  const std::vector<std::vector<std::pair<int, int>>> same = {{{1, 1}}, {{1, 1}}, {}};
  RowPoint eutectic;
  eutectic.Point.Kind = kEutectic;
  eutectic.Point.Y = 5;
  eutectic.Point.Phases = {{"A", 0.135}, {"L", 0.4}, {"A", 0.96}};
  eutectic.Between = 2;
  RowPoint elsewhere = eutectic;  // between other rows: ends no line here
  elsewhere.Point.Y = 25;
  elsewhere.Between = 0;
  elsewhere.Point.Phases = {{"X", 0.5}};
  const std::vector<BoundaryLine> lines = JoinLines(rows, same, {elsewhere, eutectic}, 0.2);
  // The one-row field "L + A" near no point has one point per line: no line.
  ASSERT_EQ(lines.size(), 4u);
  const auto points = [](const BoundaryLine& line) {
    std::vector<std::pair<double, double>> out;
    for (const BoundaryLine::Point& p : line.Points) out.emplace_back(p.Y, p.X);
    return out;
  };
  using Points = std::vector<std::pair<double, double>>;
  EXPECT_EQ(lines[0].Field, "A + L");
  EXPECT_EQ(lines[0].Phase, "A");
  EXPECT_EQ(points(lines[0]), (Points{{30, 0.10}, {20, 0.12}, {10, 0.13}, {5, 0.135}}));
  EXPECT_EQ(lines[1].Field, "A + L");
  EXPECT_EQ(lines[1].Phase, "L");
  EXPECT_EQ(points(lines[1]), (Points{{30, 0.5}, {20, 0.45}, {10, 0.41}, {5, 0.4}}));
  // The gap below begins on the eutectic's two ends of A.
  EXPECT_EQ(lines[2].Field, "A + A");
  EXPECT_EQ(points(lines[2]), (Points{{5, 0.135}, {0, 0.14}}));
  EXPECT_EQ(points(lines[3]), (Points{{5, 0.96}, {0, 0.95}}));
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].Line, static_cast<int>(i) + 1);
}

// Fields over rows Y = 40, 30, 20, 10, 0 written as cells.
struct Fields {
  explicit Fields(const std::vector<std::string>& rows) {
    for (const std::string& row : rows) items.push_back(Row(row));
    for (std::size_t r = 0; r < items.size(); ++r) {
      grid.RowY.push_back(40.0 - 10.0 * static_cast<double>(r));
      extents.emplace_back();
      for (const RowItem& item : items[r]) extents.back().emplace_back(item.XLeft, item.XRight);
    }
    for (const TXclass& column : Columns(Cells(rows.front()).size())) {
      grid.ColumnX.push_back(column.X);
    }
    grid.Items = &items;
    grid.Extents = &extents;
  }
  std::vector<std::vector<RowItem>> items;
  std::vector<std::vector<std::pair<double, double>>> extents;
  FieldGrid grid;
};

TEST(RefinementFieldTest, OneFieldLabelledAtItsCentreWithTheWholeBox) {
  const std::string row = "L L L L L L L L L L L";
  Fields f({row, row, row, row, row});
  f.extents.assign(5, {{0.0, 1.0}});
  const std::vector<PhaseField> fields = FindFields(f.grid);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].Name, "L");
  EXPECT_EQ(fields[0].Phases, std::vector<std::string>{"L"});
  EXPECT_DOUBLE_EQ(fields[0].X, 0.5);
  EXPECT_DOUBLE_EQ(fields[0].Y, 20);
  EXPECT_DOUBLE_EQ(fields[0].HalfWidth, 0.5);
  EXPECT_DOUBLE_EQ(fields[0].HalfHeight, 20);
}

TEST(RefinementFieldTest, FieldsTakeTheExactExtentsOfTheirItems) {
  // A | A + B | B in every row; the exact ends at 0.25 and 0.85, between the
  // columns.
  const std::string row = "A A A E E E E E B B B";
  Fields f({row, row, row, row, row});
  for (auto& extents : f.extents) extents = {{0.0, 0.25}, {0.25, 0.85}, {0.85, 1.0}};
  const std::vector<PhaseField> fields = FindFields(f.grid);
  ASSERT_EQ(fields.size(), 3u);
  struct Expected {
    const char* name;
    std::vector<std::string> phases;
    double x, half_width;
  };
  const Expected expected[] = {
      {"A", {"A"}, 0.125, 0.125}, {"A + B", {"A", "B"}, 0.55, 0.3}, {"B", {"B"}, 0.925, 0.075}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(fields[i].Name, expected[i].name);
    EXPECT_EQ(fields[i].Phases, expected[i].phases);
    EXPECT_NEAR(fields[i].X, expected[i].x, 1e-12);
    EXPECT_NEAR(fields[i].HalfWidth, expected[i].half_width, 1e-12);
    // Every field is a strip over all rows: the middle row, the whole height.
    EXPECT_DOUBLE_EQ(fields[i].Y, 20);
    EXPECT_DOUBLE_EQ(fields[i].HalfHeight, 20);
  }
}

TEST(RefinementFieldTest, SeparateRegionsOfOneNameAreSeparateFields) {
  // The gap of A splits nothing above; below, a field A + A with A on
  // either side: two A regions joined through the top rows are one field.
  Fields joined({"A A A A A A A A A A A", "A A A A A A A A A A A", "A A E E E E E E E A A",
                 "A E E E E E E E E E A", "A E E E E E E E E E A"});
  std::vector<std::string> names;
  for (const PhaseField& field : FindFields(joined.grid)) names.push_back(field.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "A + A"}));
  Fields split({"A A E E E E E E E A A", "A E E E E E E E E E A", "A E E E E E E E E E A",
                "A E E E E E E E E E A", "A E E E E E E E E E A"});
  names.clear();
  for (const PhaseField& field : FindFields(split.grid)) names.push_back(field.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "A + A", "A"}));
}

// --- Whole runs refined, against closed forms.

constexpr double kR = 8.31441;  // the engine's gas constant

// The root of f in [lo, hi] by bisection (f(lo) and f(hi) of opposite signs).
template <typename F>
double Bisect(F f, double lo, double hi) {
  double flo = f(lo);
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    const double fm = f(mid);
    if ((fm < 0) == (flo < 0)) {
      lo = mid;
      flo = fm;
    } else {
      hi = mid;
    }
  }
  return (lo + hi) / 2;
}

// The left end of the gap of a symmetric regular solution W x (1 - x) at T
// (below W / 2R): W (1 - 2x) = R T ln((1 - x) / x).
double RegularGapEnd(double w, double t) {
  return Bisect([&](double x) { return w * (1 - 2 * x) - kR * t * std::log((1 - x) / x); }, 1e-300,
                0.5 - 1e-12);
}

class RefineRunTest : public testing_support::DatabaseTest {
 protected:
  void AddSystemWith(double ymin, double ymax, int xpoints, int ypoints,
                     const std::string& abbreviations = "") {
    AddSystem("A+B");
    TStoreTable& s = dm.tblSystems;
    s.Edit();
    s.FieldByName("Abbreviations").SetAsString(abbreviations);
    s.FieldByName("Ymin").SetAsFloat(ymin);
    s.FieldByName("Ymax").SetAsFloat(ymax);
    s.FieldByName("Xpoints").SetAsInteger(xpoints);
    s.FieldByName("Ypoints").SetAsInteger(ypoints);
    s.Post();
  }
  void AddPhaseWith(const std::string& phase, const std::string& expression,
                    const std::string& x = "") {
    AddPhase(phase);
    AddPiece(0, 10000, expression, x);
  }
  void UploadExample(const std::string& system) {
    const std::string data = BINODAL_DATA_DIR;
    ASSERT_TRUE(UploadStabilityParameters(dm, data + "/STABILITY_PARAMS.txt", dialogs).completed);
    ASSERT_TRUE(UploadSystem(dm, data + "/" + system + ".ter", dialogs).completed);
    ASSERT_TRUE(dm.tblSystems.Locate("System_designation", system));
  }
  Refinement RunAndRefine(const RunOverrides& overrides = {}) {
    TRun run(dm, dialogs);
    EXPECT_EQ(run.Run(overrides), RunOutcome::kCompleted);
    return RefineRun(run);
  }
};

const RefinedPoint* FindPoint(const Refinement& r, const std::string& kind) {
  for (const RefinedPoint& p : r.Points) {
    if (p.Kind == kind) return &p;
  }
  return nullptr;
}

TEST_F(RefineRunTest, RegularSolutionGapAndItsCriticalPoint) {
  const double w = 20000;
  const double tc = w / (2 * kR);  // 1202.73 K
  AddSystemWith(600, 1400, 50, 40);
  AddPhaseWith("ALPHA", "20000*X*(1-X)+R*T*(X*LN(X)+(1-X)*LN(1-X))");
  const Refinement r = RunAndRefine();
  EXPECT_EQ(r.NotRefinedCount, 0u);
  ASSERT_FALSE(r.Boundaries.empty());
  for (const RefinedBoundary& b : r.Boundaries) {
    SCOPED_TRACE(b.Y);
    EXPECT_TRUE(b.Refined);
    EXPECT_EQ(b.Field(), "ALPHA + ALPHA");
    const double x = RegularGapEnd(w, b.Y);
    EXPECT_NEAR(b.XLeft, x, 1e-10 + 1e-9 * x);
    EXPECT_NEAR(b.XRight, 1 - x, 1e-10 + 1e-9 * x);
  }
  ASSERT_EQ(r.Points.size(), 1u);
  const RefinedPoint& critical = r.Points[0];
  EXPECT_EQ(critical.Kind, kCritical);
  EXPECT_TRUE(critical.Refined);
  EXPECT_NEAR(critical.Y, tc, 1e-6);
  ASSERT_EQ(critical.Phases.size(), 1u);
  EXPECT_NEAR(critical.Phases[0].X, 0.5, 1e-6);
  // Two lines, both ending on the critical point.
  ASSERT_EQ(r.Lines.size(), 2u);
  for (const BoundaryLine& line : r.Lines) {
    EXPECT_EQ(line.Field, "ALPHA + ALPHA");
    EXPECT_EQ(line.Phase, "ALPHA");
    EXPECT_NEAR(line.Points.front().Y, tc, 1e-6);
    EXPECT_NEAR(line.Points.front().X, 0.5, 1e-6);
    EXPECT_DOUBLE_EQ(line.Points.back().Y, 600);
  }
}

TEST_F(RefineRunTest, IdealLensBetweenThePureMeltingPoints) {
  // Two ideal solutions; the solid melts at 1000 K (A) and 1500 K (B), with
  // an entropy of melting of 10 J/(mol K). From equal chemical potentials:
  // x_B(solid) = (1 - kA) / (kB - kA), x_B(liquid) = kB x_B(solid), with
  // k = exp(10 (T - Tm) / (R T)).
  AddSystemWith(905, 1605, 40, 35);
  AddPhaseWith("LIQUID", "R*T*(X*LN(X)+(1-X)*LN(1-X))");
  AddPhaseWith("SOLID", "(1-X)*10*(T-1000)+X*10*(T-1500)+R*T*(X*LN(X)+(1-X)*LN(1-X))");
  const Refinement r = RunAndRefine();
  EXPECT_EQ(r.NotRefinedCount, 0u);
  ASSERT_FALSE(r.Boundaries.empty());
  for (const RefinedBoundary& b : r.Boundaries) {
    SCOPED_TRACE(b.Y);
    EXPECT_TRUE(b.Refined);
    EXPECT_EQ(b.Field(), "LIQUID + SOLID");
    const double ka = std::exp(10 * (b.Y - 1000) / (kR * b.Y));
    const double kb = std::exp(10 * (b.Y - 1500) / (kR * b.Y));
    const double solid = (1 - ka) / (kb - ka);
    EXPECT_NEAR(b.XLeft, kb * solid, 1e-10);
    EXPECT_NEAR(b.XRight, solid, 1e-10);
  }
  ASSERT_EQ(r.Points.size(), 2u);
  EXPECT_EQ(r.Points[0].Kind, kMelting);
  EXPECT_NEAR(r.Points[0].Y, 1500, 1e-6);
  EXPECT_EQ(r.Points[0].Phases[0].X, 1);
  EXPECT_EQ(r.Points[1].Kind, kMelting);
  EXPECT_NEAR(r.Points[1].Y, 1000, 1e-6);
  EXPECT_EQ(r.Points[1].Phases[0].X, 0);
  // The two lines run from one melting point to the other.
  ASSERT_EQ(r.Lines.size(), 2u);
  for (const BoundaryLine& line : r.Lines) {
    EXPECT_EQ(line.Field, "LIQUID + SOLID");
    EXPECT_NEAR(line.Points.front().Y, 1500, 1e-6);
    EXPECT_EQ(line.Points.front().X, 1);
    EXPECT_NEAR(line.Points.back().Y, 1000, 1e-6);
    EXPECT_EQ(line.Points.back().X, 0);
  }
  EXPECT_EQ(r.Lines[0].Phase, "LIQUID");
  EXPECT_EQ(r.Lines[1].Phase, "SOLID");
}

TEST_F(RefineRunTest, LensCutByTheCompositionRangeHasNoMeltingPoints) {
  // Where a boundary leaves the range at an end that is no pure component,
  // the phase there changes without a melting point.
  AddSystemWith(905, 1605, 30, 35, "#XMIN=0.2\r\n#XMAX=0.8");
  AddPhaseWith("LIQUID", "R*T*(X*LN(X)+(1-X)*LN(1-X))");
  AddPhaseWith("SOLID", "(1-X)*10*(T-1000)+X*10*(T-1500)+R*T*(X*LN(X)+(1-X)*LN(1-X))");
  const Refinement r = RunAndRefine();
  EXPECT_TRUE(r.Points.empty());
  ASSERT_EQ(r.Lines.size(), 2u);
  // Ends near the range's ends are exact, or the range's end where the
  // phase's window (the range) does not reach the exact end.
  for (const RefinedBoundary& b : r.Boundaries) {
    SCOPED_TRACE(b.Y);
    if (!b.Refined) {
      EXPECT_TRUE(std::fabs(b.XLeft - 0.2) < 1e-9 || std::fabs(b.XRight - 0.8) < 1e-9);
      continue;
    }
    const double ka = std::exp(10 * (b.Y - 1000) / (kR * b.Y));
    const double kb = std::exp(10 * (b.Y - 1500) / (kR * b.Y));
    const double solid = (1 - ka) / (kb - ka);
    EXPECT_NEAR(b.XLeft, kb * solid, 1e-10);
    EXPECT_NEAR(b.XRight, solid, 1e-10);
  }
  EXPECT_LE(r.NotRefinedCount, 4u);
}

TEST_F(RefineRunTest, SymmetricEutecticOfARegularSolidAndAnIdealLiquid) {
  // Both components melt at 1000 K; the solid has a gap (W = 20000). By
  // symmetry the eutectic liquid is at x = 0.5 and the tangent is level:
  // the solid ends satisfy G_S'(x) = 0 and G_S(x) = G_L(0.5) = -R T ln 2.
  AddSystemWith(500, 1105, 60, 40);
  AddPhaseWith("LIQUID", "R*T*(X*LN(X)+(1-X)*LN(1-X))");
  AddPhaseWith("SOLID", "10*(T-1000)+20000*X*(1-X)+R*T*(X*LN(X)+(1-X)*LN(1-X))");
  const auto solid_above_liquid = [](double t) {
    const double x = RegularGapEnd(20000, t);
    const double gs = 10 * (t - 1000) + 20000 * x * (1 - x) +
                      kR * t * (x * std::log(x) + (1 - x) * std::log(1 - x));
    return gs + kR * t * std::log(2.0);
  };
  const double te = Bisect(solid_above_liquid, 500, 999);  // 643.19 K
  const double xe = RegularGapEnd(20000, te);
  for (const auto grid : {std::pair{60, 40}, std::pair{31, 31}}) {
    SCOPED_TRACE(grid.first);
    RunOverrides overrides;
    overrides.XPoints = grid.first;
    overrides.YPoints = grid.second;
    const Refinement r = RunAndRefine(overrides);
    EXPECT_EQ(r.NotRefinedCount, 0u);
    const RefinedPoint* eutectic = FindPoint(r, kEutectic);
    ASSERT_NE(eutectic, nullptr);
    EXPECT_TRUE(eutectic->Refined);
    EXPECT_NEAR(eutectic->Y, te, 1e-6);
    ASSERT_EQ(eutectic->Phases.size(), 3u);
    EXPECT_EQ(eutectic->Phases[0].Phase, "SOLID");
    EXPECT_EQ(eutectic->Phases[1].Phase, "LIQUID");
    EXPECT_EQ(eutectic->Phases[2].Phase, "SOLID");
    EXPECT_NEAR(eutectic->Phases[0].X, xe, 1e-8);
    EXPECT_NEAR(eutectic->Phases[1].X, 0.5, 1e-8);
    EXPECT_NEAR(eutectic->Phases[2].X, 1 - xe, 1e-8);
    // Both components melt at 1000 K.
    std::vector<double> melting;
    for (const RefinedPoint& p : r.Points) {
      if (p.Kind == kMelting) melting.push_back(p.Y);
    }
    ASSERT_EQ(melting.size(), 2u);
    EXPECT_NEAR(melting[0], 1000, 1e-6);
    EXPECT_NEAR(melting[1], 1000, 1e-6);
  }
}

// The published Ag-Cu eutectic of the assessment in the example database:
// 1056.13 K, liquid x(Cu) = 0.4149, (Ag) 0.1301, (Cu) 0.9542; the pure
// metals melt at 1235.08 K and 1358.02 K (the unary data's breakpoints).
TEST_F(RefineRunTest, AgCuEutecticAndMeltingPointsOnCoarseAndDefaultGrids) {
  ASSERT_NO_FATAL_FAILURE(UploadExample("Ag+Cu"));
  for (const int n : {100, 31}) {
    SCOPED_TRACE(n);
    RunOverrides overrides;
    overrides.XPoints = n;
    overrides.YPoints = n;
    const Refinement r = RunAndRefine(overrides);
    EXPECT_EQ(r.NotRefinedCount, 0u);
    ASSERT_EQ(r.Points.size(), 3u);
    EXPECT_EQ(r.Points[0].Kind, kMelting);
    EXPECT_NEAR(r.Points[0].Y, 1358.02, 0.01);
    EXPECT_EQ(r.Points[1].Kind, kMelting);
    EXPECT_NEAR(r.Points[1].Y, 1235.08, 0.01);
    const RefinedPoint& e = r.Points[2];
    EXPECT_EQ(e.Kind, kEutectic);
    EXPECT_TRUE(e.Refined);
    EXPECT_NEAR(e.Y, 1056.13, 0.01);
    ASSERT_EQ(e.Phases.size(), 3u);
    EXPECT_EQ(e.Phases[1].Phase, "LIQUID");
    EXPECT_NEAR(e.Phases[0].X, 0.1301, 1e-4);
    EXPECT_NEAR(e.Phases[1].X, 0.4149, 1e-4);
    EXPECT_NEAR(e.Phases[2].X, 0.9542, 1e-4);
    // Fields: liquid, the two solid ends and the three two-phase fields.
    std::vector<std::string> names;
    for (const PhaseField& f : r.Fields) names.push_back(f.Name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"FCC_A1", "FCC_A1", "FCC_A1 + FCC_A1",
                                               "FCC_A1 + LIQUID", "LIQUID", "LIQUID + FCC_A1"}));
    // Six lines: the liquidus and solidus either side, the two solvus lines;
    // the ones that meet the eutectic end on it.
    EXPECT_EQ(r.Lines.size(), 6u);
    int on_eutectic = 0;
    for (const BoundaryLine& line : r.Lines) {
      for (const BoundaryLine::Point& p : {line.Points.front(), line.Points.back()}) {
        if (p.Y == e.Y) ++on_eutectic;
      }
    }
    EXPECT_EQ(on_eutectic, 6);
  }
}

// The special points of every bundled system against an independent
// calculation from the published assessments (Newton on the tangent
// conditions in plain double precision, from the parameters as published).
struct ExpectedPoint {
  const char* kind;
  double y;
  std::vector<double> x;  // by composition, as the point lists its phases
};
struct BundledSystem {
  const char* name;
  std::vector<ExpectedPoint> points;
};

TEST_F(RefineRunTest, BundledSystemsAgreeWithTheAssessments) {
  const BundledSystem systems[] = {
      {"Ag+Cu",
       {{kMelting, 1358.0201, {1, 1}},
        {kMelting, 1235.0800, {0, 0}},
        {kEutectic, 1056.12746, {0.1300614, 0.4149036, 0.9541872}}}},
      {"A+B",
       {{kMelting, 1200, {1, 1}},
        {kMelting, 1000, {0, 0}},
        {kEutectic, 706.32408, {0.0424264, 0.4156733, 0.9575736}}}},
      {"Pb+Sn",
       {{kMelting, 600.64996, {0, 0}},
        {kMelting, 505.05996, {1, 1}},
        {kEutectic, 454.56295, {0.2632075, 0.7373349, 0.9755205}}}},
      {"Al+Zn",
       {{kMelting, 933.60090, {0, 0}},
        {kMelting, 692.68000, {1, 1}},
        {kEutectic, 654.00894, {0.6731043, 0.8835405, 0.9691009}},
        {kCritical, 625.71699, {0.35022}},
        {kMonotectoid, 550.39301, {0.1412015, 0.5904693, 0.9839957}}}},
      {"Mg+Si",
       {{kMelting, 1686.99939, {1, 1}},
        {kCongruent, 1349.49584, {1.0 / 3, 1.0 / 3}},
        {kEutectic, 1216.62469, {1.0 / 3, 0.5418750, 1}},
        {kMelting, 923.00011, {0, 0}},
        {kEutectic, 911.87622, {2.81284e-5, 0.0128477, 1.0 / 3}}}},
  };
  for (const BundledSystem& system : systems) {
    ASSERT_NO_FATAL_FAILURE(UploadExample(system.name));
    // The system's own grid, 31 x 31, and 20 x 20 (where a row of Al+Zn lies
    // 0.4 K below the monotectoid and shows the gap that has just gone).
    for (const int n : {0, 31, 20}) {
      SCOPED_TRACE(std::string(system.name) + " grid " + std::to_string(n));
      RunOverrides overrides;
      if (n > 0) {
        overrides.XPoints = n;
        overrides.YPoints = n;
      }
      const Refinement r = RunAndRefine(overrides);
      EXPECT_EQ(r.NotRefinedCount, 0u);
      ASSERT_EQ(r.Points.size(), system.points.size());
      for (std::size_t i = 0; i < r.Points.size(); ++i) {
        const RefinedPoint& p = r.Points[i];
        const ExpectedPoint& e = system.points[i];
        SCOPED_TRACE(e.kind);
        EXPECT_EQ(p.Kind, e.kind);
        EXPECT_TRUE(p.Refined);
        EXPECT_NEAR(p.Y, e.y, 0.01);
        ASSERT_EQ(p.Phases.size(), e.x.size());
        for (std::size_t k = 0; k < e.x.size(); ++k) {
          // Compositions to 1e-5 (the critical point's reference to 1e-4).
          EXPECT_NEAR(p.Phases[k].X, e.x[k], e.kind == std::string(kCritical) ? 1e-4 : 1e-5) << k;
        }
      }
    }
  }
}

// Mg+Si on its own grid: at the row at 912 K the grid shows (Mg) beside
// Mg2Si, but the liquid is still stable between them (the eutectic is at
// 911.876 K): the row gets the two fields (Mg) + liquid and liquid + Mg2Si,
// and the lines of (Mg) + liquid run from the melting point of Mg to the
// eutectic.
TEST_F(RefineRunTest, FieldNarrowerThanAColumnWithinARowIsFound) {
  ASSERT_NO_FATAL_FAILURE(UploadExample("Mg+Si"));
  const Refinement r = RunAndRefine();
  EXPECT_EQ(r.NotRefinedCount, 0u);
  std::vector<std::string> fields_at_912;
  for (const RefinedBoundary& b : r.Boundaries) {
    if (b.Y == 912) fields_at_912.push_back(b.Field());
  }
  EXPECT_EQ(fields_at_912, (std::vector<std::string>{"HCP_A3 + LIQUID", "LIQUID + MG2SI-(C)",
                                                     "MG2SI-(C) + DIAMOND_A4-(C)"}));
  int lines = 0;
  for (const BoundaryLine& line : r.Lines) {
    if (line.Field != "HCP_A3 + LIQUID") continue;
    ++lines;
    EXPECT_NEAR(line.Points.front().Y, 923.0, 0.01);
    EXPECT_EQ(line.Points.front().X, 0);
    EXPECT_NEAR(line.Points.back().Y, 911.876, 0.001);
  }
  EXPECT_EQ(lines, 2);
}

// Every label point of Ag+Cu lies where its field's phases are the stable
// ones (the stable state computed at that point).
TEST_F(RefineRunTest, LabelPointsLieInsideTheirFields) {
  ASSERT_NO_FATAL_FAILURE(UploadExample("Ag+Cu"));
  for (const int n : {100, 31}) {
    SCOPED_TRACE(n);
    RunOverrides overrides;
    overrides.XPoints = n;
    overrides.YPoints = n;
    TRun run(dm, dialogs);
    ASSERT_EQ(run.Run(overrides), RunOutcome::kCompleted);
    const Refinement r = RefineRun(run);
    PhaseModel model(run.Phases, run.YItem, run.RunT, run.RunP);
    ASSERT_EQ(r.Fields.size(), 6u);
    for (const PhaseField& field : r.Fields) {
      SCOPED_TRACE(field.Name);
      EXPECT_GT(field.HalfWidth, 0);
      EXPECT_GT(field.HalfHeight, 0);
      const EquilibriumState state = StableStateAt(model, field.X, field.Y);
      ASSERT_TRUE(state.ok);
      std::vector<std::string> phases;
      for (const StablePhase& p : state.phases) phases.push_back(model.Name(p.phase));
      EXPECT_EQ(phases, field.Phases);
    }
  }
}

TEST_F(RefineRunTest, OneRowAndNoGridAreRefinedWithoutPoints) {
  AddSystemWith(1100, 1100, 20, 1);
  AddPhaseWith("LIQUID", "R*T*(X*LN(X)+(1-X)*LN(1-X))");
  AddPhaseWith("SOLID", "(1-X)*10*(T-1000)+X*10*(T-1500)+R*T*(X*LN(X)+(1-X)*LN(1-X))");
  TRun run(dm, dialogs);
  ASSERT_EQ(run.Run(), RunOutcome::kCompleted);
  const Refinement r = RefineRun(run);
  EXPECT_TRUE(r.Points.empty());
  ASSERT_EQ(r.Boundaries.size(), 1u);
  EXPECT_TRUE(r.Boundaries[0].Refined);
  EXPECT_TRUE(r.Lines.empty());  // one point is no line
  EXPECT_EQ(r.Fields.size(), 3u);
  // No results, or rows the matrix does not have: nothing, and no fault.
  PhaseModel model(run.Phases, run.YItem, run.RunT, run.RunP);
  EXPECT_TRUE(RefineGrid(RefinementGrid{}, model).Boundaries.empty());
  RefinementGrid grid;
  RunResults empty;
  grid.Results = &empty;
  grid.RowY = {1, 2, 3};
  const Refinement none = RefineGrid(grid, model);
  EXPECT_TRUE(none.Boundaries.empty() && none.Points.empty() && none.Fields.empty());
}

TEST_F(RefineRunTest, CongruentMaximumOfASolidSolution) {
  // Both components melt at 1000 K (entropy of melting 10 J/(mol K)); the
  // solid's interaction -4000 x (1 - x) makes it melt last at x = 0.5, where
  // G_S = G_L: 10 (T - 1000) - 4000 / 4 = 0, T = 1100 K.
  AddSystemWith(900, 1205, 40, 30);
  AddPhaseWith("LIQUID", "R*T*(X*LN(X)+(1-X)*LN(1-X))");
  AddPhaseWith("SOLID", "10*(T-1000)-4000*X*(1-X)+R*T*(X*LN(X)+(1-X)*LN(1-X))");
  const Refinement r = RunAndRefine();
  EXPECT_EQ(r.NotRefinedCount, 0u);
  ASSERT_EQ(r.Points.size(), 3u);
  EXPECT_EQ(r.Points[0].Kind, kCongruent);
  EXPECT_TRUE(r.Points[0].Refined);
  EXPECT_NEAR(r.Points[0].Y, 1100, 1e-6);
  ASSERT_EQ(r.Points[0].Phases.size(), 2u);
  EXPECT_NEAR(r.Points[0].Phases[0].X, 0.5, 1e-6);
  EXPECT_EQ(r.Points[0].Phases[0].Phase, "SOLID");
  for (const std::size_t i : {1u, 2u}) {
    EXPECT_EQ(r.Points[i].Kind, kMelting);
    EXPECT_NEAR(r.Points[i].Y, 1000, 1e-6);
  }
  // Four lines, from the congruent point down to the melting points.
  ASSERT_EQ(r.Lines.size(), 4u);
  for (const BoundaryLine& line : r.Lines) {
    SCOPED_TRACE(line.Field + " " + line.Phase);
    EXPECT_NEAR(line.Points.front().Y, 1100, 1e-6);
    EXPECT_NEAR(line.Points.front().X, 0.5, 1e-6);
    EXPECT_NEAR(line.Points.back().Y, 1000, 1e-6);
    EXPECT_EQ(line.Points.back().X, line.Field == "LIQUID + SOLID" ? 0 : 1);
  }
}

// A grid whose rows show the lens's top field, lose it and show it again
// (as rows within rounding of a narrow field can): one melting point.
TEST_F(RefineRunTest, APointTheGridShowsThreeTimesIsOne) {
  AddSystemWith(905, 1605, 4, 35);
  AddPhaseWith("LIQUID", "R*T*(X*LN(X)+(1-X)*LN(1-X))");
  AddPhaseWith("SOLID", "(1-X)*10*(T-1000)+X*10*(T-1500)+R*T*(X*LN(X)+(1-X)*LN(1-X))");
  TRun run(dm, dialogs);
  ASSERT_EQ(run.Run(), RunOutcome::kCompleted);
  PhaseModel model(run.Phases, run.YItem, run.RunT, run.RunP);
  RunResults results;
  results.PhaseMatrix = MatrixOf({{" Y/X", "0", "0.25", "0.5", "0.75", "1"},
                                  {"1510", "LIQUID", "LIQUID", "LIQUID", "LIQUID", "LIQUID"},
                                  {"1490", "LIQUID", "LIQUID", "LIQUID", "LIQUID", "SOLID"},
                                  {"1480", "LIQUID", "LIQUID", "LIQUID", "LIQUID", "LIQUID"},
                                  {"1470", "LIQUID", "LIQUID", "LIQUID", "LIQUID", "SOLID"}});
  results.CompositionList = Columns(5);
  RefinementGrid grid;
  grid.Results = &results;
  grid.RowY = {1510, 1490, 1480, 1470};
  grid.DeltaX = 0.25;
  const Refinement r = RefineGrid(grid, model);
  ASSERT_EQ(r.Points.size(), 1u);
  EXPECT_EQ(r.Points[0].Kind, kMelting);
  EXPECT_NEAR(r.Points[0].Y, 1500, 1e-6);
  EXPECT_EQ(r.RefinedCount, 3u);  // two stretches, one point
  EXPECT_EQ(r.NotRefinedCount, 0u);
}

// Matrices of any content (names the model does not know, "E" anywhere,
// point phases anywhere, short header rows) refine without a fault.
TEST_F(RefineRunTest, AnyMatrixRefinesWithoutAFault) {
  AddSystemWith(905, 1605, 4, 3);
  AddPhaseWith("LIQUID", "R*T*(X*LN(X)+(1-X)*LN(1-X))");
  AddPhaseWith("SOLID", "(1-X)*10*(T-1000)+X*10*(T-1500)+R*T*(X*LN(X)+(1-X)*LN(1-X))");
  AddPhaseWith("AB", "-1000", "0.5");
  TRun run(dm, dialogs);
  ASSERT_EQ(run.Run(), RunOutcome::kCompleted);
  PhaseModel model(run.Phases, run.YItem, run.RunT, run.RunP);
  const char* texts[] = {"LIQUID", "SOLID", "E", "E", "AB-(C)", "OTHER", ""};
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int trial = 0; trial < 300; ++trial) {
    const int cols = 1 + static_cast<int>(next(8));
    const int rows = static_cast<int>(next(6));
    std::vector<std::vector<std::string>> cells(static_cast<std::size_t>(rows) + 1);
    cells[0].push_back(" Y/X");
    for (int c = 0; c < cols; ++c) cells[0].push_back(std::to_string(c * 0.25));
    RefinementGrid grid;
    for (int r = 1; r <= rows; ++r) {
      cells[static_cast<std::size_t>(r)].push_back(std::to_string(1600 - 100 * r));
      for (int c = 0; c < cols; ++c) cells[static_cast<std::size_t>(r)].push_back(texts[next(7)]);
      grid.RowY.push_back(1600 - 100 * r + static_cast<double>(next(3)) * 50);
    }
    RunResults results;
    results.PhaseMatrix = MatrixOf(cells);
    if (next(2) == 0) results.CompositionList = Columns(static_cast<std::size_t>(cols) + 1);
    grid.Results = &results;
    grid.DeltaX = 0.25;
    grid.Xmax = next(2) == 0 ? 1 : 2;
    const Refinement r = RefineGrid(grid, model);
    EXPECT_EQ(r.RefinedCount + r.NotRefinedCount >= r.Boundaries.size(), true) << trial;
  }
}

// Two compounds in one grid interval: the run gives a column to the first
// only, so the second is hidden inside the stretch beside it. The stretch
// is split around it.
TEST_F(RefineRunTest, ACompoundWithoutAColumnIsFoundInsideAStretch) {
  AddSystemWith(500, 600, 10, 2);
  AddPhaseWith("LIQUID", "R*T*(X*LN(X)+(1-X)*LN(1-X))");
  AddPhaseWith("AB2", "-4000", "0.33");
  AddPhaseWith("AB3", "-4000", "0.335");
  const Refinement r = RunAndRefine();
  EXPECT_EQ(r.NotRefinedCount, 0u);
  for (const double y : {600.0, 550.0, 500.0}) {
    SCOPED_TRACE(y);
    std::vector<std::string> fields;
    for (const RefinedBoundary& b : r.Boundaries) {
      if (b.Y != y) continue;
      fields.push_back(b.Field());
      EXPECT_TRUE(b.Refined);
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"LIQUID + AB2-(C)", "AB2-(C) + AB3-(C)",
                                                "AB3-(C) + LIQUID"}));
  }
}

}  // namespace
}  // namespace binodal
