// dialogs.h -- the user as the stand-in host's dialogs see them.
//
// Purpose: what a dialog asks and what the user answers. A user_interface
// answers the selection and entry dialogs and is shown the messages and the
// listing; scripted_dialogs answers from a queue, for tests and sessions.
#ifndef STANDIN_DIALOGS_H
#define STANDIN_DIALOGS_H

#include "codes.h"
#include "connected_curves.h"
#include "part.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace standin {

// ---- The user, as the dialogs see them ------------------------------------------------

struct selection_request {
    std::string prompt;  // first text of the dialog
    std::string title;   // second text
    // What the installed mask admits, in part order; made only when asked for,
    // since a scripted answer does not need it.
    std::function<std::vector<const part_object *>()> selectable;
    // Whether the mask admits `object`: what a click on it would pick.
    std::function<bool(const part_object &)> admits;
    // The "connected curves" intent (connected_curves.h), over the objects the
    // mask admits: the chain of a tag at a tolerance, and what a set of picks
    // makes at one. chain_tolerance is the one a chain pick takes unless given
    // another: what the tolerance dialog would show next. Both functions are
    // for the command's thread, while select() runs: they read the host's
    // index of ends, which the first call builds.
    double chain_tolerance = 0.0;
    std::function<connected_chain(tag_t, double)> chain_of;
    std::function<chain_preview(const std::vector<tag_t> &, double)> preview;
};

// A pick of a whole chain: the chain of `tag`, its members put in chain order
// where the pick stands among the tag picks. Members picked already are not
// picked again; a chain pick of an object the mask refuses is refused as a
// click on it is.
struct chain_pick {
    std::size_t position = 0;         // before picks[position]; picks.size() or more: after them all
    tag_t tag = NULL_TAG;
    std::optional<double> tolerance;  // none: the chain tolerance
};

struct selection_answer {
    std::vector<tag_t> picks;       // in the order picked
    std::vector<chain_pick> chains; // picks of whole chains, by position among `picks`
    int response = response_ok;
    bool array_when_empty = false;  // hand out an empty array rather than NULL
};

struct entry_request {
    std::string text;
    std::vector<std::string> items;
    std::vector<double> values;  // as shown when the dialog opens
    // What a tolerance would make of this pass's picks (tolerance_advice.h):
    // one sentence a warning, none when it is clear. For the command's
    // thread, while enter_values() runs.
    std::function<std::vector<std::string>(double)> warnings;
};

struct entry_answer {
    int response = response_ok;
    std::optional<double> value;  // for the first item; nullopt keeps what was shown
};

// What the dialogs ask of the user, and what the user is shown.
class STANDIN_API user_interface {
public:
    virtual ~user_interface();
    // Not called when the dialog's set-up callback fails: the dialog then closes as cancelled.
    virtual selection_answer select(const selection_request &request) = 0;
    virtual entry_answer enter_values(const entry_request &request) = 0;
    virtual void message_shown(const std::string &text);
    virtual void listing_written(const std::string &text);
    // A pick that the dialog did not take, with why.
    virtual void pick_refused(tag_t tag, const std::string &reason);
};

// Answers from a queue, in order. An empty queue picks nothing and cancels the
// entry dialog. An answer of the wrong kind for the dialog that opens is
// recorded as a mismatch and answered as if the queue were empty.
class STANDIN_API scripted_dialogs : public user_interface {
public:
    void add_selection(selection_answer answer);
    void add_selection(std::vector<tag_t> picks);
    void add_entry(entry_answer answer);
    void add_entry(double value);

    selection_answer select(const selection_request &request) override;
    entry_answer enter_values(const entry_request &request) override;

    std::size_t remaining() const { return answers_.size(); }
    // How many answers the dialogs have taken, in order from the first.
    std::size_t taken() const { return taken_; }
    // The first mismatch, e.g. "answer 2 is a selection, but the tolerance dialog opened".
    const std::optional<std::string> &mismatch() const { return mismatch_; }
    // The index (from 0) of the answer that did not fit its dialog.
    std::optional<std::size_t> mismatch_index() const
    {
        return mismatch_ ? std::optional<std::size_t>(taken_ - 1) : std::nullopt;
    }

private:
    struct answer {
        bool is_selection;
        selection_answer selection;
        entry_answer entry;
    };
    // The next answer if it is of the kind wanted; else nullopt, and the mismatch noted.
    std::optional<answer> next(bool want_selection);

    std::deque<answer> answers_;
    std::size_t taken_ = 0;
    std::optional<std::string> mismatch_;
};

}  // namespace standin

#endif  // STANDIN_DIALOGS_H
