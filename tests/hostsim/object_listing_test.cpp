// The terminal's listing of the objects a selection offers: a CAD listing.
#include "dialogs/object_listing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using standin::object_kind;
using standin::part_object;
using standin::point3;

part_object object_of(tag_t tag, object_kind kind, std::vector<point3> points, std::string layer = "")
{
    part_object object;
    object.tag = tag;
    object.kind = kind;
    object.points = std::move(points);
    object.layer = std::move(layer);
    return object;
}

// Offers the curves and edges only, in the part's order, so a point object in the part does not
// reach the listing. Without handles the handle column is absent.
std::string listing(const standin::part &part, const hostsim::entity_handles *handles = nullptr)
{
    std::vector<const part_object *> offered;
    for (const part_object &object : part.objects())
        if (standin::is_curve_or_edge(object.kind)) offered.push_back(&object);
    std::ostringstream out;
    hostsim::print_object_listing(out, offered, part, handles);
    return out.str();
}

TEST(object_listing, coordinates_have_the_decimals_the_tolerance_tells_apart)
{
    struct row {
        double tolerance;
        int decimals;
        const char *shown;  // 20.000000000000007
    };
    const row rows[] = {{0.001, 3, "20.000"}, {0.01, 2, "20.00"},  {0.05, 2, "20.00"},      {0.5, 1, "20.0"},
                        {1, 0, "20"},         {25, 0, "20"},       {1e-9, 9, "20.000000000"}, {0, 6, "20.000000"},
                        {1e-300, 12, "20.000000000000"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.tolerance);
        EXPECT_EQ(hostsim::coordinate_decimals(r.tolerance), r.decimals);
        EXPECT_EQ(hostsim::coordinate_text(20.000000000000007, r.decimals), r.shown);
    }
    EXPECT_EQ(hostsim::coordinate_decimals(std::nan("")), 6);
    // Rounds to zero at three decimals, and the sign goes with it.
    EXPECT_EQ(hostsim::coordinate_text(-0.0004, 3), "0.000") << "no -0.000";
    EXPECT_EQ(hostsim::coordinate_text(-1.5, 1), "-1.5");
    EXPECT_EQ(hostsim::coordinate_text(1e300, 3), "1e+300") << "not three hundred digits";
}

TEST(object_listing, columns_align_and_name_each_kind_by_its_shape)
{
    standin::part part;
    part.add(object_of(1, object_kind::line, {{0, 0, 0}, {20.000000000000007, 0, 0}}, "OUTLINE"));
    // First and last point coincide, which makes this arc a circle in the listing; the next one
    // ends elsewhere and stays an arc. The conic closes in the same way and is listed as an
    // ellipse.
    part.add(object_of(2, object_kind::arc, {{20, 0, 0}, {30, 10, 0}, {20, 20, 0}, {10, 10, 0}, {20, 0, 0}}, "HOLES"));
    part.add(object_of(3, object_kind::arc, {{20, 0, 0}, {25, 5, 0}, {20, 10, 0}}));
    part.add(object_of(4, object_kind::conic, {{5, 0, 0}, {0, 2, 0}, {-5, 0, 0}, {0, -2, 0}, {5, 0, 0}}));
    part.add(object_of(5, object_kind::spline, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}));
    // Not offered, so it has no row: the 6 in the last line are tags 1 to 5 and 100.
    part.add(object_of(6, object_kind::point, {{1, 1, 0}}));
    part_object joined = object_of(100, object_kind::spline, {{0, 0, 0}, {20, 0, 0}, {0, 0, 0}});
    // Closed and made from others, this spline is listed as a closed polyline, with the tags it
    // was joined from at the end of its row.
    joined.joined_from = {1, 3};
    part.add(joined);
    // All z are 0, so the z columns give way to a note in the last line. The layer column is there
    // because two objects have a layer; the others show a dash.
    EXPECT_EQ(listing(part),
              "  tag  kind             layer    from x  from y    to x    to y\n"
              "    1  line             OUTLINE   0.000   0.000  20.000   0.000\n"
              "    2  circle           HOLES    20.000   0.000  20.000   0.000\n"
              "    3  arc              -        20.000   0.000  20.000  10.000\n"
              "    4  ellipse          -         5.000   0.000   5.000   0.000\n"
              "    5  spline           -         0.000   0.000   2.000   0.000\n"
              "  100  closed polyline  -         0.000   0.000   0.000   0.000  joined from 2: 1 3\n"
              "  6 objects to pick; coordinates to 3 decimals (distance tolerance 0.001), z 0 throughout\n");
}

TEST(object_listing, a_drawings_exact_geometry_its_handles_z_and_bodies_and_faces_are_shown)
{
    standin::part part;
    // Tag 0x34 is 52 in the tag column. Its z of 1 is what brings in the z columns.
    part_object circle = object_of(0x34, object_kind::arc, {{4, 0, 1}, {0, 4, 1}, {-4, 0, 1}, {0, -4, 1}, {4, 0, 1}});
    circle.exact = true;
    standin::curve_piece piece;
    piece.kind = standin::piece_kind::arc;
    piece.center = {0, 0, 1};
    // The radius shown is the length of this axis, 4, and the centre is the piece's own; the
    // objects without exact geometry above get neither.
    piece.axis_u = {4, 0, 0};
    piece.axis_v = {0, 4, 0};
    piece.end_parameter = 2 * 3.141592653589793;
    circle.pieces = {piece};
    part.add(circle);
    part_object segment = object_of(0x35, object_kind::edge, {{0, 0, 0}, {1, 0, 0}});
    segment.body = 2;
    part.add(segment);
    // Face 1 of body 2. The listing counts edges from the loops, 3 + 1 = 4, though only 0x35 is an
    // object of this part.
    part.faces.push_back({1, 2, {{0x35, 0x36, 0x37}, {0x38}}});
    hostsim::entity_handles handles;
    handles.carried = true;
    // Tag 0x35 is listed under the handle 2F given here. The circle has no entry, so its handle is
    // its tag in hexadecimal, 34.
    handles.others = {{0x35, 0x2F}};
    EXPECT_EQ(listing(part, &handles),
              "  tag  handle  kind    body  from x  from y  from z   to x   to y   to z\n"
              "   52  34      circle     -   4.000   0.000   1.000  4.000  0.000  1.000  radius 4.000, centre (0.000, 0.000, 1.000)\n"
              "   53  2F      edge       2   0.000   0.000   0.000  1.000  0.000  0.000\n"
              "  2 objects to pick; coordinates to 3 decimals (distance tolerance 0.001); handles as the drawing writes them\n"
              "  1 face of solid bodies:\n"
              "    face 1  body 2  2 loops, 4 edges\n");
}

TEST(object_listing, a_large_part_is_listed_in_part_and_summed_up)
{
    standin::part part;
    const std::size_t count = 100000;
    part.reserve(count);
    for (std::size_t i = 1; i <= count; ++i)
        part.add(object_of(static_cast<tag_t>(i), object_kind::line, {{double(i), 0, 0}, {double(i) + 1, 0, 0}}));
    std::string text = listing(part);
    // The three lines beyond the listed objects are the heading, the "more" line and the total.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(hostsim::objects_listed) + 3) << text;
    // 99960 left out of 100000 means 40 rows are listed. The text searched for spans the line
    // break, so the total must follow at once, and it counts the objects left out too.
    EXPECT_NE(text.find("  ... and 99960 more\n  100000 objects to pick;"), std::string::npos) << text;
}

}  // namespace
