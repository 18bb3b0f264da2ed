// progress.h -- a line on stderr saying how far long work has come.
//
// Shown only when stderr is a terminal, and only once a stage has taken about
// a second; rewritten in place every tenth of a second by a thread of its own,
// and erased when the stage ends or anything else is to be printed.
#ifndef HOSTSIM_PROGRESS_H
#define HOSTSIM_PROGRESS_H

#include "standin_host.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace hostsim {

class progress_line {
public:
    // `shown` false makes every call do nothing (stderr is not a terminal, or --quiet).
    explicit progress_line(bool shown);
    ~progress_line();
    progress_line(const progress_line &) = delete;
    progress_line &operator=(const progress_line &) = delete;

    // Starts a stage: the line reads "hostsim: WHAT[: COUNT UNIT], N s".
    void start(const std::string &what, const char *unit = nullptr);
    // How many units the stage has done; cheap enough to call for each one.
    void count(std::size_t done) { done_.store(done, std::memory_order_relaxed); }
    // Ends the stage and erases the line.
    void stop();
    bool shown() const { return shown_; }

private:
    void tick();
    void erase_locked();

    bool shown_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool ending_ = false;
    bool active_ = false;
    std::string what_;
    const char *unit_ = nullptr;
    std::chrono::steady_clock::time_point started_;
    std::size_t printed_ = 0;  // characters of the line on screen
    std::string last_line_;    // its text
    std::atomic<std::size_t> done_{0};
    std::thread ticker_;
};

// Forwards to the user interface `inner` and keeps the progress line to the
// command's own work: "pass N" while the command runs, nothing while a dialog
// is open or its text is printed.
class progress_user_interface : public standin::user_interface {
public:
    progress_user_interface(standin::user_interface &inner, progress_line &line) : inner_(inner), line_(line) {}
    standin::selection_answer select(const standin::selection_request &request) override;
    standin::entry_answer enter_values(const standin::entry_request &request) override;
    void message_shown(const std::string &text) override;
    void listing_written(const std::string &text) override;
    void pick_refused(tag_t tag, const std::string &reason) override;

private:
    void resume();

    standin::user_interface &inner_;
    progress_line &line_;
    std::size_t pass_ = 0;
};

// True when stderr is a terminal.
bool stderr_is_terminal();
// True when stdin is a terminal.
bool stdin_is_terminal();

}  // namespace hostsim

#endif  // HOSTSIM_PROGRESS_H
