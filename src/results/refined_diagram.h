// The exact phase diagram as a chart model: the refined boundary lines as
// continuous lines, the invariants as horizontal lines with their Y written
// beside them, the other special points as markers, every phase field
// labelled at its most interior point, and the experimental points with a
// legend entry.
#pragma once

#include "calc/refinement.h"
#include "results/chart_model.h"
#include "results/phase_diagram.h"

namespace binodal {

struct RefinedDiagramOptions {
  // Y is a temperature in K; show it (axis, invariant texts) in degrees Celsius.
  bool Celsius = false;
  // The size of the picture the model is drawn into, in pixels; labels are
  // placed so that they fit at this size.
  int Width = 800;
  int Height = 600;
  // The point size of the label font.
  int FontPoints = 9;
};

// Titles, foot, Y quantity and experimental points come from `input` (as for
// BuildPhaseDiagram); its boundary points and matrix are not drawn.
[[nodiscard]] ChartModel BuildRefinedDiagram(const Refinement& refinement,
                                             const PhaseDiagramInput& input,
                                             const RefinedDiagramOptions& options = {});

}  // namespace binodal
