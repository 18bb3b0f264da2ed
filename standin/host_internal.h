// host_internal.h -- what the stand-in host's own files share and no caller sees.
#ifndef STANDIN_HOST_INTERNAL_H
#define STANDIN_HOST_INTERNAL_H

#include "standin_host.h"

#include <vector>

namespace standin {
// The attached host, read by every entry point: the host API has no context
// argument. attached_host() gives it to callers outside the library.
extern host *current_host;

// The attached host while its API is open and none of its calls is traced
// or has a fault waiting, else nullptr: the ordering's four entry points then
// make one test, not three (a host attached, its API open, and that operation
// quiet). Kept by refresh_quiet_host(), called whenever a host is attached or
// detached, its API opened or closed, or its tracing or faults change.
extern host *quiet_host;
void refresh_quiet_host();

// The ordering's four operations on a quiet host: the short way of each, as
// host::ask_curve_points() and the rest take it, without the tests of whether
// the API is open and the operation quiet. A call that the short way does not
// take returns false, having done nothing, and the entry point hands it on
// whole to the attached host.
struct quiet_calls {
    // The API of `h` is open and no call of any of its operations is traced
    // or has a fault waiting.
    static bool quiet(const host &h)
    {
        if (!h.api_open()) return false;
        for (bool watched : h.watched_)
            if (watched) return false;
        return true;
    }
    static bool ask_curve_points(host &h, tag_t curve, double ctol, double atol, double stol, int *num_pts,
                                 double **pts)
    {
        // The row first: the one read that may miss the cache.
        const point3 *points = h.part_.two_point_curve(curve);
        if (!STANDIN_LIKELY(points && num_pts && pts && host::all_plus_zero(ctol, atol, stol))) return false;
        void *array = h.memory_.allocate_from_own_slot(2 * sizeof(point3));
        if (!STANDIN_LIKELY(array)) return false;
        std::memcpy(array, points, 2 * sizeof(point3));
        *num_pts = 2;
        h.count(operation::UF_MODL_ask_curve_points);
        *pts = static_cast<double *>(array);
        return true;
    }
    static bool free_memory(host &h, void *data)
    {
        if (!STANDIN_LIKELY(h.memory_.release_own_slot(data))) return false;
        h.count(operation::UF_free);
        return true;
    }
    static void vec3_copy(host &h, const double source[3], double destination[3])
    {
        h.count(operation::UF_VEC3_copy);
        destination[0] = source[0];
        destination[1] = source[1];
        destination[2] = source[2];
    }
    static void vec3_distance(host &h, const double a[3], const double b[3], double *out)
    {
        h.count(operation::UF_VEC3_distance);
        *out = distance({a[0], a[1], a[2]}, {b[0], b[1], b[2]});
    }
};
}  // namespace standin

// An object list handed out by UF_MODL_create_list.
struct UF_list_s {
    std::vector<tag_t> items;
};

namespace standin::fixed {

// The values that the host contract fixes, written out as the host defines
// them rather than taken from uf_host.h: a wrong constant in that header is
// then caught, not copied. The checks are in contract.cpp.
constexpr int syslog_flag = 0;
constexpr int message_flag = 1;
constexpr int mask_action_clear_and_enable_specific = 3;
constexpr int scope_any_in_assembly = 3;
constexpr int mask_count = 5;
constexpr UF_UI_mask_t mask_entries[mask_count] = {
    {70, 0, 1}, {3, 0, 0}, {5, 0, 0}, {6, 0, 0}, {9, 0, 0}};
constexpr const char *select_prompt = "Select curves or edges to join.";
constexpr int highlight_off = 0;
constexpr const char *entry_text = "Entry value";
constexpr int entry_item_count = 1;
// The one item text, all of its 16 characters: "Tolerance" and the rest zero.
constexpr char entry_item[16] = "Tolerance";
constexpr int undo_visibility = 0;
constexpr const char *undo_mark_name = "Join Curve";
constexpr int join_type = 2;

}  // namespace standin::fixed

#endif  // STANDIN_HOST_INTERNAL_H
