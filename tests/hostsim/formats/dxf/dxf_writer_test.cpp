// The drawing written back: the joined curves added, and nothing of the file lost.
#include "dxf_fixtures.h"
#include "formats/dxf/dxf_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Many new curves are written a range a thread: the text, its handles and
// $HANDSEED are what one thread writes, with handles and without, for R12's
// POLYLINEs of a VERTEX a point and for later versions' LWPOLYLINEs.
TEST(dxf_writer, many_curves_written_on_several_threads_as_on_one)
{
    const std::string with_handles = "\n9 $HANDSEED\n5 40\n";
    for (const char *version : {"AC1009", "AC1015"}) {
        for (const std::string &seed : {with_handles, std::string("\n")}) {
            SCOPED_TRACE(std::string(version) + (seed.size() > 1 ? " with handles" : " without"));
            std::string text = pairs(std::string("0 SECTION\n2 HEADER\n9 $ACADVER\n1 ") + version + seed +
                                     "0 ENDSEC\n0 SECTION\n2 ENTITIES\n" +
                                     (seed.size() > 1 ? "0 LINE\n5 20\n" : "0 LINE\n") +
                                     "8 0\n10 0\n20 0\n11 1\n21 0\n0 ENDSEC\n0 EOF\n");
            dxf_part d = read(text);
            for (int i = 0; i < 50; ++i) {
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
            auto written = [&](std::size_t threads) {
                std::string out;
                hostsim::write_dxf(d.drawing, d.part, [&out](const std::string &piece) { out += piece; }, threads);
                return out;
            };
            const std::string one = written(1);
            EXPECT_EQ(read(one).part.objects().size() > 50u, true);
            for (std::size_t threads : {2, 3, 7, 64}) EXPECT_EQ(written(threads), one) << threads << " threads";
        }
    }
}

}  // namespace
