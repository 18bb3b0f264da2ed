// standin_host.h -- the stand-in host: the host API over an in-memory part.
//
// Purpose: lets the command library build, run and be tested without the real
// CAD host. The library in this folder implements every operation of
// uf_host.h; this header is its control side, for tests and for hostsim: load
// a part, plug in the user's answers, make calls fail, and read back what the
// command did (the call trace, system log, listing window, messages, undo
// marks, joined curves and whatever it left unreleased).
//
// The part, the dialogs' side and the code tables have headers of their own
// (part.h, dialogs.h, codes.h); this one includes them all.
//
// The host API has no context argument, so the operations act on the host that
// is attached (scoped_host). Exactly one host is attached at a time.
#ifndef STANDIN_HOST_H
#define STANDIN_HOST_H

#include "codes.h"
#include "dialogs.h"
#include "part.h"
#include "standin_api.h"
#include "tag_set.h"
#include "tracked_memory.h"
#include "uf_host.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace standin {

// ---- What the host saw ----------------------------------------------------------------

struct trace_entry {
    operation op;
    std::optional<int> ret;       // the code, or the response of uc1609; none for void operations
    std::optional<tag_t> tag;     // the object, where the operation takes one
    std::optional<double> shown;  // uc1609: the first value as the dialog opened ...
    std::optional<double> returned;  // ... and as the call handed it back
    // The selection dialog: what it handed back, when it wrote its out-values.
    std::optional<int> response;
    std::optional<int> count;
    std::vector<tag_t> picks;     // the array's tags; empty when it handed out none
};

// A value that the host contract fixes, passed as another.
struct contract_violation {
    operation op;
    std::string argument;  // e.g. "flag", "mask[2]", "ctol"
    std::string value;     // what came, as text: 0, "Join", NULL
    std::string expected;  // what the contract fixes, in the same form
};

// What an injected fault leaves behind besides its code. A real host may well
// write its out-values before it reports a failure.
enum class fault_effects {
    none,        // the call returns at once: no out-value written, no dialog shown
    out_values,  // the out-values are written as if the call had succeeded
    // The same, except that no array is handed out: the array pointer is left
    // as it was, though the count that goes with it is written.
    out_values_without_arrays,
};

// A fault that fired: the `nth` call of `op` returned `code`.
struct fired_fault {
    operation op;
    long nth;
    int code;
    fault_effects effects;
};

struct undo_mark {
    UF_UNDO_mark_id_t id;
    std::string name;
    std::size_t changes = 0;  // how many changes of the part came before it (its undo takes back the rest)
};

// A mark that undo took the part back to, and what that took back.
struct undone_mark {
    UF_UNDO_mark_id_t id;
    std::string name;
    std::vector<tag_t> removed;  // the objects made after the mark, removed, newest first
};

struct joined_curve {
    tag_t tag;
    shared_list<tag_t> members;  // in list order
};

// A call of the join that got as far as reading its list, and how it ended.
struct join_attempt {
    shared_list<tag_t> members;  // the list's items, in list order
    int code;                    // 0 when the curve was created
    tag_t tag;                   // the new curve, or NULL_TAG
    shared_list<tag_t> picked{}; // the picks the command was handed, in their order (the members' copy when the same)
    double tolerance = 0;        // the tolerance the command had (its entry dialog's value)
};

// A warning of the tolerance dialog: what the value taken makes of the picks.
struct tolerance_warning {
    int pass;          // from 1: the join it was given for
    double tolerance;
    std::string text;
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
    // The `nth` call (from 1) of `op` fails with `code`. With `effects` other than
    // none the call first does what it would have done for its out-values: a
    // dialog shows and takes its answer, a list is created, points are handed
    // out (the picks of a failed selection are not highlighted: its caller owes
    // no highlight removal). Operations without out-values fail alike either
    // way, and so do UF_UNDO_set_mark and UF_CURVE_create_joined_curve, whose
    // out-values would name a mark or a curve that the failed call did not make.
    void inject_fault(operation op, long nth, int code, fault_effects effects = fault_effects::none);
    void set_listing_window_available(bool available) { listing_available_ = available; }
    // The trace is kept only while tracing is on (the default); counts always are.
    void set_tracing(bool on);
    // At most `calls` calls traced: the call past them drops the trace and
    // turns tracing off, and the counts go on (trace_cut() then says so).
    void set_trace_limit(std::size_t calls) { trace_limit_ = calls; }
    bool trace_cut() const { return trace_cut_; }

    // What the command did.
    const std::vector<trace_entry> &trace() const { return trace_; }
    long calls(operation op) const { return calls_[static_cast<std::size_t>(op)]; }
    const std::string &syslog() const { return syslog_; }
    const std::string &listing() const { return listing_; }
    const std::vector<std::string> &messages() const { return messages_; }
    const std::vector<undo_mark> &undo_marks() const { return marks_; }
    // The marks undone (undo_to_mark), in the order undone.
    const std::vector<undone_mark> &undone() const { return undone_; }
    const std::vector<joined_curve> &joined() const { return joined_; }
    const std::vector<join_attempt> &join_attempts() const { return attempts_; }
    const std::vector<refused_pick> &refused_picks() const { return refused_; }
    // The warnings of every tolerance taken in this host's runs, in order.
    const std::vector<tolerance_warning> &tolerance_warnings() const { return warnings_; }
    // The entries of the last mask installed in a selection dialog.
    const std::vector<UF_UI_mask_t> &last_mask() const { return last_mask_; }
    // Misuse of the API that a real host might crash on: frees of pointers it did
    // not hand out or already released, unknown lists, and the like.
    const std::vector<std::string> &misuse() const { return misuse_; }
    // Fixed values of the contract (uf_host.h) that came as others; see contract.cpp.
    const std::vector<contract_violation> &contract_violations() const { return violations_; }
    // The injected faults that fired, in order.
    const std::vector<fired_fault> &fired_faults() const { return fired_; }
    std::size_t outstanding_allocations() const { return memory_.outstanding(); }
    std::size_t outstanding_lists() const { return lists_.size(); }
    std::vector<tag_t> highlighted() const;  // sorted
    bool is_highlighted(tag_t tag) const { return highlighted_.contains(tag); }
    bool api_open() const { return api_opened_ > 0; }
    // The tolerance a chain pick takes unless given one: what the tolerance
    // dialog would show next, the last value it returned in this run of the
    // command, else the part's distance tolerance.
    double chain_tolerance() const;
    // The index of the part's ends for chain queries at `tolerance`; built
    // when first asked for, and again once the part has grown (a join) or the
    // tolerance outgrows its cells.
    const end_index &ends(double tolerance);

    // Undo, as the host's user does it after the command: takes the part back
    // to how it was when mark `mark_id` was set, and removes that mark and
    // every later one. Each change made since is reversed, newest first (a
    // join's curve removed), so the part's objects, their order and tags, and
    // the tag the next object gets are as they were then; an object removed
    // takes its highlight with it, and no other highlight changes (the
    // command has removed the ones it set). 0, or unknown_undo_mark.
    int undo_to_mark(UF_UNDO_mark_id_t mark_id);
    // What undo_to_mark(mark_id) would remove, newest first; empty for an unknown mark.
    std::vector<tag_t> made_since(UF_UNDO_mark_id_t mark_id) const;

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
    void free_memory(void *data)
    {
        if (STANDIN_LIKELY(quiet(operation::UF_free) && memory_.release_own_slot(data)))
            return count(operation::UF_free);
        free_memory_otherwise(data);
    }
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
                         double **pts)
    {
        std::size_t n = 0;
        const point3 *points = nullptr;
        void *array = nullptr;
        if (STANDIN_LIKELY(quiet(operation::UF_MODL_ask_curve_points) && api_open() && num_pts && pts &&
                           all_plus_zero(ctol, atol, stol) &&
                           (points = part_.short_curve_points(curve, &n)) != nullptr &&
                           (array = memory_.allocate_from_own_slot(n * sizeof(point3))) != nullptr)) {
            hand_out_short_curve(points, n, array, num_pts, pts);
            return 0;
        }
        return ask_curve_points_otherwise(curve, ctol, atol, stol, num_pts, pts);
    }
    void vec3_copy(const double source[3], double destination[3])
    {
        if (!STANDIN_LIKELY(quiet(operation::UF_VEC3_copy))) return vec3_copy_in_full(source, destination);
        count(operation::UF_VEC3_copy);
        destination[0] = source[0];
        destination[1] = source[1];
        destination[2] = source[2];
    }
    void vec3_distance(const double a[3], const double b[3], double *out)
    {
        if (!STANDIN_LIKELY(quiet(operation::UF_VEC3_distance))) return vec3_distance_in_full(a, b, out);
        count(operation::UF_VEC3_distance);
        *out = distance({a[0], a[1], a[2]}, {b[0], b[1], b[2]});
    }

private:
    // The ordering's four operations above take a short way for the common
    // good call that is neither traced nor has a fault waiting (quiet), with
    // the same effects; any other call goes the full way, through these.
    STANDIN_COLD void free_memory_otherwise(void *data);
    STANDIN_COLD int ask_curve_points_otherwise(tag_t curve, double ctol, double atol, double stol, int *num_pts,
                                                double **pts);
    // The short way's effects: a short curve's points copied into `array`.
    void hand_out_short_curve(const point3 *points, std::size_t n, void *array, int *num_pts, double **pts)
    {
        // The count written is a constant on each branch, not the row's
        // value: the caller's address of the last point then waits for no
        // read of the row, only for the points themselves.
        if (STANDIN_LIKELY(n == 2)) {
            std::memcpy(array, points, 2 * sizeof(point3));
            *num_pts = 2;
        } else {
            std::memcpy(array, points, sizeof(point3));
            *num_pts = 1;
        }
        count(operation::UF_MODL_ask_curve_points);
        *pts = static_cast<double *>(array);
    }
    void free_memory_in_full(void *data);
    int ask_curve_points_in_full(tag_t curve, double ctol, double atol, double stol, int *num_pts,
                                 double **pts);
    STANDIN_COLD void vec3_copy_in_full(const double source[3], double destination[3]);
    STANDIN_COLD void vec3_distance_in_full(const double a[3], const double b[3], double *distance);
    bool quiet(operation op) const { return !watched_[static_cast<std::size_t>(op)]; }
    // Whether the three are +0.0, told from their bits at once; -0.0, which the
    // contract takes as 0.0 too, goes the full way.
    static bool all_plus_zero(double a, double b, double c)
    {
        std::uint64_t bits[3];
        std::memcpy(&bits[0], &a, sizeof a);
        std::memcpy(&bits[1], &b, sizeof b);
        std::memcpy(&bits[2], &c, sizeof c);
        return (bits[0] | bits[1] | bits[2]) == 0;
    }
    void count(operation op) { ++calls_[static_cast<std::size_t>(op)]; }

    struct selection_state;
    // The entry points' way in when the attached host is quiet (host_internal.h).
    friend struct quiet_calls;

    // An injected fault for the call begun: its code (0 for none) and what it leaves.
    struct injected {
        int code;
        fault_effects effects;
        bool returns_at_once() const { return code != 0 && effects == fault_effects::none; }
        bool hands_out_arrays() const { return effects != fault_effects::out_values_without_arrays; }
    };

    // Counts and traces a call of `op`; returns the fault injected for this call.
    // A call that is not traced and has no fault waiting is counted, and that is all.
    injected begin(operation op, std::optional<tag_t> tag = std::nullopt)
    {
        const auto index = static_cast<std::size_t>(op);
        const long nth = ++calls_[index];
        if (!watched_[index]) return {0, fault_effects::none};
        return begin_watched(op, nth, tag);
    }
    STANDIN_COLD injected begin_watched(operation op, long nth, std::optional<tag_t> tag);
    // Records the returned code of the call begun last for `op`, and returns it.
    int finish(int code)
    {
        if (tracing_) finish_traced(code);
        return code;
    }
    STANDIN_COLD void finish_traced(int code);
    // Whether the calls of each operation are traced or have faults waiting.
    void update_watched();
    // Tracked memory for the caller to release with UF_free; nullptr when there is none.
    void *allocate(std::size_t bytes) { return memory_.allocate(bytes); }
    bool admits(const selection_state &selection, const part_object &object) const;
    int join_members(const std::vector<tag_t> &members, point_list *points, piece_list *pieces,
                     bool *lines_only) const;

    // The contract checks (contract.cpp): each compares what came with what the
    // contract fixes and records a violation; none changes what the call does.
    void check_print_syslog(int flag);
    void check_show_message(int flag);
    void check_sel_mask(int action, int count, const UF_UI_mask_t *mask);
    void check_selection_dialog(const char *message, const char *title, int scope,
                                UF_UI_sel_init_fn_t init_proc, const void *user_data);
    void check_highlight(int is_on);
    void check_entry_dialog(const char *text, const char items[][UF_MENU_ITEM_SIZE], int item_count);
    void check_undo_mark(operation op, const int *visibility, const char *name);
    void check_join(int join_type);
    void check_curve_points(double ctol, double atol, double stol)
    {
        // The hot path: three compares, and nothing more unless one fails.
        if (ctol != 0.0 || atol != 0.0 || stol != 0.0) curve_points_violated(ctol, atol, stol);
    }
    void curve_points_violated(double ctol, double atol, double stol);
    void violated(operation op, const char *argument, std::string value, std::string expected);

    part part_;
    scripted_dialogs script_;
    user_interface *ui_;
    bool listing_available_ = true;
    bool tracing_ = true;
    std::size_t trace_limit_ = static_cast<std::size_t>(-1);
    bool trace_cut_ = false;
    int api_opened_ = 0;

    std::vector<trace_entry> trace_;
    std::vector<std::size_t> open_calls_;  // trace indices of calls not yet finished
    std::array<long, operation_count> calls_{};
    struct fault_plan {
        long nth;
        int code;
        fault_effects effects;
    };
    std::array<std::vector<fault_plan>, operation_count> faults_;
    std::vector<fired_fault> fired_;
    // By operation: traced, or a fault waits for one of its calls. Kept by
    // update_watched(), so that begin() needs one test for the common case.
    std::array<bool, operation_count> watched_{};

    std::string syslog_;
    std::string listing_;
    std::vector<std::string> messages_;
    std::vector<undo_mark> marks_;
    UF_UNDO_mark_id_t last_mark_id_ = 0;
    // What changed in the part while a mark was set, oldest first, for undo:
    // an object added (a joined curve), with the highest tag before it. Only
    // the changes are kept, never a copy of the part.
    struct part_change {
        tag_t added;
        tag_t highest_before;
    };
    std::vector<part_change> changes_;
    std::vector<undone_mark> undone_;
    std::vector<joined_curve> joined_;
    std::vector<join_attempt> attempts_;
    std::vector<tolerance_warning> warnings_;
    std::vector<tag_t> handed_picks_;  // by the last selection dialog
    std::size_t handed_count_ = 0;     // how many selections handed picks out
    double entry_value_ = 0;           // the last entry dialog's first value, as it returned
    struct warned {
        std::size_t selection;
        double tolerance;
        std::vector<std::string> lines;
    };
    std::optional<warned> last_warned_;  // a dialog asks as the user types; the host then records it
    const std::vector<std::string> &warnings_for(double tolerance);
    std::vector<refused_pick> refused_;
    // The room a dialog's texts and lists take, kept from one dialog to the
    // next, so that a pass of the command allocates none for them. A dialog
    // takes it as it opens and gives it back as it closes; one that finds it
    // taken (opened from another's callback) makes its own.
    struct dialog_room {
        std::string prompt, title;
        std::vector<UF_UI_mask_t> mask;
        std::vector<tag_t> taken;
        tag_set seen;  // empty whenever kept
        std::vector<std::string> items;
        std::vector<double> values;
    };
    dialog_room room_;
    std::vector<UF_UI_mask_t> last_mask_;
    std::vector<std::string> misuse_;
    std::vector<contract_violation> violations_;

    tracked_memory memory_;  // handed out for UF_free and not yet released
    std::unordered_set<UF_list_p_t> lists_;
    // The last list deleted, emptied, with its entry in lists_: the next list
    // created takes both, so that a pass's list costs no allocation.
    std::unordered_set<UF_list_p_t>::node_type spare_list_;
    tag_set highlighted_;
    selection_state *active_selection_ = nullptr;
    std::optional<double> entered_tolerance_;  // returned by uc1609 in this run
    std::unique_ptr<end_index> ends_;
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
