// output_files.h -- outputs written whole or not at all, and only where they were asked for.
#ifndef HOSTSIM_OUTPUT_FILES_H
#define HOSTSIM_OUTPUT_FILES_H

#include <functional>
#include <string>
#include <vector>

namespace hostsim {

// True when `a` and `b` name one file however they are spelt: through symbolic
// links, "./", "..", relative or absolute, whether or not the file exists yet.
bool same_path(const std::string &a, const std::string &b);

// True when `path` is written as a stream (a device, a FIFO, the standard
// output), where naming it twice harms nothing.
bool is_stream_output(const std::string &path);

// A set of outputs, written as the coreutils write theirs:
// - a regular file (new or existing) is written to a temporary file in its
//   folder and renamed over it only once every output has been written; an
//   existing file keeps its mode (and, for root, its owner);
// - a symbolic link is followed: its target is written, the link stays;
// - a device or a FIFO is written directly, in place: it cannot be replaced,
//   and replacing it with a regular file would break the system (/dev/null)
//   or the reader waiting on it;
// - a file the user may not write (no write permission, even for root) or a
//   folder is refused before any work is done.
// Temporary files exist only while the outputs are written and are removed
// on every way out, interrupts included (see interrupts.h).
class output_files {
public:
    output_files() = default;
    ~output_files();
    output_files(const output_files &) = delete;
    output_files &operator=(const output_files &) = delete;

    // Checks `path` now, so that an output that cannot be written is found
    // before any work is done. False with `error` set when it cannot.
    bool reserve(const std::string &path, std::string *error);

    // Receives the pieces of an output's content, in order.
    using piece_sink = std::function<void(const std::string &)>;

    // Writes `text` as the content of the reserved `path`.
    bool write(const std::string &path, const std::string &text, std::string *error);
    // Writes what `produce` hands its sink, piece by piece, as the content of `path`.
    bool write(const std::string &path, const std::function<void(const piece_sink &)> &produce,
               std::string *error);
    // Renames every temporary file over its output.
    bool commit(std::string *error);

private:
    struct pending {
        std::string path;       // as given
        std::string target;     // what is written: the path with its links followed
        bool in_place = false;  // a device or FIFO, written directly
        bool exists = false;    // a regular file is there, whose mode is kept
        unsigned mode = 0;      // its mode
        long long owner = -1, group = -1;
        std::string temporary;  // made by write(), renamed by commit()
    };
    std::vector<pending> pending_;
};

}  // namespace hostsim

#endif  // HOSTSIM_OUTPUT_FILES_H
