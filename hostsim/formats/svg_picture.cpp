#include "formats/svg_picture.h"

#include "formats/drawing.h"

#include <algorithm>
#include <cstdio>

namespace hostsim {

namespace {

constexpr double header_height = 36;
constexpr double row = 20;
constexpr double left = 40;
constexpr double legend_gap = 24;   // between the drawing and the legend beside it
constexpr double sample_width = 24;
constexpr double text_offset = 34;  // a row's text from the row's left
// A legend text's width, at most, for its characters at 13 units.
constexpr double character_width = 7.2;

std::string fixed(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// The legend, a column of rows: a sample drawn at the left, its text beside it.
class legend_column {
public:
    legend_column(double x, double y) : x_(x), y_(y) {}

    void add(const std::string &sample_at_y, const std::string &text)
    {
        body_ += sample_at_y + "<text x=\"" + fixed(x_ + text_offset) + "\" y=\"" + fixed(y_ + 4) + "\">" +
                 markup_escaped(text) + "</text>\n";
        widest_ = std::max(widest_, text_offset + character_width * static_cast<double>(text.size()));
        y_ += row;
    }
    double x() const { return x_; }
    double y() const { return y_; }
    double width() const { return widest_; }
    const std::string &body() const { return body_; }

    std::string line_sample(const std::string &colour, double width, const char *dashes = nullptr) const
    {
        return "<line x1=\"" + fixed(x_) + "\" y1=\"" + fixed(y_) + "\" x2=\"" + fixed(x_ + sample_width) +
               "\" y2=\"" + fixed(y_) + "\" stroke=\"" + colour + "\" stroke-width=\"" + fixed(width) + "\"" +
               (dashes ? std::string(" stroke-dasharray=\"") + dashes + "\"" : std::string()) + "/>";
    }
    std::string circle_sample(double radius, const std::string &paint) const
    {
        return "<circle cx=\"" + fixed(x_ + sample_width / 2) + "\" cy=\"" + fixed(y_) + "\" r=\"" + fixed(radius) +
               "\"" + paint + "/>";
    }
    std::string text_sample(const std::string &text) const
    {
        return "<text x=\"" + fixed(x_ + sample_width / 2) + "\" y=\"" + fixed(y_ + 4) +
               "\" text-anchor=\"middle\" font-weight=\"600\">" + text + "</text>";
    }

private:
    double x_, y_;
    double widest_ = 0;
    std::string body_;
};

}  // namespace

std::string svg_text(const standin::host &host)
{
    const drawing d = draw(host);

    // Beside the drawing, so that a wide part keeps the picture short and a
    // tall one keeps it narrow: every mark the drawing uses, then the passes.
    legend_column legend(d.width + legend_gap, header_height + row);
    legend.add(legend.line_sample(object_colour, 1.25), "part objects");
    bool any_point = false;
    for (const drawn_object &object : d.objects) any_point = any_point || object.kind == standin::object_kind::point;
    if (any_point) legend.add(legend.circle_sample(3, " fill=\"#ffffff\" stroke=\"" + std::string(object_colour) +
                                                          "\" stroke-width=\"1.25\""),
                              "points of the part (never joined)");
    std::size_t joined = 0, failed = 0;
    bool any_break = false;
    for (const drawn_pass &pass : d.passes) {
        (pass.joined ? joined : failed)++;
        any_break = any_break || pass.broke.has_value();
    }
    if (!d.passes.empty()) {
        legend.add(legend.text_sample("1 2 3"), "the order in which a pass joined its members");
        legend.add(legend.circle_sample(3.5, ""), "where each member starts");
    }
    if (any_break) {
        legend.add("<line x1=\"" + fixed(legend.x()) + "\" y1=\"" + fixed(legend.y()) + "\" x2=\"" +
                       fixed(legend.x() + sample_width) + "\" y2=\"" + fixed(legend.y()) + "\" stroke=\"" +
                       failed_colour + "\" stroke-width=\"1.5\" stroke-dasharray=\"2 3\"/>" +
                       legend.circle_sample(7, " fill=\"none\" stroke=\"" + std::string(failed_colour) +
                                                   "\" stroke-width=\"1.5\""),
                   "free ends where the chain of a failed pass broke, and the gap between them");
    }
    for (const drawn_pass &pass : d.passes) {
        if (static_cast<std::size_t>(pass.number) > listed_passes) continue;
        legend.add(pass.joined ? legend.line_sample(pass.colour, 4) : legend.line_sample(pass.colour, 3, "7 4"),
                   pass.label);
    }
    if (d.passes.size() > listed_passes)
        legend.add("", "... and " + std::to_string(d.passes.size() - listed_passes) + " more passes; in all " +
                           std::to_string(joined) + " joined, " + std::to_string(failed) + " failed");

    const double width = std::max(legend.x() + legend.width() + left,
                                  2 * left + character_width * static_cast<double>(d.plane.description.size()));
    const double height = std::max(header_height + d.height, legend.y());

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + fixed(width) + "\" height=\"" + fixed(height) +
           "\" viewBox=\"0 0 " + fixed(width) + " " + fixed(height) + "\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += "<text x=\"" + fixed(left) + "\" y=\"24\" font-family=\"sans-serif\" font-size=\"14\" fill=\"#202124\">" +
           markup_escaped(d.plane.description) + "</text>\n";
    svg += "<g transform=\"translate(0 " + fixed(header_height) + ")\">\n" + d.body + "</g>\n";
    svg += "<g class=\"legend\" font-family=\"sans-serif\" font-size=\"13\" fill=\"#202124\">\n" + legend.body() +
           "</g>\n";
    svg += "</svg>\n";
    return svg;
}

}  // namespace hostsim
