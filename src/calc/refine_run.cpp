/*
 * Models the run's assembled phases, fills a refinement grid from the run's results, range and
 * step, and refines it.
 */
#include "calc/refine_run.h"

#include <exception>

namespace binodal {

Refinement RefineRun(const TRun& run) {
  try {
    PhaseModel model(run.Phases, run.YItem, run.RunT, run.RunP);
    RefinementGrid grid;
    grid.Results = &run.Results;
    grid.RowY = run.Results.RowY;
    grid.Xmin = run.RunXmin;
    grid.Xmax = run.RunXmax;
    grid.DeltaX = run.DeltaX;
    return RefineGrid(grid, model);
  } catch (const std::exception&) {
    // A phase model that cannot be built ends here, as an empty refinement.
    return {};
  }
}

}  // namespace binodal
