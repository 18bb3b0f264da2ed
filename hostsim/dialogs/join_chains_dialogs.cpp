#include "dialogs/join_chains_dialogs.h"

#include <algorithm>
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

std::string join_chains_summary(const join_chains_dialogs &dialogs, const standin::host &host)
{
    auto counted = [](std::size_t n, const char *one, const char *many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    // Members of the last join are counted through the host: no dialog came after it.
    std::size_t joined = 0;
    for (const standin::joined_curve &curve : host.joined()) joined += curve.members.size();
    return "join-chains: " + counted(host.joined().size(), "chain", "chains") + " joined, " +
           counted(joined, "object", "objects") + " joined, " +
           counted(dialogs.objects_at_start() - joined, "object", "objects") + " left alone";
}

}  // namespace hostsim
