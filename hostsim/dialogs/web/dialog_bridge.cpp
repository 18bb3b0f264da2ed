/*
 * Passes states, answers and questions between the command's thread and the HTTP threads, with one
 * mutex over all they share. A published state gets the next version number, which wakes the polls
 * waiting for it. An opened dialog takes one answer; until it comes, the waiting command's thread
 * also serves queued questions, whose HTTP threads sleep until served or until the dialog closes.
 * Polls double as signs of life, from which the bridge judges whether the page is gone and whether
 * the last state has been delivered.
 */
#include "dialogs/web/dialog_bridge.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <cstdint>

namespace hostsim {

namespace {

dialog_bridge::reply refused(int status, const std::string &why)
{
    return {status, "hostsim: " + why + "\n", "text/plain; charset=utf-8"};
}

// JSON text such as -1 or 3.0 is not parsed as an unsigned number and so is refused, as are 0 and
// anything past 32 bits.
bool is_tag(const nlohmann::json &value)
{
    return value.is_number_unsigned() && value.get<std::uint64_t>() != 0 && value.get<std::uint64_t>() <= UINT32_MAX;
}

bool is_tolerance(const nlohmann::json &value)
{
    return value.is_number() && std::isfinite(value.get<double>()) && value.get<double>() >= 0;
}

}  // namespace

void dialog_bridge::publish(nlohmann::json state, std::optional<std::string> scene)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The number is given under the lock, so versions rise in the order published; the first is 1,
    // above the 0 of the initial state.
    state["version"] = ++version_;
    state_text_ = state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (scene) {
        scene_text_ = std::make_shared<const std::string>(std::move(*scene));
        // The drawing takes the version of the state it came with; a state published alone leaves
        // it as it was, so no new fetch is awaited.
        scene_version_ = version_;
    }
    changed_.notify_all();
}

void dialog_bridge::open_dialog(long id, const std::string &kind)
{
    std::lock_guard<std::mutex> lock(mutex_);
    open_dialog_ = id;
    open_kind_ = kind;
    // An answer left from an earlier dialog must not answer this one.
    answer_.reset();
}

// Needs mutex_ held. A page never seen is not gone, so a dialog can wait for the browser to open.
bool dialog_bridge::page_gone_locked(clock::time_point now) const
{
    if (!seen_) return false;
    // A page that left holds no poll any more, though its last one may still be held open here.
    if (leaving_since_ && now - *leaving_since_ >= leaving_grace && last_poll_start_ <= *leaving_since_) return true;
    // A poll held open counts as presence however long ago it began; the time runs from the end of
    // the last one.
    return polls_open_ == 0 && now - last_seen_ >= gone_after;
}

bool dialog_bridge::page_gone()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return page_gone_locked(clock::now());
}

// Needs mutex_ held. Threads whose questions are dropped here wake, find the dialog changed and
// return a refusal. open_kind_ keeps its value, so open_dialog_ being 0 is what marks a closed
// dialog.
void dialog_bridge::close_dialog_locked()
{
    open_dialog_ = 0;
    questions_.clear();
    served_.notify_all();
}

dialog_bridge::wait_end dialog_bridge::wait_for_answer(nlohmann::json *answer,
                                                       const std::function<bool()> &interrupted,
                                                       const server_of_questions &serve)
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        // Looked at before the reasons to give up, so an answer already handed over counts even if
        // the page has left since.
        if (answer_) {
            *answer = std::move(*answer_);
            answer_.reset();
            close_dialog_locked();
            return wait_end::answered;
        }
        if (!questions_.empty()) {
            std::shared_ptr<question> asked = std::move(questions_.front());
            questions_.pop_front();
            reply made = refused(409, "this dialog answers no questions");
            if (serve) {
                // The lock is released while serving, so polls and answers go on during a long
                // question. An answer may arrive meanwhile, which is why the loop then starts
                // again from the top.
                lock.unlock();
                try {
                    made = serve(asked->body);
                } catch (const std::exception &) {
                    made = refused(500, "the question could not be answered");
                }
                lock.lock();
            }
            // The question is shared with the thread that asked, so it can be filled in here even
            // if that thread has stopped waiting.
            asked->served = std::move(made);
            served_.notify_all();
            continue;
        }
        // Here "answered" stands for no reason to stop yet. The interrupted callback runs with
        // mutex_ held, so it must not call back into the bridge.
        wait_end end = wait_end::answered;
        if (shut_down_) end = wait_end::shut_down;
        else if (page_gone_locked(clock::now())) end = wait_end::page_gone;
        else if (interrupted && interrupted()) end = wait_end::interrupted;
        if (end != wait_end::answered) {
            close_dialog_locked();
            return end;
        }
        // Nothing signals an interrupt or a page's silence, so the wait is cut into tenths of a
        // second to look for them again.
        answered_.wait_for(lock, std::chrono::milliseconds(100));
    }
}

void dialog_bridge::wait_until_delivered(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex_);
    clock::time_point until = clock::now() + limit;
    // A page that is behind holds up the end while it has a poll open or was heard from within
    // gone_after; a tab closed longer ago does not.
    auto all_delivered = [this] {
        const clock::time_point now = clock::now();
        for (const auto &[name, page] : pages_)
            if (page.delivered < version_ && (page.open > 0 || now - page.last < gone_after)) return false;
        // A drawing published last (an undo's, just before the end) is fetched apart from the state.
        return scene_fetched_ >= scene_version_;
    };
    while (seen_ && !all_delivered() && !shut_down_ && clock::now() < until && !page_gone_locked(clock::now()))
        delivered_.wait_for(lock, std::chrono::milliseconds(100));
}

void dialog_bridge::shut_down()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Never reset: from here on polls, answers, undos and questions get a 503.
    shut_down_ = true;
    changed_.notify_all();
    answered_.notify_all();
    delivered_.notify_all();
    served_.notify_all();
}

dialog_bridge::reply dialog_bridge::wait_for_state(long since, const std::string &page)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (shut_down_) return refused(503, "this run has ended");
    if (page != last_page_) leaving_since_.reset();  // another page took over: whoever left, this one is here
    last_page_ = page;
    seen_ = true;
    pages_[page].last = clock::now();
    ++pages_[page].open;
    ++polls_open_;
    last_seen_ = last_poll_start_ = clock::now();
    // A `since` above the current version, say 7 when this run is at 2, is answered at once;
    // waiting for a newer one would leave that page with a stale state until the hold ran out.
    changed_.wait_for(lock, poll_hold, [&] { return version_ > since || since > version_ || shut_down_; });
    --polls_open_;
    last_seen_ = clock::now();
    page_seen &seen = pages_[page];
    // Counted as received when the reply is made, before it is written out.
    seen.delivered = std::max(seen.delivered, version_);
    seen.last = last_seen_;
    --seen.open;
    // The entry of the page now answered survives, its last time having just been set to
    // last_seen_.
    for (auto at = pages_.begin(); at != pages_.end();)  // the pages of long ago: a reload is a page of its own
        at = at->second.open == 0 && last_seen_ - at->second.last >= gone_after ? pages_.erase(at) : std::next(at);
    delivered_.notify_all();
    return {200, state_text_};
}

// The reply shares ownership of the text, so a drawing published during the sending replaces
// scene_text_ without disturbing it.
dialog_bridge::reply dialog_bridge::scene()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Fetched once the page has it all: the server, stopping, writes no more of a body.
    const long version = scene_version_;
    // Carries the version taken at the request: if drawing 5 is sent while 6 is published, 5 is
    // recorded and 6 still counts as unfetched. It takes mutex_ itself, so it must be called
    // without that lock held.
    auto sent = [this, version] {
        std::lock_guard<std::mutex> lock(mutex_);
        scene_fetched_ = std::max(scene_fetched_, version);
        delivered_.notify_all();
    };
    return {200, std::string(), "application/octet-stream", scene_text_, sent};
}

void dialog_bridge::page_leaving(const std::string &page)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only noted here; the verdict falls in page_gone_locked once leaving_grace has passed without
    // a new poll.
    if (page == last_page_) leaving_since_ = clock::now();
}

dialog_bridge::reply dialog_bridge::hand_answer(const std::string &body)
{
    // Parsed without exceptions: malformed text gives a discarded value. The checks that need no
    // shared state come before the lock.
    nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) return refused(400, "an answer is a JSON object");
    auto dialog = answer.find("dialog");
    if (dialog == answer.end() || !dialog->is_number_integer()) return refused(400, "the answer names no dialog");
    auto response = answer.find("response");
    if (response == answer.end() || !response->is_string() ||
        (*response != "ok" && *response != "back" && *response != "cancel"))
        return refused(400, "the response is one of \"ok\", \"back\" and \"cancel\"");

    std::lock_guard<std::mutex> lock(mutex_);
    if (shut_down_) return refused(503, "this run has ended");
    last_seen_ = clock::now();
    // The first answer wins: until the command's thread takes it, answer_ is set and a second is
    // refused. Undo offers are answered through hand_undo.
    if (open_dialog_ == 0 || dialog->get<long long>() != open_dialog_ || answer_ || open_kind_ == undo_kind)
        return refused(409, "that dialog is not open any more");
    // The picks are required with "back" and "cancel" too, whereas an entry's value is checked for
    // "ok" alone.
    if (open_kind_ == "selection") {
        auto picks = answer.find("picks");
        if (picks == answer.end() || !picks->is_array()) return refused(400, "a selection answer lists its picks");
        for (const nlohmann::json &pick : *picks)
            if (!is_tag(pick)) return refused(400, "a pick is an object's tag, a whole number from 1");
        // Picks of whole chains: {"position": where among the picks, "tag": TAG, "tolerance": T (or none)}.
        auto chains = answer.find("chains");
        if (chains != answer.end()) {
            if (!chains->is_array()) return refused(400, "the chain picks are a list");
            for (const nlohmann::json &chain : *chains) {
                if (!chain.is_object() || !chain.contains("tag") || !is_tag(chain["tag"]))
                    return refused(400, "a chain pick names an object's tag, a whole number from 1");
                if (!chain.contains("position") || !chain["position"].is_number_unsigned())
                    return refused(400, "a chain pick says where it stands among the picks, a whole number from 0");
                if (chain.contains("tolerance") && !is_tolerance(chain["tolerance"]))
                    return refused(400, "a chain pick's tolerance is a number from 0 up");
            }
        }
    } else if (open_kind_ == "entry") {
        auto value = answer.find("value");
        if (*response == "ok" &&
            (value == answer.end() || !value->is_number() || !std::isfinite(value->get<double>())))
            return refused(400, "the tolerance is a number");
    }
    answer_ = std::move(answer);
    answered_.notify_all();
    return {200, "{\"handed\":true}"};
}

dialog_bridge::reply dialog_bridge::hand_undo(const std::string &body)
{
    nlohmann::json asked = nlohmann::json::parse(body, nullptr, false);
    if (asked.is_discarded() || !asked.is_object()) return refused(400, "an undo is a JSON object");
    auto undo = asked.find("undo");
    if (undo == asked.end() || !undo->is_number_integer()) return refused(400, "an undo names the undo offered, by its id");

    std::lock_guard<std::mutex> lock(mutex_);
    if (shut_down_) return refused(503, "this run has ended");
    last_seen_ = clock::now();
    // Kind and id are checked apart to give different reasons: with undo 9 on offer, a click for 8
    // is told that it is done already.
    if (open_kind_ != undo_kind || open_dialog_ == 0) return refused(409, "no undo is offered now");
    // The id of an undo done already: a second click, or a second tab, undoes no second mark.
    if (undo->get<long long>() != open_dialog_ || answer_) return refused(409, "that undo is done already");
    // Shaped like a dialog's "ok", so wait_for_answer hands it on as any other answer.
    answer_ = nlohmann::json{{"response", "ok"}};
    answered_.notify_all();
    return {200, "{\"handed\":true}"};
}

dialog_bridge::reply dialog_bridge::ask(const std::string &body)
{
    nlohmann::json asked = nlohmann::json::parse(body, nullptr, false);
    if (asked.is_discarded() || !asked.is_object()) return refused(400, "a question is a JSON object");
    auto dialog = asked.find("dialog");
    if (dialog == asked.end() || !dialog->is_number_integer()) return refused(400, "the question names no dialog");
    // The open tolerance dialog's one question: what a value typed would make of the picks.
    auto warnings = asked.find("warnings");
    if (warnings != asked.end()) {
        // Exactly two members, the dialog and the value, so it cannot be mixed with a chain or a
        // preview.
        if (!warnings->is_number() || asked.size() != 2)
            return refused(400, "the warnings are asked of a number: {\"dialog\": ID, \"warnings\": VALUE}");
        return served_question(std::move(asked), "entry");
    }
    auto chain = asked.find("chain"), preview = asked.find("preview");
    // Equal when both are missing or both are there; either way the question is refused.
    if ((chain == asked.end()) == (preview == asked.end()))
        return refused(400, "a question asks for one \"chain\" or one \"preview\"");
    if (chain != asked.end() && !is_tag(*chain)) return refused(400, "a chain is asked of an object's tag, a whole number from 1");
    if (preview != asked.end()) {
        if (!preview->is_array()) return refused(400, "a preview is asked of a list of picks");
        for (const nlohmann::json &pick : *preview)
            if (!is_tag(pick)) return refused(400, "a pick is an object's tag, a whole number from 1");
    }
    auto tolerance = asked.find("tolerance");
    if (tolerance == asked.end() || !is_tolerance(*tolerance)) return refused(400, "the tolerance is a number from 0 up");
    return served_question(std::move(asked), "selection");
}

dialog_bridge::reply dialog_bridge::served_question(nlohmann::json asked, const std::string &kind)
{
    const long long dialog = asked["dialog"].get<long long>();
    std::unique_lock<std::mutex> lock(mutex_);
    if (shut_down_) return refused(503, "this run has ended");
    last_seen_ = clock::now();
    // Once an answer is in, questions are refused, since the command's thread will take the answer
    // and close the dialog.
    if (open_dialog_ == 0 || dialog != open_dialog_ || open_kind_ != kind || answer_)
        return refused(409, "that dialog is not open any more");
    auto waiting = std::make_shared<question>();
    waiting->body = std::move(asked);
    waiting->dialog = open_dialog_;
    questions_.push_back(waiting);
    answered_.notify_all();
    // Has no time limit: it ends when the question is served, the dialog closes or the bridge
    // shuts down. Every waiting thread is woken each time and looks at its own question.
    served_.wait(lock, [&] { return waiting->served || shut_down_ || open_dialog_ != waiting->dialog; });
    last_seen_ = clock::now();
    // Checked first, so a result made just before the dialog closed is still returned.
    if (waiting->served) return std::move(*waiting->served);
    if (shut_down_) return refused(503, "this run has ended");
    return refused(409, "that dialog is not open any more");
}

}  // namespace hostsim
