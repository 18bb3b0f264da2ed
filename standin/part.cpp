// The part: object kinds, distances, and objects found by tag.
#include "part.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace standin {

const char *kind_name(object_kind kind)
{
    switch (kind) {
    case object_kind::line: return "line";
    case object_kind::arc: return "arc";
    case object_kind::conic: return "conic";
    case object_kind::spline: return "spline";
    case object_kind::edge: return "edge";
    case object_kind::point: return "point";
    }
    return "?";
}

std::optional<object_kind> find_kind(std::string_view name)
{
    for (object_kind kind : {object_kind::line, object_kind::arc, object_kind::conic,
                             object_kind::spline, object_kind::edge, object_kind::point}) {
        if (name == kind_name(kind)) return kind;
    }
    return std::nullopt;
}

bool is_curve_or_edge(object_kind kind) { return kind != object_kind::point; }

curve_piece reversed(const curve_piece &piece)
{
    curve_piece out = piece;
    std::swap(out.start, out.end);
    std::swap(out.start_parameter, out.end_parameter);
    if (!piece.knots.empty()) {
        const double sum = piece.knots.front() + piece.knots.back();
        for (std::size_t i = 0; i < piece.knots.size(); ++i) out.knots[i] = sum - piece.knots[piece.knots.size() - 1 - i];
    }
    std::reverse(out.control.begin(), out.control.end());
    std::reverse(out.weights.begin(), out.weights.end());
    return out;
}

void point_list::grow(std::size_t wanted)
{
    if (wanted > UINT32_MAX) throw std::length_error("a curve of more than 2^32-1 points");
    const std::size_t room = wanted;
    point3 *block = new point3[room];
    std::copy(data(), data() + size_, block);
    if (capacity_ > in_place) delete[] heap_;
    heap_ = block;
    capacity_ = static_cast<std::uint32_t>(room);
}

namespace {

bool same_bits(const point3 &a, const point3 &b) { return std::memcmp(a.data(), b.data(), sizeof(point3)) == 0; }

// A line piece from `start` to `end`, as a join makes one of a line.
curve_piece line_piece(const point3 &start, const point3 &end)
{
    curve_piece piece;
    piece.start = start;
    piece.end = end;
    return piece;
}

}  // namespace

bool are_line_segments(const std::vector<curve_piece> &pieces, const std::vector<point3> &points)
{
    if (pieces.empty() || pieces.size() + 1 != points.size()) return false;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const curve_piece &p = pieces[i];
        // Bit for bit what line_piece makes again: a line, its ends the points, nothing else set.
        const curve_piece made = line_piece(points[i], points[i + 1]);
        if (p.kind != piece_kind::line || !same_bits(p.start, made.start) || !same_bits(p.end, made.end) ||
            !same_bits(p.center, made.center) || !same_bits(p.axis_u, made.axis_u) ||
            !same_bits(p.axis_v, made.axis_v) ||
            std::memcmp(&p.start_parameter, &made.start_parameter, sizeof(double)) != 0 ||
            std::memcmp(&p.end_parameter, &made.end_parameter, sizeof(double)) != 0 ||
            std::memcmp(&p.bulge, &made.bulge, sizeof(double)) != 0 || p.degree != 0 || !p.knots.empty() ||
            !p.control.empty() || !p.weights.empty())
            return false;
    }
    return true;
}

exact_pieces::exact_pieces(const part_object &object)
{
    if (const std::vector<curve_piece> *kept = object.pieces.vector()) {
        pieces_ = kept;
    } else if (!object.pieces.empty()) {
        made_.reserve(object.pieces.size());
        object.pieces.append_to(&made_, object.points);
    } else if (object.lines_only && object.points.size() >= 2) {
        made_.reserve(object.points.size() - 1);
        for (std::size_t i = 0; i + 1 < object.points.size(); ++i)
            made_.push_back(line_piece(object.points[i], object.points[i + 1]));
    }
}

// ---- piece_list -------------------------------------------------------------------

struct piece_list::block {
    enum form_t : std::uint8_t { kept, arc, ends_arc, made };
    std::atomic<std::uint32_t> references{1};
    form_t form = kept;
};

struct piece_list::kept_block : block {
    std::vector<curve_piece> pieces;  // kept: the pieces; made: the ones it keeps whole
};

namespace {

// A circular arc about (0, 0, 1), its axes (radius, 0, 0) and (0, radius, 0):
// a curve_piece's other numbers as a piece has them by default.
curve_piece circular_arc(const point3 &start, const point3 &end, const point3 &center, double radius,
                         double start_parameter, double end_parameter, double bulge)
{
    curve_piece p;
    p.kind = piece_kind::arc;
    p.start = start;
    p.end = end;
    p.center = center;
    p.axis_u = {radius, 0, 0};
    p.axis_v = {0, radius, 0};
    p.start_parameter = start_parameter;
    p.end_parameter = end_parameter;
    p.bulge = bulge;
    return p;
}

}  // namespace

// Such an arc as its numbers.
struct piece_list::arc_block : block {
    point3 start, end, center;
    double radius, start_parameter, end_parameter, bulge;
    curve_piece piece() const
    {
        return circular_arc(start, end, center, radius, start_parameter, end_parameter, bulge);
    }
};

// The same arc, its ends and its plane's z those of the points of the
// object that holds it, first and last: 56 bytes, what malloc hands out in 64.
struct piece_list::ends_arc_block : block {
    double center_x, center_y, radius, start_parameter, end_parameter, bulge;
    curve_piece piece(const point3 &start, const point3 &end) const
    {
        return circular_arc(start, end, {center_x, center_y, start[2]}, radius, start_parameter, end_parameter, bulge);
    }
};

// A stretch of a made list's pieces, in order: 16 bytes (12 on 32 bits), a
// joined curve keeps about two a member.
struct piece_list::run {
    // Of one size with the count's, as the flag below: bit fields of types of
    // other sizes take a unit each where GCC lays them out as MSVC does (Windows).
    enum kind_t : std::uint32_t { member, segments, whole, across };
    // The most a count holds: a longer stretch is two runs, a member of more points kept whole.
    static constexpr std::size_t most = (std::size_t(1) << 29) - 1;
    run() : count(0), kind(segments), backwards(false) {}
    const block *from = nullptr;  // a member's kept or arc block, held
    // segments: the lines from point `first` of the owner's to each next, `count` of them;
    // whole: `count` of the block's own pieces from `first`; member: its points are the
    // owner's `first` to `first + count` (an ends_arc_block's ends, bit for bit);
    // across: `count` lines across a gap, the k-th from the block's next loose end to
    // point `first + k + 1` of the owner's, or when backwards from point `first + k` to it
    // (the end kept beside point `first + k`, or when backwards `first + k + 1`: see loose_ends).
    std::uint32_t first = 0;
    std::uint32_t count : 29;
    kind_t kind : 2;
    std::uint32_t backwards : 1;  // a member's: its pieces run from its end, each reversed; across: see above
};

struct piece_list::made_block : kept_block {
    std::vector<run> runs;
    // The across runs' loose ends, in the runs' order, each as the differences
    // of its numbers' bits from those of the owner's point it is kept beside
    // (put_beside): a few bytes across a small gap, not 24.
    std::vector<std::uint8_t> loose_ends;
    std::size_t count = 0;  // pieces in all
    ~made_block()
    {
        for (const run &r : runs)
            if (r.kind == run::member) release(const_cast<block *>(r.from));
    }
};

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

// Whether two pieces are the same to the bit.
bool same_piece(const curve_piece &a, const curve_piece &b)
{
    auto same_points = [](const std::vector<point3> &x, const std::vector<point3> &y) {
        return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(point3)) == 0);
    };
    auto same_numbers = [](const std::vector<double> &x, const std::vector<double> &y) {
        return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0);
    };
    return a.kind == b.kind && same_bits(a.start, b.start) && same_bits(a.end, b.end) &&
           same_bits(a.center, b.center) && same_bits(a.axis_u, b.axis_u) && same_bits(a.axis_v, b.axis_v) &&
           same_bits(a.start_parameter, b.start_parameter) && same_bits(a.end_parameter, b.end_parameter) &&
           same_bits(a.bulge, b.bulge) && a.degree == b.degree && same_numbers(a.knots, b.knots) &&
           same_points(a.control, b.control) && same_numbers(a.weights, b.weights);
}

// The point a loose end is kept beside: point `i` of the owner's, or the
// origin past them (never, for a list a join made).
point3 beside(const point_list &points, std::size_t i) { return i < points.size() ? points[i] : point3{0, 0, 0}; }

// Appends `end` as the differences of its numbers' bits from those of
// `near`'s, each a variable-length number (7 bits a byte, its sign in the
// lowest bit): a few bytes where the two are near, and for any two the same
// bits again.
void put_beside(std::vector<std::uint8_t> *out, const point3 &end, const point3 &near)
{
    for (int c = 0; c < 3; ++c) {
        std::uint64_t a, b;
        std::memcpy(&a, &end[c], sizeof(a));
        std::memcpy(&b, &near[c], sizeof(b));
        const std::uint64_t d = a - b;
        std::uint64_t z = (d << 1) ^ (0 - (d >> 63));
        for (; z >= 0x80; z >>= 7) out->push_back(static_cast<std::uint8_t>(z | 0x80));
        out->push_back(static_cast<std::uint8_t>(z));
    }
}

// The end put_beside put at `*in` beside `near`; `*in` moved past it.
point3 taken_beside(const std::uint8_t **in, const point3 &near)
{
    point3 end;
    for (int c = 0; c < 3; ++c) {
        std::uint64_t z = 0;
        for (int shift = 0;; shift += 7) {
            const std::uint8_t byte = *(*in)++;
            z |= std::uint64_t(byte & 0x7f) << shift;
            if (byte < 0x80) break;
        }
        std::uint64_t b;
        std::memcpy(&b, &near[c], sizeof(b));
        const std::uint64_t a = b + ((z >> 1) ^ (0 - (z & 1)));
        std::memcpy(&end[c], &a, sizeof(a));
    }
    return end;
}

}  // namespace

void piece_list::hold(block *b)
{
    if (b) b->references.fetch_add(1, std::memory_order_relaxed);
}

void piece_list::release(block *b)
{
    if (!b || b->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    switch (b->form) {
    case block::kept: delete static_cast<kept_block *>(b); break;
    case block::arc: delete static_cast<arc_block *>(b); break;
    case block::ends_arc: delete static_cast<ends_arc_block *>(b); break;
    case block::made: delete static_cast<made_block *>(b); break;
    }
}

piece_list &piece_list::operator=(std::vector<curve_piece> pieces)
{
    block *fresh = nullptr;
    if (pieces.size() == 1 && pieces[0].kind == piece_kind::arc) {
        // A lone arc as its numbers, where they make it again to the bit.
        const curve_piece &p = pieces[0];
        auto *arc = new arc_block;
        arc->form = block::arc;
        arc->start = p.start;
        arc->end = p.end;
        arc->center = p.center;
        arc->radius = p.axis_u[0];
        arc->start_parameter = p.start_parameter;
        arc->end_parameter = p.end_parameter;
        arc->bulge = p.bulge;
        if (same_piece(arc->piece(), p)) fresh = arc;
        else delete arc;
    }
    if (!fresh && !pieces.empty()) {
        auto *kept = new kept_block;
        kept->pieces = std::move(pieces);
        fresh = kept;
    }
    release(std::exchange(block_, fresh));
    return *this;
}

piece_list piece_list::of(std::vector<curve_piece> pieces, const point_list &points)
{
    static_assert(sizeof(ends_arc_block) <= 56, "an arc between its owner's ends is a chunk of 64 bytes");
    piece_list out;
    if (pieces.size() == 1 && pieces[0].kind == piece_kind::arc && points.size() >= 2) {
        // Its numbers but the ends, where the points' ends make it again to the bit.
        const curve_piece &p = pieces[0];
        auto *arc = new ends_arc_block;
        arc->form = block::ends_arc;
        arc->center_x = p.center[0];
        arc->center_y = p.center[1];
        arc->radius = p.axis_u[0];
        arc->start_parameter = p.start_parameter;
        arc->end_parameter = p.end_parameter;
        arc->bulge = p.bulge;
        if (same_piece(arc->piece(points.front(), points.back()), p)) {
            out.block_ = arc;
            return out;
        }
        delete arc;
    }
    out = std::move(pieces);
    return out;
}

void piece_list::keep(const point_list &points)
{
    if (!block_ || (block_->form == block::kept && block_->references.load(std::memory_order_acquire) == 1)) return;
    auto *kept = new kept_block;
    append_to(&kept->pieces, points);
    release(std::exchange(block_, kept));
}

std::size_t piece_list::leaf_size(const block *leaf)
{
    return leaf->form == block::kept ? static_cast<const kept_block *>(leaf)->pieces.size() : 1;
}

void piece_list::append_leaf(const block *leaf, bool backwards, const point3 &from, const point3 &to,
                             std::vector<curve_piece> *out)
{
    if (leaf->form == block::arc || leaf->form == block::ends_arc) {
        const curve_piece piece = leaf->form == block::arc
                                      ? static_cast<const arc_block *>(leaf)->piece()
                                      : static_cast<const ends_arc_block *>(leaf)->piece(backwards ? to : from,
                                                                                         backwards ? from : to);
        out->push_back(backwards ? reversed(piece) : piece);
        return;
    }
    const std::vector<curve_piece> &pieces = static_cast<const kept_block *>(leaf)->pieces;
    if (!backwards) out->insert(out->end(), pieces.begin(), pieces.end());
    else
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) out->push_back(reversed(*it));
}

std::size_t piece_list::size() const
{
    if (!block_) return 0;
    return block_->form == block::made ? static_cast<const made_block *>(block_)->count : leaf_size(block_);
}

bool piece_list::made() const { return block_ && block_->form == block::made; }

const std::vector<curve_piece> *piece_list::vector() const
{
    return block_ && block_->form == block::kept ? &static_cast<const kept_block *>(block_)->pieces : nullptr;
}

std::vector<curve_piece> &piece_list::own()
{
    // Its ends are its owner's points, which a change here cannot see: a
    // caller's fault, stopped before it makes an arc of other ends. Not thrown:
    // an exception does not cross out of this library everywhere it is built
    // (32-bit Windows).
    if (block_ && block_->form == block::ends_arc) {
        std::fputs("stand-in host: an arc kept with its owner's ends changed without keep()\n", stderr);
        std::abort();
    }
    if (!block_ || block_->form != block::kept || block_->references.load(std::memory_order_acquire) != 1) {
        auto *kept = new kept_block;
        const point3 none{0, 0, 0};  // what a kept or arc block does not read
        if (block_ && block_->form != block::made) append_leaf(block_, false, none, none, &kept->pieces);
        release(std::exchange(block_, kept));
    }
    return static_cast<kept_block *>(block_)->pieces;
}

void piece_list::append_to(std::vector<curve_piece> *out, const point_list &points) const
{
    if (!block_) return;
    if (block_->form != block::made) {
        if (block_->form == block::ends_arc) return append_leaf(block_, false, points.front(), points.back(), out);
        const point3 none{0, 0, 0};
        return append_leaf(block_, false, none, none, out);
    }
    const made_block &m = *static_cast<const made_block *>(block_);
    const std::uint8_t *loose = m.loose_ends.data();
    const point3 none{0, 0, 0};
    for (const run &r : m.runs) {
        switch (r.kind) {
        case run::member:
            if (r.from->form == block::ends_arc)
                append_leaf(r.from, r.backwards, points[r.first], points[r.first + r.count], out);
            else
                append_leaf(r.from, r.backwards, none, none, out);
            break;
        case run::across:
            for (std::size_t k = r.first; k < std::size_t(r.first) + r.count; ++k) {
                const point3 end = taken_beside(&loose, beside(points, k + r.backwards));
                out->push_back(r.backwards ? line_piece(points[k], end) : line_piece(end, points[k + 1]));
            }
            break;
        case run::segments:
            for (std::size_t k = r.first; k < std::size_t(r.first) + r.count; ++k)
                out->push_back(line_piece(points[k], points[k + 1]));
            break;
        case run::whole:
            out->insert(out->end(), m.pieces.begin() + r.first, m.pieces.begin() + r.first + r.count);
            break;
        }
    }
}

bool piece_list::all_of(bool (*test)(const curve_piece &), const point_list &points) const
{
    if (const std::vector<curve_piece> *kept = vector()) return std::all_of(kept->begin(), kept->end(), test);
    if (block_ && block_->form == block::arc) return test(static_cast<const arc_block *>(block_)->piece());
    if (block_ && block_->form == block::ends_arc)
        return test(static_cast<const ends_arc_block *>(block_)->piece(points.front(), points.back()));
    std::vector<curve_piece> pieces;
    append_to(&pieces, points);
    return std::all_of(pieces.begin(), pieces.end(), test);
}

struct piece_list::joiner::state {
    std::vector<run> runs;         // members' blocks held
    std::vector<curve_piece> whole;
    std::vector<point3> loose_ends;
    std::size_t count = 0;
    bool all_lines = true;         // every piece so far a line
    bool apart = false;            // some piece a line from another point than the segment there would be
};

piece_list::joiner::joiner() : state_(new state) {}

piece_list::joiner::~joiner()
{
    for (const run &r : state_->runs)
        if (r.kind == run::member) release(const_cast<block *>(r.from));
    delete state_;
}

void piece_list::joiner::segments(std::size_t first, std::size_t count)
{
    static_assert(sizeof(run) == sizeof(void *) + 8, "a run is a pointer and 8 bytes");
    if (count == 0) return;
    state &s = *state_;
    s.count += count;
    if (!s.runs.empty() && s.runs.back().kind == run::segments &&
        std::size_t(s.runs.back().first) + s.runs.back().count == first) {
        // As many as the run holds, the rest in runs of their own.
        run &last = s.runs.back();
        const std::size_t more = std::min(count, run::most - last.count);
        last.count = static_cast<std::uint32_t>(last.count + more);
        first += more;
        count -= more;
    }
    for (; count > 0;) {
        run r;
        r.first = static_cast<std::uint32_t>(first);
        r.count = static_cast<std::uint32_t>(std::min(count, run::most));
        s.runs.push_back(r);
        first += r.count;
        count -= r.count;
    }
}

void piece_list::joiner::kept(curve_piece piece)
{
    state &s = *state_;
    s.all_lines = s.all_lines && piece.kind == piece_kind::line;
    s.whole.push_back(std::move(piece));
    ++s.count;
    const std::size_t at = s.whole.size() - 1;
    if (!s.runs.empty() && s.runs.back().kind == run::whole &&
        std::size_t(s.runs.back().first) + s.runs.back().count == at && s.runs.back().count < run::most) {
        s.runs.back().count = s.runs.back().count + 1;
        return;
    }
    run r;
    r.kind = run::whole;
    r.first = static_cast<std::uint32_t>(at);
    r.count = 1;
    s.runs.push_back(r);
}

// A line across a gap from `end` to the joined point `first + 1`, or when
// `backwards` from the joined point `first` to `end`.
void piece_list::joiner::loose(const point3 &end, std::size_t first, bool backwards)
{
    state &s = *state_;
    s.loose_ends.push_back(end);
    ++s.count;
    if (!s.runs.empty() && s.runs.back().kind == run::across && s.runs.back().backwards == backwards &&
        std::size_t(s.runs.back().first) + s.runs.back().count == first && s.runs.back().count < run::most) {
        s.runs.back().count = s.runs.back().count + 1;
        return;
    }
    run r;
    r.kind = run::across;
    r.backwards = backwards;
    r.first = static_cast<std::uint32_t>(first);
    r.count = 1;
    s.runs.push_back(r);
}

void piece_list::joiner::add(const part_object &member, bool backwards, std::size_t at, bool meets)
{
    state &s = *state_;
    const point_list &p = member.points;
    const std::size_t n = p.size();
    // A line across a gap from `end`, which is not bit for bit the joined point
    // `first`: where it is that point's piece, the pieces are not the segments between the points.
    auto across_from = [&](const point3 &end, std::size_t first) {
        s.apart = s.apart || s.count == first;
        loose(end, first, false);
    };
    // The segments of the member's points a to a + c: each point but its start
    // is in the joined points bit for bit (point j at `at + j`, or run
    // backwards `at + n - 1 - j`), its start there only where it meets.
    auto member_segments = [&](std::size_t a, std::size_t c) {
        if (!backwards) {
            if (a == 0 && !meets) {
                across_from(p[0], at);
                segments(at + 1, c - 1);
            } else {
                segments(at + a, c);
            }
            return;
        }
        const std::size_t first = at + (n - 1) - (a + c);
        if (a + c == n - 1 && !meets) {
            across_from(p[n - 1], first);
            segments(first + 1, c - 1);
        } else {
            segments(first, c);
        }
    };
    // A member's block, its points the joined ones from `first` to `first + count`.
    auto take_member = [&](const block *from, bool run_backwards, std::size_t first, std::size_t count) {
        hold(const_cast<block *>(from));
        run r;
        r.kind = run::member;
        r.backwards = run_backwards;
        r.first = static_cast<std::uint32_t>(first);
        r.count = static_cast<std::uint32_t>(count);
        r.from = from;
        s.runs.push_back(r);
        s.count += leaf_size(from);
        if (s.all_lines && from->form != block::kept) s.all_lines = false;
        if (s.all_lines) {
            const std::vector<curve_piece> &pieces = static_cast<const kept_block *>(from)->pieces;
            s.all_lines = std::all_of(pieces.begin(), pieces.end(),
                                      [](const curve_piece &piece) { return piece.kind == piece_kind::line; });
        }
    };
    // A member's block as its pieces, each kept: `from` and `to` its owner's points where it
    // starts and ends as the owner runs it, `leaf_backwards` whether it does, all reversed here
    // when the member is. What an arc across a gap needs, whose start is not among the joined
    // points, and a member of more points than a run counts.
    auto keep_whole = [&](const block *leaf, bool leaf_backwards, const point3 &from, const point3 &to) {
        std::vector<curve_piece> pieces;
        append_leaf(leaf, leaf_backwards, from, to, &pieces);
        if (!backwards)
            for (const curve_piece &piece : pieces) kept(piece);
        else
            for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) kept(reversed(*it));
    };
    if (member.pieces.made()) {
        // A curve a join made: its runs, in the order and direction it takes here.
        const made_block &m = *static_cast<const made_block *>(member.pieces.block_);
        // Where the member's point j is in the joined points, when it is there bit for bit.
        auto joined_at = [&](std::size_t j, std::size_t *index) {
            *index = backwards ? at + (n - 1) - j : at + j;
            return meets || j != (backwards ? n - 1 : 0);
        };
        // The member's k-th line across a gap, from point j to its loose end or back, as it runs here.
        auto take_across = [&](const run &r, std::size_t k, const point3 &end) {
            const std::size_t j = r.backwards ? r.first + k : r.first + k + 1;
            const bool end_first = r.backwards == backwards;  // the loose end first as it runs here
            std::size_t index = 0;
            if (!joined_at(j, &index)) kept(end_first ? line_piece(end, p[j]) : line_piece(p[j], end));
            else loose(end, end_first ? index - 1 : index, !end_first);
        };
        // Its loose ends, and those of the runs not yet taken: from the first forwards, from the last backwards.
        std::vector<point3> ends;
        const std::uint8_t *in = m.loose_ends.data();
        for (const run &r : m.runs)
            if (r.kind == run::across)
                for (std::size_t k = r.first; k < std::size_t(r.first) + r.count; ++k)
                    ends.push_back(taken_beside(&in, beside(p, k + r.backwards)));
        const point3 *loose_end = backwards ? ends.data() + ends.size() : ends.data();
        auto take = [&](const run &r) {
            switch (r.kind) {
            case run::member: {
                // Its points here; the member's start, where it does not meet, is not among them.
                const std::size_t first = !backwards ? at + r.first : at + (n - 1) - (std::size_t(r.first) + r.count);
                const bool at_start = !backwards ? r.first == 0 : std::size_t(r.first) + r.count == n - 1;
                if (r.from->form != block::ends_arc || meets || !at_start)
                    take_member(r.from, r.backwards != backwards, first, r.count);
                else
                    keep_whole(r.from, r.backwards, p[r.first], p[r.first + r.count]);
                break;
            }
            case run::across:
                if (!backwards) {
                    for (std::size_t k = 0; k < r.count; ++k) take_across(r, k, *loose_end++);
                } else {
                    loose_end -= r.count;
                    for (std::size_t k = r.count; k-- > 0;) take_across(r, k, loose_end[k]);
                }
                break;
            case run::segments: member_segments(r.first, r.count); break;
            case run::whole:
                if (!backwards)
                    for (std::size_t k = r.first; k < std::size_t(r.first) + r.count; ++k) kept(m.pieces[k]);
                else
                    for (std::size_t k = std::size_t(r.first) + r.count; k-- > r.first;) kept(reversed(m.pieces[k]));
                break;
            }
        };
        if (!backwards)
            for (const run &r : m.runs) take(r);
        else
            for (auto it = m.runs.rbegin(); it != m.runs.rend(); ++it) take(*it);
    } else if (!member.pieces.empty()) {
        if ((member.pieces.block_->form != block::ends_arc || meets) && n - 1 <= run::most)
            take_member(member.pieces.block_, backwards, at, n - 1);
        else
            keep_whole(member.pieces.block_, false, p.front(), p.back());
    } else if (member.lines_only && n >= 2) {
        member_segments(0, n - 1);
    } else if (n == 2 && meets) {
        segments(at, 1);  // a line: its two points, there in the joined ones
    } else if (n == 2) {
        across_from(backwards ? p.back() : p.front(), at);  // a line across a gap to its other point
    } else if (n > 0) {
        kept(line_piece(backwards ? p.back() : p.front(), backwards ? p.front() : p.back()));
    }
}

piece_list piece_list::joiner::finish(const point_list &points, bool *lines_only)
{
    state &s = *state_;
    *lines_only = false;
    piece_list out;
    if (s.runs.empty()) return out;
    if (s.runs.size() == 1 && s.runs[0].kind == run::segments && s.runs[0].first == 0 &&
        std::size_t(s.runs[0].count) + 1 == points.size()) {
        *lines_only = true;
        return out;
    }
    auto *made = new made_block;
    made->form = block::made;
    made->runs = std::move(s.runs);
    made->runs.shrink_to_fit();  // kept as long as the curve: no doubling's spare room
    made->pieces = std::move(s.whole);
    made->pieces.shrink_to_fit();
    const point3 *end = s.loose_ends.data();
    for (const run &r : made->runs)
        if (r.kind == run::across)
            for (std::size_t k = r.first; k < std::size_t(r.first) + r.count; ++k)
                put_beside(&made->loose_ends, *end++, beside(points, k + r.backwards));
    made->loose_ends.shrink_to_fit();
    made->count = s.count;
    s.runs.clear();
    out.block_ = made;
    if (s.all_lines && !s.apart) {
        // Lines that may still be the segments between the points, as each member had them.
        std::vector<curve_piece> pieces;
        out.append_to(&pieces, points);
        if (are_line_segments(pieces, points.to_vector())) {
            *lines_only = true;
            return piece_list();
        }
    }
    if (made->runs.size() == 1 && made->runs[0].kind == run::member && !made->runs[0].backwards &&
        (made->runs[0].from->form != block::ends_arc ||
         (made->runs[0].first == 0 && std::size_t(made->runs[0].count) + 1 == points.size()))) {
        // One member's pieces as they are: its block itself (an arc's ends, its points', the curve's).
        piece_list shared;
        shared.block_ = const_cast<block *>(made->runs[0].from);
        hold(shared.block_);
        return shared;
    }
    return out;
}

namespace {

// Writes a byte of each page of `bytes` at `memory`, storage allocated and not
// yet used, on up to eight threads when it is large enough to pay for them.
void touch_pages(void *memory, std::size_t bytes)
{
    constexpr std::size_t page = 4096;
    constexpr std::size_t worth_threads = std::size_t(16) << 20;
    if (!memory || bytes < worth_threads) return;
    volatile unsigned char *const first = static_cast<unsigned char *>(memory);
    const std::size_t pages = (bytes + page - 1) / page;
    const std::size_t threads = std::min<std::size_t>(8, std::max(1u, std::thread::hardware_concurrency()));
    auto touch = [first, pages, threads](std::size_t k) {
        for (std::size_t p = pages * k / threads; p < pages * (k + 1) / threads; ++p) first[p * page] = 0;
    };
    std::vector<std::thread> helpers;
    std::size_t k = 1;
    try {
        for (; k < threads; ++k) helpers.emplace_back(touch, k);
    } catch (const std::system_error &) {
        // No more threads: this one touches what they would have.
    }
    touch(0);
    for (std::size_t rest = k; rest < threads; ++rest) touch(rest);
    for (std::thread &helper : helpers) helper.join();
}

// Asks the kernel for huge pages over the whole ones of `bytes` at `memory`,
// storage allocated and not yet used: a request, small pages if refused.
void advise_huge_pages(void *memory, std::size_t bytes)
{
#if defined(__linux__)
    constexpr std::uintptr_t huge_page = std::uintptr_t(2) << 20;
    const auto first = (reinterpret_cast<std::uintptr_t>(memory) + huge_page - 1) & ~(huge_page - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(memory) + bytes) & ~(huge_page - 1);
    if (memory && last > first) madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
    (void)memory, (void)bytes;
#endif
}

}  // namespace

// The objects are read at random too, by the point query first (see find()):
// their storage in huge pages where the kernel gives them, as the table's. A
// vector's own growth would move the objects into the new storage before it
// could be advised, so it is made here: the storage first, then the move.
void part::reserve_objects(std::size_t count)
{
    if (count <= objects_.capacity()) return;
    constexpr std::size_t worth_huge_pages = std::size_t(4) << 20;
    if (count * sizeof(part_object) < worth_huge_pages) return objects_.reserve(count);
    std::vector<part_object> grown;
    grown.reserve(count);
    advise_huge_pages(grown.data(), count * sizeof(part_object));
    std::move(objects_.begin(), objects_.end(), std::back_inserter(grown));
    objects_.swap(grown);
}

void part::reserve(std::size_t count, std::size_t soon)
{
    reserve_objects(count);
    kinds_.reserve(count);
    const std::size_t table = 2 * count + 1024;
    if (table > most_rows) to_indices_only();
    soon = std::min(soon, count);
    touch_pages(objects_.data(), soon * sizeof(part_object));
    if (indices_only_) {
        indices_.reserve(table);
        touch_pages(indices_.data(), std::min(indices_.capacity(), soon + 1024) * sizeof(indices_[0]));
    } else {
        rows_.reserve(table);
        touch_pages(rows_.data(), std::min(rows_.capacity(), soon + 1024) * sizeof(row));
    }
}

void part::reserve_ahead(std::size_t count, std::size_t soon, room_ahead *room)
{
    reserve(count, 0);
    soon = std::min(soon, count);
    room->objects_ = reinterpret_cast<unsigned char *>(objects_.data());
    room->object_bytes_ = soon * sizeof(part_object);
    if (indices_only_) {
        room->table_ = reinterpret_cast<unsigned char *>(indices_.data());
        room->table_bytes_ = std::min(indices_.capacity(), soon + 1024) * sizeof(indices_[0]);
    } else {
        room->table_ = reinterpret_cast<unsigned char *>(rows_.data());
        room->table_bytes_ = std::min(rows_.capacity(), soon + 1024) * sizeof(row);
    }
}

void room_ahead::touch()
{
    touch_pages(table_, table_bytes_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        table_touched_ = true;
    }
    changed_.notify_all();
    // The objects' memory a block at a time, each block to the next thread
    // free, and what is touched from the first told as each block is done.
    constexpr std::size_t page = 4096, block = std::size_t(2) << 20;
    constexpr std::size_t worth_threads = std::size_t(16) << 20;
    const std::size_t blocks = object_bytes_ >= worth_threads ? (object_bytes_ + block - 1) / block : 0;
    std::vector<bool> finished(blocks, false);
    std::size_t next = 0, first_unfinished = 0;
    auto work = [&] {
        for (;;) {
            std::size_t b = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (next == blocks) return;
                b = next++;
            }
            volatile unsigned char *const memory = objects_;
            for (std::size_t at = b * block; at < std::min(object_bytes_, (b + 1) * block); at += page) memory[at] = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                finished[b] = true;
                while (first_unfinished < blocks && finished[first_unfinished]) ++first_unfinished;
                touched_ = std::min(object_bytes_, first_unfinished * block);
            }
            changed_.notify_all();
        }
    };
    const std::size_t threads = std::min<std::size_t>(8, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> helpers;
    try {
        for (std::size_t k = 1; k < threads && k < blocks; ++k) helpers.emplace_back(work);
    } catch (const std::system_error &) {
        // No more threads: this one touches what they would have.
    }
    work();
    for (std::thread &helper : helpers) helper.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
}

void room_ahead::wait(std::size_t objects)
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] {
        return done_ || (table_touched_ && objects <= touched_ / sizeof(part_object));
    });
}

#if defined(__linux__)
namespace {

constexpr std::size_t mapped_from = std::size_t(64) << 10;
constexpr std::size_t small_page = 4096;

}  // namespace
#endif

void *allocate_table(std::size_t bytes)
{
#if defined(__linux__)
    if (bytes >= mapped_from) {
        constexpr std::size_t huge_page = std::size_t(2) << 20;
        const std::size_t whole = (bytes + small_page - 1) / small_page * small_page;
        // From a huge page on, mapped a huge page over and trimmed to begin on one.
        const std::size_t slack = whole >= huge_page ? huge_page : 0;
        void *mapped = mmap(nullptr, whole + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        if (!slack) return mapped;
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t table = (start + huge_page - 1) & ~std::uintptr_t(huge_page - 1);
        if (table > start) munmap(mapped, table - start);
        if (start + slack > table) munmap(reinterpret_cast<void *>(table + whole), start + slack - table);
        madvise(reinterpret_cast<void *>(table), whole, MADV_HUGEPAGE);  // a request; small pages if refused
        return reinterpret_cast<void *>(table);
    }
    // A smaller table on whole cache lines, so that a row is read in one.
    constexpr std::size_t line = 64;
    const std::size_t lines = (std::max<std::size_t>(bytes, 1) + line - 1) / line;
    if (void *table = std::aligned_alloc(line, lines * line)) return table;
#else
    if (void *table = std::malloc(bytes ? bytes : 1)) return table;
#endif
    throw std::bad_alloc();
}

void release_table(void *table, std::size_t bytes)
{
#if defined(__linux__)
    if (table && bytes >= mapped_from) {
        munmap(table, (bytes + small_page - 1) / small_page * small_page);
        return;
    }
#else
    (void)bytes;
#endif
    std::free(table);
}

bool part::add(part_object object)
{
    if (object.tag == NULL_TAG || find(object.tag)) return false;
    const std::size_t index = objects_.size();
    const tag_t tag = object.tag;
    highest_tag_ = std::max(highest_tag_, tag);
    if (objects_.empty()) first_tag_ = tag;
    kinds_.push_back(static_cast<std::uint8_t>(object.kind));
    if (objects_.size() == objects_.capacity()) reserve_objects(std::max<std::size_t>(16, 2 * objects_.capacity()));
    objects_.push_back(std::move(object));
    object_count_.value = objects_.size();
    grow_table(tag, objects_.size());
    if (tag < table_size()) set_row(tag, index);
    else sparse_.emplace(tag, index);
    return true;
}

// The table grows by doubling, up to about two rows an object; a tag past
// that waits in sparse_ until the table reaches it.
void part::grow_table(tag_t tag, std::size_t objects)
{
    const std::size_t rows_allowed = 2 * objects + 1024;
    if (tag < table_size() || tag >= rows_allowed || objects >= UINT32_MAX) return;
    resize_table(std::min(std::max<std::size_t>(std::size_t(tag) + 1, 2 * table_size()), rows_allowed));
    for (auto it = sparse_.begin(); it != sparse_.end();) {
        if (it->first < table_size()) {
            if (filling_ && !indices_only_) {
                // Its object may not be placed yet: its row says which it is now, and its points at end_fill().
                rows_[it->first].object = static_cast<std::uint32_t>(it->second + 1);
                rows_to_fill_.push_back(it->first);
            } else {
                set_row(it->first, it->second);
            }
            it = sparse_.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t part::open_slots(std::size_t count)
{
    filling_ = true;
    const std::size_t first = objects_.size();
    if (!has_room(count)) reserve_objects(std::max(first + count, 2 * objects_.capacity()));
    objects_.resize(first + count);
    kinds_.resize(first + count);
    object_count_.value = objects_.size();
    return first;
}

// What add() does of an object but store it, the table grown for the objects
// up to `index`, as add() grows it.
bool part::claim(std::size_t index, tag_t tag, object_kind kind, const point_list &points)
{
    if (tag == NULL_TAG || has_tag(tag)) return false;
    highest_tag_ = std::max(highest_tag_, tag);
    if (index == 0) first_tag_ = tag;
    kinds_[index] = static_cast<std::uint8_t>(kind);
    grow_table(tag, index + 1);
    if (tag < table_size()) set_row(tag, index, kind, points);
    else sparse_.emplace(tag, index);
    return true;
}

void part::end_fill()
{
    // A table turned to the indices alone since has them already.
    if (!indices_only_)
        for (tag_t tag : rows_to_fill_) set_row(tag, rows_[tag].object - 1);
    std::vector<tag_t>().swap(rows_to_fill_);
    filling_ = false;
}

void part::resize_table(std::size_t size)
{
    if (size > most_rows) to_indices_only();
    if (indices_only_) {
        indices_.resize(size, 0);
    } else {
        rows_.resize(size, row{});
        row_count_.value = rows_.size();
    }
}

void part::to_indices_only()
{
    if (indices_only_) return;
    indices_.reserve(rows_.capacity());
    for (const row &r : rows_) indices_.push_back(r.object);
    std::vector<row, table_allocator<row>>().swap(rows_);
    row_count_.value = 0;
    indices_only_ = true;
}

bool part::remove_last(tag_t tag, tag_t highest_tag)
{
    if (objects_.empty() || objects_.back().tag != tag) return false;
    // The table keeps its size: a row of no object reads as no object.
    if (tag >= table_size()) sparse_.erase(tag);
    else if (indices_only_) indices_[tag] = 0;
    else rows_[tag] = row{};
    objects_.pop_back();
    object_count_.value = objects_.size();
    kinds_.pop_back();
    highest_tag_ = highest_tag;
    return true;
}

void part::set_row(tag_t tag, std::size_t index)
{
    if (indices_only_) {
        indices_[tag] = static_cast<std::uint32_t>(index + 1);
        return;
    }
    set_row(tag, index, objects_[index].kind, objects_[index].points);
}

void part::set_row(tag_t tag, std::size_t index, object_kind kind, const point_list &points)
{
    if (indices_only_) {
        indices_[tag] = static_cast<std::uint32_t>(index + 1);
        return;
    }
    row &r = rows_[tag];
    r.object = static_cast<std::uint32_t>(index + 1);
    r.count = static_cast<std::uint32_t>(std::min<std::size_t>(points.size(), UINT32_MAX));
    r.curve_or_edge = is_curve_or_edge(kind);
    r.short_count = r.curve_or_edge && r.count >= 1 && r.count <= row_points ? std::uint8_t(r.count) : 0;
    for (std::size_t i = 0; i < row_points && i < points.size(); ++i) r.points[i] = points[i];
}

void part::prefetch(const tag_t *tags, std::size_t count) const
{
#if defined(__GNUC__)
    // A statement the compiler must keep: a function that only reads and
    // prefetches is otherwise found to have no effect, and its calls dropped.
    __asm__ volatile("");
    // Each tag's row; past the rows, the object where its tag puts it (both
    // lines of what the point query reads), its kind (a mask's check reads
    // it) and its index.
    for (std::size_t i = 0; i < count; ++i) {
        if (tags[i] < row_count_.value) {
            __builtin_prefetch(&rows_[tags[i]]);
            continue;
        }
        const std::size_t guess = tag_t(tags[i] - first_tag_);
        if (guess < objects_.size()) {
            const char *object = reinterpret_cast<const char *>(&objects_[guess]);
            __builtin_prefetch(object);
            __builtin_prefetch(object + 63);
            __builtin_prefetch(&kinds_[guess]);
        }
        if (tags[i] < indices_.size()) __builtin_prefetch(&indices_[tags[i]]);
    }
    // The object its row or its index names, when it is not where its tag puts it.
    for (std::size_t i = 0; i < count; ++i) {
        const tag_t tag = tags[i];
        if (tag < row_count_.value) {
            if (rows_[tag].object) __builtin_prefetch(&objects_[rows_[tag].object - 1]);
            continue;
        }
        const std::size_t guess = tag_t(tag - first_tag_);
        if ((guess >= objects_.size() || objects_[guess].tag != tag) && tag < indices_.size() && indices_[tag])
            __builtin_prefetch(&objects_[indices_[tag] - 1]);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const part_object *object = find(tags[i]);
        if (!object) continue;
        __builtin_prefetch(object->points.data());
        if (!object->pieces.empty()) __builtin_prefetch(object->pieces.address());
    }
#else
    (void)tags, (void)count;
#endif
}

const part_object *part::find_sparse(tag_t tag) const
{
    auto it = sparse_.find(tag);
    return it == sparse_.end() ? nullptr : &objects_[it->second];
}

}  // namespace standin
