/*
 * uf_host.h -- the host CAD system's user-function API, as this command uses it.
 *
 * Purpose: the one contract between the command library and the host. Every
 * service the command needs (dialogs, model queries, lists, undo marks, the
 * system log and the listing window) is declared here and nowhere else. The
 * declarations are written from what the command relies on; any host (the real
 * one or the stand-in host of this repository) that provides these symbols with
 * these effects can run the command.
 *
 * Who owns what crosses the boundary:
 *
 *      host                                   command library
 *      ----                                   ---------------
 *      tag array from the selection dialog ---> owned by the caller, released
 *                                               with UF_free, pointer nulled
 *      point array from the curve point query -> released with UF_free before
 *                                               the caller returns
 *      object list (UF_MODL_create_list) -----> filled by the caller, released
 *                                               with UF_MODL_delete_list
 *      undo mark (UF_UNDO_set_mark) ----------> stays in the part, unless the
 *                                               caller deletes it
 *      strings and buffers passed in <--------- owned by the caller; the host
 *                                               copies what it keeps
 *
 * Memory handed out by the host is released by the host (UF_free), never by
 * the C runtime of the caller: the two may not share a heap.
 *
 * Return codes: 0 is success; any other value is a failure code that
 * UF_get_fail_message turns into a text. uc1609 returns a dialog response
 * instead of a code.
 */
#ifndef UF_HOST_H
#define UF_HOST_H

#include <stddef.h>
#include <stdint.h>

/* Symbols of the host libraries: exported by the library that implements them,
   imported by everything else. */
#if defined(_WIN32)
#  if defined(UF_HOST_IMPLEMENTATION)
#    define UF_HOST_API __declspec(dllexport)
#  else
#    define UF_HOST_API __declspec(dllimport)
#  endif
#else
#  if defined(UF_HOST_IMPLEMENTATION)
#    define UF_HOST_API __attribute__((visibility("default")))
#  elif defined(__has_attribute)
/* Called through the symbol's address in the global offset table rather than
   a PLT stub that jumps there: one indirect call, as dllimport gives on
   Windows, where the command's point queries make eight host calls each. */
#    if __has_attribute(noplt)
#      define UF_HOST_API __attribute__((noplt))
#    endif
#  endif
#  if !defined(UF_HOST_API)
#    define UF_HOST_API
#  endif
#endif

/* Symbols that a user-function library exports to the host. */
#if defined(_WIN32)
#  define UF_USER_EXPORT __declspec(dllexport)
#else
#  define UF_USER_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Types --------------------------------------------------------------- */

/* The host's identifier of an object in the part; 0 names no object. */
typedef uint32_t tag_t;
#define NULL_TAG ((tag_t)0)

/* One entry of a selection mask, in the order of the host's mask record. */
typedef struct UF_UI_mask_s {
    int32_t object_type;    /* host object type, e.g. 3 for lines */
    int32_t object_subtype; /* 0: every subtype of that type */
    int32_t solid_type;     /* for solid objects, which part of them: 1 = edges */
} UF_UI_mask_t;

/* The selection dialog's handle, passed to the set-up callback. Opaque. */
typedef void *UF_UI_selection_p_t;

/* The set-up callback of the class-selection dialog. Called once, before the
   user picks, with the dialog's handle and the caller's user data. Returns 1
   when it set the dialog up, 0 when it failed. */
typedef int (*UF_UI_sel_init_fn_t)(UF_UI_selection_p_t select, void *user_data);

/* A host object list. Opaque; NULL when no list exists. */
typedef struct UF_list_s *UF_list_p_t;

/* The id of an undo mark. */
typedef int32_t UF_UNDO_mark_id_t;

/* Mask action: clear what the dialog accepts, then enable only the entries. */
#define UF_UI_SEL_MASK_CLEAR_AND_ENABLE_SPECIFIC 3
/* Selection scope: objects anywhere in the assembly. */
#define UF_UI_SEL_SCOPE_ANY_IN_ASSEMBLY 3

/* Size of every buffer that receives a message text: 132 and the terminator. */
#define UF_MESSAGE_BUFFER_SIZE 133
/* Size of one item text of the real-number entry dialog. */
#define UF_MENU_ITEM_SIZE 16

/* ---- Session ------------------------------------------------------------- */

/* Opens the API for this library. Returns 0 once every other call may be used. */
UF_HOST_API int UF_initialize(void);

/* Releases the API opened by UF_initialize. */
UF_HOST_API int UF_terminate(void);

/* ---- Messages, system log, listing window -------------------------------- */

/* Writes the text for `code` into `message` (UF_MESSAGE_BUFFER_SIZE
   characters), terminated within the buffer. A code the host does not know
   gets an empty text. */
UF_HOST_API int UF_get_fail_message(int code, char message[UF_MESSAGE_BUFFER_SIZE]);

/* Appends `text` to the host's system log. `flag` is 0. The host copies it. */
UF_HOST_API int UF_print_syslog(const char *text, int flag);

/* Opens the listing window. 0 when it can be written. */
UF_HOST_API int UF_UI_open_listing_window(void);

/* Appends `text` to the listing window. The host copies it. */
UF_HOST_API int UF_UI_write_listing_window(const char *text);

/* Shows `text` to the user; `flag` is 1. Returns the user's response. */
UF_HOST_API int uc1601(const char *text, int flag);

/* ---- Selection ----------------------------------------------------------- */

/* From inside a set-up callback: makes the dialog `select` accept only the
   `count` entries of `mask` (action UF_UI_SEL_MASK_CLEAR_AND_ENABLE_SPECIFIC).
   The host copies the entries. */
UF_HOST_API int UF_UI_set_sel_mask(UF_UI_selection_p_t select, int action, int count,
                                   const UF_UI_mask_t *mask);

/* Shows the class-selection dialog with `message` and `title`, objects of
   `scope`. Calls `init_proc(handle, user_data)` before the user picks. On
   return `*response` holds the dialog's response, `*count` the number of picks
   (0 when nothing is picked) and `*objects` a host-allocated array of their
   tags, which the caller owns and releases with UF_free; it may be NULL when
   nothing is picked. The picks stay highlighted. A failing call may leave the
   three out-values unset, or write some or all of them as if it had succeeded
   (a count, perhaps an array, but no highlight). */
UF_HOST_API int UF_UI_select_with_class_dialog(const char *message, const char *title,
                                               int scope, UF_UI_sel_init_fn_t init_proc,
                                               void *user_data, int *response, int *count,
                                               tag_t **objects);

/* ---- Display and memory --------------------------------------------------- */

/* Sets the highlight of `object`; 0 removes it. */
UF_HOST_API int UF_DISP_set_highlight(tag_t object, int is_on);

/* Releases an array that the host handed out. NULL is accepted. */
UF_HOST_API void UF_free(void *data);

/* ---- Modelling ------------------------------------------------------------ */

/* The part's modelling distance tolerance. Left unset when the call fails. */
UF_HOST_API int UF_MODL_ask_distance_tolerance(double *tolerance);

/* The real-number entry dialog: text `cp1`, `ip3` items whose texts are
   `cp2` (16 characters each) and whose values are `rp4`, in and out. Returns
   the response: 1 (back) or 2 (cancel) leave `rp4` as it was; any other
   response means `rp4` holds the values entered. `ip5` receives an integer
   that callers need not read. */
UF_HOST_API int uc1609(const char *cp1, const char cp2[][UF_MENU_ITEM_SIZE], int ip3,
                       double *rp4, int *ip5);

/* Sets an undo mark named `name` (copied); `visibility` is 0. */
UF_HOST_API int UF_UNDO_set_mark(int visibility, const char *name, UF_UNDO_mark_id_t *mark_id);

/* Removes the undo mark `mark_id`, which must carry the name `name`. */
UF_HOST_API int UF_UNDO_delete_mark(UF_UNDO_mark_id_t mark_id, const char *name);

/* Creates an empty object list, owned by the caller until UF_MODL_delete_list. */
UF_HOST_API int UF_MODL_create_list(UF_list_p_t *list);

/* Appends `object` to `list`. */
UF_HOST_API int UF_MODL_put_list_item(UF_list_p_t list, tag_t object);

/* Releases `*list` and sets it to NULL. A NULL handle is accepted. */
UF_HOST_API int UF_MODL_delete_list(UF_list_p_t *list);

/* Creates one curve joined from the members of `curves`, in list order.
   `join_type` is 2. The join succeeds exactly when each member, taken one way
   round or the other (the first member too), ends within the part's modelling
   distance tolerance of where the next one starts; a list whose first two
   members share both ends is tried both ways. On success `*joined_curve` is the
   new curve's tag. */
UF_HOST_API int UF_CURVE_create_joined_curve(UF_list_p_t curves, int join_type,
                                             tag_t *joined_curve, int *status);

/* The points of the curve or edge `curve`, from its start to its end: on
   success `*num_pts` points of three doubles in `*pts`, a host-allocated array
   that the caller releases with UF_free. `ctol`, `atol` and `stol` are 0.0. A
   failing call may still write the count, and may still hand out an array,
   which the caller releases all the same. */
UF_HOST_API int UF_MODL_ask_curve_points(tag_t curve, double ctol, double atol, double stol,
                                         int *num_pts, double **pts);

/* ---- Vector helpers ------------------------------------------------------- */

/* Copies the point `source` to `destination`. */
UF_HOST_API void UF_VEC3_copy(const double source[3], double destination[3]);

/* Writes the distance between `a` and `b` to `*distance`. */
UF_HOST_API void UF_VEC3_distance(const double a[3], const double b[3], double *distance);

/* ---- What a user-function library exports ---------------------------------- */

/* The command's entry, called when the user runs the library. `param`,
   `retcode` and `param_len` belong to the host; the command may ignore them. */
UF_USER_EXPORT void ufusr(char *param, int *retcode, int param_len);
typedef void (*ufusr_fn_t)(char *param, int *retcode, int param_len);

/* The library's unload policy, a value that the host interprets. */
UF_USER_EXPORT int ufusr_ask_unload(void);
typedef int (*ufusr_ask_unload_fn_t)(void);

#ifdef __cplusplus
}
#endif

#endif /* UF_HOST_H */
