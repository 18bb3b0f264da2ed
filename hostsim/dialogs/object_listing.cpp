/*
 * Prints the objects a dialog can pick as an aligned text table, then the faces of solid bodies,
 * and supplies the shape names and coordinate texts for it. The listing first scans the rows it
 * will show to settle the number of decimals and the columns needed. It then builds every cell as
 * text and only afterwards measures and pads the columns. Names and sizes come from an object's
 * single exact piece where it has one, and otherwise from its kind and whether its end points
 * meet.
 */
#include "dialogs/object_listing.h"

#include "dialogs/console_dialogs.h"
#include "formats/dxf/dxf_codes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <ostream>

namespace hostsim {

namespace {

using standin::object_kind;
using standin::part_object;
using standin::piece_kind;

constexpr double two_pi = 6.283185307179586;
constexpr std::size_t members_named = 8;  // of a joined curve, in its row

double length(const standin::point3 &v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Two points cannot enclose anything, so a closed object needs at least three. A negative
// tolerance counts as 0, which leaves only ends that coincide exactly.
bool closed(const part_object &object, double tolerance)
{
    if (object.points.size() < 3) return false;
    return standin::distance(object.points.front(), object.points.back()) <= std::max(tolerance, 0.0);
}

// The one exact piece of an object read from a drawing, or none; read
// through exact_pieces, since a joined curve's is made when read.
std::optional<standin::curve_piece> lone_piece(const part_object &object)
{
    if (!object.exact || object.pieces.size() != 1) return std::nullopt;
    return standin::exact_pieces(object).get().front();
}

// The sweep may run either way, hence the absolute value. The relative slack of 1e-12 lets a turn
// that lost its last digits to rounding still count as full.
bool full_turn(const standin::curve_piece &piece)
{
    return std::fabs(piece.end_parameter - piece.start_parameter) >= two_pi * (1 - 1e-12);
}

// An ellipse piece whose axes are square and of one length: a circle seen through a transform.
bool round(const standin::curve_piece &piece)
{
    double u = length(piece.axis_u), v = length(piece.axis_v);
    double dot = piece.axis_u[0] * piece.axis_v[0] + piece.axis_u[1] * piece.axis_v[1] + piece.axis_u[2] * piece.axis_v[2];
    return std::fabs(u - v) <= 1e-12 * std::max(u, v) && std::fabs(dot) <= 1e-12 * u * v;
}

std::string plural(std::size_t n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// How coordinates are written throughout one listing. The listing sets both fields before it
// builds any row, so the columns and the details agree.
struct layout {
    int decimals = 3;
    bool z = false;  // some listed point is off the plane z = 0
    std::string point(const standin::point3 &p) const
    {
        std::string text = "(" + coordinate_text(p[0], decimals) + ", " + coordinate_text(p[1], decimals);
        if (z) text += ", " + coordinate_text(p[2], decimals);
        return text + ")";
    }
};

// What a row adds after the coordinates: the exact geometry's size, a joined curve's members.
std::string detail(const part_object &object, const layout &shown)
{
    // A joined curve is described by its members alone, whatever its pieces are. With 10 members
    // the text gives the count 10, the first 8 tags and then " ...".
    if (!object.joined_from.empty()) {
        std::string text = "joined from " + std::to_string(object.joined_from.size()) + ":";
        for (std::size_t i = 0; i < object.joined_from.size() && i < members_named; ++i)
            text += " " + std::to_string(object.joined_from[i]);
        if (object.joined_from.size() > members_named) text += " ...";
        return text;
    }
    const std::optional<standin::curve_piece> piece = lone_piece(object);
    if (!piece) return "";
    switch (piece->kind) {
    // The from and to columns already tell all there is about a line.
    case piece_kind::line: return "";
    case piece_kind::arc: {
        std::string text = "radius " + coordinate_text(length(piece->axis_u), shown.decimals);
        // A full circle starts and ends at the same point, so the end columns do not show where it
        // lies; the centre is added for it. A partial arc gets its radius alone.
        return full_turn(*piece) ? text + ", centre " + shown.point(piece->center) : text;
    }
    case piece_kind::ellipse: {
        if (round(*piece)) {
            std::string text = "radius " + coordinate_text(length(piece->axis_u), shown.decimals);
            return full_turn(*piece) ? text + ", centre " + shown.point(piece->center) : text;
        }
        std::string text = "axes " + coordinate_text(length(piece->axis_u), shown.decimals) + " and " +
                           coordinate_text(length(piece->axis_v), shown.decimals);
        return full_turn(*piece) ? text + ", centre " + shown.point(piece->center) : text;
    }
    case piece_kind::spline:
        return "degree " + std::to_string(piece->degree) + ", " + plural(piece->control.size(), "control point", "control points");
    }
    return "";
}

// Fills with spaces up to the width and never cuts: a text already that wide stays as it is, so
// width 0 means no padding.
void pad(std::string *text, std::size_t width, bool right)
{
    if (text->size() >= width) return;
    if (right) text->insert(0, width - text->size(), ' ');
    else text->append(width - text->size(), ' ');
}

void print_faces(std::ostream &out, const standin::part &part)
{
    if (part.faces.empty()) return;
    out << "  " << plural(part.faces.size(), "face", "faces") << " of solid bodies:\n";
    for (std::size_t i = 0; i < part.faces.size() && i < faces_listed; ++i) {
        const standin::part_face &face = part.faces[i];
        // Summed over the loops, so an edge that stands in two loops of the face counts twice.
        std::size_t edges = 0;
        for (const auto &loop : face.loops) edges += loop.size();
        out << "    face " << face.number << "  body " << face.body << "  " << plural(face.loops.size(), "loop", "loops")
            << ", " << plural(edges, "edge", "edges") << "\n";
    }
    if (part.faces.size() > faces_listed) out << "    ... and " << part.faces.size() - faces_listed << " more\n";
}

}  // namespace

// The fewest decimals whose last place is no coarser than the tolerance, kept within 0 to 12:
// 0.001 gives 3, 0.0005 gives 4, and 25.4 gives 0.
int coordinate_decimals(double distance_tolerance)
{
    // No tolerance to go by (0, or not a number): six decimals, as CAD listings give by default.
    if (!(distance_tolerance > 0) || !std::isfinite(distance_tolerance)) return 6;
    // The small subtraction absorbs rounding in the logarithm. Without it, a power of ten whose
    // logarithm came out a hair above 3 would be given 4 decimals.
    double digits = std::ceil(-std::log10(distance_tolerance) - 1e-9);
    return static_cast<int>(std::clamp(digits, 0.0, 12.0));
}

std::string coordinate_text(double value, int decimals)
{
    // Values of 1e15 and up, infinities and NaN go to number_text. What is left has at most 16
    // digits before the point, so with up to 12 decimals it fits the buffer below.
    if (!std::isfinite(value) || std::fabs(value) >= 1e15) return number_text(value);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string shown = text;
    // -0.0004 at three decimals is 0.000, not -0.000.
    if (shown[0] == '-' && shown.find_first_not_of("-0.") == std::string::npos) shown.erase(0, 1);
    return shown;
}

// Names the shape by its geometry rather than by its kind alone. Joined curves are settled first,
// from their members; for the rest an exact piece, where there is one, outranks the test on the
// end points.
std::string shape_name(const part_object &object, const standin::part &part)
{
    const double tolerance = part.distance_tolerance;
    const bool is_closed = closed(object, tolerance);
    if (!object.joined_from.empty()) {
        // Joined from lines and arcs, it is what a drawing calls a polyline; with anything else, a spline.
        bool lines_and_arcs = std::all_of(object.joined_from.begin(), object.joined_from.end(), [&](tag_t tag) {
            // A member the part no longer finds cannot be shown to be a line or arc, so the whole
            // curve is then called a spline.
            const part_object *member = part.find(tag);
            if (!member) return false;
            // Line segments kept as their points: one is its lone piece, a line.
            if (member->exact && member->lines_only) return member->points.size() == 2;
            // An exact piece decides here, and a circular ellipse passes as an arc. Only a member
            // without a lone piece is judged by its kind.
            if (const std::optional<standin::curve_piece> piece = lone_piece(*member))
                return piece->kind == piece_kind::line || piece->kind == piece_kind::arc ||
                       (piece->kind == piece_kind::ellipse && round(*piece));
            return member->kind == object_kind::line || member->kind == object_kind::arc;
        });
        return std::string(is_closed ? "closed " : "") + (lines_and_arcs ? "polyline" : "spline");
    }
    const std::optional<standin::curve_piece> piece = lone_piece(object);
    switch (object.kind) {
    case object_kind::line: return "line";
    // With an exact piece the sweep decides, not the gap. An arc of radius 1 that is 0.01 degrees
    // short of a full turn has a gap of about 0.00017; at tolerance 0.001 its ends count as
    // meeting, yet it is still named an arc.
    case object_kind::arc: return (piece ? full_turn(*piece) : is_closed) ? "circle" : "arc";
    case object_kind::conic:
        if (piece && piece->kind == piece_kind::ellipse) {
            if (round(*piece)) return full_turn(*piece) ? "circle" : "arc";
            return full_turn(*piece) ? "ellipse" : "elliptical arc";
        }
        return is_closed ? "ellipse" : "conic";
    case object_kind::spline: return is_closed ? "closed spline" : "spline";
    case object_kind::edge: return "edge";
    case object_kind::point: return "point";
    }
    return standin::kind_name(object.kind);
}

// The pointers in objects must not be null and each object needs at least one point, since the
// first and last points are read. handles may be null, and then there is no handle column.
void print_object_listing(std::ostream &out, const std::vector<const part_object *> &objects,
                          const standin::part &part, const entity_handles *handles)
{
    const std::size_t listed = std::min(objects.size(), objects_listed);
    layout shown;
    shown.decimals = coordinate_decimals(part.distance_tolerance);
    // An optional column appears only when a listed row has something to put in it. Objects past
    // the listing's limit do not count, so they cannot bring in a column of dashes.
    bool any_handle = false, any_layer = false, any_body = false;
    for (std::size_t i = 0; i < listed; ++i) {
        const part_object &object = *objects[i];
        any_handle = any_handle || (handles && handles->handle_of(object));
        any_layer = any_layer || !object.layer.empty();
        any_body = any_body || object.body != 0;
        // Compares the texts, not the values: at three decimals a z of 0.0004 prints as 0.000 and
        // does not call for z columns.
        for (const standin::point3 *p : {&object.points.front(), &object.points.back()})
            shown.z = shown.z || coordinate_text((*p)[2], shown.decimals) != coordinate_text(0, shown.decimals);
    }
    if (objects.empty()) {
        out << "  nothing to pick: the part has no object that this dialog picks\n";
        return print_faces(out, part);
    }
    // The rows as text first, then each column as wide as its widest cell.
    std::vector<std::vector<std::string>> rows;
    // Runs parallel to header, one entry a column. Each push to one needs its push to the other,
    // and the rows below must add their cells under the same conditions and in the same order.
    std::vector<bool> right;  // numbers are aligned right
    std::vector<std::string> header = {"tag"};
    right.push_back(true);
    if (any_handle) header.push_back("handle"), right.push_back(false);
    header.push_back("kind"), right.push_back(false);
    if (any_layer) header.push_back("layer"), right.push_back(false);
    if (any_body) header.push_back("body"), right.push_back(true);
    for (const char *end : {"from", "to"}) {
        for (const char *axis : {" x", " y", " z"}) {
            if (axis[1] == 'z' && !shown.z) continue;
            header.push_back(std::string(end) + axis);
            right.push_back(true);
        }
    }
    // The last column holds the details and has no title.
    header.push_back("");
    right.push_back(false);
    rows.push_back(header);
    for (std::size_t i = 0; i < listed; ++i) {
        const part_object &object = *objects[i];
        std::vector<std::string> row = {std::to_string(object.tag)};
        if (any_handle) {
            // any_handle is set only when handles is not null, so no second test is needed here.
            std::optional<std::uint64_t> handle = handles->handle_of(object);
            row.push_back(handle ? dxf::handle_text(*handle) : "-");
        }
        row.push_back(shape_name(object, part));
        if (any_layer) row.push_back(object.layer.empty() ? "-" : object.layer.str());
        if (any_body) row.push_back(object.body ? std::to_string(object.body) : "-");
        for (const standin::point3 *p : {&object.points.front(), &object.points.back()})
            for (int axis = 0; axis < (shown.z ? 3 : 2); ++axis) row.push_back(coordinate_text((*p)[axis], shown.decimals));
        row.push_back(detail(object, shown));
        rows.push_back(std::move(row));
    }
    // The header is the first of the rows, so the titles count towards the widths too. Every row
    // has as many cells as the header.
    std::vector<std::size_t> width(header.size(), 0);
    for (const auto &row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
    for (auto &row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // The last cell is not padded, as nothing follows it.
            pad(&row[c], c + 1 == row.size() ? 0 : width[c], right[c]);
            line += "  " + row[c];
        }
        // Cuts the spaces left at the end of a row whose detail is empty.
        line.erase(line.find_last_not_of(' ') + 1);
        out << line << "\n";
    }
    if (objects.size() > listed) out << "  ... and " << objects.size() - listed << " more\n";
    // Counts every object that can be picked, including those past the limit that got no row.
    std::string note = "  " + plural(objects.size(), "object", "objects") + " to pick; coordinates to " +
                       plural(static_cast<std::size_t>(shown.decimals), "decimal", "decimals") +
                       " (distance tolerance " + number_text(part.distance_tolerance) + ")";
    if (!shown.z && listed > 0) note += ", z 0 throughout";
    if (any_handle) note += "; handles as the drawing writes them";
    out << note << "\n";

    print_faces(out, part);
}

}  // namespace hostsim
