/*
 * Draws one line on stderr from a background thread and clears it before other output appears. The
 * thread wakes about ten times a second, builds the text from what the last start() left and the
 * latest count, and prints it while a stage is active. One mutex guards the shared fields; the
 * count is atomic instead, so count() never waits for a slow terminal. The user interface wrapper
 * puts a stop before each forwarded call and a fresh start after it.
 */
#include "program/progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <unistd.h>
#endif

namespace hostsim {

namespace {
constexpr std::chrono::milliseconds shown_after{1000};
constexpr std::chrono::milliseconds redrawn_every{100};
}  // namespace

#if defined(_WIN32)
// A console answers GetConsoleMode; a file, a pipe or NUL (a character device too) does not.
bool stderr_is_terminal()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}
bool stdin_is_terminal()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}
#else
bool stderr_is_terminal() { return isatty(2) != 0; }
bool stdin_is_terminal() { return isatty(0) != 0; }
#endif

progress_line::progress_line(bool shown) : shown_(shown)
{
    if (shown_) ticker_ = std::thread([this] { tick(); });
}

// Erasing and setting ending_ under one lock keeps the thread from drawing again afterwards. The
// join comes after the lock is released, since tick() must take it once more to leave its wait.
progress_line::~progress_line()
{
    if (!shown_) return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        ending_ = true;
        erase_locked();
    }
    wake_.notify_all();
    ticker_.join();
}

void progress_line::start(const std::string &what, const char *unit)
{
    if (!shown_) return;
    std::lock_guard<std::mutex> guard(lock_);
    erase_locked();
    active_ = true;
    what_ = what;
    // Only the pointer is kept, so the text must stay valid until the stage ends.
    unit_ = unit;
    done_.store(0, std::memory_order_relaxed);
    started_ = std::chrono::steady_clock::now();
}

void progress_line::stop()
{
    if (!shown_) return;
    std::lock_guard<std::mutex> guard(lock_);
    active_ = false;
    erase_locked();
}

void progress_line::erase_locked()
{
    if (printed_ == 0) return;
    // Spaces over the old line rather than an escape code: any console shows them.
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(printed_), "");
    std::fflush(stderr);
    printed_ = 0;
}

void progress_line::tick()
{
    std::unique_lock<std::mutex> guard(lock_);
    while (!ending_) {
        wake_.wait_for(guard, redrawn_every);
        if (ending_ || !active_) continue;
        auto spent = std::chrono::steady_clock::now() - started_;
        if (spent < shown_after) continue;
        std::string line = "hostsim: " + what_;
        if (unit_) line += ": " + std::to_string(done_.load(std::memory_order_relaxed)) + " " + unit_;
        line += ", " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(spent).count()) + " s";
        // last_line_ survives an erase, so equal text is skipped only while something is on
        // screen.
        if (printed_ > 0 && line == last_line_) continue;
        last_line_ = line;
        // Pads over a longer old line: after 40 characters a line of 38 is printed 40 wide, and
        // printed_ stays 40 so that a later erase covers it all.
        std::size_t width = std::max(line.size(), printed_);
        std::fprintf(stderr, "\r%-*s", static_cast<int>(width), line.c_str());
        std::fflush(stderr);
        printed_ = width;
    }
}

// Each call restarts the clock, so time spent in a dialog is not counted.
void progress_user_interface::resume()
{
    // A hidden line is not worth the text: a run of --join-chains resumes twice a pass.
    if (line_.shown()) line_.start("running the command, pass " + std::to_string(pass_));
}

standin::selection_answer progress_user_interface::select(const standin::selection_request &request)
{
    line_.stop();
    standin::selection_answer answer = inner_.select(request);
    // Counted once the answer is in: the first selection makes it pass 1.
    ++pass_;
    resume();
    return answer;
}

standin::entry_answer progress_user_interface::enter_values(const standin::entry_request &request)
{
    line_.stop();
    standin::entry_answer answer = inner_.enter_values(request);
    resume();
    return answer;
}

void progress_user_interface::message_shown(const std::string &text)
{
    line_.stop();
    inner_.message_shown(text);
    resume();
}

void progress_user_interface::listing_written(const std::string &text)
{
    line_.stop();
    inner_.listing_written(text);
    resume();
}

void progress_user_interface::pick_refused(tag_t tag, const std::string &reason)
{
    line_.stop();
    inner_.pick_refused(tag, reason);
    resume();
}

}  // namespace hostsim
