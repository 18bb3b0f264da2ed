// command_line.h -- hostsim's options: what the user may give, and the help that describes them.
#ifndef HOSTSIM_COMMAND_LINE_H
#define HOSTSIM_COMMAND_LINE_H

#include <optional>
#include <string>

namespace hostsim {

constexpr int exit_ran = 0;
constexpr int exit_bad_input = 2;
constexpr int exit_bad_library = 3;

// What the command line asked for; an empty path means "not given".
struct options {
    std::string part_file;     // the part to run on
    std::string session_file;  // answers for the dialogs, faults, listing window
    bool interactive = false;  // answer the dialogs at the terminal
    std::string library;       // the command library; empty: the one beside hostsim
    std::string out_file;      // the part after the run
    std::string report_file;   // every host call and what the command left
    std::string report_trace = "auto";  // full, summary, or auto: full up to report_trace_limit calls
    std::string svg_file;      // the picture
    bool quiet = false;        // print only the closing line
    bool timings = false;      // print how long each stage took
    std::optional<double> distance_tolerance;  // the modelling distance tolerance, over the part's
    bool serve = false;        // answer the dialogs on a page served at 127.0.0.1
    int port = 0;              // the port to serve on; 0: a free one
    bool join_chains = false;  // answer the dialogs by joining every chain, one a pass
    bool rational_splines = false;  // a drawing's SPLINEs keep conics and rational splines exact, with weights
};

// Reads the command line into `opt`. Returns an exit status to stop with (help
// printed, or a usage error said on stderr), or nullopt to run.
std::optional<int> parse_command_line(int argc, char **argv, options *opt);

}  // namespace hostsim

#endif  // HOSTSIM_COMMAND_LINE_H
