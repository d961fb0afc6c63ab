#include "calc/refinement.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "calc/equilibrium.h"
#include "calc/refinement_steps.h"

namespace binodal {
namespace {

// A refined boundary end lies within this many grid steps of the grid's end:
// the exact end lies between the last column of a field and the next one,
// and the hull of the grid may stop one column short.
constexpr double kBoundaryReachSteps = 2;
// A line ends on the nearest composition of its phase among the special
// points between its last row and the next, within this share of the x range
// (plus two grid steps).
constexpr double kLineEndReach = 0.1;
// A special point lies between its two rows within this share of their
// distance (solvers stop within their own tolerance of an end).
constexpr double kRowSlack = 1e-9;
// Gibbs energy by which another phase may lie below the two phases of a
// melting point at its composition (J/mol), as the tangent check allows.
constexpr double kEqualEnergySlack = kTangentTolerance;
// A melting or transition point not found between its two rows is looked for
// up to this many rows farther either way.
constexpr int kEdgeExtraRows = 4;
// An end of the composition range this near 0 or 1 is a pure component.
constexpr double kPureTolerance = 1e-9;

class Refiner {
 public:
  Refiner(const RefinementGrid& grid, PhaseModel& model, Refinement& out)
      : grid_(grid), model_(model), out_(out) {}

  void Run() {
    const RunResults& results = *grid_.Results;
    const TPhaseMatrix& matrix = results.PhaseMatrix;
    const std::size_t rows = std::min(
        grid_.RowY.size(), static_cast<std::size_t>(std::max(0, matrix.sg2RowCount() - 1)));
    items_.resize(rows);
    extents_.resize(rows);
    stretches_.resize(rows);
    std::vector<PhaseAt> point_phases;
    for (std::size_t k = 0; k < model_.Count(); ++k) {
      if (model_.IsPointPhase(k)) point_phases.push_back({model_.Name(k), model_.PointX(k)});
    }
    for (std::size_t r = 0; r < rows; ++r) {
      items_[r] = ReadRow(matrix, results.CompositionList, static_cast<int>(r) + 1, point_phases,
                          grid_.DeltaX);
      RefineRow(r);
    }
    std::vector<std::vector<std::pair<int, int>>> same(rows > 0 ? rows - 1 : 0);
    for (std::size_t r = 0; r + 1 < rows; ++r) {
      const bool descending = grid_.RowY[r] >= grid_.RowY[r + 1];
      if (grid_.RowY[r] == grid_.RowY[r + 1]) continue;
      const std::size_t up = descending ? r : r + 1;
      const std::size_t down = descending ? r + 1 : r;
      const RowComparison comparison = CompareRows(items_[up], items_[down]);
      for (const auto& [u, l] : comparison.SameStretches) {
        same[r].emplace_back(descending ? u : l, descending ? l : u);
      }
      for (const RowChange& change : comparison.Changes) Resolve(change, r, up, down);
    }

    std::stable_sort(points_.begin(), points_.end(),
                     [](const RowPoint& a, const RowPoint& b) { return a.Point.Y > b.Point.Y; });
    for (const RowPoint& p : points_) out_.Points.push_back(p.Point);
    const double reach = kLineEndReach * (grid_.Xmax - grid_.Xmin) + 2 * grid_.DeltaX;
    out_.Lines = JoinLines(stretches_, same, points_, reach);

    FieldGrid fields;
    fields.Items = &items_;
    fields.Extents = &extents_;
    fields.Same = &same;
    fields.RowY.assign(grid_.RowY.begin(), grid_.RowY.begin() + static_cast<std::ptrdiff_t>(rows));
    for (const TXclass& column : results.CompositionList) fields.ColumnX.push_back(column.X);
    fields.Xmin = grid_.Xmin;
    fields.Xmax = grid_.Xmax;
    out_.Fields = FindFields(fields);
  }

 private:
  // The model's phase for a name of the run; -1 when it has none. A left
  // stretch end may carry a point phase's name cut to 60 characters.
  int PhaseIndex(const std::string& name) const {
    const int index = model_.Index(name);
    if (index >= 0 || name.size() != 60) return index;
    for (std::size_t i = 0; i < model_.Count(); ++i) {
      if (model_.Name(i).compare(0, 60, name) == 0) return static_cast<int>(i);
    }
    return -1;
  }

  void Count(bool refined) {
    if (refined) {
      ++out_.RefinedCount;
    } else {
      ++out_.NotRefinedCount;
    }
  }

  bool InRows(double y, double y_low, double y_high) const {
    const double slack = kRowSlack * (y_high - y_low) + 1e-12 * std::fabs(y);
    return y >= y_low - slack && y <= y_high + slack;
  }

  // The tangent of `phase` at (x, y) holds against every phase.
  bool TangentAt(std::size_t phase, double x, double y) {
    const GibbsPoint p = model_.Evaluate(phase, x, y);
    if (!p.ok || !std::isfinite(p.g) || !std::isfinite(p.dg)) return false;
    return TangentHolds(model_, y, p.g - p.dg * x, p.dg);
  }

  // No phase lies below phases a and b at composition x.
  bool LowestAt(std::size_t a, std::size_t b, double x, double y) {
    const GibbsPoint pa = model_.Value(a, x, y);
    const GibbsPoint pb = model_.Value(b, x, y);
    if (!pa.ok || !pb.ok) return false;
    const double g = std::min(pa.g, pb.g);
    const double slack = kEqualEnergySlack + kTangentRelativeTolerance * std::fabs(g);
    if (std::fabs(pa.g - pb.g) > slack) return false;
    for (std::size_t k = 0; k < model_.Count(); ++k) {
      if (model_.IsPointPhase(k) && std::fabs(model_.PointX(k) - x) > kCompositionTolerance)
        continue;
      const GibbsPoint pk = model_.Value(k, x, y);
      if (pk.ok && pk.g < g - slack) return false;
    }
    return true;
  }

  void RefineRow(std::size_t r) {
    const double y = grid_.RowY[r];
    const std::vector<RowItem>& items = items_[r];
    std::vector<std::pair<double, double>>& extents = extents_[r];
    extents.assign(items.size(), {0, 0});
    const double reach = kBoundaryReachSteps * grid_.DeltaX + kCompositionTolerance;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const RowItem& item = items[i];
      if (!item.TwoPhase) continue;
      extents[i] = {item.XLeft, item.XRight};
      if (item.PhaseLeft.empty() || item.PhaseRight.empty()) continue;
      RefinedBoundary b;
      b.Row = static_cast<int>(r);
      b.Y = y;
      b.PhaseLeft = item.PhaseLeft;
      b.PhaseRight = item.PhaseRight;
      b.XLeft = item.XLeft;
      b.XRight = item.XRight;
      const int a = PhaseIndex(item.PhaseLeft);
      const int c = PhaseIndex(item.PhaseRight);
      if (a >= 0 && c >= 0) {
        const TwoPhaseState s =
            SolveTwoPhase(model_, static_cast<std::size_t>(a), static_cast<std::size_t>(c), y,
                          item.XLeft, item.XRight);
        // Near its grid end, or beyond the end of the range the grid end is on.
        const auto near = [&](double exact, double end) {
          return std::fabs(exact - end) <= reach || (end <= grid_.Xmin && exact < end) ||
                 (end >= grid_.Xmax && exact > end);
        };
        if (s.converged && std::isfinite(s.x1) && std::isfinite(s.x2) && s.x1 <= s.x2 &&
            near(s.x1, item.XLeft) && near(s.x2, item.XRight) &&
            TangentHolds(model_, y, s.g0, s.slope)) {
          b.XLeft = s.x1;
          b.XRight = s.x2;
          b.Refined = true;
        }
      }
      Count(b.Refined);
      extents[i] = {b.XLeft, b.XRight};
      stretches_[r].push_back({static_cast<int>(i), b});
      out_.Boundaries.push_back(std::move(b));
    }
    // A segment reaches from the stretch on its left to the one on its right.
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].TwoPhase) continue;
      const double lo = i > 0 ? extents[i - 1].second : grid_.Xmin;
      const double hi = i + 1 < items.size() ? extents[i + 1].first : grid_.Xmax;
      extents[i] = {lo, hi};
    }
  }

  // The Y of the row k rows beyond the row at y, upwards (larger Y) or
  // downwards, or the last row that way.
  double RowYBeyond(double y, int k, bool upwards) const {
    const std::vector<double>& rows = grid_.RowY;
    double best = y;
    int passed = 0;
    // Rows are few and ordered; walk them in the order of Y that way.
    std::vector<double> beyond;
    for (const double row : rows) {
      if (upwards ? row > y : row < y) beyond.push_back(row);
    }
    std::sort(beyond.begin(), beyond.end());
    if (!upwards) std::reverse(beyond.begin(), beyond.end());
    for (const double row : beyond) {
      best = row;
      if (++passed == k) break;
    }
    return best;
  }

  void AddPoint(RefinedPoint point, std::size_t between) {
    Count(point.Refined);
    points_.push_back({std::move(point), static_cast<int>(between)});
  }

  // The melting or transition point of phases b and c at one end. Where the
  // end is not a pure component, a boundary crosses it: no point.
  void EdgePoint(const std::string& b, const std::string& c, bool right_end, double y_low,
                 double y_high, double y_grid, std::size_t between) {
    const double x = right_end ? grid_.Xmax : grid_.Xmin;
    if (std::fabs(right_end ? 1 - x : x) > kPureTolerance) return;
    RefinedPoint point;
    point.Kind = IsLiquidPhase(b) || IsLiquidPhase(c) ? kMelting : kTransition;
    point.Y = y_grid;
    point.Phases = {{b, x}, {c, x}};
    const int ib = PhaseIndex(b);
    const int ic = PhaseIndex(c);
    if (ib >= 0 && ic >= 0) {
      const auto ib_ = static_cast<std::size_t>(ib);
      const auto ic_ = static_cast<std::size_t>(ic);
      // Between the two rows, or a few rows farther: the grid may show a
      // phase at an end where another is stable, when a point phase sits at
      // the end's column or the field between them is narrower than a column.
      for (int k = 0; k <= kEdgeExtraRows && !point.Refined; ++k) {
        for (const bool upwards : {true, false}) {
          if (k == 0 && !upwards) continue;
          const double low = upwards ? y_low : RowYBeyond(y_low, k, false);
          const double high = upwards ? RowYBeyond(y_high, k, true) : y_high;
          if (k > 0 && (upwards ? high == y_high : low == y_low)) continue;
          const std::optional<double> y = SolveEqualEnergy(model_, ib_, ic_, x, low, high);
          if (y && std::isfinite(*y) && InRows(*y, low, high) && LowestAt(ib_, ic_, x, *y)) {
            point.Y = *y;
            point.Refined = true;
            break;
          }
        }
      }
    }
    AddPoint(std::move(point), between);
  }

  void ThreePhasePoint(const std::string& a, const std::string& b, const std::string& c,
                       const std::vector<double>& x, bool b_above, double y_low, double y_high,
                       double y_grid, std::size_t between) {
    RefinedPoint point;
    point.Kind = InvariantKind(a, b, c, b_above);
    point.Y = y_grid;
    point.Phases = {{a, x[0]}, {b, x[1]}, {c, x[2]}};
    const int ia = PhaseIndex(a);
    const int ib = PhaseIndex(b);
    const int ic = PhaseIndex(c);
    if (ia >= 0 && ib >= 0 && ic >= 0) {
      const double start[3] = {x[0], x[1], x[2]};
      const ThreePhaseState s =
          SolveThreePhase(model_, static_cast<std::size_t>(ia), static_cast<std::size_t>(ib),
                          static_cast<std::size_t>(ic), y_low, y_high, start);
      if (s.converged && std::isfinite(s.y) && InRows(s.y, y_low, y_high) && s.x[0] <= s.x[1] &&
          s.x[1] <= s.x[2] && TangentHolds(model_, s.y, s.g0, s.slope)) {
        point.Y = s.y;
        for (int k = 0; k < 3; ++k) point.Phases[static_cast<std::size_t>(k)].X = s.x[k];
        point.Refined = true;
      }
    }
    AddPoint(std::move(point), between);
  }

  void Resolve(const RowChange& change, std::size_t between, std::size_t up, std::size_t down) {
    const double y_high = grid_.RowY[up];
    const double y_low = grid_.RowY[down];
    const double y_grid = change.InUpperRow ? y_high : y_low;
    switch (change.Kind) {
      case RowChangeKind::kThreePhase:
        ThreePhasePoint(change.Phases[0], change.Phases[1], change.Phases[2], change.X,
                        change.InUpperRow, y_low, y_high, y_grid, between);
        return;
      case RowChangeKind::kEdge:
        EdgePoint(change.Phases[0], change.Phases[1], change.RightEnd, y_low, y_high, y_grid,
                  between);
        return;
      case RowChangeKind::kEdgeSwap: {
        // The lower row's phase at the end appears there first (melting or
        // transition against the upper row's), then the upper row's phase
        // vanishes between it and its neighbour.
        const std::string& upper_end = change.Phases[1];
        const std::string& lower_end = change.RightEnd ? change.Phases[2] : change.Phases[0];
        EdgePoint(upper_end, lower_end, change.RightEnd, y_low, y_high, y_high, between);
        ThreePhasePoint(change.Phases[0], change.Phases[1], change.Phases[2], change.X, true, y_low,
                        y_high, y_low, between);
        return;
      }
      case RowChangeKind::kInsideField: {
        RefinedPoint point;
        point.Kind = kCongruent;
        point.Y = y_grid;
        point.Phases = {{change.Phases[0], change.X[0]}, {change.Phases[1], change.X[0]}};
        const int ip = PhaseIndex(change.Phases[0]);
        const int ia = PhaseIndex(change.Phases[1]);
        if (ip >= 0 && ia >= 0) {
          const auto p = static_cast<std::size_t>(ip);
          const auto a = static_cast<std::size_t>(ia);
          double x = change.X[0];
          std::optional<double> y;
          if (model_.IsPointPhase(p)) {
            x = model_.PointX(p);
            y = SolveEqualEnergy(model_, a, p, x, y_low, y_high);
          } else {
            const CongruentState s = SolveCongruent(model_, a, p, y_low, y_high, x);
            if (s.converged) {
              x = s.x;
              y = s.y;
            }
          }
          if (y && std::isfinite(*y) && std::isfinite(x) && InRows(*y, y_low, y_high) &&
              TangentAt(a, x, *y)) {
            point.Y = *y;
            point.Phases[0].X = x;
            point.Phases[1].X = x;
            point.Refined = true;
          }
        }
        AddPoint(std::move(point), between);
        return;
      }
      case RowChangeKind::kGap: {
        RefinedPoint point;
        point.Kind = kCritical;
        point.Y = y_grid;
        point.Phases = {{change.Phases[0], change.X[0]}};
        const int ia = PhaseIndex(change.Phases[0]);
        if (ia >= 0) {
          const auto a = static_cast<std::size_t>(ia);
          const CongruentState s = SolveCritical(model_, a, y_low, y_high, change.X[0]);
          if (s.converged && std::isfinite(s.y) && std::isfinite(s.x) &&
              InRows(s.y, y_low, y_high) && TangentAt(a, s.x, s.y)) {
            point.Y = s.y;
            point.Phases[0].X = s.x;
            point.Refined = true;
          }
        }
        AddPoint(std::move(point), between);
        return;
      }
      case RowChangeKind::kUnresolved:
        Count(false);
        return;
    }
  }

  const RefinementGrid& grid_;
  PhaseModel& model_;
  Refinement& out_;
  std::vector<std::vector<RowItem>> items_;
  std::vector<std::vector<std::pair<double, double>>> extents_;
  std::vector<std::vector<RowStretch>> stretches_;
  std::vector<RowPoint> points_;
};

}  // namespace

Refinement RefineGrid(const RefinementGrid& grid, PhaseModel& model) {
  Refinement out;
  if (grid.Results == nullptr) return out;
  try {
    Refiner(grid, model, out).Run();
  } catch (const std::exception&) {
    // Out of memory or a name the model does not know: what is done stays.
  }
  return out;
}

}  // namespace binodal
