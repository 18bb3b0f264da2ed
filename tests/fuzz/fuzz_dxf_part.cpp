// Any bytes as a drawing: a clear error naming the file and line, or a part
// that, written back with a joined curve added, reads again as the same
// objects followed by the new curve's segments, and any groups between its
// sections as they were; and with a curve joined exactly from its first
// curves' pieces (gaps or not), the same objects and the written curve after
// them, whatever it is written as, its conics near them or exact.
#include "formats/dxf/dxf_part.h"
#include "formats/dxf/dxf_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string error;
    hostsim::dxf_limits limits;
    limits.max_objects = 20000;  // block inserts can multiply; keep each run small
    const std::string input(reinterpret_cast<const char *>(data), size);
    std::optional<hostsim::dxf_part> drawing = hostsim::parse_dxf("fuzz.dxf", input, 0.001, &error, limits);
    // Read in chunks of a few pairs on three threads, the drawing is the same, or the same error.
    hostsim::dxf_limits chunked = limits;
    chunked.threads = 3;
    chunked.chunk_bytes = 48;
    chunked.chunked_section = 0;
    std::string chunked_error;
    std::optional<hostsim::dxf_part> in_chunks = hostsim::parse_dxf("fuzz.dxf", input, 0.001, &chunked_error, chunked);
    if (bool(drawing) != bool(in_chunks) || (!drawing && error != chunked_error)) {
        std::fprintf(stderr, "read in chunks: %s\nin order: %s\n", chunked_error.c_str(), error.c_str());
        std::abort();
    }
    if (drawing) {
        const auto &a = drawing->part.objects(), &b = in_chunks->part.objects();
        bool same = a.size() == b.size() && drawing->entities == in_chunks->entities &&
                    drawing->left_out == in_chunks->left_out;
        for (std::size_t i = 0; same && i < a.size(); ++i)
            same = a[i].tag == b[i].tag && a[i].kind == b[i].kind && a[i].points == b[i].points && a[i].layer == b[i].layer;
        if (!same) {
            std::fprintf(stderr, "read in chunks, the drawing differs\n");
            std::abort();
        }
    }
    if (!drawing) {
        if (error.rfind("fuzz.dxf:", 0) != 0) {
            std::fprintf(stderr, "error without its file and place: %s\n", error.c_str());
            std::abort();
        }
        return 0;
    }
    standin::part &part = drawing->part;
    for (const standin::part_object &object : part.objects()) {
        if (object.points.empty() || (object.kind == standin::object_kind::point) != (object.points.size() == 1)) {
            std::fprintf(stderr, "object %u has %zu points\n", object.tag, object.points.size());
            std::abort();
        }
    }
    std::size_t original = part.objects().size();
    standin::part_object joined;
    joined.tag = part.unused_tag();
    if (joined.tag == NULL_TAG) return 0;
    joined.kind = standin::object_kind::spline;
    joined.points = {{0, 0, 0}, {1.5, -2.25, 0}, {3, 0, 1e-300}};
    joined.joined_from = {joined.tag};
    part.add(joined);

    standin::part_object exact;
    exact.tag = part.unused_tag();
    if (exact.tag == NULL_TAG) return 0;
    exact.kind = standin::object_kind::spline;
    exact.exact = true;
    for (std::size_t i = 0; i < original && exact.pieces.size() < 40; ++i) {
        const standin::part_object &object = part.objects()[i];
        if (!object.exact) continue;
        exact.points.insert(exact.points.end(), object.points.begin(), object.points.end());
        exact.joined_from.push_back(object.tag);
        if (!object.pieces.empty()) {
            const standin::exact_pieces kept(object);
            exact.pieces.insert(exact.pieces.end(), kept.get().begin(), kept.get().end());
        } else {
            exact.pieces.emplace_back();
            exact.pieces.back().start = object.points.front();
            exact.pieces.back().end = object.points.back();
        }
    }
    bool with_exact = !exact.pieces.empty();
    if (with_exact) part.add(exact);

    limits.max_objects += 2 + (with_exact ? exact.points.size() : 0);
    // Conics and rational splines near them as cubic spans, and exactly.
    for (hostsim::dxf::spline_form form : {hostsim::dxf::spline_form::cubic, hostsim::dxf::spline_form::rational}) {
        std::string text;
        hostsim::write_dxf(drawing->drawing, part, [&text](const std::string &piece) { text += piece; }, {form});
        std::optional<hostsim::dxf_part> again = hostsim::parse_dxf("again.dxf", text, 0.001, &error, limits);
        // The exact curve reads back as what it is written as, or as nothing when it has no length.
        if (!again || again->part.objects().size() < original + 2 ||
            (!with_exact && again->part.objects().size() != original + 2)) {
            std::fprintf(stderr, "written drawing does not read back: %s\n", again ? "objects differ" : error.c_str());
            std::abort();
        }
        for (std::size_t i = 0; i < original; ++i) {
            const standin::part_object &a = part.objects()[i], &b = again->part.objects()[i];
            if (a.kind != b.kind || a.points != b.points || a.layer != b.layer) {
                std::fprintf(stderr, "object %zu changed on the way out and back\n", i);
                std::abort();
            }
        }
        // Groups between sections are kept as they were: the same warning, whatever line it now names.
        auto said = [](const std::vector<std::string> &warnings) {
            std::vector<std::string> what;
            for (const std::string &w : warnings) what.push_back(w.substr(w.find(": warning: ")));
            return what;
        };
        if (said(drawing->warnings) != said(again->warnings)) {
            std::fprintf(stderr, "the groups between sections changed on the way out and back\n");
            std::abort();
        }
        if (again->part.objects()[original].points.front() != joined.points[0] ||
            again->part.objects()[original + 1].points.back() != joined.points[2]) {
            std::fprintf(stderr, "the joined curve's points changed\n");
            std::abort();
        }
    }
    return 0;
}
