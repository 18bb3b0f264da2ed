// The drawing written back: the joined curves added, and nothing of the file lost.
#include "dxf_fixtures.h"
#include "formats/dxf/dxf_writer.h"
#include "formats/json/part_file.h"
#include "standin_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace dxf_fixtures;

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
        std::string out = written_with_joined_curve(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.1}}, {0x20, 0x21});

        // What was there is there, byte for byte, in order; the line ends stay CR LF.
        std::size_t pos = 0;
        for (const char *piece : {"LINE\r\n5\r\n20\r\n", "LINE\r\n5\r\n21\r\n", "EOF\r\n"}) {
            std::size_t at = out.find(piece, pos);
            ASSERT_NE(at, std::string::npos) << piece;
            pos = at;
        }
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
        EXPECT_GE(again.part.objects()[2].tag, 0x40u);
    }
}

// A curve joined from lines, kept as its points alone, or from lines and arcs
// whose ends do not meet bit for bit, read from its members' pieces and the
// ends across each gap, is written as the same curve with its pieces kept as
// a vector: the drawing and the part file alike, flat or not.
TEST(dxf_writer, a_curve_of_lines_kept_as_its_points_is_written_as_with_its_pieces)
{
    struct row {
        const char *what;
        std::string entities;
        bool lines_only;  // as the join keeps it; else made from its members'
        bool flat;        // a polyline; else from R13 a SPLINE
    };
    const row rows[] = {
        {"lines meeting bit for bit",
         "0 LINE\n8 WALLS\n10 0\n20 0\n11 1.5\n21 0\n0 LINE\n8 WALLS\n10 1.5\n20 0\n11 1.5\n21 2.25\n"
         "0 LINE\n8 WALLS\n10 1.5\n20 2.25\n11 0\n21 0\n",
         true, true},
        // The second line starts off the first's end, the arc off the second's, and the
        // last line, drawn from its far end, off the arc's.
        {"lines and an arc across gaps",
         "0 LINE\n8 WALLS\n10 0\n20 0\n11 1.5\n21 0\n0 LINE\n8 WALLS\n10 1.5003\n20 0\n11 1.5\n21 2.25\n"
         "0 ARC\n8 WALLS\n10 0.75\n20 2.2502\n40 0.75\n50 0\n51 180\n"
         "0 LINE\n8 WALLS\n10 0.0001\n20 0\n11 0\n21 2.25\n",
         false, true},
        {"lines across gaps out of the plane",
         "0 LINE\n8 WALLS\n10 0\n20 0\n11 1.5\n21 0\n0 LINE\n8 WALLS\n10 1.5003\n20 0\n11 1.5\n21 2.25\n31 1\n"
         "0 LINE\n8 WALLS\n10 0\n20 0.0002\n11 1.5\n21 2.2502\n31 1.0001\n",
         false, false},
    };
    for (const row &r : rows) {
        for (const char *version : {"AC1009", "AC1015"}) {
            SCOPED_TRACE(std::string(r.what) + ", " + version);
            const std::string text = pairs(std::string("0 SECTION\n2 HEADER\n9 $ACADVER\n1 ") + version +
                                           "\n0 ENDSEC\n0 SECTION\n2 ENTITIES\n" + r.entities + "0 ENDSEC\n0 EOF\n");
            std::string written[2], part_files[2];
            for (int kept = 0; kept < 2; ++kept) {
                dxf_part d = read(text);
                std::vector<tag_t> members;
                for (const standin::part_object &object : d.part.objects()) members.push_back(object.tag);
                standin::host host(std::move(d.part));
                host.initialize();
                UF_list_p_t list = nullptr;
                host.create_list(&list);
                for (tag_t tag : members) host.put_list_item(list, tag);
                tag_t curve = NULL_TAG;
                int status = 0;
                ASSERT_EQ(host.create_joined_curve(list, 2, &curve, &status), 0);
                host.delete_list(&list);
                host.terminate();
                // The members' own pieces, each run the way round that continues the one before.
                std::vector<standin::curve_piece> copied;
                for (tag_t tag : members) {
                    const standin::part_object &member = *host.model().find(tag);
                    const bool backwards = !copied.empty() && gap(copied.back().end, member.points.front()) > 0.001;
                    std::vector<standin::curve_piece> own = standin::exact_pieces(member).get();
                    if (own.empty()) {  // a line: its points
                        own.emplace_back();
                        own.back().start = member.points.front();
                        own.back().end = member.points.back();
                    }
                    if (backwards) {
                        std::reverse(own.begin(), own.end());
                        for (standin::curve_piece &piece : own) piece = standin::reversed(piece);
                    }
                    copied.insert(copied.end(), own.begin(), own.end());
                }
                // The same objects, the joined curve's pieces, when kept, that copy as a vector.
                standin::part part;
                for (const standin::part_object &object : host.model().objects()) {
                    standin::part_object copy = object;
                    if (object.tag == curve) {
                        EXPECT_EQ(object.lines_only, r.lines_only);
                        EXPECT_EQ(object.pieces.made(), !r.lines_only);
                        if (kept) {
                            copy.pieces = copied;
                            copy.lines_only = false;
                            ASSERT_NE(copy.pieces.vector(), nullptr);
                        }
                    }
                    ASSERT_TRUE(part.add(copy));
                }
                hostsim::write_dxf(d.drawing, part, [&](const std::string &piece) { written[kept] += piece; });
                part_files[kept] = hostsim::part_text(part);
            }
            EXPECT_EQ(written[0], written[1]);
            const bool r12 = std::string(version) == "AC1009";
            EXPECT_NE(written[0].find(r.flat || r12 ? "POLYLINE" : "SPLINE"), std::string::npos);
            EXPECT_EQ(part_files[0], part_files[1]);
            EXPECT_NE(part_files[0].find("\"pieces\""), std::string::npos);
        }
    }
}

TEST(dxf_writer, a_flat_curve_is_an_lwpolyline_from_r14_and_a_polyline_before)
{
    for (const char *version : {"AC1009", "AC1014"}) {
        SCOPED_TRACE(version);
        std::string text = pairs(std::string("0 SECTION\n2 HEADER\n9 $ACADVER\n1 ") + version +
                                 "\n0 ENDSEC\n0 SECTION\n2 ENTITIES\n0 ENDSEC\n0 EOF\n");
        dxf_part d = read(text);
        std::string out = written_with_joined_curve(d, {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}}, {1});
        bool r14 = std::string(version) == "AC1014";
        EXPECT_EQ(out.find("LWPOLYLINE") != std::string::npos, r14) << out;
        EXPECT_EQ(out.find("\nPOLYLINE") != std::string::npos, !r14) << out;
        EXPECT_EQ(out.find("  5\n"), std::string::npos) << "a drawing without handles gets none";
        dxf_part again = read(out);
        ASSERT_EQ(again.part.objects().size(), 2u);
        EXPECT_EQ(again.part.objects()[1].points.back(), (point3{1, 1, 5}));
    }
}

// Drawings that once made hostsim write what it then refused to read, kept
// in read_back/ (each named for what it caught): joined as the DXF fuzz target
// joins them, every exact piece of their curves in order, gaps or not, and
// written, each reads back with every object as it was and the curve after them.
TEST(dxf_writer, every_written_drawing_reads_back)
{
    std::string folder = DXF_READ_BACK_DIR;
#if defined(_WIN32)
    folder = "Z:" + folder;  // the build machine's root, under wine
#endif
    std::size_t files = 0;
    for (const std::filesystem::directory_entry &entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        dxf_part d = read(text.str());
        const std::size_t original = d.part.objects().size();
        standin::part_object joined;
        joined.tag = d.part.unused_tag();
        joined.kind = object_kind::spline;
        joined.exact = true;
        for (std::size_t i = 0; i < original && joined.pieces.size() < 40; ++i) {
            const standin::part_object &object = d.part.objects()[i];
            if (!object.exact) continue;
            joined.points.insert(joined.points.end(), object.points.begin(), object.points.end());
            joined.joined_from.push_back(object.tag);
            if (!object.pieces.empty()) {
                const standin::exact_pieces kept(object);
                joined.pieces.insert(joined.pieces.end(), kept.get().begin(), kept.get().end());
            } else {
                joined.pieces.emplace_back();
                joined.pieces.back().start = object.points.front();
                joined.pieces.back().end = object.points.back();
            }
        }
        ASSERT_FALSE(joined.pieces.empty());
        ASSERT_TRUE(d.part.add(joined));
        for (hostsim::dxf::spline_form form : {hostsim::dxf::spline_form::cubic, hostsim::dxf::spline_form::rational}) {
            std::string out;
            hostsim::write_dxf(d.drawing, d.part, [&out](const std::string &piece) { out += piece; }, {form});
            dxf_part again = read(out);
            ASSERT_GT(again.part.objects().size(), original);
            for (std::size_t i = 0; i < original; ++i) {
                EXPECT_EQ(again.part.objects()[i].points, d.part.objects()[i].points) << "object " << i;
            }
            EXPECT_EQ(again.part.objects()[original].layer, "JOINED");
        }
    }
    EXPECT_GT(files, 0u);
}

// A drawing split over threads is written as on one: its own text copied
// out in pieces, the new entities in ranges, each range from the handle one
// writer reaches there, whatever the pieces' and ranges' sizes. The drawings:
// contours of a line, an arc, a polyline with a bulge and a line again, each
// joined (an LWPOLYLINE from R14, a POLYLINE of VERTEXes before; a SPLINE
// where a contour is not flat) beside a circle left alone; and curves known
// by their points alone; with handles and without, in a drawing with an
// ENTITIES section and in one without, where the entities go before EOF.
TEST(dxf_writer, many_curves_written_on_several_threads_as_on_one)
{
    struct drawing_case {
        const char *name;
        const char *version;
        bool handles;
        bool entities_section;
        bool contours;  // joined contours, else curves of points
        const char *eol;
    };
    const drawing_case cases[] = {
        {"R12 contours", "AC1009", false, true, true, "\n"},
        {"R2000 contours, handles, CR LF", "AC1015", true, true, true, "\r\n"},
        {"R14 contours", "AC1014", false, true, true, "\n"},
        {"R12 curves of points, handles", "AC1009", true, true, false, "\n"},
        {"R2000 curves of points", "AC1015", false, true, false, "\n"},
        {"R13 curves of points, handles, no ENTITIES section", "AC1012", true, false, false, "\n"},
        {"R12 curves of points, no ENTITIES section", "AC1009", false, false, false, "\n"},
    };
    constexpr int contours = 120;
    for (const drawing_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string entities;
        int handle = 0x20;
        auto entity = [&](const std::string &type) {
            entities += "0 " + type + "\n" + (c.handles ? "5 " + std::to_string(handle++) + "\n" : "") + "8 0\n";
        };
        for (int i = 0; c.contours && i < contours; ++i) {
            const std::string x = std::to_string(10 * i), x4 = std::to_string(10 * i + 4), x5 = std::to_string(10 * i + 5);
            const std::string z = i % 5 == 4 ? "2" : "0";  // not flat: one end of the last line raised
            entity("LINE");
            entities += "10 " + x + "\n20 0\n11 " + x4 + "\n21 0\n";
            entity("ARC");
            entities += "10 " + x4 + "\n20 1\n40 1\n50 270\n51 0\n";
            entity("LWPOLYLINE");
            entities += "90 3\n70 0\n10 " + x5 + "\n20 1\n10 " + x5 + "\n20 4\n42 0.5\n10 " + x + "\n20 4\n";
            entity("LINE");
            entities += "10 " + x + "\n20 4\n11 " + x + "\n21 0\n31 " + z + "\n";
            entity("CIRCLE");  // left alone
            entities += "10 " + x + ".5\n20 2\n40 0.25\n";
        }
        if (!c.contours) {
            entity("LINE");
            entities += "10 0\n20 0\n11 1\n21 0\n";
        }
        // The layer table, which the joined curves' layer is added to.
        std::string header = std::string("0 SECTION\n2 HEADER\n9 $ACADVER\n1 ") + c.version + "\n" +
                             (c.handles ? "9 $HANDSEED\n5 4000\n" : "") + "0 ENDSEC\n0 SECTION\n2 TABLES\n0 TABLE\n2 LAYER\n" +
                             (c.handles ? "5 2\n" : "") + "70 1\n0 LAYER\n" + (c.handles ? "5 10\n" : "") +
                             "2 0\n70 0\n62 7\n6 CONTINUOUS\n0 ENDTAB\n0 ENDSEC\n";
        std::string text = pairs(header + (c.entities_section ? "0 SECTION\n2 ENTITIES\n" + entities + "0 ENDSEC\n" : "") +
                                     "0 EOF\n",
                                 c.eol);
        dxf_part d = read(text);
        const std::vector<standin::part_object> drawn = d.part.objects();
        EXPECT_EQ(d.drawing.has_handles, c.handles);
        if (c.contours) {
            ASSERT_EQ(drawn.size(), 6u * contours);  // a line, an arc, two segments, a line and a circle each
            for (int i = 0; i < contours; ++i) {
                standin::part_object joined;
                joined.tag = d.part.unused_tag();
                joined.kind = object_kind::spline;
                joined.exact = true;
                for (int m = 0; m < 5; ++m) {
                    const standin::part_object &member = drawn[6 * i + m];
                    joined.points.insert(joined.points.end(), member.points.begin(), member.points.end());
                    joined.joined_from.push_back(member.tag);
                    if (!member.pieces.empty()) {
                        const standin::exact_pieces kept(member);
                        joined.pieces.insert(joined.pieces.end(), kept.get().begin(), kept.get().end());
                    } else {
                        joined.pieces.emplace_back();
                        joined.pieces.back().start = member.points.front();
                        joined.pieces.back().end = member.points.back();
                    }
                }
                ASSERT_TRUE(d.part.add(joined));
            }
        } else {
            for (int i = 0; i < 300; ++i) {
                standin::part_object curve;
                curve.tag = d.part.unused_tag();
                curve.kind = object_kind::spline;
                const double x = i;
                curve.joined_from = {1};
                if (i % 3 == 0) {  // exact: two lines, a polyline of a vertex a member
                    curve.points = {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}};
                    curve.exact = true;
                    standin::curve_piece a, b;
                    a.start = curve.points[0], a.end = curve.points[1];
                    b.start = curve.points[1], b.end = curve.points[2];
                    curve.pieces = {a, b};
                } else if (i % 3 == 1) {  // not flat: a 3D polyline, or a spline
                    curve.points = {{x, 0, 0}, {x, 1, 0.5}, {x, 2, 1 + x}};
                } else {
                    curve.points = {{x, 5, 2}, {x + 0.5, 6, 2}};
                }
                ASSERT_TRUE(d.part.add(curve));
            }
        }
        auto written = [&](const hostsim::dxf_write_split &split) {
            std::string out;
            hostsim::dxf_written counts;
            hostsim::write_dxf(d.drawing, d.part, [&out](const std::string &piece) { out += piece; }, {}, &counts, split);
            return std::make_pair(out, counts.near_splines);
        };
        const auto one = written({1});
        const dxf_part again = read(one.first);
        EXPECT_GT(again.part.objects().size(), drawn.size());
        EXPECT_NE(one.first.find(std::string(c.eol) + "  2" + c.eol + "JOINED" + c.eol), std::string::npos) << "its layer";
        if (c.contours) {
            const std::string joined = std::string(c.eol) + "JOINED" + c.eol;
            EXPECT_NE(one.first.find(c.eol + std::string("CIRCLE") + c.eol), std::string::npos);
            EXPECT_NE(one.first.find(joined), std::string::npos);
            if (std::string(c.version) >= "AC1012") {
                EXPECT_GT(one.second, 0u) << "the arcs of the raised contours in a SPLINE";
            }
        }
        EXPECT_EQ(written({}).first, one.first) << "a small drawing: one thread";
        const hostsim::dxf_write_split splits[] = {
            {2, 1 << 20, 8192},  // the text in one piece, the new objects in one range
            {3, 7, 1},           // pieces smaller than a pair, a range an object
            {8, 100, 40},
            {64, 4096, 500},
        };
        for (const hostsim::dxf_write_split &split : splits) {
            const auto many = written(split);
            EXPECT_EQ(many.first, one.first) << split.threads << " threads, pieces of " << split.text_piece
                                             << ", ranges of " << split.range_weight;
            EXPECT_EQ(many.second, one.second);
        }
    }
}

}  // namespace

namespace {

// Edges of a model, with exact 3D geometry and no drawing behind them, as the STEP reader makes them.
standin::part model_edges()
{
    constexpr double pi = 3.14159265358979323846;
    standin::part part;
    auto edge = [&part](tag_t tag, std::vector<standin::curve_piece> pieces, std::vector<point3> points) {
        standin::part_object o;
        o.tag = tag;
        o.kind = object_kind::edge;
        o.exact = true;
        o.body = 1;
        o.pieces = std::move(pieces);
        o.points = std::move(points);
        EXPECT_TRUE(part.add(o));
    };
    standin::curve_piece line;
    line.start = {1, 2, 3};
    line.end = {4, -5, 6.5};
    edge(1, {line}, {line.start, line.end});
    // A quarter circle of radius 2 in the plane x = 7, about (7, 0, 1).
    standin::curve_piece arc;
    arc.kind = standin::piece_kind::arc;
    arc.center = {7, 0, 1};
    arc.axis_u = {0, 2, 0};
    arc.axis_v = {0, 0, 2};
    arc.start_parameter = 0;
    arc.end_parameter = pi / 2;
    arc.start = {7, 2, 1};
    arc.end = {7, 0, 3};
    edge(2, {arc}, {arc.start, {7, std::sqrt(2.0), 1 + std::sqrt(2.0)}, arc.end});
    // A full circle of radius 1 in a tilted plane.
    standin::curve_piece circle = arc;
    circle.center = {0, 0, 10};
    circle.axis_u = {1, 0, 0};
    circle.axis_v = {0, std::sqrt(0.5), std::sqrt(0.5)};
    circle.end_parameter = 2 * pi;
    circle.start = circle.end = {1, 0, 10};
    edge(3, {circle}, {circle.start, {-1, 0, 10}, circle.end});
    // An ellipse arc, which R12 cannot hold: its points.
    standin::curve_piece ellipse = arc;
    ellipse.kind = standin::piece_kind::ellipse;
    ellipse.center = {0, 0, 0};
    ellipse.axis_u = {3, 0, 0};
    ellipse.axis_v = {0, 1, 1};
    ellipse.start = {3, 0, 0};
    ellipse.end = {0, 1, 1};
    edge(4, {ellipse}, {ellipse.start, {3 * std::sqrt(0.5), std::sqrt(0.5), std::sqrt(0.5)}, ellipse.end});
    return part;
}

}  // namespace

TEST(dxf_writer, a_models_edges_stay_exact_where_r12_allows_in_any_plane)
{
    standin::part part = model_edges();
    std::string out;
    hostsim::write_dxf(hostsim::empty_drawing(), part, [&out](const std::string &piece) { out += piece; });
    dxf_part again = read(out);
    ASSERT_EQ(again.part.objects().size(), 4u + 1u) << out;  // the ellipse's two-segment polyline is two objects

    // The line: a LINE, its ends as they were, to the bit.
    const standin::part_object &line = again.part.objects()[0];
    EXPECT_EQ(line.kind, object_kind::line);
    EXPECT_EQ(line.points.front(), (point3{1, 2, 3}));
    EXPECT_EQ(line.points.back(), (point3{4, -5, 6.5}));
    // The arc in the plane x = 7: a polyline with a bulge, through its extrusion, read back as the arc.
    const standin::part_object &arc = again.part.objects()[1];
    ASSERT_EQ(arc.kind, object_kind::arc);
    ASSERT_EQ(arc.pieces.size(), 1u);
    const standin::curve_piece arc_piece = standin::exact_pieces(arc).get()[0];
    EXPECT_LT(gap(arc_piece.center, {7, 0, 1}), 1e-12);
    EXPECT_LT(gap(arc.points.front(), {7, 2, 1}), 1e-12);
    EXPECT_LT(gap(arc.points.back(), {7, 0, 3}), 1e-12);
    EXPECT_NEAR(standin::distance(arc_piece.axis_u, {0, 0, 0}), 2, 1e-12);
    // The tilted circle: a CIRCLE with its extrusion.
    const standin::part_object &circle = again.part.objects()[2];
    ASSERT_EQ(circle.kind, object_kind::arc);
    EXPECT_NE(out.find("CIRCLE"), std::string::npos);
    EXPECT_LT(gap(standin::exact_pieces(circle).get().at(0).center, {0, 0, 10}), 1e-12);
    for (const point3 &p : circle.points)
        EXPECT_NEAR(gap(p, {0, 0, 10}), 1, 1e-12);
    // The ellipse: its points, as a polyline.
    EXPECT_EQ(again.part.objects()[3].points.front(), (point3{3, 0, 0}));
}
