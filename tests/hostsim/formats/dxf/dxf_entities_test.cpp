// Entities as part objects: each kind's objects with their exact ends, and bad entities refused.
#include "dxf_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dxf_fixtures;

// One row is one small drawing. Where kinds is empty nothing may be read from it, and first and
// last are not looked at.
struct entity_case {
    const char *what;
    // In the compact form of pairs(), one "code value" a line; drawing() puts the sections around
    // it.
    std::string entities;
    std::vector<object_kind> kinds;  // the objects, in order
    point3 first;                    // of the first object
    point3 last;                     // of the last object
};

TEST(dxf_entities, entities_become_objects_with_their_exact_ends)
{
    // Two rows traced. The closed LWPOLYLINE runs (0, 0) to (10, 0), bows to (10, 10) by its bulge
    // of 1, then closes to (0, 0), all at the height 2 of its group 38. The arc seen from below
    // has its ends at (2, 0) and (1, 1) in its own plane, which the mirrored x turns into (-2, 0)
    // and (-1, 1).
    const entity_case cases[] = {
        {"line", "0 LINE\n5 A1\n8 walls\n10 232.6837915588633\n20 1\n30 0\n11 4\n21 5\n31 6\n",
         {object_kind::line}, {232.6837915588633, 1, 0}, {4, 5, 6}},
        {"arc, counter-clockwise from 0 to 90 degrees", "0 ARC\n10 1\n20 2\n40 3\n50 0\n51 90\n",
         {object_kind::arc}, {4, 2, 0}, {1, 5, 0}},
        {"arc across 0 degrees", "0 ARC\n10 0\n20 0\n40 1\n50 270\n51 90\n", {object_kind::arc}, {0, -1, 0}, {0, 1, 0}},
        {"arc seen from below: extrusion (0, 0, -1) mirrors x", "0 ARC\n10 1\n20 0\n40 1\n50 0\n51 90\n230 -1\n",
         {object_kind::arc}, {-2, 0, 0}, {-1, 1, 0}},
        {"circle: its first point is its last", "0 CIRCLE\n10 5\n20 5\n30 1\n40 2\n", {object_kind::arc}, {7, 5, 1}, {7, 5, 1}},
        {"ellipse arc, half", "0 ELLIPSE\n10 0\n20 0\n11 2\n21 0\n40 0.5\n41 0\n42 3.141592653589793\n",
         {object_kind::conic}, {2, 0, 0}, {-2, 0, 0}},
        {"point", "0 POINT\n10 1\n20 2\n30 3\n", {object_kind::point}, {1, 2, 3}, {1, 2, 3}},
        {"closed LWPOLYLINE: one object a segment, a bulge an arc, the closing segment last",
         "0 LWPOLYLINE\n90 3\n70 1\n38 2\n10 0\n20 0\n10 10\n20 0\n42 1\n10 10\n20 10\n",
         {object_kind::line, object_kind::arc, object_kind::line}, {0, 0, 2}, {0, 0, 2}},
        {"LWPOLYLINE with a repeated vertex: the empty segment is left out",
         "0 LWPOLYLINE\n90 3\n70 0\n10 0\n20 0\n10 0\n20 0\n10 1\n20 1\n", {object_kind::line}, {0, 0, 0}, {1, 1, 0}},
        {"2D POLYLINE with a bulge", "0 POLYLINE\n66 1\n70 0\n30 0\n0 VERTEX\n10 0\n20 0\n42 -1\n0 VERTEX\n10 2\n20 0\n0 SEQEND\n",
         {object_kind::arc}, {0, 0, 0}, {2, 0, 0}},
        {"3D POLYLINE", "0 POLYLINE\n66 1\n70 8\n0 VERTEX\n10 0\n20 0\n30 0\n70 32\n0 VERTEX\n10 1\n20 2\n30 3\n70 32\n0 SEQEND\n",
         {object_kind::line}, {0, 0, 0}, {1, 2, 3}},
        {"clamped spline: its ends are its end control points",
         "0 SPLINE\n70 8\n71 2\n72 6\n73 3\n40 0\n40 0\n40 0\n40 1\n40 1\n40 1\n10 0.1\n20 0\n30 0\n10 1\n20 1\n30 0\n"
         "10 2.3\n20 0\n30 0\n",
         {object_kind::spline}, {0.1, 0, 0}, {2.3, 0, 0}},
        {"spline through fit points", "0 SPLINE\n71 3\n74 3\n11 0\n21 0\n31 0\n11 1\n21 1\n31 0\n11 2\n21 0\n31 0\n",
         {object_kind::spline}, {0, 0, 0}, {2, 0, 0}},
        {"text and a hatch are left out", "0 TEXT\n10 0\n20 0\n1 hello\n0 HATCH\n10 0\n", {}, {0, 0, 0}, {0, 0, 0}},
        {"a byte-order mark before the first pair", "0 LINE\n10 1\n11 2\n", {object_kind::line}, {1, 0, 0}, {2, 0, 0}},
        {"paper space is left out", "0 LINE\n67 1\n10 0\n20 0\n11 1\n21 1\n", {}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const entity_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = drawing(c.entities);
        // The mark has to come before the whole drawing, which a row cannot say in its entities,
        // so the row is known by its description: keep "byte-order" in it when rewording.
        if (std::strstr(c.what, "byte-order")) text = "\xEF\xBB\xBF" + text;
        dxf_part d = read(text);
        const auto &objects = d.part.objects();
        // Must stop the test on a mismatch, since the loop below indexes kinds by the object's
        // position.
        ASSERT_EQ(objects.size(), c.kinds.size());
        for (std::size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(objects[i].kind, c.kinds[i]) << i;
        // front() and back() on an empty list are undefined, so the rows that expect no objects
        // end here.
        if (objects.empty()) continue;
        // No tolerance is given: an end must be the drawing's own number. Taken through radians,
        // the cosine of 270 degrees comes out near -1.8e-16 and not 0, which would miss the
        // expected (0, -1, 0).
        EXPECT_EQ(objects.front().points.front(), c.first);
        EXPECT_EQ(objects.back().points.back(), c.last);
        // Starts at 1 to look back at the object before, so a single object has nothing to
        // compare. A gap left by rounding between a line and the arc after it would fail here.
        for (std::size_t i = 1; i < objects.size(); ++i)
            EXPECT_EQ(objects[i - 1].points.back(), objects[i].points.front()) << "segments meet exactly";
    }
}

TEST(dxf_entities, bad_entities_are_refused_at_their_line)
{
    const std::string header = entities_start();
    expect_refused({
        {"a coordinate that is not a number", header + pairs("0 LINE\n10 1.2.3\n0 ENDSEC\n0 EOF\n"),
         "d.dxf:7: group 10 of a LINE: '1.2.3' is not a number"},
        {"a colour that is not a whole number, though not used", header + pairs("0 LINE\n62 red\n0 ENDSEC\n0 EOF\n"),
         "d.dxf:7: group 62 of a LINE: 'red' is not a whole number"},
        {"a count that is not a whole number", header + pairs("0 LWPOLYLINE\n90 2.5\n0 ENDSEC\n0 EOF\n"),
         "d.dxf:7: group 90 of a LWPOLYLINE: '2.5' is not a whole number"},
        {"a POLYLINE without SEQEND", header + pairs("0 POLYLINE\n70 0\n0 VERTEX\n10 0\n0 LINE\n0 ENDSEC\n0 EOF\n"),
         "d.dxf:5: the POLYLINE is cut off"},
        {"a handle that is not hexadecimal", header + pairs("0 LINE\n5 XYZ\n0 ENDSEC\n0 EOF\n"),
         "d.dxf:7: the handle of a LINE, 'XYZ', is not hexadecimal"},
        {"a spline whose counts disagree", header + pairs("0 SPLINE\n71 1\n72 4\n73 2\n40 0\n40 0\n40 1\n10 0\n20 0\n10 1\n20 0\n0 ENDSEC\n0 EOF\n"),
         "d.dxf:5: a SPLINE says it has 4 knots but gives 3"},
        {"a curve too large to compute", header + pairs("0 SPLINE\n74 3\n11 0\n21 0\n11 1\n21 1e300\n11 2\n21 0\n0 ENDSEC\n0 EOF\n"),
         "d.dxf:5: a SPLINE whose points are too large to compute"},
    });
}

TEST(dxf_entities, arcs_and_ellipses_whose_range_is_a_rounded_full_turn_are_closed)
{
    struct row {
        const char *what;
        std::string entity;
        // A point every 5 degrees makes 72 segments, and the first point repeated at the end makes
        // 73. The tiny arc still gets 3 points, so it has a middle.
        std::size_t points;  // 73: a full turn
        // Whether the last point equals the first, which a range only nearly a full turn must
        // still give.
        bool closed;
    } rows[] = {
        {"ELLIPSE to 2 pi at twelve digits", "0 ELLIPSE\n10 1\n20 2\n11 2\n21 0\n40 0.5\n41 0\n42 6.28318530718\n", 73, true},
        {"ELLIPSE from -pi to pi at twelve digits",
         "0 ELLIPSE\n10 1\n20 2\n11 2\n21 0\n40 0.5\n41 -3.14159265359\n42 3.14159265359\n", 73, true},
        {"ARC 0 to a hair past 360", "0 ARC\n10 1\n20 2\n40 3\n50 0\n51 360.0000000001\n", 73, true},
        {"ARC 90 to 450", "0 ARC\n10 1\n20 2\n40 3\n50 90\n51 450\n", 73, true},
        {"ARC seen from below, 45 to 405 at twelve digits", "0 ARC\n10 1\n20 2\n40 3\n50 45\n51 405.000000001\n230 -1\n",
         73, true},
        {"CIRCLE", "0 CIRCLE\n10 1\n20 2\n40 3\n", 73, true},
        {"ARC whose end is just past its start: a small arc", "0 ARC\n10 1\n20 2\n40 3\n50 30\n51 30.000001\n", 3, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        dxf_part d = read(drawing(r.entity));
        // Stops the row here if there is no object, since the next line takes the first one.
        ASSERT_EQ(d.part.objects().size(), 1u);
        const standin::point_list &points = d.part.objects()[0].points;
        EXPECT_EQ(points.size(), r.points);
        // Equality, not nearness: the ends of the small arc are only about 5e-8 apart (a millionth
        // of a degree at radius 3), and a loose comparison would call it closed.
        EXPECT_EQ(points.front() == points.back(), r.closed);
        // Every point on the curve: the ellipse's semi-axes are 2 and 1, the circle's radius 3.
        bool ellipse = r.entity.find("ELLIPSE") != std::string::npos;
        for (const point3 &p : points) {
            // Both forms give 0 on the curve and a relative distance off it. The ellipse's start
            // (3, 2) gives hypot(1, 0) - 1 = 0; a circle's point at distance 3 from (1, 2) gives 3
            // / 3 - 1 = 0.
            double off = ellipse ? std::hypot((p[0] - 1) / 2, (p[1] - 2) / 1) - 1 : gap(p, {1, 2, 0}) / 3 - 1;
            // Seen from below, x is mirrored and the centre (1, 2) lies at (-1, 2), so this
            // replaces the value just computed.
            if (r.entity.find("230 -1") != std::string::npos) off = gap(p, {-1, 2, 0}) / 3 - 1;
            EXPECT_LE(std::fabs(off), 1e-12);
        }
    }
}

}  // namespace
