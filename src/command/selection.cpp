#include "selection.h"

#include "reporting.h"

int mask_for_edge_and_curve(UF_UI_selection_p_t select, void *user_data)
{
    (void)user_data;
    UF_UI_mask_t mask[EDGE_AND_CURVE_MASK_COUNT] = {
        {70, 0, 1}, /* edges of solids */
        {3, 0, 0},  /* lines */
        {5, 0, 0},  /* arcs */
        {6, 0, 0},  /* conics */
        {9, 0, 0},  /* splines */
    };

    if (CHECK_CALL(UF_UI_set_sel_mask(select, UF_UI_SEL_MASK_CLEAR_AND_ENABLE_SPECIFIC, 5, mask)) == 0)
        return 1;
    return 0;
}

int select_curves_and_edges(const char *prompt, tag_t **obj_tags, int *response,
                            bool keep_highlight)
{
    /* A failed dialog may set neither; 0 picks ends the command. */
    int resp = 0;
    int count = 0;

    /* A failed dialog may have written a count all the same, with or without an
       array: nothing was picked. An array it handed over stays in *obj_tags for
       the caller to release. */
    if (CHECK_CALL(UF_UI_select_with_class_dialog(prompt, prompt, UF_UI_SEL_SCOPE_ANY_IN_ASSEMBLY, mask_for_edge_and_curve, NULL, &resp, &count, obj_tags)) != 0)
        count = 0;

    if (!keep_highlight) {
        for (int i = 0; i < count; ++i) CHECK_CALL(UF_DISP_set_highlight((*obj_tags)[i], false));
    }
    *response = resp;
    return count;
}
