// Blocks and inserts: each block entity placed as its own object, arrays counted before they are made.
#include "dxf_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace dxf_fixtures;

TEST(dxf_blocks, inserts_place_each_block_entity_as_its_own_object)
{
    const std::string blocks =
        "0 BLOCK\n2 peg\n10 1\n20 1\n0 LINE\n8 0\n10 1\n20 1\n11 2\n21 1\n0 INSERT\n2 dot\n10 0\n20 0\n0 ENDBLK\n"
        "0 BLOCK\n2 dot\n10 0\n20 0\n0 POINT\n8 pins\n10 0\n20 0\n0 TEXT\n1 x\n0 ENDBLK\n";
    // Twice: at (10, 0) turned by 90 degrees and scaled 2, and at (0, 5).
    dxf_part d = read(drawing("0 INSERT\n5 20\n8 parts\n2 PEG\n10 10\n20 0\n41 2\n42 2\n50 90\n"
                              "0 INSERT\n5 21\n8 parts\n2 peg\n10 0\n20 5\n",
                              blocks));
    const auto &objects = d.part.objects();
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[0].points, (std::vector<point3>{{10, 0, 0}, {10, 2, 0}}));
    EXPECT_EQ(objects[0].layer, "parts");  // layer 0 in a block takes the insert's
    EXPECT_EQ(objects[1].points, (std::vector<point3>{{12, -2, 0}}));
    EXPECT_EQ(objects[1].layer, "pins");
    EXPECT_EQ(objects[2].points, (std::vector<point3>{{0, 5, 0}, {1, 5, 0}}));
    EXPECT_EQ(d.left_out.at("TEXT"), 2u);
    // Block objects have tags of their own, above every handle in the file.
    for (const auto &object : objects) EXPECT_GT(object.tag, 0x21u);
    EXPECT_EQ(d.entities, 2u);

    // An empty block in an array of 4e18 copies makes nothing, at once, inserted
    // itself or through another block; one line in such an array is refused at
    // once, before anything is made.
    const std::string blocks_of_arrays =
        "0 BLOCK\n2 none\n0 ENDBLK\n0 BLOCK\n2 line\n0 LINE\n11 1\n0 ENDBLK\n"
        "0 BLOCK\n2 outer\n0 INSERT\n2 none\n70 2000000000\n71 2000000000\n0 ENDBLK\n"
        "0 BLOCK\n2 lines\n0 INSERT\n2 line\n70 2000000000\n71 2000000000\n0 ENDBLK\n";
    dxf_part empty = read(drawing("0 INSERT\n2 none\n70 2000000000\n71 2000000000\n0 INSERT\n2 outer\n"
                                  "0 LINE\n10 0\n11 1\n",
                                  blocks_of_arrays));
    EXPECT_EQ(empty.part.objects().size(), 1u);
    std::string error;
    EXPECT_FALSE(hostsim::parse_dxf("d.dxf", drawing("0 INSERT\n2 lines\n", blocks_of_arrays), 0.001, &error));
    EXPECT_NE(error.find("d.dxf: the drawing's block inserts make more than 10000000 objects"), std::string::npos)
        << error;
}

TEST(dxf_blocks, bad_inserts_are_refused)
{
    const std::string header = entities_start();
    expect_refused({
        {"an insert that scales past the doubles",
         pairs("0 SECTION\n2 BLOCKS\n0 BLOCK\n2 A\n0 LINE\n11 1e300\n0 ENDBLK\n0 ENDSEC\n") + header +
             pairs("0 INSERT\n2 A\n41 1e300\n0 ENDSEC\n0 EOF\n"),
         "d.dxf:21: a block INSERT whose points are too large to compute"},
        {"a block that inserts itself",
         pairs("0 SECTION\n2 BLOCKS\n0 BLOCK\n2 A\n0 INSERT\n2 B\n0 ENDBLK\n0 BLOCK\n2 B\n0 INSERT\n2 A\n0 ENDBLK\n0 ENDSEC\n") +
             header + pairs("0 INSERT\n2 A\n0 ENDSEC\n0 EOF\n"),
         "inserted inside itself"},
        {"inserts that multiply past the limit",
         pairs("0 SECTION\n2 BLOCKS\n0 BLOCK\n2 A\n0 LINE\n0 ENDBLK\n0 ENDSEC\n") + header +
             pairs("0 INSERT\n2 A\n70 100\n71 100\n0 ENDSEC\n0 EOF\n"),
         "d.dxf: the drawing"},
    });
}

TEST(dxf_blocks, a_rounded_full_turn_in_a_block_stays_closed_through_a_mirrored_turned_insert)
{
    // A circle of radius 1 about (1, 0) and an ellipse of semi-axes 2 and 1
    // about (0, 0), each written with a rounded full-turn range.
    const std::string blocks = "0 BLOCK\n2 round\n10 0\n20 0\n"
                               "0 ARC\n10 1\n20 0\n40 1\n50 90\n51 450.0000000001\n"
                               "0 ELLIPSE\n10 0\n20 0\n11 2\n21 0\n40 0.5\n41 0\n42 6.28318530718\n0 ENDBLK\n";
    // Mirrored in x, then turned by 30 degrees, at (10, 5): (x, y) -> (10, 5) + R(30) (-x, y).
    dxf_part d = read(drawing("0 INSERT\n2 round\n10 10\n20 5\n41 -1\n50 30\n", blocks));
    const auto &objects = d.part.objects();
    ASSERT_EQ(objects.size(), 2u);
    const double c = std::cos(30 * 3.14159265358979323846 / 180), s = std::sin(30 * 3.14159265358979323846 / 180);
    auto placed = [&](double x, double y) { return point3{10 - c * x - s * y, 5 - s * x + c * y, 0}; };
    auto unplaced = [&](const point3 &p) {  // back into the block, the map being its own kind of inverse
        double dx = p[0] - 10, dy = p[1] - 5;
        return std::pair<double, double>{-(c * dx + s * dy), -s * dx + c * dy};
    };
    EXPECT_EQ(objects[0].kind, object_kind::arc) << "a mirror and a turn keep a circle round";
    EXPECT_EQ(objects[1].kind, object_kind::conic);
    for (const auto &object : objects) {
        EXPECT_EQ(object.points.size(), 73u);
        EXPECT_EQ(object.points.front(), object.points.back());
    }
    EXPECT_NEAR(gap(objects[0].points.front(), placed(1, 1)), 0, 1e-12);  // the arc starts at 90 degrees
    for (const point3 &p : objects[0].points) {
        auto [x, y] = unplaced(p);
        EXPECT_NEAR(std::hypot(x - 1, y), 1, 1e-12);
    }
    for (const point3 &p : objects[1].points) {
        auto [x, y] = unplaced(p);
        EXPECT_NEAR(std::hypot(x / 2, y), 1, 1e-12);
    }
}

}  // namespace
