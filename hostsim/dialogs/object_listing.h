// object_listing.h -- the objects a selection dialog offers, listed at the terminal as a CAD lists them.
//
//      tag  handle  kind    layer     from x   from y     to x     to y
//       52  34      line    PROFILE    3.000    6.000    3.000   50.000
//       64  40      circle  FLAT     137.000   20.000  137.000   20.000  radius 3.000, centre (134.000, 20.000)
//
// Coordinates have as many decimals as the distance tolerance tells apart;
// each object's kind is its shape (an arc closed on itself is a circle); the
// handle is the drawing's, as the drawing writes it; z, the layer, the handle
// and the body are shown where some object listed has one.
#ifndef HOSTSIM_OBJECT_LISTING_H
#define HOSTSIM_OBJECT_LISTING_H

#include "formats/dxf/dxf_part.h"
#include "standin_host.h"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace hostsim {

constexpr std::size_t objects_listed = 40;  // a longer list is summed up after these
constexpr std::size_t faces_listed = 10;

// The decimals that coordinates are shown with for a distance tolerance: those it tells apart.
int coordinate_decimals(double distance_tolerance);

// `value` with `decimals` decimals (never "-0.000"); the shortest text for one too large for them.
std::string coordinate_text(double value, int decimals);

// The object's kind by its shape: "line", "arc", "circle", "ellipse", "elliptical arc",
// "spline", "closed spline", "polyline" (joined from lines and arcs), "edge", "point"...
std::string shape_name(const standin::part_object &object, const standin::part &part);

// Lists the first objects_listed of `objects` (what the dialog offers, in part
// order), says how many more there are, and the part's faces if it has any.
// `handles`: the drawing's, or nullptr for a part file.
void print_object_listing(std::ostream &out, const std::vector<const standin::part_object *> &objects,
                          const standin::part &part, const entity_handles *handles);

}  // namespace hostsim

#endif  // HOSTSIM_OBJECT_LISTING_H
