// output_files.h -- outputs written whole or not at all.
#ifndef HOSTSIM_OUTPUT_FILES_H
#define HOSTSIM_OUTPUT_FILES_H

#include <functional>
#include <string>
#include <vector>

namespace hostsim {

// A set of output files, each first written to a temporary file beside it and
// renamed over it only once every one of them has been written. Whatever is not
// committed is removed again, so an error leaves every output as it was.
class output_files {
public:
    output_files() = default;
    ~output_files();
    output_files(const output_files &) = delete;
    output_files &operator=(const output_files &) = delete;

    // Reserves `path`: makes its temporary file now, so that an unwritable folder
    // is found before any work is done. False with `error` set when it cannot.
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
        std::string path;
        std::string temporary;
    };
    std::vector<pending> pending_;
};

}  // namespace hostsim

#endif  // HOSTSIM_OUTPUT_FILES_H
