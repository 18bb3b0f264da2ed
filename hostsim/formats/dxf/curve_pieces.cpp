#include "formats/dxf/curve_pieces.h"
#include "formats/vectors.h"

#include <algorithm>
#include <cmath>

namespace hostsim::dxf {

namespace {

using namespace vectors;

constexpr double pi = 3.14159265358979323846;

// The linear part of `a` applied to the vector `v`.
point3 turned(const affine &a, const point3 &v)
{
    point3 out{};
    for (int r = 0; r < 3; ++r) out[r] = a.m[r][0] * v[0] + a.m[r][1] * v[1] + a.m[r][2] * v[2];
    return out;
}

point3 conic_point(const curve_piece &piece, double t)
{
    return add(piece.center, add(times(piece.axis_u, std::cos(t)), times(piece.axis_v, std::sin(t))));
}

// A circular arc: its axes square and of one length, to rounding (an
// ellipse of ratio 1 is one too).
bool is_circular(const curve_piece &piece)
{
    double u = norm(piece.axis_u), v = norm(piece.axis_v);
    return piece.kind != piece_kind::line && piece.kind != piece_kind::spline && u > 0 && std::fabs(u - v) <= 1e-12 * u &&
           std::fabs(dot(piece.axis_u, piece.axis_v)) <= 1e-12 * u * v;
}

// ---- NURBS in homogeneous coordinates: (w x, w y, w z, w) ----

using hpoint = std::array<double, 4>;

hpoint lifted(const point3 &p, double w) { return {p[0] * w, p[1] * w, p[2] * w, w}; }
point3 projected(const hpoint &h) { return {h[0] / h[3], h[1] / h[3], h[2] / h[3]}; }
hpoint mix(const hpoint &a, const hpoint &b, double f)  // a + f (b - a)
{
    return {a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2]), a[3] + f * (b[3] - a[3])};
}

struct hcurve {
    int degree = 1;
    std::vector<double> knots;
    std::vector<hpoint> control;
};

std::size_t multiplicity(const std::vector<double> &knots, double u)
{
    return static_cast<std::size_t>(std::count(knots.begin(), knots.end(), u));
}

// Boehm's insertion of the knot `u`, within the curve's range, once.
void insert_knot(hcurve *c, double u)
{
    const std::size_t p = static_cast<std::size_t>(c->degree);
    std::vector<double> &knots = c->knots;
    const std::size_t k = static_cast<std::size_t>(std::upper_bound(knots.begin(), knots.end(), u) - knots.begin()) - 1;
    const std::size_t s = multiplicity(knots, u);
    std::vector<hpoint> out;
    out.reserve(c->control.size() + 1);
    for (std::size_t i = 0; i <= c->control.size(); ++i) {
        if (i + p <= k) {
            out.push_back(c->control[i]);
        } else if (i + s <= k) {
            double alpha = (u - knots[i]) / (knots[i + p] - knots[i]);
            out.push_back(mix(c->control[i - 1], c->control[i], alpha));
        } else {
            out.push_back(c->control[i - 1]);
        }
    }
    c->control = std::move(out);
    knots.insert(knots.begin() + static_cast<long>(k) + 1, u);
}

// The curve over its range only, with degree + 1 equal knots at each end.
void clamp(hcurve *c)
{
    const std::size_t p = static_cast<std::size_t>(c->degree);
    double a = c->knots[p];
    while (multiplicity(c->knots, a) < p) insert_knot(c, a);
    std::size_t first = static_cast<std::size_t>(std::find(c->knots.begin(), c->knots.end(), a) - c->knots.begin());
    std::size_t from = first + multiplicity(c->knots, a) - 1 - p;  // the control point at a
    c->control.erase(c->control.begin(), c->control.begin() + static_cast<long>(from));
    c->knots.erase(c->knots.begin(), c->knots.begin() + static_cast<long>(first + multiplicity(c->knots, a)));
    c->knots.insert(c->knots.begin(), p + 1, a);

    double b = c->knots[c->control.size()];
    while (multiplicity(c->knots, b) < p) insert_knot(c, b);
    first = static_cast<std::size_t>(std::find(c->knots.begin(), c->knots.end(), b) - c->knots.begin());
    c->control.resize(first);
    c->knots.resize(first);
    c->knots.insert(c->knots.end(), p + 1, b);
}

// The curve cut into its Bézier spans. Each span is its own few control
// points and knots, clamped: work of the degree cubed a span, so that a spline
// of many spans is cut in a time that grows with their number, not its square.
std::vector<std::vector<hpoint>> bezier_spans(const hcurve &c)
{
    const std::size_t q = static_cast<std::size_t>(c.degree);
    std::vector<std::vector<hpoint>> spans;
    for (std::size_t k = q; k < c.control.size(); ++k) {
        if (!(c.knots[k + 1] > c.knots[k])) continue;
        hcurve span;
        span.degree = c.degree;
        span.knots.assign(c.knots.begin() + static_cast<long>(k - q), c.knots.begin() + static_cast<long>(k + q) + 2);
        span.control.assign(c.control.begin() + static_cast<long>(k - q), c.control.begin() + static_cast<long>(k) + 1);
        clamp(&span);
        spans.push_back(std::move(span.control));
    }
    return spans;
}

// A Bézier span of one degree more, the same curve.
std::vector<hpoint> raised(const std::vector<hpoint> &span)
{
    const std::size_t q = span.size() - 1;
    std::vector<hpoint> out{span.front()};
    for (std::size_t i = 1; i <= q; ++i)
        out.push_back(mix(span[i], span[i - 1], static_cast<double>(i) / static_cast<double>(q + 1)));
    out.push_back(span.back());
    return out;
}

// Bézier spans of one degree as a clamped curve over 0 ... spans.
hcurve from_spans(const std::vector<std::vector<hpoint>> &spans, int degree)
{
    hcurve c;
    c.degree = degree;
    const std::size_t p = static_cast<std::size_t>(degree);
    c.knots.assign(p + 1, 0.0);
    for (std::size_t j = 0; j < spans.size(); ++j) {
        c.control.insert(c.control.end(), spans[j].begin() + (j ? 1 : 0), spans[j].end());
        c.knots.insert(c.knots.end(), j + 1 < spans.size() ? p : p + 1, static_cast<double>(j + 1));
    }
    return c;
}

// An arc or ellipse arc: rational quadratic spans of at most a quarter turn,
// so that no weight is below cos 45 degrees.
hcurve conic_curve(const curve_piece &piece)
{
    const double sweep = piece.end_parameter - piece.start_parameter;
    const int count = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (pi / 2) - 1e-12)));
    const double step = sweep / count, w = std::cos(step / 2);
    std::vector<std::vector<hpoint>> spans;
    point3 from = piece.start;
    for (int j = 0; j < count; ++j) {
        double t = piece.start_parameter + step * j;
        point3 to = j + 1 == count ? piece.end : conic_point(piece, t + step);
        point3 middle = add(piece.center, times(sub(conic_point(piece, t + step / 2), piece.center), 1 / w));
        spans.push_back({lifted(from, 1), lifted(middle, w), lifted(to, 1)});
        from = to;
    }
    return from_spans(spans, 2);
}

hcurve piece_curve(const curve_piece &piece)
{
    hcurve c;
    switch (piece.kind) {
    case piece_kind::line:
        c.degree = 1;
        c.knots = {0, 0, 1, 1};
        c.control = {lifted(piece.start, 1), lifted(piece.end, 1)};
        return c;
    case piece_kind::arc:
    case piece_kind::ellipse: return conic_curve(piece);
    case piece_kind::spline: break;
    }
    c.degree = piece.degree;
    c.knots = piece.knots;
    for (std::size_t i = 0; i < piece.control.size(); ++i)
        c.control.push_back(lifted(piece.control[i], piece.weights.empty() ? 1.0 : piece.weights[i]));
    clamp(&c);
    return c;
}

// The same curve of degree `degree`, its own or higher.
hcurve raised_to(hcurve c, int degree)
{
    if (c.degree == degree) return c;
    std::vector<std::vector<hpoint>> spans = bezier_spans(c);
    for (std::vector<hpoint> &span : spans)
        for (int d = c.degree; d < degree; ++d) span = raised(span);
    return from_spans(spans, degree);
}

// ---- Cubic spans near a conic or a rational spline ----

// A Bézier span at `s` (0 to 1), by de Casteljau: its point, and its
// derivative by s, (x / w)' = (x' - (x / w) w') / w.
void bezier_at(const std::vector<hpoint> &span, double s, point3 *point, point3 *derivative)
{
    std::vector<hpoint> p = span;
    for (std::size_t n = p.size() - 1; n > 1; --n)
        for (std::size_t i = 0; i < n; ++i) p[i] = mix(p[i], p[i + 1], s);
    const hpoint h = mix(p[0], p[1], s);
    const double q = static_cast<double>(span.size() - 1);
    *point = projected(h);
    for (int c = 0; c < 3; ++c) (*derivative)[c] = (q * (p[1][c] - p[0][c]) - (*point)[c] * q * (p[1][3] - p[0][3])) / h[3];
}

// The span cut at its middle: two spans, the same curve.
void halves(const std::vector<hpoint> &span, std::vector<hpoint> *left, std::vector<hpoint> *right)
{
    std::vector<hpoint> p = span;
    const std::size_t q = p.size() - 1;
    *left = {p[0]};
    *right = {p[q]};
    for (std::size_t n = q; n > 0; --n) {
        for (std::size_t i = 0; i < n; ++i) p[i] = mix(p[i], p[i + 1], 0.5);
        left->push_back(p[0]);
        right->push_back(p[n - 1]);
    }
    std::reverse(right->begin(), right->end());
}

// How far apart two spans are, point for point at the same parameter (an
// upper bound on how far either is from the other's curve): at many points,
// and a tenth more for what lies between them. Not finite: infinite.
double apart(const std::vector<hpoint> &a, const std::vector<hpoint> &b)
{
    constexpr int samples = 24;
    double worst = 0;
    for (int k = 1; k < samples; ++k) {
        point3 pa, pb, d;
        bezier_at(a, k / double(samples), &pa, &d);
        bezier_at(b, k / double(samples), &pb, &d);
        const double gap = norm(sub(pa, pb));
        if (!(gap <= worst)) worst = std::isnan(gap) ? INFINITY : gap;
    }
    return 1.1 * worst;
}

// Whether a curve's weights differ: with all of them one value, it is the curve without them.
bool weighted(const hcurve &c)
{
    return std::any_of(c.control.begin(), c.control.end(), [&](const hpoint &h) { return h[3] != c.control[0][3]; });
}

// A conic's arc as cubic spans of one angle h each, enough of them: the
// standard cubic of a circle's arc (its handles along the tangents, 4/3 tan(h/4)
// of the radius long) is off the circle by at most 2/27 sin^6(h/4) / cos^2(h/4)
// of its radius, and the conic is the unit circle mapped by its axes, which
// stretch a distance by at most the root of their squared lengths' sum. False
// where more than a few thousand would be needed.
bool conic_cubics(const curve_piece &piece, double allowance, std::vector<std::vector<hpoint>> *spans)
{
    const double sweep = piece.end_parameter - piece.start_parameter;
    const double stretch = std::hypot(norm(piece.axis_u), norm(piece.axis_v));
    auto off = [&](int n) {
        const double q = std::fabs(sweep) / n / 4;
        return 2.0 / 27 * std::pow(std::sin(q), 6) / (std::cos(q) * std::cos(q)) * stretch;
    };
    int count = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (pi / 2) - 1e-12)));
    for (; !(off(count) <= allowance); ++count)
        if (count >= 4096 || !std::isfinite(sweep)) return false;
    const double h = sweep / count, k = 4.0 / 3 * std::tan(h / 4);
    auto tangent = [&](double t) { return add(times(piece.axis_u, -std::sin(t)), times(piece.axis_v, std::cos(t))); };
    point3 from = piece.start;
    for (int j = 0; j < count; ++j) {
        const double t = piece.start_parameter + h * j;
        const point3 to = j + 1 == count ? piece.end : conic_point(piece, t + h);
        spans->push_back({lifted(from, 1), lifted(add(from, times(tangent(t), k)), 1),
                          lifted(sub(to, times(tangent(t + h), k)), 1), lifted(to, 1)});
        from = to;
    }
    return true;
}

// A rational quadratic span that is an ellipse's arc (its middle weight, over
// the root of its end weights' product, w between 0 and 1) as that arc: about
// the centre O = M - (P1 - M) w^2 / (1 - w^2), M the chord's middle, from -acos w
// to acos w of the conjugate axes (M - O) / w, to the arc's middle, and
// (P2 - M) / sqrt(1 - w^2), along the chord; each from differences of its
// points, so that a flat arc loses nothing. False for any other span.
bool ellipse_arc_of(const std::vector<hpoint> &span, curve_piece *arc)
{
    if (span.size() != 3 || !(span[0][3] > 0) || !(span[2][3] > 0)) return false;
    const double w = span[1][3] / std::sqrt(span[0][3] * span[2][3]);
    if (!(w > 0 && w < 1)) return false;
    const point3 p0 = projected(span[0]), p1 = projected(span[1]), p2 = projected(span[2]);
    const point3 middle = times(add(p0, p2), 0.5);
    const double flat = (1 - w) * (1 + w);
    const point3 to_corner = sub(p1, middle);
    arc->kind = piece_kind::ellipse;
    arc->start = p0;
    arc->end = p2;
    arc->center = sub(middle, times(to_corner, w * w / flat));
    arc->axis_u = times(to_corner, w / flat);
    arc->axis_v = times(sub(p2, middle), 1 / std::sqrt(flat));
    arc->start_parameter = -std::acos(w);
    arc->end_parameter = std::acos(w);
    return is_finite(*arc);
}

// A rational curve as cubic spans: a span that is an ellipse's arc as that
// arc's (conic_cubics); any other as the cubic through its ends along its
// derivatives there, halved until that cubic is within `allowance` of it.
// False when a span is not after ten halvings, or the whole after some
// thousands of tries (weights at the edge of doubles).
bool rational_cubics(const hcurve &c, double allowance, std::vector<std::vector<hpoint>> *spans)
{
    constexpr int most_halvings = 10;
    long tries_left = 1 << 15;
    for (const std::vector<hpoint> &whole : bezier_spans(c)) {
        curve_piece arc;
        if (ellipse_arc_of(whole, &arc) && conic_cubics(arc, allowance, spans)) continue;
        std::vector<std::pair<std::vector<hpoint>, int>> todo{{whole, 0}};  // the next one last
        while (!todo.empty()) {
            std::vector<hpoint> span = std::move(todo.back().first);
            const int halvings = todo.back().second;
            todo.pop_back();
            point3 a, da, b, db;
            bezier_at(span, 0, &a, &da);
            bezier_at(span, 1, &b, &db);
            std::vector<hpoint> cubic{lifted(a, 1), lifted(add(a, times(da, 1.0 / 3)), 1),
                                      lifted(sub(b, times(db, 1.0 / 3)), 1), lifted(b, 1)};
            if (--tries_left < 0) return false;
            if (apart(cubic, span) <= allowance) {
                spans->push_back(std::move(cubic));
                continue;
            }
            if (halvings == most_halvings) return false;
            std::vector<hpoint> left, right;
            halves(span, &left, &right);
            todo.emplace_back(std::move(right), halvings + 1);
            todo.emplace_back(std::move(left), halvings + 1);
        }
    }
    return !spans->empty();
}

// The bulge of a segment turning through `turn` radians: a half turn's is 1
// exactly, as drawings give it, not tan(pi / 4) as a double has it.
double bulge_of(double turn)
{
    double bulge = std::tan(turn / 4);
    return std::fabs(std::fabs(bulge) - 1) <= 4e-16 ? std::copysign(1.0, bulge) : bulge;
}

// How far a point of a polyline may be from where it belongs: 1e-9 of the
// size of the curve (its box's diagonal, arcs' circles whole), and never less
// than the rounding of its largest coordinate.
double allowance_of(const std::vector<curve_piece> &pieces)
{
    point3 low{INFINITY, INFINITY, INFINITY}, high{-INFINITY, -INFINITY, -INFINITY};
    double largest = 0;
    auto take = [&](const point3 &p, double r) {
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], p[c] - r);
            high[c] = std::max(high[c], p[c] + r);
            largest = std::max(largest, std::fabs(p[c]) + r);
        }
    };
    for (const curve_piece &piece : pieces) {
        take(piece.start, 0);
        take(piece.end, 0);
        if (piece.kind == piece_kind::spline) {
            for (const point3 &p : piece.control) take(p, 0);  // their hull holds the curve
        } else if (piece.kind != piece_kind::line) {
            take(piece.center, norm(piece.axis_u));
        }
    }
    return std::max(1e-9 * norm(sub(high, low)), 1e-15 * largest);
}

// `v` made a unit vector, scaled by its largest coordinate first so that
// nothing overflows or underflows on the way; false when it has no direction
// (all zero, or not finite).
bool unit_of(const point3 &v, point3 *unit)
{
    const double largest = std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])});
    if (!(largest > 0) || !std::isfinite(largest)) return false;
    const point3 scaled{v[0] / largest, v[1] / largest, v[2] / largest};
    *unit = times(scaled, 1 / norm(scaled));
    return true;
}

// Up where it can be, so that a curve in a plane z = constant gets (0, 0, 1) and world coordinates.
point3 upward(const point3 &unit)
{
    bool down = unit[2] < 0 || (unit[2] == 0 && (unit[0] < 0 || (unit[0] == 0 && unit[1] < 0)));
    return down ? times(unit, -1) : unit;
}

// The unit normal of the plane that `corners` span (Newell's, taken from the
// first corner, so that coordinates far from the origin lose nothing), and
// their size; false when they span no plane (on one line).
bool spanned_plane(const std::vector<point3> &corners, point3 *normal, double *size)
{
    point3 sum{0, 0, 0};
    *size = 0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const point3 a = sub(corners[i], corners[0]), b = sub(corners[(i + 1) % corners.size()], corners[0]);
        sum = add(sum, {(a[1] - b[1]) * (a[2] + b[2]), (a[2] - b[2]) * (a[0] + b[0]), (a[0] - b[0]) * (a[1] + b[1])});
        *size = std::max(*size, norm(a));
    }
    if (!(norm(sum) > 1e-12 * *size * *size) || !unit_of(sum, normal)) return false;
    *normal = upward(*normal);
    return true;
}

}  // namespace

point3 world_to_object(const point3 &normal, const point3 &p)
{
    affine ocs;
    object_to_world(normal, &ocs);
    if (is_identity(ocs)) return p;
    // The map is a rotation: its inverse is its transpose.
    point3 out{};
    for (int c = 0; c < 3; ++c) out[c] = ocs.m[0][c] * p[0] + ocs.m[1][c] * p[1] + ocs.m[2][c] * p[2];
    return out;
}

curve_piece arc_piece(const point3 &center, double radius, double start_degrees, double sweep_degrees,
                      const affine &ocs, const point3 &start, const point3 &end)
{
    curve_piece piece;
    piece.kind = piece_kind::arc;
    piece.start = start;
    piece.end = end;
    piece.center = dxf::apply(ocs, center);
    piece.axis_u = turned(ocs, {radius, 0, 0});
    piece.axis_v = turned(ocs, {0, radius, 0});
    piece.start_parameter = start_degrees * (pi / 180);
    piece.end_parameter = (start_degrees + sweep_degrees) * (pi / 180);
    return piece;
}

curve_piece bulge_piece(const point3 &from, const point3 &to, double bulge, const affine &ocs)
{
    // As dxf::bulge_points finds the centre: on the chord's bisector.
    double dx = to[0] - from[0], dy = to[1] - from[1];
    double f = (1 - bulge * bulge) / (4 * bulge);
    point3 center{(from[0] + to[0]) / 2 - dy * f, (from[1] + to[1]) / 2 + dx * f, from[2]};
    double radius = std::hypot(from[0] - center[0], from[1] - center[1]);
    double start = std::atan2(from[1] - center[1], from[0] - center[0]) * (180 / pi);
    curve_piece piece = arc_piece(center, radius, start, 4 * std::atan(bulge) * (180 / pi), ocs, dxf::apply(ocs, from),
                                  dxf::apply(ocs, to));
    piece.bulge = bulge;
    return piece;
}

curve_piece ellipse_piece(const point3 &center, const point3 &major, const point3 &normal, double ratio,
                          double start, double sweep, const point3 &start_point, const point3 &end_point)
{
    curve_piece piece;
    piece.kind = piece_kind::ellipse;
    piece.start = start_point;
    piece.end = end_point;
    piece.center = center;
    piece.axis_u = major;
    // As dxf::ellipse_points makes it: square to the major axis and of ratio times its length.
    double n_len = norm(normal);
    point3 n = n_len > 0 ? times(normal, 1 / n_len) : point3{0, 0, 1};
    point3 minor = cross(n, major);
    double minor_len = norm(minor);
    piece.axis_v = minor_len > 0 ? times(minor, ratio * norm(major) / minor_len) : point3{0, 0, 0};
    piece.start_parameter = start;
    piece.end_parameter = start + sweep;
    return piece;
}

curve_piece spline_piece(const spline_data &spline, const point3 &start, const point3 &end)
{
    curve_piece piece;
    piece.kind = piece_kind::spline;
    piece.start = start;
    piece.end = end;
    if (!spline.control.empty()) {
        piece.degree = spline.degree;
        piece.knots = spline.knots;
        piece.control = spline.control;
        if (std::any_of(spline.weights.begin(), spline.weights.end(), [](double w) { return w != 1; }))
            piece.weights = spline.weights;
        return piece;
    }
    // The cubic through the fit points, span by span as a Bézier curve.
    std::vector<point3> fit;
    for (const point3 &p : spline.fit)
        if (fit.empty() || p != fit.back()) fit.push_back(p);
    piece.degree = 3;
    if (fit.size() < 2) {
        piece.degree = 1;
        piece.knots = {0, 0, 1, 1};
        piece.control = {start, end};
        return piece;
    }
    std::vector<double> t;
    std::vector<point3> second;
    natural_cubic(fit, &t, &second);
    piece.knots.assign(4, 0.0);
    piece.control.push_back(fit[0]);
    for (std::size_t i = 0; i + 1 < fit.size(); ++i) {
        double h = t[i + 1] - t[i];
        point3 chord = sub(fit[i + 1], fit[i]);
        // Its derivative by the span's own parameter, 0 to 1, at each end, over 3.
        point3 d0 = add(chord, times(add(times(second[i], 2), second[i + 1]), -h * h / 6));
        point3 d1 = add(chord, times(add(second[i], times(second[i + 1], 2)), h * h / 6));
        piece.control.push_back(add(fit[i], times(d0, 1.0 / 3)));
        piece.control.push_back(sub(fit[i + 1], times(d1, 1.0 / 3)));
        piece.control.push_back(fit[i + 1]);
        piece.knots.insert(piece.knots.end(), i + 2 < fit.size() ? 3 : 4, t[i + 1]);
    }
    piece.control.front() = start;
    return piece;
}

bool is_finite(const curve_piece &piece)
{
    auto finite = [](const point3 &p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); };
    return finite(piece.start) && finite(piece.end) && finite(piece.center) && finite(piece.axis_u) &&
           finite(piece.axis_v) && std::isfinite(piece.start_parameter) && std::isfinite(piece.end_parameter) &&
           std::all_of(piece.control.begin(), piece.control.end(), finite) &&
           std::all_of(piece.knots.begin(), piece.knots.end(), [](double u) { return std::isfinite(u); }) &&
           std::all_of(piece.weights.begin(), piece.weights.end(), [](double w) { return std::isfinite(w); });
}

curve_piece mapped(const curve_piece &piece, const affine &a)
{
    curve_piece out = piece;
    out.start = dxf::apply(a, piece.start);
    out.end = dxf::apply(a, piece.end);
    out.center = dxf::apply(a, piece.center);
    out.axis_u = turned(a, piece.axis_u);
    out.axis_v = turned(a, piece.axis_v);
    for (point3 &p : out.control) p = dxf::apply(a, p);
    if (out.kind == piece_kind::arc && !keeps_circles(a)) out.kind = piece_kind::ellipse;
    return out;
}

point3 point_on(const curve_piece &piece, double fraction)
{
    switch (piece.kind) {
    case piece_kind::line: return add(piece.start, times(sub(piece.end, piece.start), fraction));
    case piece_kind::arc:
    case piece_kind::ellipse:
        return conic_point(piece, piece.start_parameter + (piece.end_parameter - piece.start_parameter) * fraction);
    case piece_kind::spline: break;
    }
    spline_data s;
    s.degree = piece.degree;
    s.knots = piece.knots;
    s.control = piece.control;
    s.weights = piece.weights;
    double a = s.knots[static_cast<std::size_t>(s.degree)], b = s.knots[s.control.size()];
    return spline_point(s, a + (b - a) * fraction);
}

bool chain_closes(const std::vector<curve_piece> &pieces, double tolerance)
{
    if (pieces.empty() || (pieces.size() == 1 && pieces[0].kind == piece_kind::line)) return false;
    return standin::distance(pieces.back().end, pieces.front().start) <= tolerance;
}

bool planar_polyline(const std::vector<curve_piece> &pieces, bool closed, plane_polyline *out)
{
    if (pieces.empty()) return false;
    for (const curve_piece &piece : pieces)
        if (piece.kind != piece_kind::line && !is_circular(piece)) return false;
    const double eps = allowance_of(pieces);

    // The plane: an arc's, or else the one the lines' vertices span (Newell's
    // normal). An arc's from its axes' directions: the product of axes of
    // 1e160 overflows, and its length is then no length at all.
    point3 normal{0, 0, 0};
    for (const curve_piece &piece : pieces) {
        if (piece.kind != piece_kind::line) {
            point3 u, v;
            if (!unit_of(piece.axis_u, &u) || !unit_of(piece.axis_v, &v)) return false;
            normal = cross(u, v);
            break;
        }
    }
    if (normal == point3{0, 0, 0}) {
        std::vector<point3> corners{pieces.front().start};
        for (const curve_piece &piece : pieces) corners.push_back(piece.end);
        bool level = std::all_of(corners.begin(), corners.end(), [&](const point3 &p) { return p[2] == corners[0][2]; });
        double size = 0;
        if (level) {
            normal = {0, 0, 1};
        } else if (!spanned_plane(corners, &normal, &size)) {
            // On one line: any plane through it; the one square to the xy plane.
            normal = cross(sub(corners.back(), corners.front()), {0, 0, 1});
            if (!unit_of(normal, &normal)) normal = {1, 0, 0};
        }
    }
    if (!unit_of(normal, &normal)) return false;
    normal = upward(normal);
    for (const curve_piece &piece : pieces) {
        if (piece.kind == piece_kind::line) continue;
        point3 u, v;
        if (!unit_of(piece.axis_u, &u) || !unit_of(piece.axis_v, &v)) return false;
        if (!(norm(cross(cross(u, v), normal)) * norm(piece.axis_u) <= eps)) return false;
    }

    std::vector<point3> at;  // the vertices in the world
    std::vector<double> bulges;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const curve_piece &piece = pieces[i];
        // Where it starts: where the one before ends (see the header).
        const point3 &start = i == 0 ? piece.start : pieces[i - 1].end;
        const bool start_moved = start != piece.start;
        const bool end_moved = closed && i + 1 == pieces.size() && piece.end != pieces.front().start;
        if (piece.kind == piece_kind::line) {
            if (start == (end_moved ? pieces.front().start : piece.end)) continue;  // of no length
            at.push_back(start);
            bulges.push_back(0);
            continue;
        }
        const double sweep = piece.end_parameter - piece.start_parameter;
        point3 u, v;
        unit_of(piece.axis_u, &u), unit_of(piece.axis_v, &v);  // they have directions: checked above
        const double turn = dot(cross(u, v), normal) > 0 ? sweep : -sweep;
        const bool halved = std::fabs(sweep) >= full_turn || (start_moved && end_moved) ||
                            ((start_moved || end_moved) && std::fabs(sweep) > pi);
        at.push_back(start);
        if (!halved) {
            bulges.push_back(piece.bulge != 0 ? std::copysign(piece.bulge, turn) : bulge_of(turn));
            continue;
        }
        bulges.push_back(bulge_of(turn / 2));
        at.push_back(point_on(piece, 0.5));
        bulges.push_back(bulge_of(turn / 2));
    }
    if (!closed) {
        at.push_back(pieces.back().end);
        bulges.push_back(0);
    }
    if (at.size() < 2) return false;

    // In the object coordinates: exactly the world's for the normal (0, 0, 1).
    std::vector<point3> local;
    double elevation = 0;
    for (const point3 &p : at) {
        local.push_back(world_to_object(normal, p));
        elevation += local.back()[2];
    }
    elevation /= static_cast<double>(local.size());
    if (std::all_of(local.begin(), local.end(), [&](const point3 &p) { return p[2] == local[0][2]; }))
        elevation = local[0][2];
    out->normal = normal;
    out->closed = closed;
    out->elevation = elevation;
    out->vertices.clear();
    for (std::size_t i = 0; i < local.size(); ++i) {
        if (std::fabs(local[i][2] - elevation) > eps) return false;
        out->vertices.push_back({local[i][0], local[i][1], bulges[i]});
    }
    return true;
}

nurbs joined_nurbs(const std::vector<curve_piece> &pieces, bool closed, spline_form form)
{
    // Each piece as a curve of its own, exact or cubic spans near it.
    const double allowance = allowance_of(pieces) / 4;
    std::vector<hcurve> curves;
    bool approximated = false;
    int degree = 1;
    for (const curve_piece &piece : pieces) {
        std::vector<std::vector<hpoint>> spans;
        const bool conic = piece.kind == piece_kind::arc || piece.kind == piece_kind::ellipse;
        if (form == spline_form::cubic && conic && conic_cubics(piece, allowance, &spans)) {
            curves.push_back(from_spans(spans, 3));
            approximated = true;
        } else {
            curves.push_back(piece_curve(piece));
            if (form == spline_form::cubic && piece.kind == piece_kind::spline && weighted(curves.back()) &&
                rational_cubics(curves.back(), allowance, &spans)) {
                spans.front().front() = lifted(piece.start, 1);
                spans.back().back() = lifted(piece.end, 1);
                curves.back() = from_spans(spans, 3);
                approximated = true;
            }
        }
        degree = std::max(degree, curves.back().degree);
    }
    if (degree == 2) degree = 3;
    const std::size_t p = static_cast<std::size_t>(degree);

    std::vector<double> knots(p + 1, 0.0);
    std::vector<hpoint> control;
    double at = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        hcurve c = raised_to(std::move(curves[i]), degree);
        // Its parameter over a length like its own: its control polygon's.
        double span = 0;
        for (std::size_t k = 1; k < c.control.size(); ++k)
            span += standin::distance(projected(c.control[k]), projected(c.control[k - 1]));
        if (!(span > 0) || !std::isfinite(span)) span = 1;
        const double a = c.knots.front(), b = c.knots.back();
        auto place = [&](double u) { return at + (u - a) / (b - a) * span; };
        if (control.empty()) {
            control = c.control;
        } else {
            // The same curve with its weights scaled to meet the one before's,
            // and its first control point that one's last (see the header).
            const double f = control.back()[3] / c.control.front()[3];
            for (std::size_t k = 1; k < c.control.size(); ++k)
                control.push_back({c.control[k][0] * f, c.control[k][1] * f, c.control[k][2] * f, c.control[k][3] * f});
            knots.insert(knots.end(), p, at);
        }
        for (std::size_t k = p + 1; k + p + 1 < c.knots.size(); ++k) knots.push_back(place(c.knots[k]));
        at += span;
    }
    knots.insert(knots.end(), p + 1, at);
    if (closed) {
        const double w = control.back()[3];
        control.back() = lifted(projected(control.front()), w);
    }

    nurbs out;
    out.degree = degree;
    out.closed = closed;
    out.approximated = approximated;
    out.knots = std::move(knots);
    const double scale = control.front()[3];
    bool rational = false;
    for (const hpoint &h : control) {
        out.control.push_back(projected(h));
        out.weights.push_back(h[3] / scale);
        rational = rational || out.weights.back() != 1;
    }
    if (!rational) out.weights.clear();
    // The ends as they are, not through a division.
    out.control.front() = pieces.front().start;
    if (!closed) out.control.back() = pieces.back().end;
    else out.control.back() = out.control.front();
    return out;
}

bool is_finite(const plane_polyline &polyline)
{
    const point3 &n = polyline.normal;
    return std::isfinite(polyline.elevation) && std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2]) &&
           norm(n) > 0.5 &&
           std::all_of(polyline.vertices.begin(), polyline.vertices.end(), [](const plane_polyline::vertex &v) {
               return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.bulge);
           });
}

bool is_finite(const nurbs &curve)
{
    curve_piece piece;  // the checks of a spline piece
    piece.control = curve.control;
    piece.knots = curve.knots;
    piece.weights = curve.weights;
    return is_finite(piece) && std::all_of(curve.weights.begin(), curve.weights.end(), [](double w) { return w > 0; });
}

bool plane_of(const nurbs &curve, point3 *normal)
{
    double size = 0;
    if (!spanned_plane(curve.control, normal, &size)) return false;
    const double allowance = 1e-9 * size;
    return std::all_of(curve.control.begin(), curve.control.end(), [&](const point3 &p) {
        return std::fabs(dot(sub(p, curve.control[0]), *normal)) <= allowance;
    });
}

point3 nurbs_point(const nurbs &curve, double u)
{
    spline_data s;
    s.degree = curve.degree;
    s.knots = curve.knots;
    s.control = curve.control;
    s.weights = curve.weights;
    return spline_point(s, u);
}

}  // namespace hostsim::dxf
