// What ordering the picks costs as the pick grows, through the stand-in host.
//
// A pick of N segments drawn head to tail, given in chain order, in reverse, in
// random order, and in random order with a quarter of the pick touching
// nothing. Counters: point queries per ordering, per pick, and the time of one.
#include "chaining.h"
#include "standin_host.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

namespace {

enum class pick_order { chain, reverse, random, random_quarter_unconnected };

// The seed of the random orders; printed, so that a run can be repeated.
unsigned bench_seed()
{
    static const unsigned seed = [] {
        unsigned s = std::random_device{}();
        std::printf("seed %u\n", s);
        return s;
    }();
    return seed;
}

// N segments; the unconnected ones lie far from the chain and from each other.
standin::part make_part(long n, long unconnected)
{
    standin::part part;
    for (long i = 0; i < n - unconnected; ++i) {
        standin::part_object segment;
        segment.tag = tag_t(i + 1);
        segment.points = {{double(i), 0, 0}, {double(i + 1), 0, 0}};
        part.add(segment);
    }
    for (long i = n - unconnected; i < n; ++i) {
        standin::part_object stray;
        stray.tag = tag_t(i + 1);
        stray.points = {{double(i) * 3, 100, 0}, {double(i) * 3 + 1, 100, 0}};
        part.add(stray);
    }
    return part;
}

void order_picks(benchmark::State &state, pick_order order)
{
    const long n = state.range(0);
    const long unconnected = order == pick_order::random_quarter_unconnected ? n / 4 : 0;
    standin::host host(make_part(n, unconnected));
    host.set_tracing(false);
    standin::scoped_host attach(host);
    host.initialize();

    std::vector<tag_t> picks(static_cast<std::size_t>(n));
    std::iota(picks.begin(), picks.end(), tag_t(1));
    if (order == pick_order::reverse) std::reverse(picks.begin(), picks.end());
    if (order == pick_order::random || order == pick_order::random_quarter_unconnected) {
        std::mt19937 rng(bench_seed() + unsigned(n));
        std::shuffle(picks.begin(), picks.end(), rng);
        // Start from a segment of the chain: a first pick that touches nothing
        // would leave nothing to order.
        auto first_connected = std::find_if(picks.begin(), picks.end(),
                                            [&](tag_t t) { return long(t) <= n - unconnected; });
        std::iter_swap(picks.begin(), first_connected);
    }

    std::vector<tag_t> tags;
    long queries_before = host.calls(standin::operation::UF_MODL_ask_curve_points);
    for (auto _ : state) {
        tags = picks;
        chain_curves(int(n), tags.data(), 1e-9);
        benchmark::DoNotOptimize(tags.data());
    }
    double queries = double(host.calls(standin::operation::UF_MODL_ask_curve_points) - queries_before);
    double per_run = queries / double(state.iterations());
    state.counters["point_queries"] = per_run;
    state.counters["queries_per_pick"] = per_run / double(n);
    state.counters["time_per_query"] =
        benchmark::Counter(queries, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetComplexityN(n);
    host.terminate();
}

// One point query and its release, the unit of the ordering's cost.
void point_query_and_release(benchmark::State &state)
{
    standin::host host(make_part(100000, 0));
    host.set_tracing(false);
    standin::scoped_host attach(host);
    host.initialize();
    tag_t tag = 1;
    for (auto _ : state) {
        int n = 0;
        double *points = nullptr;
        UF_MODL_ask_curve_points(tag, 0.0, 0.0, 0.0, &n, &points);
        benchmark::DoNotOptimize(points);
        UF_free(points);
        tag = tag % 100000 + 1;
    }
    host.terminate();
}

}  // namespace

BENCHMARK_CAPTURE(order_picks, chain_order, pick_order::chain)->RangeMultiplier(10)->Range(10, 10000);
BENCHMARK_CAPTURE(order_picks, reverse_order, pick_order::reverse)->RangeMultiplier(10)->Range(10, 10000);
BENCHMARK_CAPTURE(order_picks, random_order, pick_order::random)->RangeMultiplier(10)->Range(10, 10000);
BENCHMARK_CAPTURE(order_picks, random_quarter_unconnected, pick_order::random_quarter_unconnected)
    ->RangeMultiplier(10)
    ->Range(10, 10000);
BENCHMARK(point_query_and_release);

int main(int argc, char **argv)
{
    bench_seed();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
