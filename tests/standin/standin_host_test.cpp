// The stand-in host itself: fault injection, allocation tracking, lists, marks, joins.
#include "test_host.h"

#include <cmath>
#include <cstring>

namespace {

using standin::object_kind;
using standin::operation;
using test_support::make_line;
using test_support::make_object;

TEST(standin_faults, nth_call_fails_once_with_its_out_value_unset)
{
    standin::host host;
    host.model().distance_tolerance = 0.25;
    host.inject_fault(operation::UF_MODL_ask_distance_tolerance, 2, 4242);
    test_support::open_api api(host);

    double tol = -1;
    EXPECT_EQ(UF_MODL_ask_distance_tolerance(&tol), 0);
    EXPECT_EQ(tol, 0.25);
    tol = -1;
    EXPECT_EQ(UF_MODL_ask_distance_tolerance(&tol), 4242);
    EXPECT_EQ(tol, -1) << "a failing call leaves its out-value alone";
    EXPECT_EQ(UF_MODL_ask_distance_tolerance(&tol), 0);
    EXPECT_EQ(host.calls(operation::UF_MODL_ask_distance_tolerance), 3);

    ASSERT_GE(host.trace().size(), 3u);
    const auto &failed = host.trace()[host.trace().size() - 2];
    EXPECT_EQ(failed.op, operation::UF_MODL_ask_distance_tolerance);
    EXPECT_EQ(failed.ret, 4242);
}

// What a call writes when a fault makes it fail: nothing, or its out-values.
struct effects_outcome {
    int code = 0;
    double tolerance = -1;            // UF_MODL_ask_distance_tolerance, uc1609
    std::string text = "unset";       // UF_get_fail_message
    bool list_handed_out = false;     // UF_MODL_create_list
    bool list_nulled = false;         // UF_MODL_delete_list
    int count = -1;                   // the point query's or the dialog's count
    int response = -1;                // the dialog's response
    bool array_handed_out = false;
    std::size_t answers_left = 0;     // the dialog's scripted answers not taken
    std::size_t highlighted = 0;
};

using test_support::curve_mask;

effects_outcome call_failing(operation op, standin::fault_effects effects)
{
    standin::host host;
    host.model().add(make_line(1, {0, 0, 0}, {1, 2, 3}));
    host.model().distance_tolerance = 0.25;
    host.script().add_selection({1});
    host.script().add_entry(0.5);
    host.inject_fault(op, 1, 4242, effects);
    if (op == operation::uc1609) host.script().select({});  // the entry answer comes first
    effects_outcome out;
    {
        test_support::open_api api(host);
        switch (op) {
        case operation::UF_MODL_ask_distance_tolerance:
            out.code = UF_MODL_ask_distance_tolerance(&out.tolerance);
            break;
        case operation::UF_get_fail_message: {
            char text[UF_MESSAGE_BUFFER_SIZE] = "unset";
            out.code = UF_get_fail_message(standin::empty_list, text);
            out.text = text;
            break;
        }
        case operation::UF_MODL_create_list: {
            UF_list_p_t list = nullptr;
            out.code = UF_MODL_create_list(&list);
            out.list_handed_out = list != nullptr;
            UF_MODL_delete_list(&list);
            break;
        }
        case operation::UF_MODL_delete_list: {
            UF_list_p_t list = nullptr;
            UF_MODL_create_list(&list);
            out.code = UF_MODL_delete_list(&list);
            out.list_nulled = list == nullptr;
            UF_MODL_delete_list(&list);  // the list that a failed deletion kept
            break;
        }
        case operation::UF_MODL_ask_curve_points: {
            double *pts = nullptr;
            out.code = UF_MODL_ask_curve_points(1, 0.0, 0.0, 0.0, &out.count, &pts);
            out.array_handed_out = pts != nullptr;
            UF_free(pts);
            break;
        }
        case operation::UF_UI_select_with_class_dialog: {
            tag_t *tags = nullptr;
            out.code = UF_UI_select_with_class_dialog(
                "Select curves or edges to join.", "Select curves or edges to join.", UF_UI_SEL_SCOPE_ANY_IN_ASSEMBLY,
                [](UF_UI_selection_p_t select, void *) {
                    return UF_UI_set_sel_mask(select, UF_UI_SEL_MASK_CLEAR_AND_ENABLE_SPECIFIC, 5, curve_mask) == 0 ? 1 : 0;
                },
                nullptr, &out.response, &out.count, &tags);
            out.array_handed_out = tags != nullptr;
            UF_free(tags);
            break;
        }
        case operation::uc1609: {
            const char items[1][UF_MENU_ITEM_SIZE] = {"Tolerance"};
            int unused = 0;
            out.tolerance = 0.001;
            out.code = uc1609("Entry value", items, 1, &out.tolerance, &unused);
            break;
        }
        default: ADD_FAILURE() << "no case for " << standin::operation_name(op);
        }
        out.answers_left = host.script().remaining();
        out.highlighted = host.highlighted().size();
    }
    test_support::expect_nothing_outstanding(host);
    return out;
}

TEST(standin_faults, a_fault_with_effects_writes_the_out_values_then_fails)
{
    using standin::fault_effects;
    for (fault_effects effects :
         {fault_effects::none, fault_effects::out_values, fault_effects::out_values_without_arrays}) {
        SCOPED_TRACE(effects == fault_effects::none         ? "plain"
                     : effects == fault_effects::out_values ? "with effects"
                                                            : "with effects but no arrays");
        bool writes = effects != fault_effects::none;
        bool arrays = effects == fault_effects::out_values;

        effects_outcome tolerance = call_failing(operation::UF_MODL_ask_distance_tolerance, effects);
        EXPECT_EQ(tolerance.code, 4242);
        EXPECT_EQ(tolerance.tolerance, writes ? 0.25 : -1);

        effects_outcome text = call_failing(operation::UF_get_fail_message, effects);
        EXPECT_EQ(text.code, 4242);
        EXPECT_EQ(text.text, writes ? standin::fail_message(standin::empty_list) : "unset");

        EXPECT_EQ(call_failing(operation::UF_MODL_create_list, effects).list_handed_out, writes);
        EXPECT_EQ(call_failing(operation::UF_MODL_delete_list, effects).list_nulled, writes);

        effects_outcome points = call_failing(operation::UF_MODL_ask_curve_points, effects);
        EXPECT_EQ(points.code, 4242);
        EXPECT_EQ(points.count, writes ? 2 : -1);
        EXPECT_EQ(points.array_handed_out, arrays);

        effects_outcome dialog = call_failing(operation::UF_UI_select_with_class_dialog, effects);
        EXPECT_EQ(dialog.code, 4242);
        EXPECT_EQ(dialog.count, writes ? 1 : -1);
        EXPECT_EQ(dialog.response, writes ? standin::response_ok : -1);
        EXPECT_EQ(dialog.array_handed_out, arrays);
        EXPECT_EQ(dialog.answers_left, writes ? 1u : 2u) << "a dialog failed at once takes no answer";
        EXPECT_EQ(dialog.highlighted, 0u) << "a failed dialog highlights nothing";

        effects_outcome entry = call_failing(operation::uc1609, effects);
        EXPECT_EQ(entry.code, 4242);
        EXPECT_EQ(entry.tolerance, writes ? 0.5 : 0.001);
        EXPECT_EQ(entry.answers_left, writes ? 0u : 1u);
    }
}

TEST(standin_faults, operations_need_the_api_open)
{
    standin::host host;
    standin::scoped_host attach(host);
    double tol = 0;
    EXPECT_EQ(UF_MODL_ask_distance_tolerance(&tol), standin::not_initialized);
    EXPECT_EQ(UF_initialize(), 0);
    EXPECT_EQ(UF_MODL_ask_distance_tolerance(&tol), 0);
    EXPECT_EQ(UF_terminate(), 0);
    EXPECT_EQ(UF_terminate(), standin::not_initialized);
}

TEST(standin_faults, no_attached_host_fails_every_call)
{
    double tol = 0;
    UF_list_p_t list = nullptr;
    EXPECT_EQ(UF_initialize(), standin::not_initialized);
    EXPECT_EQ(UF_MODL_ask_distance_tolerance(&tol), standin::not_initialized);
    EXPECT_EQ(UF_MODL_create_list(&list), standin::not_initialized);
    UF_free(nullptr);
    double d = -1, a[3] = {0, 0, 0}, b[3] = {3, 4, 0};
    UF_VEC3_distance(a, b, &d);
    EXPECT_EQ(d, 5.0);
}

TEST(standin_messages, every_code_has_a_text_and_unknown_codes_none)
{
    standin::host host;
    test_support::open_api api(host);
    char text[UF_MESSAGE_BUFFER_SIZE];
#define EXPECT_CODE_TEXT(name, value, message)            \
    EXPECT_EQ(UF_get_fail_message(value, text), 0);       \
    EXPECT_STREQ(text, message);                          \
    EXPECT_LT(std::strlen(message), std::size_t{UF_MESSAGE_BUFFER_SIZE});
    STANDIN_FAIL_CODES(EXPECT_CODE_TEXT)
#undef EXPECT_CODE_TEXT
    EXPECT_EQ(UF_get_fail_message(17, text), 0);
    EXPECT_STREQ(text, "");
}

TEST(standin_memory, point_arrays_are_tracked_and_bad_frees_recorded)
{
    standin::host host;
    host.model().add(make_line(1, {0, 0, 0}, {1, 2, 3}));
    test_support::open_api api(host);

    int n = 0;
    double *pts = nullptr;
    ASSERT_EQ(UF_MODL_ask_curve_points(1, 0.0, 0.0, 0.0, &n, &pts), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(pts[5], 3.0);
    EXPECT_EQ(host.outstanding_allocations(), 1u);
    UF_free(pts);
    EXPECT_EQ(host.outstanding_allocations(), 0u);
    EXPECT_TRUE(host.misuse().empty());

    UF_free(pts);  // a second free
    int local = 0;
    UF_free(&local);  // never handed out
    UF_free(nullptr);
    EXPECT_EQ(host.misuse().size(), 2u);
}

TEST(standin_memory, lists_are_tracked_and_deleting_nulls_the_handle)
{
    standin::host host;
    host.model().add(make_line(1, {0, 0, 0}, {1, 0, 0}));
    test_support::open_api api(host);

    UF_list_p_t list = nullptr;
    ASSERT_EQ(UF_MODL_create_list(&list), 0);
    EXPECT_EQ(host.outstanding_lists(), 1u);
    EXPECT_EQ(UF_MODL_put_list_item(list, 1), 0);
    EXPECT_EQ(UF_MODL_put_list_item(list, 99), standin::unknown_object);
    UF_list_p_t copy = list;
    EXPECT_EQ(UF_MODL_delete_list(&list), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(UF_MODL_delete_list(&list), 0) << "a null handle is accepted";
    EXPECT_EQ(UF_MODL_put_list_item(copy, 1), standin::invalid_list);
    EXPECT_EQ(UF_MODL_delete_list(&copy), standin::invalid_list);
    EXPECT_EQ(host.outstanding_lists(), 0u);
    EXPECT_EQ(host.misuse().size(), 1u);
}

// The host keeps the room of the last list deleted for the next one: that
// list starts empty, and the old handle stays refused until it is handed out again.
TEST(standin_memory, a_list_created_after_one_deleted_starts_empty)
{
    standin::host host;
    for (tag_t tag = 1; tag <= 3; ++tag) host.model().add(make_line(tag, {double(tag), 0, 0}, {tag + 1.0, 0, 0}));
    test_support::open_api api(host);

    UF_list_p_t first = nullptr, second = nullptr;
    ASSERT_EQ(UF_MODL_create_list(&first), 0);
    ASSERT_EQ(UF_MODL_create_list(&second), 0);
    EXPECT_EQ(UF_MODL_put_list_item(first, 1), 0);
    EXPECT_EQ(UF_MODL_put_list_item(first, 2), 0);
    UF_list_p_t old = first;
    EXPECT_EQ(UF_MODL_delete_list(&first), 0);
    EXPECT_EQ(UF_MODL_delete_list(&second), 0);
    EXPECT_EQ(UF_MODL_put_list_item(old, 3), standin::invalid_list);
    EXPECT_EQ(host.outstanding_lists(), 0u);

    UF_list_p_t list = nullptr;
    ASSERT_EQ(UF_MODL_create_list(&list), 0);
    EXPECT_EQ(UF_MODL_put_list_item(list, 3), 0);
    tag_t joined = NULL_TAG;
    int status = -1;
    ASSERT_EQ(UF_CURVE_create_joined_curve(list, 2, &joined, &status), 0);
    ASSERT_FALSE(host.join_attempts().empty());
    EXPECT_EQ(host.join_attempts().back().members, (std::vector<tag_t>{3})) << "none of the deleted list's items";
    EXPECT_EQ(UF_MODL_delete_list(&list), 0);
    EXPECT_EQ(host.outstanding_lists(), 0u);
    EXPECT_EQ(host.misuse().size(), 0u);
}

TEST(standin_undo, marks_are_set_and_deleted_by_id_and_name)
{
    standin::host host;
    test_support::open_api api(host);
    UF_UNDO_mark_id_t first = 0, second = 0;
    ASSERT_EQ(UF_UNDO_set_mark(0, "Join Curve", &first), 0);
    ASSERT_EQ(UF_UNDO_set_mark(0, "Join Curve", &second), 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(UF_UNDO_delete_mark(second, "Other"), standin::undo_mark_name_mismatch);
    EXPECT_EQ(UF_UNDO_delete_mark(second, "Join Curve"), 0);
    EXPECT_EQ(UF_UNDO_delete_mark(second, "Join Curve"), standin::unknown_undo_mark);
    ASSERT_EQ(host.undo_marks().size(), 1u);
    EXPECT_EQ(host.undo_marks()[0].id, first);
}

// Joins `members` under a mark of its own, as a pass of the command does; the new curve's tag.
tag_t join_under_a_mark(std::vector<tag_t> members, UF_UNDO_mark_id_t *mark)
{
    EXPECT_EQ(UF_UNDO_set_mark(0, "Join Curve", mark), 0);
    UF_list_p_t list = nullptr;
    EXPECT_EQ(UF_MODL_create_list(&list), 0);
    for (tag_t member : members) EXPECT_EQ(UF_MODL_put_list_item(list, member), 0);
    tag_t curve = NULL_TAG;
    int status = 0;
    EXPECT_EQ(UF_CURVE_create_joined_curve(list, 2, &curve, &status), 0);
    UF_MODL_delete_list(&list);
    return curve;
}

std::vector<tag_t> tags_of(const standin::part &part)
{
    std::vector<tag_t> tags;
    for (const standin::part_object &object : part.objects()) tags.push_back(object.tag);
    return tags;
}

TEST(standin_undo, undo_takes_back_the_joins_made_since_the_mark_newest_first)
{
    // Tags past the flat table too: a curve joined there is found through the map, and removed from it.
    for (tag_t base : {tag_t(1), tag_t(4000000000u)}) {
        SCOPED_TRACE(base);
        standin::part part;
        for (tag_t i = 0; i < 4; ++i)
            part.add(make_line(base + i, {double(i), 0, 0}, {double(i + 1), 0, 0}));
        standin::host host(std::move(part));
        test_support::open_api api(host);
        const std::vector<tag_t> as_read = tags_of(host.model());

        UF_UNDO_mark_id_t first = 0, failed = 0, second = 0;
        const tag_t a = join_under_a_mark({base, base + 1}, &first);
        EXPECT_EQ(a, base + 4);
        // A failed pass's mark is deleted: what came after it belongs to the mark before.
        ASSERT_EQ(UF_UNDO_set_mark(0, "Join Curve", &failed), 0);
        ASSERT_EQ(UF_UNDO_delete_mark(failed, "Join Curve"), 0);
        const tag_t b = join_under_a_mark({base + 2, base + 3}, &second);
        UF_UNDO_mark_id_t third = 0;
        const tag_t c = join_under_a_mark({a, b}, &third);  // a curve of curves
        UF_DISP_set_highlight(c, 1);
        UF_DISP_set_highlight(base, 1);

        EXPECT_EQ(host.undo_to_mark(failed), standin::unknown_undo_mark);
        EXPECT_EQ(host.undo_to_mark(second), 0);  // and the later one with it
        EXPECT_EQ(tags_of(host.model()), (std::vector<tag_t>{base, base + 1, base + 2, base + 3, a}));
        EXPECT_EQ(host.model().find(b), nullptr);
        EXPECT_EQ(host.model().find(c), nullptr);
        EXPECT_EQ(host.model().unused_tag(), b);
        EXPECT_EQ(host.highlighted(), std::vector<tag_t>{base});  // the removed curve's highlight went with it
        ASSERT_EQ(host.undo_marks().size(), 1u);
        EXPECT_EQ(host.undo_marks()[0].id, first);
        ASSERT_EQ(host.undone().size(), 2u);
        EXPECT_EQ(host.undone()[0].id, third);
        EXPECT_EQ(host.undone()[0].removed, std::vector<tag_t>{c});
        EXPECT_EQ(host.undone()[1].id, second);
        EXPECT_EQ(host.undone()[1].removed, std::vector<tag_t>{b});

        // Joined again, the curve takes the same tag, and its points are found by it.
        UF_UNDO_mark_id_t again = 0;
        EXPECT_EQ(join_under_a_mark({base + 2, base + 3}, &again), b);
        const standin::point3 *points = nullptr;
        std::size_t count = 0;
        ASSERT_EQ(host.model().curve_points(b, &points, &count), standin::curve_lookup::found);
        EXPECT_EQ(count, 3u);

        EXPECT_EQ(host.undo_to_mark(first), 0);
        EXPECT_EQ(tags_of(host.model()), as_read);
        EXPECT_EQ(host.model().unused_tag(), base + 4);
        EXPECT_TRUE(host.undo_marks().empty());
        EXPECT_EQ(host.undo_to_mark(first), standin::unknown_undo_mark);
        EXPECT_TRUE(host.misuse().empty());
        EXPECT_EQ(host.joined().size(), 4u);  // what the command did stays on record
    }
}

TEST(standin_undo, an_object_added_past_the_host_is_not_undone_and_says_so)
{
    standin::host host(test_support::segments_part());
    test_support::open_api api(host);
    UF_UNDO_mark_id_t mark = 0;
    const tag_t curve = join_under_a_mark({1, 2}, &mark);
    host.model().add(make_line(50, {20, 0, 0}, {21, 0, 0}));
    EXPECT_EQ(host.undo_to_mark(mark), 0);
    EXPECT_NE(host.model().find(curve), nullptr);
    EXPECT_NE(host.model().find(50), nullptr);
    ASSERT_EQ(host.misuse().size(), 1u);
    EXPECT_EQ(host.misuse()[0], "undo: object 6 is not the last object added, and stays");
}

// The objects of the join table, with the modelling tolerance 0.25 (arrows run
// from first to last point):
//
//          B (0.5,0.5)                               E  (2,1) ---> (3,1)
//         /         \                                    ^
//   (0,0) ---- A ---> (1,0) ---- C ---> (2,0) ..........|
//                            <--- D ----                 G: (2.25,0) ---> (3,0)  0.25 from C's end
//                                                        H: (2.26,0) ---> (3,0)  just beyond
//                                                        I: (2.25+,0) ---> (3,0) the next double beyond
//   B runs from (0,0) up through (0.5,0.5) to (1,0): A and B share both ends.
//   D is C drawn backwards; E runs (2,0) -> (2,1) -> (3,1).
//
//   A square, P Q R S in loop order, and R' drawn backwards:
//
//   (0,11) <--R-- (1,11)         R': (0,11) ---> (1,11)
//     |             ^
//     S             Q
//     v             |
//   (0,10) --P--> (1,10)
//
//   Z is a point.
standin::part join_part()
{
    standin::part part;
    part.distance_tolerance = 0.25;
    part.add(make_line(1, {0, 0, 0}, {1, 0, 0}));                                   // A
    part.add(make_object(2, object_kind::spline, {{0, 0, 0}, {0.5, 0.5, 0}, {1, 0, 0}}));  // B
    part.add(make_line(3, {1, 0, 0}, {2, 0, 0}));                                   // C
    part.add(make_line(4, {2, 0, 0}, {1, 0, 0}));                                   // D
    part.add(make_object(5, object_kind::arc, {{2, 0, 0}, {2, 1, 0}, {3, 1, 0}}));  // E
    part.add(make_line(6, {2.25, 0, 0}, {3, 0, 0}));                                // G
    part.add(make_line(7, {2.26, 0, 0}, {3, 0, 0}));                                // H
    part.add(make_line(8, {0, 10, 0}, {1, 10, 0}));                                 // P
    part.add(make_line(9, {1, 10, 0}, {1, 11, 0}));                                 // Q
    part.add(make_line(10, {1, 11, 0}, {0, 11, 0}));                                // R
    part.add(make_line(11, {0, 11, 0}, {0, 10, 0}));                                // S
    part.add(make_line(12, {0, 11, 0}, {1, 11, 0}));                                // R'
    part.add(make_object(13, object_kind::point, {{1, 0, 0}}));                     // Z
    part.add(make_line(14, {std::nextafter(2.25, 3.0), 0, 0}, {3, 0, 0}));          // I
    return part;
}

tag_t join_tag_of(char name)
{
    switch (name) {
    case 'A': return 1;
    case 'B': return 2;
    case 'C': return 3;
    case 'D': return 4;
    case 'E': return 5;
    case 'G': return 6;
    case 'H': return 7;
    case 'P': return 8;
    case 'Q': return 9;
    case 'R': return 10;
    case 'S': return 11;
    case 'r': return 12;  // R'
    case 'Z': return 13;
    case 'I': return 14;
    default: return 99;   // no such object
    }
}

struct join_case {
    const char *members;  // in list order; r is R'
    int expected_code;
    std::vector<standin::point3> expected_points;
};

TEST(standin_join, joins_exactly_the_lists_that_run_end_to_end_in_list_order)
{
    const join_case cases[] = {
        {"ACE", 0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {3, 1, 0}}},
        {"ADE", 0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {3, 1, 0}}},  // the second backwards
        {"DE", 0, {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {3, 1, 0}}},             // the first backwards
        {"E", 0, {{2, 0, 0}, {2, 1, 0}, {3, 1, 0}}},
        {"EDA", 0, {{3, 1, 0}, {2, 1, 0}, {2, 0, 0}, {1, 0, 0}, {0, 0, 0}}},  // all the other way
        // The first two share both ends: only A backwards lets C follow.
        {"ABC", 0, {{1, 0, 0}, {0, 0, 0}, {0.5, 0.5, 0}, {1, 0, 0}, {2, 0, 0}}},
        {"BAC", 0, {{1, 0, 0}, {0.5, 0.5, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}}},
        {"AB", 0, {{0, 0, 0}, {1, 0, 0}, {0.5, 0.5, 0}, {0, 0, 0}}},         // a loop of two
        {"PQRS", 0, {{0, 10, 0}, {1, 10, 0}, {1, 11, 0}, {0, 11, 0}, {0, 10, 0}}},  // a closed loop
        {"PQrS", 0, {{0, 10, 0}, {1, 10, 0}, {1, 11, 0}, {0, 11, 0}, {0, 10, 0}}},
        {"QRSP", 0, {{1, 10, 0}, {1, 11, 0}, {0, 11, 0}, {0, 10, 0}, {1, 10, 0}}},
        {"CG", 0, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}},                        // a gap of exactly the tolerance
        {"CH", standin::curves_do_not_connect, {}},                          // just beyond it
        {"CI", standin::curves_do_not_connect, {}},                          // by the least there is
        {"AE", standin::curves_do_not_connect, {}},
        {"CEA", standin::curves_do_not_connect, {}},  // A meets C, but not in list order
        {"PR", standin::curves_do_not_connect, {}},
        {"ABCE", 0, {{1, 0, 0}, {0, 0, 0}, {0.5, 0.5, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {3, 1, 0}}},
        {"ABE", standin::curves_do_not_connect, {}},
        {"", standin::empty_list, {}},
        {"AZ", standin::not_curve_or_edge, {}},
    };
    for (const join_case &c : cases) {
        SCOPED_TRACE(std::string("members ") + c.members);
        standin::host host(join_part());
        test_support::open_api api(host);

        std::vector<tag_t> members;
        for (const char *m = c.members; *m; ++m) members.push_back(join_tag_of(*m));
        UF_list_p_t list = nullptr;
        UF_MODL_create_list(&list);
        for (tag_t member : members) UF_MODL_put_list_item(list, member);
        tag_t joined = NULL_TAG;
        int status = -1;
        EXPECT_EQ(UF_CURVE_create_joined_curve(list, 2, &joined, &status), c.expected_code);
        UF_MODL_delete_list(&list);

        if (c.expected_code == 0) {
            ASSERT_EQ(host.joined().size(), 1u);
            EXPECT_EQ(host.joined()[0].members, members);
            const standin::part_object *curve = host.model().find(joined);
            ASSERT_NE(curve, nullptr);
            EXPECT_EQ(curve->kind, object_kind::spline);
            EXPECT_EQ(curve->points, c.expected_points);
        } else {
            EXPECT_TRUE(host.joined().empty());
            EXPECT_EQ(joined, NULL_TAG);
            EXPECT_EQ(host.model().objects().size(), join_part().objects().size());
        }
        test_support::expect_nothing_outstanding(host);
    }
}

// A: a line (0,0) -> (1,0); B: a quarter circle about (1,1) from (1,0) to
// (2,1); C: a quadratic spline drawn from (3,1) back to (2,1). Joined A B C,
// C runs backwards; with a member that is only its points (a part file's), no
// pieces at all.
TEST(standin_join, keeps_each_members_exact_pieces_in_joined_order_and_direction)
{
    constexpr double half_pi = 1.5707963267948966;
    standin::curve_piece line;
    line.start = {0, 0, 0};
    line.end = {1, 0, 0};
    standin::curve_piece arc;
    arc.kind = standin::piece_kind::arc;
    arc.start = {1, 0, 0};
    arc.end = {2, 1, 0};
    arc.center = {1, 1, 0};
    arc.axis_u = {1, 0, 0};
    arc.axis_v = {0, 1, 0};
    arc.start_parameter = -half_pi;
    arc.end_parameter = 0;
    standin::curve_piece spline;
    spline.kind = standin::piece_kind::spline;
    spline.start = {3, 1, 0};
    spline.end = {2, 1, 0};
    spline.degree = 2;
    spline.knots = {0, 0, 0, 0.5, 2, 2, 2};
    spline.control = {{3, 1, 0}, {2.8, 1.5, 0}, {2.3, 1.2, 0}, {2, 1, 0}};
    spline.weights = {1, 2, 0.5, 1};

    standin::part part;
    standin::part_object a = make_line(1, line.start, line.end), b = make_object(2, object_kind::arc, {arc.start, arc.end}),
                         c = make_object(3, object_kind::spline, {spline.start, spline.end});
    a.exact = b.exact = c.exact = true;  // a line's piece is its points
    b.pieces = {arc};
    c.pieces = {spline};
    part.add(a);
    part.add(b);
    part.add(c);
    part.add(make_line(4, {3, 1, 0}, {4, 1, 0}));  // only its points

    for (bool with_points_only : {false, true}) {
        SCOPED_TRACE(with_points_only ? "with a member of points only" : "every member exact");
        standin::host host(part);
        test_support::open_api api(host);
        UF_list_p_t list = nullptr;
        UF_MODL_create_list(&list);
        for (tag_t member : {1u, 2u, 3u}) UF_MODL_put_list_item(list, member);
        if (with_points_only) UF_MODL_put_list_item(list, 4);
        tag_t joined = NULL_TAG;
        int status = -1;
        ASSERT_EQ(UF_CURVE_create_joined_curve(list, 2, &joined, &status), 0);
        UF_MODL_delete_list(&list);
        const standin::part_object *curve = host.model().find(joined);
        ASSERT_NE(curve, nullptr);
        if (with_points_only) {
            EXPECT_TRUE(curve->pieces.empty());
            continue;
        }
        ASSERT_EQ(curve->pieces.size(), 3u);
        const standin::exact_pieces pieces(*curve);
        ASSERT_EQ(pieces.get().size(), 3u);
        EXPECT_EQ(pieces.get()[0].end, line.end);
        EXPECT_EQ(pieces.get()[1].start_parameter, -half_pi);
        const standin::curve_piece &back = pieces.get()[2];
        EXPECT_EQ(back.start, (standin::point3{2, 1, 0}));
        EXPECT_EQ(back.end, (standin::point3{3, 1, 0}));
        EXPECT_EQ(back.knots, (std::vector<double>{0, 0, 0, 1.5, 2, 2, 2}));  // reflected
        EXPECT_EQ(back.control.front(), (standin::point3{2, 1, 0}));
        EXPECT_EQ(back.control[1], (standin::point3{2.3, 1.2, 0}));
        EXPECT_EQ(back.weights, (std::vector<double>{1, 0.5, 2, 1}));
        test_support::expect_nothing_outstanding(host);
    }
    standin::curve_piece turned = standin::reversed(arc);
    EXPECT_EQ(turned.start_parameter, 0);
    EXPECT_EQ(turned.end_parameter, -half_pi);
    EXPECT_EQ(turned.start, arc.end);
    EXPECT_EQ(standin::reversed(turned).knots, arc.knots);
}

// Joins `members`, in that order, through the command's calls on the host
// open in the test: the curve made, or nullptr.
const standin::part_object *joined_through_api(const standin::host &host, const std::vector<tag_t> &members)
{
    UF_list_p_t list = nullptr;
    UF_MODL_create_list(&list);
    for (tag_t member : members) UF_MODL_put_list_item(list, member);
    tag_t joined = NULL_TAG;
    int status = -1;
    EXPECT_EQ(UF_CURVE_create_joined_curve(list, 2, &joined, &status), 0);
    UF_MODL_delete_list(&list);
    return host.model().find(joined);
}

// A curve joined from lines only keeps its points, which are its pieces, when
// each member starts bit for bit where the one before ended; a gap within the
// tolerance, or a -0 against a 0, keeps the pieces as the members had them.
// Either way its pieces read the same, and it joins again as they are.
TEST(standin_join, a_curve_of_lines_keeps_its_points_as_its_pieces_where_they_are_the_same)
{
    using standin::point3;
    struct row {
        const char *what;
        point3 second_start;  // where line 2 starts; line 1 ends at (1, 0, 0)
        bool lines_only;
    };
    const row rows[] = {
        {"meeting bit for bit", {1, 0, 0}, true},
        {"a gap within the tolerance", {1, 0.0004, 0}, false},
        {"-0 against 0", {1, 0, -0.0}, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        standin::part part;
        standin::part_object a = make_line(1, {0, 0, 0}, {1, 0, 0}), b = make_line(2, {1, 1, 0}, r.second_start),
                             c = make_line(3, {1, 1, 0}, {0, 1, 0});
        a.exact = b.exact = c.exact = true;  // b runs backwards
        part.add(a);
        part.add(b);
        part.add(c);
        standin::curve_piece arc;
        arc.kind = standin::piece_kind::arc;
        arc.start = {0, 1, 0};
        arc.end = {0, 0, 0};
        arc.center = {0, 0.5, 0};
        arc.axis_u = {0, 0.5, 0};
        arc.axis_v = {-0.5, 0, 0};
        arc.end_parameter = 3.141592653589793;
        standin::part_object d = make_object(4, object_kind::arc, {arc.start, arc.end});
        d.exact = true;
        d.pieces = {arc};
        part.add(d);

        standin::host host(part);
        test_support::open_api api(host);
        auto join = [&](std::initializer_list<tag_t> members) { return joined_through_api(host, members); };
        const standin::part_object *lines = join({1, 2, 3});
        ASSERT_NE(lines, nullptr);
        EXPECT_TRUE(lines->exact);
        EXPECT_EQ(lines->lines_only, r.lines_only);
        EXPECT_EQ(lines->pieces.empty(), r.lines_only);
        const standin::exact_pieces pieces(*lines);
        ASSERT_EQ(pieces.get().size(), 3u);
        const point3 expected[][2] = {{{0, 0, 0}, {1, 0, 0}}, {r.second_start, {1, 1, 0}}, {{1, 1, 0}, {0, 1, 0}}};
        for (std::size_t i = 0; i < 3; ++i) {
            const standin::curve_piece &piece = pieces.get()[i];
            EXPECT_EQ(piece.kind, standin::piece_kind::line);
            EXPECT_EQ(std::memcmp(&piece.start, &expected[i][0], sizeof(point3)), 0) << "piece " << i;
            EXPECT_EQ(std::memcmp(&piece.end, &expected[i][1], sizeof(point3)), 0) << "piece " << i;
        }
        // Joined again with an arc, its pieces go in as they read, and the arc keeps them all.
        const standin::part_object *closed = join({lines->tag, 4});
        ASSERT_NE(closed, nullptr);
        EXPECT_FALSE(closed->lines_only);
        ASSERT_EQ(closed->pieces.size(), 4u);
        const standin::exact_pieces closed_pieces(*closed);
        ASSERT_EQ(closed_pieces.get().size(), 4u);
        EXPECT_EQ(std::memcmp(&closed_pieces.get()[1].start, &r.second_start, sizeof(point3)), 0);
        EXPECT_EQ(closed_pieces.get()[3].kind, standin::piece_kind::arc);
        test_support::expect_nothing_outstanding(host);
    }
}

// A curve of lines only, joined again run backwards after a line: its
// segments go in reversed, one after another, whether they then keep to the
// points (the line ends bit for bit at the curve's last point) or keep their
// pieces (a gap within the tolerance).
TEST(standin_join, a_curve_of_lines_joined_again_backwards_keeps_its_segments_reversed)
{
    using standin::point3;
    for (const point3 &line_end : {point3{0, 1, 0}, point3{0, 1.0004, 0}}) {
        const bool meets = line_end[1] == 1;
        SCOPED_TRACE(meets ? "meeting bit for bit" : "a gap within the tolerance");
        standin::part part;
        standin::part_object a = make_line(1, {0, 0, 0}, {1, 0, 0}), b = make_line(2, {1, 0, 0}, {1, 1, 0}),
                             c = make_line(3, {1, 1, 0}, {0, 1, 0}), d = make_line(4, {-1, 2, 0}, line_end);
        a.exact = b.exact = c.exact = d.exact = true;
        for (const standin::part_object &object : {a, b, c, d}) part.add(object);
        standin::host host(part);
        test_support::open_api api(host);
        auto join = [&](std::initializer_list<tag_t> members) { return joined_through_api(host, members); };
        const standin::part_object *square = join({1, 2, 3});
        ASSERT_NE(square, nullptr);
        ASSERT_TRUE(square->lines_only);
        const standin::part_object *again = join({4, square->tag});
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(again->exact);
        EXPECT_EQ(again->lines_only, meets);
        EXPECT_EQ(again->pieces.empty(), meets);
        const std::vector<point3> points = {{-1, 2, 0}, line_end, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}};
        EXPECT_EQ(again->points.to_vector(), points);
        const standin::exact_pieces pieces(*again);
        const point3 expected[][2] = {{{-1, 2, 0}, line_end}, {{0, 1, 0}, {1, 1, 0}}, {{1, 1, 0}, {1, 0, 0}}, {{1, 0, 0}, {0, 0, 0}}};
        ASSERT_EQ(pieces.get().size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            const standin::curve_piece &piece = pieces.get()[i];
            EXPECT_EQ(piece.kind, standin::piece_kind::line);
            EXPECT_EQ(piece.start, expected[i][0]) << "piece " << i;
            EXPECT_EQ(piece.end, expected[i][1]) << "piece " << i;
        }
        test_support::expect_nothing_outstanding(host);
    }
}

// Whether two pieces are the same to the bit, every number of them.
bool same_piece(const standin::curve_piece &a, const standin::curve_piece &b)
{
    using standin::point3;
    auto bits = [](const void *x, const void *y, std::size_t n) { return n == 0 || std::memcmp(x, y, n) == 0; };
    return a.kind == b.kind && bits(&a.start, &b.start, sizeof(point3)) && bits(&a.end, &b.end, sizeof(point3)) &&
           bits(&a.center, &b.center, sizeof(point3)) && bits(&a.axis_u, &b.axis_u, sizeof(point3)) &&
           bits(&a.axis_v, &b.axis_v, sizeof(point3)) && bits(&a.start_parameter, &b.start_parameter, sizeof(double)) &&
           bits(&a.end_parameter, &b.end_parameter, sizeof(double)) && bits(&a.bulge, &b.bulge, sizeof(double)) &&
           a.degree == b.degree && a.knots == b.knots && a.control == b.control && a.weights == b.weights;
}

// The pieces of a join of `members`, in that order, as a join copied them:
// each member's own (a line's, its two points), run the way round that meets
// the one before, reversed when run backwards.
std::vector<standin::curve_piece> copied_pieces(const standin::part &part, const std::vector<tag_t> &members)
{
    using standin::point3;
    const double tol = part.distance_tolerance;
    std::vector<standin::curve_piece> out;
    point3 end{};  // where the member before ended
    for (std::size_t i = 0; i < members.size(); ++i) {
        const standin::part_object &m = *part.find(members[i]);
        bool backwards = false;
        if (i > 0) {
            backwards = standin::distance(end, m.points.front()) > tol;
        } else if (members.size() > 1) {
            const standin::part_object &next = *part.find(members[1]);
            backwards = standin::distance(m.points.back(), next.points.front()) > tol &&
                        standin::distance(m.points.back(), next.points.back()) > tol;
        }
        end = backwards ? m.points.front() : m.points.back();
        std::vector<standin::curve_piece> own = standin::exact_pieces(m).get();
        if (own.empty()) {
            own.emplace_back();
            own.back().start = m.points.front();
            own.back().end = m.points.back();
        }
        if (!backwards) out.insert(out.end(), own.begin(), own.end());
        else
            for (auto it = own.rbegin(); it != own.rend(); ++it) out.push_back(standin::reversed(*it));
    }
    return out;
}

// A joined curve keeps no copy of its members' pieces: it reads them from
// theirs (a lone member's as they are, the member's own block), the segments
// between its points, and the pieces across a gap or a -0. What it reads is
// what a copy held, to the bit, for members of every kind run either way,
// and for joined curves joined again, either way, with a gap at their start
// or not; with arcs kept with their ends and kept with their points' (an arc
// after a gap, whose start is not among the joined points, too); and it still
// reads so once the host and its part are gone.
void expect_joined_pieces_read_as_copies(bool ends_from_points)
{
    SCOPED_TRACE(ends_from_points ? "arcs kept with their points' ends" : "arcs kept with their ends");
    using standin::point3;
    constexpr double pi = 3.141592653589793;
    auto arc = [&](tag_t tag, point3 from, point3 middle, point3 to, point3 center, double from_t, double to_t) {
        standin::part_object object = make_object(tag, object_kind::arc, {from, middle, to});
        standin::curve_piece p;
        p.kind = standin::piece_kind::arc;
        p.start = from;
        p.end = to;
        p.center = center;
        p.axis_u = {0.5, 0, 0};
        p.axis_v = {0, 0.5, 0};
        p.start_parameter = from_t;
        p.end_parameter = to_t;
        object.pieces = ends_from_points ? standin::piece_list::of({p}, object.points) : standin::piece_list({p});
        return object;
    };
    standin::part_object spline = make_object(4, object_kind::spline, {{3, 0, 0}, {3.5, 0.5, 0}, {4, 0, 0}});
    {
        standin::curve_piece p;
        p.kind = standin::piece_kind::spline;
        p.start = {3, 0, 0};
        p.end = {4, 0, 0};
        p.degree = 2;
        p.knots = {0, 0, 0, 1, 1, 1};
        p.control = {{3, 0, 0}, {3.5, 1, 0}, {4, 0, 0}};
        p.weights = {1, 0.5, 1};
        spline.pieces = {p};
    }
    standin::part_object kept_line = make_line(10, {-1, 0, 0}, {0, 0, 0});  // a line with its piece, as an edge has
    kept_line.pieces.emplace_back();
    kept_line.pieces.back().start = {-1, 0, 0};
    kept_line.pieces.back().end = {0, 0, 0};
    standin::part part;
    const standin::part_object objects[] = {
        make_line(1, {0, 0, 0}, {1, 0, 0}),
        arc(2, {1, 0, 0}, {1.5, -0.5, 0}, {2, 0, 0}, {1.5, 0, 0}, pi, 2 * pi),
        arc(3, {3, 0, 0}, {2.5, 0.5, 0}, {2, 0, 0}, {2.5, 0, 0}, 0, pi),  // drawn from its far end
        spline,
        make_line(5, {5, 0, 0}, {4, 0, 0}),          // drawn from its far end
        make_line(6, {5.0004, 0, 0}, {6, 0, 0}),     // a gap within the tolerance
        make_line(7, {6, 0, -0.0}, {7, 0, 0}),       // a -0 against a 0
        make_line(8, {7, 0, 0}, {8, 0, 0}),          // its points only
        kept_line,
        make_line(11, {8, 0, 0}, {7.0004, 0, 0}),   // a gap to 7's end
        // Lines whose ends do not meet bit for bit, run either way, and an arc among them.
        make_line(20, {0, 2, 0}, {1, 2, 0}),
        make_line(21, {1.0003, 2, 0}, {2, 2, 0}),   // a gap at its start
        make_line(22, {3, 2, 0}, {2.0002, 2, 0}),   // drawn from its far end, a gap there
        make_line(23, {3.0001, 2, 0}, {4, 2, 0}),
        make_line(24, {4, 2, 0}, {5, 2, 0}),
        make_line(25, {6, 2, 0}, {5, 2, 0}),        // drawn from its far end, meeting
        make_line(26, {6.0002, 2, 0}, {7, 2, 0}),
        arc(27, {7.0003, 2, 0}, {7.5, 1.5, 0}, {8, 2, 0}, {7.5, 2, 0}, pi, 2 * pi),
        make_line(28, {9, 2, 0}, {8.0002, 2, 0}),
        make_line(30, {-1, 2, 0}, {-0.0003, 2, 0}),  // a gap to 20's start
        make_line(31, {5, 3, 0}, {4.0002, 2, 0}),    // a gap to 23's end
        make_line(33, {-2, 3, 0}, {-1.0002, 2, 0}),  // a gap to 30's start
        arc(12, {1.0004, 0, 0}, {1.5, -0.5, 0}, {2, 0, 0}, {1.5, 0, 0}, pi, 2 * pi),  // a gap to 1's end
        make_line(13, {3, 0, 0}, {2.0004, 0, 0}),   // a gap to 12's end
        make_line(14, {4, 0, 0}, {3.0004, 0, 0}),   // a gap to 3's start
    };
    for (standin::part_object object : objects) {
        object.exact = object.tag != 8;
        part.add(object);
    }
    ASSERT_EQ(part.find(2)->pieces.vector(), nullptr) << "a lone arc kept as its numbers";

    standin::part_object outlives;
    std::vector<standin::curve_piece> outlives_pieces;
    {
        standin::host host(part);
        test_support::open_api api(host);
        auto join = [&](const std::vector<tag_t> &members) {
            const standin::part_object *curve = joined_through_api(host, members);
            return curve ? curve->tag : NULL_TAG;
        };
        const tag_t first = join({1, 2, 3}), second = join({4, 5, 6, 7}), gapped = join({6, 7}), lines = join({10, 1});
        // Curves with lines across gaps: `across` ends at (4, 2) with one; `turned`, `across` run
        // backwards, starts with one from its first point and ends with one to its last.
        const tag_t across = join({20, 21, 22, 23}), turned = join({across, 30}), arcs = join({26, 27, 28});
        const tag_t gapped_arcs = join({12, 3});  // from an arc after a gap to an arc run backwards
        struct row {
            const char *what;
            std::vector<tag_t> members;
            bool lines_only, made;
        };
        const row rows[] = {
            {"every kind, each way, a gap and a -0", {1, 2, 3, 4, 5, 6, 7}, false, true},
            {"a lone arc: its member's pieces", {2}, false, false},
            {"an arc backwards after a line", {5, 4}, false, true},
            {"a line alone: its points", {1}, true, false},
            {"a line with its piece, then a line: their points", {10, 1}, true, false},
            {"lines across a gap", {5, 6}, false, true},
            {"a joined curve joined again", {first, 4, 5, 6}, false, true},
            {"two joined curves, both backwards", {second, first}, false, true},
            {"a joined curve after a gap", {5, gapped}, false, true},
            {"a joined curve backwards after a gap", {11, gapped}, false, true},
            {"a joined curve backwards first", {gapped, 5}, false, true},
            {"a curve of lines joined again with an arc", {lines, 2}, false, true},
            {"lines across gaps, run either way, the last one too", {20, 21, 22, 23, 24, 25, 26}, false, true},
            {"a line across a gap after one run backwards first", {22, 23}, false, true},
            {"an arc after a gap, and a line across one after it", {26, 27, 28}, false, true},
            {"a curve with lines across gaps, after a gap", {30, across}, false, true},
            {"a curve with lines across gaps, backwards first", {across, 30}, false, true},
            {"a curve ending with a line across a gap, backwards after a gap", {31, across}, false, true},
            {"a curve starting with a line across a gap backwards, after a gap", {31, turned}, false, true},
            {"a curve ending with a line across a gap, backwards after a gap at its end", {33, turned}, false, true},
            {"curves with lines across gaps, then lines, then another", {across, 24, 25, arcs}, false, true},
            {"the same run backwards", {arcs, 25, 24, across}, false, true},
            {"an arc after a gap", {1, 12}, false, true},
            {"an arc backwards after a gap", {13, 12}, false, true},
            {"a curve from an arc, after a gap", {1, gapped_arcs}, false, true},
            {"a curve to an arc, backwards after a gap", {14, gapped_arcs}, false, true},
            {"a curve of arcs joined again, first", {gapped_arcs, 14}, false, true},
        };
        for (const row &r : rows) {
            SCOPED_TRACE(r.what);
            const tag_t tag = join(r.members);
            const standin::part_object *curve = host.model().find(tag);
            ASSERT_NE(curve, nullptr);
            EXPECT_TRUE(curve->exact);
            EXPECT_EQ(curve->lines_only, r.lines_only);
            EXPECT_EQ(curve->pieces.made(), r.made);
            const std::vector<standin::curve_piece> expected = copied_pieces(host.model(), r.members);
            const standin::exact_pieces read(*curve);
            ASSERT_EQ(read.get().size(), expected.size());
            if (!r.lines_only) {
                EXPECT_EQ(curve->pieces.size(), expected.size());
            }
            for (std::size_t i = 0; i < expected.size(); ++i)
                EXPECT_TRUE(same_piece(read.get()[i], expected[i])) << "piece " << i;
            if (r.members.size() == 1 && !r.lines_only) {
                EXPECT_EQ(curve->pieces.address(), host.model().find(r.members[0])->pieces.address());
            }
            if (r.members.front() == second) {
                outlives = *curve;
                outlives_pieces = expected;
            }
        }
        const standin::part_object *points_only = host.model().find(join({7, 8}));
        ASSERT_NE(points_only, nullptr);
        EXPECT_FALSE(points_only->exact);
        EXPECT_TRUE(points_only->pieces.empty());
        test_support::expect_nothing_outstanding(host);
    }
    part = standin::part();
    const standin::exact_pieces read(outlives);
    ASSERT_EQ(read.get().size(), outlives_pieces.size());
    for (std::size_t i = 0; i < outlives_pieces.size(); ++i)
        EXPECT_TRUE(same_piece(read.get()[i], outlives_pieces[i])) << "piece " << i;
}

TEST(standin_join, a_joined_curves_pieces_read_as_the_copy_of_its_members_did)
{
    for (const bool ends_from_points : {false, true}) expect_joined_pieces_read_as_copies(ends_from_points);
}

TEST(standin_dialogs, script_answers_in_order_then_picks_nothing_and_cancels)
{
    standin::scripted_dialogs script;
    script.add_selection({3, 1});
    script.add_entry(0.5);
    EXPECT_EQ(script.select({}).picks, (std::vector<tag_t>{3, 1}));
    standin::entry_answer entry = script.enter_values({});
    EXPECT_EQ(entry.response, standin::response_ok);
    EXPECT_EQ(entry.value, 0.5);
    EXPECT_TRUE(script.select({}).picks.empty());
    EXPECT_EQ(script.enter_values({}).response, standin::response_cancel);
    EXPECT_FALSE(script.mismatch());
}

TEST(standin_dialogs, an_answer_of_the_wrong_kind_is_a_mismatch)
{
    standin::scripted_dialogs script;
    script.add_selection({1});
    script.add_selection({2});
    EXPECT_EQ(script.select({}).picks, (std::vector<tag_t>{1}));
    EXPECT_EQ(script.enter_values({}).response, standin::response_cancel);
    ASSERT_TRUE(script.mismatch());
    EXPECT_EQ(*script.mismatch(), "answer 2 is a selection, but the tolerance dialog opened");
}

// Each selection dialog starts from nothing of the one before (the host keeps
// their room from one to the next): a dialog with no set-up callback after
// one that installed a mask admits every object, and a dialog opened from
// another's set-up callback hands back its own picks, as does the one around it.
TEST(standin_dialogs, each_selection_dialog_starts_from_its_own_mask_and_picks)
{
    standin::host host;
    host.model().add(make_line(1, {0, 0, 0}, {1, 0, 0}));
    host.model().add(make_object(2, object_kind::arc, {{1, 0, 0}, {1.5, 0.5, 0}, {2, 0, 0}}));
    host.script().add_selection({1, 2});  // the dialog opened inside the set-up callback
    host.script().add_selection({1, 2});  // the dialog around it: lines only
    host.script().add_selection({2, 1});  // no callback: both
    test_support::open_api api(host);

    struct opened {
        int response = -1, count = -1;
        tag_t *picks = nullptr;
    };
    auto lines_only = [](UF_UI_selection_p_t select, void *user_data) {
        opened &inner = *static_cast<opened *>(user_data);
        UF_UI_select_with_class_dialog("inner", "inner", UF_UI_SEL_SCOPE_ANY_IN_ASSEMBLY, nullptr, nullptr,
                                       &inner.response, &inner.count, &inner.picks);
        const UF_UI_mask_t lines[1] = {{3, 0, 0}};
        return UF_UI_set_sel_mask(select, UF_UI_SEL_MASK_CLEAR_AND_ENABLE_SPECIFIC, 1, lines) == 0 ? 1 : 0;
    };
    opened inner, outer, after;
    ASSERT_EQ(UF_UI_select_with_class_dialog("outer", "outer", UF_UI_SEL_SCOPE_ANY_IN_ASSEMBLY, lines_only, &inner,
                                             &outer.response, &outer.count, &outer.picks),
              0);
    ASSERT_EQ(inner.count, 2);
    EXPECT_EQ(std::vector<tag_t>(inner.picks, inner.picks + 2), (std::vector<tag_t>{1, 2}));
    ASSERT_EQ(outer.count, 1);
    EXPECT_EQ(outer.picks[0], 1u);
    ASSERT_EQ(UF_UI_select_with_class_dialog("after", "after", UF_UI_SEL_SCOPE_ANY_IN_ASSEMBLY, nullptr, nullptr,
                                             &after.response, &after.count, &after.picks),
              0);
    ASSERT_EQ(after.count, 2);
    EXPECT_EQ(std::vector<tag_t>(after.picks, after.picks + 2), (std::vector<tag_t>{2, 1}));
    ASSERT_EQ(host.refused_picks().size(), 1u);
    EXPECT_EQ(host.refused_picks()[0].tag, 2u);
    for (opened *o : {&inner, &outer, &after}) UF_free(o->picks);
    EXPECT_EQ(host.outstanding_allocations(), 0u);
    EXPECT_TRUE(host.misuse().empty());
}

}  // namespace
