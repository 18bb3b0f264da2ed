/*
 * Turns argv into the options struct and holds the help text that goes with it. parse_command_line
 * builds a CLI11 parser, and declare_options binds each option either to a field of the caller's
 * struct or to a local string that is checked afterwards. After parsing, help and version are
 * answered first, then missing values, unknown words, number ranges and options that exclude each
 * other are checked in that order. A usage error goes through usage_error to stderr and yields a
 * status to stop with; nullopt means run. The struct is filled while parsing, so its contents
 * count only when nullopt comes back.
 */
#include "program/command_line.h"

#include "formats/dxf/dxf_codes.h"
#include "formats/dxf/dxf_part.h"
#include "program/library.h"
#include "formats/json/json_input.h"
#include "formats/json/report.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <vector>

namespace hostsim {
namespace {

// Shared by the help page and by usage_error. It has no line end of its own, so both users add
// what should follow it.
const char usage_line[] =
    "usage: hostsim PART.json|PART.dxf|MODEL.step [--session SESSION.json | --interactive | --serve | --join-chains]\n"
    "               [options]";

// Given to CLI::App as its description and printed by help_layout::make_usage, which adds the
// final line end.
const char description[] =
    "Runs the join command on the part in PART.json, the drawing in PART.dxf or\n"
    "the solid model in MODEL.step (.stp; by its extension), as the host would:\n"
    "the command library is loaded by its path and run through its entry point\n"
    "ufusr.";

// Printed as it stands by --help formats, without passing through CLI11's formatter, so its line
// breaks and indentation are exactly what the user sees. The limits in it (5 degrees, 72 segments,
// 256 for a spline) are typed by hand: a change to the code that applies them must be repeated
// here.
const char formats_text[] =
    "The part file (PART.json, and what --out writes) is one JSON object:\n"
    "\n"
    "  {\"distance_tolerance\": 0.001,\n"
    "   \"objects\": [{\"tag\": 1, \"type\": \"line\", \"points\": [[0,0,0], [10,0,0]]},\n"
    "               {\"tag\": 2, \"type\": \"arc\",  \"points\": [[10,0,0], [12,2,0], [10,4,0]]}]}\n"
    "\n"
    "  distance_tolerance  how far apart two ends may be and still meet (optional)\n"
    "  tag                 a whole number from 1 to 4294967295, each used once\n"
    "  type                line, arc, conic, spline, edge or point\n"
    "  points              [x, y, z] from start to end; a curve or edge needs two or more\n"
    "  joined_from         (written by hostsim) the tags a joined curve was made from\n"
    "  layer               the layer it is on, for picks by layer (optional)\n"
    "  pieces              (written by hostsim) a drawing's curve's exact geometry:\n"
    "                      its arc, ellipse arc or spline (a line is its points), a\n"
    "                      joined curve's members' (lines too); not read back\n"
    "  body                an edge's solid body, a number from 1 (optional)\n"
    "\n"
    "A part of solid bodies also lists their faces, numbered 1, 2, 3 ... in order,\n"
    "each with its body and its loops of edges (tags in order round the face, the\n"
    "outer loop first, then each hole's); every tag in a loop is an edge's:\n"
    "\n"
    "  \"faces\": [{\"body\": 1, \"loops\": [[1, 2, 3, 4]]},\n"
    "            {\"body\": 1, \"loops\": [[5, 6, 7, 8], [20, 21]]}]\n"
    "\n"
    "A drawing (PART.dxf, ASCII DXF R12 to current) is read as the part: each\n"
    "model-space LINE, ARC, CIRCLE, ELLIPSE, SPLINE and POINT is an object, each\n"
    "segment of an LWPOLYLINE or POLYLINE one (an arc where it bulges), each entity\n"
    "of a block INSERT one; the rest (text, hatches, dimensions) is left out and\n"
    "counted; groups that stand between two sections are passed over with a\n"
    "warning. Tags are the entities' handles where they can be, else numbers above\n"
    "every handle. An arc gets a segment every 5 degrees (at least 2, at most 72:\n"
    "a full circle has 73 points, its first again last), a spline 8 a span (at most\n"
    "256). --out NAME.dxf writes the drawing back with each joined curve added on\n"
    "layer JOINED (JOINED_2... when the drawing has a JOINED), exactly: lines and\n"
    "arcs in one plane as one LWPOLYLINE with bulges (a POLYLINE before R14), a\n"
    "vertex a member, closed where it closes; a lone circle as a CIRCLE; anything\n"
    "else as one SPLINE (R12 has none: there, a 3D POLYLINE of its points), of\n"
    "degree 3 where it is curved, closed (flag 1) where it closes. Its arcs,\n"
    "ellipse arcs and rational splines are written as --dxf-splines says:\n"
    "  cubic     (the default) cubic spans without weights, within 1e-9 of the\n"
    "            curve's size, which every reader draws\n"
    "  rational  exactly, with weights, for readers that honour them; one that\n"
    "            ignores them draws a conic's pieces as a lopsided rounded square\n"
    "The run says when a drawing it wrote holds either.\n"
    "\n"
    "--out NAME.step (or .stp) writes a STEP model, in millimetres, through Open\n"
    "CASCADE: a model read from STEP as OCCT reads it (its bodies, names, colours\n"
    "and assemblies, in its schema: AP203, AP242, else AP214), plus each joined\n"
    "curve as a wire of its members' exact lines, arcs, ellipse arcs and splines,\n"
    "named for its pass (\"pass 1: curve 95\"), closed where it closes; any other\n"
    "part as its joined curves so, and its other curves and edges as one product,\n"
    "\"curves\", a wire each (one without exact geometry as lines through its\n"
    "points). Points are not written. The Windows build has no Open CASCADE:\n"
    "there a STEP name is refused.\n"
    "\n"
    "A solid model (MODEL.step or .stp, AP203, AP214 or AP242) is read through\n"
    "Open CASCADE, assemblies flattened with their placements: each solid, each\n"
    "shell in no solid and each face in no shell is a body; its faces are numbered\n"
    "1, 2 ... with their loops of edges, the outer loop first; each distinct edge is\n"
    "one edge object (one for the two faces it bounds), exact: a line, an arc, an\n"
    "ellipse arc or a NURBS, its ends its vertices, its points as a drawing's\n"
    "curve's; degenerate edges (a sphere's poles) are left out and counted. Free\n"
    "wires and edges are curves, free vertices points. Lengths are in mm; the\n"
    "distance tolerance is the model's precision, else 1e-6 of its size. Open\n"
    "CASCADE comes with hostsim's STEP module, libhostsim_step.so beside it, loaded\n"
    "for a model read or written only. The Windows build reads no models (it has\n"
    "no Open CASCADE) and says so.\n"
    "\n"
    "The session file (--session) answers the dialogs in order, injects faults and\n"
    "says whether the listing window opens:\n"
    "\n"
    "  {\"dialogs\": [{\"select\": [2, 1]}, {\"tolerance\": 0.5}, {\"select\": []}],\n"
    "   \"faults\": [{\"call\": \"UF_MODL_put_list_item\", \"nth\": 2, \"code\": 17}],\n"
    "   \"listing_window\": true}\n"
    "\n"
    "  {\"select\": [tags]}          the selection dialog's picks; [] picks nothing\n"
    "  {\"select\": \"all\"}           every object; or {\"layer\": NAME}, a layer's objects;\n"
    "                              or {\"window\": [x0, y0, x1, y1]}, the objects with\n"
    "                              every point inside; the selection mask still refuses\n"
    "                              what it does not admit (points)\n"
    "  {\"select\": {\"face\": N}}     a model's face N: the edges of its outer loop, in\n"
    "                              their order around it; {\"face\": N, \"loops\": \"all\"}\n"
    "                              every loop's (at the terminal: face N, face N all)\n"
    "  {\"chain\": TAG}              among the tags: TAG's chain, every curve connected\n"
    "                              to it end to end, at the tolerance the tolerance\n"
    "                              dialog would show next; {\"chain\": TAG,\n"
    "                              \"tolerance\": T} at T\n"
    "  {\"tolerance\": T}            the tolerance typed: a number, \"nan\", \"inf\" or \"-inf\";\n"
    "                              without it the value shown is accepted. A value\n"
    "                              that lets an end reach two or more ends of other\n"
    "                              picks, or is longer than a pick, or is no tolerance\n"
    "                              (below zero, nan, inf), is taken with warnings on\n"
    "                              stderr and in the report's \"warnings\": what it\n"
    "                              makes ambiguous, and what the command will do\n"
    "  \"response\": R               add to either to answer with R (2 is cancel)\n"
    "  {\"undo\": N}                 last: once the command has ended, undo its last N\n"
    "                              joins, the last first; the outputs are of the part\n"
    "                              undone, and the report lists what was undone\n"
    "  {\"call\", \"nth\", \"code\"}   the nth call of that host operation fails with code\n"
    "  \"effects\": E                add to a fault to have the call write its out-values\n"
    "                              first: true, or \"without arrays\" to hand out no array\n"
    "\n"
    "A dialog that a fault without effects makes fail takes no answer: leave its\n"
    "answer out. Answers that no dialog took are named on stderr and in the report.\n"
    "Every member is optional; an unknown one is refused. The examples/ folder holds\n"
    "a part (plate.json), a drawing (bracket.dxf), sessions (plate_*.json,\n"
    "bracket_*.json) and the reports they give.\n";

// Goes into the help's footer. The numbers are those of exit_ran, exit_bad_input and
// exit_bad_library in the header, written out by hand, so the two must be changed together.
const char exit_text[] =
    "Exit status: 0 when the command ran, 2 for bad usage or a bad input file,\n"
    "3 when the library cannot be loaded or lacks an entry point. Outputs are\n"
    "written whole or not at all.\n";

// The help's examples, as they run where this hostsim is: from the folder a
// package unpacked into (bin/ beside examples/), by the package's paths; else
// from the project folder after the build, writing into build/, which git
// leaves alone.
std::string examples_text()
{
    namespace fs = std::filesystem;
    // The layout is judged from where the program is, not from the current folder, so the help
    // reads the same wherever it is called from.
    const fs::path folder = program_folder();
    // Passed so that is_regular_file reports a failure as false instead of throwing. Its value is
    // not read: a folder that cannot be examined simply counts as not packaged.
    std::error_code ec;
    // Both signs are needed, since a folder named bin alone could be anyone's. A program in
    // /opt/hostsim/bin, for instance, is packaged only if /opt/hostsim/examples/plate.json is a
    // file.
    const bool packaged =
        folder.filename() == "bin" && fs::is_regular_file(folder.parent_path() / "examples" / "plate.json", ec);
#if defined(_WIN32)
    // Paths as Windows writes them, and each example on one line: cmd has no "\" to go on.
    const std::string program = packaged ? "bin\\hostsim.exe" : fs::path(HOSTSIM_IN_THE_BUILD).make_preferred().string();
    // An empty `out` makes the packaged examples write into the current folder. With `next_line` a
    // single blank, the two halves of a command join on one line.
    const std::string examples = "examples\\", out = packaged ? "" : "build\\", next_line = " ";
#else
    // HOSTSIM_IN_THE_BUILD has to be a string literal set by the build, giving the program's path
    // from the project folder.
    const std::string program = packaged ? "bin/hostsim" : HOSTSIM_IN_THE_BUILD;
    // Here `next_line` ends the line with a backslash and indents the rest by six spaces, so an
    // example pasted into a shell still runs as one command.
    const std::string examples = "examples/", out = packaged ? "" : "build/", next_line = " \\\n      ";
#endif
    // The heading names the folder the relative paths below start from; in the project case it
    // also names where the outputs go, taken from `out`.
    std::string text = packaged ? "Examples, from the folder the package unpacked into:\n"
                                : "Examples, from the project folder after the build (they write into " + out + "):\n";
    // In a package on Linux this gives "bin/hostsim examples/plate.json --session
    // examples/plate_two_joins.json \", then "--out plate_joined.json --report plate_report.json
    // --svg plate.svg" on the next line. From the project folder the three outputs start with
    // build/ instead.
    text += "  " + program + " " + examples + "plate.json --session " + examples + "plate_two_joins.json" + next_line +
            "--out " + out + "plate_joined.json --report " + out + "plate_report.json --svg " + out + "plate.svg\n";
    text += "  " + program + " " + examples + "bracket.dxf --session " + examples + "bracket_two_joins.json" +
            next_line + "--out " + out + "bracket_joined.dxf --svg " + out + "bracket.svg\n";
#if defined(HOSTSIM_STEP)
    // Shown only where HOSTSIM_STEP is defined, so the help does not offer a STEP output to a
    // build without it. The input is the same drawing as above; the name given to --out picks the
    // format.
    text += "  " + program + " " + examples + "bracket.dxf --session " + examples + "bracket_two_joins.json" +
            next_line + "--out " + out + "bracket_joined.step\n";
#endif
    // No --session here: --join-chains answers the dialogs itself, and parse_command_line refuses
    // the two together.
    text += "  " + program + " " + examples + "bracket.dxf --join-chains --out " + out + "bracket_chains.dxf\n";
#if !defined(_WIN32)
    text += "  " + program + " " + examples + "plate.json --serve\n";  // not in the Windows build
#endif
    return text;
}

// The help's layout: our usage line, the options in one column of names and
// one of descriptions, and no section for the part file (the usage names it).
class help_layout : public CLI::Formatter {
public:
    // Names take the first 24 columns. The descriptions in declare_options are broken by hand with
    // \n to fit beside them, so a wider column calls for shorter lines there.
    help_layout() { column_width(24); }
    // Left empty because make_usage prints the description below the usage line; returning it here
    // as well would show it twice.
    std::string make_description(const CLI::App *) const override { return ""; }
    std::string make_usage(const CLI::App *app, std::string) const override
    {
        // The name CLI11 passes as the second argument is ignored, as usage_line already starts
        // with the program's name.
        return std::string(usage_line) + "\n\n" + app->get_description() + "\n";
    }
    std::string make_positionals(const CLI::App *) const override { return ""; }
    std::string make_option_opts(const CLI::Option *option) const override
    {
        // Gives "--out FILE" from the type_name set in declare_options. CLI11's own version would
        // also add marks such as defaults, which the descriptions here already state in words. An
        // option of type size 0 takes no value and shows nothing.
        return option->get_type_size() == 0 ? "" : " " + option->get_type_name();
    }
};

// Every option hostsim takes, declared once: the parser and the help both come from here.
void declare_options(CLI::App &app, options *opt, std::string *help_topic, bool *show_version,
                     std::string *tolerance, std::string *splines, std::string *port)
{
    // The topic may be left out, which is what expected(0, 1) allows. A plain word right after
    // --help is therefore read as the topic: "--help plate.json" ends in "no help on
    // 'plate.json'", not in a run.
    app.add_option("-h,--help", *help_topic, "print this help, or with \"formats\" the part and\nsession files' contents")
        ->expected(0, 1)
        ->type_name("[TOPIC]");
    // A name without dashes makes this the positional argument. It is not marked required, so that
    // --help and --version work without a part; parse_command_line checks for an empty part_file
    // later.
    app.add_option("part", opt->part_file)->type_name("PART.json");
    app.add_option("--session", opt->session_file,
                   "answer the dialogs from FILE (without it, and without\n"
                   "--interactive, the selection dialog picks nothing)")
        ->type_name("FILE");
    // --session, --interactive, --serve and --join-chains are four ways to answer the dialogs, and
    // at most one may be given. CLI11 is not told so here; parse_command_line checks it after
    // parsing, with messages that name both options.
    app.add_flag("--interactive", opt->interactive,
                 "answer the dialogs at the terminal (picks: tags, ranges,\n"
                 "all, layer NAME, window, chain TAG, face N, a drawing's\n"
                 "handle H); Ctrl-C cancels the open dialog; once the\n"
                 "command has ended, undo takes back its joins, the last first");
    app.add_flag("--serve", opt->serve,
                 "answer the dialogs on a page that hostsim serves at\n"
                 "127.0.0.1 and prints the address of; closing the page\n"
                 "or Ctrl-C cancels the open dialog. Once the command has\n"
                 "ended, the page's Undo (Ctrl+Z) takes back its joins,\n"
                 "the last first, until the page is closed");
    app.add_flag("--join-chains", opt->join_chains,
                 "join every chain of the part, one a pass: each selection\n"
                 "picks the chain (curves connected end to end) of the\n"
                 "lowest-tagged object not yet joined, at the tolerance\n"
                 "shown, which is accepted; prints what it joined");
    // Read as text and checked here, so that a bad value is said as hostsim says the others.
    app.add_option("--port", *port, "the port for --serve (default: a free one)")->type_name("N");
    // The default is not filled in here: the field stays empty, and empty stands for the library
    // beside the program.
    app.add_option("--library", opt->library, "the command library (default: the one built beside hostsim)")
        ->type_name("PATH");
    app.add_option("--out", opt->out_file,
                   "write the part after the run, joined curves added; a .dxf\n"
                   "name writes a drawing, a .step or .stp name a STEP model")
        ->type_name("FILE");
    // Kept as text, because the check needs the --out name too, and that may come later on the
    // command line.
    app.add_option("--dxf-splines", *splines,
                   "how a drawing's SPLINEs write conics and rational splines:\n"
                   "cubic (the default: near them, as every reader draws) or\n"
                   "rational (exactly, with weights); see --help formats")
        ->type_name("FORM");
    // The default is printed from the constant itself, so the help follows when it changes. The
    // value is read as text and turned into a number in parse_command_line.
    app.add_option("--distance-tolerance", *tolerance,
                   "the modelling distance tolerance, which a drawing does not\n"
                   "carry (default for a drawing: " +
                       dxf::real_text(default_dxf_distance_tolerance) +
                       "; a JSON part's own, a\n"
                       "model's precision otherwise)")
        ->type_name("D");
    app.add_option("--report", opt->report_file,
                   "write what the command did: every host call, the system log,\n"
                   "the listing window, messages, undo marks, joined curves")
        ->type_name("FILE");
    // IsMember rejects other words during the parse, so that error carries CLI11's wording. The
    // limit is printed as its thousands followed by " 000": 20000 would read "20 000". It must
    // stay a whole number of thousands for the text to be true.
    app.add_option("--report-trace", opt->report_trace,
                   "how the report gives the host calls: full (every call),\n"
                   "summary (their counts by function), or auto (the default:\n"
                   "every call up to " + std::to_string(report_trace_limit / 1000) +
                       " 000 of them, the summary for a longer run)")
        ->type_name("FORM")
        ->check(CLI::IsMember({"full", "summary", "auto"}));
    app.add_option("--svg", opt->svg_file, "draw the part and each pass's join")->type_name("FILE");
    app.add_flag("--quiet", opt->quiet, "print only the closing line");
    app.add_flag("--timings", opt->timings, "print how long reading, the command and writing took");
    app.add_flag("--version", *show_version, "print hostsim's version");
}

// Returns the status so that a caller can report and stop in one statement, "return
// usage_error(...)"; the int becomes the optional's value.
int usage_error(const std::string &what)
{
    // Goes to stderr, so that stdout holds only what was asked for, such as the help. Only the
    // usage line is shown, not the full list of options, so the message itself stays in view.
    std::cerr << "hostsim: " << what << "\n" << usage_line << "\n(hostsim --help lists the options)\n";
    return exit_bad_input;
}

}  // namespace

std::optional<int> parse_command_line(int argc, char **argv, options *opt)
{
    // The parser keeps references to `opt` and to the local strings below, so all of them have to
    // live until parse has returned.
    CLI::App app(description, "hostsim");
    app.formatter(std::make_shared<help_layout>());
    // The footer is built on every start, not only for --help, so examples_text must not fail on
    // an unusual installation.
    app.footer(std::string(exit_text) + "\n" + examples_text());
    // Help is an option of ours, for its topic.
    app.set_help_flag();
    // Words it does not know come back to us, so that each gets its own message.
    app.allow_extras();
    // Options are --long everywhere: on Windows an argument such as /data/part.json
    // is a path (as wine and many shells spell them), not an option.
    app.allow_windows_style_options(false);
    // Empty means "not given" for each of these. That holds after the empty-value check below,
    // which turns away an explicit --port= or --distance-tolerance "".
    std::string help_topic, tolerance, splines, port;
    bool show_version = false;
    // Must come before the scan of argv that follows, which looks the options up in `app`.
    declare_options(app, opt, &help_topic, &show_version, &tolerance, &splines, &port);
    // A flag given a value (--quiet=no) would be read as CLI11 reads it, true or false or an error of its own.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Words after a bare -- are positional, so a file called --quiet=no could still be named
        // there.
        if (arg == "--") break;
        std::size_t equals = arg.find('=');
        // Only a long option with an equals sign matters here; "--out=a.json" gets this far too,
        // but passes the next test because --out takes a value.
        if (arg.rfind("--", 0) != 0 || equals == std::string::npos) continue;
        // Gives null for a name that was not declared. Such a word is left alone here and reported
        // as unknown after the parse.
        const CLI::Option *option = app.get_option_no_throw(arg.substr(0, equals));
        if (option && option->get_expected_max() == 0)
            return usage_error(option->get_name() + " takes no value (given: " + arg + ")");
    }
    try {
        // Fills the bound fields and strings. Unknown words do not throw, because extras are
        // allowed; they wait in app.remaining().
        app.parse(argc, argv);
    } catch (const CLI::ArgumentMismatch &e) {
        // Its text starts with the option's name; the value it lacks is what matters.
        std::string text = e.what();
        // Everything before the first colon is the option's name. The test below relies on the
        // word "missing" in CLI11's message to tell an absent value from a repeated option, so
        // check it when CLI11 is upgraded.
        std::string name = text.substr(0, text.find(':'));
        if (text.find("missing") != std::string::npos) return usage_error(name + " needs a value");
        return usage_error(name + " given more than once");
    } catch (const CLI::ParseError &e) {
        // This handler has to stay second: ArgumentMismatch derives from ParseError and would
        // otherwise be caught here, with CLI11's own wording.
        return usage_error(e.what());
    }
    // Comes before the checks below, so "--help --port 0" still prints the help. What the parse
    // itself refuses has already been reported by now.
    if (app.count("--help") > 0) {
        if (help_topic.empty()) std::cout << app.help();
        else if (help_topic == "formats") std::cout << formats_text;
        else return usage_error("no help on '" + help_topic + "' (try --help formats)");
        return exit_ran;
    }
    if (show_version) {
        // The version macro must be a string literal, since it is joined to its neighbours at
        // compile time.
        std::cout << "hostsim " JOIN_CURVE_VERSION "\n";
        return exit_ran;
    }
    for (const CLI::Option *option : app.get_options()) {
        // Skips options not given, those that take no value, and the part file. An empty part name
        // is caught further down as "no part file given".
        if (option->count() == 0 || option->get_type_size() == 0 || option->get_positional()) continue;
        for (const std::string &value : option->results()) {
            // An empty value, as in --out= or --out "", names nothing.
            if (value.empty()) return usage_error(option->get_name() + " needs a value");
            // In "--out --report r.json" the value is missing, not a file named --report.
            bool looks_like_option = value.size() > 1 && value[0] == '-' && (value[1] == '-' || std::isalpha(static_cast<unsigned char>(value[1])));
            // CLI11 hands a required value over without asking whether it looks like an option:
            // "--out --report r.json" would set --out to "--report" and leave r.json as the part.
            // A lone "-" passes, and so does "-5", whose second character is a digit; a bad number
            // then gets its own message about the range.
            if (looks_like_option)
                return usage_error(option->get_name() + " needs a value (" + value +
                                   " is taken for an option; write ./" + value + " for a file of that name)");
        }
    }
    for (const std::string &extra : app.remaining()) {
        // The first leftover word decides the message, as each branch returns. A lone "-" is not
        // taken for an option and is reported as a second part file.
        if (extra.size() > 1 && extra[0] == '-') {
            std::vector<std::string> names;
            for (const CLI::Option *option : app.get_options())
                if (!option->get_positional()) names.push_back(option->get_name());
            // Only the part before "=" is compared, so "--sesion=a.json" is looked up as
            // "--sesion". The candidates come from the parser itself, so a newly declared option
            // is suggested without a change here.
            std::optional<std::string> meant = likely_meant(extra.substr(0, extra.find('=')), names);
            return usage_error("unknown option " + extra + (meant ? "; did you mean " + *meant + "?" : ""));
        }
        // The first plain word has become the part, so one that is left over is a second file.
        return usage_error("one part file only (also given: " + extra + ")");
    }
    if (!port.empty()) {
        long long value = 0;
        // Parsed into a long long so that the range test sees values too large for a port, such as
        // 70000, before the cast to int. 0 is refused even though the field's own 0 stands for a
        // free port: leaving --port out is how to ask for that.
        if (!dxf::parse_integer(port, &value) || value < 1 || value > 65535)
            return usage_error("--port needs a whole number from 1 to 65535, not '" + port + "'");
        opt->port = static_cast<int>(value);
    }
    if (!tolerance.empty()) {
        double value = 0;
        // Zero is accepted, a negative number is not. "-0.5" arrives here, because the check above
        // lets a dash followed by a digit through.
        if (!dxf::parse_real(tolerance, &value) || value < 0)
            return usage_error("--distance-tolerance needs a number from 0 to about 1.8e308, not '" + tolerance + "'");
        // Set only when given. The optional keeps "not given" apart from a tolerance of 0.
        opt->distance_tolerance = value;
    }
    if (!splines.empty()) {
        if (splines != "cubic" && splines != "rational")
            return usage_error("--dxf-splines is cubic or rational, not '" + splines + "'");
        // The out name is already known here, whatever the order on the command line. The spline
        // form matters only to a drawing, so any other output name is refused instead of the
        // option being ignored.
        if (!is_dxf_name(opt->out_file)) return usage_error("--dxf-splines goes with --out NAME.dxf");
        // Without the option the field keeps its default, false, which is the cubic form.
        opt->rational_splines = splines == "rational";
    }
    // Checked after the option values, so a mistyped option is reported for what it is even when
    // the part is missing too.
    if (opt->part_file.empty()) return usage_error("no part file given");
    if (opt->interactive && !opt->session_file.empty())
        return usage_error("--session and --interactive exclude each other");
    // --interactive together with --session was refused just above, so at most one of them is set
    // here and the message names the right one.
    if (opt->serve && (opt->interactive || !opt->session_file.empty()))
        return usage_error(std::string("--serve and ") + (opt->interactive ? "--interactive" : "--session") +
                           " exclude each other");
    // Tests whether the option was given, not the port number, and waits until here so that a bad
    // number is reported first.
    if (app.count("--port") > 0 && !opt->serve) return usage_error("--port goes with --serve");
    // The two checks on the dialog options above leave at most one of the three set, so the nested
    // choice names the one actually in conflict.
    if (opt->join_chains && (opt->interactive || opt->serve || !opt->session_file.empty()))
        return usage_error(std::string("--join-chains and ") +
                           (opt->interactive ? "--interactive" : opt->serve ? "--serve" : "--session") +
                           " exclude each other: --join-chains answers the dialogs itself");
    // Nothing was printed and `opt` is complete: the caller may run.
    return std::nullopt;
}

}  // namespace hostsim
