// What the DXF tests share: drawings written compactly, read, and refused.
#ifndef HOSTSIM_TESTS_DXF_FIXTURES_H
#define HOSTSIM_TESTS_DXF_FIXTURES_H

#include "formats/dxf/dxf_part.h"
#include "formats/dxf/dxf_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dxf_fixtures {

using hostsim::dxf_part;
using standin::object_kind;
using standin::point3;

// Pairs as text, one "code value" a line: "0 LINE\n10 1.5\n" -> "0\nLINE\n10\n1.5\n".
inline std::string pairs(const std::string &compact, const std::string &eol = "\n")
{
    std::string text;
    std::size_t pos = 0;
    while (pos < compact.size()) {
        std::size_t end = compact.find('\n', pos);
        if (end == std::string::npos) end = compact.size();
        std::string line = compact.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) continue;
        std::size_t space = line.find(' ');
        text += line.substr(0, space) + eol + (space == std::string::npos ? "" : line.substr(space + 1)) + eol;
    }
    return text;
}

// A drawing with these entities and, when given, these blocks.
inline std::string drawing(const std::string &entities, const std::string &blocks = "")
{
    std::string text = pairs("0 SECTION\n2 HEADER\n9 $ACADVER\n1 AC1027\n9 $HANDSEED\n5 100\n0 ENDSEC\n");
    if (!blocks.empty()) text += pairs("0 SECTION\n2 BLOCKS\n" + blocks + "0 ENDSEC\n");
    return text + pairs("0 SECTION\n2 ENTITIES\n" + entities + "0 ENDSEC\n0 EOF\n");
}

inline dxf_part read(const std::string &text)
{
    std::string error;
    std::optional<dxf_part> part = hostsim::parse_dxf("d.dxf", text, 0.001, &error);
    EXPECT_TRUE(part) << error;
    return part ? std::move(*part) : dxf_part();
}

inline std::string read_error(const std::string &text)
{
    std::string error;
    hostsim::dxf_limits limits;
    limits.max_objects = 1000;
    std::optional<dxf_part> part = hostsim::parse_dxf("d.dxf", text, 0.001, &error, limits);
    EXPECT_FALSE(part) << "read without error";
    return error;
}

inline double gap(const point3 &a, const point3 &b) { return standin::distance(a, b); }

// The drawing of `d` written back with a joined curve through `points`, made of `from`.
inline std::string written_with_joined_curve(dxf_part &d, std::vector<point3> points, std::vector<tag_t> from)
{
    standin::part_object joined;
    joined.tag = d.part.unused_tag();
    joined.kind = object_kind::spline;
    joined.points = std::move(points);
    joined.joined_from = std::move(from);
    EXPECT_TRUE(d.part.add(joined));
    std::string out;
    hostsim::write_dxf(d.drawing, d.part, [&out](const std::string &piece) { out += piece; });
    return out;
}

// The start of an ENTITIES section with no HEADER before it.
inline std::string entities_start() { return pairs("0 SECTION\n2 ENTITIES\n"); }

// A drawing refused, and a piece of the error it must give.
struct refusal {
    const char *what;
    std::string text;
    std::string error;
};

inline void expect_refused(const std::vector<refusal> &rows)
{
    for (const refusal &r : rows) {
        SCOPED_TRACE(r.what);
        std::string error = read_error(r.text);
        EXPECT_NE(error.find(r.error), std::string::npos) << error;
    }
}

}  // namespace dxf_fixtures

#endif  // HOSTSIM_TESTS_DXF_FIXTURES_H
