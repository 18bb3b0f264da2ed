// The memory the host hands out: every array tracked until it comes back, from
// slots or from malloc, and every bad release told apart from a good one.
#include "test_host.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_set>
#include <vector>

namespace {

using standin::object_kind;
using test_support::make_line;
using test_support::make_object;

// Lines 1..count, line t from (t, 0, 0) to (t, 1, 0), and a spline of 40 points, tag 100000.
standin::part lines_and_a_spline(tag_t count)
{
    standin::part part;
    for (tag_t t = 1; t <= count; ++t) part.add(make_line(t, {double(t), 0, 0}, {double(t), 1, 0}));
    std::vector<standin::point3> points;
    for (int k = 0; k < 40; ++k) points.push_back({double(k), 2, 0});
    part.add(make_object(100000, object_kind::spline, points));
    return part;
}

double *points_of(tag_t tag)
{
    int n = 0;
    double *pts = nullptr;
    EXPECT_EQ(UF_MODL_ask_curve_points(tag, 0.0, 0.0, 0.0, &n, &pts), 0) << tag;
    return pts;
}

// The points of lines_and_a_spline(count)'s every object, the spline's last.
std::vector<double *> every_array(tag_t count)
{
    std::vector<double *> held;
    for (tag_t t = 1; t <= count; ++t) held.push_back(points_of(t));
    held.push_back(points_of(100000));
    return held;
}

// Many arrays held at once, over several chunks of slots, each with its own
// points; released in a random order, nothing is left.
TEST(standin_tracked_memory, arrays_held_at_once_are_distinct_and_all_come_back)
{
    const tag_t count = 3000;
    standin::host host(lines_and_a_spline(count));
    host.set_tracing(false);
    test_support::open_api api(host);

    std::vector<double *> held = every_array(count);
    EXPECT_EQ(host.outstanding_allocations(), held.size());
    for (tag_t t = 1; t <= count; ++t) {
        ASSERT_EQ(held[t - 1][0], double(t)) << "array of line " << t << " overwritten";
        ASSERT_EQ(held[t - 1][4], 1.0);
    }
    EXPECT_EQ(held.back()[3 * 39], 39.0);

    std::mt19937 rng(7);
    std::shuffle(held.begin(), held.end(), rng);
    for (double *pts : held) UF_free(pts);
    EXPECT_EQ(host.outstanding_allocations(), 0u);
    EXPECT_TRUE(host.misuse().empty());

    // Slots come back into use: the next query takes one again.
    double *again = points_of(5);
    EXPECT_EQ(again[0], 5.0);
    UF_free(again);
    test_support::expect_nothing_outstanding(host);
}

// Each bad release is one misuse and releases nothing; the good arrays stay out.
TEST(standin_tracked_memory, a_pointer_not_handed_out_or_already_back_is_misuse)
{
    for (bool tracing : {true, false}) {
        standin::host host(lines_and_a_spline(3));
        host.set_tracing(tracing);
        test_support::open_api api(host);
        double *line = points_of(1);
        double *next_line = points_of(2);
        double *spline = points_of(100000);
        double *released = points_of(3);
        UF_free(released);
        double local[3] = {};

        struct bad_release {
            const char *what;
            void *pointer;
        };
        const bad_release bad[] = {
            {"an array released already", released},
            {"inside a line's array", line + 1},
            {"inside the next line's array", next_line + 1},
            {"just past a line's points", line + 6},
            {"inside the spline's array", spline + 3},
            {"memory of the caller's own", local},
        };
        const std::size_t outstanding = host.outstanding_allocations();
        for (std::size_t i = 0; i < std::size(bad); ++i) {
            UF_free(bad[i].pointer);
            EXPECT_EQ(host.misuse().size(), i + 1) << bad[i].what << (tracing ? ", traced" : "");
            EXPECT_EQ(host.outstanding_allocations(), outstanding) << bad[i].what;
        }
        EXPECT_EQ(line[3], 1.0);
        EXPECT_EQ(next_line[0], 2.0);
        UF_free(line);
        UF_free(next_line);
        UF_free(spline);
        UF_free(spline);  // the spline's twice: its array came from malloc
        EXPECT_EQ(host.misuse().size(), std::size(bad) + 1);
        EXPECT_EQ(host.outstanding_allocations(), 0u);
    }
}

// An address beside an array handed out, that is itself no array handed out,
// releases nothing: inside one, just past its points, or a whole slot further
// on (for the last slot of a chunk, past the chunk's end).
TEST(standin_tracked_memory, an_address_beside_an_array_is_misuse)
{
    for (bool tracing : {true, false}) {
        SCOPED_TRACE(tracing ? "traced" : "untraced");
        const tag_t count = 300;
        standin::host host(lines_and_a_spline(count));
        host.set_tracing(tracing);
        test_support::open_api api(host);
        const std::vector<double *> held = every_array(count);
        std::unordered_set<std::uintptr_t> addresses;
        for (double *pts : held) addresses.insert(reinterpret_cast<std::uintptr_t>(pts));

        std::size_t bad = 0;
        for (double *pts : held) {
            for (std::uintptr_t bytes : {8u, 48u, 128u}) {
                const std::uintptr_t beside = reinterpret_cast<std::uintptr_t>(pts) + bytes;
                if (addresses.count(beside)) continue;
                UF_free(reinterpret_cast<void *>(beside));
                ++bad;
            }
        }
        EXPECT_EQ(host.misuse().size(), bad);
        EXPECT_EQ(host.outstanding_allocations(), held.size());
        for (double *pts : held) UF_free(pts);
        EXPECT_EQ(host.outstanding_allocations(), 0u);
        EXPECT_EQ(host.misuse().size(), bad) << "every array came back once";
    }
}

}  // namespace
