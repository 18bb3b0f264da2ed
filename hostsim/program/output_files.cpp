#include "program/output_files.h"

#include "program/interrupts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#if defined(__linux__)
#  include <condition_variable>
#  include <mutex>
#  include <system_error>
#  include <thread>
#endif

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#else
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace hostsim {

namespace fs = std::filesystem;

namespace {

// Follows `path` through its symbolic links to what is written. A link inside
// /proc (as /dev/stdout leads to) names an open file, not a place: `path`
// itself is then written in place, as it stands.
bool follow_links(const std::string &path, std::string *target, bool *in_place, std::string *error)
{
    fs::path p = path;
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code ec;
        if (fs::symlink_status(p, ec).type() != fs::file_type::symlink) {
            *target = p.string();
            return true;
        }
        if (p.string().rfind("/proc/", 0) == 0) {
            *target = path;
            *in_place = true;
            return true;
        }
        fs::path link = fs::read_symlink(p, ec);
        if (ec) {
            *error = path + ": cannot be written: " + ec.message();
            return false;
        }
        p = link.is_absolute() ? link : p.parent_path() / link;
    }
    *error = path + ": cannot be written: too many levels of symbolic links";
    return false;
}

std::string folder_of(const std::string &target)
{
    fs::path folder = fs::path(target).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

// The one spelling of a path, whether or not it exists yet.
std::string resolved_spelling(const std::string &path)
{
    std::string target;
    bool in_place = false;
    std::string ignored;
    if (!follow_links(path, &target, &in_place, &ignored)) target = path;
    std::error_code ec;
    fs::path absolute = fs::absolute(target, ec);
    fs::path spelt = fs::weakly_canonical(absolute, ec);
    return (ec ? absolute.lexically_normal() : spelt).string();
}

bool write_all(int fd, const std::string &piece)
{
    std::size_t done = 0;
    while (done < piece.size()) {
#if defined(_WIN32)
        int n = _write(fd, piece.data() + done, static_cast<unsigned>(piece.size() - done));
#else
        ssize_t n = ::write(fd, piece.data() + done, piece.size() - done);
        if (n < 0 && errno == EINTR) continue;
#endif
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int close_file(int fd)
{
#if defined(_WIN32)
    return _close(fd);
#else
    return ::close(fd);
#endif
}

#if !defined(_WIN32)
bool may_write(const std::string &path) { return access(path.c_str(), W_OK) == 0; }
#endif

#if defined(__linux__)
// The writeback of a large temporary file, started as it is written, on a
// thread of its own. Renamed over an existing file, a file whose blocks are
// not allocated yet has them allocated at the rename (ext4 does, so that a
// crash does not leave it empty), which for 100 MB takes about as long as
// writing it did: started early, that work is done beside the writing, not
// after it, and the pages reach the disk no later than they would.
class early_writeback {
public:
    explicit early_writeback(int fd) : fd_(fd) {}
    early_writeback(const early_writeback &) = delete;
    early_writeback &operator=(const early_writeback &) = delete;
    ~early_writeback() { finish(); }

    // The file is `bytes` long so far.
    void written(std::size_t bytes)
    {
        // Whole steps only: a page still being written is left to the end.
        const std::size_t ready = bytes < start_at ? 0 : bytes / step * step;
        if (ready <= asked_) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            asked_ = ready;
        }
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error &) {
                return;  // no thread to be had: the kernel writes the file back in its own time
            }
        }
        changed_.notify_one();
    }

    // What is not started yet is left to the kernel.
    void finish()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

private:
    static constexpr std::size_t start_at = std::size_t{16} << 20;
    static constexpr std::size_t step = std::size_t{8} << 20;

    void run()
    {
        std::size_t started = 0;
        while (true) {
            std::size_t to = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || asked_ > started; });
                if (stop_) return;
                to = asked_;
            }
            // Only a start: it returns once the pages are on their way. A
            // file system that has no use for it does nothing.
            sync_file_range(fd_, static_cast<off_t>(started), static_cast<off_t>(to - started), SYNC_FILE_RANGE_WRITE);
            started = to;
        }
    }

    int fd_;
    std::size_t asked_ = 0;  // read and written by the writing thread alone, changed under the lock
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};
#endif

}  // namespace

bool same_path(const std::string &a, const std::string &b)
{
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return resolved_spelling(a) == resolved_spelling(b);
}

bool is_stream_output(const std::string &path)
{
    std::string target;
    bool in_place = false;
    std::string ignored;
    if (!follow_links(path, &target, &in_place, &ignored)) return false;
    std::error_code ec;
    fs::file_type type = fs::status(target, ec).type();
    return in_place || type == fs::file_type::character || type == fs::file_type::fifo;
}

output_files::~output_files()
{
    for (const pending &p : pending_)
        if (!p.temporary.empty()) remove_temporary_file(p.temporary);
}

bool output_files::reserve(const std::string &path, std::string *error)
{
    pending p;
    p.path = path;
    if (!follow_links(path, &p.target, &p.in_place, error)) return false;
    auto refuse = [&](const std::string &why) {
        *error = path + ": cannot be written: " + why;
        return false;
    };
    std::error_code ec;
    fs::file_status status = p.in_place ? fs::file_status(fs::file_type::character) : fs::status(p.target, ec);
    const std::string folder = folder_of(p.target);
    switch (status.type()) {
    case fs::file_type::not_found:
        if (!fs::is_directory(folder, ec)) return refuse("the folder " + folder + " does not exist");
        break;
    case fs::file_type::directory:
        return refuse("it is a folder");
    case fs::file_type::regular: {
        p.exists = true;
#if defined(_WIN32)
        if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) return refuse("it is read-only");
#else
        struct stat st {};
        if (stat(p.target.c_str(), &st) != 0) return refuse(std::strerror(errno));
        // Root may write anything; a file nobody may write is still not replaced.
        if ((st.st_mode & 0222) == 0 || !may_write(p.target)) return refuse("it is read-only");
        p.mode = st.st_mode & 07777;
        p.owner = st.st_uid;
        p.group = st.st_gid;
#endif
        break;
    }
    case fs::file_type::character:
    case fs::file_type::block:
    case fs::file_type::fifo:
        p.in_place = true;
        break;
    case fs::file_type::none:  // it could not be looked at: a name too long, a folder not searchable...
        return refuse(ec ? ec.message() : std::string("it cannot be looked at"));
    default:
        return refuse("it is not a regular file, a device or a FIFO");
    }
#if !defined(_WIN32)
    if (p.in_place && !may_write(p.target)) return refuse(std::strerror(errno));
    // The new content is made beside the target and renamed over it.
    if (!p.in_place && !may_write(folder)) return refuse("the folder " + folder + " is not writable");
#endif
    pending_.push_back(p);
    return true;
}

bool output_files::write(const std::string &path, const std::string &text, std::string *error)
{
    return write(path, [&text](const piece_sink &sink) { sink(text); }, error);
}

bool output_files::write(const std::string &path, const std::function<void(const piece_sink &)> &produce,
                         std::string *error)
{
    for (pending &p : pending_) {
        if (p.path != path) continue;
        auto refuse = [&](const std::string &why) {
            *error = path + ": cannot be written: " + why;
            return false;
        };
        int fd = -1;
        if (p.in_place) {
            std::cout.flush();  // the standard output may be this very file
#if defined(_WIN32)
            fd = _open(p.target.c_str(), _O_WRONLY | _O_BINARY);
#else
            // Not truncated, not created: a device or FIFO is written as it is. A FIFO
            // with no reader is refused rather than waited on for ever.
            int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
            struct stat st {};
            bool known = stat(p.target.c_str(), &st) == 0;
            bool fifo = known && S_ISFIFO(st.st_mode);
            // A regular file reached as /dev/stdout is the shell's redirection: added to.
            if (known && S_ISREG(st.st_mode)) flags |= O_APPEND;
            fd = ::open(p.target.c_str(), flags | (fifo ? O_NONBLOCK : 0));
            if (fd < 0 && fifo && errno == ENXIO) return refuse("a FIFO with no reader");
            if (fd >= 0 && fifo) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#endif
            if (fd < 0) return refuse(std::strerror(errno));
        } else {
            temporary_file temporary;
            std::string reason;
            if (!make_temporary_file(folder_of(p.target), &temporary, &reason)) return refuse(reason);
            p.temporary = temporary.path;
            fd = temporary.fd;
#if !defined(_WIN32)
            mode_t mask = umask(0);
            umask(mask);
            mode_t mode = p.exists ? static_cast<mode_t>(p.mode) : (0666 & ~mask);
            // Root keeps a file's owner too; for anyone else the file is theirs already.
            if (p.exists && geteuid() == 0 && fchown(fd, static_cast<uid_t>(p.owner), static_cast<gid_t>(p.group)) != 0) {
                // Kept as it can be: the mode still is.
            }
            fchmod(fd, mode);
#endif
        }
        bool ok = true;
        int failure = 0;
#if defined(__linux__)
        std::size_t length = 0;
        std::optional<early_writeback> writeback;
        if (!p.in_place) writeback.emplace(fd);
#endif
        produce([&](const std::string &piece) {
            if (ok && !write_all(fd, piece)) {
                ok = false;
                failure = errno;
            }
#if defined(__linux__)
            length += piece.size();
            if (ok && writeback) writeback->written(length);
#endif
        });
#if defined(__linux__)
        writeback.reset();
#endif
        if (close_file(fd) != 0 && ok) {
            ok = false;
            failure = errno;
        }
        if (!ok) {
            if (!p.temporary.empty()) remove_temporary_file(p.temporary);
            p.temporary.clear();
            return refuse(std::strerror(failure));
        }
        return true;
    }
    *error = path + ": not reserved";
    return false;
}

bool output_files::commit(std::string *error)
{
    std::vector<rename_step> steps;
    for (const pending &p : pending_)
        if (!p.temporary.empty()) steps.push_back({p.temporary, p.target});
    std::size_t done = 0;
    bool ok = rename_temporary_files(steps, &done, error);
    for (pending &p : pending_) {
        for (std::size_t i = 0; i < done; ++i)
            if (p.temporary == steps[i].temporary) p.temporary.clear();
    }
    if (ok) pending_.clear();
    return ok;
}

}  // namespace hostsim
