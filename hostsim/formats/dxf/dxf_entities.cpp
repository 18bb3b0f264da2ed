// Each entity as the part objects it makes: lines, points, arcs and circles,
// ellipses, splines and polylines, in world coordinates; whatever else, counted
// as left out.
#include "formats/dxf/dxf_reader.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace hostsim::dxf {

// Fills `c` from the pairs that any entity may carry. A code that is absent leaves the member at
// its default, and of a repeated code the last one counts. False means a value did not parse.
bool drawing_reader::read_common(const std::vector<group> &pairs, common *c)
{
    for (const group &g : pairs) {
        switch (g.code) {
        case 5: {
            std::uint64_t handle = 0;
            if (!dxf::parse_handle(g.value, &handle))
                return fail_at(g, "the handle of " + a_or_an(type_) + ", " + shown(g.value) +
                                      ", is not hexadecimal");
            c->handle = handle;
            break;
        }
        case 8: c->layer = std::string(trimmed(g.value)); break;
        case 67: {
            long long space = 0;
            if (!integer(g, &space)) return false;
            // Exactly 1 means paper space; any other integer, such as 0 or 2, does not.
            c->paper_space = space == 1;
            break;
        }
        // The three components arrive as separate pairs, so one that is missing keeps its default
        // while the others change.
        case 210: if (!real(g, &c->extrusion[0])) return false; break;
        case 220: if (!real(g, &c->extrusion[1])) return false; break;
        case 230: if (!real(g, &c->extrusion[2])) return false; break;
        default: break;
        }
    }
    return true;
}

bool drawing_reader::ocs_of(const common &c, std::size_t line, affine *ocs)
{
    // A normal straight up z, of whatever length, gives the identity, which `mapped` then skips. A
    // zero or non-finite length is refused, and the entity fails with it.
    if (!dxf::object_to_world(c.extrusion, ocs))
        return fail_line(line, "the extrusion direction of " + a_or_an(type_) + " has no length");
    return true;
}

// A point from groups base, base+10, base+20 (e.g. 10, 20, 30).
bool drawing_reader::point_group(const group &g, int base, point3 *p)
{
    // Codes that do not belong to the point return true and change nothing, so a caller can pass
    // each pair through and take false to mean a bad number. With base 10, code 20 sets p[1].
    if (g.code == base) return real(g, &(*p)[0]);
    if (g.code == base + 10) return real(g, &(*p)[1]);
    if (g.code == base + 20) return real(g, &(*p)[2]);
    return true;
}

// Inside a block nothing is counted yet: the omission becomes an item of the block, in order among
// its shapes. Outside a block it adds one to the tally for `kind`.
void drawing_reader::left_out(const std::string &kind)
{
    if (block_) {
        block_item item;
        item.is = block_item::what::left_out;
        item.left_out = kind;
        block_->items.push_back(std::move(item));
    } else {
        ++result_.left_out[kind];
    }
}

// One object of an entity, in its block or into the part.
bool drawing_reader::add_shape(object_kind kind, std::vector<point3> points, std::vector<curve_piece> pieces,
                               const common &c, bool first_of_entity)
{
    // A block's item keeps its points as handed in, and takes neither the entity's handle nor its
    // line.
    if (block_) {
        block_item item;
        item.kind = kind;
        item.points = std::move(points);
        item.pieces = std::move(pieces);
        item.layer = c.layer;
        block_->items.push_back(std::move(item));
        return true;
    }
    // An entity may make several objects, but its handle goes to the first alone. Of a polyline's
    // three segments, the second and third get nullopt here; `c.handle` is still passed beside it
    // for all three.
    std::optional<std::uint64_t> handle = first_of_entity ? c.handle : std::nullopt;
    // The points as the part keeps them, and the pieces with them: a lone arc's ends are its points'.
    standin::point_list kept_points(points);
    standin::piece_list kept_pieces = standin::piece_list::of(std::move(pieces), kept_points);
    if (pending_) {
        if (last_layer_ != c.layer) last_layer_ = c.layer;
        pending_->push_back({kind, std::move(kept_points), std::move(kept_pieces), last_layer_, handle, c.handle,
                             entity_line_, type_});
        // Looked at in the stored object, because `kept_points` has been moved from by now. A
        // single NaN or infinite coordinate makes the whole object count as not finite.
        const standin::point_list &kept = pending_->back().points;
        pending_->back().finite = std::all_of(kept.begin(), kept.end(), [](const point3 &p) {
            return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
        });
        return true;
    }
    return add_object(kind, std::move(kept_points), std::move(kept_pieces), c.layer, handle, c.handle, entity_line_);
}

// The identity returns the points untouched, bit for bit. Multiplying it out would not be the same
// for every input: 0 times an infinite coordinate gives NaN.
std::vector<point3> drawing_reader::mapped(std::vector<point3> points, const affine &a)
{
    if (dxf::is_identity(a)) return points;
    for (point3 &p : points) p = dxf::apply(a, p);
    return points;
}

// Reads the entity at cur_ ("0 TYPE") and whatever belongs to it (vertices, attributes).
bool drawing_reader::read_entity()
{
    // Set before anything can fail, since the error messages and the left-out kinds are worded
    // with `type_`.
    type_ = upper(trimmed(cur_.value));
    std::size_t line = cur_.line;
    // Tested before the pairs are collected or the entity is counted, so nothing of the insert has
    // been taken when this returns. The false goes with `deferred_`, not with an error message.
    if (pending_ && type_ == "INSERT") {
        deferred_ = true;  // for the reader in order: an insert reads the blocks, and counts what it expands
        return false;
    }
    entity_line_ = line;
    if (!collect(&raw_)) return false;
    if (!own_pairs(raw_, &pairs_)) return false;
    common c;
    if (!read_common(pairs_, &c)) return false;
    // Counted before the type is looked at, so entities that end up left out are included; those
    // inside a block are not.
    if (!block_) ++result_.entities;
    // POLYLINE goes ahead of the paper-space test because its vertices and SEQEND follow as
    // entities of their own and must be read past in any case. `read_polyline` makes that test
    // itself once they are consumed.
    if (type_ == "POLYLINE") return read_polyline(c, line);
    if (type_ == "INSERT") return read_insert(c, line);
    if (type_ == "ATTDEF" && block_) return true;  // a template for attributes, not drawn
    if (c.paper_space && !block_) {
        left_out(type_ + " in paper space");
        return true;
    }
    if (type_ == "LINE") return read_line(c);
    if (type_ == "POINT") return read_point(c);
    if (type_ == "ARC" || type_ == "CIRCLE") return read_arc(c, line);
    if (type_ == "ELLIPSE") return read_ellipse(c);
    if (type_ == "SPLINE") return read_spline(c, line);
    if (type_ == "LWPOLYLINE") return read_lwpolyline(c, line);
    left_out(type_);
    return true;
}

// The end points are world coordinates already, so the extrusion direction is not applied. A
// coordinate that is not given stays 0.
bool drawing_reader::read_line(const common &c)
{
    point3 a{0, 0, 0}, b{0, 0, 0};
    for (const group &g : pairs_)
        if (!point_group(g, 10, &a) || !point_group(g, 11, &b)) return false;
    return add_shape(object_kind::line, {a, b}, {}, c, true);  // a line is its two points
}

bool drawing_reader::read_point(const common &c)
{
    point3 a{0, 0, 0};
    for (const group &g : pairs_)
        if (!point_group(g, 10, &a)) return false;
    return add_shape(object_kind::point, {a}, {}, c, true);
}

bool drawing_reader::read_arc(const common &c, std::size_t line)
{
    point3 center{0, 0, 0};
    // These defaults are a full turn, which a CIRCLE keeps because codes 50 and 51 are read for an
    // ARC alone.
    double radius = 0, start = 0, end = 360;
    for (const group &g : pairs_) {
        if (!point_group(g, 10, &center)) return false;
        if (g.code == 40 && !real(g, &radius)) return false;
        if (type_ == "ARC" && g.code == 50 && !real(g, &start)) return false;
        if (type_ == "ARC" && g.code == 51 && !real(g, &end)) return false;
    }
    // Written as a negation so that NaN is caught too. Such an entity is left out and reading goes
    // on, whatever its extrusion direction holds.
    if (!(radius > 0)) {
        left_out(type_ + " of radius 0 or less");
        return true;
    }
    // From 350 to 10 the difference is -340, which `sweep_of` turns into 20. Equal angles give the
    // full 360.
    double sweep = type_ == "ARC" ? dxf::sweep_of(start, end, 360) : 360;  // arcs run counter-clockwise
    affine ocs;
    if (!ocs_of(c, line, &ocs)) return false;
    // The arc is laid out in object coordinates and then mapped to the world. A sweep of 90
    // degrees makes 18 segments, so 19 points.
    std::vector<point3> points = mapped(dxf::arc_points(center[0], center[1], center[2], radius, start, sweep), ocs);
    // Takes the ends from the computed points, so it must come before `points` is moved away
    // below.
    curve_piece piece = dxf::arc_piece(center, radius, start, sweep, ocs, points.front(), points.back());
    return add_shape(object_kind::arc, std::move(points), {std::move(piece)}, c, true);
}

// Centre and major axis are in world coordinates, the axis measured from the centre. The extrusion
// direction serves just as the normal that fixes the side of the minor axis, so no object-to-world
// map is made.
bool drawing_reader::read_ellipse(const common &c)
{
    point3 center{0, 0, 0}, major{1, 0, 0};
    double ratio = 1, start = 0, end = 2 * pi;
    for (const group &g : pairs_) {
        if (!point_group(g, 10, &center) || !point_group(g, 11, &major)) return false;
        if (g.code == 40 && !real(g, &ratio)) return false;
        if (g.code == 41 && !real(g, &start)) return false;
        if (g.code == 42 && !real(g, &end)) return false;
    }
    // Without this test each point would fall on the centre, as the minor axis is derived from the
    // major one.
    if (major == point3{0, 0, 0}) {
        left_out("ELLIPSE without a major axis");
        return true;
    }
    std::vector<point3> points = dxf::ellipse_points(center, major, c.extrusion, ratio, start, end);
    // `ellipse_points` works out its sweep by the same call, so the piece and the points agree on
    // whether the curve is closed.
    curve_piece piece = dxf::ellipse_piece(center, major, c.extrusion, ratio, start, dxf::sweep_of(start, end, 2 * pi),
                                           points.front(), points.back());
    return add_shape(object_kind::conic, std::move(points), {std::move(piece)}, c, true);
}

bool drawing_reader::read_spline(const common &c, std::size_t line)
{
    dxf::spline_data s;
    // A count of -1 means that none was given, and its check below is skipped.
    long long degree = 3, knot_count = -1, control_count = -1, fit_count = -1;
    // These point at the latest element of their vectors. A push may move the storage, so codes 10
    // and 11 set them anew each time; codes 20 and 30 before the first 10 are passed over.
    point3 *control = nullptr, *fit = nullptr;
    for (const group &g : pairs_) {
        switch (g.code) {
        case 71: if (!integer(g, &degree)) return false; break;
        case 72: if (!integer(g, &knot_count)) return false; break;
        case 73: if (!integer(g, &control_count)) return false; break;
        case 74: if (!integer(g, &fit_count)) return false; break;
        case 40: s.knots.push_back(0); if (!real(g, &s.knots.back())) return false; break;
        case 41: s.weights.push_back(0); if (!real(g, &s.weights.back())) return false; break;
        case 10: s.control.push_back({0, 0, 0}); control = &s.control.back(); if (!real(g, &(*control)[0])) return false; break;
        case 20: if (control && !real(g, &(*control)[1])) return false; break;
        case 30: if (control && !real(g, &(*control)[2])) return false; break;
        case 11: s.fit.push_back({0, 0, 0}); fit = &s.fit.back(); if (!real(g, &(*fit)[0])) return false; break;
        case 21: if (fit && !real(g, &(*fit)[1])) return false; break;
        case 31: if (fit && !real(g, &(*fit)[2])) return false; break;
        default: break;
        }
    }
    auto disagree = [&](const char *what, long long said, std::size_t given) {
        return fail_line(line, "a SPLINE says it has " + std::to_string(said) + " " + what + " but gives " +
                                   std::to_string(given));
    };
    // The sign is tested before the cast, since a negative number would become a huge unsigned
    // one. A count of 8 with seven knots given fails here.
    if (knot_count >= 0 && static_cast<std::size_t>(knot_count) != s.knots.size())
        return disagree("knots", knot_count, s.knots.size());
    if (control_count >= 0 && static_cast<std::size_t>(control_count) != s.control.size())
        return disagree("control points", control_count, s.control.size());
    if (fit_count >= 0 && static_cast<std::size_t>(fit_count) != s.fit.size())
        return disagree("fit points", fit_count, s.fit.size());
    // Checked while still a long long, so the cast to int cannot change it. It also covers splines
    // given by fit points, for which `spline_points` does not look at the degree.
    if (degree < 1 || degree > 25) return fail_line(line, "a SPLINE's degree must be from 1 to 25");
    s.degree = static_cast<int>(degree);
    // Writers put 1s for a spline that is not rational, or nothing at all.
    std::vector<point3> points;
    std::string why;
    // Control points are used if there are any, otherwise the fit points. Four control points of
    // degree 3 need 4 + 3 + 1 = 8 knots. Success leaves at least two points, so front() and back()
    // below exist.
    if (!dxf::spline_points(s, &points, &why)) return fail_line(line, why);
    curve_piece piece = dxf::spline_piece(s, points.front(), points.back());
    return add_shape(object_kind::spline, std::move(points), {std::move(piece)}, c, true);
}

struct vertex {
    point3 at{0, 0, 0};
    // Belongs to the segment from this vertex to the next: the tangent of a quarter of its
    // included angle, positive for counter-clockwise. 0 is a straight line, 1 a half circle.
    double bulge = 0;
};

// The segments of a polyline in its object coordinates, mapped by `ocs`.
bool drawing_reader::add_segments(const std::vector<vertex> &vertices, bool closed, const common &c,
                                  const affine &ocs)
{
    std::size_t n = vertices.size();
    // With no vertices n - 1 wraps to a huge number, so the return for n < 2 has to stay ahead of
    // the loop.
    std::size_t segments = closed ? n : n - 1;
    if (n < 2) {
        left_out(type_ + " of fewer than two vertices");
        return true;
    }
    bool first = true;
    for (std::size_t i = 0; i < segments; ++i) {
        const vertex &from = vertices[i];
        // The remainder brings the last segment of a closed polyline back to vertex 0: with four
        // vertices, i = 3 ends at 0. An open one stops at i = 2 and does not wrap.
        const vertex &to = vertices[(i + 1) % n];
        if (from.at == to.at) {
            left_out("zero-length polyline segment");
            continue;
        }
        object_kind kind = from.bulge == 0 ? object_kind::line : object_kind::arc;
        std::vector<point3> points = mapped(dxf::bulge_points(from.at, to.at, from.bulge), ocs);
        std::vector<curve_piece> pieces;
        // The piece gets the unmapped ends together with `ocs`, while `points` has been mapped
        // already.
        if (from.bulge != 0) pieces.push_back(dxf::bulge_piece(from.at, to.at, from.bulge, ocs));
        if (!add_shape(kind, std::move(points), std::move(pieces), c, first)) return false;
        // Cleared after a segment is added, not when one is skipped, so a zero-length start does
        // not use up the entity's handle.
        first = false;
    }
    return true;
}

bool drawing_reader::read_lwpolyline(const common &c, std::size_t line)
{
    std::vector<vertex> vertices;
    long long flags = 0, count = -1;
    double elevation = 0;
    for (const group &g : pairs_) {
        switch (g.code) {
        case 70: if (!integer(g, &flags)) return false; break;
        case 90: if (!integer(g, &count)) return false; break;
        case 38: if (!real(g, &elevation)) return false; break;
        // Code 10 opens a new vertex, and the 20 and 42 that follow fill in the latest one. Either
        // of them before the first 10 is ignored.
        case 10: vertices.emplace_back(); if (!real(g, &vertices.back().at[0])) return false; break;
        case 20: if (!vertices.empty() && !real(g, &vertices.back().at[1])) return false; break;
        case 42: if (!vertices.empty() && !real(g, &vertices.back().bulge)) return false; break;
        default: break;
        }
    }
    if (count >= 0 && static_cast<std::size_t>(count) != vertices.size())
        return fail_line(line, "an LWPOLYLINE says it has " + std::to_string(count) + " vertices but gives " +
                                   std::to_string(vertices.size()));
    // Done after the loop, so the elevation reaches every vertex wherever code 38 stood among the
    // pairs.
    for (vertex &v : vertices) v.at[2] = elevation;
    affine ocs;
    if (!ocs_of(c, line, &ocs)) return false;
    return add_segments(vertices, (flags & 1) != 0, c, ocs);
}

bool drawing_reader::read_polyline(const common &c, std::size_t line)
{
    long long flags = 0;
    double elevation = 0;
    for (const group &g : pairs_) {
        if (g.code == 70 && !integer(g, &flags)) return false;
        if (g.code == 30 && !real(g, &elevation)) return false;
    }
    std::vector<vertex> vertices;
    std::vector<group> vertex_pairs;
    while (!at("SEQEND")) {
        // Anything but a VERTEX before SEQEND, the end of the text included, means the polyline is
        // incomplete.
        if (!have_ || cur_.code != 0 || !at("VERTEX")) return cut_off("the POLYLINE", line);
        type_ = "VERTEX";
        if (!collect(&raw_)) return false;
        if (!own_pairs(raw_, &vertex_pairs)) return false;
        vertex v;
        long long vertex_flags = 0;
        for (const group &g : vertex_pairs) {
            if (!point_group(g, 10, &v.at)) return false;
            if (g.code == 42 && !real(g, &v.bulge)) return false;
            if (g.code == 70 && !integer(g, &vertex_flags)) return false;
        }
        if (vertex_flags & 16) continue;  // a spline's frame point, not on the curve
        vertices.push_back(v);
    }
    if (!collect(&raw_)) return false;  // SEQEND's own pairs
    // Put back after the vertices, because the messages and left-out kinds from here on must name
    // the POLYLINE.
    type_ = "POLYLINE";
    if (c.paper_space && !block_) {
        left_out("POLYLINE in paper space");
        return true;
    }
    if (flags & (16 | 64)) {
        left_out(flags & 64 ? "polyface mesh POLYLINE" : "polygon mesh POLYLINE");
        return true;
    }
    // Flags of 9, which is 8 + 1, mean a closed polyline in three dimensions.
    bool three_d = (flags & 8) != 0;
    // Starts as the identity and stays so for a three-dimensional polyline, whose vertices are
    // world coordinates and keep their own z. A flat one takes the POLYLINE's elevation instead.
    affine ocs;
    if (!three_d) {
        for (vertex &v : vertices) v.at[2] = elevation;
        if (!ocs_of(c, line, &ocs)) return false;
    } else {
        // With the bulges at 0, `add_segments` makes each segment a straight line.
        for (vertex &v : vertices) v.bulge = 0;
    }
    return add_segments(vertices, (flags & 1) != 0, c, ocs);
}

}  // namespace hostsim::dxf
