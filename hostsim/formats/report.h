// report.h -- what the command did, as the JSON report of a run.
#ifndef HOSTSIM_REPORT_H
#define HOSTSIM_REPORT_H

#include "standin_host.h"

#include <string>

namespace hostsim {

// The report of a run on `host`; `unload_policy` is what ufusr_ask_unload returned.
std::string report_text(const standin::host &host, int unload_policy);

}  // namespace hostsim

#endif  // HOSTSIM_REPORT_H
