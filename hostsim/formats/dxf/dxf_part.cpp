// The entry points of dxf_part.h: a drawing read from its file or its text,
// and what was left out of it told. The reader itself is dxf_reader.h's.
#include "formats/dxf/dxf_part.h"

#include "formats/dxf/dxf_reader.h"

#include <algorithm>
#include <limits>

namespace hostsim {

std::optional<dxf_part> parse_dxf(const std::string &file, std::string text, double distance_tolerance,
                                  std::string *error, const dxf_limits &limits)
{
    return parse_dxf(file, drawing_text(std::move(text)), distance_tolerance, error, limits);
}

std::optional<dxf_part> parse_dxf(const std::string &file, drawing_text text, double distance_tolerance,
                                  std::string *error, const dxf_limits &limits)
{
    dxf::drawing_reader reader(file, distance_tolerance, limits, error);
    reader.result().drawing.text = std::move(text);
    if (!reader.read()) return std::nullopt;
    // Read: what is left of a mapped file's pages goes too; the writer reads again what it copies.
    reader.result().drawing.text.release(0, reader.result().drawing.text.size());
    // In tag order for handle_of(); new tags rise, except past a handle of FFFFFFFF.
    std::vector<std::pair<tag_t, std::uint64_t>> &others = reader.result().handles.others;
    std::sort(others.begin(), others.end());
    others.shrink_to_fit();
    return reader.take();
}

std::optional<std::uint64_t> entity_handles::handle_of(const standin::part_object &object) const
{
    if (!carried || !object.joined_from.empty()) return std::nullopt;  // a joined curve is not in the drawing yet
    auto found = std::lower_bound(others.begin(), others.end(), std::make_pair(object.tag, std::uint64_t{0}));
    if (found == others.end() || found->first != object.tag) return object.tag;
    if (found->second == 0) return std::nullopt;
    return found->second;
}

std::vector<tag_t> entity_handles::tags_of(std::uint64_t handle, const standin::part &part) const
{
    std::vector<tag_t> tags;
    if (!carried || handle == 0) return tags;
    if (handle <= std::numeric_limits<tag_t>::max()) {
        const standin::part_object *object = part.find(static_cast<tag_t>(handle));
        if (object && handle_of(*object) == handle) tags.push_back(object->tag);
    }
    for (const auto &[tag, entity] : others)
        if (entity == handle && part.find(tag)) tags.push_back(tag);
    return tags;
}

std::optional<dxf_part> load_dxf(const std::string &file, double distance_tolerance, std::string *error,
                                 const dxf_limits &limits)
{
    drawing_text text;
    if (!drawing_text::load(file, max_dxf_file_bytes, &text, error)) return std::nullopt;
    return parse_dxf(file, std::move(text), distance_tolerance, error, limits);
}

std::string left_out_text(const dxf_part &drawing)
{
    std::string text;
    for (const auto &[kind, count] : drawing.left_out) text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
    return text.empty() ? "nothing" : text;
}

bool is_dxf_name(const std::string &file)
{
    if (file.size() < 4) return false;
    return dxf::upper(std::string_view(file).substr(file.size() - 4)) == ".DXF";
}

}  // namespace hostsim
