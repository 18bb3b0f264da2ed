// The stand-in host itself: fault injection, allocation tracking, lists, marks, joins.
#include "test_host.h"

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

// The objects of the join table, with the modelling tolerance 0.25 (arrows run
// from first to last point):
//
//          B (0.5,0.5)                               E  (2,1) ---> (3,1)
//         /         \                                    ^
//   (0,0) ---- A ---> (1,0) ---- C ---> (2,0) ..........|
//                            <--- D ----                 G: (2.25,0) ---> (3,0)  0.25 from C's end
//                                                        H: (2.26,0) ---> (3,0)  just beyond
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

}  // namespace
