// The restricted class-selection dialog.
#include "selection.h"
#include "test_host.h"

namespace {

using standin::object_kind;
using standin::operation;
using test_support::make_line;
using test_support::make_object;

using test_support::prompt;

// One object of every kind, tags 1 to 6, plus nothing at tag 99.
standin::part every_kind()
{
    // Tags 1 to 5 are the curves and the edge that the selection mask admits, and the point, tag
    // 6, is what it must refuse. Tests that count selectable objects rely on this split.
    standin::part part;
    part.add(make_line(1, {0, 0, 0}, {1, 0, 0}));
    part.add(make_object(2, object_kind::arc, {{1, 0, 0}, {1.5, 0.5, 0}, {2, 0, 0}}));
    part.add(make_object(3, object_kind::conic, {{2, 0, 0}, {3, 1, 0}}));
    part.add(make_object(4, object_kind::spline, {{3, 1, 0}, {4, 0, 0}}));
    part.add(make_object(5, object_kind::edge, {{4, 0, 0}, {5, 0, 0}}));
    part.add(make_object(6, object_kind::point, {{9, 9, 0}}));
    return part;
}

// Both numbers start at -1, so a test that expects 0 can tell a value the call produced from one
// that was never set.
struct selection_outcome {
    int count = -1;
    int response = -1;
    std::vector<tag_t> tags;
};

// Runs one selection in its own API session, which ends on return. Callers therefore look at the
// host afterwards, when the array has been freed and the trace also holds the closing call.
selection_outcome run_selection(standin::host &host, bool keep_highlight)
{
    selection_outcome out;
    test_support::open_api api(host);
    tag_t *tags = nullptr;
    out.count = select_curves_and_edges(prompt, &tags, &out.response, keep_highlight);
    // The tags are copied before the array is released. A null array leaves the copy empty,
    // whatever the count says.
    if (tags) out.tags.assign(tags, tags + out.count);
    UF_free(tags);
    return out;
}

TEST(mask_for_edge_and_curve, installs_the_five_entries_in_order)
{
    standin::host host(every_kind());
    host.script().add_selection({1});
    run_selection(host, true);
    const std::vector<UF_UI_mask_t> &mask = host.last_mask();
    // An assertion that stops the test here, since the loop below would index past the end of a
    // shorter mask.
    ASSERT_EQ(mask.size(), 5u);
    // Each row is object type, subtype and solid type, in the order the loop compares them.
    const int expected[5][3] = {{70, 0, 1}, {3, 0, 0}, {5, 0, 0}, {6, 0, 0}, {9, 0, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(mask[i].object_type, expected[i][0]) << "entry " << i;
        EXPECT_EQ(mask[i].object_subtype, expected[i][1]) << "entry " << i;
        EXPECT_EQ(mask[i].solid_type, expected[i][2]) << "entry " << i;
    }
}

TEST(mask_for_edge_and_curve, returns_1_when_installed_and_0_with_a_report_when_not)
{
    standin::host host;
    test_support::open_api api(host);
    // The host's address is merely a non-null pointer that belongs to no dialog, so installing the
    // mask fails and the function returns 0.
    EXPECT_EQ(mask_for_edge_and_curve(&host, nullptr), 0) << "not a dialog's handle";
    // The log must hold the text of the failing call, arguments included, so a change to the
    // wording of that call needs the same change here.
    EXPECT_NE(host.syslog().find(
                  "UF_UI_set_sel_mask(select, UF_UI_SEL_MASK_CLEAR_AND_ENABLE_SPECIFIC, 5, mask);\n"),
              std::string::npos)
        << host.syslog();

    // From inside a dialog, through the host's own call of the callback.
    struct probe : standin::scripted_dialogs {
        std::vector<std::size_t> selectable;
        standin::selection_answer select(const standin::selection_request &request) override
        {
            // Adds one entry each time a dialog gets as far as asking for picks, so the vector's
            // length also tells how many dialogs were shown.
            selectable.push_back(request.selectable().size());
            return {};
        }
    } ui;
    standin::host dialog_host(every_kind());
    dialog_host.set_user_interface(&ui);
    // The fault hits the second mask call on this host. The first run below installs its mask
    // normally and the second fails, so the order of the two runs matters.
    dialog_host.inject_fault(operation::UF_UI_set_sel_mask, 2, standin::invalid_mask);
    selection_outcome installed = run_selection(dialog_host, true);
    selection_outcome failed = run_selection(dialog_host, true);
    EXPECT_EQ(ui.selectable, (std::vector<std::size_t>{5})) << "five curves and edges, no point; "
                                                               "no dialog after a failed set-up";
    EXPECT_EQ(installed.response, standin::response_ok);
    EXPECT_EQ(failed.count, 0);
    // A failed set-up comes back as a cancel, unlike a dialog call that itself fails, where the
    // last test in the file expects a response of 0.
    EXPECT_EQ(failed.response, standin::response_cancel);
}

TEST(select_curves_and_edges, admits_only_curves_and_edges)
{
    standin::host host(every_kind());
    // Eight picks, of which three are refused: 6 is the point, 99 does not exist and the second 1
    // is a repeat. The other five keep their picking order, 5, 1, 2, 3, 4.
    host.script().add_selection({6, 5, 99, 1, 2, 3, 4, 1});
    selection_outcome out = run_selection(host, true);
    EXPECT_EQ(out.tags, (std::vector<tag_t>{5, 1, 2, 3, 4}));
    EXPECT_EQ(out.count, 5);
    ASSERT_EQ(host.refused_picks().size(), 3u);
    EXPECT_EQ(host.refused_picks()[0].tag, 6u);
    EXPECT_EQ(host.refused_picks()[1].tag, 99u);
    EXPECT_EQ(host.refused_picks()[2].reason, "picked twice");
}

TEST(select_curves_and_edges, keeps_or_removes_the_highlight_as_asked)
{
    struct highlight_case {
        bool keep_highlight;
        const char *calls;
        std::vector<tag_t> highlighted_after;
    };
    // The mask call follows select because the callback runs inside the dialog. Removing the
    // highlight takes one call per picked tag, and these come before the free because the tags are
    // read from that array.
    const highlight_case cases[] = {
        {true, "init select mask free term", {3, 1, 2}},
        {false, "init select mask highlight*3 free term", {}},
    };
    for (const highlight_case &c : cases) {
        SCOPED_TRACE(c.keep_highlight ? "keep" : "remove");
        standin::host host(every_kind());
        host.script().add_selection({3, 1, 2});
        selection_outcome out = run_selection(host, c.keep_highlight);
        EXPECT_EQ(out.count, 3);
        EXPECT_EQ(out.tags, (std::vector<tag_t>{3, 1, 2}));
        EXPECT_EQ(test_support::call_summary(host), c.calls);
        std::vector<tag_t> highlighted = c.highlighted_after;
        // The host is compared in ascending tag order, so the expected 3, 1, 2 becomes 1, 2, 3
        // first.
        std::sort(highlighted.begin(), highlighted.end());
        EXPECT_EQ(host.highlighted(), highlighted);
        if (!c.keep_highlight) {
            std::vector<tag_t> order;
            // The tag is dereferenced only for highlight entries, after the operation has been
            // checked.
            for (const auto &entry : host.trace())
                if (entry.op == operation::UF_DISP_set_highlight) order.push_back(*entry.tag);
            EXPECT_EQ(order, (std::vector<tag_t>{3, 1, 2})) << "index 0 first";
        }
        EXPECT_EQ(host.outstanding_allocations(), 0u);
        EXPECT_TRUE(host.contract_violations().empty());
    }
}

TEST(select_curves_and_edges, nothing_picked_makes_no_highlight_call)
{
    // An empty selection can end with either response, and each must reach the caller unchanged.
    // Highlight removal is requested, so a stray call would be counted.
    for (int response : {standin::response_ok, standin::response_cancel}) {
        standin::host host(every_kind());
        standin::selection_answer nothing;
        nothing.response = response;
        host.script().add_selection(nothing);
        selection_outcome out = run_selection(host, false);
        EXPECT_EQ(out.count, 0);
        EXPECT_EQ(out.response, response);
        EXPECT_EQ(host.calls(operation::UF_DISP_set_highlight), 0);
    }
}

TEST(select_curves_and_edges, a_failed_dialog_picks_nothing_whatever_it_wrote)
{
    using standin::fault_effects;
    // In both cases the dialog fails yet still writes its outputs, so the returned count must come
    // from the error code and not from what was written.
    for (fault_effects effects : {fault_effects::out_values, fault_effects::out_values_without_arrays}) {
        SCOPED_TRACE(effects == fault_effects::out_values ? "a count and an array" : "a count and no array");
        standin::host host(every_kind());
        host.script().add_selection({1, 2});
        host.inject_fault(operation::UF_UI_select_with_class_dialog, 1, standin::invalid_argument, effects);
        // Calls the function directly because run_selection frees the array without telling
        // whether there was one.
        test_support::open_api api(host);
        tag_t *tags = nullptr;
        int response = -1;
        EXPECT_EQ(select_curves_and_edges(prompt, &tags, &response, false), 0);
        // A removal loop driven by the written count would show up here, and in the second case it
        // would read through a null array.
        EXPECT_EQ(host.calls(operation::UF_DISP_set_highlight), 0);
        EXPECT_EQ(tags != nullptr, effects == fault_effects::out_values) << "the array is the caller's to release";
        // Released before the check for outstanding allocations, which would otherwise report the
        // caller's own array.
        UF_free(tags);
        test_support::expect_nothing_outstanding(host);
    }
}

TEST(select_curves_and_edges, a_failed_dialog_is_reported_and_picks_nothing)
{
    standin::host host(every_kind());
    host.script().add_selection({1, 2});
    host.inject_fault(operation::UF_UI_select_with_class_dialog, 1, standin::invalid_argument);
    selection_outcome out = run_selection(host, false);
    EXPECT_EQ(out.count, 0);
    // The response starts at -1 in the outcome, so 0 shows that it was set even though the dialog
    // failed.
    EXPECT_EQ(out.response, 0);
    EXPECT_TRUE(out.tags.empty());
    EXPECT_EQ(host.calls(operation::UF_DISP_set_highlight), 0);
    EXPECT_NE(host.syslog().find("&resp, &count, obj_tags);\n"), std::string::npos) << host.syslog();
    test_support::expect_nothing_outstanding(host);
}

}  // namespace
