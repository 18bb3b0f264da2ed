/*
 * Sorts an array of curve tags in place so that touching curves follow one another. The chain
 * starts as the first curve and grows at either end by the first curve found within the tolerance
 * of a free end, until a scan to the end adds nothing. Only the tags move: a curve that joins by
 * its last point is not reversed.
 */
#include "chaining.h"

#include <limits>

void ask_curve_ends(tag_t tag, double ends[6])
{
    int num_pts = 0;
    double *ptpts = NULL;

    int code = UF_MODL_ask_curve_points(tag, 0.0, 0.0, 0.0, &num_pts, &ptpts);
    if (code == 0 && ptpts != NULL && num_pts > 0) {
        UF_VEC3_copy(&ptpts[0], &ends[0]);
        // Points lie as x, y, z triples: with 5 of them the last starts at index 12. A single
        // point serves as both ends.
        UF_VEC3_copy(&ptpts[3 * (num_pts - 1)], &ends[3]);
    } else {
        /* Nothing to read: NaN compares false with every tolerance. */
        for (int k = 0; k < 6; ++k) ends[k] = std::numeric_limits<double>::quiet_NaN();
    }
    if (ptpts != NULL) {
        UF_free(ptpts);
        ptpts = NULL;
    }
}

/* Within the tolerance; false whenever the distance or the tolerance is NaN. */
static bool connects(const double a[3], const double b[3], double tolerance)
{
    double dist = 0.0;
    UF_VEC3_distance(a, b, &dist);
    return dist <= tolerance;
}

void chain_curves(int count, tag_t *tags, double tolerance)
{
    double free_ends[6];
    chain_curves_with_ends(count, tags, tolerance, free_ends);
}

int chain_curves_with_ends(int count, tag_t *tags, double tolerance, double free_ends[6])
{
    // free_ends is left unwritten in this case.
    if (count < 1 || tags == NULL) return 0;

    double cv_ends[6];
    double *front = &free_ends[0];
    double *back = &free_ends[3];
    const double *first = &cv_ends[0];
    const double *last = &cv_ends[3];
    // tags[0] to tags[placed - 1] hold the chain in order; the rest wait behind it.
    int placed = 1;

    ask_curve_ends(tags[0], free_ends);
    for (int i = 1; i < count; ++i) {
        ask_curve_ends(tags[i], cv_ends);

        const double *new_free_end = NULL;
        bool at_front = false;
        if (connects(first, front, tolerance)) {
            new_free_end = last;
            at_front = true;
        } else if (connects(first, back, tolerance)) {
            new_free_end = last;
        } else if (connects(last, front, tolerance)) {
            new_free_end = first;
            at_front = true;
        } else if (connects(last, back, tolerance)) {
            new_free_end = first;
        } else {
            continue;
        }

        tag_t candidate = tags[i];
        if (at_front) {
            UF_VEC3_copy(new_free_end, front);
            // With A, B placed and C passed over, D at the front gives D, A, B, C.
            for (int k = i; k > 0; --k) tags[k] = tags[k - 1];
            tags[0] = candidate;
        } else {
            UF_VEC3_copy(new_free_end, back);
            // The same D at the back swaps with C: A, B, D, C.
            tags[i] = tags[placed];
            tags[placed] = candidate;
        }
        /* Scan again from the first unplaced element: the new free end may reach
           one that was passed over. */
        i = placed;
        // The loop's ++i then lands on the new value of placed. Each restart follows a gain, so
        // there are at most count - 1 of them.
        ++placed;
    }
    return placed;
}
