#include "formats/svg_picture.h"

#include "formats/json_text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace hostsim {

namespace {

const char *const pass_colours[] = {"#1a73e8", "#e37400", "#188038", "#9334e6", "#c5221f",
                                    "#007b83", "#b06000", "#3c4043"};
const char *const failed_colour = "#d93025";

std::string escaped(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string fixed(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// Maps part coordinates onto the picture. Differences are taken of halves
// (exact, and the same result) so that coordinates near the largest double do
// not overflow to infinity and give a picture of NaN.
struct view {
    double min_x, max_y, scale, margin;
    std::string x(double px) const { return fixed(margin + (px / 2 - min_x / 2) * (2 * scale)); }
    std::string y(double py) const { return fixed(margin + (max_y / 2 - py / 2) * (2 * scale)); }
    std::string points(const std::vector<standin::point3> &pts) const
    {
        std::string text;
        for (const standin::point3 &p : pts) {
            if (!text.empty()) text += ' ';
            text += x(p[0]) + "," + y(p[1]);
        }
        return text;
    }
};

const standin::point3 &middle_point(const std::vector<standin::point3> &pts, standin::point3 *scratch)
{
    if (pts.size() % 2 == 1) return pts[pts.size() / 2];
    const standin::point3 &a = pts[pts.size() / 2 - 1];
    const standin::point3 &b = pts[pts.size() / 2];
    *scratch = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
    return *scratch;
}

}  // namespace

std::string svg_text(const standin::host &host)
{
    const standin::part &part = host.model();
    std::unordered_set<tag_t> joined_tags;
    for (const standin::joined_curve &curve : host.joined()) joined_tags.insert(curve.tag);

    double min_x = std::numeric_limits<double>::infinity(), max_x = -min_x;
    double min_y = min_x, max_y = -min_x;
    for (const standin::part_object &object : part.objects()) {
        for (const standin::point3 &p : object.points) {
            min_x = std::min(min_x, p[0]);
            max_x = std::max(max_x, p[0]);
            min_y = std::min(min_y, p[1]);
            max_y = std::max(max_y, p[1]);
        }
    }
    if (!(min_x <= max_x)) min_x = max_x = min_y = max_y = 0;
    const double width = 960, margin = 40, legend_height = 24.0 * (host.join_attempts().size() + 3);
    double half_span = std::max({max_x / 2 - min_x / 2, max_y / 2 - min_y / 2, 0.5e-9});
    double scale = (width - 2 * margin) / 2 / half_span;
    double drawing_height = (max_y / 2 - min_y / 2) * (2 * scale);
    const view v{min_x, max_y, scale, margin};
    const double height = drawing_height + 2 * margin + legend_height;

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + fixed(width) + "\" height=\"" +
           fixed(height) + "\" viewBox=\"0 0 " + fixed(width) + " " + fixed(height) + "\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += "<g fill=\"none\" stroke=\"#9aa0a6\" stroke-width=\"1\">\n";
    for (const standin::part_object &object : part.objects()) {
        if (joined_tags.count(object.tag)) continue;
        if (object.kind == standin::object_kind::point) {
            svg += "<circle cx=\"" + v.x(object.points[0][0]) + "\" cy=\"" + v.y(object.points[0][1]) +
                   "\" r=\"3\"/>\n";
        } else {
            svg += "<polyline points=\"" + v.points(object.points) + "\"/>\n";
        }
    }
    svg += "</g>\n";

    std::size_t pass = 0;
    std::string legend;
    double legend_y = drawing_height + 2 * margin;
    legend += "<text x=\"" + fixed(margin + 24) + "\" y=\"" + fixed(legend_y + 4) +
              "\">part objects</text>\n<line x1=\"" + fixed(margin) + "\" y1=\"" + fixed(legend_y) +
              "\" x2=\"" + fixed(margin + 16) + "\" y2=\"" + fixed(legend_y) +
              "\" stroke=\"#9aa0a6\" stroke-width=\"1\"/>\n";
    for (const standin::join_attempt &attempt : host.join_attempts()) {
        ++pass;
        bool joined = attempt.code == 0;
        std::string colour = joined ? pass_colours[(pass - 1) % (sizeof pass_colours / sizeof *pass_colours)]
                                    : failed_colour;
        if (joined) {
            const standin::part_object *curve = part.find(attempt.tag);
            if (curve)
                svg += "<polyline fill=\"none\" stroke=\"" + colour +
                       "\" stroke-width=\"4\" stroke-opacity=\"0.75\" stroke-linejoin=\"round\" points=\"" +
                       v.points(curve->points) + "\"/>\n";
        }
        svg += "<g fill=\"" + colour + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
        for (std::size_t k = 0; k < attempt.members.size(); ++k) {
            const standin::part_object *member = part.find(attempt.members[k]);
            if (!member || member->points.empty()) continue;
            standin::point3 scratch{};
            const standin::point3 &mid = middle_point(member->points, &scratch);
            svg += "<circle cx=\"" + v.x(member->points[0][0]) + "\" cy=\"" + v.y(member->points[0][1]) +
                   "\" r=\"3\"/>";
            svg += "<text x=\"" + v.x(mid[0]) + "\" y=\"" + v.y(mid[1]) + "\" dx=\"4\" dy=\"-4\">" +
                   std::to_string(k + 1) + "</text>\n";
        }
        svg += "</g>\n";

        legend_y += 24;
        std::string label = "pass " + std::to_string(pass) + ": ";
        label += joined ? "curve " + std::to_string(attempt.tag) + " joined from " +
                              std::to_string(attempt.members.size()) + " objects"
                        : "join of " + std::to_string(attempt.members.size()) + " objects failed (code " +
                              std::to_string(attempt.code) + ")";
        legend += "<line x1=\"" + fixed(margin) + "\" y1=\"" + fixed(legend_y) + "\" x2=\"" +
                  fixed(margin + 16) + "\" y2=\"" + fixed(legend_y) + "\" stroke=\"" + colour +
                  "\" stroke-width=\"4\"/>\n<text x=\"" + fixed(margin + 24) + "\" y=\"" +
                  fixed(legend_y + 4) + "\">" + escaped(label) + "</text>\n";
    }
    legend_y += 24;
    legend += "<text x=\"" + fixed(margin) + "\" y=\"" + fixed(legend_y + 4) +
              "\">numbers: each pass's picks in their joined order; dots: where each pick starts</text>\n";
    svg += "<g font-family=\"sans-serif\" font-size=\"13\" fill=\"#202124\">\n" + legend + "</g>\n";
    svg += "</svg>\n";
    return svg;
}

}  // namespace hostsim
