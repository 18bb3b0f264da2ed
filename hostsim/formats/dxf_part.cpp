/*
 * Turns the text of an ASCII DXF drawing into a part of points, lines, arcs, conics and splines,
 * and keeps the byte offsets and handles needed to write into that same text. A first pass gathers
 * the handles; a second goes forward through the pairs, section by section, and stops at the first
 * error with a message. Entities inside a BLOCK are stored with its definition and become objects
 * when an INSERT in ENTITIES expands them, so BLOCKS has to come before ENTITIES. Entities that
 * make no object are counted by kind instead of failing the file.
 */
#include "formats/dxf_part.h"

#include "formats/dxf_codes.h"
#include "formats/dxf_geometry.h"
#include "formats/json_input.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace hostsim {

namespace {

using dxf::affine;
using dxf::group;
using standin::object_kind;
using standin::point3;

constexpr double pi = 3.14159265358979323846;

// Strips spaces and tabs, no other characters. The result is a view into the caller's text, so it
// lives no longer than that text does.
std::string_view trimmed(std::string_view text)
{
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    std::size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

// Changes ASCII letters alone, whatever the locale; other bytes pass through. Block, table and
// entity names go through here before they are compared or used as keys, so "Door" and "DOOR" name
// the same block.
std::string upper(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Quotes a value from the file for an error message. At most 40 bytes are shown and control
// characters become '?', so a stray binary value can't break up the message: a value of 45 letters
// gives its first 40 and then "...".
std::string shown(std::string_view value)
{
    std::string text;
    for (std::size_t i = 0; i < value.size() && i < 40; ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        text += c < 32 || c == 127 ? '?' : static_cast<char>(c);
    }
    return "'" + text + (value.size() > 40 ? "...'" : "'");
}

// Looks for a capital vowel, which suits type_ because entity names are upper case there: "an
// INSERT", "a LINE", but also "a block INSERT". An empty word is treated as starting with a
// consonant.
std::string a_or_an(const std::string &word)
{
    return (std::string("AEIOU").find(word.empty() ? 'X' : word[0]) != std::string::npos ? "an " : "a ") + word;
}

// An INSERT as read: which block, and where and how it places it.
struct insert_data {
    std::string block;  // upper case
    std::string layer;
    point3 at{0, 0, 0};
    point3 scale{1, 1, 1};
    double rotation = 0;  // degrees
    // Raised to at least 1 by read_insert(), so the loops in expand() run at least once for an
    // insert that states 0 columns or rows.
    long long columns = 1, rows = 1;
    double column_spacing = 0, row_spacing = 0;
    affine ocs;
    std::size_t line = 0;
};

// What a block holds, in the block's own coordinates.
struct block_item {
    enum class what { shape, insert, left_out } is = what::shape;
    object_kind kind = object_kind::line;
    std::vector<point3> points;
    std::string layer;
    insert_data insert;
    std::string left_out;
};

// The base is the point of the block that lands on the insert's position; insert_transform()
// subtracts it.
struct block_definition {
    point3 base{0, 0, 0};
    std::vector<block_item> items;
};

// Holds one pair of look-ahead in cur_, with have_ telling whether there is one. Methods that
// return bool give false after *error_ has been written, apart from at() and new_tag(), and
// callers pass that false straight up. A reader serves one drawing: the handle limits, the blocks
// and the expansion count build up and are not reset.
class drawing_reader {
public:
    // `error` is kept as a pointer and written through on failure, so it must point to a string
    // that outlives the reader. The limits and the file name are copied.
    drawing_reader(const std::string &file, double tolerance, const dxf_limits &limits, std::string *error)
        : file_(file), limits_(limits), error_(error)
    {
        result_.part.distance_tolerance = tolerance;
    }

    // Reads result_.drawing.text, which must not move while it is read.
    bool read()
    {
        const std::string &text = result_.drawing.text;
        if (dxf::is_binary_dxf(text))
            return fail_file("a binary DXF file: only ASCII DXF is read (save the drawing as ASCII DXF)");
        // The first line end decides for the whole drawing. The test lf > 0 keeps text[lf - 1]
        // inside the text when the file starts with a line feed.
        std::size_t lf = text.find('\n');
        if (lf != std::string::npos && lf > 0 && text[lf - 1] == '\r') result_.drawing.eol = "\r\n";
        // Has to run before any entity is read: an object without a usable handle gets a tag above
        // the file's handles, including those that come later in the text.
        find_handles();
        reader_ = dxf::group_reader(text);
        if (!advance()) return false;
        while (true) {
            if (!have_) return fail_line(reader_.line(), "the drawing ends without EOF: the file is cut off");
            if (cur_.code == 999) {  // a comment
                if (!advance()) return false;
                continue;
            }
            std::string_view word = trimmed(cur_.value);
            if (cur_.code != 0 || (word != "SECTION" && word != "EOF"))
                return fail_at(cur_, "expected 0 SECTION or 0 EOF, found group " + std::to_string(cur_.code) + " " +
                                         shown(cur_.value));
            if (word == "EOF") {
                result_.drawing.eof_begin = cur_.begin;
                break;
            }
            // Remembered because a section that is cut off is reported at its start, where a
            // reader of the file can find it, not at the end of the text.
            std::size_t section_line = cur_.line;
            if (!advance()) return false;
            if (!have_ || cur_.code != 2)
                return fail_line(section_line, "a SECTION starts with its name (group 2)");
            std::string name = upper(trimmed(cur_.value));
            if (!advance()) return false;
            // Each of these readers starts on the pair after the section's name and, on success,
            // leaves cur_ on the ENDSEC pair. The offsets taken below and the advance() to the
            // next section depend on that.
            bool ok = name == "HEADER"     ? read_header(section_line)
                      : name == "TABLES"   ? read_tables(section_line)
                      : name == "BLOCKS"   ? read_blocks(section_line)
                      : name == "ENTITIES" ? read_entities(section_line)
                                           : skip_section(name, section_line);
            if (!ok) return false;
            // cur_ is the section's ENDSEC here, so both offsets mark the place just before it,
            // where more pairs can go and still be inside the section.
            if (name == "HEADER") result_.drawing.header_end = cur_.begin;
            if (name == "ENTITIES") result_.drawing.entities_end = cur_.begin;
            if (!advance()) return false;
        }
        // Settled last, when $HANDSEED and the scanned handles are both known, and the higher
        // wins. With a seed of 2A and a highest handle of 30, next_handle becomes 31; with a seed
        // of 40 it stays 40.
        dxf_drawing &d = result_.drawing;
        d.object_count = result_.part.objects().size();
        // A handle of FFFFFFFFFFFFFFFF leaves none above it for what is written back.
        if (max_handle_ == std::numeric_limits<std::uint64_t>::max()) d.handles_used_up = true;
        else d.next_handle = std::max(d.next_handle, max_handle_ + 1);
        return true;
    }

    // Moves the result away, text included, so it is for one call after read() has succeeded. The
    // pairs the reader still holds must not be used after it.
    dxf_part take() { return std::move(result_); }
    dxf_part &result() { return result_; }

private:
    // ---- Errors ----

    bool fail_file(const std::string &what)
    {
        *error_ = file_ + ": " + what;
        return false;
    }
    // Gives false so that a caller can write the message and leave in one statement. The other
    // fail methods work the same way.
    bool fail_line(std::size_t line, const std::string &what)
    {
        *error_ = file_ + ":" + std::to_string(line) + ": " + what;
        return false;
    }
    bool fail_at(const group &g, const std::string &what) { return fail_line(g.line, what); }

    bool not_a_number(const group &g)
    {
        return fail_at(g, "group " + std::to_string(g.code) + " of " + a_or_an(type_) + ": " + shown(g.value) +
                              " is not a number");
    }
    // The value of `g` as a number: read once, when own_pairs checked it.
    bool real(const group &g, double *out)
    {
        if (type_of(g.code) == value_type::real) {
            *out = g.real;
            return true;
        }
        return parse_real(g, out);
    }
    bool integer(const group &g, long long *out)
    {
        if (type_of(g.code) == value_type::integer) {
            *out = g.integer;
            return true;
        }
        return parse_integer(g, out);
    }
    bool parse_real(const group &g, double *out) { return dxf::parse_real(g.value, out) || not_a_number(g); }
    bool parse_integer(const group &g, long long *out)
    {
        if (dxf::parse_integer(g.value, out)) return true;
        return fail_at(g, "group " + std::to_string(g.code) + " of " + a_or_an(type_) + ": " + shown(g.value) +
                              " is not a whole number");
    }

    // ---- Pairs ----

    // The next pair into cur_; have_ false at the end of the text. False on a malformed pair.
    bool advance()
    {
        // The pair reader gives false both at the end of the text and on a malformed pair; an
        // empty `why` is what tells the two apart. Reaching the end is no error here, because the
        // caller knows what it was still waiting for.
        std::string why;
        if (reader_.next(&cur_, &why)) {
            have_ = true;
            return true;
        }
        have_ = false;
        if (why.empty()) return true;
        *error_ = file_ + ":" + why;
        return false;
    }

    // False at the end of the text as well, so a loop that waits for a word with at() must also
    // test have_, or it would never end on a file that is cut off.
    bool at(std::string_view word) const { return have_ && cur_.code == 0 && trimmed(cur_.value) == word; }

    // Collects the pairs after the current "0 TYPE" pair up to the next code 0 into `pairs`.
    bool collect(std::vector<group> *pairs)
    {
        pairs->clear();
        if (!advance()) return false;
        while (have_ && cur_.code != 0) {
            pairs->push_back(cur_);
            if (!advance()) return false;
        }
        return true;
    }

    bool cut_off(const std::string &what, std::size_t line)
    {
        return fail_line(line, what + " is cut off: the file ends before its end");
    }

    // Every handle the file defines, so that new tags and handles go above them all.
    void find_handles()
    {
        dxf::group_reader scan(result_.drawing.text);
        group g;
        std::string why;
        // Sections as the reader takes them: a SECTION inside a section is an
        // entity of that name, not a section, and its HEADER no header.
        bool in_section = false, in_header = false, after_section = false, dimension_style = false;
        // A malformed pair just ends the scan without a message. read() goes through the same text
        // afterwards and reports the pair when it gets there.
        while (scan.next(&g, &why)) {
            if (g.code == 0) {
                std::string_view word = trimmed(g.value);
                // True for just the one pair after a SECTION, where group 2 gives the section's
                // name.
                after_section = !in_section && word == "SECTION";
                if (after_section) in_section = true;
                dimension_style = word == "DIMSTYLE";  // whose group 5 is a block's name, its handle 105
                if (word == "ENDSEC") in_section = in_header = false;
            } else if (after_section) {
                in_header = g.code == 2 && trimmed(g.value) == "HEADER";
                after_section = false;
            }
            // Group 5 in the header is the value of a variable such as $HANDSEED, not the handle
            // of anything, so the header is passed over. A handle of 0 or one that doesn't fit a
            // tag still takes part in max_handle_.
            if ((g.code == 105 || (g.code == 5 && !dimension_style)) && !in_header) {
                std::uint64_t handle = 0;
                if (dxf::parse_handle(g.value, &handle)) {
                    result_.drawing.has_handles = true;
                    max_handle_ = std::max(max_handle_, handle);
                    // Handles may have 64 bits but tags have fewer, so those that fit are tracked
                    // apart. A single large handle such as 100000000 then raises next_handle
                    // without using up the tags.
                    if (handle <= std::numeric_limits<tag_t>::max()) {
                        max_tag_handle_ = std::max<tag_t>(max_tag_handle_, static_cast<tag_t>(handle));
                        tag_handles_.push_back(static_cast<tag_t>(handle));
                    }
                }
            }
        }
        // Held in 64 bits so that a highest tag of FFFFFFFF gives 100000000, past the range, and
        // not a wrapped 0. new_tag() sees that as no numbers left above.
        next_free_tag_ = std::uint64_t{max_tag_handle_} + 1;
        // new_tag() looks these up with a binary search, which needs them in order. Duplicates do
        // no harm to it.
        std::sort(tag_handles_.begin(), tag_handles_.end());
    }

    // A tag for an object that cannot have its handle: above every handle while
    // there are numbers left there (a handle of FFFFFFFF takes them all), else
    // the lowest number that no handle in the file is and no object has.
    bool new_tag(tag_t *tag)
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
        // The counter keeps its place between calls, so numbers already passed are not tried again
        // and the searches stay cheap over many objects. With handles 1, 2, 4 and FFFFFFFF in the
        // file, the first tag given here is 3 and the next 5, if no object has them.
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

    // ---- Sections ----

    bool skip_section(const std::string &name, std::size_t line)
    {
        while (!at("ENDSEC")) {
            if (!have_) return cut_off("the " + name + " section", line);
            if (!advance()) return false;
        }
        return true;
    }

    bool read_header(std::size_t line)
    {
        // Group 9 names a variable and the pairs after it are its value, so the last name seen
        // decides what a group 1 or group 5 means.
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
                // The range covers the seed's value alone, not its group code or line end, so it
                // can be replaced in the text without touching its surroundings.
                d.handseed_begin = cur_.value_begin;
                d.handseed_end = cur_.value_begin + cur_.value.size();
                // A maximum, not an assignment: the seed can only raise next_handle. read() then
                // raises it further if the file has a handle at or above the seed.
                d.next_handle = std::max(d.next_handle, seed);
            }
            if (!advance()) return false;
        }
        return true;
    }

    bool read_tables(std::size_t line)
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
            // The name is looked for in a pass of its own, so that the layer fields below are
            // recognised whatever order the table's pairs come in.
            for (const group &g : pairs) {
                if (g.code == 2 && table.empty()) table = upper(trimmed(g.value));
            }
            for (const group &g : pairs) {
                if (table != "LAYER") break;
                if (g.code == 5) dxf::parse_handle(g.value, &d.layer_table_handle);
                // Takes the first group 70 and its place in the text; any later one is ignored so
                // that the count and its offsets stay a matching pair.
                if (g.code == 70 && !counted) {
                    counted = true;
                    // Set for the error text of parse_integer(), which names type_; without it the
                    // message would carry the name left by whatever was read before.
                    type_ = "LAYER table";
                    if (!parse_integer(g, &d.layer_count)) return false;
                    d.layer_count_begin = g.value_begin;
                    d.layer_count_end = g.value_begin + g.value.size();
                }
            }
            while (!at("ENDTAB")) {
                // An ENDSEC before ENDTAB counts as cut off too. Otherwise the loop would take the
                // following sections for records of this table.
                if (!have_ || at("ENDSEC")) return cut_off("the " + table + " table", table_line);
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
                    // Layer "0" is the preferred model for a new layer record, with the first
                    // layer standing in until it turns up. For layers WALLS, 0, DOORS the template
                    // is WALLS, then 0, and DOORS leaves it alone. The values are copied into
                    // strings of their own and don't refer to the text.
                    if (name == "0" || d.layer_template.empty()) {
                        d.layer_template.clear();
                        for (const group &g : pairs) d.layer_template.emplace_back(g.code, std::string(g.value));
                    }
                }
                // The name is compared in upper case, as files differ in how they write it. The
                // handle belongs to the record just read, or is 0 if it gave none.
                if (table == "BLOCK_RECORD" && upper(name) == "*MODEL_SPACE") d.model_space_handle = handle;
            }
            // cur_ is the ENDTAB pair, so the offset is where one more layer record would go.
            if (table == "LAYER") d.layer_table_end = cur_.begin;
            if (!collect(&pairs)) return false;  // ENDTAB's own pairs
        }
        return true;
    }

    bool read_blocks(std::size_t line)
    {
        std::vector<group> pairs;
        while (!at("ENDSEC")) {
            if (!have_) return cut_off("the BLOCKS section", line);
            if (!at("BLOCK")) {
                if (!advance()) return false;
                continue;
            }
            std::size_t block_line = cur_.line;
            type_ = "BLOCK";
            if (!collect(&pairs)) return false;
            block_definition block;
            std::string name;
            for (const group &g : pairs) {
                // Inside a BLOCK, group 2 is its name and the first one counts. The name is stored
                // in upper case because read_insert() looks blocks up that way.
                if (g.code == 2 && name.empty()) name = upper(trimmed(g.value));
                if (g.code == 10 && !parse_real(g, &block.base[0])) return false;
                if (g.code == 20 && !parse_real(g, &block.base[1])) return false;
                if (g.code == 30 && !parse_real(g, &block.base[2])) return false;
            }
            // While block_ is set, read_entity() feeds this definition: add_shape(), left_out()
            // and read_insert() append to its items and nothing goes into the part. It points to a
            // local, so it is cleared before the definition is moved away.
            block_ = &block;
            while (!at("ENDBLK")) {
                if (!have_ || at("ENDSEC")) return cut_off("BLOCK " + shown(name), block_line);
                if (cur_.code != 0) {
                    if (!advance()) return false;
                    continue;
                }
                if (!read_entity()) return false;
            }
            block_ = nullptr;
            if (!collect(&pairs)) return false;  // ENDBLK's own pairs
            // A later block of the same name replaces the earlier one. Nested inserts are looked
            // up by name at expansion, so a block may insert one that is defined after it.
            blocks_[name] = std::move(block);
            // Sizes include those of nested blocks, so a new or replaced definition can change the
            // size of others, not just its own.
            block_sizes_.clear();
        }
        return true;
    }

    bool read_entities(std::size_t line)
    {
        while (!at("ENDSEC")) {
            if (!have_) return cut_off("the ENTITIES section", line);
            if (cur_.code != 0) {
                if (!advance()) return false;
                continue;
            }
            if (!read_entity()) return false;
        }
        return true;
    }

    // ---- Entities ----

    struct common {
        std::string layer = "0";
        std::optional<std::uint64_t> handle;
        bool paper_space = false;
        point3 extrusion{0, 0, 1};
    };

    // The type a group code's value has: a real, a whole number, or text.
    enum class value_type { real, integer, text };
    // Follows the DXF ranges of group codes. It is used in two places that must agree: own_pairs()
    // decides by it which values to parse, and real() and integer() decide by it whether that has
    // been done.
    static value_type type_of(int code)
    {
        auto in = [code](int low, int high) { return code >= low && code <= high; };
        if (in(10, 59) || in(110, 149) || in(210, 239) || in(460, 469) || in(1010, 1059)) return value_type::real;
        if (in(60, 99) || in(160, 179) || in(270, 299) || in(370, 389) || in(400, 409) || in(420, 429) ||
            in(440, 459) || in(1060, 1071))
            return value_type::integer;
        return value_type::text;
    }

    // The pairs of an entity that describe it, each value checked against its
    // code's type: application groups ("102 {...}"), an embedded object and
    // extended data are someone else's.
    bool own_pairs(const std::vector<group> &pairs, std::vector<group> *own)
    {
        own->clear();
        bool in_application_group = false;
        for (const group &g : pairs) {
            if (g.code >= 1000 || g.code == 101) break;
            if (g.code == 102) {
                // The first 102 opens a group if its value starts with "{", and the next 102
                // closes it, whatever it says. Groups in between, which may repeat codes such as
                // 5, would otherwise overwrite the entity's own values.
                in_application_group = !in_application_group && trimmed(g.value).substr(0, 1) == "{";
                continue;
            }
            if (in_application_group) continue;
            own->push_back(g);
            value_type type = type_of(g.code);
            // The number goes into the copy in `own`, so the pairs in `pairs` keep their unparsed
            // state.
            if (type == value_type::real && !parse_real(g, &own->back().real)) return false;
            if (type == value_type::integer && !parse_integer(g, &own->back().integer)) return false;
        }
        return true;
    }

    // Expects pairs that have been through own_pairs(). When a code is repeated the last one wins.
    bool read_common(const std::vector<group> &pairs, common *c)
    {
        for (const group &g : pairs) {
            switch (g.code) {
            case 5: {
                std::uint64_t handle = 0;
                if (!dxf::parse_handle(g.value, &handle))
                    return fail_at(g, "the handle of " + a_or_an(type_) + ", " + shown(g.value) +
                                          ", is not hexadecimal");
                c->handle = handle;
                break;
            }
            case 8: c->layer = std::string(trimmed(g.value)); break;
            case 67: {
                long long space = 0;
                if (!integer(g, &space)) return false;
                c->paper_space = space == 1;
                break;
            }
            case 210: if (!real(g, &c->extrusion[0])) return false; break;
            case 220: if (!real(g, &c->extrusion[1])) return false; break;
            case 230: if (!real(g, &c->extrusion[2])) return false; break;
            default: break;
            }
        }
        return true;
    }

    // Fails for an extrusion without a direction, such as 0,0,0. Entities given in world
    // coordinates don't call this, so the same extrusion does not stop them.
    bool ocs_of(const common &c, std::size_t line, affine *ocs)
    {
        if (!dxf::object_to_world(c.extrusion, ocs))
            return fail_line(line, "the extrusion direction of " + a_or_an(type_) + " has no length");
        return true;
    }

    // A point from groups base, base+10, base+20 (e.g. 10, 20, 30).
    bool point_group(const group &g, int base, point3 *p)
    {
        if (g.code == base) return real(g, &(*p)[0]);
        if (g.code == base + 10) return real(g, &(*p)[1]);
        if (g.code == base + 20) return real(g, &(*p)[2]);
        return true;
    }

    // Inside a block the note becomes an item and is counted on each expansion; outside it is
    // counted at once. A block with one TEXT inserted three times therefore counts three, and one
    // that is never inserted counts none.
    void left_out(const std::string &kind)
    {
        if (block_) {
            block_item item;
            item.is = block_item::what::left_out;
            item.left_out = kind;
            block_->items.push_back(std::move(item));
        } else {
            ++result_.left_out[kind];
        }
    }

    // One object of an entity, in its block or into the part.
    bool add_shape(object_kind kind, std::vector<point3> points, const common &c, bool first_of_entity)
    {
        if (block_) {
            block_item item;
            item.kind = kind;
            item.points = std::move(points);
            item.layer = c.layer;
            block_->items.push_back(std::move(item));
            return true;
        }
        // An entity has one handle but may make several objects, and tags may not repeat, so the
        // first object takes it and the rest get new tags. Shapes in a block lose the handle
        // altogether, since each copy needs a tag of its own.
        std::optional<std::uint64_t> handle = first_of_entity ? c.handle : std::nullopt;
        return add_object(kind, std::move(points), c.layer, handle, entity_line_);
    }

    bool add_object(object_kind kind, std::vector<point3> points, const std::string &layer,
                    std::optional<std::uint64_t> handle, std::size_t line)
    {
        standin::part &part = result_.part;
        // Coordinates that parse can still overflow in the arc arithmetic or in the transforms of
        // nested inserts, so the check sits here, where the finished points from both paths come
        // through.
        for (const point3 &p : points) {
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
                return fail_line(line, a_or_an(type_) + " whose points are too large to compute");
        }
        if (part.objects().size() >= limits_.max_objects)
            return fail_file("the drawing makes more than " + std::to_string(limits_.max_objects) + " objects");
        standin::part_object object;
        object.kind = kind;
        object.points = std::move(points);
        object.layer = layer;
        // A handle becomes the tag when it is not 0, fits and is still free: handle 1A gives tag
        // 26. In the other cases, a duplicate handle included, the object gets a new tag and the
        // file is not refused.
        if (handle && *handle != 0 && *handle <= std::numeric_limits<tag_t>::max() &&
            !part.find(static_cast<tag_t>(*handle))) {
            object.tag = static_cast<tag_t>(*handle);
        } else {
            if (!new_tag(&object.tag)) return fail_file("the drawing has more objects than 32-bit tags can number");
        }
        if (!part.add(std::move(object)))
            return fail_line(line, a_or_an(type_) + " could not be given a tag of its own");
        return true;
    }

    // Returns the points untouched for an identity, which spares entities in the plain xy plane a
    // pass of arithmetic and any rounding from it.
    static std::vector<point3> mapped(std::vector<point3> points, const affine &a)
    {
        if (dxf::is_identity(a)) return points;
        for (point3 &p : points) p = dxf::apply(a, p);
        return points;
    }

    // Reads the entity at cur_ ("0 TYPE") and whatever belongs to it (vertices, attributes).
    bool read_entity()
    {
        type_ = upper(trimmed(cur_.value));
        std::size_t line = cur_.line;
        // Stored because cur_ has moved on to later pairs by the time add_shape() may have to
        // report an error.
        entity_line_ = line;
        if (!collect(&raw_)) return false;
        if (!own_pairs(raw_, &pairs_)) return false;
        common c;
        if (!read_common(pairs_, &c)) return false;
        // Counts entities outside blocks, whether or not they end up as objects. An INSERT counts
        // once, however much it expands to.
        if (!block_) ++result_.entities;
        // These two come before the paper space test because VERTEX, ATTRIB and SEQEND records
        // follow them. Their readers consume those records first and test for paper space
        // themselves; leaving earlier would make each follower look like an entity of its own.
        if (type_ == "POLYLINE") return read_polyline(c, line);
        if (type_ == "INSERT") return read_insert(c, line);
        if (type_ == "ATTDEF" && block_) return true;  // a template for attributes, not drawn
        if (c.paper_space && !block_) {
            left_out(type_ + " in paper space");
            return true;
        }
        if (type_ == "LINE") return read_line(c);
        if (type_ == "POINT") return read_point(c);
        if (type_ == "ARC" || type_ == "CIRCLE") return read_arc(c, line);
        if (type_ == "ELLIPSE") return read_ellipse(c);
        if (type_ == "SPLINE") return read_spline(c, line);
        if (type_ == "LWPOLYLINE") return read_lwpolyline(c, line);
        left_out(type_);
        return true;
    }

    bool read_line(const common &c)
    {
        point3 a{0, 0, 0}, b{0, 0, 0};
        for (const group &g : pairs_)
            if (!point_group(g, 10, &a) || !point_group(g, 11, &b)) return false;
        return add_shape(object_kind::line, {a, b}, c, true);
    }

    bool read_point(const common &c)
    {
        point3 a{0, 0, 0};
        for (const group &g : pairs_)
            if (!point_group(g, 10, &a)) return false;
        return add_shape(object_kind::point, {a}, c, true);
    }

    bool read_arc(const common &c, std::size_t line)
    {
        point3 center{0, 0, 0};
        double radius = 0, start = 0, end = 360;
        for (const group &g : pairs_) {
            if (!point_group(g, 10, &center)) return false;
            if (g.code == 40 && !real(g, &radius)) return false;
            if (type_ == "ARC" && g.code == 50 && !real(g, &start)) return false;
            if (type_ == "ARC" && g.code == 51 && !real(g, &end)) return false;
        }
        // Written as a negation so that a radius that is not a number is left out as well.
        if (!(radius > 0)) {
            left_out(type_ + " of radius 0 or less");
            return true;
        }
        double sweep = 360;
        if (type_ == "ARC") {
            // From 350 to 10 degrees the remainder is -340, which becomes a sweep of 20. From 0 to
            // 360 the remainder is 0, which becomes the full 360. The result is above 0 and at
            // most 360.
            sweep = std::fmod(end - start, 360.0);
            if (!std::isfinite(sweep)) sweep = 360;
            if (sweep <= 0) sweep += 360;  // arcs run counter-clockwise; equal angles make a full turn
        }
        // Centre and angles are in object coordinates, so the points are worked out flat first and
        // then carried to world coordinates.
        affine ocs;
        if (!ocs_of(c, line, &ocs)) return false;
        return add_shape(object_kind::arc,
                         mapped(dxf::arc_points(center[0], center[1], center[2], radius, start, sweep), ocs), c, true);
    }

    // Unlike an arc, an ellipse has its centre and major axis in world coordinates, so there is no
    // mapping through ocs_of(); the extrusion is handed over to fix the plane. The start and end
    // are parameters in radians, by default a full turn.
    bool read_ellipse(const common &c)
    {
        point3 center{0, 0, 0}, major{1, 0, 0};
        double ratio = 1, start = 0, end = 2 * pi;
        for (const group &g : pairs_) {
            if (!point_group(g, 10, &center) || !point_group(g, 11, &major)) return false;
            if (g.code == 40 && !real(g, &ratio)) return false;
            if (g.code == 41 && !real(g, &start)) return false;
            if (g.code == 42 && !real(g, &end)) return false;
        }
        if (major == point3{0, 0, 0}) {
            left_out("ELLIPSE without a major axis");
            return true;
        }
        return add_shape(object_kind::conic, dxf::ellipse_points(center, major, c.extrusion, ratio, start, end), c,
                         true);
    }

    bool read_spline(const common &c, std::size_t line)
    {
        dxf::spline_data s;
        // A count of -1 means the file did not state one, and the comparison with what was found
        // is then skipped.
        long long degree = 3, knot_count = -1, control_count = -1, fit_count = -1;
        // Each points to the last element of its vector and is set anew after each push_back,
        // which may move the elements. Null means no point has begun, so a y or z that comes
        // before any x is ignored.
        point3 *control = nullptr, *fit = nullptr;
        for (const group &g : pairs_) {
            switch (g.code) {
            case 71: if (!integer(g, &degree)) return false; break;
            case 72: if (!integer(g, &knot_count)) return false; break;
            case 73: if (!integer(g, &control_count)) return false; break;
            case 74: if (!integer(g, &fit_count)) return false; break;
            case 40: s.knots.push_back(0); if (!real(g, &s.knots.back())) return false; break;
            case 41: s.weights.push_back(0); if (!real(g, &s.weights.back())) return false; break;
            case 10: s.control.push_back({0, 0, 0}); control = &s.control.back(); if (!real(g, &(*control)[0])) return false; break;
            case 20: if (control && !real(g, &(*control)[1])) return false; break;
            case 30: if (control && !real(g, &(*control)[2])) return false; break;
            case 11: s.fit.push_back({0, 0, 0}); fit = &s.fit.back(); if (!real(g, &(*fit)[0])) return false; break;
            case 21: if (fit && !real(g, &(*fit)[1])) return false; break;
            case 31: if (fit && !real(g, &(*fit)[2])) return false; break;
            default: break;
            }
        }
        auto disagree = [&](const char *what, long long said, std::size_t given) {
            return fail_line(line, "a SPLINE says it has " + std::to_string(said) + " " + what + " but gives " +
                                       std::to_string(given));
        };
        if (knot_count >= 0 && static_cast<std::size_t>(knot_count) != s.knots.size())
            return disagree("knots", knot_count, s.knots.size());
        if (control_count >= 0 && static_cast<std::size_t>(control_count) != s.control.size())
            return disagree("control points", control_count, s.control.size());
        if (fit_count >= 0 && static_cast<std::size_t>(fit_count) != s.fit.size())
            return disagree("fit points", fit_count, s.fit.size());
        // Checked before the cast to int, while the value still has its full width.
        if (degree < 1 || degree > 25) return fail_line(line, "a SPLINE's degree must be from 1 to 25");
        s.degree = static_cast<int>(degree);
        // Writers put 1s for a spline that is not rational, or nothing at all.
        std::vector<point3> points;
        std::string why;
        if (!dxf::spline_points(s, &points, &why)) return fail_line(line, why);
        return add_shape(object_kind::spline, std::move(points), c, true);
    }

    struct vertex {
        point3 at{0, 0, 0};
        double bulge = 0;
    };

    // The segments of a polyline in its object coordinates, mapped by `ocs`.
    bool add_segments(const std::vector<vertex> &vertices, bool closed, const common &c, const affine &ocs)
    {
        std::size_t n = vertices.size();
        // For no vertices n - 1 wraps around, so `segments` may not be used until the test below
        // has returned for n < 2.
        std::size_t segments = closed ? n : n - 1;
        if (n < 2) {
            left_out(type_ + " of fewer than two vertices");
            return true;
        }
        bool first = true;
        for (std::size_t i = 0; i < segments; ++i) {
            const vertex &from = vertices[i];
            // The remainder closes the ring: with 4 vertices and `closed`, segment 3 runs from
            // vertex 3 back to vertex 0. When the polyline is open, i + 1 stays below n.
            const vertex &to = vertices[(i + 1) % n];
            // Skipped ahead of bulge_points(), as two equal points give no direction or chord.
            // `first` is left as it is, so the entity's handle goes to the first segment that is
            // really added.
            if (from.at == to.at) {
                left_out("zero-length polyline segment");
                continue;
            }
            object_kind kind = from.bulge == 0 ? object_kind::line : object_kind::arc;
            if (!add_shape(kind, mapped(dxf::bulge_points(from.at, to.at, from.bulge), ocs), c, first)) return false;
            first = false;
        }
        return true;
    }

    bool read_lwpolyline(const common &c, std::size_t line)
    {
        std::vector<vertex> vertices;
        long long flags = 0, count = -1;
        double elevation = 0;
        for (const group &g : pairs_) {
            switch (g.code) {
            case 70: if (!integer(g, &flags)) return false; break;
            case 90: if (!integer(g, &count)) return false; break;
            case 38: if (!real(g, &elevation)) return false; break;
            // Group 10 starts a vertex, and the 20 and 42 after it belong to that one until the
            // next 10. Before the first 10 there is no vertex to receive them, so they are passed
            // over.
            case 10: vertices.emplace_back(); if (!real(g, &vertices.back().at[0])) return false; break;
            case 20: if (!vertices.empty() && !real(g, &vertices.back().at[1])) return false; break;
            case 42: if (!vertices.empty() && !real(g, &vertices.back().bulge)) return false; break;
            default: break;
            }
        }
        if (count >= 0 && static_cast<std::size_t>(count) != vertices.size())
            return fail_line(line, "an LWPOLYLINE says it has " + std::to_string(count) + " vertices but gives " +
                                       std::to_string(vertices.size()));
        // A lightweight polyline has a single height, group 38, and it is filled in after the loop
        // because that group may come anywhere among the vertices.
        for (vertex &v : vertices) v.at[2] = elevation;
        affine ocs;
        if (!ocs_of(c, line, &ocs)) return false;
        return add_segments(vertices, (flags & 1) != 0, c, ocs);
    }

    bool read_polyline(const common &c, std::size_t line)
    {
        long long flags = 0;
        double elevation = 0;
        for (const group &g : pairs_) {
            if (g.code == 70 && !integer(g, &flags)) return false;
            if (g.code == 30 && !real(g, &elevation)) return false;
        }
        std::vector<vertex> vertices;
        // Kept apart from pairs_, which still holds the POLYLINE's own pairs.
        std::vector<group> vertex_pairs;
        while (!at("SEQEND")) {
            if (!have_ || cur_.code != 0 || !at("VERTEX")) return cut_off("the POLYLINE", line);
            // Errors in a vertex should name the VERTEX; the type is put back after SEQEND, before
            // add_segments() uses it in a message.
            type_ = "VERTEX";
            if (!collect(&raw_)) return false;
            if (!own_pairs(raw_, &vertex_pairs)) return false;
            vertex v;
            long long vertex_flags = 0;
            for (const group &g : vertex_pairs) {
                if (!point_group(g, 10, &v.at)) return false;
                if (g.code == 42 && !real(g, &v.bulge)) return false;
                if (g.code == 70 && !integer(g, &vertex_flags)) return false;
            }
            if (vertex_flags & 16) continue;  // a spline's frame point, not on the curve
            vertices.push_back(v);
        }
        if (!collect(&raw_)) return false;  // SEQEND's own pairs
        type_ = "POLYLINE";
        // Tested down here, after the vertices and SEQEND have been consumed, so that cur_ is
        // already at the next entity whichever way the method returns.
        if (c.paper_space && !block_) {
            left_out("POLYLINE in paper space");
            return true;
        }
        if (flags & (16 | 64)) {
            left_out(flags & 64 ? "polyface mesh POLYLINE" : "polygon mesh POLYLINE");
            return true;
        }
        // Vertices of a 3D polyline are world points with heights of their own, so they keep z,
        // lose any bulge and pass through an `ocs` left at its default. The 2D kind takes the one
        // elevation from group 30 and is mapped by the extrusion.
        bool three_d = (flags & 8) != 0;
        affine ocs;
        if (!three_d) {
            for (vertex &v : vertices) v.at[2] = elevation;
            if (!ocs_of(c, line, &ocs)) return false;
        } else {
            for (vertex &v : vertices) v.bulge = 0;
        }
        return add_segments(vertices, (flags & 1) != 0, c, ocs);
    }

    bool read_insert(const common &c, std::size_t line)
    {
        insert_data insert;
        insert.layer = c.layer;
        insert.line = line;
        long long follows = 0;
        for (const group &g : pairs_) {
            switch (g.code) {
            case 2: insert.block = upper(trimmed(g.value)); break;
            case 41: if (!real(g, &insert.scale[0])) return false; break;
            case 42: if (!real(g, &insert.scale[1])) return false; break;
            case 43: if (!real(g, &insert.scale[2])) return false; break;
            case 50: if (!real(g, &insert.rotation)) return false; break;
            case 70: if (!integer(g, &insert.columns)) return false; break;
            case 71: if (!integer(g, &insert.rows)) return false; break;
            case 44: if (!real(g, &insert.column_spacing)) return false; break;
            case 45: if (!real(g, &insert.row_spacing)) return false; break;
            case 66: if (!integer(g, &follows)) return false; break;
            // Leaves 10, 20 and 30 to point_group(), which accepts other codes without effect.
            default: if (!point_group(g, 10, &insert.at)) return false; break;
            }
        }
        if (!ocs_of(c, line, &insert.ocs)) return false;
        insert.columns = std::max(1LL, insert.columns);
        insert.rows = std::max(1LL, insert.rows);
        // Attributes: text, left out; a missing SEQEND is forgiven when none came.
        std::size_t attributes = 0;
        while (follows == 1 && at("ATTRIB")) {
            if (!collect(&raw_)) return false;
            ++attributes;
        }
        if (follows == 1 && at("SEQEND")) {
            if (!collect(&raw_)) return false;
        } else if (attributes > 0) {
            return cut_off("the INSERT", line);
        }
        // The type is unchanged by the attribute loop, which uses no parser of numbers; this keeps
        // it right for the messages that follow, whatever that loop does.
        type_ = "INSERT";
        if (c.paper_space && !block_) {
            left_out("INSERT in paper space");
            return true;
        }
        // One note for each attribute, made after the paper space test, so an INSERT left out
        // there counts once and its attributes not at all.
        for (std::size_t i = 0; i < attributes; ++i) left_out("ATTRIB");
        if (block_) {
            block_item item;
            item.is = block_item::what::insert;
            item.insert = std::move(insert);
            block_->items.push_back(std::move(item));
            return true;
        }
        // Counted before anything is made, so that a drawing whose inserts would
        // make too much is refused at once, not once its objects have filled memory.
        std::uint64_t cap = std::uint64_t{limits_.max_objects} + 1;
        std::unordered_map<std::string, bool> counting;
        // expanded_ holds what earlier inserts have made, so the limit is for the drawing and not
        // for one insert. A 3 by 2 grid of a block with 4 items adds 6 x 4 = 24.
        if (expanded_ + capped_product(copies(insert, cap), block_size(insert.block, cap, &counting), cap) >
            limits_.max_objects)
            return fail_file("the drawing's block inserts make more than " + std::to_string(limits_.max_objects) +
                             " objects");
        std::vector<const std::string *> open;
        return expand(insert, affine(), &open);
    }

    static std::uint64_t capped_product(std::uint64_t a, std::uint64_t b, std::uint64_t cap)
    {
        if (a == 0 || b == 0) return 0;
        // Comparing with cap / b first means the product is formed only when it fits. With cap 11,
        // 4 x 3 gives 11 because 4 > 11 / 3 = 3, while 3 x 3 gives 9. The return above keeps b
        // from being 0 here.
        return a > cap / b ? cap : std::min(cap, a * b);
    }

    static std::uint64_t copies(const insert_data &insert, std::uint64_t cap)
    {
        return capped_product(static_cast<std::uint64_t>(insert.columns), static_cast<std::uint64_t>(insert.rows), cap);
    }

    // How many items one copy of the block expands to, nested inserts through
    // their copies, at most `cap`; 0 for a block not defined, and for one met
    // again inside itself (expand() refuses that).
    std::uint64_t block_size(const std::string &name, std::uint64_t cap, std::unordered_map<std::string, bool> *counting)
    {
        // A remembered size stays good between calls because the cap comes from limits_ and is the
        // same each time.
        if (auto known = block_sizes_.find(name); known != block_sizes_.end()) return known->second;
        auto found = blocks_.find(name);
        if (found == blocks_.end() || (*counting)[name]) return 0;
        (*counting)[name] = true;
        std::uint64_t size = 0;
        for (const block_item &item : found->second.items) {
            // Each item counts 1, a nested insert or a left-out note too, and an insert then adds
            // its copies. That is the way expand() counts: a block with 2 lines and one insert of
            // a 5-item block has size 2 + 1 + 5 = 8.
            size = std::min(cap, size + 1);
            if (item.is == block_item::what::insert)
                size = std::min(cap, size + capped_product(copies(item.insert, cap),
                                                           block_size(item.insert.block, cap, counting), cap));
        }
        (*counting)[name] = false;
        block_sizes_[name] = size;
        return size;
    }

    // Where the insert puts a point of its block, for the copy in `column` and `row`.
    static affine insert_transform(const insert_data &in, const point3 &base, long long column, long long row)
    {
        double c = std::cos(in.rotation * (pi / 180)), s = std::sin(in.rotation * (pi / 180));
        // Quarter turns take exact values, since cos(90 degrees) computed in doubles is a tiny
        // number and not 0, which would tilt lines that should be square. A rotation of 450 gives
        // quarter 1; -90 gives -1, then 3. The remainder by 4 is taken before the cast, so a huge
        // angle stays in range.
        if (std::fmod(in.rotation, 90.0) == 0) {
            long long quarter = static_cast<long long>(std::fmod(in.rotation / 90.0, 4.0));
            if (quarter < 0) quarter += 4;
            const double cs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
            c = cs[quarter][0];
            s = cs[quarter][1];
        }
        // The grid's spacing turns with the insert but is not scaled. Column 2 with a spacing of
        // 10 and a rotation of 90 moves the copy by 20 along y.
        double ox = static_cast<double>(column) * in.column_spacing, oy = static_cast<double>(row) * in.row_spacing;
        point3 at{in.at[0] + c * ox - s * oy, in.at[1] + s * ox + c * oy, in.at[2]};
        affine local;
        const double sx = in.scale[0], sy = in.scale[1], sz = in.scale[2];
        local.m[0][0] = c * sx, local.m[0][1] = -s * sy, local.m[0][2] = 0;
        local.m[1][0] = s * sx, local.m[1][1] = c * sy, local.m[1][2] = 0;
        local.m[2][0] = 0, local.m[2][1] = 0, local.m[2][2] = sz;
        // Sets the shift so that the block's base lands on `at`. With base x 1, scale 2 and `at` x
        // 10, the shift is 10 - 2 = 8, and the base goes to 2 x 1 + 8 = 10.
        for (int r = 0; r < 3; ++r)
            local.m[r][3] = at[r] - (local.m[r][0] * base[0] + local.m[r][1] * base[1] + local.m[r][2] * base[2]);
        return dxf::compose(in.ocs, local);
    }

    // Makes the objects of all copies of one insert, calling itself for nested inserts with the
    // placement so far in `outer`. `open` holds the names of the blocks being expanded, from the
    // outermost in, and a name met twice there means a cycle. Its pointers are to the keys of
    // blocks_, which must not change during the expansion.
    bool expand(const insert_data &insert, const affine &outer, std::vector<const std::string *> *open)
    {
        auto found = blocks_.find(insert.block);
        if (found == blocks_.end()) {
            // Counted once for the insert, however many rows and columns it has, and the drawing
            // is still read.
            ++result_.left_out["INSERT of a block not defined before it"];
            return true;
        }
        for (const std::string *name : *open)
            if (*name == insert.block)
                return fail_line(insert.line, "block " + shown(insert.block) + " is inserted inside itself");
        const block_definition &block = found->second;
        // Leaves before the loops, whose length comes from the file: an insert of an empty block
        // has size 0, so the limit on objects would not stop a vast grid.
        if (block.items.empty()) return true;  // however many copies: nothing
        open->push_back(&found->first);
        for (long long row = 0; row < insert.rows; ++row) {
            for (long long column = 0; column < insert.columns; ++column) {
                affine placed = dxf::compose(outer, insert_transform(insert, block.base, column, row));
                // A scale that differs between x and y turns a circle into an ellipse, and an arc
                // must then be stored as a conic. One test serves all items of this copy.
                bool round = dxf::keeps_circles(placed);
                for (const block_item &item : block.items) {
                    // The same limit read_insert() tests in advance, kept here on the running
                    // count, which that test also builds on for the next insert.
                    if (++expanded_ > limits_.max_objects)
                        return fail_file("the drawing's block inserts make more than " +
                                         std::to_string(limits_.max_objects) + " objects");
                    // Layer "0" inside a block means the layer of the insert: a line on 0 in a
                    // block inserted on WALLS ends up on WALLS, while one on DOORS stays there.
                    const std::string &layer = item.layer == "0" ? insert.layer : item.layer;
                    if (item.is == block_item::what::left_out) {
                        ++result_.left_out[item.left_out];
                    } else if (item.is == block_item::what::insert) {
                        // Changed on a copy, because the definition is shared by all inserts of
                        // the block. Passing the layer down lets it reach through several levels
                        // of blocks on layer 0.
                        insert_data inner = item.insert;
                        if (inner.layer == "0") inner.layer = insert.layer;
                        if (!expand(inner, placed, open)) return false;
                    } else {
                        object_kind kind = item.kind == object_kind::arc && !round ? object_kind::conic : item.kind;
                        std::vector<point3> points = item.points;
                        for (point3 &p : points) p = dxf::apply(placed, p);
                        // Set for each object, since add_object() names type_ in its errors. No
                        // handle is passed, so each copy gets a new tag, and errors point to the
                        // line of the insert.
                        type_ = "block INSERT";
                        if (!add_object(kind, std::move(points), layer, std::nullopt, insert.line)) return false;
                    }
                }
            }
        }
        open->pop_back();
        return true;
    }

    std::string file_;
    dxf_limits limits_;
    std::string *error_;
    dxf_part result_;
    // Starts on an empty text; read() gives it the drawing's text once that is in its final place.
    dxf::group_reader reader_{std::string_view()};
    group cur_;
    bool have_ = false;
    std::string type_;               // the entity being read, for its errors
    std::size_t entity_line_ = 0;    // and where it starts
    std::vector<group> raw_, pairs_;  // the current entity's pairs, all and its own
    block_definition *block_ = nullptr;  // the block being read; nullptr in ENTITIES
    std::unordered_map<std::string, block_definition> blocks_;
    std::uint64_t max_handle_ = 0;
    tag_t max_tag_handle_ = 0;
    // 64 bits wide, as lowest_unused_tag_ is, so that counting past the largest tag shows as a
    // value out of range instead of starting over at 0.
    std::uint64_t next_free_tag_ = 1;
    std::vector<tag_t> tag_handles_;  // the handles that are tags, sorted: what new_tag() must not take
    std::uint64_t lowest_unused_tag_ = 1;
    // Items expanded from block inserts so far in the whole drawing, with nested inserts and
    // left-out notes counted too.
    std::size_t expanded_ = 0;
    std::unordered_map<std::string, std::uint64_t> block_sizes_;  // block_size(), while the blocks stay as they are
};

}  // namespace

std::optional<dxf_part> parse_dxf(const std::string &file, std::string text, double distance_tolerance,
                                  std::string *error, const dxf_limits &limits)
{
    drawing_reader reader(file, distance_tolerance, limits, error);
    // The text is moved into the result first, because the pairs refer to it by view and the
    // offsets recorded in the drawing are offsets into this string.
    reader.result().drawing.text = std::move(text);
    if (!reader.read()) return std::nullopt;
    return reader.take();
}

std::optional<dxf_part> load_dxf(const std::string &file, double distance_tolerance, std::string *error)
{
    // Serves here just as a holder for the file's text, which is then moved on without a copy. The
    // limits are not passed, so the declared default applies.
    json_document doc;
    if (!read_text_file(file, max_dxf_file_bytes, &doc, error)) return std::nullopt;
    return parse_dxf(file, std::move(doc.text), distance_tolerance, error);
}

// Gives a single line for a message, such as "2 HATCH, 5 TEXT", or "nothing" when no kind was left
// out.
std::string left_out_text(const dxf_part &drawing)
{
    std::string text;
    for (const auto &[kind, count] : drawing.left_out) text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
    return text.empty() ? "nothing" : text;
}

bool is_dxf_name(const std::string &file)
{
    // Keeps the subtraction below from wrapping for a name shorter than the extension. The
    // comparison ignores case, so "a.dxf" and "a.Dxf" both pass.
    if (file.size() < 4) return false;
    return upper(std::string_view(file).substr(file.size() - 4)) == ".DXF";
}

}  // namespace hostsim
