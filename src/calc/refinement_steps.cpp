/*
 * Reads a run's phase matrix row by row into items, compares neighbouring rows, names what
 * changed, and builds boundary lines and labelled phase fields from those rows. ReadRow puts one
 * two-phase stretch between each two neighbouring single-phase segments. CompareRows relies on
 * that layout: RowComparer aligns the single-phase segments of two rows with MatchSegments, and
 * Classify turns each unmatched block into a RowChange. Its SameStretches tell which stretch of
 * the lower row continues which of the upper. JoinLines follows those pairs through refined
 * stretches into lines capped by special points. FindFields uses the same items and pairs to join
 * cells into fields and place each label at the deepest cell.
 */
#include "calc/refinement_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <unordered_map>

#include "common/number_format.h"

namespace binodal {
namespace {

// Cell text of a two-phase field. IsTwoPhaseText also counts an empty cell as two-phase, so
// ReadRow joins both kinds into one stretch.
constexpr std::string_view kTwoPhaseCell = "E";
// Matching segments of two rows: one more match always outweighs any
// difference of overlap (a grid has far fewer columns than this).
constexpr std::int64_t kMatchWeight = 100000000;
// "Infinite" squared distance of the distance transform; scaled distances
// are below 10.
constexpr double kFarAway = 1e20;
// A column at a point phase's composition (as the run places it).
constexpr double kPointColumnTolerance = 1e-8;
// Neighbours of a cell no farther apart than the grid step, up to rounding.
constexpr double kPointColumnSlack = 1e-9;
// Cells whose distance to the outside is within this share of the largest
// are equally deep inside a field.
constexpr double kDepthTolerance = 1e-9;

bool IsTwoPhaseText(std::string_view text) { return text.empty() || text == kTwoPhaseCell; }

// Middle column rounded down: an item over columns 4..7 gives 5. Classify uses it to probe the
// other row under a segment.
int Middle(const RowItem& item) { return (item.FirstCol + item.LastCol) / 2; }
double MiddleX(const RowItem& item) { return (item.XLeft + item.XRight) / 2; }

// The item of `items` whose cells hold column `col`, or -1.
int ItemAtColumn(const std::vector<RowItem>& items, int col) {
  // Returns the first item that covers col. A zero-width stretch (LastCol = FirstCol - 1, as
  // ReadRow makes between touching segments) never holds a column, so it is never found.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].FirstCol <= col && col <= items[i].LastCol) return static_cast<int>(i);
  }
  return -1;
}

// Matched segments of two rows: indices into the lists of segment items.
std::vector<std::pair<int, int>> MatchSegments(const std::vector<RowItem>& upper,
                                               const std::vector<int>& su,
                                               const std::vector<RowItem>& lower,
                                               const std::vector<int>& sl) {
  // A longest-common-subsequence table over the two segment lists. score[i][j] is the best total
  // weight for the first i upper and first j lower segments, so matches keep their left-to-right
  // order in both rows.
  const std::size_t n = su.size();
  const std::size_t m = sl.size();
  std::vector<std::int64_t> score((n + 1) * (m + 1), 0);
  const auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
  // Only segments of one phase may match; -1 marks no match. Columns 3..10 against 5..12 weigh
  // kMatchWeight + 5. Disjoint segments give a negative overlap but still a positive weight, so
  // they can match when nothing overlapping is left.
  const auto weight = [&](std::size_t i, std::size_t j) -> std::int64_t {
    const RowItem& a = upper[static_cast<std::size_t>(su[i])];
    const RowItem& b = lower[static_cast<std::size_t>(sl[j])];
    if (a.Phase != b.Phase) return -1;
    return kMatchWeight + std::min(a.LastCol, b.LastCol) - std::max(a.FirstCol, b.FirstCol);
  };
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      std::int64_t best = std::max(score[at(i - 1, j)], score[at(i, j - 1)]);
      const std::int64_t w = weight(i - 1, j - 1);
      if (w >= 0) best = std::max(best, score[at(i - 1, j - 1)] + w);
      score[at(i, j)] = best;
    }
  }
  std::vector<std::pair<int, int>> matches;
  // Backtracks from the full table. A match is taken whenever it reproduces the score, then
  // dropping an upper segment, else a lower one. Pairs come out right to left, hence the reverse.
  std::size_t i = n;
  std::size_t j = m;
  while (i > 0 && j > 0) {
    const std::int64_t w = weight(i - 1, j - 1);
    if (w >= 0 && score[at(i, j)] == score[at(i - 1, j - 1)] + w) {
      matches.emplace_back(static_cast<int>(i - 1), static_cast<int>(j - 1));
      --i;
      --j;
    } else if (score[at(i, j)] == score[at(i - 1, j)]) {
      --i;
    } else {
      --j;
    }
  }
  std::reverse(matches.begin(), matches.end());
  return matches;
}

class RowComparer {
 public:
  // Only single-phase segments are matched. Stretches are reached from them, since ReadRow leaves
  // exactly one stretch between any two neighbouring segments.
  RowComparer(const std::vector<RowItem>& upper, const std::vector<RowItem>& lower)
      : upper_(upper), lower_(lower) {
    for (std::size_t i = 0; i < upper.size(); ++i) {
      if (!upper[i].TwoPhase) su_.push_back(static_cast<int>(i));
    }
    for (std::size_t i = 0; i < lower.size(); ++i) {
      if (!lower[i].TwoPhase) sl_.push_back(static_cast<int>(i));
    }
  }

  RowComparison Run() {
    const std::vector<std::pair<int, int>> matches = MatchSegments(upper_, su_, lower_, sl_);
    RowComparison result;
    int prev_u = -1;
    int prev_l = -1;
    // The loop runs once past the last match, with su_.size() and sl_.size() as sentinels, so
    // unmatched segments after the last match are classified too. left_anchor and right_anchor
    // tell whether a matched pair bounds the block on that side.
    for (std::size_t k = 0; k <= matches.size(); ++k) {
      const int next_u = k < matches.size() ? matches[k].first : static_cast<int>(su_.size());
      const int next_l = k < matches.size() ? matches[k].second : static_cast<int>(sl_.size());
      const bool left_anchor = k > 0;
      const bool right_anchor = k < matches.size();
      // Neighbouring matches in both lists with nothing unmatched between. The stretch between
      // them is the item right after each anchor segment, by ReadRow's layout.
      if (left_anchor && right_anchor && next_u == prev_u + 1 && next_l == prev_l + 1) {
        // The stretch between two matched neighbours is one item in either row.
        result.SameStretches.emplace_back(su_[static_cast<std::size_t>(prev_u)] + 1,
                                          sl_[static_cast<std::size_t>(prev_l)] + 1);
      } else if (next_u > prev_u + 1 || next_l > prev_l + 1) {
        // Every block of unmatched segments in either row, including one before the first or after
        // the last match, becomes one change.
        result.Changes.push_back(
            Classify(prev_u + 1, next_u, prev_l + 1, next_l, left_anchor, right_anchor));
      }
      prev_u = next_u;
      prev_l = next_l;
    }
    // Stretches that Classify paired across a change join the pairs found here. The sort orders
    // all pairs by upper item, then lower item.
    result.SameStretches.insert(result.SameStretches.end(), extra_same_.begin(), extra_same_.end());
    std::sort(result.SameStretches.begin(), result.SameStretches.end());
    return result;
  }

 private:
  // The unmatched segments [u0, u1) of the upper row and [l0, l1) of the lower.
  RowChange Classify(int u0, int u1, int l0, int l1, bool left_anchor, bool right_anchor) {
    // Chooses a kind from the counts of unmatched segments. One segment in one row gives a gap, a
    // three-phase change or an edge. One in each row at a row end gives an edge swap, and two in
    // one row give an inside field. Anything else keeps only the phases.
    const int nu = u1 - u0;
    const int nl = l1 - l0;
    RowChange change;
    if (nu + nl == 1) {
      const bool in_upper = nu == 1;
      const std::vector<RowItem>& r = in_upper ? upper_ : lower_;
      const std::vector<RowItem>& o = in_upper ? lower_ : upper_;
      const int bi =
          in_upper ? su_[static_cast<std::size_t>(u0)] : sl_[static_cast<std::size_t>(l0)];
      const RowItem& b = r[static_cast<std::size_t>(bi)];
      change.InUpperRow = in_upper;
      // Probes row o under b's middle column. The same single phase there means b is a second
      // piece in r of a phase that o shows once.
      const int oi = ItemAtColumn(o, Middle(b));
      if (oi >= 0 && !o[static_cast<std::size_t>(oi)].TwoPhase &&
          o[static_cast<std::size_t>(oi)].Phase == b.Phase) {
        // The other row has b where this one has a second segment of b: a gap.
        const RowItem* gap = nullptr;
        // bi >= 2 guarantees a segment left of stretch bi - 1. The stretch beside b whose far side
        // is also b is the two-phase part of the gap.
        if (bi >= 2 && r[static_cast<std::size_t>(bi - 1)].PhaseLeft == b.Phase) {
          gap = &r[static_cast<std::size_t>(bi - 1)];
        } else if (bi + 2 < static_cast<int>(r.size()) &&
                   r[static_cast<std::size_t>(bi + 1)].PhaseRight == b.Phase) {
          gap = &r[static_cast<std::size_t>(bi + 1)];
        }
        // Without such a stretch this case falls through to the generic change at the end.
        if (gap != nullptr) {
          change.Kind = RowChangeKind::kGap;
          change.Phases = {b.Phase};
          change.X = {MiddleX(*gap)};
          // The field beyond b continues the field beyond the other row's b.
          const std::vector<int>& so = in_upper ? sl_ : su_;
          const int o_next = in_upper ? l0 : u0;  // the other row's right anchor
          // Stores each pair as (upper item, lower item), whichever row r is.
          const auto pair = [&](int r_item, int o_item) {
            extra_same_.emplace_back(in_upper ? r_item : o_item, in_upper ? o_item : r_item);
          };
          // Gap left of b: the stretch right of the unmatched b (bi + 1) continues the stretch
          // after o's left anchor, so[o_next - 1] + 1. They are paired only when a right anchor
          // exists.
          if (gap == &r[static_cast<std::size_t>(bi - 1)]) {
            if (right_anchor) pair(bi + 1, so[static_cast<std::size_t>(o_next) - 1] + 1);
          } else if (left_anchor) {
            // Mirror case: the stretch left of b pairs with the stretch before o's right anchor,
            // only when a left anchor exists.
            pair(bi - 1, so[static_cast<std::size_t>(o_next)] - 1);
          }
          return change;
        }
      } else if (left_anchor && right_anchor) {
        // b lies between two matched neighbours. The stretches on either side give the outer
        // phases at their far ends, plus b at its middle: stretches α + b and b + β give α, b, β.
        const RowItem& left = r[static_cast<std::size_t>(bi - 1)];
        const RowItem& right = r[static_cast<std::size_t>(bi + 1)];
        change.Kind = RowChangeKind::kThreePhase;
        change.Phases = {left.PhaseLeft, b.Phase, right.PhaseRight};
        change.X = {left.XLeft, MiddleX(b), right.XRight};
        return change;
      } else if (left_anchor != right_anchor) {
        // b is the row's first or last segment. RightEnd is true when the anchor is on its left. X
        // is b's edge on the row-end side, and the second phase is the one across the stretch
        // toward the anchor.
        change.Kind = RowChangeKind::kEdge;
        change.RightEnd = left_anchor;
        const RowItem& stretch = r[static_cast<std::size_t>(left_anchor ? bi - 1 : bi + 1)];
        change.Phases = {b.Phase, left_anchor ? stretch.PhaseLeft : stretch.PhaseRight};
        change.X = {left_anchor ? b.XRight : b.XLeft};
        return change;
      }
    } else if (nu == 1 && nl == 1 && left_anchor != right_anchor) {
      // The phase at one end is another one in the lower row.
      const RowItem& b = upper_[static_cast<std::size_t>(su_[static_cast<std::size_t>(u0)])];
      const RowItem& b2 = lower_[static_cast<std::size_t>(sl_[static_cast<std::size_t>(l0)])];
      const int bi = su_[static_cast<std::size_t>(u0)];
      change.Kind = RowChangeKind::kEdgeSwap;
      change.InUpperRow = true;
      change.RightEnd = left_anchor;
      // At the left end, lower b2 and upper b meet the phase right of b. X takes b2's inner edge,
      // b's middle and the right stretch's far edge.
      if (!change.RightEnd) {
        const RowItem& right = upper_[static_cast<std::size_t>(bi + 1)];
        change.Phases = {b2.Phase, b.Phase, right.PhaseRight};
        change.X = {b2.XRight, MiddleX(b), right.XRight};
      } else {
        const RowItem& left = upper_[static_cast<std::size_t>(bi - 1)];
        change.Phases = {left.PhaseLeft, b.Phase, b2.Phase};
        change.X = {left.XLeft, MiddleX(b), b2.XLeft};
      }
      return change;
    } else if ((nu == 2 && nl == 0) || (nu == 0 && nl == 2)) {
      // p inside a's field: a, p, a in one row, a in the other.
      const bool in_upper = nu == 2;
      const std::vector<RowItem>& r = in_upper ? upper_ : lower_;
      const std::vector<int>& s = in_upper ? su_ : sl_;
      const int first = in_upper ? u0 : l0;
      const RowItem& p = r[static_cast<std::size_t>(s[static_cast<std::size_t>(first)])];
      const RowItem& q = r[static_cast<std::size_t>(s[static_cast<std::size_t>(first) + 1])];
      // The anchor segments beside the two unmatched ones; null where the block reaches a row end.
      const RowItem* a_left =
          left_anchor ? &r[static_cast<std::size_t>(s[static_cast<std::size_t>(first) - 1])]
                      : nullptr;
      const RowItem* a_right =
          right_anchor ? &r[static_cast<std::size_t>(s[static_cast<std::size_t>(first) + 2])]
                       : nullptr;
      const std::vector<int>& so = in_upper ? sl_ : su_;
      const int other_first = in_upper ? l0 : u0;  // the other row's first segment after the block
      // The field beyond the a that is not matched continues the field
      // beyond the other row's a.
      const auto pair = [&](int r_item, int o_item) {
        extra_same_.emplace_back(in_upper ? r_item : o_item, in_upper ? o_item : r_item);
      };
      change.InUpperRow = in_upper;
      // Pattern a, p, a: q repeats the left anchor's phase, so p sits inside a's field. The
      // stretch after q continues the stretch after the other row's left anchor, so[other_first -
      // 1] + 1.
      if (a_left != nullptr && q.Phase == a_left->Phase && p.Phase != q.Phase) {
        change.Kind = RowChangeKind::kInsideField;
        change.Phases = {p.Phase, q.Phase};
        change.X = {MiddleX(p)};
        if (right_anchor) {
          pair(s[static_cast<std::size_t>(first) + 1] + 1,
               so[static_cast<std::size_t>(other_first) - 1] + 1);
        }
        return change;
      }
      // Pattern a, q, a: p is an unmatched copy of the right anchor's phase and q sits inside. The
      // stretch before p pairs with the stretch before the other row's right anchor.
      if (a_right != nullptr && p.Phase == a_right->Phase && p.Phase != q.Phase) {
        change.Kind = RowChangeKind::kInsideField;
        change.Phases = {q.Phase, p.Phase};
        change.X = {MiddleX(q)};
        if (left_anchor) {
          pair(s[static_cast<std::size_t>(first)] - 1,
               so[static_cast<std::size_t>(other_first)] - 1);
        }
        return change;
      }
    }
    // More than one change, or one this search does not know.
    change = RowChange{};
    for (int i = u0; i < u1; ++i) {
      change.Phases.push_back(
          upper_[static_cast<std::size_t>(su_[static_cast<std::size_t>(i)])].Phase);
    }
    for (int i = l0; i < l1; ++i) {
      change.Phases.push_back(
          lower_[static_cast<std::size_t>(sl_[static_cast<std::size_t>(i)])].Phase);
    }
    return change;
  }

  const std::vector<RowItem>& upper_;
  const std::vector<RowItem>& lower_;
  std::vector<int> su_;  // item indices of the single-phase segments
  std::vector<int> sl_;
  std::vector<std::pair<int, int>> extra_same_;  // stretches paired across a change
};

// One dimension of the exact Euclidean distance transform (Felzenszwalb and
// Huttenlocher): d[q] = min over p of (pos[q] - pos[p])^2 + f[p], for
// increasing positions.
void DistanceTransform1D(const std::vector<double>& pos, std::vector<double>& f,
                         std::vector<int>& v, std::vector<double>& z) {
  const std::size_t n = f.size();
  if (n == 0) return;
  v.assign(n, 0);
  z.assign(n + 1, 0);
  // v holds the indices of the parabolas on the lower envelope, and z[k]..z[k+1] the range where
  // v[k] is lowest. The caller reuses both buffers across calls.
  std::size_t k = 0;
  z[0] = -std::numeric_limits<double>::infinity();
  z[1] = std::numeric_limits<double>::infinity();
  // The position where the parabolas of q and p cross. Positions must strictly increase or the
  // divisor is zero. kFarAway is finite, so the numerator never becomes infinity minus infinity.
  const auto meet = [&](std::size_t q, std::size_t p) {
    return ((f[q] + pos[q] * pos[q]) - (f[p] + pos[p] * pos[p])) / (2 * pos[q] - 2 * pos[p]);
  };
  for (std::size_t q = 1; q < n; ++q) {
    double s = meet(q, static_cast<std::size_t>(v[k]));
    // Drops envelope parabolas that the new one undercuts before their range begins.
    while (k > 0 && s <= z[k]) {
      --k;
      s = meet(q, static_cast<std::size_t>(v[k]));
    }
    ++k;
    v[k] = static_cast<int>(q);
    z[k] = s;
    z[k + 1] = std::numeric_limits<double>::infinity();
  }
  std::vector<double> d(n);
  k = 0;
  // Second pass: for each position, advance to the envelope piece whose range holds it and
  // evaluate that parabola.
  for (std::size_t q = 0; q < n; ++q) {
    while (z[k + 1] < pos[q]) ++k;
    const double dx = pos[q] - pos[static_cast<std::size_t>(v[k])];
    d[q] = dx * dx + f[static_cast<std::size_t>(v[k])];
  }
  f = std::move(d);
}

}  // namespace

// Case-insensitive test for ASCII letters. A one-letter name must be L and a longer one must start
// with LIQ. So "Liquid" and "l" count, but "LAVES" and "L12" do not.
bool IsLiquidPhase(std::string_view name) {
  const auto upper = [](char ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
  };
  if (name.size() == 1) return upper(name[0]) == 'L';
  return name.size() >= 3 && upper(name[0]) == 'L' && upper(name[1]) == 'I' &&
         upper(name[2]) == 'Q';
}

// Row 0 and column 0 hold no phases. A row out of range, or fewer than two columns, gives no
// items.
std::vector<RowItem> ReadRow(const TPhaseMatrix& matrix, const std::vector<TXclass>& columns,
                             int row, const std::vector<PhaseAt>& point_phases, double delta_x) {
  const int cols = matrix.sg2ColCount();
  if (row < 1 || row >= matrix.sg2RowCount() || cols < 2) return {};
  // Columns beyond the column list take their composition from row 0's text, or NaN when it does
  // not parse.
  const auto x_of = [&](int col) {
    if (static_cast<std::size_t>(col) <= columns.size()) {
      return columns[static_cast<std::size_t>(col) - 1].X;
    }
    const DecimalReading reading = ReadDecimal(matrix.Cell(col, 0));
    return reading.ok ? reading.value : std::numeric_limits<double>::quiet_NaN();
  };
  struct Run {
    const std::string* text;
    int first;
    int last;
  };
  std::vector<Run> runs;
  // First pass: a column joins the previous run when it is the very same string object or both are
  // two-phase text. Equal texts in distinct strings are joined after the point-phase pass.
  for (int col = 1; col < cols; ++col) {
    const std::string& cell = matrix.Cell(col, row);
    if (!runs.empty() && (runs.back().text == &cell ||
                          (IsTwoPhaseText(*runs.back().text) && IsTwoPhaseText(cell)))) {
      runs.back().last = col;
    } else {
      runs.push_back({&cell, col, col});
    }
  }
  // Point phases the run left as "E".
  for (std::size_t i = 0; i < runs.size() && !point_phases.empty(); ++i) {
    Run& run = runs[i];
    if (!IsTwoPhaseText(*run.text) || run.first != run.last) continue;
    const bool at_end = i == 0 || i + 1 == runs.size();
    if (!at_end &&
        !(x_of(runs[i + 1].first) - x_of(runs[i - 1].last) <= delta_x * (1 + kPointColumnSlack))) {
      continue;
    }
    const double x = x_of(run.first);
    for (const PhaseAt& point : point_phases) {
      if (std::fabs(point.X - x) < kPointColumnTolerance) {
        run.text = &point.Phase;
        break;
      }
    }
  }
  // Runs of one text made by that join.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (kept > 0 && *runs[kept - 1].text == *runs[i].text) {
      runs[kept - 1].last = runs[i].last;
    } else {
      runs[kept++] = runs[i];
    }
  }
  runs.resize(kept);
  std::vector<RowItem> items;
  items.reserve(runs.size() * 2);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Run& run = runs[i];
    const bool has_left = i > 0;
    const bool has_right = i + 1 < runs.size();
    // A two-phase run becomes one stretch whose X ends are the neighbouring segments' inner
    // columns. At a row end it uses its own end column and leaves that side's phase empty.
    if (IsTwoPhaseText(*run.text)) {
      RowItem stretch;
      stretch.TwoPhase = true;
      stretch.FirstCol = run.first;
      stretch.LastCol = run.last;
      if (has_left) stretch.PhaseLeft = *runs[i - 1].text;
      if (has_right) stretch.PhaseRight = *runs[i + 1].text;
      stretch.XLeft = x_of(has_left ? runs[i - 1].last : run.first);
      stretch.XRight = x_of(has_right ? runs[i + 1].first : run.last);
      items.push_back(std::move(stretch));
      continue;
    }
    // Segments that touch with no two-phase column between still get a zero-width stretch (LastCol
    // = FirstCol - 1). It has no cells, so every two neighbouring segments have one stretch
    // between them.
    if (has_left && !IsTwoPhaseText(*runs[i - 1].text)) {
      RowItem stretch;
      stretch.TwoPhase = true;
      stretch.FirstCol = run.first;
      stretch.LastCol = run.first - 1;
      stretch.PhaseLeft = *runs[i - 1].text;
      stretch.PhaseRight = *run.text;
      stretch.XLeft = x_of(runs[i - 1].last);
      stretch.XRight = x_of(run.first);
      items.push_back(std::move(stretch));
    }
    RowItem segment;
    segment.Phase = *run.text;
    segment.FirstCol = run.first;
    segment.LastCol = run.last;
    segment.XLeft = x_of(run.first);
    segment.XRight = x_of(run.last);
    items.push_back(std::move(segment));
  }
  return items;
}

RowComparison CompareRows(const std::vector<RowItem>& upper, const std::vector<RowItem>& lower) {
  return RowComparer(upper, lower).Run();
}

// Names an invariant from which of the left, middle and right phases are liquid and whether
// b_above is set. FCC_A1, LIQUID, BCC_A2 with b_above give eutectic. With b_above false they give
// invariant, since a liquid middle phase then has no name.
std::string InvariantKind(std::string_view a, std::string_view b, std::string_view c,
                          bool b_above) {
  const bool la = IsLiquidPhase(a);
  const bool lb = IsLiquidPhase(b);
  const bool lc = IsLiquidPhase(c);
  if (b_above) {
    if (lb) {
      if (la && lc) return kInvariant;
      return la || lc ? kMonotectic : kEutectic;
    }
    if (la || lc) return kInvariant;
    // With no liquid, the name is monotectoid when b has the same name as a or c, else eutectoid.
    return a == b || c == b ? kMonotectoid : kEutectoid;
  }
  if (lb) return kInvariant;
  if (la && lc) return kSyntectic;
  return la || lc ? kPeritectic : kPeritectoid;
}

// Follows each stretch down the rows through the Same pairs to build boundary lines. Each chain
// head gives two lines, one per phase. A line is capped by the nearest point of its phase in the
// row gap just above its head and just below its last stretch, if one lies within reach in x.
std::vector<BoundaryLine> JoinLines(const std::vector<std::vector<RowStretch>>& rows,
                                    const std::vector<std::vector<std::pair<int, int>>>& same,
                                    const std::vector<RowPoint>& points, double reach) {
  const std::size_t n = rows.size();
  // next[r][s]: the stretch of row r + 1 that continues stretch s of row r.
  std::vector<std::vector<int>> next(n);
  std::vector<std::vector<bool>> has_previous(n);
  for (std::size_t r = 0; r < n; ++r) {
    next[r].assign(rows[r].size(), -1);
    has_previous[r].assign(rows[r].size(), false);
  }
  const auto find = [&](std::size_t r, int item) {
    for (std::size_t s = 0; s < rows[r].size(); ++s) {
      if (rows[r][s].Item == item) return static_cast<int>(s);
    }
    return -1;
  };
  // Pairs name row items, and find turns them into positions in rows[r]. A pair whose item has no
  // stretch is skipped, and a later pair for the same upper stretch overwrites next.
  for (std::size_t r = 0; r + 1 < n && r < same.size(); ++r) {
    for (const auto& [upper, lower] : same[r]) {
      const int s = find(r, upper);
      const int t = find(r + 1, lower);
      if (s < 0 || t < 0) continue;
      next[r][static_cast<std::size_t>(s)] = t;
      has_previous[r + 1][static_cast<std::size_t>(t)] = true;
    }
  }
  std::multimap<int, const RefinedPoint*> between;
  // Points keyed by their row gap: Between = r means between rows r and r + 1.
  for (const RowPoint& p : points) between.emplace(p.Between, &p.Point);
  // The composition of `phase` among the points between rows r and r + 1
  // nearest to x, within reach.
  const auto end_point = [&](int r, const std::string& phase, double x,
                             BoundaryLine::Point& found) {
    // A point exactly at reach still counts. Of equally near points the later wins, since the test
    // is <=.
    double best = reach;
    bool any = false;
    const auto [from, to] = between.equal_range(r);
    for (auto it = from; it != to; ++it) {
      for (const PhaseAt& at : it->second->Phases) {
        if (at.Phase != phase || !(std::fabs(at.X - x) <= best)) continue;
        best = std::fabs(at.X - x);
        found = {it->second->Y, at.X};
        any = true;
      }
    }
    return any;
  };

  std::vector<BoundaryLine> lines;
  for (std::size_t r0 = 0; r0 < n; ++r0) {
    for (std::size_t s0 = 0; s0 < rows[r0].size(); ++s0) {
      // Only chain heads start lines, so each chained stretch appears in the line of its head.
      if (has_previous[r0][s0]) continue;
      std::vector<const RefinedBoundary*> chain;
      std::size_t r = r0;
      int s = static_cast<int>(s0);
      while (true) {
        chain.push_back(&rows[r][static_cast<std::size_t>(s)].Ends);
        const int t = next[r][static_cast<std::size_t>(s)];
        if (t < 0 || r + 1 >= n) break;
        s = t;
        ++r;
      }
      const RefinedBoundary& first = *chain.front();
      const RefinedBoundary& last = *chain.back();
      // Chains whose head lies at a row end, with one phase empty, make no line.
      if (first.PhaseLeft.empty() || first.PhaseRight.empty()) continue;
      for (const bool left : {true, false}) {
        BoundaryLine line;
        line.Field = first.PhaseLeft + " + " + first.PhaseRight;
        line.Phase = left ? first.PhaseLeft : first.PhaseRight;
        BoundaryLine::Point end;
        if (r0 > 0 && end_point(static_cast<int>(r0) - 1, line.Phase,
                                left ? first.XLeft : first.XRight, end)) {
          line.Points.push_back(end);
        }
        for (const RefinedBoundary* b : chain) {
          line.Points.push_back({b->Y, left ? b->XLeft : b->XRight});
        }
        // r is now the chain's last row, so its capping point lies between r and r + 1.
        if (end_point(static_cast<int>(r), line.Phase, left ? last.XLeft : last.XRight, end)) {
          line.Points.push_back(end);
        }
        // A line with a single point is dropped. Numbers count only kept lines, from 1.
        if (line.Points.size() < 2) continue;
        line.Line = static_cast<int>(lines.size()) + 1;
        lines.push_back(std::move(line));
      }
    }
  }
  return lines;
}

// Joins grid cells into connected fields and labels each at its deepest cell by a scaled distance
// transform. A null Items or Extents, or no rows or columns, gives no fields.
std::vector<PhaseField> FindFields(const FieldGrid& grid) {
  std::vector<PhaseField> fields;
  if (grid.Items == nullptr || grid.Extents == nullptr) return fields;
  const std::vector<std::vector<RowItem>>& items = *grid.Items;
  const std::size_t rows = std::min(items.size(), grid.RowY.size());
  const std::size_t cols = grid.ColumnX.size();
  if (rows == 0 || cols == 0) return fields;
  // A zero or negative range scales by 1 instead of dividing by zero.
  const double xrange = grid.Xmax > grid.Xmin ? grid.Xmax - grid.Xmin : 1;
  double ymin = grid.RowY.front();
  double ymax = ymin;
  for (std::size_t r = 0; r < rows; ++r) {
    ymin = std::min(ymin, grid.RowY[r]);
    ymax = std::max(ymax, grid.RowY[r]);
  }
  const double yrange = ymax > ymin ? ymax - ymin : 1;

  // Field number and item of every cell; -1: no field.
  std::vector<std::string> names;
  std::unordered_map<std::string, int> numbers;
  std::vector<int> field(rows * cols, -1);
  std::vector<int> item_of(rows * cols, -1);
  const auto cell = [cols](std::size_t r, std::size_t c) { return r * cols + c; };
  // Item columns count from 1, so cell column c is matrix column c + 1. Stretches with an empty
  // phase get no field.
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t i = 0; i < items[r].size(); ++i) {
      const RowItem& item = items[r][i];
      std::string name = item.TwoPhase ? (item.PhaseLeft.empty() || item.PhaseRight.empty()
                                              ? std::string()
                                              : item.PhaseLeft + " + " + item.PhaseRight)
                                       : item.Phase;
      if (name.empty()) continue;
      const auto [it, added] = numbers.emplace(name, static_cast<int>(names.size()));
      if (added) names.push_back(std::move(name));
      for (int col = std::max(item.FirstCol, 1); col <= item.LastCol; ++col) {
        if (static_cast<std::size_t>(col) > cols) break;
        field[cell(r, static_cast<std::size_t>(col) - 1)] = it->second;
        item_of[cell(r, static_cast<std::size_t>(col) - 1)] = static_cast<int>(i);
      }
    }
  }

  // Scaled positions of the columns and rows, one beyond either end.
  std::vector<double> px(cols + 2);
  std::vector<double> py(rows + 2);
  // Y positions grow down the rows. The distance transform needs increasing positions, which holds
  // only when ColumnX rises and RowY falls.
  for (std::size_t c = 0; c < cols; ++c) px[c + 1] = (grid.ColumnX[c] - grid.Xmin) / xrange;
  for (std::size_t r = 0; r < rows; ++r) py[r + 1] = (ymax - grid.RowY[r]) / yrange;
  const double step_x = cols > 1 ? px[2] - px[1] : 1;
  const double step_y = rows > 1 ? py[2] - py[1] : 1;
  // Positions one step beyond each end give the one-cell margin of a box at the grid edge a
  // coordinate.
  px[0] = px[1] - step_x;
  px[cols + 1] = px[cols] + step_x;
  py[0] = py[1] - step_y;
  py[rows + 1] = py[rows] + step_y;

  // Items joined into fields: items of one name whose cells touch in
  // adjacent rows, and stretches that are one field in adjacent rows (Same),
  // also where a stretch is narrower than a column and has no cell.
  std::vector<std::size_t> offset(rows + 1, 0);
  for (std::size_t r = 0; r < rows; ++r) offset[r + 1] = offset[r] + items[r].size();
  // Union-find over all items of all rows, with item i of row r at offset[r] + i.
  std::vector<std::size_t> parent(offset[rows]);
  for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
  const auto root = [&parent](std::size_t i) {
    while (parent[i] != i) {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  };
  const auto unite = [&](std::size_t a, std::size_t b) { parent[root(a)] = root(b); };
  const auto item_name = [&](std::size_t r, std::size_t i) {
    const RowItem& item = items[r][i];
    if (!item.TwoPhase) return item.Phase;
    if (item.PhaseLeft.empty() || item.PhaseRight.empty()) return std::string();
    return item.PhaseLeft + " + " + item.PhaseRight;
  };
  // A two-pointer sweep over both rows' items in column order. Zero-width items are skipped here
  // and joined only through Same.
  for (std::size_t r = 0; r + 1 < rows; ++r) {
    const std::vector<RowItem>& a = items[r];
    const std::vector<RowItem>& b = items[r + 1];
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
      if (a[i].LastCol < a[i].FirstCol) {
        ++i;
        continue;
      }
      if (b[j].LastCol < b[j].FirstCol) {
        ++j;
        continue;
      }
      if (a[i].FirstCol <= b[j].LastCol && b[j].FirstCol <= a[i].LastCol) {
        const std::string name = item_name(r, i);
        if (!name.empty() && name == item_name(r + 1, j)) unite(offset[r] + i, offset[r + 1] + j);
      }
      // Advance whichever item ends first, so every overlapping pair is visited.
      if (a[i].LastCol < b[j].LastCol) {
        ++i;
      } else {
        ++j;
      }
    }
    if (grid.Same == nullptr || r >= grid.Same->size()) continue;
    for (const auto& [upper, lower] : (*grid.Same)[r]) {
      if (upper < 0 || lower < 0 || static_cast<std::size_t>(upper) >= a.size() ||
          static_cast<std::size_t>(lower) >= b.size()) {
        continue;
      }
      const std::string name = item_name(r, static_cast<std::size_t>(upper));
      if (!name.empty() && name == item_name(r + 1, static_cast<std::size_t>(lower))) {
        unite(offset[r] + static_cast<std::size_t>(upper),
              offset[r + 1] + static_cast<std::size_t>(lower));
      }
    }
  }
  // Components numbered in the order of their first cell.
  std::vector<int> component(rows * cols, -1);
  std::vector<int> number_of_root(parent.size(), -1);
  struct Box {
    std::size_t r0, r1, c0, c1;
    int name;
  };
  std::vector<Box> boxes;
  // In this row-major scan a component's first cell has its smallest row, so r0 is final at
  // creation while r1, c0 and c1 grow.
  for (std::size_t at = 0; at < rows * cols; ++at) {
    if (field[at] < 0) continue;
    const std::size_t r = at / cols;
    const std::size_t c = at % cols;
    const std::size_t node = root(offset[r] + static_cast<std::size_t>(item_of[at]));
    int& number = number_of_root[node];
    if (number < 0) {
      number = static_cast<int>(boxes.size());
      boxes.push_back({r, r, c, c, field[at]});
    }
    component[at] = number;
    Box& box = boxes[static_cast<std::size_t>(number)];
    box.r1 = std::max(box.r1, r);
    box.c0 = std::min(box.c0, c);
    box.c1 = std::max(box.c1, c);
  }

  std::vector<double> f;
  std::vector<double> pos;
  std::vector<int> v;
  std::vector<double> z;
  for (std::size_t number = 0; number < boxes.size(); ++number) {
    const int id = static_cast<int>(number);
    const int name = boxes[number].name;
    const std::size_t r0 = boxes[number].r0;
    const std::size_t r1 = boxes[number].r1;
    const std::size_t c0 = boxes[number].c0;
    const std::size_t c1 = boxes[number].c1;

    // Squared scaled distance of each cell of the box (one cell of margin)
    // to the nearest cell outside the field.
    const std::size_t w = c1 - c0 + 3;
    const std::size_t h = r1 - r0 + 3;
    // Field cells start at kFarAway; margin cells and other fields inside the box start at 0.
    std::vector<double> d(w * h, 0);
    for (std::size_t i = 0; i < h; ++i) {
      for (std::size_t j = 0; j < w; ++j) {
        const std::size_t r = r0 + i;  // padded index: r - 1 is the row
        const std::size_t c = c0 + j;
        const bool inside =
            i > 0 && j > 0 && i + 1 < h && j + 1 < w && component[cell(r - 1, c - 1)] == id;
        d[i * w + j] = inside ? kFarAway : 0;
      }
    }
    // Row passes, then column passes, give the exact squared distance in scaled units to the
    // nearest outside cell centre.
    for (std::size_t i = 0; i < h; ++i) {
      f.assign(d.begin() + static_cast<std::ptrdiff_t>(i * w),
               d.begin() + static_cast<std::ptrdiff_t>((i + 1) * w));
      // Padded column j is grid column c0 + j - 1, whose position is px[c0 + j], so the slice
      // starts at px[c0].
      pos.assign(px.begin() + static_cast<std::ptrdiff_t>(c0),
                 px.begin() + static_cast<std::ptrdiff_t>(c0 + w));
      DistanceTransform1D(pos, f, v, z);
      std::copy(f.begin(), f.end(), d.begin() + static_cast<std::ptrdiff_t>(i * w));
    }
    for (std::size_t j = 0; j < w; ++j) {
      f.resize(h);
      for (std::size_t i = 0; i < h; ++i) f[i] = d[i * w + j];
      pos.assign(py.begin() + static_cast<std::ptrdiff_t>(r0),
                 py.begin() + static_cast<std::ptrdiff_t>(r0 + h));
      DistanceTransform1D(pos, f, v, z);
      for (std::size_t i = 0; i < h; ++i) d[i * w + j] = f[i];
    }
    double best = -1;
    for (std::size_t i = 1; i + 1 < h; ++i) {
      for (std::size_t j = 1; j + 1 < w; ++j) {
        if (component[cell(r0 + i - 1, c0 + j - 1)] == id) best = std::max(best, d[i * w + j]);
      }
    }
    // Of the cells equally deep inside (a strip of even width), the one
    // nearest their middle.
    const double deep = best * (1 - kDepthTolerance);
    // The deepest cell is itself tied, so tied is at least 1. In a field two columns wide both
    // columns tie; their mean lies between them and the first nearest cell in scan order wins.
    double mean_x = 0, mean_y = 0, tied = 0;
    for (std::size_t i = 1; i + 1 < h; ++i) {
      for (std::size_t j = 1; j + 1 < w; ++j) {
        if (component[cell(r0 + i - 1, c0 + j - 1)] != id || d[i * w + j] < deep) continue;
        mean_x += px[c0 + j];
        mean_y += py[r0 + i];
        tied += 1;
      }
    }
    mean_x /= tied;
    mean_y /= tied;
    std::size_t best_r = 0, best_c = 0;
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i + 1 < h; ++i) {
      for (std::size_t j = 1; j + 1 < w; ++j) {
        if (component[cell(r0 + i - 1, c0 + j - 1)] != id || d[i * w + j] < deep) continue;
        const double dx = px[c0 + j] - mean_x;
        const double dy = py[r0 + i] - mean_y;
        if (dx * dx + dy * dy < nearest) {
          nearest = dx * dx + dy * dy;
          best_r = r0 + i - 1;
          best_c = c0 + j - 1;
        }
      }
    }

    // The largest centred box of whole cells: rows best_r - k .. best_r + k,
    // the same number of cells either side of best_c in each.
    const auto reach_in_row = [&](std::size_t r) {
      std::size_t left = 0;
      while (left < best_c && component[cell(r, best_c - left - 1)] == id) ++left;
      std::size_t right = 0;
      while (best_c + right + 1 < cols && component[cell(r, best_c + right + 1)] == id) ++right;
      return std::min(left, right);
    };
    // Grows k while the centre column stays in the field in rows best_r ± k, narrowing width to
    // the least reach. The k with the largest area in cells wins, the smaller on a tie. Reach 3 in
    // the centre row and 1 in rows ±1 gives 7 cells at k = 0 and 9 at k = 1.
    std::size_t best_k = 0;
    std::size_t half = reach_in_row(best_r);
    double best_area = -1;
    std::size_t width = half;
    for (std::size_t k = 0;; ++k) {
      if (k > 0) {
        if (k > best_r || best_r + k >= rows) break;
        if (component[cell(best_r - k, best_c)] != id ||
            component[cell(best_r + k, best_c)] != id) {
          break;
        }
        width = std::min({width, reach_in_row(best_r - k), reach_in_row(best_r + k)});
      }
      const double area = static_cast<double>(2 * width + 1) * static_cast<double>(2 * k + 1);
      if (area > best_area) {
        best_area = area;
        best_k = k;
        half = width;
      }
    }

    PhaseField out;
    out.Name = names[static_cast<std::size_t>(name)];
    const std::size_t plus = out.Name.find(" + ");
    if (plus == std::string::npos) {
      out.Phases = {out.Name};
    } else {
      out.Phases = {out.Name.substr(0, plus), out.Name.substr(plus + 3)};
    }
    out.Y = grid.RowY[best_r];
    // The exact extents of the items the box covers, where they overlap.
    double lo = grid.Xmin;
    double hi = grid.Xmax;
    const auto& extents = *grid.Extents;
    for (std::size_t r = best_r - best_k; r <= best_r + best_k; ++r) {
      const int i = item_of[cell(r, best_c)];
      if (r >= extents.size() || i < 0 || static_cast<std::size_t>(i) >= extents[r].size()) {
        continue;
      }
      lo = std::max(lo, extents[r][static_cast<std::size_t>(i)].first);
      hi = std::min(hi, extents[r][static_cast<std::size_t>(i)].second);
    }
    const double cell_x = grid.ColumnX[best_c];
    if (hi > lo && lo <= cell_x + 1e-12 && cell_x <= hi + 1e-12) {
      out.X = (lo + hi) / 2;
      out.HalfWidth = (hi - lo) / 2;
    } else {
      out.X = cell_x;
      const double left = grid.ColumnX[best_c - half];
      const double right = grid.ColumnX[best_c + half];
      out.HalfWidth = std::min(cell_x - left, right - cell_x);
    }
    // Half a row beyond the outer rows, but not beyond the range of Y.
    const auto edge = [&](std::size_t r, bool up) {
      const std::size_t beyond = up ? r - 1 : r + 1;
      if ((up && r == 0) || (!up && r + 1 >= rows)) return grid.RowY[r];
      return (grid.RowY[r] + grid.RowY[beyond]) / 2;
    };
    const double top = edge(best_r - best_k, true);
    const double bottom = edge(best_r + best_k, false);
    out.HalfHeight = std::min(std::fabs(top - out.Y), std::fabs(out.Y - bottom));
    fields.push_back(std::move(out));
  }
  return fields;
}

}  // namespace binodal
