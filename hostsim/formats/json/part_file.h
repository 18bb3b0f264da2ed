// part_file.h -- the part file: what hostsim reads as the open part and writes back.
//
//   {"distance_tolerance": 0.001,
//    "objects": [{"tag": 1, "type": "line", "points": [[0,0,0],[10,0,0]]},
//                {"tag": 9, "type": "spline", "points": [...], "joined_from": [1, 2]},
//                {"tag": 4, "type": "arc", "points": [...], "layer": "OUTLINE"},
//                {"tag": 5, "type": "edge", "points": [...], "body": 1}],
//    "faces": [{"body": 1, "loops": [[5, 6, 7, 8], [12, 13]]}]}
//
// "faces", optional, are the faces of the part's solid bodies, numbered from 1
// in their order: each its body and its loops of edges' tags, the outer loop
// first. An edge's "body", optional, is the body it bounds.
// A drawing's objects are written with their exact geometry beside their
// points, "pieces": [{"type": "arc", "start", "end", "center", "axis_u",
// "axis_v", "parameters": [t0, t1]}], a line's ends, a spline's "degree",
// "knots", "control" and "weights" (when rational). It is not read back: a
// part file's objects are their points.
#ifndef HOSTSIM_PART_FILE_H
#define HOSTSIM_PART_FILE_H

#include "standin_host.h"

#include <functional>
#include <optional>
#include <string>

namespace hostsim {

// Limits that keep a hostile file from exhausting memory.
constexpr std::size_t max_part_file_bytes = std::size_t{1} << 30;
constexpr std::size_t max_points_per_object = 1000000;

// Reads the part in `file`; nullopt with `error` set when it is not a valid part.
// `objects_read`, when given, is told the count of objects read so far, as it grows.
std::optional<standin::part> load_part(const std::string &file, std::string *error,
                                       const std::function<void(std::size_t)> &objects_read = nullptr);

// The same for the text of a part file, read from `file`.
std::optional<standin::part> parse_part(const std::string &file, std::string text, std::string *error);

// The part as the text of a part file, handed to `sink` in pieces of about 64 KiB.
void write_part(const standin::part &part, const std::function<void(const std::string &)> &sink);
// The same text whole.
std::string part_text(const standin::part &part);

}  // namespace hostsim

#endif  // HOSTSIM_PART_FILE_H
