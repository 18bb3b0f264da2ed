// dxf_reader.h -- what the DXF reader's own files share and no caller sees.
//
// One reader walks the drawing's pairs once, in order; its work is split by
// concern, a file each:
//   dxf_reader.cpp    pairs taken one by one, values checked, errors with their line
//   dxf_sections.cpp  the drawing's sections in turn, the HEADER's variables
//   dxf_tables.cpp    the TABLES section: the layers and model space's record
//   dxf_entities.cpp  each entity as the part objects it makes
//   dxf_blocks.cpp    the BLOCKS section, and INSERTs expanded through their transform
//   dxf_tags.cpp      the objects into the part, with handles for tags where usable,
//                     and the handles found first (a large drawing's on every core)
//   dxf_chunks.cpp    a large ENTITIES section read in chunks, and put into the part, on every core
//   dxf_part.cpp      the entry points of dxf_part.h
#ifndef HOSTSIM_DXF_READER_H
#define HOSTSIM_DXF_READER_H

#include "formats/dxf/curve_pieces.h"
#include "formats/dxf/dxf_codes.h"
#include "formats/dxf/dxf_geometry.h"
#include "formats/dxf/dxf_part.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hostsim::dxf {

using standin::object_kind;

constexpr double pi = 3.14159265358979323846;

std::string upper(std::string_view text);
// A value quoted for a message: at most 40 characters, control characters as '?'.
std::string shown(std::string_view value);
std::string a_or_an(const std::string &word);

// An INSERT as read: which block, and where and how it places it.
struct insert_data {
    std::string block;  // upper case
    std::string layer;
    point3 at{0, 0, 0};
    point3 scale{1, 1, 1};
    double rotation = 0;  // degrees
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
    std::vector<curve_piece> pieces;  // its exact geometry; none for a line or a point
    std::string layer;
    insert_data insert;
    std::string left_out;
};

struct block_definition {
    point3 base{0, 0, 0};
    std::vector<block_item> items;
};

// An object an entity made, read in a chunk of its own, waiting to go into the part in file order.
struct pending_object {
    object_kind kind = object_kind::line;
    standin::point_list points;  // as the part keeps them: a line's in place
    standin::piece_list pieces;  // as the part keeps them: a lone arc as its numbers
    standin::layer_name layer;   // shared by a chunk's objects on one layer
    std::optional<std::uint64_t> handle;
    std::optional<std::uint64_t> entity;  // the handle of the entity it comes from, for the listing
    std::size_t line = 0;
    std::string type;  // the entity's, for its errors
    bool finite = true;  // whether its points are finite: else its error when it goes into the part
    tag_t tag = NULL_TAG;  // claimed for it in file order
};

// A chunk's objects, a list of megabytes: mapped on its own (standin::allocate_table),
// so that freed it leaves no room in the reading thread's heap for what the part keeps.
using pending_list = std::vector<pending_object, standin::table_allocator<pending_object>>;

struct chunk_result;

class drawing_reader {
public:
    drawing_reader(const std::string &file, double tolerance, const dxf_limits &limits, std::string *error)
        : file_(file), limits_(limits), error_(error)
    {
        result_.part.distance_tolerance = tolerance;
    }

    ~drawing_reader() { handles_known(); }
    drawing_reader(const drawing_reader &) = delete;
    drawing_reader &operator=(const drawing_reader &) = delete;

    // Reads result_.drawing.text, which must not move while it is read.
    bool read();

    dxf_part take() { return std::move(result_); }
    dxf_part &result() { return result_; }

private:
    // What every entity may carry.
    struct common {
        std::string layer = "0";
        std::optional<std::uint64_t> handle;
        bool paper_space = false;
        point3 extrusion{0, 0, 1};
    };

    struct vertex {
        point3 at{0, 0, 0};
        double bulge = 0;
    };

    // The type a group code's value has: a real, a whole number, or text.
    enum class value_type { real, integer, text };
    static value_type type_of(int code);

    // ---- Errors and pairs (dxf_reader.cpp) ----
    bool fail_file(const std::string &what);
    bool fail_line(std::size_t line, const std::string &what);
    bool fail_at(const group &g, const std::string &what) { return fail_line(g.line, what); }
    bool not_a_number(const group &g);
    bool real(const group &g, double *out);
    bool integer(const group &g, long long *out);
    bool parse_real(const group &g, double *out);
    bool parse_integer(const group &g, long long *out);
    bool advance();
    bool at(std::string_view word) const { return have_ && cur_.code == 0 && trimmed(cur_.value) == word; }
    bool collect(std::vector<group> *pairs);
    bool cut_off(const std::string &what, std::size_t line);
    bool own_pairs(const std::vector<group> &pairs, std::vector<group> *own);

    // ---- Sections (dxf_sections.cpp) ----
    bool skip_section(const std::string &name, std::size_t line);
    bool read_header(std::size_t line);
    bool read_entities(std::size_t line);
    // The entities from cur_ to the section's end (which starts on `line`),
    // or to `stop` (an entity's start); false on an error.
    bool read_entities_to(std::size_t line, std::size_t stop);

    // ---- Chunks (dxf_chunks.cpp) ----
    // The rest of the ENTITIES section in chunks on the machine's cores, with
    // what the reader in order would make of it: the same objects, tags and
    // errors. False when it is not worth it (a small section), with nothing read.
    bool read_entities_in_chunks(std::size_t line, bool *read);
    // One chunk, from `begin` (on line `line`) up to `end`, by a reader of its own.
    void read_chunk(std::size_t begin, std::size_t line, std::size_t end, chunk_result *out);
    // Puts the objects of a chunk whose tags are claimed into their slots of the part; on any thread.
    void place_chunk(chunk_result *r);
    // Puts the pairs' reader at `pos`, the code line `line`, and reads the pair there.
    bool seek(std::size_t pos, std::size_t line);

    // ---- Tables (dxf_tables.cpp) ----
    bool read_tables(std::size_t line);

    // ---- Entities (dxf_entities.cpp) ----
    bool read_entity();
    bool read_common(const std::vector<group> &pairs, common *c);
    bool ocs_of(const common &c, std::size_t line, affine *ocs);
    bool point_group(const group &g, int base, point3 *p);
    void left_out(const std::string &kind);
    bool add_shape(object_kind kind, std::vector<point3> points, std::vector<curve_piece> pieces, const common &c,
                   bool first_of_entity);
    static std::vector<point3> mapped(std::vector<point3> points, const affine &a);
    bool read_line(const common &c);
    bool read_point(const common &c);
    bool read_arc(const common &c, std::size_t line);
    bool read_ellipse(const common &c);
    bool read_spline(const common &c, std::size_t line);
    bool add_segments(const std::vector<vertex> &vertices, bool closed, const common &c, const affine &ocs);
    bool read_lwpolyline(const common &c, std::size_t line);
    bool read_polyline(const common &c, std::size_t line);

    // ---- Blocks and inserts (dxf_blocks.cpp) ----
    bool read_blocks(std::size_t line);
    bool read_insert(const common &c, std::size_t line);
    static std::uint64_t capped_product(std::uint64_t a, std::uint64_t b, std::uint64_t cap);
    static std::uint64_t copies(const insert_data &insert, std::uint64_t cap);
    std::uint64_t block_size(const std::string &name, std::uint64_t cap,
                             std::unordered_map<std::string, bool> *counting);
    static affine insert_transform(const insert_data &in, const point3 &base, long long column, long long row);
    bool expand(const insert_data &insert, const affine &outer, std::vector<const std::string *> *open);

    // ---- Tags (dxf_tags.cpp) ----
    void find_handles();
    // Waits for find_handles() when it runs beside the sections' reading (a
    // large drawing's): the first object into the part needs what it found,
    // and the part's room made and touched.
    void handles_known()
    {
        if (handle_scan_.joinable()) handle_scan_.join();
    }
    // Waits for what find_handles() found, the chunks' starts among it, and
    // the part's room made, not for its memory, touched while the chunks are
    // read (room_.wait() waits for that).
    void handles_found()
    {
        std::unique_lock<std::mutex> lock(scan_mutex_);
        scan_done_.wait(lock, [this] { return scanned_; });
    }
    bool new_tag(tag_t *tag);
    // The tag of an object: its entity's handle where usable, else a new one;
    // false when none is left.
    bool tag_for(std::optional<std::uint64_t> handle, std::optional<std::uint64_t> entity, tag_t *tag);
    // What add_object() does of a chunk's object but store it: its checks, in
    // file order, and its tag claimed for the part's slot `index`.
    bool claim_object(pending_object *o, std::size_t index);
    // `handle`: the tag it takes where usable; `entity`: the handle of the entity it comes from, for
    // the listing (a polyline's for each of its segments, the model-space INSERT's for a block's).
    bool add_object(object_kind kind, standin::point_list points, standin::piece_list pieces,
                    std::string_view layer, std::optional<std::uint64_t> handle,
                    std::optional<std::uint64_t> entity, std::size_t line);

    std::string file_;
    dxf_limits limits_;
    std::string *error_;
    dxf_part result_;
    group_reader reader_{std::string_view()};
    group cur_;
    bool have_ = false;
    std::string type_;               // the entity being read, for its errors
    std::size_t entity_line_ = 0;    // and where it starts
    std::vector<group> raw_, pairs_;  // the current entity's pairs, all and its own
    block_definition *block_ = nullptr;  // the block being read; nullptr in ENTITIES
    std::unordered_map<std::string, block_definition> blocks_;
    std::uint64_t max_handle_ = 0;
    tag_t max_tag_handle_ = 0;
    std::uint64_t next_free_tag_ = 1;
    std::vector<tag_t> tag_handles_;  // the handles that are tags: what new_tag() must not take
    bool tag_handles_sorted_ = false;
    // Found by find_handles(): where a chunk of the ENTITIES section may start
    // (an entity's "0 TYPE" pair, about every limits_.chunk_bytes; offset and
    // line), and the offsets of the ENDSEC pairs, up to any malformed pair.
    std::vector<std::pair<std::size_t, std::size_t>> chunk_starts_;
    std::vector<std::size_t> section_ends_;
    std::uint64_t lowest_unused_tag_ = 1;
    std::size_t expanded_ = 0;
    std::optional<std::uint64_t> insert_handle_;  // of the model-space INSERT being expanded
    std::unordered_map<std::string, std::uint64_t> block_sizes_;  // block_size(), while the blocks stay as they are
    // A chunk's reader: its objects go here, not into the part, and it stops
    // before an INSERT (which reads the blocks), leaving it to the reader in order.
    pending_list *pending_ = nullptr;
    bool deferred_ = false;
    // The layer of the object added last, which the next one on it shares.
    standin::layer_name last_layer_;
    std::thread handle_scan_;  // find_handles(), on a thread of its own for a large drawing
    std::mutex scan_mutex_;
    std::condition_variable scan_done_;
    bool scanned_ = false;     // what handles_found() waits for
    standin::room_ahead room_;  // the part's, touched by find_handles() once it has found the handles
};

}  // namespace hostsim::dxf

#endif  // HOSTSIM_DXF_READER_H
