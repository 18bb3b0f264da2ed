// The DXF layer: group codes, the drawing read as a part, and the drawing written back.
#include "formats/dxf_codes.h"
#include "formats/dxf_geometry.h"
#include "formats/dxf_part.h"
#include "formats/dxf_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using hostsim::dxf_part;
using standin::object_kind;
using standin::point3;

// Pairs as text, one "code value" a line: "0 LINE\n10 1.5\n" -> "0\nLINE\n10\n1.5\n".
std::string pairs(const std::string &compact, const std::string &eol = "\n")
{
    std::string text;
    std::size_t pos = 0;
    // Each compact line is cut at its first space: what stands before it is the group code, the
    // rest, later spaces included, is the value. "10 1.5" gives the two lines "10" and "1.5".
    while (pos < compact.size()) {
        std::size_t end = compact.find('\n', pos);
        if (end == std::string::npos) end = compact.size();
        std::string line = compact.substr(pos, end - pos);
        pos = end + 1;
        // Blank lines are dropped here, so a test that needs an empty group code or a value cut
        // off has to write its text out by hand instead.
        if (line.empty()) continue;
        // A line without a space is a code with an empty value; the value's line is still written,
        // so codes and values keep alternating.
        std::size_t space = line.find(' ');
        text += line.substr(0, space) + eol + (space == std::string::npos ? "" : line.substr(space + 1)) + eol;
    }
    return text;
}

// A drawing with these entities and, when given, these blocks.
std::string drawing(const std::string &entities, const std::string &blocks = "")
{
    // The seed of 100 is hexadecimal. Entities with higher handles than that push the next free
    // handle past it, which the handle tests depend on.
    std::string text = pairs("0 SECTION\n2 HEADER\n9 $ACADVER\n1 AC1027\n9 $HANDSEED\n5 100\n0 ENDSEC\n");
    if (!blocks.empty()) text += pairs("0 SECTION\n2 BLOCKS\n" + blocks + "0 ENDSEC\n");
    return text + pairs("0 SECTION\n2 ENTITIES\n" + entities + "0 ENDSEC\n0 EOF\n");
}

// Reads text that the test expects to be good. A failure is recorded with the parser's message but
// does not stop the test: the caller goes on with an empty part, so callers assert the object
// count before they index into it.
dxf_part read(const std::string &text)
{
    std::string error;
    std::optional<dxf_part> part = hostsim::parse_dxf("d.dxf", text, 0.001, &error);
    EXPECT_TRUE(part) << error;
    return part ? std::move(*part) : dxf_part();
}

// The counterpart of read() for text that must be refused: it returns the parser's message, or an
// empty string if the text was read after all, which then fails the caller's search for the
// message too.
std::string read_error(const std::string &text)
{
    std::string error;
    hostsim::dxf_limits limits;
    // Lowered from the default so that a small array passes the limit: 100 columns by 100 rows of
    // one line is 10000 objects, over 1000.
    limits.max_objects = 1000;
    std::optional<dxf_part> part = hostsim::parse_dxf("d.dxf", text, 0.001, &error, limits);
    EXPECT_FALSE(part) << "read without error";
    return error;
}

double gap(const point3 &a, const point3 &b) { return standin::distance(a, b); }

// ---- Group codes ---------------------------------------------------------------------

TEST(dxf_codes, pairs_are_read_with_their_lines_whatever_the_line_end)
{
    for (const char *eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol[0] == '\r' ? "CR LF" : "LF");
        // The codes are padded with spaces, as DXF writers commonly do, while the comment's value
        // has spaces on both sides, so trimming the one but not the other is put to the test.
        std::string text = std::string("  0") + eol + "LINE" + eol + " 10" + eol + "232.6837915588633" + eol + "999" +
                           eol + " a comment " + eol;
        hostsim::dxf::group_reader reader(text);
        hostsim::dxf::group g;
        std::string error;
        ASSERT_TRUE(reader.next(&g, &error));
        EXPECT_EQ(g.code, 0);
        EXPECT_EQ(g.value, "LINE");
        EXPECT_EQ(g.line, 1u);
        ASSERT_TRUE(reader.next(&g, &error));
        EXPECT_EQ(g.code, 10);
        EXPECT_EQ(g.line, 3u);
        double x = 0;
        ASSERT_TRUE(hostsim::dxf::parse_real(g.value, &x));
        EXPECT_EQ(x, 232.6837915588633);  // in double precision, not as a float
        ASSERT_TRUE(reader.next(&g, &error));
        EXPECT_EQ(g.value, " a comment ");  // a string keeps its spaces
        // The end of the text and a broken pair both return false; the error left empty is what
        // tells them apart.
        EXPECT_FALSE(reader.next(&g, &error));
        EXPECT_EQ(error, "");
    }
}

TEST(dxf_codes, a_broken_pair_is_an_error_at_its_line)
{
    struct row {
        std::string text;
        std::string error;
    } rows[] = {
        {"0\nLINE\n1O\n5\n", "3: group code '1O' is not an integer"},
        {"0\nLINE\n\n5\n", "3: group code '' is not an integer"},
        {"0\nLINE\n10 20\n5\n", "3: group code '10 20' is not an integer"},
        {"0\nLINE\n10\n", "3: group code 10 has no value: the file is cut off"},
    };
    for (const row &r : rows) {
        hostsim::dxf::group_reader reader(r.text);
        hostsim::dxf::group g;
        std::string error;
        // The good pair has to be taken first; the error must come from the second call.
        ASSERT_TRUE(reader.next(&g, &error));
        EXPECT_FALSE(reader.next(&g, &error));
        EXPECT_EQ(error, r.error);
    }
}

TEST(dxf_codes, values_are_read_strictly)
{
    double x = 0;
    long long n = 0;
    std::uint64_t h = 0;
    // Spaces around a number, a leading plus sign and a missing digit before the point are all
    // accepted.
    EXPECT_TRUE(hostsim::dxf::parse_real(" -1.5e3 ", &x));
    EXPECT_EQ(x, -1500);
    EXPECT_TRUE(hostsim::dxf::parse_real("+.5", &x));
    EXPECT_EQ(x, 0.5);
    // Refused as a whole, with no prefix read: "1.2.3" is not 1.2. The words nan and inf, and
    // 1e999, which is past the largest double, are refused too, so no coordinate read from text is
    // other than finite.
    for (const char *bad : {"", "1.2.3", "abc", "1,5", "nan", "inf", "1e999", "0x10", "++1"})
        EXPECT_FALSE(hostsim::dxf::parse_real(bad, &x)) << bad;
    EXPECT_TRUE(hostsim::dxf::parse_integer("  42", &n));
    EXPECT_EQ(n, 42);
    // The last one has twenty digits and does not fit in a long long, whose largest value is about
    // 9.2e18; it must fail and not wrap or be clamped.
    for (const char *bad : {"", "4.2", "x", "99999999999999999999"})
        EXPECT_FALSE(hostsim::dxf::parse_integer(bad, &n)) << bad;
    // Hexadecimal digits count in either case. Sixteen of them fill 64 bits, so the seventeen
    // digits in the list below are one too many.
    EXPECT_TRUE(hostsim::dxf::parse_handle("1aF", &h));
    EXPECT_EQ(h, 0x1afu);
    for (const char *bad : {"", "G1", "12345678901234567"}) EXPECT_FALSE(hostsim::dxf::parse_handle(bad, &h)) << bad;
}

TEST(dxf_codes, reals_are_written_so_that_they_read_back_exactly)
{
    // The seed is fixed, so a failure comes back on the next run with the same value.
    std::mt19937_64 random(20261222);
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 20000; ++i) {
        // Random bits taken as a double spread over all exponents, very small and very large
        // numbers and both signs, where a uniform range of reals would hardly leave the largest
        // magnitudes.
        std::uint64_t b = bits(random);
        double value = 0;
        std::memcpy(&value, &b, sizeof value);
        // Infinities and NaNs have no text that parse_real accepts, so they cannot make the round
        // trip.
        if (!std::isfinite(value)) continue;
        double back = 0;
        std::string text = hostsim::dxf::real_text(value);
        ASSERT_TRUE(hostsim::dxf::parse_real(text, &back)) << text;
        // Compared as bytes because == holds 0.0 and -0.0 to be equal; here the sign of a zero has
        // to survive as well.
        ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
    }
    EXPECT_EQ(hostsim::dxf::real_text(232.6837915588633), "232.6837915588633");
    // A whole number still gets a decimal point, while a handle is written in capitals with no
    // leading zeros.
    EXPECT_EQ(hostsim::dxf::real_text(10), "10.0");
    EXPECT_EQ(hostsim::dxf::handle_text(0x2ab), "2AB");
}

// ---- Entities as part objects ---------------------------------------------------------

struct entity_case {
    const char *what;
    // In the compact form of pairs(); drawing() puts it into an ENTITIES section. Groups left out
    // of an entity read as 0, as the y and z of several rows show.
    std::string entities;
    std::vector<object_kind> kinds;  // the objects, in order
    // Compared for exact equality, so an end worked out from an angle must land on the very
    // double: the arc about (1, 2) with radius 3 starts at (4, 2) and at 90 degrees ends at (1,
    // 5).
    point3 first;                    // of the first object
    point3 last;                     // of the last object
};

TEST(dxf_part, entities_become_objects_with_their_exact_ends)
{
    // Rows with several kinds are polylines split into segments. In the mirrored arc the centre
    // (1, 0) goes to (-1, 0), so the start (2, 0) becomes (-2, 0) and the end (1, 1) becomes (-1,
    // 1).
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
        // The mark is added according to the row's description, so rewording that description
        // would quietly turn the row into an ordinary line.
        if (std::strstr(c.what, "byte-order")) text = "\xEF\xBB\xBF" + text;
        dxf_part d = read(text);
        const auto &objects = d.part.objects();
        // An assertion that ends the test, since the loop below uses the same index for both
        // lists.
        ASSERT_EQ(objects.size(), c.kinds.size());
        for (std::size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(objects[i].kind, c.kinds[i]) << i;
        // Rows whose entities are all left out have no first or last object; their two points are
        // fillers and are not compared.
        if (objects.empty()) continue;
        EXPECT_EQ(objects.front().points.front(), c.first);
        EXPECT_EQ(objects.back().points.back(), c.last);
        // Equality to the bit matters here: neighbouring segments share a vertex, and an arc's
        // computed end must be that vertex itself and not a rounded neighbour.
        for (std::size_t i = 1; i < objects.size(); ++i)
            EXPECT_EQ(objects[i - 1].points.back(), objects[i].points.front()) << "segments meet exactly";
    }
}

TEST(dxf_part, arcs_follow_the_circle_with_the_stated_number_of_points)
{
    // A bulge is the tangent of a quarter of the arc's angle: 0.41421... is tan 22.5 degrees, so
    // the segment from (0, 0) to (1, 1) turns through 90 degrees.
    dxf_part d = read(drawing("0 ARC\n10 1\n20 1\n40 2\n50 10\n51 100\n0 CIRCLE\n10 0\n20 0\n40 1\n"
                              "0 LWPOLYLINE\n90 2\n10 0\n20 0\n42 0.4142135623730951\n10 1\n20 1\n"));
    ASSERT_EQ(d.part.objects().size(), 3u);
    const auto &arc = d.part.objects()[0].points;
    // 90 / 5 gives 18 steps and so 19 points; the full circle below has 360 / 5 = 72 steps and 73
    // points, its first point given again as its last.
    EXPECT_EQ(arc.size(), 19u);  // 90 degrees: a point every 5
    for (const point3 &p : arc) EXPECT_NEAR(gap(p, {1, 1, 0}), 2, 1e-12);
    EXPECT_EQ(d.part.objects()[1].points.size(), 73u);  // a full turn: the cap
    const auto &bulge = d.part.objects()[2].points;     // a quarter turn about (0, 1)
    EXPECT_EQ(bulge.size(), 19u);
    for (const point3 &p : bulge) EXPECT_NEAR(gap(p, {0, 1, 0}), 1, 1e-12);
    // Counter-clockwise: the centre on the chord's left, the arc bowed to its right.
    EXPECT_NEAR(gap(bulge[9], {std::sqrt(0.5), 1 - std::sqrt(0.5), 0}), 0, 1e-12);
}

TEST(dxf_part, inserts_place_each_block_entity_as_its_own_object)
{
    // The base point of peg is (1, 1), so that its own line starts at the origin once placed. It
    // also inserts dot, which is defined after it: a block may be named before it appears.
    const std::string blocks =
        "0 BLOCK\n2 peg\n10 1\n20 1\n0 LINE\n8 0\n10 1\n20 1\n11 2\n21 1\n0 INSERT\n2 dot\n10 0\n20 0\n0 ENDBLK\n"
        "0 BLOCK\n2 dot\n10 0\n20 0\n0 POINT\n8 pins\n10 0\n20 0\n0 TEXT\n1 x\n0 ENDBLK\n";
    // Twice: at (10, 0) turned by 90 degrees and scaled 2, and at (0, 5).
    dxf_part d = read(drawing("0 INSERT\n5 20\n8 parts\n2 PEG\n10 10\n20 0\n41 2\n42 2\n50 90\n"
                              "0 INSERT\n5 21\n8 parts\n2 peg\n10 0\n20 5\n",
                              blocks));
    // Objects come insert by insert, the block's entities in their order within each: line, dot,
    // line, dot. The first insert says PEG and the block is peg, so names match whatever their
    // case.
    const auto &objects = d.part.objects();
    ASSERT_EQ(objects.size(), 4u);
    // The line's far end (2, 1) less the base point is (1, 0), scaled (2, 0), turned (0, 2) and
    // moved to (10, 2).
    EXPECT_EQ(objects[0].points, (std::vector<point3>{{10, 0, 0}, {10, 2, 0}}));
    EXPECT_EQ(objects[0].layer, "parts");  // layer 0 in a block takes the insert's
    // The nested dot at (0, 0) less peg's base point is (-1, -1), scaled (-2, -2), turned (2, -2)
    // and moved to (12, -2).
    EXPECT_EQ(objects[1].points, (std::vector<point3>{{12, -2, 0}}));
    EXPECT_EQ(objects[1].layer, "pins");
    EXPECT_EQ(objects[2].points, (std::vector<point3>{{0, 5, 0}, {1, 5, 0}}));
    // The one TEXT stands in dot and is counted each time that block is placed.
    EXPECT_EQ(d.left_out.at("TEXT"), 2u);
    // Block objects have tags of their own, above every handle in the file.
    for (const auto &object : objects) EXPECT_GT(object.tag, 0x21u);
    // Counts the entities of the drawing itself, here the two inserts, and not the four objects
    // that come of them.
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
    // Calls the parser directly because read_error() lowers the limit, and the message checked
    // next quotes the default one.
    EXPECT_FALSE(hostsim::parse_dxf("d.dxf", drawing("0 INSERT\n2 lines\n", blocks_of_arrays), 0.001, &error));
    EXPECT_NE(error.find("d.dxf: the drawing's block inserts make more than 10000000 objects"), std::string::npos)
        << error;
}

TEST(dxf_part, handles_are_tags_where_usable)
{
    dxf_part d = read(drawing("0 LINE\n5 2A\n10 0\n11 1\n"
                              "0 LINE\n5 2A\n10 1\n11 2\n"                 // taken already
                              "0 LINE\n5 0\n10 2\n11 3\n"                   // 0 is no tag
                              "0 LINE\n5 1FFFFFFFF\n10 3\n11 4\n"           // past 32 bits
                              "0 LINE\n10 4\n11 5\n"                        // none
                              "0 LWPOLYLINE\n5 30\n90 3\n10 0\n20 0\n10 1\n20 0\n10 1\n20 1\n"));
    std::vector<tag_t> tags;
    for (const auto &object : d.part.objects()) tags.push_back(object.tag);
    // Numbers above every handle (the 33-bit one cannot be a tag, so not above it).
    EXPECT_EQ(tags, (std::vector<tag_t>{0x2A, 0x31, 0x32, 0x33, 0x34, 0x30, 0x35}));
    EXPECT_FALSE(d.drawing.handles_used_up);
    // Handles for new entities are 64 bits wide, so the one that was too large for a tag still
    // counts here: 1FFFFFFFF plus 1, well above the seed of 100.
    EXPECT_EQ(d.drawing.next_handle, 0x200000000u);

    // A handle of FFFFFFFF leaves no tag above it: the others then get the lowest
    // numbers that no handle is and no object has.
    dxf_part full = read(drawing("0 LINE\n5 1\n10 0\n11 1\n"
                                 "0 LINE\n5 FFFFFFFF\n10 1\n11 2\n"
                                 "0 LINE\n10 2\n11 3\n"
                                 "0 LINE\n5 1\n10 3\n11 4\n"
                                 "0 LINE\n5 3\n10 4\n11 5\n"));
    tags.clear();
    for (const auto &object : full.part.objects()) tags.push_back(object.tag);
    // The line without a handle gets 2. The repeated 1 cannot have 3, which a later line carries
    // as its handle, and gets 4.
    EXPECT_EQ(tags, (std::vector<tag_t>{1, 0xFFFFFFFF, 2, 4, 3}));

    // And one of FFFFFFFFFFFFFFFF leaves no handle above it for a new entity.
    dxf_part last = read(drawing("0 LINE\n5 FFFFFFFFFFFFFFFF\n10 0\n11 1\n"));
    // That is the largest 64-bit number; adding one would wrap to 0, so a flag says that no next
    // handle exists.
    EXPECT_TRUE(last.drawing.handles_used_up);

    // An entity named SECTION, with a group 2 HEADER, inside ENTITIES: the
    // handles after it are still the drawing's, not a header's values, so the
    // polyline's second segment gets a tag of its own and new handles go above.
    dxf_part stray = read(pairs("0 SECTION\n2 HEADER\n9 $ACADVER\n1 AC1015\n9 $HANDSEED\n5 1\n0 ENDSEC\n"
                                "0 SECTION\n2 ENTITIES\n0 SECTION\n2 HEADER\n"
                                "0 LINE\n5 1\n10 0\n11 1\n"
                                "0 LWPOLYLINE\n5 2\n90 3\n10 0\n20 0\n10 1\n20 0\n10 1\n20 1\n"
                                "0 ENDSEC\n0 EOF\n"));
    tags.clear();
    for (const auto &object : stray.part.objects()) tags.push_back(object.tag);
    EXPECT_EQ(tags, (std::vector<tag_t>{1, 2, 3}));
    // The segment's tag 3 belongs to the part and is not written in the drawing, so 3 is still
    // free as a handle.
    EXPECT_EQ(stray.drawing.next_handle, 3u);
}

// ---- Bad drawings -----------------------------------------------------------------------

TEST(dxf_part, bad_drawings_are_refused_at_their_line)
{
    const std::string header = pairs("0 SECTION\n2 ENTITIES\n");
    struct row {
        const char *what;
        std::string text;
        // A part of the message is enough. Faults of one value name that value's line, while a
        // section, polyline or spline that fails as a whole names the line where it starts.
        std::string error;
    } rows[] = {
        {"a broken group code", header + "0\nLINE\n1O\n5\n0\nENDSEC\n0\nEOF\n", "d.dxf:7: group code '1O' is not an integer"},
        {"a coordinate that is not a number", header + pairs("0 LINE\n10 1.2.3\n0 ENDSEC\n0 EOF\n"),
         "d.dxf:7: group 10 of a LINE: '1.2.3' is not a number"},
        {"a colour that is not a whole number, though not used", header + pairs("0 LINE\n62 red\n0 ENDSEC\n0 EOF\n"),
         "d.dxf:7: group 62 of a LINE: 'red' is not a whole number"},
        {"a count that is not a whole number", header + pairs("0 LWPOLYLINE\n90 2.5\n0 ENDSEC\n0 EOF\n"),
         "d.dxf:7: group 90 of a LWPOLYLINE: '2.5' is not a whole number"},
        {"a section cut off", header + pairs("0 LINE\n10 1\n"), "d.dxf:1: the ENTITIES section is cut off"},
        {"a value cut off", header + "0\nLINE\n10\n", "d.dxf:7: group code 10 has no value: the file is cut off"},
        {"a POLYLINE without SEQEND", header + pairs("0 POLYLINE\n70 0\n0 VERTEX\n10 0\n0 LINE\n0 ENDSEC\n0 EOF\n"),
         "d.dxf:5: the POLYLINE is cut off"},
        {"no EOF", header + pairs("0 ENDSEC\n"), "d.dxf:7: the drawing ends without EOF"},
        {"not a drawing", "hello\nworld\n", "d.dxf:1: group code 'hello' is not an integer"},
        {"an empty file", "", "d.dxf:1: the drawing ends without EOF"},
        {"binary DXF", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + "\x00\x00",
         "d.dxf: a binary DXF file: only ASCII DXF is read"},
        {"a handle that is not hexadecimal", header + pairs("0 LINE\n5 XYZ\n0 ENDSEC\n0 EOF\n"),
         "d.dxf:7: the handle of a LINE, 'XYZ', is not hexadecimal"},
        {"a spline whose counts disagree", header + pairs("0 SPLINE\n71 1\n72 4\n73 2\n40 0\n40 0\n40 1\n10 0\n20 0\n10 1\n20 0\n0 ENDSEC\n0 EOF\n"),
         "d.dxf:5: a SPLINE says it has 4 knots but gives 3"},
        {"a curve too large to compute", header + pairs("0 SPLINE\n74 3\n11 0\n21 0\n11 1\n21 1e300\n11 2\n21 0\n0 ENDSEC\n0 EOF\n"),
         "d.dxf:5: a SPLINE whose points are too large to compute"},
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
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::string error = read_error(r.text);
        // Searched for and not compared, since some rows give just the telling part of a longer
        // message.
        EXPECT_NE(error.find(r.error), std::string::npos) << error;
    }
}

// ---- Writing ------------------------------------------------------------------------------

TEST(dxf_writer, joined_curves_are_added_and_nothing_is_lost)
{
    for (const char *version : {"AC1009", "AC1027"}) {
        SCOPED_TRACE(version);
        std::string text =
            pairs(std::string("0 SECTION\n2 HEADER\n9 $ACADVER\n1 ") + version +
                      "\n9 $HANDSEED\n5 40\n0 ENDSEC\n0 SECTION\n2 TABLES\n0 TABLE\n2 LAYER\n5 2\n70 1\n"
                      "0 LAYER\n5 10\n2 0\n70 0\n62 7\n6 CONTINUOUS\n0 ENDTAB\n0 ENDSEC\n0 SECTION\n2 ENTITIES\n"
                      "0 LINE\n5 20\n8 0\n10 0\n20 0\n11 1\n21 0\n0 LINE\n5 21\n8 0\n10 1\n20 0\n11 1\n21 1\n"
                      "0 ENDSEC\n0 EOF\n",
                  "\r\n");
        dxf_part d = read(text);
        standin::part_object joined;
        joined.tag = d.part.unused_tag();
        joined.kind = object_kind::spline;
        // The last point is raised by 0.1, so the curve is not flat and both versions write a
        // POLYLINE with vertices, which makes the handle count below the same for the two.
        joined.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.1}};
        // The tags of the two lines, which are their handles 20 and 21 from the text above.
        joined.joined_from = {0x20, 0x21};
        ASSERT_TRUE(d.part.add(joined));
        std::string out;
        // The writer hands its text over in pieces; joined in the order they come, they are the
        // whole drawing.
        hostsim::write_dxf(d.drawing, d.part, [&out](const std::string &piece) { out += piece; });

        // What was there is there, byte for byte, in order; the line ends stay CR LF.
        std::size_t pos = 0;
        for (const char *piece : {"LINE\r\n5\r\n20\r\n", "LINE\r\n5\r\n21\r\n", "EOF\r\n"}) {
            // Each search starts where the last one hit, so a piece that is present but out of
            // order is not found.
            std::size_t at = out.find(piece, pos);
            ASSERT_NE(at, std::string::npos) << piece;
            pos = at;
        }
        // Text with CR LF ends has a CR before each LF, even around an empty value, so two LFs in
        // a row would mean that bare ones had been mixed in.
        EXPECT_EQ(out.find("\n\n"), std::string::npos);
        dxf_part again = read(out);
        ASSERT_EQ(again.part.objects().size(), 4u);  // two lines, and the joined curve's two segments
        EXPECT_EQ(again.part.objects()[2].layer, "JOINED");
        EXPECT_EQ(again.part.objects()[2].points.front(), (point3{0, 0, 0}));
        EXPECT_EQ(again.part.objects()[3].points.back(), (point3{1, 1, 0.1}));
        EXPECT_NE(std::find(again.drawing.layer_names.begin(), again.drawing.layer_names.end(), "JOINED"),
                  again.drawing.layer_names.end());
        EXPECT_EQ(again.drawing.layer_count, 2);
        // The layer, then POLYLINE, three VERTEX and SEQEND (R12 or not: z varies): 6 handles from 40.
        EXPECT_EQ(again.drawing.next_handle, 0x46u);
        // The new curve takes its tag from a handle at or above the seed, clear of the lines' 20
        // and 21.
        EXPECT_GE(again.part.objects()[2].tag, 0x40u);
    }
}

TEST(dxf_writer, a_flat_curve_is_an_lwpolyline_from_r14_and_a_polyline_before)
{
    for (const char *version : {"AC1009", "AC1014"}) {
        SCOPED_TRACE(version);
        // No $HANDSEED and no entity with a handle: this is what makes it a drawing without
        // handles, checked below.
        std::string text = pairs(std::string("0 SECTION\n2 HEADER\n9 $ACADVER\n1 ") + version +
                                 "\n0 ENDSEC\n0 SECTION\n2 ENTITIES\n0 ENDSEC\n0 EOF\n");
        dxf_part d = read(text);
        standin::part_object joined;
        joined.tag = 1;
        joined.kind = object_kind::spline;
        // One z for all points makes the curve flat, so the version alone decides between the two
        // entities.
        joined.points = {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}};
        joined.joined_from = {1};
        d.part.add(joined);
        std::string out;
        hostsim::write_dxf(d.drawing, d.part, [&out](const std::string &piece) { out += piece; });
        bool r14 = std::string(version) == "AC1014";
        EXPECT_EQ(out.find("LWPOLYLINE") != std::string::npos, r14) << out;
        // LWPOLYLINE contains the word POLYLINE; the line end in front keeps the longer name from
        // matching.
        EXPECT_EQ(out.find("\nPOLYLINE") != std::string::npos, !r14) << out;
        // The writer pads its group codes to three places and pairs() does not, so this finds a
        // handle's code that the writer added.
        EXPECT_EQ(out.find("  5\n"), std::string::npos) << "a drawing without handles gets none";
        dxf_part again = read(out);
        ASSERT_EQ(again.part.objects().size(), 2u);
        // The height of 5 must come back as well, although a flat curve's vertices need not carry
        // it one by one.
        EXPECT_EQ(again.part.objects()[1].points.back(), (point3{1, 1, 5}));
    }
}

}  // namespace
