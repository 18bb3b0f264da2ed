// The part: objects found by tag, through the flat table for low tags and the
// hash map for high ones, and the points that the point query reads.
#include "test_host.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using standin::curve_lookup;
using standin::object_kind;
using standin::point3;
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

// The kind a selection mask reads from the part's table of kinds: the same as
// each object's own, in a part reserved and touched ahead, after a remove and
// for an object that is not the part's (a copy), which answers for itself.
TEST(standin_part, kinds_are_read_from_the_table_as_the_objects_have_them)
{
    const object_kind kinds[] = {object_kind::line, object_kind::arc, object_kind::point, object_kind::spline,
                                 object_kind::edge, object_kind::conic};
    standin::part part;
    part.reserve(400000, 300000);  // large enough that its memory is touched on threads
    for (tag_t tag = 1; tag <= 300000; ++tag)
        ASSERT_TRUE(part.add(make_object(tag, kinds[tag % 6], {{double(tag), 0, 0}, {0, 1, 0}})));
    for (const standin::part_object &object : part.objects()) ASSERT_EQ(part.kind_of(object), object.kind);
    ASSERT_TRUE(part.remove_last(300000, 299999));
    const standin::part_object *last = part.find(299999);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(part.kind_of(*last), kinds[299999 % 6]);
    const standin::part_object copy = *last;
    EXPECT_EQ(part.kind_of(copy), copy.kind);
    standin::part_object other = copy;
    other.kind = object_kind::point;
    EXPECT_EQ(part.kind_of(other), object_kind::point) << "an object outside the part answers for itself";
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
            // The quiet query's own read: two-point curves and edges of the table, or
            // where their tag puts them (here the high tags too).
            const bool two_points = rows[i].lookup == curve_lookup::found && rows[i].points == 2;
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

// A part large enough that its table is the objects' indices alone finds
// every object, and reads its points, as a small one does: by tags in the
// objects' order (each where its tag puts it), from an offset, with gaps (a
// drawing's handles), shuffled, and far above the table; reserved or grown;
// after a remove, a copy and a move too.
TEST(standin_part, a_large_part_finds_every_object_by_its_tag_as_a_small_one_does)
{
    enum class tags { in_order, from_an_offset, with_gaps, shuffled };
    const object_kind kinds[] = {object_kind::line, object_kind::line, object_kind::point,
                                 object_kind::arc,  object_kind::line, object_kind::spline};
    for (std::size_t count : {std::size_t(1000), std::size_t(300000)}) {
        for (tags order : {tags::in_order, tags::from_an_offset, tags::with_gaps, tags::shuffled}) {
            SCOPED_TRACE(testing::Message() << count << " objects, order " << int(order));
            std::vector<tag_t> tag_of(count);
            for (std::size_t i = 0; i < count; ++i) {
                const tag_t k = tag_t(i);
                tag_of[i] = order == tags::from_an_offset ? k + 40 : order == tags::with_gaps ? 2 * k + 17 : k + 1;
            }
            if (order == tags::shuffled)
                for (std::size_t i = count - 1; i > 0; --i) std::swap(tag_of[i], tag_of[(i * 7919u + 13u) % (i + 1)]);
            tag_of[count / 2] = 4000000000u;  // in the hash map
            standin::part part;
            // Reserved, its table is the indices from the start; grown, it becomes
            // them as it passes 2^19 tags (with gaps) or stays rows (from an offset).
            if (count > 1000 && (order == tags::in_order || order == tags::shuffled)) part.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                // 0, 1, 2 or 3 points (a spline of none, an arc of one, lines of two).
                std::vector<standin::point3> points;
                for (std::size_t k = 0; k < (i % 6 == 5 ? i % 4 : i % 6 == 3 ? 1 : 2); ++k)
                    points.push_back({double(i), double(k), 0});
                ASSERT_TRUE(part.add(make_object(tag_of[i], kinds[i % 6], points)));
            }
            auto all_found = [&](const standin::part &p, std::size_t objects) {
                for (std::size_t i = 0; i < objects; ++i) {
                    const standin::part_object *object = p.find(tag_of[i]);
                    if (!object || object != &p.objects()[i]) return testing::AssertionFailure() << "tag " << tag_of[i];
                    const standin::point3 *points = nullptr;
                    std::size_t n = 99;
                    const bool curve = kinds[i % 6] != object_kind::point;
                    if (p.curve_points(tag_of[i], &points, &n) !=
                            (curve ? curve_lookup::found : curve_lookup::not_curve_or_edge) ||
                        (curve && (n != object->points.size() || (n && points[n - 1] != object->points.back()))))
                        return testing::AssertionFailure() << "the points of " << tag_of[i];
                    // The short way's read takes every short curve but one of the hash map.
                    const bool short_curve = curve && n >= 1 && n <= 2 && tag_of[i] != 4000000000u;
                    std::size_t short_n = 0;
                    const standin::point3 *short_points = p.short_curve_points(tag_of[i], &short_n);
                    if ((short_points != nullptr) != short_curve || (short_curve && short_n != n) ||
                        (p.two_point_curve(tag_of[i]) != nullptr) != (short_curve && n == 2) ||
                        (short_points && short_points[short_n - 1] != object->points.back()))
                        return testing::AssertionFailure() << "the short query of " << tag_of[i];
                }
                for (tag_t absent : {tag_t(0), tag_t(4000000001u), tag_t(UINT32_MAX)})
                    if (p.find(absent)) return testing::AssertionFailure() << "absent " << absent;
                return testing::AssertionSuccess();
            };
            EXPECT_TRUE(all_found(part, count));
            if (order == tags::with_gaps) {
                EXPECT_EQ(part.find(18), nullptr) << "a gap between two tags";
            }
            ASSERT_TRUE(part.remove_last(tag_of[count - 1], 0));
            EXPECT_EQ(part.find(tag_of[count - 1]), nullptr);
            EXPECT_TRUE(all_found(part, count - 1)) << "after a remove";
            standin::part copy = part;
            EXPECT_TRUE(all_found(copy, count - 1)) << "a copy";
            standin::part moved = std::move(copy);
            EXPECT_TRUE(all_found(moved, count - 1)) << "moved";
            EXPECT_EQ(copy.find(tag_of[0]), nullptr) << "moved from";
        }
    }
}

// Objects filled in bulk (slots opened a run at a time, tags claimed in order,
// the objects placed at once or later by several threads, last run first, the
// room touched ahead of them on another) make the part that
// adding them one by one makes: every object where add() puts it, found by
// its tag through either table, its points read the same, the same tags
// refused. High tags wait in the hash map and move into the table as it
// grows, their rows' points given at the fill's end.
TEST(standin_part, objects_filled_in_bulk_are_what_adding_them_makes)
{
    enum class tags { in_order, high_first, with_gaps, shuffled };
    for (std::size_t count : {std::size_t(3000), std::size_t(300000)}) {
        for (tags order : {tags::in_order, tags::high_first, tags::with_gaps, tags::shuffled}) {
            for (std::size_t run : {std::size_t(1), std::size_t(97), count}) {
                if (run == 1 && count > 3000) continue;  // a slot a run: the small part's
                SCOPED_TRACE(testing::Message() << count << " objects, order " << int(order) << ", runs of " << run);
                std::vector<tag_t> tag_of(count);
                for (std::size_t i = 0; i < count; ++i)
                    tag_of[i] = order == tags::with_gaps ? tag_t(3 * i + 5) : tag_t(i + 1);
                if (order == tags::shuffled)
                    for (std::size_t i = count - 1; i > 0; --i) std::swap(tag_of[i], tag_of[(i * 7919u + 13u) % (i + 1)]);
                if (order == tags::high_first) tag_of[0] = tag_t(count + 5000), tag_of[1] = tag_t(4 * count + 9000);
                tag_of[count / 3] = 4000000000u;  // in the hash map for good
                // One tag twice: refused the second time, by claim() as by add().
                tag_of[count / 2] = tag_of[count / 2 - 7];
                auto object = [&](std::size_t i) {
                    std::vector<standin::point3> points;
                    // No byte of a point 0, so that a byte the touch wrote into an object shows.
                    for (std::size_t k = 0; k < (i % 5 == 4 ? 3 : i % 5 == 3 ? 1 : 2); ++k)
                        points.push_back({i + 0.1, k + 0.3, 0.7});
                    return make_object(tag_of[i], i % 7 == 6 ? object_kind::point : object_kind::line, points);
                };
                standin::part added, filled;
                // A large one's room touched on a thread of its own as the fill goes on behind.
                standin::room_ahead room;
                if (count > 3000) added.reserve(count), filled.reserve_ahead(count, count, &room);
                // The touch started late, so that the fill reaches memory not yet
                // touched and waits, where it would write before the touch does.
                std::thread touching([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(count > 3000 ? 30 : 0));
                    room.touch();
                });
                std::vector<bool> taken(count);
                for (std::size_t i = 0; i < count; ++i) taken[i] = added.add(object(i));
                ASSERT_FALSE(taken[count / 2]);

                // The objects of each run placed once the run's tags are claimed, the runs from the last.
                std::vector<std::pair<std::size_t, std::vector<standin::part_object>>> runs;
                for (std::size_t from = 0; from < count; from += run) {
                    std::vector<standin::part_object> objects;
                    for (std::size_t i = from; i < std::min(count, from + run); ++i)
                        if (taken[i]) objects.push_back(object(i));
                    room.wait(filled.objects().size() + objects.size());
                    const std::size_t first = filled.open_slots(objects.size());
                    for (std::size_t k = 0; k < objects.size(); ++k)
                        ASSERT_TRUE(filled.claim(first + k, objects[k].tag, objects[k].kind, objects[k].points));
                    if (from <= count / 2 && count / 2 < from + run) {
                        EXPECT_FALSE(filled.claim(first, tag_of[count / 2], object_kind::line, {}));
                    }
                    // Every third run placed at once, on this thread; the others below.
                    if (runs.size() % 3 == 0)
                        for (std::size_t k = 0; k < objects.size(); ++k) filled.place(first + k, std::move(objects[k]));
                    runs.emplace_back(first, std::move(objects));
                }
                EXPECT_TRUE(filled.has_tag(tag_of[count - 1]) && !filled.has_tag(tag_t(4000000001u)));
                std::vector<std::thread> placing;
                for (std::size_t t = 0; t < 4; ++t)
                    placing.emplace_back([&, t] {
                        for (std::size_t r = runs.size(); r-- > 0;)
                            if (r % 4 == t && r % 3 != 0)
                                for (std::size_t k = 0; k < runs[r].second.size(); ++k)
                                    filled.place(runs[r].first + k, std::move(runs[r].second[k]));
                    });
                for (std::thread &t : placing) t.join();
                touching.join();
                filled.end_fill();

                ASSERT_EQ(filled.objects().size(), added.objects().size());
                EXPECT_EQ(filled.unused_tag(), added.unused_tag());
                for (std::size_t i = 0; i < added.objects().size(); ++i) {
                    const standin::part_object &a = added.objects()[i], &f = filled.objects()[i];
                    ASSERT_TRUE(a.tag == f.tag && a.kind == f.kind && a.points == f.points) << "object " << i;
                    ASSERT_EQ(filled.find(f.tag), &f) << "tag " << f.tag;
                    ASSERT_EQ(filled.kind_of(f), added.kind_of(a));
                    const standin::point3 *ap = nullptr, *fp = nullptr;
                    std::size_t an = 0, fn = 0;
                    ASSERT_EQ(filled.curve_points(f.tag, &fp, &fn), added.curve_points(a.tag, &ap, &an));
                    ASSERT_EQ(fn, an);
                    if (an) {
                        ASSERT_EQ(fp[fn - 1], ap[an - 1]);
                    }
                    ASSERT_EQ(filled.short_curve_points(f.tag, &fn) != nullptr, added.short_curve_points(a.tag, &an) != nullptr);
                    const standin::point3 *two = filled.two_point_curve(f.tag);
                    ASSERT_EQ(two != nullptr, added.two_point_curve(a.tag) != nullptr);
                    if (two) {
                        ASSERT_EQ(two[1], a.points[1]);
                    }
                }
                for (tag_t absent : {tag_t(0), tag_t(2), tag_t(4000000001u), tag_t(UINT32_MAX)})
                    EXPECT_EQ(filled.find(absent) != nullptr, added.find(absent) != nullptr) << absent;
                // Filled, the part takes adds as ever.
                EXPECT_TRUE(filled.add(make_line(tag_t(4000000002u), {0, 0, 0}, {1, 0, 0})));
                EXPECT_FALSE(filled.add(make_line(tag_of[count - 1], {0, 0, 0}, {1, 0, 0})));
            }
        }
    }
}

// An object's points in place up to two, in a block past that: growing,
// copying, moving and inserting keep every point, whichever way it is held.
TEST(standin_part, point_lists_keep_their_points_in_place_and_in_a_block)
{
    using standin::point3;
    using standin::point_list;
    for (std::size_t count : {0u, 1u, 2u, 3u, 17u}) {
        SCOPED_TRACE(count);
        std::vector<point3> expected;
        point_list points;
        for (std::size_t i = 0; i < count; ++i) {
            expected.push_back({double(i), -double(i), 0.5});
            points.push_back(expected.back());
        }
        EXPECT_EQ(points.to_vector(), expected);
        EXPECT_EQ(point_list(expected), points);
        point_list copy = points;
        point_list moved = std::move(copy);
        EXPECT_EQ(moved, points);
        EXPECT_TRUE(copy.empty());
        copy = moved;  // reused after the move
        EXPECT_EQ(copy, points);
        if (count) {
            point_list grown = points;
            grown.push_back(grown.back());  // its own point, as it grows past two
            EXPECT_EQ(grown.back(), expected.back());
        }
        moved = point_list{{9, 9, 9}};
        EXPECT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved.back(), (point3{9, 9, 9}));
        // Assigned in and out of a block, either way round.
        copy = point_list{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
        copy = expected;
        EXPECT_EQ(copy.to_vector(), expected);
        copy.insert(copy.begin(), moved.begin(), moved.end());
        ASSERT_EQ(copy.size(), count + 1);
        EXPECT_EQ(copy.front(), (point3{9, 9, 9}));
        if (count) {
            EXPECT_EQ(std::vector<point3>(copy.rbegin(), copy.rend()).front(), expected.back());
        }
    }
}

// Objects on one layer share its name; a name compares as its text.
TEST(standin_part, layer_names_are_shared_and_compare_as_text)
{
    standin::layer_name none, walls("WALLS"), again = walls;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none, "");
    EXPECT_EQ(again, "WALLS");
    EXPECT_EQ(again, standin::layer_name(std::string("WALLS")));
    EXPECT_NE(again, "walls");
    EXPECT_EQ(again.view().data(), walls.view().data()) << "one copy of the name";
    walls = none;
    EXPECT_EQ(again, std::string("WALLS")) << "the name outlives the one it was copied from";
    EXPECT_EQ(std::string(again.begin(), again.end()), "WALLS");
}

// A join's members are kept once for every record of the join: a change to a
// holder's list is its own, and equality is of the tags.
TEST(standin_part, shared_lists_copy_on_change_and_compare_as_their_tags)
{
    using list = standin::shared_list<tag_t>;
    const list members{1, 2, 3};
    list curve = members, picked = members;
    EXPECT_TRUE(curve.shares(members));
    picked.push_back(4);
    EXPECT_FALSE(picked.shares(members)) << "a change to a shared list copies it";
    EXPECT_EQ(members, (std::vector<tag_t>{1, 2, 3}));
    EXPECT_EQ(picked, (std::vector<tag_t>{1, 2, 3, 4}));
    EXPECT_NE(picked, members);
    EXPECT_EQ(list(std::vector<tag_t>{1, 2, 3}), members) << "another copy of the same tags";
    EXPECT_NE(list({1, 2}), members);

    list read;  // as a reader builds one, tag by tag
    read.push_back(7);
    read.push_back(8);
    EXPECT_EQ(read, (std::vector<tag_t>{7, 8}));

    list none = std::vector<tag_t>();
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(none.shares(list())) << "an empty list holds nothing";
    EXPECT_EQ(none.to_vector(), std::vector<tag_t>());
    curve.clear();
    EXPECT_EQ(members.size(), 3u) << "the others keep the list";
}

// Tables of every size keep what is written in them; on Linux they lie on
// whole cache lines, and from a huge page on begin on one; a table vector's
// growth moves what it holds.
TEST(standin_part, tables_keep_their_bytes_at_every_size)
{
    const std::size_t sizes[] = {0, 1, 63, 4097, (std::size_t(64) << 10) - 1, std::size_t(64) << 10,
                                 (std::size_t(2) << 20) - 1, std::size_t(2) << 20, (std::size_t(5) << 20) + 3};
    for (std::size_t bytes : sizes) {
        SCOPED_TRACE("bytes " + std::to_string(bytes));
        auto *table = static_cast<unsigned char *>(standin::allocate_table(bytes));
        ASSERT_NE(table, nullptr);
#if defined(__linux__)
        const auto address = reinterpret_cast<std::uintptr_t>(table);
        EXPECT_EQ(address % 64, 0u);
        if (bytes >= (std::size_t(2) << 20)) {
            EXPECT_EQ(address % (std::size_t(2) << 20), 0u);
        }
#endif
        for (std::size_t i = 0; i < bytes; ++i) table[i] = static_cast<unsigned char>(i * 7 + 1);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < bytes; ++i) wrong += table[i] != static_cast<unsigned char>(i * 7 + 1);
        EXPECT_EQ(wrong, 0u);
        standin::release_table(table, bytes);
    }
    std::vector<std::uint32_t, standin::table_allocator<std::uint32_t>> grown;
    for (std::uint32_t i = 0; i < (1u << 20); ++i) grown.push_back(i * 3);
    std::size_t wrong = 0;
    for (std::uint32_t i = 0; i < grown.size(); ++i) wrong += grown[i] != i * 3;
    EXPECT_EQ(wrong, 0u);
}

// Whether two pieces are the same to the bit, every number of them.
bool same_piece(const standin::curve_piece &a, const standin::curve_piece &b)
{
    auto bits = [](const void *x, const void *y, std::size_t n) { return n == 0 || std::memcmp(x, y, n) == 0; };
    return a.kind == b.kind && bits(&a.start, &b.start, sizeof(point3)) && bits(&a.end, &b.end, sizeof(point3)) &&
           bits(&a.center, &b.center, sizeof(point3)) && bits(&a.axis_u, &b.axis_u, sizeof(point3)) &&
           bits(&a.axis_v, &b.axis_v, sizeof(point3)) && bits(&a.start_parameter, &b.start_parameter, sizeof(double)) &&
           bits(&a.end_parameter, &b.end_parameter, sizeof(double)) && bits(&a.bulge, &b.bulge, sizeof(double)) &&
           a.degree == b.degree && a.knots.size() == b.knots.size() && a.control.size() == b.control.size() &&
           a.weights.size() == b.weights.size() &&
           bits(a.knots.data(), b.knots.data(), a.knots.size() * sizeof(double)) &&
           bits(a.control.data(), b.control.data(), a.control.size() * sizeof(point3)) &&
           bits(a.weights.data(), b.weights.data(), a.weights.size() * sizeof(double));
}

// A lone circular arc about +Z is kept as its numbers alone; anything else as
// it is. Kept with its owner's points (piece_list::of), such an arc from the
// first point to the last, its center in their plane, keeps no ends, and is
// changed only once kept whole. Every way the piece reads back to the bit,
// forwards and reversed, a copy shares it, and a change to the copy is the
// copy's own.
TEST(standin_part, a_lone_arc_kept_as_its_numbers_reads_back_to_the_bit)
{
    auto arc = [](point3 center, double radius, double from, double to) {
        standin::curve_piece p;
        p.kind = standin::piece_kind::arc;
        p.center = center;
        p.axis_u = {radius, 0, 0};
        p.axis_v = {0, radius, 0};
        p.start_parameter = from;
        p.end_parameter = to;
        p.start = {center[0] + radius * std::cos(from), center[1] + radius * std::sin(from), center[2]};
        p.end = {center[0] + radius * std::cos(to), center[1] + radius * std::sin(to), center[2]};
        return p;
    };
    const double pi = 3.141592653589793;
    standin::curve_piece bulged = arc({1.5, 0.25, 2}, 0.7, 0.3, 1.2);
    bulged.bulge = -0.125;
    standin::curve_piece negative_zero = arc({0, 0, 0}, 1, 0, 1);
    negative_zero.axis_u[2] = -0.0;
    standin::curve_piece tilted = arc({0, 0, 0}, 1, 0, 1);
    tilted.axis_v = {0, 0, 1};  // in the plane y = 0
    standin::curve_piece ellipse = arc({0, 0, 0}, 2, 0, 1);
    ellipse.kind = standin::piece_kind::ellipse;
    ellipse.axis_v = {0, 1, 0};
    standin::curve_piece uneven = arc({0, 0, 0}, 1, 0, 1);
    uneven.axis_v[1] = 1.0000000000000002;
    standin::curve_piece above = arc({0, 0, 0}, 1, 0, 1);
    above.center[2] = 0.5;  // its center off its ends' plane
    standin::curve_piece line;
    line.start = {0, 0, 0};
    line.end = {1, 2, 3};
    standin::curve_piece spline;
    spline.kind = standin::piece_kind::spline;
    spline.start = {0, 0, 0};
    spline.end = {2, 0, 0};
    spline.degree = 2;
    spline.knots = {0, 0, 0, 1, 1, 1};
    spline.control = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
    spline.weights = {1, 0.5, 1};
    struct row {
        const char *what;
        std::vector<standin::curve_piece> pieces;
        bool as_numbers;
        bool between_ends;  // kept with the points, without its ends
        std::vector<point3> points;  // none: from the first piece's start to the last's end
    };
    const row rows[] = {
        {"a quarter circle", {arc({1, 1, 0}, 1, -pi / 2, 0)}, true, true, {}},
        {"clockwise, below its start", {arc({-3, 4, 0}, 2.5, 1, -2)}, true, true, {}},
        {"a polyline's, with its bulge, off z = 0", {bulged}, true, true, {}},
        {"a full circle", {arc({5, 5, 0}, 3, 0, 2 * pi)}, true, true, {}},
        {"points between its ends", {arc({1, 1, 0}, 1, -pi / 2, 0)}, true, true, {{1, 0, 0}, {1.7, 0.3, 0}, {2, 1, 0}}},
        {"its start not the points' first", {arc({1, 1, 0}, 1, -pi / 2, 0)}, true, false, {{1, 0.5, 0}, {2, 1, 0}}},
        {"its end not the points' last", {arc({1, 1, 0}, 1, -pi / 2, 0)}, true, false, {{1, 0, 0}, {2, 1, -0.0}}},
        {"one point", {arc({5, 5, 0}, 3, 0, 2 * pi)}, true, false, {{8, 5, 0}}},
        {"its center off its ends' plane", {above}, true, false, {}},
        {"an axis with a -0", {negative_zero}, false, false, {}},
        {"in another plane", {tilted}, false, false, {}},
        {"an ellipse", {ellipse}, false, false, {}},
        {"axes of two lengths", {uneven}, false, false, {}},
        {"a line", {line}, false, false, {}},
        {"a spline", {spline}, false, false, {}},
        {"two arcs", {arc({1, 1, 0}, 1, -pi / 2, 0), arc({3, 1, 0}, 1, pi, 2 * pi)}, false, false, {}},
    };
    for (const row &r : rows) {
        for (const bool with_points : {false, true}) {
            SCOPED_TRACE(std::string(r.what) + (with_points ? ", kept with its points" : ""));
            const std::vector<point3> ends{r.pieces.front().start, r.pieces.back().end};
            standin::part_object object = make_object(1, object_kind::arc, r.points.empty() ? ends : r.points);
            object.exact = true;
            object.pieces =
                with_points ? standin::piece_list::of(r.pieces, object.points) : standin::piece_list(r.pieces);
            const bool between_ends = with_points && r.between_ends;
            EXPECT_EQ(object.pieces.vector() == nullptr, r.as_numbers);
            EXPECT_FALSE(object.pieces.made());
            ASSERT_EQ(object.pieces.size(), r.pieces.size());
            const standin::exact_pieces read(object);
            ASSERT_EQ(read.get().size(), r.pieces.size());
            for (std::size_t i = 0; i < r.pieces.size(); ++i) {
                EXPECT_TRUE(same_piece(read.get()[i], r.pieces[i])) << "piece " << i;
                EXPECT_TRUE(same_piece(standin::reversed(read.get()[i]), standin::reversed(r.pieces[i])))
                    << "piece " << i;
            }
            auto from_minus_two = [](const standin::curve_piece &p) { return p.end_parameter >= -2; };
            auto below_minus_two = [](const standin::curve_piece &p) { return p.end_parameter < -2; };
            EXPECT_TRUE(object.pieces.all_of(from_minus_two, object.points));
            EXPECT_FALSE(object.pieces.all_of(below_minus_two, object.points));

            standin::part_object copy = object;
            EXPECT_EQ(copy.pieces.address(), object.pieces.address()) << "a copy shares the pieces";
            if (between_ends) {
#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
                EXPECT_DEATH(copy.pieces.front(), "changed without keep") << "changed without its ends";
#endif
                copy.pieces.keep(copy.points);
                ASSERT_NE(copy.pieces.vector(), nullptr);
                EXPECT_TRUE(same_piece(copy.pieces.vector()->front(), r.pieces.front()));
            }
            copy.pieces.front().bulge = 0.5;  // a change: a kept vector of the copy's own
            ASSERT_NE(copy.pieces.vector(), nullptr);
            EXPECT_EQ(copy.pieces.vector()->front().bulge, 0.5);
            standin::curve_piece changed = r.pieces.front();
            changed.bulge = 0.5;
            EXPECT_TRUE(same_piece(copy.pieces.vector()->front(), changed));
            EXPECT_EQ(copy.pieces.size(), r.pieces.size());
            EXPECT_TRUE(same_piece(standin::exact_pieces(object).get().front(), r.pieces.front()))
                << "the original's stays";
        }
    }
    standin::piece_list none = std::vector<standin::curve_piece>();
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.address(), nullptr) << "no pieces, nothing allocated";
}

}  // namespace
