// Faults and the trace: every operation's call is counted as it begins (in
// standin_host.h), and a call that is traced or has a fault waiting is traced
// and given its injected code here.
#include "host_internal.h"

namespace standin {

void host::inject_fault(operation op, long nth, int code, fault_effects effects)
{
    faults_[static_cast<std::size_t>(op)].push_back({nth, code, effects});
    update_watched();
}

void host::set_tracing(bool on)
{
    tracing_ = on;
    update_watched();
}

void host::update_watched()
{
    for (std::size_t i = 0; i < operation_count; ++i) watched_[i] = tracing_ || !faults_[i].empty();
    if (current_host == this) refresh_quiet_host();
}

host::injected host::begin_watched(operation op, long nth, std::optional<tag_t> tag)
{
    auto index = static_cast<std::size_t>(op);
    if (tracing_ && trace_.size() >= trace_limit_) {
        // Past the limit: the trace goes, with the calls still open in it.
        std::vector<trace_entry>().swap(trace_);
        open_calls_.clear();
        trace_cut_ = true;
        tracing_ = false;
        update_watched();
    }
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

void host::finish_traced(int code)
{
    if (open_calls_.empty()) return;
    trace_entry &entry = trace_[open_calls_.back()];
    open_calls_.pop_back();
    if (returns_code(entry.op)) entry.ret = code;
}

}  // namespace standin
