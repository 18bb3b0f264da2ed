#include "dialogs/typed_input.h"

#include <cerrno>
#include <istream>
#include <iostream>

#if !defined(_WIN32)
#  include <fcntl.h>
#  include <poll.h>
#  include <unistd.h>
#endif

namespace hostsim {

typed_input::typed_input(std::istream &in) : in_(&in) {}

typed_input::typed_input()
{
#if defined(_WIN32)
    in_ = &std::cin;
#else
    if (pipe(wake_) != 0) {
        in_ = &std::cin;  // no way to wake a read: Ctrl-C is seen after the line
        return;
    }
    fcntl(wake_[0], F_SETFD, FD_CLOEXEC);
    fcntl(wake_[1], F_SETFD, FD_CLOEXEC);
    fd_ = 0;
#endif
}

typed_input::~typed_input()
{
#if !defined(_WIN32)
    for (int fd : wake_)
        if (fd >= 0) close(fd);
#endif
}

void typed_input::interrupt()
{
    interrupted_ = true;
#if !defined(_WIN32)
    if (wake_[1] >= 0 && write(wake_[1], "i", 1) < 0) {
        // The flag is set: the next read sees it.
    }
#endif
}

typed_input::got typed_input::read_line(std::string *line)
{
    auto without_cr = [line] {
        // Answers written on Windows end their lines with CR LF: the CR is not part of the answer.
        if (!line->empty() && line->back() == '\r') line->pop_back();
    };
    if (interrupted_) return got::interrupted;
    if (in_) {
        bool read = static_cast<bool>(std::getline(*in_, *line));
        if (interrupted_) return got::interrupted;
        if (!read) return got::end;
        without_cr();
        return got::line;
    }
#if !defined(_WIN32)
    while (true) {
        std::size_t newline = buffer_.find('\n');
        if (newline != std::string::npos) {
            line->assign(buffer_, 0, newline);
            buffer_.erase(0, newline + 1);
            without_cr();
            return got::line;
        }
        if (at_end_) {
            if (buffer_.empty()) return got::end;
            line->swap(buffer_);  // a last line without its line end
            buffer_.clear();
            without_cr();
            return got::line;
        }
        pollfd ready[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(ready, 2, -1) < 0) {
            if (errno == EINTR) continue;
            at_end_ = true;
            continue;
        }
        if (interrupted_ || (ready[1].revents & POLLIN)) return got::interrupted;
        char chunk[4096];
        ssize_t n = read(fd_, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) at_end_ = true;
        else buffer_.append(chunk, static_cast<std::size_t>(n));
    }
#else
    return got::end;
#endif
}

}  // namespace hostsim
