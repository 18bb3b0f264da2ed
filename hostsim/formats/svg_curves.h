// svg_curves.h -- a curve's exact pieces as the data of an SVG path.
//
// Purpose: the --svg picture draws a curve as what it is, so that a viewer
// zoomed in on it shows a curve, never a polygon:
//   - a line piece is an L;
//   - a circular or elliptic arc is one A a third of a turn or less (a full
//     circle three), its ellipse being the arc's own seen in the picture's
//     plane: a circle seen square stays a circle, seen at a slant an ellipse;
//   - a spline is cubic Béziers (C), cut at its knots, each within a
//     hundredth of a picture unit of the spline (a cubic span exactly, to
//     rounding), as are a rational spline's and an arc seen edge on.
#ifndef HOSTSIM_SVG_CURVES_H
#define HOSTSIM_SVG_CURVES_H

#include "formats/drawing.h"

#include <string>
#include <vector>

namespace hostsim {

// The path data ("M ... L ... A ... C ...") of `pieces`, run end to end, as
// `frame` maps them onto the picture; empty when a number of the picture is
// not finite, so that the caller draws the curve's points instead.
std::string svg_path_data(const std::vector<standin::curve_piece> &pieces, const picture_frame &frame);

}  // namespace hostsim

#endif  // HOSTSIM_SVG_CURVES_H
