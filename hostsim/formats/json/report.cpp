#include "formats/json/report.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace hostsim {

namespace {

// JSON has no NaN or infinity: such a value is written as its name.
nlohmann::ordered_json number_value(double value)
{
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return value;
}

}  // namespace

call_form report_calls(const std::string &form, const standin::host &host)
{
    if (form == "summary") return {false, "--report-trace summary"};
    if (form == "auto" && host.trace_cut()) {
        long calls = 0;
        for (std::size_t op = 0; op < standin::operation_count; ++op) calls += host.calls(standin::operation(op));
        return {false, std::to_string(calls) + " calls, more than the " + std::to_string(report_trace_limit) +
                           " that --report-trace auto writes one by one (--report-trace full writes them all)"};
    }
    return {};
}

std::string report_text(const standin::host &host, int unload_policy, const run_versions &versions,
                        const std::vector<std::size_t> &unused_answers, const std::vector<chain_pass> *chain_passes,
                        const call_form &form)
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
            if (entry.ret) call["ret"] = *entry.ret;
            if (entry.tag) call["tag"] = *entry.tag;
            if (entry.shown) call["shown"] = number_value(*entry.shown);
            if (entry.returned) call["returned"] = number_value(*entry.returned);
            if (entry.response) call["response"] = *entry.response;
            if (entry.count) call["count"] = *entry.count;
            if (entry.count && *entry.count > 0 && !entry.picks.empty()) call["tags"] = entry.picks;
            text += first ? "\n  " : ",\n  ";
            text += call.dump();
            first = false;
        }
        text += "\n ]";
    } else {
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
        joined.push_back({{"tag", curve.tag}, {"members", curve.members}});
    json refused = json::array();
    for (const standin::refused_pick &pick : host.refused_picks())
        refused.push_back({{"tag", pick.tag}, {"reason", pick.reason}});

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
    if (chain_passes) {
        json passes = json::array();
        for (const chain_pass &pass : *chain_passes)
            passes.push_back({{"from", pass.from}, {"members", pass.members}, {"closed", pass.closed}});
        rest["chain_passes"] = std::move(passes);
    }
    for (const auto &member : rest.items())
        text += ",\n \"" + member.key() + "\": " + member.value().dump();
    text += "}\n";
    return text;
}

std::vector<std::string> contract_violation_lines(const standin::host &host)
{
    std::vector<std::string> lines;
    for (const standin::contract_violation &v : host.contract_violations())
        lines.push_back(std::string(standin::operation_name(v.op)) + " was given " + v.argument + " " + v.value +
                        "; the host contract fixes " + v.expected);
    return lines;
}

}  // namespace hostsim
