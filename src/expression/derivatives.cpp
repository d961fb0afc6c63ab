/*
 * Differentiates an operation list to second order in forward mode: each operation is run through
 * RunOperations, and Rule derives its result's slopes from the argument values and slopes read
 * just before it ran. DerivativeEvaluator plans on the first Evaluate, and again whenever the
 * seeded cells differ, in one of two ways. The whole run gives every cell a slot. The split run
 * gives slots only to the seeds and to the operations that depend on them, and reruns the
 * seed-independent operations only when their outside inputs change. Evaluate writes each seed's
 * value into its cell and its slopes into the table before anything runs, and it falls back to the
 * whole run on an exception.
 */
#include "expression/derivatives.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

namespace binodal {
namespace {

// Derivatives are carried in double: the values they are taken at are doubles
// (the cells), and double arithmetic keeps an evaluation cheap.
using Real = double;

constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();

using Slope = DerivativeEvaluator::Slope;

// Slopes that do not exist are NaN, and NaN carries through every later rule, so the final
// derivative comes out non-finite.
constexpr Slope kUndefined{kNaN, kNaN};

// x*y where a zero factor wins: a term whose seed is zero vanishes even when
// the other factor is infinite or NaN.
Real Term(Real x, Real y) { return x == 0 || y == 0 ? 0 : x * y; }

// The slopes of f(u) from f'(u0), f''(u0) and the slopes of u.
Slope Chain(const Slope& u, Real f1, Real f2) {
  // The result is f'(u0) u' and f''(u0) u'^2 + f'(u0) u''. For example, SQUARE is Chain(a, 2*a0,
  // 2): with a = (1, 0) it gives (2 a0, 2).
  if (u.zero()) return {};
  return {Term(f1, u.first), Term(f2, u.first * u.first) + Term(f1, u.second)};
}

// The slopes of u^p for a constant exponent p.
Slope PowerRule(Real u0, const Slope& u, Real p) {
  if (u.zero()) return {};
  // Zero coefficients are tested before pow is called, so pow(0, negative) cannot multiply a zero
  // into NaN. At p = 1 and u0 = 0, f1 = pow(0, 0) = 1, c2 = 0 and f2 = 0, so u^1 keeps u's slopes.
  const Real f1 = p == 0 ? 0 : p * std::pow(u0, p - 1);
  const Real c2 = p * (p - 1);
  const Real f2 = c2 == 0 ? 0 : c2 * std::pow(u0, p - 2);
  return Chain(u, f1, f2);
}

// The slopes of a^b = exp(b ln a) with r0 its value, for a varying exponent.
Slope VaryingPower(Real a0, const Slope& a, Real b0, const Slope& b, Real r0) {
  // ln a is real only for a positive base, and this test is also false for a NaN base.
  if (!(a0 > 0)) return kUndefined;
  const Real ln_a = std::log(a0);
  const Real ra = a.first / a0;
  // With g = b ln a: g' = b' ln a + b a'/a and g'' = b'' ln a + 2 b' a'/a + b(a''/a - (a'/a)^2).
  // Then (e^g)' = r0 g' and (e^g)'' = r0 (g'' + g'^2).
  const Real g1 = b.first * ln_a + b0 * ra;
  const Real g2 = b.second * ln_a + 2 * b.first * ra + b0 * (a.second / a0 - ra * ra);
  return {r0 * g1, r0 * (g2 + g1 * g1)};
}

Slope Call1(Function1 f, Real x, const Slope& u) {
  if (u.zero()) return {};
  if (f == FnSin) return Chain(u, std::cos(x), -std::sin(x));
  if (f == FnCos) return Chain(u, -std::sin(x), -std::cos(x));
  if (f == FnTan) {
    const Real t = std::tan(x);
    // sec^2 = 1 + tan^2, and the derivative of sec^2 is 2 tan sec^2.
    const Real sec2 = 1 + t * t;
    return Chain(u, sec2, 2 * t * sec2);
  }
  if (f == FnSinh) return Chain(u, std::cosh(x), std::sinh(x));
  if (f == FnCosh) return Chain(u, std::sinh(x), std::cosh(x));
  if (f == FnArctan) {
    // The derivative of q = 1/(1+x^2) is -2x q^2.
    const Real q = 1 / (1 + x * x);
    return Chain(u, q, -2 * x * q * q);
  }
  if (f == FnExp) {
    const Real e = std::exp(x);
    return Chain(u, e, e);
  }
  if (f == FnLn) {
    if (x == 0) return kUndefined;  // LN(0) reads 0 but has no derivative
    return Chain(u, 1 / x, -1 / (x * x));
  }
  if (f == FnSqrt) {
    const Real s = std::sqrt(x);
    // At x = 0, s is 0, so both coefficients are infinite.
    return Chain(u, 0.5 / s, -0.25 / (s * s * s));
  }
  // At x = 0 the slope +1 is taken.
  if (f == FnAbs) return Chain(u, x < 0 ? -1 : 1, 0);
  if (f == FnPh) {
    // PH(x) = 2 pi (x / (2 / pi) - k): the slope is pi^2 between its jumps.
    constexpr Real kPiSquared = 9.8696044010893586188;
    return Chain(u, kPiSquared, 0);
  }
  if (f == FnHeav || f == FnSign || f == FnZero || f == FnRnd) return {};
  // A function listed here without a rule gets NaN slopes, but only when its argument varies; a
  // zero slope has already returned zero above.
  return kUndefined;
}

Slope Call2(Function2 f, Real x, const Slope& sx, Real y, const Slope& sy) {
  if (sx.zero() && sy.zero()) return {};
  // On a tie MAX takes x's slopes and MIN takes y's.
  if (f == FnMax) return x >= y ? sx : sy;
  if (f == FnMin) return x >= y ? sy : sx;
  return kUndefined;
}

// The slopes of the result of `op` from its arguments' values and slopes
// (read before it ran) and its result r0.
Slope Rule(const Operation& op, Real a0, const Slope& a, Real b0, const Slope& b, Real r0) {
  switch (op.token) {
    case Token::kVariable:
    case Token::kNumber:
      // A lone variable or number passes its argument's slopes through.
      return a;
    case Token::kNegate:
      return {-a.first, -a.second};
    case Token::kAdd:
      return {a.first + b.first, a.second + b.second};
    case Token::kSubtract:
      return {a.first - b.first, a.second - b.second};
    case Token::kMultiply:
      // Product rule to second order: (ab)'' = a''b + 2a'b' + ab''.
      return {Term(a.first, b0) + Term(a0, b.first),
              Term(a.second, b0) + 2 * Term(a.first, b.first) + Term(a0, b.second)};
    case Token::kDivide: {
      if (a.zero() && b.zero()) return {};
      // For q = a/b: q' = (a' - q b')/b and q'' = (a'' - 2q'b' - q b'')/b. Example: with a = x at
      // 3 and b = 2, q0 = 1.5, q1 = 0.5 and q2 = 0.
      const Real q0 = a0 / b0;
      const Real q1 = (a.first - Term(q0, b.first)) / b0;
      return {q1, (a.second - 2 * Term(q1, b.first) - Term(q0, b.second)) / b0};
    }
    case Token::kMod:
    case Token::kDiv:
      return {};  // of integer-truncated operands: piecewise constant
    case Token::kIntPower:
      // The exponent is truncated first, so an exponent of 2.7 is differentiated as 2.
      return PowerRule(a0, a, std::trunc(b0));
    case Token::kPower:
      // A constant exponent uses the power rule, which also allows a negative base. A varying
      // exponent needs ln of the base.
      return b.zero() ? PowerRule(a0, a, b0) : VaryingPower(a0, a, b0, b, r0);
    case Token::kSquare:
      return Chain(a, 2 * a0, 2);
    case Token::kCube:
      return Chain(a, 3 * a0 * a0, 6 * a0);
    case Token::kFourth:
      return Chain(a, 4 * a0 * a0 * a0, 12 * a0 * a0);
    case Token::kCall1:
      return Call1(op.function1, a0, a);
    case Token::kCall2:
      return Call2(op.function2, a0, a, b0, b);
  }
  // A token without a case gets zero slopes.
  return {};
}

bool IsRandom(const Operation& op) { return op.token == Token::kCall1 && op.function1 == &FnRnd; }

}  // namespace

ValueAndDerivatives EvaluateDerivatives(std::span<const Operation> operations,
                                        std::span<const DerivativeSeed> seeds) {
  DerivativeEvaluator evaluator(operations);
  return evaluator.Evaluate(seeds);
}

DerivativeEvaluator::DerivativeEvaluator(std::span<const Operation> operations)
    : operations_(operations) {}

// Cells are compared by address and order only; a change in seed values or slopes does not cause
// replanning.
bool DerivativeEvaluator::SameSeedCells(std::span<const DerivativeSeed> seeds) const {
  if (seeds.size() != seed_cells_.size()) return false;
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    if (seeds[i].cell != seed_cells_[i]) return false;
  }
  return true;
}

void DerivativeEvaluator::PlanWhole() {
  whole_planned_ = true;
  whole_cells_.clear();
  for (const Operation& op : operations_) {
    // dest is cast so that all three fit one initializer list of const double*.
    for (const double* cell : {op.a, op.b, static_cast<const double*>(op.dest)}) {
      if (cell != nullptr) whole_cells_.push_back(cell);
    }
  }
  for (const double* cell : seed_cells_) {
    if (cell != nullptr) whole_cells_.push_back(cell);
  }
  // Sorting and removing duplicates gives each distinct cell one slot, at its index + 1. For
  // sorted cells {p, q}, p takes slot 1 and q slot 2, and a null cell takes slot 0.
  std::sort(whole_cells_.begin(), whole_cells_.end());
  whole_cells_.erase(std::unique(whole_cells_.begin(), whole_cells_.end()), whole_cells_.end());
  const auto slot = [&](const double* cell) -> std::uint32_t {
    if (cell == nullptr) return 0;
    const auto it = std::lower_bound(whole_cells_.begin(), whole_cells_.end(), cell);
    return static_cast<std::uint32_t>(it - whole_cells_.begin()) + 1;
  };
  whole_steps_.clear();
  for (const Operation& op : operations_) {
    whole_steps_.push_back({&op, slot(op.a), slot(op.b), slot(op.dest)});
  }
  whole_seed_slots_.clear();
  for (const double* cell : seed_cells_) whole_seed_slots_.push_back(slot(cell));
  // The extra entry is slot 0, which is never written through a cell and so stays zero.
  whole_slopes_.assign(whole_cells_.size() + 1, Slope{});
}

void DerivativeEvaluator::Plan(std::span<const DerivativeSeed> seeds) {
  planned_ = true;
  seed_cells_.clear();
  for (const DerivativeSeed& seed : seeds) seed_cells_.push_back(seed.cell);
  whole_planned_ = false;
  split_ = false;
  fixed_done_ = false;
  fixed_.clear();
  varying_.clear();
  fixed_inputs_.clear();
  kept_cells_.clear();
  seed_slots_.clear();
  result_ = nullptr;
  result_slot_ = 0;
  // Any return before split_ is set leaves the whole run in charge.
  if (operations_.empty()) return;

  const auto seed_index = [&](const double* cell) -> std::ptrdiff_t {
    if (cell == nullptr) return -1;
    const auto it = std::find(seed_cells_.begin(), seed_cells_.end(), cell);
    return it == seed_cells_.end() ? -1 : it - seed_cells_.begin();
  };
  // A plain data flow: every result cell written once, by an operation that
  // is not a lone variable or number, before it is read; no seeded cell
  // written; no RND, which gives a new value at every run.
  std::vector<std::pair<const double*, std::size_t>> writers;  // cell, operation
  writers.reserve(operations_.size());
  for (std::size_t i = 0; i < operations_.size(); ++i) {
    const Operation& op = operations_[i];
    if (op.token == Token::kVariable || op.token == Token::kNumber || op.dest == nullptr ||
        seed_index(op.dest) >= 0 || IsRandom(op)) {
      return;
    }
    writers.emplace_back(op.dest, i);
  }
  std::sort(writers.begin(), writers.end());
  // After the sort, equal destinations sit side by side, so a cell with two writers is found here.
  for (std::size_t k = 1; k < writers.size(); ++k) {
    if (writers[k].first == writers[k - 1].first) return;
  }
  const auto writer = [&](const double* cell) -> std::ptrdiff_t {
    const auto it = std::lower_bound(writers.begin(), writers.end(),
                                     std::pair<const double*, std::size_t>{cell, 0});
    if (it == writers.end() || it->first != cell) return -1;
    return static_cast<std::ptrdiff_t>(it->second);
  };

  // Slots: 0 zero, 1.. the seeds, then one per varying operation.
  const std::size_t n = operations_.size();
  std::vector<std::uint32_t> op_slot(n, 0);  // 0: a fixed operation
  std::vector<bool> kept(n, false);
  // Slot 0 is zero and slots 1 through the seed count are the seeds, so varying operations are
  // numbered from here.
  std::uint32_t next_slot = static_cast<std::uint32_t>(seed_cells_.size()) + 1;
  std::vector<const double*> inputs;
  std::vector<Step> varying;
  std::vector<Operation> fixed;
  for (std::size_t i = 0; i < n; ++i) {
    const Operation& op = operations_[i];
    // A unary operation's b is not treated as a read.
    const double* args[2] = {op.a, IsUnary(op.token) ? nullptr : op.b};
    std::uint32_t slots[2] = {0, 0};
    bool varies = false;
    std::vector<std::size_t> fixed_results;  // read by this operation
    std::vector<const double*> own_inputs;
    for (int k = 0; k < 2; ++k) {
      const double* cell = args[k];
      if (cell == nullptr) continue;
      if (const std::ptrdiff_t s = seed_index(cell); s >= 0) {
        varies = true;
        slots[k] = static_cast<std::uint32_t>(s) + 1;
      } else if (const std::ptrdiff_t j = writer(cell); j >= 0) {
        const auto w = static_cast<std::size_t>(j);
        // This also rejects w == i, an operation that reads its own destination.
        if (w >= i) return;  // read before it is written
        if (op_slot[w] != 0) {
          varies = true;
          slots[k] = op_slot[w];
        } else {
          fixed_results.push_back(w);
        }
      } else {
        // This cell is neither seeded nor written by any operation, so it is an outside input.
        own_inputs.push_back(cell);
      }
    }
    if (varies) {
      op_slot[i] = next_slot++;
      varying.push_back({&op, slots[0], slots[1], op_slot[i]});
      // These fixed results feed a varying operation and are restored whenever fixed_ is skipped.
      for (std::size_t w : fixed_results) kept[w] = true;
    } else {
      fixed.push_back(op);
      // Only the fixed operations' outside inputs are watched; varying operations run every time.
      inputs.insert(inputs.end(), own_inputs.begin(), own_inputs.end());
    }
  }
  const std::size_t last = n - 1;
  // When the last operation is fixed, its result is kept too, and result_slot_ stays 0, which
  // gives zero derivatives.
  if (op_slot[last] == 0) kept[last] = true;
  for (std::size_t i = 0; i < n; ++i) {
    if (kept[i]) kept_cells_.push_back(operations_[i].dest);
  }
  std::sort(inputs.begin(), inputs.end());
  inputs.erase(std::unique(inputs.begin(), inputs.end()), inputs.end());
  fixed_inputs_ = std::move(inputs);
  fixed_input_values_.assign(fixed_inputs_.size(), 0.0);
  kept_values_.assign(kept_cells_.size(), 0.0);
  fixed_ = std::move(fixed);
  varying_ = std::move(varying);
  for (std::size_t k = 0; k < seed_cells_.size(); ++k) {
    seed_slots_.push_back(static_cast<std::uint32_t>(k) + 1);
  }
  // The table holds slot 0, the seeds and one slot per varying operation.
  slopes_.assign(next_slot, Slope{});
  result_ = operations_[last].dest;
  result_slot_ = op_slot[last];
  split_ = true;
}

bool DerivativeEvaluator::FixedInputsUnchanged() const {
  for (std::size_t i = 0; i < fixed_inputs_.size(); ++i) {
    // The comparison is bitwise: a NaN equals itself, and -0 counts as a change from +0.
    if (std::memcmp(fixed_inputs_[i], &fixed_input_values_[i], sizeof(double)) != 0) return false;
  }
  return true;
}

void DerivativeEvaluator::RunSteps(std::span<const Step> steps) {
  Slope* slopes = slopes_.data();
  for (const Step& step : steps) {
    const Operation& op = *step.op;
    // Arguments are read before the operation runs.
    const Real a0 = op.a != nullptr ? *op.a : 0;
    const Real b0 = op.b != nullptr ? *op.b : 0;
    const Slope a = slopes[step.a];
    const Slope b = slopes[step.b];
    RunOperations(std::span<const Operation>(&op, 1));
    slopes[step.dest] = Rule(op, a0, a, b0, b, *op.dest);
  }
}

ValueAndDerivatives DerivativeEvaluator::RunWhole(std::span<const DerivativeSeed> seeds) {
  if (!whole_planned_) PlanWhole();
  // Every slot is cleared because cells that are not seeded must start each run with zero slopes.
  std::fill(whole_slopes_.begin(), whole_slopes_.end(), Slope{});
  for (std::size_t k = 0; k < seeds.size(); ++k) {
    const DerivativeSeed& seed = seeds[k];
    if (seed.cell == nullptr) continue;
    *seed.cell = seed.value;
    whole_slopes_[whole_seed_slots_[k]] =
        Slope{static_cast<Real>(seed.first), static_cast<Real>(seed.second)};
  }
  if (operations_.empty()) return {};
  Slope* slopes = whole_slopes_.data();
  for (const Step& step : whole_steps_) {
    const Operation& op = *step.op;
    // Arguments are read before the operation runs: its result cell may be one of them.
    const Real a0 = op.a != nullptr ? *op.a : 0;
    const Real b0 = op.b != nullptr ? *op.b : 0;
    const Slope a = slopes[step.a];
    const Slope b = slopes[step.b];
    RunOperations(std::span<const Operation>(&op, 1));
    // An operation without a destination leaves no slope.
    if (op.dest == nullptr) continue;
    slopes[step.dest] = Rule(op, a0, a, b0, b, *op.dest);
  }
  // The list is non-empty here, so back() exists.
  const Step& last = whole_steps_.back();
  const Slope s = slopes[last.dest];
  return {last.op->dest != nullptr ? *last.op->dest : 0, s.first, s.second};
}

ValueAndDerivatives DerivativeEvaluator::Evaluate(std::span<const DerivativeSeed> seeds) {
  // Because the seeds match seed_cells_ in order, the slot lists index the same way as seeds.
  if (!planned_ || !SameSeedCells(seeds)) Plan(seeds);
  if (!split_) return RunWhole(seeds);
  for (std::size_t k = 0; k < seeds.size(); ++k) {
    const DerivativeSeed& seed = seeds[k];
    if (seed.cell == nullptr) continue;
    *seed.cell = seed.value;
    slopes_[seed_slots_[k]] = Slope{static_cast<Real>(seed.first), static_cast<Real>(seed.second)};
  }
  try {
    // When fixed_ ran last time and its inputs are bitwise the same, its kept results are put back
    // instead of run again.
    if (fixed_done_ && FixedInputsUnchanged()) {
      for (std::size_t i = 0; i < kept_cells_.size(); ++i) *kept_cells_[i] = kept_values_[i];
    } else {
      // This is cleared before the run, so a fault partway leaves it false and the next call runs
      // fixed_ in full.
      fixed_done_ = false;
      RunOperations(fixed_);
      for (std::size_t i = 0; i < fixed_inputs_.size(); ++i) {
        fixed_input_values_[i] = *fixed_inputs_[i];
      }
      for (std::size_t i = 0; i < kept_cells_.size(); ++i) kept_values_[i] = *kept_cells_[i];
      fixed_done_ = true;
    }
    RunSteps(varying_);
  } catch (const std::exception&) {
    // Raise the fault the list meets first, as a run in list order does.
    return RunWhole(seeds);
  }
  const Slope s = slopes_[result_slot_];
  return {*result_, s.first, s.second};
}

}  // namespace binodal
