// console_dialogs.h -- the user at a terminal: what the dialogs show and what the user answers.
#ifndef HOSTSIM_CONSOLE_DIALOGS_H
#define HOSTSIM_CONSOLE_DIALOGS_H

#include "formats/json/pick_rule.h"
#include "standin_host.h"

#include <deque>
#include <iosfwd>
#include <optional>
#include <string>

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
class session_dialogs : public console_user {
public:
    explicit session_dialogs(std::ostream &out) : console_user(out) {}
    standin::scripted_dialogs &script() { return script_; }
    // A selection answer; with `rule`, its picks are what the rule finds when the dialog opens.
    void add_selection(standin::selection_answer answer, std::optional<pick_rule> rule = std::nullopt);
    standin::selection_answer select(const standin::selection_request &request) override;
    standin::entry_answer enter_values(const standin::entry_request &request) override;

private:
    standin::scripted_dialogs script_;
    std::deque<std::optional<pick_rule>> rules_;  // one for each selection answer not yet taken
};

// The dialogs typed at a terminal. Selection takes tags separated by spaces or
// commas, ranges such as 4-9, "all", "layer NAME", "window X0 Y0 X1 Y1",
// "face N" for the edges of face N's outer loop ("face N all": of every loop),
// "chain TAG" for TAG's connected curves at the tolerance the prompt shows
// (the one the tolerance dialog would show next), "chain TAG tolerance T" at
// another, or an empty line for nothing; the tolerance takes a number, an empty line to accept
// it, "back" or "cancel". An answer that cannot be taken (a word it cannot read,
// a tag the dialog cannot pick, a number out of range) is refused with the
// reason, and asked again. End of input ends the command. With `echo`, each
// answer read is printed after its prompt, as a terminal would have shown it:
// for answers piped in.
class terminal_dialogs : public console_user {
public:
    terminal_dialogs(std::istream &in, std::ostream &out, const standin::part &part, bool echo)
        : console_user(out), in_(in), echo_(echo)
    {
        set_part(&part);  // to say why a tag cannot be picked, and for picks by rule
    }
    standin::selection_answer select(const standin::selection_request &request) override;
    standin::entry_answer enter_values(const standin::entry_request &request) override;

private:
    bool read_answer(std::string *line);

    std::istream &in_;
    bool echo_;
};

// Checks that the dialog can take every pick; false with `error` saying why not.
bool check_picks(const std::vector<tag_t> &picks, const standin::selection_request &request,
                 const standin::part &part, std::string *error);

// Reads a typed number; false with `error` set when it is not one, or out of range.
bool parse_number(const std::string &word, double *value, std::string *error);

// Reads a pick line; false with `error` set when a word is neither a tag, a range
// nor a rule, or when a layer or a window finds no object. The rules ("all",
// "layer", "window") look at every object of `part`.
// `typed`, when given, receives the tags typed one by one (a chain pick's
// too); `chains`, the chain picks, placed among `picks`.
bool parse_picks(const std::string &line, const standin::selection_request &request, const standin::part &part,
                 std::vector<tag_t> *picks, std::string *error, std::vector<tag_t> *typed = nullptr,
                 std::vector<standin::chain_pick> *chains = nullptr);

// A dialog and the answer it got, as a session run prints them.
void print_selection(std::ostream &out, const standin::selection_request &request,
                     const standin::selection_answer &answer);
void print_entry(std::ostream &out, const standin::entry_request &request, const standin::entry_answer &answer);

// The shortest text that reads back as `value`.
std::string number_text(double value);

}  // namespace hostsim

#endif  // HOSTSIM_CONSOLE_DIALOGS_H
