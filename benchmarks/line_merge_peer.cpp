// GEOS's line merge through its reentrant C API.
#include "line_merge_peer.h"

#include <geos_c.h>

#include <cstdio>

namespace bench {

// The geometry is made through this context, so both are kept together and live as long as the
// peer.
struct line_merge_peer::state {
    GEOSContextHandle_t context = nullptr;
    GEOSGeometry *lines = nullptr;  // a multi line string of the segments
};

namespace {

void report_geos_error(const char *message, void *)
{
    std::fprintf(stderr, "GEOS: %s\n", message);
}

}  // namespace

line_merge_peer::line_merge_peer(const std::vector<polyline> &polylines) : state_(new state)
{
    state_->context = GEOS_init_r();
    GEOSContext_setErrorMessageHandler_r(state_->context, report_geos_error, nullptr);
    std::vector<GEOSGeometry *> lines;
    lines.reserve(polylines.size());
    for (const polyline &p : polylines) {
        // Also keeps p[0] below from being read on an empty polyline.
        if (p.size() < 2) continue;
        // The points lie back to back, so the whole vector reads as one x, y, z buffer: two points
        // are six doubles. The flags 1, 0 say that there is a z and no m.
        GEOSCoordSequence *points =
            GEOSCoordSeq_copyFromBuffer_r(state_->context, p[0].data(), static_cast<unsigned>(p.size()), 1, 0);
        // The line string takes ownership of the sequence, so it is not destroyed here.
        lines.push_back(GEOSGeom_createLineString_r(state_->context, points));
    }
    // The collection takes the lines; GEOS owns them from here.
    state_->lines = GEOSGeom_createCollection_r(state_->context, GEOS_MULTILINESTRING, lines.data(),
                                                static_cast<unsigned>(lines.size()));
}

line_merge_peer::~line_merge_peer()
{
    // The geometry goes before the context that its destruction needs.
    if (state_->lines) GEOSGeom_destroy_r(state_->context, state_->lines);
    GEOS_finish_r(state_->context);
}

int line_merge_peer::merge()
{
    if (!state_->lines) return -1;
    // The merge makes a new geometry and leaves the collection as it was, so each timed call
    // starts from the same input.
    GEOSGeometry *merged = GEOSLineMerge_r(state_->context, state_->lines);
    if (!merged) return -1;
    int count = GEOSGetNumGeometries_r(state_->context, merged);
    GEOSGeom_destroy_r(state_->context, merged);
    return count;
}

}  // namespace bench
