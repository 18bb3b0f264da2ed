// dialog_bridge.h -- hands the page's answers to the command's thread.
//
// Purpose: the command runs on one thread and calls the host there; the HTTP
// server answers the page on threads of its own. The bridge is all they share:
// the command's thread publishes what the page shows (a JSON state, and the
// drawing when it changed) and waits for the answer to the dialog it opened;
// the HTTP threads read the latest state and hand answers over, and nothing
// else. The HTTP side checks an answer's form (is it for the dialog that is
// open, of the right kind, well formed) and refuses it with a 4xx otherwise;
// the host checks what was picked, as it does for any user.
//
//     command's thread                    HTTP threads
//     publish(state) ───────────────────► wait_for_state(since)  (long poll)
//     wait_for_answer(dialog) ◄────────── hand_answer(body)
//                                         hand_undo(body)        (after the run)
//       serve(question) ◄──────────────── ask(body)              (held until served)
//                             ◄────────── page_leaving()          (the page closes)
//
// While the selection dialog is open the page also asks questions only the
// command's thread may answer, since they read the host's part: the chain of
// an object, and what a set of picks makes (chain_questions.h). The HTTP
// thread that takes one holds it until the command's thread, waiting for the
// answer, has served it, and returns what it made; a question still waiting
// when the dialog closes is refused as an answer to it would be.
//
// The page counts as gone, and the open dialog is cancelled as the user's
// Cancel would, when it has been seen once and then has had no request open for
// `gone_after`, or when it said it was leaving and no new poll came within
// `leaving_grace` (a reload comes back in time). Each page names itself (a
// random word of its own) in its polls and when it leaves, so that the word of
// a page that left, arriving after its reload has begun to poll, is not taken
// for the new page's.
#ifndef HOSTSIM_DIALOG_BRIDGE_H
#define HOSTSIM_DIALOG_BRIDGE_H

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace hostsim {

class dialog_bridge {
public:
    using clock = std::chrono::steady_clock;

    // An HTTP answer: a status and its body.
    struct reply {
        int status = 200;
        std::string body;
        std::string content_type = "application/json";
        // The body instead, when it is the drawing: sent from the one copy the bridge keeps,
        // and `sent` called once it is written whole.
        std::shared_ptr<const std::string> shared_body = nullptr;
        std::function<void()> sent = nullptr;
    };

    // How the wait for an answer ended.
    enum class wait_end { answered, page_gone, interrupted, shut_down };

    std::chrono::milliseconds gone_after{3000};    // no request open for this long: the page is closed
    std::chrono::milliseconds leaving_grace{1500}; // after the page said it leaves: time for a reload to come back
    std::chrono::milliseconds poll_hold{5000};     // how long a poll is held open when nothing changes

    // ---- The command's thread -------------------------------------------------------

    // Publishes the page's state (an object; "version" is set here) and, when
    // `scene` is given, a new drawing.
    void publish(nlohmann::json state, std::optional<std::string> scene = std::nullopt);
    // Opens dialog `id` of `kind` ("selection", "entry" or "message") for answers;
    // or, of undo_kind, offers the page an undo once the command has ended.
    void open_dialog(long id, const std::string &kind);
    static constexpr const char *undo_kind = "undo";
    // What the command's thread makes of a question the page asked (its form checked).
    using server_of_questions = std::function<reply(const nlohmann::json &question)>;

    // Waits for the answer to the open dialog, serving each question the page
    // asks meanwhile with `serve` (none: the questions are refused). `interrupted`
    // is asked every tenth of a second; when it says yes, or the page is gone,
    // the wait ends without an answer.
    wait_end wait_for_answer(nlohmann::json *answer, const std::function<bool()> &interrupted,
                             const server_of_questions &serve = {});
    // Waits until every page that polled within `gone_after` has received the
    // last state published (each tab sees the run's end), and the last drawing
    // has been fetched, until the page is gone, or
    // `limit` passes; at once when no page was ever opened.
    void wait_until_delivered(std::chrono::milliseconds limit);
    // Ends every poll held open, refuses what comes after; for the server's stop.
    void shut_down();
    // Whether the page is gone now (also for a dialog that has only just opened).
    bool page_gone();

    // ---- The HTTP threads -----------------------------------------------------------

    // The state, once it is newer than `since` or after poll_hold; `page` names the page that asks.
    reply wait_for_state(long since, const std::string &page = std::string());
    reply scene();
    // An answer posted by the page: 200 when handed over, 4xx with a plain reason when not.
    reply hand_answer(const std::string &body);
    // The page's Undo, once the command has ended: {"undo": id} of the undo
    // offered; 200 when handed over, 409 when none is offered or that one is
    // done already, 400 when the form is wrong.
    reply hand_undo(const std::string &body);
    // A question about the open selection dialog ({"dialog": id, "chain": TAG,
    // "tolerance": T} or {"dialog": id, "preview": [TAG ...], "tolerance": T}),
    // or the open tolerance dialog ({"dialog": id, "warnings": VALUE}):
    // 200 with what the command's thread made of it, 4xx with a plain reason when
    // its form is wrong or the dialog closes first.
    reply ask(const std::string &body);
    // Page `page` is being closed or reloaded; ignored when another page has polled since.
    void page_leaving(const std::string &page = std::string());

private:
    bool page_gone_locked(clock::time_point now) const;
    // Hands `asked` (its form checked) to the command's thread, when dialog
    // asked["dialog"] of `kind` is open, and waits for what it makes of it.
    reply served_question(nlohmann::json asked, const std::string &kind);
    // The open dialog closes: what still waits to be asked is refused.
    void close_dialog_locked();

    std::mutex mutex_;
    std::condition_variable changed_;  // a new state, or shut down: wakes the polls
    std::condition_variable answered_; // an answer: wakes the command's thread
    std::condition_variable delivered_;
    long version_ = 0;
    struct page_seen {
        long delivered = 0;           // the newest version this page has received
        clock::time_point last{};     // when its last poll began or ended
        int open = 0;                 // its polls held open now
    };
    std::map<std::string, page_seen> pages_;  // the pages that polled within gone_after
    std::string state_text_ = "{\"version\":0}";
    std::shared_ptr<const std::string> scene_text_ = std::make_shared<const std::string>();
    long scene_version_ = 0;  // the state's version when scene_text_ was published
    long scene_fetched_ = 0;  // the scene_version_ of the drawing last fetched
    long open_dialog_ = 0;  // 0: none open
    std::string open_kind_;
    std::optional<nlohmann::json> answer_;
    struct question {
        nlohmann::json body;
        long dialog = 0;              // the dialog it asks about
        std::optional<reply> served;  // set by the command's thread
    };
    std::deque<std::shared_ptr<question>> questions_;  // waiting for the command's thread, in the order asked
    std::condition_variable served_;  // a question served, or its dialog closed: wakes the HTTP threads asking
    int polls_open_ = 0;
    bool seen_ = false;                   // a page has asked for the state
    clock::time_point last_seen_{};       // a request began or a poll ended
    clock::time_point last_poll_start_{};
    std::optional<clock::time_point> leaving_since_;
    std::string last_page_;               // the page that polled last
    bool shut_down_ = false;
};

}  // namespace hostsim

#endif  // HOSTSIM_DIALOG_BRIDGE_H
