// session_file.h -- a scripted session: the user's answers, injected faults, the listing window.
//
//   {"dialogs": [{"select": [2, 1]}, {"tolerance": 0.5}, {"select": []}],
//    "faults": [{"call": "UF_MODL_put_list_item", "nth": 2, "code": 17},
//               {"call": "UF_MODL_ask_curve_points", "nth": 1, "code": 17, "effects": true}],
//    "listing_window": true}
//
// A selection may also pick by rule: "all", {"layer": "OUTLINE"},
// {"window": [x0, y0, x1, y1]}, or a face's edges, {"face": 3} (its outer
// loop) or {"face": 3, "loops": "all"} (see pick_rule.h); and among its tags, whole
// chains: {"chain": 7}, or {"chain": 7, "tolerance": 0.5} at a tolerance of its
// own rather than the one the tolerance dialog would show next
// (connected_curves.h).
//
// The last answer may be {"undo": N}: once the command has ended, the user
// undoes its last N undo marks, newest first, as the host's Undo would.
//
// A fault's "effects" (false by default) makes the call write its out-values
// before it fails: true for all of them, "without arrays" for all but the
// arrays it would hand out. A dialog that a fault without effects makes fail
// takes no answer.
#ifndef HOSTSIM_SESSION_FILE_H
#define HOSTSIM_SESSION_FILE_H

#include "formats/json/json_input.h"
#include "formats/json/pick_rule.h"
#include "standin_host.h"

#include <optional>
#include <string>
#include <vector>

namespace hostsim {

// Limits that keep a hostile file from exhausting memory: a session is read as
// it is parsed, one answer at a time, and a long one is some megabytes.
constexpr std::size_t max_session_file_bytes = std::size_t{64} << 20;
constexpr std::size_t max_picks_per_answer = 1000000;
constexpr std::size_t max_session_entries = 1000000;  // answers, and faults

struct dialog_answer {
    bool is_selection = true;
    standin::selection_answer selection;
    std::optional<pick_rule> rule;  // a selection by rule: applied when the dialog opens
    standin::entry_answer entry;
};

struct fault_spec {
    standin::operation op;
    long nth;
    int code;
    standin::fault_effects effects = standin::fault_effects::none;
};

struct session {
    json_document doc;  // its text, kept to place errors found while the session runs
    std::vector<dialog_answer> dialogs;
    std::vector<fault_spec> faults;
    bool listing_window = true;
    // {"undo": N} after the answers: how many marks to undo once the command
    // has ended; it stands at dialogs[dialogs.size()] in the file.
    std::optional<std::size_t> undo;
};

// Reads the session in `file`; nullopt with `error` set when it is not valid.
std::optional<session> load_session(const std::string &file, std::string *error);

// The same for the text of a session file, read from `file`.
std::optional<session> parse_session(const std::string &file, std::string text, std::string *error);

// The error for an answer that did not fit the dialog that opened. `fired`
// are the faults that fired in the run: a dialog that one of them made fail
// took no answer, which is the likely cause, and the error says so.
std::string session_mismatch_error(const session &s, std::size_t index, bool selection_opened,
                                   const std::vector<standin::fired_fault> &fired = {});

// The error for an undo of more marks than the run left.
std::string session_undo_error(const session &s, std::size_t marks_left);
// The error for the first pick rule that cannot be applied to `part` (a face
// it does not have), placed in the session; nullopt when every one can.
std::optional<std::string> pick_rule_error(const session &s, const standin::part &part);

// The indices of the session's answers that no dialog took, after a run that
// took `taken` of them.
std::vector<std::size_t> unused_answers(const session &s, std::size_t taken);

// The note for an answer that no dialog took.
std::string unused_answer_note(const session &s, std::size_t index);

}  // namespace hostsim

#endif  // HOSTSIM_SESSION_FILE_H
