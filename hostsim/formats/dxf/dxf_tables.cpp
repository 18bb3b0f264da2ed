// The TABLES section: the layers, with the record a new layer is made from,
// and the model space's block record, which owns the model-space entities.
#include "formats/dxf/dxf_reader.h"

namespace hostsim::dxf {

// Runs from the pair after the section's name to its ENDSEC, which is left as the current pair for
// read() to step past.
bool drawing_reader::read_tables(std::size_t line)
{
    dxf_drawing &d = result_.drawing;
    std::vector<group> pairs;
    while (!at("ENDSEC")) {
        if (!have_) return cut_off("the TABLES section", line);
        if (!at("TABLE")) {
            if (!advance()) return false;
            continue;
        }
        std::size_t table_line = cur_.line;
        if (!collect(&pairs)) return false;
        std::string table;
        bool counted = false;
        for (const group &g : pairs) {
            if (g.code == 2 && table.empty()) table = upper(trimmed(g.value));
        }
        // A second pass, because the table's name has to be known first and its group 5 or 70 may
        // stand before group 2.
        for (const group &g : pairs) {
            if (table != "LAYER") break;
            if (g.code == 5) dxf::parse_handle(g.value, &d.layer_table_handle);
            if (g.code == 70 && !counted) {
                counted = true;
                type_ = "LAYER table";
                if (!parse_integer(g, &d.layer_count)) return false;
                d.layer_count_begin = g.value_begin;
                d.layer_count_end = g.value_begin + g.value.size();
            }
        }
        while (!at("ENDTAB")) {
            // An ENDSEC here means the table never closed; taken as a record, it would carry the
            // loop into the next section.
            if (!have_ || at("ENDSEC")) return cut_off("the " + table + " table", table_line);
            // Taken before collect(), which moves the current pair on to the next record.
            std::string record = upper(trimmed(cur_.value));
            if (!collect(&pairs)) return false;
            std::string name;
            std::uint64_t handle = 0;
            for (const group &g : pairs) {
                if (g.code == 2 && name.empty()) name = std::string(trimmed(g.value));
                if (g.code == 5) dxf::parse_handle(g.value, &handle);
            }
            if (table == "LAYER" && record == "LAYER") {
                d.layer_names.push_back(upper(name));
                // The first layer serves until layer 0 replaces it: of WALLS, 0, DOORS, the
                // template ends as 0's pairs.
                if (name == "0" || d.layer_template.empty()) {
                    d.layer_template.clear();
                    for (const group &g : pairs) d.layer_template.emplace_back(g.code, std::string(g.value));
                }
            }
            // Compared in upper case, so *Model_Space matches too.
            if (table == "BLOCK_RECORD" && upper(name) == "*MODEL_SPACE") d.model_space_handle = handle;
        }
        // Set while ENDTAB is still the current pair, so the offset is where the layer records
        // end.
        if (table == "LAYER") d.layer_table_end = cur_.begin;
        if (!collect(&pairs)) return false;  // ENDTAB's own pairs
    }
    return true;
}

}  // namespace hostsim::dxf
