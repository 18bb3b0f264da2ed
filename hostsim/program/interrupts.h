// interrupts.h -- what hostsim does when the user interrupts it (Ctrl-C, SIGTERM, SIGHUP),
// or a file it maps is cut short under it (SIGBUS).
//
// The signal handler itself only wakes a watcher thread (a byte down a pipe); the
// watcher does the rest outside signal context:
//
//   signal --> handler --> pipe --> watcher thread
//                                     1. removes every temporary file still listed
//                                     2. Ctrl-C with actions registered: runs them, and
//                                        hostsim carries on (a second Ctrl-C ends it)
//                                     3. otherwise ends hostsim by the same signal
//
// Temporary files are made, renamed and removed here, under the same lock the
// watcher takes, so an interrupt never leaves one behind nor removes one that
// was just renamed into place; and a commit of several outputs is not cut short.
#ifndef HOSTSIM_INTERRUPTS_H
#define HOSTSIM_INTERRUPTS_H

#include <functional>
#include <string>
#include <vector>

namespace hostsim {

// Installs the handlers; call once, early in main. Later calls do nothing.
void handle_interrupts();

// While it lives, Ctrl-C runs `action` (on the watcher thread) instead of ending
// hostsim: for a user interface that can cancel its open dialog, say. The action
// must return promptly and may not register or drop other actions.
class on_interrupt {
public:
    explicit on_interrupt(std::function<void()> action);
    ~on_interrupt();
    on_interrupt(const on_interrupt &) = delete;
    on_interrupt &operator=(const on_interrupt &) = delete;

private:
    unsigned long id_;
};

// A file read through a mapping and cut short by another program meanwhile
// ends the reading thread with a bus error (SIGBUS). Set, this message is
// printed then, after every temporary file is removed, and hostsim ends with
// exit code 2, as for an input that cannot be read, not with a crash. Outputs
// are renamed into place only once everything is written, so nothing is
// written when it comes. Empty (as at first): the bus error ends hostsim as
// any other bus error, its temporary files removed all the same.
void set_cut_short_message(const std::string &line);

// A temporary file made in `folder` with a short name of its own (so that any
// valid output name still fits), open for writing; removed on an interrupt
// until it is renamed or removed here. False with `error` set (the reason) when
// it cannot be made.
struct temporary_file {
    std::string path;
    int fd = -1;  // open for writing
};
bool make_temporary_file(const std::string &folder, temporary_file *out, std::string *error);

// Removes a temporary file made above (closing is the caller's).
void remove_temporary_file(const std::string &path);

// Renames each temporary file over its target, in order, all under one lock so
// that an interrupt waits for the whole set. Stops at the first failure: sets
// `error` to the target and reason, and leaves the rest listed for removal.
struct rename_step {
    std::string temporary;
    std::string target;
};
bool rename_temporary_files(const std::vector<rename_step> &steps, std::size_t *done, std::string *error);

}  // namespace hostsim

#endif  // HOSTSIM_INTERRUPTS_H
