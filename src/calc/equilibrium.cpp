#include "calc/equilibrium.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

namespace binodal {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// Compositions are solved in u = ln(x / (1 - x)). Below -700 x would leave the
// double range; above 36 it would round to 1.
constexpr double kUMin = -700;
constexpr double kUMax = 36;
// A start at a grid end (x = 0 or 1 exactly) starts here, x about 2e-9.
constexpr double kUStart = 20;
// One Newton step changes a composition's u by at most this much.
constexpr double kMaxUStep = 10;
constexpr int kMaxIterations = 100;
// Newton is given up when kStallIterations steps reduce the squared residuals
// by less than kStallFactor.
constexpr int kStallIterations = 12;
constexpr double kStallFactor = 1e-2;
constexpr int kMaxHalvings = 30;

double XOfU(double u) {
  if (u < 0) {
    const double e = std::exp(u);
    return e / (1 + e);
  }
  return 1 / (1 + std::exp(-u));
}

double UOfX(double x) {
  if (!(x > 0)) return -kInfinity;
  if (!(x < 1)) return kInfinity;
  return std::log(x / (1 - x));
}

// The bounds of u inside the window of a solution phase.
std::pair<double, double> UBounds(PhaseModel& model, std::size_t phase) {
  double lo = kUMin;
  double hi = kUMax;
  const double xmin = model.Xmin(phase);
  const double xmax = model.Xmax(phase);
  if (xmin > 0) lo = std::max(lo, UOfX(xmin));
  if (xmax < 1) hi = std::min(hi, UOfX(xmax));
  // u just inside the window, so that rounding keeps x inside.
  lo += 1e-12 * std::max(1.0, std::fabs(lo));
  hi -= 1e-12 * std::max(1.0, std::fabs(hi));
  return {lo, hi};
}

double StartU(double x) { return std::clamp(UOfX(x), -kUStart, kUStart); }

// Whether a change du of u at x is within the tolerance: relative to
// min(x, 1 - x), or within a few units of the last place of x (which near
// x = 1 is far more than the tolerance relative to 1 - x).
bool CompositionSettled(double x, double du) {
  const double dx = std::fabs(du) * x * (1 - x);
  return dx <= kCompositionTolerance * std::min(x, 1 - x) + 4 * kEpsilon * x;
}

// Solves the n x n system a z = b in place (partial pivoting); false when
// singular or not finite.
template <std::size_t N>
bool SolveLinear(std::array<std::array<double, N>, N>& a, std::array<double, N>& b, std::size_t n) {
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r < n; ++r) {
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    }
    if (!(std::fabs(a[pivot][c]) > 0) || !std::isfinite(a[pivot][c])) return false;
    std::swap(a[c], a[pivot]);
    std::swap(b[c], b[pivot]);
    for (std::size_t r = c + 1; r < n; ++r) {
      const double f = a[r][c] / a[c][c];
      if (f == 0) continue;
      for (std::size_t k = c; k < n; ++k) a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  }
  for (std::size_t c = n; c-- > 0;) {
    double s = b[c];
    for (std::size_t k = c + 1; k < n; ++k) s -= a[c][k] * b[k];
    b[c] = s / a[c][c];
    if (!std::isfinite(b[c])) return false;
  }
  return true;
}

// Up to three phases on one tangent line g0 + s x, optionally at an unknown
// y. Unknowns: u of every solution phase, g0, s, and y when it is solved.
// Equations: for a solution phase g'(x) = s and g - x g' = g0; for a point
// phase G = g0 + s x_p. Both counts are (solution phases) + 2 (+ 1 with y).
class TangentSystem {
 public:
  static constexpr std::size_t kMax = 6;
  using Vector = std::array<double, kMax>;
  using Matrix = std::array<Vector, kMax>;

  TangentSystem(PhaseModel& model, std::span<const std::size_t> phases, bool solve_y, double y_low,
                double y_high)
      : model_(model), solve_y_(solve_y), y_low_(y_low), y_high_(y_high) {
    for (const std::size_t p : phases) {
      Member m;
      m.phase = p;
      m.point = model.IsPointPhase(p);
      if (m.point) {
        m.x = model.PointX(p);
      } else {
        m.unknown = solutions_++;
        std::tie(m.u_lo, m.u_hi) = UBounds(model, p);
      }
      members_.push_back(m);
    }
    n_ = solutions_ + 2 + (solve_y ? 1 : 0);
    // Two members of one solution phase (the ends of its gap): every x1 = x2
    // solves the equations as well, so the residuals are deflated by
    // M = 1 + 1 / (u2 - u1)^2, which keeps Newton off that line.
    for (std::size_t i = 0; i < members_.size() && !deflated_; ++i) {
      for (std::size_t j = i + 1; j < members_.size() && !deflated_; ++j) {
        if (!members_[i].point && members_[i].phase == members_[j].phase) {
          deflated_ = true;
          deflate_low_ = members_[i].unknown;
          deflate_high_ = members_[j].unknown;
        }
      }
    }
  }

  [[nodiscard]] std::size_t size() const { return n_; }

  // Sets the start: compositions (of every member), y, and the line from the
  // chord of the first and last member.
  // Solution members that start at one composition (where the equations are
  // singular) are moved apart, the earlier one down unless `flip`.
  bool Start(std::span<const double> x, double y, Vector& z, bool flip = false) {
    z.fill(0);
    for (std::size_t i = 0; i < members_.size(); ++i) {
      const Member& m = members_[i];
      if (m.point) continue;
      z[m.unknown] = std::clamp(StartU(x[i]), m.u_lo, m.u_hi);
    }
    for (std::size_t i = 0; i < members_.size(); ++i) {
      for (std::size_t j = i + 1; j < members_.size(); ++j) {
        const Member& a = members_[i];
        const Member& b = members_[j];
        if (a.point || b.point || std::fabs(z[a.unknown] - z[b.unknown]) > 0.1) continue;
        const double apart = flip ? 0.5 : -0.5;
        z[a.unknown] = std::clamp(z[a.unknown] + apart, a.u_lo, a.u_hi);
        z[b.unknown] = std::clamp(z[b.unknown] - apart, b.u_lo, b.u_hi);
      }
    }
    if (solve_y_) z[n_ - 1] = std::clamp(y, y_low_, y_high_);
    y_ = solve_y_ ? z[n_ - 1] : y;
    // The line: the chord of the first and last member, or one member's tangent.
    std::array<Point, 3> points{};
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (!EvaluateMember(i, z, y_, points[i], false)) return false;
    }
    const Point& first = points.front();
    const Point& last = points[members_.size() - 1];
    double s = 0;
    if (std::fabs(last.x - first.x) > 1e-9) {
      s = (last.g - first.g) / (last.x - first.x);
    } else {
      s = first.point ? last.dg : first.dg;
    }
    z[solutions_] = first.g - s * first.x;
    z[solutions_ + 1] = s;
    return true;
  }

  // Newton with a line search on the sum of squared residuals. True when the
  // last full step was within the tolerances.
  bool Solve(Vector& z) {
    Vector r{};
    Matrix jacobian{};
    if (!Residuals(z, r, &jacobian)) return false;
    double merit = Merit(r);
    double merit_before = merit;  // kStallIterations ago
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
      // Newton that creeps (towards a singular point) is given up.
      if (iteration > 0 && iteration % kStallIterations == 0) {
        if (merit > kStallFactor * merit_before) return false;
        merit_before = merit;
      }
      Vector step{};
      for (std::size_t i = 0; i < n_; ++i) step[i] = -r[i];
      Matrix a = jacobian;
      if (!SolveLinear<kMax>(a, step, n_)) return false;
      // Limit the step of u and of y.
      double scale = 1;
      for (const Member& m : members_) {
        if (m.point) continue;
        const double du = std::fabs(step[m.unknown]);
        if (du > kMaxUStep) scale = std::min(scale, kMaxUStep / du);
      }
      if (solve_y_) {
        const double limit = std::max(y_high_ - y_low_, 1e-6 * std::max(1.0, std::fabs(y_)));
        const double dy = std::fabs(step[n_ - 1]);
        if (dy > limit) scale = std::min(scale, limit / dy);
      }
      const bool small = scale == 1 && Settled(z, step);
      double lambda = scale;
      bool accepted = false;
      Vector trial{};
      Vector trial_r{};
      Matrix trial_j{};
      for (int h = 0; h <= kMaxHalvings; ++h, lambda *= 0.5) {
        for (std::size_t i = 0; i < n_; ++i) trial[i] = z[i] + lambda * step[i];
        Clamp(trial);
        if (!Residuals(trial, trial_r, &trial_j)) continue;
        const double trial_merit = Merit(trial_r);
        if (trial_merit < merit || (small && trial_merit <= merit * 4 + 1e-20)) {
          accepted = true;
          break;
        }
      }
      if (!accepted) return small;
      z = trial;
      r = trial_r;
      jacobian = trial_j;
      merit = Merit(r);
      if (small) return true;
    }
    return false;
  }

  // The composition of member i at z.
  [[nodiscard]] double X(std::size_t i, const Vector& z) const {
    const Member& m = members_[i];
    return m.point ? m.x : XOfU(z[m.unknown]);
  }
  [[nodiscard]] double Y(const Vector& z) const { return solve_y_ ? z[n_ - 1] : y_; }
  [[nodiscard]] double G0(const Vector& z) const { return z[solutions_]; }
  [[nodiscard]] double Slope(const Vector& z) const { return z[solutions_ + 1]; }

 private:
  struct Member {
    std::size_t phase = 0;
    bool point = false;
    double x = 0;  // of a point phase
    std::size_t unknown = 0;
    double u_lo = kUMin;
    double u_hi = kUMax;
  };
  struct Point {
    bool point = false;
    double x = 0;
    double g = 0;
    double dg = 0;
    double d2g = 0;
  };

  bool EvaluateMember(std::size_t i, const Vector& z, double y, Point& p, bool values_only) {
    const Member& m = members_[i];
    p.point = m.point;
    p.x = m.point ? m.x : XOfU(z[m.unknown]);
    const GibbsPoint g =
        values_only ? model_.Value(m.phase, p.x, y) : model_.Evaluate(m.phase, p.x, y);
    if (!g.ok) return false;
    p.g = g.g;
    p.dg = g.dg;
    p.d2g = g.d2g;
    return true;
  }

  // The residuals of member equations at (z, y) into r from row `row` on.
  void MemberResiduals(std::span<const Point> points, const Vector& z, Vector& r) const {
    const double g0 = z[solutions_];
    const double s = z[solutions_ + 1];
    std::size_t row = 0;
    for (std::size_t i = 0; i < members_.size(); ++i) {
      const Point& p = points[i];
      if (p.point) {
        r[row++] = p.g - g0 - s * p.x;
      } else {
        r[row++] = p.dg - s;
        r[row++] = p.g - p.x * p.dg - g0;
      }
    }
  }

  bool Residuals(const Vector& z, Vector& r, Matrix* jacobian) {
    const double y = solve_y_ ? z[n_ - 1] : y_;
    std::array<Point, 3> points{};
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (!EvaluateMember(i, z, y, points[i], false)) return false;
    }
    r.fill(0);
    MemberResiduals(std::span<const Point>(points.data(), members_.size()), z, r);
    for (std::size_t i = 0; i < n_; ++i) {
      if (!std::isfinite(r[i])) return false;
    }
    if (jacobian == nullptr) {
      if (deflated_) {
        const double d = z[deflate_high_] - z[deflate_low_];
        if (!(std::fabs(d) > 1e-12)) return false;
        for (std::size_t k = 0; k < n_; ++k) r[k] *= 1 + 1 / (d * d);
      }
      return true;
    }
    Matrix& j = *jacobian;
    for (Vector& row : j) row.fill(0);
    const std::size_t g0 = solutions_;
    const std::size_t s = solutions_ + 1;
    std::size_t row = 0;
    for (std::size_t i = 0; i < members_.size(); ++i) {
      const Point& p = points[i];
      const Member& m = members_[i];
      if (p.point) {
        j[row][g0] = -1;
        j[row][s] = -p.x;
        ++row;
        continue;
      }
      const double dxdu = p.x * (1 - p.x);
      j[row][m.unknown] = p.d2g * dxdu;
      j[row][s] = -1;
      ++row;
      j[row][m.unknown] = -p.x * p.d2g * dxdu;
      j[row][g0] = -1;
      ++row;
    }
    if (solve_y_) {
      // dr/dy by central differences of the residuals at fixed u, g0, s.
      const double h = 1e-5 * std::max(1.0, std::fabs(y));
      std::array<Point, 3> up{}, down{};
      for (std::size_t i = 0; i < members_.size(); ++i) {
        if (!EvaluateMember(i, z, y + h, up[i], false)) return false;
        if (!EvaluateMember(i, z, y - h, down[i], false)) return false;
      }
      Vector r_up{}, r_down{};
      MemberResiduals(std::span<const Point>(up.data(), members_.size()), z, r_up);
      MemberResiduals(std::span<const Point>(down.data(), members_.size()), z, r_down);
      for (std::size_t k = 0; k < n_; ++k) j[k][n_ - 1] = (r_up[k] - r_down[k]) / (2 * h);
    }
    if (deflated_) {
      const double d = z[deflate_high_] - z[deflate_low_];
      if (!(std::fabs(d) > 1e-12)) return false;
      const double m = 1 + 1 / (d * d);
      const double dm = 2 / (d * d * d);  // dM/du_low; dM/du_high = -dm
      for (std::size_t k = 0; k < n_; ++k) {
        for (std::size_t c = 0; c < n_; ++c) j[k][c] *= m;
        j[k][deflate_low_] += r[k] * dm;
        j[k][deflate_high_] -= r[k] * dm;
        r[k] *= m;
      }
    }
    return true;
  }

  static double Merit(const Vector& r) {
    double sum = 0;
    for (const double v : r) sum += v * v;
    return sum;
  }

  void Clamp(Vector& z) const {
    for (const Member& m : members_) {
      if (!m.point) z[m.unknown] = std::clamp(z[m.unknown], m.u_lo, m.u_hi);
    }
    if (solve_y_) z[n_ - 1] = std::clamp(z[n_ - 1], y_low_, y_high_);
  }

  [[nodiscard]] bool Settled(const Vector& z, const Vector& step) const {
    for (const Member& m : members_) {
      if (m.point) continue;
      if (!CompositionSettled(XOfU(z[m.unknown]), step[m.unknown])) return false;
    }
    if (solve_y_) {
      const double y = z[n_ - 1];
      if (std::fabs(step[n_ - 1]) > 1e-11 * std::max(1.0, std::fabs(y))) return false;
    }
    return true;
  }

  PhaseModel& model_;
  bool solve_y_;
  double y_low_;
  double y_high_;
  double y_ = 0;
  std::vector<Member> members_;
  std::size_t solutions_ = 0;
  std::size_t n_ = 0;
  bool deflated_ = false;
  std::size_t deflate_low_ = 0;
  std::size_t deflate_high_ = 0;
};

// A sampled point of a phase.
struct Sample {
  double x;
  double g;
  std::size_t phase;
  // In the phase's sample grid: k for its k-th composition, k + 0.5 for a
  // point added between k and k + 1.
  double position;
};

// The samples of `phases` at y (SampleRow), those where a phase does not
// exist left out, sorted by x.
std::vector<Sample> SamplePhases(PhaseModel& model, std::span<const std::size_t> phases, double y) {
  std::vector<Sample> samples;
  for (const std::size_t p : phases) {
    const std::span<const double> grid = model.SampleGrid(p);
    const std::span<const double> row = model.SampleRow(p, y);
    for (std::size_t k = 0; k < grid.size(); ++k) {
      if (std::isfinite(row[k])) samples.push_back({grid[k], row[k], p, static_cast<double>(k)});
    }
  }
  std::sort(samples.begin(), samples.end(),
            [](const Sample& a, const Sample& b) { return a.x != b.x ? a.x < b.x : a.g < b.g; });
  return samples;
}

// The lower convex hull of samples sorted by x (one point per x, the lowest).
std::vector<Sample> LowerHull(const std::vector<Sample>& samples) {
  std::vector<Sample> hull;
  for (const Sample& s : samples) {
    if (!hull.empty() && hull.back().x == s.x) continue;  // the lower one came first
    while (hull.size() >= 2) {
      const Sample& a = hull[hull.size() - 2];
      const Sample& b = hull.back();
      // b lies above the line from a to s: not on the lower hull. Points on
      // the line within the rounding of G stay, so that rounding makes no gap
      // between neighbouring samples of one phase.
      const double line = a.g + (s.g - a.g) * (b.x - a.x) / (s.x - a.x);
      const double noise =
          1e-12 * std::max({std::fabs(a.g), std::fabs(b.g), std::fabs(s.g)}) + 1e-9;
      if (b.g > line + noise) {
        hull.pop_back();
      } else {
        break;
      }
    }
    hull.push_back(s);
  }
  return hull;
}

// Whether a hull edge from p to q joins two phases (or two samples of one
// phase that are not neighbours: a gap).
bool TieLine(const Sample& p, const Sample& q) {
  return p.phase != q.phase || std::fabs(q.position - p.position) > 1;
}

// Start values for the tangent of a and b at y from the lower hull of their
// samples: the edge that joins them nearest to (x1, x2). False when none does.
bool HullStart(PhaseModel& model, std::size_t a, std::size_t b, double y, double& x1, double& x2) {
  const std::size_t both[] = {a, b};
  const std::span<const std::size_t> phases(both, a == b ? 1 : 2);
  const std::vector<Sample> hull = LowerHull(SamplePhases(model, phases, y));
  double best = kInfinity;
  bool found = false;
  for (std::size_t k = 1; k < hull.size(); ++k) {
    const Sample& p = hull[k - 1];
    const Sample& q = hull[k];
    if (!TieLine(p, q)) continue;
    double xa = 0, xb = 0;
    if (a == b) {
      xa = p.x;
      xb = q.x;
    } else if (p.phase == a && q.phase == b) {
      xa = p.x;
      xb = q.x;
    } else if (p.phase == b && q.phase == a) {
      xa = q.x;
      xb = p.x;
    } else {
      continue;
    }
    const double distance = std::fabs(xa - x1) + std::fabs(xb - x2);
    if (distance < best) {
      best = distance;
      found = true;
      x1 = xa;
      x2 = xb;
    }
  }
  return found;
}

}  // namespace

TwoPhaseState SolveTwoPhase(PhaseModel& model, std::size_t a, std::size_t b, double y, double x1,
                            double x2) {
  TwoPhaseState failed{false, x1, x2, 0, 0};
  if (a >= model.Count() || b >= model.Count() || !std::isfinite(y)) return failed;
  const bool gap = a == b;
  if (gap && x1 > x2) std::swap(x1, x2);
  if (model.IsPointPhase(a) && model.IsPointPhase(b)) {
    const GibbsPoint ga = model.Value(a, 0, y);
    const GibbsPoint gb = model.Value(b, 0, y);
    const double xa = model.PointX(a);
    const double xb = model.PointX(b);
    if (!ga.ok || !gb.ok || xa == xb) return failed;
    const double slope = (gb.g - ga.g) / (xb - xa);
    return {true, xa, xb, ga.g - slope * xa, slope};
  }
  const std::size_t phases[] = {a, b};
  TangentSystem system(model, phases, false, y, y);
  TangentSystem::Vector z{};
  const double start[] = {x1, x2};
  // Phases that start at one composition may need to be moved apart either way.
  bool solved = system.Start(start, y, z) && system.Solve(z);
  if (!solved && !gap && std::fabs(StartU(x1) - StartU(x2)) <= 0.1) {
    solved = system.Start(start, y, z, true) && system.Solve(z);
  }
  if (!solved || (gap && std::fabs(system.X(0, z) - system.X(1, z)) < 1e-6)) {
    // From the lower convex hull of the two phases' samples.
    double h1 = x1, h2 = x2;
    if (!HullStart(model, a, b, y, h1, h2)) return failed;
    const double hull_start[] = {h1, h2};
    solved = system.Start(hull_start, y, z) && system.Solve(z);
    if (!solved) return failed;
  }
  TwoPhaseState result{true, system.X(0, z), system.X(1, z), system.G0(z), system.Slope(z)};
  if (gap) {
    // Not the trivial solution x1 = x2 of one phase.
    if (!(std::fabs(result.x2 - result.x1) > 1e-7)) return failed;
    if (result.x1 > result.x2) std::swap(result.x1, result.x2);
  }
  return result;
}

namespace {

// A root of f in [lo, hi] where f changes sign, by Brent's method, to within
// `tolerance` in y; nullopt when f fails somewhere or does not change sign.
template <typename F>
std::optional<double> BrentRoot(F f, double lo, double hi, double tolerance) {
  std::optional<double> flo = f(lo);
  std::optional<double> fhi = f(hi);
  if (!flo || !fhi) return std::nullopt;
  if (*flo == 0) return lo;
  if (*fhi == 0) return hi;
  if ((*flo < 0) == (*fhi < 0)) return std::nullopt;
  double a = lo, b = hi, fa = *flo, fb = *fhi;
  double c = a, fc = fa, d = b - a, e = d;
  for (int iteration = 0; iteration < 200; ++iteration) {
    if ((fb < 0) == (fc < 0)) {
      c = a;
      fc = fa;
      d = e = b - a;
    }
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const double tol = 2 * kEpsilon * std::fabs(b) + 0.5 * tolerance;
    const double m = 0.5 * (c - b);
    if (std::fabs(m) <= tol || fb == 0) return b;
    if (std::fabs(e) >= tol && std::fabs(fa) > std::fabs(fb)) {
      // Inverse quadratic interpolation, or the secant.
      double p = 0, q = 0;
      const double s = fb / fa;
      if (a == c) {
        p = 2 * m * s;
        q = 1 - s;
      } else {
        const double qa = fa / fc;
        const double r = fb / fc;
        p = s * (2 * m * qa * (qa - r) - (b - a) * (r - 1));
        q = (qa - 1) * (r - 1) * (s - 1);
      }
      if (p > 0) {
        q = -q;
      } else {
        p = -p;
      }
      if (2 * p < std::min(3 * m * q - std::fabs(tol * q), std::fabs(e * q))) {
        e = d;
        d = p / q;
      } else {
        d = m;
        e = m;
      }
    } else {
      d = m;
      e = m;
    }
    a = b;
    fa = fb;
    b += std::fabs(d) > tol ? d : (m > 0 ? tol : -tol);
    const std::optional<double> fnew = f(b);
    if (!fnew) return std::nullopt;
    fb = *fnew;
  }
  return std::nullopt;
}

// The composition near x_start where phase p touches a line of slope s
// (g'(x) = s, a minimum of g - s x), by Newton in u with bisection where the
// bracket is known. nullopt when none is found.
std::optional<double> TouchingPoint(PhaseModel& model, std::size_t p, double y, double s,
                                    double x_start) {
  const auto [u_lo, u_hi] = UBounds(model, p);
  double u = std::clamp(StartU(x_start), u_lo, u_hi);
  double lo = u_lo, hi = u_hi;  // g' - s < 0 at lo, > 0 at hi, where g is convex
  for (int iteration = 0; iteration < 100; ++iteration) {
    const double x = XOfU(u);
    const GibbsPoint g = model.Evaluate(p, x, y);
    if (!g.ok) return std::nullopt;
    const double f = g.dg - s;
    const double df = g.d2g * x * (1 - x);
    if (f < 0) {
      lo = std::max(lo, u);
    } else {
      hi = std::min(hi, u);
    }
    double step = df > 0 ? -f / df : (f < 0 ? kMaxUStep : -kMaxUStep);
    step = std::clamp(step, -kMaxUStep, kMaxUStep);
    double next = u + step;
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    if (CompositionSettled(x, next - u) && df > 0) return XOfU(next);
    if (!(hi > lo)) return std::nullopt;
    u = next;
  }
  return std::nullopt;
}

}  // namespace

ThreePhaseState SolveThreePhase(PhaseModel& model, std::size_t a, std::size_t b, std::size_t c,
                                double y_low, double y_high, const double (&x)[3]) {
  if (y_low > y_high) std::swap(y_low, y_high);
  ThreePhaseState failed{false, y_low, {x[0], x[1], x[2]}, 0, 0};
  const std::size_t n = model.Count();
  if (a >= n || b >= n || c >= n || !std::isfinite(y_low) || !std::isfinite(y_high)) {
    return failed;
  }
  const std::size_t phases[] = {a, b, c};
  TangentSystem system(model, phases, true, y_low, y_high);
  TangentSystem::Vector z{};
  const auto result = [&](const TangentSystem::Vector& v) {
    ThreePhaseState state{true,
                          system.Y(v),
                          {system.X(0, v), system.X(1, v), system.X(2, v)},
                          system.G0(v),
                          system.Slope(v)};
    return state;
  };
  // The two ends of one phase's gap in the order of their start values.
  const auto ordered = [&](ThreePhaseState s) {
    if (a == c && (s.x[0] > s.x[2]) != (x[0] > x[2])) std::swap(s.x[0], s.x[2]);
    return s;
  };
  const auto distinct = [](const ThreePhaseState& s) {
    return std::fabs(s.x[0] - s.x[1]) > 1e-7 && std::fabs(s.x[1] - s.x[2]) > 1e-7 &&
           std::fabs(s.x[0] - s.x[2]) > 1e-7;
  };
  if (system.Start(x, 0.5 * (y_low + y_high), z) && system.Solve(z)) {
    const ThreePhaseState state = ordered(result(z));
    if (distinct(state)) return state;
  }

  // Bisection on y: the distance of b from the common tangent of a and c
  // changes sign at the invariant.
  double xa = x[0], xc = x[2], xb = x[1];
  const auto distance = [&](double y) -> std::optional<double> {
    TwoPhaseState ac = SolveTwoPhase(model, a, c, y, xa, xc);
    if (!ac.converged) ac = SolveTwoPhase(model, a, c, y, x[0], x[2]);
    if (!ac.converged) return std::nullopt;
    xa = ac.x1;
    xc = ac.x2;
    double touch = model.PointX(b);
    if (!model.IsPointPhase(b)) {
      const std::optional<double> t = TouchingPoint(model, b, y, ac.slope, xb);
      if (!t) return std::nullopt;
      touch = *t;
      xb = touch;
    }
    const GibbsPoint g = model.Value(b, touch, y);
    if (!g.ok) return std::nullopt;
    return g.g - (ac.g0 + ac.slope * touch);
  };
  const double tolerance = 1e-11 * std::max(1.0, std::fabs(y_high));
  const std::optional<double> y = BrentRoot(distance, y_low, y_high, tolerance);
  if (!y || !distance(*y)) return failed;
  // Polish at the root, which also gives the exact line through all three.
  const double start[] = {xa, xb, xc};
  const double margin = 1e-6 * std::max(1.0, std::fabs(*y));
  TangentSystem polish(model, phases, true, std::max(y_low, *y - margin),
                       std::min(y_high, *y + margin));
  if (polish.Start(start, *y, z) && polish.Solve(z)) {
    ThreePhaseState state{true,
                          polish.Y(z),
                          {polish.X(0, z), polish.X(1, z), polish.X(2, z)},
                          polish.G0(z),
                          polish.Slope(z)};
    if (distinct(state)) return ordered(state);
  }
  // The root as bisection left it: y within the tolerance, the tangent of a
  // and c there, b where it touches.
  const TwoPhaseState ac = SolveTwoPhase(model, a, c, *y, xa, xc);
  if (!ac.converged) return failed;
  const double x_b = model.IsPointPhase(b) ? model.PointX(b) : xb;
  const ThreePhaseState state{true, *y, {ac.x1, x_b, ac.x2}, ac.g0, ac.slope};
  return distinct(state) ? ordered(state) : failed;
}

std::optional<double> SolveEqualEnergy(PhaseModel& model, std::size_t a, std::size_t b, double x,
                                       double y_low, double y_high) {
  const std::size_t n = model.Count();
  if (a >= n || b >= n || !std::isfinite(y_low) || !std::isfinite(y_high)) return std::nullopt;
  if (y_low > y_high) std::swap(y_low, y_high);
  // One composition for both: a point phase's own.
  if (model.IsPointPhase(a)) x = model.PointX(a);
  if (model.IsPointPhase(b)) x = model.PointX(b);
  const double xa = x;
  const double xb = x;
  const auto difference = [&](double y) -> std::optional<double> {
    const GibbsPoint ga = model.Value(a, xa, y);
    const GibbsPoint gb = model.Value(b, xb, y);
    if (!ga.ok || !gb.ok) return std::nullopt;
    return ga.g - gb.g;
  };
  return BrentRoot(difference, y_low, y_high, 1e-11 * std::max(1.0, std::fabs(y_high)));
}

namespace {

// The stationary point near x_start of D = g_a - g_b (D'(x) = 0) at y, by
// Newton in u; nullopt when none is found.
std::optional<double> StationaryDifference(PhaseModel& model, std::size_t a, std::size_t b,
                                           double y, double x_start) {
  const auto [lo_a, hi_a] = UBounds(model, a);
  const auto [lo_b, hi_b] = UBounds(model, b);
  const double u_lo = std::max(lo_a, lo_b);
  const double u_hi = std::min(hi_a, hi_b);
  double u = std::clamp(StartU(x_start), u_lo, u_hi);
  for (int iteration = 0; iteration < 100; ++iteration) {
    const double x = XOfU(u);
    const GibbsPoint ga = model.Evaluate(a, x, y);
    const GibbsPoint gb = model.Evaluate(b, x, y);
    if (!ga.ok || !gb.ok) return std::nullopt;
    const double f = ga.dg - gb.dg;
    const double df = (ga.d2g - gb.d2g) * x * (1 - x);
    if (!(std::fabs(df) > 0)) return std::nullopt;
    const double step = std::clamp(-f / df, -1.0, 1.0);
    const double next = std::clamp(u + step, u_lo, u_hi);
    if (CompositionSettled(x, next - u)) return XOfU(next);
    u = next;
  }
  return std::nullopt;
}

// g'' of phase a at x and y; nullopt where it does not exist.
std::optional<double> Curvature(PhaseModel& model, std::size_t a, double x, double y) {
  const GibbsPoint g = model.Evaluate(a, x, y);
  if (!g.ok) return std::nullopt;
  return g.d2g;
}

// The minimum of g'' of phase a near x_start at y (d3G = 0, by differences of
// d2G), by Newton with the step kept inside (0, 1); nullopt when none is found.
std::optional<double> CurvatureMinimum(PhaseModel& model, std::size_t a, double y, double x_start) {
  double x = std::clamp(x_start, 1e-6, 1 - 1e-6);
  for (int iteration = 0; iteration < 100; ++iteration) {
    const double h = 1e-4 * std::min(x, 1 - x);
    const std::optional<double> c0 = Curvature(model, a, x, y);
    const std::optional<double> cp = Curvature(model, a, x + h, y);
    const std::optional<double> cm = Curvature(model, a, x - h, y);
    if (!c0 || !cp || !cm) return std::nullopt;
    const double d3 = (*cp - *cm) / (2 * h);
    const double d4 = (*cp - 2 * *c0 + *cm) / (h * h);
    double step = d4 > 0 ? -d3 / d4 : (d3 > 0 ? -0.05 : 0.05);
    // Stay inside, at most half the way to an end.
    step = std::clamp(step, -0.5 * x, 0.5 * (1 - x));
    x += step;
    if (std::fabs(step) <= 1e-10 * std::min(x, 1 - x) && d4 > 0) return x;
  }
  return std::nullopt;
}

}  // namespace

CongruentState SolveCongruent(PhaseModel& model, std::size_t a, std::size_t b, double y_low,
                              double y_high, double x_start) {
  CongruentState failed{false, y_low, x_start};
  const std::size_t n = model.Count();
  if (a >= n || b >= n || a == b || model.IsPointPhase(a) || model.IsPointPhase(b) ||
      !std::isfinite(y_low) || !std::isfinite(y_high)) {
    return failed;
  }
  if (y_low > y_high) std::swap(y_low, y_high);
  // At y, the extremum of D = g_a - g_b in x; it is 0 at the congruent point.
  double x = x_start;
  const auto extremum = [&](double y) -> std::optional<double> {
    std::optional<double> xs = StationaryDifference(model, a, b, y, x);
    if (!xs) xs = StationaryDifference(model, a, b, y, x_start);
    if (!xs) return std::nullopt;
    x = *xs;
    const GibbsPoint ga = model.Value(a, x, y);
    const GibbsPoint gb = model.Value(b, x, y);
    if (!ga.ok || !gb.ok) return std::nullopt;
    return ga.g - gb.g;
  };
  const std::optional<double> y =
      BrentRoot(extremum, y_low, y_high, 1e-11 * std::max(1.0, std::fabs(y_high)));
  if (!y || !extremum(*y)) return failed;
  return {true, *y, x};
}

CongruentState SolveCritical(PhaseModel& model, std::size_t a, double y_low, double y_high,
                             double x_start) {
  CongruentState failed{false, y_low, x_start};
  if (a >= model.Count() || model.IsPointPhase(a) || !std::isfinite(y_low) ||
      !std::isfinite(y_high)) {
    return failed;
  }
  if (y_low > y_high) std::swap(y_low, y_high);
  double x = x_start;
  const auto lowest_curvature = [&](double y) -> std::optional<double> {
    std::optional<double> xs = CurvatureMinimum(model, a, y, x);
    if (!xs) xs = CurvatureMinimum(model, a, y, x_start);
    if (!xs) return std::nullopt;
    x = *xs;
    return Curvature(model, a, x, y);
  };
  const std::optional<double> y =
      BrentRoot(lowest_curvature, y_low, y_high, 1e-11 * std::max(1.0, std::fabs(y_high)));
  if (!y || !lowest_curvature(*y)) return failed;
  return {true, *y, x};
}

namespace {

// How far G may lie below the line at a point where it is g.
double TangentSlack(double g) {
  return kTangentTolerance + kTangentRelativeTolerance * std::fabs(g);
}

// Whether phase p stays above the line g0 + slope x between the compositions
// xl < xr: the minimum of G - line there, where G' passes the slope, by
// Newton in u kept inside the bracket (bisection where Newton leaves it).
// A point of a phase below a line.
struct Below {
  std::size_t phase = 0;
  double x = 0;
  double g = 0;
};

bool BasinHolds(PhaseModel& model, std::size_t p, double y, double g0, double slope, double xl,
                double xr, double x_start, Below& below) {
  double lo = std::max(UOfX(xl), kUMin);
  double hi = std::min(UOfX(xr), kUMax);
  double u = std::clamp(UOfX(x_start), lo, hi);
  for (int iteration = 0; iteration < 60; ++iteration) {
    const double x = XOfU(u);
    const GibbsPoint g = model.Evaluate(p, x, y);
    if (!g.ok) return true;  // absent there; the grid has checked the rest
    if (g.g - (g0 + slope * x) < -TangentSlack(g.g)) {
      below = {p, x, g.g};
      return false;
    }
    const double f = g.dg - slope;
    // Close to the minimum G - line falls by about f^2 / (2 G'') more: once
    // that is a small part of the tolerance, Newton need not go on.
    const double d = g.g - (g0 + slope * x);
    const double fall = g.d2g > 0 ? 0.5 * f * f / g.d2g : kInfinity;
    const double slack = TangentSlack(g.g);
    if (fall <= 0.1 * slack && d - fall > -0.5 * slack) return true;
    (f < 0 ? lo : hi) = u;
    const double df = g.d2g * x * (1 - x);
    double next = df > 0 ? u - f / df : 0.5 * (lo + hi);
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    if (std::fabs(next - u) * x * (1 - x) <= 1e-12 * std::min(x, 1 - x) || !(hi - lo > 1e-13)) {
      break;
    }
    u = next;
  }
  return true;
}

// Whether some phase lies below the line beyond the tolerance; `below` gets
// such a point (at the grid, the lowest one).
bool FindBelow(PhaseModel& model, double y, double g0, double slope, Below& below) {
  for (std::size_t p = 0; p < model.Count(); ++p) {
    const std::span<const double> grid = model.SampleGrid(p);
    const std::span<const double> row = model.SampleRow(p, y);
    const std::size_t n = grid.size();
    // G - line at every grid composition (NaN where the phase is absent).
    const auto gap = [&](std::size_t k) { return row[k] - (g0 + slope * grid[k]); };
    double lowest = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (std::isfinite(row[k]) && gap(k) < -TangentSlack(row[k]) && gap(k) < lowest) {
        lowest = gap(k);
        below = {p, grid[k], row[k]};
      }
    }
    if (lowest < 0) return true;
    if (model.IsPointPhase(p)) continue;
    // Between two grid compositions G may dip below their chord by up to
    // max(G'') h^2 / 8 (SampleCurvature bounds G''). Where that could reach
    // below the line: at a local minimum of G - line on the grid the minimum
    // between its neighbours is found (BasinHolds); elsewhere G - line is
    // checked half way.
    const std::span<const double> curvature = model.SampleCurvature(p, y);
    const auto local_minimum = [&](std::size_t k) {
      if (!std::isfinite(row[k])) return false;
      const double d = gap(k);
      return (k == 0 || !std::isfinite(row[k - 1]) || gap(k - 1) >= d) &&
             (k + 1 >= n || !std::isfinite(row[k + 1]) || gap(k + 1) >= d);
    };
    std::size_t searched_to = 0;  // intervals below this index are covered by a basin search
    for (std::size_t k = 0; k + 1 < n; ++k) {
      const double a = row[k], b = row[k + 1];
      if (!std::isfinite(a) || !std::isfinite(b)) continue;
      const double h = grid[k + 1] - grid[k];
      const double da = gap(k);
      const double db = gap(k + 1);
      const double slack = TangentSlack(std::max(std::fabs(a), std::fabs(b)));
      if (std::min(da, db) - curvature[k] * h * h / 8 >= -slack || k < searched_to) continue;
      const std::size_t m = local_minimum(k) ? k : (local_minimum(k + 1) ? k + 1 : n);
      if (m < n) {
        const double xl = grid[m == 0 ? 0 : m - 1];
        const double xr = grid[m + 1 < n ? m + 1 : m];
        if (!BasinHolds(model, p, y, g0, slope, xl, xr, grid[m], below)) return true;
        searched_to = m + 1;
        continue;
      }
      const double x = 0.5 * (grid[k] + grid[k + 1]);
      const GibbsPoint g = model.Value(p, x, y);
      if (g.ok && g.g - (g0 + slope * x) < -TangentSlack(g.g)) {
        below = {p, x, g.g};
        return true;
      }
    }
  }
  return false;
}

}  // namespace

bool TangentHolds(PhaseModel& model, double y, double g0, double slope) {
  Below below;
  return !FindBelow(model, y, g0, slope, below);
}

namespace {

// A tie line of the hull refined to the exact tangent at y: whether x lies on
// it (then `state` holds it) or beside it (then `side` is the phase on x's
// side), or it did not converge.
// A tie line that some phase lies below is kBelow, with that point.
enum class TieLineAt { kOn, kBeside, kBelow, kFailed };

TieLineAt TwoPhaseAt(PhaseModel& model, const Sample& p, const Sample& q, double x, double y,
                     EquilibriumState& state, std::size_t& side, Below& below) {
  const TwoPhaseState t = SolveTwoPhase(model, p.phase, q.phase, y, p.x, q.x);
  if (!t.converged) return TieLineAt::kFailed;
  if (FindBelow(model, y, t.g0, t.slope, below)) return TieLineAt::kBelow;
  StablePhase first{p.phase, t.x1, 0};
  StablePhase second{q.phase, t.x2, 0};
  if (first.x > second.x) std::swap(first, second);
  if (!(second.x > first.x)) return TieLineAt::kFailed;
  if (x < first.x || x > second.x) {
    side = x < first.x ? first.phase : second.phase;
    return TieLineAt::kBeside;
  }
  first.amount = (second.x - x) / (second.x - first.x);
  second.amount = 1 - first.amount;
  state.ok = true;
  state.phases = {first, second};
  state.g = t.g0 + t.slope * x;
  return TieLineAt::kOn;
}

// One phase at x.
EquilibriumState OnePhase(PhaseModel& model, std::size_t phase, double x, double y) {
  EquilibriumState state;
  const double at = model.IsPointPhase(phase) ? model.PointX(phase) : x;
  const GibbsPoint g = model.Value(phase, at, y);
  if (!g.ok) return state;
  state.ok = true;
  state.phases = {{phase, at, 1}};
  state.g = g.g;
  return state;
}

}  // namespace

EquilibriumState StableStateAt(PhaseModel& model, double x, double y) {
  EquilibriumState state;
  if (!(x >= 0 && x <= 1) || !std::isfinite(y)) return state;
  std::vector<std::size_t> all(model.Count());
  for (std::size_t p = 0; p < all.size(); ++p) all[p] = p;
  std::vector<Sample> samples = SamplePhases(model, all, y);
  // A refined tie line that some phase lies below (a field narrower than the
  // sample grid) adds that point to the samples, and the hull is made again.
  constexpr int kMaxRounds = 8;
  for (int round = 0; round < kMaxRounds; ++round) {
    const std::vector<Sample> hull = LowerHull(samples);
    if (hull.empty() || x < hull.front().x || x > hull.back().x) return state;
    if (hull.size() == 1) return OnePhase(model, hull[0].phase, x, y);
    // The hull edge over x: hull[k - 1].x <= x <= hull[k].x.
    std::size_t k = 1;
    while (k + 1 < hull.size() && hull[k].x < x) ++k;
    const Sample& p = hull[k - 1];
    const Sample& q = hull[k];
    // Its own tie line first, then the neighbours' (the grid may place a
    // boundary on the wrong side of x).
    std::size_t side = p.phase;
    bool beside = false;
    bool failed = false;
    bool again = false;
    for (const std::size_t e : {k, k - 1, k + 1}) {
      if (e == 0 || e >= hull.size() || !TieLine(hull[e - 1], hull[e])) continue;
      std::size_t e_side = 0;
      Below below;
      switch (TwoPhaseAt(model, hull[e - 1], hull[e], x, y, state, e_side, below)) {
        case TieLineAt::kOn:
          return state;
        case TieLineAt::kBeside:
          if (e == k) {
            beside = true;
            side = e_side;
          }
          break;
        case TieLineAt::kBelow: {
          const std::span<const double> grid = model.SampleGrid(below.phase);
          const auto after = std::upper_bound(grid.begin(), grid.end(), below.x);
          const double position = static_cast<double>(after - grid.begin()) - 0.5;
          const Sample added{below.x, below.g, below.phase, position};
          samples.insert(std::upper_bound(samples.begin(), samples.end(), added,
                                          [](const Sample& a, const Sample& b) {
                                            return a.x != b.x ? a.x < b.x : a.g < b.g;
                                          }),
                         added);
          again = true;
          break;
        }
        case TieLineAt::kFailed:
          if (e == k) failed = true;
          break;
      }
      if (again) break;
    }
    if (again) continue;
    if (failed) {
      // The tie line did not converge: the hull's own.
      const double w = (q.x - x) / (q.x - p.x);
      state.ok = true;
      state.phases = {{p.phase, p.x, w}, {q.phase, q.x, 1 - w}};
      state.g = p.g + (q.g - p.g) * (x - p.x) / (q.x - p.x);
      return state;
    }
    if (!beside) side = x - p.x <= q.x - x ? p.phase : q.phase;  // one phase's own edge
    return OnePhase(model, side, x, y);
  }
  return state;
}

}  // namespace binodal
