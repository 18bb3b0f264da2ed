// The objects into the part, with their tags: an entity's handle where it is
// a usable tag, else a number that no handle in the file is.
#include "formats/dxf/dxf_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hostsim::dxf {

// Every handle the file defines, so that new tags and handles go above them all.
void drawing_reader::find_handles()
{
    dxf::group_reader scan(result_.drawing.text.view());
    group g;
    std::string why;
    // Sections as the reader takes them: a SECTION inside a section is an
    // entity of that name, not a section, and its HEADER no header.
    bool in_section = false, in_header = false, after_section = false, dimension_style = false;
    std::size_t entities = 0;
    // What the scan has passed it lets go as it goes (a mapped file's pages),
    // so that the whole file is not held at once; the readers behind it read it again.
    constexpr std::size_t release_step = std::size_t{4} << 20;
    std::size_t released = 0;
    while (scan.next(&g, &why)) {
        if (g.end >= released + release_step) {
            result_.drawing.text.release(released, g.end);
            released = g.end;
        }
        if (g.code == 0) {
            ++entities;
            std::string_view word = trimmed(g.value);
            after_section = !in_section && word == "SECTION";
            if (after_section) in_section = true;
            dimension_style = word == "DIMSTYLE";  // whose group 5 is a block's name, its handle 105
            if (word == "ENDSEC") in_section = in_header = false;
        } else if (after_section) {
            in_header = g.code == 2 && trimmed(g.value) == "HEADER";
            after_section = false;
        }
        if ((g.code == 105 || (g.code == 5 && !dimension_style)) && !in_header) {
            std::uint64_t handle = 0;
            if (dxf::parse_handle(g.value, &handle)) {
                result_.drawing.has_handles = true;
                max_handle_ = std::max(max_handle_, handle);
                if (handle <= std::numeric_limits<tag_t>::max()) {
                    max_tag_handle_ = std::max<tag_t>(max_tag_handle_, static_cast<tag_t>(handle));
                    tag_handles_.push_back(static_cast<tag_t>(handle));
                }
            }
        }
    }
    // About an object an entity, and the curves joined from them (at most one
    // for two): room for them all at once, not a copy at each doubling. Room
    // not used is only address space.
    const std::size_t objects = std::min<std::size_t>(entities, limits_.max_objects);
    result_.part.reserve(objects + objects / 2 + 16, objects);
    next_free_tag_ = std::uint64_t{max_tag_handle_} + 1;
    std::sort(tag_handles_.begin(), tag_handles_.end());
    result_.handles.carried = result_.drawing.has_handles;
}


// A tag for an object that cannot have its handle: above every handle while
// there are numbers left there (a handle of FFFFFFFF takes them all), else
// the lowest number that no handle in the file is and no object has.
bool drawing_reader::new_tag(tag_t *tag)
{
    // Past any tag an object took from a handle that the scan did not see,
    // so that no object is refused for a tag already taken.
    while (next_free_tag_ <= std::numeric_limits<tag_t>::max() &&
           result_.part.find(static_cast<tag_t>(next_free_tag_)))
        ++next_free_tag_;
    if (next_free_tag_ <= std::numeric_limits<tag_t>::max()) {
        *tag = static_cast<tag_t>(next_free_tag_++);
        return true;
    }
    for (; lowest_unused_tag_ <= std::numeric_limits<tag_t>::max(); ++lowest_unused_tag_) {
        auto candidate = static_cast<tag_t>(lowest_unused_tag_);
        if (!std::binary_search(tag_handles_.begin(), tag_handles_.end(), candidate) &&
            !result_.part.find(candidate)) {
            *tag = candidate;
            ++lowest_unused_tag_;
            return true;
        }
    }
    return false;
}

bool drawing_reader::add_object(object_kind kind, standin::point_list points, standin::piece_list pieces,
                                std::string_view layer, std::optional<std::uint64_t> handle,
                                std::optional<std::uint64_t> entity, std::size_t line)
{
    handles_known();
    standin::part &part = result_.part;
    for (const point3 &p : points) {
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return fail_line(line, a_or_an(type_) + " whose points are too large to compute");
    }
    if (part.objects().size() >= limits_.max_objects)
        return fail_file("the drawing makes more than " + std::to_string(limits_.max_objects) + " objects");
    standin::part_object object;
    object.kind = kind;
    object.points = std::move(points);
    // A piece too large to compute with leaves the object its points, and
    // a curve joined with it only its points too.
    object.exact = kind != object_kind::point &&
                   pieces.all_of([](const curve_piece &p) { return dxf::is_finite(p); }, object.points);
    if (object.exact) object.pieces = std::move(pieces);
    if (last_layer_ != layer) last_layer_ = layer;
    object.layer = last_layer_;
    if (handle && *handle != 0 && *handle <= std::numeric_limits<tag_t>::max() &&
        !part.find(static_cast<tag_t>(*handle))) {
        object.tag = static_cast<tag_t>(*handle);
    } else {
        if (!new_tag(&object.tag)) return fail_file("the drawing has more objects than 32-bit tags can number");
        if (result_.drawing.has_handles) result_.handles.others.emplace_back(object.tag, entity.value_or(0));
    }
    if (!part.add(std::move(object)))
        return fail_line(line, a_or_an(type_) + " could not be given a tag of its own");
    return true;
}

}  // namespace hostsim::dxf
