// Any bytes as a part file: a clear error naming the file, or a part that
// writes out and reads back as the same part.
#include "formats/json/part_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Called by libFuzzer once per input, many times in one process. Input that the parser refuses is
// a normal outcome and returns 0; a broken promise ends in abort, which the fuzzer records as a
// crash together with the input that caused it. The length goes to std::string with the pointer,
// so zero bytes inside the data stay part of the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string error;
    std::optional<standin::part> part =
        hostsim::parse_part("fuzz.json", std::string(reinterpret_cast<const char *>(data), size), &error);
    if (!part) {
        if (error.rfind("fuzz.json:", 0) != 0) {
            std::fprintf(stderr, "error without its file and place: %s\n", error.c_str());
            std::abort();
        }
        return 0;
    }
    std::string text = hostsim::part_text(*part);
    std::optional<standin::part> again = hostsim::parse_part("again.json", text, &error);
    // The order of the tests matters: again is checked before it is dereferenced, and the equal
    // sizes are what let the loops below index both parts with one counter.
    if (!again || again->objects().size() != part->objects().size() ||
        again->distance_tolerance != part->distance_tolerance || again->faces.size() != part->faces.size()) {
        std::fprintf(stderr, "written part does not read back: %s\n", error.c_str());
        std::abort();
    }
    for (std::size_t i = 0; i < part->objects().size(); ++i) {
        const standin::part_object &a = part->objects()[i], &b = again->objects()[i];
        if (a.tag != b.tag || a.kind != b.kind || a.points != b.points || a.joined_from != b.joined_from ||
            a.layer != b.layer || a.body != b.body) {
            std::fprintf(stderr, "object %zu changed on the way out and back\n", i);
            std::abort();
        }
    }
    for (std::size_t f = 0; f < part->faces.size(); ++f) {
        if (part->faces[f].body != again->faces[f].body || part->faces[f].loops != again->faces[f].loops) {
            std::fprintf(stderr, "face %zu changed on the way out and back\n", f + 1);
            std::abort();
        }
    }
    return 0;
}
