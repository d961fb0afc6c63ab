// Forward-mode differentiation of a compiled expression to second order.
//
// The operation list runs as Value() runs it, and beside each cell it carries
// the first and second derivative with respect to one variable v. The caller
// seeds every variable cell that depends on v with its value and derivatives,
// e.g. X with (x, 1, 0) and a cell S(X) with (s, s', s''); every other cell
// has zero derivatives.
//
// - The value part is the value Value() gives for the same cells, bit for bit;
//   its faults raise the same exceptions (common/float_errors.h).
// - Derivatives are carried in double precision and never raise. Where one
//   does not exist (LN or SQRT at 0, a non-integral power at base 0, a power
//   with a varying exponent and a non-positive base, a function without a
//   rule) it comes out NaN or infinite; test with std::isfinite.
// - Operations whose arguments have zero derivatives have zero derivatives.
// - Piecewise functions take the derivative of the piece the value routine
//   picks: ABS at 0 has slope +1 (from the right), MAX and MIN follow the
//   argument they return (MAX(x,y) is x on a tie, MIN(x,y) is y). HEAV, SIGN,
//   ZERO, RND, DIV and MOD (both truncate their operands to integers) have
//   zero derivatives everywhere, also at their jumps.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "expression/operations.h"

namespace binodal {

// A value and its first and second derivative with respect to v.
struct ValueAndDerivatives {
  long double value = 0;
  long double first = 0;
  long double second = 0;
};

// A variable cell that depends on v. `value` is written to the cell before
// the run.
struct DerivativeSeed {
  double* cell = nullptr;
  double value = 0;
  long double first = 0;
  long double second = 0;
};

// Runs the operations (their last destination holds the result) and returns
// the result with its derivatives; {0, 0, 0} for an empty list. Makes a
// DerivativeEvaluator for the one call: repeated evaluations of one list use
// that instead.
[[nodiscard]] ValueAndDerivatives EvaluateDerivatives(std::span<const Operation> operations,
                                                      std::span<const DerivativeSeed> seeds);

// The derivatives of one operation list, evaluated many times.
//
// The derivatives of every cell sit in a table with one slot per cell,
// planned from the list and the seeded cells of the first call (planned
// again when a call seeds other cells). When the list has a plain data flow
// (every result cell written by one operation before it is read, no seeded
// cell written, no RND), the operations that do not depend on the seeded
// cells run only when a cell they read has changed since their last
// successful run; their results that later operations read are kept and put
// back. Values, derivatives and faults are those of EvaluateDerivatives (a
// run that faults is run again in list order, so the fault raised is the
// first one of the list). Allocates only when planning.
//
// Observes the operations, which must stay alive and unchanged (the compiled
// expression's own list). Not thread-safe: it writes the cells.
class DerivativeEvaluator {
 public:
  explicit DerivativeEvaluator(std::span<const Operation> operations);
  DerivativeEvaluator(const DerivativeEvaluator&) = delete;
  DerivativeEvaluator& operator=(const DerivativeEvaluator&) = delete;

  [[nodiscard]] ValueAndDerivatives Evaluate(std::span<const DerivativeSeed> seeds);

  // The first and second derivative of a cell.
  struct Slope {
    double first = 0;
    double second = 0;
    [[nodiscard]] bool zero() const { return first == 0 && second == 0; }
  };

 private:
  // An operation with the slots of its cells (slot 0: zero derivatives).
  struct Step {
    const Operation* op;
    std::uint32_t a, b, dest;
  };
  void Plan(std::span<const DerivativeSeed> seeds);
  // Plans every operation in list order (the whole run).
  void PlanWhole();
  [[nodiscard]] bool SameSeedCells(std::span<const DerivativeSeed> seeds) const;
  [[nodiscard]] bool FixedInputsUnchanged() const;
  ValueAndDerivatives RunWhole(std::span<const DerivativeSeed> seeds);
  void RunSteps(std::span<const Step> steps);

  std::span<const Operation> operations_;
  bool planned_ = false;
  std::vector<const double*> seed_cells_;  // of the plan, in seed order

  // The whole run: every operation, a slot for every cell.
  bool whole_planned_ = false;
  std::vector<const double*> whole_cells_;  // sorted; slot = index + 1
  std::vector<Step> whole_steps_;
  std::vector<Slope> whole_slopes_;
  std::vector<std::uint32_t> whole_seed_slots_;

  // The split run (plain data flow only).
  bool split_ = false;
  std::vector<Operation> fixed_;             // do not depend on the seeded cells
  std::vector<Step> varying_;                // do, in list order
  std::vector<const double*> fixed_inputs_;  // cells fixed_ reads that no operation writes
  std::vector<double> fixed_input_values_;   // at the last successful run of fixed_
  std::vector<double*> kept_cells_;          // results of fixed_ read by varying_ (or the result)
  std::vector<double> kept_values_;
  bool fixed_done_ = false;
  std::vector<Slope> slopes_;              // slot 0 zero, then the seeds, then varying_
  std::vector<std::uint32_t> seed_slots_;  // 0 for a seed no operation reads
  const double* result_ = nullptr;
  std::uint32_t result_slot_ = 0;
};

}  // namespace binodal
