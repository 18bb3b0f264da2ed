// hostsim as a user runs it: the bundled examples, bad input, the terminal dialogs.
#include "hostsim_run.h"

#include <gtest/gtest.h>

#if defined(HOSTSIM_SERVE)
#  include <arpa/inet.h>
#  include <netinet/in.h>
#  include <sys/socket.h>
#  include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#if !defined(_WIN32)
#  include <csignal>
#  include <fcntl.h>
#  include <poll.h>
#  include <pty.h>
#  include <sys/stat.h>
#  include <sys/sysmacros.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

namespace {

// One bundled example. `name` is a base name that yields two files in the examples folder:
// "plate_gap" gives the session plate_gap.json and the report wanted,
// expected/plate_gap.report.json. `part` carries its own extension, since the parts are of two
// formats.
struct example_session {
    const char *part;
    const char *name;
};
// A new row needs its session and its expected report in the examples folder under the same base
// name. The same part may serve several rows, as plate.json does, because the part is passed only
// as input.
const example_session example_sessions[] = {{"plate.json", "plate_two_joins"},
                                            {"plate.json", "plate_cancel"},
                                            {"plate.json", "plate_gap"},
                                            {"plate.json", "plate_fault"},
                                            {"plate.json", "plate_undo"},
                                            {"bracket.dxf", "bracket_two_joins"}};

TEST_F(hostsim_run, example_sessions_report_as_expected)
{
    const fs::path examples = examples_dir;
    // The rows share one test and one folder, so report.json is overwritten from row to row.
    // SCOPED_TRACE puts the row's name in a failure message, which would otherwise show just the
    // same source line for whichever row failed.
    for (const auto [part, name] : example_sessions) {
        SCOPED_TRACE(name);
        run_result r = run({(examples / part).string(), "--session",
                            (examples / (std::string(name) + ".json")).string(), "--report", "@/report.json"});
        // An ASSERT and not an EXPECT: a run that failed may leave the report of the row before in
        // the folder, and comparing that would only add a misleading second failure.
        ASSERT_EQ(r.status, 0) << r.err;
        // Both sides are read as binary, so the reports must agree to the byte, line ends
        // included. A deliberate change of the report's format or content means new expected files
        // for the rows it touches.
        EXPECT_EQ(read_file(dir_ / "report.json"),
                  read_file(examples / "expected" / (std::string(name) + ".report.json")));
    }
}

// Follows one session through what a user gets from it: the transcript on stdout, the written
// part, the picture and the closing line. The first failed run ends the test, as the later checks
// read the files that run makes.
TEST_F(hostsim_run, two_joins_writes_part_picture_and_closing_line)
{
    const fs::path examples = examples_dir;
    run_result r = run({(examples / "plate.json").string(), "--session",
                        (examples / "plate_two_joins.json").string(), "--out", "@/out.json", "--svg",
                        "@/plate.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The transcript shows the picks in the order the session gives them, 12 first. The part
    // records them in another order, so the two lists are checked apart.
    EXPECT_NE(r.out.find("Select curves or edges to join.\n  > 12 7 1 14 3 9 5 10\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Tolerance [0.01] > (accepted)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 joined curves created, 2 undo marks left.\n"), std::string::npos) << r.out;

    std::string part = read_file(dir_ / "out.json");
    // `joined_from` lists the same eight tags as the picks 12 7 1 14 3 9 5 10, but in the order of
    // the joined curve: 10, 5, 14, 9 and so on. A change that stored the picks in the order given
    // would fail here, though the set of tags stayed the same.
    EXPECT_NE(part.find("\"joined_from\": [10, 5, 14, 9, 1, 12, 3, 7]"), std::string::npos);
    EXPECT_NE(part.find("\"joined_from\": [11, 2, 16, 8]"), std::string::npos);
    // The written part reads back: run on it again, picking nothing.
    run_result again = run({"@/out.json", "--out=@/out2.json"});
    ASSERT_EQ(again.status, 0) << again.err;
    // Writing is a fixed point: out.json, read and written again with no pick made, gives the same
    // bytes. This catches a member that is written but lost on reading, and a number that changes
    // when printed a second time.
    EXPECT_EQ(read_file(dir_ / "out2.json"), part);

    std::string svg = read_file(dir_ / "plate.svg");
    // `rfind(text, 0) == 0` is the starts-with test used throughout these tests: a search bounded
    // to position 0 can match there or not at all, so a long output is not scanned to its end.
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("pass 2: curve 18 joined from 4 objects"), std::string::npos);
    // "</svg>\n" is 7 characters, so the last 7 of the file must be the closing tag and one line
    // end. A picture cut short, or with something after it, fails.
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

// Undo after the run: the outputs are those of the part as it was at the mark
// undone to, byte for byte, as a run of the passes before it writes them.
TEST_F(hostsim_run, undo_in_a_session_writes_the_part_as_it_was_at_the_mark)
{
    const fs::path examples = examples_dir;
    // One part taken through the undo checks. The table has a JSON part and a drawing because the
    // two are written back in different formats, and the output's extension in `out` selects
    // which.
    struct undo_case {
        const char *part;
        const char *out;            // the part written: JSON, or the drawing
        // Each string holds two answers already joined by a comma, the selection and the
        // tolerance, so that it can be pasted into the "dialogs" array. `{}` as the second answer
        // accepts the tolerance the dialog shows.
        std::string passes[2];      // the answers of each of the example session's two passes
    };
    // The two rows also pick in different ways: the plate by tags, the bracket by a window and by
    // a layer. Undo therefore has to take back joins whichever way their members were chosen.
    const undo_case cases[] = {
        {"plate.json", "out.json", {"{\"select\": [12, 7, 1, 14, 3, 9, 5, 10]}, {\"tolerance\": 0.01}",
                                    "{\"select\": [11, 2, 16, 8]}, {}"}},
        {"bracket.dxf", "out.dxf", {"{\"select\": {\"window\": [-5, -5, 70, 60]}}, {}",
                                     "{\"select\": {\"layer\": \"FLAT\"}}, {}"}},
    };
    for (const undo_case &c : cases) {
        SCOPED_TRACE(c.part);
        const std::string part = (examples / c.part).string();
        // Writes a session of the first `passes` passes, then an empty selection that ends the
        // command, then `undo`. For one pass and no undo that is {"dialogs": [PASS1, {"select":
        // []}]}. `undo` brings its own leading comma, so that an empty string still leaves valid
        // JSON.
        auto session = [&](std::size_t passes, const std::string &undo) {
            std::string dialogs;
            // The comma after the last pass is sound JSON because the empty selection follows in
            // every case, with zero passes too.
            for (std::size_t i = 0; i < passes; ++i) dialogs += c.passes[i] + ", ";
            write_file(dir_ / "session.json", "{\"dialogs\": [" + dialogs + "{\"select\": []}" + undo + "]}");
        };
        // What the run of the first n passes writes, for n = 0, 1, 2.
        std::string written[3], pictures[3];
        // Builds the yardsticks first: written[0] is the part with nothing joined, written[1]
        // after the first pass, written[2] after both. The undo runs below are measured against
        // these files and not against stored ones.
        for (std::size_t n = 0; n < 3; ++n) {
            session(n, "");
            run_result r = run({part, "--session", "@/session.json", "--out", std::string("@/") + c.out, "--svg", "@/p.svg"});
            ASSERT_EQ(r.status, 0) << r.err;
            written[n] = read_file(dir_ / c.out);
            pictures[n] = read_file(dir_ / "p.svg");
        }
        // Without this the comparison below could pass for nothing: if the second pass joined no
        // curve, written[1] and written[2] would be equal and an undo that did nothing would look
        // right.
        ASSERT_NE(written[1], written[2]) << "the session's passes join";
        // Both passes, then the last n marks undone.
        for (std::size_t undo = 1; undo <= 2; ++undo) {
            SCOPED_TRACE(undo);
            // Both passes are run in full and the undo comes as the last answer, {"undo": 1} or
            // {"undo": 2}. Any answer after it would be refused, which the bad input table checks.
            session(2, ", {\"undo\": " + std::to_string(undo) + "}");
            run_result r = run({part, "--session", "@/session.json", "--out", std::string("@/") + c.out, "--report",
                                "@/report.json", "--svg", "@/p.svg"});
            ASSERT_EQ(r.status, 0) << r.err;
            // The index counts what is left: one mark undone of two leaves written[1], two undone
            // leave written[0].
            EXPECT_EQ(read_file(dir_ / c.out), written[2 - undo]);
            const std::string report = read_file(dir_ / "report.json");
            const std::string picture = read_file(dir_ / "p.svg");
            EXPECT_NE(picture.find(", undone"), std::string::npos) << "the legend names the pass undone";
            // The closing line still counts the two curves as created and states the undone ones
            // beside them. The counts are worded for number too: "1 undo mark left", but "0 undo
            // marks left". The report keeps the names of the marks that remain, one "Join Curve"
            // or an empty list.
            if (undo == 2) {
                EXPECT_NE(r.out.find("2 joined curves created, 2 undone, 0 undo marks left.\n"), std::string::npos) << r.out;
                EXPECT_NE(report.find("\"undo_marks\": [],"), std::string::npos) << report;
            } else {
                EXPECT_NE(r.out.find("2 joined curves created, 1 undone, 1 undo mark left.\n"), std::string::npos) << r.out;
                EXPECT_NE(report.find("\"undo_marks\": [\"Join Curve\"],"), std::string::npos) << report;
            }
        }
        // A drawing undone to its first mark is written back as it was read.
        if (std::string(c.part) == "bracket.dxf") {
            // With nothing joined, the drawing must come out as the very bytes of the bundled
            // file, not as an equivalent drawing.
            EXPECT_EQ(written[0], read_file(examples / c.part));
        }
    }
    // What the undo says, and what the report records of it.
    write_file(dir_ / "session.json", "{\"dialogs\": [{\"select\": [12, 7, 1, 14, 3, 9, 5, 10]}, {\"tolerance\": 0.01}, "
                                      "{\"select\": [11, 2, 16, 8]}, {}, {\"select\": []}, {\"undo\": 2}]}");
    run_result r = run({(examples / "plate.json").string(), "--session", "@/session.json", "--report", "@/report.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Undo goes from the newest mark to the oldest: curve 18 of the second pass goes first and
    // leaves 1 mark, then curve 17 of the first pass leaves 0. The order shows in the text and
    // must be the same in the report's "undone" list below.
    EXPECT_NE(r.out.find("  > (nothing)\n"
                         "Undid Join Curve: curve 18, joined from 4 objects, removed; 1 undo mark left.\n"
                         "Undid Join Curve: curve 17, joined from 8 objects, removed; 0 undo marks left.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(read_file(dir_ / "report.json")
                  .find("\n \"undone\": [{\"mark\":\"Join Curve\",\"removed\":[18]},"
                        "{\"mark\":\"Join Curve\",\"removed\":[17]}],\n"),
              std::string::npos);
}

// hostsim says its version; the report records what ran: hostsim's version,
// and the library's as its file carries it (the expected reports hold the
// release's), or null.
TEST_F(hostsim_run, versions_printed_and_recorded_where_the_library_carries_one)
{
    // JOIN_CURVE_VERSION is a string literal set by the build. It is pasted between its neighbours
    // at compile time, so these expectations follow the build's version with no edit here.
    run_result version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "hostsim " JOIN_CURVE_VERSION "\n");

    const fs::path examples = examples_dir;
    // Runs with a library that carries no version. The run must still succeed and record null for
    // it, while hostsim's own version stays in the report.
    run_result r = run({(examples / "plate.json").string(), "--library", native_path(UNVERSIONED_LIBRARY),
                        "--report", "@/report.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_file(dir_ / "report.json")
                  .find("\"versions\": {\"hostsim\":\"" JOIN_CURVE_VERSION "\",\"library\":null}"),
              std::string::npos);
    // This reads the stored expected report, not the output of a run. When JOIN_CURVE_VERSION
    // changes, the check fails until the expected file names the new version.
    EXPECT_NE(read_file(examples / "expected" / "plate_gap.report.json")
                  .find("\"versions\": {\"hostsim\":\"" JOIN_CURVE_VERSION "\",\"library\":\"" JOIN_CURVE_VERSION "\"}"),
              std::string::npos);
}

// Holds the help text to what the program does: the options are named, the example commands write
// where they should, and the sample part and session printed by `--help formats` are cut out of
// the text and run.
TEST_F(hostsim_run, help_prints_usage_with_an_example)
{
    run_result r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: hostsim PART.json", 0), 0u);
    EXPECT_NE(r.out.find("plate_two_joins.json"), std::string::npos);
    EXPECT_NE(r.out.find("--help [TOPIC]"), std::string::npos);
    EXPECT_NE(r.out.find("--distance-tolerance D"), std::string::npos);
    EXPECT_NE(r.out.find("default for a drawing: 0.001"), std::string::npos);
    EXPECT_NE(r.out.find("bracket.dxf"), std::string::npos);
    // Run from the build, the examples write into build/, which git leaves alone (a package's: see tests/package/).
    std::size_t examples = r.out.find("Examples, from the project folder after the build");
    ASSERT_NE(examples, std::string::npos) << r.out;
    // Reads the examples word by word, with `last` holding the word before. In "--out
    // build/x.json" the second word is checked because `last` is then "--out".
    std::istringstream words(r.out.substr(examples));
    int outputs = 0;
    // `last = word` stands in the loop's step, so it also runs after the `continue`. Placed in the
    // body after the check, it would be skipped for ordinary words and no option would be
    // remembered.
    for (std::string word, last; words >> word; last = word) {
        if (last != "--out" && last != "--report" && last != "--svg") continue;
        // Either separator is taken, as the help of a Windows build may write its paths with a
        // backslash.
        EXPECT_TRUE(word.rfind("build/", 0) == 0 || word.rfind("build\\", 0) == 0) << word;
        ++outputs;
    }
    // Keeps the loop from passing on nothing: were the examples reworded so that no output option
    // is found, the count would be 0 and the check above would not have run once.
    EXPECT_GE(outputs, 5);

    run_result formats = run({"--help", "formats"});
    EXPECT_EQ(formats.status, 0);
    for (const char *piece : {"\"distance_tolerance\"", "\"objects\"", "\"dialogs\"", "\"faults\"", "examples/"})
        EXPECT_NE(formats.out.find(piece), std::string::npos) << piece << " in\n" << formats.out;

    // The part and the session it shows work together, as printed: every pick taken, one join.
    auto shown = [&formats](const std::string &start) {
        // Cuts a sample from the text where it starts up to the next blank line, so a sample in
        // the help must not hold a blank line itself. If no blank line follows, `end` is npos and
        // the rest of the text is taken.
        std::size_t begin = formats.out.find(start);
        std::size_t end = formats.out.find("\n\n", begin);
        // A start that is not found gives an empty string. It is written out as an empty file,
        // which hostsim refuses with status 2, so the missing sample shows as a failed run below.
        return begin == std::string::npos ? std::string() : formats.out.substr(begin, end - begin) + "\n";
    };
    write_file(dir_ / "part.json", shown("{\"distance_tolerance\""));
    write_file(dir_ / "session.json", shown("{\"dialogs\""));
    run_result example = run({"@/part.json", "--session", "@/session.json"});
    EXPECT_EQ(example.status, 0) << example.err;
    // A status of 0 is not enough here: a pick the selection mask refuses does not fail the run,
    // it is just reported as refused. The sample must have none.
    EXPECT_EQ(example.out.find("refused"), std::string::npos) << example.out;
    EXPECT_NE(example.out.find("1 joined curve created"), std::string::npos) << example.out;
}

// ---- Bad input ------------------------------------------------------------------------

const char *const good_part =
    "{\"distance_tolerance\": 0.001, \"objects\": [\n"
    "  {\"tag\": 1, \"type\": \"line\", \"points\": [[0,0,0],[1,0,0]]},\n"
    "  {\"tag\": 2, \"type\": \"line\", \"points\": [[1,0,0],[2,0,0]]}]}\n";

std::string part_with_object(const std::string &object)
{
    return "{\"objects\": [\n  {\"tag\": 1, \"type\": \"line\", \"points\": [[0,0,0],[1,0,0]]},\n  " + object + "]}\n";
}

// A part of a line (1) and two edges of body 1 (2, 3), with `faces` as its faces.
std::string part_with_faces(const std::string &faces)
{
    return "{\"objects\": [\n"
           "  {\"tag\": 1, \"type\": \"line\", \"points\": [[0,0,0],[1,0,0]]},\n"
           "  {\"tag\": 2, \"type\": \"edge\", \"points\": [[0,0,0],[1,0,0]], \"body\": 1},\n"
           "  {\"tag\": 3, \"type\": \"edge\", \"points\": [[1,0,0],[0,0,0]], \"body\": 1}],\n"
           " \"faces\": " + faces + "}\n";
}

// One pick more than is allowed: the first "1" and then 1000000 more make 1000001. The last has
// index 1000000, which is the index the error names.
std::string huge_selection()
{
    std::string picks = "1";
    for (int i = 0; i < 1000000; ++i) picks += ",1";
    return "{\"dialogs\": [{\"select\": [" + picks + "]}]}";
}

// Goes past the limit of 1000000 points: the first point and 1000001 more make 1000002. The text
// is built in memory and written as a whole, so this row is among the table's slower ones.
std::string huge_points()
{
    std::string points = "[0,0,0]";
    for (int i = 0; i < 1000001; ++i) points += ",[1,1,1]";
    return part_with_object("{\"tag\": 2, \"type\": \"spline\", \"points\": [" + points + "]}");
}

// One refused run. The test writes the files, runs hostsim with `args` plus an output of its own,
// and looks for `message` anywhere in stderr. Rows that must pin the whole line include its
// "hostsim: " start and its line end in the message.
struct bad_input_case {
    const char *what;
    std::string part;                 // written as @/part.json
    std::string session;              // written as @/session.json when not empty
    std::vector<std::string> args;    // "@/" is the test's folder
    // In this table it is 2 for bad input or a bad command line, and 3 where the library given
    // cannot be used.
    int status;
    std::string message;              // a piece of what stderr must say
};

// One table for the refusals, because what matters after the message is the same for all of them:
// no output changed or made, no temporary file left, no closing line. Rows range from a command
// line that cannot be read to a session that goes wrong once dialogs have opened.
TEST_F(hostsim_run, bad_input_is_refused_with_a_clear_error_and_nothing_written)
{
    const std::string library = native_path(STANDIN_LIBRARY);
    // Adding a row: "--out @/kept.json" is appended to `args`, so write them to make sense with
    // it. The row for --dxf-splines without a drawing relies on that output not being a .dxf. A
    // row with a NUL byte in its text needs the std::string constructor that takes a length, as
    // the text would otherwise end at the NUL.
    const bad_input_case cases[] = {
        {"malformed JSON", "{\"objects\": [}", "", {"@/part.json"}, 2, "part.json:1:14: invalid JSON: syntax error"},
        {"empty file", "", "", {"@/part.json"}, 2, "part.json:1:1: invalid JSON"},
        {"objects of the wrong type", "{\"objects\": {}}", "", {"@/part.json"}, 2, "part.json:1:13: objects: must be an array"},
        {"no objects", "{\"distance_tolerance\": 1}", "", {"@/part.json"}, 2, "part.json:1:1: (top level): missing \"objects\""},
        {"missing points", part_with_object("{\"tag\": 2, \"type\": \"line\"}"), "", {"@/part.json"}, 2,
         "part.json:3:3: objects[1]: missing \"points\""},
        {"duplicate tag", part_with_object("{\"tag\": 1, \"type\": \"arc\", \"points\": [[1,0,0],[2,0,0]]}"), "", {"@/part.json"}, 2, "part.json:3:11: objects[1].tag: tag 1 is used twice"},
        {"tag 0", part_with_object("{\"tag\": 0, \"type\": \"line\", \"points\": [[1,0,0],[2,0,0]]}"), "", {"@/part.json"}, 2,
         "objects[1].tag: must be a whole number from 1 to 4294967295"},
        {"negative tag", part_with_object("{\"tag\": -3, \"type\": \"line\", \"points\": [[1,0,0],[2,0,0]]}"), "",
         {"@/part.json"}, 2, "objects[1].tag: must be a whole number"},
        {"unknown type", part_with_object("{\"tag\": 2, \"type\": \"circle\", \"points\": [[1,0,0],[2,0,0]]}"), "",
         {"@/part.json"}, 2, "objects[1].type: must be one of"},
        {"a curve with one point", part_with_object("{\"tag\": 2, \"type\": \"line\", \"points\": [[1,0,0]]}"), "",
         {"@/part.json"}, 2, "objects[1].points: a curve or edge needs at least two points"},
        {"infinite coordinate", part_with_object("{\"tag\": 2, \"type\": \"line\", \"points\": [[1,0,0],[2,1e999,0]]}"),
         "", {"@/part.json"}, 2, "part.json:3:52: invalid JSON: number overflow parsing '1e999'"},
        {"NaN is no JSON", part_with_object("{\"tag\": 2, \"type\": \"line\", \"points\": [[NaN,0,0],[2,0,0]]}"), "",
         {"@/part.json"}, 2, "part.json:3:42: invalid JSON"},
        {"a point of two coordinates", part_with_object("{\"tag\": 2, \"type\": \"line\", \"points\": [[1,0],[2,0,0]]}"),
         "", {"@/part.json"}, 2, "objects[1].points[0]: must be a point [x, y, z]"},
        {"a layer name that would break a drawing",
         part_with_object("{\"tag\": 2, \"type\": \"line\", \"points\": [[1,0,0],[2,0,0]], \"layer\": \"A\\n  0\\nCIRCLE\"}"),
         "", {"@/part.json"}, 2, "objects[1].layer: a layer's name has no control characters"},
        {"a layer name that no drawing takes",
         part_with_object("{\"tag\": 2, \"type\": \"line\", \"points\": [[1,0,0],[2,0,0]], \"layer\": \"a/b\"}"),
         "", {"@/part.json"}, 2, "objects[1].layer: a layer's name has no control characters nor any of < > /"},
        {"faces that are no list", part_with_faces("{}"), "", {"@/part.json"}, 2, "part.json:5:11: faces: must be an array of faces"},
        {"a face without loops", part_with_faces("[{\"body\": 1}]"), "", {"@/part.json"}, 2,
         "part.json:5:12: faces[0]: missing \"loops\""},
        {"a face with a misspelt key", part_with_faces("[{\"body\": 1, \"loop\": [[2, 3]]}]"), "", {"@/part.json"}, 2,
         "faces[0].loop: unknown member (expected \"body\", \"loops\")"},
        {"a face of body 0", part_with_faces("[{\"body\": 0, \"loops\": [[2, 3]]}]"), "", {"@/part.json"}, 2,
         "part.json:5:21: faces[0].body: must be a body's number, a whole number from 1"},
        {"an empty loop", part_with_faces("[{\"body\": 1, \"loops\": [[2, 3], []]}]"), "", {"@/part.json"}, 2,
         "faces[0].loops[1]: must be an array of the loop's edges' tags, in order"},
        {"a loop with an unknown tag", part_with_faces("[{\"body\": 1, \"loops\": [[2, 3]]}, {\"body\": 1, \"loops\": [[2, 9]]}]"),
         "", {"@/part.json"}, 2, "part.json:5:70: faces[1].loops[0][1]: no object has this tag"},
        {"a loop with a line", part_with_faces("[{\"body\": 1, \"loops\": [[2, 1]]}]"), "", {"@/part.json"}, 2,
         "faces[0].loops[0][1]: object 1 is a line: a face's loop holds edges"},
        {"a loop with another body's edge", part_with_faces("[{\"body\": 2, \"loops\": [[2, 3]]}]"), "", {"@/part.json"}, 2,
         "faces[0].loops[0][0]: edge 2 bounds body 1, not this face's body 2"},
        {"a body on a line", part_with_object("{\"tag\": 2, \"type\": \"line\", \"points\": [[1,0,0],[2,0,0]], \"body\": 1}"), "",
         {"@/part.json"}, 2, "objects[1].body: only an edge bounds a body"},
        {"a body that is text", part_with_object("{\"tag\": 2, \"type\": \"edge\", \"points\": [[1,0,0],[2,0,0]], \"body\": \"A\"}"), "",
         {"@/part.json"}, 2, "objects[1].body: must be a body's number"},
        {"a huge array", huge_points(), "", {"@/part.json"}, 2, "objects[1].points: too many points (at most 1000000)"},
        {"a misspelt top-level key", "{\"distance_tolerence\": 0.5, \"objects\": []}", "", {"@/part.json"}, 2,
         "part.json:1:24: distance_tolerence: unknown member (expected \"distance_tolerance\", \"objects\", \"faces\")"},
        {"a NUL byte, then more", std::string("{\"objects\": []}\0garbage", 24), "", {"@/part.json"}, 2,
         "part.json:1:16: invalid JSON: a NUL byte"},
        {"a huge selection", good_part, huge_selection(), {"@/part.json", "--session", "@/session.json"}, 2,
         "dialogs[0].select[1000000]: too many picks in one answer (at most 1000000)"},
        {"a misspelt session key", good_part, "{\"dialog\": []}", {"@/part.json", "--session", "@/session.json"}, 2,
         "session.json:1:12: dialog: not a member of a session; did you mean \"dialogs\"?"},
        {"missing part file", "", "", {"@/absent.json"}, 2, "absent.json: cannot be read"},
        {"a folder as part file", "", "", {"@/locked"}, 2, "locked: cannot be read: it is a folder"},
        {"output folder missing", good_part, "", {"@/part.json", "--report", "@/no/such/report.json"}, 2,
         "report.json: cannot be written: the folder"},
        {"output folder is a file", good_part, "", {"@/part.json", "--svg", "@/part.json/picture.svg"}, 2,
         "picture.svg: cannot be written"},
        {"output is the input", good_part, "", {"@/part.json", "--report", "@/part.json"}, 2, "would overwrite the input part"},
        {"one new output spelt two ways", good_part, "", {"@/part.json", "--report", "@/o.json", "--svg", "@/locked/../o.json"},
         2, "given to both --report and --svg"},
        {"the input spelt another way", good_part, "", {"@/part.json", "--report", "@/./part.json"}, 2,
         "would overwrite the input part"},
        {"output is the session", good_part, "{}", {"@/part.json", "--session", "@/session.json", "--svg", "@/session.json"}, 2,
         "would overwrite the session file"},
        {"answer of the wrong kind", good_part, "{\"dialogs\": [{\"select\": [1]}, {\"select\": [2]}]}",
         {"@/part.json", "--session", "@/session.json"}, 2,
         "session.json:1:31: dialogs[1]: a selection answer, but the tolerance dialog opened here"},
        {"an answer after the undo", good_part, "{\"dialogs\": [{\"undo\": 1}, {\"select\": []}]}",
         {"@/part.json", "--session", "@/session.json"}, 2,
         "session.json:1:27: dialogs[1]: no answer comes after {\"undo\": N}"},
        {"an undo of no count", good_part, "{\"dialogs\": [{\"undo\": -1}]}", {"@/part.json", "--session", "@/session.json"},
         2, "dialogs[0].undo: must be a whole number from 0"},
        {"an undo of more marks than the run left", good_part,
         "{\"dialogs\": [{\"select\": [1, 2]}, {}, {\"select\": []}, {\"undo\": 2}]}",
         {"@/part.json", "--session", "@/session.json"}, 2,
         "dialogs[3].undo: undo of 2 marks, but the run left 1 undo mark"},
        {"unknown operation in a fault", good_part, "{\"faults\": [{\"call\": \"UF_nothing\", \"nth\": 1, \"code\": 5}]}",
         {"@/part.json", "--session", "@/session.json"}, 2, "faults[0].call: must name a host operation"},
        {"a fault with effects of no kind", good_part,
         "{\"faults\": [{\"call\": \"uc1609\", \"nth\": 1, \"code\": 5, \"effects\": \"some\"}]}",
         {"@/part.json", "--session", "@/session.json"}, 2,
         "faults[0].effects: must be true, false or \"without arrays\""},
        {"an answer taken by no dialog, after a dialog failed by a fault",
         good_part,
         "{\"dialogs\": [{\"select\": [1, 2]}, {\"tolerance\": 0.5}, {\"select\": []}],\n"
         " \"faults\": [{\"call\": \"uc1609\", \"nth\": 1, \"code\": 5}]}",
         {"@/part.json", "--session", "@/session.json"}, 2,
         "session.json:1:34: dialogs[1]: a tolerance answer, but a selection dialog opened here (call 1 of uc1609 "
         "failed by an injected fault, and a dialog that fails so takes no answer"},
        {"a fault with code 0", good_part, "{\"faults\": [{\"call\": \"UF_terminate\", \"nth\": 1, \"code\": 0}]}",
         {"@/part.json", "--session", "@/session.json"}, 2, "faults[0].code: a failure code is not 0"},
        {"a tolerance that is text", good_part, "{\"dialogs\": [{\"select\": [1]}, {\"tolerance\": \"big\"}]}",
         {"@/part.json", "--session", "@/session.json"}, 2, "dialogs[1].tolerance: must be a number, \"nan\", \"inf\" or \"-inf\""},
        {"a face pick in a part without faces", good_part, "{\"dialogs\": [{\"select\": {\"face\": 1}}]}",
         {"@/part.json", "--session", "@/session.json"}, 2,
         "session.json:1:34: dialogs[0].select.face: the part has no faces: a face pick is for a solid model's faces"},
        {"face 0", good_part, "{\"dialogs\": [{\"select\": {\"face\": 0}}]}", {"@/part.json", "--session", "@/session.json"},
         2, "dialogs[0].select.face: must be a whole number from 1 to"},
        {"a face's loops of no kind", good_part, "{\"dialogs\": [{\"select\": {\"face\": 2, \"loops\": \"inner\"}}]}",
         {"@/part.json", "--session", "@/session.json"}, 2,
         "dialogs[0].select.loops: must be \"outer\" (the outer loop's edges, as without it) or \"all\""},
        {"a face pick among tags", good_part, "{\"dialogs\": [{\"select\": [1, {\"face\": 2}]}]}",
         {"@/part.json", "--session", "@/session.json"}, 2,
         "dialogs[0].select[1].face: a face pick is a selection of its own: {\"select\": {\"face\": N}}"},
        {"a misspelt member of a face pick", good_part, "{\"dialogs\": [{\"select\": {\"face\": 2, \"loop\": \"all\"}}]}",
         {"@/part.json", "--session", "@/session.json"}, 2,
         "dialogs[0].select.loop: unknown member of a face pick (expected \"face\", \"loops\")"},
        {"unknown option", good_part, "", {"@/part.json", "--fast"}, 2, "unknown option --fast"},
        {"an option without its value", good_part, "", {"@/part.json", "--report", "--svg", "@/picture.svg"}, 2,
         "--report needs a value (--svg is taken for an option"},
        {"an empty value", good_part, "", {"@/part.json", "--report="}, 2, "--report needs a value"},
        {"an option given twice", good_part, "", {"@/part.json", "--svg", "@/a.svg", "--svg=@/b.svg"}, 2,
         "--svg given more than once"},
        {"two part files", good_part, "", {"@/part.json", "@/part.json"}, 2, "one part file only (also given: "},
        // A path from the root is a file on every system, never a Windows-style option.
        {"a part file from the root that is not there", good_part, "", {"/no such folder/part.json"}, 2,
         "/no such folder/part.json: cannot be read"},
        {"help on an unknown topic", good_part, "", {"--help", "colours"}, 2, "no help on 'colours'"},
        {"session and interactive", good_part, "{}", {"@/part.json", "--session", "@/session.json", "--interactive"}, 2,
         "exclude each other"},
        {"serve and session", good_part, "{}", {"@/part.json", "--session", "@/session.json", "--serve"}, 2,
         "--serve and --session exclude each other"},
        {"a port without --serve", good_part, "", {"@/part.json", "--port", "8080"}, 2, "--port goes with --serve"},
        {"a SPLINE form that is none", good_part, "", {"@/part.json", "--dxf-splines", "exact"}, 2,
         "--dxf-splines is cubic or rational, not 'exact'"},
        {"a SPLINE form without a drawing written", good_part, "", {"@/part.json", "--dxf-splines", "rational"}, 2,
         "--dxf-splines goes with --out NAME.dxf"},
        {"a negative distance tolerance", good_part, "", {"@/part.json", "--distance-tolerance", "-1"}, 2,
         "--distance-tolerance needs a number from 0 to about 1.8e308, not '-1'"},
        {"a distance tolerance too large for a double", good_part, "", {"@/part.json", "--distance-tolerance", "1e400"},
         2, "--distance-tolerance needs a number from 0 to about 1.8e308, not '1e400'"},
        {"a distance tolerance that is no number", good_part, "", {"@/part.json", "--distance-tolerance=nan"}, 2,
         "--distance-tolerance needs a number from 0 to about 1.8e308, not 'nan'"},
        {"a port out of range", good_part, "", {"@/part.json", "--serve", "--port", "70000"}, 2,
         "hostsim: --port needs a whole number from 1 to 65535, not '70000'\n"},
        {"a port that is no number", good_part, "", {"@/part.json", "--serve", "--port", "abc"}, 2,
         "hostsim: --port needs a whole number from 1 to 65535, not 'abc'\n"},
        {"a flag given a value", good_part, "", {"@/part.json", "--quiet=no"}, 2,
         "hostsim: --quiet takes no value (given: --quiet=no)\n"},
        {"a misspelt option", good_part, "", {"@/part.json", "--sesion", "@/session.json"}, 2,
         "hostsim: unknown option --sesion; did you mean --session?\n"},
#if !defined(HOSTSIM_SERVE)
        {"serve, in a build without it", good_part, "", {"@/part.json", "--serve"}, 2, "--serve is not in this build"},
#endif
        {"not a library", good_part, "", {"@/part.json", "--library", "@/part.json"}, 3, "cannot load the library"},
        {"a library without the entry points", good_part, "", {"@/part.json", "--library", library}, 3,
         "the library does not export ufusr"},
    };
    for (const bad_input_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Written even when the row's text is empty: the empty file is itself a case. The row for
        // a missing part names absent.json instead of leaving this one out.
        write_file(dir_ / "part.json", c.part);
        // A folder that two rows need: one gives it as the part file, the other spells an output
        // as locked/../o.json, a path that resolves only while "locked" exists.
        fs::create_directories(dir_ / "locked");
        // A row without a session leaves the session.json of an earlier row in the folder. That
        // does no harm as long as such rows do not pass --session.
        if (!c.session.empty()) write_file(dir_ / "session.json", c.session);
        // Made anew for each row, so that a row that did overwrite it fails alone and does not
        // carry the failure into the rows after it.
        write_file(dir_ / "kept.json", "as it was");

        std::vector<std::string> args = c.args;
        // Gives hostsim one valid output beside whatever is wrong. A refusal must leave this one
        // alone too, even where the fault lies with another output, such as a --report in a folder
        // that does not exist.
        args.insert(args.end(), {"--out", "@/kept.json"});
        run_result r = run(args);

        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << "stderr: " << r.err;
        EXPECT_EQ(read_file(dir_ / "kept.json"), "as it was") << "an output was changed";
        // o.json is the file that one row spells in two ways. It does not exist before the run, so
        // hostsim has to see that the two paths are the same without a file to compare.
        EXPECT_FALSE(fs::exists(dir_ / "o.json")) << "an output was made";
        // Stray temporary files are searched for by ".tmp" in the name. The folder is emptied only
        // after the whole test, so a file left by one row is reported for the later rows as well.
        for (const auto &entry : fs::directory_iterator(dir_))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
                << "left behind: " << entry.path();
        EXPECT_EQ(r.out.find("joined curve"), std::string::npos) << "no closing line on error";
    }
}

// This case cannot be a row of the table above: there "--out @/kept.json" is added at the end, so
// an option would always have a word after it. Here --out is truly the last argument.
TEST_F(hostsim_run, an_option_last_without_its_value_says_so)
{
    write_file(dir_ / "part.json", good_part);
    run_result r = run({"@/part.json", "--out"});
    EXPECT_EQ(r.status, 2);
    // The message must open stderr, with the program's name first. What may follow it is left
    // open.
    EXPECT_EQ(r.err.rfind("hostsim: --out needs a value\n", 0), 0u) << r.err;
}

TEST_F(hostsim_run, answers_no_dialog_took_are_named_and_the_run_still_succeeds)
{
    write_file(dir_ / "part.json", good_part);
    write_file(dir_ / "session.json",
               "{\"dialogs\": [{\"select\": [1, 2]}, {\"tolerance\": 0.5},\n"
               "             {\"select\": [1]}, {\"tolerance\": 0.5}],\n"
               " \"faults\": [{\"call\": \"UF_UI_select_with_class_dialog\", \"nth\": 2, \"code\": 5}]}\n");
    run_result r = run({"@/part.json", "--session", "@/session.json", "--report", "@/report.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("session.json:2:14: dialogs[2]: selection answer not used"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("session.json:2:31: dialogs[3]: tolerance answer not used"), std::string::npos) << r.err;
    std::string report = read_file(dir_ / "report.json");
    // The report counts the answers from 0, the same numbers as in dialogs[2] and dialogs[3] on
    // stderr.
    EXPECT_NE(report.find("\"unused_answers\": [2,3]"), std::string::npos) << report;
}

// The counterpart of the faults above that make a dialog fail untouched. With "effects": true the
// call returns its failure code 5 but has already filled in its results, and the session's answer
// counts as taken.
TEST_F(hostsim_run, a_dialog_failed_with_effects_takes_its_answer_and_says_what_it_wrote)
{
    write_file(dir_ / "part.json", good_part);
    write_file(dir_ / "session.json",
               "{\"dialogs\": [{\"select\": [1, 2]}],\n"
               " \"faults\": [{\"call\": \"UF_UI_select_with_class_dialog\", \"nth\": 1, \"code\": 5, "
               "\"effects\": true}]}\n");
    run_result r = run({"@/part.json", "--session", "@/session.json", "--report", "@/report.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Nothing on stderr means that no answer was left unused. Without the effects, the failed
    // dialog would not have taken the selection and hostsim would have named it here.
    EXPECT_EQ(r.err, "");
    std::string report = read_file(dir_ / "report.json");
    EXPECT_NE(report.find("{\"name\":\"UF_UI_select_with_class_dialog\",\"ret\":5,\"response\":3,\"count\":2,"
                          "\"tags\":[1,2]}"),
              std::string::npos)
        << report;
    // The failed call handed over two tags all the same, so this is where a cleanup skipped on the
    // error path would show: the report must count no allocation outstanding and no object still
    // highlighted.
    EXPECT_NE(report.find("\"outstanding\": {\"allocations\":0,\"contract_violations\":[],\"highlighted\":[]"),
              std::string::npos)
        << report;
}

// Runs a library built for the test that passes a wrong argument to the host. The breach does not
// stop the run: the status stays 0, and the breach is told on stderr and recorded in the report
// with the call, the argument, the value given and the one expected.
TEST_F(hostsim_run, a_contract_violation_is_reported)
{
    write_file(dir_ / "part.json", good_part);
    run_result r = run({"@/part.json", "--library", native_path(CONTRACT_BREAKING_LIBRARY), "--report", "@/report.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("hostsim: uc1601 was given flag 0; the host contract fixes 1\n"), std::string::npos) << r.err;
    EXPECT_NE(read_file(dir_ / "report.json")
                  .find("\"contract_violations\":[{\"argument\":\"flag\",\"call\":\"uc1601\",\"expected\":\"1\","
                        "\"value\":\"0\"}]"),
              std::string::npos)
        << read_file(dir_ / "report.json");
}

// ---- Writing the outputs -----------------------------------------------------------

std::vector<std::string> left_behind(const fs::path &dir)
{
    // Collects names that contain ".tmp" anywhere, from this folder alone and not from folders
    // below it. Tests that use it must not name files of their own that way.
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find(".tmp") != std::string::npos)
            names.push_back(entry.path().filename().string());
    return names;
}

TEST_F(hostsim_run, an_output_name_of_the_longest_valid_length_is_written)
{
    write_file(dir_ / "part.json", good_part);
    // 250 letters and the 5 of ".json" give 255, the longest name common file systems take. A
    // temporary file named by adding a suffix to the output's name would be too long, so hostsim
    // must name it in some other way for this run to succeed.
    const std::string name = std::string(250, 'n') + ".json";  // 255 characters
    run_result r = run({"@/part.json", "--out", "@/" + name});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir_ / name).rfind("{\"distance_tolerance\": 0.001", 0), 0u);
    // The path is reported as it was given on the command line, with the "/" that the fixture puts
    // in place of "@/".
    EXPECT_NE(r.out.find("wrote " + dir_.string() + "/" + name + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(left_behind(dir_).empty());

    // One character more is refused for what it is.
    run_result longer = run({"@/part.json", "--out", "@/n" + name});
    // With one more "n" the name has 256 characters. The refusal is checked on every system, its
    // wording only where the system's own text for the error is known.
    EXPECT_EQ(longer.status, 2);
#if !defined(_WIN32)
    EXPECT_NE(longer.err.find("n" + name + ": cannot be written: File name too long"), std::string::npos) << longer.err;
#endif
    EXPECT_TRUE(left_behind(dir_).empty());
}

// From -1.7e308 to 1.7e308 is a width of 3.4e308, beyond the largest double of about 1.8e308.
// Worked out directly the width is infinite, and a scale made from it turns the positions into 0
// or NaN. The picture must come out finite all the same.
TEST_F(hostsim_run, coordinates_near_the_largest_double_still_make_a_picture)
{
    write_file(dir_ / "part.json",
               part_with_object("{\"tag\": 2, \"type\": \"line\", \"points\": [[-1.7e308,-1.7e308,0],[1.7e308,1e308,0]]}"));
    run_result r = run({"@/part.json", "--svg", "@/picture.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string svg = read_file(dir_ / "picture.svg");
    // The whole picture is searched, its texts included, so a word with these letters in the
    // legend would fail the two checks as well.
    EXPECT_EQ(svg.find("nan"), std::string::npos) << svg;
    EXPECT_EQ(svg.find("inf"), std::string::npos) << svg;
    EXPECT_NE(svg.find("data-kind=\"line\" points=\"40.00,"), std::string::npos) << svg;
}

#if !defined(_WIN32)

// Opening a FIFO for reading normally waits until someone opens it for writing. hostsim must not
// hang on one that nobody writes, yet must read one whose writer comes. Both are tried on the same
// FIFO.
TEST_F(hostsim_run, a_fifo_as_part_file_is_read_with_a_writer_and_refused_without)
{
    ASSERT_EQ(mkfifo(at("part.fifo").c_str(), 0644), 0);
    run_result r = run({"@/part.fifo"});
    // Reaching this line is part of the check: a hostsim that waited for a writer would not have
    // returned from the run.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("part.fifo: cannot be read: a FIFO with no writer"), std::string::npos) << r.err;

    std::thread writer([this] {  // writes once hostsim opens the FIFO, gives up after 10 s
        // 1000 tries 10 ms apart make the 10 s. Opened for writing with O_NONBLOCK, a FIFO fails
        // at once while it has no reader, so the thread gets past the open only after hostsim has
        // opened its end. hostsim therefore has to grant a writer a moment to arrive.
        for (int i = 0; i < 1000; ++i, usleep(10000)) {
            int fd = open(at("part.fifo").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) continue;
            // Clears O_NONBLOCK again, which was wanted for the open alone. The write then waits
            // for room if need be and delivers the text whole, as the check of its length expects.
            fcntl(fd, F_SETFL, 0);
            EXPECT_EQ(write(fd, good_part, std::strlen(good_part)), static_cast<ssize_t>(std::strlen(good_part)));
            close(fd);
            return;
        }
    });
    r = run({"@/part.fifo", "--out", "@/out.json"});
    // Joined straight after the run and before any check: a std::thread destroyed while it can
    // still be joined ends the whole test program.
    writer.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_file(dir_ / "out.json").find("\"tag\": 2"), std::string::npos);
}

// Writes `text` into the FIFO at `path` once a reader opens it, pausing `pause_ms` halfway.
std::thread fifo_writer(const std::string &path, const std::string &text, int pause_ms)
{
    // Captures copies, not references. Callers pass temporaries such as at("part.fifo"), which are
    // gone before the thread has opened the FIFO.
    return std::thread([path, text, pause_ms] {
        for (int i = 0; i < 1000; ++i, usleep(10000)) {
            int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) continue;
            fcntl(fd, F_SETFL, 0);
            // The two halves add up to the text for odd sizes too: half is rounded down and the
            // second write takes size minus half.
            std::size_t half = text.size() / 2;
            EXPECT_EQ(write(fd, text.data(), half), static_cast<ssize_t>(half));
            // During the pause the FIFO is open with half the text delivered, so the reader sees
            // neither more data nor an end. That is how a test makes the reading last a chosen
            // time.
            usleep(pause_ms * 1000);
            EXPECT_EQ(write(fd, text.data() + half, text.size() - half), static_cast<ssize_t>(text.size() - half));
            close(fd);
            return;
        }
    });
}

// The same slow read twice, with stderr as a file and as a terminal. The pause of 1600 ms lies
// past the first second, when the progress line is due, and short of the second one, so the line
// that must appear reads "1 s".
TEST_F(hostsim_run, progress_shows_on_a_terminal_once_work_takes_a_second)
{
    ASSERT_EQ(mkfifo(at("part.fifo").c_str(), 0644), 0);
    // Not a terminal: nothing but errors on stderr.
    std::thread writer = fifo_writer(at("part.fifo"), good_part, 1600);
    run_result r = run({"@/part.fifo"});
    writer.join();
    EXPECT_EQ(r.status, 0) << r.err;
    // With stderr sent to a file, the slow read must leave no trace there: progress is for a
    // terminal.
    EXPECT_EQ(r.err, "");

    // A terminal: the line appears, and is wiped before the closing line.
    writer = fifo_writer(at("part.fifo"), good_part, 1600);
    int terminal = -1;
    // forkpty starts a child whose stdin, stdout and stderr are a new terminal, and gives the
    // parent the other end in `terminal`. hostsim then finds itself at a terminal, which the
    // redirections of the fixture's run would not allow.
    pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        std::string part = at("part.fifo");
        // The argument list of execl ends with a null pointer. It is cast because the function is
        // variadic, where a bare nullptr or 0 is not passed as a char pointer by itself.
        execl(HOSTSIM_PATH, HOSTSIM_PATH, part.c_str(), static_cast<char *>(nullptr));
        // Reached only if hostsim could not be started. _exit leaves the child at once, without
        // running the test program's cleanup a second time; 127 then fails the status check in the
        // parent.
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    std::string shown;
    char buffer[4096];
    // Reads until the terminal reports its end. On Linux that is an error and not a 0 once the
    // child is gone, so both end the loop. Reading comes before waitpid: a child with a full
    // terminal buffer would block and never exit.
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    writer.join();
    close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    // The line starts with a carriage return and so rewrites itself in place. "0 objects" and "1
    // s" are what hostsim knows while it waits for the second half of the text.
    std::size_t line = shown.find("\rhostsim: reading " + at("part.fifo") + ": 0 objects, 1 s");
    EXPECT_NE(line, std::string::npos) << shown;
    // The progress must be over before the dialog's text begins. Finding the line anywhere would
    // not show that it came during the reading.
    EXPECT_LT(line, shown.find("Select curves")) << shown;
    // Wiping is seen as a carriage return followed by blanks written over the old text.
    EXPECT_NE(shown.find("\r    "), std::string::npos) << "wiped: " << shown;
}

// What the outputs are before the run, and what each must be after it.
TEST_F(hostsim_run, outputs_are_written_where_they_point_keeping_what_they_are)
{
    // Sets up three kinds of output that a plain write-and-rename would spoil: a link to a file, a
    // link whose target is not there yet, and a file readable by its owner alone. Renaming a new
    // file over the path would replace the link, or give the file default permissions.
    write_file(dir_ / "part.json", good_part);
    write_file(dir_ / "target.json", "old");
    // The link's text is relative, so it is resolved from the folder the link lies in and not from
    // hostsim's working folder. The same holds for the dangling link into "sub" below.
    fs::create_symlink("target.json", dir_ / "link.json");
    fs::create_symlink("sub/new.json", dir_ / "dangling.json");
    fs::create_directories(dir_ / "sub");
    write_file(dir_ / "private.svg", "old");
    fs::permissions(dir_ / "private.svg", fs::perms::owner_read | fs::perms::owner_write);

    run_result r = run({"@/part.json", "--out", "@/link.json", "--report", "@/dangling.json", "--svg", "@/private.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.json")) << "the link was replaced";
    EXPECT_EQ(read_file(dir_ / "target.json").rfind("{\"distance_tolerance\"", 0), 0u) << "the target was not written";
    EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.json"));
    // The report has to arrive through the dangling link: sub/new.json did not exist and is made,
    // while the link itself stays a link.
    EXPECT_NE(read_file(dir_ / "sub" / "new.json").find("\"calls\""), std::string::npos) << "a dangling link makes its target";
    // The mode must still be read and write for the owner and nothing for others, although the
    // content is new.
    EXPECT_EQ(fs::status(dir_ / "private.svg").permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_file(dir_ / "private.svg").rfind("<?xml", 0), 0u);
    // The transcript names the paths as the user gave them, link.json and not target.json.
    for (const char *given : {"link.json", "dangling.json", "private.svg"})
        EXPECT_NE(r.out.find(std::string("wrote ") + at(given) + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(left_behind(dir_).empty());

    // A link to the input is the input.
    fs::create_symlink("part.json", dir_ / "part_link.json");
    // Comparing path texts would miss this, as part_link.json and part.json differ. The two must
    // be recognised as one file, or the report would destroy the part it was made from.
    r = run({"@/part.json", "--report", "@/part_link.json"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("would overwrite the input part"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir_ / "part.json"), good_part);
}

// Root may write to a file whatever its mode says, and a rename over it asks only for the right to
// change the folder. So neither would fail here by itself: hostsim has to look at the file's mode
// and refuse on its own account.
TEST_F(hostsim_run, a_file_nobody_may_write_is_refused_even_for_root)
{
    write_file(dir_ / "part.json", good_part);
    write_file(dir_ / "read_only.json", "as it was");
    // Read permission for owner, group and others, write permission for nobody: "read-only" then
    // holds for whoever runs the test.
    fs::permissions(dir_ / "read_only.json", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    run_result r = run({"@/part.json", "--report", "@/read_only.json"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("read_only.json: cannot be written: it is read-only"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir_ / "read_only.json"), "as it was");
    EXPECT_TRUE(left_behind(dir_).empty());
}

// A device or a FIFO must be opened and written, not replaced by a finished temporary file: a
// rename would put an ordinary file in its place. Making the device node takes root, so without
// that right the whole test is skipped, its FIFO part included.
TEST_F(hostsim_run, devices_and_fifos_are_written_in_place)
{
    write_file(dir_ / "part.json", good_part);
    // A null device of our own, never the system's.
    if (mknod(at("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here (needs root): " << std::strerror(errno);
    // Made after the device, so that a skipped test has not left half of its set-up behind.
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0644), 0);

    // The FIFO with no reader is refused, not waited on.
    run_result r = run({"@/part.json", "--report", "@/fifo"});
    // Here too the return of the run is half the check, since opening a FIFO for writing normally
    // waits for a reader.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("fifo: cannot be written: a FIFO with no reader"), std::string::npos) << r.err;

    // With a reader it gets the report; the device swallows the picture, twice named.
    int reader = open(at("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // Picture and part both go to the null device. Naming one ordinary file for two outputs is
    // refused in the bad input table; a device takes both, as nothing in it can be overwritten.
    r = run({"@/part.json", "--report", "@/fifo", "--svg", "@/null", "--out", "@/null"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string got;
    char buffer[4096];
    // Read only after hostsim has ended, so the report must fit the FIFO's buffer. The bytes stay
    // there because `reader` was open all along, and with the writer gone the read returns 0 once
    // they are drained.
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    close(reader);
    EXPECT_NE(got.find("\"calls\""), std::string::npos) << got;
    // The types show that both are still what they were and that no ordinary file took their
    // place.
    EXPECT_EQ(fs::status(dir_ / "null").type(), fs::file_type::character);
    EXPECT_EQ(fs::status(dir_ / "fifo").type(), fs::file_type::fifo);
    EXPECT_TRUE(left_behind(dir_).empty());
}

TEST_F(hostsim_run, closed_standard_streams_take_nothing_hostsim_opens)
{
    // A newly opened file takes the lowest free number. With stdout closed that is 1, so the part
    // file, opened next, could become "/dev/stdout" and be overwritten with the output. The
    // command is built by hand because the fixture's run sends stdout to a file and cannot leave
    // it closed.
    write_file(dir_ / "part.json", good_part);
    // With stdout closed, /dev/stdout names whatever takes its number: it must be nothing of hostsim's own.
    const std::string command = shell_quoted(native_path(HOSTSIM_PATH)) + " " + shell_quoted(at("part.json")) +
                                " --quiet --out /dev/stdout </dev/null >&- 2>" + shell_quoted(at("stderr.txt"));
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(dir_ / "stderr.txt");
    // The part is what would suffer, so its content is compared in full, not just the status.
    EXPECT_EQ(read_file(dir_ / "part.json"), good_part);
    EXPECT_TRUE(left_behind(dir_).empty());
}

// Starts hostsim with `args`, stdin from `input`, stdout and stderr into files; returns its pid.
pid_t start_hostsim(const std::vector<std::string> &args, const std::string &input, const fs::path &dir)
{
    // Forks directly where the fixture goes through a shell: the caller needs the pid of hostsim
    // itself, to send it signals while it runs. The function does not wait, so the caller must
    // call waitpid.
    pid_t pid = fork();
    if (pid == 0) {
        // The files are opened in the child, after the fork. The parent may therefore look at
        // stdout.txt before it has been emptied and see the text of an earlier run.
        int in = open(input.c_str(), O_RDONLY);
        int out = open((dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open((dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // execv wants pointers to char that are not const but does not change the strings. They
        // point into `args`, which lives until the child becomes hostsim, and the list must end
        // with a null pointer.
        std::vector<char *> argv{const_cast<char *>(HOSTSIM_PATH)};
        for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        execv(HOSTSIM_PATH, argv.data());
        // As in the terminal tests, a child that could not start hostsim leaves at once with 127.
        _exit(127);
    }
    return pid;
}

// A part big enough that its picture fills a pipe: hostsim blocks writing it.
std::string many_lines_part(int count)
{
    // Line i runs from (i,0,0) to (i+1,0,0) and has tag i, so the part is valid for any count from
    // 1 up. The comma goes before each object but the first, which leaves none after the last.
    std::string text = "{\"objects\": [";
    for (int i = 1; i <= count; ++i)
        text += (i > 1 ? ",\n" : "\n") + std::string("{\"tag\": ") + std::to_string(i) +
                ", \"type\": \"line\", \"points\": [[" + std::to_string(i) + ",0,0],[" + std::to_string(i + 1) + ",0,0]]}";
    return text + "]}\n";
}

// Asks up to 500 times, 10 ms apart: about 5 s, then false. The callers wrap it in EXPECT_TRUE and
// go on after a timeout, so that the child they started is still signalled and waited for.
bool wait_until(const std::function<bool()> &condition)
{
    for (int i = 0; i < 500; ++i) {
        if (condition()) return true;
        usleep(10000);
    }
    return false;
}

// Catches hostsim between writing a temporary file and moving it into place. The part goes to an
// ordinary file and the picture to a FIFO that nobody reads, so hostsim stays stuck in the picture
// with the part's temporary file still on disk.
TEST_F(hostsim_run, an_interrupt_while_writing_leaves_no_temporary_file)
{
    write_file(dir_ / "part.json", many_lines_part(3000));
    // The three signals that commonly end a program from outside. Each needs the cleanup, so each
    // gets a run of its own.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        // A new FIFO for each signal: the old one may still hold part of a picture. Removing a
        // file that is not there, as on the first round, is no error.
        fs::remove(dir_ / "fifo");
        ASSERT_EQ(mkfifo(at("fifo").c_str(), 0644), 0);
        int reader = open(at("fifo").c_str(), O_RDONLY | O_NONBLOCK);  // there, but reading nothing
        write_file(dir_ / "stdin.txt", "");
        pid_t pid = start_hostsim({at("part.json"), "--out", at("out.json"), "--svg", at("fifo")}, at("stdin.txt"), dir_);
        // The part is written to its temporary file, then the picture fills the pipe.
        EXPECT_TRUE(wait_until([&] { return !left_behind(dir_).empty(); })) << "no temporary file while writing";
        // The temporary file shows up before the pipe is full. The extra 100 ms gives hostsim time
        // to get stuck in the picture, so that the signal meets it there.
        usleep(100000);
        kill(pid, sig);
        int status = 0;
        // `reader` is closed only after this. Closing it sooner would break the pipe, and hostsim
        // would end from that instead of from the signal under test.
        waitpid(pid, &status, 0);
        close(reader);
        // hostsim must die of the signal itself, as its parent sees it, and not exit with a code
        // of its own. A shell or a script that started it can then tell that it was interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        // front() on an empty list would be wrong, but it is not reached then: googletest
        // evaluates what is streamed after an assertion only when the assertion fails.
        EXPECT_TRUE(left_behind(dir_).empty()) << left_behind(dir_).front();
        EXPECT_FALSE(fs::exists(dir_ / "out.json")) << "written whole or not at all";
    }
}

// Temporary files may exist only while outputs are being written. A dialog can stay open for
// hours, and a file made at the start would lie in the user's folder all that time.
TEST_F(hostsim_run, no_temporary_file_exists_while_the_command_waits_for_the_user)
{
    write_file(dir_ / "part.json", good_part);
    ASSERT_EQ(mkfifo(at("typed").c_str(), 0644), 0);
    // Opened for reading and writing, a FIFO on Linux opens at once without a partner. As this end
    // also counts as a writer, hostsim's stdin has neither text nor an end, like a user who has
    // not typed yet.
    int typing = open(at("typed").c_str(), O_RDWR);  // held open: the prompt waits
    pid_t pid = start_hostsim({at("part.json"), "--interactive", "--out", at("out.json")}, at("typed"), dir_);
    // The prompt in stdout.txt shows that hostsim has read the part and is waiting. Checked
    // sooner, the absence of a temporary file would prove nothing.
    EXPECT_TRUE(wait_until([&] { return read_file(dir_ / "stdout.txt").find("> ") != std::string::npos; }));
    EXPECT_TRUE(left_behind(dir_).empty());
    // Ctrl-C cancels the open dialog, as on the page: the command ends and the outputs are written.
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    close(typing);
    // The same SIGINT that kills hostsim while it writes must end it here in the ordinary way with
    // status 0, since a dialog is open to be cancelled.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(left_behind(dir_).empty());
    EXPECT_TRUE(fs::exists(dir_ / "out.json"));
}

// A drawing is written back from its file, mapped, not from a copy: changed
// in place while hostsim runs, it is not written from, and nothing is; a new
// file renamed over it leaves the one read as it was, and that is written.
TEST_F(hostsim_run, a_drawing_changed_while_hostsim_runs_is_not_written_from)
{
    // Two lines that meet at (1,0), so that the picks typed below join them. With nothing joined
    // there would be no new curve to write.
    const std::string lines = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n0\n"
                              "0\nLINE\n8\n0\n10\n1\n20\n0\n11\n1\n21\n1\n0\nENDSEC\n0\nEOF\n";
    // A comment group in front of the same text moves every byte after it. Positions kept from the
    // first reading would point to the wrong places, so writing from the changed file would give a
    // broken drawing.
    const std::string other = "999\nanother drawing\n" + lines;
    const std::string typed = "all\n0.001\n\n\n";  // both lines joined, then done, and no undo
    write_file(dir_ / "part.dxf", lines);
    // The yardstick, from a run that nobody disturbs. It gets the same answers through stdin as
    // the disturbed runs get through the FIFO.
    run_result expected = run({"@/part.dxf", "--interactive", "--out", "@/expected.dxf"}, typed);
    ASSERT_EQ(expected.status, 0) << expected.err;
    // Makes sure that the yardstick holds a joined curve; otherwise a matching output would say
    // little.
    ASSERT_NE(read_file(dir_ / "expected.dxf").find("JOINED"), std::string::npos);

    struct row {
        const char *what;
        // Called while hostsim waits at its prompt: the drawing has been read by then and not yet
        // written.
        std::function<void()> change;
        // Whether the outputs must be written in spite of the change. After a rename the file that
        // was read lives on without a name for as long as hostsim has it mapped; a write in place
        // changes that very file.
        bool written;
    } rows[] = {
        {"changed in place", [&] { write_file(dir_ / "part.dxf", other); }, false},
        {"replaced by another file",
         [&] {
             write_file(dir_ / "new.dxf", other);
             fs::rename(dir_ / "new.dxf", dir_ / "part.dxf");
         },
         true},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.what);
        // Restores the drawing, which the row before has changed or replaced.
        write_file(dir_ / "part.dxf", lines);
        fs::remove(dir_ / "typed");
        ASSERT_EQ(mkfifo(at("typed").c_str(), 0644), 0);
        // O_CLOEXEC matters because start_hostsim forks: without it hostsim would inherit this end
        // and itself count as a writer of its own stdin, and closing it here would no longer bring
        // the end of input.
        int typing = open(at("typed").c_str(), O_RDWR | O_CLOEXEC);  // held open: the prompt waits
        write_file(dir_ / "stdout.txt", "");  // no prompt of a run before
        pid_t pid = start_hostsim({at("part.dxf"), "--interactive", "--out", at("out.dxf"), "--report",
                                   at("report.json")},
                                  at("typed"), dir_);
        EXPECT_TRUE(wait_until([&] { return read_file(dir_ / "stdout.txt").find("pick > ") != std::string::npos; }));
        // The order counts: prompt seen, drawing changed, answers sent. With the answers sent
        // first, hostsim could finish before the change was made.
        c.change();
        ASSERT_EQ(write(typing, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        // The answers stay in the FIFO after this close, as hostsim has its reading end open. What
        // follows them is the end of input.
        close(typing);
        int status = 0;
        waitpid(pid, &status, 0);
        const std::string err = read_file(dir_ / "stderr.txt");
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_TRUE(left_behind(dir_).empty());
        if (c.written) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << err;
            // The same bytes as from the undisturbed run, though part.dxf by now has other
            // content: the output comes from the file that was read.
            EXPECT_EQ(read_file(dir_ / "out.dxf"), read_file(dir_ / "expected.dxf"));
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 2);
            // The message is compared whole. It names the drawing, the output that depended on it
            // and also the report, which is held back so that no report describes an output that
            // was not made.
            EXPECT_EQ(err, "hostsim: " + at("part.dxf") + ": changed since it was read; " + at("out.dxf") +
                               " not written, nor " + at("report.json") + "\n");
            EXPECT_FALSE(fs::exists(dir_ / "out.dxf"));
            EXPECT_FALSE(fs::exists(dir_ / "report.json"));
        }
        // Clears both so that the next row's checks see its own files, not the ones of this row.
        fs::remove(dir_ / "out.dxf");
        fs::remove(dir_ / "report.json");
    }

    // Its own path, a link to it, is refused as for every input.
    fs::create_symlink("part.dxf", dir_ / "link.dxf");
    // Replacing the drawing's name was harmless above, but as an output it is refused in advance,
    // with --join-chains, which asks nothing, as in a dialog run.
    run_result over = run({"@/part.dxf", "--join-chains", "--out", "@/link.dxf"});
    EXPECT_EQ(over.status, 2);
    EXPECT_NE(over.err.find("would overwrite the input part"), std::string::npos) << over.err;
}

#endif  // !_WIN32

// ---- The terminal dialogs --------------------------------------------------------------

TEST_F(hostsim_run, interactive_dialogs_take_typed_answers)
{
    // The answers in turn: "two" is refused, "1-2" picks both lines, "abc" is refused, 0.5 is
    // taken; in the second pass "2" picks and "back" leaves the tolerance dialog. One bad answer
    // at each kind of prompt shows that the same dialog asks again.
    write_file(dir_ / "part.json", good_part);
    // A word it cannot read, then a range; a bad tolerance, then one; then "back".
    run_result r = run({"@/part.json", "--interactive", "--report", "@/report.json"},
                       "two\n1-2\nabc\n0.5\n2\nback\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Select curves or edges to join.\n  tag  kind  from x  from y   to x   to y\n"
                         "    1  line   0.000   0.000  1.000  0.000\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("cannot read 'two'"), std::string::npos);
    EXPECT_NE(r.out.find("Entry value\n  Tolerance [0.001]"), std::string::npos);
    EXPECT_NE(r.out.find("cannot read 'abc' as a number"), std::string::npos);
    EXPECT_NE(r.out.find("Tolerance [0.5]"), std::string::npos) << "the second pass shows the first value";
    EXPECT_NE(r.out.find("1 joined curve created, 1 undo mark left.\n"), std::string::npos) << r.out;
    // The joined curve gets tag 3, the next after the part's 1 and 2. The refused answers leave no
    // trace in its members.
    EXPECT_NE(read_file(dir_ / "report.json").find("\"joined\": [{\"members\":[1,2],\"tag\":3}]"), std::string::npos);
}

// Answers piped from a file written on Windows: the transcript and the run are
// those of the same answers with plain line ends, on every system.
TEST_F(hostsim_run, interactive_answers_with_windows_line_ends_echo_as_typed)
{
    // The same answers twice, the second time with "\r\n". A carriage return kept at the end of a
    // line would spoil "0.5" as a number and make the empty line, which ends the command, look
    // like an answer.
    write_file(dir_ / "part.json", good_part);
    run_result plain = run({"@/part.json", "--interactive", "--report", "@/plain.json"}, "1-2\n0.5\n\n");
    run_result windows = run({"@/part.json", "--interactive", "--report", "@/windows.json"}, "1-2\r\n0.5\r\n\r\n");
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(windows.status, 0) << windows.err;
    EXPECT_NE(plain.out.find("> 1-2\n"), std::string::npos) << plain.out;
    EXPECT_EQ(windows.out.find('\r'), std::string::npos) << windows.out;
    // The "wrote" lines name the report files, which differ between the two runs, so the
    // comparison stops before them. An output without such a line is compared whole, as find then
    // gives npos.
    auto without_wrote_lines = [](const std::string &out) { return out.substr(0, out.find("wrote ")); };
    EXPECT_EQ(without_wrote_lines(windows.out), without_wrote_lines(plain.out));
    // Equal transcripts could hide a difference in what was handed on, so the reports have to
    // match as well.
    EXPECT_EQ(read_file(dir_ / "windows.json"), read_file(dir_ / "plain.json"));
}

TEST_F(hostsim_run, interactive_answers_it_cannot_take_are_asked_again_saying_why)
{
    // The part has a line with tag 1 and a point with tag 5, so that there is an object that
    // exists but cannot be picked here. Tag 99 stands for one that does not exist.
    write_file(dir_ / "part.json", part_with_object("{\"tag\": 5, \"type\": \"point\", \"points\": [[3,0,0]]}"));
    struct refusal {
        const char *typed;    // at the selection ("pick") or the tolerance ("tol")
        const char *message;  // what is said before it asks again
    };
    // Each message says what is wrong with that answer in its own terms, so the rows are checked
    // one at a time with a run of their own.
    const refusal selection[] = {
        {"99", "no object 99 in the part; pick again"},
        {"5", "5 is a point, which this dialog does not pick; pick again"},
        {"1 1", "1 is picked twice; pick again"},
        {"1-x", "cannot read '1-x' as a range such as 4-9; pick again"},
        {"layer NOPE", "no object on layer NOPE; pick again"},
        {"window 10 10 20 20", "no object lies wholly inside that window; pick again"},
    };
    // A double reaches to about 1.8e308, so 1e400 is too large; 1e-400 is too small to tell from 0
    // and is refused, not rounded to it. "0.5mm" begins with a number, but the whole answer has to
    // be one.
    const refusal tolerance[] = {
        {"1e400", "'1e400' is out of range: too large (at most about 1.8e308)"},
        {"-1e999", "'-1e999' is out of range: too large"},
        {"1e-400", "'1e-400' is out of range: too close to 0"},
        {"0.5mm", "cannot read '0.5mm' as a number"},
    };
    for (const refusal &c : selection) {
        SCOPED_TRACE(c.typed);
        // The bad answer, then a good pick and a tolerance. If the refusal swallowed the next line
        // or ended the dialog, the "1" would not be taken as the pick.
        run_result r = run({"@/part.json", "--interactive"}, std::string(c.typed) + "\n1\n0.1\n");
        EXPECT_EQ(r.status, 0) << r.err;
        // Piped answers are echoed after their prompt.
        EXPECT_NE(r.out.find(std::string("pick > ") + c.typed + "\n  " + c.message + "\n  pick > "), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("pick > 1\n  tag 1: 1 object (1)\nEntry value"), std::string::npos)
            << "asked again, took the next answer";
        // "refused" is the word for picks that reached the dialog and were turned down by the
        // selection mask. Typed mistakes have to be caught before that, at the prompt.
        EXPECT_EQ(r.out.find("refused"), std::string::npos) << "a refused answer is not handed on";
    }
    for (const refusal &c : tolerance) {
        SCOPED_TRACE(c.typed);
        run_result r = run({"@/part.json", "--interactive"}, std::string("1\n") + c.typed + "\n0.25\n6\n");
        EXPECT_EQ(r.status, 0) << r.err;
        // Only the start of the answer to the bad value is compared, so a message in the table may
        // leave out its end, as the one for -1e999 does.
        EXPECT_NE(r.out.find(std::string("cancel) > ") + c.typed + "\n  " + c.message), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Tolerance [0.25]"), std::string::npos) << "the answer asked again is the one taken";
    }
}

TEST_F(hostsim_run, interactive_end_of_input_ends_the_command)
{
    write_file(dir_ / "part.json", good_part);
    // At the selection, after a refused pick, at the tolerance, at the next selection.
    for (const char *input : {"", "99\n", "all\n", "all\n\n"}) {
        SCOPED_TRACE(input);
        run_result r = run({"@/part.json", "--interactive"}, input);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(std::string(input) == "all\n\n" ? "1 joined curve created" : "0 joined curves created"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("refused"), std::string::npos) << r.out;
    }
}

#if !defined(_WIN32)
// At a terminal, as a user types: once the command has ended, `undo` takes
// back the last join, and the part written is the one before it.
TEST_F(hostsim_run, interactive_undo_at_a_terminal_after_the_run)
{
    write_file(dir_ / "part.json", good_part);
    // Writes the part without any pick, to have the bytes that the undone run must come back to.
    ASSERT_EQ(run({"@/part.json", "--out", "@/nothing_joined.json"}).status, 0);
    // The paths are made before the fork, so that the child has nothing to do but become hostsim.
    // They live to the end of the test, and their c_str() with them.
    const std::string part = at("part.json"), out = at("out.json"), report = at("report.json");
    int terminal = -1;
    pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        execl(HOSTSIM_PATH, HOSTSIM_PATH, part.c_str(), "--interactive", "--out", out.c_str(), "--report",
              report.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    std::string shown;
    // Where the search goes on. Without it the second wait for "pick > " would find the first
    // prompt again and type the next answer too early.
    std::size_t seen = 0;
    // Reads until `text` shows after what was seen before (10 s at most); false when it never does.
    auto shows = [&](const std::string &text) {
        // 100 rounds of at most 100 ms make the 10 s. A round that brings data is shorter, so a
        // lively transcript uses up its rounds faster than a silent one.
        for (int waited = 0; waited < 100; ++waited) {
            // Searches before it reads: the text wanted may have come in the same piece as the
            // text before it, and waiting for more would then be in vain.
            std::size_t at_text = shown.find(text, seen);
            if (at_text != std::string::npos) {
                // Moves past the match, so the calls must name the texts in the order they appear.
                // Text between two matches is skipped without complaint.
                seen = at_text + text.size();
                return true;
            }
            pollfd ready{terminal, POLLIN, 0};
            // Nothing came within 100 ms, or the wait was interrupted: either way the round is
            // spent and the next begins.
            if (poll(&ready, 1, 100) <= 0) continue;
            char buffer[4096];
            ssize_t n = read(terminal, buffer, sizeof buffer);
            // The terminal has ended, so the text cannot come any more. What was read before has
            // already been searched at the top of the loop.
            if (n <= 0) return false;
            shown.append(buffer, static_cast<std::size_t>(n));
        }
        return false;
    };
    // The ASSERT leaves only this lambda when it fails, not the test; the wait after it then fails
    // in its place. The temporary string holds until the end of the full expression, so data() is
    // valid during the write.
    auto type = [&](const std::string &line) { ASSERT_GT(write(terminal, (line + "\n").data(), line.size() + 1), 0); };
    ASSERT_TRUE(shows("pick > ")) << shown;
    // "1 2" picks both lines, the empty answer accepts the tolerance, and the next empty one ends
    // the selection. Each is typed only when its prompt has shown, as a user would do it.
    type("1 2");
    ASSERT_TRUE(shows("cancel) > ")) << shown;
    type("");
    ASSERT_TRUE(shows("pick > ")) << shown;
    type("");
    // The terminal turns "\n" into "\r\n" on output. The tests that read stdout from a file expect
    // a plain "\n" in the same messages.
    EXPECT_TRUE(shows("The command has ended. 1 undo mark is left.\r\n")) << shown;
    ASSERT_TRUE(shows("  undo (Undo Join Curve: curve 3, joined from 2 objects), or empty to finish > ")) << shown;
    // A wrong word must neither undo nor finish: the same question has to come again, and then
    // "undo" works.
    type("redo");
    EXPECT_TRUE(shows("cannot read 'redo': type undo, or an empty line to finish")) << shown;
    ASSERT_TRUE(shows("or empty to finish > ")) << shown;
    type("undo");
    EXPECT_TRUE(shows("Undid Join Curve: curve 3, joined from 2 objects, removed; 0 undo marks left.\r\n")) << shown;
    EXPECT_TRUE(shows("1 joined curve created, 1 undone, 0 undo marks left.")) << shown;
    int status = 0;
    waitpid(pid, &status, 0);
    // Closed only after hostsim has ended. Closing this end hangs up the terminal, which could
    // stop hostsim while it still writes the files compared below.
    close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    // The join and its undo cancel out to the byte, so no gap in the tags or other remains of
    // curve 3 may show in the part.
    EXPECT_EQ(read_file(dir_ / "out.json"), read_file(dir_ / "nothing_joined.json"));
    EXPECT_NE(read_file(dir_ / "report.json").find("\"undone\": [{\"mark\":\"Join Curve\",\"removed\":[3]}]"),
              std::string::npos);
}
#endif

// ---- Drawings and picks by rule ----------------------------------------------------------

TEST_F(hostsim_run, the_bracket_drawing_joins_by_window_and_by_layer_and_writes_a_drawing)
{
    const fs::path examples = examples_dir;
    // The drawing from the bundled example, run once more here for what is said about it and for
    // the drawing it writes. The session picks the first pass by a window and the second by a
    // layer.
    run_result r = run({(examples / "bracket.dxf").string(), "--session",
                        (examples / "bracket_two_joins.json").string(), "--out", "@/bracket.dxf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("bracket.dxf: 12 entities in model space, 22 objects; left out: 2 TEXT; distance tolerance "
                         "0.001 (the default; --distance-tolerance sets another)\n"),
              std::string::npos)
        << r.out;
    // The window holds the profile and the bend's centre point, which the mask refuses.
    EXPECT_NE(r.out.find("  > 52 81 53 54 82 83 60 61 62\n  pick 62 refused: the selection mask does not admit a point"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("2 joined curves created"), std::string::npos) << r.out;

    // The drawing written reads again: each joined curve a closed polyline of its own, a vertex a member
    // (the profile's 8, its three arcs bulges; the flat outline's 4), one object a segment.
    std::string drawing = read_file(dir_ / "bracket.dxf");
    // In an LWPOLYLINE a bulge is the tangent of a quarter of the arc's angle, negative when it
    // runs clockwise. From (6,3) to (3,6) a quarter circle clockwise gives -tan(22.5°) = -0.4142,
    // and the half circle from (3,50) to (0,50) gives tan(45°) = 1. Vertices without a group 42
    // start straight segments.
    EXPECT_NE(drawing.find("LWPOLYLINE\n  5\n52\n330\n17\n100\nAcDbEntity\n  8\nJOINED\n100\nAcDbPolyline\n 90\n8\n"
                           " 70\n1\n 10\n6.0\n 20\n3.0\n 42\n-0.41421356237309503\n 10\n3.0\n 20\n6.0\n 10\n3.0\n 20\n50.0\n"
                           " 42\n1.0\n 10\n0.0\n 20\n50.0\n 10\n0.0\n 20\n6.0\n 42\n0.41421356237309503\n"),
              std::string::npos)
        << drawing;
    run_result again = run({"@/bracket.dxf", "--distance-tolerance", "0.5", "--out", "@/again.json"});
    ASSERT_EQ(again.status, 0) << again.err;
    // Two polylines more than the 12 entities of the original make 14. The objects grow by one a
    // segment: 22 + 8 + 4 = 34.
    EXPECT_NE(again.out.find("14 entities in model space, 34 objects; left out: 2 TEXT; distance tolerance 0.5\n"),
              std::string::npos)
        << again.out;
    std::string part = read_file(dir_ / "again.json");
    EXPECT_NE(part.find("{\"distance_tolerance\": 0.5,"), std::string::npos);
    // The piece expected below is the half circle again, in exact form: center + cos(t)·axis_u +
    // sin(t)·axis_v. At t = 0 that is (1.5 + 1.5, 50) = (3,50), and at t = π it is (0,50), the
    // start and end it states.
    EXPECT_NE(part.find("\"layer\": \"JOINED\""), std::string::npos);
    // With the objects' exact pieces beside their points; read back, a part of points.
    EXPECT_NE(part.find(", \"pieces\": [{\"type\": \"arc\", \"start\": [3,50,0], \"end\": [0,50,0], \"center\": "
                        "[1.5,50,0], \"axis_u\": [1.5,0,0], \"axis_v\": [0,1.5,0], \"parameters\": [0, 3.141592653589793]}]"),
              std::string::npos)
        << part;
    // The written JSON must be accepted with its "pieces" members, which an unknown-member check
    // could otherwise refuse.
    run_result part_again = run({"@/again.json", "--quiet"});
    EXPECT_EQ(part_again.status, 0) << part_again.err;
}

TEST_F(hostsim_run, picks_by_rule_in_a_session_and_at_the_terminal)
{
    // The objects are laid out to tell the rules apart: three layers that differ in case alone, a
    // point that any rule may pick but the mask refuses, and a fourth line, far off and without a
    // layer, that only "all" reaches.
    write_file(dir_ / "part.json",
               "{\"objects\": [\n"
               "  {\"tag\": 1, \"type\": \"line\", \"points\": [[0,0,0],[1,0,0]], \"layer\": \"Edge\"},\n"
               "  {\"tag\": 2, \"type\": \"line\", \"points\": [[1,0,0],[1,1,0]], \"layer\": \"EDGE\"},\n"
               "  {\"tag\": 3, \"type\": \"point\", \"points\": [[0.5,0.5,0]], \"layer\": \"edge\"},\n"
               "  {\"tag\": 4, \"type\": \"line\", \"points\": [[5,5,0],[6,5,0]]}]}\n");
    struct row {
        const char *what;
        std::string answer;  // the first selection, in the session
        std::string typed;   // the same at the terminal
        std::string picks;   // what the dialog shows as picked, the refused point among them
    } rows[] = {
        {"all", "\"all\"", "all", "1 2 3 4"},
        {"a layer, whatever its case", "{\"layer\": \"edge\"}", "layer edge", "1 2 3"},
        {"a window, corners either way", "{\"window\": [1.5, 1, 0, -1]}", "window 1.5 1 0 -1", "1 2 3"},
        {"a window that cuts an object takes none of it", "{\"window\": [0, 0, 1, 0.5]}", "window 0 0 1 0.5", "1 3"},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.what);
        // {"response": 2} leaves the tolerance dialog in the session as "cancel" does at the
        // terminal. The reports of the two runs are compared in full below, so the two answers
        // have to match in kind.
        write_file(dir_ / "session.json", "{\"dialogs\": [{\"select\": " + c.answer + "}, {\"response\": 2}]}");
        run_result scripted = run({"@/part.json", "--session", "@/session.json", "--report", "@/report.json"});
        ASSERT_EQ(scripted.status, 0) << scripted.err;
        // The line shows what the rule found, in the order of the tags, before the mask has its
        // say. The point is refused afterwards and does not vanish from this list.
        EXPECT_NE(scripted.out.find("  > " + c.picks + "\n"), std::string::npos) << scripted.out;
        EXPECT_NE(scripted.out.find("pick 3 refused: the selection mask does not admit a point"), std::string::npos)
            << scripted.out;
        EXPECT_NE(read_file(dir_ / "report.json").find("\"refused_picks\": [{\"reason\":\"the selection mask does "
                                                       "not admit a point\",\"tag\":3}]"),
                  std::string::npos);

        run_result typed = run({"@/part.json", "--interactive", "--report", "@/typed.json"}, c.typed + "\ncancel\n");
        ASSERT_EQ(typed.status, 0) << typed.err;
        EXPECT_NE(typed.out.find("pick 3 refused: the selection mask does not admit a point"), std::string::npos)
            << typed.out;
        // The same picks either way: the same calls and the same refusals.
        EXPECT_EQ(read_file(dir_ / "typed.json"), read_file(dir_ / "report.json"));
    }
    write_file(dir_ / "session.json", "{\"dialogs\": [{\"select\": {\"window\": [0, 1]}}]}");
    run_result bad = run({"@/part.json", "--session", "@/session.json"});
    EXPECT_EQ(bad.status, 2);
    // A window needs four numbers and this one has two. Column 36 is the opening bracket of the
    // window's value, so the error points at the value and not at its key.
    EXPECT_NE(bad.err.find("session.json:1:36: dialogs[0].select.window: must be the window's corners"),
              std::string::npos)
        << bad.err;
    // Three numbers and then a layer without a name: both are refused at the prompt, and the empty
    // line ends the command.
    run_result bad_typed = run({"@/part.json", "--interactive"}, "window 0 0 1\nlayer\n\n");
    EXPECT_NE(bad_typed.out.find("window needs its corners, four numbers"), std::string::npos) << bad_typed.out;
    EXPECT_NE(bad_typed.out.find("layer needs a name"), std::string::npos) << bad_typed.out;

    // A layer name with spaces and a comma, as drawings have them, is typed in quotes.
    write_file(dir_ / "part.json",
               "{\"objects\": [\n"
               "  {\"tag\": 1, \"type\": \"line\", \"points\": [[0,0,0],[1,0,0]], \"layer\": \"Outer, Contour\"},\n"
               "  {\"tag\": 2, \"type\": \"line\", \"points\": [[1,0,0],[1,1,0]], \"layer\": \"Outer\"},\n"
               "  {\"tag\": 3, \"type\": \"line\", \"points\": [[1,1,0],[2,1,0]], \"layer\": \"outer, contour\"}]}\n");
    // The first line opens a quote and does not close it. The second has a comma and a space
    // inside the quotes, where they belong to the name, and a tag after it, so a quoted layer can
    // stand in a list with other picks.
    run_result quoted = run({"@/part.json", "--interactive"}, "layer \"Outer\n layer \"outer, CONTOUR\" 2\ncancel\n");
    EXPECT_NE(quoted.out.find("layer name \"Outer has no closing quote; pick again"), std::string::npos) << quoted.out;
    EXPECT_NE(quoted.out.find("Entry value"), std::string::npos) << quoted.out;
    write_file(dir_ / "session.json", "{\"dialogs\": [{\"select\": {\"layer\": \"outer, CONTOUR\"}}, {\"response\": 2}]}");
    run_result scripted = run({"@/part.json", "--session", "@/session.json", "--report", "@/session_report.json"});
    run_result typed = run({"@/part.json", "--interactive", "--report", "@/typed_report.json"},
                           "layer \"outer, CONTOUR\"\ncancel\n");
    ASSERT_EQ(typed.status, 0) << typed.err;
    EXPECT_EQ(read_file(dir_ / "typed_report.json"), read_file(dir_ / "session_report.json"));
    EXPECT_NE(scripted.out.find("  > 1 3\n"), std::string::npos) << scripted.out;
}

TEST_F(hostsim_run, groups_between_a_drawings_sections_are_said_after_its_summary)
{
    // The HEADER ends after one variable; two more stand before the next SECTION.
    write_file(dir_ / "stray.dxf",
               "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n9\n$LUNITS\n70\n2\n9\n$AUNITS\n70\n0\n"
               "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n11\n1\n0\nENDSEC\n0\nEOF\n");
    run_result r = run({"@/stray.dxf", "--out", "@/stray.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1 entity in model space, 1 object; left out: nothing; distance tolerance 0.001 (the default; "
                         "--distance-tolerance sets another)\n" + dir_.string() + "/stray.dxf" +
                         ":11: warning: 4 groups stand between two sections, after an ENDSEC: passed over\n"),
              std::string::npos)
        << r.out;
    run_result quiet = run({"@/stray.dxf", "--out", "@/stray.json", "--quiet"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out.find("warning"), std::string::npos) << "--quiet hides it with the summary: " << quiet.out;
}

// A drawing large enough to be written on every core, its output's
// writeback started as it is written: replacing an output, it is written
// whole, byte for byte as when it was new, and reads back.
TEST_F(hostsim_run, a_large_drawing_replaces_its_output_whole)
{
    // 40 000 squares of four lines each, in the file's order: some 19 MB written.
    std::string text = "  0\nSECTION\n  2\nENTITIES\n";
    // Squares in a grid of 200 a row, each of side 1 and set 2 apart, so that neighbours do not
    // touch and each makes a chain of its own. For i = 201 the square runs from 2 to 3 in both x
    // and y.
    for (int i = 0; i < 40000; ++i) {
        const std::string x0 = std::to_string(i % 200 * 2), x1 = std::to_string(i % 200 * 2 + 1);
        const std::string y0 = std::to_string(i / 200 * 2), y1 = std::to_string(i / 200 * 2 + 1);
        // The four sides go round head to tail, each starting where the one before ended, and the
        // last returns to (x0,y0).
        const std::string ends[4][4] = {{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}, {x0, y1, x0, y0}};
        for (const auto &e : ends)
            text += "  0\nLINE\n  8\nSQUARES\n 10\n" + e[0] + "\n 20\n" + e[1] + "\n 11\n" + e[2] + "\n 21\n" + e[3] + "\n";
    }
    write_file(dir_ / "squares.dxf", text + "  0\nENDSEC\n  0\nEOF\n");
    std::string first;
    // The first run makes joined.dxf, the second finds it there and replaces it. The output name
    // and the input are the same in both, so any difference comes from the replacing.
    for (int run_number = 0; run_number < 2; ++run_number) {
        SCOPED_TRACE(run_number ? "replacing it" : "new");
        run_result r = run({"@/squares.dxf", "--join-chains", "--out", "@/joined.dxf", "--quiet"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("40000 chains joined, 160000 objects joined"), std::string::npos) << r.out;
        EXPECT_TRUE(left_behind(dir_).empty());
        const std::string written = read_file(dir_ / "joined.dxf");
        // Sixteen MiB, to be sure that the drawing is as large as the test is meant to have it.
        // Should the format get more compact, the grid has to grow.
        EXPECT_GT(written.size(), std::size_t{16} << 20);
        // Compared inside EXPECT_TRUE on purpose: EXPECT_EQ would print both texts on a failure,
        // here some megabytes each.
        if (run_number == 0) first = written;
        else EXPECT_TRUE(written == first) << "not the same bytes";
    }
    // The lines, and a closed polyline of four segments a square.
    run_result again = run({"@/joined.dxf"});
    // The 160000 lines are still there beside 40000 polylines, which makes 200000 entities. With
    // four segments a polyline, the objects are 160000 + 160000 = 320000.
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("200000 entities in model space, 320000 objects"), std::string::npos) << again.out;
}

TEST_F(hostsim_run, a_json_part_is_written_as_a_drawing_too)
{
    write_file(dir_ / "part.json", good_part);
    write_file(dir_ / "session.json", "{\"dialogs\": [{\"select\": \"all\"}, {}, {\"select\": []}]}");
    // The extension is in capitals: it has to select the drawing format all the same, both for
    // writing here and for reading in the next run.
    run_result r = run({"@/part.json", "--session", "@/session.json", "--out", "@/part.DXF"});
    ASSERT_EQ(r.status, 0) << r.err;
    run_result again = run({"@/part.DXF", "--out", "@/again.json"});
    ASSERT_EQ(again.status, 0) << again.err;
    // Two lines and the polyline joined from them are 3 entities. The polyline counts one object a
    // segment, so there are 2 + 2 = 4 objects.
    EXPECT_NE(again.out.find("3 entities in model space, 4 objects; left out: nothing"), std::string::npos)
        << again.out;
    std::string part = read_file(dir_ / "again.json");
    // The JSON part names no layers. Its lines come back on layer "0", while the joined curve over
    // the same points is told apart by the layer "JOINED".
    EXPECT_NE(part.find("\"points\": [[0,0,0], [1,0,0]], \"layer\": \"0\""), std::string::npos) << part;
    EXPECT_NE(part.find("\"points\": [[0,0,0], [1,0,0]], \"layer\": \"JOINED\""), std::string::npos) << part;
}

TEST_F(hostsim_run, a_step_name_writes_the_curves_as_named_wires_or_is_refused_without_occt)
{
    const fs::path examples = EXAMPLES_DIR;
    run_result r = run({(examples / "bracket.dxf").string(), "--session",
                        (examples / "bracket_two_joins.json").string(), "--out", "@/bracket.step"});
#if defined(HOSTSIM_STEP)
    // In a build with STEP the output is checked by its text alone: the file's first and last
    // marks, and a product for each of the two passes. Stdout must be free of the library's own
    // progress, and stderr empty.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("wrote " + dir_.string() + "/bracket.step\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("*****"), std::string::npos) << "OCCT's progress stays quiet: " << r.out;
    EXPECT_EQ(r.err, "");
    std::string model = read_file(dir_ / "bracket.step");
    EXPECT_EQ(model.rfind("ISO-10303-21;", 0), 0u);
    for (const char *name : {"PRODUCT('pass 1: curve ", "PRODUCT('pass 2: curve ", "PRODUCT('curves'"})
        EXPECT_NE(model.find(name), std::string::npos) << name;
    EXPECT_NE(model.find("END-ISO-10303-21;"), std::string::npos);
#else
    // In a build without it the same command is refused as bad input. The message is compared
    // whole because it has to tell the user what to do instead: another build, or a .json or .dxf
    // name.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "hostsim: " + dir_.string() + "/bracket.step" +
                         ": --out cannot write STEP in this build of hostsim: it needs Open CASCADE, which this "
                         "build leaves out (the Windows build does); a .json or .dxf name can\n");
    EXPECT_FALSE(fs::exists(dir_ / "bracket.step"));
#endif
}

#if defined(HOSTSIM_STEP_MODULE_NAME)
// hostsim reads and writes STEP through its module, looked for beside itself
// only: a copy of hostsim without it refuses a STEP name in one line, whatever
// the environment and the working folder offer, and runs the rest as ever.
TEST_F(hostsim_run, without_its_step_module_refuses_a_step_name_and_runs_the_rest)
{
    // The folder of the built hostsim, where the module really lies. The copy below goes into an
    // empty folder, so "beside itself" holds nothing for it.
    const fs::path built = fs::path(HOSTSIM_PATH).parent_path();
    fs::create_directories(dir_ / "alone");
    const std::string program = at("alone/hostsim");
    fs::copy_file(HOSTSIM_PATH, program);
    const std::string module = at("alone/" HOSTSIM_STEP_MODULE_NAME);
    const std::string plate_step = (examples_dir / "plate.step").string();
    const std::string bracket = (examples_dir / "bracket.dxf").string();
    // The real module, offered through the library path and the working folder.
    ASSERT_TRUE(fs::exists(built / HOSTSIM_STEP_MODULE_NAME));
    // The setting is inherited by the runs below, as they are children of this process. It is
    // process-wide, so it has to be taken back before the test ends, and the working folder too.
    ASSERT_EQ(setenv("LD_LIBRARY_PATH", built.c_str(), 1), 0);
    const fs::path working = fs::current_path();
    fs::current_path(built);
    // One STEP name that must be refused, and the reason that must follow in the message.
    struct refusal {
        const char *what;
        std::string beside;  // what lies beside the copy under the module's name (nothing: empty)
        std::vector<std::string> args;
        std::string file;  // the STEP name the error begins with
        // Points to a literal or into `missing`, which is declared before the table and outlives
        // it.
        const char *why;
    };
    // The loader's own words for a file that is not there. Had the module been found through the
    // environment or the working folder, there would be no such message.
    const std::string missing = "cannot be loaded: cannot open shared object file: No such file or directory";
    const std::string command_library = (built / "libjoin_curve.so").string();
    // The order of the rows matters: a file put beside the copy stays there for the rows after it.
    // Those that expect nothing beside it must therefore come first.
    const std::vector<refusal> refusals = {
        {"a model read", "", {plate_step, "--out", "@/out.json"}, plate_step, missing.c_str()},
        {"a model written", "", {bracket, "--out", "@/out.step"}, at("out.step"), missing.c_str()},
        // A library, but not the module (one that hostsim has not loaded yet).
        {"another library there", command_library, {bracket, "--out", "@/out.STP"}, at("out.STP"),
         "does not export hostsim_step_module"},
    };
    for (const refusal &c : refusals) {
        SCOPED_TRACE(c.what);
        if (!c.beside.empty()) fs::copy_file(c.beside, module, fs::copy_options::overwrite_existing);
        run_result r = run_as(program, c.args);
        EXPECT_EQ(r.status, 2);
        // An empty stdout shows that the refusal comes before any work on the part is reported.
        EXPECT_EQ(r.out, "");
        // The whole of stderr is this one line. It names the full path where the module was looked
        // for, so the user can see which folder is meant.
        EXPECT_EQ(r.err, "hostsim: " + c.file + ": STEP models are read and written through the module " + module +
                             ", which " + c.why + "; JSON parts and DXF drawings work without it\n");
        for (const char *out : {"out.json", "out.step", "out.STP"}) EXPECT_FALSE(fs::exists(at(out))) << out;
    }
    // A drawing, without a STEP name, needs no module.
    fs::remove(module);
    // The library with the command is named outright, because the copy's folder does not hold it.
    // What is left to test is then the missing module alone.
    run_result r = run_as(program, {bracket, "--join-chains", "--quiet", "--library", command_library, "--out",
                                    "@/out.dxf"});
    // Put back before the checks below and before other tests run in this process, which would
    // otherwise inherit the changed folder and library path.
    fs::current_path(working);
    unsetenv("LD_LIBRARY_PATH");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(at("out.dxf")));
}
#endif

// Blocks L1 ... Ldepth, each inserting the one below it `copies` times.
std::string nested_blocks(int depth, int copies)
{
    // L1 inserts L0, which the caller has to define. With 10 copies and a depth of 8, L1 stands
    // for 10 circles, L2 for 100 and L8 for 10^8, from a text of under a hundred inserts. The
    // drawing is tiny, and just the count of its objects is huge.
    std::string text;
    for (int level = 1; level <= depth; ++level) {
        text += "0\nBLOCK\n2\nL" + std::to_string(level) + "\n";
        for (int i = 0; i < copies; ++i) text += "0\nINSERT\n2\nL" + std::to_string(level - 1) + "\n";
        text += "0\nENDBLK\n";
    }
    return text;
}

// The counterpart for drawings of the table of bad parts. A DXF file has a code on one line and
// its value on the next, so the errors name a line but no column.
TEST_F(hostsim_run, bad_drawings_are_refused_with_their_line_and_nothing_written)
{
    const std::string entities = "0\nSECTION\n2\nENTITIES\n";
    struct row {
        const char *what;
        std::string drawing;
        std::string message;
    } rows[] = {
        {"a group code that is not an integer", entities + "0\nLINE\n1O\n5\n0\nENDSEC\n0\nEOF\n",
         "part.dxf:7: group code '1O' is not an integer"},
        {"a value that is not a number", entities + "0\nCIRCLE\n40\nwide\n0\nENDSEC\n0\nEOF\n",
         "part.dxf:7: group 40 of a CIRCLE: 'wide' is not a number"},
        {"an entity cut off", entities + "0\nLWPOLYLINE\n90\n", "part.dxf:7: group code 90 has no value: the file is cut off"},
        {"a section cut off", entities + "0\nLINE\n10\n0\n", "part.dxf:1: the ENTITIES section is cut off"},
        {"binary DXF", std::string("AutoCAD Binary DXF\r\n\x1a\0\x00\x01", 24),
         "part.dxf: a binary DXF file: only ASCII DXF is read"},
        {"blocks inserted ten times in each other, eight deep (a hundred million circles)",
         "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nL0\n0\nCIRCLE\n40\n1\n0\nENDBLK\n" + nested_blocks(8, 10) +
             "0\nENDSEC\n" + entities + "0\nINSERT\n2\nL8\n0\nENDSEC\n0\nEOF\n",
         "part.dxf: the drawing's block inserts make more than 10000000 objects"},
        {"no handle left for a joined curve",
         entities + "0\nLINE\n5\nFFFFFFFFFFFFFFFF\n10\n0\n20\n0\n11\n1\n21\n0\n0\nENDSEC\n0\nEOF\n",
         "part.dxf: a handle is FFFFFFFFFFFFFFFF, the largest there is"},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.what);
        // An existing output and a report that does not exist yet are both asked for. After the
        // refusal the first must be unchanged and the second still missing.
        write_file(dir_ / "part.dxf", c.drawing);
        write_file(dir_ / "kept.dxf", "as it was");
        run_result r = run({"@/part.dxf", "--out", "@/kept.dxf", "--report", "@/report.json"});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(read_file(dir_ / "kept.dxf"), "as it was");
        EXPECT_FALSE(fs::exists(dir_ / "report.json"));
        for (const auto &entry : fs::directory_iterator(dir_))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

}  // namespace

#if defined(HOSTSIM_SERVE)
// Takes a port first, so that the clash is certain, and then asks hostsim to serve on it. If
// hostsim did get to listen, the run would not return, so the test would hang and not fail.
TEST_F(hostsim_run, serve_on_a_port_in_use_says_so_and_writes_nothing)
{
    int taken = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(taken, 0);
    sockaddr_in address{};
    // The port in `address` stays 0 from the braces above, which lets the system choose a free
    // one. A fixed number could already be in use and make the test fail by chance.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr *>(&address), size), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    // Asks which port was chosen. It comes in network byte order, hence the ntohs before it is
    // printed as a number.
    ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr *>(&address), &size), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    run_result r = run({(fs::path(examples_dir) / "plate.json").string(), "--serve", "--port", port, "--report",
                        "@/report.json"});
    // Closed only after the run: the port has to stay taken for as long as hostsim tries to listen
    // on it.
    close(taken);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot listen on 127.0.0.1:" + port + " (is the port in use?)"), std::string::npos) << r.err;
    std::vector<std::string> left;
    for (const fs::directory_entry &entry : fs::directory_iterator(dir_)) left.push_back(entry.path().filename().string());
    // The order in which a folder lists its files is not fixed, so they are sorted before they are
    // compared.
    std::sort(left.begin(), left.end());
    // The three files are those that the fixture makes for any run. The report asked for must not
    // be among them, nor a temporary file for it.
    EXPECT_EQ(left, (std::vector<std::string>{"stderr.txt", "stdin.txt", "stdout.txt"})) << "a run that did not start leaves nothing";
}
#endif
