// The curves of a drawing as points: on the curve, as many as the rule says.
#include "dxf_fixtures.h"
#include "formats/dxf/dxf_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace dxf_fixtures;

TEST(dxf_geometry, arcs_follow_the_circle_with_the_stated_number_of_points)
{
    dxf_part d = read(drawing("0 ARC\n10 1\n20 1\n40 2\n50 10\n51 100\n0 CIRCLE\n10 0\n20 0\n40 1\n"
                              "0 LWPOLYLINE\n90 2\n10 0\n20 0\n42 0.4142135623730951\n10 1\n20 1\n"));
    ASSERT_EQ(d.part.objects().size(), 3u);
    const auto &arc = d.part.objects()[0].points;
    EXPECT_EQ(arc.size(), 19u);  // 90 degrees: a point every 5
    for (const point3 &p : arc) EXPECT_NEAR(gap(p, {1, 1, 0}), 2, 1e-12);
    EXPECT_EQ(d.part.objects()[1].points.size(), 73u);  // a full turn: the cap
    const auto &bulge = d.part.objects()[2].points;     // a quarter turn about (0, 1)
    EXPECT_EQ(bulge.size(), 19u);
    for (const point3 &p : bulge) EXPECT_NEAR(gap(p, {0, 1, 0}), 1, 1e-12);
    // Counter-clockwise: the centre on the chord's left, the arc bowed to its right.
    EXPECT_NEAR(gap(bulge[9], {std::sqrt(0.5), 1 - std::sqrt(0.5), 0}), 0, 1e-12);
}

constexpr double pi = 3.14159265358979323846;

TEST(dxf_geometry, a_range_that_is_a_full_turn_within_rounding_is_a_full_turn)
{
    struct row {
        const char *what;
        double start, end, turn;
        double sweep;  // expected; a full turn exactly where it is one
    } rows[] = {
        // Degrees, as ARC angles.
        {"a plain quarter", 0, 90, 360, 90},
        {"across 0", 350, 10, 360, 20},
        {"0 to 360", 0, 360, 360, 360},
        {"90 to 450", 90, 450, 360, 360},
        {"a hair past 360, at twelve digits", 0, 360.0000000001, 360, 360},
        {"a hair short of 360", 0, 359.9999999999, 360, 360},
        {"a full turn from 123.456 at twelve digits", 123.456, 483.456000001, 360, 360},
        {"backwards by a whole turn", 10, -350, 360, 360},
        {"two turns: one circle", 0, 720.0000000001, 360, 360},
        {"equal angles", 30, 30, 360, 360},
        {"equal to twelve digits", 30, 30.0000000000001, 360, 360},
        {"an end a hair before its start: all but that hair", 30, 29.9999999, 360, 360},
        {"an end just past its start: a small arc", 30, 30.000001, 360, 30.000001 - 30},
        {"a small arc of 1e-9 degrees", 0, 1e-9, 360, 1e-9},
        {"a gap a thousandth of a degree is kept", 0, 359.999, 360, 359.999},
        {"a gap ten thousandths of a degree past a turn is kept", 0, 360.01, 360, 360.01 - 360},
        // Radians, as ELLIPSE parameters.
        {"2 pi to twelve digits, a hair above", 0, 6.28318530718, 2 * pi, 2 * pi},
        {"2 pi in full", 0, 6.283185307179586, 2 * pi, 2 * pi},
        {"2 pi to six digits, as printf writes it", 0, 6.28319, 2 * pi, 2 * pi},
        {"2 pi as a float", 0, 6.2831855, 2 * pi, 2 * pi},
        {"a full turn from 1.5", 1.5, 7.78318530718, 2 * pi, 2 * pi},
        {"-pi to pi at twelve digits", -3.14159265359, 3.14159265359, 2 * pi, 2 * pi},
        {"half", 0, 3.141592653589793, 2 * pi, 3.141592653589793},
        {"equal parameters", 1, 1, 2 * pi, 2 * pi},
        {"1e-12 after 0: equal to twelve digits", 0, 1e-12, 2 * pi, 2 * pi},
        {"1e-6 after 0: a small arc", 0, 1e-6, 2 * pi, 1e-6},
        {"1e-7 before 3", 3, 3 - 1e-7, 2 * pi, 2 * pi},
        {"four digits of 2 pi: a gap of 1e-5 turns, kept", 0, 6.2831, 2 * pi, 6.2831},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        double sweep = hostsim::dxf::sweep_of(r.start, r.end, r.turn);
        if (r.sweep == r.turn) {
            EXPECT_EQ(sweep, r.turn);
        } else {
            EXPECT_NEAR(sweep, r.sweep, 1e-12 * r.turn);
        }
    }
}

// How far `p` is from the ellipse about the origin with semi-axes a (along x) and b.
double off_ellipse(const point3 &p, double a, double b) { return std::fabs(std::hypot(p[0] / a, p[1] / b) - 1); }

TEST(dxf_geometry, a_full_ellipse_written_with_a_rounded_end_stays_on_the_ellipse)
{
    for (double end : {6.28318530718, 6.28319, 6.283185307179586, 12.566370614359172}) {
        SCOPED_TRACE(end);
        std::vector<point3> points = hostsim::dxf::ellipse_points({0, 0, 0}, {2, 0, 0}, {0, 0, 1}, 0.5, 0, end);
        ASSERT_EQ(points.size(), static_cast<std::size_t>(hostsim::dxf::max_arc_segments) + 1);
        EXPECT_EQ(points.front(), (point3{2, 0, 0}));
        EXPECT_EQ(points.back(), points.front());
        for (const point3 &p : points) EXPECT_LE(off_ellipse(p, 2, 1), 1e-12);
        EXPECT_NEAR(points[18][1], 1, 1e-12) << "a quarter of the way round: the end of the minor axis";
    }
}

TEST(dxf_geometry, a_bulge_near_a_full_turn_or_near_none_stays_on_its_circle)
{
    // A bulge is the tangent of a quarter of the included angle: as it grows the
    // arc nears a full turn but never makes one, since its two ends differ.
    const point3 from{0, 0, 0}, to{1, 0, 0};
    for (double bulge : {1e8, -1e8, 1e3, 1.0, -1.0, 1e-3}) {
        SCOPED_TRACE(bulge);
        std::vector<point3> points = hostsim::dxf::bulge_points(from, to, bulge);
        EXPECT_EQ(points.front(), from);
        EXPECT_EQ(points.back(), to);
        double theta = 4 * std::atan(bulge);
        double radius = 1 / (2 * std::fabs(std::sin(theta / 2)));
        // The arc's middle lies a sagitta off the chord, to the right of it for
        // a positive bulge (counter-clockwise); the centre, a radius beyond it.
        double sagitta = bulge / 2;
        point3 centre{0.5, -sagitta + std::copysign(radius, bulge), 0};
        if (std::fabs(bulge) >= 1e3) {
            EXPECT_EQ(points.size(), 73u) << "all but a full turn: the most points";
        }
        for (const point3 &p : points) EXPECT_NEAR(gap(p, centre) / radius, 1, 1e-9);
        EXPECT_NEAR(points[points.size() / 2][1], -sagitta, 1e-9 * std::max(1.0, std::fabs(sagitta)))
            << "the middle point is the arc's, on its side of the chord";
    }
}

}  // namespace
