#include "program/output_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#if defined(_WIN32)
#  include <process.h>
#  define current_process_id _getpid
#else
#  include <unistd.h>
#  define current_process_id getpid
#endif

namespace hostsim {

output_files::~output_files()
{
    for (const pending &p : pending_) std::remove(p.temporary.c_str());
}

bool output_files::reserve(const std::string &path, std::string *error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(path);
    fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    if (!fs::is_directory(folder, ec)) {
        *error = path + ": cannot be written: the folder " + folder.string() + " does not exist";
        return false;
    }
    if (fs::is_directory(target, ec)) {
        *error = path + ": cannot be written: it is a folder";
        return false;
    }
    std::string temporary = path + ".tmp" + std::to_string(current_process_id());
    std::FILE *file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        *error = path + ": cannot be written: " + std::strerror(errno);
        return false;
    }
    std::fclose(file);
    pending_.push_back({path, temporary});
    return true;
}

bool output_files::write(const std::string &path, const std::string &text, std::string *error)
{
    return write(path, [&text](const piece_sink &sink) { sink(text); }, error);
}

bool output_files::write(const std::string &path, const std::function<void(const piece_sink &)> &produce,
                         std::string *error)
{
    for (const pending &p : pending_) {
        if (p.path != path) continue;
        std::FILE *file = std::fopen(p.temporary.c_str(), "wb");
        bool ok = file != nullptr;
        if (ok) {
            produce([&](const std::string &piece) {
                if (ok && std::fwrite(piece.data(), 1, piece.size(), file) != piece.size()) ok = false;
            });
        }
        if (file && std::fclose(file) != 0) ok = false;
        if (!ok) *error = path + ": cannot be written: " + std::strerror(errno);
        return ok;
    }
    *error = path + ": not reserved";
    return false;
}

bool output_files::commit(std::string *error)
{
    while (!pending_.empty()) {
        const pending &p = pending_.front();
        std::error_code ec;
        std::filesystem::rename(p.temporary, p.path, ec);
        if (ec) {
            *error = p.path + ": cannot be written: " + ec.message();
            return false;
        }
        pending_.erase(pending_.begin());
    }
    return true;
}

}  // namespace hostsim
