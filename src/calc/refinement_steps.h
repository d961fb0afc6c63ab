// The steps of the refinement that need no Gibbs energy: reading a matrix row
// into its stable items, finding what changes between two rows, joining the
// boundary ends of the rows into lines and finding the phase fields with the
// points where their labels fit. RefineGrid (calc/refinement.h) runs them
// around the solvers; they are here on their own so that each can be tested
// with a matrix written by hand.
//
// Rows are compared by their phase names as the run wrote them (point phases
// end in "-(C)"); names are compared exactly, as one run writes one name for
// one phase.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "calc/refinement.h"
#include "calc/result_model.h"

namespace binodal {

// A phase is liquid when its name starts with "LIQ" or is "L" (letter case
// ignored): LIQUID, LIQ, Liquid, L.
[[nodiscard]] bool IsLiquidPhase(std::string_view name);

// One stable item of a row, left to right: a single-phase segment (a maximal
// run of equal cells; a point phase is one cell) or a two-phase stretch (the
// "E" cells between two segments). Two segments that touch without an "E"
// between get a stretch of no cells (LastCol = FirstCol - 1): a two-phase
// field narrower than a column. "E" cells at an end of the row, with no phase
// beyond them, make a stretch with an empty phase on that side.
struct RowItem {
  bool TwoPhase = false;
  std::string Phase;       // single-phase: the phase
  std::string PhaseLeft;   // two-phase: the phases of the segments on either side
  std::string PhaseRight;  // (empty at an end of the row)
  int FirstCol = 0;        // matrix columns of the item's cells
  int LastCol = 0;
  // Single-phase: the compositions of its first and last cell. Two-phase: the
  // grid's ends, i.e. the compositions of the last cell of the segment on the
  // left and the first cell of the segment on the right.
  double XLeft = 0;
  double XRight = 0;
  bool operator==(const RowItem&) const = default;
};

// The items of matrix row `row` (1 .. sg2RowCount - 1); `columns` gives the
// composition of column c + 1 (a column beyond it reads its header cell).
// Empty for a row outside the matrix.
//
// A point phase of `point_phases` on the hull whose neighbours lie no more
// than `delta_x` away is no stretch end, so the run leaves its cell "E": a
// single "E" cell at a point phase's composition, at an end of the row or
// between cells at most `delta_x` apart (no stretch of the run is that
// narrow), is read as that point phase.
[[nodiscard]] std::vector<RowItem> ReadRow(const TPhaseMatrix& matrix,
                                           const std::vector<TXclass>& columns, int row,
                                           const std::vector<PhaseAt>& point_phases = {},
                                           double delta_x = 0);

// What happens between two adjacent rows, found by matching the single-phase
// segments of the upper row (the larger Y) with those of the lower row: same
// phase, in order, as many as possible, then the most overlapping columns.
// What stays unmatched between two matched pairs is one change.
enum class RowChangeKind {
  kThreePhase,   // Phases a, b, c: b exists in one row only, between a and c
  kEdge,         // Phases b, c: b exists at one end of the composition range in
                 // one row only, c is its neighbour (the other row has c there)
  kEdgeSwap,     // Phases b', b, c (left end) or c, b, b' (right end): b at the
                 // end in the upper row, b' in the lower one
  kInsideField,  // Phases p, a: p exists inside a's field in one row only
  kGap,          // Phases a: a gap of a exists in one row only
  kUnresolved,   // more than one thing happens between the rows
};

struct RowChange {
  RowChangeKind Kind = RowChangeKind::kUnresolved;
  std::vector<std::string> Phases;
  // The phase that exists in one row only (b, p, or the gap of a) exists in
  // the upper row. For kEdgeSwap: true.
  bool InUpperRow = false;
  bool RightEnd = false;  // kEdge, kEdgeSwap: the change is at Xmax
  // Start compositions, from the row where the change's phase exists:
  // kThreePhase and kEdgeSwap a, b, c (left, middle, right); kInsideField and
  // kGap the middle of the new segment or gap.
  std::vector<double> X;
  bool operator==(const RowChange&) const = default;
};

struct RowComparison {
  std::vector<RowChange> Changes;  // left to right
  // Stretches that are the same two-phase field in both rows: (index of the
  // stretch among the upper row's items, index among the lower row's).
  std::vector<std::pair<int, int>> SameStretches;
};

[[nodiscard]] RowComparison CompareRows(const std::vector<RowItem>& upper,
                                        const std::vector<RowItem>& lower);

// The kind of an invariant of phases a, b, c whose middle phase b exists
// above it (b_above: it decomposes on cooling into a and c) or below it (it
// forms from a and c), named from which phases are liquid:
//  b above: b liquid -> eutectic, or monotectic when a or c is liquid too;
//           b not liquid -> eutectoid, or monotectoid when a or c is the same
//           phase as b; "invariant" when a or c is liquid;
//  b below: peritectic when one of a, c is liquid, syntectic when both are,
//           peritectoid when none is; "invariant" when b is liquid.
// With a Y that is not the temperature, "above" means the larger Y.
[[nodiscard]] std::string InvariantKind(std::string_view a, std::string_view b, std::string_view c,
                                        bool b_above);

// The two-phase stretches of one row as the lines take them: the item index
// of each stretch in the row and its ends.
struct RowStretch {
  int Item = 0;
  RefinedBoundary Ends;
};

// A special point with the pair of rows it lies between (rows r and r + 1:
// Between = r).
struct RowPoint {
  RefinedPoint Point;
  int Between = 0;
};

// Joins the stretch ends of the rows into lines: the left ends of a chain of
// stretches that are the same field in adjacent rows (`same[r]` pairs row r
// with row r + 1, as CompareRows gives them) make one line, the right ends
// another. A line that begins or ends between two rows takes, as its first or
// last point, the nearest composition of its phase among the points between
// those rows (no farther than `reach`).
[[nodiscard]] std::vector<BoundaryLine> JoinLines(
    const std::vector<std::vector<RowStretch>>& rows,
    const std::vector<std::vector<std::pair<int, int>>>& same, const std::vector<RowPoint>& points,
    double reach);

// The phase fields of the grid: connected regions of equal field names over
// (row, column) (joined also by Same), where a single-phase cell names its phase and a cell of a
// stretch "PhaseLeft + PhaseRight" (cells of a stretch without a phase on one
// side belong to no field). Each field's label point is its most interior
// cell, by the distance to the nearest cell outside it with x and Y scaled
// by their ranges; the box around it is the largest (in scaled area) that
// stays inside the field, narrowed to the exact extents of the items it
// covers (`extents[r][i]`: [left, right] composition of item i of row r).
struct FieldGrid {
  const std::vector<std::vector<RowItem>>* Items = nullptr;  // per row
  const std::vector<std::vector<std::pair<double, double>>>* Extents = nullptr;
  // Optional: stretches that are one field in rows r and r + 1 (CompareRows'
  // SameStretches), which joins the parts of a field that is narrower than a
  // column in some rows.
  const std::vector<std::vector<std::pair<int, int>>>* Same = nullptr;
  std::vector<double> RowY;
  std::vector<double> ColumnX;  // composition of column c + 1
  double Xmin = 0;
  double Xmax = 1;
};
[[nodiscard]] std::vector<PhaseField> FindFields(const FieldGrid& grid);

}  // namespace binodal
