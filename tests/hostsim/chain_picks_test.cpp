// Chain picks in sessions and at the terminal, and hostsim --join-chains.
#include "hostsim_run.h"

#include <nlohmann/json.hpp>

#include <map>

namespace {

// plate.json's outline is 12 1 9 14 5 10 7 3 (closed), its slot 2 16 8 11
// (closed); 4 and 6 touch nothing; 13 is a point.
const fs::path plate = examples_dir / "plate.json";

// The report is compared byte for byte with a stored file, which the report-trace test below reads
// as well, so a change to the report's layout or to bracket.dxf needs a new expected file for
// both.
TEST_F(hostsim_run, join_chains_on_the_example_drawing_gives_its_expected_report)
{
    run_result r = run({(examples_dir / "bracket.dxf").string(), "--join-chains", "--out", "@/joined.dxf",
                        "--report", "@/report.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\njoin-chains: 4 chains joined, 20 objects joined, 2 objects left alone: 1 closed on itself, "
                         "1 not a curve or edge\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(read_file(dir_ / "report.json"),
              read_file(examples_dir / "expected" / "bracket_join_chains.report.json"));
    std::string drawing = read_file(dir_ / "joined.dxf");
    EXPECT_NE(drawing.find("JOINED"), std::string::npos);

}

TEST_F(hostsim_run, join_chains_on_a_part_lists_every_pass_and_takes_the_distance_tolerance)
{
    run_result r = run({plate.string(), "--join-chains", "--report", "@/report.json", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    // With --quiet the summary is the whole output, so it can be compared in full. The 12 joined
    // objects are the outline's 8 and the slot's 4; with the 4 left alone the part has 16.
    EXPECT_EQ(r.out, "join-chains: 2 chains joined, 12 objects joined, 4 objects left alone: 3 free (nothing touches "
                     "either end), 1 not a curve or edge\n");
    std::string report = read_file(dir_ / "report.json");
    // Pass order follows the lowest tag in a chain: the outline holds tag 1, the slot tag 2.
    EXPECT_NE(report.find("\"chain_passes\": [{\"closed\":true,\"from\":1,\"members\":8},"
                          "{\"closed\":true,\"from\":2,\"members\":4}]"),
              std::string::npos)
        << report;

    // Below every gap's width nothing touches: each chain is one object, and none is joined.
    write_file(dir_ / "gaps.json", "{\"objects\": [{\"tag\": 1, \"type\": \"line\", \"points\": [[0,0,0], [1,0,0]]},"
                                   " {\"tag\": 2, \"type\": \"line\", \"points\": [[1.01,0,0], [2,0,0]]}]}");
    // The ends at x = 1 and x = 1.01 are 0.01 apart, wider than the tolerance used when neither
    // the part nor the command line gives one. The 0.02 of the second run bridges the gap.
    run_result tight = run({"@/gaps.json", "--join-chains", "--quiet"});
    EXPECT_EQ(tight.out, "join-chains: 0 chains joined, 0 objects joined, 2 objects left alone: 2 free (nothing touches "
                         "either end)\n");
    run_result loose = run({"@/gaps.json", "--join-chains", "--quiet", "--distance-tolerance", "0.02"});
    EXPECT_EQ(loose.out, "join-chains: 1 chain joined, 2 objects joined, 0 objects left alone\n");
}

// Why objects are left alone, at a tolerance that makes S short and at one that does not:
//
//   A ────── S B ──────        C ────── ┬ ────── D        F ──    · P (a point)
//   (0,0)  (10,0)(10.05,0)     (30,0)   │ E     (50,0)   (100,100)
TEST_F(hostsim_run, join_chains_says_why_it_left_objects_alone)
{
    // Writes one line object in the XY plane. std::to_string gives six decimals, so 10.05 becomes
    // 10.050000 and the short lengths used here survive.
    auto line = [](int tag, double x0, double y0, double x1, double y1) {
        return "{\"tag\": " + std::to_string(tag) + ", \"type\": \"line\", \"points\": [[" + std::to_string(x0) + "," +
               std::to_string(y0) + ",0], [" + std::to_string(x1) + "," + std::to_string(y1) + ",0]]}";
    };
    write_file(dir_ / "reasons.json",
               "{\"objects\": [" + line(1, 0, 0, 10, 0) + ", " + line(2, 10, 0, 10.05, 0) + ", " +
                   line(3, 10.05, 0, 20, 0) + ", " + line(4, 30, 0, 40, 0) + ", " + line(5, 40, 0, 50, 0) + ", " +
                   line(6, 40, 0, 40, 10) + ", " + line(7, 100, 100, 101, 100) +
                   ", {\"tag\": 8, \"type\": \"point\", \"points\": [[5, 5, 0]]}]}");
    // At 0.1, tag 2 is 0.05 long and so too short, and its neighbours 1 and 3 stop before it. Tags
    // 4, 5 and 6 meet at (40, 0), tag 7 touches nothing and tag 8 is a point: 1 + 2 + 3 + 1 + 1 =
    // 8 objects, none joined.
    run_result wide = run({"@/reasons.json", "--join-chains", "--quiet", "--distance-tolerance", "0.1", "--report",
                           "@/report.json"});
    ASSERT_EQ(wide.status, 0) << wide.err;
    EXPECT_EQ(wide.out, "join-chains: 0 chains joined, 0 objects joined, 8 objects left alone: 1 free (nothing touches "
                        "either end), 3 at a branch (three or more ends meet), 1 shorter than the tolerance, 2 next to "
                        "one shorter than the tolerance (a chain stops before it), 1 not a curve or edge\n"
                        "join-chains: the shortest object's ends are 0.05 apart: below that tolerance none is left "
                        "alone for shortness (--distance-tolerance sets it)\n");
    EXPECT_NE(read_file(dir_ / "report.json")
                  .find("\"left_alone\": {\"at_a_branch\":3,\"beside_joined_chains\":0,\"closed_on_itself\":0,"
                        "\"free\":1,\"next_to_a_shorter_one\":2,\"none_shorter_below\":0.05"),
              std::string::npos)
        << read_file(dir_ / "report.json");
    // At 0.01 the 0.05 line counts as a member like its neighbours, so 1 2 3 become one chain and
    // both shortness reasons vanish; the branch, the free line and the point stay as they were.
    run_result tight = run({"@/reasons.json", "--join-chains", "--quiet", "--distance-tolerance", "0.01"});
    EXPECT_EQ(tight.out, "join-chains: 1 chain joined, 3 objects joined, 5 objects left alone: 1 free (nothing touches "
                         "either end), 3 at a branch (three or more ends meet), 1 not a curve or edge\n");
}

// A joined chain can take a branch away from an object passed over before:
//
//   A[1] ───── ┬ ───── B[2]      A and B stop at the branch, C D is the first
//              │ C[3]            chain; once it is joined, A B is one.
//              │ D[4]
TEST_F(hostsim_run, join_chains_looks_again_at_what_a_join_freed)
{
    // Three ends meet at (1, 0): those of tags 1, 2 and 3. Tag 3 still has a clear way on to tag 4
    // at (1, -1), which is what makes 3 4 the chain that can be joined first.
    write_file(dir_ / "tee.json",
               "{\"objects\": [{\"tag\": 1, \"type\": \"line\", \"points\": [[0,0,0], [1,0,0]]},"
               " {\"tag\": 2, \"type\": \"line\", \"points\": [[1,0,0], [2,0,0]]},"
               " {\"tag\": 3, \"type\": \"line\", \"points\": [[1,-1,0], [1,0,0]]},"
               " {\"tag\": 4, \"type\": \"line\", \"points\": [[1,-2,0], [1,-1,0]]}]}");
    run_result r = run({"@/tee.json", "--join-chains", "--quiet", "--report", "@/report.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "join-chains: 2 chains joined, 4 objects joined, 0 objects left alone\n");
    // The order is the proof: the pass from 3 comes before the pass from 1, although 1 is the
    // lower tag, so tag 1 was passed over and then tried again. Without the second look the report
    // would end after one pass, with two objects left alone.
    EXPECT_NE(read_file(dir_ / "report.json")
                  .find("\"chain_passes\": [{\"closed\":false,\"from\":3,\"members\":2},"
                        "{\"closed\":false,\"from\":1,\"members\":2}]"),
              std::string::npos);
}

// A near-closed loop (its ends 0.6 apart, the tolerance 0.5) with both ends
// 0.3 from a line's end: three ends meet there, so neither goes on to the other.
TEST_F(hostsim_run, join_chains_joins_nothing_where_a_loop_brings_both_its_ends_to_one_end)
{
    // The tolerance comes from the part file here, not from the command line. The loop's ends at x
    // = -0.3 and 0.3 are 0.6 apart and so do not touch each other, yet both lie 0.3 from the
    // line's end at (0, 0), inside 0.5.
    write_file(dir_ / "loop.json",
               "{\"distance_tolerance\": 0.5, \"objects\": ["
               "{\"tag\": 1, \"type\": \"line\", \"points\": [[-1,-1,0], [0,0,0]]},"
               " {\"tag\": 2, \"type\": \"spline\", \"points\": [[-0.3,0,0], [0,1,0], [1,1,0], [0.3,0,0]]}]}");
    run_result r = run({"@/loop.json", "--join-chains", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "join-chains: 0 chains joined, 0 objects joined, 2 objects left alone: 2 at a branch (three or more ends meet)\n");
}

// Two chains, 1 2 3 and 5 6 7, listed in tag order and with 5 6 7 first (as a
// drawing's handles often come): the same passes, the first from tag 1, and
// the same joined curves, tag for tag, in the same order.
TEST_F(hostsim_run, join_chains_takes_the_chains_in_tag_order_however_the_part_lists_them)
{
    auto line = [](int tag, double x, double y) {
        return "{\"tag\": " + std::to_string(tag) + ", \"type\": \"line\", \"points\": [[" + std::to_string(x) +
               "," + std::to_string(y) + ",0], [" + std::to_string(x + 1) + "," + std::to_string(y) + ",0]]}";
    };
    // Tag 4 is left out and the two rows lie 5 apart, so they cannot touch. The highest tag is 7,
    // which makes 8 the first tag free for a joined curve.
    const std::string low = line(1, 0, 0) + ", " + line(2, 1, 0) + ", " + line(3, 2, 0);
    const std::string high = line(5, 0, 5) + ", " + line(6, 1, 5) + ", " + line(7, 2, 5);
    std::vector<std::string> passes, joined;
    // Both rounds write to the same file names, so what has to be compared later is copied into
    // passes and joined before the next round overwrites it.
    for (const std::string &objects : {low + ", " + high, high + ", " + low}) {
        SCOPED_TRACE(objects);
        write_file(dir_ / "part.json", "{\"objects\": [" + objects + "]}");
        run_result r = run({"@/part.json", "--join-chains", "--quiet", "--out", "@/out.json", "--report", "@/report.json"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string report = read_file(dir_ / "report.json");
        std::size_t at = report.find("\"chain_passes\"");
        ASSERT_NE(at, std::string::npos) << report;
        // Takes the rest of that one line of the report, its closing comma included, which is why
        // the expected text ends in a comma.
        passes.push_back(report.substr(at, report.find('\n', at) - at));
        std::istringstream out(read_file(dir_ / "out.json"));
        std::string curves;
        // Relies on the part writer putting an object on one line: lines with joined_from are the
        // joined curves, kept in file order, so a different order fails as well as a different
        // tag.
        for (std::string text; std::getline(out, text);)
            if (text.find("joined_from") != std::string::npos) curves += text + "\n";
        joined.push_back(curves);
    }
    EXPECT_EQ(passes[0], "\"chain_passes\": [{\"closed\":false,\"from\":1,\"members\":3},"
                         "{\"closed\":false,\"from\":5,\"members\":3}],");
    EXPECT_EQ(passes[1], passes[0]);
    EXPECT_NE(joined[0].find("\"tag\": 8, \"type\": \"spline\", \"points\": [[0,0,0]"), std::string::npos) << joined[0];
    EXPECT_EQ(joined[1], joined[0]);
}

TEST_F(hostsim_run, join_chains_answers_the_dialogs_itself_so_takes_no_other_answerer)
{
    write_file(dir_ / "session.json", "{}");
    for (const char *other : {"--session", "--interactive", "--serve"}) {
        SCOPED_TRACE(other);
        std::vector<std::string> args = {plate.string(), "--join-chains", other};
        if (std::string(other) == "--session") args.push_back("@/session.json");
        run_result r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(std::string("hostsim: --join-chains and ") + other + " exclude each other"),
                  std::string::npos)
            << r.err;
    }
    run_result help = run({"--help"});
    EXPECT_NE(help.out.find("--join-chains"), std::string::npos);
    EXPECT_NE(help.out.find("bracket.dxf --join-chains --out "), std::string::npos);
}

TEST_F(hostsim_run, chain_picks_in_a_session_pick_whole_chains_in_chain_order)
{
    // A chain, and a tag beside it; then a point's chain (refused as the point
    // is) and a chain at a tolerance of its own.
    write_file(dir_ / "session.json",
               "{\"dialogs\": [{\"select\": [6, {\"chain\": 3}]}, {}, {\"select\": []}]}");
    // From tag 3 the closed outline 12 1 9 14 5 10 7 3 reads 3 12 1 9 14 5 10 7; with 6 picked
    // before it that makes the 9 tags expected below. The failed join still leaves status 0.
    run_result r = run({plate.string(), "--session", "@/session.json", "--report", "@/report.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  > 6 chain 3\n"), std::string::npos) << r.out;
    std::string report = read_file(dir_ / "report.json");
    // 3's closed chain from 3 around. 6 touches nothing, so the join fails: what
    // matters here is what was picked, and in which order.
    EXPECT_NE(report.find("\"count\":9,\"tags\":[6,3,12,1,9,14,5,10,7]"), std::string::npos) << report;

    write_file(dir_ / "session.json", "{\"dialogs\": [{\"select\": [{\"chain\": 13}, {\"chain\": 2, \"tolerance\": 0.01}]},"
                                      " {}, {\"select\": [{\"chain\": 5}]}, {}, {\"select\": []}]}");
    // A refused pick does not spoil its list: chain 13 is turned away, and chain 2 in the same
    // list is still picked and joined.
    r = run({plate.string(), "--session", "@/session.json", "--report", "@/report.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  > chain 13 chain 2 tolerance 0.01\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  pick 13 refused: the selection mask does not admit a point\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 joined curves created"), std::string::npos) << r.out;
    report = read_file(dir_ / "report.json");
    EXPECT_NE(report.find("\"joined\": [{\"members\":[2,16,8,11],\"tag\":17},{\"members\":[10,5,14,9,1,12,3,7],"),
              std::string::npos)
        << report;
}

TEST_F(hostsim_run, bad_chain_picks_in_a_session_are_refused_with_their_place)
{
    struct bad_case {
        const char *select;
        const char *error;
    };
    // The column is that of the offending value, not of its key. The text put in front of select
    // is 24 characters long, so the list opens at column 25, its object at 26, and the value after
    // the chain key stands at 36. An unknown key such as tol is also placed at its value, column
    // 46.
    const bad_case cases[] = {
        {"[{\"chain\": \"3\"}]", "session.json:1:36: dialogs[0].select[0].chain: must be a whole number from 0 to 4294967295"},
        {"[{\"chain\": 3, \"tol\": 1}]", "session.json:1:46: dialogs[0].select[0].tol: not a rule a pick list knows (a pick in a list is a tag, "
                                    "or {\"chain\": TAG} with \"tolerance\": T if wanted)"},
        {"[{\"chain\": 3, \"tolerance\": -1}]", "session.json:1:52: dialogs[0].select[0].tolerance: must be a number from 0 up"},
        {"[{\"tolerance\": 1}]", "session.json:1:26: dialogs[0].select[0]: a pick is a tag, or {\"chain\": TAG}"},
        {"[1, \"chain 3\"]", "session.json:1:29: dialogs[0].select[1]: a pick is a tag (a whole number from 0 to 4294967295) or {\"chain\": TAG}"},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.select);
        write_file(dir_ / "session.json", std::string("{\"dialogs\": [{\"select\": ") + c.select + "}]}");
        run_result r = run({plate.string(), "--session", "@/session.json", "--out", "@/out.json"});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        // The run asks for --out, so a missing file shows that the session is refused before the
        // part is written.
        EXPECT_FALSE(fs::exists(dir_ / "out.json"));
    }
}

// The input is consumed line by line, so its order is the script: three refused picks, chain 2 for
// the first selection, an empty line for the dialog after it, chain 3 with tag 4 for the next
// selection, then 0.5.
TEST_F(hostsim_run, chain_picks_at_the_terminal)
{
    // A chain without its tag, a point's chain, a bad tolerance: each refused
    // and asked again; then a chain at the tolerance shown, and one at its own.
    run_result r = run({plate.string(), "--interactive", "--report", "@/report.json"},
                       "chain\nchain 13\nchain 2 tolerance x\nchain 2\n\nchain 3 tolerance 0.01 4\n0.5\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("chain TAG [tolerance T]; chains at 0.001 unless given a tolerance."), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("chain needs a tag, as in: chain 7 (or chain 7 tolerance 0.5); pick again"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("13 is a point, which this dialog does not pick; pick again"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("chain 2 tolerance needs a number from 0 up"), std::string::npos) << r.out;
    std::string report = read_file(dir_ / "report.json");
    EXPECT_NE(report.find("\"tags\":[2,16,8,11]"), std::string::npos) << report;
    // The 4 typed after a complete tolerance is a pick of its own and lands after the chain's 8
    // tags.
    EXPECT_NE(report.find("\"tags\":[3,12,1,9,14,5,10,7,4]"), std::string::npos) << report;
}

// The report's calls: every one in full, or their counts by function with
// everything else as in full, asked for or (auto) past 100 000 calls.
TEST_F(hostsim_run, the_report_gives_the_calls_in_full_or_counted)
{
    using nlohmann::json;
    // Runs hostsim and returns the report's text. EXPECT_EQ is used since ASSERT_EQ returns
    // without a value, which a lambda that returns a string cannot do. The next call overwrites
    // report.json, so callers keep the returned text.
    auto report = [&](const std::string &part, const std::vector<std::string> &form) {
        std::vector<std::string> args{part, "--join-chains", "--report", "@/report.json", "--quiet"};
        args.insert(args.end(), form.begin(), form.end());
        run_result r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return read_file(dir_ / "report.json");
    };
    auto counted = [](const json &full) {
        std::map<std::string, long> counts;
        for (const json &call : full["calls"]) ++counts[call["name"].get<std::string>()];
        return counts;
    };
    // Checks a summary against the full report of the same input: its counts must equal those
    // tallied from the full list, and once the keys that belong to one form are erased from the
    // copies, the rest must match. So a full report may not carry a trace key.
    auto expect_summary_of = [&](const json &summary, const json &full) {
        EXPECT_EQ(summary["trace"]["form"], "summary");
        EXPECT_EQ(summary["trace"]["calls"], full["calls"].size());
        using counts = std::map<std::string, long>;
        EXPECT_EQ(summary["call_counts"].get<counts>(), counted(full));
        json rest = summary, full_rest = full;
        rest.erase("trace"), rest.erase("call_counts"), full_rest.erase("calls");
        EXPECT_EQ(rest, full_rest);
    };

    const std::string bracket = (examples_dir / "bracket.dxf").string();
    const std::string expected = read_file(examples_dir / "expected" / "bracket_join_chains.report.json");
    // A trace this short is below the limit, so no option, auto and full must give the same bytes.
    EXPECT_EQ(report(bracket, {}), expected);
    EXPECT_EQ(report(bracket, {"--report-trace", "auto"}), expected);
    EXPECT_EQ(report(bracket, {"--report-trace", "full"}), expected);
    json summary = json::parse(report(bracket, {"--report-trace", "summary"}));
    expect_summary_of(summary, json::parse(expected));
    EXPECT_EQ(summary["trace"]["why"], "--report-trace summary");

    // 120 squares of 100 segments: 120 passes, a little over 100 000 calls.
    std::string lines = "0\nSECTION\n2\nENTITIES\n";
    // Squares start 30 apart and have sides of 25, which leaves 5 between neighbours. The four
    // directions bring x and y back to the start, in whole numbers throughout, so a square closes
    // exactly: 4 * 25 = 100 lines, 12 000 in all.
    for (int k = 0; k < 120; ++k) {
        double x = 30.0 * k, y = 0;
        for (auto [dx, dy] : {std::pair{1, 0}, {0, 1}, {-1, 0}, {0, -1}}) {
            for (int i = 0; i < 25; ++i, x += dx, y += dy)
                lines += "0\nLINE\n10\n" + std::to_string(x) + "\n20\n" + std::to_string(y) + "\n11\n" +
                         std::to_string(x + dx) + "\n21\n" + std::to_string(y + dy) + "\n";
        }
    }
    write_file(dir_ / "squares.dxf", lines + "0\nENDSEC\n0\nEOF\n");
    json full = json::parse(report("@/squares.dxf", {"--report-trace", "full"}));
    // Guards the rest of the test: were the trace to shrink below the limit, the default would
    // rightly be the full form and the summary check would mean nothing.
    ASSERT_GT(full["calls"].size(), 100000u);
    json cut = json::parse(report("@/squares.dxf", {}));
    expect_summary_of(cut, full);
    EXPECT_NE(cut["trace"]["why"].get<std::string>().find("more than the 100000"), std::string::npos) << cut["trace"];

    run_result bad = run({bracket, "--join-chains", "--report", "@/report.json", "--report-trace", "some"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--report-trace"), std::string::npos) << bad.err;
}

}  // namespace
