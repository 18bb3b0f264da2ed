// pick_rule.h -- picks by a rule rather than by tags: every object, a layer's, a window's, or a face's edges.
//
// A session's selection answer, or a line typed at the selection dialog, may
// name its picks by tags or by one of these rules; the rule is applied to the
// part as it is when the dialog opens, in part order. The objects it finds are
// picked as if each had been clicked, so the dialog's selection mask still
// decides: a point found by a rule is refused as a point picked by its tag is.
//
// A face's rule is the host's "face edges" intent: the edges of the face's
// outer loop, or of every loop, outer first, each loop's in its order around
// the face, so that a loop's edges meet end to end. An edge that is in a loop
// twice (a seam) is picked once.
#ifndef HOSTSIM_PICK_RULE_H
#define HOSTSIM_PICK_RULE_H

#include "standin_host.h"

#include <array>
#include <string>
#include <vector>

namespace hostsim {

struct pick_rule {
    enum class by { all, layer, window, face } how = by::all;
    std::string layer;                 // by::layer: its name, not case-sensitive as in DXF
    std::array<double, 4> window{};    // by::window: x0, y0, x1, y1, corners in any order
    long long face = 0;                // by::face: its number, as part_face::number
    bool all_loops = false;            // by::face: every loop, not the outer one only
};

// Why `rule` cannot be applied to `part` (a face it does not have); empty when it can.
std::string rule_error(const pick_rule &rule, const standin::part &part);

// The tags of the objects of `part` that `rule` picks: for a window, those whose
// every point lies inside it or on its border (x and y; z is not looked at).
std::vector<tag_t> picked_by(const pick_rule &rule, const standin::part &part);

}  // namespace hostsim

#endif  // HOSTSIM_PICK_RULE_H
