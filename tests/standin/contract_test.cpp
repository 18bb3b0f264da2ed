// The stand-in as a judge of the host contract: every fixed argument, passed
// wrong, is one recorded violation, and fails the check of what was left.
#include "test_host.h"

#include <gtest/gtest-spi.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using standin::operation;
using test_support::make_line;

using test_support::prompt;
using test_support::curve_mask;

// Set-up callback that installs the right mask. It turns the mask call's 0 for success into 1, and
// a nonzero code into 0, which the dialog takes as a refusal.
int install_curve_mask(UF_UI_selection_p_t select, void *)
{
    return UF_UI_set_sel_mask(select, UF_UI_SEL_MASK_CLEAR_AND_ENABLE_SPECIFIC, 5, curve_mask) == 0 ? 1 : 0;
}

// The selection dialog with every argument right but those given; picks line 1.
int select_with(const char *message, const char *title, int scope, UF_UI_sel_init_fn_t init_proc,
                void *user_data)
{
    // The tag pointer starts as nullptr so that the free after the call never reads an unset
    // pointer, even when the dialog hands back no tags.
    int response = 0, count = 0;
    tag_t *tags = nullptr;
    // Response and count are dropped and only the code is passed on. A dialog that closes as
    // cancelled also returns 0 here, so a caller has to look at the recorded violations to tell
    // the two apart.
    int code = UF_UI_select_with_class_dialog(message, title, scope, init_proc, user_data, &response, &count, &tags);
    UF_free(tags);
    return code;
}

// Varies the callback alone. The other arguments are right, so a violation in a mask case comes
// from the mask call inside init_proc.
int select_with_mask(UF_UI_sel_init_fn_t init_proc)
{
    return select_with(prompt, prompt, UF_UI_SEL_SCOPE_ANY_IN_ASSEMBLY, init_proc, nullptr);
}

// The values array has room for two entries, so the case that passes an item_count of 2 has a
// value for each row of tolerance_item.
int enter_with(const char *text, const char (*items)[UF_MENU_ITEM_SIZE], int item_count)
{
    double values[2] = {0.5, 0.5};
    int unused = 0;
    return uc1609(text, items, item_count, values, &unused);
}

// Two equal rows, so that an item_count of 2 still points at real items. The initialiser fills
// each row with zeros after its text, which is the padding the item check wants.
const char tolerance_item[2][UF_MENU_ITEM_SIZE] = {"Tolerance", "Tolerance"};

// Answers every dialog alike: line 1 is picked, 0.25 entered.
struct same_answers : standin::user_interface {
    // The request is ignored. The pick is tag 1, the line that the tests using these answers add
    // to the model.
    standin::selection_answer select(const standin::selection_request &) override
    {
        standin::selection_answer answer;
        answer.picks = {1};
        return answer;
    }
    standin::entry_answer enter_values(const standin::entry_request &) override
    {
        standin::entry_answer answer;
        answer.value = 0.25;
        return answer;
    }
};

// One row of the table: the call to make and the single violation it must leave behind.
struct violation_case {
    const char *what;
    std::function<int()> call;  // one call with one wrong value; returns its code
    int code;                   // what that call returns
    // The operation the violation is recorded under, which need not be the outermost call: the
    // mask cases run a dialog but expect UF_UI_set_sel_mask.
    operation op;
    // The argument as the violation names it, with a zero-based index for an array entry, such as
    // mask[4].
    const char *argument;
    // The wrong value as text. Strings keep their own quotes, so a null pointer, written NULL
    // without quotes, differs from the text "NULL".
    const char *value;
};

// Queries tag 1, the line that the tests put in the model, and drops the points: the cases are
// about the tolerances alone.
int curve_points_with(double ctol, double atol, double stol)
{
    int n = 0;
    double *pts = nullptr;
    int code = UF_MODL_ask_curve_points(1, ctol, atol, stol, &n, &pts);
    UF_free(pts);
    return code;
}

TEST(standin_contract, every_fixed_argument_passed_wrong_is_one_violation)
{
    const double nan = std::nan("");
    // The smallest positive double. It shows that the check is for exactly zero, since any margin
    // around zero would let it through.
    const double tiny = std::numeric_limits<double>::denorm_min();
    const violation_case cases[] = {
        {"system log flag", [] { return UF_print_syslog("text\n", 1); }, 0, operation::UF_print_syslog, "flag", "1"},
        {"message flag", [] { return uc1601("text", 0); }, 0, operation::uc1601, "flag", "0"},
        {"mask action: refused, so the dialog closes as cancelled",
         [] {
             // The inner lambda captures nothing, so it converts to the plain callback type. It
             // returns 0 when the mask is refused, yet the dialog's own code stays 0.
             return select_with_mask([](UF_UI_selection_p_t s, void *) {
                 return UF_UI_set_sel_mask(s, 2, 5, curve_mask) == 0 ? 1 : 0;
             });
         },
         0, operation::UF_UI_set_sel_mask, "action", "2"},
        {"mask count",
         [] {
             return select_with_mask([](UF_UI_selection_p_t s, void *) {
                 return UF_UI_set_sel_mask(s, UF_UI_SEL_MASK_CLEAR_AND_ENABLE_SPECIFIC, 4, curve_mask) == 0 ? 1 : 0;
             });
         },
         0, operation::UF_UI_set_sel_mask, "count", "4"},
        {"mask entry",
         [] {
             return select_with_mask([](UF_UI_selection_p_t s, void *) {
                 // The last entry carries the wrong value, so the violation must name index 4.
                 // This shows that the check reaches the end of the mask.
                 UF_UI_mask_t mask[5] = {{70, 0, 1}, {3, 0, 0}, {5, 0, 0}, {6, 0, 0}, {9, 1, 0}};
                 return UF_UI_set_sel_mask(s, UF_UI_SEL_MASK_CLEAR_AND_ENABLE_SPECIFIC, 5, mask) == 0 ? 1 : 0;
             });
         },
         0, operation::UF_UI_set_sel_mask, "mask[4]", "{9, 1, 0}"},
        {"mask entry type",
         [] {
             return select_with_mask([](UF_UI_selection_p_t s, void *) {
                 UF_UI_mask_t mask[5] = {{71, 0, 1}, {3, 0, 0}, {5, 0, 0}, {6, 0, 0}, {9, 0, 0}};
                 return UF_UI_set_sel_mask(s, UF_UI_SEL_MASK_CLEAR_AND_ENABLE_SPECIFIC, 5, mask) == 0 ? 1 : 0;
             });
         },
         0, operation::UF_UI_set_sel_mask, "mask[0]", "{71, 0, 1}"},
        {"mask entry solid type",
         [] {
             return select_with_mask([](UF_UI_selection_p_t s, void *) {
                 UF_UI_mask_t mask[5] = {{70, 0, 0}, {3, 0, 0}, {5, 0, 0}, {6, 0, 0}, {9, 0, 0}};
                 return UF_UI_set_sel_mask(s, UF_UI_SEL_MASK_CLEAR_AND_ENABLE_SPECIFIC, 5, mask) == 0 ? 1 : 0;
             });
         },
         0, operation::UF_UI_set_sel_mask, "mask[0]", "{70, 0, 0}"},
        {"mask at NULL: refused, so the dialog closes as cancelled",
         [] {
             return select_with_mask([](UF_UI_selection_p_t s, void *) {
                 // The count stays at 5, so the null pointer is the one wrong value.
                 return UF_UI_set_sel_mask(s, UF_UI_SEL_MASK_CLEAR_AND_ENABLE_SPECIFIC, 5, nullptr) == 0 ? 1 : 0;
             });
         },
         0, operation::UF_UI_set_sel_mask, "mask", "NULL"},
        {"selection scope", [] { return select_with(prompt, prompt, 0, install_curve_mask, nullptr); }, 0,
         operation::UF_UI_select_with_class_dialog, "scope", "0"},
        {"selection prompt",
         [] { return select_with("Select curves", prompt, UF_UI_SEL_SCOPE_ANY_IN_ASSEMBLY, install_curve_mask, nullptr); },
         0, operation::UF_UI_select_with_class_dialog, "message", "\"Select curves\""},
        {"selection title",
         [] { return select_with(prompt, nullptr, UF_UI_SEL_SCOPE_ANY_IN_ASSEMBLY, install_curve_mask, nullptr); }, 0,
         operation::UF_UI_select_with_class_dialog, "title", "NULL"},
        {"selection user data",
         [] {
             // Static, so the lambda has an address to pass without a capture. The violation says
             // "a pointer" rather than the address, which could differ from run to run.
             static int data = 0;
             return select_with(prompt, prompt, UF_UI_SEL_SCOPE_ANY_IN_ASSEMBLY, install_curve_mask, &data);
         },
         0, operation::UF_UI_select_with_class_dialog, "user_data", "a pointer"},
        {"selection without a set-up callback",
         [] { return select_with(prompt, prompt, UF_UI_SEL_SCOPE_ANY_IN_ASSEMBLY, nullptr, nullptr); }, 0,
         operation::UF_UI_select_with_class_dialog, "init_proc", "NULL"},
        {"highlight turned on", [] { return UF_DISP_set_highlight(1, 1); }, 0, operation::UF_DISP_set_highlight,
         "is_on", "1"},
        {"entry dialog text", [] { return enter_with("Value", tolerance_item, 1); }, standin::response_ok,
         operation::uc1609, "cp1", "\"Value\""},
        {"entry dialog without a text: refused", [] { return enter_with(nullptr, tolerance_item, 1); },
         standin::invalid_argument, operation::uc1609, "cp1", "NULL"},
        {"entry dialog item count: only the first item is read",
         [] { return enter_with("Entry value", tolerance_item, 2); }, standin::response_ok, operation::uc1609, "ip3",
         "2"},
        {"entry dialog item text",
         [] {
             const char items[1][UF_MENU_ITEM_SIZE] = {"Tol"};
             return enter_with("Entry value", items, 1);
         },
         standin::response_ok, operation::uc1609, "cp2[0]", "\"Tol\""},
        {"entry dialog item padding",
         [] {
             char items[1][UF_MENU_ITEM_SIZE] = {"Tolerance"};
             // "Tolerance" fills indices 0 to 8 and its terminator is at 9. Index 12 lies beyond
             // that, so the text still reads the same and only the padding is wrong.
             items[0][12] = 'x';
             return enter_with("Entry value", items, 1);
         },
         standin::response_ok, operation::uc1609, "cp2[0]", "\"Tolerance\", then characters that are not zero"},
        {"undo mark visibility",
         [] {
             UF_UNDO_mark_id_t id = 0;
             return UF_UNDO_set_mark(1, "Join Curve", &id);
         },
         0, operation::UF_UNDO_set_mark, "visibility", "1"},
        {"undo mark name",
         [] {
             UF_UNDO_mark_id_t id = 0;
             return UF_UNDO_set_mark(0, "Join", &id);
         },
         0, operation::UF_UNDO_set_mark, "name", "\"Join\""},
        {"undo mark deleted by another name",
         [] {
             UF_UNDO_mark_id_t id = 0;
             UF_UNDO_set_mark(0, "Join Curve", &id);
             // The name differs from the mark's only in the case of one letter, so this also shows
             // that names are compared exactly. Setting the mark was right and adds no violation.
             return UF_UNDO_delete_mark(id, "Join curve");
         },
         standin::undo_mark_name_mismatch, operation::UF_UNDO_delete_mark, "name", "\"Join curve\""},
        {"undo mark deleted without a name: the mark of that id is deleted",
         [] {
             UF_UNDO_mark_id_t id = 0;
             UF_UNDO_set_mark(0, "Join Curve", &id);
             // The mismatched name above gives an error code, while a null name gives 0 and is
             // still recorded.
             return UF_UNDO_delete_mark(id, nullptr);
         },
         0, operation::UF_UNDO_delete_mark, "name", "NULL"},
        {"join type: refused",
         [] {
             UF_list_p_t list = nullptr;
             UF_MODL_create_list(&list);
             // Tag 1 is the line in the model, so the list is a valid one and the join type is
             // left as the only wrong value.
             UF_MODL_put_list_item(list, 1);
             tag_t joined = NULL_TAG;
             int status = 0;
             int code = UF_CURVE_create_joined_curve(list, 0, &joined, &status);
             // The list is deleted on the refused path too, and the join's code is kept aside to
             // be returned after it.
             UF_MODL_delete_list(&list);
             return code;
         },
         standin::unsupported_join_type, operation::UF_CURVE_create_joined_curve, "join_type", "0"},
        {"point query chord tolerance", [] { return curve_points_with(0.001, 0.0, 0.0); }, 0,
         operation::UF_MODL_ask_curve_points, "ctol", "0.001"},
        {"point query angle tolerance", [] { return curve_points_with(0.0, 0.5, 0.0); }, 0,
         operation::UF_MODL_ask_curve_points, "atol", "0.5"},
        {"point query step tolerance", [nan] { return curve_points_with(0.0, 0.0, nan); }, 0,
         operation::UF_MODL_ask_curve_points, "stol", "nan"},
        // The least that is not zero, and no number, for each: 0.0 exactly is the contract.
        {"point query chord tolerance, the least above 0", [tiny] { return curve_points_with(tiny, 0.0, 0.0); }, 0,
         operation::UF_MODL_ask_curve_points, "ctol", "4.9406564584124654e-324"},
        {"point query angle tolerance, the least above 0", [tiny] { return curve_points_with(0.0, tiny, 0.0); }, 0,
         operation::UF_MODL_ask_curve_points, "atol", "4.9406564584124654e-324"},
        {"point query step tolerance, the least below 0", [tiny] { return curve_points_with(0.0, 0.0, -tiny); }, 0,
         operation::UF_MODL_ask_curve_points, "stol", "-4.9406564584124654e-324"},
        {"point query chord tolerance, no number", [nan] { return curve_points_with(nan, 0.0, 0.0); }, 0,
         operation::UF_MODL_ask_curve_points, "ctol", "nan"},
        {"point query angle tolerance, no number", [nan] { return curve_points_with(0.0, nan, 0.0); }, 0,
         operation::UF_MODL_ask_curve_points, "atol", "nan"},
    };
    // The point query's short ways repeat its checks: each case runs every way.
    for (test_support::call_way way : test_support::every_call_way) {
        for (const violation_case &c : cases) {
            SCOPED_TRACE(c.what + test_support::call_way_text(way));
            // A new host for each case and way, so the count below holds this case's violations
            // and no earlier ones.
            standin::host host;
            host.model().add(make_line(1, {0, 0, 0}, {1, 0, 0}));
            same_answers ui;
            host.set_user_interface(&ui);
            {
                test_support::open_api api(host);
                // The returned block is held through the case's call and freed after it, so
                // whatever the way set up is in place while the call runs.
                double *held = test_support::set_up_call_way(host, way, 1);
                EXPECT_EQ(c.call(), c.code);
                // Turning the highlight off is the right use of this call, so it adds nothing to
                // the one violation expected.
                UF_DISP_set_highlight(1, 0);
                UF_free(held);
            }
            // Exactly one, so both a missed violation and a double report fail. It is an ASSERT
            // because the next line reads the first element, and a failure ends the whole test,
            // later cases included.
            ASSERT_EQ(host.contract_violations().size(), 1u);
            const standin::contract_violation &v = host.contract_violations()[0];
            EXPECT_EQ(v.op, c.op);
            EXPECT_EQ(v.argument, c.argument);
            // Numbers are compared as printed text, so the least double must come out with all 17
            // digits, as 4.9406564584124654e-324.
            EXPECT_EQ(v.value, c.value);
            EXPECT_FALSE(v.expected.empty());
        }
    }
}

// The counterpart of the table above: the right values all go to one host, so a single false
// report from any of these calls fails the last check.
TEST(standin_contract, the_right_values_are_no_violation)
{
    standin::host host;
    host.model().add(make_line(1, {0, 0, 0}, {1, 0, 0}));
    same_answers ui;
    host.set_user_interface(&ui);
    test_support::open_api api(host);
    UF_print_syslog("text\n", 0);
    uc1601("text", 1);
    // A cancelled dialog returns 0 as well, so a wrongly refused mask would show only in the
    // violations checked at the end.
    EXPECT_EQ(select_with_mask(install_curve_mask), 0);
    EXPECT_EQ(UF_DISP_set_highlight(1, 0), 0);
    EXPECT_EQ(enter_with("Entry value", tolerance_item, 1), standin::response_ok);
    UF_UNDO_mark_id_t id = 0;
    EXPECT_EQ(UF_UNDO_set_mark(0, "Join Curve", &id), 0);
    EXPECT_EQ(UF_UNDO_delete_mark(id, "Join Curve"), 0);
    EXPECT_EQ(curve_points_with(0.0, 0.0, 0.0), 0);
    // Negative zero equals zero but has another bit pattern, so a check that compared bits would
    // report it here.
    EXPECT_EQ(curve_points_with(-0.0, -0.0, -0.0), 0) << "-0.0 is 0.0";
    EXPECT_TRUE(host.contract_violations().empty());
}

// Where a test checks that nothing is left over, a violation fails it too.
standin::host *checked_host = nullptr;

TEST(standin_contract, a_violation_fails_the_check_of_what_is_left)
{
    standin::host host;
    // The statement given to the macro below reaches the host through this pointer, so it must be
    // set before that statement runs.
    checked_host = &host;
    {
        test_support::open_api api(host);
        uc1601("text", 0);
    }
    // Passes only if the statement raises exactly one nonfatal failure whose message contains this
    // text. Anything else reported as left over would be a second failure and break the test.
    EXPECT_NONFATAL_FAILURE(test_support::expect_nothing_outstanding(*checked_host),
                            "contract violation: uc1601 was given flag 0, not 1");
    // Cleared because the host is destroyed when the test returns, and the pointer would otherwise
    // dangle.
    checked_host = nullptr;
}

}  // namespace
