// Tags: an entity's handle where usable, else a number no handle is.
#include "dxf_fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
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

// Each object's entity handle, as the listing shows it and a pick by handle finds it,
// kept apart for the objects whose tag is not their handle.
TEST(dxf_tags, each_object_knows_its_entitys_handle)
{
    dxf_part d = read(drawing("0 LINE\n5 2A\n10 0\n11 1\n"
                              "0 LINE\n5 2A\n10 1\n11 2\n"                 // taken already: another tag, its handle
                              "0 LINE\n5 1FFFFFFFF\n10 3\n11 4\n"           // past 32 bits
                              "0 LINE\n10 4\n11 5\n"                        // none
                              "0 LWPOLYLINE\n5 30\n90 3\n10 0\n20 0\n10 1\n20 0\n10 1\n20 1\n"
                              "0 INSERT\n5 40\n2 peg\n10 10\n20 0\n",
                              "0 BLOCK\n2 peg\n10 0\n20 0\n0 LINE\n8 0\n10 0\n20 0\n11 1\n21 0\n"
                              "0 LINE\n8 0\n10 1\n20 0\n11 1\n21 1\n0 ENDBLK\n"));
    struct expected {
        tag_t tag;
        std::optional<std::uint64_t> handle;
    };
    const expected rows[] = {{0x2A, 0x2A},          {0x41, 0x2A}, {0x42, 0x1FFFFFFFFull}, {0x43, std::nullopt},
                             {0x30, 0x30},          {0x44, 0x30}, {0x45, 0x40},           {0x46, 0x40}};
    ASSERT_EQ(d.part.objects().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto &object = d.part.objects()[i];
        SCOPED_TRACE(object.tag);
        EXPECT_EQ(object.tag, rows[i].tag);
        EXPECT_EQ(d.handles.handle_of(object), rows[i].handle);
    }
    EXPECT_EQ(d.handles.others.size(), 6u) << "only the objects whose tag is not their handle are kept";
    EXPECT_EQ(d.handles.tags_of(0x2A, d.part), (std::vector<tag_t>{0x2A, 0x41}));
    EXPECT_EQ(d.handles.tags_of(0x30, d.part), (std::vector<tag_t>{0x30, 0x44}));
    EXPECT_EQ(d.handles.tags_of(0x40, d.part), (std::vector<tag_t>{0x45, 0x46}));
    EXPECT_TRUE(d.handles.tags_of(0x43, d.part).empty()) << "0x43 is a tag, not a handle";

    // A joined curve is not in the drawing yet; a drawing without handles has none.
    standin::part_object joined = d.part.objects().front();
    joined.joined_from = {0x2A};
    EXPECT_EQ(d.handles.handle_of(joined), std::nullopt);
    dxf_part r12 = read(pairs("0 SECTION\n2 ENTITIES\n0 LINE\n10 0\n11 1\n0 ENDSEC\n0 EOF\n"));
    EXPECT_FALSE(r12.handles.carried);
    EXPECT_EQ(r12.handles.handle_of(r12.part.objects().front()), std::nullopt);
}

}  // namespace
