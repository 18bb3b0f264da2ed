// The stand-in's refusals: every code an operation returns for bad input, and
// every misuse it records, one row each. A row breaks one thing about a call
// that is otherwise right, so that dropping or loosening the check it names
// changes what the row sees.
//
// Each row runs three ways, since the ordering's operations have short ways
// that each repeat the checks: traced (the full way), untraced (the quiet
// host's short ways), and untraced with the host's own array held (the short
// way through a chunk's free slot).
#include "test_host.h"

#include <cstdint>
#include <functional>

namespace {

using standin::object_kind;
using standin::operation;
using test_support::make_line;
using test_support::make_object;

using test_support::prompt;
using test_support::tolerance_item;
using test_support::curve_mask;

// The part of every row:
//   1  line (0,0,0) -> (1,0,0)        3  point (5,5,0)      5  line (10,0,0) -> (11,0,0)
//   2  line (1,0,0) -> (2,0,0)        4  line of no points
//   500000  point, a tag past the part's table (found through its map)
standin::part refusal_part()
{
    standin::part part;
    part.add(make_line(1, {0, 0, 0}, {1, 0, 0}));
    part.add(make_line(2, {1, 0, 0}, {2, 0, 0}));
    part.add(make_object(3, object_kind::point, {{5, 5, 0}}));
    part.add(make_object(4, object_kind::line, {}));
    part.add(make_line(5, {10, 0, 0}, {11, 0, 0}));
    part.add(make_object(500000, object_kind::point, {{6, 6, 0}}));
    return part;
}

// ---- Calls right in every argument but the one a row names ----------------------------

int curve_points(tag_t tag, int *num_pts, double **pts)
{
    // The code is kept in a local because the array has to be given back before returning, whether
    // the query succeeded or not.
    int code = UF_MODL_ask_curve_points(tag, 0.0, 0.0, 0.0, num_pts, pts);
    // The guard is for the row that passes no array pointer, where there is nothing to
    // dereference. In the other refused rows `*pts` starts as nullptr, and those rows expect no
    // misuse, so giving back NULL has to pass unrecorded, even with the API closed or no host
    // attached.
    if (pts) UF_free(*pts);
    return code;
}

// Supplies a valid count and array pointer, so that the tag is the one thing left for the query to
// refuse: 99 has no object, 3 is a point.
int curve_points_of(tag_t tag)
{
    int n = 0;
    double *pts = nullptr;
    return curve_points(tag, &n, &pts);
}

// Runs a whole selection with the mask set as it should be, leaving the three out-pointers to the
// row. Each can be NULL, and whatever array comes back is freed here, so callers must not use
// `*objects` afterwards.
int select_into(int *response, int *count, tag_t **objects)
{
    int code = UF_UI_select_with_class_dialog(
        prompt, prompt, UF_UI_SEL_SCOPE_ANY_IN_ASSEMBLY,
        [](UF_UI_selection_p_t select, void *) {
            // The callback answers 1 only if the mask was installed, so a mask that fails here is
            // passed on to the dialog instead of being ignored. Compare `mask_in_dialog`, which
            // answers 1 either way.
            return UF_UI_set_sel_mask(select, UF_UI_SEL_MASK_CLEAR_AND_ENABLE_SPECIFIC, 5, curve_mask) == 0 ? 1 : 0;
        },
        nullptr, response, count, objects);
    // Same guard as in `curve_points`: the row without an array pointer passes NULL here, and
    // dereferencing it would crash the test rather than report a code.
    if (objects) UF_free(*objects);
    return code;
}

// All three out-pointers are valid here, so the row that uses this sees the refusal that comes
// from the closed API alone.
int select_picks()
{
    int response = 0, count = 0;
    tag_t *objects = nullptr;
    return select_into(&response, &count, &objects);
}

// The selection mask as a dialog's set-up callback installs it, with the handle
// that `handle` makes of the dialog's own; the code it returned.
struct mask_call {
    // A function rather than a handle, because the dialog's own handle is known only once its
    // set-up callback runs. `own_handle` passes it through and `other_handle` swaps it for a
    // different address.
    UF_UI_selection_p_t (*handle)(UF_UI_selection_p_t own);
    int action;
    int count;
    const UF_UI_mask_t *mask;
};
// Carries the call into the set-up callback, which captures nothing and so cannot see the locals
// of `mask_in_dialog`; `mask_code` carries the result back out. Both are overwritten by each call,
// so calls must not be nested or run at the same time.
mask_call pending_mask;
int mask_code;

// Opens a dialog just to get a live handle, tries the mask inside its set-up callback, and returns
// the mask's code. The dialog's own code is dropped, since the rows are about the mask.
int mask_in_dialog(mask_call call)
{
    pending_mask = call;
    // Reset before each dialog, so that if the callback does not run, the code left by an earlier
    // row cannot be taken for this one's. A row expecting 0 would then see -1 and fail.
    mask_code = -1;
    int response = 0, count = 0;
    tag_t *objects = nullptr;
    UF_UI_select_with_class_dialog(
        prompt, prompt, UF_UI_SEL_SCOPE_ANY_IN_ASSEMBLY,
        [](UF_UI_selection_p_t select, void *) {
            // The handle is made here, while the dialog is open, because the mask is to be checked
            // against the dialog that is open at that moment.
            mask_code = UF_UI_set_sel_mask(pending_mask.handle(select), pending_mask.action, pending_mask.count,
                                           pending_mask.mask);
            // Answers 1 even after a refused mask, so the dialog is told nothing of the refusal;
            // the row reads it from `mask_code` instead.
            return 1;
        },
        nullptr, &response, &count, &objects);
    // Whatever was selected is given back, as the test expects no outstanding allocations after a
    // row. The pointer starts as nullptr, so a dialog that selects nothing leaves NULL to free.
    UF_free(objects);
    return mask_code;
}

UF_UI_selection_p_t own_handle(UF_UI_selection_p_t own) { return own; }

// Ignores the dialog's handle and returns a non-null address that cannot equal it. The static
// keeps that address valid after the return; a local's would dangle. Being non-null, it tests a
// comparison with the open dialog's handle and not just a check for NULL.
UF_UI_selection_p_t other_handle(UF_UI_selection_p_t)
{
    static int not_a_dialog = 0;
    return &not_a_dialog;
}

int enter(const char *text, const char (*items)[UF_MENU_ITEM_SIZE], int item_count, double *values, int *unused)
{
    return uc1609(text, items, item_count, values, unused);
}

// Fills in a valid value array and out-value, so that only the text, the items or the item count
// can be at fault. Rows that break one of the two pointers call `enter` directly.
int enter_with(const char *text, const char (*items)[UF_MENU_ITEM_SIZE], int item_count)
{
    double value = 0.5;
    int unused = 0;
    return enter(text, items, item_count, &value, &unused);
}

// Joins the objects `tags` with `join_type`, into `joined` and `status`.
int join(std::initializer_list<tag_t> tags, int join_type, tag_t *joined, int *status)
{
    // The codes of creating and filling the list are dropped, because the row is about the join.
    // With {1, 3}, for example, the point goes into the list and it is the join that must answer
    // `not_curve_or_edge`.
    UF_list_p_t list = nullptr;
    UF_MODL_create_list(&list);
    for (tag_t tag : tags) UF_MODL_put_list_item(list, tag);
    int code = UF_CURVE_create_joined_curve(list, join_type, joined, status);
    // Runs after a refused join as well, since the test expects no outstanding lists. The join's
    // code is saved first so that this call cannot replace it.
    UF_MODL_delete_list(&list);
    return code;
}

// Uses join type 2, the one the other rows treat as right; type 1 has its own row and is refused
// as `unsupported_join_type`. With the out-values valid too, the tags decide the result: {} is an
// empty list, {1, 5} does not connect.
int join_of(std::initializer_list<tag_t> tags)
{
    tag_t joined = NULL_TAG;
    int status = 0;
    return join(tags, 2, &joined, &status);
}

// A list handle that the host never handed out.
UF_list_p_t foreign_list()
{
    // Static, so the address outlives the call and stays the same each time. Only an int lies
    // behind it, so the handle has to be told from a real one by its address, without reading
    // through it as a list.
    static int not_a_list = 0;
    return reinterpret_cast<UF_list_p_t>(&not_a_list);
}

// ---- The table ----------------------------------------------------------------------------

// The host as a row's call finds it. A row for a closed API runs with no host
// attached as well, and must be refused so too.
enum class api_state { open, closed, no_host };

// Rows are filled by position, so one that needs a later field must spell out those before it:
// `api_state::open, 0, 1` means no misuse and one violation, and `open, 1` means one misuse.
// Adding a field in the middle shifts the values of existing rows.
struct refusal {
    const char *what;
    // The operation whose call count must rise while `call` runs. It shows that the call got as
    // far as the operation being tested, and did not stop at a step before it.
    operation op;
    std::function<int()> call;  // the call with the one bad argument; its code (0 for UF_free)
    int code;                   // the code it must return
    api_state state = api_state::open;
    std::size_t misuse = 0;      // misuse it records
    std::size_t violations = 0;  // contract violations it records as well (contract_test.cpp pins them)
    // Left empty for most rows. Where it is set, it creates a condition no argument can express,
    // such as a line at tag UINT32_MAX, which leaves no higher tag for a joined curve.
    std::function<void(standin::host &)> prepare = nullptr;  // the host set up for the row, before it opens
};

// Calls are repeated, so each must set up and clean up its own state. An open row's call runs
// three times, once per way; a closed one's runs six, as each way also tries it with no host
// attached.
const refusal refusals[] = {
    // The API not opened: each operation that needs it open.
    {"terminate, not opened", operation::UF_terminate, [] { return UF_terminate(); }, standin::not_initialized,
     api_state::closed},
    {"message, not opened", operation::uc1601, [] { return uc1601("text", 1); }, standin::not_initialized,
     api_state::closed},
    {"mask, not opened", operation::UF_UI_set_sel_mask,
     [] { return UF_UI_set_sel_mask(nullptr, UF_UI_SEL_MASK_CLEAR_AND_ENABLE_SPECIFIC, 5, curve_mask); },
     standin::not_initialized, api_state::closed},
    {"selection, not opened", operation::UF_UI_select_with_class_dialog, select_picks, standin::not_initialized,
     api_state::closed},
    {"highlight, not opened", operation::UF_DISP_set_highlight, [] { return UF_DISP_set_highlight(1, 0); },
     standin::not_initialized, api_state::closed},
    {"distance tolerance, not opened", operation::UF_MODL_ask_distance_tolerance,
     [] {
         double tolerance = 0;
         return UF_MODL_ask_distance_tolerance(&tolerance);
     },
     standin::not_initialized, api_state::closed},
    {"entry dialog, not opened", operation::uc1609, [] { return enter_with("Entry value", tolerance_item, 1); },
     standin::not_initialized, api_state::closed},
    {"undo mark set, not opened", operation::UF_UNDO_set_mark,
     [] {
         UF_UNDO_mark_id_t id = 0;
         return UF_UNDO_set_mark(0, "Join Curve", &id);
     },
     standin::not_initialized, api_state::closed},
    {"undo mark deleted, not opened", operation::UF_UNDO_delete_mark,
     [] { return UF_UNDO_delete_mark(1, "Join Curve"); }, standin::not_initialized, api_state::closed},
    {"list created, not opened", operation::UF_MODL_create_list,
     [] {
         // There is no list to delete afterwards: the refusal must hand out none, which the test
         // confirms through the host's count of outstanding lists.
         UF_list_p_t list = nullptr;
         return UF_MODL_create_list(&list);
     },
     standin::not_initialized, api_state::closed},
    {"list item put, not opened", operation::UF_MODL_put_list_item,
     [] { return UF_MODL_put_list_item(foreign_list(), 1); }, standin::not_initialized, api_state::closed},
    {"list deleted, not opened", operation::UF_MODL_delete_list,
     [] {
         // This handle is foreign as well, yet the row expects `not_initialized` and no misuse, so
         // the check for an open API must come before the check of the handle. The same call with
         // the API open, further down, gives `invalid_list` and one misuse.
         UF_list_p_t list = foreign_list();
         return UF_MODL_delete_list(&list);
     },
     standin::not_initialized, api_state::closed},
    {"join, not opened", operation::UF_CURVE_create_joined_curve,
     [] {
         // Calls the join directly because the `join` helper needs a list first, and creating one
         // is refused too while the API is closed. The foreign list must not be what gets
         // reported.
         tag_t joined = NULL_TAG;
         int status = 0;
         return UF_CURVE_create_joined_curve(foreign_list(), 2, &joined, &status);
     },
     standin::not_initialized, api_state::closed},
    {"point query, not opened", operation::UF_MODL_ask_curve_points, [] { return curve_points_of(1); },
     standin::not_initialized, api_state::closed},

    // No host attached, for the operations that need no open API (each row above
    // runs without a host as well).
    {"no host: initialize", operation::UF_initialize, [] { return UF_initialize(); }, standin::not_initialized,
     api_state::no_host},
    {"no host: failure text", operation::UF_get_fail_message,
     [] {
         // Left uninitialised because only the returned code is looked at; the text is not read.
         char text[UF_MESSAGE_BUFFER_SIZE];
         return UF_get_fail_message(standin::empty_list, text);
     },
     standin::not_initialized, api_state::no_host},
    {"no host: system log", operation::UF_print_syslog, [] { return UF_print_syslog("text\n", 0); },
     standin::not_initialized, api_state::no_host},
    {"no host: listing window opened", operation::UF_UI_open_listing_window,
     [] { return UF_UI_open_listing_window(); }, standin::not_initialized, api_state::no_host},
    {"no host: listing window written", operation::UF_UI_write_listing_window,
     [] { return UF_UI_write_listing_window("text\n"); }, standin::not_initialized, api_state::no_host},

    // A required pointer that is NULL.
    {"failure text into NULL", operation::UF_get_fail_message,
     [] { return UF_get_fail_message(standin::empty_list, nullptr); }, standin::invalid_argument},
    {"system log of NULL", operation::UF_print_syslog, [] { return UF_print_syslog(nullptr, 0); },
     standin::invalid_argument},
    {"listing window written with NULL", operation::UF_UI_write_listing_window,
     [] { return UF_UI_write_listing_window(nullptr); }, standin::invalid_argument},
    {"message of NULL", operation::uc1601, [] { return uc1601(nullptr, 1); }, standin::invalid_argument},
    {"selection without a response", operation::UF_UI_select_with_class_dialog,
     [] {
         int count = 0;
         tag_t *objects = nullptr;
         return select_into(nullptr, &count, &objects);
     },
     standin::invalid_argument},
    {"selection without a count", operation::UF_UI_select_with_class_dialog,
     [] {
         int response = 0;
         tag_t *objects = nullptr;
         return select_into(&response, nullptr, &objects);
     },
     standin::invalid_argument},
    {"selection without an array pointer", operation::UF_UI_select_with_class_dialog,
     [] {
         // Only the array pointer is missing, so this row relies on the guard before the free in
         // `select_into`.
         int response = 0, count = 0;
         return select_into(&response, &count, nullptr);
     },
     standin::invalid_argument},
    {"distance tolerance into NULL", operation::UF_MODL_ask_distance_tolerance,
     [] { return UF_MODL_ask_distance_tolerance(nullptr); }, standin::invalid_argument},
    {"entry dialog without a text", operation::uc1609, [] { return enter_with(nullptr, tolerance_item, 1); },
     standin::invalid_argument, api_state::open, 0, 1},
    {"entry dialog without items", operation::uc1609, [] { return enter_with("Entry value", nullptr, 1); },
     standin::invalid_argument},
    {"entry dialog without values", operation::uc1609,
     [] {
         int unused = 0;
         return enter("Entry value", tolerance_item, 1, nullptr, &unused);
     },
     standin::invalid_argument},
    {"entry dialog without its unused out-value", operation::uc1609,
     [] {
         double value = 0.5;
         return enter("Entry value", tolerance_item, 1, &value, nullptr);
     },
     standin::invalid_argument},
    {"entry dialog of no items", operation::uc1609, [] { return enter_with("Entry value", tolerance_item, 0); },
     standin::invalid_argument, api_state::open, 0, 1},
    {"undo mark set without an id", operation::UF_UNDO_set_mark,
     [] { return UF_UNDO_set_mark(0, "Join Curve", nullptr); }, standin::invalid_argument},
    {"list created into NULL", operation::UF_MODL_create_list, [] { return UF_MODL_create_list(nullptr); },
     standin::invalid_argument},
    {"list deleted through NULL", operation::UF_MODL_delete_list, [] { return UF_MODL_delete_list(nullptr); },
     standin::invalid_argument},
    {"join without a curve out-value", operation::UF_CURVE_create_joined_curve,
     [] {
         // Curves 1 and 2 meet at (1,0,0) and type 2 is accepted, so the missing curve out-value
         // is the only reason left to refuse.
         int status = 0;
         return join({1, 2}, 2, nullptr, &status);
     },
     standin::invalid_argument},
    {"join without a status", operation::UF_CURVE_create_joined_curve,
     [] {
         tag_t joined = NULL_TAG;
         return join({1, 2}, 2, &joined, nullptr);
     },
     standin::invalid_argument},
    {"point query without a count", operation::UF_MODL_ask_curve_points,
     [] {
         double *pts = nullptr;
         return curve_points(1, nullptr, &pts);
     },
     standin::invalid_argument},
    {"point query without an array pointer", operation::UF_MODL_ask_curve_points,
     [] {
         int n = 0;
         return curve_points(1, &n, nullptr);
     },
     standin::invalid_argument},

    // The selection mask: a handle that is not the open dialog's, a mask it cannot install.
    {"mask outside any dialog", operation::UF_UI_set_sel_mask,
     [] { return UF_UI_set_sel_mask(nullptr, UF_UI_SEL_MASK_CLEAR_AND_ENABLE_SPECIFIC, 5, curve_mask); },
     standin::invalid_selection},
    {"mask with another handle than the open dialog's", operation::UF_UI_set_sel_mask,
     [] { return mask_in_dialog({other_handle, UF_UI_SEL_MASK_CLEAR_AND_ENABLE_SPECIFIC, 5, curve_mask}); },
     standin::invalid_selection},
    {"mask with another action", operation::UF_UI_set_sel_mask,
     [] { return mask_in_dialog({own_handle, 2, 5, curve_mask}); }, standin::invalid_mask, api_state::open, 0, 1},
    {"mask of a negative count", operation::UF_UI_set_sel_mask,
     [] { return mask_in_dialog({own_handle, UF_UI_SEL_MASK_CLEAR_AND_ENABLE_SPECIFIC, -1, curve_mask}); },
     standin::invalid_mask, api_state::open, 0, 1},
    {"mask of five entries at NULL", operation::UF_UI_set_sel_mask,
     [] { return mask_in_dialog({own_handle, UF_UI_SEL_MASK_CLEAR_AND_ENABLE_SPECIFIC, 5, nullptr}); },
     standin::invalid_mask, api_state::open, 0, 1},
    {"mask of one entry at NULL", operation::UF_UI_set_sel_mask,
     [] { return mask_in_dialog({own_handle, UF_UI_SEL_MASK_CLEAR_AND_ENABLE_SPECIFIC, 1, nullptr}); },
     standin::invalid_mask, api_state::open, 0, 2},
    // The edge of those two: no entries, at NULL, is a mask (that admits nothing).
    {"mask of no entries at NULL: installed", operation::UF_UI_set_sel_mask,
     [] { return mask_in_dialog({own_handle, UF_UI_SEL_MASK_CLEAR_AND_ENABLE_SPECIFIC, 0, nullptr}); }, 0,
     api_state::open, 0, 2},

    // A tag with no object, or with an object of the wrong kind.
    {"highlight of no object", operation::UF_DISP_set_highlight, [] { return UF_DISP_set_highlight(99, 0); },
     standin::unknown_object},
    {"list item of no object", operation::UF_MODL_put_list_item,
     [] {
         // The list is a real one, so tag 99 is all that can be refused. The code is saved before
         // the list is deleted, as the deletion succeeds and would hide it.
         UF_list_p_t list = nullptr;
         UF_MODL_create_list(&list);
         int code = UF_MODL_put_list_item(list, 99);
         UF_MODL_delete_list(&list);
         return code;
     },
     standin::unknown_object},
    {"points of no object", operation::UF_MODL_ask_curve_points, [] { return curve_points_of(99); },
     standin::unknown_object},
    {"points of no object, past the table", operation::UF_MODL_ask_curve_points,
     [] { return curve_points_of(1000000); }, standin::unknown_object},
    {"points of a point", operation::UF_MODL_ask_curve_points, [] { return curve_points_of(3); },
     standin::not_curve_or_edge},
    {"points of a point, past the table", operation::UF_MODL_ask_curve_points,
     [] { return curve_points_of(500000); }, standin::not_curve_or_edge},
    {"join of a point", operation::UF_CURVE_create_joined_curve, [] { return join_of({1, 3}); },
     standin::not_curve_or_edge},
    {"join of a curve of no points", operation::UF_CURVE_create_joined_curve, [] { return join_of({4}); },
     standin::not_curve_or_edge},

    // Lists.
    {"list item into a list not handed out", operation::UF_MODL_put_list_item,
     [] { return UF_MODL_put_list_item(foreign_list(), 1); }, standin::invalid_list},
    {"list item into NULL", operation::UF_MODL_put_list_item, [] { return UF_MODL_put_list_item(nullptr, 1); },
     standin::invalid_list},
    {"list deleted that was not handed out", operation::UF_MODL_delete_list,
     [] {
         // Deletion takes the address of a handle, so the foreign one needs a local variable.
         // Unlike putting an item into or joining such a list, which only return the code,
         // deleting it also records one misuse.
         UF_list_p_t list = foreign_list();
         return UF_MODL_delete_list(&list);
     },
     standin::invalid_list, api_state::open, 1},
    {"join of a list not handed out", operation::UF_CURVE_create_joined_curve,
     [] {
         tag_t joined = NULL_TAG;
         int status = 0;
         return UF_CURVE_create_joined_curve(foreign_list(), 2, &joined, &status);
     },
     standin::invalid_list},
    {"join of an empty list", operation::UF_CURVE_create_joined_curve, [] { return join_of({}); },
     standin::empty_list},
    {"join of another type", operation::UF_CURVE_create_joined_curve,
     [] {
         tag_t joined = NULL_TAG;
         int status = 0;
         return join({1, 2}, 1, &joined, &status);
     },
     standin::unsupported_join_type, api_state::open, 0, 1},
    {"join of curves that do not meet", operation::UF_CURVE_create_joined_curve, [] { return join_of({1, 5}); },
     standin::curves_do_not_connect},
    {"join when the part's highest tag is taken", operation::UF_CURVE_create_joined_curve,
     [] { return join_of({1, 2}); }, standin::no_free_tag, api_state::open, 0, 0,
     [](standin::host &h) { h.model().add(make_line(UINT32_MAX, {20, 0, 0}, {21, 0, 0})); }},

    // Undo marks.
    {"undo mark deleted that was never set", operation::UF_UNDO_delete_mark,
     [] { return UF_UNDO_delete_mark(12345, "Join Curve"); }, standin::unknown_undo_mark},
    {"undo mark deleted by another name", operation::UF_UNDO_delete_mark,
     [] {
         // A real mark is set first, so its id is known and only the name is wrong. With an id
         // that was not set, the answer would be `unknown_undo_mark`, as in the row above.
         UF_UNDO_mark_id_t id = 0;
         UF_UNDO_set_mark(0, "Join Curve", &id);
         return UF_UNDO_delete_mark(id, "Other");
     },
     standin::undo_mark_name_mismatch, api_state::open, 0, 1},

    // The listing window, when the host has none to open.
    {"listing window opened, none there", operation::UF_UI_open_listing_window,
     [] { return UF_UI_open_listing_window(); }, standin::listing_window_unavailable, api_state::open, 0, 0,
     [](standin::host &h) { h.set_listing_window_available(false); }},
    {"listing window written, none there", operation::UF_UI_write_listing_window,
     [] { return UF_UI_write_listing_window("text\n"); }, standin::listing_window_unavailable, api_state::open, 0,
     0, [](standin::host &h) { h.set_listing_window_available(false); }},

    // Memory given back that the host did not hand out (tracked_memory_test.cpp has the rest).
    {"the host's first array given back twice", operation::UF_free,
     [] {
         // Queries directly instead of through `curve_points`, which would free the array itself
         // and spoil the count. The first free is right and the second is the one misuse expected;
         // `UF_free` gives no code to check, so the row returns 0.
         int n = 0;
         double *pts = nullptr;
         UF_MODL_ask_curve_points(1, 0.0, 0.0, 0.0, &n, &pts);
         UF_free(pts);
         UF_free(pts);
         return 0;
     },
     0, api_state::open, 1},
};

// Each row gets a new host and a new part in each way of calling, so the counts at the end belong
// to that row alone and a tag or mark made by one row cannot affect another.
TEST(standin_refusals, every_bad_argument_is_refused_with_its_code)
{
    for (test_support::call_way way : test_support::every_call_way) {
        for (const refusal &r : refusals) {
            SCOPED_TRACE(r.what + test_support::call_way_text(way));
            // Must come before the host is constructed, while none is attached. Rows marked
            // `no_host` end here, so their `code`, `op` and counts are not compared with anything;
            // the answer checked is `not_initialized` itself.
            if (r.state != api_state::open) {
                EXPECT_EQ(r.call(), standin::not_initialized) << "with no host attached";
                if (r.state == api_state::no_host) continue;
            }
            standin::host host(refusal_part());
            if (r.prepare) r.prepare(host);
            {
                // The inner block ends the life of `api` before the counts below are read, so they
                // describe the host after the session and not in the middle of it.
                test_support::open_api api(host);
                // Set up before the row's call and held across it, because the way of calling
                // depends on what is in place while the call runs.
                double *held = test_support::set_up_call_way(host, way, 1);
                if (r.state == api_state::closed) {
                    // Closes the API but leaves the host attached, which is a different state from
                    // the run above. It comes after the way is set up, and before the first count
                    // so that the row for `UF_terminate` does not count this call as its own.
                    EXPECT_EQ(UF_terminate(), 0);
                }
                const long calls_before = host.calls(r.op);
                EXPECT_EQ(r.call(), r.code);
                // Read before the re-initialisation and the free below, since those reach the host
                // as well. Otherwise the `UF_free` row could pass on the freeing of `held` alone.
                const long calls_after = host.calls(r.op);
                if (r.state == api_state::closed) {
                    // Opens the API again, so that the free of `held` and the end of `api` find it
                    // as it was before the row closed it.
                    EXPECT_EQ(UF_initialize(), 0);
                }
                // Greater, not exactly one more, because a row may call its operation several
                // times: the double free adds at least two. The check also requires a refused call
                // to be counted, even with the API closed.
                EXPECT_GT(calls_after, calls_before) << "the row calls " << standin::operation_name(r.op);
                // The array held for the way of calling has to go back here, or it would show up
                // below as an outstanding allocation of the row.
                UF_free(held);
            }
            // Compared exactly, so a refusal that records too much fails just like one that
            // records too little. Most rows expect 0 in both counts: returning a code is not in
            // itself a misuse or a violation.
            EXPECT_EQ(host.misuse().size(), r.misuse);
            EXPECT_EQ(host.contract_violations().size(), r.violations);
            EXPECT_EQ(host.outstanding_allocations(), 0u) << "a refused call hands out nothing";
            EXPECT_EQ(host.outstanding_lists(), 0u);
            EXPECT_TRUE(host.highlighted().empty());
            EXPECT_TRUE(host.joined().empty()) << "a refused join makes nothing";
        }
    }
}

}  // namespace
