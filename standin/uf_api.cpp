// The host API's C entry points: each forwards to the attached stand-in host.
//
// With no host attached an operation fails with not_initialized (void
// operations do nothing but the vector helpers, which need no host).
#include "host_internal.h"

namespace {
// Passes C calls to whichever host is current, reading the pointer afresh in each call, so
// attaching or detaching a host shows at the next one. Freeing, curve point queries and the two
// vector helpers first look for a quiet host and take its short way. The first two go on to the
// host's full method when the short way declines, while the helpers do so only when there is no
// quiet host. Without a host, functions that return a code leave their output arguments unwritten,
// so callers must test the code before reading results.
constexpr int no_host = standin::not_initialized;

// Read directly rather than through the exported attached_host(): each point
// query of the ordering makes eight calls.
standin::host *attached_host() { return standin::current_host; }

// The calls that the quiet host's short way does not take. Out of line, with
// the entry point's own arguments, so that the short way reaches them with a
// jump and keeps every argument where it came.
STANDIN_COLD void free_slowly(void *data)
{
    // With no host attached the pointer is left alone: it is not passed to the C library's free,
    // since the memory belongs to a host's own tracking.
    if (standin::host *h = attached_host()) h->free_memory(data);
}

// Takes the query whole, from the start, after the short way has declined it or when no quiet host
// is set; its return value is the caller's result.
STANDIN_COLD int ask_curve_points_slowly(tag_t curve, double ctol, double atol, double stol, int *num_pts,
                                         double **pts)
{
    standin::host *h = attached_host();
    return h ? h->ask_curve_points(curve, ctol, atol, stol, num_pts, pts) : no_host;
}
}  // namespace

extern "C" {

// Even this call needs a host attached beforehand; it does not create one, and returns
// not_initialized without it.
int UF_initialize(void)
{
    standin::host *h = attached_host();
    return h ? h->initialize() : no_host;
}

int UF_terminate(void)
{
    standin::host *h = attached_host();
    return h ? h->terminate() : no_host;
}

// When no host is attached the buffer is not filled, not even with a terminator, so its text may
// be read only after a successful return.
int UF_get_fail_message(int code, char message[UF_MESSAGE_BUFFER_SIZE])
{
    standin::host *h = attached_host();
    return h ? h->get_fail_message(code, message) : no_host;
}

int UF_print_syslog(const char *text, int flag)
{
    standin::host *h = attached_host();
    return h ? h->print_syslog(text, flag) : no_host;
}

int UF_UI_open_listing_window(void)
{
    standin::host *h = attached_host();
    return h ? h->open_listing_window() : no_host;
}

int UF_UI_write_listing_window(const char *text)
{
    standin::host *h = attached_host();
    return h ? h->write_listing_window(text) : no_host;
}

int uc1601(const char *text, int flag)
{
    standin::host *h = attached_host();
    return h ? h->show_message(text, flag) : no_host;
}

int UF_UI_set_sel_mask(UF_UI_selection_p_t select, int action, int count, const UF_UI_mask_t *mask)
{
    standin::host *h = attached_host();
    return h ? h->set_sel_mask(select, action, count, mask) : no_host;
}

// Without a host neither the response, the count nor the array is set, so there is no selection to
// read or to release with UF_free.
int UF_UI_select_with_class_dialog(const char *message, const char *title, int scope,
                                   UF_UI_sel_init_fn_t init_proc, void *user_data, int *response,
                                   int *count, tag_t **objects)
{
    standin::host *h = attached_host();
    return h ? h->select_with_class_dialog(message, title, scope, init_proc, user_data, response,
                                           count, objects)
             : no_host;
}

int UF_DISP_set_highlight(tag_t object, int is_on)
{
    standin::host *h = attached_host();
    return h ? h->set_highlight(object, is_on) : no_host;
}

void UF_free(void *data)
{
    // quiet_host is a separate pointer from current_host and may be null while a host is attached;
    // a change of tracing or faults on the current host refreshes it.
    standin::host *quiet = standin::quiet_host;
    // True means the short way has completed the release, so falling through then would release
    // the same pointer twice. False hands the pointer to the full method.
    if (STANDIN_LIKELY(quiet) && standin::quiet_calls::free_memory(*quiet, data)) return;
    free_slowly(data);
}

int UF_MODL_ask_distance_tolerance(double *tolerance)
{
    standin::host *h = attached_host();
    return h ? h->ask_distance_tolerance(tolerance) : no_host;
}

int uc1609(const char *cp1, const char cp2[][UF_MENU_ITEM_SIZE], int ip3, double *rp4, int *ip5)
{
    standin::host *h = attached_host();
    return h ? h->enter_reals(cp1, cp2, ip3, rp4, ip5) : no_host;
}

int UF_UNDO_set_mark(int visibility, const char *name, UF_UNDO_mark_id_t *mark_id)
{
    standin::host *h = attached_host();
    return h ? h->set_undo_mark(visibility, name, mark_id) : no_host;
}

int UF_UNDO_delete_mark(UF_UNDO_mark_id_t mark_id, const char *name)
{
    standin::host *h = attached_host();
    return h ? h->delete_undo_mark(mark_id, name) : no_host;
}

int UF_MODL_create_list(UF_list_p_t *list)
{
    standin::host *h = attached_host();
    return h ? h->create_list(list) : no_host;
}

int UF_MODL_put_list_item(UF_list_p_t list, tag_t object)
{
    standin::host *h = attached_host();
    return h ? h->put_list_item(list, object) : no_host;
}

int UF_MODL_delete_list(UF_list_p_t *list)
{
    standin::host *h = attached_host();
    return h ? h->delete_list(list) : no_host;
}

// Results come back by two routes, the returned code and *status; with no host only the code is
// given, and *status keeps its old value.
int UF_CURVE_create_joined_curve(UF_list_p_t curves, int join_type, tag_t *joined_curve,
                                 int *status)
{
    standin::host *h = attached_host();
    return h ? h->create_joined_curve(curves, join_type, joined_curve, status) : no_host;
}

int UF_MODL_ask_curve_points(tag_t curve, double ctol, double atol, double stol, int *num_pts,
                             double **pts)
{
    standin::host *quiet = standin::quiet_host;
    // The short way reports only whether it took the call, so success is turned into the code 0
    // here. Any other code can come only from the slow path.
    if (STANDIN_LIKELY(quiet) &&
        standin::quiet_calls::ask_curve_points(*quiet, curve, ctol, atol, stol, num_pts, pts))
        return 0;
    return ask_curve_points_slowly(curve, ctol, atol, stol, num_pts, pts);
}

void UF_VEC3_copy(const double source[3], double destination[3])
{
    standin::host *quiet = standin::quiet_host;
    // Unlike the query and the free, this short way has no way to decline: once a quiet host is
    // set, the copy is finished here.
    if (STANDIN_LIKELY(quiet)) return standin::quiet_calls::vec3_copy(*quiet, source, destination);
    standin::host *h = attached_host();
    // A host that is attached but not quiet gets the call through its own method, and the return
    // keeps the plain copy below for the case of no host.
    if (STANDIN_LIKELY(h)) {
        h->vec3_copy(source, destination);
        return;
    }
    for (int i = 0; i < 3; ++i) destination[i] = source[i];
}

// Follows the same three steps as UF_VEC3_copy: quiet host, attached host, then a direct
// computation, so *distance is written even with no host.
void UF_VEC3_distance(const double a[3], const double b[3], double *distance)
{
    standin::host *quiet = standin::quiet_host;
    if (STANDIN_LIKELY(quiet)) return standin::quiet_calls::vec3_distance(*quiet, a, b, distance);
    standin::host *h = attached_host();
    if (STANDIN_LIKELY(h)) {
        h->vec3_distance(a, b, distance);
        return;
    }
    *distance = standin::distance({a[0], a[1], a[2]}, {b[0], b[1], b[2]});
}

}  // extern "C"
