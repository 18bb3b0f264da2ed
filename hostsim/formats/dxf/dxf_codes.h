// dxf_codes.h -- the group-code layer of ASCII DXF: code/value pairs read and written.
//
// An ASCII DXF file is a sequence of pairs of lines: a group code (an integer,
// which says what the value means and which type it has) and its value:
//
//       0          <- code 0: an entity, section or table starts
//     LINE
//      10          <- code 10: x of the first point, a real
//     232.6837915588633
//
// Reals are read and written in full double precision: a value read and
// written again is the same text's value, bit for bit (shortest form).
// Line ends may be LF or CR LF; a code line may carry spaces around its number.
#ifndef HOSTSIM_DXF_CODES_H
#define HOSTSIM_DXF_CODES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hostsim::dxf {

// One code/value pair, with where it stands in the text.
struct group {
    int code = 0;
    std::string_view value;   // the value line, without its line end
    std::size_t line = 0;     // line number (from 1) of the code line
    std::size_t begin = 0;    // offset of the code line in the text
    std::size_t value_begin = 0;  // offset of the value line
    std::size_t end = 0;      // offset just past the value line's end
    // The value as a number, once a reader has checked it against its code's type.
    double real = 0;
    long long integer = 0;
};

// Whether `text` starts as a binary DXF file does.
bool is_binary_dxf(std::string_view text);

// Reads the pairs of `text` in order. `text` must outlive the reader and its groups.
class group_reader {
public:
    // A UTF-8 byte-order mark before the first pair, which some writers put, is passed over.
    explicit group_reader(std::string_view text)
        : text_(text), pos_(text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0) {}
    // Reads from offset `pos`, the start of line `line` (from 1), to the end of `text`.
    group_reader(std::string_view text, std::size_t pos, std::size_t line) : text_(text), pos_(pos), line_(line) {}

    // The next pair into `g`. False at the end of the text (`error` left empty)
    // or at a malformed pair (`error` set to "LINE: what").
    bool next(group *g, std::string *error);
    // The line the next pair starts on, and its offset.
    std::size_t line() const { return line_; }
    std::size_t position() const { return pos_; }
    bool at_end() const { return pos_ >= text_.size(); }

private:
    // The next line, without its end; false at the end of the text.
    bool take_line(std::string_view *line);

    std::string_view text_;
    std::size_t pos_;
    std::size_t line_ = 1;
};

// `text` without its surrounding spaces and tabs.
std::string_view trimmed(std::string_view text);

// Values, strictly: surrounding spaces are allowed, nothing else is.
bool parse_real(std::string_view value, double *out);  // finite reals only
bool parse_integer(std::string_view value, long long *out);
bool parse_handle(std::string_view value, std::uint64_t *out);  // 1 to 16 hexadecimal digits

// The shortest text that reads back as `value`.
std::string real_text(double value);
std::string handle_text(std::uint64_t handle);  // upper-case hexadecimal

// Writes pairs, with the line end of the drawing they go into.
class group_writer {
public:
    // `eol`: "\n" or "\r\n".
    explicit group_writer(std::string eol = "\n") : eol_(eol.substr(0, 2)) {}
    void text(int code, std::string_view value);
    void real(int code, double value);
    void integer(int code, long long value);
    void handle(int code, std::uint64_t value);
    const std::string &out() const { return out_; }
    std::string &out() { return out_; }
    // While on, pairs are taken and dropped, nothing formatted: a dry run
    // that counts what writing would take (its handles) at the cost of the
    // geometry alone.
    void drop_pairs(bool on) { dropping_ = on; }

private:
    // A pair is made in a buffer of this size: its code, a value of up to 32
    // characters and two line ends of up to 2 (other values are appended).
    static constexpr std::size_t pair_bytes = 64;
    char *code(int code, char *out) const;  // the code line, with its end
    char *eol(char *out) const;
    void pair(char *buffer, char *end);     // the pair in [buffer, end), its value's line end added

    std::string eol_;
    std::string out_;
    bool dropping_ = false;
};

}  // namespace hostsim::dxf

#endif  // HOSTSIM_DXF_CODES_H
