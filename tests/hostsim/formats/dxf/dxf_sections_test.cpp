// The drawing's sections: read in turn, and a drawing that does not end as one refused.
#include "dxf_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dxf_fixtures;

TEST(dxf_sections, a_drawing_cut_off_or_not_ascii_is_refused)
{
    const std::string header = entities_start();
    expect_refused({
        {"a section cut off", header + pairs("0 LINE\n10 1\n"), "d.dxf:1: the ENTITIES section is cut off"},
        {"no EOF", header + pairs("0 ENDSEC\n"), "d.dxf:7: the drawing ends without EOF"},
        {"an empty file", "", "d.dxf:1: the drawing ends without EOF"},
        {"binary DXF", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + "\x00\x00",
         "d.dxf: a binary DXF file: only ASCII DXF is read"},
    });
}

// As dxflib 2.0 writes a drawing: the HEADER ends after two variables, and the
// rest of them, with an ENDSEC of their own, stand before the next SECTION.
const std::string dxflib_header = pairs("999 dxflib 2.0.4.8\n0 SECTION\n2 HEADER\n9 $ACADVER\n1 AC1015\n"
                                        "9 $HANDSEED\n5 FFFF\n0 ENDSEC\n");
const std::string dxflib_stray = pairs("9 $INSBASE\n10 0.0\n20 0.0\n30 0.0\n9 $EXTMIN\n10 0.0\n20 0.0\n"
                                       "9 $LUNITS\n70 2\n0 ENDSEC\n");  // 10 groups, from line 17
const std::string dxflib_entities =
    pairs("0 SECTION\n2 ENTITIES\n0 LINE\n5 30\n8 0\n10 0\n20 0\n11 1\n21 0\n"
          "0 ARC\n5 31\n8 0\n10 1\n20 1\n40 1\n50 270\n51 360\n0 ENDSEC\n0 EOF\n");

TEST(dxf_sections, groups_between_sections_are_passed_over_with_one_warning)
{
    dxf_part d = read(dxflib_header + dxflib_stray + dxflib_entities);
    ASSERT_EQ(d.part.objects().size(), 2u);
    EXPECT_EQ(d.part.objects()[1].points.back(), (point3{2, 1, 0}));
    EXPECT_EQ(d.warnings, (std::vector<std::string>{
                              "d.dxf:17: warning: 10 groups stand between two sections, after an ENDSEC: passed over"}));
    EXPECT_EQ(d.drawing.version, "AC1015");
    EXPECT_NE(d.drawing.handseed_begin, hostsim::dxf_drawing::none) << "the HEADER's own variables are read";

    // Written back with a joined curve, the stray groups stay as they were, byte for byte.
    std::string out = written_with_joined_curve(d, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}, {0x30, 0x31});
    std::size_t stray_begin = out.find("0\nENDSEC\n") + 9;  // after the HEADER, whose $HANDSEED went up
    EXPECT_NE(out.find("$HANDSEED\n5\n10000\n0\nENDSEC\n"), std::string::npos) << out;
    const std::string section = pairs("0 SECTION\n2 ENTITIES\n");
    EXPECT_EQ(out.substr(stray_begin, dxflib_stray.size() + section.size()), dxflib_stray + section) << out;
    dxf_part again = read(out);
    EXPECT_EQ(again.part.objects().size(), 4u);  // and the joined curve's two segments
    EXPECT_EQ(again.warnings, d.warnings);

    // Where they stand and how many there are: one warning a drawing, at the first.
    const std::string header = pairs("0 SECTION\n2 HEADER\n9 $ACADVER\n1 AC1009\n0 ENDSEC\n");  // 10 lines
    const std::string entities = pairs("0 SECTION\n2 ENTITIES\n0 LINE\n10 0\n11 1\n0 ENDSEC\n");  // 12 lines
    struct row {
        const char *what;
        std::string text;
        std::vector<std::string> warnings;
    } rows[] = {
        {"one group", header + pairs("9 $LUNITS\n") + entities + pairs("0 EOF\n"),
         {"d.dxf:11: warning: 1 group stands between two sections, after an ENDSEC: passed over"}},
        {"a stray ENDSEC after the last section, before EOF", header + entities + pairs("0 ENDSEC\n0 EOF\n"),
         {"d.dxf:23: warning: 1 group stands between two sections, after an ENDSEC: passed over"}},
        {"in two places", header + pairs("9 $LUNITS\n70 2\n") + entities + pairs("0 ENDSEC\n0 EOF\n"),
         {"d.dxf:11: warning: 3 groups stand between sections, in 2 places (the first here): passed over"}},
        {"comments between sections are no stray groups", header + pairs("999 a note\n") + entities + pairs("0 EOF\n"),
         {}},
        {"none", header + entities + pairs("0 EOF\n"), {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        dxf_part stray = read(r.text);
        EXPECT_EQ(stray.part.objects().size(), 1u);
        EXPECT_EQ(stray.warnings, r.warnings);
    }
}

TEST(dxf_sections, outside_the_gaps_between_sections_a_group_out_of_place_still_refuses_the_drawing)
{
    const std::string header = pairs("0 SECTION\n2 HEADER\n9 $ACADVER\n1 AC1009\n0 ENDSEC\n");  // 10 lines
    expect_refused({
        {"groups before the first section", pairs("9 $ACADVER\n1 AC1009\n") + dxflib_entities,
         "d.dxf:1: expected 0 SECTION or 0 EOF, found group 9 '$ACADVER'"},
        {"stray groups, then the end of the file", header + pairs("9 $LUNITS\n70 2\n"),
         "d.dxf:15: the drawing ends without EOF: the file is cut off"},
        {"a stray group whose code is not a number", header + "9\n$LUNITS\nseventy\n2\n" + dxflib_entities,
         "d.dxf:13: group code 'seventy' is not an integer"},
        {"a stray group cut off", header + "9\n", "d.dxf:11: group code 9 has no value: the file is cut off"},
        {"a stray SECTION without its name", header + pairs("0 SECTION\n0 EOF\n"),
         "d.dxf:11: a SECTION starts with its name (group 2)"},
    });
}

}  // namespace
