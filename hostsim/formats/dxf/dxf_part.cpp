// The entry points of dxf_part.h: a drawing read from its file or its text,
// and what was left out of it told. The reader itself is dxf_reader.h's.
#include "formats/dxf/dxf_part.h"

#include "formats/dxf/dxf_reader.h"
#include "formats/json/json_input.h"

namespace hostsim {

std::optional<dxf_part> parse_dxf(const std::string &file, std::string text, double distance_tolerance,
                                  std::string *error, const dxf_limits &limits)
{
    dxf::drawing_reader reader(file, distance_tolerance, limits, error);
    reader.result().drawing.text = std::move(text);
    if (!reader.read()) return std::nullopt;
    return reader.take();
}

std::optional<dxf_part> load_dxf(const std::string &file, double distance_tolerance, std::string *error)
{
    json_document doc;
    if (!read_text_file(file, max_dxf_file_bytes, &doc, error)) return std::nullopt;
    return parse_dxf(file, std::move(doc.text), distance_tolerance, error);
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
