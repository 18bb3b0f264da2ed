// Every host call of the command failing in turn: for each session, each
// operation that returns a code, and each call index N that a clean run
// reaches, the Nth call fails and the whole session runs again; once failing
// at once, once after writing its out-values as if it had succeeded, and once
// the same but without handing out its array.
#include "test_host.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using standin::operation;


// The sessions run on test_support::segments_part (K L M N joined head to tail, X apart).
struct sweep_session {
    const char *name;
    std::function<void(standin::scripted_dialogs &)> script;
};

const sweep_session sessions[] = {
    {"two joins, then nothing picked",
     [](standin::scripted_dialogs &s) {
         s.add_selection({3, 1, 2});
         s.add_entry(0.5);
         s.add_selection({4});
         s.add_entry(standin::entry_answer{});
     }},
    {"cancel at the tolerance dialog",
     [](standin::scripted_dialogs &s) {
         s.add_selection({1, 2});
         standin::entry_answer cancel;
         cancel.response = standin::response_cancel;
         s.add_entry(cancel);
     }},
    {"a join that fails",
     [](standin::scripted_dialogs &s) {
         s.add_selection({1, 5, 2});
         s.add_entry(standin::entry_answer{});
     }},
    {"a single pick",
     [](standin::scripted_dialogs &s) {
         s.add_selection({4});
         s.add_entry(standin::entry_answer{});
     }},
};

struct fault {
    operation op;
    long nth;
    standin::fault_effects effects = standin::fault_effects::none;
};

const char *effects_name(standin::fault_effects effects)
{
    switch (effects) {
    case standin::fault_effects::none: return "at once";
    case standin::fault_effects::out_values: return "after writing its out-values";
    case standin::fault_effects::out_values_without_arrays: return "after writing its out-values but no array";
    }
    return "?";
}

std::unique_ptr<standin::host> run_session(const sweep_session &session, const fault *f,
                                           const fault *also = nullptr)
{
    auto host = std::make_unique<standin::host>(test_support::segments_part());
    session.script(host->script());
    if (f) host->inject_fault(f->op, f->nth, standin::invalid_argument, f->effects);
    if (also) host->inject_fault(also->op, also->nth, standin::invalid_argument, also->effects);
    standin::scoped_host attach(*host);
    int retcode = 0;
    ufusr(nullptr, &retcode, 0);
    return host;
}

std::vector<int> join_codes(const standin::host &h)
{
    std::vector<int> codes;
    for (const auto &entry : h.trace())
        if (entry.op == operation::UF_CURVE_create_joined_curve) codes.push_back(entry.ret.value_or(-1));
    return codes;
}

long count_if_code(const std::vector<int> &codes, bool failed)
{
    long n = 0;
    for (int code : codes) n += (code != 0) == failed;
    return n;
}

// Checks one faulty run against what the command must do when that call fails.
void check_run(const standin::host &h, const fault &f)
{
    const char *call_text = test_support::checked_call_text(f.op);
    if (f.op == operation::UF_DISP_set_highlight) call_text = nullptr;  // unchecked in the command

    // Nothing left behind but what the host itself failed to release.
    EXPECT_EQ(h.outstanding_allocations(), 0u);
    EXPECT_LE(h.outstanding_lists(), f.op == operation::UF_MODL_delete_list ? 1u : 0u);
    EXPECT_LE(h.highlighted().size(), f.op == operation::UF_DISP_set_highlight ? 1u : 0u);
    EXPECT_TRUE(h.misuse().empty()) << h.misuse().front();
    for (const standin::contract_violation &v : h.contract_violations())
        ADD_FAILURE() << "contract violation: " << standin::operation_name(v.op) << " was given " << v.argument << " "
                      << v.value;

    // A report exactly when the failing call is a checked one, with its text. A
    // list that was never created makes each checked item addition fail instead.
    if (f.op == operation::UF_MODL_create_list && f.effects == standin::fault_effects::none) {
        std::vector<std::string> lines = test_support::lines_of(h.syslog());
        ASSERT_FALSE(lines.empty());
        ASSERT_EQ(lines.size() % 3, 0u) << h.syslog();
        for (std::size_t i = 2; i < lines.size(); i += 3)
            EXPECT_EQ(lines[i], std::string(test_support::checked_call_text(operation::UF_MODL_put_list_item)) + ";");
    } else if (call_text && f.op != operation::UF_MODL_create_list) {
        std::vector<std::string> lines = test_support::lines_of(h.syslog());
        ASSERT_EQ(lines.size(), 3u) << h.syslog();
        EXPECT_EQ(lines[0].rfind("*** ERROR code 102 at line ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[2], std::string(call_text) + ";");
    } else {
        EXPECT_EQ(h.syslog(), "");
    }

    // The command goes on, or ends where it must.
    std::vector<int> joins = join_codes(h);
    long selections = h.calls(operation::UF_UI_select_with_class_dialog);
    if (f.op == operation::UF_initialize) {
        EXPECT_EQ(selections, 0);
        EXPECT_EQ(h.calls(operation::UF_terminate), 0);
    } else {
        EXPECT_EQ(h.calls(operation::UF_terminate), 1);
        if (f.op == operation::UF_UI_select_with_class_dialog || f.op == operation::UF_UI_set_sel_mask) {
            EXPECT_EQ(selections, f.nth) << "no pass after a failed selection";
        } else if (count_if_code(joins, true) > 0) {
            EXPECT_EQ(count_if_code(joins, true), 1) << "the first failed join ends the command";
            EXPECT_NE(joins.back(), 0) << "the failed join is the last";
            std::size_t last_join = 0;
            for (std::size_t i = 0; i < h.trace().size(); ++i)
                if (h.trace()[i].op == operation::UF_CURVE_create_joined_curve) last_join = i;
            for (std::size_t i = last_join; i < h.trace().size(); ++i)
                EXPECT_NE(h.trace()[i].op, operation::UF_UI_select_with_class_dialog) << "a pass after a failed join";
        } else {
            // No join failed: the user ended it, by picking nothing or with back or cancel.
            const standin::trace_entry *last_dialog = nullptr;
            for (const auto &entry : h.trace())
                if (entry.op == operation::UF_UI_select_with_class_dialog || entry.op == operation::uc1609)
                    last_dialog = &entry;
            ASSERT_NE(last_dialog, nullptr);
            if (last_dialog->op == operation::uc1609) {
                EXPECT_TRUE(last_dialog->ret == 1 || last_dialog->ret == 2) << "ended at response " << *last_dialog->ret;
            }
        }
    }

    // One mark for each join that succeeded, none for a failed one.
    long expected_marks = count_if_code(joins, false);
    if (f.op == operation::UF_UNDO_set_mark && f.nth <= long(joins.size()) && joins[f.nth - 1] == 0)
        --expected_marks;  // that join's mark was never set
    if (f.op == operation::UF_UNDO_delete_mark) ++expected_marks;  // the host did not remove it
    EXPECT_EQ(long(h.undo_marks().size()), expected_marks);
    for (const auto &mark : h.undo_marks()) EXPECT_EQ(mark.name, "Join Curve");

    // Joined curves only from joins that succeeded; a message for each that failed.
    EXPECT_EQ(long(h.joined().size()), count_if_code(joins, false));
    EXPECT_EQ(h.model().objects().size(), test_support::segments_part().objects().size() + h.joined().size());
    EXPECT_EQ(long(h.messages().size()), count_if_code(joins, true) - (f.op == operation::uc1601 ? 1 : 0));
}

TEST(fault_sweep, every_failing_host_call_leaves_the_part_sound)
{
    long runs = 0;
    std::vector<operation> swept;
    for (const sweep_session &session : sessions) {
        SCOPED_TRACE(session.name);
        std::unique_ptr<standin::host> clean = run_session(session, nullptr);
        test_support::expect_nothing_outstanding(*clean);
        ASSERT_EQ(clean->syslog(), "");

        for (std::size_t i = 0; i < standin::operation_count; ++i) {
            auto op = static_cast<operation>(i);
            if (!standin::returns_code(op)) continue;
            for (long nth = 1; nth <= clean->calls(op); ++nth) {
                for (standin::fault_effects effects :
                     {standin::fault_effects::none, standin::fault_effects::out_values,
                      standin::fault_effects::out_values_without_arrays}) {
                    SCOPED_TRACE(std::string(standin::operation_name(op)) + " call " + std::to_string(nth) +
                                 " fails " + effects_name(effects));
                    fault f{op, nth, effects};
                    std::unique_ptr<standin::host> h = run_session(session, &f);
                    ++runs;
                    if (swept.empty() || swept.back() != op) swept.push_back(op);
                    check_run(*h, f);
                }
            }
        }
    }
    std::cout << "[ sweep    ] " << runs << " runs, each with one failing host call\n";
    std::sort(swept.begin(), swept.end());
    swept.erase(std::unique(swept.begin(), swept.end()), swept.end());
    const std::vector<operation> outside_reports = {
        operation::UF_initialize, operation::UF_terminate, operation::UF_get_fail_message,
        operation::uc1601, operation::UF_UI_set_sel_mask, operation::UF_UI_select_with_class_dialog,
        operation::UF_DISP_set_highlight, operation::UF_MODL_ask_distance_tolerance, operation::uc1609,
        operation::UF_UNDO_set_mark, operation::UF_UNDO_delete_mark, operation::UF_MODL_create_list,
        operation::UF_MODL_put_list_item, operation::UF_MODL_delete_list,
        operation::UF_CURVE_create_joined_curve, operation::UF_MODL_ask_curve_points};
    EXPECT_EQ(swept, outside_reports) << "every operation the command calls, but those of a report";
}

// `report` without the nth of its five pieces: the header up to "+++ ", the
// host's text, the line break, the call text, and ";\n".
std::string without_piece(const std::string &report, long nth)
{
    std::size_t header_end = report.find("+++ ") + 4;
    std::size_t text_end = report.find('\n', header_end);
    std::size_t call_end = report.size() - 2;
    std::vector<std::string> pieces = {report.substr(0, header_end), report.substr(header_end, text_end - header_end),
                                       "\n", report.substr(text_end + 1, call_end - text_end - 1), ";\n"};
    pieces.erase(pieces.begin() + (nth - 1));
    std::string joined;
    for (const std::string &piece : pieces) joined += piece;
    return joined;
}

// The report's own calls failing while a report is written: the log and the
// listing lose just that piece, and nothing else changes.
TEST(fault_sweep, failing_report_calls_lose_only_their_piece)
{
    const sweep_session &two_joins = sessions[0];
    const fault first_item{operation::UF_MODL_put_list_item, 1};
    std::unique_ptr<standin::host> clean = run_session(two_joins, &first_item);
    const std::string report = clean->syslog();
    ASSERT_EQ(test_support::lines_of(report).size(), 3u);
    ASSERT_EQ(clean->listing(), report);

    long runs = 0;
    for (operation op : {operation::UF_get_fail_message, operation::UF_print_syslog,
                         operation::UF_UI_open_listing_window, operation::UF_UI_write_listing_window}) {
        for (long nth = 1; nth <= clean->calls(op); ++nth) {
            SCOPED_TRACE(std::string(standin::operation_name(op)) + " call " + std::to_string(nth) + " fails");
            fault f{op, nth};
            std::unique_ptr<standin::host> h = run_session(two_joins, &first_item, &f);
            ++runs;
            test_support::expect_nothing_outstanding(*h);
            std::string syslog = h->syslog(), listing = h->listing();
            switch (op) {
            case operation::UF_get_fail_message:
                EXPECT_NE(syslog.find("+++ The host has no message for error code 102\n"), std::string::npos);
                EXPECT_EQ(listing, syslog);
                break;
            case operation::UF_print_syslog:
                EXPECT_EQ(syslog, without_piece(report, nth));
                EXPECT_EQ(listing, report);
                break;
            case operation::UF_UI_open_listing_window:
                EXPECT_EQ(syslog, report);
                EXPECT_EQ(listing, "");
                break;
            default:
                EXPECT_EQ(syslog, report);
                EXPECT_EQ(listing, without_piece(report, nth));
                break;
            }
            EXPECT_EQ(h->joined().size(), 2u) << "the command goes on as it did";
        }
    }
    EXPECT_EQ(runs, 1 + 5 + 1 + 5);
}

}  // namespace
