// web_dialogs.h -- the dialogs answered on the page that hostsim --serve shows.
//
// Purpose: the user interface of a --serve run. Each dialog the command opens
// is published to the page through the bridge, with the drawing of the part as
// it stands, and the command's thread waits there until the page answers;
// closing the page, or an interrupt (Ctrl-C), answers the open dialog as the
// user's Cancel would, and every dialog after it the same way. What the page
// answers is also printed, as a session prints its answers.
#ifndef HOSTSIM_WEB_DIALOGS_H
#define HOSTSIM_WEB_DIALOGS_H

#include "dialogs/console_dialogs.h"
#include "dialogs/web/dialog_bridge.h"
#include "formats/drawing.h"

#include <functional>
#include <string>
#include <vector>

namespace hostsim {

class web_dialogs : public console_user {
public:
    // `host` is read only on the command's thread, in the calls below.
    web_dialogs(const standin::host &host, dialog_bridge &bridge, std::string part_name, std::ostream &out,
                std::function<bool()> interrupted);

    standin::selection_answer select(const standin::selection_request &request) override;
    standin::entry_answer enter_values(const standin::entry_request &request) override;
    void message_shown(const std::string &text) override;
    void listing_written(const std::string &text) override;
    void pick_refused(tag_t tag, const std::string &reason) override;

    // Publishes the state before the first dialog opens.
    void started();
    // The command has returned, and the outputs wait: while undo marks are
    // left the page offers to undo the last (its button, Ctrl+Z), and each
    // undo is made here, on the command's thread. Returns when no mark is
    // left, or when the page is closed or Ctrl-C pressed. `outputs` says
    // what is written then. `host` is the host above.
    void offer_undo(standin::host &host, const std::string &outputs);
    // The command has returned and the outputs are written (or `outputs` says
    // why not): the page says how the run ended.
    void finished(const std::string &outputs);
    // How the run ended, in a sentence, e.g. "You cancelled the tolerance dialog."
    std::string ending() const;

private:
    // Publishes the state with `dialog` open (null: none), redrawing when the part changed.
    void publish(const nlohmann::json &dialog);
    // Waits for the answer to dialog `id`, serving the page's questions with
    // `serve` meanwhile; false when the dialog is cancelled instead. `prepare`
    // runs once the page can see the dialog, before the first question is served.
    bool wait(long id, const std::string &kind, const nlohmann::json &dialog, nlohmann::json *answer,
              const dialog_bridge::server_of_questions &serve = {}, const std::function<void()> &prepare = {});

    const standin::host &host_;
    dialog_bridge &bridge_;
    std::string part_name_;
    std::function<bool()> interrupted_;
    long last_dialog_ = 0;
    std::size_t drawn_attempts_ = 0;
    std::size_t drawn_objects_ = 0;
    bool drawn_ = false;
    picture_frame frame_;               // of the drawing the page shows
    std::string plane_;                 // ... and what it says of its plane
    std::string listing_;
    std::vector<std::string> messages_;
    nlohmann::json refused_ = nlohmann::json::array();
    nlohmann::json ended_;              // null while the command runs
    nlohmann::json undone_ = nlohmann::json::array();  // what each undo after the run took back
    std::string last_kind_;             // of the last dialog, for ending()
    std::string cancelled_kind_;        // of the dialog that a closed page or Ctrl-C cancelled
    std::size_t cancelled_picks_ = 0;   // the picks of the pass that it cancelled
    std::string last_response_;         // "ok", "back", "cancel", "" for none yet
    dialog_bridge::wait_end last_end_ = dialog_bridge::wait_end::answered;
    bool last_picked_nothing_ = false;
};

}  // namespace hostsim

#endif  // HOSTSIM_WEB_DIALOGS_H
