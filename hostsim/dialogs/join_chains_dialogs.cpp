#include "dialogs/join_chains_dialogs.h"

#include <algorithm>
#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace hostsim {

namespace {

// Whether object `id` of `index` is closed: its ends together, against its
// own length, whatever the tolerance (a line of no length is merely short).
// The length of its ends' gap (the index's end_to_end) into *gap, from the
// points read for that, in part order; `ends()` the index with its ends,
// asked only where the part has none of the object's points.
template <class Ends>
bool closed_and_gap(const standin::part &model, const standin::end_index &index, std::size_t id, const Ends &ends,
                    double *gap)
{
    const standin::point3 *points = nullptr;
    std::size_t n = 0;
    if (model.curve_points(index.tag_of(id), &points, &n) != standin::curve_lookup::found || n == 0) {
        *gap = ends().end_to_end(id);
        return false;
    }
    *gap = standin::distance(points[0], points[n - 1]);
    if (n < 3) return false;
    double around = 0;
    for (std::size_t k = 1; k < n; ++k) around += standin::distance(points[k - 1], points[k]);
    return *gap <= 1e-9 * around;
}

}  // namespace

void join_chains_dialogs::note_joined(const standin::joined_curve &curve, std::vector<char> *joined,
                                      std::vector<std::size_t> *members) const
{
    // The last pass's picks, as they nearly always are: their ids are known.
    const bool as_picked = curve.members == picked_tags_;
    for (std::size_t k = 0; k < curve.members.size(); ++k) {
        std::size_t id = as_picked ? picked_ids_[k] : index_->id_of(curve.members[k]);
        if (id < joined->size() && !(*joined)[id]) {
            (*joined)[id] = 1;
            if (members) members->push_back(id);
        }
    }
}

void join_chains_dialogs::take_joins(const standin::chain_filter &admits, double tolerance)
{
    const std::vector<standin::joined_curve> &joined = host_.joined();
    std::vector<std::size_t> &members = scratch_members_;
    members.clear();
    for (; joins_seen_ < joined.size(); ++joins_seen_) note_joined(joined[joins_seen_], &joined_, &members);
    // Every neighbour, then the filter: most are members just joined, which
    // the flags tell without a call.
    index_->neighbours_of_each(members, tolerance, {}, &scratch_near_);
    const std::vector<standin::part_object> &objects = host_.model().objects();
    for (std::size_t other : scratch_near_)
        if (!joined_[other] && tag_order_.place_of(other) < next_ && admits(objects[other]))
            look_again_.insert(tag_order_.place_of(other));
}

standin::selection_answer join_chains_dialogs::select(const standin::selection_request &request)
{
    const standin::part &model = host_.model();
    if (finished_) return {};
    const double tolerance = request.chain_tolerance;
    tolerance_ = tolerance;
    const bool first_dialog = !index_;
    if (first_dialog) {
        index_ = std::make_unique<standin::end_index>(model, tolerance);
        index_tolerance_ = tolerance;
        joined_.assign(index_->objects(), 0);
        tag_order_ = tag_order(*index_);
    }
    if (plan_ && !(plan_holds(request, tolerance) && take_planned_join())) drop_plan();
    if (plan_) return planned_answer();
    restore_ends();  // the search's own, from here on
    // What the dialog admits, less what is joined; the joins' own curves are not in the index.
    const standin::part_object *first = model.objects().data();
    standin::chain_filter admits = [&](const standin::part_object &object) {
        std::size_t id = static_cast<std::size_t>(&object - first);
        return !joined_[id] && (!request.admits || request.admits(object));
    };
    take_joins(admits, tolerance);
    if (first_dialog && index_->objects() >= plan_from_) {
        make_plan(request, tolerance);
        return planned_answer();
    }

    std::size_t from = 0;
    standin::connected_chain chain;
    auto chain_from = [&](std::size_t id) {
        if (joined_[id] || !index_->usable(id, admits)) return false;
        chain = index_->chain_of(index_->tag_of(id), tolerance, admits, &chain_ids_);
        from = id;
        return chain.members.size() >= 2;
    };
    bool found = false;
    while (!found && !look_again_.empty()) {
        std::size_t place = *look_again_.begin();
        look_again_.erase(look_again_.begin());
        found = chain_from(tag_order_.id_at(place));
    }
    while (!found && next_ < tag_order_.size()) found = chain_from(tag_order_.id_at(next_++));
    standin::selection_answer answer;
    if (found) {
        passes_.push_back({index_->tag_of(from), chain.members.size(), chain.closed});
        picked_tags_ = chain.members;
        picked_ids_.swap(chain_ids_);
        answer.picks = std::move(chain.members);
    }
    return answer;
}

void join_chains_dialogs::make_plan(const standin::selection_request &request, double tolerance)
{
    const standin::part &model = host_.model();
    const std::vector<standin::part_object> &objects = model.objects();
    const std::size_t n = index_->objects();
    std::vector<char> admitted(n);
    mask_probes_.fill(n);
    for (std::size_t id = 0; id < n; ++id) {
        const standin::part_object &object = objects[id];
        const auto kind = static_cast<std::size_t>(model.kind_of(object));
        if (kind < kinds && mask_probes_[kind] == n) mask_probes_[kind] = id;
        admitted[id] = index_->has_ends(id) && (!request.admits || request.admits(object));
    }
    planned_mask_ = mask_answers(request);
    planned_tolerance_ = tolerance;
    joins_at_plan_ = host_.joined().size();
    planned_ = 0;
    plan_ = std::make_unique<chain_plan>(*index_, model, tolerance, tag_order_, joined_, std::move(admitted),
                                         plan_threads_);
    // What the plan leaves alone, and why, while the ends are at hand: the
    // passes handed out need none of them.
    std::vector<char> taken(joined_);
    for (std::size_t k = 0; k < plan_->passes(); ++k) {
        const chain_plan::pass pass = plan_->at(k);
        for (std::size_t m = 0; m < pass.members; ++m) taken[pass.ids[m]] = 1;
    }
    left_by_plan_.clear();
    std::vector<std::size_t> ahead, behind;
    auto ends = [this]() -> const standin::end_index & { return *index_; };
    for (std::size_t id = 0; id < n; ++id) {
        double gap = 0;
        if (taken[id] || !index_->has_ends(id) || closed_and_gap(model, *index_, id, ends, &gap) || gap <= tolerance)
            continue;
        left_by_plan_.push_back({static_cast<std::uint32_t>(id), junction_at(*index_, id, tolerance, &ahead, &behind)});
    }
    index_->release_ends();
#if defined(__GLIBC__)
    // What the index's and the plan's threads freed stays in their own
    // arenas, where no pass takes it again (at 10^6 objects about 13 MB).
    malloc_trim(0);
#endif
}

std::array<int, join_chains_dialogs::kinds> join_chains_dialogs::mask_answers(
    const standin::selection_request &request) const
{
    // A mask admits by kind: an object of each kind tells what it makes of all.
    std::array<int, kinds> answers;
    for (std::size_t k = 0; k < kinds; ++k) {
        const std::size_t id = mask_probes_[k];
        answers[k] = id >= index_->objects() ? -1 : !request.admits || request.admits(host_.model().objects()[id]);
    }
    return answers;
}

bool join_chains_dialogs::plan_holds(const standin::selection_request &request, double tolerance) const
{
    const std::vector<standin::joined_curve> &joined = host_.joined();
    if (!(tolerance == planned_tolerance_) || mask_answers(request) != planned_mask_) return false;
    // One join since the last pass, and the part its objects then and a curve for each join since the plan.
    return planned_ > 0 && joined.size() == joins_seen_ + 1 &&
           host_.model().objects().size() == index_->objects() + (joined.size() - joins_at_plan_);
}

bool join_chains_dialogs::take_planned_join()
{
    const standin::shared_list<tag_t> &members = host_.joined().back().members;
    if (members.empty() || members.size() != picked_ids_.size()) return false;
    for (std::size_t id : picked_ids_)
        if (joined_[id]) return false;
    // The same members in another order do as well (the command orders its
    // picks): the flags are what the search keeps of a join. A closed chain
    // comes back turned about a member or reversed, which the tags alone
    // tell; else the picks are marked 2, and each member found among them 3.
    const std::size_t n = members.size();
    const std::size_t turn = std::find(picked_tags_.begin(), picked_tags_.end(), members[0]) - picked_tags_.begin();
    auto turned = [&](bool reversed) {
        for (std::size_t k = 0; k < n; ++k)
            if (members[k] != picked_tags_[reversed ? (turn + n - k) % n : (turn + k) % n]) return false;
        return true;
    };
    bool same = true;
    if (turn == n || !(turned(false) || turned(true))) {
        for (std::size_t id : picked_ids_) joined_[id] = 2;
        for (tag_t tag : members) {
            const std::size_t id = index_->id_of(tag);
            if (id >= joined_.size() || joined_[id] != 2) {
                same = false;
                break;
            }
            joined_[id] = 3;
        }
    }
    for (std::size_t id : picked_ids_) joined_[id] = same;
    joins_seen_ += same;
    return same;
}

void join_chains_dialogs::restore_ends()
{
    // The index as the first dialog built it: the objects of the part then, at its tolerance.
    if (index_->ends_released())
        *index_ = standin::end_index(host_.model(), index_tolerance_, 0, index_->objects());
}

void join_chains_dialogs::drop_plan()
{
    plan_dropped_ = true;
    restore_ends();
    next_ = 0;
    look_again_.clear();
    if (planned_ > 0) {
        const std::size_t last = planned_ - 1;
        next_ = plan_->at(last).lead + 1;
        const std::vector<std::size_t> again = plan_->look_again_after(last, joined_);
        look_again_.insert(again.begin(), again.end());
    }
    plan_.reset();
}

standin::selection_answer join_chains_dialogs::planned_answer()
{
    standin::selection_answer answer;
    if (planned_ == plan_->passes()) {
        // As the search ends: every place looked at, none left to look at again.
        next_ = tag_order_.size();
        look_again_.clear();
        plan_.reset();
        return answer;
    }
    const chain_plan::pass pass = plan_->at(planned_++);
    passes_.push_back({index_->tag_of(pass.from), pass.members, pass.closed});
    picked_ids_.assign(pass.ids, pass.ids + pass.members);
    picked_tags_.resize(pass.members);
    for (std::size_t k = 0; k < pass.members; ++k) picked_tags_[k] = index_->tag_of(pass.ids[k]);
    answer.picks = picked_tags_;
    if (planned_ < plan_->passes()) {
        // The next pass's members, asked of memory a pass ahead: the host's
        // reads of them then wait for none (they lie anywhere in a large part).
        const chain_plan::pass next = plan_->at(planned_);
        ahead_tags_.resize(next.members);
        for (std::size_t k = 0; k < next.members; ++k) {
#if defined(__GNUC__)
            __builtin_prefetch(&joined_[next.ids[k]]);
#endif
            ahead_tags_[k] = index_->tag_of(next.ids[k]);
        }
        host_.model().prefetch(ahead_tags_.data(), ahead_tags_.size());
    }
    return answer;
}

standin::entry_answer join_chains_dialogs::enter_values(const standin::entry_request &)
{
    return {};  // OK, with the value shown
}

void join_chains_dialogs::finish()
{
    if (finished_) return;
    left_alone_ = left_alone();
    objects_at_start_ = objects_at_start();
    finished_ = true;
    plan_.reset();
    index_.reset();
    std::vector<char>().swap(joined_);
    tag_order_ = tag_order();
}

join_chains_dialogs::junction join_chains_dialogs::junction_at(const standin::end_index &ends, std::size_t id,
                                                                double tolerance, std::vector<std::size_t> *ahead,
                                                                std::vector<std::size_t> *behind)
{
    // Every object in the index is a curve or edge: the ends touching one, with no filter.
    const standin::chain_filter curves;
    auto is_short = [&](std::size_t other) { return ends.end_to_end(other) <= tolerance; };
    // The ends of `ids` within the tolerance of `p`: an object whose two ends
    // both lie there (a loop not quite closed) is two of them.
    auto ends_near = [&](const standin::point3 &p, const std::vector<std::size_t> &ids) {
        std::size_t n = 0;
        for (std::size_t other : ids)
            for (int end = 0; end < 2; ++end) n += standin::distance(p, ends.end_point(other, end)) <= tolerance;
        return n;
    };
    bool branch = false, by_short = false, touches = false;
    for (int end = 0; end < 2; ++end) {
        ends.at_end(id, end, tolerance, curves, ahead);
        if (ahead->empty()) continue;
        touches = true;
        // A short one here is the cause, even where it makes a branch: its
        // neighbours' ends lie within the tolerance of each other across it.
        if (std::any_of(ahead->begin(), ahead->end(), is_short)) {
            by_short = true;
            continue;
        }
        if (ahead->size() >= 2 || ends_near(ends.end_point(id, end), *ahead) >= 2) {
            branch = true;
            continue;
        }
        const std::size_t next = (*ahead)[0];
        // The junction from the other side: only this object's end may touch the neighbour's.
        for (int other_end = 0; other_end < 2; ++other_end) {
            ends.at_end(next, other_end, tolerance, curves, behind);
            if (std::find(behind->begin(), behind->end(), id) != behind->end() &&
                (behind->size() >= 2 || ends_near(ends.end_point(next, other_end), *behind) >= 2))
                branch = true;
        }
    }
    if (by_short) return junction::next_to_short;
    if (branch) return junction::at_branch;
    return touches ? junction::beside_joined : junction::free;
}

left_alone_counts join_chains_dialogs::left_alone() const
{
    if (finished_) return left_alone_;
    left_alone_counts counts;
    const standin::part &model = host_.model();
    if (!index_) {
        counts.not_curves = model.objects().size();  // no dialog asked: nothing was looked at
        return counts;
    }
    std::vector<char> joined(joined_);
    joined.resize(index_->objects(), 0);
    // The last join's members: no dialog came after it to note them.
    const std::vector<standin::joined_curve> &curves_joined = host_.joined();
    for (std::size_t k = joins_seen_; k < curves_joined.size(); ++k) note_joined(curves_joined[k], &joined, nullptr);
    const double tolerance = tolerance_;
    // With the ends let go, what the plan noted of the objects it leaves
    // alone; for any other, the index as it was, built again.
    std::unique_ptr<standin::end_index> rebuilt;
    auto ends = [&]() -> const standin::end_index & {
        if (!index_->ends_released()) return *index_;
        if (!rebuilt)
            rebuilt = std::make_unique<standin::end_index>(model, index_tolerance_, 0, index_->objects());
        return *rebuilt;
    };
    const bool noted = index_->ends_released() && tolerance == planned_tolerance_;
    double shortest = 0;
    std::vector<std::size_t> ahead, behind;
    for (std::size_t id = 0; id < index_->objects(); ++id) {
        if (!index_->has_ends(id)) {
            if (!joined[id]) ++counts.not_curves;
            continue;
        }
        double length = 0;
        const bool closed = closed_and_gap(model, *index_, id, ends, &length);
        if (!closed && length > 0 && (shortest == 0 || length < shortest)) shortest = length;
        if (joined[id]) continue;
        if (closed) {
            ++counts.closed;
            continue;
        }
        if (length <= tolerance) {  // shorter than the tolerance
            ++counts.short_ones;
            continue;
        }
        const auto at = std::lower_bound(left_by_plan_.begin(), left_by_plan_.end(), id,
                                         [](const auto &left, std::size_t x) { return left.first < x; });
        const junction why = noted && at != left_by_plan_.end() && at->first == id
                                 ? at->second
                                 : junction_at(ends(), id, tolerance, &ahead, &behind);
        if (why == junction::next_to_short) ++counts.next_to_short;
        else if (why == junction::at_branch) ++counts.at_branch;
        else if (why == junction::free) ++counts.free;
        else ++counts.beside_joined;
    }
    if (counts.short_ones + counts.next_to_short > 0) counts.short_below = shortest;
    return counts;
}

std::string join_chains_summary(const join_chains_dialogs &dialogs, const standin::host &host)
{
    auto counted = [](std::size_t n, const char *one, const char *many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    // Members of the last join are counted through the host: no dialog came after it.
    std::size_t joined = 0;
    for (const standin::joined_curve &curve : host.joined()) joined += curve.members.size();
    std::string line = "join-chains: " + counted(host.joined().size(), "chain", "chains") + " joined, " +
                       counted(joined, "object", "objects") + " joined, " +
                       counted(dialogs.objects_at_start() - joined, "object", "objects") + " left alone";
    const left_alone_counts c = dialogs.left_alone();
    std::string why;
    auto reason = [&](std::size_t n, const char *words) {
        if (n == 0) return;
        why += (why.empty() ? ": " : ", ") + std::to_string(n) + " " + words;
    };
    reason(c.free, "free (nothing touches either end)");
    reason(c.at_branch, "at a branch (three or more ends meet)");
    reason(c.short_ones, "shorter than the tolerance");
    reason(c.next_to_short, "next to one shorter than the tolerance (a chain stops before it)");
    reason(c.closed, "closed on itself");
    reason(c.not_curves, c.not_curves == 1 ? "not a curve or edge" : "not curves or edges");
    reason(c.beside_joined, "touching only objects joined in other chains");
    line += why;
    if (c.short_below > 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4g", c.short_below);
        line += std::string("\njoin-chains: the shortest object's ends are ") + text +
                " apart: below that tolerance none is left alone for shortness (--distance-tolerance sets it)";
    }
    return line;
}

}  // namespace hostsim
