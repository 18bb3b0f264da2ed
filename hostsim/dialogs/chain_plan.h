// chain_plan.h -- the passes of hostsim --join-chains worked out ahead, on every core.
//
// Purpose: --join-chains finds each pass's chain as join_chains_dialogs.h
// says, one pass after the other: after a join, first the objects beside its
// members (the lowest rank first, a rank an object's place in tag order),
// else the next object in tag order. Objects only ever change each other's
// chains through ends that touch, so a part falls into groups, the objects
// linked by touching ends among those the dialog's mask admits, and a group's
// passes hang on its own objects alone. They come in bursts: a pass found in
// tag order at rank r, then those its joins bring beside it (ranks up to r),
// until none is left; the run's passes are every group's bursts in the order
// of their first ranks.
//
// So the plan finds the groups (a union of the touching pairs, threads taking
// chunks of the index's ends), runs each group's passes as that search would,
// a group a task for one of up to 16 threads, with the group's own joined
// flags, and orders the bursts. It holds while every join takes the members handed out under the
// mask and tolerance it was made with; join_chains_dialogs checks that at
// each dialog and, where it does not hold, goes on from look_again_after().
#ifndef HOSTSIM_CHAIN_PLAN_H
#define HOSTSIM_CHAIN_PLAN_H

#include "connected_curves.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hostsim {

// The objects of an index in tag order: the id at each place, and each id's
// place. A part's objects nearly always come in tag order already; then
// both are the identity, and no table is kept.
class tag_order {
public:
    tag_order() = default;
    explicit tag_order(const standin::end_index &index);
    std::size_t size() const { return size_; }
    std::size_t id_at(std::size_t place) const { return by_tag_.empty() ? place : by_tag_[place]; }
    std::size_t place_of(std::size_t id) const { return rank_.empty() ? id : rank_[id]; }

private:
    std::size_t size_ = 0;
    std::vector<std::uint32_t> by_tag_, rank_;  // the index's ids fit 32 bits
};

// A plan's large tables: most are made on the plan's threads, and the
// stand-in's tables go back to the system when freed, not to those threads'
// heaps, where the dialog's thread could not use them again.
template <class T>
using plan_table = std::vector<T, standin::table_allocator<T>>;

class chain_plan {
public:
    // A pass: the chain of object `from`, `members` of them in chain order (their tags the index's).
    struct pass {
        std::size_t from;
        const std::uint32_t *ids;
        std::size_t members;
        bool closed;
        std::size_t lead;  // the rank its burst began at: the search's next rank is the one after
    };

    // Every pass of the search from now on, at `tolerance`: `order` the
    // objects in tag order, `joined` (by id) what is joined
    // now, `admitted` (by id) the curves and edges the mask admits. On up to
    // `threads` threads (0: as many as pay, up to 16); the passes are the same
    // whatever their number. The arguments must outlive the plan, but for `admitted`.
    chain_plan(const standin::end_index &index, const standin::part &model, double tolerance,
               const tag_order &order, const std::vector<char> &joined, std::vector<char> admitted, unsigned threads = 0);

    std::size_t passes() const { return order_.size(); }
    // Pass `k` in the search's order.
    pass at(std::size_t k) const;
    // The ranks the search holds to look at again once it has picked pass `k`
    // (before that pass's join), `joined` what was joined then: every pass
    // before `k` joined as planned. Works out the pass's group again.
    std::vector<std::size_t> look_again_after(std::size_t k, const std::vector<char> &joined) const;

private:
    struct planned {
        std::uint32_t from;
        std::uint32_t first;     // its members' place in the share's ids
        std::uint32_t members;
        std::uint32_t in_group;  // the group's passes before it
        std::uint32_t lead;
        bool closed;
    };
    // What one thread planned: its groups' passes, each group's one after the other.
    struct share {
        plan_table<std::uint32_t> ids;
        plan_table<planned> passes;
        plan_table<std::uint32_t> bursts;  // the passes that begin a burst
    };
    struct scratch {
        std::vector<std::uint32_t> ids;
        standin::end_index::walk_room room;
        std::vector<std::size_t> ends, near;
        std::vector<std::uint32_t> again;  // a heap of ranks, lowest on top, repeats allowed
    };
    // The passes of the group of `ranks` (sorted), into `out`, `open` (by id)
    // what is admitted and not joined, only the group's written; when the
    // group's pass `stop_at` is found, stops there with the ranks left to look
    // at again in `again_out`.
    bool run_group(const std::uint32_t *ranks, std::size_t n, char *open, share *out, scratch *work,
                   std::size_t stop_at = SIZE_MAX, std::vector<std::size_t> *again_out = nullptr) const;

    const standin::end_index &index_;
    const standin::part &model_;
    double tolerance_;
    const tag_order &order_of_tags_;
    std::vector<char> admitted_;
    std::vector<share> shares_;
    struct place {
        std::uint32_t share, pass;
    };
    plan_table<place> order_;
};

}  // namespace hostsim

#endif  // HOSTSIM_CHAIN_PLAN_H
