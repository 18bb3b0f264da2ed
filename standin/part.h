// part.h -- the stand-in host's in-memory part: the objects the command picks and joins.
#ifndef STANDIN_PART_H
#define STANDIN_PART_H

#include "standin_api.h"
#include "uf_host.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace standin {

// ---- The part ---------------------------------------------------------------------

enum class object_kind { line, arc, conic, spline, edge, point };

STANDIN_API const char *kind_name(object_kind kind);
STANDIN_API std::optional<object_kind> find_kind(std::string_view name);
// Curves and edges, the objects a join takes; a point is neither.
STANDIN_API bool is_curve_or_edge(object_kind kind);

using point3 = std::array<double, 3>;

STANDIN_API double distance(const point3 &a, const point3 &b);

struct part_object {
    tag_t tag = NULL_TAG;            // unique, non-zero
    object_kind kind = object_kind::line;
    std::vector<point3> points;      // from the object's start to its end
    std::vector<tag_t> joined_from;  // members, for a curve that a join created
    std::string layer;               // the layer it was drawn on; empty when none
};

// The objects of a part, found by tag in constant time.
class STANDIN_API part {
public:
    double distance_tolerance = 0.001;  // the modelling distance tolerance

    // Makes room for `count` objects.
    void reserve(std::size_t count)
    {
        objects_.reserve(count);
        index_.reserve(count);
    }
    // Adds `object`; false (and nothing added) when its tag is 0 or taken.
    bool add(part_object object);
    const part_object *find(tag_t tag) const;
    const std::vector<part_object> &objects() const { return objects_; }
    // A tag that no object has yet; NULL_TAG when the highest tag is taken.
    tag_t unused_tag() const { return tag_t(highest_tag_ + 1); }

private:
    std::vector<part_object> objects_;
    std::unordered_map<tag_t, std::size_t> index_;
    tag_t highest_tag_ = 0;
};

}  // namespace standin

#endif  // STANDIN_PART_H
