#include "formats/dxf/drawing_text.h"

#include "formats/json/json_input.h"

#if defined(__linux__)
#  include <fcntl.h>
#  include <sys/mman.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace hostsim {

#if defined(__linux__)

// The file held open and mapped, with what it was when mapped.
struct drawing_text::mapping {
    int fd = -1;
    void *data = MAP_FAILED;
    std::size_t size = 0;
    std::size_t page = 4096;
    struct stat read_as {};

    mapping() = default;
    mapping(const mapping &) = delete;
    mapping &operator=(const mapping &) = delete;
    ~mapping()
    {
        if (data != MAP_FAILED) munmap(data, size);
        if (fd >= 0) close(fd);
    }
};

namespace {

bool same_time(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

bool drawing_text::load(const std::string &file, std::size_t max_bytes, drawing_text *out, std::string *error)
{
    // Only a regular file with a size is mapped; anything else, and every
    // error, is read_text_file()'s, so its errors are told as ever. A FIFO is
    // not opened here: opening and closing it would end its writer's pipe.
    struct stat st {};
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<unsigned long long>(st.st_size) <= max_bytes) {
        auto held = std::make_shared<mapping>();
        held->fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (held->fd >= 0 && fstat(held->fd, &held->read_as) == 0 && S_ISREG(held->read_as.st_mode) &&
            held->read_as.st_size > 0 && static_cast<unsigned long long>(held->read_as.st_size) <= max_bytes) {
            held->size = static_cast<std::size_t>(held->read_as.st_size);
            held->data = mmap(nullptr, held->size, PROT_READ, MAP_PRIVATE, held->fd, 0);
            long page = sysconf(_SC_PAGESIZE);
            if (page > 0) held->page = static_cast<std::size_t>(page);
        }
        if (held->data != MAP_FAILED) {
            *out = drawing_text();
            out->map_data_ = static_cast<const char *>(held->data);
            out->map_size_ = held->size;
            out->map_ = std::move(held);
            return true;
        }
    }
    json_document doc;
    if (!read_text_file(file, max_bytes, &doc, error)) return false;
    *out = drawing_text(std::move(doc.text));
    return true;
}

void drawing_text::release(std::size_t begin, std::size_t end) const
{
    if (!map_) return;
    const std::size_t page = map_->page;
    // The mapping starts on a page; its last page, partly past the text, is
    // the text's to let go.
    const std::size_t first = (begin + page - 1) / page * page;
    const std::size_t last = end >= map_->size ? (map_->size + page - 1) / page * page : end / page * page;
    if (first >= last) return;
    // The pages of a private mapping never written are the file's pages in
    // the page cache: let go, they are read again from there when used.
    madvise(static_cast<char *>(map_->data) + first, last - first, MADV_DONTNEED);
}

bool drawing_text::unchanged() const
{
    if (!map_) return true;
    struct stat now {};
    const struct stat &then = map_->read_as;
    return fstat(map_->fd, &now) == 0 && now.st_dev == then.st_dev && now.st_ino == then.st_ino &&
           now.st_size == then.st_size && same_time(now.st_mtim, then.st_mtim);
}

#else

// Text is held in memory only, but the type is whole.
struct drawing_text::mapping {};

bool drawing_text::load(const std::string &file, std::size_t max_bytes, drawing_text *out, std::string *error)
{
    json_document doc;
    if (!read_text_file(file, max_bytes, &doc, error)) return false;
    *out = drawing_text(std::move(doc.text));
    return true;
}

void drawing_text::release(std::size_t, std::size_t) const {}

bool drawing_text::unchanged() const { return true; }

#endif

}  // namespace hostsim
