// svg_picture.h -- the --svg picture: the part as drawing.h draws it, with a legend.
#ifndef HOSTSIM_SVG_PICTURE_H
#define HOSTSIM_SVG_PICTURE_H

#include "standin_host.h"

#include <string>

namespace hostsim {

// An SVG picture of the part after the run: the plane it is drawn in stated
// above, the drawing (its curves as arcs and cubics, svg_curves.h), and beside
// it a legend of every mark drawn and of the passes. The legend
// lists at most `listed_passes` passes and sums up the rest, so that a run of
// many passes still makes a picture that common viewers open.
constexpr std::size_t listed_passes = 20;
std::string svg_text(const standin::host &host);

}  // namespace hostsim

#endif  // HOSTSIM_SVG_PICTURE_H
