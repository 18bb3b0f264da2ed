#include "dialogs/join_chains_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace hostsim {

void join_chains_dialogs::take_joins(const standin::chain_filter &admits, double tolerance)
{
    const std::vector<standin::joined_curve> &joined = host_.joined();
    std::vector<std::size_t> members;
    for (; joins_seen_ < joined.size(); ++joins_seen_) {
        for (tag_t tag : joined[joins_seen_].members) {
            std::size_t id = index_->id_of(tag);
            if (id < joined_.size() && !joined_[id]) {
                joined_[id] = 1;
                members.push_back(id);
            }
        }
    }
    for (std::size_t id : members) {
        for (std::size_t other : index_->neighbours(id, tolerance, admits))
            if (rank_[other] < next_) look_again_.insert(rank_[other]);
    }
}

standin::selection_answer join_chains_dialogs::select(const standin::selection_request &request)
{
    const standin::part &model = host_.model();
    const double tolerance = request.chain_tolerance;
    tolerance_ = tolerance;
    if (!index_) {
        index_ = std::make_unique<standin::end_index>(model, tolerance);
        joined_.assign(index_->objects(), 0);
        by_tag_.resize(index_->objects());
        std::iota(by_tag_.begin(), by_tag_.end(), std::size_t(0));
        std::sort(by_tag_.begin(), by_tag_.end(),
                  [this](std::size_t a, std::size_t b) { return index_->tag_of(a) < index_->tag_of(b); });
        rank_.resize(by_tag_.size());
        for (std::size_t r = 0; r < by_tag_.size(); ++r) rank_[by_tag_[r]] = r;
    }
    // What the dialog admits, less what is joined; the joins' own curves are not in the index.
    const standin::part_object *first = model.objects().data();
    standin::chain_filter admits = [&](const standin::part_object &object) {
        std::size_t id = static_cast<std::size_t>(&object - first);
        return !joined_[id] && (!request.admits || request.admits(object));
    };
    take_joins(admits, tolerance);

    std::size_t from = 0;
    standin::connected_chain chain;
    auto chain_from = [&](std::size_t id) {
        if (joined_[id] || !index_->usable(id, admits)) return false;
        chain = index_->chain_of(index_->tag_of(id), tolerance, admits);
        from = id;
        return chain.members.size() >= 2;
    };
    bool found = false;
    while (!found && !look_again_.empty()) {
        std::size_t place = *look_again_.begin();
        look_again_.erase(look_again_.begin());
        found = chain_from(by_tag_[place]);
    }
    while (!found && next_ < by_tag_.size()) found = chain_from(by_tag_[next_++]);
    standin::selection_answer answer;
    if (found) {
        passes_.push_back({index_->tag_of(from), chain.members.size(), chain.closed});
        answer.picks = std::move(chain.members);
    }
    return answer;
}

standin::entry_answer join_chains_dialogs::enter_values(const standin::entry_request &)
{
    return {};  // OK, with the value shown
}

left_alone_counts join_chains_dialogs::left_alone() const
{
    left_alone_counts counts;
    const standin::part &model = host_.model();
    std::vector<char> joined(joined_);
    joined.resize(index_ ? index_->objects() : 0, 0);
    // The last join's members: no dialog came after it to note them.
    if (index_)
        for (const standin::joined_curve &curve : host_.joined())
            for (tag_t tag : curve.members)
                if (std::size_t id = index_->id_of(tag); id < joined.size()) joined[id] = 1;
    if (!index_) {
        counts.not_curves = model.objects().size();  // no dialog asked: nothing was looked at
        return counts;
    }
    const double tolerance = tolerance_;
    const standin::chain_filter curves = [](const standin::part_object &object) {
        return standin::is_curve_or_edge(object.kind);
    };
    // Closed: its ends together, against its own length, whatever the tolerance (a line of no length is merely short).
    auto is_closed = [&](std::size_t id) {
        const standin::part_object *object = model.find(index_->tag_of(id));
        if (!object || object->points.size() < 3) return false;
        double around = 0;
        for (std::size_t k = 1; k < object->points.size(); ++k)
            around += standin::distance(object->points[k - 1], object->points[k]);
        return index_->end_to_end(id) <= 1e-9 * around;
    };
    double shortest = 0;
    for (std::size_t id = 0; id < index_->objects(); ++id) {
        if (!index_->usable(id, curves) || is_closed(id)) continue;
        const double length = index_->end_to_end(id);
        if (length > 0 && (shortest == 0 || length < shortest)) shortest = length;
    }
    auto is_short = [&](std::size_t id) { return index_->end_to_end(id) <= tolerance; };
    auto end_point = [&](std::size_t id, int end) {
        const auto &points = model.find(index_->tag_of(id))->points;
        return end == 0 ? points.front() : points.back();
    };
    // The ends of `ids` within the tolerance of `p`: an object whose two ends
    // both lie there (a loop not quite closed) is two of them.
    auto ends_near = [&](const standin::point3 &p, const std::vector<std::size_t> &ids) {
        std::size_t n = 0;
        for (std::size_t other : ids)
            for (int end = 0; end < 2; ++end) n += standin::distance(p, end_point(other, end)) <= tolerance;
        return n;
    };
    for (std::size_t id = 0; id < index_->objects(); ++id) {
        if (joined[id]) continue;
        if (!index_->usable(id, curves)) {
            ++counts.not_curves;
            continue;
        }
        if (is_closed(id)) {
            ++counts.closed;
            continue;
        }
        if (is_short(id)) {
            ++counts.short_ones;
            continue;
        }
        bool branch = false, by_short = false, touches = false;
        for (int end = 0; end < 2; ++end) {
            std::vector<std::size_t> ahead = index_->at_end(id, end, tolerance, curves);
            if (ahead.empty()) continue;
            touches = true;
            // A short one here is the cause, even where it makes a branch: its
            // neighbours' ends lie within the tolerance of each other across it.
            if (std::any_of(ahead.begin(), ahead.end(), is_short)) {
                by_short = true;
                continue;
            }
            if (ahead.size() >= 2 || ends_near(end_point(id, end), ahead) >= 2) {
                branch = true;
                continue;
            }
            const std::size_t next = ahead[0];
            // The junction from the other side: only this object's end may touch the neighbour's.
            for (int other_end = 0; other_end < 2; ++other_end) {
                std::vector<std::size_t> behind = index_->at_end(next, other_end, tolerance, curves);
                if (std::find(behind.begin(), behind.end(), id) != behind.end() &&
                    (behind.size() >= 2 || ends_near(end_point(next, other_end), behind) >= 2))
                    branch = true;
            }
        }
        if (by_short) ++counts.next_to_short;
        else if (branch) ++counts.at_branch;
        else if (!touches) ++counts.free;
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
