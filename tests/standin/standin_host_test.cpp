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

// Two lines and an arc meeting end to end, the second drawn backwards:
//
//   1: (0,0) -> (1,0)    2: (2,0) -> (1,0)    3: (2,0) -> (2,1) -> (3,1)
struct join_case {
    const char *what;
    std::vector<tag_t> members;
    int join_type;
    int expected_code;
    std::vector<standin::point3> expected_points;
};

TEST(standin_join, joins_members_in_list_order_or_fails_with_a_code)
{
    const join_case cases[] = {
        {"three, one backwards", {1, 2, 3}, 2, 0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {3, 1, 0}}},
        {"first one backwards", {2, 3}, 2, 0, {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {3, 1, 0}}},
        {"single member", {3}, 2, 0, {{2, 0, 0}, {2, 1, 0}, {3, 1, 0}}},
        {"gap between members", {1, 3}, 2, standin::curves_do_not_connect, {}},
        {"empty list", {}, 2, standin::empty_list, {}},
        {"a point is no curve", {1, 4}, 2, standin::not_curve_or_edge, {}},
        {"other join type", {1, 2}, 0, standin::unsupported_join_type, {}},
    };
    for (const join_case &c : cases) {
        SCOPED_TRACE(c.what);
        standin::host host;
        host.model().add(make_line(1, {0, 0, 0}, {1, 0, 0}));
        host.model().add(make_line(2, {2, 0, 0}, {1, 0, 0}));
        host.model().add(make_object(3, object_kind::arc, {{2, 0, 0}, {2, 1, 0}, {3, 1, 0}}));
        host.model().add(make_object(4, object_kind::point, {{1, 0, 0}}));
        test_support::open_api api(host);

        UF_list_p_t list = nullptr;
        UF_MODL_create_list(&list);
        for (tag_t member : c.members) UF_MODL_put_list_item(list, member);
        tag_t joined = NULL_TAG;
        int status = -1;
        EXPECT_EQ(UF_CURVE_create_joined_curve(list, c.join_type, &joined, &status), c.expected_code);
        UF_MODL_delete_list(&list);

        if (c.expected_code == 0) {
            ASSERT_EQ(host.joined().size(), 1u);
            EXPECT_EQ(host.joined()[0].members, c.members);
            const standin::part_object *curve = host.model().find(joined);
            ASSERT_NE(curve, nullptr);
            EXPECT_EQ(curve->kind, object_kind::spline);
            EXPECT_EQ(curve->points, c.expected_points);
        } else {
            EXPECT_TRUE(host.joined().empty());
            EXPECT_EQ(joined, NULL_TAG);
            EXPECT_EQ(host.model().objects().size(), 4u);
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
