/*
 * Builds the JSON text of a run's report from what the host recorded, without changing the host.
 * The caller first settles how calls are given, in full or as counts with a reason, and passes
 * that choice on to the report. The text starts with the calls, written by hand one to a line; the
 * remaining members are gathered in one JSON object and appended member by member. Contract
 * violations can also be had as plain sentences, drawn from the same host records.
 */
#include "formats/json/report.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace hostsim {

namespace {

// JSON has no NaN or infinity: such a value is written as its name.
nlohmann::ordered_json number_value(double value)
{
    // As a bare number such a value would be dumped by the JSON library as null, and which one it
    // was would be lost.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return value;
}

}  // namespace

// "summary" gives counts however short the run, and "auto" gives them only when the host says its
// trace was cut. Any other form, "full" included, falls through to the default call_form, which
// writes every call.
call_form report_calls(const std::string &form, const standin::host &host)
{
    if (form == "summary") return {false, "--report-trace summary"};
    if (form == "auto" && host.trace_cut()) {
        long calls = 0;
        // The total is summed from the per-operation counters, not from the length of the trace.
        for (std::size_t op = 0; op < standin::operation_count; ++op) calls += host.calls(standin::operation(op));
        return {false, std::to_string(calls) + " calls, more than the " + std::to_string(report_trace_limit) +
                           " that --report-trace auto writes one by one (--report-trace full writes them all)"};
    }
    return {};
}

std::string report_text(const standin::host &host, int unload_policy, const run_versions &versions,
                        const std::vector<std::size_t> &unused_answers, const std::vector<chain_pass> *chain_passes,
                        const left_alone_counts *left_alone, const call_form &form)
{
    using nlohmann::json;
    // One call a line: a long run stays readable and diffs well. Each is
    // written as it is made, so that a long trace is never a tree of its own.
    std::string text;
    if (form.full) {
        text = "{\"calls\": [";
        bool first = true;
        for (const standin::trace_entry &entry : host.trace()) {
            // Members in the order a reader wants them: the call, then what went in and out.
            nlohmann::ordered_json call = {{"name", standin::operation_name(entry.op)}};
            // Each member is written only when the entry holds a value, so a recorded 0 shows up
            // and differs from nothing recorded.
            if (entry.ret) call["ret"] = *entry.ret;
            if (entry.tag) call["tag"] = *entry.tag;
            if (entry.shown) call["shown"] = number_value(*entry.shown);
            if (entry.returned) call["returned"] = number_value(*entry.returned);
            if (entry.response) call["response"] = *entry.response;
            if (entry.count) call["count"] = *entry.count;
            // Tags need a positive count as well as picks, so a call that gave a count of 0 never
            // lists any.
            if (entry.count && *entry.count > 0 && !entry.picks.empty()) call["tags"] = entry.picks;
            text += first ? "\n  " : ",\n  ";
            text += call.dump();
            first = false;
        }
        // Closes the array but leaves the outer object open, as the summary branch does too: the
        // members appended below continue it, each starting with a comma, and the last brace comes
        // at the end.
        text += "\n ]";
    } else {
        // The ordered type keeps the counts in operation order; operations that were not called
        // are left out.
        nlohmann::ordered_json counts = nlohmann::ordered_json::object();
        long calls = 0;
        for (std::size_t op = 0; op < standin::operation_count; ++op) {
            const long n = host.calls(standin::operation(op));
            if (n == 0) continue;
            counts[standin::operation_name(standin::operation(op))] = n;
            calls += n;
        }
        nlohmann::ordered_json trace = {{"form", "summary"}, {"calls", calls}, {"why", form.reason}};
        text = "{\"trace\": " + trace.dump() + ",\n \"call_counts\": " + counts.dump();
    }
    json violations = json::array();
    for (const standin::contract_violation &v : host.contract_violations())
        violations.push_back({{"call", standin::operation_name(v.op)},
                              {"argument", v.argument},
                              {"value", v.value},
                              {"expected", v.expected}});
    json marks = json::array();
    for (const standin::undo_mark &mark : host.undo_marks()) marks.push_back(mark.name);
    json joined = json::array();
    for (const standin::joined_curve &curve : host.joined())
        joined.push_back({{"tag", curve.tag}, {"members", curve.members.to_vector()}});
    json refused = json::array();
    for (const standin::refused_pick &pick : host.refused_picks())
        refused.push_back({{"tag", pick.tag}, {"reason", pick.reason}});

    // The plain json type sorts its keys, so these members are written by name and not in the
    // order given here: "joined" comes before "syslog", and the optional members added below fall
    // into their sorted places.
    json rest = {
        {"syslog", host.syslog()},
        {"listing", host.listing()},
        {"messages", host.messages()},
        {"undo_marks", std::move(marks)},
        {"joined", std::move(joined)},
        {"refused_picks", std::move(refused)},
        {"unload_policy", unload_policy},
        {"versions",
         {{"hostsim", versions.hostsim},
          {"library", versions.library.empty() ? json(nullptr) : json(versions.library)}}},
        {"outstanding",
         {{"allocations", host.outstanding_allocations()},
          {"lists", host.outstanding_lists()},
          {"highlighted", host.highlighted()},
          {"misuse", host.misuse()},
          {"contract_violations", std::move(violations)}}},
        {"unused_answers", unused_answers},
    };
    // What the user undid once the command had ended: each mark, and what its undo removed.
    if (!host.undone().empty()) {
        json undone = json::array();
        for (const standin::undone_mark &mark : host.undone())
            undone.push_back({{"mark", mark.name}, {"removed", mark.removed}});
        rest["undone"] = std::move(undone);
    }
    // Only when there are some: a report without them reads as before.
    if (!host.tolerance_warnings().empty()) {
        json warnings = json::array();
        for (const standin::tolerance_warning &w : host.tolerance_warnings())
            warnings.push_back({{"pass", w.pass}, {"tolerance", number_value(w.tolerance)}, {"text", w.text}});
        rest["warnings"] = std::move(warnings);
    }
    if (chain_passes) {
        json passes = json::array();
        for (const chain_pass &pass : *chain_passes)
            passes.push_back({{"from", pass.from}, {"members", pass.members}, {"closed", pass.closed}});
        rest["chain_passes"] = std::move(passes);
    }
    if (left_alone) {
        const left_alone_counts &c = *left_alone;
        // A short_below of 0 means there is no such tolerance, and is written as null so that it
        // is not read as a limit.
        rest["left_alone"] = {{"free", c.free},
                              {"at_a_branch", c.at_branch},
                              {"shorter_than_the_tolerance", c.short_ones},
                              {"next_to_a_shorter_one", c.next_to_short},
                              {"closed_on_itself", c.closed},
                              {"not_a_curve_or_edge", c.not_curves},
                              {"beside_joined_chains", c.beside_joined},
                              {"none_shorter_below", c.short_below > 0 ? json(c.short_below) : json(nullptr)}};
    }
    // Keys are put between quotes unescaped, which holds because they are all plain literals set
    // above; a key with a quote or backslash would need dump() as well.
    for (const auto &member : rest.items())
        text += ",\n \"" + member.key() + "\": " + member.value().dump();
    text += "}\n";
    return text;
}

// Gives the lines in the order the host recorded the violations, with repeats kept; empty when
// there were none.
std::vector<std::string> contract_violation_lines(const standin::host &host)
{
    std::vector<std::string> lines;
    for (const standin::contract_violation &v : host.contract_violations())
        lines.push_back(std::string(standin::operation_name(v.op)) + " was given " + v.argument + " " + v.value +
                        "; the host contract fixes " + v.expected);
    return lines;
}

}  // namespace hostsim
