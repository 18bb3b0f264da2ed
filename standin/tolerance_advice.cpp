// The command's ordering replayed over a grid of the picks' ends, and what it tells the user.
#include "tolerance_advice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <utility>

namespace standin {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// A query that would look at more cells than this scans the picks in order instead.
constexpr double most_cells_a_query = 1024;
// Ambiguous ends named one by one; the rest are counted.
constexpr std::size_t ends_named = 3;

bool finite(const point3 &p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// The ends the command's point query gives: NaN for an object it gets no point of.
struct pick_ends {
    point3 end[2]{{nan, nan, nan}, {nan, nan, nan}};
    tag_t tag = NULL_TAG;
};

std::vector<pick_ends> ends_of(const part &model, const std::vector<tag_t> &picks)
{
    std::vector<pick_ends> out(picks.size());
    for (std::size_t i = 0; i < picks.size(); ++i) {
        out[i].tag = picks[i];
        const point3 *points = nullptr;
        std::size_t n = 0;
        if (model.curve_points(picks[i], &points, &n) == curve_lookup::found && n > 0) {
            out[i].end[0] = points[0];
            out[i].end[1] = points[n - 1];
        }
    }
    return out;
}

// The command's test: false whenever the distance or the tolerance is NaN.
bool connects(const point3 &a, const point3 &b, double tolerance) { return distance(a, b) <= tolerance; }

// The picks' finite ends in square cells, hashed, by x and y; each entry 2 * pick + end.
// The cells are one flat table of open addressing, and their entries one array,
// each cell's together and in ascending order: a build of a few hundred picks,
// which the tolerance dialog makes each pass, then costs a few allocations,
// not one or two for each cell.
class end_grid {
public:
    end_grid(const std::vector<pick_ends> &ends, double cell_at_least)
    {
        std::vector<double> lengths;
        const std::size_t every = std::max<std::size_t>(1, ends.size() / 1024);
        for (std::size_t i = 0; i < ends.size(); i += every) {
            double length = distance(ends[i].end[0], ends[i].end[1]);
            if (length > 0 && std::isfinite(length)) lengths.push_back(length);
        }
        std::size_t finite_ends = 0;
        for (const pick_ends &p : ends)
            for (const point3 &e : p.end)
                if (finite(e)) {
                    lo_[0] = std::min(lo_[0], e[0]), hi_[0] = std::max(hi_[0], e[0]);
                    lo_[1] = std::min(lo_[1], e[1]), hi_[1] = std::max(hi_[1], e[1]);
                    ++finite_ends;
                }
        double typical = 0;
        if (!lengths.empty()) {
            std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
            typical = lengths[lengths.size() / 2];
        }
        const double extent = std::max(hi_[0] - lo_[0], hi_[1] - lo_[1]);
        cell_ = std::max(typical, std::isfinite(cell_at_least) ? cell_at_least : 0.0);
        // Coordinates of at most about 2^20 cells a side, whatever the drawing.
        if (extent > 0 && std::isfinite(extent)) cell_ = std::max(cell_, extent / double(1 << 20));
        if (!(cell_ > 0) || !std::isfinite(cell_)) cell_ = 1;
        for (int a = 0; a < 2; ++a) lo_cell_[a] = coordinate(lo_[a]), hi_cell_[a] = coordinate(hi_[a]);
        if (finite_ends == 0) return;

        // At most half the slots taken, so that a probe ends soon.
        std::size_t slots = 8;
        while (slots < 2 * finite_ends) slots *= 2;
        cells_.assign(slots, grid_cell{});
        mask_ = slots - 1;
        // Each finite end's slot, in entry order; then each cell's entries counted and laid out.
        std::vector<std::uint32_t> slot_of;
        slot_of.reserve(finite_ends);
        quotients_.resize(4 * ends.size());
        for (std::size_t i = 0; i < ends.size(); ++i)
            for (int e = 0; e < 2; ++e)
                if (finite(ends[i].end[e])) {
                    // The end's place in cells, kept for the queries about it.
                    double *q = &quotients_[4 * i + 2 * e];
                    q[0] = ends[i].end[e][0] / cell_, q[1] = ends[i].end[e][1] / cell_;
                    const std::uint64_t k = key(cell_of(q[0]), cell_of(q[1]));
                    std::size_t s = slot(k);
                    cells_[s].key = k;
                    ++cells_[s].count;
                    slot_of.push_back(static_cast<std::uint32_t>(s));
                }
        std::uint32_t placed = 0;
        for (grid_cell &c : cells_) {
            placed += c.count;
            c.first = placed;  // one past its last entry; the entries below count it down
        }
        entries_.resize(finite_ends);
        // Backwards, so that each cell's entries come out in ascending order.
        std::size_t at = finite_ends;
        for (std::size_t i = ends.size(); i-- > 0;)
            for (int e = 2; e-- > 0;)
                if (finite(ends[i].end[e])) entries_[--cells_[slot_of[--at]].first] = static_cast<std::uint32_t>(2 * i + e);
    }

    double cell() const { return cell_; }
    // The largest distance of two finite ends, at most.
    double diagonal() const { return std::hypot(hi_[0] - lo_[0], hi_[1] - lo_[1]); }
    bool empty() const { return entries_.empty(); }

    // Whether a query of `tolerance` about a point looks at few enough cells.
    bool serves(double tolerance) const
    {
        const double side = 2 * tolerance / cell_ + 2;
        return std::isfinite(tolerance) && side * side <= most_cells_a_query;
    }
    // Calls visit(code) for each end in the cells within `reach` of `p` (x and y).
    template <class Visit> void around(const point3 &p, double reach, Visit &&visit) const
    {
        const std::int64_t x0 = coordinate(p[0] - reach), x1 = coordinate(p[0] + reach);
        const std::int64_t y0 = coordinate(p[1] - reach), y1 = coordinate(p[1] + reach);
        for (std::int64_t x = x0; x <= x1; ++x)
            for (std::int64_t y = y0; y <= y1; ++y) ring_cell(x, y, visit);
    }
    // A point's cell, and the cells that may hold a point within `tolerance`
    // of it. Those left out hold no end that the distance of two points
    // (part.h) puts within the tolerance: such an end is no further from the
    // point in x or in y than the tolerance and that distance's rounding, and
    // the bounds below are wider than that by more than the rounding of the
    // quotients that place the end and the point in their cells.
    struct ring_query {
        std::int64_t cx, cy;
        std::int64_t x0, x1, y0, y1;
    };
    // The reach of queries at `tolerance`, in cells.
    double reach_of(double tolerance) const { return (tolerance * (1 + 1e-6) + 1e-150) / cell_; }
    // The query about end `code` (2 * pick + end, a finite end) of the reach of reach_of(tolerance).
    ring_query query(std::uint32_t code, double reach) const
    {
        const double qx = quotients_[2 * std::size_t(code)], qy = quotients_[2 * std::size_t(code) + 1];
        ring_query q{cell_of(qx), cell_of(qy), std::numeric_limits<std::int64_t>::min(),
                     std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
                     std::numeric_limits<std::int64_t>::max()};
        if (std::isfinite(reach)) {
            const double mx = (std::fabs(qx) + reach + 1) * 1e-14, my = (std::fabs(qy) + reach + 1) * 1e-14;
            q.x0 = cell_of(qx - reach - mx), q.x1 = cell_of(qx + reach + mx);
            q.y0 = cell_of(qy - reach - my), q.y1 = cell_of(qy + reach + my);
        }
        return q;
    }
    // The cells of ring r (Chebyshev) about the query's cell that it reaches,
    // in the ring's order; false when the ring lies past every end.
    template <class Visit> bool ring(const ring_query &q, std::int64_t r, Visit &&visit) const
    {
        const std::int64_t cx = q.cx, cy = q.cy;
        if (cx - r < lo_cell_[0] && cx + r > hi_cell_[0] && cy - r < lo_cell_[1] && cy + r > hi_cell_[1])
            return false;
        if (r == 0) {
            ring_cell(cx, cy, visit);
            return true;
        }
        const std::int64_t x0 = std::max(cx - r, q.x0), x1 = std::min(cx + r, q.x1);
        const std::int64_t y0 = std::max(cy - r, q.y0), y1 = std::min(cy + r, q.y1);
        if (x0 > x1 || y0 > y1) return true;
        for (std::int64_t x = cx - r; x <= cx + r; ++x) {
            if (x < x0 || x > x1) continue;
            if (cy - r >= y0) ring_cell(x, cy - r, visit);
            if (cy + r <= y1) ring_cell(x, cy + r, visit);
        }
        for (std::int64_t y = cy - r + 1; y <= cy + r - 1; ++y) {
            if (y < y0 || y > y1) continue;
            if (cx - r >= x0) ring_cell(cx - r, y, visit);
            if (cx + r <= x1) ring_cell(cx + r, y, visit);
        }
        return true;
    }

private:
    struct grid_cell {
        std::uint64_t key = 0;
        std::uint32_t first = 0;  // its entries: entries_[first .. first + count - 1]
        std::uint32_t count = 0;  // 0: an empty slot
    };

    // The slot of cell `k`, or the empty slot where it would go.
    std::size_t slot(std::uint64_t k) const
    {
        std::size_t s = static_cast<std::size_t>((k * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
        while (cells_[s].count != 0 && cells_[s].key != k) s = (s + 1) & mask_;
        return s;
    }
    template <class Visit> void ring_cell(std::int64_t x, std::int64_t y, Visit &visit) const
    {
        if (cells_.empty()) return;
        const grid_cell &c = cells_[slot(key(x, y))];
        for (std::uint32_t i = c.first, last = c.first + c.count; i < last; ++i) visit(entries_[i]);
    }
    std::int64_t coordinate(double v) const { return cell_of(v / cell_); }
    // floor(q), held to 2^30 either way (NaN below); by a conversion, which
    // costs less than a floor without the processor's rounding instruction.
    static std::int64_t cell_of(double q)
    {
        const double limit = double(std::int64_t(1) << 30);
        if (!(q > -limit)) return -(std::int64_t(1) << 30);
        if (!(q < limit)) return std::int64_t(1) << 30;
        const auto whole = static_cast<std::int64_t>(q);  // toward zero
        return whole - (static_cast<double>(whole) > q ? 1 : 0);
    }
    static std::uint64_t key(std::int64_t x, std::int64_t y) { return std::uint64_t(x) << 32 ^ std::uint32_t(y); }

    double lo_[2]{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    double hi_[2]{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    double cell_ = 1;
    std::int64_t lo_cell_[2]{}, hi_cell_[2]{};  // the cells of lo_ and hi_
    std::vector<grid_cell> cells_;  // a power of two of slots, or none
    std::size_t mask_ = 0;
    std::vector<std::uint32_t> entries_;
    std::vector<double> quotients_;  // x and y of each finite end over the cell's size, by entry
};

// The ordering, step by step, over ends fetched once (the command fetches a
// candidate's again on each visit, and gets the same points).
ordering_replay replay(const std::vector<pick_ends> &ends, double tolerance)
{
    ordering_replay out;
    const std::size_t n = ends.size();
    if (n == 0) return out;
    out.front = ends[0].end[0];
    out.back = ends[0].end[1];
    std::size_t front_owner = 0, back_owner = 0;
    std::vector<std::size_t> chain_front, chain_back{0};  // the chain: chain_front reversed, then chain_back
    out.placed = 1;

    // The unplaced picks in the order the command's scan meets them.
    std::vector<std::size_t> key(n);
    std::set<std::pair<std::size_t, std::size_t>> unplaced;
    for (std::size_t i = 1; i < n; ++i) {
        key[i] = i;
        unplaced.insert(unplaced.end(), {i, i});
    }
    std::vector<bool> placed(n, false);
    placed[0] = true;

    // Within the tolerance of nothing: the array stays as it is.
    const bool reaches = tolerance >= 0;
    std::optional<end_grid> grid;
    if (reaches && n > 1) grid.emplace(ends, std::isfinite(tolerance) ? 2 * tolerance : 0.0);
    // Where every finite end lies within the tolerance of every other, the
    // first pick in scan order matches at once: scanning is the quicker.
    const bool scan = reaches && n > 1 && (!grid->serves(tolerance) || tolerance >= grid->diagonal());

    auto first_test = [&](std::size_t i, int *test) {
        const point3 &first = ends[i].end[0], &last = ends[i].end[1];
        if (connects(first, out.front, tolerance)) *test = 1;
        else if (connects(first, out.back, tolerance)) *test = 2;
        else if (connects(last, out.front, tolerance)) *test = 3;
        else if (connects(last, out.back, tolerance)) *test = 4;
        else return false;
        return true;
    };

    while (reaches && !unplaced.empty()) {
        std::size_t best = n;
        int test = 0;
        if (scan) {
            for (const auto &[k, i] : unplaced) {
                if (first_test(i, &test)) {
                    best = i;
                    break;
                }
            }
        } else {
            for (const point3 *free_end : {&out.front, &out.back}) {
                if (!finite(*free_end)) continue;
                grid->around(*free_end, tolerance, [&](std::uint32_t code) {
                    std::size_t i = code >> 1;
                    if (placed[i] || (best < n && key[i] >= key[best])) return;
                    if (connects(ends[i].end[code & 1], *free_end, tolerance)) best = i;
                });
            }
            if (best < n) first_test(best, &test);
        }
        if (best == n) break;

        ordering_step step;
        step.pick = best;
        step.test = test;
        const bool at_front = test == 1 || test == 3;
        const int met_end = test <= 2 ? 0 : 1;
        step.against = at_front ? front_owner : back_owner;
        step.free_end = at_front ? out.front : out.back;
        step.met = ends[best].end[met_end];
        step.distance = distance(step.met, step.free_end);
        out.steps.push_back(step);

        const std::size_t first_unplaced = unplaced.begin()->second;
        unplaced.erase({key[best], best});
        if (at_front) {
            out.front = ends[best].end[1 - met_end];
            front_owner = best;
            chain_front.push_back(best);
        } else {
            out.back = ends[best].end[1 - met_end];
            back_owner = best;
            chain_back.push_back(best);
            // The first unplaced pick takes the candidate's place in the array.
            if (first_unplaced != best) {
                unplaced.erase({key[first_unplaced], first_unplaced});
                key[first_unplaced] = key[best];
                unplaced.insert({key[first_unplaced], first_unplaced});
            }
        }
        placed[best] = true;
        ++out.placed;
    }

    for (auto it = chain_front.rbegin(); it != chain_front.rend(); ++it) out.order_index.push_back(*it);
    out.order_index.insert(out.order_index.end(), chain_back.begin(), chain_back.end());
    for (const auto &[k, i] : unplaced) out.order_index.push_back(i);
    for (std::size_t i : out.order_index) out.order.push_back(ends[i].tag);
    return out;
}

// The first member the join cannot continue to; `exits`, when given, gets
// whether the member before it could be left by its last, first point.
std::size_t break_of(const std::vector<pick_ends> &members, double tol, bool exits[2] = nullptr)
{
    if (members.empty()) return 0;
    bool can[2] = {true, true};  // member i run forwards, backwards, meets every one before it
    for (std::size_t i = 1; i < members.size(); ++i) {
        bool next[2];
        for (int d = 0; d < 2; ++d) {
            const point3 &start = members[i].end[d];
            next[d] = (can[0] && distance(members[i - 1].end[1], start) <= tol) ||
                      (can[1] && distance(members[i - 1].end[0], start) <= tol);
        }
        if (!next[0] && !next[1]) {
            if (exits) exits[0] = can[0], exits[1] = can[1];
            return i;
        }
        can[0] = next[0], can[1] = next[1];
    }
    return members.size();
}

// ---- Words ------------------------------------------------------------------------

// `value` to `figures` significant figures, without an exponent where one is
// not needed: a drawing's coordinates read as coordinates (12345.7, not 1.235e+04).
std::string figures_text(double value, int figures)
{
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (std::fabs(value) < 1e-12) value = 0;
    char text[64];
    const double size = std::fabs(value);
    if (value != 0 && (size < 1e-6 || size >= 1e15)) {
        std::snprintf(text, sizeof text, "%.*g", figures, value);
        return text;
    }
    const int before = value == 0 ? 1 : static_cast<int>(std::floor(std::log10(size))) + 1;
    const int decimals = std::clamp(figures - before, 0, 12);
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string out = text;
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0') out.pop_back();
        if (out.back() == '.') out.pop_back();
    }
    return out == "-0" ? "0" : out;
}

// A distance as a person reads it: four figures.
std::string number(double value) { return figures_text(value, 4); }

// `value` to four figures, rounded down: "below" it stays true.
std::string number_below(double value)
{
    if (!(value > 0) || !std::isfinite(value)) return number(value);
    const double scale = std::pow(10.0, std::floor(std::log10(value)) - 3);
    return number(std::floor(value / scale) * scale);
}

std::string point_text(const point3 &p)
{
    std::string text = "(" + figures_text(p[0], 7) + ", " + figures_text(p[1], 7);
    if (p[2] != 0) text += ", " + figures_text(p[2], 7);
    return text + ")";
}

std::string tag_text(tag_t tag) { return std::to_string(tag); }

std::string end_name(int end) { return end == 0 ? "first point" : "last point"; }

std::string tags_text(const std::vector<tag_t> &tags, std::size_t most = 5)
{
    std::string text;
    for (std::size_t i = 0; i < tags.size() && i < most; ++i) {
        if (i) text += i + 1 == tags.size() ? " and " : ", ";
        text += tag_text(tags[i]);
    }
    if (tags.size() > most) text += " and " + std::to_string(tags.size() - most) + " more";
    return text;
}

const char *const how_it_orders =
    "it grows one chain from the first pick and takes the first end within the tolerance, in its fixed order "
    "of tests (the picks as picked, a pick's first point before its last, the chain's front before its back)";

double nearest_pair(const pick_ends &a, const pick_ends &b, point3 *from, point3 *to)
{
    double gap = std::numeric_limits<double>::infinity();
    for (const point3 &p : a.end)
        for (const point3 &q : b.end)
            if (distance(p, q) < gap || !std::isfinite(gap)) gap = distance(p, q), *from = p, *to = q;
    return gap;
}

// Why the join of the replayed order stops at member `at`: what the ordering met there.
join_failure break_words(const std::vector<pick_ends> &ends, const ordering_replay &r, std::size_t at,
                         double tolerance, double part_tolerance)
{
    join_failure out;
    out.member = at;
    const std::size_t a = r.order_index[at - 1], b = r.order_index[at];
    const tag_t ta = ends[a].tag, tb = ends[b].tag;
    std::string joins = "the join, which keeps to the part's distance tolerance (" + number(part_tolerance) + "), ";
    std::string wider = "a gap wider than the part's distance tolerance (" + number(part_tolerance) +
                        "), which the join keeps to";
    if (at < r.placed) {
        for (const ordering_step &s : r.steps) {
            if (!((s.pick == a && s.against == b) || (s.pick == b && s.against == a))) continue;
            const tag_t moved = ends[s.pick].tag, owner = ends[s.against].tag;
            const int met = s.test <= 2 ? 0 : 1;
            out.from = s.free_end;
            out.to = s.met;
            out.gap = s.distance;
            out.words = "the ordering put " + tag_text(moved) + " next to " + tag_text(owner) + ": at " +
                        number(tolerance) + ", its " + end_name(met) + " " + point_text(s.met) + " is " +
                        number(s.distance) + " from " + tag_text(owner) + "'s free end " + point_text(s.free_end) +
                        ", within the tolerance, and it came first in the order tested; " + joins +
                        "does not close a gap of " + number(s.distance);
            // Which pick would have closed it: another end at that free end.
            double nearest = std::numeric_limits<double>::infinity();
            std::size_t other = ends.size();
            for (std::size_t k = 0; k < ends.size(); ++k) {
                if (k == s.pick || k == s.against) continue;
                for (const point3 &e : ends[k].end) {
                    double d = distance(e, s.free_end);
                    if (d <= tolerance && d < nearest) nearest = d, other = k;
                }
            }
            out.summary = "the ordering put " + tag_text(moved) + " next to " + tag_text(owner) + ", their ends " +
                          number(s.distance) + " apart";
            if (other < ends.size() && nearest < s.distance) {
                out.words += " (" + tag_text(ends[other].tag) + "'s end, " + number(nearest) +
                             " from it, is nearer; below " + number_below(s.distance) + " the ordering would not take " +
                             tag_text(moved) + " there)";
                out.summary += " (" + tag_text(ends[other].tag) + "'s is nearer)";
            }
            out.summary += ", a gap the join does not close";
            return out;
        }
        out.gap = nearest_pair(ends[a], ends[b], &out.from, &out.to);
        out.words = joins + "finds no way round of " + tag_text(ta) + " and " + tag_text(tb) +
                    " that meets, the nearest ends " + number(out.gap) + " apart";
        out.summary = tag_text(ta) + " and " + tag_text(tb) + " do not meet, the nearest ends " + number(out.gap) +
                      " apart";
        return out;
    }
    std::string text;
    if (r.placed == 1 && !(tolerance >= 0))
        text = "the ordering connected nothing, and the join took the picks as picked: ";
    else
        text = "the ordering's chain ends after " + std::to_string(r.placed) + " of " + std::to_string(ends.size()) +
               " picks, no other end within " + number(tolerance) + " of its free ends " + point_text(r.front) +
               " and " + point_text(r.back) + "; ";
    if (at == r.placed && !(r.placed == 1 && !(tolerance >= 0))) {
        pick_ends chain_ends;
        chain_ends.end[0] = r.front;
        chain_ends.end[1] = r.back;
        out.gap = nearest_pair(chain_ends, ends[b], &out.from, &out.to);
        out.words = text + tag_text(tb) + ", which follows it, is " + number(out.gap) + " from the nearer free end, " +
                    wider;
        out.summary = "the ordering's chain ended after " + std::to_string(r.placed) + " of " +
                      std::to_string(ends.size()) + " picks; " + tag_text(tb) + " is " + number(out.gap) + " from it";
        return out;
    }
    out.gap = nearest_pair(ends[a], ends[b], &out.from, &out.to);
    out.words = text + tag_text(tb) + " does not meet " + tag_text(ta) + " before it: their nearest ends are " +
                number(out.gap) + " apart, " + wider;
    out.summary = (r.placed == 1 && !(tolerance >= 0) ? "the ordering connected nothing; " : "") + tag_text(tb) +
                  " does not meet " + tag_text(ta) + " before it, the nearest ends " + number(out.gap) + " apart";
    return out;
}

// What the command will do with `ends` at `tolerance`, in a sentence.
std::string outcome_words(const std::vector<pick_ends> &ends, double tolerance, double part_tolerance,
                          bool with_rules = true)
{
    const std::string will = "what the command will do: " + (with_rules ? std::string(how_it_orders) + "; " : "");
    ordering_replay r = replay(ends, tolerance);
    std::vector<pick_ends> members;
    for (std::size_t i : r.order_index) members.push_back(ends[i]);
    const std::size_t at = break_of(members, part_tolerance);
    if (at == members.size()) return will + "here the join makes one curve of them";
    return will + "here the join will fail (the curves do not connect end to end): " +
           break_words(ends, r, at, tolerance, part_tolerance).words;
}

// The two nearest ends of other picks to end `e` of pick `i`, within `tolerance`.
struct near_ends {
    double d[2]{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    std::size_t pick[2]{0, 0};
    point3 at[2]{};
    std::size_t found = 0;  // other picks found: 0, 1 or 2
};

// `reach` is grid.reach_of(tolerance).
near_ends nearest_two(const end_grid &grid, const std::vector<pick_ends> &ends, std::size_t i, int e,
                      double tolerance, double reach)
{
    near_ends out;
    const point3 &p = ends[i].end[e];
    auto visit = [&](std::uint32_t code) {
        std::size_t j = code >> 1;
        if (j == i) return;
        double d = distance(p, ends[j].end[code & 1]);
        if (!(d <= tolerance)) return;
        ++out.found;
        const point3 &q = ends[j].end[code & 1];
        // The nearest end of each of the two nearest other picks.
        if (out.found > 0 && j == out.pick[0]) {
            if (d < out.d[0]) out.d[0] = d, out.at[0] = q;
        } else if (out.found > 1 && j == out.pick[1]) {
            if (d < out.d[1]) out.d[1] = d, out.at[1] = q;
            if (out.d[1] < out.d[0]) {
                std::swap(out.d[0], out.d[1]), std::swap(out.pick[0], out.pick[1]), std::swap(out.at[0], out.at[1]);
            }
        } else if (d < out.d[0]) {
            out.d[1] = out.d[0], out.pick[1] = out.pick[0], out.at[1] = out.at[0];
            out.d[0] = d, out.pick[0] = j, out.at[0] = q;
            out.found = std::min<std::size_t>(out.found + 1, 2);
        } else if (d < out.d[1]) {
            out.d[1] = d, out.pick[1] = j, out.at[1] = q;
            out.found = 2;
        }
    };
    // Rings outward until two are found nearer than the ring reaches, or it passes the tolerance.
    const end_grid::ring_query query = grid.query(static_cast<std::uint32_t>(2 * i + e), reach);
    for (std::int64_t r = 0;; ++r) {
        if (!grid.ring(query, r, visit)) break;
        const double reached = double(r) * grid.cell();
        if (reached > tolerance) break;
        if (out.found >= 2 && out.d[1] <= reached) break;
    }
    return out;
}

// Whether an end reaches ends of two or more other picks, as nearest_two()
// finds them: whatever their order, its second nearest is then within the
// tolerance. Found over the finite ends sorted by x, then y: an end is
// compared with those after it until their x differ by more than the
// tolerance, and among those of its own x until their y do, those of other
// x whose y differ by more passed over, since no distance of two points
// (part.h) is then within it (that distance is never below the difference
// in x or y it starts from, the margin holding its rounding once that
// difference's square is a normal number). The tolerance dialog asks this
// each pass, and nearly always the answer is no: a radix sort of a pass's
// ends by x (an x's few ends then by y) costs less than the grid that names the ends that do reach two, or
// than a sort by comparisons, whose every other comparison the processor
// guesses wrong. More than `most_compared` ends looked at (ends strung out
// near one x) give up: no_answer.
enum class reach_answer { no, yes, no_answer };

// A coordinate's bits, in the order of the coordinate (-0 as 0).
std::uint64_t ordered_bits(double v)
{
    v += 0.0;
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits >> 63 ? ~bits : bits | (std::uint64_t(1) << 63);
}

reach_answer reaches_two(const std::vector<pick_ends> &ends, double tolerance, std::size_t most_compared)
{
    if (std::isnan(tolerance) || tolerance < 0) return reach_answer::no;  // no distance is within it
    constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    // A short chain's few ends (a pass's, nearly always) are compared pair by
    // pair, on the stack: fewer steps than a sort of them, and no allocation.
    // As in the sweep below, ends further apart in x or y than the window
    // (the tolerance and a little more than a rounding) are not measured.
    constexpr std::size_t compared_pairwise = 16;
    if (ends.size() <= compared_pairwise) {
        const double window = tolerance * (1 + 1e-9) + 1e-150;
        const point3 *point[2 * compared_pairwise];
        std::uint32_t pick[2 * compared_pairwise];
        std::uint32_t first_reached[2 * compared_pairwise];  // the other pick each end was found to reach first
        std::size_t count = 0;
        for (std::size_t i = 0; i < ends.size(); ++i)
            for (int e = 0; e < 2; ++e)
                if (finite(ends[i].end[e])) {
                    point[count] = &ends[i].end[e];
                    pick[count] = static_cast<std::uint32_t>(i);
                    first_reached[count] = none;
                    ++count;
                }
        auto reaches_another = [&](std::size_t k, std::uint32_t other) {
            std::uint32_t &first = first_reached[k];
            if (first == none) first = other;
            return first != other;
        };
        for (std::size_t k = 0; k < count; ++k) {
            const point3 &p = *point[k];
            for (std::size_t m = k + 1; m < count; ++m) {
                const point3 &q = *point[m];
                if (std::fabs(q[0] - p[0]) > window || std::fabs(q[1] - p[1]) > window) continue;
                if (pick[k] == pick[m] || !connects(p, q, tolerance)) continue;
                if (reaches_another(k, pick[m]) || reaches_another(m, pick[k])) return reach_answer::yes;
            }
        }
        return reach_answer::no;
    }
    struct end_at {
        std::uint64_t x, y;    // the end's coordinates' ordered_bits
        std::uint32_t code;    // 2 * pick + end
        std::uint32_t run_end; // one past the last end of its x, once sorted
    };
    std::vector<end_at> by_x, spare;
    by_x.reserve(2 * ends.size());
    for (std::size_t i = 0; i < ends.size(); ++i)
        for (int e = 0; e < 2; ++e)
            if (finite(ends[i].end[e]))
                by_x.push_back({ordered_bits(ends[i].end[e][0]), ordered_bits(ends[i].end[e][1]),
                                static_cast<std::uint32_t>(2 * i + e), 0});
    // By the bytes of x from the lowest, each a stable counting sort; a byte
    // that all share (a drawing's coordinates share their highest, and often
    // their lowest) is passed over. Then each run of one x by y: nearly all
    // are one end, or the two that meet at a corner.
    // A few ends (a short chain's) are sorted by comparisons: the counting
    // sorts' tables cost more than they do.
    constexpr std::size_t sorted_by_comparisons = 64;
    auto byte = [](const end_at &a, int d) { return (a.x >> (8 * d)) & 255; };
    if (by_x.size() <= sorted_by_comparisons) {
        std::sort(by_x.begin(), by_x.end(), [](const end_at &a, const end_at &b) {
            return a.x < b.x || (a.x == b.x && (a.y < b.y || (a.y == b.y && a.code < b.code)));
        });
    } else {
        std::uint32_t counts[8][256] = {};
        for (const end_at &a : by_x)
            for (int d = 0; d < 8; ++d) ++counts[d][byte(a, d)];
        spare.resize(by_x.size());
        for (int d = 0; d < 8; ++d) {
            std::uint32_t *count = counts[d];
            if (count[byte(by_x[0], d)] == by_x.size()) continue;
            std::uint32_t at = 0;
            for (int v = 0; v < 256; ++v) at += std::exchange(count[v], at);
            for (const end_at &a : by_x) spare[count[byte(a, d)]++] = a;
            by_x.swap(spare);
        }
    }
    for (std::size_t k = 0; k < by_x.size();) {
        std::size_t run_end = k + 1;
        while (run_end < by_x.size() && by_x[run_end].x == by_x[k].x) ++run_end;
        if (run_end - k > 1)
            std::sort(by_x.begin() + k, by_x.begin() + run_end, [](const end_at &a, const end_at &b) {
                return a.y < b.y || (a.y == b.y && a.code < b.code);
            });
        for (; k < run_end; ++k) by_x[k].run_end = static_cast<std::uint32_t>(run_end);
    }

    // The other pick that each end was found to reach first.
    std::vector<std::uint32_t> reached(2 * ends.size(), none);
    auto reaches_another = [&](std::uint32_t code, std::uint32_t pick) {
        std::uint32_t &first = reached[code];
        if (first == none) first = pick;
        return first != pick;
    };
    auto point = [&](std::uint32_t code) -> const point3 & { return ends[code >> 1].end[code & 1]; };
    const double window = tolerance * (1 + 1e-9) + 1e-150;
    std::size_t compared = 0;
    for (std::size_t k = 0; k < by_x.size(); ++k) {
        const end_at &at = by_x[k];
        const point3 &p = point(at.code);
        for (std::size_t m = k + 1; m < by_x.size(); ++m) {
            const point3 &q = point(by_x[m].code);
            if (q[0] - p[0] > window) break;
            if (++compared > most_compared) return reach_answer::no_answer;
            const bool same_x = by_x[m].x == at.x;
            if (same_x && q[1] - p[1] > window) {
                m = at.run_end - 1;  // the rest of its x lie further in y
                continue;
            }
            const std::uint32_t a = at.code, b = by_x[m].code;
            if ((!same_x && std::fabs(q[1] - p[1]) > window) || a >> 1 == b >> 1 || !connects(p, q, tolerance)) continue;
            if (reaches_another(a, b >> 1) || reaches_another(b, a >> 1)) return reach_answer::yes;
        }
    }
    return reach_answer::no;
}

}  // namespace

ordering_replay replay_ordering(const part &model, const std::vector<tag_t> &picks, double tolerance)
{
    return replay(ends_of(model, picks), tolerance);
}

std::size_t join_break(const part &model, const std::vector<tag_t> &members)
{
    return break_of(ends_of(model, members), model.distance_tolerance);
}

bool an_end_reaches_two(const part &model, const std::vector<tag_t> &picks, double tolerance)
{
    const std::vector<pick_ends> ends = ends_of(model, picks);
    const reach_answer answer = reaches_two(ends, tolerance, 64 * ends.size() + 4096);
    if (answer != reach_answer::no_answer) return answer == reach_answer::yes;
    const end_grid grid(ends, 0.0);
    const double reach = grid.reach_of(tolerance);
    for (std::size_t i = 0; i < ends.size(); ++i)
        for (int e = 0; e < 2; ++e)
            if (finite(ends[i].end[e]) && nearest_two(grid, ends, i, e, tolerance, reach).d[1] <= tolerance) return true;
    return false;
}

std::vector<std::string> tolerance_warnings(const part &model, const std::vector<tag_t> &picks, double tolerance)
{
    std::vector<std::string> lines;
    const std::vector<pick_ends> ends = ends_of(model, picks);
    const double part_tolerance = model.distance_tolerance;
    const bool several = ends.size() >= 2;
    // Text, not a string: the common tolerance warns of nothing, and makes no copy of it.
    const char *const as_picked =
        several ? ": the ordering connects nothing, and the command hands the picks to the join in the order "
                  "picked, which joins them only where each meets the next as they stand"
                : "";
    if (std::isnan(tolerance)) {
        lines.push_back(std::string("the tolerance is not a number, and no distance compares within it") + as_picked);
    } else if (tolerance < 0) {
        lines.push_back("a tolerance of " + number(tolerance) + " is below zero, and no distance is within it" +
                        as_picked);
    } else if (std::isinf(tolerance)) {
        lines.push_back(std::string("an infinite tolerance: every end is within it of every other") +
                        (several ? ", so the ordering takes each pick in the order picked, at the first test "
                                   "that holds (its first point at the chain's front), and the join gets them "
                                   "reversed"
                                 : ""));
    }
    if (!lines.empty()) {
        if (several) lines.push_back(outcome_words(ends, tolerance, part_tolerance, false));
        return lines;
    }
    if (!several) return lines;

    // Picks shorter than the tolerance: the ordering may meet either of their ends.
    std::vector<tag_t> short_picks;
    double longest_short = 0, shortest = std::numeric_limits<double>::infinity();
    for (const pick_ends &p : ends) {
        const double length = distance(p.end[0], p.end[1]);
        if (!(length <= tolerance)) continue;
        short_picks.push_back(p.tag);
        longest_short = std::max(longest_short, length);
        shortest = std::min(shortest, length);
    }
    if (!short_picks.empty()) {
        std::string which = short_picks.size() == 1 ? "object " + tag_text(short_picks[0]) + " is"
                                                    : "objects " + tags_text(short_picks) + " are";
        std::string text = "at " + number(tolerance) + ", " + which + " shorter than the tolerance (";
        text += short_picks.size() == 1        ? "its ends are " + number(longest_short) + " apart"
                : number(shortest) == number(longest_short) ? "their ends " + number(shortest) + " apart"
                                                            : "their ends " + number(shortest) + " to " +
                                                                  number(longest_short) + " apart";
        text += "): the ordering may take either end of " + std::string(short_picks.size() == 1 ? "it" : "each");
        if (shortest > part_tolerance) text += "; below " + number_below(shortest) + " none is";
        else text += "; one is closed on itself, its ends together, and joins nothing else";
        lines.push_back(text);
    }

    // Ends that reach two or more ends of other picks.
    std::size_t ambiguous = 0;
    std::vector<std::pair<std::size_t, std::size_t>> named;  // pairs of picks named, each once
    double below = std::numeric_limits<double>::infinity();
    std::vector<std::string> named_lines;
    const bool some_reach_two = reaches_two(ends, tolerance, 64 * ends.size() + 4096) != reach_answer::no;
    const std::vector<pick_ends> no_ends;
    const end_grid grid(some_reach_two ? ends : no_ends, 0.0);
    const double reach = grid.reach_of(tolerance);
    for (std::size_t i = 0; some_reach_two && i < ends.size(); ++i) {
        for (int e = 0; e < 2; ++e) {
            if (!finite(ends[i].end[e])) continue;
            near_ends near = nearest_two(grid, ends, i, e, tolerance, reach);
            if (near.found < 2 || !(near.d[1] <= tolerance)) continue;
            const bool branch = near.d[1] <= part_tolerance;
            // Reached across a pick of its own shorter than the tolerance: the
            // short pick's warning says it.
            if (!branch && distance(near.at[1], ends[i].end[1 - e]) <= part_tolerance) continue;
            ++ambiguous;
            if (!branch) below = std::min(below, near.d[1]);
            if (named_lines.size() >= ends_named) continue;
            std::pair<std::size_t, std::size_t> pair{std::min(i, near.pick[1]), std::max(i, near.pick[1])};
            if (std::find(named.begin(), named.end(), pair) != named.end()) continue;
            named.push_back(pair);
            const tag_t self = ends[i].tag, first = ends[near.pick[0]].tag, second = ends[near.pick[1]].tag;
            std::string text = "at " + number(tolerance) + ", ";
            if (branch) {
                text += "the ends of " + tag_text(self) + ", " + tag_text(first) + " and " + tag_text(second) +
                        " meet at " + point_text(ends[i].end[e]) +
                        ": a branch, which no tolerance tells apart; the ordering takes the first in its order";
            } else {
                text += "the ends of " + tag_text(self) + " and " + tag_text(second) + ", at " +
                        point_text(ends[i].end[e]) + " and " + point_text(near.at[1]) + ", are " +
                        number(near.d[1]) + " apart: " + tag_text(self) + "'s end reaches " + tag_text(second) +
                        "'s as well as " + tag_text(first) + "'s (" + number(near.d[0]) +
                        " away), and the ordering may take either; below " + number_below(near.d[1]) +
                        " the ends are told apart";
            }
            named_lines.push_back(text);
        }
    }
    lines.insert(lines.end(), named_lines.begin(), named_lines.end());
    if (ambiguous > named_lines.size())
        lines.push_back("and " + std::to_string(ambiguous - named_lines.size()) +
                        (ambiguous - named_lines.size() == 1 ? " more end of the picks reaches"
                                                             : " more ends of the picks reach") +
                        " two or more ends of other picks");
    if (lines.empty()) return lines;
    if (!short_picks.empty() && shortest > part_tolerance) below = std::min(below, shortest);
    lines.push_back(outcome_words(ends, tolerance, part_tolerance));
    if (std::isfinite(below) && below > part_tolerance)
        lines.push_back("a tolerance below " + number_below(below) +
                        " leaves no end of these picks two ends to choose from and no pick shorter than it");
    return lines;
}

std::optional<join_failure> explain_failed_join(const part &model, const std::vector<tag_t> &picked,
                                                double tolerance, const std::vector<tag_t> &members)
{
    const std::vector<pick_ends> in_list = ends_of(model, members);
    bool exits[2] = {true, true};
    const std::size_t at = break_of(in_list, model.distance_tolerance, exits);
    if (at == 0 || at >= in_list.size()) return std::nullopt;
    const std::vector<pick_ends> ends = ends_of(model, picked);
    ordering_replay r = replay(ends, tolerance);
    if (!picked.empty() && r.order == members) return break_words(ends, r, at, tolerance, model.distance_tolerance);

    // Not the command's ordering: the gap from the ends the join could leave
    // the member before by, to the nearer end of the one it could not reach.
    join_failure out;
    out.member = at;
    pick_ends leaving = in_list[at - 1];
    if (!exits[0]) leaving.end[1] = leaving.end[0];  // run forwards it would be left by its last point
    if (!exits[1]) leaving.end[0] = leaving.end[1];
    out.gap = nearest_pair(leaving, in_list[at], &out.from, &out.to);
    return out;
}

}  // namespace standin
