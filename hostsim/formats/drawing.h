// drawing.h -- how hostsim draws a part and what each pass of the command did.
//
// Purpose: one set of drawing rules for the --svg picture and for the page that
// --serve shows, so that the two look alike. The part is seen in the plane it
// lies in (from above when it is flat in z), fitted to a fixed width; every
// object carries its tag and kind as data attributes so that the page can find
// it under the pointer. Over the part, each pass: a joined curve bold in its
// pass's colour, its members numbered in joined order with a dot where each
// starts; a failed pass's picks dashed in a colour of its own, with the free
// ends at which the chain broke ringed. The page gets the same drawing as
// arrays (scene_payload) and draws it itself, with what it needs beyond the
// picture: each point's depth when the part is not flat (it turns the part in
// 3D), the bodies and faces of a solid, and the exact pieces of curves (it
// draws them as curves at any zoom).
#ifndef HOSTSIM_DRAWING_H
#define HOSTSIM_DRAWING_H

#include "standin_host.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hostsim {

// The plane the part is drawn in: picture x runs along u, picture y along v.
struct drawing_plane {
    standin::point3 origin{0, 0, 0};
    standin::point3 u{1, 0, 0};
    standin::point3 v{0, 1, 0};
    std::string description;  // e.g. "Top view (XY)", or what was dropped to draw it
    std::string axes = "x y"; // the names of picture x and y in the part: "x y", "x z", "y z" or "u v"
    // Whether every object lies in the plane; when not, the top view drops z,
    // which the page keeps as each point's depth, to turn the part in 3D.
    bool flat = true;
};

// The plane every object lies in, within the part's distance tolerance; the top
// view (saying that z was dropped, and over what range) when there is none.
drawing_plane find_drawing_plane(const standin::part &part);

// Where a failed join's chain broke: the gap the join met there, the ends of
// the member that did not follow, and what the command's ordering met there
// (standin/tolerance_advice.h).
struct chain_break {
    std::size_t member = 0;          // index in the list of the member the join could not continue to
    standin::point3 chain_end{};     // the gap: from this end of the chain ...
    standin::point3 gap_to{};        // ... to this one
    standin::point3 next_start{};    // the ends of the member that did not connect
    standin::point3 next_end{};
    double gap = 0;
    std::string why;                 // what the ordering met; empty when the join was not the command's
    std::string summary;             // ... in a few words, for the label
};

// One call of the join, as the drawing and its legend show it.
struct drawn_pass {
    int number = 0;                     // from 1
    bool joined = false;
    bool undone = false;                // joined, then undone after the run: the curve is gone
    tag_t curve = NULL_TAG;             // the joined curve
    std::vector<tag_t> members;         // in list order: the joined order
    int code = 0;                       // the join's code when it failed
    std::string colour;                 // "#rrggbb"
    std::string label;                  // e.g. "pass 1: curve 17 joined from 8 objects"; a failed pass's says
                                        // why in a few words, and broke->why in full
    std::optional<chain_break> broke;   // for a join that failed because ends did not meet
};

std::vector<drawn_pass> drawn_passes(const standin::host &host);

// The colours the drawing uses for what is not a pass.
extern const char *const object_colour;
extern const char *const failed_colour;

// A point of the picture, in picture units (y down).
struct picture_point {
    double x = 0, y = 0;
};

// One object as drawn: where its points lie in drawing::points.
struct drawn_object {
    tag_t tag = NULL_TAG;
    standin::object_kind kind = standin::object_kind::line;
    std::uint16_t layer = 0;    // in drawing::layers; 0 is no layer
    int pass = 0;               // the joined pass that made it; 0 for none
    int body = 0;               // the solid body an edge bounds; 0 for none
    std::size_t first = 0;      // its first point in drawing::points
    std::size_t count = 0;
    std::size_t first_piece = 0;  // its exact pieces in drawing::pieces, for the page; none for a
    std::size_t piece_count = 0;  // part file's objects and for what is straight lines only
};

// The exact pieces of the objects' geometry in picture units, 3D (x right, y
// down, z the depth towards the viewer of the top view), for the page to draw
// as curves at any zoom, one after the other in three arrays (at 10^6 arcs, a
// vector of numbers for each was a million allocations): piece k is of kind
// kinds[k] (a standin::piece_kind), its numbers numbers[ends[k]] to
// numbers[ends[k + 1]]: for a line, its two ends; for an arc or ellipse, the
// centre, the two axes and the two parameters (as standin::curve_piece); for
// a spline, its degree, the count of control points, the knots, the control
// points and their weights.
struct drawn_pieces {
    std::vector<std::uint8_t> kinds;
    std::vector<std::uint32_t> ends{0};
    std::vector<double> numbers;
    std::size_t size() const { return kinds.size(); }
    bool empty() const { return kinds.empty(); }
};

// What a pass adds over the objects; the page never picks these.
struct pass_marks {
    std::vector<picture_point> starts;   // a dot where each member starts
    std::vector<picture_point> numbers;  // each member's number, 1, 2, 3 ... in joined order
    std::vector<double> sizes;           // each member's larger extent, in picture units
    std::vector<tag_t> dashed;           // a failed pass's members, drawn dashed in its colour
    std::vector<picture_point> gap;      // where its chain broke: the gap's two ends ...
    std::vector<picture_point> rings;    // ... and the free ends, ringed
    // The depths of the starts, numbers, gap and rings, in order, when the part is not flat.
    std::vector<double> depths;
};

// A drawing of the part and its passes: the objects and marks in picture
// units (`width` by `height`), and, when asked for, the same as the body of an
// <svg> element.
struct drawing {
    drawing_plane plane;
    double width = 960;
    double height = 0;          // margins included
    double margin = 0;          // around the part
    double min_u = 0, max_v = 0;  // the part's plane coordinates at the top left, inside the margin
    double scale = 1;           // picture units for one part unit
    std::vector<drawn_object> objects;  // the part's objects that have points, in part order
    std::vector<picture_point> points;
    std::vector<std::string> layers{std::string()};  // the layers' names; the first is none
    // Each point's depth in picture units (towards the viewer of the top view,
    // 0 at the part's middle), when the part is not flat; empty when it is.
    std::vector<double> depths;
    double mid_w = 0;                   // the part's middle along the plane's normal
    drawn_pieces pieces;                // for the page only
    std::vector<standin::part_face> faces;  // the part's faces, for the page only
    std::vector<pass_marks> marks;      // one for each pass, in order
    std::string body;           // the <g> elements, when asked for
    std::vector<drawn_pass> passes;
};

enum class drawn_as { svg, page };
// On `threads` threads (0: one for a part of fewer than 65 536 objects, else
// one a core up to 8); the drawing is the same whatever their number.
drawing draw(const standin::host &host, drawn_as as = drawn_as::svg, unsigned threads = 0);

// How a drawing maps the part's coordinates onto its picture, kept without the
// drawing: the page marks points of the part (a preview's free ends) with it.
struct picture_frame {
    drawing_plane plane;
    double min_u = 0, max_v = 0, scale = 1, mid_w = 0;
    picture_point operator()(const standin::point3 &p) const;
    // Its depth as the page keeps it, when the plane is not flat.
    double depth(const standin::point3 &p) const;
};
picture_frame frame_of(const drawing &d);

// The drawing as the page of hostsim --serve reads it, sent once a drawing:
//   "JCS1", u32 header length, a JSON header (sizes, mapping, layers, kinds,
//   each pass's marks), zeros to a multiple of 8, then the arrays, each padded
//   to a multiple of 8 bytes: u32 tag[n], u32 first[n + 1] (each object's
//   points are first[i] to first[i + 1]), u8 kind[n], u16 layer[n],
//   u16 pass[n], f64 x y[2 * points], all little-endian. Then, as the header
//   says: when "depth", f64 z[points]; when "bodies", u32 body[n]; when
//   "faces" is F > 0, u32 face_body[F], u32 face_loops[F + 1] (each face's
//   loops), u32 loop_edges[loops + 1], u32 edge[...] (objects' indices); when
//   "pieces" is P > 0, u32 object_pieces[n + 1], u8 piece_kind[P], u32
//   piece_numbers[P + 1], f64 numbers[...] (see drawn_pieces).
std::string scene_payload(const drawing &d);

// `text` escaped for SVG and HTML text and attribute values.
std::string markup_escaped(const std::string &text);

}  // namespace hostsim

#endif  // HOSTSIM_DRAWING_H
