// hostsim --interactive as a user meets it, on a pseudo-terminal: what each
// pick took, what each pass made, the ways out of each prompt, and Ctrl-C.
#include "hostsim_run.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#  include <poll.h>
#  include <pty.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

#include <string>
#include <vector>

namespace {

#if !defined(_WIN32)

const fs::path plate = examples_dir / "plate.json";
const fs::path bracket = examples_dir / "bracket.dxf";

// hostsim on a terminal of its own: what it shows (CR LF read as LF), and what is typed.
class terminal {
public:
    explicit terminal(const std::vector<std::string> &args)
    {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            std::vector<char *> argv{const_cast<char *>(HOSTSIM_PATH)};
            for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
            argv.push_back(nullptr);
            execv(HOSTSIM_PATH, argv.data());
            _exit(127);
        }
    }
    ~terminal()
    {
        if (pid_ > 0 && !finished_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }

    // Waits for `text` to be shown after what was waited for last; false after 10 s without it.
    bool shows(const std::string &text)
    {
        for (int waited = 0; waited < 10000;) {
            std::size_t at = shown_.find(text, seen_);
            if (at != std::string::npos) {
                seen_ = at + text.size();
                return true;
            }
            pollfd ready{master_, POLLIN, 0};
            if (poll(&ready, 1, 50) == 0) {
                waited += 50;
                continue;
            }
            if (!read_some()) return false;
        }
        return false;
    }
    void type(const std::string &line) { write_all(line + "\n"); }
    void ctrl_c() { write_all("\x03"); }
    // Reads to the end and waits for hostsim: its exit status, or -1 when a signal ended it.
    int finish()
    {
        // A run that left undo marks offers undo once it ends: an empty line finishes it.
        const std::string offer = "or empty to finish > ";
        for (;;) {
            pollfd ready{master_, POLLIN, 0};
            if (poll(&ready, 1, 100) > 0) {
                if (!read_some()) break;
            } else if (shown_.size() >= offer.size() && shown_.compare(shown_.size() - offer.size(), offer.size(), offer) == 0) {
                if (write(master_, "\n", 1) != 1) break;
                shown_ += "\n";
            }
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        finished_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string &shown() const { return shown_; }

private:
    bool read_some()
    {
        char buffer[4096];
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;  // EIO once hostsim has closed the terminal
        for (ssize_t i = 0; i < n; ++i)
            if (buffer[i] != '\r') shown_ += buffer[i];
        return true;
    }
    void write_all(const std::string &text)
    {
        ASSERT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    pid_t pid_ = -1;
    int master_ = -1;
    std::string shown_;
    std::size_t seen_ = 0;
    bool finished_ = false;
};

TEST_F(hostsim_run, each_pick_at_the_terminal_says_what_it_took)
{
    struct row {
        const char *typed;
        const char *said;  // before the tolerance dialog opens
        std::size_t picked;
    };
    const row rows[] = {
        {"chain 52", "  chain 52: 8 objects (52, 81, 53, 54, 82, 83, 60, 61)\n", 8},
        {"layer flat", "  layer flat: 4 objects (63, 84, 85, 86)\n", 4},
        // The window holds the bend's centre point too, which the dialog refuses as it would a click.
        {"window 0 0 61 52",
         "  window: 8 objects (52, 81, 53, 54, 82, 83, 60, 61)\n"
         "  pick 62 refused: the selection mask does not admit a point\n", 8},
        // A polyline is one entity, one handle, and an object a segment.
        {"handle 3F", "  handle 3F: 4 objects (63, 84, 85, 86)\n", 4},
        {"52 81, chain 52",
         "  tags 52 81: 2 objects (52, 81)\n  chain 52: 6 objects (53, 54, 82, 83, 60, 61), 2 picked already\n"
         "  in all: 8 objects\n", 8},
        {"87-90 64", "  87-90: 4 objects (87, 88, 89, 90)\n  tag 64: 1 object (64)\n  in all: 5 objects\n", 5},
        {"all", "  all: 21 objects (52, 81, 53, 54, 82, 83, 60, 61, 63, 84, ... 11 more)\n"
                "  pick 62 refused: the selection mask does not admit a point\n", 21},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.typed);
        terminal t({bracket.string(), "--interactive"});
        ASSERT_TRUE(t.shows("pick > ")) << t.shown();
        t.type(r.typed);
        EXPECT_TRUE(t.shows(std::string(r.typed) + "\n" + r.said + "Entry value\n")) << t.shown();
        EXPECT_TRUE(t.shows("cancel) > ")) << t.shown();
        t.type("cancel");
        EXPECT_TRUE(t.shows("  cancel: the command ends; the " + std::to_string(r.picked) +
                            " objects picked in this pass are not joined; no curve was joined.\n"))
            << t.shown();
        EXPECT_EQ(t.finish(), 0) << t.shown();
    }
}

TEST_F(hostsim_run, each_pass_at_the_terminal_says_what_it_made_or_why_not)
{
    terminal t({plate.string(), "--interactive"});
    ASSERT_TRUE(t.shows("pick > "));
    t.type("chain 7");
    ASSERT_TRUE(t.shows("cancel) > "));
    t.type("");
    EXPECT_TRUE(t.shows("\n  curve 17, a closed polyline, joined from 8 objects (7, 3, 12, 1, 9, 14, 5, 10)\n"
                        "Select curves or edges to join.\n"))
        << t.shown();
    // The new curve is offered with the rest, by its shape and its members.
    EXPECT_TRUE(t.shows("   17  closed polyline   10.000   0.000   10.000   0.000  joined from 8: 7 3 12 1 9 14 5 10\n"))
        << t.shown();
    ASSERT_TRUE(t.shows("pick > "));
    t.type("5 7 10");
    ASSERT_TRUE(t.shows("cancel) > "));
    t.type("15");
    EXPECT_TRUE(t.shows("\n  no curve joined from the 3 objects picked (the message says why); the command ends: "
                        "the 1 curve joined before stays.\n"))
        << t.shown();
    EXPECT_EQ(t.finish(), 0);
    EXPECT_NE(t.shown().find("Message: "), std::string::npos) << t.shown();
    EXPECT_NE(t.shown().find("1 joined curve created, 1 undo mark left.\n"), std::string::npos) << t.shown();
}

// Each way out of a prompt answers the dialog as its button would: the run's
// report is that of a session giving the same answers.
TEST_F(hostsim_run, each_way_out_at_the_terminal_answers_as_the_dialogs_button)
{
    struct row {
        const char *what;
        std::vector<std::string> typed;  // "^C" is Ctrl-C
        std::string said;
        std::string session;  // the same answers
    };
    const std::string stays = "the 1 curve joined before stays";
    const row rows[] = {
        {"nothing picked", {""}, "  nothing picked: the command ends; no curve was joined.\n", R"([{"select": []}])"},
        {"cancel at the selection", {"cancel"}, "  cancel: the command ends; no curve was joined.\n",
         R"([{"select": [], "response": 2}])"},
        {"back at the selection, after a join", {"chain 7", "", "back"}, "  back: the command ends; " + stays + ".\n",
         R"([{"select": [{"chain": 7}]}, {}, {"select": [], "response": 1}])"},
        {"back at the tolerance", {"chain 7", "back"},
         "  back: the command ends; the 8 objects picked in this pass are not joined; no curve was joined.\n",
         R"([{"select": [{"chain": 7}]}, {"response": 1}])"},
        {"Ctrl-C at the selection", {"^C"},
         "Ctrl-C cancelled the selection dialog. No curve was joined. A second Ctrl-C ends hostsim at once, writing "
         "nothing.\n",
         R"([{"select": [], "response": 2}])"},
        {"Ctrl-C at the tolerance, after a join", {"chain 7", "", "2 4", "^C"},
         "Ctrl-C cancelled the tolerance dialog: the 2 objects picked in this pass are not joined. The 1 curve "
         "joined before stays. A second Ctrl-C ends hostsim at once, writing nothing.\n",
         R"([{"select": [{"chain": 7}]}, {}, {"select": [2, 4]}, {"response": 2}])"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove(dir_ / "out.json");
        terminal t({plate.string(), "--interactive", "--report", at("typed.json"), "--out", at("out.json")});
        for (const std::string &answer : r.typed) {
            ASSERT_TRUE(t.shows("> ")) << t.shown();
            if (answer == "^C") t.ctrl_c();
            else t.type(answer);
        }
        EXPECT_TRUE(t.shows(r.said)) << t.shown();
        EXPECT_EQ(t.finish(), 0) << t.shown();
        EXPECT_TRUE(fs::exists(dir_ / "out.json")) << "the outputs are written, the joins kept";
        write_file(dir_ / "session.json", "{\"dialogs\": " + r.session + "}");
        run_result scripted = run({plate.string(), "--session", "@/session.json", "--report", "@/session_report.json"});
        ASSERT_EQ(scripted.status, 0) << scripted.err;
        EXPECT_EQ(read_file(dir_ / "typed.json"), read_file(dir_ / "session_report.json"));
    }
}

TEST_F(hostsim_run, a_bad_pick_at_the_terminal_is_answered_with_every_form_offered)
{
    struct row {
        fs::path part;
        const char *forms;
    };
    const row rows[] = {
        {plate, "tags such as 3 1 2, ranges such as 4-9, all, layer NAME, window X0 Y0 X1 Y1, chain TAG [tolerance T]"},
        // A drawing with handles offers picks by handle too.
        {bracket, "tags such as 3 1 2, ranges such as 4-9, all, layer NAME, window X0 Y0 X1 Y1, chain TAG [tolerance T], "
                  "handle H"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.part.string());
        terminal t({r.part.string(), "--interactive"});
        EXPECT_TRUE(t.shows(std::string("  Picks: ") + r.forms + "; chains at 0.001 unless given a tolerance.")) << t.shown();
        ASSERT_TRUE(t.shows("pick > "));
        t.type("selct");
        EXPECT_TRUE(t.shows(std::string("  cannot read 'selct': a pick is one of ") + r.forms +
                            "; or an empty line for nothing, back, cancel; pick again\n  pick > "))
            << t.shown();
        t.type("cancel");
        EXPECT_EQ(t.finish(), 0);
    }
}

#endif  // !_WIN32

}  // namespace
