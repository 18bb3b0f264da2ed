// The part: object kinds, distances, and objects found by tag.
#include "part.h"

#include <algorithm>
#include <cmath>

namespace standin {

const char *kind_name(object_kind kind)
{
    switch (kind) {
    case object_kind::line: return "line";
    case object_kind::arc: return "arc";
    case object_kind::conic: return "conic";
    case object_kind::spline: return "spline";
    case object_kind::edge: return "edge";
    case object_kind::point: return "point";
    }
    return "?";
}

std::optional<object_kind> find_kind(std::string_view name)
{
    for (object_kind kind : {object_kind::line, object_kind::arc, object_kind::conic,
                             object_kind::spline, object_kind::edge, object_kind::point}) {
        if (name == kind_name(kind)) return kind;
    }
    return std::nullopt;
}

bool is_curve_or_edge(object_kind kind) { return kind != object_kind::point; }

double distance(const point3 &a, const point3 &b)
{
    double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool part::add(part_object object)
{
    if (object.tag == NULL_TAG || index_.count(object.tag)) return false;
    highest_tag_ = std::max(highest_tag_, object.tag);
    index_.emplace(object.tag, objects_.size());
    objects_.push_back(std::move(object));
    return true;
}

const part_object *part::find(tag_t tag) const
{
    auto it = index_.find(tag);
    return it == index_.end() ? nullptr : &objects_[it->second];
}

}  // namespace standin
