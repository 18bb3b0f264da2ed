// join_chains_dialogs.h -- the dialogs of hostsim --join-chains: every chain of the part, one a pass.
//
// Purpose: joins every chain of a drawing in one run without a user. Each
// selection dialog picks the chain (connected_curves.h) of the lowest-tagged
// object not yet joined whose chain has two or more members, at the tolerance
// the dialog shows; each tolerance dialog accepts the value it shows. When no
// such chain is left, the selection dialog picks nothing and the command ends.
// Objects joined in this run, and the curves the joins made, take no part in
// later chains.
//
// The part's ends are indexed once, at the first dialog. An object whose chain
// is itself alone is looked at again only when an object touching it has been
// joined since (that can take away the branch that stopped it), so a run costs
// about one chain query per object, not one per object and pass.
//
// In a large part every pass is worked out at the first dialog, on every
// core (chain_plan.h), and each dialog hands out the next: the same passes in
// the same order. Each dialog checks that the last join took the members
// handed out, under the mask and tolerance planned with, and the part has
// nothing else new; if not, the plan is dropped and the search goes on one
// pass at a time from where it stands.
//
// Once the plan is made, the index's ends are let go (the passes handed out
// need the objects' tags alone), and why the plan leaves each object alone is
// noted first. Where the search needs them again (the plan dropped), or an
// object the plan would have joined is left alone, the index is built again
// as it was, over the objects of the first dialog.
#ifndef HOSTSIM_JOIN_CHAINS_DIALOGS_H
#define HOSTSIM_JOIN_CHAINS_DIALOGS_H

#include "dialogs/chain_plan.h"
#include "dialogs/console_dialogs.h"
#include "formats/json/report.h"
#include "standin_host.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace hostsim {

class join_chains_dialogs : public console_user {
public:
    // `host` is the one whose dialogs these answer: its part and what it joined are read.
    join_chains_dialogs(const standin::host &host, std::ostream &out) : console_user(out), host_(host) {}
    standin::selection_answer select(const standin::selection_request &request) override;
    standin::entry_answer enter_values(const standin::entry_request &request) override;

    const std::vector<chain_pass> &passes() const { return passes_; }
    // Why the objects of the part at the first dialog that no join took were
    // left alone, at the tolerance the chains were found at.
    left_alone_counts left_alone() const;
    // The objects the part had at the first dialog.
    std::size_t objects_at_start() const
    {
        return finished_ ? objects_at_start_ : index_ ? index_->objects() : host_.model().objects().size();
    }
    // Ends the run's dialogs: what left_alone() and objects_at_start() tell
    // is worked out now, and the index and the plan are let go, so that the
    // outputs are written without them (at 10^6 objects about 80 MB, of which
    // the index's ends are gone since the plan was made, where it held). Any
    // dialog after it picks nothing.
    void finish();
    // Plans the passes ahead in a part of `objects` or more, on up to
    // `threads` threads (0: as many as pay, up to 16); SIZE_MAX: never.
    void plan_ahead(std::size_t objects, unsigned threads = 0)
    {
        plan_from_ = objects;
        plan_threads_ = threads;
    }
    // Whether the passes handed out so far were all planned (none yet: true).
    bool followed_plan() const { return !plan_dropped_; }
    // Whether the index's ends are let go now (the plan holding).
    bool ends_released() const { return index_ && index_->ends_released(); }

private:
    static constexpr std::size_t kinds = static_cast<std::size_t>(standin::object_kind::point) + 1;

    // Notes what the joins since the last dialog took, and what may chain now.
    void take_joins(const standin::chain_filter &admits, double tolerance);
    // Marks the members of `curve` in `joined` (by id), adding each newly marked one to `members` when given.
    void note_joined(const standin::joined_curve &curve, std::vector<char> *joined,
                     std::vector<std::size_t> *members) const;

    // Plans every pass from the state after the first dialog's look at the joins.
    void make_plan(const standin::selection_request &request, double tolerance);
    // Whether the dialog is as planned, with one join since the last pass.
    bool plan_holds(const standin::selection_request &request, double tolerance) const;
    // Whether that join took the members handed out; if so, notes them joined.
    bool take_planned_join();
    // Drops the plan: the search's state as it was once it had picked the last pass handed out.
    void drop_plan();
    // The next planned pass, or none, which ends the plan.
    standin::selection_answer planned_answer();
    // What the mask makes of one object of each kind (-1: no object of it).
    std::array<int, kinds> mask_answers(const standin::selection_request &request) const;
    // The index's ends again, where they were let go.
    void restore_ends();

    // Why an object with ends, neither closed nor shorter than the tolerance,
    // is left alone: what touches its ends (the ends of every curve and edge).
    enum class junction : unsigned char { free, at_branch, next_to_short, beside_joined };
    static junction junction_at(const standin::end_index &ends, std::size_t id, double tolerance,
                                std::vector<std::size_t> *ahead, std::vector<std::size_t> *behind);

    const standin::host &host_;
    std::unique_ptr<standin::end_index> index_;
    double index_tolerance_ = 0;         // the one it was built at
    std::vector<char> joined_;           // by id
    tag_order tag_order_;
    std::size_t next_ = 0;               // the places in tag_order_ from next_ on not looked at yet
    std::set<std::size_t> look_again_;   // places below next_ whose chain may have grown
    std::size_t joins_seen_ = 0;
    double tolerance_ = 0;               // the chains'
    std::vector<tag_t> picked_tags_;     // the last pass's picks
    std::vector<tag_t> ahead_tags_;      // the next planned pass's, asked of memory ahead of it
    std::vector<std::size_t> picked_ids_;  // ... their ids
    std::vector<std::size_t> chain_ids_, scratch_members_, scratch_near_;  // room kept from pass to pass

    std::vector<chain_pass> passes_;

    std::size_t plan_from_ = std::size_t(1) << 16;  // below, a pass's search costs less than the threads
    unsigned plan_threads_ = 0;
    std::unique_ptr<chain_plan> plan_;
    std::size_t planned_ = 0;                    // its passes handed out
    double planned_tolerance_ = 0;
    std::array<std::size_t, kinds> mask_probes_{};  // by kind: the first object of it; objects(): none
    std::array<int, kinds> planned_mask_{};       // what the mask made of them
    std::size_t joins_at_plan_ = 0;              // the host's joins when it was made
    // The objects it leaves alone that are neither closed nor short, by id, and why (at its tolerance).
    std::vector<std::pair<std::uint32_t, junction>> left_by_plan_;
    bool plan_dropped_ = false;

    bool finished_ = false;
    left_alone_counts left_alone_;        // once finished
    std::size_t objects_at_start_ = 0;    // ... and this
};

// The closing line of a --join-chains run, e.g. "join-chains: 3 chains joined,
// 24 objects joined, 2 objects left alone: 1 closed on itself, 1 not a curve
// or edge", and when some were left alone for shortness, a line with the
// tolerance below which none would be.
std::string join_chains_summary(const join_chains_dialogs &dialogs, const standin::host &host);

}  // namespace hostsim

#endif  // HOSTSIM_JOIN_CHAINS_DIALOGS_H
