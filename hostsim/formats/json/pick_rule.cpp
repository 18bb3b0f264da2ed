/*
 * Turns a pick rule into the tags it stands for in a given part. A face rule is first checked
 * against the part's faces, then collects tags from that face's loops; the other rules walk the
 * part's objects once and so keep part order. An empty tag list does not tell why nothing was
 * found: the error text does that for a face the part lacks.
 */
#include "formats/json/pick_rule.h"

#include <algorithm>
#include <unordered_set>

namespace hostsim {

namespace {

// Folds only a to z, so "Wall" equals "WALL" while other bytes must match exactly.
bool same_name(const std::string &a, const std::string &b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::string rule_error(const pick_rule &rule, const standin::part &part)
{
    if (rule.how != pick_rule::by::face) return "";
    const std::size_t count = part.faces.size();
    if (count == 0) return "the part has no faces: a face pick is for a solid model's faces (a STEP model's)";
    // Faces count from 1: with 6 faces, both 0 and 7 are refused.
    if (rule.face < 1 || static_cast<std::size_t>(rule.face) > count)
        return "no face " + std::to_string(rule.face) + " in the part (its faces are 1 to " + std::to_string(count) + ")";
    return "";
}

std::vector<tag_t> picked_by(const pick_rule &rule, const standin::part &part)
{
    if (rule.how == pick_rule::by::face) {
        std::vector<tag_t> tags;
        // Keeps the index face - 1 below within part.faces.
        if (!rule_error(rule, part).empty()) return tags;
        const standin::part_face &face = part.faces[static_cast<std::size_t>(rule.face - 1)];
        std::unordered_set<tag_t> seen;
        for (std::size_t i = 0; i < face.loops.size() && (i == 0 || rule.all_loops); ++i)
            for (tag_t tag : face.loops[i])
                if (seen.insert(tag).second) tags.push_back(tag);
        return tags;
    }
    // Window {10, 5, 0, 0} becomes x from 0 to 10 and y from 0 to 5.
    double x0 = std::min(rule.window[0], rule.window[2]), x1 = std::max(rule.window[0], rule.window[2]);
    double y0 = std::min(rule.window[1], rule.window[3]), y1 = std::max(rule.window[1], rule.window[3]);
    std::vector<tag_t> tags;
    for (const standin::part_object &object : part.objects()) {
        bool picked = true;
        if (rule.how == pick_rule::by::layer) {
            picked = same_name(object.layer.str(), rule.layer);
        } else if (rule.how == pick_rule::by::window) {
            // An object without points passes too, as all_of holds for an empty range.
            picked = std::all_of(object.points.begin(), object.points.end(), [&](const standin::point3 &p) {
                return p[0] >= x0 && p[0] <= x1 && p[1] >= y0 && p[1] <= y1;
            });
        }
        if (picked) tags.push_back(object.tag);
    }
    return tags;
}

}  // namespace hostsim
