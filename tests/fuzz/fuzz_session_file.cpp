// Any bytes as a session file: a clear error naming the file, or a session.
#include "formats/json/session_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string error;
    std::optional<hostsim::session> session =
        hostsim::parse_session("fuzz.json", std::string(reinterpret_cast<const char *>(data), size), &error);
    if (!session && error.rfind("fuzz.json:", 0) != 0) {
        std::fprintf(stderr, "error without its file and place: %s\n", error.c_str());
        std::abort();
    }
    if (session) {
        for (const hostsim::fault_spec &fault : session->faults) {
            if (fault.nth < 1 || fault.code == 0 || !standin::returns_code(fault.op)) std::abort();
        }
    }
    return 0;
}
