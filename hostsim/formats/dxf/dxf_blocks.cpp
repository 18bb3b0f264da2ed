// The BLOCKS section, and each INSERT expanded through its transform (nested
// ones too), counted first so that a drawing whose inserts would make too
// much is refused before anything is made.
#include "formats/dxf/dxf_reader.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace hostsim::dxf {

// Reads definitions up to ENDSEC, which is left as the current pair. Nothing is placed here: items
// wait in their block's own coordinates until an INSERT outside the blocks reaches expand().
bool drawing_reader::read_blocks(std::size_t line)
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
            // The first group 2 that gives a name is kept. read_insert() puts its block name
            // through the same upper() and trimmed(), so the two spellings meet as one key.
            if (g.code == 2 && name.empty()) name = upper(trimmed(g.value));
            if (g.code == 10 && !parse_real(g, &block.base[0])) return false;
            if (g.code == 20 && !parse_real(g, &block.base[1])) return false;
            if (g.code == 30 && !parse_real(g, &block.base[2])) return false;
        }
        // While block_ is set, what is read belongs to this block: read_insert() then stores its
        // insert as an item instead of expanding it.
        block_ = &block;
        while (!at("ENDBLK")) {
            // The end of the text or of the section before ENDBLK is an error, told at the line
            // where the BLOCK began.
            if (!have_ || at("ENDSEC")) return cut_off("BLOCK " + shown(name), block_line);
            if (cur_.code != 0) {
                if (!advance()) return false;
                continue;
            }
            if (!read_entity()) return false;
        }
        block_ = nullptr;
        if (!collect(&pairs)) return false;  // ENDBLK's own pairs
        // A later block of the same name replaces the earlier one.
        blocks_[name] = std::move(block);
        // A size kept from before may have counted this block as 0 or by its old items, also
        // through blocks that nest it, so all of them are dropped.
        block_sizes_.clear();
    }
    return true;
}

bool drawing_reader::read_insert(const common &c, std::size_t line)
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
        default: if (!point_group(g, 10, &insert.at)) return false; break;
        }
    }
    if (!ocs_of(c, line, &insert.ocs)) return false;
    // A count of zero or less means one copy. copies() relies on this, since a negative count cast
    // to unsigned would become huge.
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
    type_ = "INSERT";
    // Only an insert outside any block is dropped for being in paper space, and its attributes are
    // then not counted.
    if (c.paper_space && !block_) {
        left_out("INSERT in paper space");
        return true;
    }
    for (std::size_t i = 0; i < attributes; ++i) left_out("ATTRIB");
    // Inside a block the insert is only stored. Its block is looked up by name at expansion, so it
    // may be defined further on.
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
    // The cap is one more than the limit, so a capped count still fails the test. With a limit of
    // 1000, 100 copies of 20 items give 1001 instead of 2000, and the drawing is refused.
    // expanded_ carries what earlier inserts made.
    if (expanded_ + capped_product(copies(insert, cap), block_size(insert.block, cap, &counting), cap) >
        limits_.max_objects)
        return fail_file("the drawing's block inserts make more than " + std::to_string(limits_.max_objects) +
                         " objects");
    std::vector<const std::string *> open;
    // Objects from nested inserts also get the handle of this outermost one.
    insert_handle_ = c.handle;
    return expand(insert, affine(), &open);
}

std::uint64_t drawing_reader::capped_product(std::uint64_t a, std::uint64_t b, std::uint64_t cap)
{
    // The zero test also guards the division below, which compares before multiplying so that the
    // product can't overflow: for cap 1001 and b = 20, any a above 50 gives the cap.
    if (a == 0 || b == 0) return 0;
    return a > cap / b ? cap : std::min(cap, a * b);
}

std::uint64_t drawing_reader::copies(const insert_data &insert, std::uint64_t cap)
{
    return capped_product(static_cast<std::uint64_t>(insert.columns), static_cast<std::uint64_t>(insert.rows), cap);
}

// How many items one copy of the block expands to, nested inserts through
// their copies, at most `cap`; 0 for a block not defined, and for one met
// again inside itself (expand() refuses that).
std::uint64_t drawing_reader::block_size(const std::string &name, std::uint64_t cap,
                                         std::unordered_map<std::string, bool> *counting)
{
    if (auto known = block_sizes_.find(name); known != block_sizes_.end()) return known->second;
    auto found = blocks_.find(name);
    // The mark is for blocks being counted on the current path; without it a block inside itself
    // would recurse without end.
    if (found == blocks_.end() || (*counting)[name]) return 0;
    (*counting)[name] = true;
    std::uint64_t size = 0;
    for (const block_item &item : found->second.items) {
        // Each item counts as one, a nested insert too, just as expand() counts them. Three lines
        // and a 2 by 2 insert of a 5-item block make 3 + 1 + 4 * 5 = 24.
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
affine drawing_reader::insert_transform(const insert_data &in, const point3 &base, long long column,
                                        long long row)
{
    double c = std::cos(in.rotation * (pi / 180)), s = std::sin(in.rotation * (pi / 180));
    // Quarter turns take exact values, since cos(pi / 2) in doubles is not quite 0 and would tilt
    // straight lines slightly. A rotation of -90 gives quarter -1, then 3, the same as 270: c = 0,
    // s = -1.
    if (std::fmod(in.rotation, 90.0) == 0) {
        long long quarter = static_cast<long long>(std::fmod(in.rotation / 90.0, 4.0));
        if (quarter < 0) quarter += 4;
        const double cs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        c = cs[quarter][0];
        s = cs[quarter][1];
    }
    // Spacing turns with the insert but is not scaled: at 90 degrees, a column spacing of 10 moves
    // the next column by 10 along y.
    double ox = static_cast<double>(column) * in.column_spacing, oy = static_cast<double>(row) * in.row_spacing;
    point3 at{in.at[0] + c * ox - s * oy, in.at[1] + s * ox + c * oy, in.at[2]};
    affine local;
    const double sx = in.scale[0], sy = in.scale[1], sz = in.scale[2];
    local.m[0][0] = c * sx, local.m[0][1] = -s * sy, local.m[0][2] = 0;
    local.m[1][0] = s * sx, local.m[1][1] = c * sy, local.m[1][2] = 0;
    local.m[2][0] = 0, local.m[2][1] = 0, local.m[2][2] = sz;
    // The last column is chosen so that the block's base point lands on `at`. With base x 2, scale
    // 3, no rotation and `at` x 10, it is 10 - 3 * 2 = 4, and 2 maps to 3 * 2 + 4 = 10.
    for (int r = 0; r < 3; ++r)
        local.m[r][3] = at[r] - (local.m[r][0] * base[0] + local.m[r][1] * base[1] + local.m[r][2] * base[2]);
    return dxf::compose(in.ocs, local);
}

// Places every copy of the block under `outer`, calling itself for nested inserts with the copy's
// combined transform. `open` holds the names of the blocks being expanded, outermost first.
bool drawing_reader::expand(const insert_data &insert, const affine &outer,
                            std::vector<const std::string *> *open)
{
    auto found = blocks_.find(insert.block);
    if (found == blocks_.end()) {
        ++result_.left_out["INSERT of a block not defined before it"];
        return true;
    }
    // Only blocks still open are compared, so the same block used twice side by side is allowed.
    for (const std::string *name : *open)
        if (*name == insert.block)
            return fail_line(insert.line, "block " + shown(insert.block) + " is inserted inside itself");
    const block_definition &block = found->second;
    // An empty block counts as 0 in block_size(), so the limit would not stop a huge grid of it.
    // In any other block each copy adds to expanded_, which bounds the loops.
    if (block.items.empty()) return true;  // however many copies: nothing
    open->push_back(&found->first);
    for (long long row = 0; row < insert.rows; ++row) {
        for (long long column = 0; column < insert.columns; ++column) {
            affine placed = dxf::compose(outer, insert_transform(insert, block.base, column, row));
            bool round = dxf::keeps_circles(placed);
            for (const block_item &item : block.items) {
                if (++expanded_ > limits_.max_objects)
                    return fail_file("the drawing's block inserts make more than " +
                                     std::to_string(limits_.max_objects) + " objects");
                // Items on layer "0" take the insert's layer. Nested inserts do the same below, so
                // the layer passes down through several levels.
                const std::string &layer = item.layer == "0" ? insert.layer : item.layer;
                if (item.is == block_item::what::left_out) {
                    ++result_.left_out[item.left_out];
                } else if (item.is == block_item::what::insert) {
                    // A copy, because the stored item serves the other copies of the block and
                    // must keep its own layer.
                    insert_data inner = item.insert;
                    if (inner.layer == "0") inner.layer = insert.layer;
                    if (!expand(inner, placed, open)) return false;
                } else {
                    // An arc under a transform that does not keep circles is no longer circular,
                    // so it becomes a conic.
                    object_kind kind = item.kind == object_kind::arc && !round ? object_kind::conic : item.kind;
                    std::vector<point3> points = item.points;
                    for (point3 &p : points) p = dxf::apply(placed, p);
                    std::vector<curve_piece> pieces;
                    for (const curve_piece &piece : item.pieces) pieces.push_back(dxf::mapped(piece, placed));
                    type_ = "block INSERT";
                    standin::point_list kept_points(points);
                    // The pieces are built against kept_points, so this must come before
                    // kept_points is moved into add_object().
                    standin::piece_list kept_pieces = standin::piece_list::of(std::move(pieces), kept_points);
                    if (!add_object(kind, std::move(kept_points), std::move(kept_pieces), layer, std::nullopt,
                                    insert_handle_, insert.line))
                        return false;
                }
            }
        }
    }
    // Popped only on success; a failure ends the whole expansion, and the list goes with
    // read_insert().
    open->pop_back();
    return true;
}

}  // namespace hostsim::dxf
