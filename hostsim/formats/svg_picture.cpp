#include "formats/svg_picture.h"

#include "formats/drawing.h"

#include <cstdio>

namespace hostsim {

namespace {

constexpr double header_height = 36;
constexpr double row = 20;
constexpr double left = 40;

std::string fixed(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// A legend row: a sample drawn at the left, its text beside it.
std::string legend_row(double y, const std::string &sample, const std::string &text)
{
    return sample + "<text x=\"" + fixed(left + 34) + "\" y=\"" + fixed(y + 4) + "\">" + markup_escaped(text) +
           "</text>\n";
}

std::string line_sample(double y, const std::string &colour, double width, const char *dashes = nullptr)
{
    return "<line x1=\"" + fixed(left) + "\" y1=\"" + fixed(y) + "\" x2=\"" + fixed(left + 24) + "\" y2=\"" +
           fixed(y) + "\" stroke=\"" + colour + "\" stroke-width=\"" + fixed(width) + "\"" +
           (dashes ? std::string(" stroke-dasharray=\"") + dashes + "\"" : std::string()) + "/>";
}

}  // namespace

std::string svg_text(const standin::host &host)
{
    const drawing d = draw(host);

    std::string legend;
    double y = header_height + d.height + 8;
    legend += legend_row(y, line_sample(y, object_colour, 1.25), "part objects");
    std::size_t joined = 0, failed = 0;
    bool any_break = false;
    for (const drawn_pass &pass : d.passes) {
        (pass.joined ? joined : failed)++;
        any_break = any_break || pass.broke.has_value();
        if (static_cast<std::size_t>(pass.number) > listed_passes) continue;
        y += row;
        legend += legend_row(y, pass.joined ? line_sample(y, pass.colour, 4) : line_sample(y, pass.colour, 3, "7 4"),
                             pass.label);
    }
    if (d.passes.size() > listed_passes) {
        y += row;
        legend += legend_row(y, "", "... and " + std::to_string(d.passes.size() - listed_passes) +
                                        " more passes; in all " + std::to_string(joined) + " joined, " +
                                        std::to_string(failed) + " failed");
    }
    if (!d.passes.empty()) {
        y += row;
        legend += legend_row(y,
                             "<text x=\"" + fixed(left + 12) + "\" y=\"" + fixed(y + 4) +
                                 "\" text-anchor=\"middle\" font-weight=\"600\">1 2 3</text>",
                             "the order in which a pass joined its members");
        y += row;
        legend += legend_row(y, "<circle cx=\"" + fixed(left + 12) + "\" cy=\"" + fixed(y) + "\" r=\"3.5\"/>",
                             "where each member starts");
    }
    if (any_break) {
        y += row;
        legend += legend_row(y,
                             "<circle cx=\"" + fixed(left + 12) + "\" cy=\"" + fixed(y) + "\" r=\"7\" fill=\"none\" stroke=\"" +
                                 failed_colour + "\" stroke-width=\"1.5\"/>",
                             "free ends where the chain of a failed pass broke");
    }
    const double height = y + row;

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + fixed(d.width) + "\" height=\"" + fixed(height) +
           "\" viewBox=\"0 0 " + fixed(d.width) + " " + fixed(height) + "\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += "<text x=\"" + fixed(left) + "\" y=\"24\" font-family=\"sans-serif\" font-size=\"14\" fill=\"#202124\">" +
           markup_escaped(d.plane.description) + "</text>\n";
    svg += "<g transform=\"translate(0 " + fixed(header_height) + ")\">\n" + d.body + "</g>\n";
    svg += "<g font-family=\"sans-serif\" font-size=\"13\" fill=\"#202124\">\n" + legend + "</g>\n";
    svg += "</svg>\n";
    return svg;
}

}  // namespace hostsim
