// The part: objects found by tag, through the flat table for low tags and the
// hash map for high ones, and the points that the point query reads.
#include "test_host.h"

#include <cstdint>

namespace {

using standin::curve_lookup;
using standin::object_kind;
using test_support::make_line;
using test_support::make_object;

// Tags far apart: 4000000000 starts in the hash map and stays there, 3000 starts
// there and moves into the table once enough objects make the table reach it.
TEST(standin_part, objects_are_found_by_tag_in_table_and_map_alike)
{
    const tag_t tags[] = {2, 1, 4000000000u, 3000, UINT32_MAX, 7};
    standin::part part;
    for (tag_t tag : tags) ASSERT_TRUE(part.add(make_line(tag, {double(tag), 0, 0}, {0, double(tag), 0})));
    auto all_found = [&](const standin::part &p) {
        for (tag_t tag : tags) {
            const standin::part_object *object = p.find(tag);
            if (!object || object->tag != tag || object->points[0][0] != double(tag)) return false;
        }
        return true;
    };
    EXPECT_TRUE(all_found(part));
    for (tag_t absent : {tag_t(0), tag_t(3), tag_t(2999), tag_t(3001), tag_t(4000000001u), tag_t(UINT32_MAX - 1)})
        EXPECT_EQ(part.find(absent), nullptr) << absent;
    for (tag_t tag : tags) EXPECT_FALSE(part.add(make_line(tag, {0, 0, 0}, {1, 0, 0}))) << "tag " << tag << " twice";
    EXPECT_FALSE(part.add(make_line(NULL_TAG, {0, 0, 0}, {1, 0, 0})));

    for (tag_t tag = 100; tag < 2100; ++tag) ASSERT_TRUE(part.add(make_line(tag, {0, 0, 0}, {1, 0, 0})));
    EXPECT_TRUE(all_found(part)) << "after the table grew past 3000";
    standin::part copy = part;
    EXPECT_TRUE(all_found(copy));
    EXPECT_EQ(copy.objects().size(), part.objects().size());
    EXPECT_EQ(part.unused_tag(), NULL_TAG) << "the highest tag is taken";

    // A part moved from is empty, and its table bound with it.
    standin::part moved(std::move(copy));
    EXPECT_TRUE(all_found(moved));
    standin::part assigned;
    assigned = std::move(moved);
    EXPECT_TRUE(all_found(assigned));
    for (const standin::part *gone : {&copy, &moved}) {
        std::size_t count = 0;
        EXPECT_EQ(gone->find(1), nullptr);
        EXPECT_EQ(gone->short_curve_points(1, &count), nullptr);
        EXPECT_EQ(gone->two_point_curve(1), nullptr);
    }
}

// What the point query is given for objects of every size, by a low and a high tag.
TEST(standin_part, curve_points_are_every_point_of_a_curve_or_edge)
{
    struct row {
        object_kind kind;
        std::size_t points;
        curve_lookup lookup;
    };
    const row rows[] = {
        {object_kind::line, 2, curve_lookup::found},   {object_kind::arc, 1, curve_lookup::found},
        {object_kind::spline, 0, curve_lookup::found}, {object_kind::spline, 7, curve_lookup::found},
        {object_kind::edge, 3, curve_lookup::found},   {object_kind::point, 1, curve_lookup::not_curve_or_edge},
    };
    for (tag_t base : {tag_t(1), tag_t(3000000000u)}) {
        standin::part part;
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            std::vector<standin::point3> points;
            for (std::size_t k = 0; k < rows[i].points; ++k) points.push_back({double(i), double(k), 1.5});
            part.add(make_object(base + tag_t(i), rows[i].kind, points));
        }
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            const standin::point3 *points = nullptr;
            std::size_t count = 99;
            ASSERT_EQ(part.curve_points(base + tag_t(i), &points, &count), rows[i].lookup) << base + i;
            // The quiet query's own read: two-point curves and edges of the table alone.
            const bool two_points = base == 1 && rows[i].lookup == curve_lookup::found && rows[i].points == 2;
            EXPECT_EQ(part.two_point_curve(base + tag_t(i)) == nullptr, !two_points) << base + i;
            if (rows[i].lookup != curve_lookup::found) continue;
            ASSERT_EQ(count, rows[i].points);
            for (std::size_t k = 0; k < count; ++k) {
                EXPECT_EQ(points[k][0], double(i));
                EXPECT_EQ(points[k][1], double(k));
            }
        }
        const standin::point3 *points = nullptr;
        std::size_t count = 0;
        EXPECT_EQ(part.curve_points(base + tag_t(std::size(rows)), &points, &count), curve_lookup::no_object);
    }
}

}  // namespace
