// Tags: an entity's handle where usable, else a number no handle is.
#include "dxf_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace dxf_fixtures;

TEST(dxf_tags, handles_are_tags_where_usable)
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
    EXPECT_EQ(tags, (std::vector<tag_t>{1, 0xFFFFFFFF, 2, 4, 3}));

    // And one of FFFFFFFFFFFFFFFF leaves no handle above it for a new entity.
    dxf_part last = read(drawing("0 LINE\n5 FFFFFFFFFFFFFFFF\n10 0\n11 1\n"));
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
    EXPECT_EQ(stray.drawing.next_handle, 3u);
}

}  // namespace
