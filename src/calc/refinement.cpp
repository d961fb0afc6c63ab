#include "calc/refinement.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <tuple>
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
// A stretch that is no equilibrium is searched for a third phase below it at
// this many compositions between its ends.
constexpr int kSplitSamples = 32;
constexpr int kSplitBisections = 60;
// Two refined points of one kind and phases this close (relative in Y,
// absolute in x) are one.
constexpr double kSamePoint = 1e-7;
// A solution phase's start composition keeps this far from 0 and 1.
constexpr double kStartMargin = 1e-6;
// Around a melting point where a piece ends, the two phases' G change order
// within this share of Y (the root finder's tolerance is 1e-11).
constexpr double kPieceJumpStep = 1e-9;
// A special point not found between its two rows is looked for up to this
// many rows farther either way.
constexpr int kExtraRows = 4;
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
    // A point the grid shows twice (a narrow field that comes and goes from
    // row to row) is one point.
    const auto same_point = [](const RefinedPoint& a, const RefinedPoint& b) {
      if (!a.Refined || !b.Refined || a.Kind != b.Kind || a.Phases.size() != b.Phases.size() ||
          std::fabs(a.Y - b.Y) > kSamePoint * (1 + std::fabs(a.Y))) {
        return false;
      }
      for (std::size_t k = 0; k < a.Phases.size(); ++k) {
        if (a.Phases[k].Phase != b.Phases[k].Phase ||
            std::fabs(a.Phases[k].X - b.Phases[k].X) > kSamePoint) {
          return false;
        }
      }
      return true;
    };
    for (const RowPoint& p : points_) {
      if (std::any_of(out_.Points.begin(), out_.Points.end(),
                      [&](const RefinedPoint& q) { return same_point(p.Point, q); })) {
        --out_.RefinedCount;
        continue;
      }
      out_.Points.push_back(p.Point);
    }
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

  // Phases a and b have equal G at composition x and y, and no phase lies
  // below them. Where a piece of either ends at y, G may jump by more than
  // the tolerance: then their difference changes sign across y.
  bool LowestAt(std::size_t a, std::size_t b, double x, double y) {
    const GibbsPoint pa = model_.Value(a, x, y);
    const GibbsPoint pb = model_.Value(b, x, y);
    if (!pa.ok || !pb.ok) return false;
    const double g = std::min(pa.g, pb.g);
    const double slack = kEqualEnergySlack + kTangentRelativeTolerance * std::fabs(g);
    if (std::fabs(pa.g - pb.g) > slack) {
      const double step = kPieceJumpStep * std::max(1.0, std::fabs(y));
      const GibbsPoint a_below = model_.Value(a, x, y - step);
      const GibbsPoint b_below = model_.Value(b, x, y - step);
      const GibbsPoint a_above = model_.Value(a, x, y + step);
      const GibbsPoint b_above = model_.Value(b, x, y + step);
      if (!a_below.ok || !b_below.ok || !a_above.ok || !b_above.ok) return false;
      if ((a_below.g - b_below.g < 0) == (a_above.g - b_above.g < 0)) return false;
    }
    for (std::size_t k = 0; k < model_.Count(); ++k) {
      if (model_.IsPointPhase(k) && std::fabs(model_.PointX(k) - x) > kCompositionTolerance)
        continue;
      const GibbsPoint pk = model_.Value(k, x, y);
      if (pk.ok && pk.g < g - slack) return false;
    }
    return true;
  }

  // The exact ends of phases a (left) and c (right) in equilibrium at y,
  // started from the grid's ends; false when they do not converge near them
  // or a phase lies below their tangent.
  bool SolveStretch(std::size_t a, std::size_t c, double y, double x_left, double x_right,
                    TwoPhaseState& s) {
    const double reach = kBoundaryReachSteps * grid_.DeltaX + kCompositionTolerance;
    // Near its grid end, or beyond the end of the range the grid end is on.
    const auto near = [&](double exact, double end) {
      return std::fabs(exact - end) <= reach || (end <= grid_.Xmin && exact < end) ||
             (end >= grid_.Xmax && exact > end);
    };
    s = SolveTwoPhase(model_, a, c, y, x_left, x_right);
    return s.converged && std::isfinite(s.x1) && std::isfinite(s.x2) && s.x1 <= s.x2 &&
           near(s.x1, x_left) && near(s.x2, x_right) && TangentHolds(model_, y, s.g0, s.slope);
  }

  // A stretch whose two phases are not in equilibrium at its row's Y, because
  // a third phase lies below their tangent in a field narrower than a column:
  // the stretch becomes two with that phase between them, when both refine.
  bool SplitStretch(std::size_t r, std::size_t i, std::size_t a, std::size_t c) {
    const double y = grid_.RowY[r];
    const RowItem item = items_[r][i];
    const GibbsPoint ga = model_.Value(a, item.XLeft, y);
    const GibbsPoint gc = model_.Value(c, item.XRight, y);
    if (!ga.ok || !gc.ok || !(item.XRight > item.XLeft)) return false;
    const double slope = (gc.g - ga.g) / (item.XRight - item.XLeft);
    const double g0 = ga.g - slope * item.XLeft;
    // The phase deepest below the grid ends' chord, and where.
    double deepest = -kTangentTolerance;
    int p = -1;
    double xp = 0;
    const auto try_at = [&](std::size_t k, double x) {
      const GibbsPoint gk = model_.Value(k, x, y);
      if (!gk.ok) return;
      const double depth = gk.g - (g0 + slope * x);
      if (depth < deepest) {
        deepest = depth;
        p = static_cast<int>(k);
        xp = x;
      }
    };
    for (std::size_t k = 0; k < model_.Count(); ++k) {
      if (k == a || k == c) continue;
      if (model_.IsPointPhase(k)) {
        const double x = model_.PointX(k);
        if (x > item.XLeft && x < item.XRight) try_at(k, x);
        continue;
      }
      // Where G - slope x of the phase is least: its slope equals the
      // chord's, bracketed between samples.
      const auto excess_slope = [&](double x) {
        const GibbsPoint gk = model_.Evaluate(k, x, y);
        return gk.ok && std::isfinite(gk.dg) ? std::optional<double>(gk.dg - slope) : std::nullopt;
      };
      double x_before = 0;
      std::optional<double> before;
      for (int j = 1; j < kSplitSamples; ++j) {
        const double x = item.XLeft + (item.XRight - item.XLeft) * j / kSplitSamples;
        try_at(k, x);
        const std::optional<double> here = excess_slope(x);
        if (before && here && *before < 0 && *here >= 0) {
          double lo = x_before;
          double hi = x;
          for (int n = 0; n < kSplitBisections; ++n) {
            const double mid = (lo + hi) / 2;
            const std::optional<double> at = excess_slope(mid);
            if (!at) break;
            (*at < 0 ? lo : hi) = mid;
          }
          try_at(k, (lo + hi) / 2);
        }
        before = here;
        x_before = x;
      }
    }
    if (p < 0) return false;
    const auto pk = static_cast<std::size_t>(p);
    TwoPhaseState left;
    TwoPhaseState right;
    if (!SolveStretch(a, pk, y, item.XLeft, xp, left) ||
        !SolveStretch(pk, c, y, xp, item.XRight, right) || left.x2 > right.x1) {
      return false;
    }
    // The stretch's cells go to the field they lie in.
    const std::vector<TXclass>& columns = grid_.Results->CompositionList;
    const auto x_of = [&](int col) {
      return static_cast<std::size_t>(col) <= columns.size()
                 ? columns[static_cast<std::size_t>(col) - 1].X
                 : item.XRight;
    };
    int last_left = item.FirstCol - 1;
    while (last_left < item.LastCol && x_of(last_left + 1) < left.x2) ++last_left;
    int last_middle = last_left;
    while (last_middle < item.LastCol && x_of(last_middle + 1) <= right.x1) ++last_middle;
    const std::string& name = model_.Name(pk);
    RowItem first = item;
    first.PhaseRight = name;
    first.LastCol = last_left;
    first.XRight = left.x2;
    RowItem middle;
    middle.Phase = name;
    middle.FirstCol = last_left + 1;
    middle.LastCol = last_middle;
    middle.XLeft = left.x2;
    middle.XRight = right.x1;
    RowItem second = item;
    second.PhaseLeft = name;
    second.FirstCol = last_middle + 1;
    second.XLeft = right.x1;
    std::vector<RowItem>& items = items_[r];
    items[i] = first;
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(i) + 1, {middle, second});
    for (const auto& [k, state, phase_left, phase_right] :
         {std::tuple{i, left, item.PhaseLeft, name},
          std::tuple{i + 2, right, name, item.PhaseRight}}) {
      RefinedBoundary b;
      b.Row = static_cast<int>(r);
      b.Y = y;
      b.PhaseLeft = phase_left;
      b.PhaseRight = phase_right;
      b.XLeft = state.x1;
      b.XRight = state.x2;
      b.Refined = true;
      Count(true);
      stretches_[r].push_back({static_cast<int>(k), b});
      out_.Boundaries.push_back(std::move(b));
    }
    return true;
  }

  // A stretch that is no equilibrium beside a segment whose phase is not
  // stable at the row's Y (the grid's row lies within rounding of an
  // invariant): when the phases on the far sides of that segment are in
  // equilibrium, the two stretches and the segment become one stretch.
  bool MergeStretches(std::size_t r, std::size_t i) {
    std::vector<RowItem>& items = items_[r];
    if (i + 2 >= items.size() || items[i + 1].TwoPhase || !items[i + 2].TwoPhase ||
        items[i + 2].PhaseRight.empty()) {
      return false;
    }
    const int a = PhaseIndex(items[i].PhaseLeft);
    const int c = PhaseIndex(items[i + 2].PhaseRight);
    if (a < 0 || c < 0) return false;
    TwoPhaseState s;
    if (!SolveStretch(static_cast<std::size_t>(a), static_cast<std::size_t>(c), grid_.RowY[r],
                      items[i].XLeft, items[i + 2].XRight, s)) {
      return false;
    }
    RowItem merged = items[i];
    merged.PhaseRight = items[i + 2].PhaseRight;
    merged.LastCol = items[i + 2].LastCol;
    merged.XRight = items[i + 2].XRight;
    items[i] = merged;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                items.begin() + static_cast<std::ptrdiff_t>(i) + 3);
    return true;
  }

  void RefineRow(std::size_t r) {
    const double y = grid_.RowY[r];
    std::vector<RowItem>& items = items_[r];
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!items[i].TwoPhase || items[i].PhaseLeft.empty() || items[i].PhaseRight.empty()) {
        continue;
      }
      const RowItem& item = items[i];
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
        TwoPhaseState s;
        if (SolveStretch(static_cast<std::size_t>(a), static_cast<std::size_t>(c), y, item.XLeft,
                         item.XRight, s)) {
          b.XLeft = s.x1;
          b.XRight = s.x2;
          b.Refined = true;
        } else if (SplitStretch(r, i, static_cast<std::size_t>(a), static_cast<std::size_t>(c))) {
          i += 2;
          continue;
        } else if (MergeStretches(r, i)) {
          --i;  // the merged stretch is refined again
          continue;
        }
      }
      Count(b.Refined);
      stretches_[r].push_back({static_cast<int>(i), b});
      out_.Boundaries.push_back(std::move(b));
    }
    // Stretches reach between their ends, segments between their stretches.
    std::vector<std::pair<double, double>>& extents = extents_[r];
    extents.assign(items.size(), {0, 0});
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].TwoPhase) extents[i] = {items[i].XLeft, items[i].XRight};
    }
    for (const RowStretch& stretch : stretches_[r]) {
      extents[static_cast<std::size_t>(stretch.Item)] = {stretch.Ends.XLeft, stretch.Ends.XRight};
    }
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
    if (k <= 0) return y;
    std::vector<double> beyond;
    for (const double row : grid_.RowY) {
      if (upwards ? row > y : row < y) beyond.push_back(row);
    }
    if (beyond.empty()) return y;
    std::sort(beyond.begin(), beyond.end());
    if (!upwards) std::reverse(beyond.begin(), beyond.end());
    return beyond[std::min(beyond.size(), static_cast<std::size_t>(k)) - 1];
  }

  // Where to look for a point found between rows at y_low and y_high: there
  // first, then up to kExtraRows rows farther either way. The grid may show
  // a change a row or more late where a field is narrower than a column (a
  // point phase on an end column, the liquid just above a eutectic).
  std::vector<std::pair<double, double>> Brackets(double y_low, double y_high) const {
    std::vector<std::pair<double, double>> brackets{{y_low, y_high}};
    for (int k = 1; k <= kExtraRows; ++k) {
      const double high = RowYBeyond(y_high, k, true);
      const double low = RowYBeyond(y_low, k, false);
      if (high != y_high) brackets.emplace_back(y_low, high);
      if (low != y_low) brackets.emplace_back(low, y_high);
    }
    // Drop repeats (the last row reached before kExtraRows).
    std::vector<std::pair<double, double>> distinct;
    for (const auto& b : brackets) {
      if (std::find(distinct.begin(), distinct.end(), b) == distinct.end()) distinct.push_back(b);
    }
    return distinct;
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
      for (const auto& [low, high] : Brackets(y_low, y_high)) {
        const std::optional<double> y = SolveEqualEnergy(model_, ib_, ic_, x, low, high);
        if (y && std::isfinite(*y) && InRows(*y, low, high) && LowestAt(ib_, ic_, x, *y)) {
          point.Y = *y;
          point.Refined = true;
          break;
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
      // A solution phase starts inside (0, 1), where its slope is finite.
      const auto inside = [&](int phase, double value) {
        if (model_.IsPointPhase(static_cast<std::size_t>(phase))) return value;
        return std::clamp(value, kStartMargin, 1 - kStartMargin);
      };
      const double start[3] = {inside(ia, x[0]), inside(ib, x[1]), inside(ic, x[2])};
      for (const auto& [low, high] : Brackets(y_low, y_high)) {
        const ThreePhaseState s =
            SolveThreePhase(model_, static_cast<std::size_t>(ia), static_cast<std::size_t>(ib),
                            static_cast<std::size_t>(ic), low, high, start);
        if (s.converged && std::isfinite(s.y) && InRows(s.y, low, high) && s.x[0] <= s.x[1] &&
            s.x[1] <= s.x[2] && TangentHolds(model_, s.y, s.g0, s.slope)) {
          point.Y = s.y;
          for (int k = 0; k < 3; ++k) point.Phases[static_cast<std::size_t>(k)].X = s.x[k];
          point.Refined = true;
          break;
        }
      }
    }
    AddPoint(std::move(point), between);
  }

  // The congruent point of p inside a's field.
  void CongruentPoint(const RowChange& change, double y_low, double y_high, double y_grid,
                      std::size_t between) {
    RefinedPoint point;
    point.Kind = kCongruent;
    point.Y = y_grid;
    point.Phases = {{change.Phases[0], change.X[0]}, {change.Phases[1], change.X[0]}};
    const int ip = PhaseIndex(change.Phases[0]);
    const int ia = PhaseIndex(change.Phases[1]);
    if (ip >= 0 && ia >= 0) {
      const auto p = static_cast<std::size_t>(ip);
      const auto a = static_cast<std::size_t>(ia);
      for (const auto& [low, high] : Brackets(y_low, y_high)) {
        double x = change.X[0];
        std::optional<double> y;
        if (model_.IsPointPhase(p)) {
          x = model_.PointX(p);
          y = SolveEqualEnergy(model_, a, p, x, low, high);
        } else {
          const CongruentState s = SolveCongruent(model_, a, p, low, high, x);
          if (s.converged) {
            x = s.x;
            y = s.y;
          }
        }
        if (y && std::isfinite(*y) && std::isfinite(x) && InRows(*y, low, high) &&
            TangentAt(a, x, *y)) {
          point.Y = *y;
          point.Phases[0].X = x;
          point.Phases[1].X = x;
          point.Refined = true;
          break;
        }
      }
    }
    AddPoint(std::move(point), between);
  }

  // The critical point of a gap of one phase.
  void CriticalPoint(const RowChange& change, double y_low, double y_high, double y_grid,
                     std::size_t between) {
    RefinedPoint point;
    point.Kind = kCritical;
    point.Y = y_grid;
    point.Phases = {{change.Phases[0], change.X[0]}};
    const int ia = PhaseIndex(change.Phases[0]);
    if (ia >= 0) {
      const auto a = static_cast<std::size_t>(ia);
      for (const auto& [low, high] : Brackets(y_low, y_high)) {
        const CongruentState s = SolveCritical(model_, a, low, high, change.X[0]);
        if (s.converged && std::isfinite(s.y) && std::isfinite(s.x) && InRows(s.y, low, high) &&
            TangentAt(a, s.x, s.y)) {
          point.Y = s.y;
          point.Phases[0].X = s.x;
          point.Refined = true;
          break;
        }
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
      case RowChangeKind::kInsideField:
        CongruentPoint(change, y_low, y_high, y_grid, between);
        return;
      case RowChangeKind::kGap:
        CriticalPoint(change, y_low, y_high, y_grid, between);
        return;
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
