// dxf_part.h -- a DXF drawing read as the open part.
//
// ASCII DXF, R12 to current. The model space's entities become part objects,
// each with its points in world coordinates (see dxf_geometry.h for the rule)
// and its exact geometry, a curve piece (curve_pieces.h; a line's is its two
// points), which a joined curve keeps to be written exactly:
//   LINE                  a line
//   ARC, CIRCLE           an arc (a circle's first point is its last)
//   ELLIPSE               a conic
//   SPLINE                a spline, on the curve
//   LWPOLYLINE, POLYLINE  one object per segment: a line, or an arc where the
//                         vertex has a bulge; a closed one has its closing segment
//   INSERT                the block's entities through the insert's transform,
//                         nested inserts too, each its own object
//   POINT                 a point
// Everything else (text, hatches, dimensions, meshes, paper space) is left out
// and counted by kind. Groups that stand between sections, after an ENDSEC, are
// passed over with a warning; anything else out of place refuses the drawing.
//
// Tags: an entity's handle where it is a usable tag (not 0, fits 32 bits, not
// taken by an earlier entity; for a polyline, its first segment); every other
// object, those from block inserts included, gets the next number above every
// handle in the file (or, when a handle is FFFFFFFF, the lowest number that no
// handle is).
#ifndef HOSTSIM_DXF_PART_H
#define HOSTSIM_DXF_PART_H

#include "formats/dxf/drawing_text.h"
#include "standin_host.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hostsim {

constexpr std::size_t max_dxf_file_bytes = std::size_t{1} << 30;
// The modelling distance tolerance of a drawing, which DXF does not carry.
constexpr double default_dxf_distance_tolerance = 0.001;

// What writing the drawing back needs of the file as it was read: the text
// itself, and the places where the new layer, the new entities and the raised
// handle seed go. Offsets are into `text`; `none` where the file has no such place.
struct dxf_drawing {
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    drawing_text text;                 // the file mapped, or its text in memory (drawing_text.h)
    std::string eol = "\n";            // the line end the file uses
    std::string version;               // $ACADVER, e.g. "AC1009"; empty when not given
    bool has_handles = false;          // whether its entities carry handles
    std::uint64_t next_handle = 1;     // above every handle in the file and its $HANDSEED
    bool handles_used_up = false;      // a handle is FFFFFFFFFFFFFFFF: no new one can go above it
    std::size_t handseed_begin = none;  // the value line of $HANDSEED ...
    std::size_t handseed_end = none;    // ... up to its line end
    std::size_t header_end = none;     // the ENDSEC pair of the HEADER section
    std::size_t layer_count_begin = none;  // the value line of the LAYER table's count ...
    std::size_t layer_count_end = none;    // ... up to its line end
    long long layer_count = 0;
    std::size_t layer_table_end = none;    // the ENDTAB pair of the LAYER table
    std::uint64_t layer_table_handle = 0;  // 0: none given
    std::vector<std::pair<int, std::string>> layer_template;  // the pairs of layer "0"'s record
    std::vector<std::string> layer_names;  // upper case: layer names are not case-sensitive
    std::uint64_t model_space_handle = 0;  // the owner of model-space entities; 0: unknown
    std::size_t entities_end = none;   // the ENDSEC pair of the ENTITIES section
    std::size_t eof_begin = none;      // the EOF pair
    std::size_t object_count = 0;      // part objects read from the drawing
};

// The handle of the entity each object comes from, as the drawing writes it
// (hexadecimal): the object's tag, where that is its handle, else kept here,
// so that a part object carries no more for it.
struct entity_handles {
    bool carried = false;  // whether the drawing's entities carry handles
    // The objects whose tag is not their entity's handle, by tag: a polyline's
    // later segments, a block insert's entities (the INSERT's handle), an entity
    // whose handle was taken or cannot be a tag; 0 where the entity has none.
    std::vector<std::pair<tag_t, std::uint64_t>> others;

    // The handle of the entity `object` comes from; none for a joined curve
    // (not in the drawing until it is written) or a drawing without handles.
    std::optional<std::uint64_t> handle_of(const standin::part_object &object) const;
    // The objects of `part` that come from the entity `handle`, its first first.
    std::vector<tag_t> tags_of(std::uint64_t handle, const standin::part &part) const;
};

struct dxf_part {
    standin::part part;
    dxf_drawing drawing;
    entity_handles handles;
    std::size_t entities = 0;                   // model-space entities in the file
    std::map<std::string, std::size_t> left_out;  // kind -> how many
    std::vector<std::string> warnings;            // "FILE:LINE: warning: what", for the run to say
};

// Bounds that keep a hostile drawing (blocks inserting blocks inserting blocks)
// from exhausting memory.
struct dxf_limits {
    std::size_t max_objects = 10000000;
    // How a large ENTITIES section is read: on this many threads (0: one a
    // core), in chunks of about this many bytes, once it is at least
    // `chunked_section` bytes; a drawing of that size has its handles found
    // on as many threads, in stretches of at least a chunk. What is read is
    // the same either way.
    std::size_t threads = 0;
    std::size_t chunk_bytes = std::size_t{1} << 20;
    std::size_t chunked_section = std::size_t{4} << 20;
};

// Reads the drawing in `file`; nullopt with `error` set ("FILE:LINE: what") when
// it cannot be read as an ASCII DXF drawing. A regular file's text is its
// mapping (drawing_text.h), its pages let go as they are read.
std::optional<dxf_part> load_dxf(const std::string &file, double distance_tolerance, std::string *error,
                                 const dxf_limits &limits = {});

// The same for the text of a drawing, read from `file`.
std::optional<dxf_part> parse_dxf(const std::string &file, std::string text, double distance_tolerance,
                                  std::string *error, const dxf_limits &limits = {});
std::optional<dxf_part> parse_dxf(const std::string &file, drawing_text text, double distance_tolerance,
                                  std::string *error, const dxf_limits &limits = {});

// "3 TEXT, 1 HATCH" for what was left out; "nothing" when nothing was.
std::string left_out_text(const dxf_part &drawing);

// Whether `file` names a DXF drawing: its extension is .dxf, in any case.
bool is_dxf_name(const std::string &file);

}  // namespace hostsim

#endif  // HOSTSIM_DXF_PART_H
