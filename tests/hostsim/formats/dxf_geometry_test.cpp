// The curves of a drawing as points: on the curve, as many as the rule says.
#include "dxf_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
