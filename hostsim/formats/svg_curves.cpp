#include "formats/svg_curves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>

namespace hostsim {

namespace {

using standin::curve_piece;
using standin::piece_kind;
using standin::point3;

constexpr double pi = 3.14159265358979323846;
// How far a cubic may stray from its spline, in picture units.
constexpr double cubic_allowance = 0.01;
// Halvings of a span before its cubics are taken as they are: 2^10 of them.
constexpr int deepest_split = 10;

struct vec2 {
    double x = 0, y = 0;
};
vec2 operator-(const vec2 &a, const vec2 &b) { return {a.x - b.x, a.y - b.y}; }
vec2 operator+(const vec2 &a, const vec2 &b) { return {a.x + b.x, a.y + b.y}; }
vec2 operator*(const vec2 &a, double k) { return {a.x * k, a.y * k}; }
bool finite(const vec2 &a) { return std::isfinite(a.x) && std::isfinite(a.y); }

class path_writer {
public:
    explicit path_writer(const picture_frame &frame) : frame_(frame) {}

    vec2 at(const point3 &p) const
    {
        picture_point q = frame_(p);
        return {q.x, q.y};
    }
    void move(const vec2 &p)
    {
        add('M', {p});
        now_ = p;
    }
    // A line to `p`, unless the pen is there already (a joint within a gap's rounding).
    void line(const vec2 &p, bool always = true)
    {
        if (!always && std::hypot(p.x - now_.x, p.y - now_.y) < 0.5e-3) return;
        add('L', {p});
        now_ = p;
    }
    void cubic(const vec2 &c1, const vec2 &c2, const vec2 &p)
    {
        add('C', {c1, c2, p});
        now_ = p;
    }
    void arc(double rx, double ry, double rotation_degrees, bool sweep, const vec2 &p)
    {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, " A%s %s %s 0 %d %s", number(rx).c_str(), number(ry).c_str(),
                      number(rotation_degrees).c_str(), sweep ? 1 : 0, point(p).c_str());
        ok_ = ok_ && std::isfinite(rx) && std::isfinite(ry) && std::isfinite(rotation_degrees) && finite(p);
        text_ += buffer;
        now_ = p;
    }
    std::string result() const { return ok_ ? text_.substr(text_.empty() ? 0 : 1) : std::string(); }

private:
    static std::string number(double v)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.3f", v);
        return std::string(buffer) == "-0.000" ? "0.000" : buffer;
    }
    static std::string point(const vec2 &p) { return number(p.x) + "," + number(p.y); }
    void add(char command, std::initializer_list<vec2> points)
    {
        text_ += ' ';
        text_ += command;
        bool first = true;
        for (const vec2 &p : points) {
            if (!first) text_ += ' ';
            first = false;
            text_ += point(p);
            ok_ = ok_ && finite(p);
        }
    }

    const picture_frame &frame_;
    std::string text_;
    vec2 now_;
    bool ok_ = true;
};

// Cubics through `curve` from u0 to u1, its ends and tangents there its own,
// halved until each lies within the allowance of the curve.
void add_cubics(path_writer *out, const std::function<vec2(double)> &curve, double u0, double u1, int depth = 0)
{
    const double h = (u1 - u0) * 1e-5;
    const vec2 p0 = curve(u0), p3 = curve(u1);
    // One-sided differences of the second order, inside the range: no joint is crossed.
    const vec2 d0 = (curve(u0 + h) * 4 - p0 * 3 - curve(u0 + 2 * h)) * (1 / (2 * h));
    const vec2 d1 = (p3 * 3 - curve(u1 - h) * 4 + curve(u1 - 2 * h)) * (1 / (2 * h));
    const double third = (u1 - u0) / 3;
    const vec2 c1 = p0 + d0 * third, c2 = p3 - d1 * third;
    double worst = 0;
    for (double s : {0.25, 0.5, 0.75}) {
        const double r = 1 - s;
        const vec2 on_cubic = p0 * (r * r * r) + c1 * (3 * r * r * s) + c2 * (3 * r * s * s) + p3 * (s * s * s);
        const vec2 on_curve = curve(u0 + (u1 - u0) * s);
        worst = std::max(worst, std::hypot(on_cubic.x - on_curve.x, on_cubic.y - on_curve.y));
    }
    if (!(worst > cubic_allowance) || depth >= deepest_split) {
        out->cubic(c1, c2, p3);
        return;
    }
    const double middle = (u0 + u1) / 2;
    add_cubics(out, curve, u0, middle, depth + 1);
    add_cubics(out, curve, middle, u1, depth + 1);
}

// The point of a NURBS at `u`, by de Boor's algorithm on its weighted points.
point3 nurbs_point(const curve_piece &s, double u)
{
    const std::size_t p = static_cast<std::size_t>(s.degree);
    const std::size_t n = s.control.size();
    std::size_t k = static_cast<std::size_t>(std::upper_bound(s.knots.begin() + static_cast<long>(p),
                                                              s.knots.begin() + static_cast<long>(n), u) -
                                             s.knots.begin()) - 1;
    k = std::clamp(k, p, n - 1);
    std::vector<std::array<double, 4>> d(p + 1);
    for (std::size_t j = 0; j <= p; ++j) {
        const point3 &c = s.control[k - p + j];
        const double w = s.weights.empty() ? 1 : s.weights[k - p + j];
        d[j] = {c[0] * w, c[1] * w, c[2] * w, w};
    }
    for (std::size_t r = 1; r <= p; ++r)
        for (std::size_t j = p; j >= r; --j) {
            const std::size_t i = k - p + j;
            const double span = s.knots[i + p - r + 1] - s.knots[i];
            const double a = span > 0 ? (u - s.knots[i]) / span : 0;
            for (int c = 0; c < 4; ++c) d[j][c] = (1 - a) * d[j - 1][c] + a * d[j][c];
        }
    const auto &h = d[p];
    return {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
}

bool spline_is_sound(const curve_piece &s)
{
    return s.degree >= 1 && s.control.size() > static_cast<std::size_t>(s.degree) &&
           s.knots.size() == s.control.size() + static_cast<std::size_t>(s.degree) + 1 &&
           (s.weights.empty() || s.weights.size() == s.control.size()) &&
           std::is_sorted(s.knots.begin(), s.knots.end());
}

void add_spline(path_writer *out, const curve_piece &s)
{
    const std::size_t p = static_cast<std::size_t>(s.degree);
    const double first = s.knots[p], last = s.knots[s.control.size()];
    auto curve = [&](double u) { return out->at(nurbs_point(s, std::clamp(u, first, last))); };
    // One span of polynomials (or of their ratios) between two knots: its
    // cubics meet the spline's joints exactly.
    double from = first;
    for (std::size_t k = p + 1; k <= s.control.size(); ++k) {
        const double knot = s.knots[k];
        if (!(knot > from)) continue;
        if (k == s.control.size()) break;
        add_cubics(out, curve, from, knot);
        from = knot;
    }
    if (last > from) add_cubics(out, curve, from, last);
    out->line(out->at(s.end), false);
}

void add_conic(path_writer *out, const curve_piece &piece)
{
    const vec2 c = out->at(piece.center);
    const vec2 a = out->at({piece.center[0] + piece.axis_u[0], piece.center[1] + piece.axis_u[1],
                            piece.center[2] + piece.axis_u[2]}) - c;
    const vec2 b = out->at({piece.center[0] + piece.axis_v[0], piece.center[1] + piece.axis_v[1],
                            piece.center[2] + piece.axis_v[2]}) - c;
    const double t0 = piece.start_parameter, t1 = piece.end_parameter;
    auto curve = [&](double t) { return c + a * std::cos(t) + b * std::sin(t); };
    const double det = a.x * b.y - a.y * b.x;
    const double size = a.x * a.x + a.y * a.y + b.x * b.x + b.y * b.y;
    if (!(std::fabs(det) > 1e-9 * size)) {
        // Seen edge on: the arc is a stretch of a line, perhaps run back and forth.
        add_cubics(out, curve, t0, t1);
        out->line(out->at(piece.end), false);
        return;
    }
    // The ellipse the axes (conjugate diameters in the picture) span: its
    // radii are the singular values of [a b], its major axis their eigenvector.
    const double p = a.x * a.x + b.x * b.x, q = a.y * a.y + b.y * b.y, r = a.x * a.y + b.x * b.y;
    const double mean = (p + q) / 2, spread = std::hypot((p - q) / 2, r);
    const double rx = std::sqrt(mean + spread), ry = std::sqrt(std::max(mean - spread, 0.0));
    const double rotation = 0.5 * std::atan2(2 * r, p - q) * 180 / pi;
    const bool sweep = (det > 0) == (t1 > t0);
    // Parts of a third of a turn at most: no part needs the large-arc flag,
    // and a full circle, whose ends are one point, is drawn whole.
    const int parts = std::max(1, static_cast<int>(std::ceil(std::fabs(t1 - t0) / (2 * pi / 3) - 1e-9)));
    for (int i = 1; i <= parts; ++i) {
        const vec2 end = i == parts ? out->at(piece.end) : curve(t0 + (t1 - t0) * i / parts);
        out->arc(rx, ry, rotation, sweep, end);
    }
}

}  // namespace

std::string svg_path_data(const std::vector<curve_piece> &pieces, const picture_frame &frame)
{
    if (pieces.empty()) return std::string();
    path_writer out(frame);
    out.move(out.at(pieces.front().start));
    for (const curve_piece &piece : pieces) {
        out.line(out.at(piece.start), false);
        switch (piece.kind) {
        case piece_kind::line: out.line(out.at(piece.end)); break;
        case piece_kind::arc:
        case piece_kind::ellipse: add_conic(&out, piece); break;
        case piece_kind::spline:
            if (!spline_is_sound(piece)) return std::string();
            add_spline(&out, piece);
            break;
        }
    }
    return out.result();
}

}  // namespace hostsim
