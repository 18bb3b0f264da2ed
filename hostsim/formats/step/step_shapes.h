// step_shapes.h -- what the STEP reader's files share: a model's shapes made
// into the part's objects and faces (step_model.cpp), an edge's curve made into
// its exact piece and points (step_curves.cpp). Open CASCADE's types appear
// here and in those files only.
#ifndef HOSTSIM_STEP_SHAPES_H
#define HOSTSIM_STEP_SHAPES_H

#include "formats/step/step_part.h"

#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>

#include <string>
#include <vector>

namespace hostsim::step {

using standin::curve_piece;
using standin::point3;

// An edge's geometry as a curve of the part: its kind (line, arc, conic or
// spline), its points from start to end and its one piece (none for a line).
struct edge_geometry {
    standin::object_kind kind = standin::object_kind::line;
    std::vector<point3> points;
    std::vector<curve_piece> pieces;
};

// The geometry of `edge` (not degenerate), in the direction of its
// orientation, its ends its vertices' points; curves that are not kept as
// they are converted within `tolerance`. False with `why` set ("has no 3D
// curve") when it has none that can be made.
bool geometry_of(const TopoDS_Edge &edge, double tolerance, edge_geometry *out, std::string *why);

// The shapes of `shape` as the objects and faces of `model->part`, with the
// counts of step_part set; `tolerance` as for geometry_of.
void add_shapes(const TopoDS_Shape &shape, double tolerance, step_part *model);

}  // namespace hostsim::step

#endif  // HOSTSIM_STEP_SHAPES_H
