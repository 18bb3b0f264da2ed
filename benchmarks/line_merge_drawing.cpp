// GEOS's line merge of a drawing's curves, timed, for join_chains_benchmark.py.
//
// usage: line_merge_drawing DRAWING.dxf [RUNS]
// Reads the drawing with hostsim's reader, then builds GEOS's collection of
// its curves and merges it RUNS times (default 5); prints the best time of
// each and the number of lines the merge gave, as "build S merge S lines N".
#include "formats/dxf/dxf_part.h"
#include "line_merge_peer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: line_merge_drawing DRAWING.dxf [RUNS]\n");
        return 2;
    }
    int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::string error;
    std::optional<hostsim::dxf_part> drawing = hostsim::load_dxf(argv[1], 0.001, &error);
    if (!drawing) {
        std::fprintf(stderr, "line_merge_drawing: %s\n", error.c_str());
        return 2;
    }
    std::vector<bench::polyline> lines;
    for (const standin::part_object &object : drawing->part.objects())
        lines.emplace_back(object.points.begin(), object.points.end());

    using clock = std::chrono::steady_clock;
    double best_build = 1e300, best_merge = 1e300;
    int merged = 0;
    for (int run = 0; run < runs; ++run) {
        clock::time_point start = clock::now();
        bench::line_merge_peer peer(lines);
        clock::time_point built = clock::now();
        merged = peer.merge();
        clock::time_point done = clock::now();
        best_build = std::min(best_build, std::chrono::duration<double>(built - start).count());
        best_merge = std::min(best_merge, std::chrono::duration<double>(done - built).count());
    }
    std::printf("build %.6f merge %.6f lines %d\n", best_build, best_merge, merged);
    return merged < 0 ? 1 : 0;
}
