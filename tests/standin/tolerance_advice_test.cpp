// The tolerance's warnings and a failed join's explanation, against what the command then does.
#include "tolerance_advice.h"

#include "chaining.h"
#include "join_command.h"
#include "test_host.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using standin::object_kind;
using standin::point3;
using test_support::make_line;
using test_support::make_object;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The example plate's outline (examples/plate.json): 110 by 60, its corners
// arcs of radius 10, each 14.14 from end to end.
//
//   14 ╭────── 9 ──────╮ 1         5: (0,10) → (0,50)      12: (100,50) → (100,10)
//      │               │           7: (10,0) → (90,0)       9: (90,60) → (10,60)
//      5               12          10: (0,10) ⌒ (10,0)      3: (90,0) ⌒ (100,10)
//      │               │           14: (0,50) ⌒ (10,60)     1: (100,50) ⌒ (90,60)
//   10 ╰────── 7 ──────╯ 3
standin::part plate_outline()
{
    standin::part part;
    part.distance_tolerance = 0.001;
    part.add(make_object(1, object_kind::arc, {{100, 50, 0}, {97.071068, 57.071068, 0}, {90, 60, 0}}));
    part.add(make_object(3, object_kind::arc, {{90, 0, 0}, {97.071068, 2.928932, 0}, {100, 10, 0}}));
    part.add(make_line(5, {0, 10, 0}, {0, 50, 0}));
    part.add(make_line(7, {10, 0, 0}, {90, 0, 0}));
    part.add(make_line(9, {90, 60, 0}, {10, 60, 0}));
    part.add(make_object(10, object_kind::arc, {{0, 10, 0}, {2.928932, 2.928932, 0}, {10, 0, 0}}));
    part.add(make_line(12, {100, 50, 0}, {100, 10, 0}));
    part.add(make_object(14, object_kind::arc, {{0, 50, 0}, {2.928932, 57.071068, 0}, {10, 60, 0}}));
    return part;
}

const std::vector<tag_t> outline = {12, 7, 1, 14, 3, 9, 5, 10};  // as the example session picks it

// Three lines whose ends meet at (10, 0), a branch, and a fourth 0.5 beyond B's end.
standin::part branch_part()
{
    standin::part part;
    part.distance_tolerance = 0.001;
    part.add(make_line(1, {0, 0, 0}, {10, 0, 0}));
    part.add(make_line(2, {10, 0, 0}, {20, 0, 0}));
    part.add(make_line(3, {10, 0, 0}, {10, 10, 0}));
    part.add(make_line(4, {20.5, 0, 0}, {30, 0, 0}));
    return part;
}

struct run_result {
    std::vector<tag_t> members;  // of the join
    int code = -1;
    std::vector<std::string> warnings;
};

// The command, run on `part` with `picks` at `tolerance`.
run_result run_command(standin::part part, const std::vector<tag_t> &picks, double tolerance)
{
    standin::host host(std::move(part));
    host.script().add_selection(picks);
    standin::entry_answer entry;
    entry.value = tolerance;
    host.script().add_entry(entry);
    {
        standin::scoped_host attach(host);
        int retcode = 0;
        ufusr(nullptr, &retcode, 0);
    }
    run_result r;
    if (host.join_attempts().size() != 1) return r;
    r.members = host.join_attempts()[0].members.to_vector();
    r.code = host.join_attempts()[0].code;
    for (const standin::tolerance_warning &w : host.tolerance_warnings()) r.warnings.push_back(w.text);
    return r;
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    return text;
}

TEST(tolerance_warnings, say_what_the_command_then_does)
{
    struct tolerance_case {
        const char *name;
        standin::part part;
        std::vector<tag_t> picks;
        double tolerance;
        std::vector<std::string> says;  // each in some warning; none at all when empty
        bool joins;
    };
    const std::vector<tolerance_case> cases = {
        {"the outline at 14: every end told apart", plate_outline(), outline, 14, {}, true},
        {"the outline at 15", plate_outline(), outline, 15,
         {"at 15, objects 1, 14, 3 and 10 are shorter than the tolerance (their ends 14.14 apart)",
          "the ends of 12 and 9, at (100, 50) and (90, 60), are 14.14 apart",
          "below 14.14 the ends are told apart", "the ordering put 7 next to 12",
          "a tolerance below 14.14 leaves no end of these picks two ends to choose from"},
         false},
        {"the outline at 20", plate_outline(), outline, 20, {"at 20, objects 1, 14, 3 and 10 are shorter"}, false},
        {"the outline at 100", plate_outline(), outline, 100,
         {"objects 12, 7, 1, 14, 3 and 3 more are shorter than the tolerance (their ends 14.14 to 80 apart)"}, false},
        {"across the corner arc, picked 5 7 10", plate_outline(), {5, 7, 10}, 15,
         {"object 10 is shorter than the tolerance (its ends are 14.14 apart)",
          "the ends of 5 and 7, at (0, 10) and (10, 0), are 14.14 apart: 5's end reaches 7's as well as 10's (0 away)",
          "the ordering put 7 next to 5: at 15, its first point (10, 0) is 14.14 from 5's free end (0, 10)"},
         false},
        {"the same picks as 5 10 7: the arc comes first in the order tested", plate_outline(), {5, 10, 7}, 15,
         {"the ends of 5 and 7", "here the join makes one curve of them"}, true},
        {"three ends at one point", branch_part(), {1, 2, 3}, 0.5,
         {"the ends of 1, 2 and 3 meet at (10, 0): a branch, which no tolerance tells apart",
          "here the join will fail"},
         false},
        {"a real gap within the tolerance", branch_part(), {2, 4}, 1, {}, false},
        {"below zero, picked in order", plate_outline(), {5, 10, 7}, -1,
         {"a tolerance of -1 is below zero", "in the order picked", "here the join makes one curve of them"}, true},
        {"below zero, not in order", plate_outline(), {5, 7, 10}, -1,
         {"the ordering connected nothing, and the join took the picks as picked: 7 does not meet 5 before it"},
         false},
        {"minus infinity", plate_outline(), {5, 7, 10}, -inf, {"a tolerance of -inf is below zero"}, false},
        {"not a number", plate_outline(), {5, 10, 7}, nan_value,
         {"the tolerance is not a number", "here the join makes one curve of them"}, true},
        {"infinite: each pick to the front, reversed", plate_outline(), {5, 10, 7}, inf,
         {"an infinite tolerance", "the join gets them reversed", "here the join makes one curve of them"}, true},
        {"infinite, the outline", plate_outline(), outline, inf, {"here the join will fail"}, false},
    };
    for (const tolerance_case &c : cases) {
        SCOPED_TRACE(c.name);
        run_result r = run_command(c.part, c.picks, c.tolerance);
        ASSERT_GE(r.code, 0) << "the command joined once";
        EXPECT_EQ(r.code == 0, c.joins) << "the command";
        // What the warnings simulate is what the command did.
        standin::ordering_replay replay = standin::replay_ordering(c.part, c.picks, c.tolerance);
        EXPECT_EQ(replay.order, r.members);
        EXPECT_EQ(standin::join_break(c.part, replay.order) == replay.order.size(), c.joins);
        const std::string text = joined(r.warnings);
        if (c.says.empty()) {
            EXPECT_EQ(text, "");
        }
        for (const std::string &line : c.says) EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
        if (!r.warnings.empty()) {
            EXPECT_EQ(text.find("here the join makes one curve") != std::string::npos, c.joins) << text;
            EXPECT_EQ(text.find("here the join will fail") != std::string::npos, !c.joins) << text;
        }
    }
}

TEST(tolerance_warnings, one_pick_is_told_only_of_a_value_that_is_no_tolerance)
{
    EXPECT_TRUE(standin::tolerance_warnings(plate_outline(), {10}, 100).empty());
    std::vector<std::string> lines = standin::tolerance_warnings(plate_outline(), {10}, -1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "a tolerance of -1 is below zero, and no distance is within it");
}

// Four lines of unit length whose ends lie 0.0004 off the point (0, 0) into
// each quadrant: the ends are searched in cells of the typical length, so
// each of them sits in a cell of its own about a corner of four, and each
// reaches the two beside it (0.0008 away) across a cell's border, not the
// one across the corner (0.00113). Moved into one cell, the same four ends
// are found: which of them are named, and which only counted, hangs on the
// order the search meets ends equally far.
TEST(tolerance_warnings, find_the_ends_that_lie_across_a_cell_s_border)
{
    for (double offset : {0.0, 0.5}) {
        standin::part part;
        part.distance_tolerance = 1e-5;
        const double o = offset, e = 0.0004;
        part.add(make_line(1, {o + 1, o + e, 0}, {o + e, o + e, 0}));
        part.add(make_line(2, {o - e, o + 1, 0}, {o - e, o + e, 0}));
        part.add(make_line(3, {o - 1, o - e, 0}, {o - e, o - e, 0}));
        part.add(make_line(4, {o + e, o - 1, 0}, {o + e, o - e, 0}));
        const std::vector<std::string> lines = standin::tolerance_warnings(part, {1, 2, 3, 4}, 0.001);
        std::size_t named = 0, counted = 0;
        for (const std::string &line : lines) {
            named += line.find("are 0.0008 apart") != std::string::npos;
            if (line.rfind("and ", 0) == 0) counted = std::stoul(line.substr(4));
        }
        EXPECT_EQ(named + counted, 4u) << "offset " << offset << ":\n" << joined(lines);
        EXPECT_GE(named, 2u) << "offset " << offset << ":\n" << joined(lines);
    }
}

// Whether an end reaches two other picks, found by a sort of the ends (or,
// where too many ends share an x, by the grid), against every pair of ends:
// on random segments whose ends meet, nearly meet at the tolerance, lie
// stacked on one x or all but one, or far out, at tolerances of every kind.
TEST(tolerance_warnings, find_each_end_that_reaches_two_other_picks)
{
    std::mt19937 random(20261227);
    std::uniform_int_distribution<int> count_of(1, 60);
    std::uniform_int_distribution<int> lattice(-4, 4);
    std::uniform_real_distribution<double> unit(-1, 1);
    const double tolerances[] = {0, 1e-300, 0.001, 0.25, 0.5, 1, 3, 1e300, -1, nan_value, inf};
    auto reaches_two = [](const standin::part &part, const std::vector<tag_t> &picks, double tolerance) {
        std::vector<std::array<point3, 2>> ends;
        for (tag_t tag : picks) {
            const point3 *points = nullptr;
            std::size_t n = 0;
            ends.push_back({point3{nan_value, 0, 0}, point3{nan_value, 0, 0}});
            if (part.curve_points(tag, &points, &n) == standin::curve_lookup::found && n > 0)
                ends.back() = {points[0], points[n - 1]};
        }
        auto finite = [](const point3 &p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); };
        for (std::size_t i = 0; i < ends.size(); ++i)
            for (const point3 &end : ends[i]) {
                if (!finite(end)) continue;
                std::size_t others = 0;
                for (std::size_t j = 0; j < ends.size(); ++j)
                    if (j != i && ((finite(ends[j][0]) && standin::distance(end, ends[j][0]) <= tolerance) ||
                                   (finite(ends[j][1]) && standin::distance(end, ends[j][1]) <= tolerance)))
                        ++others;
                if (others >= 2) return true;
            }
        return false;
    };
    std::size_t found[2] = {0, 0};
    for (int round = 0; round < 400; ++round) {
        standin::part part;
        const int style = round % 4;  // on a lattice; stacked on one x; near the tolerance; far out
        const int n = count_of(random) + (style == 1 ? 70 : 0);
        const double scale = style == 3 ? 1e9 : 1;
        std::vector<tag_t> picks;
        for (int i = 0; i < n; ++i) {
            point3 start{lattice(random) * 0.5 * scale, lattice(random) * 0.5 * scale, 0};
            point3 end{start[0] + lattice(random) * 0.5, start[1] + lattice(random) * 0.5, random() % 3 ? 0 : 0.5};
            // Along one x, or all but on it: the sort's window then takes them all.
            if (style == 1) {
                start = {2 + (i % 2) * i * 1e-12, i * 1.5, 0};
                end = {start[0], start[1] + lattice(random) * 0.5, 0};
            }
            if (style == 2) {
                // Just within, at or just past 0.25 or 0.5 of a lattice point.
                const double off[] = {0.25, 0.5, std::nextafter(0.25, 0.0), std::nextafter(0.5, 1.0), 1e-310};
                start[random() % 2] += off[random() % 5] * (random() % 2 ? 1 : -1);
            }
            if (random() % 9 == 0) end = start;
            tag_t tag = static_cast<tag_t>(i + 1);
            part.add(make_line(tag, start, end));
            picks.push_back(tag);
        }
        std::shuffle(picks.begin(), picks.end(), random);
        if (random() % 10 == 0) picks.push_back(999);  // no such object: no ends
        if (random() % 10 == 0) picks.push_back(picks.front());  // one object picked twice: two picks
        for (double tolerance : tolerances) {
            SCOPED_TRACE("round " + std::to_string(round) + ", tolerance " + std::to_string(tolerance));
            const bool expected = reaches_two(part, picks, tolerance);
            ASSERT_EQ(standin::an_end_reaches_two(part, picks, tolerance), expected);
            ++found[expected];
        }
    }
    EXPECT_GT(found[0], 500u);  // both answers, many times
    EXPECT_GT(found[1], 500u);
}

// The replay against the command's own ordering, on random picks of segments
// whose ends meet, nearly meet or lie apart, at tolerances of every kind.
TEST(replay_ordering, gives_what_the_command_s_ordering_gives)
{
    std::mt19937 random(20261226);
    std::uniform_int_distribution<int> count_of(1, 40);
    std::uniform_real_distribution<double> step(-1, 1);
    const double tolerances[] = {0, 0.05, 0.3, 1, 3, 50, -1, nan_value, inf};
    for (int round = 0; round < 300; ++round) {
        standin::part part;
        part.distance_tolerance = 0.001;
        const int n = count_of(random);
        point3 at{0, 0, 0};
        std::vector<tag_t> picks;
        for (int i = 0; i < n; ++i) {
            // Mostly head to tail, sometimes a jump, sometimes a step back along the last.
            point3 start = at;
            if (random() % 5 == 0) start = {step(random) * 3, step(random) * 3, 0};
            point3 end{start[0] + step(random), start[1] + step(random), 0};
            if (random() % 7 == 0) end = start;  // closed on itself
            tag_t tag = static_cast<tag_t>(i + 1);
            part.add(random() % 2 ? make_line(tag, start, end) : make_line(tag, end, start));
            at = end;
            picks.push_back(tag);
        }
        std::shuffle(picks.begin(), picks.end(), random);
        if (random() % 10 == 0) picks.push_back(999);  // no such object: ends the command cannot read
        for (double tolerance : tolerances) {
            SCOPED_TRACE("round " + std::to_string(round) + ", tolerance " + std::to_string(tolerance));
            standin::host host(part);
            std::vector<tag_t> ordered = picks;
            double free_ends[6];
            int placed = 0;
            {
                test_support::open_api api(host);
                placed = chain_curves_with_ends(static_cast<int>(ordered.size()), ordered.data(), tolerance, free_ends);
            }
            standin::ordering_replay replay = standin::replay_ordering(part, picks, tolerance);
            ASSERT_EQ(replay.order, ordered);
            ASSERT_EQ(replay.placed, static_cast<std::size_t>(placed));
        }
    }
}

TEST(explain_failed_join, names_what_the_ordering_met_never_a_gap_that_is_not_there)
{
    struct failure_case {
        const char *name;
        standin::part part;
        std::vector<tag_t> picks;
        double tolerance;
        std::string says;
        double gap;
    };
    const std::vector<failure_case> cases = {
        {"an end taken across a short arc", plate_outline(), {5, 7, 10}, 15,
         "the ordering put 7 next to 5: at 15, its first point (10, 0) is 14.14 from 5's free end (0, 10), within "
         "the tolerance, and it came first in the order tested; the join, which keeps to the part's distance "
         "tolerance (0.001), does not close a gap of 14.14 (10's end, 0 from it, is nearer; below 14.14 the "
         "ordering would not take 7 there)",
         14.142135},
        {"a real gap the tolerance spans", branch_part(), {2, 4}, 1,
         "the ordering put 4 next to 2: at 1, its first point (20.5, 0) is 0.5 from 2's free end (20, 0), within "
         "the tolerance, and it came first in the order tested; the join, which keeps to the part's distance "
         "tolerance (0.001), does not close a gap of 0.5",
         0.5},
        {"where the chain ends", branch_part(), {1, 4}, 0.1,
         "the ordering's chain ends after 1 of 2 picks, no other end within 0.1 of its free ends (0, 0) and "
         "(10, 0); 4, which follows it, is 10.5 from the nearer free end, a gap wider than the part's distance "
         "tolerance (0.001), which the join keeps to",
         10.5},
    };
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.name);
        run_result r = run_command(c.part, c.picks, c.tolerance);
        ASSERT_EQ(r.code, standin::curves_do_not_connect);
        std::optional<standin::join_failure> failure =
            standin::explain_failed_join(c.part, c.picks, c.tolerance, r.members);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->words, c.says);
        EXPECT_NEAR(failure->gap, c.gap, 1e-5);
        EXPECT_NEAR(standin::distance(failure->from, failure->to), c.gap, 1e-5) << "the gap drawn is the one named";
    }
    // Not what the command was handed: no words, and the gap the join met in list order.
    std::optional<standin::join_failure> bare = standin::explain_failed_join(branch_part(), {}, 0, {1, 2, 4});
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->words, "");
    EXPECT_EQ(bare->member, 2u);
    EXPECT_DOUBLE_EQ(bare->gap, 0.5);
    EXPECT_FALSE(standin::explain_failed_join(branch_part(), {1, 2}, 0, {1, 2})) << "a join that succeeds";
}

}  // namespace
