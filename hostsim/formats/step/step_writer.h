// step_writer.h -- the part written as a STEP model, through Open CASCADE.
//
// A part read from a STEP model is written as that model, as OCCT reads it
// (its shapes, names, colours, layers and assembly structure, through an XCAF
// document), plus each joined curve as a wire of its exact pieces, a product
// of its own named for its pass ("pass 1: curve 17"). The model's own shapes
// are written as OCCT writes what it read: the same solids, faces and edges,
// in millimetres. A part from any other file is written as its curves alone.
//
// A wire is an edge a piece, each on the piece's own curve: a line, a circle
// or an ellipse, a B-spline (rational or not); consecutive edges share their
// vertex, and a chain that closes is a closed wire. STEP writes a wire that
// bounds no face as a curve set (a geometrically bounded wireframe), each edge
// a trimmed curve, and the ends of consecutive ones are one point.
//
// A joined curve's pieces meet within the joining tolerance, not exactly; the
// gaps are closed where the member before ends, as a drawing's writer does it
// (curve_pieces.h), so that a point of the curve moves by at most the gap:
//   - a line moves its start;
//   - a circle or ellipse arc is moved by the similarity that keeps its far
//     end, so that it stays a circle or ellipse; one that sweeps more than
//     half a turn, or moves at both ends (the last of a closed chain), is cut
//     at its middle first, which stays where it is;
//   - a B-spline, clamped, takes the point as its first control point.
// Gaps below half of OCCT's confusion distance (1e-7) are left to its vertex
// tolerance. Pieces shorter than that distance are dropped.
#ifndef HOSTSIM_STEP_WRITER_H
#define HOSTSIM_STEP_WRITER_H

#include "standin_host.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hostsim {

// Whether `file` names a STEP model: a .step or .stp extension, in any case
// (step_part.cpp, in every build).
bool is_step_name(const std::string &file);

// Whether this machine's name resolves to an address. OCCT's AP203 writer
// signs the model with it, and crashes where there is none (a container or
// chroot whose name is in no hosts file): such a model is written as AP214.
bool machine_name_resolves();

// A curve written as a wire: its name, and its exact pieces from start to end.
// A wire is a product of its own, named `name`; wires of one `group` are one
// product together, named for the group (their own names are not written):
// a product a curve costs about 1.5 kB and far more time than the curve.
struct step_wire {
    std::string name;
    std::vector<standin::curve_piece> pieces;
    std::string group = {};
};

// A STEP model as OCCT read it, kept to be written back.
class step_model {
public:
    // Reads `file`; nullptr with `error` set when OCCT cannot.
    static std::unique_ptr<step_model> read(const std::string &file, std::string *error);
    ~step_model();
    step_model(const step_model &) = delete;
    step_model &operator=(const step_model &) = delete;

    struct document;  // the XCAF document

private:
    explicit step_model(std::unique_ptr<document> doc);
    std::unique_ptr<document> doc_;
    friend bool write_step(const step_model *, const std::vector<step_wire> &, double,
                           const std::function<void(const std::string &)> &, std::vector<std::string> *,
                           std::string *);
};

// Writes `model` (none: nullptr) with `wires` added, as the text of a STEP
// file handed to `sink` in pieces. A chain closes when its end is within
// `tolerance` of its start. A wire that cannot be made (no piece longer than
// OCCT's confusion distance, a spline OCCT refuses) is left out, and named
// with the reason in `left_out`; the others are written. False with `error`
// set when nothing can be written (OCCT's writer failed, or there is nothing
// to write); `sink` has then been given nothing.
bool write_step(const step_model *model, const std::vector<step_wire> &wires, double tolerance,
                const std::function<void(const std::string &)> &sink, std::vector<std::string> *left_out,
                std::string *error);

// The wires that --out writes for the part: each joined curve of `joined`, in
// order, named "pass N: curve TAG", each its own product; and when
// `every_curve` (a part not read from a STEP model, whose curves are nowhere
// else), each other curve and edge, named by its type and tag ("arc 12"), all
// in one group, "curves". An object without exact geometry is a wire of lines
// through its points. Points are not written.
std::vector<step_wire> part_wires(const standin::part &part, const std::vector<standin::joined_curve> &joined,
                                  bool every_curve);

}  // namespace hostsim

#endif  // HOSTSIM_STEP_WRITER_H
