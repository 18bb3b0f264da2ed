// svg_picture.h -- the part seen from above, with what each pass joined.
#ifndef HOSTSIM_SVG_PICTURE_H
#define HOSTSIM_SVG_PICTURE_H

#include "standin_host.h"

#include <string>

namespace hostsim {

// An SVG picture of the part after the run: every object thin and grey; for
// each join, its members numbered in list order with their starts marked, and
// the joined curve bold in a colour of its own; a legend. x runs right, y up.
std::string svg_text(const standin::host &host);

}  // namespace hostsim

#endif  // HOSTSIM_SVG_PICTURE_H
