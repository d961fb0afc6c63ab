/*
 * Builds one entry per solution phase and per point phase from the assembly's functions, and
 * evaluates each entry's Gibbs energy at (x, y). Each entry's temperature pieces are compiled
 * lazily the first time a temperature selects them. Evaluate gives G with its first and second x
 * derivatives, and Value gives G alone. SampleRow evaluates a phase on its fixed composition grid
 * and keeps that row until y changes; SampleCurvature derives per-interval bounds from the same
 * row and is reset whenever a new row is made. Faults in a piece give an empty GibbsPoint or NaN
 * samples rather than an exception.
 */
#include "calc/phase_model.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace binodal {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Only ASCII letters are folded: adding 32 maps 'A'..'Z' onto 'a'..'z', and every other byte is
// compared unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Case-insensitive equality, used by Index, so "Liquid" and "LIQUID" name the same phase.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// The fine grid in [0, 1]: 0, 1 and 200 equal steps, and the dilute ends
// down to 1e-15 from each side.
std::vector<double> FineGrid() {
  // The equal steps give 201 values and the decades 13 × 3 × 2 = 78, so there are at most 279
  // values after unique drops any value both parts produce exactly.
  std::vector<double> grid;
  constexpr int kSteps = 200;
  for (int k = 0; k <= kSteps; ++k) grid.push_back(static_cast<double>(k) / kSteps);
  // For e = 3 the values are 1e-3, 2.5e-3 and 5e-3 and their mirrors 1 - 1e-3 and so on, down to
  // 1e-15 at e = 15.
  for (int e = 3; e <= 15; ++e) {
    const double decade = std::pow(10.0, -e);
    for (const double m : {1.0, 2.5, 5.0}) {
      grid.push_back(m * decade);
      grid.push_back(1 - m * decade);
    }
  }
  std::sort(grid.begin(), grid.end());
  grid.erase(std::unique(grid.begin(), grid.end()), grid.end());
  return grid;
}

}  // namespace

struct PhaseModel::Impl {
  // One compiled piece. The parser knows the variables a run's evaluator
  // knows: R, P, SID, T, X, Y.
  struct Piece {
    double tmin = 0;
    double tmax = 0;
    // Taken from the function's own X when it is 0 or more, else from the phase's composition.
    double x = -1;  // the composition a point phase is evaluated at
    std::unique_ptr<TParser> parser;
    // These point into cells of the parser; the parser is held by unique_ptr, so the addresses
    // stay valid when pieces are moved inside the vector.
    double* t = nullptr;
    double* p = nullptr;
    double* y = nullptr;
    double* x_cell = nullptr;
    double* sid = nullptr;
    // Set when any compiled operation reads the SID cell; seeding then includes the entropy and
    // its derivatives.
    bool reads_sid = false;
    std::string expression;
    bool compiled = false;  // false: the phase does not exist where this piece applies
    bool tried = false;     // compiled when first chosen
  };
  struct Phase {
    std::string name;
    bool point = false;
    double x = -1;
    double xmin = 0;
    double xmax = 1;
    std::vector<Piece> pieces;
    // The piece chosen at the last temperature asked.
    double piece_t = kNaN;
    std::size_t piece = 0;
    // The sample grid and its last row.
    std::vector<double> grid;
    // Built only for solution phases, with the SID value precomputed for each grid composition.
    RowPoints points;  // X and SID at every grid composition
    std::vector<double> row;
    double row_y = kNaN;
    bool row_done = false;
    // One entry per interval between neighbouring grid compositions, n - 1 in all.
    std::vector<double> curvature;  // of the row, per interval
    bool curvature_done = false;
  };

  // 0: y is the temperature and the pressure is run_p; 1: y is the pressure and the temperature is
  // run_t; any other value keeps both from the run and sets only the Y cell.
  int y_item = 0;
  double run_t = 0;
  double run_p = 1;
  std::vector<Phase> phases;

  void AddPhase(const std::string& name, const Tfuncts& functions, bool point, double x);
  static void Compile(Piece& piece);
  Piece& PieceAt(Phase& phase, double t);
  void SetConditions(Piece& piece, double y) const;
};

void PhaseModel::Impl::AddPhase(const std::string& name, const Tfuncts& functions, bool point,
                                double x) {
  Phase phase;
  phase.name = name;
  phase.point = point;
  phase.x = point ? x : -1;
  // The composition window comes from the last piece; the constructor skips phases with no pieces,
  // so back() always exists here.
  const Tfunc& last = functions.Items.back();
  phase.xmin = point ? x : last.Xmin;
  phase.xmax = point ? x : last.Xmax;
  for (const Tfunc& f : functions.Items) {
    Piece piece;
    piece.tmin = f.Tmin;
    piece.tmax = f.Tmax;
    piece.x = f.X >= 0 ? f.X : x;
    piece.expression = f.Expression;
    phase.pieces.push_back(std::move(piece));
  }
  if (point) {
    phase.grid = {x};
  } else {
    for (const double g : FineGrid()) {
      if (g >= phase.xmin && g <= phase.xmax) phase.grid.push_back(g);
    }
    // Adding the window ends makes the grid start and end exactly at xmin and xmax, even when they
    // are not fine-grid values.
    phase.grid.push_back(phase.xmin);
    phase.grid.push_back(phase.xmax);
    std::sort(phase.grid.begin(), phase.grid.end());
    phase.grid.erase(std::unique(phase.grid.begin(), phase.grid.end()), phase.grid.end());
    std::vector<double> sid;
    sid.reserve(phase.grid.size());
    for (const double g : phase.grid) sid.push_back(TPhaseFunctions::IdealMixingEntropy(g));
    phase.points = RowPoints({phase.grid, std::move(sid)});
  }
  // The row has one NaN slot per grid composition until SampleRow fills it.
  phase.row.assign(phase.grid.size(), kNaN);
  phases.push_back(std::move(phase));
}

void PhaseModel::Impl::Compile(Piece& piece) {
  // Set before compiling, so a piece that fails is not tried again and stays absent.
  piece.tried = true;
  piece.parser = std::make_unique<TParser>();
  TParser& parser = *piece.parser;
  piece.t = &parser.T();
  piece.p = &parser.AssignVariable("P", 1);
  piece.y = &parser.Y();
  piece.x_cell = &parser.X();
  // Both default values are replaced before each evaluation: SetConditions sets P, and every
  // evaluation sets SID.
  piece.sid = &parser.AssignVariable("SID", 0.5);
  parser.AssignVariable("R", kGasConstant);
  parser.SetRowVariables({"X", "SID"}, {"T", "P", "Y"});
  // The assembly has compiled every piece already; one that does not compile
  // here leaves the phase absent where it applies.
  try {
    parser.SetExpression(piece.expression);
    piece.compiled = !parser.ParseFailed() && !parser.Compiled().empty();
  } catch (const std::exception&) {
    piece.compiled = false;
  }
  // The scan compares operand addresses with the SID cell.
  for (const Operation& op : parser.Compiled().operations()) {
    if (op.a == piece.sid || op.b == piece.sid) piece.reads_sid = true;
  }
}

PhaseModel::Impl::Piece& PhaseModel::Impl::PieceAt(Phase& phase, double t) {
  if (t == phase.piece_t) return phase.pieces[phase.piece];
  std::size_t chosen = phase.pieces.size();
  // The last piece whose range holds t wins. With [298, 1000] and [1000, 3000], t = 1000 picks the
  // second.
  for (std::size_t i = 0; i < phase.pieces.size(); ++i) {
    if (phase.pieces[i].tmin <= t && t <= phase.pieces[i].tmax) chosen = i;
  }
  // No range holds t: the nearest piece by distance to its range is used, and on a tie the first
  // one.
  if (chosen == phase.pieces.size()) {
    double best = kInfinity;
    for (std::size_t i = 0; i < phase.pieces.size(); ++i) {
      const Piece& p = phase.pieces[i];
      const double distance = t < p.tmin ? p.tmin - t : t - p.tmax;
      if (distance < best) {
        best = distance;
        chosen = i;
      }
    }
    // A NaN distance never compares below best, so nothing is chosen and piece 0 serves.
    if (chosen == phase.pieces.size()) chosen = 0;  // t is NaN
  }
  phase.piece_t = t;
  phase.piece = chosen;
  Piece& piece = phase.pieces[chosen];
  if (!piece.tried) Compile(piece);
  return piece;
}

void PhaseModel::Impl::SetConditions(Piece& piece, double y) const {
  *piece.t = y_item == 0 ? y : run_t;
  *piece.p = y_item == 1 ? y : run_p;
  *piece.y = y;
}

PhaseModel::PhaseModel(const TPhaseFunctions& phases, int y_item, double run_t, double run_p)
    : impl_(std::make_unique<Impl>()) {
  impl_->y_item = y_item;
  impl_->run_t = run_t;
  impl_->run_p = run_p;
  const auto& functions = phases.PhaseFunctionList();
  const auto add = [&](const auto& list, bool point) {
    for (std::size_t i = 0; i < list.Count(); ++i) {
      const std::string& name = list.Name(i);
      const Tfuncts* pieces = functions.Find(name);
      if (pieces == nullptr || pieces->Items.empty()) continue;
      impl_->AddPhase(name, *pieces, point, point ? list.Object(i).X : -1);
    }
  };
  add(phases.SolutionList(), false);
  add(phases.PointPhaseList(), true);
}

PhaseModel::~PhaseModel() = default;

std::size_t PhaseModel::Count() const { return impl_->phases.size(); }
const std::string& PhaseModel::Name(std::size_t phase) const {
  return impl_->phases.at(phase).name;
}
int PhaseModel::Index(std::string_view name) const {
  for (std::size_t i = 0; i < impl_->phases.size(); ++i) {
    if (SameName(impl_->phases[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}
bool PhaseModel::IsPointPhase(std::size_t phase) const { return impl_->phases.at(phase).point; }
double PhaseModel::PointX(std::size_t phase) const { return impl_->phases.at(phase).x; }
double PhaseModel::Xmin(std::size_t phase) const { return impl_->phases.at(phase).xmin; }
double PhaseModel::Xmax(std::size_t phase) const { return impl_->phases.at(phase).xmax; }

double PhaseModel::Temperature(double y) const { return impl_->y_item == 0 ? y : impl_->run_t; }

GibbsPoint PhaseModel::Evaluate(std::size_t phase_index, double x, double y) {
  Impl::Phase& phase = impl_->phases[phase_index];
  Impl::Piece& piece = impl_->PieceAt(phase, Temperature(y));
  if (!piece.compiled) return GibbsPoint{};
  impl_->SetConditions(piece, y);
  GibbsPoint result;
  try {
    // A point phase ignores the x argument and is evaluated at its piece's composition with no
    // seeds. Only g is set, and ok holds just when g is finite.
    if (phase.point) {
      *piece.x_cell = piece.x;
      *piece.sid = TPhaseFunctions::IdealMixingEntropy(piece.x);
      const ValueAndDerivatives d = piece.parser->Derivatives(std::span<const DerivativeSeed>());
      result.g = static_cast<double>(d.value);
      result.ok = std::isfinite(result.g);
      return result;
    }
    // The window test also rejects a NaN x.
    if (!(x >= phase.xmin && x <= phase.xmax)) return result;
    ValueAndDerivatives d;
    // SID is seeded with its value and its x derivatives, -R ln(x/(1-x)) and -R/(x(1-x)), in long
    // double. At x = 0 these become +inf and -inf, which the end handling below absorbs.
    if (piece.reads_sid) {
      const double s = TPhaseFunctions::IdealMixingEntropy(x);
      const long double lx = x;
      const long double s1 = -kGasConstant * std::log(lx / (1 - lx));
      const long double s2 = -kGasConstant / (lx * (1 - lx));
      const DerivativeSeed seeds[] = {{piece.x_cell, x, 1, 0}, {piece.sid, s, s1, s2}};
      d = piece.parser->Derivatives(seeds);
    } else {
      const DerivativeSeed seeds[] = {{piece.x_cell, x, 1, 0}};
      d = piece.parser->Derivatives(seeds);
    }
    result.g = static_cast<double>(d.value);
    result.dg = static_cast<double>(d.first);
    result.d2g = static_cast<double>(d.second);
  } catch (const std::exception&) {
    return GibbsPoint{};
  }
  if (!std::isfinite(result.g)) return GibbsPoint{};
  // At a pure end an infinite slope from the entropy is expected. A non-finite dg becomes -inf at
  // x = 0 or +inf at x = 1, and a non-finite d2g becomes +inf. At any inner x, non-finite
  // derivatives make the point absent.
  if (x == 0 || x == 1) {
    if (!std::isfinite(result.dg)) result.dg = x == 0 ? -kInfinity : kInfinity;
    if (!std::isfinite(result.d2g)) result.d2g = kInfinity;
  } else if (!std::isfinite(result.dg) || !std::isfinite(result.d2g)) {
    return GibbsPoint{};
  }
  result.ok = true;
  return result;
}

GibbsPoint PhaseModel::Value(std::size_t phase_index, double x, double y) {
  Impl::Phase& phase = impl_->phases[phase_index];
  // A point phase goes through Evaluate, with its composition check skipped.
  if (phase.point) return Evaluate(phase_index, x, y);
  if (!(x >= phase.xmin && x <= phase.xmax)) return GibbsPoint{};
  Impl::Piece& piece = impl_->PieceAt(phase, Temperature(y));
  if (!piece.compiled) return GibbsPoint{};
  impl_->SetConditions(piece, y);
  GibbsPoint result;
  try {
    // Seeded as by Evaluate (the evaluator keeps one plan per set of seeded
    // cells), without the entropy's derivatives.
    ValueAndDerivatives d;
    if (piece.reads_sid) {
      const DerivativeSeed seeds[] = {{piece.x_cell, x, 1, 0},
                                      {piece.sid, TPhaseFunctions::IdealMixingEntropy(x), 0, 0}};
      d = piece.parser->Derivatives(seeds);
    } else {
      const DerivativeSeed seeds[] = {{piece.x_cell, x, 1, 0}};
      d = piece.parser->Derivatives(seeds);
    }
    result.g = static_cast<double>(d.value);
  } catch (const std::exception&) {
    return GibbsPoint{};
  }
  result.ok = std::isfinite(result.g);
  return result;
}

std::span<const double> PhaseModel::SampleGrid(std::size_t phase) const {
  return impl_->phases.at(phase).grid;
}

std::span<const double> PhaseModel::SampleRow(std::size_t phase_index, double y) {
  Impl::Phase& phase = impl_->phases.at(phase_index);
  // The exact y is compared, so a y that differs in the last bit computes a new row.
  if (phase.row_done && phase.row_y == y) return phase.row;
  phase.row_done = true;
  phase.row_y = y;
  // A new row makes the cached curvature stale.
  phase.curvature_done = false;
  if (phase.point) {
    const GibbsPoint p = Evaluate(phase_index, phase.x, y);
    phase.row[0] = p.ok ? p.g : kNaN;
    return phase.row;
  }
  Impl::Piece& piece = impl_->PieceAt(phase, Temperature(y));
  if (!piece.compiled) {
    std::fill(phase.row.begin(), phase.row.end(), kNaN);
    return phase.row;
  }
  impl_->SetConditions(piece, y);
  RowEvaluator& rows = piece.parser->Rows();
  // The whole row is evaluated at once. Non-finite values are stored as NaN, so NaN is the single
  // marker of an absent sample.
  if (rows.EvaluateRow(phase.points, phase.row)) {
    for (double& g : phase.row) {
      if (!std::isfinite(g)) g = kNaN;
    }
    return phase.row;
  }
  // Some composition faults: one at a time, the faulting ones absent.
  const std::span<const double> sid = phase.points.Values(1);
  // Point by point, the row is begun again after each fault before the next composition.
  rows.BeginRow();
  for (std::size_t k = 0; k < phase.grid.size(); ++k) {
    *piece.x_cell = phase.grid[k];
    *piece.sid = sid[k];
    try {
      const double g = rows.EvaluatePoint();
      phase.row[k] = std::isfinite(g) ? g : kNaN;
    } catch (const std::exception&) {
      phase.row[k] = kNaN;
      rows.BeginRow();
    }
  }
  return phase.row;
}

std::span<const double> PhaseModel::SampleCurvature(std::size_t phase_index, double y) {
  // Called first so that a new y resets curvature_done before the cache test.
  const std::span<const double> row = SampleRow(phase_index, y);
  Impl::Phase& phase = impl_->phases[phase_index];
  if (phase.point) return {};
  if (phase.curvature_done) return phase.curvature;
  const std::vector<double>& grid = phase.grid;
  const std::size_t n = grid.size();
  // Second divided differences at k (of k - 1, k, k + 1).
  std::vector<double>& c = phase.curvature;
  // The end entries c[0] and c[n-1] keep 0, since they have no neighbour on one side.
  c.assign(n, 0.0);
  for (std::size_t k = 1; k + 1 < n; ++k) {
    const double a = row[k - 1], b = row[k], d = row[k + 1];
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(d)) {
      // A missing neighbour gives an infinite bound, so the intervals next to it are never passed
      // over as clear of the line.
      c[k] = kInfinity;
      continue;
    }
    const double left = (b - a) / (grid[k] - grid[k - 1]);
    const double right = (d - b) / (grid[k + 1] - grid[k]);
    c[k] = (right - left) / (grid[k + 1] - grid[k - 1]);
  }
  // Per interval k: the larger of the two around it, times 4.
  for (std::size_t k = 0; k + 1 < n; ++k) c[k] = 4 * std::max({c[k], c[k + 1], 0.0});
  // Shrinking leaves exactly one entry per interval.
  if (n > 0) c.resize(n - 1);
  phase.curvature_done = true;
  return phase.curvature;
}

}  // namespace binodal
