// hostsim --join-chains with its passes planned ahead on threads: the same
// passes as the search one pass at a time, and that search again where a
// join or the dialog is not what the plan took.
#include "dialogs/join_chains_dialogs.h"
#include "standin_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using standin::object_kind;
using standin::point3;

standin::part_object object_of(tag_t tag, object_kind kind, std::vector<point3> points)
{
    standin::part_object object;
    object.tag = tag;
    object.kind = kind;
    object.points = std::move(points);
    return object;
}

// A part on a grid of nodes one apart, tolerance 0.01, of `objects` objects:
// walks of lines, arcs and splines from node to node (chains, closed loops,
// branches where walks cross or come back), each node's ends a little off it
// now and then (within the tolerance, or just outside it), objects shorter
// than the tolerance, curves closed on themselves, free ones off the grid,
// points; tags in an order of their own, so that groups interleave in tag
// order and the part's order is not the tags', unless `tags_in_order` (as a
// drawing's are).
standin::part random_part(std::mt19937 &rng, std::size_t objects, int width = 9, bool tags_in_order = false)
{
    auto uniform = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto chance = [&](int percent) { return uniform(100) < percent; };
    auto node = [&](int i, int j) {
        point3 p{double(i), double(j), 0};
        if (chance(10)) p[0] += chance(80) ? 0.004 : 0.012;  // within the tolerance of the others, or not
        return p;
    };
    std::vector<tag_t> tags(objects);
    std::iota(tags.begin(), tags.end(), tag_t(1));
    if (!tags_in_order) std::shuffle(tags.begin(), tags.end(), rng);
    std::vector<standin::part_object> made;
    auto add = [&](object_kind kind, std::vector<point3> points) {
        if (made.size() < objects) made.push_back(object_of(tags[made.size()], kind, std::move(points)));
    };
    auto curve = [&](const point3 &a, const point3 &b) {
        const int kind = uniform(10);
        point3 middle{(a[0] + b[0]) / 2 + 0.1, (a[1] + b[1]) / 2 + 0.1, 0};
        if (kind < 7) add(object_kind::line, {a, b});
        else add(kind < 9 ? object_kind::arc : object_kind::spline, {a, middle, b});
    };
    while (made.size() < objects) {
        const int what = uniform(100);
        int i = uniform(width), j = uniform(width);
        if (what < 80) {
            // A walk, now and then back to where it began.
            const int steps = 1 + uniform(7);
            const int i0 = i, j0 = j;
            point3 at = node(i, j);
            for (int s = 0; s < steps; ++s) {
                const int step = uniform(4);
                i = std::clamp(i + (step == 0) - (step == 1), 0, width - 1);
                j = std::clamp(j + (step == 2) - (step == 3), 0, width - 1);
                point3 to = node(i, j);
                curve(at, to);
                at = to;
            }
            if (chance(30)) curve(at, node(i0, j0));
        } else if (what < 86) {
            point3 p = node(i, j);
            add(object_kind::line, {p, {p[0] + 0.005, p[1], 0}});  // shorter than the tolerance
        } else if (what < 91) {
            point3 p = node(i, j);
            add(object_kind::spline, {p, {p[0] + 0.5, p[1] + 0.3, 0}, {p[0] + 0.2, p[1] + 0.6, 0}, p});
        } else if (what < 96) {
            add(object_kind::line, {{i + 0.5, j + 0.5, 0}, {i + 0.5, j + 0.8, 0}});  // free
        } else {
            add(object_kind::point, {node(i, j)});
        }
    }
    standin::part part;
    part.distance_tolerance = 0.01;
    for (standin::part_object &object : made) part.add(std::move(object));
    return part;
}

// What a run of --join-chains did, to compare.
struct chains_run {
    std::vector<hostsim::chain_pass> passes;
    std::vector<standin::joined_curve> joined;
    std::string summary;
    bool followed_plan = true;
    std::vector<bool> ends_released;  // after each dialog: whether the index's ends were let go
};

bool operator==(const hostsim::chain_pass &a, const hostsim::chain_pass &b)
{
    return a.from == b.from && a.members == b.members && a.closed == b.closed;
}

void expect_same(const chains_run &planned, const chains_run &one_by_one)
{
    ASSERT_EQ(planned.passes.size(), one_by_one.passes.size());
    ASSERT_EQ(planned.joined.size(), one_by_one.joined.size());
    for (std::size_t k = 0; k < planned.passes.size(); ++k) {
        EXPECT_TRUE(planned.passes[k] == one_by_one.passes[k]) << "pass " << k + 1 << ": from " << planned.passes[k].from
                                                               << ", not " << one_by_one.passes[k].from;
        if (k >= planned.joined.size()) continue;  // its join failed
        ASSERT_EQ(planned.joined[k].tag, one_by_one.joined[k].tag);
        EXPECT_EQ(planned.joined[k].members, one_by_one.joined[k].members) << "pass " << k + 1;
    }
    EXPECT_EQ(planned.summary, one_by_one.summary);
}

// The dialogs of --join-chains, with what the host or the user may do
// otherwise than the plan foresees: from dialog `narrow_from` on (from 1)
// the mask admits only the kinds `keeps` lets in; at dialog `short_at` the
// last pick is dropped, so that the join takes fewer members than handed out;
// from dialog `wider_from` on the chains are asked for at `wider`.
struct dialogs_otherwise : hostsim::join_chains_dialogs {
    using join_chains_dialogs::join_chains_dialogs;
    std::size_t narrow_from = SIZE_MAX, short_at = SIZE_MAX, wider_from = SIZE_MAX, dialogs = 0;
    std::function<bool(object_kind)> keeps;
    double wider = 0;
    std::vector<bool> released;
    standin::selection_answer select(const standin::selection_request &request) override
    {
        ++dialogs;
        standin::selection_request asked = request;
        if (dialogs >= narrow_from)
            asked.admits = [&request, this](const standin::part_object &object) {
                return request.admits(object) && keeps(object.kind);
            };
        if (dialogs >= wider_from) asked.chain_tolerance = wider;
        standin::selection_answer answer = join_chains_dialogs::select(asked);
        if (dialogs == short_at && answer.picks.size() > 2) answer.picks.pop_back();
        released.push_back(ends_released());
        return answer;
    }
};

// A run of the command with these dialogs; plan_from 0 plans any part, `never` none, `by_default` as hostsim does.
const std::size_t never = SIZE_MAX, by_default = SIZE_MAX - 1;

// From 1, the join `failing_join` fails: the command ends there.
chains_run run(const standin::part &part, std::size_t plan_from, unsigned threads,
               const std::function<void(dialogs_otherwise &)> &set_up = {}, long failing_join = 0)
{
    standin::host host(part);
    if (failing_join) host.inject_fault(standin::operation::UF_CURVE_create_joined_curve, failing_join, standin::invalid_argument);
    std::ostringstream shown;
    dialogs_otherwise dialogs(host, shown);
    if (plan_from != by_default) dialogs.plan_ahead(plan_from, threads);
    if (set_up) set_up(dialogs);
    host.set_user_interface(&dialogs);
    {
        standin::scoped_host attach(host);
        int retcode = 0;
        ufusr(nullptr, &retcode, 0);
    }
    const std::string summary = hostsim::join_chains_summary(dialogs, host);
    // As hostsim does before it writes: the index let go, the same summary, no more picks.
    dialogs.finish();
    EXPECT_EQ(hostsim::join_chains_summary(dialogs, host), summary) << "once finished";
    standin::selection_request another;
    another.chain_tolerance = 0.01;
    EXPECT_TRUE(dialogs.join_chains_dialogs::select(another).picks.empty()) << "once finished";
    return {dialogs.passes(), host.joined(), summary, dialogs.followed_plan(), dialogs.released};
}

TEST(join_chains_plan, plans_the_passes_the_search_finds_one_by_one)
{
    std::size_t passes = 0, looked_again = 0;
    for (unsigned seed = 1; seed <= 80; ++seed) {
        std::mt19937 rng(seed);
        const bool tags_in_order = seed > 60;
        const standin::part part = random_part(rng, 40 + rng() % 400, 9, tags_in_order);
        // Every kind, lines alone, lines and arcs: what the mask admits makes the groups.
        const int masks = 3;
        const int mask = static_cast<int>(seed % masks);
        auto set_up = [mask](dialogs_otherwise &d) {
            if (mask == 0) return;
            d.narrow_from = 1;
            d.keeps = [mask](object_kind kind) {
                return kind == object_kind::line || (mask == 2 && kind == object_kind::arc);
            };
        };
        SCOPED_TRACE("seed " + std::to_string(seed) + ", mask " + std::to_string(mask) + ", " +
                     std::to_string(part.objects().size()) + " objects" + (tags_in_order ? ", tags in order" : ""));
        const chains_run one_by_one = run(part, never, 1, set_up);
        for (unsigned threads : {1u, 3u, 8u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const chains_run planned = run(part, 0, threads, set_up);
            expect_same(planned, one_by_one);
            EXPECT_TRUE(planned.followed_plan);
        }
        passes += one_by_one.passes.size();
        // A pass from below the one before it came from what a join freed.
        std::vector<tag_t> from;
        for (const hostsim::chain_pass &p : one_by_one.passes) from.push_back(p.from);
        for (std::size_t k = 1; k < from.size(); ++k) looked_again += from[k] < from[k - 1];
    }
    // The parts are what the test is about: many passes, some looked at again.
    EXPECT_GT(passes, 600u);
    EXPECT_GT(looked_again, 20u);
}

TEST(join_chains_plan, goes_on_one_by_one_where_a_join_or_the_mask_is_not_what_it_planned)
{
    std::size_t dropped = 0;
    for (unsigned seed = 100; seed < 160; ++seed) {
        std::mt19937 rng(seed);
        const standin::part part = random_part(rng, 100 + rng() % 300);
        const chains_run plain = run(part, never, 1);
        if (plain.passes.size() < 2) continue;
        // A dialog after the first, at random: the join takes a member less, or the mask from then on admits no arcs.
        const std::size_t at = 2 + rng() % (plain.passes.size() - 1);
        const bool shorter = seed % 2 == 0;
        auto set_up = [&](dialogs_otherwise &d) {
            if (shorter) {
                d.short_at = at;
            } else {
                d.narrow_from = at;
                d.keeps = [](object_kind kind) { return kind != object_kind::arc; };
            }
        };
        SCOPED_TRACE("seed " + std::to_string(seed) + (shorter ? ", a member less at dialog " : ", no arcs from dialog ") +
                     std::to_string(at));
        const chains_run one_by_one = run(part, never, 1, set_up);
        const chains_run planned = run(part, 0, 4, set_up);
        expect_same(planned, one_by_one);
        dropped += !planned.followed_plan;
    }
    EXPECT_GT(dropped, 30u) << "most of the runs left the plan";
}

// hostsim's own dialogs: a large part planned on the threads the machine
// has, a small one searched one pass at a time, with the same passes.
TEST(join_chains_plan, plans_a_large_part_by_default_and_a_small_one_not)
{
    std::mt19937 rng(7);
    const standin::part large = random_part(rng, 70000, 120);
    const chains_run planned = run(large, by_default, 0), one_by_one = run(large, never, 1);
    EXPECT_GT(planned.passes.size(), 1000u);
    expect_same(planned, one_by_one);

    // A join of a member less, halfway, leaves the plan; there is none to leave in a small part.
    auto longer_pass = [](const chains_run &r, std::size_t from) {
        while (from < r.passes.size() && r.passes[from].members <= 2) ++from;
        return from;
    };
    const std::size_t halfway = longer_pass(one_by_one, one_by_one.passes.size() / 2);
    ASSERT_LT(halfway, one_by_one.passes.size());
    auto drop_halfway = [&](dialogs_otherwise &d) { d.short_at = halfway + 1; };
    const chains_run left = run(large, by_default, 0, drop_halfway);
    EXPECT_FALSE(left.followed_plan) << "planned";
    expect_same(left, run(large, never, 1, drop_halfway));

    const standin::part small = random_part(rng, 3000, 30);
    const std::size_t longer = longer_pass(run(small, never, 1), 0);
    auto drop = [&](dialogs_otherwise &d) { d.short_at = longer + 1; };
    EXPECT_TRUE(run(small, by_default, 0, drop).followed_plan) << "not planned";
    EXPECT_FALSE(run(small, 0, 2, drop).followed_plan);
}

// The plan in a small part drawn out, tags in brackets:
//
//                  K[10]
//                  J[9]
//   A[1] ─── C[3] ─── D[4] ─── H[8]     E[5] ─── F[6] ─── G[7]
//        B[2] up from A's right end
//
// A, B and C meet at a branch. B's chain (B J K) comes first; then A's,
// freed by that join and looked at again (A C D H), though below B in tag
// order; then E F G. Where a join takes a member less than handed out, the
// search goes on from there as it would have without a plan.
TEST(join_chains_plan, looks_again_where_a_join_freed_a_branch_in_or_out_of_the_plan)
{
    standin::part part;
    part.distance_tolerance = 0.01;
    part.add(object_of(1, object_kind::line, {{0, 0, 0}, {1, 0, 0}}));    // A
    part.add(object_of(2, object_kind::line, {{1, 0, 0}, {1, 1, 0}}));    // B
    part.add(object_of(3, object_kind::line, {{1, 0, 0}, {2, 0, 0}}));    // C
    part.add(object_of(4, object_kind::line, {{2, 0, 0}, {3, 0, 0}}));    // D
    part.add(object_of(5, object_kind::line, {{10, 0, 0}, {11, 0, 0}}));  // E
    part.add(object_of(6, object_kind::line, {{11, 0, 0}, {12, 0, 0}}));  // F
    part.add(object_of(7, object_kind::line, {{12, 0, 0}, {13, 0, 0}}));  // G
    part.add(object_of(8, object_kind::line, {{3, 0, 0}, {4, 0, 0}}));    // H
    part.add(object_of(9, object_kind::line, {{1, 1, 0}, {1, 2, 0}}));    // J
    part.add(object_of(10, object_kind::line, {{1, 2, 0}, {1, 3, 0}}));   // K
    const chains_run plain = run(part, 0, 2);
    ASSERT_EQ(plain.passes.size(), 3u);
    EXPECT_TRUE(plain.passes[0] == (hostsim::chain_pass{2, 3, false})) << "B J K";
    EXPECT_TRUE(plain.passes[1] == (hostsim::chain_pass{1, 4, false})) << "A C D H, looked at again";
    EXPECT_TRUE(plain.passes[2] == (hostsim::chain_pass{5, 3, false})) << "E F G";
    EXPECT_TRUE(plain.followed_plan);
    for (std::size_t short_at : {std::size_t(1), std::size_t(2), std::size_t(3)}) {
        SCOPED_TRACE("a member less at dialog " + std::to_string(short_at));
        auto set_up = [short_at](dialogs_otherwise &d) { d.short_at = short_at; };
        const chains_run one_by_one = run(part, never, 1, set_up);
        const chains_run planned = run(part, 0, 2, set_up);
        expect_same(planned, one_by_one);
        EXPECT_FALSE(planned.followed_plan);
    }
}

// The index's ends are let go once the plan is made, and the passes handed
// out run without them; where the search needs them again (the plan dropped)
// they are built again as they were, and where the run leaves alone what the
// plan did not foresee (a failed join), the count of why is worked out from
// them built again. Each run against the search one pass at a time.
TEST(join_chains_plan, runs_the_planned_passes_without_the_ends_and_builds_them_again_where_needed)
{
    // The part of the test above, with objects left alone: three lines
    // meeting at a point, two free lines, one shorter than the tolerance and
    // one beside it, a closed spline and a point; and a part at random.
    standin::part drawn;
    drawn.distance_tolerance = 0.01;
    const std::vector<std::vector<point3>> lines = {
        {{0, 0, 0}, {1, 0, 0}},    {{1, 0, 0}, {1, 1, 0}},    {{1, 0, 0}, {2, 0, 0}},       {{2, 0, 0}, {3, 0, 0}},
        {{10, 0, 0}, {11, 0, 0}},  {{11, 0, 0}, {12, 0, 0}},  {{12, 0, 0}, {13, 0, 0}},     {{3, 0, 0}, {4, 0, 0}},
        {{1, 1, 0}, {1, 2, 0}},    {{1, 2, 0}, {1, 3, 0}},    {{60, 0, 0}, {61, 0, 0}},     {{60, 0, 0}, {59, 1, 0}},
        {{60, 0, 0}, {59, -1, 0}},
        {{20, 0, 0}, {21, 0, 0}},  {{20, 5, 0}, {21, 6, 0}},  {{30, 0, 0}, {30.004, 0, 0}}, {{29, 0, 0}, {30, 0, 0}}};
    tag_t tag = 0;
    for (const std::vector<point3> &points : lines) drawn.add(object_of(++tag, object_kind::line, points));
    drawn.add(object_of(++tag, object_kind::spline, {{40, 0, 0}, {41, 0, 0}, {40, 1, 0}, {40, 0, 0}}));
    drawn.add(object_of(++tag, object_kind::point, {{50, 0, 0}}));
    std::mt19937 rng(21);
    const standin::part random = random_part(rng, 400, 30);

    struct scenario {
        const char *what;
        std::size_t short_at, wider_from;
        long failing_join;
        bool followed;
    };
    const scenario scenarios[] = {
        {"as planned", SIZE_MAX, SIZE_MAX, 0, true},
        {"a member less at dialog 2 or the first after with three or more", 2, SIZE_MAX, 0, false},
        {"a wider tolerance from dialog 3", SIZE_MAX, 3, 0, false},
        {"join 2 fails", SIZE_MAX, SIZE_MAX, 2, true},
    };
    const std::pair<const char *, const standin::part *> parts[] = {{"drawn", &drawn}, {"random", &random}};
    for (const auto &[name, part] : parts) {
        for (const scenario &c : scenarios) {
            SCOPED_TRACE(std::string(name) + " part, " + c.what);
            std::size_t short_at = c.short_at;
            if (short_at != SIZE_MAX) {
                const chains_run plain = run(*part, never, 1);
                while (short_at <= plain.passes.size() && plain.passes[short_at - 1].members <= 2) ++short_at;
                ASSERT_LE(short_at, plain.passes.size());
            }
            auto set_up = [&](dialogs_otherwise &d) {
                d.short_at = short_at;
                d.wider_from = c.wider_from;
                d.wider = 0.02;
            };
            const chains_run one_by_one = run(*part, never, 1, set_up, c.failing_join);
            const chains_run planned = run(*part, 0, 2, set_up, c.failing_join);
            expect_same(planned, one_by_one);
            ASSERT_GE(one_by_one.passes.size(), c.failing_join ? 2u : 3u);
            EXPECT_EQ(one_by_one.joined.size(), c.failing_join ? 1u : one_by_one.passes.size());
            EXPECT_EQ(planned.followed_plan, c.followed);
            // Let go at the first dialog, built again at the one that drops the plan, for good.
            const std::size_t dropped_at = std::min(short_at == SIZE_MAX ? SIZE_MAX : short_at + 1, c.wider_from);
            ASSERT_FALSE(planned.ends_released.empty());
            for (std::size_t k = 0; k < planned.ends_released.size(); ++k)
                EXPECT_EQ(planned.ends_released[k], k + 1 < dropped_at) << "after dialog " << k + 1;
            EXPECT_TRUE(std::none_of(one_by_one.ends_released.begin(), one_by_one.ends_released.end(),
                                     [](bool released) { return released; }));
        }
    }
    // What the drawn part leaves alone, from what the plan noted.
    const std::string summary = run(drawn, 0, 2).summary;
    EXPECT_EQ(summary.substr(0, summary.find('\n')),
              "join-chains: 3 chains joined, 10 objects joined, 9 objects left alone: 2 free (nothing touches either "
              "end), 3 at a branch (three or more ends meet), 1 shorter than the tolerance, 1 next to one shorter "
              "than the tolerance (a chain stops before it), 1 closed on itself, 1 not a curve or edge");
}

}  // namespace
