// End-to-end ordering of picked curves through the stand-in host.
#include "chaining.h"
#include "test_host.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace {

using standin::object_kind;
using standin::operation;
using standin::point3;
using test_support::make_line;
using test_support::make_object;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// The segments of the table, drawn head to tail (arrows run from first to last point):
//
//          K          L          M          N
//   (0,0) ---> (1,0) ---> (2,0) ---> (3,0) ---> (4,0)
//                |
//                P                       X: (10,5) ---> (11,5)    touch nothing
//                v                       Y: (20,5) ---> (21,5)
//              (1,1)
//                                        G: (1.5,0) ---> (2.5,0)  0.5 from K's end
//                                        S: (0,0) ---> (0.1,0)    a short chain ...
//                                        T: (0.05,0) ---> (0,5)   ... whose first point is
//                                                                    near both of S's ends
//                                        U: (0,5) ---> (0.05,0)   T backwards: its last point
//                                                                    near both of S's ends
//   A closed square, A B C D in loop order, and D' the closing side drawn backwards:
//
//   (0,11) <--C-- (1,11)          (0,10) --D'--> (0,11)
//     |             ^
//     D             B
//     v             |
//   (0,10) --A--> (1,10)
//
//   E and F have no points to give: E's point query returns none at all.
std::map<char, standin::part_object> table_objects()
{
    std::map<char, standin::part_object> objects;
    auto add = [&](char name, tag_t tag, point3 a, point3 b) { objects[name] = make_line(tag, a, b); };
    add('K', 1, {0, 0, 0}, {1, 0, 0});
    add('L', 2, {1, 0, 0}, {2, 0, 0});
    add('M', 3, {2, 0, 0}, {3, 0, 0});
    add('N', 4, {3, 0, 0}, {4, 0, 0});
    add('P', 5, {1, 0, 0}, {1, 1, 0});
    add('X', 6, {10, 5, 0}, {11, 5, 0});
    add('Y', 7, {20, 5, 0}, {21, 5, 0});
    add('G', 8, {1.5, 0, 0}, {2.5, 0, 0});
    add('S', 9, {0, 0, 0}, {0.1, 0, 0});
    add('T', 10, {0.05, 0, 0}, {0, 5, 0});
    add('U', 17, {0, 5, 0}, {0.05, 0, 0});
    add('A', 11, {0, 10, 0}, {1, 10, 0});
    add('B', 12, {1, 10, 0}, {1, 11, 0});
    add('C', 13, {1, 11, 0}, {0, 11, 0});
    add('D', 14, {0, 11, 0}, {0, 10, 0});
    add('d', 15, {0, 10, 0}, {0, 11, 0});  // D'
    objects['E'] = make_object(16, object_kind::spline, {});
    return objects;
}

struct ordering_case {
    const char *picks;     // object names in pick order
    double tolerance;
    const char *expected;  // the order chain_curves leaves
    long point_queries;
};

const ordering_case ordering_cases[] = {
    {"K", 0.001, "K", 1},
    {"KLMN", 0.001, "KLMN", 4},     // already in chain order
    {"NMLK", 0.001, "KLMN", 4},     // each moves to the front by its last point
    {"MKLN", 0.001, "KLMN", 5},     // K passed over, then L and K to the front
    {"KNML", 0.001, "KLMN", 6},     // N, M passed over; L by exchange with N
    {"XKLM", 0.001, "XKLM", 4},     // the first touches nothing: unchanged
    {"KXYL", 0.001, "KLYX", 6},     // a back match exchanges with the first unplaced
    {"LXYK", 0.001, "KLXY", 6},     // a front match keeps the others' order
    {"KXLM", 0.001, "KLMX", 6},     // left behind from any position
    {"ABCD", 0.001, "ABCD", 4},     // a loop: test 2 before test 3
    {"ABCd", 0.001, "dABC", 4},     // closing side backwards: test 1, to the front
    {"ST", 0.2, "TS", 2},           // near both free ends: the front first (test 1 before 2)
    {"SU", 0.2, "US", 2},           // the same by its last point (test 3 before 4)
    {"KPL", 0.001, "KPL", 3},       // two could join: the lower index wins
    {"KLP", 0.001, "KLP", 3},
    {"KG", 0.5, "KG", 2},           // exactly at the tolerance connects
    {"GK", 0.5, "KG", 2},
    {"GK", 0.4999, "GK", 2},        // just below it does not
    {"NMLK", 0.0, "KLMN", 4},       // tolerance 0: coincident points connect
    {"NMLK", -1.0, "NMLK", 4},      // below zero connects nothing
    {"NMLK", nan_value, "NMLK", 4}, // neither does NaN
    {"KEL", 0.001, "KLE", 4},       // no points: touches nothing, L still joins
    {"EKL", 0.001, "EKL", 3},       // no points first: nothing joins it
};

std::string describe(const ordering_case &c)
{
    std::ostringstream out;
    out << "picks " << c.picks << " at tolerance " << c.tolerance;
    return out.str();
}

TEST(chain_curves, orders_picks_as_the_table_says)
{
    for (const ordering_case &c : ordering_cases) {
        SCOPED_TRACE(describe(c));
        auto objects = table_objects();
        standin::host host;
        for (auto &entry : objects) host.model().add(entry.second);
        test_support::open_api api(host);

        std::vector<tag_t> tags;
        for (const char *p = c.picks; *p; ++p) tags.push_back(objects.at(*p).tag);
        chain_curves(static_cast<int>(tags.size()), tags.data(), c.tolerance);

        std::string order;
        for (tag_t tag : tags) {
            for (auto &entry : objects) {
                if (entry.second.tag == tag) order += entry.first;
            }
        }
        EXPECT_EQ(order, c.expected);
        EXPECT_EQ(host.calls(operation::UF_MODL_ask_curve_points), c.point_queries);
        test_support::expect_nothing_outstanding(host);
    }
}

TEST(chain_curves, failed_point_query_touches_nothing_on_that_visit)
{
    // M's first query fails, so M is passed over; L's arrival at the back starts
    // a new scan, in which M's query succeeds and M joins.
    auto objects = table_objects();
    standin::host host;
    for (auto &entry : objects) host.model().add(entry.second);
    host.inject_fault(operation::UF_MODL_ask_curve_points, 2, 17);
    test_support::open_api api(host);

    std::vector<tag_t> tags = {objects['K'].tag, objects['M'].tag, objects['L'].tag};
    chain_curves(3, tags.data(), 0.001);
    EXPECT_EQ(tags, (std::vector<tag_t>{objects['K'].tag, objects['L'].tag, objects['M'].tag}));
    EXPECT_EQ(host.calls(operation::UF_MODL_ask_curve_points), 4);
    test_support::expect_nothing_outstanding(host);
}

TEST(ask_curve_ends, a_failed_query_that_hands_out_points_touches_nothing_and_releases_them)
{
    using standin::fault_effects;
    for (fault_effects effects : {fault_effects::out_values, fault_effects::out_values_without_arrays}) {
        SCOPED_TRACE(effects == fault_effects::out_values ? "with the array" : "with the count alone");
        standin::host host;
        host.model().add(make_object(1, object_kind::arc, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}));
        host.inject_fault(operation::UF_MODL_ask_curve_points, 1, 17, effects);
        test_support::open_api api(host);

        double ends[6];
        ask_curve_ends(1, ends);
        EXPECT_TRUE(std::all_of(ends, ends + 6, [](double v) { return std::isnan(v); }));
        EXPECT_EQ(host.calls(operation::UF_free), effects == fault_effects::out_values ? 1 : 0);
        test_support::expect_nothing_outstanding(host);
    }
}

TEST(ask_curve_ends, reads_first_and_last_point_and_releases_the_array)
{
    standin::host host;
    host.model().add(make_object(1, object_kind::arc, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}));
    host.model().add(make_object(2, object_kind::spline, {{5, 6, 7}}));
    host.model().add(make_object(3, object_kind::point, {{1, 2, 3}}));
    test_support::open_api api(host);

    double ends[6];
    ask_curve_ends(1, ends);
    EXPECT_EQ(std::vector<double>(ends, ends + 6), (std::vector<double>{0, 0, 0, 2, 0, 0}));
    ask_curve_ends(2, ends);  // one point: it is both ends
    EXPECT_EQ(std::vector<double>(ends, ends + 6), (std::vector<double>{5, 6, 7, 5, 6, 7}));
    for (tag_t refused : {tag_t{3}, tag_t{99}}) {  // a point object; no such object
        ask_curve_ends(refused, ends);
        EXPECT_TRUE(std::all_of(ends, ends + 6, [](double v) { return std::isnan(v); }));
    }
    test_support::expect_nothing_outstanding(host);
}

// ---- Randomized invariants ---------------------------------------------------------------

struct segment {
    point3 a, b;
};

bool near(const point3 &p, const point3 &q, double tol) { return standin::distance(p, q) <= tol; }

// The longest prefix of `order` that runs end to end, and its free ends.
std::size_t chain_prefix(const std::vector<segment> &order, double tol, point3 *front, point3 *back)
{
    std::size_t best = 0;
    for (int flip = 0; flip < 2; ++flip) {
        point3 start = flip ? order[0].b : order[0].a;
        point3 end = flip ? order[0].a : order[0].b;
        std::size_t n = 1;
        for (; n < order.size(); ++n) {
            if (near(order[n].a, end, tol)) end = order[n].b;
            else if (near(order[n].b, end, tol)) end = order[n].a;
            else break;
        }
        if (n > best) {
            best = n;
            *front = start;
            *back = end;
        }
    }
    return best;
}

TEST(chain_curves, random_picks_keep_the_invariants)
{
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    std::cout << "[ seed     ] " << seed << "\n";
    SCOPED_TRACE("seed " + std::to_string(seed));

    for (int round = 0; round < 300; ++round) {
        // A few paths of unit-length steps on a grid, each drawn in a random
        // direction, plus strays; the tolerance stays below half a step, so an end
        // meets only the ends that share its grid point. No grid edge is drawn
        // twice: two segments on one edge close a loop whose free ends either
        // reading of the order would allow.
        std::uniform_int_distribution<int> coin(0, 1), paths(1, 3), steps(1, 6), dir(0, 3);
        std::uniform_real_distribution<double> jitter(0.0, 0.04);
        std::vector<segment> segments;
        std::set<std::pair<point3, point3>> drawn;
        for (int p = paths(rng); p > 0; --p) {
            point3 at = {double(steps(rng) * 3), double(steps(rng) * 3), 0};
            for (int s = steps(rng); s > 0; --s) {
                point3 next = at;
                next[dir(rng) / 2] += dir(rng) % 2 ? 1.0 : -1.0;
                if (!drawn.insert(std::minmax(at, next)).second) continue;
                point3 drawn_next = {next[0] + jitter(rng), next[1], next[2]};
                segments.push_back(coin(rng) ? segment{at, drawn_next} : segment{drawn_next, at});
                at = next;
            }
        }
        for (int s = coin(rng) + coin(rng); s > 0; --s)
            segments.push_back({{100.0 + s, 50, 0}, {100.5 + s, 50, 0}});
        std::shuffle(segments.begin(), segments.end(), rng);
        const double tol = std::uniform_real_distribution<double>(0.0, 0.2)(rng);

        standin::host host;
        std::vector<tag_t> tags;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            tags.push_back(tag_t(i + 1));
            host.model().add(make_line(tags.back(), segments[i].a, segments[i].b));
        }
        test_support::open_api api(host);
        std::vector<tag_t> result = tags;
        chain_curves(int(result.size()), result.data(), tol);

        std::vector<tag_t> sorted = result;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, tags) << "not a permutation of the picks";

        std::vector<segment> order;
        for (tag_t tag : result) order.push_back(segments[tag - 1]);
        point3 front{}, back{};
        std::size_t placed = chain_prefix(order, tol, &front, &back);
        EXPECT_NE(std::find(result.begin(), result.begin() + placed, tags[0]), result.begin() + placed)
            << "the chain grows from the first pick";
        for (std::size_t i = placed; i < order.size(); ++i) {
            for (const point3 &end : {order[i].a, order[i].b}) {
                EXPECT_FALSE(near(end, front, tol) || near(end, back, tol))
                    << "element " << i << " left behind could still join the chain of " << placed;
            }
        }
        long n = long(tags.size());
        EXPECT_LE(host.calls(operation::UF_MODL_ask_curve_points), 1 + n * (n + 1) / 2);
        test_support::expect_nothing_outstanding(host);
    }
}

}  // namespace
