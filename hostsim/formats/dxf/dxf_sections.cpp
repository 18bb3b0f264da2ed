// The drawing's sections in turn (HEADER, TABLES, BLOCKS, ENTITIES; any other
// passed over), the HEADER's variables that writing back needs, and the
// ENTITIES section's loop.
#include "formats/dxf/dxf_reader.h"

#include <algorithm>
#include <limits>

namespace hostsim::dxf {

bool drawing_reader::read()
{
    const std::string_view text = result_.drawing.text.view();
    if (dxf::is_binary_dxf(text))
        return fail_file("a binary DXF file: only ASCII DXF is read (save the drawing as ASCII DXF)");
    std::size_t lf = text.find('\n');
    if (lf != std::string::npos && lf > 0 && text[lf - 1] == '\r') result_.drawing.eol = "\r\n";
    // A large drawing's handles are found beside the reading of its sections,
    // which puts no object into the part before they are known.
    if (text.size() >= limits_.chunked_section && limits_.threads != 1 && std::thread::hardware_concurrency() > 1)
        handle_scan_ = std::thread([this] { find_handles(); });
    else
        find_handles();
    reader_ = dxf::group_reader(text);
    if (!advance()) return false;
    // Groups between two sections: some writers (dxflib 2.0) end the HEADER
    // after two variables and write the rest after its ENDSEC. They belong to
    // no section, so they are passed over, counted for one warning, and kept
    // as they stand when the drawing is written back.
    bool after_section = false, in_stray = false;
    std::size_t stray_groups = 0, stray_places = 0, first_stray_line = 0;
    while (true) {
        if (!have_) return fail_line(reader_.line(), "the drawing ends without EOF: the file is cut off");
        if (cur_.code == 999) {  // a comment
            if (!advance()) return false;
            continue;
        }
        std::string_view word = trimmed(cur_.value);
        if (cur_.code != 0 || (word != "SECTION" && word != "EOF")) {
            if (!after_section)
                return fail_at(cur_, "expected 0 SECTION or 0 EOF, found group " + std::to_string(cur_.code) + " " +
                                         shown(cur_.value));
            if (!in_stray && stray_places++ == 0) first_stray_line = cur_.line;
            in_stray = true;
            ++stray_groups;
            if (!advance()) return false;
            continue;
        }
        in_stray = false;
        if (word == "EOF") {
            result_.drawing.eof_begin = cur_.begin;
            break;
        }
        std::size_t section_line = cur_.line;
        if (!advance()) return false;
        if (!have_ || cur_.code != 2)
            return fail_line(section_line, "a SECTION starts with its name (group 2)");
        std::string name = upper(trimmed(cur_.value));
        if (!advance()) return false;
        bool ok = name == "HEADER"     ? read_header(section_line)
                  : name == "TABLES"   ? read_tables(section_line)
                  : name == "BLOCKS"   ? read_blocks(section_line)
                  : name == "ENTITIES" ? read_entities(section_line)
                                       : skip_section(name, section_line);
        if (!ok) return false;
        if (name == "HEADER") result_.drawing.header_end = cur_.begin;
        if (name == "ENTITIES") result_.drawing.entities_end = cur_.begin;
        after_section = true;
        if (!advance()) return false;
    }
    if (stray_groups > 0) {
        std::string groups = std::to_string(stray_groups) + (stray_groups == 1 ? " group stands" : " groups stand");
        result_.warnings.push_back(
            file_ + ":" + std::to_string(first_stray_line) + ": warning: " + groups +
            (stray_places == 1 ? " between two sections, after an ENDSEC"
                               : " between sections, in " + std::to_string(stray_places) + " places (the first here)") +
            ": passed over");
    }
    handles_known();
    dxf_drawing &d = result_.drawing;
    d.object_count = result_.part.objects().size();
    // A handle of FFFFFFFFFFFFFFFF leaves none above it for what is written back.
    if (max_handle_ == std::numeric_limits<std::uint64_t>::max()) d.handles_used_up = true;
    else d.next_handle = std::max(d.next_handle, max_handle_ + 1);
    return true;
}

bool drawing_reader::skip_section(const std::string &name, std::size_t line)
{
    while (!at("ENDSEC")) {
        if (!have_) return cut_off("the " + name + " section", line);
        if (!advance()) return false;
    }
    return true;
}

bool drawing_reader::read_header(std::size_t line)
{
    std::string variable;
    dxf_drawing &d = result_.drawing;
    while (!at("ENDSEC")) {
        if (!have_) return cut_off("the HEADER section", line);
        if (cur_.code == 9) {
            variable = upper(trimmed(cur_.value));
        } else if (variable == "$ACADVER" && cur_.code == 1) {
            d.version = upper(trimmed(cur_.value));
        } else if (variable == "$HANDSEED" && cur_.code == 5) {
            std::uint64_t seed = 0;
            if (!dxf::parse_handle(cur_.value, &seed))
                return fail_at(cur_, "$HANDSEED " + shown(cur_.value) + " is not a hexadecimal handle");
            d.handseed_begin = cur_.value_begin;
            d.handseed_end = cur_.value_begin + cur_.value.size();
            d.next_handle = std::max(d.next_handle, seed);
        }
        if (!advance()) return false;
    }
    return true;
}

bool drawing_reader::read_entities(std::size_t line)
{
    bool read = false;
    if (!read_entities_in_chunks(line, &read)) return false;
    return read || read_entities_to(line, static_cast<std::size_t>(-1));
}

bool drawing_reader::read_entities_to(std::size_t line, std::size_t stop)
{
    while (!at("ENDSEC")) {
        if (!have_) return cut_off("the ENTITIES section", line);
        if (cur_.begin >= stop) return true;
        if (cur_.code != 0) {
            if (!advance()) return false;
            continue;
        }
        if (!read_entity()) return false;
    }
    return true;
}

}  // namespace hostsim::dxf
