// Failure reports of checked host calls, and the messages shown for failure codes.
#include "reporting.h"
#include "selection.h"
#include "test_host.h"

#include <fstream>
#include <functional>
#include <regex>

namespace {

using standin::operation;


// On test_support::segments_part, the user picks K, L, M, accepts tolerance
// 0.5, then picks nothing.
void script_one_join(standin::host &host)
{
    host.script().add_selection({1, 2, 3});
    host.script().add_entry(0.5);
}

// Goes through ufusr, so start-up, selection, joining and shutdown can each hit an injected fault.
// The return code is dropped, because the cases judge only by what the host recorded.
void run_command(standin::host &host)
{
    script_one_join(host);
    standin::scoped_host attach(host);
    int retcode = 0;
    ufusr(nullptr, &retcode, 0);
}

// Calls the selection directly with its last argument false. Nothing goes through ufusr here, so
// open_api has to supply the session, and it stays in scope until after UF_free.
void run_selection_without_highlight(standin::host &host)
{
    host.script().add_selection({1, 2, 3});
    test_support::open_api api(host);
    tag_t *tags = nullptr;
    int response = 0;
    select_curves_and_edges("Select curves or edges to join.", &tags, &response, false);
    UF_free(tags);
}

std::string source_line(const std::string &file, int line)
{
    std::ifstream in(std::string(JOIN_CURVE_SOURCE_DIR) + "/" + file);
    std::string text;
    for (int i = 0; i < line && std::getline(in, text); ++i) {
    }
    return text;
}

struct checked_call_case {
    operation op;
    // Which call of op fails, counted from 1; 3 lets two calls through first.
    long nth;
    // Used twice: it must equal the path printed in the report, and it is opened relative to
    // JOIN_CURVE_SOURCE_DIR.
    const char *source_file;
    std::function<void(standin::host &)> run;
};

const checked_call_case checked_calls[] = {
    {operation::UF_initialize, 1, "src/command/entry_points.cpp", run_command},
    {operation::UF_terminate, 1, "src/command/entry_points.cpp", run_command},
    {operation::UF_UI_set_sel_mask, 1, "src/command/selection.cpp", run_command},
    {operation::UF_UI_select_with_class_dialog, 1, "src/command/selection.cpp", run_command},
    {operation::UF_DISP_set_highlight, 2, "src/command/selection.cpp", run_selection_without_highlight},
    {operation::UF_MODL_put_list_item, 3, "src/command/join_command.cpp", run_command},
};

TEST(checked_calls, each_failure_leaves_its_three_line_report_on_both_outputs)
{
    const int code = standin::unknown_object;
    for (const checked_call_case &c : checked_calls) {
        const std::string call_text = test_support::checked_call_text(c.op);
        for (bool listing_available : {true, false}) {
            SCOPED_TRACE(call_text + (listing_available ? "" : ", no listing window"));
            // A fresh host for each run keeps the logs to one failure and starts the count behind
            // nth again.
            standin::host host(test_support::segments_part());
            host.set_listing_window_available(listing_available);
            host.inject_fault(c.op, c.nth, code);
            c.run(host);

            std::vector<std::string> lines = test_support::lines_of(host.syslog());
            // Asserted rather than expected, since lines[0] to lines[2] are indexed below.
            ASSERT_EQ(lines.size(), 3u) << host.syslog();
            std::smatch header;
            ASSERT_TRUE(std::regex_match(lines[0], header,
                                         std::regex(R"(\*\*\* ERROR code (\d+) at line (\d+) in (.+):)")))
                << lines[0];
            EXPECT_EQ(header[1], std::to_string(code));
            EXPECT_EQ(header[3], c.source_file);
            // Looks the reported line up in the source itself, so no line number is fixed here and
            // code may move. The whole CHECK_CALL text has to stand on that one line.
            EXPECT_NE(source_line(c.source_file, std::stoi(header[2])).find(
                          "CHECK_CALL(" + call_text + ")"),
                      std::string::npos)
                << "the reported line holds the call";
            EXPECT_EQ(lines[1], std::string("+++ ") + standin::fail_message(code));
            EXPECT_EQ(lines[2], call_text + ";");
            EXPECT_EQ(host.syslog().back(), '\n');
            // Without a listing window the system log still gets the full report.
            EXPECT_EQ(host.listing(), listing_available ? host.syslog() : "");
            EXPECT_TRUE(host.messages().empty()) << "a report shows the user nothing";
        }
    }
}

TEST(log_call_failure, code_zero_writes_nothing)
{
    standin::host host;
    test_support::open_api api(host);
    // Taken after open_api so that its own calls do not count; an unchanged trace means not even
    // the failure text was asked for.
    std::size_t calls_before = host.trace().size();
    EXPECT_EQ(log_call_failure("src/x.cpp", 10, "f()", 0), 0);
    EXPECT_EQ(host.trace().size(), calls_before);
    EXPECT_EQ(host.syslog(), "");
    EXPECT_EQ(host.listing(), "");
}

TEST(log_call_failure, returns_the_code_and_writes_five_pieces_in_order)
{
    standin::host host;
    test_support::open_api api(host);
    EXPECT_EQ(log_call_failure("src/a.cpp", 7, "f(x)", standin::invalid_list), standin::invalid_list);
    // The report is complete in the system log before the listing window is opened.
    EXPECT_EQ(test_support::call_summary(host), "init failtext syslog*5 openlisting listing*5");
    EXPECT_EQ(host.syslog(), "*** ERROR code 105 at line 7 in src/a.cpp:\n"
                             "+++ The object list is not valid\n"
                             "f(x);\n");
}

TEST(log_call_failure, a_long_source_path_loses_its_start_and_keeps_name_and_line)
{
    standin::host host;
    test_support::open_api api(host);
    const std::string path = std::string(300, 'd') + "/reporting_test_source_file.cpp";
    // The largest 32-bit int and a six-digit line widen the header, leaving less room for the
    // 331-character path.
    log_call_failure(path.c_str(), 123456, "f()", 2147483647);

    std::vector<std::string> lines = test_support::lines_of(host.syslog());
    ASSERT_EQ(lines.size(), 3u);
    // The header piece is the first line, its break and "+++ ".
    EXPECT_EQ(lines[0].size() + 5, std::size_t{UF_MESSAGE_BUFFER_SIZE - 1});
    EXPECT_EQ(lines[0].rfind("*** ERROR code 2147483647 at line 123456 in ...", 0), 0u) << lines[0];
    // 32 characters are the slash, the 30 of the file name and the colon.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 32), "/reporting_test_source_file.cpp:");
    EXPECT_EQ(lines[1].rfind("+++ ", 0), 0u);
}

TEST(log_call_failure, path_that_just_fits_is_kept_whole)
{
    char msg[UF_MESSAGE_BUFFER_SIZE];
    // One-digit code and line make this 36 characters, break and "+++ " included.
    const int fixed = int(std::string("*** ERROR code 1 at line 2 in :\n+++ ").size());
    // The 1 taken off is for the terminating null, so this path fills the buffer exactly.
    const std::string fits(UF_MESSAGE_BUFFER_SIZE - 1 - fixed, 'p');
    format_report_header(msg, 1, 2, fits.c_str());
    EXPECT_EQ(std::string(msg), "*** ERROR code 1 at line 2 in " + fits + ":\n+++ ");
    const std::string one_more = fits + "q";
    format_report_header(msg, 1, 2, one_more.c_str());
    // One character too many costs four: one for the excess and three to make room for the dots.
    EXPECT_EQ(std::string(msg), "*** ERROR code 1 at line 2 in ..." + one_more.substr(4) + ":\n+++ ");
}

TEST(fail_messages, a_code_without_host_text_is_named_in_report_and_message)
{
    struct fallback_case {
        const char *what;
        bool message_query_fails;
    };
    for (fallback_case c : {fallback_case{"unknown code", false}, fallback_case{"text query fails", true}}) {
        SCOPED_TRACE(c.what);
        standin::host host;
        if (c.message_query_fails) {
            // Two faults, because log_call_failure and show_fail_message each ask for the text
            // once.
            host.inject_fault(operation::UF_get_fail_message, 1, 1);
            host.inject_fault(operation::UF_get_fail_message, 2, 1);
        }
        test_support::open_api api(host);
        log_call_failure("src/a.cpp", 1, "f()", 17);
        show_fail_message(17);
        EXPECT_EQ(test_support::lines_of(host.syslog()).at(1),
                  "+++ The host has no message for error code 17");
        EXPECT_EQ(host.messages(),
                  (std::vector<std::string>{"The host has no message for error code 17"}));
    }
}

TEST(show_fail_message, shows_the_host_text_and_writes_no_report)
{
    standin::host host;
    test_support::open_api api(host);
    show_fail_message(standin::curves_do_not_connect);
    EXPECT_EQ(host.messages(),
              (std::vector<std::string>{standin::fail_message(standin::curves_do_not_connect)}));
    // The exact call list also rules out opening an empty listing window.
    EXPECT_EQ(test_support::call_summary(host), "init failtext message");
    EXPECT_EQ(host.syslog(), "");
    EXPECT_EQ(host.listing(), "");
}

}  // namespace
