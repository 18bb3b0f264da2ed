// Faults and the trace: every operation's call begins and finishes here, where
// it is counted, traced, and given its injected code.
#include "standin_host.h"

namespace standin {

void host::inject_fault(operation op, long nth, int code)
{
    faults_[static_cast<std::size_t>(op)].emplace_back(nth, code);
}

int host::begin(operation op, std::optional<tag_t> tag)
{
    auto index = static_cast<std::size_t>(op);
    long nth = ++calls_[index];
    if (tracing_) {
        open_calls_.push_back(trace_.size());
        trace_.push_back({op, std::nullopt, tag, std::nullopt});
    }
    for (const auto &fault : faults_[index]) {
        if (fault.first == nth) return fault.second;
    }
    return 0;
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
