// The join command, run from ufusr as scripted sessions through the stand-in host.
#include "join_command.h"
#include "test_host.h"

#include <cmath>

namespace {

using standin::operation;


// One answer of the user's.
struct answer {
    // Selects which dialog the answer is for. A selection uses picks and array_when_empty, a
    // tolerance entry uses value, and response applies to both.
    bool selection;
    std::vector<tag_t> picks;
    // With no picks, this still makes the dialog hand out an array, which the command then has to
    // free.
    bool array_when_empty;
    int response;
    // Left empty, the value the dialog shows stands. After an entry of 0.25, an accepting answer
    // keeps 0.25, and the next dialog shows 0.25 again.
    std::optional<double> value;
};
// These builders fill the fields by position, so a change to the order of the members of answer
// has to be carried into each of them.
answer pick(std::vector<tag_t> tags) { return {true, std::move(tags), false, standin::response_ok, {}}; }
answer pick_answering(std::vector<tag_t> tags, int response) { return {true, std::move(tags), false, response, {}}; }
answer pick_nothing_with_array() { return {true, {}, true, standin::response_ok, {}}; }
answer tolerance(double value) { return {false, {}, false, standin::response_ok, value}; }
answer accept_tolerance() { return {false, {}, false, standin::response_ok, {}}; }
// Meant for the tolerance dialog, where response 1 or 2 ends the command before a mark is set or a
// list is created.
answer respond(int response) { return {false, {}, false, response, {}}; }

// nth counts calls of this one operation from 1 over the whole session, not per pass. Put call 2
// in a session that picks two curves is therefore the second curve of the first pass.
struct fault {
    operation op;
    long nth;
    int code;
};

// One row of the table. Rows are initialized by position, so a new member belongs at the end or
// needs a value in every row.
struct session_case {
    const char *name;
    // Answers may also be left over when the command ends early. The row where initialization
    // fails never uses its pick, and that does not count as a script mismatch.
    std::vector<answer> answers;  // then the script runs out: nothing picked
    std::vector<fault> faults;
    // A repeated call is folded into one word with a count, as in put*3. The point queries of the
    // ordering do not appear here; a test of their place follows below. Null means that the row
    // does not check its calls.
    const char *calls;                          // call_summary of the session
    std::vector<double> tolerances_shown;       // by each tolerance dialog as it opened
    // Members are in the order the join received them, so this also checks the ordering. Picks {2,
    // 1} become {1, 2} at tolerance 0 but stay {2, 1} at -1.
    std::vector<std::vector<tag_t>> joined;     // members of each joined curve
    // Each successful join leaves one mark, and a failed join takes its own mark away again. A run
    // with one good join and then a failed one leaves 1.
    std::size_t marks_left;
    std::vector<std::string> messages;
};

// Compared word for word with the message shown after a join whose members do not meet.
const char *const no_connection = "The curves do not connect end to end within the distance tolerance";

// Tags 1 to 4 are the connected segments and 5 stands apart. Picks {3, 1, 2} start from 3: 1 does
// not touch it, 2 goes in front, then 1 goes in front of that, giving {1, 2, 3}. Picks {1, 5, 2}
// become {1, 2, 5}, and the join fails on 5. Each pass that got picks removes their highlight and
// frees the pick array before the list is deleted. An empty pass still deletes the list, although
// it created none.
const session_case sessions[] = {
    {"nothing picked in the first pass", {}, {},
     "init disttol select mask deletelist term", {}, {}, 0, {}},
    {"nothing picked, the dialog hands out an empty array", {pick_nothing_with_array()}, {},
     "init disttol select mask free deletelist term", {}, {}, 0, {}},
    {"one join, then nothing picked", {pick({3, 1, 2}), tolerance(0.5)}, {},
     "init disttol select mask tolerance setmark createlist put*3 join highlight*3 free deletelist "
     "select mask deletelist term",
     {0.001}, {{1, 2, 3}}, 1, {}},
    {"the selection's response is not examined: back", {pick_answering({2, 1}, 1), accept_tolerance()}, {},
     "init disttol select mask tolerance setmark createlist put*2 join highlight*2 free deletelist "
     "select mask deletelist term",
     {0.001}, {{1, 2}}, 1, {}},
    {"the selection's response is not examined: cancel", {pick_answering({2, 1}, 2), accept_tolerance()}, {},
     nullptr, {0.001}, {{1, 2}}, 1, {}},
    {"back at the tolerance dialog", {pick({1, 2}), respond(1)}, {},
     "init disttol select mask tolerance highlight*2 free deletelist term", {0.001}, {}, 0, {}},
    {"cancel at the tolerance dialog", {pick({1, 2}), respond(2)}, {},
     "init disttol select mask tolerance highlight*2 free deletelist term", {0.001}, {}, 0, {}},
    {"two joins: the second dialog shows the first value",
     {pick({2, 1}), tolerance(0.25), pick({4, 3}), accept_tolerance(), pick({5}), respond(2)}, {},
     "init disttol select mask tolerance setmark createlist put*2 join highlight*2 free deletelist "
     "select mask tolerance setmark createlist put*2 join highlight*2 free deletelist "
     "select mask tolerance highlight free deletelist term",
     {0.001, 0.25, 0.25}, {{1, 2}, {3, 4}}, 2, {}},
    {"tolerance 0: coincident ends still order", {pick({2, 1}), tolerance(0.0), pick({5}), respond(2)}, {},
     nullptr, {0.001, 0.0}, {{1, 2}}, 1, {}},
    {"negative tolerance orders nothing and is carried on",
     {pick({2, 1}), tolerance(-1.0), pick({5}), respond(2)}, {}, nullptr, {0.001, -1.0}, {{2, 1}}, 1, {}},
    {"a single pick", {pick({4}), accept_tolerance()}, {},
     "init disttol select mask tolerance setmark createlist put join highlight free deletelist "
     "select mask deletelist term",
     {0.001}, {{4}}, 1, {}},
    {"picks that do not connect go to the join behind the chain", {pick({1, 5, 2}), accept_tolerance()}, {},
     "init disttol select mask tolerance setmark createlist put*3 join failtext message deletemark "
     "highlight*3 free deletelist term",
     {0.001}, {}, 0, {no_connection}},
    {"a join fails in a later pass",
     {pick({1, 2}), accept_tolerance(), pick({3, 5}), accept_tolerance(), pick({4})}, {}, nullptr,
     {0.001, 0.001}, {{1, 2}}, 1, {no_connection}},
    {"initialization fails", {pick({1})}, {{operation::UF_initialize, 1, standin::invalid_argument}},
     "init failtext syslog*5 openlisting listing*5", {}, {}, 0, {}},
    {"a list item that fails is left out of the join",
     {pick({1, 2}), accept_tolerance()}, {{operation::UF_MODL_put_list_item, 2, standin::invalid_list}},
     "init disttol select mask tolerance setmark createlist put*2 failtext syslog*5 openlisting listing*5 "
     "join highlight*2 free deletelist select mask deletelist term",
     {0.001}, {{1}}, 1, {}},
    {"the part's tolerance cannot be read: the dialog shows 0",
     {pick({1}), respond(2)}, {{operation::UF_MODL_ask_distance_tolerance, 1, standin::not_initialized}},
     nullptr, {0.0}, {}, 0, {}},
    {"setting the mark fails before a failed join: no other mark is deleted",
     {pick({1, 2}), accept_tolerance(), pick({3, 5}), accept_tolerance()},
     {{operation::UF_UNDO_set_mark, 2, standin::invalid_argument}},
     "init disttol select mask tolerance setmark createlist put*2 join highlight*2 free deletelist "
     "select mask tolerance setmark createlist put*2 join failtext message highlight*2 free deletelist term",
     {0.001, 0.001}, {{1, 2}}, 1, {no_connection}},
    {"the join itself fails with a code the host has no text for",
     {pick({1}), accept_tolerance()}, {{operation::UF_CURVE_create_joined_curve, 1, 17}}, nullptr,
     {0.001}, {}, 0, {"The host has no message for error code 17"}},
};

// Each row gets a new host and part, so tags, marks and fault counts start afresh. Answers and
// faults are queued first, the command runs once, and the recorded state is then compared with the
// row.
TEST(join_command, sessions_run_as_scripted_and_release_everything)
{
    for (const session_case &c : sessions) {
        SCOPED_TRACE(c.name);
        standin::host host(test_support::segments_part());
        for (const answer &a : c.answers) {
            // Selections and entries are added through separate calls, so the order within each
            // kind decides which dialog gets which answer.
            if (a.selection) {
                standin::selection_answer s;
                s.picks = a.picks;
                s.array_when_empty = a.array_when_empty;
                s.response = a.response;
                host.script().add_selection(s);
            } else {
                standin::entry_answer e;
                e.response = a.response;
                e.value = a.value;
                host.script().add_entry(e);
            }
        }
        // Faults have to be in place before the command starts, because even its first call, the
        // initialization, can be the one that fails.
        for (const fault &f : c.faults) host.inject_fault(f.op, f.nth, f.code);
        {
            // The inner block ends the attachment before the checks, which then read what the host
            // recorded.
            standin::scoped_host attach(host);
            int retcode = 0;
            ufusr(nullptr, &retcode, 0);
        }

        // Rows without a call string are still held to every other check below.
        if (c.calls) {
            EXPECT_EQ(test_support::call_summary(host), c.calls);
        }
        // A dialog entry recorded without a shown value becomes NaN. NaN equals nothing, itself
        // included, so such an entry fails the comparison instead of passing unnoticed.
        std::vector<double> shown;
        for (const auto &entry : host.trace())
            if (entry.op == operation::uc1609) shown.push_back(entry.shown.value_or(NAN));
        EXPECT_EQ(shown, c.tolerances_shown);
        std::vector<std::vector<tag_t>> joined;
        for (const auto &curve : host.joined()) joined.push_back(curve.members.to_vector());
        EXPECT_EQ(joined, c.joined);
        EXPECT_EQ(host.undo_marks().size(), c.marks_left);
        for (const auto &mark : host.undo_marks()) EXPECT_EQ(mark.name, "Join Curve");
        EXPECT_EQ(host.messages(), c.messages);
        // The mismatch text is dereferenced only when the check fails, since the streamed part of
        // the assertion is not evaluated otherwise.
        EXPECT_FALSE(host.script().mismatch()) << *host.script().mismatch();
        EXPECT_FALSE(host.api_open()) << "the API is closed again";
        test_support::expect_nothing_outstanding(host);
    }
}

// Runs the command once with the host attached for just that long. The return code is not
// examined; callers judge the run by the host's records.
void run_command(standin::host &host)
{
    standin::scoped_host attach(host);
    int retcode = 0;
    ufusr(nullptr, &retcode, 0);
}

// The second pass has a single pick, so this also shows that ordering one curve still asks for its
// points after the mark is set.
TEST(join_command, the_undo_mark_is_set_before_the_ordering_asks_for_points)
{
    standin::host host(test_support::segments_part());
    host.script().add_selection({3, 1, 2});
    host.script().add_entry(0.5);
    host.script().add_selection({4});
    host.script().add_entry(0.5);
    run_command(host);
    ASSERT_EQ(host.joined().size(), 2u);

    // In each pass: tolerance dialog, undo mark, then the first point query.
    std::string order;
    // Folds the trace into one word per step, so the expected text does not depend on how many
    // point queries the ordering makes.
    for (const auto &entry : host.trace()) {
        if (entry.op == operation::uc1609) order += " tolerance";
        if (entry.op == operation::UF_UNDO_set_mark) order += " mark";
        // " points" has 7 characters, so the comparison asks whether the text already ends with
        // it. After " tolerance mark" (15 characters) nothing is found and the word is added; at
        // 22 characters it is found at 15, which is 22 - 7, and the next query adds nothing.
        if (entry.op == operation::UF_MODL_ask_curve_points && order.rfind(" points") != order.size() - 7)
            order += " points";
        if (entry.op == operation::UF_CURVE_create_joined_curve) order += " join";
    }
    EXPECT_EQ(order, " tolerance mark points join tolerance mark points join");
    test_support::expect_nothing_outstanding(host);
}

TEST(join_command, the_trace_says_what_each_dialog_answered)
{
    standin::host host(test_support::segments_part());
    host.script().add_selection({3, 1, 2});
    host.script().add_entry(0.5);
    // An answer with no picks ends the command whatever its response is; back is set here to see
    // that the trace records it.
    standin::selection_answer nothing;
    nothing.response = standin::response_back;
    host.script().add_selection(nothing);
    run_command(host);

    std::vector<const standin::trace_entry *> selections, entries;
    for (const auto &entry : host.trace()) {
        if (entry.op == operation::UF_UI_select_with_class_dialog) selections.push_back(&entry);
        if (entry.op == operation::uc1609) entries.push_back(&entry);
    }
    ASSERT_EQ(selections.size(), 2u);
    EXPECT_EQ(selections[0]->response, standin::response_ok);
    EXPECT_EQ(selections[0]->count, 3);
    // The trace keeps the picks as the user made them. The ordering that later turns them into {1,
    // 2, 3} must not show here.
    EXPECT_EQ(selections[0]->picks, (std::vector<tag_t>{3, 1, 2}));
    EXPECT_EQ(selections[1]->response, standin::response_back);
    EXPECT_EQ(selections[1]->count, 0);
    EXPECT_TRUE(selections[1]->picks.empty());
    // The empty second selection ends the run before another tolerance dialog opens.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->shown, 0.001);
    EXPECT_EQ(entries[0]->returned, 0.5);
}

// A list that could not be deleted, and a next list that could not be made:
// the next join must not get the first pass's list and join its curves again.
TEST(join_command, a_pass_never_joins_an_earlier_passs_list)
{
    standin::host host(test_support::segments_part());
    host.script().add_selection({3, 1, 2});
    host.script().add_entry(0.5);
    host.script().add_selection({4});
    host.script().add_entry(0.5);
    // Each pass creates one list and deletes one at its end, so these indices mean: the end of
    // pass one, the start of pass two and the end of pass two.
    host.inject_fault(operation::UF_MODL_delete_list, 1, standin::invalid_argument);
    host.inject_fault(operation::UF_MODL_create_list, 2, standin::out_of_memory);
    host.inject_fault(operation::UF_MODL_delete_list, 2, standin::invalid_argument);
    run_command(host);

    ASSERT_EQ(host.join_attempts().size(), 1u) << "only the first pass's join had a list";
    ASSERT_EQ(host.joined().size(), 1u);
    EXPECT_EQ(host.joined()[0].members, (std::vector<tag_t>{1, 2, 3}));
    EXPECT_EQ(host.messages(), (std::vector<std::string>{standin::fail_message(standin::invalid_list)}))
        << "the second join fails: it has no list";
    // The mark of the first join stays; the second join failed, so its mark was removed.
    EXPECT_EQ(host.undo_marks().size(), 1u);
    EXPECT_EQ(host.outstanding_allocations(), 0u);
    EXPECT_TRUE(host.highlighted().empty());
    EXPECT_EQ(host.outstanding_lists(), 1u) << "the list the host twice failed to delete";
}

// A selection dialog that fails after writing its out-values: the command
// takes it as nothing picked and ends, releasing any array it was handed.
TEST(join_command, a_failed_selection_that_wrote_its_out_values_picks_nothing)
{
    using standin::fault_effects;
    // The two effects differ in whether the failing dialog hands out its pick array along with the
    // other values, and so in whether there is one more array to free.
    for (fault_effects effects : {fault_effects::out_values, fault_effects::out_values_without_arrays}) {
        // Failing selection 1 means no pass is completed; failing selection 2 means exactly one
        // is. That is why the counts below use nth - 1.
        for (long nth : {1, 2}) {
            SCOPED_TRACE(std::string(effects == fault_effects::out_values ? "with" : "without") +
                         " an array, selection " + std::to_string(nth));
            standin::host host(test_support::segments_part());
            host.script().add_selection({3, 1, 2});
            host.script().add_entry(0.5);
            host.script().add_selection({4});
            host.script().add_entry(0.5);
            host.inject_fault(operation::UF_UI_select_with_class_dialog, nth, standin::invalid_argument, effects);
            run_command(host);

            EXPECT_EQ(host.calls(operation::UF_UI_select_with_class_dialog), nth);
            EXPECT_EQ(host.calls(operation::uc1609), nth - 1) << "no tolerance dialog after the failed selection";
            EXPECT_EQ(long(host.joined().size()), nth - 1);
            // One free for each point query, one for the pick array of each completed pass, and
            // one more if the failed dialog handed out an array. With nth 2 and an array, ordering
            // {3, 1, 2} takes 4 queries, so 4 + 1 + 1 = 6 frees.
            EXPECT_EQ(host.calls(operation::UF_free), host.calls(operation::UF_MODL_ask_curve_points) + nth - 1 +
                                                          (effects == fault_effects::out_values ? 1 : 0));
            test_support::expect_nothing_outstanding(host);
        }
    }
}

TEST(join_command, each_run_starts_from_the_part_tolerance)
{
    standin::host host(test_support::segments_part());
    // One attachment spans both runs, so the second run meets the same host and part, with the
    // curve of the first already in it.
    standin::scoped_host attach(host);
    for (int run = 0; run < 2; ++run) {
        // Answers are queued inside the loop because a run goes on until it finds nothing picked.
        // Queued together beforehand, both pairs would be used up by the first run.
        host.script().add_selection({1});
        host.script().add_entry(0.75);
        int retcode = 0;
        ufusr(nullptr, &retcode, 0);
    }
    std::vector<double> shown;
    for (const auto &entry : host.trace())
        if (entry.op == operation::uc1609) shown.push_back(*entry.shown);
    // The 0.75 entered in the first run must not carry over: the tolerance lasts from pass to pass
    // but not from run to run, so it is read from the part twice.
    EXPECT_EQ(shown, (std::vector<double>{0.001, 0.001}));
    EXPECT_EQ(host.calls(operation::UF_MODL_ask_distance_tolerance), 2);
}

TEST(join_command, the_new_curve_runs_through_the_members_in_chain_order)
{
    standin::host host(test_support::segments_part());
    host.script().add_selection({3, 1, 2});
    host.script().add_entry(0.5);
    standin::scoped_host attach(host);
    int retcode = 0;
    ufusr(nullptr, &retcode, 0);
    ASSERT_EQ(host.joined().size(), 1u);
    const standin::part_object *curve = host.model().find(host.joined()[0].tag);
    ASSERT_NE(curve, nullptr);
    // Neighbouring segments share a point, which appears once: three segments have six ends but
    // give four points. The order of the points shows that the members were joined as 1, 2, 3.
    EXPECT_EQ(curve->points,
              (std::vector<standin::point3>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
}

// The part as undo must give it back: each object's tag, kind, points and
// members, in part order, and the tag the next object gets.
struct part_state {
    // The four vectors run in parallel, so index i means the same object in each of them.
    std::vector<tag_t> tags;
    std::vector<standin::object_kind> kinds;
    std::vector<std::vector<standin::point3>> points;
    std::vector<std::vector<tag_t>> joined_from;
    // Two parts with equal objects can still differ here. If undo did not restore it, a later
    // curve would get another tag than in a part that never had the undone curves.
    tag_t unused_tag;
    // EXPECT_EQ compares states through this operator, so a member added to the struct goes
    // unchecked until it is compared here too.
    bool operator==(const part_state &other) const
    {
        return tags == other.tags && kinds == other.kinds && points == other.points &&
               joined_from == other.joined_from && unused_tag == other.unused_tag;
    }
};

part_state state_of(const standin::part &part)
{
    // The empty braces stand for the four vectors in declaration order; the tag comes last.
    part_state state{{}, {}, {}, {}, part.unused_tag()};
    for (const standin::part_object &object : part.objects()) {
        state.tags.push_back(object.tag);
        state.kinds.push_back(object.kind);
        state.points.push_back(object.points.to_vector());
        state.joined_from.push_back(object.joined_from.to_vector());
    }
    return state;
}

// The command run with the first `passes` of these answers, then nothing picked.
standin::host &run_passes(standin::host &host, const std::vector<std::pair<std::vector<tag_t>, double>> &passes,
                          std::size_t count)
{
    // count must not exceed passes.size(), as the indexing is unchecked. With count 0 nothing is
    // queued, and the command ends at its first selection.
    for (std::size_t i = 0; i < count; ++i) {
        host.script().add_selection(passes[i].first);
        host.script().add_entry(passes[i].second);
    }
    run_command(host);
    return host;
}

TEST(join_command, undoing_each_mark_gives_back_the_part_as_it_was_at_that_mark)
{
    // Three joins, the last of the first two's curves, then undo mark by mark: after each,
    // the part is the one a run of the passes before that mark leaves.
    const std::vector<std::pair<std::vector<tag_t>, double>> passes = {{{2, 1}, 0.5}, {{4, 3}, 0.5}, {{6, 7}, 0.5}};
    // The part's own objects have tags 1 to 5, so the passes create 6 from {1, 2}, 7 from {3, 4}
    // and 8 from 6 and 7.
    standin::host full(test_support::segments_part());
    run_passes(full, passes, passes.size());
    ASSERT_EQ(full.joined().size(), 3u);
    ASSERT_EQ(full.undo_marks().size(), 3u);
    for (std::size_t left : {2, 1, 0}) {
        SCOPED_TRACE(left);
        // The newest mark is undone first. With left at 2 this removes curve 8, and the part must
        // equal one where just the first two passes were run.
        ASSERT_EQ(full.undo_to_mark(full.undo_marks().back().id), 0);
        standin::host shorter(test_support::segments_part());
        run_passes(shorter, passes, left);
        EXPECT_EQ(state_of(full.model()), state_of(shorter.model()));
        EXPECT_EQ(full.undo_marks().size(), left);
        EXPECT_TRUE(full.highlighted().empty());
    }
    // With every mark undone, the part must match one on which the command never ran, including
    // the next tag to be given out.
    EXPECT_EQ(state_of(full.model()), state_of(test_support::segments_part()));
    ASSERT_EQ(full.undone().size(), 3u);
    // The undo records are in the order the undoing happened, newest curve first: 8 at index 0 and
    // 6 at index 2.
    EXPECT_EQ(full.undone()[0].removed, std::vector<tag_t>{8});
    EXPECT_EQ(full.undone()[2].removed, std::vector<tag_t>{6});
    test_support::expect_nothing_outstanding(full);

    // The command run again on the part undone makes the same curves, with the same tags.
    standin::host fresh(test_support::segments_part());
    run_passes(fresh, passes, passes.size());
    // The same host is used again after its undos. Its curves get 6, 7 and 8 once more only
    // because undo also gave their tags back.
    run_passes(full, passes, passes.size());
    EXPECT_EQ(state_of(full.model()), state_of(fresh.model()));
}

TEST(ufusr_ask_unload, returns_3_before_and_after_a_run)
{
    // Called before a host exists, so the answer cannot depend on an attached session.
    EXPECT_EQ(ufusr_ask_unload(), 3);
    standin::host host(test_support::segments_part());
    host.script().add_selection({1});
    host.script().add_entry(0.5);
    standin::scoped_host attach(host);
    int retcode = 0;
    ufusr(nullptr, &retcode, 0);
    EXPECT_EQ(ufusr_ask_unload(), 3);
}

}  // namespace
