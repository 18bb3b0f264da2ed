#include "formats/drawing.h"

#include "formats/svg_curves.h"
#include "formats/vectors.h"
#include "tolerance_advice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace hostsim {

const char *const object_colour = "#80868b";
const char *const failed_colour = "#d93025";

namespace {

using namespace vectors;

// The first joined passes take these; none is near the failed red or the page's pick colour.
const char *const pass_colours[] = {"#1a73e8", "#e37400", "#188038", "#9334e6", "#007b83", "#b06000", "#3c4043"};
constexpr std::size_t named_colours = sizeof pass_colours / sizeof *pass_colours;

std::string hex_colour(double r, double g, double b)
{
    char buffer[8];
    auto byte = [](double c) { return static_cast<unsigned>(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", byte(r), byte(g), byte(b));
    return buffer;
}

// From HSL (hue in degrees), as CSS has it.
std::string hsl_colour(double hue, double saturation, double lightness)
{
    const double c = (1 - std::fabs(2 * lightness - 1)) * saturation;
    const double h = std::fmod(hue, 360) / 60;
    const double x = c * (1 - std::fabs(std::fmod(h, 2) - 1));
    double r = 0, g = 0, b = 0;
    if (h < 1) r = c, g = x;
    else if (h < 2) r = x, g = c;
    else if (h < 3) g = c, b = x;
    else if (h < 4) g = x, b = c;
    else if (h < 5) r = x, b = c;
    else r = c, b = x;
    const double m = lightness - c / 2;
    return hex_colour(r + m, g + m, b + m);
}

// The colour of the `index`th joined pass (from 0), none taken before it in
// `used`: the named ones, then hues a golden angle apart over the range that
// keeps clear of the failed red and the pick magenta (hues 300 to 25), at
// three depths, so that passes side by side differ in hue and in depth.
std::string pass_colour(std::size_t index, std::unordered_map<std::string, bool> *used)
{
    std::string colour;
    for (std::size_t k = index; k < index + 64; ++k) {
        if (k < named_colours) {
            colour = pass_colours[k];
        } else {
            const std::size_t i = k - named_colours;
            const double golden = 0.6180339887498949;
            const double hue = 25 + 275 * std::fmod(0.5 + double(i) * golden, 1.0);
            const double depth[] = {0.38, 0.28, 0.48};
            colour = hsl_colour(hue, 0.8, depth[i % 3]);
        }
        if (used->emplace(colour, true).second) return colour;
    }
    // Past a few thousand passes the hues are spent: any colour not used yet,
    // walked through every one of 2^24 in a scattered order.
    for (std::uint32_t k = static_cast<std::uint32_t>(index);; ++k) {
        const std::uint32_t rgb = (k * 0x9e3779u + 0x3a6f21u) & 0xffffffu;
        colour = hex_colour((rgb >> 16) / 255.0, (rgb >> 8 & 0xff) / 255.0, (rgb & 0xff) / 255.0);
        if (used->emplace(colour, true).second) return colour;
    }
}

using standin::point3;

constexpr double picture_width = 960;
constexpr double picture_height = 720;  // the --svg picture's drawing, at most
constexpr double margin = 40;

std::string fixed(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// Where marks are drawn already, so that a mark closer than `clearance` to one
// of them is left out: on a drawing of many small members they would pile up.
class mark_room {
public:
    explicit mark_room(double clearance) : clearance_(clearance) {}
    // Whether `p` has room (and then it is taken).
    bool take(const picture_point &p)
    {
        const std::int64_t x = coordinate(p.x), y = coordinate(p.y);
        for (std::int64_t i = x - 1; i <= x + 1; ++i)
            for (std::int64_t j = y - 1; j <= y + 1; ++j) {
                auto found = taken_.find(key(i, j));
                if (found == taken_.end()) continue;
                for (const picture_point &q : found->second)
                    if (std::hypot(q.x - p.x, q.y - p.y) < clearance_) return false;
            }
        taken_[key(x, y)].push_back(p);
        return true;
    }

private:
    std::int64_t coordinate(double v) const
    {
        const double c = std::floor(v / clearance_);
        return std::isnan(c) ? 0 : std::int64_t(std::clamp(c, -1e9, 1e9));
    }
    static std::uint64_t key(std::int64_t x, std::int64_t y) { return std::uint64_t(x) << 32 ^ std::uint32_t(y); }

    double clearance_;
    std::unordered_map<std::uint64_t, std::vector<picture_point>> taken_;
};

// A number as a person reads it in a description: a few significant digits.
std::string short_number(double value)
{
    if (std::fabs(value) < 1e-12) value = 0;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4g", value);
    return buffer;
}

std::string point_text(const point3 &p)
{
    return "(" + short_number(p[0]) + ", " + short_number(p[1]) + ", " + short_number(p[2]) + ")";
}

// Part coordinates onto the picture: x right along u, y down against v.
// Differences are taken of halves (exact, and the same result) so that
// coordinates near the largest double do not overflow to a picture of NaN.
struct view {
    drawing_plane plane;
    double min_u = 0, max_v = 0, scale = 1, mid_w = 0;
    double u(const point3 &p) const { return dot(sub(p, plane.origin), plane.u); }
    double v(const point3 &p) const { return dot(sub(p, plane.origin), plane.v); }
    double w(const point3 &p) const { return dot(sub(p, plane.origin), cross(plane.u, plane.v)); }
    double x(const point3 &p) const { return margin + (u(p) / 2 - min_u / 2) * (2 * scale); }
    double y(const point3 &p) const { return margin + (max_v / 2 - v(p) / 2) * (2 * scale); }
    double depth(const point3 &p) const { return (w(p) / 2 - mid_w / 2) * (2 * scale); }
    std::string points(const std::vector<point3> &pts) const
    {
        std::string text;
        for (const point3 &p : pts) {
            if (!text.empty()) text += ' ';
            text += fixed(x(p)) + "," + fixed(y(p));
        }
        return text;
    }
};

// The point halfway along the polyline, and the direction there.
void halfway(const standin::point_list &pts, const view &v, double *x, double *y, double *dx, double *dy)
{
    double total = 0;
    for (std::size_t i = 1; i < pts.size(); ++i)
        total += std::hypot(v.x(pts[i]) - v.x(pts[i - 1]), v.y(pts[i]) - v.y(pts[i - 1]));
    *x = v.x(pts.front());
    *y = v.y(pts.front());
    *dx = 1;
    *dy = 0;
    double walked = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        double ax = v.x(pts[i - 1]), ay = v.y(pts[i - 1]), bx = v.x(pts[i]), by = v.y(pts[i]);
        double step = std::hypot(bx - ax, by - ay);
        if (step <= 0) continue;
        if (walked + step >= total / 2) {
            double t = (total / 2 - walked) / step;
            *x = ax + (bx - ax) * t;
            *y = ay + (by - ay) * t;
            *dx = (bx - ax) / step;
            *dy = (by - ay) / step;
            return;
        }
        walked += step;
    }
}

// Where the join of `members` broke, and what the command's ordering met there.
std::optional<chain_break> find_break(const standin::part &part, const standin::join_attempt &attempt)
{
    std::optional<standin::join_failure> failure =
        standin::explain_failed_join(part, attempt.picked.to_vector(), attempt.tolerance, attempt.members.to_vector());
    if (!failure) return std::nullopt;
    const standin::part_object *next = part.find(attempt.members[failure->member]);
    if (!next || next->points.empty()) return std::nullopt;
    chain_break broke;
    broke.member = failure->member;
    // The gap drawn from the chain's side to the member that did not follow.
    const bool reversed = failure->from == next->points.front() || failure->from == next->points.back();
    broke.chain_end = reversed ? failure->to : failure->from;
    broke.gap_to = reversed ? failure->from : failure->to;
    broke.next_start = next->points.front();
    broke.next_end = next->points.back();
    broke.gap = failure->gap;
    broke.why = failure->words;
    broke.summary = failure->summary;
    return broke;
}

}  // namespace

std::string markup_escaped(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

drawing_plane find_drawing_plane(const standin::part &part)
{
    drawing_plane plane;
    plane.description = "Top view (XY)";
    const point3 *first = nullptr;
    double min_z = std::numeric_limits<double>::infinity(), max_z = -min_z;
    for (const standin::part_object &object : part.objects()) {
        for (const point3 &p : object.points) {
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
            if (!first) first = &p;
            min_z = std::min(min_z, p[2]);
            max_z = std::max(max_z, p[2]);
        }
    }
    if (!first) return plane;
    const double tol = std::max(part.distance_tolerance, 0.0);
    if (max_z - min_z <= tol) {
        if (std::fabs(min_z) > tol) plane.description += " at z = " + short_number(min_z);
        return plane;
    }

    // Three points far apart span the plane if there is one.
    auto each_point = [&part](auto &&visit) {
        for (const standin::part_object &object : part.objects())
            for (const point3 &p : object.points)
                if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) visit(p);
    };
    point3 p0 = *first, p1 = p0, p2 = p0;
    double far = -1;
    each_point([&](const point3 &p) {
        double d = norm(sub(p, p0));
        if (d > far) far = d, p1 = p;
    });
    point3 axis = sub(p1, p0);
    double widest = -1;
    point3 normal{0, 0, 0};
    each_point([&](const point3 &p) {
        point3 n = cross(axis, sub(p, p0));
        double d = norm(n);
        if (d > widest) widest = d, p2 = p, normal = n;
    });
    bool planar = false;
    if (norm(normal) > 0 && norm(axis) > 0 && widest / norm(axis) > tol) {
        normal = times(normal, 1 / norm(normal));
        planar = true;
        each_point([&](const point3 &p) {
            if (std::fabs(dot(sub(p, p0), normal)) > tol) planar = false;
        });
    }
    std::string dropped = "; z dropped: the objects run from z = " + short_number(min_z) + " to " + short_number(max_z);
    if (!planar) {
        plane.description += dropped;
        plane.flat = false;
        return plane;
    }
    const double square = 1 - 1e-12;
    if (std::fabs(normal[1]) >= square) {
        plane.u = {1, 0, 0};
        plane.v = {0, 0, 1};
        plane.description = "Front view (XZ) at y = " + short_number(p0[1]);
        plane.axes = "x z";
    } else if (std::fabs(normal[0]) >= square) {
        plane.u = {0, 1, 0};
        plane.v = {0, 0, 1};
        plane.description = "Side view (YZ) at x = " + short_number(p0[0]);
        plane.axes = "y z";
    } else {
        // Picture x along the plane's level direction, y up the plane.
        if (normal[2] < 0) normal = times(normal, -1);
        point3 level = cross({0, 0, 1}, normal);
        plane.u = times(level, 1 / norm(level));
        plane.v = cross(normal, plane.u);
        plane.origin = p0;
        plane.description = "In the plane the part lies in, through " + point_text(p0) + ", normal " + point_text(normal);
        plane.axes = "u v";
    }
    return plane;
}

std::vector<drawn_pass> drawn_passes(const standin::host &host)
{
    std::vector<drawn_pass> passes;
    std::size_t joined_count = 0;
    std::unordered_map<std::string, bool> colours_used;
    std::unordered_set<tag_t> undone;
    for (const standin::undone_mark &mark : host.undone()) undone.insert(mark.removed.begin(), mark.removed.end());
    for (const standin::join_attempt &attempt : host.join_attempts()) {
        drawn_pass pass;
        pass.number = static_cast<int>(passes.size()) + 1;
        pass.joined = attempt.code == 0;
        pass.curve = attempt.tag;
        pass.members = attempt.members.to_vector();
        pass.code = attempt.code;
        std::string objects = std::to_string(attempt.members.size()) + (attempt.members.size() == 1 ? " object" : " objects");
        if (pass.joined) {
            pass.colour = pass_colour(joined_count++, &colours_used);
            pass.label = "pass " + std::to_string(pass.number) + ": curve " + std::to_string(attempt.tag) +
                         " joined from " + objects;
            pass.undone = undone.count(attempt.tag) != 0;
            if (pass.undone) pass.label += ", undone";
        } else {
            pass.colour = failed_colour;
            pass.label = "pass " + std::to_string(pass.number) + ": join of " + objects + " failed (code " +
                         std::to_string(attempt.code) + ")";
            if (attempt.code == standin::curves_do_not_connect) pass.broke = find_break(host.model(), attempt);
            if (pass.broke && !pass.broke->why.empty()) {
                pass.label += ": " + pass.broke->summary;
            } else if (pass.broke) {
                const tag_t next = attempt.members[pass.broke->member];
                pass.label += ": the chain broke before object " + std::to_string(next) + " (number " +
                              std::to_string(pass.broke->member + 1) + "), a gap of " + short_number(pass.broke->gap);
            }
        }
        passes.push_back(std::move(pass));
    }
    return passes;
}

namespace {

std::string points_text(const drawing &d, const drawn_object &object)
{
    std::string text;
    for (std::size_t i = object.first; i < object.first + object.count; ++i) {
        if (!text.empty()) text += ' ';
        text += fixed(d.points[i].x) + "," + fixed(d.points[i].y);
    }
    return text;
}

std::string point_attributes(const picture_point &p, const char *x, const char *y)
{
    return std::string(" ") + x + "=\"" + fixed(p.x) + "\" " + y + "=\"" + fixed(p.y) + "\"";
}

// An object's shape as an SVG element's name and its geometry attribute: a
// path of its exact pieces where it has them (arcs as arcs, splines as
// cubics), else a polyline through its points.
std::string shape_of(const drawing &d, const drawn_object &object, const standin::part &part)
{
    const standin::part_object *source = part.find(object.tag);
    if (source && source->exact && (!source->pieces.empty() || source->lines_only)) {
        const std::string data = svg_path_data(standin::exact_pieces(*source).get(), frame_of(d));
        if (!data.empty()) return "path d=\"" + data + "\"";
    }
    return "polyline points=\"" + points_text(d, object) + "\"";
}

// The drawing as SVG elements: every object with its tag, joined curves last,
// bold in their pass's colour; then each pass's marks.
std::string svg_body(const drawing &d, const standin::part &part)
{
    std::string svg = "<g class=\"objects\" fill=\"none\" stroke=\"" + std::string(object_colour) +
                      "\" stroke-width=\"1.25\" stroke-linejoin=\"round\" stroke-linecap=\"round\">\n";
    std::string joined_curves;
    for (const drawn_object &object : d.objects) {
        std::string attributes = " class=\"object\" data-tag=\"" + std::to_string(object.tag) + "\" data-kind=\"" +
                                 standin::kind_name(object.kind) + "\"";
        if (object.layer) attributes += " data-layer=\"" + markup_escaped(d.layers[object.layer]) + "\"";
        if (object.pass) {
            const std::string shape = shape_of(d, object, part);
            const std::string name = shape.substr(0, shape.find(' '));
            joined_curves += "<" + name + attributes + " data-pass=\"" + std::to_string(object.pass) +
                             "\" stroke=\"" + d.passes[object.pass - 1].colour +
                             "\" stroke-width=\"4\" stroke-opacity=\"0.55\" " + shape.substr(name.size() + 1) +
                             "/>\n";
        } else if (object.kind == standin::object_kind::point) {
            svg += "<circle" + attributes + point_attributes(d.points[object.first], "cx", "cy") +
                   " r=\"3\" fill=\"#ffffff\"/>\n";
        } else {
            const std::string shape = shape_of(d, object, part);
            const std::string name = shape.substr(0, shape.find(' '));
            svg += "<" + name + attributes + shape.substr(name.size()) + "/>\n";
        }
    }
    svg += joined_curves + "</g>\n";

    std::unordered_map<tag_t, const drawn_object *> by_tag;
    for (const drawn_object &object : d.objects) by_tag.emplace(object.tag, &object);
    svg += "<g class=\"passes\" pointer-events=\"none\" font-family=\"sans-serif\" font-size=\"11\" "
           "font-weight=\"600\">\n";
    // On a drawing of many small members the marks would cover it: a member
    // smaller than its number (12 units) goes unnumbered, one smaller than its
    // dot undotted, and a number or dot closer than that to one drawn already
    // is left out.
    constexpr double number_room = 12, dot_room = 3;
    mark_room numbers(number_room), dots(dot_room);
    for (std::size_t k = 0; k < d.passes.size(); ++k) {
        const drawn_pass &pass = d.passes[k];
        const pass_marks &marks = d.marks[k];
        svg += "<g class=\"pass\" data-pass=\"" + std::to_string(pass.number) + "\" fill=\"" + pass.colour + "\">\n";
        for (tag_t tag : marks.dashed)
            svg += "<" + shape_of(d, *by_tag.at(tag), part) + " fill=\"none\" stroke=\"" + pass.colour +
                   "\" stroke-width=\"3\" stroke-dasharray=\"7 4\" stroke-linejoin=\"round\"/>\n";
        for (std::size_t i = 0; i < marks.numbers.size(); ++i) {
            if (marks.sizes[i] >= dot_room && dots.take(marks.starts[i]))
                svg += "<circle" + point_attributes(marks.starts[i], "cx", "cy") +
                       " r=\"3.5\" stroke=\"#ffffff\" stroke-width=\"1\"/>";
            if (marks.sizes[i] < number_room || !numbers.take(marks.numbers[i])) continue;
            svg += "<text class=\"order\"" + point_attributes(marks.numbers[i], "x", "y") +
                   " text-anchor=\"middle\" dominant-baseline=\"central\" stroke=\"#ffffff\" stroke-width=\"3\" "
                   "paint-order=\"stroke\">" + std::to_string(i + 1) + "</text>\n";
        }
        if (!marks.rings.empty()) {
            svg += "<g class=\"break\" fill=\"none\" stroke=\"" + pass.colour + "\" stroke-width=\"1.5\">";
            svg += "<line" + point_attributes(marks.gap[0], "x1", "y1") + point_attributes(marks.gap[1], "x2", "y2") +
                   " stroke-dasharray=\"2 3\"/>";
            for (const picture_point &ring : marks.rings)
                svg += "<circle" + point_attributes(ring, "cx", "cy") + " r=\"7\"/>";
            svg += "</g>\n";
        }
        svg += "</g>\n";
    }
    svg += "</g>\n";
    return svg;
}

// The object's exact pieces in picture units, when it has any that are not
// straight: its points are then chords of them.
void add_pieces(const standin::part_object &object, const view &v, std::vector<standin::curve_piece> *scratch,
                drawing *out, drawn_object *drawn)
{
    if (!object.exact || object.lines_only) return;  // line segments alone, drawn as its points
    // The pieces as kept, or made into `scratch` (a lone arc, a joined curve's), which the next object uses again.
    const std::vector<standin::curve_piece> *kept = object.pieces.vector();
    if (!kept) {
        scratch->clear();
        object.pieces.append_to(scratch, object.points);
        kept = scratch;
    }
    const std::vector<standin::curve_piece> &pieces = *kept;
    bool curved = false;
    for (const standin::curve_piece &piece : pieces) curved = curved || piece.kind != standin::piece_kind::line;
    if (!curved) return;
    const point3 n = cross(v.plane.u, v.plane.v);
    std::vector<double> &numbers = out->pieces.numbers;
    auto point = [&v, &numbers](const point3 &p) { numbers.insert(numbers.end(), {v.x(p), v.y(p), v.depth(p)}); };
    auto vector = [&](const point3 &a) {
        numbers.insert(numbers.end(), {dot(a, v.plane.u) * v.scale, -dot(a, v.plane.v) * v.scale, dot(a, n) * v.scale});
    };
    drawn->first_piece = out->pieces.size();
    drawn->piece_count = pieces.size();
    for (const standin::curve_piece &piece : pieces) {
        out->pieces.kinds.push_back(static_cast<std::uint8_t>(piece.kind));
        switch (piece.kind) {
        case standin::piece_kind::line:
            point(piece.start);
            point(piece.end);
            break;
        case standin::piece_kind::arc:
        case standin::piece_kind::ellipse:
            point(piece.center);
            vector(piece.axis_u);
            vector(piece.axis_v);
            numbers.push_back(piece.start_parameter);
            numbers.push_back(piece.end_parameter);
            break;
        case standin::piece_kind::spline:
            numbers.push_back(piece.degree);
            numbers.push_back(static_cast<double>(piece.control.size()));
            numbers.insert(numbers.end(), piece.knots.begin(), piece.knots.end());
            for (const point3 &c : piece.control) point(c);
            for (std::size_t k = 0; k < piece.control.size(); ++k)
                numbers.push_back(piece.weights.empty() ? 1.0 : piece.weights[k]);
            break;
        }
        out->pieces.ends.push_back(static_cast<std::uint32_t>(numbers.size()));
    }
}

}  // namespace

drawing draw(const standin::host &host, drawn_as as, unsigned threads)
{
    const standin::part &part = host.model();
    drawing out;
    out.plane = find_drawing_plane(part);
    out.passes = drawn_passes(host);

    view v;
    v.plane = out.plane;
    double min_u = std::numeric_limits<double>::infinity(), max_u = -min_u, min_v = min_u, max_v = -min_u;
    double min_w = min_u, max_w = -min_u;
    for (const standin::part_object &object : part.objects()) {
        for (const point3 &p : object.points) {
            double pu = v.u(p), pv = v.v(p), pw = v.w(p);
            if (!std::isfinite(pu) || !std::isfinite(pv) || !std::isfinite(pw)) continue;
            min_u = std::min(min_u, pu);
            max_u = std::max(max_u, pu);
            min_v = std::min(min_v, pv);
            max_v = std::max(max_v, pv);
            min_w = std::min(min_w, pw);
            max_w = std::max(max_w, pw);
        }
    }
    if (!(min_u <= max_u)) min_u = max_u = min_v = max_v = min_w = max_w = 0;
    v.mid_w = out.mid_w = min_w / 2 + max_w / 2;
    const double half_u = max_u / 2 - min_u / 2, half_v = max_v / 2 - min_v / 2;
    v.min_u = min_u;
    v.max_v = max_v;
    if (as == drawn_as::svg) {
        // The picture fits the part into its box, whichever way it is long,
        // and is as wide as the part then is: a tall part makes a narrow
        // picture, not a tall one with its right side empty.
        v.scale = std::min((picture_width - 2 * margin) / 2 / std::max(half_u, 0.5e-9),
                           (picture_height - 2 * margin) / 2 / std::max(half_v, 0.5e-9));
        out.width = half_u * (2 * v.scale) + 2 * margin;
    } else {
        v.scale = (picture_width - 2 * margin) / 2 / std::max({half_u, half_v, 0.5e-9});
        out.width = picture_width;
    }
    out.margin = margin;
    out.min_u = min_u;
    out.max_v = max_v;
    out.scale = v.scale;
    out.height = (max_v / 2 - min_v / 2) * (2 * v.scale) + 2 * margin;

    std::unordered_map<tag_t, int> joined_by;
    for (const drawn_pass &pass : out.passes)
        if (pass.joined) joined_by[pass.curve] = pass.number;
    std::unordered_map<std::string, std::uint16_t> layer_index;
    const std::vector<standin::part_object> &objects = part.objects();
    // In part order first: each drawn object's place, its first point and its
    // layer (numbered as first met). Objects come in runs of one layer: the
    // last one found is asked first.
    std::vector<std::uint32_t> drawn_from;  // by drawn object: its index in the part
    drawn_from.reserve(objects.size());
    out.objects.reserve(objects.size());
    std::size_t point_count = 0;
    {
        const std::string *last_layer = nullptr;
        std::uint16_t last_index = 0;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const standin::part_object &object = objects[i];
            if (object.points.empty()) continue;
            drawn_object drawn;
            if (!object.layer.empty() && last_layer && object.layer == *last_layer) {
                drawn.layer = last_index;
            } else if (!object.layer.empty()) {
                auto [at, added] = layer_index.emplace(object.layer, static_cast<std::uint16_t>(out.layers.size()));
                // Past the last index, an object is drawn as on no layer (its name is then only in the part).
                if (added && out.layers.size() < UINT16_MAX) out.layers.push_back(object.layer.str());
                else if (added) at->second = 0;
                drawn.layer = at->second;
                last_layer = &at->first;
                last_index = at->second;
            }
            drawn.first = point_count;
            drawn.count = object.points.size();
            point_count += drawn.count;
            drawn_from.push_back(static_cast<std::uint32_t>(i));
            out.objects.push_back(drawn);
        }
    }
    out.points.resize(point_count);
    if (!out.plane.flat) out.depths.resize(point_count);
    // Then the rest of each, its points and pieces, a range of objects a
    // thread: a range's pieces into its own arrays, put after the ranges
    // before it once all are done.
    const std::size_t n = out.objects.size();
    if (threads == 0)
        threads = n < (std::size_t{1} << 16) ? 1u : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<drawn_pieces> range_pieces(threads);
    auto fill = [&](unsigned t) {
        const std::size_t begin = n * t / threads, end = n * (t + 1) / threads;
        std::vector<standin::curve_piece> scratch;
        drawing *pieces_to = &out;
        drawing own;  // this range's pieces, on a thread of its own
        if (t > 0) pieces_to = &own;
        for (std::size_t k = begin; k < end; ++k) {
            const standin::part_object &object = objects[drawn_from[k]];
            drawn_object &drawn = out.objects[k];
            drawn.tag = object.tag;
            drawn.kind = object.kind;
            if (!joined_by.empty()) {
                auto joined = joined_by.find(object.tag);
                if (joined != joined_by.end()) drawn.pass = joined->second;
            }
            drawn.body = object.body;
            picture_point *to = out.points.data() + drawn.first;
            for (const point3 &p : object.points) *to++ = {v.x(p), v.y(p)};
            if (!out.plane.flat) {
                double *depth = out.depths.data() + drawn.first;
                for (const point3 &p : object.points) *depth++ = v.depth(p);
            }
            if (as == drawn_as::page) add_pieces(object, v, &scratch, pieces_to, &drawn);
        }
        if (t > 0) range_pieces[t] = std::move(own.pieces);
    };
    {
        std::vector<std::thread> pool;
        for (unsigned t = 1; t < threads; ++t) {
            try {
                pool.emplace_back(fill, t);
            } catch (const std::system_error &) {
                fill(t);  // no thread to be had: this one does it
            }
        }
        fill(0);
        for (std::thread &t : pool) t.join();
    }
    for (unsigned t = 1; t < threads; ++t) {
        // The range's pieces after those before it: its objects' first pieces and its ends move up.
        const drawn_pieces &more = range_pieces[t];
        if (more.empty()) continue;
        const std::size_t pieces_before = out.pieces.size();
        const std::uint32_t numbers_before = out.pieces.ends.back();
        for (std::size_t k = n * t / threads; k < n * (t + 1) / threads; ++k)
            if (out.objects[k].piece_count) out.objects[k].first_piece += pieces_before;
        out.pieces.kinds.insert(out.pieces.kinds.end(), more.kinds.begin(), more.kinds.end());
        for (std::size_t e = 1; e < more.ends.size(); ++e) out.pieces.ends.push_back(more.ends[e] + numbers_before);
        out.pieces.numbers.insert(out.pieces.numbers.end(), more.numbers.begin(), more.numbers.end());
    }
    if (as == drawn_as::page) out.faces = part.faces;

    // What each pass did: its members numbered on their outer side, a dot at each one's start.
    for (const drawn_pass &pass : out.passes) {
        pass_marks marks;
        // An undone pass left nothing in the part to mark: it is only named in the legend.
        if (pass.undone) {
            out.marks.push_back(std::move(marks));
            continue;
        }
        double cx = 0, cy = 0;
        std::size_t counted = 0;
        for (tag_t tag : pass.members) {
            const standin::part_object *member = part.find(tag);
            if (!member || member->points.empty()) continue;
            double x, y, dx, dy;
            halfway(member->points, v, &x, &y, &dx, &dy);
            cx += x, cy += y, ++counted;
        }
        if (counted) cx /= counted, cy /= counted;
        for (tag_t tag : pass.members) {
            const standin::part_object *member = part.find(tag);
            if (!member || member->points.empty()) continue;
            if (!pass.joined && member->kind != standin::object_kind::point) marks.dashed.push_back(tag);
            double x, y, dx, dy;
            halfway(member->points, v, &x, &y, &dx, &dy);
            double nx = -dy, ny = dx;
            if ((x - cx) * nx + (y - cy) * ny < 0) nx = -nx, ny = -ny;
            marks.starts.push_back({v.x(member->points.front()), v.y(member->points.front())});
            marks.numbers.push_back({x + nx * 11, y + ny * 11});
            if (!out.plane.flat) {
                marks.depths.push_back(v.depth(member->points.front()));
                marks.depths.push_back(v.depth(member->points[member->points.size() / 2]));
            }
            double min_x = HUGE_VAL, max_x = -HUGE_VAL, min_y = HUGE_VAL, max_y = -HUGE_VAL;
            for (const point3 &p : member->points) {
                min_x = std::min(min_x, v.x(p)), max_x = std::max(max_x, v.x(p));
                min_y = std::min(min_y, v.y(p)), max_y = std::max(max_y, v.y(p));
            }
            marks.sizes.push_back(std::max(max_x - min_x, max_y - min_y));
        }
        if (pass.broke) {
            const chain_break &b = *pass.broke;
            marks.gap = {{v.x(b.chain_end), v.y(b.chain_end)}, {v.x(b.gap_to), v.y(b.gap_to)}};
            for (const point3 *end : {&b.chain_end, &b.next_start, &b.next_end})
                marks.rings.push_back({v.x(*end), v.y(*end)});
            if (!out.plane.flat)
                for (const point3 *end : {&b.chain_end, &b.gap_to, &b.chain_end, &b.next_start, &b.next_end})
                    marks.depths.push_back(v.depth(*end));
        }
        out.marks.push_back(std::move(marks));
    }
    if (as == drawn_as::svg) out.body = svg_body(out, part);
    return out;
}

namespace {

template <typename T>
void append_array(std::string *out, const std::vector<T> &values)
{
    out->append(reinterpret_cast<const char *>(values.data()), values.size() * sizeof(T));
    out->append((8 - out->size() % 8) % 8, '\0');
}

// Sizes to two decimals: the page needs only whether a member has room for a mark.
nlohmann::json sizes_json(const std::vector<double> &sizes)
{
    nlohmann::json out = nlohmann::json::array();
    for (double size : sizes) out.push_back(std::round(size * 100) / 100);
    return out;
}

nlohmann::json points_json(const std::vector<picture_point> &points)
{
    nlohmann::json list = nlohmann::json::array();
    for (const picture_point &p : points) list.push_back(p.x), list.push_back(p.y);
    return list;
}

}  // namespace

picture_point picture_frame::operator()(const point3 &p) const
{
    view v;
    v.plane = plane;
    v.min_u = min_u;
    v.max_v = max_v;
    v.scale = scale;
    return {v.x(p), v.y(p)};
}

double picture_frame::depth(const point3 &p) const
{
    view v;
    v.plane = plane;
    v.scale = scale;
    v.mid_w = mid_w;
    return v.depth(p);
}

picture_frame frame_of(const drawing &d) { return {d.plane, d.min_u, d.max_v, d.scale, d.mid_w}; }

std::string scene_payload(const drawing &d)
{
    static_assert(sizeof(double) == 8 && sizeof(std::uint32_t) == 4, "the page reads these sizes");
    const std::size_t n = d.objects.size();
    nlohmann::json header = {{"objects", n},        {"points", d.points.size()}, {"width", d.width},
                             {"height", d.height},  {"margin", d.margin},        {"minU", d.min_u},
                             {"maxV", d.max_v},     {"scale", d.scale},          {"axes", d.plane.axes}, {"midW", d.mid_w},
                             {"layers", d.layers}};
    nlohmann::json kinds = nlohmann::json::array();
    for (int k = 0; k <= static_cast<int>(standin::object_kind::point); ++k)
        kinds.push_back(standin::kind_name(static_cast<standin::object_kind>(k)));
    header["kinds"] = kinds;
    nlohmann::json passes = nlohmann::json::array();
    for (std::size_t k = 0; k < d.passes.size(); ++k) {
        const pass_marks &m = d.marks[k];
        nlohmann::json pass = {{"number", d.passes[k].number}, {"joined", d.passes[k].joined},
                               {"colour", d.passes[k].colour}, {"starts", points_json(m.starts)},
                               {"numbers", points_json(m.numbers)}, {"sizes", sizes_json(m.sizes)}, {"dashed", m.dashed},
                               {"gap", points_json(m.gap)}, {"rings", points_json(m.rings)}};
        if (!m.depths.empty()) {
            // The depths as the marks' lists hold their points: starts and numbers by member, then the gap and rings.
            nlohmann::json starts = nlohmann::json::array(), numbers = nlohmann::json::array();
            const std::size_t members = m.starts.size();
            for (std::size_t i = 0; i < members; ++i) starts.push_back(m.depths[2 * i]), numbers.push_back(m.depths[2 * i + 1]);
            pass["starts_z"] = std::move(starts);
            pass["numbers_z"] = std::move(numbers);
            pass["gap_z"] = nlohmann::json::array();
            pass["rings_z"] = nlohmann::json::array();
            for (std::size_t i = 2 * members; i < m.depths.size(); ++i)
                pass[i < 2 * members + 2 ? "gap_z" : "rings_z"].push_back(m.depths[i]);
        }
        passes.push_back(std::move(pass));
    }
    header["passes"] = std::move(passes);
    const bool bodies = std::any_of(d.objects.begin(), d.objects.end(), [](const drawn_object &o) { return o.body != 0; });
    header["depth"] = !d.depths.empty();
    header["bodies"] = bodies;
    header["faces"] = d.faces.size();
    header["pieces"] = d.pieces.size();
    const std::string text = header.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    // The fixed arrays are written straight into the payload, sized once: at
    // 10^6 objects it is 45 MB, and arrays made first and copied in were as much again.
    auto padded = [](std::size_t bytes) { return (bytes + 7) / 8 * 8; };
    std::string out = "JCS1";
    const std::uint32_t length = static_cast<std::uint32_t>(text.size());
    out.append(reinterpret_cast<const char *>(&length), 4);
    out += text;
    out.append((8 - out.size() % 8) % 8, '\0');
    const std::size_t at = out.size(), m = d.points.size();
    const std::size_t tags_at = at, first_at = tags_at + padded(4 * n), kind_at = first_at + padded(4 * (n + 1)),
                      layer_at = kind_at + padded(n), pass_at = layer_at + padded(2 * n), xy_at = pass_at + padded(2 * n);
    // Room for what follows too, so that the payload is not copied as it grows (150 MB at 10^6 arcs).
    std::size_t faces_bytes = 0;
    for (const standin::part_face &face : d.faces) {
        faces_bytes += 12 + 4 * face.loops.size();
        for (const std::vector<tag_t> &loop : face.loops) faces_bytes += 4 * loop.size();
    }
    out.reserve(xy_at + 16 * m + 8 * d.depths.size() + 4 * n + faces_bytes + 4 * (n + 1) + 5 * d.pieces.size() +
                8 * d.pieces.numbers.size() + 64);
    out.resize(xy_at + 16 * m);
    char *base = out.data();
    // Little-endian as this machine writes it: hostsim --serve is built for x86 Linux only.
    auto put = [base](std::size_t offset, auto value) { std::memcpy(base + offset, &value, sizeof value); };
    for (std::size_t i = 0; i < n; ++i) {
        const drawn_object &o = d.objects[i];
        put(tags_at + 4 * i, static_cast<std::uint32_t>(o.tag));
        put(first_at + 4 * i, static_cast<std::uint32_t>(o.first));
        put(kind_at + i, static_cast<std::uint8_t>(o.kind));
        put(layer_at + 2 * i, static_cast<std::uint16_t>(o.layer));
        put(pass_at + 2 * i, static_cast<std::uint16_t>(std::min(o.pass, 0xffff)));
    }
    put(first_at + 4 * n, static_cast<std::uint32_t>(m));
    static_assert(sizeof(picture_point) == 16, "points are x and y, as the page reads them");
    if (m) std::memcpy(base + xy_at, d.points.data(), 16 * m);
    if (!d.depths.empty()) append_array(&out, d.depths);
    if (bodies) {
        std::vector<std::uint32_t> body(n);
        for (std::size_t i = 0; i < n; ++i) body[i] = static_cast<std::uint32_t>(std::max(d.objects[i].body, 0));
        append_array(&out, body);
    }
    if (!d.faces.empty()) {
        // Loops by the objects' indices in the drawing; a tag it does not draw is left out.
        std::unordered_map<tag_t, std::uint32_t> index;
        for (std::size_t i = 0; i < n; ++i) index.emplace(d.objects[i].tag, static_cast<std::uint32_t>(i));
        std::vector<std::uint32_t> face_body, face_loops{0}, loop_edges{0}, edges;
        for (const standin::part_face &face : d.faces) {
            face_body.push_back(static_cast<std::uint32_t>(std::max(face.body, 0)));
            for (const std::vector<tag_t> &loop : face.loops) {
                for (tag_t tag : loop) {
                    auto found = index.find(tag);
                    if (found != index.end()) edges.push_back(found->second);
                }
                loop_edges.push_back(static_cast<std::uint32_t>(edges.size()));
            }
            face_loops.push_back(static_cast<std::uint32_t>(loop_edges.size() - 1));
        }
        append_array(&out, face_body);
        append_array(&out, face_loops);
        append_array(&out, loop_edges);
        append_array(&out, edges);
    }
    if (!d.pieces.empty()) {
        std::vector<std::uint32_t> object_pieces(n + 1);
        // Pieces are drawn in object order: object i's are object_pieces[i] to object_pieces[i + 1].
        std::size_t before = 0;
        for (std::size_t i = 0; i < n; ++i) {
            object_pieces[i] = static_cast<std::uint32_t>(before);
            before += d.objects[i].piece_count;
        }
        object_pieces[n] = static_cast<std::uint32_t>(before);
        append_array(&out, object_pieces);
        append_array(&out, d.pieces.kinds);
        append_array(&out, d.pieces.ends);
        append_array(&out, d.pieces.numbers);
    }
    return out;
}

}  // namespace hostsim
