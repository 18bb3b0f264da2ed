// The chain of an object, and what a set of picks makes, over a grid of the part's ends.
#include "connected_curves.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_map>

namespace standin {

namespace {

// Cells are found by their two coordinates; coordinates past this are one
// cell, so that a far-out point costs a slow query, never a wrong one.
constexpr std::int64_t cell_limit = std::int64_t(1) << 30;
// The mark, in an end's code, of the first end of a cell.
constexpr std::uint32_t cell_start = 0x80000000u;
// A query that would look at more cells than this scans every end instead.
constexpr std::int64_t most_cells_a_query = 1024;

bool finite(const point3 &p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

std::uint64_t mix(std::int64_t x, std::int64_t y)
{
    std::uint64_t h = std::uint64_t(x) * 0x9E3779B97F4A7C15ull ^ (std::uint64_t(y) + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    return h ^ (h >> 29);
}

std::string coordinate_text(double value)
{
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string point_text(const point3 &p) { return coordinate_text(p[0]) + ", " + coordinate_text(p[1]); }
// A solid's corners are told apart by z too.
std::string point_text_3d(const point3 &p) { return point_text(p) + ", " + coordinate_text(p[2]); }

// A gap to four figures: its last digits are the arithmetic's, not the drawing's.
std::string gap_text(double gap)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", gap);
    return text;
}

// Spreads the bits of `v` to the even bits of the result: a coordinate's share of a Z curve's place.
std::uint64_t spread(std::uint32_t v)
{
    std::uint64_t x = v;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
    x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | (x << 2)) & 0x3333333333333333ull;
    return (x | (x << 1)) & 0x5555555555555555ull;
}

template <class T>
using table_of = std::vector<T, table_allocator<T>>;

// An end to sort: its cell's place on the Z curve, and its code.
struct keyed_end {
    std::uint64_t key;
    std::uint32_t code;
};
std::uint64_t key_of(std::uint64_t e) { return e >> 32; }  // a short key in the high half, the code in the low
std::uint64_t key_of(const keyed_end &e) { return e.key; }
std::uint32_t code_of(std::uint64_t e) { return static_cast<std::uint32_t>(e); }
std::uint32_t code_of(const keyed_end &e) { return e.code; }

// Runs fn(begin, end, k) over `parts` ranges k of [0, n), each on a thread of
// its own (the first on this one): every range is what one thread would do
// with it, so the result is one thread's.
template <class Fn>
void over_ranges(std::size_t n, unsigned parts, const Fn &fn)
{
    auto bound = [&](unsigned k) { return static_cast<std::size_t>(std::uint64_t(n) * k / parts); };
    auto range = [&](unsigned k) { fn(bound(k), bound(k + 1), k); };
    std::vector<std::thread> threads;
    for (unsigned k = 1; k < parts; ++k) {
        try {
            threads.emplace_back(range, k);
        } catch (const std::system_error &) {
            range(k);  // no thread to be had: this one does it
        }
    }
    range(0);
    for (std::thread &t : threads) t.join();
}

// Sorts `ends` by the low `bits` bits of their keys, stably (least
// significant digit first), through `spare` of the same size: each end's
// cell in a few passes over the ends, whatever their number. Each pass counts
// and moves `parts` ranges on threads of their own, each range's ends after
// those of the ranges before it with the same digit: what one thread does.
template <class Ends>
void sort_by_key(Ends &ends, Ends &spare, int bits, unsigned parts)
{
    const int passes = std::max(1, (bits + 10) / 11);
    const int digit_bits = (bits + passes - 1) / passes;
    const std::size_t digits = std::size_t(1) << digit_bits;
    std::vector<std::vector<std::uint32_t>> count(parts, std::vector<std::uint32_t>(digits));
    for (int pass = 0; pass < passes; ++pass) {
        const int shift = pass * digit_bits;
        auto digit = [&](const auto &e) { return (key_of(e) >> shift) & (digits - 1); };
        over_ranges(ends.size(), parts, [&](std::size_t begin, std::size_t end, unsigned k) {
            std::fill(count[k].begin(), count[k].end(), 0);
            for (std::size_t i = begin; i < end; ++i) ++count[k][digit(ends[i])];
        });
        std::uint32_t at = 0;
        bool one_bucket = false;  // all in one: the order stays
        for (std::size_t d = 0; d < digits && !one_bucket; ++d) {
            const std::uint32_t first = at;
            for (unsigned k = 0; k < parts; ++k) {
                const std::uint32_t n = count[k][d];
                count[k][d] = at;
                at += n;
            }
            one_bucket = at - first == ends.size();
        }
        if (one_bucket) continue;
        over_ranges(ends.size(), parts, [&](std::size_t begin, std::size_t end, unsigned k) {
            std::uint32_t *next = count[k].data();
            for (std::size_t i = begin; i < end; ++i) spare[next[digit(ends[i])]++] = ends[i];
        });
        ends.swap(spare);
    }
}

}  // namespace

end_index::end_index(const part &model, double tolerance, unsigned threads, std::size_t first_objects)
    : part_(&model), part_objects_(std::min(model.objects().size(), first_objects))
{
    const std::vector<part_object> &objects = model.objects();
    const std::size_t n_objects = part_objects_;
    // Threads where the part is large enough to pay for them; each does what
    // one thread would do with its range of objects or ends.
    const unsigned parts = threads ? threads
                           : n_objects < (std::size_t(1) << 16) ? 1u
                                                                 : std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    tags_.resize(n_objects);
    place_.resize(2 * n_objects);
    auto ends_of = [&](std::size_t id, const point3 **first, const point3 **last) {
        const point3 *points = nullptr;
        std::size_t n = 0;
        if (model.curve_points(tags_[id], &points, &n) != curve_lookup::found || n == 0) return false;
        *first = points, *last = points + (n - 1);
        return true;
    };
    // A range's share: its extent, its finite ends, the others (too far out for a cell).
    struct share {
        double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
        std::size_t ends = 0, unplaced = 0;
    };
    std::vector<share> shares(parts);
    over_ranges(n_objects, parts, [&](std::size_t begin, std::size_t end, unsigned k) {
        share &s = shares[k];
        for (std::size_t id = begin; id < end; ++id) {
            tags_[id] = objects[id].tag;
            const point3 *first, *last;
            const bool with_ends = ends_of(id, &first, &last);
            place_[2 * id] = place_[2 * id + 1] = with_ends ? 0 : UINT32_MAX;  // for now: whether it has ends
            if (!with_ends) continue;
            for (const point3 *p : {first, last}) {
                if (!finite(*p)) {
                    ++s.unplaced;
                    continue;
                }
                s.x0 = std::min(s.x0, (*p)[0]), s.x1 = std::max(s.x1, (*p)[0]);
                s.y0 = std::min(s.y0, (*p)[1]), s.y1 = std::max(s.y1, (*p)[1]);
                ++s.ends;
            }
        }
    });
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    std::size_t ends = 0, unplaced = 0;
    for (const share &s : shares) {
        x0 = std::min(x0, s.x0), x1 = std::max(x1, s.x1), y0 = std::min(y0, s.y0), y1 = std::max(y1, s.y1);
        ends += s.ends, unplaced += s.unplaced;
    }

    // Ends gather where curves meet, a curve's length apart: cells of twice the
    // typical length (the median of a sample) hold a meeting place or two,
    // however the curves lie. Where they give none, cells of about one end
    // each as if the ends spread evenly. Never smaller than twice the
    // tolerance, so that a query looks at one to four cells.
    std::vector<double> lengths;
    const std::size_t every = std::max<std::size_t>(1, n_objects / 1024);
    for (std::size_t id = 0; id < n_objects; id += every) {
        const point3 *first, *last;
        double length = has_ends(id) && ends_of(id, &first, &last) ? distance(*first, *last) : 0;
        if (length > 0 && std::isfinite(length)) lengths.push_back(length);
    }
    double typical = 0;
    if (!lengths.empty()) {
        std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
        typical = lengths[lengths.size() / 2];
    } else if (ends) {
        double width = x1 - x0, height = y1 - y0;
        typical = width > 0 && height > 0 ? std::sqrt(width / double(ends) * height)
                                          : std::max(width, height) / double(ends);
    }
    cell_size_ = std::max(2 * typical, std::isfinite(tolerance) && tolerance > 0 ? 2 * tolerance : 0.0);
    if (!(cell_size_ > 0) || !std::isfinite(cell_size_)) cell_size_ = 1;
    // A far-out drawing in small cells: cells as wide as needed to keep coordinates in range.
    const double extent = std::max({std::fabs(x0), std::fabs(x1), std::fabs(y0), std::fabs(y1)});
    if (ends && std::isfinite(extent)) cell_size_ = std::max(cell_size_, extent / double(cell_limit / 2));

    per_cell_ = 1 / cell_size_;

    // Each end's place along a Z curve through the cells (counted from the
    // drawing's lowest cells), so that a walk along the curves reads its next
    // cell close to the last, whatever order the part's objects come in. The
    // ends are sorted by it, each cell's ends then by code.
    const std::int64_t cx0 = ends ? cell_coordinate(x0) : 0, cy0 = ends ? cell_coordinate(y0) : 0;
    const std::uint64_t span = ends ? std::uint64_t(std::max(cell_coordinate(x1) - cx0, cell_coordinate(y1) - cy0)) : 0;
    int bits = 0;
    while (bits < 32 && (span >> bits) != 0) ++bits;
    auto key_at = [&](const point3 &p) {
        return spread(std::uint32_t(cell_coordinate(p[0]) - cx0)) | spread(std::uint32_t(cell_coordinate(p[1]) - cy0)) << 1;
    };
    std::vector<std::vector<std::uint32_t>> cell_starts(parts);  // each range's ends that begin a cell
    auto place_ends = [&](auto &sorted) {
        using End = typename std::remove_reference_t<decltype(sorted)>::value_type;
        sorted.resize(ends);
        std::vector<std::size_t> first_end(parts);  // each range's first end in `sorted`
        for (unsigned k = 1; k < parts; ++k) first_end[k] = first_end[k - 1] + shares[k - 1].ends;
        over_ranges(n_objects, parts, [&](std::size_t begin, std::size_t end, unsigned k) {
            std::size_t at = first_end[k];
            for (std::size_t id = begin; id < end; ++id) {
                const point3 *first, *last;
                if (!has_ends(id) || !ends_of(id, &first, &last)) continue;
                for (int e = 0; e < 2; ++e) {
                    const point3 &p = e ? *last : *first;
                    if (!finite(p)) continue;  // touches nothing: NaN is never within a tolerance
                    const std::uint32_t code = static_cast<std::uint32_t>(2 * id + e);
                    if constexpr (std::is_same_v<End, std::uint64_t>) sorted[at++] = key_at(p) << 32 | code;
                    else sorted[at++] = {key_at(p), code};
                }
            }
        });
        {
            table_of<End> spare(sorted.size());
            sort_by_key(sorted, spare, 2 * bits, parts);
        }
        code_.resize(ends + unplaced);
        over_ranges(sorted.size(), parts, [&](std::size_t begin, std::size_t end, unsigned k) {
            for (std::size_t i = begin; i < end; ++i) {
                code_[i] = code_of(sorted[i]);
                if (i == 0 || key_of(sorted[i]) != key_of(sorted[i - 1])) cell_starts[k].push_back(static_cast<std::uint32_t>(i));
            }
        });
        table_of<End>().swap(sorted);  // before the points take its room
    };
    if (2 * bits <= 32) {
        table_of<std::uint64_t> sorted;
        place_ends(sorted);
    } else {
        table_of<keyed_end> sorted;
        place_ends(sorted);
    }
    placed_ = static_cast<std::uint32_t>(ends);
    std::size_t cell_count = 0;
    for (const std::vector<std::uint32_t> &starts : cell_starts) cell_count += starts.size();
    cell_begin_.reserve(cell_count + 1);
    for (const std::vector<std::uint32_t> &starts : cell_starts) cell_begin_.insert(cell_begin_.end(), starts.begin(), starts.end());
    cell_begin_.push_back(placed_);
    // The ends too far out, after every cell's, by code.
    std::uint32_t last_place = placed_;
    for (std::size_t id = 0; id < n_objects && unplaced; ++id) {
        const point3 *first, *last;
        if (!has_ends(id) || !ends_of(id, &first, &last)) continue;
        for (int e = 0; e < 2; ++e)
            if (!finite(e ? *last : *first)) code_[last_place++] = static_cast<std::uint32_t>(2 * id + e);
    }
    // The points, read in part order and each written to its place: writes
    // at random wait for nothing, where reads at random each wait for memory.
    over_ranges(code_.size(), parts, [&](std::size_t begin, std::size_t end, unsigned) {
        for (std::size_t k = begin; k < end; ++k) place_[code_[k]] = static_cast<std::uint32_t>(k);
    });
    at_.resize(code_.size());
    other_.resize(code_.size());
    over_ranges(n_objects, parts, [&](std::size_t begin, std::size_t end, unsigned) {
        for (std::size_t id = begin; id < end; ++id) {
            const point3 *first, *last;
            if (!has_ends(id) || !ends_of(id, &first, &last)) continue;
            const std::uint32_t p0 = place_[2 * id], p1 = place_[2 * id + 1];
            at_[p0] = *first;
            at_[p1] = *last;
            other_[p0] = p1;
            other_[p1] = p0;
        }
    });
    // The first end of each cell marked in its code: a query finds its end's cell's ends by the marks around it.
    for (std::size_t c = 0; c < cell_count; ++c) code_[cell_begin_[c]] |= cell_start;

    // The cells by their coordinates: at most half full.
    std::size_t slots = 16;
    while (slots < 2 * cell_count) slots *= 2;
    cells_.assign(slots, 0);
    auto home = [&](std::size_t c) {
        const point3 &p = at_[cell_begin_[c]];
        return mix(cell_coordinate(p[0]), cell_coordinate(p[1])) & (slots - 1);
    };
    // Slots a few cells ahead asked for early: each is a read at random, and they wait for memory together.
    constexpr std::size_t ahead = 16;
    std::array<std::size_t, ahead> homes{};
    for (std::size_t c = 0; c < std::min(ahead, cell_count); ++c) homes[c] = home(c);
    for (std::size_t c = 0; c < cell_count; ++c) {
        std::size_t slot = homes[c % ahead];
        if (c + ahead < cell_count) {
            homes[c % ahead] = home(c + ahead);
#if defined(__GNUC__)
            __builtin_prefetch(&cells_[homes[c % ahead]], 1);
#endif
        }
        while (cells_[slot] != 0) slot = (slot + 1) & (slots - 1);
        cells_[slot] = static_cast<std::uint32_t>(c + 1);
    }
}

void end_index::release_ends()
{
    if (released_) return;
    with_ends_.resize(tags_.size());
    for (std::size_t id = 0; id < tags_.size(); ++id) with_ends_[id] = place_[2 * id] != UINT32_MAX;
    released_ = true;
    table<point3>().swap(at_);
    for (table<std::uint32_t> *t : {&code_, &other_, &place_, &cell_begin_, &cells_}) table<std::uint32_t>().swap(*t);
    placed_ = 0;
}

bool end_index::suits(const part &model, double tolerance) const
{
    if (released_ || &model != part_ || model.objects().size() != part_objects_) return false;
    return !(tolerance > 2 * cell_size_);  // NaN and negative ones touch nothing: any grid serves
}

std::int64_t end_index::cell_coordinate(double v) const
{
    // The grid is set off by an odd fraction of a cell: drawings put their
    // corners on round numbers, and a corner on a cell's border costs a query
    // twice the cells.
    double c = std::floor(v * per_cell_ + 0.381966);
    if (!(c > -double(cell_limit))) return -cell_limit;
    if (!(c < double(cell_limit))) return cell_limit;
    return static_cast<std::int64_t>(c);
}

end_index::cell_range end_index::find_cell(std::int64_t x, std::int64_t y) const
{
    const std::size_t mask = cells_.size() - 1;
    for (std::size_t slot = mix(x, y) & mask; cells_[slot] != 0; slot = (slot + 1) & mask) {
        const std::uint32_t c = cells_[slot] - 1;
        if (in_cell(at_[cell_begin_[c]], x, y)) return {cell_begin_[c], cell_begin_[c + 1]};
    }
    return {};
}

end_index::cell_range end_index::cell_around(std::uint32_t place) const
{
    cell_range r{place, place + 1};
    while (!(code_[r.begin] & cell_start)) --r.begin;
    while (r.end < placed_ && !(code_[r.end] & cell_start)) ++r.end;
    return r;
}

template <class Keep>
void end_index::touching(const point3 &p, double tolerance, std::uint32_t self, const Keep &keep,
                         std::vector<touch> *out, std::uint32_t own_place) const
{
    out->clear();
    if (!(tolerance >= 0) || !finite(p)) return;
    auto consider = [&](std::uint32_t k) {
        std::uint32_t code = code_[k] & ~cell_start, id = code >> 1;
        if (id == self) return;
        if (!(distance(p, at_[k]) <= tolerance)) return;
        unsigned bit = 1u << (code & 1);
        for (touch &t : *out) {
            if (t.id == id) {
                t.ends |= bit;
                return;
            }
        }
        if (!keep(id)) return;
        out->push_back({id, bit, k});
    };
    std::int64_t cx0 = cell_coordinate(p[0] - tolerance), cx1 = cell_coordinate(p[0] + tolerance);
    std::int64_t cy0 = cell_coordinate(p[1] - tolerance), cy1 = cell_coordinate(p[1] + tolerance);
    // Within the cell of an end: no lookup, its neighbours in at_ are the
    // cell's. A walk along the part's curves reads these cells nearly in order.
    if (cx0 == cx1 && cy0 == cy1 && own_place < placed_) {
        const cell_range r = cell_around(own_place);
        for (std::uint32_t k = r.begin; k < r.end; ++k) consider(k);
        return;
    }
    if (double(cx1 - cx0 + 1) * double(cy1 - cy0 + 1) > double(most_cells_a_query)) {
        for (std::uint32_t k = 0; k < at_.size(); ++k) consider(k);
        return;
    }
    for (std::int64_t x = cx0; x <= cx1; ++x) {
        for (std::int64_t y = cy0; y <= cy1; ++y) {
            const cell_range r = find_cell(x, y);
            for (std::uint32_t k = r.begin; k < r.end; ++k) consider(k);
        }
    }
}

std::size_t end_index::id_of(tag_t tag) const
{
    const part_object *object = part_->find(tag);
    if (!object) return tags_.size();
    std::size_t id = static_cast<std::size_t>(object - part_->objects().data());
    return id < tags_.size() && has_ends(id) ? id : tags_.size();
}

bool end_index::usable(std::size_t id, const chain_filter &admits) const
{
    return id < tags_.size() && has_ends(id) && (!admits || admits(part_->objects()[id]));
}

bool end_index::is_short(std::uint32_t id, double tolerance) const
{
    return distance(end_of(id, 0), end_of(id, 1)) <= tolerance;
}

void end_index::neighbours(std::size_t id, double tolerance, const chain_filter &admits,
                           std::vector<std::size_t> *found) const
{
    found->clear();
    if (id >= tags_.size() || !has_ends(id)) return;
    // Every end in a cell is an object's with ends: only the filter is left to ask.
    auto keep = [&](std::uint32_t other) { return !admits || admits(part_->objects()[other]); };
    std::vector<touch> near;
    for (int e = 0; e < 2; ++e) {
        touching(end_of(id, e), tolerance, static_cast<std::uint32_t>(id), keep, &near, place_of(id, e));
        for (const touch &t : near)
            if (std::find(found->begin(), found->end(), t.id) == found->end()) found->push_back(t.id);
    }
}

void end_index::neighbours_of_each(const std::vector<std::size_t> &ids, double tolerance, const chain_filter &admits,
                                   std::vector<std::size_t> *found) const
{
    found->clear();
    auto keep = [&](std::uint32_t other) { return !admits || admits(part_->objects()[other]); };
    std::vector<touch> near;
    constexpr std::size_t batch = 32;
    std::array<std::uint32_t, 2 * batch> places;
    for (std::size_t from = 0; from < ids.size(); from += batch) {
        const std::size_t n = std::min(batch, ids.size() - from);
        // The places first, each read independent of the others: their waits for memory overlap.
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t id = ids[from + i];
            const bool known = id < tags_.size();
            places[2 * i] = known ? place_[2 * id] : UINT32_MAX;
            places[2 * i + 1] = known ? place_[2 * id + 1] : UINT32_MAX;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (places[2 * i] == UINT32_MAX) continue;  // no ends
            const std::size_t first = found->size();
            for (int e = 0; e < 2; ++e) {
                const std::uint32_t place = places[2 * i + e];
                touching(at_[place], tolerance, static_cast<std::uint32_t>(ids[from + i]), keep, &near, place);
                for (const touch &t : near)
                    if (std::find(found->begin() + first, found->end(), t.id) == found->end()) found->push_back(t.id);
            }
        }
    }
}

void end_index::touching_pairs(std::size_t begin, std::size_t end, double tolerance,
                               std::vector<std::pair<std::uint32_t, std::uint32_t>> *pairs) const
{
    pairs->clear();
    auto every = [](std::uint32_t) { return true; };
    std::vector<touch> near;
    for (std::size_t k = begin; k < std::min<std::size_t>(end, placed_); ++k) {
        const std::uint32_t id = (code_[k] & ~cell_start) >> 1, place = static_cast<std::uint32_t>(k);
        touching(at_[k], tolerance, id, every, &near, place);
        for (const touch &t : near)
            if (id < t.id) pairs->push_back({id, t.id});
    }
}

std::vector<std::size_t> end_index::neighbours(std::size_t id, double tolerance, const chain_filter &admits) const
{
    std::vector<std::size_t> found;
    neighbours(id, tolerance, admits, &found);
    return found;
}

void end_index::at_end(std::size_t id, int end, double tolerance, const chain_filter &admits,
                       std::vector<std::size_t> *found) const
{
    found->clear();
    if (id >= tags_.size() || !has_ends(id)) return;
    auto keep = [&](std::uint32_t other) { return !admits || admits(part_->objects()[other]); };
    std::vector<touch> near;
    touching(end_of(id, end), tolerance, static_cast<std::uint32_t>(id), keep, &near, place_of(id, end));
    for (const touch &t : near) found->push_back(t.id);
}

std::vector<std::size_t> end_index::at_end(std::size_t id, int end, double tolerance, const chain_filter &admits) const
{
    std::vector<std::size_t> found;
    at_end(id, end, tolerance, admits, &found);
    return found;
}

int end_index::corner_body(std::uint32_t self, const std::vector<touch> &near) const
{
    const std::vector<part_object> &objects = part_->objects();
    const int body = objects[self].kind == object_kind::edge ? objects[self].body : 0;
    if (body == 0 || near.size() < 2) return 0;
    for (const touch &t : near)
        if (objects[t.id].kind != object_kind::edge || objects[t.id].body != body) return 0;
    return body;
}

std::string end_index::junction_text(std::uint32_t self, const point3 &p, const std::vector<touch> &near) const
{
    if (near.empty()) return "a free end at " + point_text(p);
    if (int body = corner_body(self, near))
        return "a corner of body " + std::to_string(body) + " at " + point_text_3d(p) + ", where " +
               std::to_string(near.size() + 1) + " edges meet (every corner of a solid is a branch)";
    return "a branch at " + point_text(p) + ", where " + std::to_string(near.size() + 1) + " objects meet";
}

template <class Keep>
bool end_index::walk(std::uint32_t start, int leave, double tolerance, const Keep &keep,
                     std::vector<std::uint32_t> *taken, std::string *stopped, walk_room *room) const
{
    std::vector<touch> &ahead = room->ahead, &behind = room->behind;
    const int first_leave = leave;
    std::uint32_t current = start;
    // The walk goes from place to place in at_: the end it leaves by, the end
    // it arrives at (found in the cell), that object's other end (beside it
    // in other_): no read by id, and so none far from the cells it walks.
    std::uint32_t here = place_of(start, leave);
    // Where it stopped is put in words only when asked for.
    auto stop = [&](const auto &why) {
        if (stopped) *stopped = why();
        return false;
    };
    for (;;) {
        touching(at_[here], tolerance, current, keep, &ahead, here);
        if (ahead.size() != 1) return stop([&] { return junction_text(current, at_[here], ahead); });  // a free end, or a branch
        const std::uint32_t next = ahead[0].id;
        const unsigned ends = ahead[0].ends;
        // Both its ends here: it cannot go on from here as one curve.
        if (ends == 3u)
            return stop([&] { return "before object " + std::to_string(tags_[next]) + ", shorter than the tolerance"; });
        const int arrive = ends == 1u ? 0 : 1;
        const std::uint32_t there = ahead[0].place;
        // The junction seen from the other side: only this end of `current` may touch that end.
        // `current` is let in already: no second test of it.
        auto keep_behind = [&](std::uint32_t id) { return id == current || keep(id); };
        touching(at_[there], tolerance, next, keep_behind, &behind, there);
        if (behind.size() != 1 || behind[0].id != current || behind[0].ends != 1u << leave)
            return stop([&] { return junction_text(next, at_[there], behind); });
        if (next == start) return arrive == 1 - first_leave;  // back to where it began: closed
        // Past every object would be a loop that misses the start: the checks at
        // each junction rule it out, and this stops it all the same.
        const std::uint32_t beyond = other_[there];
        if (distance(at_[there], at_[beyond]) <= tolerance)
            return stop([&] { return "before object " + std::to_string(tags_[next]) + ", shorter than the tolerance"; });
        if (taken->size() >= tags_.size()) return stop([] { return std::string(); });
        taken->push_back(next);
        current = next;
        leave = 1 - arrive;
        here = beyond;
    }
}

bool end_index::chain_ids(std::size_t id, double tolerance, const char *open, std::vector<std::uint32_t> *ids,
                          walk_room *room) const
{
    ids->clear();
    if (id >= tags_.size() || !has_ends(id) || !open[id]) return false;
    const std::uint32_t start = static_cast<std::uint32_t>(id);
    if (is_short(start, tolerance)) {
        ids->push_back(start);
        return true;  // as chain_of: closed on itself, or too short to go on from
    }
    auto keep = [open](std::uint32_t other) { return open[other] != 0; };
    room->forward.clear();
    room->backward.clear();
    const bool closed = walk(start, 1, tolerance, keep, &room->forward, nullptr, room);
    if (!closed) walk(start, 0, tolerance, keep, &room->backward, nullptr, room);
    ids->assign(room->backward.rbegin(), room->backward.rend());
    ids->push_back(start);
    ids->insert(ids->end(), room->forward.begin(), room->forward.end());
    return closed;
}

connected_chain end_index::chain_of(tag_t tag, double tolerance, const chain_filter &admits,
                                    std::vector<std::size_t> *member_ids) const
{
    connected_chain chain;
    chain.members.push_back(tag);
    if (member_ids) member_ids->clear();
    const std::size_t x = id_of(tag);
    if (!usable(x, admits)) return chain;
    const std::uint32_t start = static_cast<std::uint32_t>(x);
    if (is_short(start, tolerance)) {
        chain.closed = true;  // its own ends touch: a closed object, or one too short to go on from
        if (member_ids) member_ids->push_back(x);
        return chain;
    }
    // Every end in a cell is an object's with ends: only the filter is left to ask.
    auto keep = [&](std::uint32_t id) { return !admits || admits(part_->objects()[id]); };
    walk_room room;
    std::vector<std::uint32_t> &forward = room.forward, &backward = room.backward;
    std::string ahead_stop, behind_stop;
    chain.closed = walk(start, 1, tolerance, keep, &forward, &ahead_stop, &room);
    if (!chain.closed) {
        walk(start, 0, tolerance, keep, &backward, &behind_stop, &room);
        auto where = [](const std::string &why) { return why.rfind("before ", 0) == 0 ? why : "at " + why; };
        if (!behind_stop.empty() && !ahead_stop.empty())
            chain.stopped = "the chain stops " + where(behind_stop) + " and " + where(ahead_stop);
    }

    // Chain order. No member but the last touches the first one's outer end
    // (that end's one other object would be two at a junction, which stops a
    // walk), so the ordering, growing from the first member, finds each next
    // member on its first visit.
    chain.members.clear();
    chain.members.reserve(backward.size() + 1 + forward.size());
    for (auto it = backward.rbegin(); it != backward.rend(); ++it) chain.members.push_back(tags_[*it]);
    chain.members.push_back(tag);
    for (std::uint32_t id : forward) chain.members.push_back(tags_[id]);
    if (member_ids) {
        member_ids->assign(backward.rbegin(), backward.rend());
        member_ids->push_back(x);
        member_ids->insert(member_ids->end(), forward.begin(), forward.end());
    }
    return chain;
}

chain_preview end_index::preview(const std::vector<tag_t> &picks, double tolerance, const chain_filter &admits) const
{
    chain_preview view;
    std::vector<std::uint32_t> ids;
    // Each pick's place in ids, found by id among the picks sorted by id: a
    // preview costs what its picks do, not a table the size of the part.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> by_id;  // (id, its first pick's order)
    for (tag_t tag : picks) {
        std::size_t id = id_of(tag);
        if (!usable(id, admits)) continue;
        by_id.push_back({static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(by_id.size())});
    }
    std::sort(by_id.begin(), by_id.end());  // a repeat after its first pick
    by_id.erase(std::unique(by_id.begin(), by_id.end(), [](const auto &a, const auto &b) { return a.first == b.first; }),
                by_id.end());
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> in_order(by_id.size());  // (order, id)
        for (std::size_t k = 0; k < by_id.size(); ++k) in_order[k] = {by_id[k].second, by_id[k].first};
        std::sort(in_order.begin(), in_order.end());
        for (const auto &[order, id] : in_order) ids.push_back(id);
        for (auto &[id, place] : by_id)
            place = static_cast<std::uint32_t>(
                std::lower_bound(in_order.begin(), in_order.end(), std::make_pair(place, id)) - in_order.begin());
    }
    auto index_of = [&](std::uint32_t id) {
        auto found = std::lower_bound(by_id.begin(), by_id.end(), std::make_pair(id, std::uint32_t(0)));
        return found != by_id.end() && found->first == id ? found->second : UINT32_MAX;
    };
    view.picks = ids.size();
    if (ids.empty()) {
        view.verdict = "nothing picked";
        return view;
    }

    // Groups by union-find over the picks, through the ends that touch.
    std::vector<std::size_t> group(ids.size());
    std::iota(group.begin(), group.end(), std::size_t(0));
    auto root = [&](std::size_t i) {
        while (group[i] != i) i = group[i] = group[group[i]];
        return i;
    };
    auto keep = [&](std::uint32_t id) { return index_of(id) != UINT32_MAX; };
    // Each end at a branch sees it: one point for all the ends of one place,
    // found among the points noted in the cells around (cells are at least twice the tolerance).
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> branches_by_cell;
    auto note_branch = [&](const point3 &p, int body) {
        std::int64_t cx = cell_coordinate(p[0]), cy = cell_coordinate(p[1]);
        for (std::int64_t x = cx - 1; x <= cx + 1; ++x)
            for (std::int64_t y = cy - 1; y <= cy + 1; ++y) {
                auto found = branches_by_cell.find(mix(x, y));
                if (found == branches_by_cell.end()) continue;
                for (std::size_t b : found->second)
                    if (distance(view.branches[b], p) <= tolerance) return;
            }
        branches_by_cell[mix(cx, cy)].push_back(view.branches.size());
        view.branches.push_back(p);
        view.branch_bodies.push_back(body);
    };
    std::vector<touch> near;
    std::size_t wide_gaps = 0;  // junctions wider than the join's tolerance
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const bool own_ends_touch = is_short(ids[i], tolerance);
        if (own_ends_touch && ids.size() > 1) view.short_picks.push_back(tags_[ids[i]]);
        for (int e = 0; e < 2; ++e) {
            const point3 &end = end_of(ids[i], e);
            touching(end, tolerance, ids[i], keep, &near, place_of(ids[i], e));
            if (near.empty() && !own_ends_touch) view.free_ends.push_back(end);
            if (near.size() >= 2) note_branch(end, corner_body(ids[i], near));
            for (const touch &t : near) {
                group[root(index_of(t.id))] = root(i);
                for (int f = 0; f < 2; ++f) {
                    if (!(t.ends & (1u << f))) continue;
                    const double gap = distance(end, end_of(t.id, f));
                    if (gap <= part_->distance_tolerance) continue;
                    // Each junction is seen from both of its sides: count it once.
                    if (ids[i] < t.id) ++wide_gaps;
                    if (gap > view.widest_gap) {
                        view.widest_gap = gap;
                        view.widest_gap_at = end;
                    }
                }
            }
        }
    }
    for (std::size_t i = 0; i < ids.size(); ++i) view.chains += root(i) == i;

    view.joins_as_one = view.chains == 1 && view.branches.empty() && view.short_picks.empty();
    view.closed = view.joins_as_one && view.free_ends.empty();
    // The host's join keeps to the part's distance tolerance, whatever the
    // chain's: a wider gap between two members makes it refuse them (a loop's
    // one wide gap may be left as the gap that closes it, which the join does
    // not measure, but that hangs on the order picked: no promise).
    const bool join_refuses = wide_gaps > 0;
    if (view.joins_as_one && join_refuses) view.joins_as_one = view.closed = false;
    if (view.chains > 1) view.verdict = std::to_string(view.chains) + " separate chains";
    else if (view.branches.size() == 1 && view.branch_bodies[0])
        view.verdict = "a corner of body " + std::to_string(view.branch_bodies[0]) + " at " +
                       point_text_3d(view.branches[0]) + ": every corner of a solid is a branch";
    else if (view.branches.size() == 1) view.verdict = "a branch at " + point_text(view.branches[0]);
    else if (!view.branches.empty()) {
        const std::size_t corners = view.branches.size() - static_cast<std::size_t>(std::count(
                                        view.branch_bodies.begin(), view.branch_bodies.end(), 0));
        view.verdict = std::to_string(view.branches.size()) + " branches, the first at " +
                       (view.branch_bodies[0] ? point_text_3d(view.branches[0]) : point_text(view.branches[0]));
        if (corners == view.branches.size())
            view.verdict += ", each a corner of a solid: every corner of a solid is a branch";
        else if (corners > 0)
            view.verdict += "; " + std::to_string(corners) + (corners == 1 ? " is a corner" : " are corners") +
                            " of a solid: every corner of a solid is a branch";
    }
    else if (!view.short_picks.empty())
        view.verdict = "object " + std::to_string(view.short_picks[0]) + " is shorter than the tolerance";
    else if (join_refuses)
        view.verdict = "a gap of " + gap_text(view.widest_gap) + " at " + point_text(view.widest_gap_at) +
                       " is wider than the part's distance tolerance, which the join keeps to";
    else view.verdict = view.closed ? "they join as one curve (closed)" : "they join as one curve (open)";
    return view;
}

}  // namespace standin
