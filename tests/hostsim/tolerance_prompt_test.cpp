// The tolerance prompt at a terminal, under a pseudo-terminal: its warnings, and the value still taken.
#include "hostsim_run.h"

#if !defined(_WIN32)
#  include <poll.h>
#  include <pty.h>
#  include <unistd.h>
#endif

#include <chrono>
#include <csignal>

namespace {

#if !defined(_WIN32)
// Runs hostsim with `args` on a terminal, typing each answer once the text
// before it has been shown; returns everything the terminal showed.
std::string on_terminal(const std::vector<std::string> &args,
                        const std::vector<std::pair<std::string, std::string>> &answers)
{
    int terminal = -1;
    pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        std::vector<char *> argv{const_cast<char *>(HOSTSIM_PATH)};
        for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        execv(HOSTSIM_PATH, argv.data());
        _exit(127);
    }
    if (pid < 0) return "forkpty failed";
    std::string shown;
    std::size_t next = 0, searched = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        if (next < answers.size()) {
            std::size_t found = shown.find(answers[next].first, searched);
            if (found != std::string::npos) {
                std::string typed = answers[next].second + "\n";
                if (write(terminal, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) break;
                searched = found + answers[next].first.size();
                ++next;
                continue;
            }
        }
        pollfd ready{terminal, POLLIN, 0};
        if (std::chrono::steady_clock::now() > give_up) {
            kill(pid, SIGKILL);  // waiting on an answer no case gives: fail, do not hang
            break;
        }
        if (poll(&ready, 1, 200) < 0) break;
        if (!(ready.revents & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;  // hostsim is done: the terminal closed
        shown.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(terminal);
    return shown;
}

TEST_F(hostsim_run, the_tolerance_prompt_warns_of_an_ambiguous_value_and_takes_it)
{
    const std::string plate = (examples_dir / "plate.json").string();
    const std::string picks = "pick > ", tolerance = "back, cancel) > ",
                      finish = "or empty to finish > ";
    struct prompt_case {
        const char *typed;
        std::vector<std::string> says;  // in this order, after the prompt's answer
    };
    const prompt_case cases[] = {
        {"15",
         {"  warning: at 15, object 10 is shorter than the tolerance (its ends are 14.14 apart)",
          "  warning: at 15, the ends of 5 and 7, at (0, 10) and (10, 0), are 14.14 apart",
          "  warning: what the command will do: ", "here the join will fail",
          "  warning: a tolerance below 14.14 leaves no end of these picks two ends to choose from",
          "Message: The curves do not connect end to end"}},
        {"-1",
         {"  warning: a tolerance of -1 is below zero, and no distance is within it: the ordering connects nothing",
          "the ordering connected nothing, and the join took the picks as picked: 7 does not meet 5 before it",
          "Message: The curves do not connect end to end"}},
        {"14", {"1 joined curve created"}},  // every end told apart: nothing to warn of, and 5 10 7 join
    };
    for (const prompt_case &c : cases) {
        SCOPED_TRACE(c.typed);
        std::vector<std::pair<std::string, std::string>> answers = {{picks, "5 7 10"}, {tolerance, c.typed}, {picks, ""}};
        if (std::string(c.typed) == "14") answers.push_back({finish, ""});  // the join's undo, offered once the run ends
        std::string shown = on_terminal({plate, "--interactive"}, answers);
        std::size_t at = shown.find(std::string(tolerance) + c.typed);
        ASSERT_NE(at, std::string::npos) << shown;
        for (const std::string &line : c.says) {
            std::size_t found = shown.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << "\nin\n" << shown;
            if (found != std::string::npos) at = found;
        }
        if (std::string(c.typed) == "14") {
            EXPECT_EQ(shown.find("warning:"), std::string::npos) << shown;
        }
    }
    // A value that reads as no tolerance at all is taken too, as the host's dialog takes it.
    std::string joined =
        on_terminal({plate, "--interactive"}, {{picks, "5 10 7"}, {tolerance, "-1"}, {picks, ""}, {finish, ""}});
    EXPECT_NE(joined.find("here the join makes one curve of them"), std::string::npos) << joined;
    EXPECT_NE(joined.find("1 joined curve created"), std::string::npos) << joined;
}
#endif

// In a session the warnings go to stderr and into the report; an answer that
// warns of nothing leaves the report as it was.
TEST_F(hostsim_run, a_session_s_tolerance_warnings_go_to_stderr_and_the_report)
{
    const std::string plate = (examples_dir / "plate.json").string();
    struct session_case {
        const char *tolerance;
        const char *says;  // on stderr, and in the report; empty: no warning at all
    };
    const session_case cases[] = {
        {"15", "hostsim: warning: at 15, the ends of 5 and 7, at (0, 10) and (10, 0), are 14.14 apart"},
        {"\"nan\"", "hostsim: warning: the tolerance is not a number, and no distance compares within it"},
        {"\"inf\"", "hostsim: warning: an infinite tolerance: every end is within it of every other"},
        {"\"-inf\"", "hostsim: warning: a tolerance of -inf is below zero"},
        {"14", ""},
    };
    for (const session_case &c : cases) {
        SCOPED_TRACE(c.tolerance);
        write_file(dir_ / "session.json",
                   std::string("{\"dialogs\": [{\"select\": [5, 7, 10]}, {\"tolerance\": ") + c.tolerance + "}]}");
        run_result r = run({plate, "--session", "@/session.json", "--report", "@/report.json", "--quiet"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string report = read_file(dir_ / "report.json");
        if (!*c.says) {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(report.find("\"warnings\""), std::string::npos) << report;
            continue;
        }
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        const std::string text = std::string(c.says).substr(std::string("hostsim: warning: ").size());
        EXPECT_NE(report.find("\"warnings\": [{\"pass\":1,"), std::string::npos) << report;
        EXPECT_NE(report.find(text), std::string::npos) << report;
    }
}

}  // namespace
