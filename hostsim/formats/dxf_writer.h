// dxf_writer.h -- the part written back as a DXF drawing.
//
// The drawing that was read is written as it was, pair for pair, with:
//   - each object added since (the joined curves, in the order they were made)
//     as a polyline entity at the end of the ENTITIES section: an LWPOLYLINE
//     where its points lie in one plane z = constant and the drawing's version
//     has LWPOLYLINE (R14 on), else a POLYLINE, 3D where z varies;
//   - joined curves on a layer of their own (JOINED, or JOINED_2 ... when the
//     drawing has one), added to the layer table with every other new layer;
//   - new handles above every handle in use, and $HANDSEED raised past them.
// A part that did not come from a drawing is written into an empty R12 drawing,
// every object as a new entity (a point as a POINT).
#ifndef HOSTSIM_DXF_WRITER_H
#define HOSTSIM_DXF_WRITER_H

#include "formats/dxf_part.h"

#include <functional>
#include <string>

namespace hostsim {

// The layer that joined curves go on in `drawing` written with `part`.
std::string joined_layer_name(const dxf_drawing &drawing, const standin::part &part);

// The drawing with the part's new objects, handed to `sink` in pieces.
void write_dxf(const dxf_drawing &drawing, const standin::part &part,
               const std::function<void(const std::string &)> &sink);

// The empty drawing that a part read from elsewhere is written into.
dxf_drawing empty_drawing();

}  // namespace hostsim

#endif  // HOSTSIM_DXF_WRITER_H
