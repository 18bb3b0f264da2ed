// curve_pieces.h -- a drawing's curves as their exact pieces: made from its
// entities, mapped by inserts, and a joined curve's pieces made into what a
// drawing writes: one polyline with bulges, or one NURBS.
//
// A joined curve's pieces are its members' own, end to end, with the gaps
// (up to the joining tolerance) between them. Both writers close a gap where
// the member before it ends: that is the joined curve's point there, and the
// next member starts from it.
//   - In a polyline, that point is the vertex both segments share. A line
//     moves its start there, so each of its points moves by at most the gap.
//     An arc keeps its bulge (its included angle): it is its own arc moved by
//     the similarity that keeps its far end, and a point moves by at most the
//     gap times its distance from the far end over the chord, which is at
//     most 1 for an arc of up to half a turn. So an arc that moved at its
//     start and sweeps more than half a turn, or moved at both ends (the last
//     member of a closed chain), is written as two segments, halved at its
//     middle, which stays where it is; every point of the polyline then lies
//     within the gap of its member.
//   - In a NURBS, each member's first control point is dropped and the one
//     before it, the member before's end, taken in its place. A point of the
//     curve moves by the gap times that control point's basis function, at
//     most 1: within the gap again.
#ifndef HOSTSIM_CURVE_PIECES_H
#define HOSTSIM_CURVE_PIECES_H

#include "formats/dxf/dxf_geometry.h"

#include <vector>

namespace hostsim::dxf {

using standin::curve_piece;
using standin::piece_kind;

// ---- Pieces of entities (a line has none: it is its two points) ----

// A circular arc about `center` (in its object coordinates, like the angles'
// plane z = center[2]) from `start_degrees` through `sweep_degrees`, mapped to
// the world by `ocs`; `start` and `end` are its ends as its points have them.
curve_piece arc_piece(const point3 &center, double radius, double start_degrees, double sweep_degrees,
                      const affine &ocs, const point3 &start, const point3 &end);
// A polyline segment with a bulge other than 0, between vertices in object
// coordinates, mapped by `ocs`.
curve_piece bulge_piece(const point3 &from, const point3 &to, double bulge, const affine &ocs);
// An ellipse arc, as dxf::ellipse_points takes it; `sweep` its parameter's
// sweep, as those points have it.
curve_piece ellipse_piece(const point3 &center, const point3 &major, const point3 &normal, double ratio,
                          double start, double sweep, const point3 &start_point, const point3 &end_point);
// A spline: its control points as given, or the cubic through its fit points
// (dxf::spline_points) as Bézier pieces. Its data must make a spline.
curve_piece spline_piece(const spline_data &spline, const point3 &start, const point3 &end);
// Whether every number of `piece` is finite.
bool is_finite(const curve_piece &piece);

// `piece` placed by `a`; an arc becomes an ellipse where `a` does not keep circles.
curve_piece mapped(const curve_piece &piece, const affine &a);

// A sweep of a whole turn, to rounding.
constexpr double full_turn = 2 * 3.14159265358979323846 * (1 - 1e-12);

// `p` in the object coordinates of the extrusion direction `normal` (a unit vector).
point3 world_to_object(const point3 &normal, const point3 &p);

// The point of `piece` at `fraction` of its parameter's range (0 its start, 1 its end).
point3 point_on(const curve_piece &piece, double fraction);

// ---- What a joined curve is written as ----

// Whether a joined curve of these pieces closes: its end within `tolerance` of its start.
bool chain_closes(const std::vector<curve_piece> &pieces, double tolerance);

// A polyline in a plane: vertices in its object coordinates, for the
// extrusion direction `normal` (the arbitrary axis rule); each vertex's bulge
// is that of the segment from it.
struct plane_polyline {
    point3 normal{0, 0, 1};     // a unit vector; exactly (0, 0, 1) for a curve in a plane z = constant
    double elevation = 0;       // the plane's distance along normal from the origin
    struct vertex {
        double x = 0, y = 0, bulge = 0;
    };
    std::vector<vertex> vertices;
    bool closed = false;        // a closing segment from the last vertex to the first
};

// The pieces as one polyline, when every piece is a line or a circular arc (an
// ellipse of ratio 1 too) and all lie in one plane: every vertex and every
// arc within 1e-9 of the curve's size of it (its box's diagonal; at least the
// rounding of its largest coordinate); false when they do not. The vertices
// are made from their world points by the extrusion's axes, dot products,
// and read back through the same axes: a few rounding errors of the largest
// coordinate, far inside that allowance.
bool planar_polyline(const std::vector<curve_piece> &pieces, bool closed, plane_polyline *out);

// A NURBS curve, clamped: its knots start and end with degree + 1 equal values.
struct nurbs {
    int degree = 1;
    std::vector<double> knots;
    std::vector<point3> control;
    std::vector<double> weights;  // empty: all 1
    bool closed = false;          // its last control point is its first
    bool approximated = false;    // a conic or rational spline of it is cubic spans near it
};

// How a NURBS writes the conics and rational splines among its pieces.
enum class spline_form {
    // As cubic spans without weights, within 1e-9 of the curve's size: many
    // readers ignore a SPLINE's weights (and draw a conic's rational pieces
    // as a lopsided rounded square), none a cubic's.
    cubic,
    // Exactly, as rational spans with weights, for readers that honour them.
    rational,
};

// The pieces as one NURBS of one degree, the highest of theirs and at least 3
// where any is curved (a quadratic is raised to a cubic, the same curve: some
// readers ignore a quadratic's knots): lines and arcs raised to it, every
// spline of a lower degree raised to it span by span. Conics and rational
// splines as `form` says: exactly, every conic a rational quadratic of pieces
// of at most a quarter turn, raised; or as cubic spans within a quarter of the
// polyline's allowance (see planar_polyline): a conic's the standard cubics of
// its circle's arcs, mapped by its axes, enough of them; a rational spline's
// span by span, cubics through its ends along its derivatives there, halved
// until near enough (one that no halving brings near stays exact). Where two
// members meet, the knot is repeated `degree` times: a joint of position only.
// Closed: its last control point is its first.
nurbs joined_nurbs(const std::vector<curve_piece> &pieces, bool closed, spline_form form = spline_form::cubic);

// Whether every number of what is written is finite.
bool is_finite(const plane_polyline &polyline);
bool is_finite(const nurbs &curve);

// The plane of a curve whose control points lie in one (within 1e-9 of their
// size), its unit normal up where it can be; false for any other.
bool plane_of(const nurbs &curve, point3 *normal);

// The point of `curve` at parameter `u` within its knots' range.
point3 nurbs_point(const nurbs &curve, double u);

}  // namespace hostsim::dxf

#endif  // HOSTSIM_CURVE_PIECES_H
