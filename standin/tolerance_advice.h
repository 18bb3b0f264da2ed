// tolerance_advice.h -- what a tolerance makes of the picks, told before OK and after a failed join.
//
// Purpose: the command's ordering takes, for each free end of the chain it
// grows, the first end of a pick within the tolerance, in a fixed order of
// tests (the picks in their order, a pick's first point before its last, the
// chain's front before its back); the host's join then keeps to the part's
// distance tolerance. When the tolerance lets one end reach two or more ends
// of other picks, or a pick is shorter than it, which end the ordering takes
// hangs on the order picked, and the result looks arbitrary. This replays the
// ordering exactly as the command runs it and the join's test after it, so
// that the dialogs can warn before OK (tolerance_warnings) and a failed join
// can say what the ordering met (explain_failed_join).
//
// The replay keeps the picks not yet placed in the ordering's scan order and
// their ends in a grid: a step finds the lowest placed in that order whose end
// lies within the tolerance of a free end, as the command's scan does, at a
// few grid lookups (a tolerance wider than the grid's reach scans in order,
// where nearly every pick matches at once). So 10^6 picks cost about a second.
#ifndef STANDIN_TOLERANCE_ADVICE_H
#define STANDIN_TOLERANCE_ADVICE_H

#include "part.h"
#include "standin_api.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace standin {

// One pick placed by the ordering: which of its ends met which free end.
struct ordering_step {
    std::size_t pick = 0;     // index in the picks as handed to the command
    int test = 0;             // 1 first point to front, 2 first to back, 3 last to front, 4 last to back
    std::size_t against = 0;  // the pick whose end was that free end
    point3 free_end{};        // the chain's free end it met ...
    point3 met{};             // ... and its own end there
    double distance = 0;
};

// The command's ordering of `picks` at `tolerance`, replayed.
struct ordering_replay {
    std::vector<tag_t> order;          // the picks as the ordering leaves them
    std::vector<std::size_t> order_index;  // the same, as indices in the picks
    std::size_t placed = 0;            // the chain: order[0 .. placed-1]; the rest was left behind
    std::vector<ordering_step> steps;  // in the order they were made
    point3 front{}, back{};            // the chain's free ends at the end
};

STANDIN_API ordering_replay replay_ordering(const part &model, const std::vector<tag_t> &picks, double tolerance);

// Where the host's join of `members` (in list order) fails to continue: the
// index of the first member that no direction of the ones before it meets
// within the part's distance tolerance; members.size() when the join succeeds.
STANDIN_API std::size_t join_break(const part &model, const std::vector<tag_t> &members);

// Warnings for `picks` at `tolerance`, one sentence each, empty when there is
// nothing to say: a tolerance below zero, not a number or infinite, with
// what the command then does; ends that reach two or more ends of other picks,
// and picks shorter than the tolerance, with the distances that tell them
// apart; and, whenever it warns, what the ordering and the join will do.
STANDIN_API std::vector<std::string> tolerance_warnings(const part &model, const std::vector<tag_t> &picks,
                                                        double tolerance);

// Whether an end of `picks` lies within `tolerance` of ends of two or more
// other picks (the distance of two points at most the tolerance; an object
// the point query gives no points of has no ends): the ends that the
// warnings name. The warnings look for them so first, at the cost of a sort
// of the ends, and only when there are some in the grid that names them.
STANDIN_API bool an_end_reaches_two(const part &model, const std::vector<tag_t> &picks, double tolerance);

// Where and why the host's join of `members` failed with "do not connect".
struct join_failure {
    std::size_t member = 0;  // index in members of the first one the join could not continue to
    point3 from{};           // the gap the join met: from this end ...
    point3 to{};             // ... to this one
    double gap = 0;
    // What the ordering met there, when `picked` and the tolerance replay into
    // `members`: an ambiguous end that it took, or where its chain ended.
    // Empty when they do not (the join was called without the command's
    // ordering, or a fault changed what the command saw).
    std::string words;
    // The same in a few words, for a legend: "the ordering put 7 next to 5,
    // their ends 14.14 apart (10's is nearer), a gap the join does not close".
    std::string summary;
};

// Why the join of `members` fails, the command having been handed `picked`
// and the tolerance `tolerance`; nullopt when the join of `members` succeeds.
STANDIN_API std::optional<join_failure> explain_failed_join(const part &model, const std::vector<tag_t> &picked,
                                                            double tolerance, const std::vector<tag_t> &members);

}  // namespace standin

#endif  // STANDIN_TOLERANCE_ADVICE_H
