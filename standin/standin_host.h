// standin_host.h -- the stand-in host: the host API over an in-memory part.
//
// Purpose: lets the command library build, run and be tested without the real
// CAD host. The library in this folder implements every operation of
// uf_host.h; this header is its control side, for tests and for hostsim: load
// a part, plug in the user's answers, make calls fail, and read back what the
// command did (the call trace, system log, listing window, messages, undo
// marks, joined curves and whatever it left unreleased).
//
// The host API has no context argument, so the operations act on the host that
// is attached (scoped_host). Exactly one host is attached at a time.
#ifndef STANDIN_HOST_H
#define STANDIN_HOST_H

#include "uf_host.h"

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The stand-in's own C++ symbols are exported from its shared library too.
#if defined(_WIN32)
#  if defined(UF_HOST_IMPLEMENTATION)
#    define STANDIN_API __declspec(dllexport)
#  else
#    define STANDIN_API __declspec(dllimport)
#  endif
#else
#  define STANDIN_API __attribute__((visibility("default")))
#endif

namespace standin {

// ---- Operations ---------------------------------------------------------------

// Every operation of the host API, once: the enum, the names and the lookup
// all come from this list.
#define STANDIN_OPERATIONS(X)                                                              \
    X(UF_initialize)                                                                       \
    X(UF_terminate)                                                                        \
    X(UF_get_fail_message)                                                                 \
    X(UF_print_syslog)                                                                     \
    X(UF_UI_open_listing_window)                                                           \
    X(UF_UI_write_listing_window)                                                          \
    X(uc1601)                                                                              \
    X(UF_UI_set_sel_mask)                                                                  \
    X(UF_UI_select_with_class_dialog)                                                      \
    X(UF_DISP_set_highlight)                                                               \
    X(UF_free)                                                                             \
    X(UF_MODL_ask_distance_tolerance)                                                      \
    X(uc1609)                                                                              \
    X(UF_UNDO_set_mark)                                                                    \
    X(UF_UNDO_delete_mark)                                                                 \
    X(UF_MODL_create_list)                                                                 \
    X(UF_MODL_put_list_item)                                                               \
    X(UF_MODL_delete_list)                                                                 \
    X(UF_CURVE_create_joined_curve)                                                        \
    X(UF_MODL_ask_curve_points)                                                            \
    X(UF_VEC3_copy)                                                                        \
    X(UF_VEC3_distance)

enum class operation {
#define STANDIN_OPERATION_ENUM(name) name,
    STANDIN_OPERATIONS(STANDIN_OPERATION_ENUM)
#undef STANDIN_OPERATION_ENUM
};
constexpr std::size_t operation_count = static_cast<std::size_t>(operation::UF_VEC3_distance) + 1;

STANDIN_API const char *operation_name(operation op);
// The operation called `name`; nullopt when there is none.
STANDIN_API std::optional<operation> find_operation(std::string_view name);
// Whether the operation returns a code (or, for uc1609, a response) that a fault can replace.
STANDIN_API bool returns_code(operation op);

// ---- Failure codes --------------------------------------------------------------

// Every code the stand-in returns, with its message text.
#define STANDIN_FAIL_CODES(X)                                                              \
    X(not_initialized, 101, "The user-function API is not initialized")                    \
    X(invalid_argument, 102, "A required argument is missing")                             \
    X(unknown_object, 103, "The object does not exist in the part")                        \
    X(not_curve_or_edge, 104, "The object is not a curve or an edge")                      \
    X(invalid_list, 105, "The object list is not valid")                                   \
    X(empty_list, 106, "There are no curves to join")                                      \
    X(unsupported_join_type, 107, "The join type is not supported")                        \
    X(curves_do_not_connect, 108,                                                          \
      "The curves do not connect end to end within the distance tolerance")                \
    X(unknown_undo_mark, 109, "The undo mark does not exist")                              \
    X(undo_mark_name_mismatch, 110, "The undo mark has another name")                      \
    X(invalid_selection, 112, "The selection handle is not valid")                         \
    X(invalid_mask, 113, "The selection mask is not valid")                                \
    X(listing_window_unavailable, 114, "The listing window is not available")             \
    X(out_of_memory, 115, "The host is out of memory")                                     \
    X(no_free_tag, 116, "The part has no tag left for a new object")

enum fail_code : int {
#define STANDIN_FAIL_CODE_ENUM(name, value, text) name = value,
    STANDIN_FAIL_CODES(STANDIN_FAIL_CODE_ENUM)
#undef STANDIN_FAIL_CODE_ENUM
};

// The message text of `code`; "" for a code the stand-in does not know.
STANDIN_API const char *fail_message(int code);

// Dialog responses.
constexpr int response_back = 1;
constexpr int response_cancel = 2;
constexpr int response_ok = 3;

// ---- The part ---------------------------------------------------------------------

enum class object_kind { line, arc, conic, spline, edge, point };

STANDIN_API const char *kind_name(object_kind kind);
STANDIN_API std::optional<object_kind> find_kind(std::string_view name);
// Curves and edges, the objects a join takes; a point is neither.
STANDIN_API bool is_curve_or_edge(object_kind kind);

using point3 = std::array<double, 3>;

STANDIN_API double distance(const point3 &a, const point3 &b);

struct part_object {
    tag_t tag = NULL_TAG;            // unique, non-zero
    object_kind kind = object_kind::line;
    std::vector<point3> points;      // from the object's start to its end
    std::vector<tag_t> joined_from;  // members, for a curve that a join created
};

// The objects of a part, found by tag in constant time.
class STANDIN_API part {
public:
    double distance_tolerance = 0.001;  // the modelling distance tolerance

    // Makes room for `count` objects.
    void reserve(std::size_t count)
    {
        objects_.reserve(count);
        index_.reserve(count);
    }
    // Adds `object`; false (and nothing added) when its tag is 0 or taken.
    bool add(part_object object);
    const part_object *find(tag_t tag) const;
    const std::vector<part_object> &objects() const { return objects_; }
    // A tag that no object has yet; NULL_TAG when the highest tag is taken.
    tag_t unused_tag() const { return tag_t(highest_tag_ + 1); }

private:
    std::vector<part_object> objects_;
    std::unordered_map<tag_t, std::size_t> index_;
    tag_t highest_tag_ = 0;
};

// ---- The user, as the dialogs see them ------------------------------------------------

struct selection_request {
    std::string prompt;  // first text of the dialog
    std::string title;   // second text
    // What the installed mask admits, in part order; made only when asked for,
    // since a scripted answer does not need it.
    std::function<std::vector<const part_object *>()> selectable;
};

struct selection_answer {
    std::vector<tag_t> picks;       // in the order picked
    int response = response_ok;
    bool array_when_empty = false;  // hand out an empty array rather than NULL
};

struct entry_request {
    std::string text;
    std::vector<std::string> items;
    std::vector<double> values;  // as shown when the dialog opens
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

// ---- What the host saw ----------------------------------------------------------------

struct trace_entry {
    operation op;
    std::optional<int> ret;      // the code, or the response of uc1609; none for void operations
    std::optional<tag_t> tag;    // the object, where the operation takes one
    std::optional<double> value; // uc1609: the first value shown when it opened
};

struct undo_mark {
    UF_UNDO_mark_id_t id;
    std::string name;
};

struct joined_curve {
    tag_t tag;
    std::vector<tag_t> members;  // in list order
};

// A call of the join that got as far as reading its list, and how it ended.
struct join_attempt {
    std::vector<tag_t> members;  // the list's items, in list order
    int code;                    // 0 when the curve was created
    tag_t tag;                   // the new curve, or NULL_TAG
};

struct refused_pick {
    tag_t tag;
    std::string reason;
};

// ---- The host -----------------------------------------------------------------------

class STANDIN_API host {
public:
    explicit host(part model = part());
    ~host();
    host(const host &) = delete;
    host &operator=(const host &) = delete;

    // Set-up.
    part &model() { return part_; }
    const part &model() const { return part_; }
    // The answerer of the dialogs; nullptr restores the built-in script().
    void set_user_interface(user_interface *ui) { ui_ = ui ? ui : &script_; }
    scripted_dialogs &script() { return script_; }
    // The `nth` call (from 1) of `op` fails with `code`, leaving its out-values unset.
    void inject_fault(operation op, long nth, int code);
    void set_listing_window_available(bool available) { listing_available_ = available; }
    // The trace is kept only while tracing is on (the default); counts always are.
    void set_tracing(bool on) { tracing_ = on; }

    // What the command did.
    const std::vector<trace_entry> &trace() const { return trace_; }
    long calls(operation op) const { return calls_[static_cast<std::size_t>(op)]; }
    const std::string &syslog() const { return syslog_; }
    const std::string &listing() const { return listing_; }
    const std::vector<std::string> &messages() const { return messages_; }
    const std::vector<undo_mark> &undo_marks() const { return marks_; }
    const std::vector<joined_curve> &joined() const { return joined_; }
    const std::vector<join_attempt> &join_attempts() const { return attempts_; }
    const std::vector<refused_pick> &refused_picks() const { return refused_; }
    // The entries of the last mask installed in a selection dialog.
    const std::vector<UF_UI_mask_t> &last_mask() const { return last_mask_; }
    // Misuse of the API that a real host might crash on: frees of pointers it did
    // not hand out or already released, unknown lists, and the like.
    const std::vector<std::string> &misuse() const { return misuse_; }
    std::size_t outstanding_allocations() const { return allocations_.size(); }
    std::size_t outstanding_lists() const { return lists_.size(); }
    std::vector<tag_t> highlighted() const;  // sorted
    bool is_highlighted(tag_t tag) const { return highlighted_.count(tag) != 0; }
    bool api_open() const { return api_opened_ > 0; }

    // The operations, as uf_host.h declares them.
    int initialize();
    int terminate();
    int get_fail_message(int code, char *message);
    int print_syslog(const char *text, int flag);
    int open_listing_window();
    int write_listing_window(const char *text);
    int show_message(const char *text, int flag);
    int set_sel_mask(UF_UI_selection_p_t select, int action, int count, const UF_UI_mask_t *mask);
    int select_with_class_dialog(const char *message, const char *title, int scope,
                                 UF_UI_sel_init_fn_t init_proc, void *user_data, int *response,
                                 int *count, tag_t **objects);
    int set_highlight(tag_t object, int is_on);
    void free_memory(void *data);
    int ask_distance_tolerance(double *tolerance);
    int enter_reals(const char *text, const char items[][UF_MENU_ITEM_SIZE], int item_count,
                    double *values, int *unused);
    int set_undo_mark(int visibility, const char *name, UF_UNDO_mark_id_t *mark_id);
    int delete_undo_mark(UF_UNDO_mark_id_t mark_id, const char *name);
    int create_list(UF_list_p_t *list);
    int put_list_item(UF_list_p_t list, tag_t object);
    int delete_list(UF_list_p_t *list);
    int create_joined_curve(UF_list_p_t curves, int join_type, tag_t *joined_curve, int *status);
    int ask_curve_points(tag_t curve, double ctol, double atol, double stol, int *num_pts,
                         double **pts);
    void vec3_copy(const double source[3], double destination[3]);
    void vec3_distance(const double a[3], const double b[3], double *distance);

private:
    struct selection_state;

    // Counts and traces a call of `op`; returns the injected code for this call, or 0.
    int begin(operation op, std::optional<tag_t> tag = std::nullopt);
    // Records the returned code of the call begun last for `op`, and returns it.
    int finish(int code);
    // Tracked memory for the caller to release with UF_free; nullptr when there is none.
    void *allocate(std::size_t bytes);
    bool admits(const selection_state &selection, const part_object &object) const;
    int join_members(const std::vector<tag_t> &members, std::vector<point3> *points) const;

    part part_;
    scripted_dialogs script_;
    user_interface *ui_;
    bool listing_available_ = true;
    bool tracing_ = true;
    int api_opened_ = 0;

    std::vector<trace_entry> trace_;
    std::vector<std::size_t> open_calls_;  // trace indices of calls not yet finished
    std::array<long, operation_count> calls_{};
    std::array<std::vector<std::pair<long, int>>, operation_count> faults_;

    std::string syslog_;
    std::string listing_;
    std::vector<std::string> messages_;
    std::vector<undo_mark> marks_;
    UF_UNDO_mark_id_t last_mark_id_ = 0;
    std::vector<joined_curve> joined_;
    std::vector<join_attempt> attempts_;
    std::vector<refused_pick> refused_;
    std::vector<UF_UI_mask_t> last_mask_;
    std::vector<std::string> misuse_;

    std::unordered_set<void *> allocations_;  // handed out and not yet released
    std::unordered_set<UF_list_p_t> lists_;
    std::unordered_set<tag_t> highlighted_;
    selection_state *active_selection_ = nullptr;
};

// Attaches a host to the API for its lifetime; the previous one comes back after.
class STANDIN_API scoped_host {
public:
    explicit scoped_host(host &attached);
    ~scoped_host();
    scoped_host(const scoped_host &) = delete;
    scoped_host &operator=(const scoped_host &) = delete;

private:
    host *previous_;
};

// The attached host, or nullptr.
STANDIN_API host *attached_host();

}  // namespace standin

#endif  // STANDIN_HOST_H
