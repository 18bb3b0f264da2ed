// report.h -- what the command did, as the JSON report of a run.
#ifndef HOSTSIM_REPORT_H
#define HOSTSIM_REPORT_H

#include "standin_host.h"

#include <cstddef>
#include <string>
#include <vector>

namespace hostsim {

// The versions of what ran: hostsim's, and the library's where its file
// carries one (empty: none).
struct run_versions {
    std::string hostsim;
    std::string library;
};

// A pass of hostsim --join-chains: the object whose chain it picked, and the chain.
struct chain_pass {
    tag_t from;
    std::size_t members;
    bool closed;
};

// Why hostsim --join-chains left objects alone, counted by reason.
struct left_alone_counts {
    std::size_t free = 0;           // nothing touches either end
    std::size_t at_branch = 0;      // an end where three or more ends meet
    std::size_t short_ones = 0;     // its own two ends within the tolerance
    std::size_t next_to_short = 0;  // a short one at an end: a chain stops before it
    std::size_t closed = 0;         // its ends together: a circle, a closed spline
    std::size_t not_curves = 0;     // points: never in a chain
    std::size_t beside_joined = 0;  // touching only objects that joined in chains of their own
    double short_below = 0;         // below this tolerance none is short (the shortest unclosed object); 0: none
};

// The most calls that --report-trace auto writes one by one; a run of more gets their counts.
constexpr std::size_t report_trace_limit = 100000;

// How the report gives the host's calls: every call in "calls", or (for a
// run too long to read call by call) their number and their counts by
// function, under "trace" and "call_counts", with the reason.
struct call_form {
    bool full = true;
    std::string reason;  // why only the counts, when not full
};

// The form --report-trace FORM (full, summary, auto) gives for the run on `host`.
call_form report_calls(const std::string &form, const standin::host &host);

// The report of a run on `host`; `unload_policy` is what ufusr_ask_unload
// returned, `unused_answers` the indices of the session's answers that no
// dialog took, `chain_passes` (when given) the passes of --join-chains.
std::string report_text(const standin::host &host, int unload_policy, const run_versions &versions,
                        const std::vector<std::size_t> &unused_answers = {},
                        const std::vector<chain_pass> *chain_passes = nullptr,
                        const left_alone_counts *left_alone = nullptr, const call_form &calls = {});

// One line for each value of the host contract that the command passed wrong,
// e.g. "uc1601 was given flag 0; the host contract fixes 1".
std::vector<std::string> contract_violation_lines(const standin::host &host);

}  // namespace hostsim

#endif  // HOSTSIM_REPORT_H
