// Connected curves: the chain of an object, what a set of picks makes, and the
// command joining what the rule hands it.
#include "connected_curves.h"
#include "test_host.h"

#include <cmath>
#include <functional>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <sstream>

namespace {

using standin::object_kind;
using standin::point3;

// A small part written as text: "K=0,0>1,0" is K, a line from (0,0) to (1,0);
// more points make a spline; "*P=1,0" is P, a point. Tags are the letters' codes.
struct lettered_part {
    standin::part part;
    std::map<char, tag_t> tags;
    std::string letters_of(const std::vector<tag_t> &members) const
    {
        std::string text;
        for (tag_t tag : members)
            for (const auto &[letter, t] : tags)
                if (t == tag) text += letter;
        return text;
    }
};

lettered_part make_part(const std::string &text, double tolerance)
{
    lettered_part made;
    made.part.distance_tolerance = tolerance;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        bool point = word[0] == '*';
        if (point) word.erase(0, 1);
        char letter = word[0];
        std::vector<point3> points;
        std::istringstream coordinates(word.substr(2));
        std::string pair;
        while (std::getline(coordinates, pair, '>')) {
            std::size_t comma = pair.find(',');
            points.push_back({std::atof(pair.substr(0, comma).c_str()), std::atof(pair.substr(comma + 1).c_str()), 0});
        }
        object_kind kind = point ? object_kind::point : points.size() > 2 ? object_kind::spline : object_kind::line;
        tag_t tag = static_cast<tag_t>(letter);
        made.tags[letter] = tag;
        made.part.add(test_support::make_object(tag, kind, points));
    }
    return made;
}

// Runs the command with one chain pick of `tag`, the tolerance shown accepted
// (the part's), then nothing; the host is left for inspection.
void join_chain_pick(standin::host &host, tag_t tag)
{
    standin::selection_answer chain;
    chain.chains.push_back({0, tag, std::nullopt});
    host.script().add_selection(chain);
    host.script().add_entry(standin::entry_answer{});
    host.script().add_selection(std::vector<tag_t>{});
    standin::scoped_host attach(host);
    int retcode = 0;
    ufusr(nullptr, &retcode, 0);
}

struct chain_case {
    const char *name;
    const char *objects;
    double tolerance;
    char from;
    const char *chain;  // in chain order; an open chain may come either way round
    bool closed;
};

const double nan_value = std::numeric_limits<double>::quiet_NaN();

//   K ──── L ──── M           U ──── V ──── Y         Q ◄─── T
//                                    │                │      ▲
//                                    W                ▼      │
//                                                     R ───► S
const chain_case chain_cases[] = {
    {"open, from the middle", "K=0,0>1,0 L=1,0>2,0 M=2,0>3,0", 0.001, 'L', "KLM", false},
    {"open, drawn every way round", "K=1,0>0,0 L=1,0>2,0 M=3,0>2,0", 0.001, 'K', "KLM", false},
    {"closed, from X around", "Q=0,1>0,0 R=0,0>1,0 S=1,0>1,1 T=1,1>0,1", 0.001, 'R', "RSTQ", true},
    {"branch: stops before it", "U=0,0>1,0 V=1,0>2,0 W=1,0>1,1 Y=2,0>3,0", 0.001, 'V', "VY", false},
    {"branch at X's own end", "U=0,0>1,0 V=1,0>2,0 W=1,0>1,1 Y=2,0>3,0", 0.001, 'U', "U", false},
    {"gap just within", "K=0,0>1,0 L=1.0009,0>2,0", 0.001, 'K', "KL", false},
    {"gap just beyond", "K=0,0>1,0 L=1.0011,0>2,0", 0.001, 'K', "K", false},
    {"gap exactly the tolerance", "K=0,0>1,0 L=1.5,0>2.5,0", 0.5, 'L', "KL", false},
    {"a point beside a chain is no member and no branch", "K=0,0>1,0 *P=1,0 L=1,0>2,0", 0.001, 'K', "KL", false},
    // A ── B ── O ── C: two chains and a third object meeting at O; D ── E far off.
    {"two chains at one branch point", "A=-2,0>-1,0 B=-1,0>0,0 F=0,-2>0,-1 G=0,-1>0,0 C=0,0>1,0", 0.001, 'A', "AB",
     false},
    {"two chains at one branch point, the other", "A=-2,0>-1,0 B=-1,0>0,0 F=0,-2>0,-1 G=0,-1>0,0 C=0,0>1,0", 0.001,
     'G', "FG", false},
    {"the third object there", "A=-2,0>-1,0 B=-1,0>0,0 F=0,-2>0,-1 G=0,-1>0,0 C=0,0>1,0", 0.001, 'C', "C", false},
    {"an object shorter than the tolerance ends the walk", "K=0,0>1,0 Z=1.0005,0>1.0012,0", 0.001, 'K', "K", false},
    {"... from either side", "K=0,0>1,0 Z=1,0>1.0008,0 L=1.0015,0>2,0", 0.001, 'L', "L", false},
    {"... and is a chain of its own", "K=0,0>1,0 Z=1,0>1.0008,0 L=1.0015,0>2,0", 0.001, 'Z', "Z", true},
    {"a closed single object", "C=0,0>1,0>1,1>0,0 K=0,0>-1,0", 0.001, 'C', "C", true},
    // C's ends are 0.6 apart, more than the tolerance, and both within it of K's end: three ends meet there.
    {"a near-closed loop's two ends at one line's end", "K=-1,-1>0,0 C=-0.3,0>0,1>1,1>0.3,0", 0.5, 'K', "K", false},
    {"... and from the loop", "K=-1,-1>0,0 C=-0.3,0>0,1>1,1>0.3,0", 0.5, 'C', "C", false},
    {"a tolerance below zero touches nothing", "K=0,0>1,0 L=1,0>2,0", -1, 'K', "K", false},
    {"nor does NaN", "K=0,0>1,0 L=1,0>2,0", nan_value, 'K', "K", false},
    {"a chain pick of a point is the point alone", "K=0,0>1,0 *P=1,0", 0.001, 'P', "P", false},
};

TEST(connected_curves, the_chain_of_an_object_is_as_the_table_says)
{
    for (const chain_case &c : chain_cases) {
        SCOPED_TRACE(c.name);
        lettered_part p = make_part(c.objects, c.tolerance);
        standin::end_index index(p.part, c.tolerance);
        standin::connected_chain chain = index.chain_of(p.tags.at(c.from), c.tolerance);
        std::string got = p.letters_of(chain.members);
        std::string reversed(got.rbegin(), got.rend());
        EXPECT_TRUE(got == c.chain || (!c.closed && reversed == c.chain)) << got;
        EXPECT_EQ(chain.closed, c.closed);
        if (chain.closed) {
            EXPECT_EQ(got[0], c.from) << "a closed chain starts from the object asked about";
        }
    }
}

// Handed to the command, the chain joins as one curve, one point query a
// member: the ordering finds each member in place on its first visit.
TEST(connected_curves, the_command_joins_each_chain_with_one_point_query_a_member)
{
    for (const chain_case &c : chain_cases) {
        if (!(c.tolerance >= 0) || c.from == 'P') continue;  // the join's tolerance is the part's
        SCOPED_TRACE(c.name);
        lettered_part p = make_part(c.objects, c.tolerance);
        standin::host host(p.part);
        join_chain_pick(host, p.tags.at(c.from));
        ASSERT_EQ(host.joined().size(), 1u) << "the join failed";
        EXPECT_EQ(host.joined()[0].members.size(), std::string(c.chain).size());
        EXPECT_EQ(host.calls(standin::operation::UF_MODL_ask_curve_points), long(std::string(c.chain).size()));
        test_support::expect_nothing_outstanding(host);
    }
}

TEST(connected_curves, a_chain_pick_of_a_point_is_refused_as_a_pick_of_it_is)
{
    lettered_part p = make_part("K=0,0>1,0 *P=1,0 L=1,0>2,0", 0.001);
    standin::host host(p.part);
    standin::selection_answer picks;
    picks.picks = {p.tags.at('L')};
    picks.chains = {{0, p.tags.at('P'), std::nullopt}, {1, p.tags.at('K'), std::nullopt}};
    host.script().add_selection(picks);
    host.script().add_entry(standin::entry_answer{});
    standin::scoped_host attach(host);
    int retcode = 0;
    ufusr(nullptr, &retcode, 0);
    ASSERT_EQ(host.refused_picks().size(), 1u);
    EXPECT_EQ(host.refused_picks()[0].tag, p.tags.at('P'));
    EXPECT_EQ(host.refused_picks()[0].reason, "the selection mask does not admit a point");
    // L picked by its tag, then K's chain without L again.
    ASSERT_EQ(host.joined().size(), 1u);
    EXPECT_EQ(p.letters_of(host.joined()[0].members.to_vector()), "KL");
}

// The tolerance a chain pick takes: what the dialog shows next, the last one
// returned in this run, else the part's; a run of the command starts again.
TEST(connected_curves, the_chain_tolerance_is_what_the_tolerance_dialog_shows_next)
{
    struct recording : standin::scripted_dialogs {
        std::vector<double> seen;
        standin::selection_answer select(const standin::selection_request &request) override
        {
            seen.push_back(request.chain_tolerance);
            return scripted_dialogs::select(request);
        }
    } user;
    lettered_part p = make_part("K=0,0>1,0 L=5,0>6,0", 0.001);
    standin::host host(p.part);
    host.set_user_interface(&user);
    for (int run = 0; run < 2; ++run) {
        user.add_selection(std::vector<tag_t>{p.tags.at('K')});
        user.add_entry(0.25);
        user.add_selection(std::vector<tag_t>{p.tags.at('L')});
        user.add_entry(standin::entry_answer{});
        user.add_selection(std::vector<tag_t>{});
        standin::scoped_host attach(host);
        int retcode = 0;
        ufusr(nullptr, &retcode, 0);
    }
    EXPECT_EQ(user.seen, (std::vector<double>{0.001, 0.25, 0.25, 0.001, 0.25, 0.25}));
    EXPECT_EQ(host.chain_tolerance(), 0.25) << "the last run's, until the next run starts";
}

struct preview_case {
    const char *objects;
    const char *picks;
    double tolerance;
    const char *verdict;
    std::size_t chains, free_ends, branches;
};

const preview_case preview_cases[] = {
    {"K=0,0>1,0 L=1,0>2,0 M=2,0>3,0", "MKL", 0.001, "they join as one curve (open)", 1, 2, 0},
    {"Q=0,1>0,0 R=0,0>1,0 S=1,0>1,1 T=1,1>0,1", "SQTR", 0.001, "they join as one curve (closed)", 1, 0, 0},
    {"K=0,0>1,0 L=1,0>2,0 M=5,0>6,0 N=8,0>9,0", "KLMN", 0.001, "3 separate chains", 3, 6, 0},
    {"U=0,0>1,0 V=1,0>2,0 W=1,0>1,1", "UVW", 0.001, "a branch at 1, 0", 1, 3, 1},
    {"U=0,0>1,0 V=1,0>2,0 W=1,0>1,1 X=2,0>3,0 Y=2,0>2,1", "UVWXY", 0.001, "2 branches, the first at 1, 0", 1, 4, 2},
    {"K=0,0>1,0 Z=1.0005,0>1.0012,0 L=1.002,0>2,0", "KZL", 0.001, "object 90 is shorter than the tolerance", 1, 2, 0},
    {"K=0,0>1,0 Z=1,0>1.0004,0 L=1.0004,0>2,0", "KZL", 0.001, "a branch at 1, 0", 1, 2, 1},
    {"C=0,0>1,0>1,1>0,0", "C", 0.001, "they join as one curve (closed)", 1, 0, 0},
    {"K=0,0>1,0 *P=1,0 L=1,0>2,0", "KPL", 0.001, "they join as one curve (open)", 1, 2, 0},
    {"K=0,0>1,0 L=1.0011,0>2,0", "KL", 0.001, "2 separate chains", 2, 4, 0},
    {"K=0,0>1,0", "", 0.001, "nothing picked", 0, 0, 0},
};

TEST(connected_curves, the_preview_of_picks_is_as_the_table_says)
{
    for (const preview_case &c : preview_cases) {
        SCOPED_TRACE(std::string(c.objects) + " picked " + c.picks);
        lettered_part p = make_part(c.objects, c.tolerance);
        standin::end_index index(p.part, c.tolerance);
        std::vector<tag_t> picks;
        for (const char *l = c.picks; *l; ++l) picks.push_back(p.tags.at(*l));
        standin::chain_preview view =
            index.preview(picks, c.tolerance, [](const standin::part_object &o) { return o.kind != object_kind::point; });
        EXPECT_EQ(view.verdict, c.verdict);
        EXPECT_EQ(view.chains, c.chains);
        EXPECT_EQ(view.free_ends.size(), c.free_ends);
        EXPECT_EQ(view.branches.size(), c.branches);
    }
}

// The chain tolerance may be wider than the part's distance tolerance, which
// the host's join keeps to: a gap between the two makes the join refuse the
// picks, and the preview says so rather than promise one curve.
TEST(connected_curves, a_gap_wider_than_the_join_keeps_to_is_named_and_the_join_refuses_it)
{
    const struct {
        const char *objects, *picks, *verdict;
    } cases[] = {
        {"K=0,0>10,0 L=10.5,0>20,0", "KL",
         "a gap of 0.5 at 10, 0 is wider than the part's distance tolerance, which the join keeps to"},
        {"K=0,0>10,0 L=10.25,0>20,0 M=20.5,0>30,0", "LMK",
         "a gap of 0.5 at 20, 0 is wider than the part's distance tolerance, which the join keeps to"},
        {"K=0,0>10,0 L=10,0>20,0", "KL", "they join as one curve (open)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.objects) + " picked " + c.picks);
        lettered_part p = make_part(c.objects, 0.001);
        standin::end_index index(p.part, 0.6);
        std::vector<tag_t> picks;
        for (const char *l = c.picks; *l; ++l) picks.push_back(p.tags.at(*l));
        standin::chain_preview view = index.preview(picks, 0.6);
        EXPECT_EQ(view.verdict, c.verdict);
        EXPECT_EQ(view.chains, 1u);

        standin::host host(p.part);
        host.script().add_selection(picks);
        host.script().add_entry(0.6);
        host.script().add_selection(std::vector<tag_t>{});
        standin::scoped_host attach(host);
        int retcode = 0;
        ufusr(nullptr, &retcode, 0);
        EXPECT_EQ(host.joined().size(), view.joins_as_one ? 1u : 0u);
    }
}

// A random part of polylines and loops drawn on a unit grid, their joints
// moved by up to twice the tolerance (some touch, some do not), with branches,
// points and objects shorter than the tolerance among them.
standin::part random_part(std::mt19937 &rng, double tolerance)
{
    standin::part part;
    part.distance_tolerance = tolerance;
    std::uniform_int_distribution<int> coordinate(0, 12), steps(1, 8), die(0, 9);
    std::uniform_real_distribution<double> jitter(-tolerance, tolerance);
    tag_t tag = 1;
    auto add = [&](object_kind kind, std::vector<point3> points) {
        if (die(rng) < 5) std::reverse(points.begin(), points.end());
        part.add(test_support::make_object(tag++, kind, std::move(points)));
    };
    auto moved = [&](point3 p) {
        if (die(rng) < 3) p[0] += jitter(rng), p[1] += jitter(rng);
        return p;
    };
    const int polylines = 1 + die(rng);
    for (int k = 0; k < polylines; ++k) {
        point3 at{double(coordinate(rng)), double(coordinate(rng)), 0};
        const point3 start = at;
        const int n = steps(rng);
        const bool loop = die(rng) < 4 && n >= 3;
        for (int i = 0; i < n; ++i) {
            point3 next = at;
            next[die(rng) % 2] += die(rng) < 5 ? 1 : -1;
            if (loop && i == n - 1) next = start;
            if (die(rng) == 0) add(object_kind::line, {moved(at), moved({at[0] + tolerance / 2, at[1], 0})});
            if (die(rng) == 0) add(object_kind::point, {at});
            add(die(rng) < 2 ? object_kind::arc : object_kind::line, {moved(at), moved(next)});
            at = next;
        }
    }
    return part;
}

// Whatever the part, the chain of each object, handed to the command, joins
// as one curve at the tolerance, one point query a member; and the preview of
// any picks that says they join as one is right, as is one that says they are
// separate chains.
TEST(connected_curves, what_the_rule_returns_joins_as_one_curve_on_random_parts)
{
    const char *given = std::getenv("JOIN_CURVE_TEST_SEED");
    const unsigned seed = given ? unsigned(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    std::printf("connected curves: seed %u (JOIN_CURVE_TEST_SEED=%u repeats it)\n", seed, seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const standin::chain_filter curves = [](const standin::part_object &o) { return o.kind != object_kind::point; };
    for (int round = 0; round < 60; ++round) {
        const double tolerance = round % 2 ? 0.01 : 0.3;
        standin::part part = random_part(rng, tolerance);
        standin::end_index index(part, tolerance);
        for (const standin::part_object &object : part.objects()) {
            if (object.kind == object_kind::point) continue;
            standin::connected_chain chain = index.chain_of(object.tag, tolerance, curves);
            SCOPED_TRACE("round " + std::to_string(round) + ", chain of " + std::to_string(object.tag));
            standin::chain_preview view = index.preview(chain.members, tolerance, curves);
            EXPECT_TRUE(view.joins_as_one) << view.verdict;
            // A walk that stopped at a branch on both sides of one place made a loop all the same.
            EXPECT_TRUE(view.closed || !chain.closed) << view.verdict;

            standin::host host(part);
            join_chain_pick(host, object.tag);
            ASSERT_EQ(host.joined().size(), 1u) << "the join failed: " << host.messages().size();
            EXPECT_EQ(host.joined()[0].members.size(), chain.members.size());
            EXPECT_EQ(host.calls(standin::operation::UF_MODL_ask_curve_points), long(chain.members.size()));
        }
        // Random picks, in random order.
        std::vector<tag_t> tags;
        for (const standin::part_object &object : part.objects())
            if (object.kind != object_kind::point) tags.push_back(object.tag);
        for (int draw = 0; draw < 10 && !tags.empty(); ++draw) {
            std::shuffle(tags.begin(), tags.end(), rng);
            std::vector<tag_t> picks(tags.begin(), tags.begin() + 1 + rng() % std::min<std::size_t>(tags.size(), 6));
            standin::chain_preview view = index.preview(picks, tolerance, curves);
            if (!view.joins_as_one && view.chains < 2) continue;  // a branch or a short pick: no promise either way
            standin::host host(part);
            host.script().add_selection(picks);
            host.script().add_entry(standin::entry_answer{});
            standin::scoped_host attach(host);
            int retcode = 0;
            ufusr(nullptr, &retcode, 0);
            EXPECT_EQ(host.joined().size(), view.joins_as_one ? 1u : 0u) << view.verdict;
        }
    }
}

// The rule by its words, over every end of the part: what the index must
// answer, whatever its grid makes of the part's extent, cells and order.
struct every_end_rule {
    const standin::part &part;
    double tolerance;
    standin::chain_filter admits;

    bool usable(const standin::part_object &o) const
    {
        return standin::is_curve_or_edge(o.kind) && !o.points.empty() && (!admits || admits(o));
    }
    const standin::part_object &object(tag_t tag) const { return *part.find(tag); }
    point3 end(const standin::part_object &o, int e) const { return e ? o.points.back() : o.points.front(); }
    bool is_short(const standin::part_object &o) const { return standin::distance(end(o, 0), end(o, 1)) <= tolerance; }
    // The usable objects other than `self` with an end within the tolerance of
    // `p`, and which of their ends do, in part order.
    std::vector<std::pair<tag_t, unsigned>> touching(const point3 &p, tag_t self) const
    {
        std::vector<std::pair<tag_t, unsigned>> near;
        if (!(tolerance >= 0)) return near;
        for (const standin::part_object &o : part.objects()) {
            if (o.tag == self || !usable(o)) continue;
            unsigned ends = 0;
            for (int e = 0; e < 2; ++e)
                if (standin::distance(p, end(o, e)) <= tolerance) ends |= 1u << e;
            if (ends) near.push_back({o.tag, ends});
        }
        return near;
    }
    // The members one way from end `leave` of `start`; true when back at the start.
    bool walk(tag_t start, int leave, std::vector<tag_t> *taken) const
    {
        const int first_leave = leave;
        tag_t current = start;
        for (;;) {
            auto ahead = touching(end(object(current), leave), current);
            if (ahead.size() != 1) return false;
            const auto [next, ends] = ahead[0];
            if (ends == 3u) return false;
            const int arrive = ends == 1u ? 0 : 1;
            auto behind = touching(end(object(next), arrive), next);
            if (behind.size() != 1 || behind[0].first != current || behind[0].second != 1u << leave) return false;
            if (next == start) return arrive == 1 - first_leave;
            if (is_short(object(next))) return false;
            if (std::find(taken->begin(), taken->end(), next) != taken->end()) return false;
            taken->push_back(next);
            current = next;
            leave = 1 - arrive;
        }
    }
    std::vector<tag_t> chain(tag_t tag, bool *closed) const
    {
        *closed = false;
        const standin::part_object *o = part.find(tag);
        if (!o || !usable(*o)) return {tag};
        if (is_short(*o)) return *closed = true, std::vector<tag_t>{tag};
        std::vector<tag_t> forward, backward;
        *closed = walk(tag, 1, &forward);
        if (!*closed) walk(tag, 0, &backward);
        std::vector<tag_t> members(backward.rbegin(), backward.rend());
        members.push_back(tag);
        members.insert(members.end(), forward.begin(), forward.end());
        return members;
    }
};

// A part of several random clusters (random_part's), set far apart or on
// top of each other, with now and then an end that is not a number or
// infinite: the index's cells, their order and its grid's extent vary.
standin::part clustered_part(std::mt19937 &rng, double tolerance)
{
    standin::part part;
    part.distance_tolerance = tolerance;
    const double offsets[] = {0, 0, 7.5, 1e3, 1e6, -3e5, 1e12};
    const int clusters = 1 + int(rng() % 4);
    tag_t tag = 1;
    for (int c = 0; c < clusters; ++c) {
        const double dx = offsets[rng() % 7], dy = offsets[rng() % 6];
        standin::part cluster = random_part(rng, tolerance);
        for (const standin::part_object &o : cluster.objects()) {
            std::vector<point3> points = o.points.to_vector();
            for (point3 &p : points) p[0] += dx, p[1] += dy;
            if (rng() % 40 == 0) points.back()[rng() % 2] = rng() % 2 ? nan_value : std::numeric_limits<double>::infinity();
            part.add(test_support::make_object(tag++, o.kind, std::move(points)));
        }
    }
    // Tags out of part order as well.
    if (rng() % 2) part.add(test_support::make_object(tag + 1000, object_kind::line, {{0, 0, 0}, {1, 0, 0}}));
    return part;
}

// Every chain (members, order, closed), every object's neighbours and ends'
// neighbours, and the preview of random picks, as a scan of every end gives
// them: at the tolerance the index was built for, at wider ones (queries of
// several cells, and of so many that every end is scanned), and with a filter.
TEST(connected_curves, the_index_answers_as_a_scan_of_every_end_does)
{
    const char *given = std::getenv("JOIN_CURVE_TEST_SEED");
    const unsigned seed = given ? unsigned(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    std::printf("connected curves: seed %u (JOIN_CURVE_TEST_SEED=%u repeats it)\n", seed, seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 80; ++round) {
        const double built_for = round % 3 == 0 ? 0.01 : round % 3 == 1 ? 0.3 : 0.001;
        standin::part part = clustered_part(rng, built_for);
        standin::end_index index(part, built_for);
        ASSERT_EQ(index.objects(), part.objects().size());
        const bool odd_tags = rng() % 2;
        const standin::chain_filter some = [odd_tags](const standin::part_object &o) { return (o.tag % 2 == 1) == odd_tags || o.tag % 3 == 0; };
        for (double tolerance : {built_for, 2 * built_for, 1.5, 40.0}) {
            for (const standin::chain_filter &admits : {standin::chain_filter{}, some}) {
                SCOPED_TRACE("round " + std::to_string(round) + ", tolerance " + std::to_string(tolerance) +
                             (admits ? ", filtered" : ""));
                const every_end_rule rule{part, tolerance, admits};
                for (const standin::part_object &o : part.objects()) {
                    bool closed = false;
                    std::vector<tag_t> expected = rule.chain(o.tag, &closed);
                    standin::connected_chain chain = index.chain_of(o.tag, tolerance, admits);
                    EXPECT_EQ(chain.members, expected) << "chain of " << o.tag;
                    EXPECT_EQ(chain.closed, closed) << "chain of " << o.tag;
                    if (closed) {
                        EXPECT_EQ(chain.stopped, "");
                    }

                    const std::size_t id = index.id_of(o.tag);
                    ASSERT_EQ(id < index.objects(), standin::is_curve_or_edge(o.kind) && !o.points.empty());
                    if (id == index.objects()) continue;
                    EXPECT_EQ(index.tag_of(id), o.tag);
                    std::vector<tag_t> around;
                    for (int e = 0; e < 2; ++e) {
                        std::vector<tag_t> want, got;
                        for (const auto &[tag, ends] : rule.touching(rule.end(o, e), o.tag)) want.push_back(tag);
                        for (std::size_t other : index.at_end(id, e, tolerance, admits)) got.push_back(index.tag_of(other));
                        std::sort(got.begin(), got.end());
                        std::sort(want.begin(), want.end());
                        EXPECT_EQ(got, want) << "at end " << e << " of " << o.tag;
                        around.insert(around.end(), want.begin(), want.end());
                    }
                    std::sort(around.begin(), around.end());
                    around.erase(std::unique(around.begin(), around.end()), around.end());
                    std::vector<tag_t> got;
                    for (std::size_t other : index.neighbours(id, tolerance, admits)) got.push_back(index.tag_of(other));
                    std::sort(got.begin(), got.end());
                    EXPECT_EQ(got, around) << "neighbours of " << o.tag;
                }
                // Random picks, some twice, points and unknown tags among them: how many,
                // how many chains, the free ends and the short picks.
                for (int draw = 0; draw < 4; ++draw) {
                    std::vector<tag_t> picks;
                    for (std::size_t n = 1 + rng() % 8; picks.size() < n;)
                        picks.push_back(rng() % 20 == 0 ? tag_t(99999) : part.objects()[rng() % part.objects().size()].tag);
                    if (picks.size() > 2) picks.push_back(picks[1]);
                    std::vector<tag_t> taken;
                    for (tag_t t : picks)
                        if (part.find(t) && rule.usable(*part.find(t)) && std::find(taken.begin(), taken.end(), t) == taken.end())
                            taken.push_back(t);
                    std::map<tag_t, tag_t> group;
                    for (tag_t t : taken) group[t] = t;
                    std::function<tag_t(tag_t)> root = [&](tag_t t) { return group[t] == t ? t : root(group[t]); };
                    std::vector<point3> free_ends;
                    std::vector<tag_t> short_picks;
                    for (tag_t t : taken) {
                        const standin::part_object &o = rule.object(t);
                        if (rule.is_short(o) && taken.size() > 1) short_picks.push_back(t);
                        for (int e = 0; e < 2; ++e) {
                            bool touched = false;
                            for (const auto &[other, ends] : rule.touching(rule.end(o, e), t)) {
                                if (std::find(taken.begin(), taken.end(), other) == taken.end()) continue;
                                touched = true;
                                group[root(other)] = root(t);
                            }
                            if (!touched && !rule.is_short(o)) free_ends.push_back(rule.end(o, e));
                        }
                    }
                    std::size_t chains = 0;
                    for (tag_t t : taken) chains += root(t) == t;
                    standin::chain_preview view = index.preview(picks, tolerance, admits);
                    EXPECT_EQ(view.picks, taken.size());
                    EXPECT_EQ(view.chains, chains);
                    EXPECT_EQ(view.short_picks, short_picks);
                    ASSERT_EQ(view.free_ends.size(), free_ends.size());
                    for (std::size_t k = 0; k < free_ends.size(); ++k) {
                        if (std::isnan(free_ends[k][0]) || std::isnan(free_ends[k][1])) continue;
                        EXPECT_EQ(view.free_ends[k], free_ends[k]);
                    }
                }
            }
        }
    }
}

// A part large enough to be indexed on several threads: the same answers on
// one thread and on many, and the scan's on a sample of its objects.
TEST(connected_curves, an_index_built_on_threads_answers_as_one_built_on_one)
{
    const char *given = std::getenv("JOIN_CURVE_TEST_SEED");
    const unsigned seed = given ? unsigned(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    std::printf("connected curves: seed %u (JOIN_CURVE_TEST_SEED=%u repeats it)\n", seed, seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const double tolerance = 0.01;
    standin::part part;
    part.distance_tolerance = tolerance;
    tag_t tag = 1;
    for (int cluster = 0; part.objects().size() < 70000; ++cluster) {
        const double dx = (cluster % 60) * 20.0, dy = (cluster / 60) * 20.0;
        const standin::part cluster_part = random_part(rng, tolerance);
        for (const standin::part_object &o : cluster_part.objects()) {
            std::vector<point3> points = o.points.to_vector();
            for (point3 &p : points) p[0] += dx, p[1] += dy;
            part.add(test_support::make_object(tag++, o.kind, std::move(points)));
        }
    }
    standin::end_index one(part, tolerance, 1);
    for (unsigned threads : {3u, 8u, 0u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        standin::end_index many(part, tolerance, threads);
        std::size_t differ = 0;
        for (const standin::part_object &o : part.objects()) {
            standin::connected_chain a = one.chain_of(o.tag, tolerance), b = many.chain_of(o.tag, tolerance);
            differ += a.members != b.members || a.closed != b.closed || a.stopped != b.stopped;
            const std::size_t id = one.id_of(o.tag);
            if (id == one.objects()) continue;
            differ += one.neighbours(id, 3 * tolerance) != many.neighbours(id, 3 * tolerance);
        }
        EXPECT_EQ(differ, 0u);
    }
    const every_end_rule rule{part, tolerance, {}};
    for (int draw = 0; draw < 40; ++draw) {
        const standin::part_object &o = part.objects()[rng() % part.objects().size()];
        bool closed = false;
        EXPECT_EQ(one.chain_of(o.tag, tolerance).members, rule.chain(o.tag, &closed)) << "chain of " << o.tag;
    }
}

TEST(connected_curves, an_index_serves_its_part_until_the_part_grows_or_the_tolerance_outgrows_it)
{
    lettered_part p = make_part("K=0,0>1,0 L=1,0>2,0", 0.001);
    standin::end_index index(p.part, 0.001);
    EXPECT_TRUE(index.suits(p.part, 0.001));
    EXPECT_TRUE(index.suits(p.part, nan_value));
    EXPECT_FALSE(index.suits(p.part, 1e6));
    standin::part other = p.part;
    EXPECT_FALSE(index.suits(other, 0.001)) << "another part";
    p.part.add(test_support::make_line(100, {2, 0, 0}, {3, 0, 0}));
    EXPECT_FALSE(index.suits(p.part, 0.001));
    // A query too wide for the grid scans every end, and is still right.
    EXPECT_EQ(p.letters_of(index.chain_of(p.tags.at('K'), 1e6).members), "K") << "both of L's ends touch K's";
    EXPECT_EQ(index.chain_of(p.tags.at('K'), 0.001).members.size(), 2u) << "the added object is not in the index";
}

// The index of the part as it was, built once objects were added; and what
// answers once its ends are let go.
TEST(connected_curves, an_index_of_the_first_objects_is_the_part_before_and_lets_its_ends_go)
{
    lettered_part p = make_part("K=0,0>1,0 L=1,0>2,0 *P=5,5 M=2,0>2,1>3,1", 0.001);
    const standin::end_index before(p.part, 0.001);
    p.part.add(test_support::make_line(100, {0, 0, 0}, {-1, 0, 0}));  // K's chain a member longer, had it been there
    standin::end_index first(p.part, 0.001, 0, before.objects());
    ASSERT_EQ(first.objects(), before.objects());
    const std::vector<tag_t> chain = first.chain_of(p.tags.at('K'), 0.001).members;
    EXPECT_EQ(chain.size(), 3u);
    EXPECT_EQ(p.letters_of(chain), "KLM");
    EXPECT_EQ(first.id_of(100), first.objects()) << "the added object";
    EXPECT_FALSE(first.suits(p.part, 0.001));
    const std::size_t bytes = first.bytes();
    first.release_ends();
    EXPECT_TRUE(first.ends_released());
    EXPECT_FALSE(first.suits(p.part, 0.001));
    EXPECT_LT(first.bytes(), bytes);
    for (char letter : {'K', 'L', 'P', 'M'}) {
        SCOPED_TRACE(std::string(1, letter));
        const std::size_t id = before.id_of(p.tags.at(letter));
        EXPECT_EQ(first.id_of(p.tags.at(letter)), id);
        if (id == before.objects()) continue;  // the point: no ends
        EXPECT_EQ(first.tag_of(id), p.tags.at(letter));
        EXPECT_TRUE(first.has_ends(id));
    }
    EXPECT_FALSE(first.has_ends(2)) << "the point";
}

}  // namespace

namespace {

// What a page asks while the selection dialog is open: the chain under the
// pointer, and what the picks make, both among what the mask admits.
TEST(connected_curves, the_selection_dialog_offers_the_rule_over_what_its_mask_admits)
{
    struct asking : standin::user_interface {
        standin::connected_chain chain, of_point;
        standin::chain_preview view;
        double tolerance = 0;
        tag_t from = NULL_TAG, point = NULL_TAG;
        standin::selection_answer select(const standin::selection_request &request) override
        {
            tolerance = request.chain_tolerance;
            chain = request.chain_of(from, request.chain_tolerance);
            of_point = request.chain_of(point, request.chain_tolerance);
            view = request.preview(chain.members, request.chain_tolerance);
            return {};
        }
        standin::entry_answer enter_values(const standin::entry_request &) override { return {}; }
    } user;
    // A point where K and L meet is no branch: the mask does not admit it.
    lettered_part p = make_part("K=0,0>1,0 *P=1,0 L=1,0>2,0 M=2,0>3,0", 0.001);
    user.from = p.tags.at('L');
    user.point = p.tags.at('P');
    standin::host host(p.part);
    host.set_user_interface(&user);
    standin::scoped_host attach(host);
    int retcode = 0;
    ufusr(nullptr, &retcode, 0);
    EXPECT_EQ(user.tolerance, 0.001);
    std::string got = p.letters_of(user.chain.members);
    EXPECT_TRUE(got == "KLM" || got == "MLK") << got;
    EXPECT_EQ(p.letters_of(user.of_point.members), "P") << "alone, for the dialog to refuse";
    EXPECT_EQ(user.view.verdict, "they join as one curve (open)");
    EXPECT_EQ(user.view.free_ends.size(), 2u);
}

// The twelve edges of a 10 by 10 by 10 box, solid body 1, as a solid model's
// reader gives them; tags 1 to 4 the top face's loop, 5 to 8 the bottom's,
// 9 to 12 the sides'. Every corner is where three edges meet.
standin::part box_part(int body)
{
    standin::part part;
    part.distance_tolerance = 0.001;
    const point3 top[4] = {{0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
    const point3 bottom[4] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    auto edge = [&](tag_t tag, point3 a, point3 b) {
        standin::part_object object = test_support::make_object(tag, object_kind::edge, {a, b});
        object.body = body;
        part.add(std::move(object));
    };
    for (int k = 0; k < 4; ++k) {
        edge(static_cast<tag_t>(1 + k), top[k], top[(k + 1) % 4]);
        edge(static_cast<tag_t>(5 + k), bottom[k], bottom[(k + 1) % 4]);
        edge(static_cast<tag_t>(9 + k), bottom[k], top[k]);
    }
    return part;
}

TEST(connected_curves, a_chain_of_edges_says_it_stops_at_a_corner_of_the_solid)
{
    standin::part box = box_part(1);
    standin::end_index index(box, 0.001);
    standin::connected_chain chain = index.chain_of(1, 0.001);
    EXPECT_EQ(chain.members, std::vector<tag_t>{1}) << "every corner of a solid is a branch";
    EXPECT_EQ(chain.stopped,
              "the chain stops at a corner of body 1 at 0, 0, 10, where 3 edges meet (every corner of a solid is a "
              "branch) and at a corner of body 1 at 10, 0, 10, where 3 edges meet (every corner of a solid is a "
              "branch)");

    // The top face's loop picked alone joins; with a side edge at a corner, the preview names the corner.
    EXPECT_EQ(index.preview({1, 2, 3, 4}, 0.001).verdict, "they join as one curve (closed)");
    standin::chain_preview with_side = index.preview({1, 2, 3, 4, 9}, 0.001);
    EXPECT_EQ(with_side.verdict, "a corner of body 1 at 0, 0, 10: every corner of a solid is a branch");
    EXPECT_EQ(with_side.branch_bodies, std::vector<int>{1});
    EXPECT_EQ(index.preview({1, 2, 3, 4, 9, 10}, 0.001).verdict,
              "2 branches, the first at 0, 0, 10, each a corner of a solid: every corner of a solid is a branch");

    // Edges read without a body, and curves, meet at a branch like any other.
    standin::part bodiless = box_part(0);
    standin::end_index plain(bodiless, 0.001);
    EXPECT_EQ(plain.preview({1, 2, 3, 4, 9}, 0.001).verdict, "a branch at 0, 0");
    EXPECT_EQ(plain.chain_of(1, 0.001).stopped,
              "the chain stops at a branch at 0, 0, where 3 objects meet and at a branch at 10, 0, where 3 objects meet");

    // A walk that ends at a free end, and before a short object, says so.
    lettered_part open = make_part("A=0,0>1,0 B=1,0>2,0 S=2,0>2.0005,0", 0.001);
    standin::end_index letters(open.part, 0.001);
    EXPECT_EQ(letters.chain_of(open.tags.at('A'), 0.001).stopped,
              "the chain stops at a free end at 0, 0 and before object " + std::to_string(open.tags.at('S')) +
                  ", shorter than the tolerance");
}

}  // namespace
