// Faults and the trace: every operation's call begins and finishes here, where
// it is counted, traced, and given its injected code.
#include "standin_host.h"

namespace standin {

void host::inject_fault(operation op, long nth, int code, fault_effects effects)
{
    faults_[static_cast<std::size_t>(op)].push_back({nth, code, effects});
}

host::injected host::begin(operation op, std::optional<tag_t> tag)
{
    auto index = static_cast<std::size_t>(op);
    long nth = ++calls_[index];
    if (tracing_) {
        open_calls_.push_back(trace_.size());
        trace_entry entry{};
        entry.op = op;
        entry.tag = tag;
        trace_.push_back(std::move(entry));
    }
    for (const fault_plan &fault : faults_[index]) {
        if (fault.nth == nth) {
            fired_.push_back({op, nth, fault.code, fault.effects});
            return {fault.code, fault.effects};
        }
    }
    return {0, fault_effects::none};
}

int host::finish(int code)
{
    if (tracing_ && !open_calls_.empty()) {
        trace_entry &entry = trace_[open_calls_.back()];
        open_calls_.pop_back();
        if (returns_code(entry.op)) entry.ret = code;
    }
    return code;
}

}  // namespace standin
