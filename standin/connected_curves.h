// connected_curves.h -- the host's "connected curves" selection intent: the chain of an object.
//
// Purpose: a click with this intent picks every curve connected end to end to
// the one under the pointer. The rule lives here, once, for every dialog of
// the stand-in (scripted, terminal, page) and for hostsim --join-chains:
//
//   - Each curve or edge has two ends, its first and last points; a closed
//     object's two ends coincide. Points have none and are never in a chain.
//   - Two ends of different objects touch when their distance is at most the
//     tolerance (the distance the host's UF_VEC3_distance measures).
//   - The chain of X: X, then from each of X's ends the one object whose end
//     touches it, then from that object's other end the same again. A walk
//     stops at a free end (nothing touches it), at a branch (two or more other
//     objects' ends touch the same end, seen from either side of the
//     junction), before an object shorter than the tolerance (its own two
//     ends touch), or when it comes back to X (a closed chain). An X shorter
//     than the tolerance is a chain of its own.
//   - The members come in chain order: from one free end to the other, or
//     from X around. The command's ordering, given them so, places each
//     member on its first visit: one point query a member. (Only the last
//     member may touch the first one's outer end: any other would make a
//     junction of three ends, where the walk stops.)
//
//     A ──── B ──── C        chain of B: A B C (open)
//            │               with D at B's right end as well: B alone,
//            D               a branch at that end
//
// The ends are indexed once per part in a uniform grid: every end's point and
// code sorted by its cell, the cells in the order of a Z curve through the
// plane, so that a chain of n members costs about 2n reads of cells close to
// each other, whatever the part's size or order. The index reads the part it
// was built on and only the objects it had then; objects added later (joined
// curves) are not in it: build another (host::ends does).
#ifndef STANDIN_CONNECTED_CURVES_H
#define STANDIN_CONNECTED_CURVES_H

#include "part.h"
#include "standin_api.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace standin {

// Which objects a chain may hold, besides being a curve or edge: the
// selection mask's, and any limit of the caller's (not yet joined, picked).
// Empty: every curve and edge.
using chain_filter = std::function<bool(const part_object &)>;

struct connected_chain {
    std::vector<tag_t> members;  // in chain order; the object asked about is always one
    bool closed = false;         // the last member's end touches the first's
    // Why the walk stopped at each end of an open chain, e.g. "the chain stops
    // at a free end at 0, 0 and at a corner of body 1 at 10, 0, 5, where 3
    // edges meet (every corner of a solid is a branch)"; empty when closed.
    std::string stopped;
};

// What a set of picks makes at a tolerance, as the selection dialog shows it
// before OK: picks are connected when their ends touch, as in a chain.
struct chain_preview {
    std::size_t picks = 0;            // the curves and edges among the picks, each once
    std::size_t chains = 0;           // groups of picks connected end to end
    std::vector<point3> free_ends;    // ends that no other end touches
    std::vector<point3> branches;     // one point for each place three or more ends meet
    std::vector<int> branch_bodies;   // for each: the solid body whose corner it is (edges of one body
                                      // only meet there), else 0
    std::vector<tag_t> short_picks;   // picks shorter than the tolerance, when there are others
    double widest_gap = 0;            // the widest junction beyond the part's distance tolerance; 0: none
    point3 widest_gap_at{};           // ... at this end
    bool joins_as_one = false;        // one chain, no branch, no short pick among others, no gap the join refuses
    bool closed = false;              // ... and no free end
    // One line: "they join as one curve (open)", "... (closed)", "3 separate
    // chains", "a branch at 10, 20", "2 branches, the first at 10, 20",
    // "a corner of body 1 at 10, 0, 5: every corner of a solid is a branch",
    // "object 7 is shorter than the tolerance", "a gap of 0.5 at 1, 0 is
    // wider than the part's distance tolerance, which the join keeps to", or
    // "nothing picked".
    std::string verdict;
};

class STANDIN_API end_index {
public:
    // Indexes the ends of every curve and edge of `model` now; `tolerance` is
    // the one most queries will use (the grid's cells are at least twice it).
    // `model` must outlive the index. A large part's is built on up to
    // `threads` threads (0: as many as pay, up to 16), each doing what one
    // thread would: the index is the same whatever their number. Given
    // `objects`, only the part's first `objects` objects are indexed: the
    // index of the part as it was before the later ones were added.
    end_index(const part &model, double tolerance, unsigned threads = 0, std::size_t objects = SIZE_MAX);

    // Whether the index still covers `model` (no object added since) and
    // serves `tolerance` without scanning many cells (and has its ends).
    bool suits(const part &model, double tolerance) const;

    // The chain of `tag` at `tolerance` among the objects `admits` lets in.
    // An object that is not an admitted curve or edge of the index (a point,
    // an unknown tag) comes back alone, so that the dialog refuses it as it
    // refuses a click on it.
    // The members' ids go to `member_ids` too when given (none for such an object).
    connected_chain chain_of(tag_t tag, double tolerance, const chain_filter &admits = {},
                             std::vector<std::size_t> *member_ids = nullptr) const;

    // Room the walks of chain_ids reuse from one call to the next.
    struct walk_room;
    // What chain_of finds of object `id` among the objects whose byte in
    // `open` (by id) is set, as ids alone: its members in chain order into
    // `ids` (none when `id` is not open or has no ends), and whether it is
    // closed. No tags to look up and no words on where it stopped: for a
    // search that asks it of nearly every object of a large part.
    bool chain_ids(std::size_t id, double tolerance, const char *open, std::vector<std::uint32_t> *ids,
                   walk_room *room) const;

    // What `picks` make at `tolerance`; picks that are not admitted curves or
    // edges of the index, and repeats, are left out.
    chain_preview preview(const std::vector<tag_t> &picks, double tolerance,
                          const chain_filter &admits = {}) const;

    // The objects of the part when the index was built, in part order; each
    // object's position there is its id below.
    std::size_t objects() const { return tags_.size(); }
    // The id of `tag`, or objects() when the index has no curve or edge of that tag.
    std::size_t id_of(tag_t tag) const;
    tag_t tag_of(std::size_t id) const { return tags_[id]; }
    // Whether object `id` is a curve or edge with ends: one the index holds.
    bool has_ends(std::size_t id) const { return released_ ? with_ends_[id] != 0 : place_[2 * id] != UINT32_MAX; }
    // Lets go of the ends' tables, nearly all of its memory (at 10^6 objects
    // about 70 MB): from then on objects(), id_of(), tag_of(), has_ends() and
    // bytes() answer, and nothing else may be asked. The same index again is
    // another built on the same part, tolerance and objects().
    void release_ends();
    bool ends_released() const { return released_; }
    // Whether object `id` is a curve or edge (with ends) that `admits` lets in.
    bool usable(std::size_t id, const chain_filter &admits) const;
    // The objects whose ends touch an end of object `id`, each once (not `id` itself).
    std::vector<std::size_t> neighbours(std::size_t id, double tolerance, const chain_filter &admits = {}) const;
    // ... into `found`, cleared first: no allocation once it has grown.
    void neighbours(std::size_t id, double tolerance, const chain_filter &admits, std::vector<std::size_t> *found) const;
    // The neighbours of each of `ids` in turn, all into `found` (cleared first),
    // an object once for each of `ids` it touches: for many ids, their ends
    // asked of memory a batch at a time rather than one after the other.
    void neighbours_of_each(const std::vector<std::size_t> &ids, double tolerance, const chain_filter &admits,
                            std::vector<std::size_t> *found) const;
    // The ends in the index's cells, read in its order (cell by cell) by touching_pairs.
    std::size_t ends_in_cells() const { return placed_; }
    // Every pair of objects whose ends touch, (a, b) with a below b, from the
    // ends [begin, end) of that order into `pairs` (cleared first): a pair from
    // the end of its lower id that touches, once for each such end. Read cell
    // after cell, they cost what a sweep of the tables does, whatever the part's order.
    void touching_pairs(std::size_t begin, std::size_t end, double tolerance,
                        std::vector<std::pair<std::uint32_t, std::uint32_t>> *pairs) const;
    // The objects whose ends touch end `end` (0 first, 1 last) of object `id`, each once.
    std::vector<std::size_t> at_end(std::size_t id, int end, double tolerance, const chain_filter &admits = {}) const;
    void at_end(std::size_t id, int end, double tolerance, const chain_filter &admits,
                std::vector<std::size_t> *found) const;
    // End `end` (0 first, 1 last) of object `id`, which has ends.
    const point3 &end_point(std::size_t id, int end) const { return end_of(id, end); }
    // The memory its tables hold, in bytes.
    std::size_t bytes() const
    {
        return tags_.capacity() * sizeof(tag_t) + at_.capacity() * sizeof(point3) +
               (code_.capacity() + other_.capacity() + place_.capacity() + cell_begin_.capacity() + cells_.capacity()) *
                   sizeof(std::uint32_t) +
               with_ends_.capacity();
    }
    // The distance of object `id`'s two ends: within the tolerance, it is shorter than it.
    double end_to_end(std::size_t id) const { return distance(end_of(id, 0), end_of(id, 1)); }

private:
    // An object touching a point: which of its ends do (bit 0 first, bit 1
    // last), and the place in at_ of the first of them found.
    struct touch {
        std::uint32_t id;
        unsigned ends;
        std::uint32_t place;
    };
    struct cell_range {
        std::uint32_t begin = 0, end = 0;  // of its ends in at_
    };

    std::int64_t cell_coordinate(double v) const;
    bool in_cell(const point3 &p, std::int64_t x, std::int64_t y) const
    {
        return cell_coordinate(p[0]) == x && cell_coordinate(p[1]) == y;
    }
    cell_range find_cell(std::int64_t x, std::int64_t y) const;
    // The cell of the end at `place`: its neighbours in at_ up to the marks of cells' first ends.
    cell_range cell_around(std::uint32_t place) const;
    // The objects other than `self` with an end within `tolerance` of `p`, that
    // `keep` (a test of an id) lets in; `own_place`, when `p` is an indexed end, its place.
    template <class Keep>
    void touching(const point3 &p, double tolerance, std::uint32_t self, const Keep &keep,
                  std::vector<touch> *out, std::uint32_t own_place = UINT32_MAX) const;
    bool is_short(std::uint32_t id, double tolerance) const;
    // End `e` (0 first, 1 last) of object `id`, which has ends, and its place in at_.
    const point3 &end_of(std::size_t id, int e) const { return at_[place_[2 * id + e]]; }
    std::uint32_t place_of(std::size_t id, int e) const { return place_[2 * id + e]; }
    // Walks from end `leave` of `start`, appending the members it takes; returns
    // true when the walk came back to `start`, else says in `stopped` where and why it stopped.
    template <class Keep>
    bool walk(std::uint32_t start, int leave, double tolerance, const Keep &keep,
              std::vector<std::uint32_t> *taken, std::string *stopped, walk_room *room) const;
    // The solid body whose corner `at` is: `self` and the objects of `near`
    // edges of one body; else 0.
    int corner_body(std::uint32_t self, const std::vector<touch> &near) const;
    // Where a walk stopped at point `p`, `near` the objects touching it: a
    // free end, a branch, or a corner of a solid.
    std::string junction_text(std::uint32_t self, const point3 &p, const std::vector<touch> &near) const;

    const part *part_;
    std::size_t part_objects_;      // how many objects the part had (those indexed)
    double cell_size_;
    double per_cell_;               // 1 / cell_size_: a cell's coordinate is a product, not a quotient
    // The tables below are read at random: in huge pages where the kernel gives them.
    template <class T>
    using table = std::vector<T, table_allocator<T>>;
    table<tag_t> tags_;             // by id: the part's objects in part order
    // Every end of a curve or edge, grouped by cell, the cells along a Z
    // curve, each cell's ends by code (2 * id + end); then the ends too far out
    // to compute with, in no cell. A query reads the ends of a cell and
    // nothing else to find the ones that touch.
    table<point3> at_;
    table<std::uint32_t> code_;        // by place in at_: 2 * id + end, the top bit set on a cell's first
    table<std::uint32_t> other_;             // by place: the place of its object's other end
    table<std::uint32_t> place_;             // by 2 * id + end: its place in at_; UINT32_MAX: no ends
    std::uint32_t placed_ = 0;               // the ends in cells, at_[0 .. placed_)
    table<std::uint32_t> cell_begin_;  // by cell along the curve, and one past: its first end's place
    table<std::uint32_t> cells_;       // open addressing of the cells with ends: cell + 1; 0 empty
    // Once the ends' tables are let go, by id: 1 where it has ends (place_ told it before).
    table<std::uint8_t> with_ends_;
    bool released_ = false;
};

struct end_index::walk_room {
    std::vector<std::uint32_t> forward, backward;
    std::vector<touch> ahead, behind;
};

}  // namespace standin

#endif  // STANDIN_CONNECTED_CURVES_H
