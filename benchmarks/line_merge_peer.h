// line_merge_peer.h -- GEOS's line merge on the benchmark's segments.
//
// Purpose: a peer measured in the same run as the ordering, on the same
// segments in the same order. GEOS merges lines whose end points are exactly
// equal, through a graph of their end points; the command's ordering joins ends
// within a tolerance, by the prescribed scan, fetching every end from the host.
// Built only when GEOS's C library is found.
#ifndef LINE_MERGE_PEER_H
#define LINE_MERGE_PEER_H

#include <array>
#include <memory>
#include <vector>

namespace bench {

using polyline = std::vector<std::array<double, 3>>;  // from start to end

// The lines as one GEOS collection, in the order given.
class line_merge_peer {
public:
    explicit line_merge_peer(const std::vector<polyline> &lines);
    ~line_merge_peer();
    line_merge_peer(const line_merge_peer &) = delete;
    line_merge_peer &operator=(const line_merge_peer &) = delete;

    // Merges the collection and releases the result; returns how many lines
    // the merge gave (1 for a closed contour), or -1 when GEOS failed.
    // Lines of fewer than two points are left out of the collection.
    int merge();

private:
    struct state;
    std::unique_ptr<state> state_;
};

}  // namespace bench

#endif  // LINE_MERGE_PEER_H
