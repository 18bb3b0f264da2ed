#include "dialogs/chain_plan.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <numeric>
#include <system_error>
#include <thread>
#include <utility>

namespace hostsim {

namespace {

// Runs fn(k) for k in [0, parts), each on a thread of its own (the first on this one).
template <class Fn>
void on_threads(unsigned parts, const Fn &fn)
{
    std::vector<std::thread> threads;
    for (unsigned k = 1; k < parts; ++k) {
        try {
            threads.emplace_back(fn, k);
        } catch (const std::system_error &) {
            fn(k);  // no thread to be had: this one does it
        }
    }
    fn(0u);
    for (std::thread &t : threads) t.join();
}

// Runs fn(begin, end) over [0, n) in chunks, on `parts` threads that each
// take the next chunk when done with one: on a busy machine a thread held up
// holds up its chunk, not a share of the whole.
template <class Fn>
void over_chunks(std::size_t n, unsigned parts, const Fn &fn)
{
    constexpr std::size_t chunk = 8192;
    std::atomic<std::size_t> next{0};
    on_threads(parts, [&](unsigned) {
        for (std::size_t begin; (begin = next.fetch_add(chunk, std::memory_order_relaxed)) < n;)
            fn(begin, std::min(n, begin + chunk));
    });
}

}  // namespace

tag_order::tag_order(const standin::end_index &index) : size_(index.objects())
{
    bool in_order = true;
    for (std::size_t id = 1; id < size_ && in_order; ++id) in_order = index.tag_of(id - 1) < index.tag_of(id);
    if (in_order) return;
    by_tag_.resize(size_);
    std::iota(by_tag_.begin(), by_tag_.end(), std::uint32_t(0));
    std::sort(by_tag_.begin(), by_tag_.end(),
              [&](std::uint32_t a, std::uint32_t b) { return index.tag_of(a) < index.tag_of(b); });
    rank_.resize(size_);
    for (std::size_t r = 0; r < size_; ++r) rank_[by_tag_[r]] = static_cast<std::uint32_t>(r);
}

chain_plan::chain_plan(const standin::end_index &index, const standin::part &model, double tolerance,
                       const tag_order &order, const std::vector<char> &joined, std::vector<char> admitted,
                       unsigned threads)
    : index_(index), model_(model), tolerance_(tolerance), order_of_tags_(order), admitted_(std::move(admitted))
{
    const std::size_t n = index.objects();
    // A thread for every 16 384 objects or so, up to 16: fewer objects do not pay for starting one.
    const unsigned parts = threads ? threads
                                   : std::clamp(std::min<unsigned>(std::thread::hardware_concurrency(),
                                                                   static_cast<unsigned>(std::min<std::size_t>(n >> 14, 16))),
                                                1u, 16u);
    const char *admits = admitted_.data();

    // The groups: a union of every touching pair of admitted objects, each
    // root its group's lowest id. A link only ever points lower, so threads
    // may link at once, each by one exchange of a root's parent.
    plan_table<std::atomic<std::uint32_t>> parent(n), count(n);
    over_chunks(n, parts, [&](std::size_t begin, std::size_t end) {
        for (std::size_t id = begin; id < end; ++id) {
            parent[id].store(static_cast<std::uint32_t>(id), std::memory_order_relaxed);
            count[id].store(0, std::memory_order_relaxed);
        }
    });
    auto find = [&](std::uint32_t x) {
        for (;;) {
            std::uint32_t p = parent[x].load(std::memory_order_relaxed);
            if (p == x) return x;
            const std::uint32_t up = parent[p].load(std::memory_order_relaxed);
            if (up != p) parent[x].compare_exchange_weak(p, up, std::memory_order_relaxed);  // halves the path
            x = up;
        }
    };
    over_chunks(index.ends_in_cells(), parts, [&](std::size_t begin, std::size_t end) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
        index.touching_pairs(begin, end, tolerance, &pairs);
        for (auto [a, b] : pairs) {
            if (!admits[a] || !admits[b]) continue;
            for (;;) {
                a = find(a), b = find(b);
                if (a == b) break;
                if (a < b) std::swap(a, b);
                std::uint32_t root = a;
                if (parent[a].compare_exchange_strong(root, b, std::memory_order_relaxed)) break;
            }
        }
    });
    // Counted, and below placed, a run of one group's objects at a time: where
    // a group spans the part (a mesh of lines), one count taken by every
    // thread at each object would keep its cache line moving between them.
    over_chunks(n, parts, [&](std::size_t begin, std::size_t end) {
        std::uint32_t last = 0, run = 0;
        for (std::size_t id = begin; id < end; ++id) {
            if (!admits[id]) continue;
            const std::uint32_t root = find(static_cast<std::uint32_t>(id));
            parent[id].store(root, std::memory_order_relaxed);
            if (run && root != last) count[last].fetch_add(std::exchange(run, 0), std::memory_order_relaxed);
            last = root;
            ++run;
        }
        if (run) count[last].fetch_add(run, std::memory_order_relaxed);
    });
    // Each group of two or more its room among the members, by rank; an object alone is its own chain, never a pass.
    constexpr std::uint32_t alone = UINT32_MAX;
    struct group {
        std::uint32_t first, size;
    };
    std::vector<group> groups;
    std::uint32_t grouped = 0;
    for (std::size_t id = 0; id < n; ++id) {
        if (!admits[id] || parent[id].load(std::memory_order_relaxed) != id) continue;
        const std::uint32_t size = count[id].load(std::memory_order_relaxed);
        if (size < 2) {
            count[id].store(alone, std::memory_order_relaxed);
            continue;
        }
        groups.push_back({grouped, size});
        count[id].store(grouped, std::memory_order_relaxed);  // from here on, where its next member goes
        grouped += size;
    }
    plan_table<std::uint32_t> members(grouped);
    over_chunks(n, parts, [&](std::size_t begin, std::size_t end) {
        std::vector<std::uint32_t> run;  // ranks of one group, in a row
        std::uint32_t last = 0;
        auto place = [&] {
            if (run.empty()) return;
            const std::uint32_t at = count[last].fetch_add(static_cast<std::uint32_t>(run.size()), std::memory_order_relaxed);
            std::copy(run.begin(), run.end(), members.begin() + at);
            run.clear();
        };
        for (std::size_t r = begin; r < end; ++r) {
            const std::size_t id = order.id_at(r);
            if (!admits[id]) continue;
            const std::uint32_t root = parent[id].load(std::memory_order_relaxed);
            if (count[root].load(std::memory_order_relaxed) == alone) continue;
            if (root != last) place();
            last = root;
            run.push_back(static_cast<std::uint32_t>(r));
        }
        place();
    });
    plan_table<std::atomic<std::uint32_t>>().swap(parent);  // freed here, before the passes
    plan_table<std::atomic<std::uint32_t>>().swap(count);

    // The groups' passes, a group a task: the large ones first, so that none is left to run alone at the end.
    const std::uint32_t large = std::max<std::uint32_t>(1024, grouped / (8 * parts));
    std::stable_partition(groups.begin(), groups.end(), [&](const group &g) { return g.size > large; });
    std::vector<std::size_t> tasks;  // the first group of each
    for (std::size_t g = 0; g < groups.size(); g += groups[g].size > large ? 1 : 32) tasks.push_back(g);
    tasks.push_back(groups.size());
    // What the search's filter lets in, in one byte an object: admitted and not joined.
    plan_table<char> open(n);
    over_chunks(n, parts, [&](std::size_t begin, std::size_t end) {
        for (std::size_t id = begin; id < end; ++id) open[id] = admits[id] && !joined[id];
    });
    shares_.resize(parts);
    std::atomic<std::size_t> next_task{0};
    on_threads(parts, [&](unsigned k) {
        scratch work;
        for (std::size_t t; (t = next_task.fetch_add(1, std::memory_order_relaxed)) + 1 < tasks.size();) {
            for (std::size_t g = tasks[t]; g < tasks[t + 1]; ++g) {
                std::uint32_t *ranks = members.data() + groups[g].first;
                std::sort(ranks, ranks + groups[g].size);  // the threads placed them in any order
                run_group(ranks, groups[g].size, open.data(), &shares_[k], &work);
            }
        }
    });

    // The bursts in the order of the ranks they begin at.
    std::vector<std::pair<std::uint32_t, place>> bursts;
    for (std::uint32_t s = 0; s < shares_.size(); ++s)
        for (std::uint32_t first : shares_[s].bursts) bursts.push_back({shares_[s].passes[first].lead, {s, first}});
    std::sort(bursts.begin(), bursts.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[lead, at] : bursts) {
        const plan_table<planned> &passes = shares_[at.share].passes;
        for (std::uint32_t p = at.pass; p < passes.size() && passes[p].lead == lead; ++p) order_.push_back({at.share, p});
    }
}

chain_plan::pass chain_plan::at(std::size_t k) const
{
    const share &s = shares_[order_[k].share];
    const planned &p = s.passes[order_[k].pass];
    return {p.from, s.ids.data() + p.first, p.members, p.closed, p.lead};
}

bool chain_plan::run_group(const std::uint32_t *ranks, std::size_t n, char *open, share *out, scratch *work,
                           std::size_t stop_at, std::vector<std::size_t> *again_out) const
{
    std::vector<std::uint32_t> &again = work->again;
    again.clear();
    const std::greater<std::uint32_t> lowest_on_top;
    bool closed = false;
    // Every object the walks ask of is the group's, or not admitted: no other thread writes it.
    auto chain_from = [&](std::size_t id) {
        if (!open[id]) return false;  // joined: every object of the group, or to look at again, is admitted
        closed = index_.chain_ids(id, tolerance_, open, &work->ids, &work->room);
        return work->ids.size() >= 2;
    };
    std::uint32_t found = 0;  // the group's passes so far
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t lead = ranks[i];
        std::size_t from = order_of_tags_.id_at(lead);
        if (!chain_from(from)) continue;
        out->bursts.push_back(static_cast<std::uint32_t>(out->passes.size()));
        for (;;) {
            out->passes.push_back({static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(out->ids.size()),
                                   static_cast<std::uint32_t>(work->ids.size()), found, lead, closed});
            out->ids.insert(out->ids.end(), work->ids.begin(), work->ids.end());
            if (found++ == stop_at) {
                again_out->assign(again.begin(), again.end());
                std::sort(again_out->begin(), again_out->end());
                again_out->erase(std::unique(again_out->begin(), again_out->end()), again_out->end());
                return true;
            }
            // Its join: the neighbours ranked up to the burst's first look again, as the search's do.
            // The walk found one admitted object not joined at each junction
            // inside the chain, the next member: any other is at an end it
            // stopped at, an end of the first or last member (a closed chain has none).
            for (std::size_t id : work->ids) open[id] = 0;
            work->near.clear();
            if (!closed) {
                work->ends = {work->ids.front(), work->ids.back()};
                index_.neighbours_of_each(work->ends, tolerance_, {}, &work->near);
            }
            for (std::size_t other : work->near) {
                const std::size_t place = order_of_tags_.place_of(other);
                if (!open[other] || place > lead) continue;
                again.push_back(static_cast<std::uint32_t>(place));
                std::push_heap(again.begin(), again.end(), lowest_on_top);
            }
            bool next = false;
            while (!next && !again.empty()) {
                const std::uint32_t place = again.front();
                while (!again.empty() && again.front() == place) {
                    std::pop_heap(again.begin(), again.end(), lowest_on_top);
                    again.pop_back();
                }
                from = order_of_tags_.id_at(place);
                next = chain_from(from);
            }
            if (!next) break;
        }
    }
    return false;
}

std::vector<std::size_t> chain_plan::look_again_after(std::size_t k, const std::vector<char> &joined) const
{
    const place &at = order_[k];
    const share &s = shares_[at.share];
    const planned &p = s.passes[at.pass];
    // The pass's group: every admitted object linked to its first one.
    const standin::part_object *first = model_.objects().data();
    const standin::chain_filter admits = [&](const standin::part_object &object) {
        return admitted_[static_cast<std::size_t>(&object - first)] != 0;
    };
    std::vector<char> seen(index_.objects(), 0);
    std::vector<std::size_t> todo{p.from}, near;
    std::vector<std::uint32_t> ranks;
    seen[p.from] = 1;
    while (!todo.empty()) {
        const std::size_t id = todo.back();
        todo.pop_back();
        ranks.push_back(static_cast<std::uint32_t>(order_of_tags_.place_of(id)));
        index_.neighbours(id, tolerance_, admits, &near);
        for (std::size_t other : near)
            if (!seen[other]) seen[other] = 1, todo.push_back(other);
    }
    std::sort(ranks.begin(), ranks.end());
    // The group as it was planned from: its passes before this one not yet joined.
    std::vector<char> open(joined.size());
    for (std::size_t id = 0; id < open.size(); ++id) open[id] = admitted_[id] && !joined[id];
    for (std::uint32_t q = at.pass - p.in_group; q < at.pass; ++q)
        for (std::uint32_t m = 0; m < s.passes[q].members; ++m) open[s.ids[s.passes[q].first + m]] = 1;
    share again_share;
    scratch work;
    std::vector<std::size_t> again;
    run_group(ranks.data(), ranks.size(), open.data(), &again_share, &work, p.in_group, &again);
    return again;
}

}  // namespace hostsim
