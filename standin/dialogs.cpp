// Dialogs and the user interface: the scripted answerer, the message and
// listing windows, the selection dialog with its mask and highlight, and the
// entry dialog.
#include "host_internal.h"
#include "tolerance_advice.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>

namespace standin {

user_interface::~user_interface() = default;
void user_interface::message_shown(const std::string &) {}
void user_interface::listing_written(const std::string &) {}
void user_interface::pick_refused(tag_t, const std::string &) {}

void scripted_dialogs::add_selection(selection_answer answer)
{
    answers_.push_back({true, std::move(answer), {}});
}

void scripted_dialogs::add_selection(std::vector<tag_t> picks)
{
    selection_answer answer;
    answer.picks = std::move(picks);
    add_selection(std::move(answer));
}

void scripted_dialogs::add_entry(entry_answer answer) { answers_.push_back({false, {}, answer}); }

void scripted_dialogs::add_entry(double value)
{
    entry_answer answer;
    answer.value = value;
    add_entry(answer);
}

std::optional<scripted_dialogs::answer> scripted_dialogs::next(bool want_selection)
{
    if (answers_.empty() || mismatch_) return std::nullopt;
    ++taken_;
    if (answers_.front().is_selection != want_selection) {
        mismatch_ = "answer " + std::to_string(taken_) + " is " +
                    (want_selection ? "a tolerance entry, but a selection dialog opened"
                                    : "a selection, but the tolerance dialog opened");
        return std::nullopt;
    }
    answer taken = std::move(answers_.front());
    answers_.pop_front();
    return taken;
}

selection_answer scripted_dialogs::select(const selection_request &)
{
    std::optional<answer> a = next(true);
    return a ? std::move(a->selection) : selection_answer{};
}

entry_answer scripted_dialogs::enter_values(const entry_request &)
{
    std::optional<answer> a = next(false);
    if (a) return a->entry;
    entry_answer cancel;
    cancel.response = response_cancel;
    return cancel;
}

namespace {

// How a selection mask sees an object: host type, subtype, and which part of a solid.
struct mask_identity {
    int32_t type;
    int32_t subtype;
    int32_t solid_type;
};

mask_identity identity_of(object_kind kind)
{
    switch (kind) {
    case object_kind::point: return {2, 0, 0};
    case object_kind::line: return {3, 0, 0};
    case object_kind::arc: return {5, 0, 0};
    case object_kind::conic: return {6, 0, 0};
    case object_kind::spline: return {9, 0, 0};
    case object_kind::edge: return {70, 0, 1};  // an edge of a solid body
    }
    return {0, 0, 0};
}

bool mask_admits(const std::vector<UF_UI_mask_t> &mask, object_kind kind)
{
    mask_identity id = identity_of(kind);
    for (const UF_UI_mask_t &entry : mask) {
        if (entry.object_type != id.type) continue;
        if (entry.object_subtype != 0 && entry.object_subtype != id.subtype) continue;
        if (entry.solid_type != 0 && entry.solid_type != id.solid_type) continue;
        return true;
    }
    return false;
}

constexpr object_kind every_kind[] = {object_kind::line,  object_kind::arc,  object_kind::conic,
                                      object_kind::spline, object_kind::edge, object_kind::point};
constexpr std::size_t kind_count = sizeof every_kind / sizeof every_kind[0];

}  // namespace

struct host::selection_state {
    std::vector<UF_UI_mask_t> mask;
    bool restricted = false;  // false: the dialog accepts every object
    // What the mask makes of each kind, by the kind's value, worked out as it
    // is set: a chain's walk asks it of every object it meets.
    std::array<bool, kind_count> admitted{};
};

double host::chain_tolerance() const
{
    return entered_tolerance_ ? *entered_tolerance_ : part_.distance_tolerance;
}

const end_index &host::ends(double tolerance)
{
    if (!ends_ || !ends_->suits(part_, tolerance)) ends_ = std::make_unique<end_index>(part_, tolerance);
    return *ends_;
}

const std::vector<std::string> &host::warnings_for(double tolerance)
{
    // Asked again for the same value (the dialog, then the host recording it): the lines found then.
    const bool same = last_warned_ && last_warned_->selection == handed_count_ &&
                      (last_warned_->tolerance == tolerance ||
                       (std::isnan(last_warned_->tolerance) && std::isnan(tolerance)));
    if (!same) last_warned_ = warned{handed_count_, tolerance, standin::tolerance_warnings(part_, handed_picks_, tolerance)};
    return last_warned_->lines;
}

std::vector<tag_t> host::highlighted() const
{
    std::vector<tag_t> tags;
    tags.reserve(highlighted_.size());
    highlighted_.for_each([&](tag_t tag) { tags.push_back(tag); });
    std::sort(tags.begin(), tags.end());
    return tags;
}

int host::open_listing_window()
{
    if (int fault = begin(operation::UF_UI_open_listing_window).code) return finish(fault);
    return finish(listing_available_ ? 0 : listing_window_unavailable);
}

int host::write_listing_window(const char *text)
{
    if (int fault = begin(operation::UF_UI_write_listing_window).code) return finish(fault);
    if (!listing_available_) return finish(listing_window_unavailable);
    if (!text) return finish(invalid_argument);
    listing_ += text;
    ui_->listing_written(text);
    return finish(0);
}

int host::show_message(const char *text, int flag)
{
    injected fault = begin(operation::uc1601);
    // Another flag: the message is still shown.
    check_show_message(flag);
    if (fault.code) return finish(fault.code);
    if (!api_open()) return finish(not_initialized);
    if (!text) return finish(invalid_argument);
    messages_.emplace_back(text);
    ui_->message_shown(text);
    return finish(0);
}

bool host::admits(const selection_state &selection, const part_object &object) const
{
    if (!selection.restricted) return true;
    const object_kind kind = part_.kind_of(object);
    const auto k = static_cast<std::size_t>(kind);
    return k < kind_count ? selection.admitted[k] : mask_admits(selection.mask, kind);
}

int host::set_sel_mask(UF_UI_selection_p_t select, int action, int count,
                       const UF_UI_mask_t *mask)
{
    injected fault = begin(operation::UF_UI_set_sel_mask);
    // Another action is refused below: whether a real host would add the
    // entries to what the dialog accepts, or replace it, is not known, and the
    // strict answer is neither. Other entries, or another number of them, are
    // installed as given, as a real host would.
    check_sel_mask(action, count, mask);
    if (fault.code) return finish(fault.code);
    if (!api_open()) return finish(not_initialized);
    if (!select || select != active_selection_) return finish(invalid_selection);
    if (action != fixed::mask_action_clear_and_enable_specific || count < 0 || (count > 0 && !mask))
        return finish(invalid_mask);
    active_selection_->mask.assign(mask, mask + count);
    active_selection_->restricted = true;
    for (object_kind kind : every_kind)
        active_selection_->admitted[static_cast<std::size_t>(kind)] = mask_admits(active_selection_->mask, kind);
    last_mask_ = active_selection_->mask;
    return finish(0);
}

int host::select_with_class_dialog(const char *message, const char *title, int scope,
                                   UF_UI_sel_init_fn_t init_proc, void *user_data,
                                   int *response, int *count, tag_t **objects)
{
    injected fault = begin(operation::UF_UI_select_with_class_dialog);
    // The trace entry of this call: the set-up callback's calls come after it.
    std::size_t entry = tracing_ ? open_calls_.back() : 0;
    // Other texts, scope or user data: the dialog shows as asked (the part has
    // no assembly levels, so any scope offers the same objects). Without a
    // set-up callback it accepts every object.
    check_selection_dialog(message, title, scope, init_proc, user_data);
    if (fault.returns_at_once()) return finish(fault.code);
    if (!api_open()) return finish(not_initialized);
    if (!response || !count || !objects) return finish(invalid_argument);

    // What the dialog hands back; a fault with effects writes it all the same.
    auto hand_back = [&](int resp, const std::vector<tag_t> &taken, tag_t *array) {
        *response = resp;
        *count = static_cast<int>(taken.size());
        if (fault.hands_out_arrays()) *objects = array;
        // What the command now holds: the picks the tolerance dialog warns of.
        // Into the room it has (a conditional's copy would allocate one each dialog).
        if (fault.hands_out_arrays() && array) handed_picks_.assign(taken.begin(), taken.end());
        else handed_picks_.clear();
        ++handed_count_;
        if (tracing_) {
            trace_entry &e = trace_[entry];
            e.response = resp;
            e.count = *count;
            if (fault.hands_out_arrays() && array) e.picks = taken;
        }
        return finish(fault.code);
    };

    selection_state selection;
    selection_request request;
    std::vector<tag_t> taken;
    tag_set seen;
    // The kept room goes back as the dialog closes, whichever way. A large
    // selection's lists are let go instead: the room is for a pass's few
    // picks, and the set of those seen is emptied at what its room costs.
    struct room_lease {
        dialog_room &room;
        selection_state &selection;
        selection_request &request;
        std::vector<tag_t> &taken;
        tag_set &seen;
        ~room_lease()
        {
            if (seen.capacity() > 256) return;
            seen.clear();
            taken.clear();
            room.mask.swap(selection.mask);
            room.prompt.swap(request.prompt);
            room.title.swap(request.title);
            room.taken.swap(taken);
            std::swap(room.seen, seen);
        }
    } lease{room_, selection, request, taken, seen};
    selection.mask.swap(room_.mask);
    request.prompt.swap(room_.prompt);
    request.title.swap(room_.title);
    taken.swap(room_.taken);
    std::swap(seen, room_.seen);

    selection_state *outer = active_selection_;
    active_selection_ = &selection;
    selection.mask.clear();
    int set_up = init_proc ? init_proc(&selection, user_data) : 1;
    active_selection_ = outer;
    // The dialog cannot be shown as its caller wants it: it closes as cancelled.
    if (set_up != 1) return hand_back(response_cancel, {}, nullptr);

    request.prompt.assign(message ? message : "");
    request.title.assign(title ? title : "");
    request.selectable = [this, &selection] {
        std::vector<const part_object *> admitted;
        for (const part_object &object : part_.objects())
            if (admits(selection, object)) admitted.push_back(&object);
        return admitted;
    };
    chain_filter admitted = [this, &selection](const part_object &object) { return admits(selection, object); };
    request.admits = admitted;
    request.chain_tolerance = chain_tolerance();
    request.chain_of = [this, &admitted](tag_t tag, double tolerance) {
        return ends(tolerance).chain_of(tag, tolerance, admitted);
    };
    request.preview = [this, &admitted](const std::vector<tag_t> &picks, double tolerance) {
        return ends(tolerance).preview(picks, tolerance, admitted);
    };
    selection_answer answer = ui_->select(request);

    taken.reserve(answer.picks.size());
    seen.reserve(answer.picks.size());
    auto take = [&](tag_t tag, bool chain_member) {
        const part_object *object = part_.find(tag);
        if (object && admits(selection, *object) && seen.insert(tag)) {
            taken.push_back(tag);
            return;
        }
        std::string reason;
        if (!object) reason = "no such object in the part";
        else if (!admits(selection, *object)) reason = std::string("the selection mask does not admit a ") + kind_name(object->kind);
        else if (!chain_member) reason = "picked twice";  // a chain's member taken before goes unsaid
        if (!reason.empty()) {
            refused_.push_back({tag, reason});
            ui_->pick_refused(tag, reason);
        }
    };
    part_.prefetch(answer.picks.data(), answer.picks.size());
    // Chain picks are laid out where they stand among the tag picks.
    std::vector<chain_pick> chains = answer.chains;
    std::stable_sort(chains.begin(), chains.end(),
                     [](const chain_pick &a, const chain_pick &b) { return a.position < b.position; });
    std::size_t next_chain = 0;
    auto take_chains_before = [&](std::size_t position) {
        for (; next_chain < chains.size() && chains[next_chain].position <= position; ++next_chain) {
            const chain_pick &pick = chains[next_chain];
            double tolerance = pick.tolerance ? *pick.tolerance : request.chain_tolerance;
            for (tag_t member : ends(tolerance).chain_of(pick.tag, tolerance, admitted).members)
                take(member, true);
        }
    };
    for (std::size_t i = 0; i < answer.picks.size(); ++i) {
        take_chains_before(i);
        take(answer.picks[i], false);
    }
    take_chains_before(std::numeric_limits<std::size_t>::max());

    tag_t *array = nullptr;
    if ((!taken.empty() || answer.array_when_empty) && fault.hands_out_arrays()) {
        // Not from the host's own slot: the command holds the picks through the pass's point queries.
        array = static_cast<tag_t *>(memory_.allocate_past_own_slot(taken.size() * sizeof(tag_t)));
        if (!array) return finish(out_of_memory);
        std::copy(taken.begin(), taken.end(), array);
    }
    // A failed dialog leaves nothing highlighted: its caller is told nothing was picked.
    if (fault.code == 0)
        for (tag_t tag : taken) highlighted_.insert(tag);
    return hand_back(answer.response, taken, array);
}

int host::set_highlight(tag_t object, int is_on)
{
    injected fault = begin(operation::UF_DISP_set_highlight, object);
    // Turning a highlight on: done as asked.
    check_highlight(is_on);
    if (fault.code) return finish(fault.code);
    if (!api_open()) return finish(not_initialized);
    if (!part_.find(object)) return finish(unknown_object);
    if (is_on) highlighted_.insert(object);
    else highlighted_.erase(object);
    return finish(0);
}

int host::enter_reals(const char *text, const char items[][UF_MENU_ITEM_SIZE], int item_count,
                      double *values, int *unused)
{
    injected fault = begin(operation::uc1609);
    std::size_t entry = tracing_ ? open_calls_.back() : 0;
    if (tracing_ && values && item_count > 0) trace_[entry].shown = values[0];
    // Another text or item: shown as given. Another item count: only the first
    // item is read and only its value written. A real host would read and write
    // that many items, past the caller's arrays; the stand-in will not.
    check_entry_dialog(text, items, item_count);
    if (fault.returns_at_once()) return finish(fault.code);
    if (!api_open()) return finish(not_initialized);
    if (!text || !items || !values || !unused || item_count < 1) return finish(invalid_argument);

    entry_request request;
    request.text = text;
    // The kept room for the lists (dialog_room), given back once the dialog has answered.
    request.items.swap(room_.items);
    request.values.swap(room_.values);
    request.items.resize(1);
    request.items[0].assign(items[0], strnlen(items[0], UF_MENU_ITEM_SIZE));
    request.values.assign(1, values[0]);
    request.warnings = [this](double tolerance) { return warnings_for(tolerance); };
    entry_answer answer = ui_->enter_values(request);
    request.items.swap(room_.items);
    request.values.swap(room_.values);
    *unused = 0;
    if (answer.response != response_back && answer.response != response_cancel && answer.value)
        values[0] = *answer.value;
    // What the dialog shows next time in this run: the tolerance chain picks take.
    if (answer.response != response_back && answer.response != response_cancel) {
        entered_tolerance_ = values[0];
        const int pass = static_cast<int>(attempts_.size()) + 1;
        for (const std::string &text : warnings_for(values[0])) warnings_.push_back({pass, values[0], text});
    }
    entry_value_ = values[0];
    if (tracing_) trace_[entry].returned = values[0];
    return finish(fault.code ? fault.code : answer.response);
}

}  // namespace standin
