/*
 * TRun computes a phase diagram row by row, from Ymax down to Ymin. ReadRunSettings reads and
 * checks the ranges and steps. Run then builds the phase functions, the composition columns and
 * the phase matrix, and calls RowStep once per Y. RowStep takes the lowest solution at every
 * column and every point phase as candidates, screens them against the chord between the range
 * ends, and keeps the points the hull marks, ordered by X. It then writes the row into the matrix
 * and hands each two-phase stretch to RecordStretch, which stores both ends in
 * Results.BoundaryPoints through WriteStretchEnd.
 */
#include "calc/run.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "calc/setting_lines.h"
#include "common/number_format.h"

namespace binodal {
namespace {

// Every G search starts here, so a G at or above this value is never chosen; a column whose
// solutions all reach it gets no candidate.
constexpr double kGStart = 1e10;      // start of every minimum search over G
constexpr double kGTolerance = 1e-8;  // G against the chord; point phase against a column
constexpr double kXEndTolerance = 1e-12;
constexpr double kYEndTolerance = 1e-11;
// 1 << 26 is 67,108,864 cells; at four bytes per stored text number that is 256 MiB.
constexpr double kMatrixReserveLimit = 1 << 26;  // cells (256 MiB)
// A grid walked by repeated addition steps at least this many spacings of
// the numbers it passes: every addition rounds by up to half a spacing, and
// a step of half a spacing or less leaves the value where it is.
constexpr double kMinStepSpacings = 1024;

// The smallest step a walk from one end of [from, to] to the other can take:
// above the tolerance of its end test and well above the number spacing.
double SmallestStep(double from, double to, double end_tolerance) {
  // Example: for 0 to 1 the spacing at 1 is 2^-52, about 2.2e-16, and 1024 of those is about
  // 2.3e-13, so the X end tolerance 1e-12 wins. For Y from 1000 to 2000 the spacing at 2000 is
  // about 2.3e-13, giving about 2.3e-10, which is above 1e-11.
  const double magnitude = std::max(std::fabs(from), std::fabs(to));
  const double spacing =
      std::nextafter(magnitude, std::numeric_limits<double>::infinity()) - magnitude;
  return std::max(end_tolerance, kMinStepSpacings * spacing);
}

// A step for a message: four significant digits.
std::string Short(double value) {
  if (value == 0 || !std::isfinite(value)) return FormatGeneral(value);
  // Scales to four significant digits: 0.0123456 has floor(log10) = -2, so the scale is 1e5, and
  // round(1234.56) / 1e5 gives 0.01235.
  const double scale = std::pow(10.0, 3 - std::floor(std::log10(std::fabs(value))));
  // For exponents near the limits of double, pow overflows or underflows, and the value is then
  // printed unrounded.
  if (!std::isfinite(scale) || scale == 0) return FormatGeneral(value);
  return FormatGeneral(std::round(value * scale) / scale);
}

}  // namespace

TRun::TRun(TDM& dm, Dialogs& dialogs, RunObserver* observer)
    : Phases(dm, dialogs),
      dm_(dm),
      dialogs_(dialogs),
      observer_(observer != nullptr ? observer : &default_observer_) {
  // Returns -1 when a has the larger X; at equal X it returns 1 when a has the larger G, so equal
  // compositions are ordered by G.
  QSort1.OnCompare = [this](int i, int j) {
    const TDPoint& a = HullPoints[static_cast<std::size_t>(i)];
    const TDPoint& b = HullPoints[static_cast<std::size_t>(j)];
    if (a.X != b.X) return a.X > b.X ? -1 : 1;
    if (a.G == b.G) return 0;
    return a.G > b.G ? 1 : -1;
  };
  QSort1.OnSwap = [this](int i, int j) {
    std::swap(HullPoints[static_cast<std::size_t>(i)], HullPoints[static_cast<std::size_t>(j)]);
  };
}

// A YItem outside 0..2 yields an empty name instead of reading past kYItems.
std::string TRun::YItemText() const { return YItem >= 0 && YItem <= 2 ? kYItems[YItem] : ""; }

bool TRun::ReadRunSettings(const RunOverrides& overrides) {
  // Marked invalid first, so that every early return below leaves it set; Run checks the flag only
  // after the phase functions are built.
  SettingsInvalid = 1;
  dm_.PostAll();
  const SettingLines lines =
      ReadSettingLines(dm_.tblSystems.FieldByName("Abbreviations").AsString(), dialogs_);
  RunXmin = lines.Xmin;
  RunXmax = lines.Xmax;
  RunP = lines.P;
  RunT = lines.T;
  XCaption = lines.XCaption;
  YCaption = lines.YCaption;

  TStoreTable& system = dm_.tblSystems;
  Ymin = overrides.Ymin.value_or(system.FieldByName("Ymin").AsFloat());
  Ymax = overrides.Ymax.value_or(system.FieldByName("Ymax").AsFloat());
  // A NaN makes this comparison false and passes here; the finiteness test below catches it.
  if (Ymax < Ymin) {
    dialogs_.Warning("Ymax must be more that Ymin");
    return false;
  }
  if (!std::isfinite(Ymin) || !std::isfinite(Ymax) || !std::isfinite(RunXmin) ||
      !std::isfinite(RunXmax)) {
    dialogs_.Warning("The ranges of x and Y must be finite numbers: #XMIN= " +
                     FormatGeneral(RunXmin) + ", #XMAX= " + FormatGeneral(RunXmax) +
                     ", Ymin = " + FormatGeneral(Ymin) + ", Ymax = " + FormatGeneral(Ymax));
    return false;
  }
  // Equal ends are refused too, since DeltaX and the chord slope both divide by the width.
  if (!(RunXmin < RunXmax)) {
    // An empty composition range gives no column and no chord to screen by.
    dialogs_.Warning("The composition range is empty: #XMIN= " + FormatGeneral(RunXmin) +
                     " must be below #XMAX= " + FormatGeneral(RunXmax));
    return false;
  }

  YItem = dm_.YSelectorIndex ? dm_.YSelectorIndex() : 0;
  if (YItem < 0 || YItem > 2) {
    dialogs_.Warning("Unknown Y parameter \"" + system.FieldByName("Yparameter").AsString() +
                     "\": Y is Temperature, Pressure or Y");
    return false;
  }
  const double z = system.FieldByName("Zvalue").AsFloat();
  // Z supplies the quantity that is not Y: the pressure when Y is temperature (YItem 0), the
  // temperature when Y is pressure (YItem 1).
  if (YItem == 0) RunP = z;
  if (YItem == 1) RunT = z;
  // Also replaces a NaN pressure, since the comparison is then false.
  if (!(RunP > 0)) RunP = 1;

  CurrentY = Ymax;
  YPoints = std::max<int>(
      1, overrides.YPoints.value_or(static_cast<int>(system.FieldByName("Ypoints").AsInteger())));
  XSteps = std::max<int>(
      2, overrides.XPoints.value_or(static_cast<int>(system.FieldByName("Xpoints").AsInteger())));
  DeltaX = (RunXmax - RunXmin) / XSteps;
  // Example: a range of 1 gives 1000 / 10000 = 0.1, and a range of 0.35 gives 0.035.
  WorkingAxisIncrement = std::max(0.0, std::nearbyint((RunXmax - RunXmin) * 1000) / 10000);
  // Zero when Ymax equals Ymin; the step check below then skips, and Run computes one row.
  DeltaY = (Ymax - Ymin) / YPoints;
  // Steps the walks over the grid cannot take: they would end early, or
  // never (x + DeltaX == x).
  if (const double smallest = SmallestStep(RunXmin, RunXmax, kXEndTolerance); DeltaX < smallest) {
    dialogs_.Warning("The composition range " + FormatGeneral(RunXmin) + " to " +
                     FormatGeneral(RunXmax) + " is too narrow for " + std::to_string(XSteps) +
                     " points: its step " + Short(DeltaX) + " is below " + Short(smallest) +
                     ", the smallest step the grid can take there");
    return false;
  }
  if (const double smallest = SmallestStep(Ymin, Ymax, kYEndTolerance);
      DeltaY > 0 && DeltaY < smallest) {
    dialogs_.Warning("The Y range " + FormatGeneral(Ymin) + " to " + FormatGeneral(Ymax) +
                     " is too narrow for " + std::to_string(YPoints) + " points: its step " +
                     Short(DeltaY) + " is below " + Short(smallest) +
                     ", the smallest step the rows can take there");
    return false;
  }
  MosaicRow = 0;
  RowIndex = -1;
  Results.BoundaryLast = -1;
  // Only a first size; WriteStretchEnd grows the array as ends arrive.
  Results.BoundaryPoints.assign(static_cast<std::size_t>(YPoints) + 1, TZPoint{});
  ShowChart = system.FieldByName("ShowChart").AsBoolean();
  ShowMosaicDiagram = system.FieldByName("ShowMosaicDiagram").AsBoolean();
  SettingsInvalid = 0;
  return true;
}

RunOutcome TRun::Run(const RunOverrides& overrides) {
  if (running_) {
    dialogs_.Warning("A calculation is running already: stop it first");
    return RunOutcome::kRefused;
  }
  running_ = true;
  // Clears running_ on every way out of Run, returns and exceptions alike.
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{running_};

  dm_.PostAll();
  dm_.RunMode = true;
  // The result is not used here; SettingsInvalid, checked after the phase functions are built,
  // decides instead.
  ReadRunSettings(overrides);
  Phases.RunXmin = RunXmin;
  Phases.RunXmax = RunXmax;
  Phases.CompositionList = &Results.CompositionList;
  try {
    if (!Phases.BuildPhaseFunctions()) {
      dialogs_.Error("Invalid thermodynamic properties");
      return RunOutcome::kRefused;
    }
  } catch (const std::exception& e) {
    dialogs_.Error(e.what());
    return RunOutcome::kRefused;
  }
  if (SettingsInvalid != 0) return RunOutcome::kRefused;
  const std::size_t solutions = Phases.SolutionList().Count();
  const std::size_t points = Phases.PointPhaseList().Count();
  if (solutions + points == 0) {
    dialogs_.Warning("The system has no phase with a Gibbs energy: there is nothing to calculate");
    return RunOutcome::kRefused;
  }
  observer_->RunStateChanged(true);
  separators_ = LocaleSeparators();
  observer_->RunStarting(dm_.tblSystems.FieldByName("System_designation").AsString(), ShowChart,
                         ShowMosaicDiagram);

  Results.NodeList.clear();
  Results.OtherSpecialPoints.clear();
  Results.RowY.clear();
  observer_->WorkingSeries(Phases.SolutionList().Names());
  observer_->WorkingAxisIncrement(WorkingAxisIncrement);
  // Emptying first drops the previous run's cells and text table, before the matrix takes the
  // header, the first row and one more.
  Results.PhaseMatrix.SetSize(0, 0);
  Results.PhaseMatrix.SetSize(XSteps + 2, 3);
  Results.PhaseMatrix.SetCell(0, 0, " Y/X");
  BuildCompositionColumns();
  const std::size_t columns = Results.CompositionList.size();
  // One column more than the compositions, since column 0 holds the Y labels; point phases may
  // have added compositions beyond XSteps + 1.
  Results.PhaseMatrix.SetColCount(static_cast<int>(columns) + 1);
  // Room for every row up front, unless that alone would take a lot of
  // memory: a run the user may stop early then grows row by row.
  if (static_cast<double>(columns + 1) * (YPoints + 3) <= kMatrixReserveLimit) {
    Results.PhaseMatrix.Reserve(static_cast<int>(columns) + 1, YPoints + 3);
  }
  // The most candidates one row can add: one per column and one per point phase.
  CandidatePoints.assign(columns + points, TDPoint{});
  solution_g_.assign(solutions, TG{});

  observer_->MosaicStart();
  dialogs_.ProcessPendingEvents();
  // Pixels per unit of Y, keeping 10 pixels of the mosaic spare; 0 for an empty Y range.
  MosaicScale = Ymax > Ymin ? (observer_->MosaicHeight() - 10) / (Ymax - Ymin) : 0;

  while (CurrentY >= Ymin) {
    if (StopRequested) {
      StopRequested = false;
      observer_->RunStateChanged(false);
      return RunOutcome::kStopped;
    }
    if (YItem == 0) RunT = CurrentY;
    if (YItem == 1) RunP = CurrentY;
    observer_->WorkingClear();
    // RowIndex is -1 on the first pass, so the status appears before the rows with RowIndex 0, 10,
    // 20, and so on.
    if (RowIndex % 10 == 0) {
      observer_->Status(YItemText() + " = " +
                        FormatFloat(std::fabs(CurrentY) > 1e-4 ? "0.####" : "0.#### e-00", CurrentY,
                                    separators_));
    }
    try {
      RowStep();
    } catch (const std::exception& e) {
      // A point phase that cannot be evaluated leaves the row without a
      // valid candidate set: the run ends with what it has.
      dialogs_.Error(std::string(e.what()) + " (" + YItemText() + " = " +
                     FormatGeneral(CurrentY, separators_.decimal) + ")");
      observer_->RunStateChanged(false);
      return RunOutcome::kStopped;
    }
    observer_->WorkingRowDone();
    dialogs_.ProcessPendingEvents();
    MosaicRow = static_cast<int>(std::trunc(RowIndex * DeltaY * MosaicScale));
    // The end test comes before the step, and the step below is clamped, so the last row lies
    // exactly at Ymin. Example: Ymax 1000, Ymin 0 and YPoints 3 give rows at 1000, 666.67, 333.33
    // and 0.
    if (std::fabs(CurrentY - Ymin) < kYEndTolerance) break;
    CurrentY -= DeltaY;
    if (CurrentY < Ymin) CurrentY = Ymin;
  }

  StopRequested = false;
  observer_->RunStateChanged(false);
  if (OnBuildDiagram) OnBuildDiagram(*this);
  // Trims the spare matrix row, leaving the caption row plus one row per computed Y.
  Results.PhaseMatrix.SetRowCount(RowIndex + 2);
  return RunOutcome::kCompleted;
}

void TRun::AddColumn(double x) {
  TPhaseMatrix& matrix = Results.PhaseMatrix;
  // Matrix columns start at 1 and follow the list's order, so column c + 1 holds composition c.
  const int column = static_cast<int>(Results.CompositionList.size()) + 1;
  if (column >= matrix.sg2ColCount()) matrix.SetColCount(column + 1);
  std::string caption = FormatFloat("0.########", x, separators_);
  matrix.SetCell(column, 0, caption);
  Results.CompositionList.push_back(TXclass{std::move(caption), x});
}

void TRun::BuildCompositionColumns() {
  Results.CompositionList.clear();
  const auto& point_phases = Phases.PointPhaseList();
  double x = RunXmin;
  // Example: 0 to 1 with DeltaX 0.25 and a point phase at 0.4 gives columns 0, 0.25, 0.4, 0.5,
  // 0.75 and 1. The point phase column is added before its interval's right end, which keeps the
  // columns increasing.
  while (x <= RunXmax) {
    AddColumn(x);
    if (x >= RunXmax || std::fabs(RunXmax - x) < kXEndTolerance) break;
    x += DeltaX;
    // Snaps the last column exactly onto RunXmax, which the end tests of RowStep rely on.
    if (std::fabs(RunXmax - x) < kXEndTolerance || x > RunXmax) x = RunXmax;
    // At most one extra column per interval, for a point phase strictly inside it.
    for (std::size_t p = 0; p < point_phases.Count(); ++p) {
      const double xp = point_phases.Object(p).VariableX();
      if (std::fabs(x - xp) >= kGTolerance && std::fabs(x - DeltaX - xp) >= kGTolerance &&
          x - DeltaX < xp && xp < x) {
        AddColumn(xp);
        break;
      }
    }
  }
}

int TRun::PixelColumn(double x) const {
  // Linear map: RunXmin goes to pixel 0 and RunXmax to MosaicWidth.
  return static_cast<int>(
      std::nearbyint((x - RunXmin) / (RunXmax - RunXmin) * observer_->MosaicWidth()));
}

void TRun::RowStep() {
  const auto& solutions = Phases.SolutionList();
  const auto& point_phases = Phases.PointPhaseList();
  const std::vector<TXclass>& columns = Results.CompositionList;
  const std::size_t convex = solutions.Count();
  Phases.RunP = RunP;
  Phases.CurrentY = CurrentY;

  CandidateLast = -1;
  row_stretches_.clear();
  double g_left = kGStart;
  double g_right = kGStart;
  // Compared below to tell whether an empty row came from evaluation faults of this row.
  const std::size_t faults_before = Phases.EvaluationFaults();
  // solution_g_[i] receives G of solution i at every column, read as solution_g_[i][c].
  for (std::size_t i = 0; i < solutions.Count(); ++i) {
    Phases.EvaluateSolution(solutions.Name(i), solution_g_[i], RunT);
  }

  const auto add = [this](const TDPoint& point) {
    ++CandidateLast;
    if (static_cast<std::size_t>(CandidateLast) >= CandidatePoints.size()) {
      CandidatePoints.resize(static_cast<std::size_t>(CandidateLast) + 1);
    }
    CandidatePoints[static_cast<std::size_t>(CandidateLast)] = point;
  };
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const double x = columns[c].X;
    double best = kGStart;
    int chosen = -1;
    for (std::size_t i = 0; i < solutions.Count(); ++i) {
      const double g = solution_g_[i][c];
      if (ShowChart) observer_->WorkingPoint(i, x, g);
      if (g < best) {
        best = g;
        chosen = static_cast<int>(i);
      }
    }
    // The chord's ends come from the lowest G at the first and the last column.
    if (x == RunXmin && best < g_left) g_left = best;
    if (RunXmax - x < kXEndTolerance && best < g_right) g_right = best;
    // A column where no phase exists offers no candidate: it has no designation.
    if (chosen < 0) continue;
    // Each candidate keeps the step DeltaX, which decides later whether two neighbouring vertices
    // enclose a stretch.
    add(TDPoint{false, false, x, best, DeltaX, solutions.Name(static_cast<std::size_t>(chosen)),
                static_cast<std::int32_t>(c + 1)});
  }
  for (std::size_t p = 0; p < point_phases.Count(); ++p) {
    const double g = static_cast<double>(Phases.EvaluatePointPhase(point_phases.Name(p), RunT));
    if (g >= kOutsideWindowG) continue;  // cannot be evaluated here: absent
    add(TDPoint{true, false, point_phases.Object(p).VariableX(), g, DeltaX, point_phases.Name(p),
                0});
  }

  // Chord screening: what lies above the line between the two ends cannot be stable.
  const double slope = (g_right - g_left) / (RunXmax - RunXmin);
  // Example: 0 to 1 with g_left -1000 and g_right -2000 gives slope -1000 and chord(0.3) = -1300;
  // a candidate at -1200 lies above it and is rejected.
  const auto chord = [&](double x) { return (x - RunXmin) * slope + g_left; };
  std::size_t n = 0;
  for (int k = 0; k <= CandidateLast; ++k) {
    TDPoint& point = CandidatePoints[static_cast<std::size_t>(k)];
    // The chord passes through the ends, so points at the ends are never screened.
    const bool at_end = point.X == RunXmin || std::fabs(point.X - RunXmax) < kXEndTolerance;
    if (!at_end) {
      const double level = chord(point.X);
      if (point.G > level + kGTolerance) {
        point.Rejected = true;
        continue;
      }
      // A point on the chord strictly inside the range is left out without being marked rejected.
      if (std::fabs(point.G - level) < kGTolerance && RunXmin < point.X && point.X < RunXmax) {
        continue;
      }
    }
    // n never passes k, so the compaction overwrites only entries already read.
    CandidatePoints[n++] = point;  // screened points share the candidates' storage
  }

  HullPoints.clear();
  HullLast = -1;
  if (n > 0) {
    hull_.HullN = static_cast<std::int32_t>(n);
    hull_.HullX.resize(n);
    hull_.HullY.resize(n);
    hull_.HullIndex.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      hull_.HullX[i] = CandidatePoints[i].X;
      hull_.HullY[i] = CandidatePoints[i].G;
      hull_.HullIndex[i] = static_cast<std::int32_t>(i);
    }
    hull_.QuickHull();
    // Walks the candidates from the last index down; the sort below sets the final order.
    for (std::size_t i = n; i-- > 0;) {
      if (hull_.OnHull[i] == 1 && !CandidatePoints[i].Rejected) {
        HullPoints.push_back(CandidatePoints[i]);
      }
    }
    HullLast = static_cast<int>(HullPoints.size()) - 1;
    QSort1.Sort(0, HullLast + 1);
  } else if (Phases.EvaluationFaults() == faults_before) {
    // A row that faults left without candidates needs no word of its own:
    // the faults have been told.
    dialogs_.Message("Number of points equals to " + std::to_string(CandidateLast));
  }

  TPhaseMatrix& matrix = Results.PhaseMatrix;
  ++RowIndex;
  Results.RowY.push_back(CurrentY);
  // The first two rows fit the three rows Run created; from RowIndex 2 on, the matrix grows to
  // hold row RowIndex + 1.
  if (RowIndex > 1) matrix.SetRowCount(RowIndex + 2);
  const int row = RowIndex + 1;
  matrix.SetCell(0, row, FormatFloat("0.######", CurrentY, separators_));
  // Each cell starts as "E" (inside a two-phase field) until a hull vertex with a column
  // overwrites it; point phases reach the matrix only through WriteStretchEnd.
  for (std::size_t c = 1; c <= columns.size(); ++c) matrix.SetCell(static_cast<int>(c), row, "E");
  for (const TDPoint& vertex : HullPoints) {
    if (vertex.Column > 0) matrix.SetCell(vertex.Column, row, vertex.Phase);
  }

  // Hull points go to the working chart as series `convex`, the number after the last solution.
  if (HullLast >= 0 && ShowChart) observer_->WorkingPoint(convex, HullPoints[0].X, HullPoints[0].G);
  for (std::size_t k = 1; k < HullPoints.size(); ++k) {
    const TDPoint& here = HullPoints[k];
    const TDPoint& before = HullPoints[k - 1];
    double level = chord(here.X);
    if (here.X != RunXmin && std::fabs(here.X - RunXmax) > kXEndTolerance) level += kGTolerance;
    if (ShowChart &&
        !((here.X == before.X && here.G > before.G) || (here.G > level && here.X != RunXmin))) {
      observer_->WorkingPoint(convex, here.X, here.G);
    }
    if (here.Rejected || before.Rejected) continue;
    // Two column vertices no farther apart than one step are grid neighbours with nothing between
    // them. Example: with DeltaX 0.01, vertices at 0.30 and 0.31 are skipped.
    if (std::fabs(here.X - before.X) < before.DX + kGTolerance && !here.Fixed && !before.Fixed) {
      continue;
    }
    if (here.G > level) continue;
    if (here.Fixed && ShowMosaicDiagram) {
      const int px = PixelColumn(here.X);
      observer_->MosaicEllipse(px - 2, MosaicRow - 2, px + 2, MosaicRow + 2);
    }
    // Only a gap wider than one step becomes a stretch. A point phase 0.005 from its neighbour at
    // DeltaX 0.01 records none.
    if (std::fabs(before.X - here.X) > DeltaX) RecordStretch(k, row);
  }

  if (ShowMosaicDiagram) {
    for (const auto& [a, b] : row_stretches_) {
      observer_->MosaicHLine(std::min(a, b), std::max(a, b), MosaicRow, MosaicColor);
    }
  }
}

void TRun::WriteStretchEnd(const TDPoint& vertex, int row, bool cut) {
  TaTZpoint& boundary = Results.BoundaryPoints;
  ++Results.BoundaryLast;
  const auto last = static_cast<std::size_t>(Results.BoundaryLast);
  if (last >= boundary.size()) {
    const std::size_t length = boundary.size();
    // Grows by about a tenth: a length of 101 becomes 110, while an empty array grows just to last
    // + 1.
    const std::size_t grown = length == 0 ? 0 : (length - 1) + (length - 1) / 10;
    boundary.resize(std::max(grown, last + 1));
  }
  boundary[last] = TZPoint{vertex.X, CurrentY, vertex.Column, std::string(vertex.Phase)};

  TPhaseMatrix& matrix = Results.PhaseMatrix;
  if (vertex.Column != 0) {
    matrix.SetCell(vertex.Column, row, vertex.Phase);
  } else if (vertex.Fixed) {
    const std::vector<TXclass>& columns = Results.CompositionList;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (std::fabs(columns[c].X - vertex.X) < kGTolerance) {
        matrix.SetCell(static_cast<int>(c) + 1, row,
                       cut ? vertex.Phase.substr(0, 60) : vertex.Phase);
        break;
      }
    }
  }
}

void TRun::RecordStretch(std::size_t k, int row) {
  const TDPoint& before = HullPoints[k - 1];
  const TDPoint& here = HullPoints[k];
  try {
    // The left end is written cut to 60 characters; when the second write throws, the first end
    // stays recorded, and the message below replaces the stretch's mosaic span.
    WriteStretchEnd(before, row, true);
    WriteStretchEnd(here, row, false);
    row_stretches_.emplace_back(PixelColumn(before.X), PixelColumn(here.X));
  } catch (const std::exception&) {
    dialogs_.Message("Error at " + YItemText() + " = " +
                     FormatGeneral(CurrentY, separators_.decimal) +
                     "\rX = " + FormatGeneral(here.X, separators_.decimal));
  }
}

}  // namespace binodal
