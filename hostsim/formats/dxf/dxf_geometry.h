// dxf_geometry.h -- the curves of a drawing as points: arcs, bulges, ellipses, splines, transforms.
//
// Every curve becomes points from its start to its end, in the entity's own
// direction. Its first and last points are the entity's own ends: a vertex or
// an end point given in the file is copied, never recomputed, and an angle that
// is a whole multiple of 90 degrees gives its cosine and sine exactly.
//
// How many points (the same rule whatever the modelling tolerance, so that the
// memory a drawing takes does not grow as the tolerance shrinks):
//   - arcs and ellipses: one segment per 5 degrees of sweep (of the parameter,
//     for an ellipse), at least 2 and at most 72 (a full turn); a chord then
//     strays from a circle by at most 0.1 % of its radius;
//   - splines: 8 segments per knot span (per fit-point interval), at most 256.
#ifndef HOSTSIM_DXF_GEOMETRY_H
#define HOSTSIM_DXF_GEOMETRY_H

#include "standin_host.h"

#include <string>
#include <vector>

namespace hostsim::dxf {

using standin::point3;

constexpr int max_arc_segments = 72;
constexpr int spline_segments_per_span = 8;
constexpr int max_spline_segments = 256;

// An affine map of space: p' = linear * p + offset, as three rows of four.
struct affine {
    double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

point3 apply(const affine &a, const point3 &p);
// `outer` after `inner`.
affine compose(const affine &outer, const affine &inner);
bool is_identity(const affine &a);
// Rotation, mirror and uniform scale in the xy plane: a circle drawn there stays a circle.
bool keeps_circles(const affine &a);

// From an entity's object coordinate system to the world's, for the extrusion
// direction `normal` (any length but 0), by the arbitrary-axis rule of DXF.
// Exactly the identity for (0, 0, 1). False when `normal` has no direction.
bool object_to_world(const point3 &normal, affine *out);

// The counter-clockwise sweep from the angle `start` to `end`, of a circle
// whose full turn is `turn` (360 for degrees, 2 pi for radians): in (0, turn],
// and exactly `turn` for a range that is a full turn within the rounding of
// the file, whatever the start (equal angles, too, make a full turn).
double sweep_of(double start, double end, double turn);

// A circular arc in the plane z = `elevation`, centre (cx, cy), from
// `start_degrees` through `sweep_degrees` (counter-clockwise when positive).
// A sweep of 360 closes: the last point is the first.
std::vector<point3> arc_points(double cx, double cy, double elevation, double radius, double start_degrees,
                               double sweep_degrees);

// A polyline segment from `from` to `to` (same z) with `bulge`, the tangent of a
// quarter of its included angle, counter-clockwise when positive. A bulge of 0
// is a straight segment: the two ends.
std::vector<point3> bulge_points(const point3 &from, const point3 &to, double bulge);

// An ellipse: `major` is the end of its major axis from `center`, `normal` its
// plane's normal, `ratio` the minor axis over the major; parameters in radians.
// A parameter sweep of a full turn closes.
std::vector<point3> ellipse_points(const point3 &center, const point3 &major, const point3 &normal, double ratio,
                                   double start, double end);

struct spline_data {
    int degree = 3;
    std::vector<double> knots;
    std::vector<point3> control;
    std::vector<double> weights;  // empty: all 1
    std::vector<point3> fit;      // used when there are no control points
};

// The points of the spline on the curve; false with `why` set when its data
// do not make a spline (counts that disagree, knots that go down, a weight of 0).
// A spline given by fit points alone is the cubic through them that is smooth
// to the second derivative, parametrized by chord length, with free ends.
bool spline_points(const spline_data &spline, std::vector<point3> *points, std::string *why);

// The natural cubic through `fit` (no point repeated at once), each coordinate
// a function of chord length `t` from 0: its second derivatives at the fit
// points, zero at both ends.
void natural_cubic(const std::vector<point3> &fit, std::vector<double> *t, std::vector<point3> *second);

// The point of a spline given by control points (whose data make a spline) at
// parameter `u` within its knots' range.
point3 spline_point(const spline_data &spline, double u);

}  // namespace hostsim::dxf

#endif  // HOSTSIM_DXF_GEOMETRY_H
