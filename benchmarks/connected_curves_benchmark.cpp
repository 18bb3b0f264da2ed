// What a chain pick costs on a part of 100 000 segments: building the index of
// ends, the chain of one object, and the preview of a pick.
//
// - index_build: the grid of the part's ends, built once per part.
// - chain_pick/contours: the chain of one segment of one of 1 000 closed
//   contours of 100 segments; chain_pick/one_contour: the chain of a segment
//   of one closed contour of all 100 000. Each is the whole pick: the walk
//   both ways and the check that the command can take the members in order.
// - index_build/shuffled_1m, chain_pick/shuffled_1m: the same at 10^6
//   segments (10 000 contours of 100) given in random order, as a drawing's
//   entities often are: the build's sort (on the threads it takes, and on
//   one), and a pick whose members lie anywhere in the part's memory.
// - preview/one_contour: what the picks of the whole 100 000-segment contour
//   make (chains, free ends, branches, the verdict).
// - tolerance_warnings/one_contour/T: the tolerance dialog's warnings for the
//   whole contour picked at T: at 0.001 none (every end told apart, the
//   ordering replayed and the join checked); at 1.5 every end ambiguous and
//   every segment shorter than it (each named or counted, the replay the same).
// - tolerance_warnings/one_pass/0.001: the same for one contour of 100
//   segments, what each pass of --join-chains asks.
//
// usage: connected_curves_benchmark [Google Benchmark options]
#include "connected_curves.h"
#include "tolerance_advice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// `contours` closed squares of `side` unit segments a side, drawn head to tail.
standin::part contours_part(int contours, int side)
{
    standin::part part;
    part.distance_tolerance = 0.001;
    part.reserve(std::size_t(contours) * 4 * side);
    tag_t tag = 1;
    const int columns = 40;
    for (int k = 0; k < contours; ++k) {
        double x = (k % columns) * (side + 5.0), y = (k / columns) * (side + 5.0);
        const double steps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        for (const auto &step : steps) {
            for (int i = 0; i < side; ++i) {
                standin::part_object line;
                line.tag = tag++;
                line.points = {{x, y, 0}, {x + step[0], y + step[1], 0}};
                x += step[0], y += step[1];
                part.add(std::move(line));
            }
        }
    }
    return part;
}

// The segments of `contours_part(contours, side)` in random order, tagged 1, 2, 3 ... in that order.
standin::part shuffled(const standin::part &ordered)
{
    std::vector<standin::part_object> objects = ordered.objects();
    std::mt19937 rng(29);
    std::shuffle(objects.begin(), objects.end(), rng);
    standin::part part;
    part.distance_tolerance = ordered.distance_tolerance;
    part.reserve(objects.size());
    tag_t tag = 1;
    for (standin::part_object &object : objects) {
        object.tag = tag++;
        part.add(std::move(object));
    }
    return part;
}

const standin::part &million_shuffled()
{
    static const standin::part part = shuffled(contours_part(10000, 25));
    return part;
}

const standin::part &many_contours()
{
    static const standin::part part = contours_part(1000, 25);
    return part;
}

const standin::part &one_contour()
{
    static const standin::part part = contours_part(1, 25000);
    return part;
}

void index_build(benchmark::State &state)
{
    for (auto _ : state) {
        standin::end_index index(many_contours(), 0.001);
        benchmark::DoNotOptimize(index.objects());
    }
}
BENCHMARK(index_build)->Unit(benchmark::kMillisecond);

void index_build_million(benchmark::State &state, unsigned threads)
{
    const standin::part &part = million_shuffled();
    std::size_t bytes = 0;
    for (auto _ : state) {
        standin::end_index index(part, 0.001, threads);
        bytes = index.bytes();
        benchmark::DoNotOptimize(index.objects());
    }
    state.counters["bytes_an_object"] = double(bytes) / double(part.objects().size());
}
BENCHMARK_CAPTURE(index_build_million, shuffled_1m, 0u)->Name("index_build/shuffled_1m")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(index_build_million, shuffled_1m_one_thread, 1u)
    ->Name("index_build/shuffled_1m/one_thread")
    ->Unit(benchmark::kMillisecond);

void chain_pick(benchmark::State &state, const standin::part &part, tag_t tag)
{
    standin::end_index index(part, 0.001);
    std::size_t members = 0;
    for (auto _ : state) {
        standin::connected_chain chain = index.chain_of(tag, 0.001);
        members = chain.members.size();
        benchmark::DoNotOptimize(chain.members.data());
    }
    state.counters["members"] = double(members);
}
BENCHMARK_CAPTURE(chain_pick, contours, many_contours(), 50050)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(chain_pick, one_contour, one_contour(), 50000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(chain_pick, shuffled_1m, million_shuffled(), 500000)->Unit(benchmark::kMicrosecond);

void preview(benchmark::State &state)
{
    const standin::part &part = one_contour();
    standin::end_index index(part, 0.001);
    std::vector<tag_t> picks;
    for (const standin::part_object &object : part.objects()) picks.push_back(object.tag);
    for (auto _ : state) {
        standin::chain_preview view = index.preview(picks, 0.001);
        benchmark::DoNotOptimize(view.chains);
    }
}
BENCHMARK(preview)->Name("preview/one_contour")->Unit(benchmark::kMillisecond);

void tolerance_warnings(benchmark::State &state, const standin::part &part, std::size_t count, double tolerance)
{
    std::vector<tag_t> picks;
    for (const standin::part_object &object : part.objects()) {
        if (picks.size() == count) break;
        picks.push_back(object.tag);
    }
    std::size_t lines = 0;
    for (auto _ : state) {
        std::vector<std::string> warnings = standin::tolerance_warnings(part, picks, tolerance);
        lines = warnings.size();
        benchmark::DoNotOptimize(warnings.data());
    }
    state.counters["lines"] = double(lines);
}
BENCHMARK_CAPTURE(tolerance_warnings, one_contour/0.001, one_contour(), SIZE_MAX, 0.001)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tolerance_warnings, one_contour/1.5, one_contour(), SIZE_MAX, 1.5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tolerance_warnings, one_pass/0.001, many_contours(), 100, 0.001)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
