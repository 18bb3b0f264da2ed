// console_dialogs.h -- the user at a terminal: what the dialogs show and what the user answers.
#ifndef HOSTSIM_CONSOLE_DIALOGS_H
#define HOSTSIM_CONSOLE_DIALOGS_H

#include "dialogs/typed_input.h"
#include "formats/dxf/dxf_part.h"
#include "formats/json/pick_rule.h"
#include "standin_host.h"

#include <deque>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace hostsim {

// What the user is shown at a terminal: messages, listing-window text and
// refused picks. The dialogs themselves are the subclasses'.
class console_user : public standin::user_interface {
public:
    explicit console_user(std::ostream &out) : out_(out) {}
    void message_shown(const std::string &text) override;
    void listing_written(const std::string &text) override;
    void pick_refused(tag_t tag, const std::string &reason) override;
    // The part that picks by rule are made in (see pick_rule.h).
    void set_part(const standin::part *part) { part_ = part; }

protected:
    std::ostream &out_;
    const standin::part *part_ = nullptr;

private:
    bool listing_line_start_ = true;
};

// A scripted session that prints each dialog and the answer it got.
// The tolerance's warnings (standin/tolerance_advice.h) go to `warnings`.
class session_dialogs : public console_user {
public:
    explicit session_dialogs(std::ostream &out, std::ostream &warnings) : console_user(out), warnings_(warnings) {}
    standin::scripted_dialogs &script() { return script_; }
    // A selection answer; with `rule`, its picks are what the rule finds when the dialog opens.
    void add_selection(standin::selection_answer answer, std::optional<pick_rule> rule = std::nullopt);
    standin::selection_answer select(const standin::selection_request &request) override;
    standin::entry_answer enter_values(const standin::entry_request &request) override;

private:
    std::ostream &warnings_;
    standin::scripted_dialogs script_;
    std::deque<std::optional<pick_rule>> rules_;  // one for each selection answer not yet taken
};

// The dialogs typed at a terminal. The selection lists what it offers
// (object_listing.h) and takes a line of picks, each in one of the forms of
// pick_forms() (tags, ranges, all, layer NAME, window X0 Y0 X1 Y1, face N
// [all], chain TAG
// [tolerance T] at the tolerance the prompt shows unless given one, handle H
// in a drawing), an empty line for nothing, or back or cancel, which answer
// as the dialog's buttons do; it then says what each pick took. The tolerance
// takes a number, an empty line to accept it, back or cancel (each ends the
// command, as the host's dialog does). After each pass it says what the pass
// made, and when the value is ambiguous for the picks or not a tolerance at
// all, says so and what the command will do, as it takes it; once the command
// has ended, it offers undo. An answer that cannot be taken (a word it cannot read, a tag the
// dialog cannot pick, a number out of range) is refused with the reason, and
// asked again. End of input ends the command; Ctrl-C cancels the open dialog
// (input.interrupt()). With `echo`, each answer read is printed after its
// prompt, as a terminal would have shown it: for answers piped in.
class terminal_dialogs : public console_user {
public:
    terminal_dialogs(typed_input &in, std::ostream &out, const standin::part &part, bool echo)
        : console_user(out), in_(in), echo_(echo), objects_at_start_(part.objects().size())
    {
        set_part(&part);  // to say why a tag cannot be picked, and for picks by rule
    }
    // A drawing's handles, for the listing and for picks by handle.
    void set_handles(const entity_handles *handles) { handles_ = handles; }
    standin::selection_answer select(const standin::selection_request &request) override;
    standin::entry_answer enter_values(const standin::entry_request &request) override;
    void message_shown(const std::string &text) override;
    // The command has returned: what its last pass made, if not said yet.
    void command_ended() { say_what_the_pass_made(); }
    // Once the command has ended: offers `undo`, the last undo mark first,
    // while marks are left, until an empty line or the end of input.
    void offer_undo(standin::host &host);

private:
    // false at the end of input, or on Ctrl-C (said, and `interrupted` set).
    bool read_answer(std::string *line, const char *dialog, bool *interrupted);
    // What the value taken makes of the picks, under its prompt.
    void print_warnings(const standin::entry_request &request, double tolerance);
    void say_what_the_pass_made();
    // What ending now leaves: the picks of this pass, and the curves joined before.
    std::string what_ending_leaves(std::size_t picks) const;
    std::size_t joined_so_far() const;

    typed_input &in_;
    bool echo_;
    const entity_handles *handles_ = nullptr;
    std::size_t objects_at_start_;    // before the command ran: each join adds one
    std::size_t picked_ = 0;          // what the last selection took
    bool pass_pending_ = false;       // a tolerance was given: the join's outcome not yet said
    std::size_t objects_before_join_ = 0;
};

// A form a pick line may hold, as the prompt and the hint after a bad pick
// list them. A new form is a row of the table behind pick_forms() (console_dialogs.cpp) and a reader for it.
struct pick_form {
    const char *word;   // the word it starts with; empty for tags and ranges
    const char *shown;  // as listed, e.g. "layer NAME"
};
// The forms offered for `part` (handle H only for a drawing with handles).
std::vector<pick_form> pick_forms(const standin::part &part, const entity_handles *handles);
// "tags such as 3 1 2, ranges such as 4-9, all, ..., handle H": every form offered.
std::string pick_forms_text(const standin::part &part, const entity_handles *handles);

// Checks that the dialog can take every pick; false with `error` saying why not.
bool check_picks(const std::vector<tag_t> &picks, const standin::selection_request &request,
                 const standin::part &part, std::string *error);

// Reads a typed number; false with `error` set when it is not one, or out of range.
bool parse_number(const std::string &word, double *value, std::string *error);

// One pick of a line, as typed ("chain 7", "layer FLAT", "4-9", "3 1 2"), and
// the objects it names, in order, before the dialog's mask and what was picked already.
struct typed_pick {
    std::string what;
    std::vector<tag_t> names;
};

// Reads a pick line; false with `error` set when a word is neither a tag, a range
// nor a form of pick_forms(), or when a layer, a window or a handle finds no object.
// The rules ("all", "layer", "window") look at every object of `part`.
// `typed`, when given, receives the tags typed one by one; `chains`, the
// chain picks, placed among `picks`; `said`, each pick as typed.
bool parse_picks(const std::string &line, const standin::selection_request &request, const standin::part &part,
                 std::vector<tag_t> *picks, std::string *error, std::vector<tag_t> *typed = nullptr,
                 std::vector<standin::chain_pick> *chains = nullptr, const entity_handles *handles = nullptr,
                 std::vector<typed_pick> *said = nullptr);

// What Ctrl-C did, as the terminal and the page say it: "Ctrl-C cancelled the
// tolerance dialog: the 8 objects picked in this pass are not joined."
std::string ctrl_c_text(const std::string &dialog, std::size_t picks_dropped);

// A dialog and the answer it got, as a session run prints them.
void print_selection(std::ostream &out, const standin::selection_request &request,
                     const standin::selection_answer &answer);
void print_entry(std::ostream &out, const standin::entry_request &request, const standin::entry_answer &answer);

// The shortest text that reads back as `value`.
std::string number_text(double value);

}  // namespace hostsim

#endif  // HOSTSIM_CONSOLE_DIALOGS_H
