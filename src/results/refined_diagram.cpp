/*
 * Defines BuildRefinedDiagram, which returns a default-constructed ChartModel and reads none of
 * its arguments.
 */
#include "results/refined_diagram.h"

namespace binodal {

ChartModel BuildRefinedDiagram(const Refinement& /*refinement*/, const PhaseDiagramInput& input,
                               const RefinedDiagramOptions& /*options*/) {
  ChartModel model;
  (void)input;
  return model;
}

}  // namespace binodal
