// The drawing rules that the --svg picture and the page of --serve share.
#include "formats/drawing.h"
#include "formats/json/part_file.h"
#include "formats/svg_curves.h"
#include "formats/svg_picture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using standin::object_kind;
using standin::point3;

// Tags follow the order of the list, starting from 1, and the tests below count on that: the third
// entry is tag 3. The kind is line however many points an entry has; an empty list gives a part
// without objects.
standin::part part_of(const std::vector<std::vector<point3>> &lines)
{
    standin::part part;
    tag_t tag = 0;
    for (const std::vector<point3> &points : lines) {
        standin::part_object object;
        object.tag = ++tag;
        object.kind = object_kind::line;
        object.points = points;
        part.add(object);
    }
    return part;
}

// Joins `members` through the host's own operations, as the command would.
int join(standin::host &host, const std::vector<tag_t> &members)
{
    // The list is the host's, so it goes back through delete_list on failure as well as on
    // success; the result of the join is kept first and returned, while the new curve's tag and
    // status are dropped.
    UF_list_p_t list = nullptr;
    host.create_list(&list);
    for (tag_t tag : members) host.put_list_item(list, tag);
    tag_t curve = NULL_TAG;
    int status = 0;
    int code = host.create_joined_curve(list, 2, &curve, &status);
    host.delete_list(&list);
    return code;
}

// Reads the first height attribute in the text, taken to be that of the svg element itself. The 8
// skipped characters are the attribute's name, the equals sign and the quote; atof stops at the
// closing quote. Without the attribute the result is -1.
double svg_height(const std::string &svg)
{
    std::size_t at = svg.find("height=\"");
    return at == std::string::npos ? -1 : std::atof(svg.c_str() + at + 8);
}

TEST(drawing_plane, is_the_plane_the_part_lies_in_or_says_what_it_dropped)
{
    struct plane_case {
        const char *what;
        std::vector<std::vector<point3>> lines;
        std::string description;  // its start
        point3 u, v;
    };
    // In the tilted case the points satisfy z = x, so the plane holds (0, 1, 0) and the diagonal
    // (0.7071, 0, 0.7071). The part that lies in no plane falls back to the top view and says how
    // much depth was lost, from z = 0 to 7.
    const plane_case cases[] = {
        {"flat at z = 0", {{{0, 0, 0}, {4, 0, 0}}, {{4, 0, 0}, {4, 3, 0}}}, "Top view (XY)", {1, 0, 0}, {0, 1, 0}},
        {"flat at z = 5", {{{0, 0, 5}, {4, 0, 5}}, {{4, 0, 5}, {4, 3, 5}}}, "Top view (XY) at z = 5", {1, 0, 0}, {0, 1, 0}},
        {"upright along x", {{{0, 3, 0}, {4, 3, 0}}, {{4, 3, 0}, {4, 3, 2}}}, "Front view (XZ) at y = 3", {1, 0, 0}, {0, 0, 1}},
        {"upright along y", {{{-2, 0, 0}, {-2, 4, 0}}, {{-2, 4, 0}, {-2, 4, 2}}}, "Side view (YZ) at x = -2", {0, 1, 0}, {0, 0, 1}},
        {"tilted: z = x", {{{0, 0, 0}, {10, 0, 10}}, {{10, 0, 10}, {10, 10, 10}}},
         "In the plane the part lies in, through (0, 0, 0), normal (-0.7071, 0, 0.7071)", {0, 1, 0}, {0.70710678, 0, 0.70710678}},
        {"no plane", {{{0, 0, 0}, {4, 0, 0}}, {{4, 0, 0}, {4, 3, 0}}, {{4, 3, 0}, {0, 0, 7}}},
         "Top view (XY); z dropped: the objects run from z = 0 to 7", {1, 0, 0}, {0, 1, 0}},
        {"no objects", {}, "Top view (XY)", {1, 0, 0}, {0, 1, 0}},
    };
    for (const plane_case &c : cases) {
        SCOPED_TRACE(c.what);
        hostsim::drawing_plane plane = hostsim::find_drawing_plane(part_of(c.lines));
        EXPECT_EQ(plane.description.rfind(c.description, 0), 0u) << plane.description;
        for (int i = 0; i < 3; ++i) {
            // Signs are ignored: an axis run the other way spans the same plane.
            EXPECT_NEAR(std::abs(plane.u[i]), std::abs(c.u[i]), 1e-6) << "u[" << i << "]";
            EXPECT_NEAR(std::abs(plane.v[i]), std::abs(c.v[i]), 1e-6) << "v[" << i << "]";
        }
    }
}

//   1: (0,0) --> (10,0)    2: (10,0) --> (10,10)     3: (10,15) --> (0,15)
// 1 and 2 meet; 2 ends 5 short of where 3 starts.
TEST(drawn_passes, a_failed_join_says_where_its_chain_broke)
{
    // Object 2 ends at (10, 10) and object 3 starts at (10, 15), so the gap is 5. The host keeps
    // the failed join as a pass, which is what drawn_passes turns into a break.
    standin::host host(part_of({{{0, 0, 0}, {10, 0, 0}}, {{10, 0, 0}, {10, 10, 0}}, {{10, 15, 0}, {0, 15, 0}}}));
    host.initialize();
    EXPECT_EQ(join(host, {1, 2, 3}), standin::curves_do_not_connect);
    std::vector<hostsim::drawn_pass> passes = hostsim::drawn_passes(host);
    ASSERT_EQ(passes.size(), 1u);
    ASSERT_TRUE(passes[0].broke);
    // broke names the last member that connected, tag 2, and the point the chain had reached,
    // while the label names the object it could not reach, 3.
    EXPECT_EQ(passes[0].broke->member, 2u);
    EXPECT_EQ(passes[0].broke->chain_end, (point3{10, 10, 0}));
    EXPECT_DOUBLE_EQ(passes[0].broke->gap, 5);
    EXPECT_EQ(passes[0].colour, hostsim::failed_colour);
    EXPECT_EQ(passes[0].label,
              "pass 1: join of 3 objects failed (code 108): the chain broke before object 3 (number 3), a gap of 5");
    std::string svg = hostsim::svg_text(host);
    EXPECT_NE(svg.find("stroke-dasharray=\"7 4\""), std::string::npos) << "the failed picks are dashed";
    EXPECT_NE(svg.find("free ends where the chain of a failed pass broke"), std::string::npos);
    host.terminate();
}

TEST(svg_picture, many_passes_keep_the_picture_within_what_viewers_open)
{
    // A pair is two lines end to end at its own height y = i, a unit from the next pair, so 300
    // joins succeed independently and give 300 passes.
    const int pairs = 300;
    std::vector<std::vector<point3>> lines;
    for (int i = 0; i < pairs; ++i) {
        double y = i;
        lines.push_back({{0, y, 0}, {1, y, 0}});
        lines.push_back({{1, y, 0}, {2, y, 0}});
    }
    standin::host host(part_of(lines));
    host.initialize();
    // part_of numbered the lines in order, so pair i holds tags 2i + 1 and 2i + 2: 1 and 2 for the
    // first, 599 and 600 for the last.
    for (int i = 0; i < pairs; ++i) ASSERT_EQ(join(host, {tag_t(2 * i + 1), tag_t(2 * i + 2)}), 0);
    std::string svg = hostsim::svg_text(host);
    EXPECT_LE(svg_height(svg), 1600);
    // The legend stops after 20 rows of passes and sums up the other 300 - 20 = 280 in one line,
    // which keeps the height from growing with the number of joins.
    EXPECT_NE(svg.find("pass 20: curve"), std::string::npos);
    EXPECT_EQ(svg.find("pass 21: curve"), std::string::npos);
    EXPECT_NE(svg.find("... and 280 more passes; in all 300 joined, 0 failed"), std::string::npos);
    host.terminate();
}

std::size_t count_of(const std::string &text, const std::string &what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Members too small to carry their number and dot go without them, so that the
// marks of a drawing of many small members do not cover it; large ones each
// keep theirs, however close their ends.
TEST(svg_picture, marks_members_only_where_they_have_room)
{
    // The sides are step * per_side long: 10 in the first case and 2.5 in the second, where 100
    // members share one side. Ten squares of four members give the 40 numbers and 40 dots; the
    // 4000 specks get none.
    struct picture_case {
        const char *what;
        double step;  // of a closed square of 4 * per_side segments, 10 squares in a row
        int per_side;
        std::size_t numbers, dots;
    } cases[] = {
        {"squares of four large sides", 10, 1, 40, 40},
        {"squares of 400 specks", 0.025, 100, 0, 0},
    };
    for (const picture_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<point3>> lines;
        for (int square = 0; square < 10; ++square) {
            const double x0 = square * 2.0 * c.step * c.per_side, side = c.step * c.per_side;
            const point3 corners[4] = {{x0, 0, 0}, {x0 + side, 0, 0}, {x0 + side, side, 0}, {x0, side, 0}};
            for (int k = 0; k < 4; ++k)
                for (int i = 0; i < c.per_side; ++i) {
                    const point3 &a = corners[k], &b = corners[(k + 1) % 4];
                    // Point j of per_side steps from a to b. A segment's end and the next one's
                    // start come from the same j and so are equal; at a corner t reaches 1, where
                    // the next side starts with t = 0.
                    auto at = [&](int j) {
                        const double t = double(j) / c.per_side;
                        return point3{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, 0};
                    };
                    lines.push_back({at(i), at(i + 1)});
                }
        }
        standin::host host(part_of(lines));
        host.initialize();
        const tag_t per_square = tag_t(4 * c.per_side);
        for (tag_t square = 0; square < 10; ++square) {
            std::vector<tag_t> members;
            for (tag_t i = 1; i <= per_square; ++i) members.push_back(square * per_square + i);
            ASSERT_EQ(join(host, members), 0);
        }
        std::string svg = hostsim::svg_text(host);
        EXPECT_EQ(count_of(svg, "class=\"order\""), c.numbers);
        EXPECT_EQ(count_of(svg, "r=\"3.5\" stroke=\"#ffffff\""), c.dots);
        host.terminate();
    }
}

TEST(drawing, carries_each_objects_tag_and_kind_and_escapes_text)
{
    standin::host host(part_of({{{0, 0, 0}, {10, 0, 0}}}));
    hostsim::drawing d = hostsim::draw(host);
    EXPECT_NE(d.body.find("class=\"object\" data-tag=\"1\" data-kind=\"line\""), std::string::npos) << d.body;
    // An ampersand escaped after the other characters would spoil their entities, so the order of
    // replacement matters; the expected text has one plain entity for each special character.
    EXPECT_EQ(hostsim::markup_escaped("a<b & \"c\" 'd'>"), "a&lt;b &amp; &quot;c&quot; &#39;d&#39;&gt;");
}

// The page's payload read back as the page reads it: the header, and the arrays at their offsets.
struct read_payload {
    nlohmann::json header;
    // first is a list of offsets with one entry more than there are objects: object i owns the
    // points from first[i] up to but not including first[i + 1]. The other offset lists work the
    // same way.
    std::vector<std::uint32_t> tags, first;
    std::vector<std::uint8_t> kinds;
    std::vector<std::uint16_t> layers, passes;
    std::vector<double> xy;
    // As the header says: depths, bodies, faces and pieces.
    std::vector<double> z;
    // Two levels of offsets lead from a face to its edges: face_loops gives its range of loops,
    // loop_edges the range of entries a loop has in edges. object_pieces and piece_numbers do the
    // same for pieces and their numbers.
    std::vector<std::uint32_t> bodies, face_body, face_loops, loop_edges, edges, object_pieces, piece_numbers;
    std::vector<std::uint8_t> piece_kinds;
    std::vector<double> numbers;
};

// Layout: four bytes of mark, a 32-bit header length, the JSON header, then the arrays, aligned to
// 8 bytes. The order of the take calls below is the format itself: swapping two would read one
// array's bytes as another's.
read_payload read_back(const std::string &payload)
{
    read_payload out;
    EXPECT_EQ(payload.compare(0, 4, "JCS1"), 0);
    std::uint32_t length = 0;
    std::memcpy(&length, payload.data() + 4, 4);
    out.header = nlohmann::json::parse(payload.substr(8, length));
    const std::size_t n = out.header["objects"], m = out.header["points"];
    std::size_t at = 8 + length;
    auto take = [&](auto *array, std::size_t count) {
        at = (at + 7) / 8 * 8;
        array->resize(count);
        std::memcpy(array->data(), payload.data() + at, count * sizeof((*array)[0]));
        at += count * sizeof((*array)[0]);
    };
    take(&out.tags, n);
    take(&out.first, n + 1);
    take(&out.kinds, n);
    take(&out.layers, n);
    take(&out.passes, n);
    take(&out.xy, 2 * m);
    // An absent flag reads as false and an absent count as 0, so the optional arrays are skipped
    // unless the header announces them.
    if (out.header.value("depth", false)) take(&out.z, m);
    if (out.header.value("bodies", false)) take(&out.bodies, n);
    const std::size_t faces = out.header.value("faces", 0);
    if (faces) {
        take(&out.face_body, faces);
        take(&out.face_loops, faces + 1);
        // The last offset of a list is the total of what it points into, so face_loops must be
        // read before the length of loop_edges is known, and loop_edges before that of edges.
        take(&out.loop_edges, out.face_loops.back() + 1);
        take(&out.edges, out.loop_edges.back());
    }
    const std::size_t pieces = out.header.value("pieces", 0);
    if (pieces) {
        take(&out.object_pieces, n + 1);
        take(&out.piece_kinds, pieces);
        take(&out.piece_numbers, pieces + 1);
        take(&out.numbers, out.piece_numbers.back());
    }
    EXPECT_EQ((at + 7) / 8 * 8, payload.size()) << "nothing after the points";
    return out;
}

TEST(scene_payload, holds_every_object_and_pass_as_the_drawing_draws_them)
{
    // Far from the origin, as a site plan is: the picture's coordinates are still the picture's.
    const double far = 6.4e6;
    // Objects 1 and 2 meet at (far + 10, far); object 3 starts 20 to the right of where 2 ends, so
    // the join below fails and leaves one failed pass to look at.
    standin::part part = part_of({{{far, far, 0}, {far + 10, far, 0}},
                                  {{far + 10, far, 0}, {far + 10, far + 5, 0}, {far + 10, far + 10, 0}},
                                  {{far + 30, far + 10, 0}, {far + 40, far + 10, 0}}});
    standin::part_object point;
    point.tag = 4;
    point.kind = object_kind::point;
    point.layer = "MARKS";
    point.points = {{far + 5, far + 5, 0}};
    part.add(point);
    standin::host host(std::move(part));
    host.initialize();
    EXPECT_EQ(join(host, {1, 2, 3}), standin::curves_do_not_connect);

    const hostsim::drawing d = hostsim::draw(host, hostsim::drawn_as::page);
    EXPECT_TRUE(d.body.empty()) << "the page draws it itself";
    const read_payload r = read_back(hostsim::scene_payload(d));
    EXPECT_EQ(r.tags, (std::vector<std::uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(r.first, (std::vector<std::uint32_t>{0, 2, 5, 7, 8}));
    EXPECT_EQ(r.header["kinds"][r.kinds[0]], "line");
    EXPECT_EQ(r.header["kinds"][r.kinds[3]], "point");
    EXPECT_EQ(r.header["layers"][r.layers[3]], "MARKS");
    EXPECT_EQ(r.layers[0], 0) << "no layer";
    EXPECT_EQ(r.passes, (std::vector<std::uint16_t>{0, 0, 0, 0})) << "no pass joined anything";
    ASSERT_EQ(r.xy.size(), 2 * d.points.size());
    for (std::size_t i = 0; i < d.points.size(); ++i) {
        // Compared without a tolerance: the coordinates travel as doubles, so nothing may be
        // rounded on the way.
        EXPECT_EQ(r.xy[2 * i], d.points[i].x);
        EXPECT_EQ(r.xy[2 * i + 1], d.points[i].y);
        EXPECT_GE(r.xy[2 * i], d.margin - 1e-9);
        EXPECT_LE(r.xy[2 * i], d.width - d.margin + 1e-9);
    }
    // Object 1 is 10 units long, and that length must survive although its coordinates are near
    // 6.4 million: the offset has to come off in double precision, since a 32-bit float has steps
    // of 0.5 at that size.
    EXPECT_DOUBLE_EQ(r.xy[2] - r.xy[0], 10 * d.scale) << "a part unit is `scale` picture units, far out too";

    const nlohmann::json &pass = r.header["passes"].at(0);
    EXPECT_FALSE(pass["joined"]);
    // These are tags, not indices, which would be 0, 1 and 2.
    EXPECT_EQ(pass["dashed"], (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(pass["numbers"].size(), 6u) << "x and y of three numbers";
    EXPECT_EQ(pass["rings"].size(), 6u) << "three free ends ringed";
    EXPECT_EQ(pass["gap"].size(), 4u);

    // The SVG picture is drawn from the same objects and marks.
    const hostsim::drawing svg = hostsim::draw(host);
    EXPECT_NE(svg.body.find("<g class=\"break\""), std::string::npos);
    EXPECT_EQ(svg.points.size(), d.points.size());
    host.terminate();
}

// A solid's edges and faces, from a part file: read, written back the same, and
// sent to the page in 3D, its exact arcs as arcs.
TEST(scene_payload, carries_a_solids_depths_bodies_faces_and_exact_pieces)
{
    // Tag 3 has no body and yet bounds a face, and the second face uses it in two loops: both are
    // accepted and must survive the round trip.
    const std::string text =
        "{\"objects\": [\n"
        "  {\"tag\": 1, \"type\": \"edge\", \"points\": [[0,0,0],[10,0,0]], \"body\": 1},\n"
        "  {\"tag\": 2, \"type\": \"edge\", \"points\": [[10,0,0],[0,10,10]], \"body\": 1},\n"
        "  {\"tag\": 3, \"type\": \"edge\", \"points\": [[0,10,10],[0,0,0]]},\n"
        "  {\"tag\": 4, \"type\": \"line\", \"points\": [[0,0,0],[0,0,10]]}],\n"
        " \"faces\": [{\"body\": 1, \"loops\": [[1, 2, 3]]}, {\"body\": 2, \"loops\": [[3], [3]]}]}\n";
    std::string error;
    std::optional<standin::part> part = hostsim::parse_part("solid.json", text, &error);
    ASSERT_TRUE(part) << error;
    ASSERT_EQ(part->faces.size(), 2u);
    EXPECT_EQ(part->faces[0].number, 1);
    EXPECT_EQ(part->faces[1].number, 2);
    EXPECT_EQ(part->faces[1].body, 2);
    EXPECT_EQ(part->faces[0].loops, (std::vector<std::vector<tag_t>>{{1, 2, 3}}));
    EXPECT_EQ(part->find(2)->body, 1);
    EXPECT_EQ(part->find(3)->body, 0) << "an edge read without a body";
    std::optional<standin::part> again = hostsim::parse_part("again.json", hostsim::part_text(*part), &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(hostsim::part_text(*again), hostsim::part_text(*part));
    EXPECT_EQ(again->faces[1].loops, (std::vector<std::vector<tag_t>>{{3}, {3}}));

    // An exact arc edge beside them, as a model's reader makes one: a quarter circle of radius 5 about (0, 0, 10).
    standin::part_object arc;
    // The points of the piece are centre + axis_u * cos t + axis_v * sin t: t = 0 gives (5, 0, 10)
    // and t = pi / 2 gives (0, 5, 10). start and end repeat these, and the middle one of points is
    // the arc at 45 degrees, 5 / sqrt(2) = 3.5355.
    arc.tag = 5;
    arc.kind = object_kind::edge;
    arc.body = 1;
    arc.exact = true;
    standin::curve_piece piece;
    piece.kind = standin::piece_kind::arc;
    piece.center = {0, 0, 10};
    piece.axis_u = {5, 0, 0};
    piece.axis_v = {0, 5, 0};
    piece.start_parameter = 0;
    piece.end_parameter = 1.5707963267948966;
    piece.start = {5, 0, 10};
    piece.end = {0, 5, 10};
    arc.pieces = {piece};
    arc.points = {piece.start, {3.5355339059327378, 3.5355339059327378, 10}, piece.end};
    part->add(arc);

    standin::host host(std::move(*part));
    host.initialize();
    const hostsim::drawing d = hostsim::draw(host, hostsim::drawn_as::page);
    EXPECT_FALSE(d.plane.flat);
    const read_payload r = read_back(hostsim::scene_payload(d));
    EXPECT_TRUE(r.header["depth"]);
    ASSERT_EQ(r.z.size(), d.points.size());
    // z runs from 0 to 10: the depth is 0 at z = 5, `scale` picture units for a part unit, towards the viewer.
    EXPECT_DOUBLE_EQ(r.z[0], -5 * d.scale);
    EXPECT_DOUBLE_EQ(r.z[3], 5 * d.scale);
    // 0 stands for no body: object 3 was read without one and object 4 is a plain line.
    EXPECT_EQ(r.bodies, (std::vector<std::uint32_t>{1, 1, 0, 0, 1}));
    EXPECT_EQ(r.face_body, (std::vector<std::uint32_t>{1, 2}));
    // Face 1 has loop 0 and face 2 has loops 1 and 2. Loop 0 then owns entries 0 to 2 of edges,
    // and the two loops of one edge own entry 3 and entry 4, which both hold index 2 for tag 3.
    EXPECT_EQ(r.face_loops, (std::vector<std::uint32_t>{0, 1, 3}));
    EXPECT_EQ(r.loop_edges, (std::vector<std::uint32_t>{0, 3, 4, 5}));
    EXPECT_EQ(r.edges, (std::vector<std::uint32_t>{0, 1, 2, 2, 2})) << "by the objects' indices";

    // Only the arc has pieces: the rest are their points.
    EXPECT_EQ(r.header["pieces"], 1);
    EXPECT_EQ(r.object_pieces, (std::vector<std::uint32_t>{0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(r.piece_kinds, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(standin::piece_kind::arc)}));
    // Three coordinates each for the centre and the two axes, then the parameters: 3 * 3 + 2 = 11.
    // So axis u starts at 3, axis v at 6, and the end parameter is at 10.
    ASSERT_EQ(r.numbers.size(), 11u) << "centre, two axes, two parameters";
    const hostsim::picture_point centre = hostsim::frame_of(d)({0, 0, 10});
    EXPECT_DOUBLE_EQ(r.numbers[0], centre.x);
    EXPECT_DOUBLE_EQ(r.numbers[1], centre.y);
    EXPECT_DOUBLE_EQ(r.numbers[2], 5 * d.scale);
    EXPECT_DOUBLE_EQ(r.numbers[3], 5 * d.scale) << "axis u along picture x";
    EXPECT_DOUBLE_EQ(r.numbers[7], -5 * d.scale) << "axis v along y, which points down the picture";
    EXPECT_DOUBLE_EQ(r.numbers[10], 1.5707963267948966);
    host.terminate();
}

// A joined curve keeps no copy of its members' pieces (it reads them from
// theirs): the page draws it by them all the same, an arc as the arc's own.
TEST(scene_payload, draws_a_joined_curve_by_the_pieces_it_reads_from_its_members)
{
    standin::part part;
    standin::part_object arc;
    arc.tag = 1;
    arc.kind = object_kind::arc;
    arc.exact = true;
    standin::curve_piece piece;
    piece.kind = standin::piece_kind::arc;
    // The centre and start_parameter keep their defaults, which must be zero for the start (5, 0,
    // 0) to equal centre + axis_u.
    piece.axis_u = {5, 0, 0};
    piece.axis_v = {0, 5, 0};
    piece.end_parameter = 1.5707963267948966;
    piece.start = {5, 0, 0};
    piece.end = {0, 5, 0};
    arc.pieces = {piece};
    arc.points = {piece.start, {3.5355339059327378, 3.5355339059327378, 0}, piece.end};
    part.add(arc);
    standin::part_object line;
    line.tag = 2;
    line.exact = true;
    line.points = {{-5, 5, 0}, {0, 5, 0}};  // run backwards in the join
    part.add(line);
    standin::host host(std::move(part));
    host.initialize();
    ASSERT_EQ(join(host, {1, 2}), 0);
    ASSERT_TRUE(host.model().objects().back().pieces.made());
    const hostsim::drawing d = hostsim::draw(host, hostsim::drawn_as::page);
    const read_payload r = read_back(hostsim::scene_payload(d));
    EXPECT_EQ(r.header["pieces"], 3);
    // The arc has one piece, the line none of its own, and the joined curve two: 0, 1, 1, 3. A
    // line object is drawn from its points, but inside a joined curve it needs a piece to take its
    // place in the sequence.
    EXPECT_EQ(r.object_pieces, (std::vector<std::uint32_t>{0, 1, 1, 3}));
    const auto kind = [](standin::piece_kind k) { return static_cast<std::uint8_t>(k); };
    EXPECT_EQ(r.piece_kinds, (std::vector<std::uint8_t>{kind(standin::piece_kind::arc), kind(standin::piece_kind::arc),
                                                        kind(standin::piece_kind::line)}));
    ASSERT_EQ(r.piece_numbers.size(), 4u);
    const std::vector<double> member(r.numbers.begin() + r.piece_numbers[0], r.numbers.begin() + r.piece_numbers[1]);
    const std::vector<double> joined(r.numbers.begin() + r.piece_numbers[1], r.numbers.begin() + r.piece_numbers[2]);
    EXPECT_EQ(joined, member);
    const hostsim::picture_point from = hostsim::frame_of(d)({0, 5, 0}), to = hostsim::frame_of(d)({-5, 5, 0});
    // Two ends of three coordinates each make 6 numbers, so offset 3 is the x of the second end.
    // The piece runs from (0, 5), where the arc stopped, to (-5, 5), the reverse of the line's own
    // points.
    ASSERT_EQ(r.piece_numbers[3] - r.piece_numbers[2], 6u) << "the line: its two ends";
    EXPECT_DOUBLE_EQ(r.numbers[r.piece_numbers[2]], from.x);
    EXPECT_DOUBLE_EQ(r.numbers[r.piece_numbers[2] + 3], to.x);
    host.terminate();
}

}  // namespace

namespace {

using standin::curve_piece;
using standin::piece_kind;

constexpr double pi = 3.14159265358979323846;

// The picture of the top view with part (0, 100) at the margin's corner, a part unit a picture unit.
hostsim::picture_frame unit_frame()
{
    // The picture's y grows downwards, so the frame is anchored at the largest v. With a margin of
    // 40, part (0, 0) lands at (40, 140), the numbers used in the checks of the curves below.
    hostsim::picture_frame frame;
    frame.min_u = 0;
    frame.max_v = 100;
    frame.scale = 1;
    return frame;
}

// Builds an arc or ellipse piece about center, with t in radians. A t1 below t0 gives the curve
// run backwards. The ends are worked out from the curve's own formula, so they cannot disagree
// with the parameters.
curve_piece conic(piece_kind kind, point3 center, point3 u, point3 v, double t0, double t1)
{
    curve_piece piece;
    piece.kind = kind;
    piece.center = center;
    piece.axis_u = u;
    piece.axis_v = v;
    piece.start_parameter = t0;
    piece.end_parameter = t1;
    auto at = [&](double t) {
        return point3{center[0] + u[0] * std::cos(t) + v[0] * std::sin(t),
                      center[1] + u[1] * std::cos(t) + v[1] * std::sin(t),
                      center[2] + u[2] * std::cos(t) + v[2] * std::sin(t)};
    };
    piece.start = at(t0);
    piece.end = at(t1);
    return piece;
}

// Taking the first and last control points as the ends holds for clamped knots, with the end
// values repeated degree + 1 times, as in 0 0 0 1 1 1 for degree 2. Without weights the spline is
// not rational. control must not be empty.
curve_piece spline(int degree, std::vector<double> knots, std::vector<point3> control, std::vector<double> weights = {})
{
    curve_piece piece;
    piece.kind = piece_kind::spline;
    piece.degree = degree;
    piece.knots = std::move(knots);
    piece.control = std::move(control);
    piece.weights = std::move(weights);
    piece.start = piece.control.front();
    piece.end = piece.control.back();
    return piece;
}

// The commands of a path's data, and its numbers.
struct path_data {
    std::string commands;
    std::vector<std::vector<double>> arguments;
};

// Reads numbers until the next letter. strtod takes an exponent along with its number, so the e in
// 1e-5 is not mistaken for a command. The data has to open with a letter, since a number is added
// to the last command's list.
path_data parse_path(const std::string &d)
{
    path_data out;
    for (std::size_t i = 0; i < d.size();) {
        if (std::isalpha(static_cast<unsigned char>(d[i]))) {
            out.commands += d[i];
            out.arguments.emplace_back();
            ++i;
        } else if (d[i] == ' ' || d[i] == ',') {
            ++i;
        } else {
            char *end = nullptr;
            out.arguments.back().push_back(std::strtod(d.c_str() + i, &end));
            i = static_cast<std::size_t>(end - d.c_str());
        }
    }
    return out;
}

// The points a path passes through: its vertices, and its cubics sampled.
std::vector<hostsim::picture_point> cubic_points(const path_data &path)
{
    std::vector<hostsim::picture_point> out;
    // now is the point reached so far: a cubic needs it as its first control point, because the
    // path does not repeat it. The last two numbers of M, L, C and A are the point where they end,
    // taken here as absolute coordinates.
    hostsim::picture_point now;
    for (std::size_t i = 0; i < path.commands.size(); ++i) {
        const std::vector<double> &a = path.arguments[i];
        if (path.commands[i] == 'C') {
            for (double s = 0.05; s < 1; s += 0.05) {
                const double r = 1 - s;
                out.push_back({r * r * r * now.x + 3 * r * r * s * a[0] + 3 * r * s * s * a[2] + s * s * s * a[4],
                               r * r * r * now.y + 3 * r * r * s * a[1] + 3 * r * s * s * a[3] + s * s * s * a[5]});
            }
        }
        now = {a[a.size() - 2], a[a.size() - 1]};
        out.push_back(now);
    }
    return out;
}

// Drawn pictures of exact pieces, each as what it is: a circle as arcs of
// its radius, never a polygon; a spline as cubics on it.
//
//   a quarter arc, counter-clockwise from (60, 50) about (50, 50), radius 10;
//   the same run clockwise; a full circle; an ellipse 20 by 5 turned 30
//   degrees; a circle tilted 60 degrees about x (seen as an ellipse 10 by 5);
//   a cubic, a quadratic and a rational quadratic (a quarter circle) spline.
// A part of every kind the drawing treats apart: lines and arcs on layers in
// runs and out of them, a point, an object without points, a curve out of the
// plane (depths), an edge of a body, splines; then joined curves (pieces made
// from their members').
standin::part mixed_part(bool flat)
{
    standin::part part;
    tag_t tag = 0;
    const char *layers[] = {"", "WALLS", "WALLS", "DOORS", "0"};
    // 60 cells, 3 units apart and ten to a row. A line and an arc stand in all of them; the other
    // kinds come in at steps of 4, 9 and 11, so they fall at uneven places in the list: 155
    // objects in all.
    for (int k = 0; k < 60; ++k) {
        const double x = 3.0 * (k % 10), y = 3.0 * (k / 10);
        auto add = [&](standin::part_object object) {
            object.tag = ++tag;
            object.layer = layers[(k + tag) % 5];
            part.add(std::move(object));
        };
        standin::part_object line;
        line.exact = true;
        // Read as (flat || k % 7) ? 0.0 : 0.5. In a part with depths, the cells 0, 7, 14 and so on
        // lift the start of their line out of the plane; the end stays at z = 0, where the arc
        // begins.
        line.points = {{x, y, flat || k % 7 ? 0.0 : 0.5}, {x + 1, y, 0}};
        add(line);
        standin::part_object arc;
        arc.kind = object_kind::arc;
        arc.exact = true;
        standin::curve_piece piece;
        piece.kind = standin::piece_kind::arc;
        piece.center = {x + 1, y + 1, 0};
        piece.axis_u = {1, 0, 0};
        piece.axis_v = {0, 1, 0};
        // A quarter circle from -90 to 0 degrees: it starts at (x + 1, y), the end of the cell's
        // line, which is what lets the two be joined.
        piece.start_parameter = -1.5707963267948966;
        piece.end_parameter = 0;
        piece.start = {x + 1, y, 0};
        piece.end = {x + 2, y + 1, 0};
        arc.pieces = {piece};
        arc.points = {piece.start, {x + 1.7071067811865475, y + 0.29289321881345254, 0}, piece.end};
        add(arc);
        if (k % 4 == 0) {
            standin::part_object spline;
            spline.kind = object_kind::spline;
            spline.points = {{x + 2, y + 1, 0}, {x + 2.5, y + 2, 0}, {x + 2, y + 3, 0}};
            add(spline);
        }
        if (k % 9 == 0) {
            standin::part_object point;
            point.kind = object_kind::point;
            point.points = {{x, y + 2, 0}};
            add(point);
            add(standin::part_object{});  // no points: not drawn
        }
        if (k % 11 == 0) {
            standin::part_object edge;
            edge.kind = object_kind::edge;
            edge.body = 1 + k % 2;
            edge.points = {{x, y + 2.5, 0}, {x + 1, y + 2.5, 0}};
            add(edge);
        }
    }
    return part;
}

TEST(drawing, is_the_same_drawn_on_any_number_of_threads)
{
    for (bool flat : {true, false}) {
        // The first cell has an extra spline, point, empty object and edge and so uses tags 1 to
        // 6; the line and arc of the next two cells are 7 8 and 9 10, the pairs joined below.
        standin::host host(mixed_part(flat));
        host.initialize();
        // Joined curves after the objects, their pieces made from their members' (the line then the arc).
        for (tag_t first : {1, 7, 9}) ASSERT_EQ(join(host, {first, tag_t(first + 1)}), 0) << first;
        SCOPED_TRACE(flat ? "flat" : "with depths");
        const hostsim::drawing one = hostsim::draw(host, hostsim::drawn_as::page, 1);
        ASSERT_EQ(one.plane.flat, flat);
        // The 60 arcs alone give 60 pieces; the three joined curves add two each, so more than 60
        // shows that pieces made from members are among those compared.
        ASSERT_GT(one.pieces.size(), 60u);
        const std::string payload = hostsim::scene_payload(one);
        const std::string svg = hostsim::draw(host, hostsim::drawn_as::svg, 1).body;
        // The drawing on one thread is the reference. 500 is more than the part's 158 objects,
        // joined curves included, so there is not even one object for each thread.
        for (unsigned threads : {2u, 3u, 8u, 500u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            EXPECT_EQ(hostsim::scene_payload(hostsim::draw(host, hostsim::drawn_as::page, threads)), payload);
            EXPECT_EQ(hostsim::draw(host, hostsim::drawn_as::svg, threads).body, svg);
        }
        host.terminate();
    }
}

TEST(svg_curves, draw_each_piece_as_arcs_or_cubics_on_the_curve)
{
    const double c30 = std::cos(pi / 6), s30 = std::sin(pi / 6);
    const double w = std::sqrt(0.5);
    // An empty commands or a null off leaves out that check: how many cubics the rational spline
    // needs is left open, and the arcs are tested by their radii and flags.
    struct curve_case {
        const char *what;
        curve_piece piece;
        std::string commands;  // after the M
        double rx, ry;         // of its arcs
        int sweep;             // of its arcs: 1 clockwise on the picture (y down)
        std::function<double(const hostsim::picture_point &)> off;  // how far a point is from the curve
    };
    auto off_circle = [](double cx, double cy, double r) {
        return [=](const hostsim::picture_point &p) { return std::fabs(std::hypot(p.x - cx, p.y - cy) - r); };
    };
    // Arcs are cut so that a part stays below half a turn: a quarter is one A, a half two, a full
    // circle three. A single SVG arc whose ends coincide would draw nothing. Dropping z from the
    // tilted circle's axis v, of length 10, leaves 5, its second radius.
    const std::vector<curve_case> cases = {
        {"quarter arc", conic(piece_kind::arc, {50, 50, 0}, {10, 0, 0}, {0, 10, 0}, 0, pi / 2), "A", 10, 10, 0, nullptr},
        {"quarter arc run back", conic(piece_kind::arc, {50, 50, 0}, {10, 0, 0}, {0, 10, 0}, pi / 2, 0), "A", 10, 10, 1,
         nullptr},
        {"full circle", conic(piece_kind::arc, {50, 50, 0}, {10, 0, 0}, {0, 10, 0}, 0, 2 * pi), "AAA", 10, 10, 0, nullptr},
        {"turned ellipse",
         conic(piece_kind::ellipse, {50, 50, 0}, {20 * c30, 20 * s30, 0}, {-5 * s30, 5 * c30, 0}, 0, pi), "AA", 20, 5, 0,
         nullptr},
        {"tilted circle", conic(piece_kind::arc, {50, 50, 0}, {10, 0, 0}, {0, 5, 10 * std::sin(pi / 3)}, 0, pi), "AA", 10,
         5, 0, nullptr},
        {"cubic", spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0, 0}, {10, 30, 0}, {40, 30, 0}, {50, 0, 0}}), "C", 0, 0, 0,
         [](const hostsim::picture_point &p) {
             // y(x) of the cubic is not closed-form: the distance to a fine sampling of it.
             double best = 1e9;
             // The control polygon's longest leg is about 31.6, so the speed is at most 95 and
             // neighbouring samples lie less than 0.01 apart, finer than the 0.02 allowed below.
             for (double t = 0; t <= 1; t += 1e-4) {
                 const double r = 1 - t;
                 const double x = 40 + 3 * r * r * t * 10 + 3 * r * t * t * 40 + t * t * t * 50;
                 const double y = 140 - (3 * r * r * t * 30 + 3 * r * t * t * 30);
                 best = std::min(best, std::hypot(p.x - x, p.y - y));
             }
             return best;
         }},
        {"rational quarter circle", spline(2, {0, 0, 0, 1, 1, 1}, {{10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {1, w, 1}), "", 0,
         0, 0, off_circle(40, 140, 10)},
    };
    for (const curve_case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string data = hostsim::svg_path_data({c.piece}, unit_frame());
        const path_data path = parse_path(data);
        ASSERT_FALSE(path.commands.empty()) << data;
        EXPECT_EQ(path.commands[0], 'M');
        EXPECT_EQ(path.commands.find('L'), std::string::npos) << "no polygon: " << data;
        if (!c.commands.empty()) {
            EXPECT_EQ(path.commands.substr(1), c.commands) << data;
        }
        for (std::size_t i = 0; i < path.commands.size(); ++i) {
            if (path.commands[i] != 'A') continue;
            const std::vector<double> &a = path.arguments[i];
            EXPECT_NEAR(a[0], c.rx, 1e-3);
            EXPECT_NEAR(a[1], c.ry, 1e-3);
            EXPECT_EQ(a[3], 0) << "no part needs the large-arc flag";
            EXPECT_EQ(a[4], c.sweep);
        }
        const hostsim::picture_point end = unit_frame()(c.piece.end);
        EXPECT_NEAR(path.arguments.back()[path.arguments.back().size() - 2], end.x, 1e-3);
        EXPECT_NEAR(path.arguments.back().back(), end.y, 1e-3);
        if (c.off) {
            for (const hostsim::picture_point &p : cubic_points(path)) EXPECT_LT(c.off(p), 0.02) << p.x << ", " << p.y;
        }
    }
}

TEST(svg_curves, a_curve_of_many_pieces_is_one_path_and_bad_numbers_none)
{
    curve_piece line;
    line.start = {0, 0, 0};
    line.end = {10, 0, 0};
    // Starts at centre + axis u = (10, 0), just where the line ends, and runs half a turn to (10,
    // 10), hence two arcs.
    const curve_piece arc = conic(piece_kind::arc, {10, 5, 0}, {0, -5, 0}, {5, 0, 0}, 0, pi);
    const path_data path = parse_path(hostsim::svg_path_data({line, arc}, unit_frame()));
    EXPECT_EQ(path.commands, "MLAA") << "the arc goes on from the line's end, with no move";

    curve_piece broken = arc;
    // One bad number empties the whole path, the sound line before it included, so half a curve is
    // not drawn.
    broken.axis_u[0] = std::nan("");
    EXPECT_EQ(hostsim::svg_path_data({line, broken}, unit_frame()), "") << "the caller draws the points instead";
    // A cubic needs at least 4 control points, and as many knots as control points plus 4; this
    // one has 2 and 2.
    curve_piece bad_spline = spline(3, {0, 1}, {{0, 0, 0}, {1, 1, 0}});
    EXPECT_EQ(hostsim::svg_path_data({bad_spline}, unit_frame()), "");
}

// Objects of a drawing with exact pieces are paths of them in the picture; a
// part file's objects, their points only, stay polylines.
TEST(svg_picture, draws_exact_objects_by_their_pieces)
{
    standin::part part = part_of({{{0, 0, 0}, {10, 0, 0}}});
    standin::part_object circle;
    circle.tag = 2;
    circle.kind = object_kind::arc;
    circle.exact = true;
    circle.pieces = {conic(piece_kind::arc, {50, 50, 0}, {40, 0, 0}, {0, 40, 0}, 0, 2 * pi)};
    for (int i = 0; i <= 72; ++i)
        circle.points.push_back({50 + 40 * std::cos(i * pi / 36), 50 + 40 * std::sin(i * pi / 36), 0});
    part.add(circle);
    standin::host host(std::move(part));
    const std::string svg = hostsim::svg_text(host);
    EXPECT_NE(svg.find("<polyline class=\"object\" data-tag=\"1\""), std::string::npos) << svg;
    const std::size_t at = svg.find("<path class=\"object\" data-tag=\"2\" data-kind=\"arc\" d=\"M");
    ASSERT_NE(at, std::string::npos) << svg;
    EXPECT_EQ(count_of(svg.substr(at, svg.find("/>", at) - at), " A"), 3u) << "a circle, not a 72-gon";
}

// Every joined pass has a colour of its own, however many there are; the
// first seven keep the colours the page has always shown.
TEST(drawn_passes, never_repeat_a_colour)
{
    const int passes = 3000;
    std::vector<std::vector<point3>> lines;
    for (int i = 0; i < passes; ++i) {
        lines.push_back({{0, double(i), 0}, {1, double(i), 0}});
        lines.push_back({{1, double(i), 0}, {2, double(i), 0}});
    }
    standin::host host(part_of(lines));
    host.initialize();
    for (int i = 0; i < passes; ++i) ASSERT_EQ(join(host, {tag_t(2 * i + 1), tag_t(2 * i + 2)}), 0);
    const std::vector<hostsim::drawn_pass> drawn = hostsim::drawn_passes(host);
    std::set<std::string> colours;
    for (const hostsim::drawn_pass &pass : drawn) {
        EXPECT_TRUE(colours.insert(pass.colour).second) << "pass " << pass.number << " repeats " << pass.colour;
        EXPECT_NE(pass.colour, hostsim::failed_colour);
        EXPECT_EQ(pass.colour.size(), 7u);
    }
    EXPECT_EQ(drawn[0].colour, "#1a73e8");
    EXPECT_EQ(drawn[6].colour, "#3c4043");
    host.terminate();
}

double svg_width(const std::string &svg)
{
    // Takes the first match, so it counts on the svg element's own width coming before attributes
    // such as stroke-width, which contain the same text.
    std::size_t at = svg.find("width=\"");
    return at == std::string::npos ? -1 : std::atof(svg.c_str() + at + 7);
}

// A part long one way or the other fills the picture's box, the legend
// beside it: a tall part makes a narrow picture, a wide one a short one.
TEST(svg_picture, fits_a_tall_or_wide_part_with_the_legend_beside_it)
{
    struct shape_case {
        const char *what;
        double width, height;  // of the part
        double max_width, max_height;  // of the picture
    } cases[] = {
        {"tall", 10, 1000, 800, 800},
        {"wide", 1000, 10, 1500, 300},
        {"square", 100, 100, 1400, 800},
    };
    for (const shape_case &c : cases) {
        SCOPED_TRACE(c.what);
        standin::host host(part_of({{{0, 0, 0}, {c.width, 0, 0}}, {{c.width, 0, 0}, {c.width, c.height, 0}}}));
        host.initialize();
        ASSERT_EQ(join(host, {1, 2}), 0);
        const hostsim::drawing d = hostsim::draw(host);
        const std::string svg = hostsim::svg_text(host);
        EXPECT_LE(svg_width(svg), c.max_width);
        EXPECT_LE(svg_height(svg), c.max_height);
        // A tall part meets this by its height and a wide one by its width, since the limits above
        // exclude the other.
        EXPECT_TRUE(d.width >= 959 || d.height >= 719) << "the part fills its box one way";
        // The legend's rows start right of the drawing, not under it.
        const std::size_t legend = svg.find("<g class=\"legend\"");
        ASSERT_NE(legend, std::string::npos);
        const std::size_t x = svg.find(" x1=\"", legend);
        EXPECT_GT(std::atof(svg.c_str() + x + 5), d.width);
        host.terminate();
    }
}

// Each mark the picture draws has its row in the legend.
TEST(svg_picture, names_every_mark_it_uses_in_the_legend)
{
    standin::part part = part_of({{{0, 0, 0}, {10, 0, 0}},
                                  {{10, 0, 0}, {10, 10, 0}},
                                  {{10, 15, 0}, {0, 15, 0}},
                                  {{0, 30, 0}, {10, 30, 0}}});
    standin::part_object point;
    point.tag = 9;
    point.kind = object_kind::point;
    point.points = {{5, 5, 0}};
    part.add(point);
    standin::host host(std::move(part));
    host.initialize();
    ASSERT_EQ(join(host, {1, 2}), 0);
    // Object 3 ends at (0, 15) and object 4 starts at (0, 30), 15 apart: the failed pass brings in
    // the dashes, rings and gap that need rows of their own.
    EXPECT_EQ(join(host, {3, 4}), standin::curves_do_not_connect);
    const std::string svg = hostsim::svg_text(host);
    // Cutting the text here keeps the drawing's own marks and labels from standing in for missing
    // rows.
    const std::string legend = svg.substr(svg.find("<g class=\"legend\""));
    for (const char *row : {"part objects", "points of the part", "the order in which a pass joined",
                            "where each member starts", "free ends where the chain of a failed pass broke, and the gap",
                            "pass 1: curve", "pass 2: join of 2 objects failed"})
        EXPECT_NE(legend.find(row), std::string::npos) << row;
    for (const char *mark : {"stroke-dasharray=\"7 4\"", "stroke-dasharray=\"2 3\"", "r=\"7.00\"", "r=\"3.50\""})
        EXPECT_NE(legend.find(mark), std::string::npos) << mark;
    host.terminate();
}

}  // namespace
