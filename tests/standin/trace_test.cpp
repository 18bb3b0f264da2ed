// Calls that are not traced take the host's short way: it must record what the
// full way records (counts, faults, misuse, contract violations, memory), so a
// run with the trace off sees the same host as one with it on.
#include "test_host.h"

#include <string>
#include <vector>

namespace {

using standin::object_kind;
using standin::operation;
using test_support::make_line;
using test_support::make_object;

// Every path of the ordering's four operations, good and bad; what came back, as text.
std::string run_ordering_calls()
{
    std::string seen;
    auto note = [&](const std::string &what) { seen += what + "; "; };
    int n = -1;
    double *pts = nullptr;
    for (tag_t tag : {tag_t(1), tag_t(2), tag_t(3), tag_t(4), tag_t(5), tag_t(99)}) {
        n = -1;
        pts = nullptr;
        int code = UF_MODL_ask_curve_points(tag, 0.0, 0.0, 0.0, &n, &pts);
        note("query " + std::to_string(tag) + ": " + std::to_string(code) + " n " + std::to_string(n) +
             (pts && n > 0 ? " first " + std::to_string(pts[0]) : ""));
        double ends[3] = {-1, -1, -1}, d = -1;
        if (pts && n > 0) {
            UF_VEC3_copy(pts, ends);
            UF_VEC3_distance(pts, &pts[3 * (n - 1)], &d);
        }
        note("copy " + std::to_string(ends[0]) + " distance " + std::to_string(d));
        UF_free(pts);
        if (tag == 1) UF_free(pts);  // twice
    }
    n = -1;
    pts = nullptr;
    note("with other tolerances: " + std::to_string(UF_MODL_ask_curve_points(1, 0.5, 0.0, -0.0, &n, &pts)) +
         " n " + std::to_string(n));
    UF_free(pts);
    note("no out-values: " + std::to_string(UF_MODL_ask_curve_points(1, 0.0, 0.0, 0.0, nullptr, &pts)));
    return seen;
}

// What the host recorded, as text.
std::string record_of(const standin::host &host)
{
    std::string record;
    for (std::size_t i = 0; i < standin::operation_count; ++i)
        record += std::to_string(host.calls(static_cast<operation>(i))) + " ";
    record += "| misuse " + std::to_string(host.misuse().size());
    for (const auto &v : host.contract_violations()) record += " | " + v.argument + "=" + v.value;
    for (const auto &f : host.fired_faults()) record += " | fired " + std::string(operation_name(f.op));
    record += " | outstanding " + std::to_string(host.outstanding_allocations());
    return record;
}

standin::part ordering_part()
{
    standin::part part;
    part.add(make_line(1, {0, 0, 0}, {1, 0, 0}));
    part.add(make_object(2, object_kind::spline, {{1, 0, 0}, {1.5, 1, 0}, {2, 0, 0}}));
    part.add(make_object(3, object_kind::point, {{5, 5, 0}}));
    part.add(make_object(4, object_kind::edge, {}));
    part.add(make_object(5, object_kind::arc, {{7, 7, 0}}));  // degenerate: one point
    return part;
}

TEST(standin_trace, a_host_untraced_records_what_a_host_traced_records)
{
    struct plan {
        const char *name;
        std::vector<std::pair<operation, long>> faults;  // fail the nth call with 77
        bool tracing_off_first;                          // off before or after the faults
    };
    const plan plans[] = {
        {"no faults", {}, true},
        {"a failing query", {{operation::UF_MODL_ask_curve_points, 2}}, true},
        {"faults set after tracing went off", {{operation::UF_MODL_ask_curve_points, 1}, {operation::UF_free, 3}}, true},
        {"faults set before tracing went off", {{operation::UF_MODL_ask_curve_points, 4}, {operation::UF_VEC3_copy, 1}}, false},
    };
    for (const plan &p : plans) {
        std::string seen[2], record[2];
        for (bool tracing : {true, false}) {
            standin::host host(ordering_part());
            if (!tracing && p.tracing_off_first) host.set_tracing(false);
            for (const auto &fault : p.faults) host.inject_fault(fault.first, fault.second, 77);
            if (!tracing && !p.tracing_off_first) host.set_tracing(false);
            test_support::open_api api(host);
            seen[tracing] = run_ordering_calls();
            record[tracing] = record_of(host);
            EXPECT_EQ(host.trace().empty(), !tracing) << p.name;
        }
        EXPECT_EQ(seen[0], seen[1]) << p.name;
        EXPECT_EQ(record[0], record[1]) << p.name;
        EXPECT_EQ(record[1].find("fired") != std::string::npos, !p.faults.empty()) << p.name << ": " << record[1];
    }
}

// The short way needs the API open: before UF_initialize and after the last
// UF_terminate an untraced host answers the ordering's calls as a traced one.
TEST(standin_trace, the_short_way_follows_the_api_opened_and_closed)
{
    std::string seen[2], record[2];
    for (bool tracing : {true, false}) {
        standin::host host(ordering_part());
        host.set_tracing(tracing);
        standin::scoped_host attach(host);
        seen[tracing] = "closed: " + run_ordering_calls();
        EXPECT_EQ(UF_initialize(), 0);
        EXPECT_EQ(UF_initialize(), 0);
        seen[tracing] += "opened twice: " + run_ordering_calls();
        EXPECT_EQ(UF_terminate(), 0);
        seen[tracing] += "closed once: " + run_ordering_calls();
        EXPECT_EQ(UF_terminate(), 0);
        seen[tracing] += "closed: " + run_ordering_calls();
        record[tracing] = record_of(host);
    }
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(record[0], record[1]);
    // Closed, a query fails and hands out nothing; opened, the line's comes back.
    EXPECT_NE(seen[0].find("closed: query 1: " + std::to_string(standin::not_initialized) + " n -1;"),
              std::string::npos)
        << seen[0];
    EXPECT_NE(seen[0].find("opened twice: query 1: 0 n 2 first 0.000000"), std::string::npos) << seen[0];
    EXPECT_NE(seen[0].find("closed once: query 1: 0 n 2"), std::string::npos) << seen[0];
    EXPECT_NE(seen[0].find("query 5: 0 n 1 first 7.000000"), std::string::npos) << seen[0];
}

// The short way is taken by whichever host is attached as it is at the call:
// one attached inside another, tracing switched or a fault injected while a
// host is attached, each is seen at the next call.
TEST(standin_trace, each_call_reaches_the_host_attached_as_it_is_then)
{
    standin::host outer(ordering_part()), inner(ordering_part());
    inner.set_tracing(false);
    test_support::open_api outer_api(outer);
    const std::size_t opened = outer.trace().size();
    {
        test_support::open_api inner_api(inner);
        run_ordering_calls();
    }
    EXPECT_TRUE(inner.trace().empty());
    EXPECT_GT(inner.calls(operation::UF_VEC3_distance), 0);
    EXPECT_EQ(outer.calls(operation::UF_VEC3_distance), 0);
    EXPECT_EQ(outer.trace().size(), opened);

    const std::size_t before = outer.trace().size();
    run_ordering_calls();
    EXPECT_GT(outer.trace().size(), before) << "the outer host, traced, is attached again";
    EXPECT_EQ(outer.calls(operation::UF_VEC3_distance), inner.calls(operation::UF_VEC3_distance));

    outer.set_tracing(false);
    const std::size_t untraced = outer.trace().size();
    const long queries = outer.calls(operation::UF_MODL_ask_curve_points);
    run_ordering_calls();
    EXPECT_EQ(outer.trace().size(), untraced);
    EXPECT_GT(outer.calls(operation::UF_MODL_ask_curve_points), queries);

    outer.inject_fault(operation::UF_VEC3_distance, outer.calls(operation::UF_VEC3_distance) + 1, 77);
    outer.inject_fault(operation::UF_MODL_ask_curve_points, outer.calls(operation::UF_MODL_ask_curve_points) + 1, 77);
    int n = -1;
    double *pts = nullptr;
    EXPECT_EQ(UF_MODL_ask_curve_points(1, 0.0, 0.0, 0.0, &n, &pts), 77);
    double d = -1;
    const double a[3] = {0, 0, 0}, b[3] = {3, 4, 0};
    UF_VEC3_distance(a, b, &d);
    EXPECT_EQ(d, 5.0);
    EXPECT_EQ(outer.fired_faults().size(), 2u);

    outer.set_tracing(true);
    double copied[3] = {};
    UF_VEC3_copy(b, copied);
    EXPECT_EQ(copied[1], 4.0);
    EXPECT_EQ(outer.trace().back().op, operation::UF_VEC3_copy);
    EXPECT_EQ(inner.outstanding_allocations(), 0u);
    EXPECT_EQ(outer.outstanding_allocations(), 0u);
}

}  // namespace
