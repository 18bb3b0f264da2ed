#include "join_command.h"

#include "chaining.h"
#include "reporting.h"
#include "selection.h"

/* Removes the highlight of the picks, releases their array and the list, in
   that order; leaves both handles null. */
static void release_pass(tag_t **pcv_tags, int count, UF_list_p_t *pcv_list)
{
    if (*pcv_tags != NULL) {
        for (int i = 0; i < count; ++i) UF_DISP_set_highlight((*pcv_tags)[i], 0);
        UF_free(*pcv_tags);
        *pcv_tags = NULL;
    }
    UF_MODL_delete_list(pcv_list);
}

int run_join_command(void)
{
    tag_t *pcv_tags = NULL;
    int count = 0;
    int rtn = 0;
    /* Shown first if the part's tolerance cannot be read: joins only coincident ends. */
    double dist_tol = 0.0;
    char menus[1][UF_MENU_ITEM_SIZE] = {"Tolerance"};
    int notused = 0;
    UF_UNDO_mark_id_t mark_id = 0;
    UF_list_p_t pcv_list = NULL;
    tag_t join_tag = NULL_TAG;
    int status = 0;
    int i;

    UF_MODL_ask_distance_tolerance(&dist_tol);

    for (;;) {
        count = select_curves_and_edges(JOIN_SELECT_PROMPT, &pcv_tags, &rtn, true);
        if (count <= 0) break; /* nothing picked; a count below 0 is no pick either */

        rtn = uc1609("Entry value", menus, 1, &dist_tol, &notused);
        if (rtn == 1 || rtn == 2) break;

        /* mark_id still holds the last pass's mark when setting fails: deleting
           it after a failed join would take a successful join's mark away. */
        bool mark_set = UF_UNDO_set_mark(0, JOIN_UNDO_MARK_NAME, &mark_id) == 0;

        chain_curves(count, pcv_tags, dist_tol);

        /* A list whose deletion failed must not reach this pass's join: try the
           deletion once more, then let go of it, so that a failed creation
           leaves no list rather than the last pass's. */
        if (pcv_list != NULL) UF_MODL_delete_list(&pcv_list);
        pcv_list = NULL;
        UF_MODL_create_list(&pcv_list);
        for (i = 0; i < count; i++) CHECK_CALL(UF_MODL_put_list_item(pcv_list, pcv_tags[i]));

        rtn = UF_CURVE_create_joined_curve(pcv_list, JOIN_TYPE, &join_tag, &status);
        if (rtn != 0) {
            show_fail_message(rtn);
            if (mark_set) UF_UNDO_delete_mark(mark_id, JOIN_UNDO_MARK_NAME);
            break;
        }
        release_pass(&pcv_tags, count, &pcv_list);
    }
    release_pass(&pcv_tags, count, &pcv_list);
    return 0;
}
