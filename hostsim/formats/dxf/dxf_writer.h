// dxf_writer.h -- the part written back as a DXF drawing.
//
// The drawing that was read is written as it was, pair for pair, with:
//   - each object added since (the joined curves, in the order they were made)
//     as one entity at the end of the ENTITIES section. A curve joined from a
//     drawing's entities is written exactly as its members are (see
//     curve_pieces.h for how the gaps between them are closed):
//       lines and circular arcs in one plane: one LWPOLYLINE (R14 on; a 2D
//         POLYLINE before), a vertex a member and each arc's bulge on its
//         segment, closed (flag 1, no last vertex again) where the chain
//         closes, a plane other than z = constant through its extrusion;
//       a lone full circle: a CIRCLE;
//       anything else (an ellipse arc or a spline among them, or not in one
//         plane): one SPLINE (R13 on; R12 has none, and there it is its points),
//         of degree 3 where it is curved, closed (flag 1) where the chain
//         closes, its conics and rational splines as cubic spans near them
//         or exactly, with weights, as the options say (curve_pieces.h);
//     any other object as a polyline through its points: an LWPOLYLINE where
//     they lie in one plane z = constant and the drawing has LWPOLYLINE, else
//     a POLYLINE, 3D where z varies;
//   - joined curves on a layer of their own (JOINED, or JOINED_2 ... when the
//     drawing has one), added to the layer table with every other new layer;
//   - new handles above every handle in use, and $HANDSEED raised past them.
// A part that did not come from a drawing is written into an empty R12 drawing,
// every object as a new entity (a point as a POINT); an object whose exact
// geometry is known (a model's edges and curves) as exactly as R12 allows: a
// line a LINE, lines and arcs in one plane, any plane, a polyline with bulges,
// a full circle a CIRCLE; an ellipse or a spline (R12 has neither) its points.
#ifndef HOSTSIM_DXF_WRITER_H
#define HOSTSIM_DXF_WRITER_H

#include "formats/dxf/curve_pieces.h"
#include "formats/dxf/dxf_part.h"

#include <cstddef>
#include <functional>
#include <string>

namespace hostsim {

struct dxf_write_options {
    dxf::spline_form splines = dxf::spline_form::cubic;  // the conics and rational splines of a SPLINE
};

// What was written that a reader may draw otherwise than the members.
struct dxf_written {
    std::size_t near_splines = 0;      // SPLINEs with cubic spans near a conic or rational spline
    std::size_t weighted_splines = 0;  // SPLINEs with weights
};

// The layer that joined curves go on in `drawing` written with `part`.
std::string joined_layer_name(const dxf_drawing &drawing, const standin::part &part);

// How the write is split: the text is the same however it is.
struct dxf_write_split {
    // 0: one thread a core, up to 8, for a drawing of a thousand new objects
    // or 8 MB of text on; one for a smaller one. Given, that many, whatever its size.
    std::size_t threads = 0;
    std::size_t text_piece = std::size_t{1} << 20;  // the drawing's own text is copied out in pieces of this many bytes
    std::size_t range_weight = 8192;  // new objects are written in ranges of about this many points
};

// The drawing with the part's new objects, handed to `sink` in pieces, in
// order, as they are made; what it holds of SPLINEs added to `written` when
// given. On several threads, the pieces (the drawing's own text copied out,
// ranges of new objects' entities) are made a few ahead of the one handed on.
void write_dxf(const dxf_drawing &drawing, const standin::part &part,
               const std::function<void(const std::string &)> &sink, const dxf_write_options &options = {},
               dxf_written *written = nullptr, const dxf_write_split &split = {});

// The empty drawing that a part read from elsewhere is written into.
dxf_drawing empty_drawing();

}  // namespace hostsim

#endif  // HOSTSIM_DXF_WRITER_H
