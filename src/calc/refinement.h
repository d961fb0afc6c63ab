// The refinement of a run: exact results computed from the grid's picture.
//
// After a completed run the grid tells where things happen; the refinement
// computes them exactly with the phases' Gibbs energies (calc/equilibrium.h):
//  - every two-phase stretch of every row: the two compositions in
//    equilibrium at the row's Y;
//  - every change of the stable set between two rows: the invariant (three
//    phases on one tangent), the melting or transition point of a pure
//    component, the congruent point of a compound or of a two-phase loop, the
//    critical point of a miscibility gap;
//  - the boundary lines, joined across rows and ended on those points, and
//    the phase fields with the point where a label fits best.
// Every refined tangent is checked (TangentHolds); a result that does not
// converge or fails the check keeps its grid value and is counted as not
// refined. The run's own results are read, never changed.
//
// The grid can be a row late: a field narrower than a column, or a point
// phase on an end column, hides a change for a row or more. So a stretch
// whose two phases are no equilibrium is split around the phase that lies
// below their tangent (or merged with its neighbour across a segment that is
// no longer stable), and a special point not found between its two rows is
// looked for up to four rows farther either way (calc/refinement_steps.h
// tells how rows are read and compared). Kinds of invariants are named by
// which phases are liquid (a name starting with "LIQ", or "L"; see
// InvariantKind); with a Y other than temperature, by the order of Y.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "calc/phase_model.h"
#include "calc/result_model.h"

namespace binodal {

// The grid of a run as the refinement reads it.
struct RefinementGrid {
  const RunResults* Results = nullptr;  // matrix, boundary points, compositions
  std::vector<double> RowY;             // exact Y of matrix row r + 1, r = 0 .. rows - 1
  double Xmin = 0;
  double Xmax = 1;
  double DeltaX = 0.01;
};

// The two ends of one two-phase stretch of one row. An end that lies beyond
// the end of the run's composition range keeps its exact composition there.
struct RefinedBoundary {
  int Row = 0;  // index into RowY
  double Y = 0;
  std::string PhaseLeft;  // names as in the run (point phases end in "-(C)")
  std::string PhaseRight;
  double XLeft = 0;
  double XRight = 0;
  bool Refined = false;  // false: the grid's values
  // The field's name: "PhaseLeft + PhaseRight".
  [[nodiscard]] std::string Field() const { return PhaseLeft + " + " + PhaseRight; }
};

// Kinds of special points, as written in invariants.csv.
inline constexpr const char* kEutectic = "eutectic";
inline constexpr const char* kEutectoid = "eutectoid";
inline constexpr const char* kPeritectic = "peritectic";
inline constexpr const char* kPeritectoid = "peritectoid";
inline constexpr const char* kMonotectic = "monotectic";
inline constexpr const char* kMonotectoid = "monotectoid";
inline constexpr const char* kSyntectic = "syntectic";
inline constexpr const char* kInvariant = "invariant";    // none of the above names fits
inline constexpr const char* kMelting = "melting";        // a pure component melts
inline constexpr const char* kTransition = "transition";  // a pure component's solid transition
inline constexpr const char* kCongruent = "congruent";
inline constexpr const char* kCritical = "critical";

struct PhaseAt {
  std::string Phase;
  double X = 0;
};

// An invariant or another special point. Phases by composition: three for an
// invariant (left, middle, right), two for melting, transition and congruent
// points (both at one composition), one for a critical point.
struct RefinedPoint {
  std::string Kind;
  double Y = 0;
  std::vector<PhaseAt> Phases;
  bool Refined = false;
};

// One boundary line: the compositions of one phase of one two-phase field,
// in order along the line (by Y, ending on the points that end it).
struct BoundaryLine {
  int Line = 0;       // from 1
  std::string Field;  // e.g. "FCC_A1 + LIQUID": the phases left to right
  std::string Phase;
  struct Point {
    double Y = 0;
    double X = 0;
  };
  std::vector<Point> Points;
};

// A phase field: a connected region of one stable phase or of one two-phase
// equilibrium. (X, Y) is the most interior point, where its label goes;
// HalfWidth and HalfHeight the half sides of the largest box centred there
// that stays inside the field, in x and Y units.
struct PhaseField {
  std::string Name;  // "LIQUID", "FCC_A1 + LIQUID"
  std::vector<std::string> Phases;
  double X = 0;
  double Y = 0;
  double HalfWidth = 0;
  double HalfHeight = 0;
};

struct Refinement {
  std::vector<RefinedBoundary> Boundaries;  // by row, then x
  std::vector<RefinedPoint> Points;         // by Y, descending
  std::vector<BoundaryLine> Lines;
  std::vector<PhaseField> Fields;
  std::size_t RefinedCount = 0;     // boundaries and points refined
  std::size_t NotRefinedCount = 0;  // kept at their grid values
};

// Refines the grid of a completed run. Never throws for any grid; a phase
// that faults counts its results as not refined.
[[nodiscard]] Refinement RefineGrid(const RefinementGrid& grid, PhaseModel& model);

}  // namespace binodal
