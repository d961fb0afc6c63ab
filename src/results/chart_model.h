// What a chart shows, independent of any drawing library: series of points
// or lines with their looks, a title and a foot. The phase diagram and the
// working diagram are built as such models; the chart code of the desktop
// program and of the command line draws them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/color.h"

namespace binodal {

enum class SeriesKind : std::uint8_t { kPoints, kLine };
enum class MarkerStyle : std::uint8_t { kCircle, kTriangle };

struct ChartPoint {
  double X = 0;
  double Y = 0;
  std::optional<TColor> Color;  // none: the series' colour
  bool operator==(const ChartPoint&) const = default;
};

struct ChartSeries {
  std::string Title;
  SeriesKind Kind = SeriesKind::kPoints;
  std::optional<TColor> Color;  // none: chosen by the chart
  MarkerStyle Marker = MarkerStyle::kCircle;
  int MarkerSize = 2;          // pixels, width = height
  bool DottedOutline = false;  // marker outline drawn dotted in the series colour
  std::vector<ChartPoint> Points;
  bool Visible = true;  // a hidden series keeps its points but is not drawn
  int LineWidth = 1;     // pixels, for a line series
  bool InLegend = false;  // listed in the chart's legend (by its title)
  bool operator==(const ChartSeries&) const = default;
};

// A text placed in the chart at a point given in axis units.
enum class LabelAlign : std::uint8_t {
  kCenter,  // the text's centre at (X, Y)
  kLeft,    // the text starts at X, centred on Y
  kRight,   // the text ends at X, centred on Y
};
struct ChartLabel {
  std::string Text;
  double X = 0;
  double Y = 0;
  LabelAlign Align = LabelAlign::kCenter;
  // A thin line from the label to this point, when set (a label placed
  // beside a field too small to hold it).
  std::optional<ChartPoint> Leader;
  bool operator==(const ChartLabel&) const = default;
};

struct ChartModel {
  std::vector<std::string> TitleLines;  // drawn above the Y axis, left aligned
  std::vector<std::string> FootLines;   // drawn below the x axis, right aligned
  std::vector<ChartSeries> Series;
  std::vector<ChartLabel> Labels;  // drawn above the series
  bool operator==(const ChartModel&) const = default;
};

}  // namespace binodal
