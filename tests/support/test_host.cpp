/*
 * Builds the geometry, API session and checks that tests of the joining command share. The object
 * helpers feed the part builder, and an open_api object keeps the host attached and initialized
 * while a test runs. Inside that session a test can pick a call way, make its calls, release the
 * array that the setup may have returned, and then check that nothing is outstanding. The
 * remaining helpers turn operations, traces and text into strings or lines that a test can
 * compare.
 */
#include "test_host.h"

#include <algorithm>

namespace test_support {

standin::part_object make_object(tag_t tag, standin::object_kind kind, std::vector<point3> points)
{
    standin::part_object object;
    object.tag = tag;
    object.kind = kind;
    object.points = std::move(points);
    return object;
}

standin::part_object make_line(tag_t tag, point3 start, point3 end)
{
    return make_object(tag, standin::object_kind::line, {start, end});
}

standin::part segments_part()
{
    standin::part part;
    part.distance_tolerance = 0.001;
    part.add(make_line(1, {0, 0, 0}, {1, 0, 0}));
    part.add(make_line(2, {1, 0, 0}, {2, 0, 0}));
    part.add(make_line(3, {2, 0, 0}, {3, 0, 0}));
    part.add(make_line(4, {3, 0, 0}, {4, 0, 0}));
    part.add(make_line(5, {10, 5, 0}, {11, 5, 0}));
    return part;
}

// Members are set up before the body runs, so the host is already attached when it is initialized.
open_api::open_api(standin::host &h) : host_(h), attach_(h) { host_.initialize(); }

// The body runs before attach_ is destroyed, so the API is terminated while the host is still
// attached.
open_api::~open_api() { host_.terminate(); }

const call_way every_call_way[3] = {call_way::traced, call_way::untraced, call_way::untraced_first_array_held};

std::string call_way_text(call_way way)
{
    switch (way) {
    case call_way::traced: return ", traced";
    case call_way::untraced: return ", untraced";
    case call_way::untraced_first_array_held: return ", untraced with the host's own array held";
    }
    return "";
}

// The caller owns a non-null result and must release it before expect_nothing_outstanding.
double *set_up_call_way(standin::host &h, call_way way, tag_t tag)
{
    // Set for either outcome, so a loop over the ways does not inherit the tracing of the previous
    // one.
    h.set_tracing(way == call_way::traced);
    if (way != call_way::untraced_first_array_held) return nullptr;
    int n = 0;
    double *held = nullptr, *spare = nullptr;
    UF_MODL_ask_curve_points(tag, 0.0, 0.0, 0.0, &n, &held);
    // Both arrays must be live at once: releasing the first before this query would leave no array
    // held beside the freed slot.
    UF_MODL_ask_curve_points(tag, 0.0, 0.0, 0.0, &n, &spare);
    UF_free(spare);
    return held;
}

void expect_nothing_outstanding(const standin::host &h)
{
    EXPECT_EQ(h.outstanding_allocations(), 0u) << "host arrays not released";
    EXPECT_EQ(h.outstanding_lists(), 0u) << "object lists not deleted";
    EXPECT_TRUE(h.highlighted().empty()) << "objects left highlighted";
    EXPECT_TRUE(h.misuse().empty()) << "misuse: " << (h.misuse().empty() ? "" : h.misuse()[0]);
    // Each violation becomes its own non-fatal failure, so one run reports them all.
    for (const standin::contract_violation &v : h.contract_violations())
        ADD_FAILURE() << "contract violation: " << standin::operation_name(v.op) << " was given " << v.argument
                      << " " << v.value << ", not " << v.expected;
}

namespace {

const char *short_name(operation op)
{
    switch (op) {
    case operation::UF_initialize: return "init";
    case operation::UF_terminate: return "term";
    case operation::UF_get_fail_message: return "failtext";
    case operation::UF_print_syslog: return "syslog";
    case operation::UF_UI_open_listing_window: return "openlisting";
    case operation::UF_UI_write_listing_window: return "listing";
    case operation::uc1601: return "message";
    case operation::UF_UI_set_sel_mask: return "mask";
    case operation::UF_UI_select_with_class_dialog: return "select";
    case operation::UF_DISP_set_highlight: return "highlight";
    case operation::UF_free: return "free";
    case operation::UF_MODL_ask_distance_tolerance: return "disttol";
    case operation::uc1609: return "tolerance";
    case operation::UF_UNDO_set_mark: return "setmark";
    case operation::UF_UNDO_delete_mark: return "deletemark";
    case operation::UF_MODL_create_list: return "createlist";
    case operation::UF_MODL_put_list_item: return "put";
    case operation::UF_MODL_delete_list: return "deletelist";
    case operation::UF_CURVE_create_joined_curve: return "join";
    case operation::UF_MODL_ask_curve_points: return "points";
    case operation::UF_VEC3_copy: return "copy";
    case operation::UF_VEC3_distance: return "distance";
    }
    // Operations without a case share this word, so neighbouring ones fold together in a summary,
    // as "?*2".
    return "?";
}

}  // namespace

std::string call_summary(const standin::host &h)
{
    std::vector<std::string> words;
    bool after_points = false;
    for (const standin::trace_entry &entry : h.trace()) {
        // Skipped before the flag is touched, so a release still counts as the query's own after
        // vector calls: points, copy, distance, free adds no word.
        if (entry.op == operation::UF_VEC3_copy || entry.op == operation::UF_VEC3_distance) continue;
        if (entry.op == operation::UF_MODL_ask_curve_points) {
            after_points = true;
            continue;
        }
        // One query excuses one release. Points, free, free gives "free", and points, setmark,
        // free gives "setmark free".
        if (entry.op == operation::UF_free && after_points) {
            after_points = false;
            continue;
        }
        after_points = false;
        words.emplace_back(short_name(entry.op));
    }
    std::string summary;
    // The step is the run length, which is at least 1, so the loop always advances. For put, put,
    // put, join it writes "put*3", moves to index 3 and writes "join".
    for (std::size_t i = 0; i < words.size();) {
        std::size_t run = 1;
        while (i + run < words.size() && words[i + run] == words[i]) ++run;
        if (!summary.empty()) summary += ' ';
        summary += words[i];
        if (run > 1) summary += "*" + std::to_string(run);
        i += run;
    }
    return summary;
}

const char *checked_call_text(operation op)
{
    switch (op) {
    case operation::UF_initialize: return "UF_initialize()";
    case operation::UF_terminate: return "UF_terminate()";
    case operation::UF_UI_set_sel_mask:
        return "UF_UI_set_sel_mask(select, UF_UI_SEL_MASK_CLEAR_AND_ENABLE_SPECIFIC, 5, mask)";
    case operation::UF_UI_select_with_class_dialog:
        return "UF_UI_select_with_class_dialog(prompt, prompt, UF_UI_SEL_SCOPE_ANY_IN_ASSEMBLY, "
               "mask_for_edge_and_curve, NULL, &resp, &count, obj_tags)";
    case operation::UF_DISP_set_highlight: return "UF_DISP_set_highlight((*obj_tags)[i], false)";
    case operation::UF_MODL_put_list_item: return "UF_MODL_put_list_item(pcv_list, pcv_tags[i])";
    // Test for this null before building a std::string from the result.
    default: return nullptr;
    }
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        // May pass the end of the text, which ends the loop. "a\n\nb" gives "a", "" and "b", while
        // "a\n" gives just "a" and empty text gives no lines.
        start = end + 1;
    }
    return lines;
}

}  // namespace test_support
