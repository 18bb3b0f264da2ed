// console_dialogs.h -- the user at a terminal: what the dialogs show and what the user answers.
#ifndef HOSTSIM_CONSOLE_DIALOGS_H
#define HOSTSIM_CONSOLE_DIALOGS_H

#include "standin_host.h"

#include <iosfwd>
#include <string>

namespace hostsim {

// Prints messages, listing-window text and refused picks as the user would see them.
class console_printer {
public:
    explicit console_printer(std::ostream &out) : out_(out) {}
    void message(const std::string &text);
    void listing(const std::string &text);
    void refused(tag_t tag, const std::string &reason);
    std::ostream &out() { return out_; }

private:
    std::ostream &out_;
    bool listing_line_start_ = true;
};

// A scripted session that prints each dialog and the answer it got.
class session_dialogs : public standin::scripted_dialogs {
public:
    explicit session_dialogs(std::ostream &out) : print_(out) {}
    standin::selection_answer select(const standin::selection_request &request) override;
    standin::entry_answer enter_values(const standin::entry_request &request) override;
    void message_shown(const std::string &text) override { print_.message(text); }
    void listing_written(const std::string &text) override { print_.listing(text); }
    void pick_refused(tag_t tag, const std::string &reason) override { print_.refused(tag, reason); }

private:
    console_printer print_;
};

// The dialogs typed at a terminal. Selection takes tags separated by spaces or
// commas, ranges such as 4-9, "all", or an empty line for nothing; the tolerance
// takes a number, an empty line to accept it, "back" or "cancel". End of input
// ends the command.
class terminal_dialogs : public standin::user_interface {
public:
    terminal_dialogs(std::istream &in, std::ostream &out) : in_(in), print_(out) {}
    standin::selection_answer select(const standin::selection_request &request) override;
    standin::entry_answer enter_values(const standin::entry_request &request) override;
    void message_shown(const std::string &text) override { print_.message(text); }
    void listing_written(const std::string &text) override { print_.listing(text); }
    void pick_refused(tag_t tag, const std::string &reason) override { print_.refused(tag, reason); }

private:
    std::istream &in_;
    console_printer print_;
};

// Reads a pick line; false with `error` set when a word is neither a tag, a range nor "all".
bool parse_picks(const std::string &line, const standin::selection_request &request,
                 std::vector<tag_t> *picks, std::string *error);

// The shortest text that reads back as `value`.
std::string number_text(double value);

}  // namespace hostsim

#endif  // HOSTSIM_CONSOLE_DIALOGS_H
