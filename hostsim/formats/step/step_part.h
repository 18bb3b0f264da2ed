// step_part.h -- a STEP model (AP203, AP214, AP242) read as the open part, through Open CASCADE.
//
// The model's shapes, assemblies flattened with their placements applied (a
// part placed twice is two bodies), become part objects:
//   - bodies: each solid, each shell that is in no solid (a sheet), each face
//     that is in no shell, numbered 1, 2 ... in the model's order;
//   - faces: numbered 1, 2 ... body by body, each with its loops of edges, the
//     outer loop first (part_face), a loop's edges in their order around it;
//   - edges: each distinct edge of a face is one `edge` object, however many
//     faces it bounds, with its body; tags 1, 2 ... as the faces first meet
//     them. Its direction is the one it has where it is first met (in its
//     first face's loop, so that loop runs along its edges); its ends are its
//     vertices' points, exactly; a seam edge is an object (twice in its
//     face's loop), a degenerate edge (a cone's apex, a sphere's pole) none,
//     and is counted;
//   - free wires and edges (wireframe) are curves: a line, an arc, a conic
//     (an ellipse arc) or a spline, by their geometry; free vertices points.
// Every curve and edge is exact: its 3D curve as one piece (a line is its
// two points), over the edge's range and in its direction: circles and
// ellipses as arcs, B-splines and Béziers as NURBS; any other curve (offset,
// parabola, hyperbola, a curve on a surface only) converted by Open CASCADE
// to a B-spline within the model's tolerance. Its points are those of a
// drawing's curve of that kind (dxf_geometry.h): an arc a segment every 5
// degrees, a spline 8 a knot span.
//
// Lengths are in millimetres, as Open CASCADE converts them; the model's own
// unit is named. The distance tolerance is the model's precision (its
// uncertainty), else 1e-6 of its extent, unless one is given.
//
// Open CASCADE's exceptions and messages stay inside the reader: a model it
// cannot read is one error line, and nothing it prints reaches the user.
#ifndef HOSTSIM_STEP_PART_H
#define HOSTSIM_STEP_PART_H

#include "standin_host.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace hostsim {

constexpr std::size_t max_step_file_bytes = std::size_t{2} << 30;

struct step_part {
    standin::part part;
    std::size_t bodies = 0;
    std::size_t edges = 0;    // edge objects
    std::size_t curves = 0;   // curves of free wires and edges
    std::size_t points = 0;   // free vertices
    std::map<std::string, std::size_t> left_out;  // what -> how many ("degenerate edge")
    std::string unit;         // the model's length unit as it names it ("millimetre", "inch"); empty: none named
    // Where the distance tolerance came from: "given", "precision" (the
    // model's uncertainty) or "extent" (1e-6 of it).
    std::string tolerance_from;
};

// Whether this build of hostsim reads STEP models (it does where Open CASCADE is).
bool step_available();

// Reads the model in `file`; nullopt with `error` set ("FILE: what", with
// where Open CASCADE said it when it did) when it cannot be read, holds no
// shape, or no edge or curve. `distance_tolerance`, when given, is the part's.
// `stage`, when given, is told each stage as it begins ("parsing", "transferring
// its shapes", "making the part"), for a progress line.
std::optional<step_part> load_step(const std::string &file, std::optional<double> distance_tolerance,
                                   std::string *error,
                                   const std::function<void(const std::string &)> &stage = nullptr);

// The one line a run prints for the model read: "FILE: 2 bodies, 14 faces,
// 36 edges, 0 curves; left out: 4 degenerate edges; lengths in mm (...); distance tolerance ...".
std::string step_summary(const std::string &file, const step_part &model);

// Whether `file` names a STEP model: its extension is .step or .stp, in any case.
bool is_step_name(const std::string &file);

}  // namespace hostsim

#endif  // HOSTSIM_STEP_PART_H
