// A drawing's curves as their exact pieces, and a joined curve's pieces as the
// polyline or the NURBS a drawing writes.
#include "dxf_fixtures.h"
#include "formats/dxf/curve_pieces.h"
#include "formats/dxf/dxf_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace dxf_fixtures;
using hostsim::dxf::curve_piece;
using hostsim::dxf::piece_kind;

// An object's one piece; a line's, which it does not keep, from its points.
curve_piece piece_of(const standin::part_object &object)
{
    // Only the first piece is taken, so an object holding several would be judged by that one
    // alone; the tests that call this pass objects of a single line, arc, ellipse or spline.
    if (!object.pieces.empty()) return standin::exact_pieces(object).get()[0];
    curve_piece line;
    line.start = object.points.front();
    line.end = object.points.back();
    return line;
}

// The distance of `p` from a curve given as f(0 ... 1): its nearest of many
// samples (a few a span for a curve of many), then a golden-section search about it.
template <class F>
double distance_to_curve(const F &f, const point3 &p, int n = 400)
{
    // Sample 0 is the starting best, so the result is defined even when no later sample comes
    // nearer. The samples have to be dense enough to land beside the right dip, since the search
    // below refines only that one.
    int best = 0;
    double best_gap = gap(f(0.0), p);
    for (int k = 1; k <= n; ++k) {
        double g = gap(f(static_cast<double>(k) / n), p);
        if (g < best_gap) best_gap = g, best = k;
    }
    // The bracket is the best sample's two neighbours, cut off at the curve's ends: with n = 400
    // and best = 0 it runs from 0 to 1/400, with best = 7 from 6/400 to 8/400.
    double lo = std::max(0, best - 1) / double(n), hi = std::min(n, best + 1) / double(n);
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    // Each round keeps about 0.618 of the bracket, so a hundred rounds shrink it by some 1e-21,
    // past what a double can resolve. Both inner points are worked out afresh each time, which
    // costs calls but lets no rounding build up.
    for (int i = 0; i < 100; ++i) {
        double a = hi - ratio * (hi - lo), b = lo + ratio * (hi - lo);
        if (gap(f(a), p) < gap(f(b), p)) hi = b;
        else lo = a;
    }
    // The sample's own gap stays in the running because the midpoint only approaches an end of the
    // curve: a point nearest to f(0) gets its exact distance from the sample, not from the search.
    return std::min(best_gap, gap(f((lo + hi) / 2), p));
}

double distance_to_piece(const curve_piece &piece, const point3 &p)
{
    return distance_to_curve([&](double t) { return hostsim::dxf::point_on(piece, t); }, p);
}

// The distance to the nearest piece. Every piece is searched in full, and an empty list gives
// infinity, which fails any tolerance it is compared with.
double distance_to_pieces(const std::vector<curve_piece> &pieces, const point3 &p)
{
    double best = INFINITY;
    for (const curve_piece &piece : pieces) best = std::min(best, distance_to_piece(piece, p));
    return best;
}

TEST(curve_pieces, every_entity_keeps_its_exact_piece_and_its_points_lie_on_it)
{
    dxf_part d = read(drawing(
        "0 LINE\n10 1\n20 2\n30 3\n11 4\n21 5\n31 6\n"
        "0 ARC\n10 1\n20 1\n40 2\n50 10\n51 300\n210 0.3\n220 -0.4\n230 0.8\n"
        "0 CIRCLE\n10 5\n20 0\n40 1.5\n"
        "0 ELLIPSE\n10 3\n20 1\n30 2\n11 0\n21 2\n31 1\n40 0.5\n41 0.3\n42 2.5\n"
        // A rational quadratic, clamped; and a cubic with uniform knots, not clamped.
        "0 SPLINE\n71 2\n72 7\n73 4\n40 0\n40 0\n40 0\n40 1\n40 2\n40 2\n40 2\n41 1\n41 3\n41 0.5\n41 1\n"
        "10 0\n20 0\n10 1\n20 2\n30 1\n10 3\n20 2\n10 4\n20 0\n"
        "0 SPLINE\n71 3\n72 9\n73 5\n40 0\n40 1\n40 2\n40 3\n40 4\n40 5\n40 6\n40 7\n40 8\n"
        "10 0\n20 0\n10 2\n20 3\n10 5\n20 -1\n10 7\n20 2\n10 9\n20 0\n"
        "0 SPLINE\n71 3\n74 4\n11 0\n21 0\n11 1\n21 1\n11 3\n21 0\n11 4\n21 2\n"
        "0 LWPOLYLINE\n90 3\n70 1\n38 1.5\n10 0\n20 0\n42 0.5\n10 4\n20 0\n10 4\n20 3\n42 -0.3\n"
        "210 0\n220 0.6\n230 0.8\n"
        "0 INSERT\n2 B\n10 10\n20 0\n41 1\n42 3\n50 30\n",
        "0 BLOCK\n2 B\n10 0\n20 0\n0 ARC\n10 0\n20 0\n40 1\n50 0\n51 135\n0 ENDBLK\n"));
    // Nine entities give eleven objects. The closed polyline of three vertices splits into arc,
    // line and arc, its bulges being 0.5, none and -0.3, and the block's arc becomes an ellipse
    // because the insert scales it by 1 in x and 3 in y.
    const std::vector<piece_kind> kinds{piece_kind::line,    piece_kind::arc,    piece_kind::arc,
                                        piece_kind::ellipse, piece_kind::spline, piece_kind::spline,
                                        piece_kind::spline,  piece_kind::arc,    piece_kind::line,
                                        piece_kind::arc,     piece_kind::ellipse};
    // Fatal on a mismatch, since the loop indexes the objects by the list of kinds.
    ASSERT_EQ(d.part.objects().size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE("object " + std::to_string(i));
        const standin::part_object &object = d.part.objects()[i];
        EXPECT_TRUE(object.exact);
        // A line is the one kind that keeps no piece; for it the checks below run on the piece
        // made from its points, so they compare its points with themselves.
        ASSERT_EQ(object.pieces.size(), kinds[i] == piece_kind::line ? 0u : 1u);
        const curve_piece piece = piece_of(object);
        EXPECT_EQ(piece.kind, kinds[i]);
        // The stored ends must equal the object's first and last points bit for bit, while the
        // ends evaluated from the curve's formula below may differ by rounding.
        EXPECT_EQ(piece.start, object.points.front());
        EXPECT_EQ(piece.end, object.points.back());
        EXPECT_LT(gap(hostsim::dxf::point_on(piece, 0), piece.start), 1e-12);
        EXPECT_LT(gap(hostsim::dxf::point_on(piece, 1), piece.end), 1e-12);
        for (const point3 &p : object.points) EXPECT_LT(distance_to_piece(piece, p), 1e-12) << p[0] << " " << p[1];
    }
}

// A chain of every kind: a line, an arc of more than a quarter turn, an
// ellipse arc, a spline not clamped and a rational one run backwards.
std::vector<curve_piece> chain_of_every_kind()
{
    // The first arc runs from 270 to 170 degrees, a sweep of 260, and begins at (0, 0), where the
    // line ends. The other members start elsewhere and are moved into place below.
    dxf_part d = read(drawing(
        "0 LINE\n10 -3\n20 0\n11 0\n21 0\n"
        "0 ARC\n10 0\n20 2\n40 2\n50 270\n51 170\n"
        "0 ELLIPSE\n10 0\n20 5\n30 0\n11 1\n21 0\n31 0\n40 0.5\n41 0\n42 3\n"
        "0 SPLINE\n71 3\n72 9\n73 5\n40 0\n40 1\n40 2\n40 3\n40 4\n40 5\n40 6\n40 7\n40 8\n"
        "10 0\n20 0\n10 2\n20 3\n10 5\n20 -1\n10 7\n20 2\n10 9\n20 0\n30 2\n"
        "0 SPLINE\n71 2\n72 7\n73 4\n40 0\n40 0\n40 0\n40 1\n40 2\n40 2\n40 2\n41 1\n41 3\n41 0.5\n41 1\n"
        "10 0\n20 0\n10 1\n20 2\n30 1\n10 3\n20 2\n10 4\n20 0\n"));
    std::vector<curve_piece> pieces;
    for (const standin::part_object &object : d.part.objects()) pieces.push_back(piece_of(object));
    // End to end: each moved to start where the one before ends, the last run backwards.
    pieces[4] = standin::reversed(pieces[4]);
    // The order matters: each shift is taken from the end of the piece before, which must already
    // be in its final place. Piece 0 stays put and fixes where the whole chain lies.
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        point3 shift{pieces[i - 1].end[0] - pieces[i].start[0], pieces[i - 1].end[1] - pieces[i].start[1],
                     pieces[i - 1].end[2] - pieces[i].start[2]};
        hostsim::dxf::affine move;
        // The fourth column of the matrix is the translation, so the piece is moved without being
        // turned or scaled.
        for (int r = 0; r < 3; ++r) move.m[r][3] = shift[r];
        pieces[i] = hostsim::dxf::mapped(pieces[i], move);
    }
    return pieces;
}

// The size a curve's pieces span: the diagonal of the box of many of their points.
double size_of(const std::vector<curve_piece> &pieces)
{
    // The box starts inside out, so the first point sets both corners.
    point3 low{INFINITY, INFINITY, INFINITY}, high{-INFINITY, -INFINITY, -INFINITY};
    for (const curve_piece &piece : pieces) {
        for (int k = 0; k <= 100; ++k) {
            point3 p = hostsim::dxf::point_on(piece, k / 100.0);
            for (int c = 0; c < 3; ++c) low[c] = std::min(low[c], p[c]), high[c] = std::max(high[c], p[c]);
        }
    }
    // The tolerances are fractions of this length, so a test asks for the same relative accuracy
    // whatever the size of its curve.
    return gap(low, high);
}

// Exactly, with weights; or by default without, every conic and rational
// spline as cubic spans within 1e-9 of the curve's size.
struct form_case {
    const char *what;
    hostsim::dxf::spline_form form;
    bool weights;
    double within;  // of the curve's size
};
const form_case forms[] = {
    {"rational: exact", hostsim::dxf::spline_form::rational, true, 1e-12},
    {"cubic", hostsim::dxf::spline_form::cubic, false, 1e-9},
};

// Closeness is checked both ways: points of the curve against the members, and points of the
// members against the curve. The first alone would pass if a member were left out, the second
// alone if the curve strayed between them.
TEST(curve_pieces, a_nurbs_of_one_degree_reproduces_every_member)
{
    std::vector<curve_piece> pieces = chain_of_every_kind();
    const double size = size_of(pieces);
    for (const form_case &f : forms) {
        SCOPED_TRACE(f.what);
        hostsim::dxf::nurbs curve = hostsim::dxf::joined_nurbs(pieces, false, f.form);
        EXPECT_EQ(curve.degree, 3);
        EXPECT_EQ(!curve.weights.empty(), f.weights);
        EXPECT_EQ(curve.approximated, !f.weights);
        // A NURBS has as many knots as control points plus its degree plus one, here 3 + 1 = 4.
        ASSERT_EQ(curve.knots.size(), curve.control.size() + 4);
        // Four equal knots at each end clamp a cubic, so it passes through its first and last
        // control points; that is why those can be compared with the chain's ends exactly.
        EXPECT_EQ(std::count(curve.knots.begin(), curve.knots.end(), curve.knots.front()), 4);
        EXPECT_EQ(std::count(curve.knots.begin(), curve.knots.end(), curve.knots.back()), 4);
        EXPECT_TRUE(std::is_sorted(curve.knots.begin(), curve.knots.end()));
        EXPECT_EQ(curve.control.front(), pieces.front().start);
        EXPECT_EQ(curve.control.back(), pieces.back().end);

        const double lo = curve.knots.front(), hi = curve.knots.back();
        // Maps 0 to 1 onto the knot range, the form that the distance search expects.
        auto on_curve = [&](double t) { return hostsim::dxf::nurbs_point(curve, lo + (hi - lo) * t); };
        for (int k = 0; k <= 300; ++k)
            EXPECT_LT(distance_to_pieces(pieces, on_curve(k / 300.0)), f.within * size) << "at " << k;
        // The joined curve has many spans, so the samples grow with it: four a control point, and
        // at least 400. With too few, the search could settle in the dip of a wrong span.
        const int samples = std::max(400, 4 * static_cast<int>(curve.control.size()));
        for (const curve_piece &piece : pieces) {
            for (int k = 0; k <= 40; ++k)
                EXPECT_LT(distance_to_curve(on_curve, hostsim::dxf::point_on(piece, k / 40.0), samples), f.within * size);
        }
        // Each member meets the next at a knot of multiplicity 3: 4 joints.
        std::size_t joints = 0;
        // The clamped ends are skipped, and a run of equal knots counts once, at its first. In 0 0
        // 0 0 1 1 1 2 2 2 2 only index 4 qualifies, which makes one joint.
        for (std::size_t i = 4; i + 4 < curve.knots.size(); ++i)
            if (curve.knots[i] == curve.knots[i + 1] && curve.knots[i] == curve.knots[i + 2] &&
                (i == 0 || curve.knots[i - 1] != curve.knots[i]))
                ++joints;
        // Five members have four joints; more are allowed, since a member split into several spans
        // may add triple knots of its own.
        EXPECT_GE(joints, 4u);
    }
}

// A quarter of an ellipse, and its rational quadratic as a spline member: a
// few cubic spans each, within 1e-9 of their size; degree 2 raised to 3.
TEST(curve_pieces, a_conic_is_a_few_cubic_spans_and_a_quadratic_a_cubic)
{
    dxf_part d = read(drawing(
        "0 ELLIPSE\n10 0\n20 0\n11 5\n21 0\n40 0.5\n41 0\n42 1.5707963267948966\n"
        "0 SPLINE\n71 2\n72 6\n73 3\n40 0\n40 0\n40 0\n40 1\n40 1\n40 1\n41 1\n41 0.7071067811865476\n41 1\n"
        "10 5\n20 0\n10 5\n20 2.5\n10 0\n20 2.5\n"
        "0 SPLINE\n71 2\n72 7\n73 4\n40 0\n40 0\n40 0\n40 1\n40 2\n40 2\n40 2\n"
        "10 0\n20 0\n10 1\n20 2\n10 3\n20 2\n10 4\n20 0\n"));
    // Upper limits for the ellipse, the rational quadratic and the plain quadratic in turn. The
    // last has knots 0 0 0 1 2 2 2, two spans, and raising its degree needs no further split.
    const std::size_t most_spans[] = {9, 12, 2};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("object " + std::to_string(i));
        const std::vector<curve_piece> pieces{piece_of(d.part.objects()[i])};
        hostsim::dxf::nurbs curve = hostsim::dxf::joined_nurbs(pieces, false);
        EXPECT_EQ(curve.degree, 3);
        EXPECT_TRUE(curve.weights.empty());
        // Only the first two are approximated: a quadratic without weights is already a
        // polynomial, so a cubic holds it exactly.
        EXPECT_EQ(curve.approximated, i < 2);
        // Cubic spans that meet at triple knots share their end points, so n spans have 3n + 1
        // control points: 7 of them make 2 spans.
        EXPECT_LE((curve.control.size() - 1) / 3, most_spans[i]);
        const double lo = curve.knots.front(), hi = curve.knots.back(), size = size_of(pieces);
        for (int k = 0; k <= 300; ++k)
            EXPECT_LT(distance_to_pieces(pieces, hostsim::dxf::nurbs_point(curve, lo + (hi - lo) * k / 300.0)),
                      1e-9 * size);
    }
}

TEST(curve_pieces, a_gap_is_closed_where_the_member_before_ends)
{
    std::vector<curve_piece> pieces = chain_of_every_kind();
    const double moved = 4e-4;
    // Moving only the middle member opens a gap on both sides of it, one where it begins and one
    // where the next begins.
    pieces[2] = hostsim::dxf::mapped(pieces[2], [&] {
        hostsim::dxf::affine a;
        a.m[1][3] = moved;
        return a;
    }());
    const double size = size_of(pieces);
    for (const form_case &f : forms) {
        SCOPED_TRACE(f.what);
        hostsim::dxf::nurbs curve = hostsim::dxf::joined_nurbs(pieces, false, f.form);
        const double lo = curve.knots.front(), hi = curve.knots.back();
        for (int k = 0; k <= 300; ++k) {
            point3 p = hostsim::dxf::nurbs_point(curve, lo + (hi - lo) * k / 300.0);
            // A start pulled over to the end of the member before shifts the curve by no more than
            // the gap, so the allowance is the gap plus the form's usual tolerance.
            EXPECT_LE(distance_to_pieces(pieces, p), moved + f.within * size) << "at " << k;
        }
    }
}

// A polyline's vertices back in the world, through its extrusion's axes.
point3 vertex_in_world(const hostsim::dxf::plane_polyline &polyline, std::size_t i)
{
    // A vertex is kept as x and y in the plane's own axes, with one elevation along the normal for
    // all; the matrix built from the normal turns the three back into world coordinates.
    hostsim::dxf::affine ocs;
    hostsim::dxf::object_to_world(polyline.normal, &ocs);
    const auto &v = polyline.vertices[i];
    return hostsim::dxf::apply(ocs, {v.x, v.y, polyline.elevation});
}

TEST(curve_pieces, lines_and_arcs_in_one_plane_make_one_polyline_a_vertex_a_member)
{
    struct row {
        const char *what;
        std::string entities;
        bool planar;
        std::size_t vertices;
        bool closed;
    };
    const std::string tilted = "210 0\n220 0.6\n230 0.8\n";
    // An open chain has one vertex more than its members and a closed one just as many: line and
    // arc give 3, the five-sided loop 5. The halved arc counts as two members, so that row expects
    // 4.
    const row rows[] = {
        {"a line and a half circle", "0 LINE\n10 0\n20 0\n11 10\n21 0\n0 ARC\n10 10\n20 5\n40 5\n50 270\n51 90\n", true, 3,
         false},
        {"a closed square with a rounded corner",
         "0 LINE\n10 0\n20 0\n11 10\n21 0\n0 LINE\n10 10\n20 0\n11 10\n21 8\n0 ARC\n10 8\n20 8\n40 2\n50 0\n51 90\n"
         "0 LINE\n10 8\n20 10\n11 0\n21 10\n0 LINE\n10 0\n20 10\n11 0\n21 0\n",
         true, 5, true},
        // 0.0004 off: an arc of more than a half turn that moved at its start is halved.
        {"an arc of 270 degrees after a gap", "0 LINE\n10 0\n20 0\n11 10\n21 0\n0 ARC\n10 10\n20 5.0004\n40 5\n50 270\n51 180\n",
         true, 4, false},
        // 1e-5 out of the plane over 14: far beyond 1e-9 of that, however far from the origin.
        {"far from the origin, a corner out of the plane",
         "0 LINE\n10 1e7\n20 0\n11 10000010\n21 0\n0 LINE\n10 10000010\n20 0\n11 10000010\n21 10\n"
         "0 LINE\n10 10000010\n20 10\n11 1e7\n21 10\n31 1e-5\n",
         false, 0, false},
        {"an ellipse of ratio 1 is a circle",
         "0 LINE\n10 -10\n20 0\n11 -5\n21 0\n0 ELLIPSE\n11 5\n40 1\n41 3.141592653589793\n42 6.283185307179586\n",
         true, 3, false},
        // Its axes' product overflows: the plane is taken from their directions.
        {"an arc of radius 3e81", "0 LINE\n10 0\n20 0\n11 10\n21 0\n0 ARC\n10 10\n20 3e81\n40 3e81\n50 270\n51 275\n",
         true, 3, false},
        {"lines out of the plane", "0 LINE\n10 0\n20 0\n11 10\n21 0\n0 LINE\n10 10\n20 0\n11 10\n21 5\n31 5\n0 LINE\n10 10\n20 5\n30 5\n11 12\n21 5\n31 8\n", false, 0, false},
        {"an ellipse", "0 LINE\n10 -10\n20 0\n11 -5\n21 0\n0 ELLIPSE\n11 5\n40 0.5\n41 3.141592653589793\n42 6.283185307179586\n",
         false, 0, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        dxf_part d = read(drawing(r.entities));
        std::vector<curve_piece> pieces;
        for (const standin::part_object &object : d.part.objects()) pieces.push_back(piece_of(object));
        // Closing is decided before the polyline is built and passed to it, because a closed chain
        // does not repeat its first vertex at the end. This check also runs for the rows that are
        // not planar.
        bool closed = hostsim::dxf::chain_closes(pieces, 0.001);
        EXPECT_EQ(closed, r.closed);
        hostsim::dxf::plane_polyline polyline;
        ASSERT_EQ(hostsim::dxf::planar_polyline(pieces, closed, &polyline), r.planar);
        // A refused chain has no polyline to look at, so the row ends here.
        if (!r.planar) continue;
        EXPECT_EQ(polyline.normal, (point3{0, 0, 1}));
        EXPECT_EQ(polyline.vertices.size(), r.vertices);
        EXPECT_EQ(polyline.closed, r.closed);
    }

    // In a tilted plane: the polyline's extrusion is the plane's, its vertices where they belong.
    dxf_part d = read(drawing("0 LWPOLYLINE\n90 4\n38 1.5\n10 0\n20 0\n42 0.5\n10 4000\n20 0\n10 4000\n20 3\n42 -0.3\n"
                              "10 0\n20 3\n" + tilted));
    std::vector<curve_piece> pieces;
    for (const standin::part_object &object : d.part.objects()) pieces.push_back(piece_of(object));
    hostsim::dxf::plane_polyline polyline;
    ASSERT_TRUE(hostsim::dxf::planar_polyline(pieces, false, &polyline));
    // The normal (0, 0.6, 0.8) already has length 1, as 0.36 + 0.64 = 1, so it should come back
    // unscaled.
    EXPECT_NEAR(polyline.normal[1], 0.6, 1e-15);
    EXPECT_NEAR(polyline.normal[2], 0.8, 1e-15);
    ASSERT_EQ(polyline.vertices.size(), 4u);
    // Vertex i is where piece i starts, and the fourth vertex, checked after the loop, is where
    // the third piece ends. The tolerance scales with the 4000 length of the figure.
    for (std::size_t i = 0; i < pieces.size(); ++i)
        EXPECT_LT(gap(vertex_in_world(polyline, i), pieces[i].start), 1e-9 * 4000) << i;
    EXPECT_LT(gap(vertex_in_world(polyline, 3), pieces.back().end), 1e-9 * 4000);
    // A bulge is the tangent of a quarter of the arc's sweep, so 0.5 is about 106 degrees; the
    // minus sign of the other marks a clockwise arc and has to survive. Vertex 1 starts the
    // straight side between them.
    EXPECT_EQ(polyline.vertices[0].bulge, 0.5);
    EXPECT_EQ(polyline.vertices[2].bulge, -0.3);
}

TEST(curve_pieces, a_spline_written_reads_back_as_the_same_curve)
{
    std::vector<curve_piece> pieces = chain_of_every_kind();
    const double size = size_of(pieces);
    for (const form_case &f : forms) {
        SCOPED_TRACE(f.what);
        dxf_part d = read(drawing(""));
        standin::part_object joined;
        joined.tag = d.part.unused_tag();
        joined.kind = object_kind::spline;
        // The object has just its two end points, so the shape that gets written can come only
        // from its pieces.
        joined.points = {pieces.front().start, pieces.back().end};
        joined.pieces = pieces;
        joined.exact = true;
        joined.joined_from = {1};
        ASSERT_TRUE(d.part.add(joined));
        std::string out;
        hostsim::dxf_written written;
        // The writer hands over its text in parts, which are gathered here so that the whole can
        // be searched and read back.
        hostsim::write_dxf(d.drawing, d.part, [&out](const std::string &piece) { out += piece; }, {f.form}, &written);
        EXPECT_NE(out.find("\nSPLINE\n"), std::string::npos);
        // The exact form must be counted as a weighted spline and the cubic one as a near spline,
        // each just once and never as both.
        EXPECT_EQ(written.weighted_splines, f.weights ? 1u : 0u);
        EXPECT_EQ(written.near_splines, f.weights ? 0u : 1u);
        dxf_part again = read(out);
        ASSERT_EQ(again.part.objects().size(), 1u);
        const standin::part_object &spline = again.part.objects()[0];
        // Compared exactly, so the coordinates must be written with enough digits to read back as
        // the same doubles.
        EXPECT_EQ(spline.points.front(), pieces.front().start);
        EXPECT_EQ(spline.points.back(), pieces.back().end);
        for (const point3 &p : spline.points) EXPECT_LT(distance_to_pieces(pieces, p), f.within * size);
    }
}

}  // namespace
