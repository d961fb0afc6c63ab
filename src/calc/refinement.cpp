#include "calc/refinement.h"

namespace binodal {

Refinement RefineGrid(const RefinementGrid& /*grid*/, PhaseModel& /*model*/) { return {}; }

}  // namespace binodal
