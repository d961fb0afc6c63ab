// The refinement after a completed run, as both programs call it: the phase
// model of the run's assembled phases and its grid, refined (calc/refinement.h).
#pragma once

#include "calc/refinement.h"
#include "calc/run.h"

namespace binodal {

// Refines the results of `run`, which must have completed (RunOutcome::
// kCompleted) and not been run again since. Never throws: phases that cannot
// be modelled give an empty refinement.
[[nodiscard]] Refinement RefineRun(const TRun& run);

}  // namespace binodal
