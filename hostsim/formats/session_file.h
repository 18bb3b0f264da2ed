// session_file.h -- a scripted session: the user's answers, injected faults, the listing window.
//
//   {"dialogs": [{"select": [3, 1, 2]}, {"tolerance": 0.5}, {"select": []}],
//    "faults": [{"call": "UF_MODL_put_list_item", "nth": 2, "code": 17}],
//    "listing_window": true}
#ifndef HOSTSIM_SESSION_FILE_H
#define HOSTSIM_SESSION_FILE_H

#include "formats/json_input.h"
#include "standin_host.h"

#include <optional>
#include <string>
#include <vector>

namespace hostsim {

constexpr std::size_t max_session_file_bytes = std::size_t{256} << 20;

struct dialog_answer {
    bool is_selection = true;
    standin::selection_answer selection;
    standin::entry_answer entry;
};

struct fault_spec {
    standin::operation op;
    long nth;
    int code;
};

struct session {
    json_document doc;  // kept to place errors found while the session runs
    std::vector<dialog_answer> dialogs;
    std::vector<fault_spec> faults;
    bool listing_window = true;
};

// Reads the session in `file`; nullopt with `error` set when it is not valid.
std::optional<session> load_session(const std::string &file, std::string *error);

// The same for a document already parsed.
std::optional<session> parse_session(json_document doc, std::string *error);

// The error for an answer that did not fit the dialog that opened.
std::string session_mismatch_error(const session &s, std::size_t index, bool selection_opened);

}  // namespace hostsim

#endif  // HOSTSIM_SESSION_FILE_H
