// The part file written from a part whose geometry is exact (a model's edges):
// its pieces beside its points, every number as it was.
#include "formats/json/part_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace {

using standin::curve_piece;
using standin::piece_kind;
using standin::point3;

// Doubles are compared with EXPECT_EQ, which allows no tolerance, so a number written with too few
// digits to restore it fails here.
TEST(part_file, exact_3d_pieces_are_written_to_the_bit_and_the_file_reads_back)
{
    standin::part part;
    curve_piece arc;  // a third of a turn in a tilted plane
    arc.kind = piece_kind::arc;
    arc.center = {0.1, -2.5, 1e-7};
    arc.axis_u = {1.0 / 3, 0, 0};
    // Both axes are 1/3 long, as sqrt(1/18 + 1/18) = 1/3, and at right angles, so the arc is
    // circular with radius 1/3.
    arc.axis_v = {0, std::sqrt(1.0 / 18), std::sqrt(1.0 / 18)};
    arc.start_parameter = 0;
    arc.end_parameter = -2.0943951023931957;
    curve_piece spline;  // rational, in 3D
    spline.kind = piece_kind::spline;
    spline.degree = 2;
    // Six knots for three control points at degree 2 (3 + 2 + 1).
    spline.knots = {0, 0, 0, 1, 1, 1};
    spline.control = {{0, 0, 0}, {1, 1, 1}, {2, 0, 3}};
    // In doubles 0.1 + 0.2 is 0.30000000000000004, not 0.3, so rounding on output would show.
    spline.weights = {1, 0.1 + 0.2, 1};
    standin::part_object edge;
    edge.tag = 7;
    edge.kind = standin::object_kind::edge;
    edge.exact = true;
    edge.body = 1;
    edge.points = {{0, 0, 0}, {2, 0, 3}};
    edge.pieces = {arc, spline};
    ASSERT_TRUE(part.add(edge));

    const std::string text = hostsim::part_text(part);
    nlohmann::json written = nlohmann::json::parse(text);
    const nlohmann::json &pieces = written["objects"][0]["pieces"];
    // A missing member reads as null, whose size is 0, so this stops the test before the pieces
    // are indexed.
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0]["type"], "arc");
    EXPECT_EQ(pieces[0]["center"].get<std::vector<double>>(), (std::vector<double>{0.1, -2.5, 1e-7}));
    EXPECT_EQ(pieces[0]["axis_v"][1].get<double>(), std::sqrt(1.0 / 18));
    EXPECT_EQ(pieces[0]["parameters"][1].get<double>(), -2.0943951023931957);
    EXPECT_EQ(pieces[1]["type"], "spline");
    EXPECT_EQ(pieces[1]["weights"][1].get<double>(), 0.1 + 0.2);
    EXPECT_EQ(pieces[1]["control"][2].get<std::vector<double>>(), (std::vector<double>{2, 0, 3}));

    std::string error;
    std::optional<standin::part> again = hostsim::parse_part("p.json", text, &error);
    ASSERT_TRUE(again) << error;
    // The edge is looked up by its tag; after the round trip its points are compared, while the
    // pieces are checked in the JSON above.
    EXPECT_EQ(again->find(7)->points, edge.points);
}

}  // namespace
