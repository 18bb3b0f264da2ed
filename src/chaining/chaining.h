/*
 * chaining.h -- end points of curves and edges, and end-to-end ordering.
 *
 * Purpose: before the host joins the picked objects, put them into the order in
 * which they meet end to end.
 *
 * chain_curves grows one chain from the first element, in that element's own
 * direction. It scans the elements not yet placed; the first one whose first
 * or last point lies within the tolerance of a free end of the chain is placed
 * (at the front by moving it to index 0, at the back by exchange with the first
 * unplaced element) and the scan starts again from the first unplaced element.
 * It ends after a whole scan finds nothing. Elements that connect to nothing
 * stay behind the chain. Nothing is dropped, added or reversed; a distance equal
 * to the tolerance connects; a comparison with NaN never does.
 *
 * Cost: one point query for the first element and one per visit of a candidate;
 * a placed element is never queried again.
 */
#ifndef JOIN_CURVE_CHAINING_H
#define JOIN_CURVE_CHAINING_H

#include "uf_host.h"

/* Writes the first point of `tag` to ends[0..2] and its last point to
   ends[3..5]. An object whose point query fails or returns no point gets NaN
   ends, so that it touches nothing. */
void ask_curve_ends(tag_t tag, double ends[6]);

/* Reorders `tags` (`count` elements) in place into one end-to-end chain from
   tags[0], within `tolerance`; unconnected elements follow the chain. */
void chain_curves(int count, tag_t *tags, double tolerance);

/* chain_curves, telling what it ended with: returns the number of elements in
   the chain, tags[0 .. result-1], and leaves the chain's free ends in
   free_ends (front 0..2, back 3..5). For checks of the ordering. */
int chain_curves_with_ends(int count, tag_t *tags, double tolerance, double free_ends[6]);

#endif /* JOIN_CURVE_CHAINING_H */
