/*
 * selection.h -- the class-selection dialog, restricted to curves and edges.
 */
#ifndef JOIN_CURVE_SELECTION_H
#define JOIN_CURVE_SELECTION_H

#include "uf_host.h"

/* Number of entries that mask_for_edge_and_curve installs. */
#define EDGE_AND_CURVE_MASK_COUNT 5

/* The dialog's set-up callback: makes `select` accept only lines, arcs,
   conics, splines and the edges of solids. `user_data` is not read. Returns 1
   when the mask was installed, 0 when installing it failed (reported). */
int mask_for_edge_and_curve(UF_UI_selection_p_t select, void *user_data);

/* Shows the class-selection dialog with `prompt`, restricted by
   mask_for_edge_and_curve. On return `*obj_tags` is the host-allocated array of
   the picks (the caller releases it with UF_free; the dialog alone sets it) and
   `*response` the dialog's response. With `keep_highlight` false the picks lose
   their highlight. Returns the number of picks; 0 when the dialog call failed,
   whatever count it wrote (an array it handed over is still the caller's to
   release). */
int select_curves_and_edges(const char *prompt, tag_t **obj_tags, int *response,
                            bool keep_highlight);

#endif /* JOIN_CURVE_SELECTION_H */
