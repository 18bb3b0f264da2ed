// The stand-in host's state and the behaviour of each operation.
#include "standin_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Plays the host side of a C modelling API in memory: a part of tagged objects, dialogs, undo
// marks, curve lists and memory lent to the caller. An operation enters through begin, which
// counts the call and may hand back an injected fault, and leaves through finish, which closes its
// trace entry, so a return path that skips finish would leave the trace's stack of open calls
// wrong. Dialogs go to the answerer behind ui_, and its answers are checked against the part
// before they reach the caller. Memory and lists handed out stay recorded until released, and
// scoped_host decides which host is current.
struct UF_list_s {
    std::vector<tag_t> items;
};

namespace standin {

// ---- Tables -------------------------------------------------------------------------

const char *operation_name(operation op)
{
    static const char *const names[] = {
#define STANDIN_OPERATION_NAME(name) #name,
        STANDIN_OPERATIONS(STANDIN_OPERATION_NAME)
#undef STANDIN_OPERATION_NAME
    };
    // The enumerator's value is the index, so the enum must run from zero in the order of
    // STANDIN_OPERATIONS.
    return names[static_cast<std::size_t>(op)];
}

// Matches the whole name, case included, against the same table that operation_name reads.
std::optional<operation> find_operation(std::string_view name)
{
    for (std::size_t i = 0; i < operation_count; ++i) {
        auto op = static_cast<operation>(i);
        if (name == operation_name(op)) return op;
    }
    return std::nullopt;
}

// The three exceptions are the operations whose host methods return void; finish uses this to
// leave their trace entries without a return code.
bool returns_code(operation op)
{
    return op != operation::UF_free && op != operation::UF_VEC3_copy &&
           op != operation::UF_VEC3_distance;
}

// A code outside the table gives an empty string rather than null, so get_fail_message can format
// the result unchecked. Two table entries with the same value would not compile, as they would
// become duplicate case labels.
const char *fail_message(int code)
{
    switch (code) {
#define STANDIN_FAIL_CODE_TEXT(name, value, text) \
    case value: return text;
        STANDIN_FAIL_CODES(STANDIN_FAIL_CODE_TEXT)
#undef STANDIN_FAIL_CODE_TEXT
    default: return "";
    }
}

const char *kind_name(object_kind kind)
{
    // There is no default label, so a compiler that checks switches over enums can point out a new
    // kind that has no name here.
    switch (kind) {
    case object_kind::line: return "line";
    case object_kind::arc: return "arc";
    case object_kind::conic: return "conic";
    case object_kind::spline: return "spline";
    case object_kind::edge: return "edge";
    case object_kind::point: return "point";
    }
    return "?";
}

std::optional<object_kind> find_kind(std::string_view name)
{
    // This list is kept by hand: a kind added to the enum but not here would have a name that
    // can't be looked up.
    for (object_kind kind : {object_kind::line, object_kind::arc, object_kind::conic,
                             object_kind::spline, object_kind::edge, object_kind::point}) {
        if (name == kind_name(kind)) return kind;
    }
    return std::nullopt;
}

// Edges count as well as curves, so both can be joined and asked for their points; only a point is
// refused.
bool is_curve_or_edge(object_kind kind) { return kind != object_kind::point; }

namespace {

// How a selection mask sees an object: host type, subtype, and which part of a solid.
struct mask_identity {
    int32_t type;
    int32_t subtype;
    int32_t solid_type;
};

// Gives the numbers that admits compares with mask entries. Only an edge has a nonzero solid_type,
// so an entry that names one can match nothing but edges.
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

}  // namespace

double distance(const point3 &a, const point3 &b)
{
    double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// ---- Part -------------------------------------------------------------------------

bool part::add(part_object object)
{
    // A null tag or one already present is refused, and the object that holds the tag stays as it
    // was.
    if (object.tag == NULL_TAG || index_.count(object.tag)) return false;
    highest_tag_ = std::max(highest_tag_, object.tag);
    // The size before push_back is the position the object is about to take. Both this and the
    // line above read the tag before the object is moved away.
    index_.emplace(object.tag, objects_.size());
    objects_.push_back(std::move(object));
    return true;
}

// The result points into objects_, the container that add grows, so look the tag up again after
// adding rather than keep the pointer.
const part_object *part::find(tag_t tag) const
{
    auto it = index_.find(tag);
    return it == index_.end() ? nullptr : &objects_[it->second];
}

// ---- Dialog answerers ----------------------------------------------------------------

user_interface::~user_interface() = default;
// These three notices do nothing by default. The host keeps its own record of the same events in
// messages_, listing_ and refused_, whatever the answerer does with them.
void user_interface::message_shown(const std::string &) {}
void user_interface::listing_written(const std::string &) {}
void user_interface::pick_refused(tag_t, const std::string &) {}

void scripted_dialogs::add_selection(selection_answer answer)
{
    // Selections and entries share one queue, so their order in the script must be the order in
    // which the dialogs open.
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

// Hands out the next answer if it fits the dialog that opened. The first misfit sets mismatch_,
// and from then on each call returns nothing, so later answers can't slip into the wrong dialogs.
// With a selection at the front and the tolerance dialog opening first, taken_ becomes 1 and the
// text reads "answer 1 is a selection, but the tolerance dialog opened".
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
    // Moved out before pop_front, which destroys the element.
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
    // Without a usable answer the entry dialog counts as cancelled, which makes enter_reals leave
    // the caller's values alone.
    entry_answer cancel;
    cancel.response = response_cancel;
    return cancel;
}

// ---- Host: bookkeeping ----------------------------------------------------------------

struct host::selection_state {
    // Consulted only once restricted is true; an empty mask then admits nothing, whereas an
    // unrestricted dialog admits everything.
    std::vector<UF_UI_mask_t> mask;
    bool restricted = false;  // false: the dialog accepts every object
};

// ui_ starts out pointing at this host's own script_, so the host must stay at one address while
// that pointer is in use.
host::host(part model) : part_(std::move(model)), ui_(&script_) { allocations_.reserve(256); }

host::~host()
{
    // Frees what the caller never released, so pointers and lists from this host must not be used
    // after it is gone.
    for (void *allocation : allocations_) std::free(allocation);
    for (UF_list_p_t list : lists_) delete list;
}

// Calls are counted from 1 for each operation, so nth = 2 fails the second call. If two faults
// name the same call, the one added first wins; a fault for a call already made never fires.
void host::inject_fault(operation op, long nth, int code)
{
    faults_[static_cast<std::size_t>(op)].emplace_back(nth, code);
}

// Sorted by tag, so the result does not depend on the order in which objects were highlighted.
std::vector<tag_t> host::highlighted() const
{
    std::vector<tag_t> tags(highlighted_.begin(), highlighted_.end());
    std::sort(tags.begin(), tags.end());
    return tags;
}

// Returns the injected code for this call, or 0 to go on. The call is counted and traced before
// faults are looked up, so a failed call shows in both.
int host::begin(operation op, std::optional<tag_t> tag)
{
    auto index = static_cast<std::size_t>(op);
    long nth = ++calls_[index];
    if (tracing_) {
        // Keeps an index rather than a pointer, because nested calls can grow trace_. On an empty
        // trace a selection dialog gets index 0, and a set_sel_mask made by its init_proc gets 1;
        // finish then closes 1 before 0.
        open_calls_.push_back(trace_.size());
        trace_.push_back({op, std::nullopt, tag, std::nullopt});
    }
    for (const auto &fault : faults_[index]) {
        if (fault.first == nth) return fault.second;
    }
    return 0;
}

// Closes the innermost open call and passes the code through unchanged, so that operations can
// write return finish(code).
int host::finish(int code)
{
    if (tracing_ && !open_calls_.empty()) {
        trace_entry &entry = trace_[open_calls_.back()];
        open_calls_.pop_back();
        if (returns_code(entry.op)) entry.ret = code;
    }
    return code;
}

void *host::allocate(std::size_t bytes)
{
    // malloc may return null for zero bytes. Asking for at least one keeps null meaning out of
    // memory, and gives an empty array a pointer that can be released.
    void *memory = std::malloc(bytes ? bytes : 1);
    if (memory) allocations_.insert(memory);
    return memory;
}

// ---- Host: operations -----------------------------------------------------------------

int host::initialize()
{
    if (int fault = begin(operation::UF_initialize)) return finish(fault);
    // A count, not a flag: two initialize calls need two terminate calls. A faulted call leaves it
    // unchanged.
    ++api_opened_;
    return finish(0);
}

int host::terminate()
{
    if (int fault = begin(operation::UF_terminate)) return finish(fault);
    if (api_opened_ == 0) return finish(not_initialized);
    --api_opened_;
    return finish(0);
}

// The caller's buffer must hold UF_MESSAGE_BUFFER_SIZE bytes; longer text is cut to fit and still
// terminated. An unknown code succeeds with an empty message.
int host::get_fail_message(int code, char *message)
{
    if (int fault = begin(operation::UF_get_fail_message)) return finish(fault);
    if (!message) return finish(invalid_argument);
    std::snprintf(message, UF_MESSAGE_BUFFER_SIZE, "%s", fail_message(code));
    return finish(0);
}

int host::print_syslog(const char *text, int)
{
    if (int fault = begin(operation::UF_print_syslog)) return finish(fault);
    if (!text) return finish(invalid_argument);
    syslog_ += text;
    return finish(0);
}

int host::open_listing_window()
{
    if (int fault = begin(operation::UF_UI_open_listing_window)) return finish(fault);
    return finish(listing_available_ ? 0 : listing_window_unavailable);
}

int host::write_listing_window(const char *text)
{
    if (int fault = begin(operation::UF_UI_write_listing_window)) return finish(fault);
    // Availability is tested again here because opening the window leaves no state behind; a write
    // does not depend on an earlier open.
    if (!listing_available_) return finish(listing_window_unavailable);
    if (!text) return finish(invalid_argument);
    listing_ += text;
    ui_->listing_written(text);
    return finish(0);
}

int host::show_message(const char *text, int)
{
    if (int fault = begin(operation::uc1601)) return finish(fault);
    if (!api_open()) return finish(not_initialized);
    if (!text) return finish(invalid_argument);
    messages_.emplace_back(text);
    ui_->message_shown(text);
    return finish(0);
}

// An object passes if one entry matches in all its parts. Zero in subtype or solid_type matches
// anything, but object_type must be equal. For an edge, identified as 70, 0, 1, an entry of 70, 0,
// 0 or 70, 0, 1 admits it and 70, 0, 2 does not.
bool host::admits(const selection_state &selection, const part_object &object) const
{
    if (!selection.restricted) return true;
    mask_identity id = identity_of(object.kind);
    for (const UF_UI_mask_t &entry : selection.mask) {
        if (entry.object_type != id.type) continue;
        if (entry.object_subtype != 0 && entry.object_subtype != id.subtype) continue;
        if (entry.solid_type != 0 && entry.solid_type != id.solid_type) continue;
        return true;
    }
    return false;
}

int host::set_sel_mask(UF_UI_selection_p_t select, int action, int count,
                       const UF_UI_mask_t *mask)
{
    if (int fault = begin(operation::UF_UI_set_sel_mask)) return finish(fault);
    if (!api_open()) return finish(not_initialized);
    // active_selection_ is set only while an init_proc runs, so a handle kept from an earlier
    // dialog is refused here without being dereferenced.
    if (!select || select != active_selection_) return finish(invalid_selection);
    if (action != UF_UI_SEL_MASK_CLEAR_AND_ENABLE_SPECIFIC || count < 0 || (count > 0 && !mask))
        return finish(invalid_mask);
    // Replaces the earlier mask instead of adding to it. A count of 0 is valid and leaves a
    // restricted dialog that admits nothing.
    active_selection_->mask.assign(mask, mask + count);
    active_selection_->restricted = true;
    last_mask_ = active_selection_->mask;
    return finish(0);
}

// Runs in three stages: init_proc sets the mask, the answerer picks, and the picks are filtered
// into an array that the caller must release with free_memory.
int host::select_with_class_dialog(const char *message, const char *title, int,
                                   UF_UI_sel_init_fn_t init_proc, void *user_data,
                                   int *response, int *count, tag_t **objects)
{
    if (int fault = begin(operation::UF_UI_select_with_class_dialog)) return finish(fault);
    if (!api_open()) return finish(not_initialized);
    if (!response || !count || !objects) return finish(invalid_argument);

    selection_state selection;
    // Saved and put back so that an init_proc that opens another dialog gets its own selection
    // active again afterwards.
    selection_state *outer = active_selection_;
    active_selection_ = &selection;
    // A missing init_proc counts as success, and the dialog stays unrestricted.
    int set_up = init_proc ? init_proc(&selection, user_data) : 1;
    active_selection_ = outer;
    if (set_up != 1) {
        // The dialog cannot be shown as its caller wants it: it closes as cancelled.
        *response = response_cancel;
        *count = 0;
        *objects = nullptr;
        return finish(0);
    }

    selection_request request;
    request.prompt = message ? message : "";
    request.title = title ? title : "";
    // Captures the local selection by reference, so the answerer may call this during select but
    // must not keep it for later.
    request.selectable = [this, &selection] {
        std::vector<const part_object *> admitted;
        for (const part_object &object : part_.objects())
            if (admits(selection, object)) admitted.push_back(&object);
        return admitted;
    };
    selection_answer answer = ui_->select(request);

    std::vector<tag_t> taken;
    std::unordered_set<tag_t> seen;
    // The answerer may return tags that selectable never offered, so each pick is checked again. A
    // refused pick is recorded and skipped without failing the call: picks 5, 5, 9, with 9 not
    // admitted, give the caller just 5 and two refusals. The first occurrence of a tag keeps its
    // place in the order.
    for (tag_t tag : answer.picks) {
        const part_object *object = part_.find(tag);
        std::string reason;
        if (!object) reason = "no such object in the part";
        else if (!admits(selection, *object)) reason = std::string("the selection mask does not admit a ") + kind_name(object->kind);
        else if (!seen.insert(tag).second) reason = "picked twice";
        if (!reason.empty()) {
            refused_.push_back({tag, reason});
            ui_->pick_refused(tag, reason);
            continue;
        }
        taken.push_back(tag);
    }

    tag_t *array = nullptr;
    // With nothing taken the caller gets a null array, unless the answer asks for one; then the
    // count is 0 but there is still a block to release.
    if (!taken.empty() || answer.array_when_empty) {
        array = static_cast<tag_t *>(allocate(taken.size() * sizeof(tag_t)));
        // Leaves before the outputs are written and before anything is highlighted.
        if (!array) return finish(out_of_memory);
        std::copy(taken.begin(), taken.end(), array);
    }
    // Picked objects stay highlighted after the dialog closes, until set_highlight turns them off.
    for (tag_t tag : taken) highlighted_.insert(tag);
    *response = answer.response;
    *count = static_cast<int>(taken.size());
    *objects = array;
    return finish(0);
}

int host::set_highlight(tag_t object, int is_on)
{
    if (int fault = begin(operation::UF_DISP_set_highlight, object)) return finish(fault);
    if (!api_open()) return finish(not_initialized);
    if (!part_.find(object)) return finish(unknown_object);
    if (is_on) highlighted_.insert(object);
    else highlighted_.erase(object);
    return finish(0);
}

void host::free_memory(void *data)
{
    // The result is dropped because this operation has no way to report a code; an injected fault
    // does not stop the release.
    begin(operation::UF_free);
    finish(0);
    if (!data) return;
    // Only pointers still recorded here reach std::free. An unknown one is noted in misuse_
    // instead, and null is accepted silently.
    auto it = allocations_.find(data);
    if (it == allocations_.end()) {
        misuse_.push_back("UF_free of a pointer that the host did not hand out or already released");
        return;
    }
    allocations_.erase(it);
    std::free(data);
}

int host::ask_distance_tolerance(double *tolerance)
{
    if (int fault = begin(operation::UF_MODL_ask_distance_tolerance)) return finish(fault);
    if (!api_open()) return finish(not_initialized);
    if (!tolerance) return finish(invalid_argument);
    *tolerance = part_.distance_tolerance;
    return finish(0);
}

// The returned int carries either an error code or the dialog's response, so 0 is not the only
// result of a call that worked.
int host::enter_reals(const char *text, const char items[][UF_MENU_ITEM_SIZE], int item_count,
                      double *values, int *unused)
{
    if (int fault = begin(operation::uc1609)) return finish(fault);
    // Records the value offered, before the dialog can change it. It is placed after begin, which
    // has just pushed this call's entry, and before the checks, so that refused calls record it
    // too.
    if (tracing_ && values && item_count > 0) trace_[open_calls_.back()].value = values[0];
    if (!api_open()) return finish(not_initialized);
    if (!text || !items || !values || !unused || item_count < 1) return finish(invalid_argument);

    entry_request request;
    request.text = text;
    for (int i = 0; i < item_count; ++i) {
        // strnlen stops at the row's end, since a text that fills its whole row has no terminator.
        request.items.emplace_back(items[i], strnlen(items[i], UF_MENU_ITEM_SIZE));
        request.values.push_back(values[i]);
    }
    entry_answer answer = ui_->enter_values(request);
    *unused = 0;
    // Only the first value can change, however many items are shown: values 0.1 and 5 with an
    // answer of 0.02 become 0.02 and 5. Back and cancel leave both as they were.
    if (answer.response != response_back && answer.response != response_cancel && answer.value)
        values[0] = *answer.value;
    return finish(answer.response);
}

int host::set_undo_mark(int, const char *name, UF_UNDO_mark_id_t *mark_id)
{
    if (int fault = begin(operation::UF_UNDO_set_mark)) return finish(fault);
    if (!api_open()) return finish(not_initialized);
    if (!mark_id) return finish(invalid_argument);
    // The id is incremented before use and is not reused after a mark is deleted. A null name is
    // stored as an empty one.
    marks_.push_back({++last_mark_id_, name ? name : ""});
    *mark_id = last_mark_id_;
    return finish(0);
}

int host::delete_undo_mark(UF_UNDO_mark_id_t mark_id, const char *name)
{
    if (int fault = begin(operation::UF_UNDO_delete_mark)) return finish(fault);
    if (!api_open()) return finish(not_initialized);
    auto it = std::find_if(marks_.begin(), marks_.end(),
                           [mark_id](const undo_mark &m) { return m.id == mark_id; });
    if (it == marks_.end()) return finish(unknown_undo_mark);
    // A null name skips the comparison; a wrong name leaves the mark in place.
    if (name && it->name != name) return finish(undo_mark_name_mismatch);
    marks_.erase(it);
    return finish(0);
}

int host::create_list(UF_list_p_t *list)
{
    if (int fault = begin(operation::UF_MODL_create_list)) return finish(fault);
    if (!api_open()) return finish(not_initialized);
    if (!list) return finish(invalid_argument);
    *list = new UF_list_s;
    // Recorded so that later calls can tell a live list from a stale pointer, and so that the
    // destructor can delete it.
    lists_.insert(*list);
    return finish(0);
}

int host::put_list_item(UF_list_p_t list, tag_t object)
{
    if (int fault = begin(operation::UF_MODL_put_list_item, object)) return finish(fault);
    if (!api_open()) return finish(not_initialized);
    if (!lists_.count(list)) return finish(invalid_list);
    if (!part_.find(object)) return finish(unknown_object);
    // Order and duplicates are kept, and join_members joins in this order.
    list->items.push_back(object);
    return finish(0);
}

int host::delete_list(UF_list_p_t *list)
{
    if (int fault = begin(operation::UF_MODL_delete_list)) return finish(fault);
    if (!api_open()) return finish(not_initialized);
    if (!list) return finish(invalid_argument);
    if (!*list) return finish(0);
    // Erasing by pointer value tests ownership without touching the list. Since the caller's
    // variable is set to null below, deleting through it again succeeds quietly, while a leftover
    // copy of the pointer ends up in misuse_.
    if (!lists_.erase(*list)) {
        misuse_.push_back("UF_MODL_delete_list of a list that the host did not hand out or already released");
        return finish(invalid_list);
    }
    delete *list;
    *list = nullptr;
    return finish(0);
}

// The points of a curve joined from `members`, each taken in the direction that
// continues from the one before; 0 or the code of why they cannot be joined.
int host::join_members(const std::vector<tag_t> &members, std::vector<point3> *points) const
{
    if (members.empty()) return empty_list;
    std::vector<const part_object *> objects;
    for (tag_t tag : members) {
        const part_object *object = part_.find(tag);
        if (!object) return unknown_object;
        // Refusing members without points is what makes the front and back calls below valid.
        if (!is_curve_or_edge(object->kind) || object->points.empty()) return not_curve_or_edge;
        objects.push_back(object);
    }
    const double tol = part_.distance_tolerance;
    auto meets = [tol](const point3 &a, const point3 &b) { return distance(a, b) <= tol; };

    // The first member runs backwards only when its start is where the second one meets it.
    bool reversed = false;
    if (objects.size() > 1) {
        const auto &first = objects[0]->points;
        const auto &second = objects[1]->points;
        // Say the first runs from (0,0,0) to (1,0,0) and the second from (0,0,0) to (0,1,0). Only
        // the first's start meets the second, so it is reversed and the result runs (1,0,0),
        // (0,0,0), (0,1,0). If both ends meet, it keeps its direction.
        bool end_meets = meets(first.back(), second.front()) || meets(first.back(), second.back());
        bool start_meets = meets(first.front(), second.front()) || meets(first.front(), second.back());
        reversed = !end_meets && start_meets;
    }
    points->assign(objects[0]->points.begin(), objects[0]->points.end());
    if (reversed) std::reverse(points->begin(), points->end());

    for (std::size_t i = 1; i < objects.size(); ++i) {
        const auto &next = objects[i]->points;
        point3 end = points->back();
        if (meets(end, next.front())) {
            // Skips the shared point, which is already the last one in the result: 2 points joined
            // with 3 give 4. Where the two differ within the tolerance, the earlier member's point
            // is kept.
            points->insert(points->end(), next.begin() + 1, next.end());
        } else if (meets(end, next.back())) {
            // The member runs the other way, so it is added from its end, again without the shared
            // point.
            points->insert(points->end(), next.rbegin() + 1, next.rend());
        } else {
            return curves_do_not_connect;
        }
    }
    return 0;
}

int host::create_joined_curve(UF_list_p_t curves, int join_type, tag_t *joined_curve, int *status)
{
    if (int fault = begin(operation::UF_CURVE_create_joined_curve)) return finish(fault);
    if (!api_open()) return finish(not_initialized);
    if (!joined_curve || !status) return finish(invalid_argument);
    if (!lists_.count(curves)) return finish(invalid_list);
    if (join_type != 2) return finish(unsupported_join_type);

    std::vector<point3> points;
    int code = join_members(curves->items, &points);
    if (code == 0 && part_.unused_tag() == NULL_TAG) code = no_free_tag;
    // Failed joins are recorded too, with their code and a null tag; calls refused by the checks
    // above are not.
    attempts_.push_back({curves->items, code, NULL_TAG});
    if (code != 0) return finish(code);

    part_object curve;
    curve.tag = part_.unused_tag();
    curve.kind = object_kind::spline;
    curve.points = std::move(points);
    curve.joined_from = curves->items;
    attempts_.back().tag = curve.tag;
    // The tag and member list are copied out here because the move into the part below empties
    // curve. The member curves stay in the part.
    joined_.push_back({curve.tag, curve.joined_from});
    *joined_curve = curve.tag;
    *status = 0;
    part_.add(std::move(curve));
    return finish(0);
}

// The three tolerances are ignored: the stored points are returned as they are, not resampled. The
// caller releases the array with free_memory.
int host::ask_curve_points(tag_t curve, double, double, double, int *num_pts, double **pts)
{
    if (int fault = begin(operation::UF_MODL_ask_curve_points, curve)) return finish(fault);
    if (!api_open()) return finish(not_initialized);
    if (!num_pts || !pts) return finish(invalid_argument);
    const part_object *object = part_.find(curve);
    if (!object) return finish(unknown_object);
    if (!is_curve_or_edge(object->kind)) return finish(not_curve_or_edge);

    std::size_t n = object->points.size();
    // Coordinates lie flat as x, y, z, so 2 points take 6 doubles. The memcpy below relies on
    // point3 being three doubles with nothing between them.
    auto *array = static_cast<double *>(allocate(n * 3 * sizeof(double)));
    if (!array) return finish(out_of_memory);
    if (n) std::memcpy(array, object->points.data(), n * 3 * sizeof(double));
    *num_pts = static_cast<int>(n);
    *pts = array;
    return finish(0);
}

void host::vec3_copy(const double source[3], double destination[3])
{
    // The call is counted and traced, but a fault code has nowhere to go, so the copy is still
    // made.
    begin(operation::UF_VEC3_copy);
    finish(0);
    destination[0] = source[0];
    destination[1] = source[1];
    destination[2] = source[2];
}

void host::vec3_distance(const double a[3], const double b[3], double *out)
{
    begin(operation::UF_VEC3_distance);
    finish(0);
    *out = distance({a[0], a[1], a[2]}, {b[0], b[1], b[2]});
}

// ---- Attachment ---------------------------------------------------------------------

namespace {
host *current_host = nullptr;  // the host API has no context argument
}

// Null while no scoped_host is alive.
host *attached_host() { return current_host; }

// The previous host is saved before the new one takes its place, so scopes can nest. They must end
// in reverse order, and the attached host must outlive its scope.
scoped_host::scoped_host(host &attached) : previous_(current_host) { current_host = &attached; }

scoped_host::~scoped_host() { current_host = previous_; }

}  // namespace standin
