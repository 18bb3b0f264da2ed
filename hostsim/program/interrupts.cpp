#include "program/interrupts.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#  include <process.h>
#  include <sys/stat.h>
#  include <windows.h>
#else
#  include <fcntl.h>
#  include <unistd.h>
#endif

namespace hostsim {

namespace {

// What the watcher needs; one per process, since a signal is one per process.
struct interrupt_state {
    std::mutex lock;
    std::vector<std::string> temporaries;  // made and not yet renamed or removed
    std::vector<std::pair<unsigned long, std::function<void()>>> actions;
    unsigned long next_id = 1;
    bool installed = false;
    bool actions_ran = false;  // a first Ctrl-C ran them; the next one ends hostsim
    unsigned long made = 0;    // temporary files made, for their names
    std::string cut_short;     // set_cut_short_message(), with its line end
    std::atomic<bool> bus_error{false};  // a thread took one: the others wait for the end
};

interrupt_state &state()
{
    static interrupt_state s;
    return s;
}

void remove_listed(interrupt_state &s)
{
    for (const std::string &path : s.temporaries) std::remove(path.c_str());
    s.temporaries.clear();
}

// Runs the actions, or removes the temporary files and ends hostsim by `sig`.
void interrupted(int sig)
{
    interrupt_state &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (sig == SIGINT && !s.actions.empty() && !s.actions_ran) {
        s.actions_ran = true;
        for (auto &action : s.actions) action.second();
        return;
    }
    remove_listed(s);
    std::fflush(stderr);
#if defined(_WIN32)
    std::_Exit(128 + sig);
#else
    std::signal(sig, SIG_DFL);
    std::raise(sig);  // ends the process as the signal would have
    _exit(128 + sig);
#endif
}

#if defined(_WIN32)

BOOL WINAPI console_event(DWORD event)
{
    // The console runs this on a thread of its own, so it may do the work itself.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    interrupted(event == CTRL_C_EVENT ? SIGINT : SIGTERM);
    return TRUE;
}

#else

volatile std::sig_atomic_t wake_fd = -1;  // the pipe's writing end, for the handler

extern "C" void on_signal(int sig)
{
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(sig);
    if (wake_fd >= 0 && write(wake_fd, &byte, 1) < 0) {
        // Nothing a handler can do about it.
    }
    errno = saved;
}

// A bus error is the faulting thread's own and cannot be waited on: the
// files are removed here, by calls a handler may make. The list is read
// without the lock, which the faulting thread may hold; only the thread
// making, renaming or removing a temporary file changes it, and a bus error
// comes from a read of mapped text, which none of those does.
extern "C" void on_bus_error(int sig, siginfo_t *info, void *)
{
    interrupt_state &s = state();
    // Threads reading the same text fault together: one ends the run.
    if (s.bus_error.exchange(true))
        for (;;) pause();
    for (const std::string &path : s.temporaries) unlink(path.c_str());
    if (info && info->si_code == BUS_ADRERR && !s.cut_short.empty()) {
        if (write(STDERR_FILENO, s.cut_short.data(), s.cut_short.size()) < 0) {
            // Nothing a handler can do about it.
        }
        _exit(2);
    }
    signal(sig, SIG_DFL);
    raise(sig);  // returns once the handler does: the fault happens again, now ending the process
}

void watch(int read_fd)
{
    while (true) {
        unsigned char byte = 0;
        ssize_t n = read(read_fd, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        interrupted(byte);
    }
}

#endif

}  // namespace

void handle_interrupts()
{
    interrupt_state &s = state();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.installed) return;
        s.installed = true;
    }
    // An uncaught exception while writing removes the temporary files too.
    std::set_terminate([] {
        interrupt_state &st = state();
        if (st.lock.try_lock()) {
            remove_listed(st);
            st.lock.unlock();
        }
        std::abort();
    });
#if defined(_WIN32)
    SetConsoleCtrlHandler(console_event, TRUE);
#else
    int fds[2];
    if (pipe(fds) != 0) return;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    wake_fd = fds[1];
    std::thread(watch, fds[0]).detach();
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A closed pipe on stdout or an output FIFO ends hostsim too; its files go first.
    // A signal ignored when hostsim started (nohup, a background job) stays ignored.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
    struct sigaction bus {};
    bus.sa_sigaction = on_bus_error;
    sigemptyset(&bus.sa_mask);
    bus.sa_flags = SA_SIGINFO;
    sigaction(SIGBUS, &bus, nullptr);
#endif
}

void set_cut_short_message(const std::string &line)
{
    interrupt_state &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.cut_short = line.empty() ? line : line + "\n";
}

on_interrupt::on_interrupt(std::function<void()> action)
{
    interrupt_state &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    id_ = s.next_id++;
    s.actions.emplace_back(id_, std::move(action));
}

on_interrupt::~on_interrupt()
{
    interrupt_state &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.actions.erase(std::remove_if(s.actions.begin(), s.actions.end(),
                                   [this](const auto &entry) { return entry.first == id_; }),
                    s.actions.end());
    if (s.actions.empty()) s.actions_ran = false;
}

bool make_temporary_file(const std::string &folder, temporary_file *out, std::string *error)
{
    interrupt_state &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    std::string prefix = (folder.empty() ? std::string(".") : folder) + "/.hostsim.tmp";
#if defined(_WIN32)
    // Made and listed under one lock: an interrupt sees it listed as soon as it exists.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = prefix + std::to_string(_getpid()) + "-" + std::to_string(s.made++);
        int fd = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            s.temporaries.push_back(path);
            *out = {path, fd};
            return true;
        }
        if (errno != EEXIST) break;
    }
    *error = std::strerror(errno);
    return false;
#else
    std::string path = prefix + "XXXXXX";
    int fd = mkstemp(&path[0]);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    ++s.made;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    s.temporaries.push_back(path);
    *out = {path, fd};
    return true;
#endif
}

void remove_temporary_file(const std::string &path)
{
    interrupt_state &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    std::remove(path.c_str());
    s.temporaries.erase(std::remove(s.temporaries.begin(), s.temporaries.end(), path), s.temporaries.end());
}

bool rename_temporary_files(const std::vector<rename_step> &steps, std::size_t *done, std::string *error)
{
    interrupt_state &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    for (*done = 0; *done < steps.size(); ++*done) {
        const rename_step &step = steps[*done];
#if defined(_WIN32)
        bool ok = MoveFileExA(step.temporary.c_str(), step.target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        if (!ok) *error = step.target + ": cannot be written: error " + std::to_string(GetLastError());
#else
        bool ok = std::rename(step.temporary.c_str(), step.target.c_str()) == 0;
        if (!ok) *error = step.target + ": cannot be written: " + std::strerror(errno);
#endif
        if (!ok) return false;
        s.temporaries.erase(std::remove(s.temporaries.begin(), s.temporaries.end(), step.temporary),
                            s.temporaries.end());
    }
    return true;
}

}  // namespace hostsim
