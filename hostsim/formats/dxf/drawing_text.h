// drawing_text.h -- the text of a drawing, held in memory or mapped from its file.
//
// A drawing is written back from its own text, pair for pair, so its text is
// kept from the read to the write. Read from a regular file on Linux, it is
// the file mapped read-only, not a copy: what the reader has done with and
// what the writer has copied out is let go as they go (release()), so the
// text does not stay in the process's memory. The kernel keeps the file in
// its page cache, and a part let go that is used again is read back from
// there, the same text. A mapped file can be changed by another program
// while it is held: unchanged() tells whether it is still the file that was
// read, which the run checks before it writes anything from it.
//
// Text given as a string, a file that is not regular (a FIFO, a device), and
// the Windows build hold the text in memory: release() then keeps it all, and
// unchanged() is always true.
#ifndef HOSTSIM_DRAWING_TEXT_H
#define HOSTSIM_DRAWING_TEXT_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace hostsim {

class drawing_text {
public:
    drawing_text() = default;
    explicit drawing_text(std::string text) : held_(std::move(text)) {}

    // The text of `file`, mapped where it can be, else read in as
    // read_text_file() reads it, with its errors; false with `error` set
    // ("FILE: cannot be read: why", "FILE: too large ...") when it cannot be read.
    static bool load(const std::string &file, std::size_t max_bytes, drawing_text *out, std::string *error);

    std::string_view view() const { return map_ ? std::string_view(map_data_, map_size_) : std::string_view(held_); }
    std::size_t size() const { return view().size(); }
    bool mapped() const { return map_ != nullptr; }

    // Lets the memory of the pages wholly inside [begin, end) go, the page
    // with the text's end included when `end` is at or past it; the text stays
    // what it is. Safe beside readers of any part of it, on any thread.
    void release(std::size_t begin, std::size_t end) const;

    // Whether the file mapped is still as it was read: the same file, size and
    // time of its last change. Always true for text held in memory.
    bool unchanged() const;

private:
    struct mapping;

    std::string held_;
    std::shared_ptr<const mapping> map_;  // shared by copies; unmapped with the last
    const char *map_data_ = nullptr;
    std::size_t map_size_ = 0;
};

}  // namespace hostsim

#endif  // HOSTSIM_DRAWING_TEXT_H
