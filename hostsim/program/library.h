// library.h -- loading the command library by its path, as the host does.
#ifndef HOSTSIM_LIBRARY_H
#define HOSTSIM_LIBRARY_H

#include "uf_host.h"

#include <string>

namespace hostsim {

// A loaded user-function library and its two entry points, found by name.
class user_library {
public:
    user_library() = default;
    ~user_library();
    user_library(const user_library &) = delete;
    user_library &operator=(const user_library &) = delete;

    // Loads `path`; false with `error` set when it cannot be loaded or lacks an entry point.
    bool load(const std::string &path, std::string *error);

    // The version the loaded library carries in its file, read without calling
    // it: its version resource on Windows, its package metadata note on Linux;
    // empty when it carries none.
    std::string version() const;

    ufusr_fn_t ufusr = nullptr;
    ufusr_ask_unload_fn_t ufusr_ask_unload = nullptr;

private:
    void *handle_ = nullptr;
};

// The command library built beside the running program.
std::string default_library_path();

// The folder of the running program.
std::string program_folder();

}  // namespace hostsim

#endif  // HOSTSIM_LIBRARY_H
