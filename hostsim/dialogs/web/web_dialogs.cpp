/*
 * Answers a command's requests for selections, values and messages through a web page. A request
 * becomes a JSON dialog with a fresh id, which goes out through the bridge with the whole state of
 * the run; the calling thread then blocks in wait() until the bridge reports an answer or another
 * end. A selection or entry reply is turned back into the host's answer type and also printed to
 * the output stream. How the last wait ended, and at which dialog, stays in members from which
 * ending() words the outcome. After the command, offer_undo() comes before finished(), which
 * publishes the closing state.
 */
#include "dialogs/web/web_dialogs.h"

#include "dialogs/undo.h"
#include "dialogs/web/chain_questions.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <utility>

namespace hostsim {

namespace {

// Some keys carry meaning by being present: "undone" is there for an undone pass, "curve" for a
// joined one, and "why" when the pass broke with a reason that is not empty.
nlohmann::json passes_json(const std::vector<drawn_pass> &passes)
{
    nlohmann::json list = nlohmann::json::array();
    for (const drawn_pass &pass : passes) {
        nlohmann::json item = {{"number", pass.number}, {"joined", pass.joined}, {"members", pass.members},
                               {"code", pass.code},     {"colour", pass.colour}, {"label", pass.label}};
        if (pass.undone) item["undone"] = true;
        if (pass.joined) item["curve"] = pass.curve;
        if (pass.broke && !pass.broke->why.empty()) item["why"] = pass.broke->why;
        list.push_back(std::move(item));
    }
    return list;
}

// The tags of `objects` as runs of consecutive tags, [first, last] each, in
// ascending order: at 10^6 objects the page reads one run where a list of every
// tag was 7 MB of JSON and a Set it took 150 ms to make.
nlohmann::json tag_runs(const std::vector<const standin::part_object *> &objects)
{
    std::vector<tag_t> tags;
    tags.reserve(objects.size());
    for (const standin::part_object *object : objects) tags.push_back(object->tag);
    // The check is one cheap walk, and it spares the sort when the objects already come in tag
    // order.
    if (!std::is_sorted(tags.begin(), tags.end())) std::sort(tags.begin(), tags.end());
    nlohmann::json runs = nlohmann::json::array();
    // i is the first tag of a run and j moves on to its last. Comparing with <= keeps a repeated
    // tag inside its run: 3, 4, 4, 5, 9 gives [3, 5] and [9, 9]. No objects give an empty array.
    for (std::size_t i = 0; i < tags.size();) {
        std::size_t j = i;
        while (j + 1 < tags.size() && tags[j + 1] <= tags[j] + 1) ++j;
        runs.push_back({tags[i], tags[j]});
        i = j + 1;
    }
    return runs;
}

// Any word other than "back" and "cancel" counts as OK.
int response_code(const std::string &word)
{
    if (word == "back") return standin::response_back;
    if (word == "cancel") return standin::response_cancel;
    return standin::response_ok;
}

std::string dialog_name(const std::string &kind)
{
    return kind == "entry" ? "the tolerance dialog" : kind == "message" ? "the message" : "the selection dialog";
}

}  // namespace

web_dialogs::web_dialogs(const standin::host &host, dialog_bridge &bridge, std::string part_name, std::ostream &out,
                         std::function<bool()> interrupted)
    : console_user(out), host_(host), bridge_(bridge), part_name_(std::move(part_name)),
      interrupted_(std::move(interrupted))
{
}

// Sends the full state, not a change to it, so whatever a member holds by now reaches the page
// with this call. A null dialog means that none is open.
void web_dialogs::publish(const nlohmann::json &dialog)
{
    const std::size_t attempts = host_.join_attempts().size(), objects = host_.model().objects().size();
    std::optional<std::string> scene;
    nlohmann::json state;
    // Drawing is the costly part, so it is repeated only when one of the two counts has moved.
    // Otherwise frame_ and plane_ keep the last drawing's values and scene stays empty, so the
    // bridge is handed no new payload.
    if (!drawn_ || attempts != drawn_attempts_ || objects != drawn_objects_) {
        drawing d = draw(host_, drawn_as::page);
        scene = scene_payload(d);
        frame_ = frame_of(d);
        plane_ = d.plane.description;
        drawn_ = true;
        drawn_attempts_ = attempts;
        drawn_objects_ = objects;
    }
    std::vector<drawn_pass> passes = drawn_passes(host_);
    state["part"] = {{"name", part_name_}, {"objects", objects}};
    state["plane"] = plane_;
    // With 500 objects, going from one attempt to two moves the number from 1000503 to 2000506.
    // Different pairs of counts cannot meet in one number while there are fewer than 1000003
    // objects.
    state["scene"] = attempts * 1000003 + objects;  // changes whenever the drawing does
    state["passes"] = passes_json(passes);
    state["dialog"] = dialog;
    state["listing"] = listing_;
    state["syslog"] = host_.syslog();
    state["messages"] = messages_;
    state["refused"] = refused_;
    state["highlighted"] = host_.highlighted();
    state["ended"] = ended_;
    bridge_.publish(std::move(state), std::move(scene));
}

// Runs one dialog from opening to closing and returns true only when it was answered; on false the
// caller must not read *answer. It overwrites last_kind_, last_end_ and last_response_, which
// ending() reads.
bool web_dialogs::wait(long id, const std::string &kind, const nlohmann::json &dialog, nlohmann::json *answer,
                       const dialog_bridge::server_of_questions &serve, const std::function<void()> &prepare)
{
    last_kind_ = kind;
    // Once the page is gone or the run interrupted, a dialog is cancelled as soon as it opens.
    bridge_.open_dialog(id, kind);
    // Published after open_dialog(), so that the bridge knows the id before the page can see the
    // dialog and answer it.
    publish(dialog);
    if (prepare) prepare();
    last_end_ = bridge_.wait_for_answer(answer, interrupted_, serve);
    // Takes the dialog off the page however the wait ended, before the command goes on.
    publish(nullptr);
    if (last_end_ != dialog_bridge::wait_end::answered) {
        cancelled_kind_ = kind;
        // At the tolerance dialog this pass's picks are still highlighted: they are what the cancel drops.
        cancelled_picks_ = kind == "entry" ? host_.highlighted().size() : 0;
        last_response_ = "cancel";
        // Said where Ctrl-C was pressed too, on a line of its own after the terminal's ^C, as the terminal dialogs say it.
        if (last_end_ == dialog_bridge::wait_end::interrupted)
            out_ << "\n" << ctrl_c_text(dialog_name(kind), cancelled_picks_) << "\n";
        return false;
    }
    // The answer must hold "response" as a string: get() throws on anything else.
    last_response_ = (*answer)["response"].get<std::string>();
    return true;
}

void web_dialogs::started() { publish(nullptr); }

standin::selection_answer web_dialogs::select(const standin::selection_request &request)
{
    nlohmann::json selectable = tag_runs(request.selectable());
    const long id = ++last_dialog_;
    // Refusals gathered up to now belong to an earlier selection, so the new dialog starts without
    // them.
    refused_ = nlohmann::json::array();
    nlohmann::json dialog = {{"id", id},
                             {"kind", "selection"},
                             {"prompt", request.prompt},
                             {"title", request.title},
                             {"selectable", std::move(selectable)},
                             {"chain_tolerance", request.chain_tolerance},
                             {"chain_tolerance_text", number_text(request.chain_tolerance)}};
    // The index of ends is built once the page has the dialog (it loads the
    // drawing meanwhile), so that the first chain the page asks for comes at once.
    auto prepare = [&request] {
        if (request.preview) request.preview({}, request.chain_tolerance);
    };
    // Holds request by reference, so it may be called only while select() is still waiting.
    auto serve = [&](const nlohmann::json &question) { return answer_chain_question(request, question, frame_); };
    nlohmann::json reply;
    standin::selection_answer answer;
    if (wait(id, "selection", dialog, &reply, serve, prepare)) {
        answer.response = response_code(last_response_);
        for (const nlohmann::json &pick : reply["picks"]) answer.picks.push_back(pick.get<tag_t>());
        // An answer without "chains" is read as one with no chains; a chain without "tolerance"
        // leaves the pick's own default.
        for (const nlohmann::json &chain : reply.value("chains", nlohmann::json::array())) {
            standin::chain_pick pick;
            pick.position = chain["position"].get<std::size_t>();
            pick.tag = chain["tag"].get<tag_t>();
            if (chain.contains("tolerance")) pick.tolerance = chain["tolerance"].get<double>();
            answer.chains.push_back(pick);
        }
    } else {
        answer.response = standin::response_cancel;
    }
    // An empty OK is remembered apart from a cancel or a back, which also bring no picks, so that
    // ending() can tell them apart.
    last_picked_nothing_ = answer.picks.empty() && answer.chains.empty() && answer.response == standin::response_ok;
    print_selection(out_, request, answer);
    return answer;
}

standin::entry_answer web_dialogs::enter_values(const standin::entry_request &request)
{
    const long id = ++last_dialog_;
    // The dialog shows the first value and the first item; a request without them shows 0 and an
    // empty label.
    const double shown = request.values.empty() ? 0.0 : request.values[0];
    nlohmann::json dialog = {{"id", id},
                             {"kind", "entry"},
                             {"text", request.text},
                             {"item", request.items.empty() ? std::string() : request.items[0]},
                             {"value", number_text(shown)}};
    // The value shown is warned of at once; what the user types, as they type it.
    if (request.warnings) dialog["warnings"] = request.warnings(shown);
    // Answers a question that carries a typed value under "warnings". The value is sent back with
    // its warnings, so the page can match a reply to what was typed. The replace handler matters:
    // dump() would otherwise throw on text that is not valid UTF-8.
    auto serve = [&](const nlohmann::json &question) -> dialog_bridge::reply {
        const double value = question["warnings"].get<double>();
        nlohmann::json made = {{"value", value},
                               {"warnings", request.warnings ? request.warnings(value) : std::vector<std::string>()}};
        return {200, made.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
    };
    nlohmann::json reply;
    standin::entry_answer answer;
    if (wait(id, "entry", dialog, &reply, serve)) {
        answer.response = response_code(last_response_);
        // With "back" the value is not read, and the answer keeps its default.
        if (answer.response == standin::response_ok) answer.value = reply["value"].get<double>();
    } else {
        answer.response = standin::response_cancel;
    }
    print_entry(out_, request, answer);
    return answer;
}

void web_dialogs::message_shown(const std::string &text)
{
    console_user::message_shown(text);
    messages_.push_back(text);
    const long id = ++last_dialog_;
    // A message waits for its OK; a closed page or an interrupt closes it too.
    std::string kind = last_kind_, response = last_response_;
    nlohmann::json reply;
    wait(id, "message", {{"id", id}, {"kind", "message"}, {"text", text}}, &reply);
    last_kind_ = kind;
    last_response_ = response;
}

void web_dialogs::listing_written(const std::string &text)
{
    console_user::listing_written(text);
    listing_ += text;
    // Published at once, so that the page shows the listing while the command is still running.
    publish(nullptr);
}

void web_dialogs::pick_refused(tag_t tag, const std::string &reason)
{
    console_user::pick_refused(tag, reason);
    // Not published here: the refusal goes out with the next publish().
    refused_.push_back({{"tag", tag}, {"reason", reason}});
}

// The order of the tests decides the wording. A wait that ended without an answer comes first,
// then a failed join, then the last response. For instance, OK at the tolerance dialog followed by
// a join with a code other than 0 reports that code, not "The command returned."
std::string web_dialogs::ending() const
{
    auto name = dialog_name;
    const std::string dialog = name(last_kind_), cancelled = name(cancelled_kind_);
    switch (last_end_) {
    case dialog_bridge::wait_end::page_gone: return "The page was closed: that cancelled " + cancelled + ".";
    case dialog_bridge::wait_end::interrupted: return ctrl_c_text(cancelled, cancelled_picks_);
    case dialog_bridge::wait_end::shut_down: return "The server stopped: that cancelled " + cancelled + ".";
    case dialog_bridge::wait_end::answered: break;
    }
    if (!host_.join_attempts().empty() && host_.join_attempts().back().code != 0 && last_kind_ == "entry" &&
        last_response_ == "ok") {
        int code = host_.join_attempts().back().code;
        return "The last join failed with code " + std::to_string(code) + ": " + standin::fail_message(code) + ".";
    }
    if (last_response_ == "cancel") return "You cancelled " + dialog + ".";
    if (last_response_ == "back") return "You went back from " + dialog + ".";
    if (last_kind_ == "selection" && last_picked_nothing_) return "You picked nothing.";
    return "The command returned.";
}

void web_dialogs::offer_undo(standin::host &host, const std::string &outputs)
{
    // A page that is gone, or Ctrl-C, ended the run: no one is there to undo.
    if (last_end_ != dialog_bridge::wait_end::answered || bridge_.page_gone() || host.undo_marks().empty()) return;
    out_ << "The command has ended: undo on the page, or close it (or press Ctrl-C) to finish.\n" << std::flush;
    // One round undoes one mark. The label, the summary and the list of undone marks are built
    // anew each time, since the last undo changed them.
    while (!host.undo_marks().empty()) {
        const long id = ++last_dialog_;
        ended_ = {{"how", ending()},
                  {"summary", run_summary(host)},
                  {"outputs", outputs},
                  {"undo", {{"id", id}, {"label", undo_label(host)}, {"what", undo_what(host)}}},
                  {"undone", undone_}};
        bridge_.open_dialog(id, dialog_bridge::undo_kind);
        publish(nullptr);
        nlohmann::json reply;
        // Calls the bridge directly, not through wait(), so that last_end_ and the last dialog
        // stay as the command left them and ending() still describes the command. Closing the page
        // or pressing Ctrl-C here just ends the offer; the marks that are left stay.
        if (bridge_.wait_for_answer(&reply, interrupted_) != dialog_bridge::wait_end::answered) return;
        const std::string text = undo_last_mark(host);
        out_ << text << "\n";
        undone_.push_back(text);
    }
}

void web_dialogs::finished(const std::string &outputs)
{
    // Replaces the state offer_undo() left, this time without "undo", so the page has no mark to
    // offer any more. The summary is taken again because undoing may have changed it.
    ended_ = {{"how", ending()}, {"summary", run_summary(host_)}, {"outputs", outputs}, {"undone", undone_}};
    publish(nullptr);
}

}  // namespace hostsim
