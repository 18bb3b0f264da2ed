// The bridge between the command's thread and the HTTP threads of --serve.
#include "dialogs/web/dialog_bridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

using hostsim::dialog_bridge;
using namespace std::chrono_literals;

// Each row opens dialog 1 on a bridge of its own, since an accepted answer closes the dialog and
// the next row would then get 409 whatever its body. A 400 is for a body that cannot be read as an
// answer to this kind of dialog, a 409 for a readable one that names a dialog other than the open
// one.
TEST(dialog_bridge, refuses_an_answer_that_does_not_fit_the_open_dialog)
{
    struct answer_case {
        const char *what;
        // The kind decides which fields an "ok" must carry: picks for a selection, a value for an
        // entry, neither for a message.
        const char *kind;  // of the dialog open
        const char *body;
        int status;
    };
    // Limits are tested at their edge: 4294967296 is 2^32, one more than a 32-bit tag can hold,
    // and 0 is refused both as a pick and as a chain's tag. A chain pick needs a position and a
    // tag, but may leave its tolerance out, as the first chain in "chain picks" does.
    const answer_case cases[] = {
        {"picks for the selection", "selection", R"({"dialog":1,"response":"ok","picks":[3,1,2]})", 200},
        {"nothing picked", "selection", R"({"dialog":1,"response":"ok","picks":[]})", 200},
        {"cancel", "selection", R"({"dialog":1,"response":"cancel","picks":[]})", 200},
        {"a tolerance", "entry", R"({"dialog":1,"response":"ok","value":0.01})", 200},
        {"back needs no value", "entry", R"({"dialog":1,"response":"back"})", 200},
        {"a message's OK", "message", R"({"dialog":1,"response":"ok"})", 200},
        {"not JSON", "selection", R"({"dialog":1,)", 400},
        {"not an object", "selection", R"([1,2])", 400},
        {"no dialog", "selection", R"({"response":"ok","picks":[]})", 400},
        {"an unknown response", "selection", R"({"dialog":1,"response":"maybe","picks":[]})", 400},
        {"a response that is a code", "selection", R"({"dialog":1,"response":3,"picks":[]})", 400},
        {"no picks", "selection", R"({"dialog":1,"response":"ok"})", 400},
        {"a pick that is text", "selection", R"({"dialog":1,"response":"ok","picks":["7"]})", 400},
        {"tag 0", "selection", R"({"dialog":1,"response":"ok","picks":[0]})", 400},
        {"a tag past 32 bits", "selection", R"({"dialog":1,"response":"ok","picks":[4294967296]})", 400},
        {"a fraction", "selection", R"({"dialog":1,"response":"ok","picks":[1.5]})", 400},
        {"a tolerance that is text", "entry", R"({"dialog":1,"response":"ok","value":"abc"})", 400},
        {"no tolerance", "entry", R"({"dialog":1,"response":"ok"})", 400},
        {"another dialog", "selection", R"({"dialog":2,"response":"ok","picks":[]})", 409},
        {"chain picks", "selection",
         R"({"dialog":1,"response":"ok","picks":[4],"chains":[{"position":0,"tag":2},{"position":1,"tag":9,"tolerance":0.5}]})", 200},
        {"chains that are no list", "selection", R"({"dialog":1,"response":"ok","picks":[],"chains":{"tag":2}})", 400},
        {"a chain pick of tag 0", "selection", R"({"dialog":1,"response":"ok","picks":[],"chains":[{"position":0,"tag":0}]})", 400},
        {"a chain pick with no place", "selection", R"({"dialog":1,"response":"ok","picks":[],"chains":[{"tag":2}]})", 400},
        {"a chain pick at a negative tolerance", "selection",
         R"({"dialog":1,"response":"ok","picks":[],"chains":[{"position":0,"tag":2,"tolerance":-1}]})", 400},
    };
    for (const answer_case &c : cases) {
        SCOPED_TRACE(c.what);
        dialog_bridge bridge;
        bridge.open_dialog(1, c.kind);
        dialog_bridge::reply reply = bridge.hand_answer(c.body);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        // rfind with a start of 0 can match only at the very beginning, so this checks for a
        // prefix: a refusal's text has to open with the program's name.
        if (c.status != 200) {
            EXPECT_EQ(reply.body.rfind("hostsim: ", 0), 0u) << reply.body;
        }
    }
}

// The test's thread plays the command and the async one plays an HTTP thread. The short sleep
// makes it likely that the wait has begun before the answer comes.
TEST(dialog_bridge, hands_one_answer_to_the_waiting_thread_and_no_second)
{
    dialog_bridge bridge;
    bridge.open_dialog(4, "selection");
    std::future<dialog_bridge::reply> page = std::async(std::launch::async, [&bridge] {
        std::this_thread::sleep_for(20ms);
        return bridge.hand_answer(R"({"dialog":4,"response":"ok","picks":[9]})");
    });
    nlohmann::json answer;
    // The second argument is the interrupt check; with nullptr only an answer or a lost page is
    // left to end this wait.
    EXPECT_EQ(bridge.wait_for_answer(&answer, nullptr), dialog_bridge::wait_end::answered);
    EXPECT_EQ(page.get().status, 200);
    EXPECT_EQ(answer["picks"], nlohmann::json::array({9}));
    // The same body that was just accepted is sent again, so nothing but the closed dialog can
    // account for the 409.
    EXPECT_EQ(bridge.hand_answer(R"({"dialog":4,"response":"ok","picks":[9]})").status, 409) << "the dialog has closed";
}

// An undo offer is opened like a dialog and numbered like one, but only hand_undo may take it. The
// steps share one bridge and their order matters: no offer, a dialog open, offer 2 open, offer 2
// taken.
TEST(dialog_bridge, an_undo_is_taken_only_while_one_is_offered_and_only_once)
{
    dialog_bridge bridge;
    EXPECT_EQ(bridge.hand_undo(R"({"undo":1})").status, 409) << "none offered while the command runs";
    bridge.open_dialog(1, "selection");
    EXPECT_EQ(bridge.hand_undo(R"({"undo":1})").status, 409) << "a dialog is not an undo";
    bridge.open_dialog(2, dialog_bridge::undo_kind);
    EXPECT_EQ(bridge.hand_answer(R"({"dialog":2,"response":"ok"})").status, 409) << "an undo is not a dialog's answer";
    // These bodies are a number sent as text, a list, an object without "undo", and broken JSON.
    // None of them may use up the offer, because offer 2 is still taken further down.
    for (const char *body : {R"({"undo":"2"})", R"([2])", R"({"dialog":2})", "{"})
        EXPECT_EQ(bridge.hand_undo(body).status, 400) << body;
    // The number is well formed but is not the offer's, 2, so this is a 409 and not a 400. It
    // keeps a page that is behind from undoing something other than what it showed.
    EXPECT_EQ(bridge.hand_undo(R"({"undo":1})").status, 409) << "an undo offered before";
    std::future<dialog_bridge::reply> page =
        std::async(std::launch::async, [&bridge] { return bridge.hand_undo(R"({"undo":2})"); });
    nlohmann::json answer;
    EXPECT_EQ(bridge.wait_for_answer(&answer, nullptr), dialog_bridge::wait_end::answered);
    EXPECT_EQ(page.get().status, 200);
    // page.get() has already returned, so the first undo is certain to have been taken and this
    // one is a true repeat.
    dialog_bridge::reply again = bridge.hand_undo(R"({"undo":2})");
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.body, "hostsim: no undo is offered now\n");
}

// ask() hands a question to the thread inside wait_for_answer and returns the reply made there.
// The asking thread has to be a different one: if the command's thread called ask() itself, it
// could not also be serving the question.
TEST(dialog_bridge, the_command_thread_serves_the_pages_questions_while_it_waits_and_refuses_them_after)
{
    dialog_bridge bridge;
    bridge.open_dialog(3, "selection");
    std::thread::id served_on;
    // Passed as the third argument of wait_for_answer, which calls it with the parsed question. It
    // puts the asked tag into its reply, so {"members":[7]} shows that chain 7 made the whole
    // round trip. served_on needs no lock as long as the call stays on this thread, which is what
    // the test goes on to check.
    auto serve = [&](const nlohmann::json &question) {
        served_on = std::this_thread::get_id();
        return dialog_bridge::reply{200, nlohmann::json{{"members", {question["chain"]}}}.dump()};
    };
    std::future<dialog_bridge::reply> asked = std::async(std::launch::async, [&bridge] {
        dialog_bridge::reply reply = bridge.ask(R"({"dialog":3,"chain":7,"tolerance":0.01})");
        // Sent only after the question's reply is back; it is this answer that ends the wait on
        // the command's thread.
        bridge.hand_answer(R"({"dialog":3,"response":"ok","picks":[7]})");
        return reply;
    });
    nlohmann::json answer;
    EXPECT_EQ(bridge.wait_for_answer(&answer, nullptr, serve), dialog_bridge::wait_end::answered);
    dialog_bridge::reply reply = asked.get();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"members":[7]})");
    EXPECT_EQ(served_on, std::this_thread::get_id()) << "on the command's thread, not the asking one";
    EXPECT_EQ(bridge.ask(R"({"dialog":3,"chain":7,"tolerance":0.01})").status, 409) << "the dialog has closed";

    // A question still waiting when the dialog closes is refused, not left hanging.
    bridge.open_dialog(4, "selection");
    std::future<dialog_bridge::reply> waiting =
        std::async(std::launch::async, [&bridge] { return bridge.ask(R"({"dialog":4,"preview":[1,2],"tolerance":0})"); });
    // Gives the question time to be waiting before the answer closes the dialog. Were it to arrive
    // later, it would still get 409, but for a dialog already closed.
    std::this_thread::sleep_for(20ms);
    bridge.hand_answer(R"({"dialog":4,"response":"cancel","picks":[]})");
    // The answer was handed in before this wait began and must have been kept for it. No serve
    // function is passed, so the closing of the dialog is what has to release the question.
    EXPECT_EQ(bridge.wait_for_answer(&answer, nullptr), dialog_bridge::wait_end::answered);
    EXPECT_EQ(waiting.get().status, 409);

    // The tolerance dialog's one question, a value's warnings, of any number typed.
    bridge.open_dialog(7, "entry");
    std::future<dialog_bridge::reply> warned =
        std::async(std::launch::async, [&bridge] {
            // -1 has to get through here, although a chain question with a negative tolerance is
            // refused below: the warnings are there to tell the user about such values.
            dialog_bridge::reply reply = bridge.ask(R"({"dialog":7,"warnings":-1})");
            bridge.hand_answer(R"({"dialog":7,"response":"ok","value":-1})");
            return reply;
        });
    auto warn = [](const nlohmann::json &question) {
        return dialog_bridge::reply{200, nlohmann::json{{"value", question["warnings"]}}.dump()};
    };
    EXPECT_EQ(bridge.wait_for_answer(&answer, nullptr, warn), dialog_bridge::wait_end::answered);
    dialog_bridge::reply warned_reply = warned.get();
    EXPECT_EQ(warned_reply.status, 200);
    EXPECT_EQ(warned_reply.body, R"({"value":-1})");

    struct question_case {
        const char *what, *kind, *body;
        int status;
    };
    // Dialog 5 is open in each row. A malformed question gets 400; a well-formed one gets 409 when
    // it names dialog 6 or when the open dialog's kind does not take it, such as a chain asked of
    // an entry or warnings asked of a selection.
    const question_case refused[] = {
        {"not an object", "selection", R"([7])", 400},
        {"no dialog", "selection", R"({"chain":7,"tolerance":1})", 400},
        {"neither question", "selection", R"({"dialog":5,"tolerance":1})", 400},
        {"both questions", "selection", R"({"dialog":5,"chain":7,"preview":[7],"tolerance":1})", 400},
        {"a chain of text", "selection", R"({"dialog":5,"chain":"7","tolerance":1})", 400},
        {"a preview that is no list", "selection", R"({"dialog":5,"preview":7,"tolerance":1})", 400},
        {"no tolerance", "selection", R"({"dialog":5,"chain":7})", 400},
        {"a negative tolerance", "selection", R"({"dialog":5,"chain":7,"tolerance":-0.5})", 400},
        {"of the tolerance dialog", "entry", R"({"dialog":5,"chain":7,"tolerance":1})", 409},
        {"of another dialog", "selection", R"({"dialog":6,"chain":7,"tolerance":1})", 409},
        {"warnings of text", "entry", R"({"dialog":5,"warnings":"15"})", 400},
        {"warnings and a chain", "entry", R"({"dialog":5,"warnings":15,"chain":7})", 400},
        {"warnings of the selection dialog", "selection", R"({"dialog":5,"warnings":15})", 409},
    };
    for (const question_case &c : refused) {
        SCOPED_TRACE(c.what);
        dialog_bridge fresh;
        fresh.open_dialog(5, c.kind);
        // Asked on the test's own thread with no command thread waiting, so a refusal has to come
        // straight from ask() without being passed on to be served.
        dialog_bridge::reply r = fresh.ask(c.body);
        EXPECT_EQ(r.status, c.status) << r.body;
        EXPECT_EQ(r.body.rfind("hostsim: ", 0), 0u) << r.body;
    }
}

// Each publish raises the version by one, and a poll names the version its page already has. A
// poll at 0 finds version 1 waiting, while a poll at 1 is held until version 2 is there.
TEST(dialog_bridge, a_poll_returns_when_the_state_changes)
{
    dialog_bridge bridge;
    bridge.publish({{"dialog", nullptr}});
    EXPECT_EQ(nlohmann::json::parse(bridge.wait_for_state(0).body)["version"], 1) << "newer than the page's: at once";
    std::future<dialog_bridge::reply> poll = std::async(std::launch::async, [&bridge] { return bridge.wait_for_state(1); });
    // Lets the poll be held before the change comes. If publish won the race, version 2 would
    // already be newer than 1 and the checks below would still pass.
    std::this_thread::sleep_for(20ms);
    bridge.publish({{"dialog", "opened"}});
    nlohmann::json state = nlohmann::json::parse(poll.get().body);
    EXPECT_EQ(state["version"], 2);
    EXPECT_EQ(state["dialog"], "opened");
}

// The time limits are shortened block by block, so that each reaches the ending it is about
// quickly. They are set before any other thread uses the bridge.
TEST(dialog_bridge, cancels_when_the_page_is_gone_or_on_an_interrupt)
{
    {
        SCOPED_TRACE("no request for a while");
        dialog_bridge bridge;
        bridge.gone_after = 50ms;
        // Nothing has been published, so the poll below has no news to return with; a short hold
        // keeps it from delaying the test.
        bridge.poll_hold = 1ms;
        bridge.wait_for_state(0);  // the page was seen once
        bridge.open_dialog(1, "entry");
        nlohmann::json answer;
        EXPECT_EQ(bridge.wait_for_answer(&answer, nullptr), dialog_bridge::wait_end::page_gone);
    }
    {
        SCOPED_TRACE("the page said it leaves and did not come back");
        dialog_bridge bridge;
        bridge.leaving_grace = 30ms;
        bridge.poll_hold = 1ms;
        bridge.wait_for_state(0);
        bridge.page_leaving();
        // The page left before this dialog opened, so the departure has to be remembered, not just
        // noticed during a wait.
        bridge.open_dialog(1, "selection");
        nlohmann::json answer;
        EXPECT_EQ(bridge.wait_for_answer(&answer, nullptr), dialog_bridge::wait_end::page_gone);
    }
    {
        SCOPED_TRACE("the page left while its last poll is still held open");
        dialog_bridge bridge;
        bridge.leaving_grace = 30ms;
        // Much longer than the 30 ms grace, so the held poll is still open when the page is given
        // up.
        bridge.poll_hold = 2000ms;
        // Makes version 1, so that the poll at 0 returns at once and the one at 1 is held.
        bridge.publish({});
        bridge.wait_for_state(0);
        std::future<dialog_bridge::reply> stale = std::async(std::launch::async, [&bridge] { return bridge.wait_for_state(1); });
        std::this_thread::sleep_for(20ms);
        bridge.page_leaving();
        bridge.open_dialog(1, "selection");
        nlohmann::json answer;
        EXPECT_EQ(bridge.wait_for_answer(&answer, nullptr), dialog_bridge::wait_end::page_gone);
        EXPECT_EQ(stale.wait_for(0ms), std::future_status::timeout) << "not held up by the poll of a page that left";
        // Releases the held poll. The future comes from std::async and its destructor waits for
        // the task, so without this the block would sit out the rest of the hold.
        bridge.shut_down();
    }
    {
        SCOPED_TRACE("a reloaded page polls before the page it replaced says it leaves");
        dialog_bridge bridge;
        bridge.leaving_grace = 1ms;
        // Far beyond the sleeps in this block, so silence cannot be why the page counts as gone;
        // only the leaving can.
        bridge.gone_after = 10000ms;
        bridge.poll_hold = 1ms;
        bridge.wait_for_state(0, "old");
        bridge.wait_for_state(0, "new");
        // The order of a reload: the new page has polled before the old one's goodbye arrives. The
        // id ties the goodbye to its own page, so it must not start the grace for the new one.
        bridge.page_leaving("old");
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(bridge.page_gone()) << "the new page is there";
        bridge.page_leaving("new");
        std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(bridge.page_gone());
    }
    {
        SCOPED_TRACE("a page that was never opened is waited for");
        dialog_bridge bridge;
        bridge.gone_after = 1ms;
        EXPECT_FALSE(bridge.page_gone());
    }
    {
        SCOPED_TRACE("an interrupt");
        dialog_bridge bridge;
        bridge.open_dialog(1, "selection");
        std::atomic<int> asked{0};
        nlohmann::json answer;
        // The check says no twice and yes on the third call, so the wait has to keep asking it
        // while no answer comes.
        EXPECT_EQ(bridge.wait_for_answer(&answer, [&asked] { return ++asked > 2; }), dialog_bridge::wait_end::interrupted);
    }
}

}  // namespace
