// The ordering over arbitrary points, counts and tolerances, NaN and infinity
// among them. The bytes are: the tolerance (8 bytes), then for each pick its
// first and last point (6 doubles, 48 bytes); at most 64 picks.
#include "chaining.h"
#include "standin_host.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Aborting is what makes the fuzzer treat the input as a crash and keep it, so the message is
// printed first.
[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "ordering invariant broken: %s\n", what);
    std::abort();
}

// The limit is inclusive, and a NaN distance or tolerance makes the comparison false, so such ends
// never meet.
bool meets(const standin::point3 &a, const standin::point3 &b, double tol)
{
    return standin::distance(a, b) <= tol;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // 56 bytes hold the tolerance and one pick, so count is at least 1 and tags[0] exists below.
    if (size < 8 + 48) return 0;
    double tolerance;
    std::memcpy(&tolerance, data, 8);
    // For example, 210 bytes give 202 / 48 = 4 picks, and the last 10 bytes are ignored.
    std::size_t count = std::min<std::size_t>((size - 8) / 48, 64);

    standin::host host;
    std::vector<tag_t> tags;
    for (std::size_t i = 0; i < count; ++i) {
        double v[6];
        std::memcpy(v, data + 8 + 48 * i, 48);
        standin::part_object line;
        // Tags rise from 1, which leaves the picks already sorted for the permutation check.
        line.tag = tag_t(i + 1);
        line.points = {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}};
        host.model().add(line);
        tags.push_back(line.tag);
    }
    standin::scoped_host attach(host);
    host.initialize();
    // The call reorders this copy in place, while tags keeps the picking order.
    std::vector<tag_t> order = tags;
    double free_ends[6];
    int placed = chain_curves_with_ends(int(count), order.data(), tolerance, free_ends);

    std::vector<tag_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    if (sorted != tags) fail("not a permutation of the picks");
    // Must come before the search below, which uses placed as an iterator offset.
    if (placed < 1 || std::size_t(placed) > count) fail("chain length out of range");
    if (std::find(order.begin(), order.begin() + placed, tags[0]) == order.begin() + placed)
        fail("the chain does not hold the first pick");

    // Reads the model directly instead of through the curve point query, whose calls are counted
    // further down.
    auto ends = [&](std::size_t k) { return host.model().find(order[k])->points; };
    for (int k = 1; k < placed; ++k) {
        bool joined = false;
        // Any end of one may touch any end of the other, since a pick can run in either direction.
        for (const auto &a : ends(k - 1))
            for (const auto &b : ends(k)) joined = joined || meets(a, b, tolerance);
        if (!joined) fail("neighbours in the chain do not meet within the tolerance");
    }
    standin::point3 front = {free_ends[0], free_ends[1], free_ends[2]};
    standin::point3 back = {free_ends[3], free_ends[4], free_ends[5]};
    auto is_end_of = [&](const standin::point3 &p, std::size_t k) {
        // Compared as bytes because a NaN coordinate is unequal even to itself; the free ends must
        // be exact copies.
        for (const auto &e : ends(k))
            if (std::memcmp(&e, &p, sizeof p) == 0) return true;
        return false;
    };
    if (!is_end_of(front, 0) || !is_end_of(back, std::size_t(placed - 1)))
        fail("free ends are not the ends of the chain's first and last element");
    // The chain must be as long as it can get: nothing after it may reach either free end.
    for (std::size_t k = std::size_t(placed); k < count; ++k) {
        for (const auto &e : ends(k))
            if (meets(e, front, tolerance) || meets(e, back, tolerance)) fail("an element left behind could join");
    }
    long queries = host.calls(standin::operation::UF_MODL_ask_curve_points);
    // With 4 picks and 3 placed, between 4 and 1 + 3 * 3 = 10 queries are allowed.
    if (queries > 1 + long(placed) * long(count - 1) || queries < long(count)) fail("point queries out of bounds");
    if (host.outstanding_allocations() != 0) fail("point arrays not released");
    if (!host.contract_violations().empty()) fail("a value the host contract fixes was passed as another");
    host.terminate();
    return 0;
}
