// What ordering the picks costs as the pick grows, through the stand-in host,
// what one visit of a candidate costs, and GEOS's line merge beside it.
//
// - order_picks: a pick of N segments drawn head to tail, given in chain order,
//   in reverse, in random order, and in random order with a quarter of the pick
//   touching nothing. Labelled with the exact number of point queries a run.
// - point_query_and_release, visit, visit_on_plain_memory: one candidate's
//   share of the ordering over a part of 100 000 objects, the tags taken in
//   order and in random order. A visit is what the ordering does per candidate
//   that matches nothing: the point query, two copies, the release and four
//   distances; on plain memory, it reads six doubles and measures four
//   distances, the floor that no host calls could go under.
// - contour_ordering and contour_line_merge: one closed contour of N two-point
//   segments, in chain and in random order, ordered by chain_curves through the
//   stand-in and merged by GEOS (when it was found at build time). After the
//   run a table gives the two times and their ratio for each (N, order).
// - drawing_ordering and drawing_line_merge: the same for every curve of the
//   example drawing examples/bracket.dxf (when hostsim's reader is built), in
//   the drawing's order.
//
// usage: chain_curves_benchmark [--seed N] [Google Benchmark options]
// The seed of the random orders is printed; --seed, or JOIN_CURVE_BENCH_SEED
// in the environment, repeats a run's orders.
#include "chaining.h"
#include "standin_host.h"
#if JOIN_CURVE_HAVE_GEOS
#include "line_merge_peer.h"
#endif
#if JOIN_CURVE_HAVE_DXF
#include "formats/dxf/dxf_part.h"
#endif

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using segment = std::array<double, 6>;  // first point, last point

enum class pick_order { chain, reverse, random, random_quarter_unconnected };

// The micro-benchmarks' part: 100 000 objects, or JOIN_CURVE_BENCH_VISIT_OBJECTS
// (10^6, say, to see what a part larger than the L3 costs a visit).
long micro_objects()
{
    const char *text = std::getenv("JOIN_CURVE_BENCH_VISIT_OBJECTS");
    const long count = text ? std::atol(text) : 0;
    return count > 0 ? count : 100000;
}
const long micro_part_size = micro_objects();

// The seed from `--seed N` (taken out of argv) or JOIN_CURVE_BENCH_SEED, else a
// fresh one; false, with `error` set, when the one given is not a number.
bool take_seed(int &argc, char **argv, unsigned *seed, std::string *error)
{
    const char *text = std::getenv("JOIN_CURVE_BENCH_SEED");
    const char *from = "JOIN_CURVE_BENCH_SEED";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            text = argv[++i];
            from = "--seed";
        } else if (std::strncmp(argv[i], "--seed=", 7) == 0) {
            text = argv[i] + 7;
            from = "--seed";
        } else if (std::strcmp(argv[i], "--seed") == 0) {
            *error = "--seed needs a number";
            return false;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    if (!text) {
        *seed = std::random_device{}();
        return true;
    }
    char *end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    if (*text < '0' || *text > '9' || *end != '\0' || value > 0xffffffffUL) {
        *error = std::string(from) + ": \"" + text + "\" is not a seed (a whole number below 2^32)";
        return false;
    }
    *seed = static_cast<unsigned>(value);
    return true;
}

standin::part part_of(const std::vector<segment> &segments)
{
    standin::part part;
    part.reserve(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        standin::part_object object;
        object.tag = tag_t(i + 1);
        const segment &s = segments[i];
        object.points = {{s[0], s[1], s[2]}, {s[3], s[4], s[5]}};
        part.add(std::move(object));
    }
    return part;
}

// N segments along the x axis, head to tail, then `unconnected` ones far from
// the chain and from each other.
std::vector<segment> open_chain(long n, long unconnected)
{
    std::vector<segment> segments;
    for (long i = 0; i < n - unconnected; ++i)
        segments.push_back({double(i), 0, 0, double(i + 1), 0, 0});
    for (long i = n - unconnected; i < n; ++i)
        segments.push_back({double(i) * 3, 100, 0, double(i) * 3 + 1, 100, 0});
    return segments;
}

// N segments around a circle, each one's last point exactly the next one's
// first point, the last one's on the first one's: one closed contour.
std::vector<segment> closed_contour(long n)
{
    const double pi = std::acos(-1.0);
    auto corner = [&](long k) {
        double angle = 2 * pi * double(k % n) / double(n);
        return std::array<double, 2>{1000 * std::cos(angle), 1000 * std::sin(angle)};
    };
    std::vector<segment> segments;
    for (long k = 0; k < n; ++k) {
        auto a = corner(k), b = corner(k + 1);
        segments.push_back({a[0], a[1], 0, b[0], b[1], 0});
    }
    return segments;
}

// Tags 1..n in the pick order; a random order starts from a tag at most
// `first_at_most`, so that the first pick has something to order.
std::vector<tag_t> picks_in(pick_order order, long n, long first_at_most, unsigned seed)
{
    std::vector<tag_t> picks(static_cast<std::size_t>(n));
    std::iota(picks.begin(), picks.end(), tag_t(1));
    if (order == pick_order::reverse) std::reverse(picks.begin(), picks.end());
    if (order == pick_order::random || order == pick_order::random_quarter_unconnected) {
        std::mt19937 rng(seed + unsigned(n));
        std::shuffle(picks.begin(), picks.end(), rng);
        auto first = std::find_if(picks.begin(), picks.end(),
                                  [&](tag_t t) { return long(t) <= first_at_most; });
        std::iter_swap(picks.begin(), first);
    }
    return picks;
}

// chain_curves on `picks` of `model`, each iteration from the same pick.
void run_ordering(benchmark::State &state, standin::part model, const std::vector<tag_t> &picks,
                  double tolerance = 1e-9)
{
    standin::host host(std::move(model));
    host.set_tracing(false);
    standin::scoped_host attach(host);
    host.initialize();

    std::vector<tag_t> tags;
    double free_ends[6];
    int chained = 0;
    long queries_before = host.calls(standin::operation::UF_MODL_ask_curve_points);
    for (auto _ : state) {
        tags = picks;
        chained = chain_curves_with_ends(int(tags.size()), tags.data(), tolerance, free_ends);
        benchmark::DoNotOptimize(tags.data());
    }
    long queries = host.calls(standin::operation::UF_MODL_ask_curve_points) - queries_before;
    long per_run = queries / long(state.iterations());
    state.SetLabel("point queries " + std::to_string(per_run) + ", chain of " + std::to_string(chained));
    state.counters["queries_per_pick"] = double(per_run) / double(picks.size());
    state.counters["time_per_query"] =
        benchmark::Counter(double(queries), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    host.terminate();
}

void order_picks(benchmark::State &state, pick_order order, unsigned seed)
{
    const long n = state.range(0);
    const long unconnected = order == pick_order::random_quarter_unconnected ? n / 4 : 0;
    run_ordering(state, part_of(open_chain(n, unconnected)), picks_in(order, n, n - unconnected, seed));
}

void contour_ordering(benchmark::State &state, pick_order order, unsigned seed)
{
    const long n = state.range(0);
    run_ordering(state, part_of(closed_contour(n)), picks_in(order, n, n, seed));
}

#if JOIN_CURVE_HAVE_GEOS
void contour_line_merge(benchmark::State &state, pick_order order, unsigned seed)
{
    const long n = state.range(0);
    std::vector<segment> contour = closed_contour(n);
    std::vector<bench::polyline> in_pick_order;
    for (tag_t tag : picks_in(order, n, n, seed)) {
        const segment &s = contour[tag - 1];
        in_pick_order.push_back({{s[0], s[1], s[2]}, {s[3], s[4], s[5]}});
    }
    bench::line_merge_peer peer(in_pick_order);
    int lines = 0;
    for (auto _ : state) {
        lines = peer.merge();
        benchmark::DoNotOptimize(lines);
    }
    if (lines != 1) state.SkipWithError("GEOS did not merge the contour into one line");
    state.SetLabel("merged lines " + std::to_string(lines));
}
#endif

#if JOIN_CURVE_HAVE_DXF
// The example drawing's curves and edges, as hostsim reads them; false, with
// the error in `state`, when it cannot be read.
bool read_drawing(benchmark::State &state, hostsim::dxf_part *drawing, std::vector<tag_t> *picks)
{
    std::string error;
    std::optional<hostsim::dxf_part> read =
        hostsim::load_dxf(JOIN_CURVE_EXAMPLES_DIR "/bracket.dxf", hostsim::default_dxf_distance_tolerance, &error);
    if (!read) {
        state.SkipWithError(error.c_str());
        return false;
    }
    *drawing = std::move(*read);
    for (const standin::part_object &object : drawing->part.objects())
        if (standin::is_curve_or_edge(object.kind)) picks->push_back(object.tag);
    return true;
}

// The ordering of every curve of the drawing, picked in the drawing's order,
// within the drawing's tolerance.
void drawing_ordering(benchmark::State &state)
{
    hostsim::dxf_part drawing;
    std::vector<tag_t> picks;
    if (!read_drawing(state, &drawing, &picks)) return;
    const double tolerance = drawing.part.distance_tolerance;
    run_ordering(state, std::move(drawing.part), picks, tolerance);
}

#if JOIN_CURVE_HAVE_GEOS
void drawing_line_merge(benchmark::State &state)
{
    hostsim::dxf_part drawing;
    std::vector<tag_t> picks;
    if (!read_drawing(state, &drawing, &picks)) return;
    std::vector<bench::polyline> lines;
    for (tag_t tag : picks) lines.push_back(drawing.part.find(tag)->points.to_vector());
    bench::line_merge_peer peer(lines);
    int merged = 0;
    for (auto _ : state) {
        merged = peer.merge();
        benchmark::DoNotOptimize(merged);
    }
    state.SetLabel("merged lines " + std::to_string(merged));
}
#endif
#endif

// Tags of a part of `micro_part_size` objects in the order they are visited.
std::vector<tag_t> visit_order(bool random, unsigned seed)
{
    std::vector<tag_t> tags(micro_part_size);
    std::iota(tags.begin(), tags.end(), tag_t(1));
    if (random) {
        std::mt19937 rng(seed);
        std::shuffle(tags.begin(), tags.end(), rng);
    }
    return tags;
}

// The micro-benchmarks' host: a part of `micro_part_size` lines, untraced,
// attached and open while it lives, and the tags in the order visited.
struct micro_host {
    micro_host(bool random, unsigned seed) : tags(visit_order(random, seed))
    {
        host.set_tracing(false);
        host.initialize();
    }
    ~micro_host() { host.terminate(); }
    micro_host(const micro_host &) = delete;
    micro_host &operator=(const micro_host &) = delete;

    standin::host host{part_of(open_chain(micro_part_size, 0))};
    standin::scoped_host attach{host};
    const std::vector<tag_t> tags;
};

// One point query and its release.
void point_query_and_release(benchmark::State &state, bool random, unsigned seed)
{
    micro_host micro(random, seed);
    const std::vector<tag_t> &tags = micro.tags;
    std::size_t next = 0;
    for (auto _ : state) {
        int n = 0;
        double *points = nullptr;
        UF_MODL_ask_curve_points(tags[next], 0.0, 0.0, 0.0, &n, &points);
        benchmark::DoNotOptimize(points);
        UF_free(points);
        if (++next == tags.size()) next = 0;
    }
}

// One visit of a candidate that matches nothing, as the ordering makes it: the
// command's own end-point query, then the four tests' distances.
void visit(benchmark::State &state, bool random, unsigned seed)
{
    micro_host micro(random, seed);
    const std::vector<tag_t> &tags = micro.tags;
    const double free_ends[6] = {-10, -10, 0, -20, -20, 0};
    std::size_t next = 0;
    for (auto _ : state) {
        double cv_ends[6];
        double dist[4];
        ask_curve_ends(tags[next], cv_ends);
        UF_VEC3_distance(&cv_ends[0], &free_ends[0], &dist[0]);
        UF_VEC3_distance(&cv_ends[0], &free_ends[3], &dist[1]);
        UF_VEC3_distance(&cv_ends[3], &free_ends[0], &dist[2]);
        UF_VEC3_distance(&cv_ends[3], &free_ends[3], &dist[3]);
        benchmark::DoNotOptimize(dist);
        if (++next == tags.size()) next = 0;
    }
}

// The same visit with no host: six doubles read from a flat array of every
// object's ends, four distances.
void visit_on_plain_memory(benchmark::State &state, bool random, unsigned seed)
{
    std::vector<segment> ends = open_chain(micro_part_size, 0);
    const std::vector<tag_t> tags = visit_order(random, seed);
    const double free_ends[6] = {-10, -10, 0, -20, -20, 0};
    auto distance = [](const double *a, const double *b) {
        double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    std::size_t next = 0;
    for (auto _ : state) {
        double cv_ends[6];
        std::memcpy(cv_ends, ends[tags[next] - 1].data(), sizeof cv_ends);
        double dist[4] = {distance(&cv_ends[0], &free_ends[0]), distance(&cv_ends[0], &free_ends[3]),
                          distance(&cv_ends[3], &free_ends[0]), distance(&cv_ends[3], &free_ends[3])};
        benchmark::DoNotOptimize(dist);
        if (++next == tags.size()) next = 0;
    }
}

const char *order_name(pick_order order)
{
    switch (order) {
    case pick_order::chain: return "chain_order";
    case pick_order::reverse: return "reverse_order";
    case pick_order::random: return "random_order";
    case pick_order::random_quarter_unconnected: return "random_quarter_unconnected";
    }
    return "?";
}

void register_benchmarks(unsigned seed)
{
    for (pick_order order : {pick_order::chain, pick_order::reverse, pick_order::random,
                             pick_order::random_quarter_unconnected}) {
        std::string name = std::string("order_picks/") + order_name(order);
        benchmark::RegisterBenchmark(name.c_str(), order_picks, order, seed)
            ->RangeMultiplier(10)
            ->Range(10, 10000);
    }
    // The micro-benchmarks' figure is the median of repeated runs.
    for (bool random : {false, true}) {
        const char *order = random ? "/random_order" : "/in_order";
        benchmark::RegisterBenchmark((std::string("point_query_and_release") + order).c_str(),
                                     point_query_and_release, random, seed)
            ->Repetitions(6)
            ->DisplayAggregatesOnly(true);
        benchmark::RegisterBenchmark((std::string("visit") + order).c_str(), visit, random, seed)
            ->Repetitions(6)
            ->DisplayAggregatesOnly(true);
        benchmark::RegisterBenchmark((std::string("visit_on_plain_memory") + order).c_str(),
                                     visit_on_plain_memory, random, seed)
            ->Repetitions(6)
            ->DisplayAggregatesOnly(true);
    }
    // A random pick of 10^5 would make about 2.5 * 10^9 visits: the random order stops at 10^4.
    for (pick_order order : {pick_order::chain, pick_order::random}) {
        long largest = order == pick_order::chain ? 100000 : 10000;
        std::string name = std::string("contour_ordering/") + order_name(order);
        benchmark::RegisterBenchmark(name.c_str(), contour_ordering, order, seed)
            ->RangeMultiplier(10)
            ->Range(100, largest);
#if JOIN_CURVE_HAVE_GEOS
        name = std::string("contour_line_merge/") + order_name(order);
        benchmark::RegisterBenchmark(name.c_str(), contour_line_merge, order, seed)
            ->RangeMultiplier(10)
            ->Range(100, largest);
#endif
    }
#if JOIN_CURVE_HAVE_DXF
    // Named, like the others, by the number of picks: the drawing's curves.
    std::string error;
    std::optional<hostsim::dxf_part> drawing =
        hostsim::load_dxf(JOIN_CURVE_EXAMPLES_DIR "/bracket.dxf", hostsim::default_dxf_distance_tolerance, &error);
    long curves = 0;
    if (drawing)
        for (const standin::part_object &object : drawing->part.objects()) curves += standin::is_curve_or_edge(object.kind);
    benchmark::RegisterBenchmark("drawing_ordering/bracket_dxf", drawing_ordering)->Arg(curves);
#if JOIN_CURVE_HAVE_GEOS
    benchmark::RegisterBenchmark("drawing_line_merge/bracket_dxf", drawing_line_merge)->Arg(curves);
#endif
#endif
}

// The console's report, keeping each run's time so that the ordering and the
// line merge can be set side by side at the end.
class side_by_side_reporter : public benchmark::ConsoleReporter {
public:
    side_by_side_reporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            double ns = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            times_[run.run_name.str()].push_back(ns);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // One row per (N, order) that both sides ran.
    void print_side_by_side() const
    {
        bool header = false;
        for (const char *set : {"contour", "drawing"}) {
          for (const auto &[name, runs] : times_) {
            const std::string prefix = std::string(set) + "_ordering/";
            if (name.compare(0, prefix.size(), prefix) != 0) continue;
            std::string rest = name.substr(prefix.size());
            auto peer = times_.find(std::string(set) + "_line_merge/" + rest);
            if (peer == times_.end()) continue;
            if (!header) {
                std::printf("\nN picks, ordered through the stand-in and merged by GEOS: a closed contour of N\n"
                            "segments in chain and random order; the curves of examples/bracket.dxf in its order\n");
                std::printf("%8s  %-12s %14s %14s %8s\n", "N", "order", "ordering", "line merge", "ratio");
                header = true;
            }
            double ordering = median(runs), line_merge = median(peer->second);
            std::string order = rest.substr(0, rest.find('/'));
            if (order.size() > 6 && order.compare(order.size() - 6, 6, "_order") == 0) order.resize(order.size() - 6);
            std::string n = rest.substr(rest.find('/') + 1);
            std::printf("%8s  %-12s %14s %14s %8.3g\n", n.c_str(), order.c_str(), readable(ordering).c_str(),
                        readable(line_merge).c_str(), ordering / line_merge);
          }
        }
        if (!header && !times_.empty())
            std::printf("\nno line merge ran beside the ordering%s\n",
                        JOIN_CURVE_HAVE_GEOS ? "" : " (GEOS was not found at build time)");
    }

private:
    static double median(std::vector<double> runs)
    {
        std::sort(runs.begin(), runs.end());
        std::size_t half = runs.size() / 2;
        return runs.size() % 2 ? runs[half] : (runs[half - 1] + runs[half]) / 2;
    }

    static std::string readable(double ns)
    {
        char text[32];
        if (ns < 1e3) std::snprintf(text, sizeof text, "%.3g ns", ns);
        else if (ns < 1e6) std::snprintf(text, sizeof text, "%.3g us", ns / 1e3);
        else if (ns < 1e9) std::snprintf(text, sizeof text, "%.3g ms", ns / 1e6);
        else std::snprintf(text, sizeof text, "%.3g s", ns / 1e9);
        return text;
    }

    std::map<std::string, std::vector<double>> times_;  // ns per iteration of each repetition, by run name
};

}  // namespace

int main(int argc, char **argv)
{
    unsigned seed = 0;
    std::string error;
    if (!take_seed(argc, argv, &seed, &error)) {
        std::fprintf(stderr, "chain_curves_benchmark: %s\n", error.c_str());
        return 2;
    }
    std::printf("seed %u (repeat with --seed %u)\n", seed, seed);
    std::fflush(stdout);
    register_benchmarks(seed);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    side_by_side_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_side_by_side();
    benchmark::Shutdown();
    return 0;
}
