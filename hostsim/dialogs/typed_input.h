// typed_input.h -- the lines the user types at the terminal dialogs, and Ctrl-C while they wait.
//
// A line read waits for the user; Ctrl-C (interrupt(), from the interrupt
// watcher's thread) ends that wait at once, so that the dialog is cancelled
// as the page's Cancel would cancel it, rather than hostsim ended with the
// joins made so far lost.
#ifndef HOSTSIM_TYPED_INPUT_H
#define HOSTSIM_TYPED_INPUT_H

#include <atomic>
#include <iosfwd>
#include <string>

namespace hostsim {

class typed_input {
public:
    // Lines from `in`; interrupt() is seen once the line being read is in.
    explicit typed_input(std::istream &in);
    // Lines from the standard input, a wait for one ended by interrupt() (on
    // Windows, where the console ends a read on Ctrl-C itself, as above).
    typed_input();
    ~typed_input();
    typed_input(const typed_input &) = delete;
    typed_input &operator=(const typed_input &) = delete;

    enum class got { line, end, interrupted };
    // The next line, without its line end (LF, or CR LF).
    got read_line(std::string *line);
    // From any thread: the wait for a line ends, and every later read, as interrupted.
    void interrupt();
    bool interrupted() const { return interrupted_; }

private:
    std::istream *in_ = nullptr;
    int fd_ = -1;              // the standard input, read directly
    int wake_[2] = {-1, -1};   // a pipe that interrupt() writes to
    std::string buffer_;       // read and not yet handed out
    bool at_end_ = false;
    std::atomic<bool> interrupted_{false};
};

}  // namespace hostsim

#endif  // HOSTSIM_TYPED_INPUT_H
