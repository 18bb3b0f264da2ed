#include "formats/dxf/dxf_geometry.h"
#include "formats/vectors.h"

#include <algorithm>
#include <cmath>

namespace hostsim::dxf {

namespace {

using namespace vectors;

constexpr double pi = 3.14159265358979323846;

// Cosine and sine of an angle in degrees, exact at whole multiples of 90.
void unit_at_degrees(double degrees, double *c, double *s)
{
    double turns = degrees / 90.0;
    if (turns == std::floor(turns) && std::fabs(turns) < 1e15) {
        long long quarter = static_cast<long long>(turns) % 4;
        if (quarter < 0) quarter += 4;
        const double cs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        *c = cs[quarter][0];
        *s = cs[quarter][1];
        return;
    }
    double radians = degrees * (pi / 180.0);
    *c = std::cos(radians);
    *s = std::sin(radians);
}

// The same for radians, exact where the angle is a whole multiple of pi/2 as a double.
void unit_at_radians(double radians, double *c, double *s)
{
    double quarters = radians / (pi / 2);
    if (quarters == std::floor(quarters) && std::fabs(quarters) < 1e15) {
        unit_at_degrees(quarters * 90, c, s);
        return;
    }
    *c = std::cos(radians);
    *s = std::sin(radians);
}

int arc_segments(double sweep_degrees)
{
    double steps = std::ceil(std::fabs(sweep_degrees) / 5.0 - 1e-9);  // 90 degrees from a bulge may come out a hair above
    if (!(steps >= 2)) return 2;
    return steps > max_arc_segments ? max_arc_segments : static_cast<int>(steps);
}

// De Boor's algorithm at `u` in span k, in homogeneous coordinates.
point3 de_boor(const spline_data &s, std::size_t k, double u, std::vector<std::array<double, 4>> *work)
{
    int p = s.degree;
    work->resize(static_cast<std::size_t>(p) + 1);
    for (int j = 0; j <= p; ++j) {
        std::size_t i = k - static_cast<std::size_t>(p) + static_cast<std::size_t>(j);
        double w = s.weights.empty() ? 1.0 : s.weights[i];
        (*work)[j] = {s.control[i][0] * w, s.control[i][1] * w, s.control[i][2] * w, w};
    }
    for (int r = 1; r <= p; ++r) {
        for (int j = p; j >= r; --j) {
            std::size_t i = k - static_cast<std::size_t>(p) + static_cast<std::size_t>(j);
            double left = s.knots[i], right = s.knots[i + static_cast<std::size_t>(p - r) + 1];
            double alpha = right > left ? (u - left) / (right - left) : 0.0;
            for (int c = 0; c < 4; ++c) (*work)[j][c] = (1 - alpha) * (*work)[j - 1][c] + alpha * (*work)[j][c];
        }
    }
    const std::array<double, 4> &h = (*work)[p];
    return {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
}

bool control_spline_points(const spline_data &s, std::vector<point3> *points, std::string *why)
{
    std::size_t n = s.control.size();
    if (s.degree < 1 || s.degree > 25) {
        *why = "a spline's degree must be from 1 to 25";
        return false;
    }
    std::size_t p = static_cast<std::size_t>(s.degree);
    if (n < p + 1) {
        *why = "a spline of degree " + std::to_string(p) + " needs at least " + std::to_string(p + 1) +
               " control points";
        return false;
    }
    if (s.knots.size() != n + p + 1) {
        *why = "a spline with " + std::to_string(n) + " control points of degree " + std::to_string(p) + " has " +
               std::to_string(n + p + 1) + " knots, not " + std::to_string(s.knots.size());
        return false;
    }
    for (std::size_t i = 1; i < s.knots.size(); ++i) {
        if (s.knots[i] < s.knots[i - 1]) {
            *why = "a spline's knots go down";
            return false;
        }
    }
    if (!s.weights.empty()) {
        if (s.weights.size() != n) {
            *why = "a spline has " + std::to_string(s.weights.size()) + " weights for " + std::to_string(n) +
                   " control points";
            return false;
        }
        for (double w : s.weights) {
            if (!(w > 0)) {
                *why = "a spline's weights must be above 0";
                return false;
            }
        }
    }
    double u0 = s.knots[p], u1 = s.knots[n];
    if (!(u1 > u0)) {
        *why = "a spline's knots leave it no span";
        return false;
    }
    std::size_t spans = 0;
    for (std::size_t k = p; k < n; ++k)
        if (s.knots[k + 1] > s.knots[k]) ++spans;
    std::size_t segments = std::min<std::size_t>(max_spline_segments, spans * spline_segments_per_span);

    std::vector<std::array<double, 4>> work;
    points->clear();
    points->reserve(segments + 1);
    std::size_t k = p;
    for (std::size_t i = 0; i <= segments; ++i) {
        double u = i == segments ? u1 : u0 + (u1 - u0) * static_cast<double>(i) / static_cast<double>(segments);
        while (k + 1 < n && s.knots[k + 1] <= u) ++k;
        points->push_back(de_boor(s, k, u, &work));
    }
    // Clamped ends are the end control points themselves.
    bool clamped_start = std::all_of(s.knots.begin(), s.knots.begin() + static_cast<long>(p) + 1,
                                     [&](double t) { return t == s.knots[0]; });
    bool clamped_end = std::all_of(s.knots.begin() + static_cast<long>(n), s.knots.end(),
                                   [&](double t) { return t == s.knots.back(); });
    if (clamped_start) points->front() = s.control.front();
    if (clamped_end) points->back() = s.control.back();
    return true;
}

// The natural cubic spline through `fit`, each coordinate a function of chord length.
bool fit_spline_points(const spline_data &s, std::vector<point3> *points, std::string *why)
{
    std::vector<point3> fit;
    for (const point3 &p : s.fit)
        if (fit.empty() || p != fit.back()) fit.push_back(p);
    if (fit.size() < 2) {
        if (s.fit.size() < 2) {
            *why = "a spline needs control points or at least two fit points";
            return false;
        }
        *points = {s.fit.front(), s.fit.back()};
        return true;
    }
    std::size_t m = fit.size();
    std::vector<double> t;
    std::vector<point3> second;
    natural_cubic(fit, &t, &second);
    std::size_t per = std::max<std::size_t>(1, std::min<std::size_t>(spline_segments_per_span,
                                                                      max_spline_segments / (m - 1)));
    points->clear();
    points->reserve((m - 1) * per + 1);
    for (std::size_t i = 0; i + 1 < m; ++i) {
        points->push_back(fit[i]);
        double h = t[i + 1] - t[i];
        for (std::size_t j = 1; j < per; ++j) {
            double a = static_cast<double>(j) / static_cast<double>(per), b = 1 - a;
            point3 q{};
            for (int c = 0; c < 3; ++c)
                q[c] = b * fit[i][c] + a * fit[i + 1][c] +
                       ((b * b * b - b) * second[i][c] + (a * a * a - a) * second[i + 1][c]) * h * h / 6;
            points->push_back(q);
        }
    }
    points->push_back(fit.back());
    points->front() = s.fit.front();
    return true;
}

}  // namespace

point3 apply(const affine &a, const point3 &p)
{
    point3 q{};
    for (int r = 0; r < 3; ++r) q[r] = a.m[r][0] * p[0] + a.m[r][1] * p[1] + a.m[r][2] * p[2] + a.m[r][3];
    return q;
}

affine compose(const affine &outer, const affine &inner)
{
    affine out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            double v = c == 3 ? outer.m[r][3] : 0.0;
            for (int k = 0; k < 3; ++k) v += outer.m[r][k] * inner.m[k][c];
            out.m[r][c] = v;
        }
    }
    return out;
}

bool is_identity(const affine &a)
{
    const affine unit;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (a.m[r][c] != unit.m[r][c]) return false;
    return true;
}

bool keeps_circles(const affine &a)
{
    // In the xy plane, where a block's arcs are drawn: its two axes stay square and of one length.
    point3 x{a.m[0][0], a.m[1][0], a.m[2][0]}, y{a.m[0][1], a.m[1][1], a.m[2][1]};
    double lx = norm(x), ly = norm(y);
    double eps = 1e-9 * std::max(lx, ly);
    return lx > 0 && std::fabs(lx - ly) <= eps && std::fabs(x[0] * y[0] + x[1] * y[1] + x[2] * y[2]) <= eps * lx;
}

bool object_to_world(const point3 &normal, affine *out)
{
    *out = affine();
    if (normal[0] == 0 && normal[1] == 0 && normal[2] > 0) return true;
    double n_len = norm(normal);
    if (!(n_len > 0) || !std::isfinite(n_len)) return false;
    point3 n = times(normal, 1 / n_len);
    const double limit = 1.0 / 64;
    point3 ax = std::fabs(n[0]) < limit && std::fabs(n[1]) < limit ? cross({0, 1, 0}, n) : cross({0, 0, 1}, n);
    ax = times(ax, 1 / norm(ax));
    point3 ay = cross(n, ax);
    ay = times(ay, 1 / norm(ay));
    for (int r = 0; r < 3; ++r) {
        out->m[r][0] = ax[r];
        out->m[r][1] = ay[r];
        out->m[r][2] = n[r];
        out->m[r][3] = 0;
    }
    return true;
}

double sweep_of(double start, double end, double turn)
{
    // Writers round the end of a full turn: 2 pi to twelve digits, 6.28318530718,
    // is a hair above it, printf's six, 6.28319, 7.5e-7 of a turn above; taken
    // as they stand, both wrap round to a speck. So a range that falls short of
    // a full turn, or runs past one or more, by at most a millionth of a turn is
    // a full turn: the gap it would leave is a millionth of the circle, which no
    // one draws on purpose. An end just past its start is a small arc, as
    // written (a writer rounds one angle to one text, so it is no full turn),
    // unless the two agree to twelve digits: equal angles make a full turn.
    const double d = end - start;
    if (!std::isfinite(d)) return turn;
    if (std::fabs(d) <= 1e-12 * std::max({std::fabs(start), std::fabs(end), turn})) return turn;
    const double turns = d / turn, whole = std::round(turns);
    if (whole != 0 && std::fabs(turns - whole) <= 1e-6) return turn;
    double sweep = std::fmod(d, turn);
    if (sweep < 0) sweep += turn;
    if (!(sweep > 0) || turn - sweep <= 1e-6 * turn) return turn;
    return sweep;
}

std::vector<point3> arc_points(double cx, double cy, double elevation, double radius, double start_degrees,
                               double sweep_degrees)
{
    int segments = arc_segments(sweep_degrees);
    std::vector<point3> points;
    points.reserve(static_cast<std::size_t>(segments) + 1);
    for (int i = 0; i <= segments; ++i) {
        double degrees = i == segments ? start_degrees + sweep_degrees
                                       : start_degrees + sweep_degrees * i / segments;
        double c = 0, s = 0;
        unit_at_degrees(degrees, &c, &s);
        points.push_back({cx + radius * c, cy + radius * s, elevation});
    }
    if (std::fabs(sweep_degrees) == 360.0) points.back() = points.front();
    return points;
}

std::vector<point3> bulge_points(const point3 &from, const point3 &to, double bulge)
{
    double dx = to[0] - from[0], dy = to[1] - from[1];
    if (bulge == 0 || (dx == 0 && dy == 0)) return {from, to};
    double theta = 4 * std::atan(bulge);  // the included angle, signed
    // The centre lies on the chord's bisector, to the left for a positive bulge below 1.
    double f = (1 - bulge * bulge) / (4 * bulge);
    double cx = (from[0] + to[0]) / 2 - dy * f, cy = (from[1] + to[1]) / 2 + dx * f;
    double radius = std::hypot(from[0] - cx, from[1] - cy);
    double start = std::atan2(from[1] - cy, from[0] - cx);
    int segments = arc_segments(theta * 180 / pi);
    std::vector<point3> points;
    points.reserve(static_cast<std::size_t>(segments) + 1);
    points.push_back(from);
    for (int i = 1; i < segments; ++i) {
        double a = start + theta * i / segments;
        points.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a), from[2]});
    }
    points.push_back(to);
    return points;
}

std::vector<point3> ellipse_points(const point3 &center, const point3 &major, const point3 &normal, double ratio,
                                   double start, double end)
{
    point3 n = normal;
    double n_len = norm(n);
    n = n_len > 0 ? times(n, 1 / n_len) : point3{0, 0, 1};
    // Of the major axis's length, at right angles to it, whether or not the file has it square to the normal.
    point3 minor = cross(n, major);
    double minor_len = norm(minor);
    minor = minor_len > 0 ? times(minor, ratio * norm(major) / minor_len) : point3{0, 0, 0};
    const double sweep = sweep_of(start, end, 2 * pi);
    const bool closed = sweep == 2 * pi;
    int segments = arc_segments(sweep * 180 / pi);
    std::vector<point3> points;
    points.reserve(static_cast<std::size_t>(segments) + 1);
    for (int i = 0; i <= segments; ++i) {
        double t = i == segments ? start + sweep : start + sweep * i / segments;
        double c = 0, s = 0;
        unit_at_radians(t, &c, &s);
        points.push_back({center[0] + c * major[0] + s * minor[0], center[1] + c * major[1] + s * minor[1],
                          center[2] + c * major[2] + s * minor[2]});
    }
    if (closed) points.back() = points.front();
    return points;
}

void natural_cubic(const std::vector<point3> &fit, std::vector<double> *t_out, std::vector<point3> *second_out)
{
    std::size_t m = fit.size();
    std::vector<double> &t = *t_out;
    t.assign(m, 0.0);
    for (std::size_t i = 1; i < m; ++i) {
        point3 d{fit[i][0] - fit[i - 1][0], fit[i][1] - fit[i - 1][1], fit[i][2] - fit[i - 1][2]};
        t[i] = t[i - 1] + norm(d);
    }
    // Second derivatives at the fit points: a tridiagonal system, zero at both ends.
    std::vector<point3> &second = *second_out;
    second.assign(m, point3{0, 0, 0});
    if (m > 2) {
        std::vector<double> diag(m), upper(m);
        std::vector<point3> rhs(m);
        for (std::size_t i = 1; i + 1 < m; ++i) {
            double h0 = t[i] - t[i - 1], h1 = t[i + 1] - t[i];
            diag[i] = 2 * (h0 + h1);
            upper[i] = h1;
            for (int c = 0; c < 3; ++c)
                rhs[i][c] = 6 * ((fit[i + 1][c] - fit[i][c]) / h1 - (fit[i][c] - fit[i - 1][c]) / h0);
        }
        for (std::size_t i = 2; i + 1 < m; ++i) {  // forward elimination
            double h0 = t[i] - t[i - 1];
            double f = h0 / diag[i - 1];
            diag[i] -= f * upper[i - 1];
            for (int c = 0; c < 3; ++c) rhs[i][c] -= f * rhs[i - 1][c];
        }
        for (std::size_t i = m - 2; i >= 1; --i) {
            for (int c = 0; c < 3; ++c)
                second[i][c] = (rhs[i][c] - (i + 2 < m ? upper[i] * second[i + 1][c] : 0.0)) / diag[i];
            if (i == 1) break;
        }
    }
}

point3 spline_point(const spline_data &spline, double u)
{
    std::size_t p = static_cast<std::size_t>(spline.degree), n = spline.control.size();
    std::size_t k = p;
    while (k + 1 < n && spline.knots[k + 1] <= u) ++k;
    std::vector<std::array<double, 4>> work;
    return de_boor(spline, k, u, &work);
}

bool spline_points(const spline_data &spline, std::vector<point3> *points, std::string *why)
{
    if (!spline.control.empty()) return control_spline_points(spline, points, why);
    return fit_spline_points(spline, points, why);
}

}  // namespace hostsim::dxf
