#include "formats/dxf/dxf_codes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace hostsim::dxf {

std::string_view trimmed(std::string_view text)
{
    // By hand: two reads of every pair's lines, where find_first_not_of's
    // general search cost more than the rest of the pair.
    std::size_t start = 0, end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(start, end - start);
}

namespace {

// A shown value: short, and with control characters made visible.
std::string quoted(std::string_view value)
{
    std::string text = "'";
    for (std::size_t i = 0; i < value.size() && i < 40; ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        text += c < 32 || c == 127 ? '?' : static_cast<char>(c);
    }
    return text + (value.size() > 40 ? "...'" : "'");
}

}  // namespace

bool is_binary_dxf(std::string_view text)
{
    constexpr std::string_view sentinel = "AutoCAD Binary DXF";
    return text.substr(0, sentinel.size()) == sentinel;
}

bool group_reader::take_line(std::string_view *line)
{
    if (pos_ >= text_.size()) return false;
    // A DXF line is a few characters: a plain loop finds its end sooner than memchr's set-up.
    const char *data = text_.data();
    std::size_t end = pos_;
    const std::size_t size = text_.size();
    while (end < size && data[end] != '\n') ++end;
    std::size_t next = end == size ? size : end + 1;
    std::size_t stop = end > pos_ && data[end - 1] == '\r' ? end - 1 : end;
    *line = text_.substr(pos_, stop - pos_);
    pos_ = next;
    ++line_;
    return true;
}

bool group_reader::next(group *g, std::string *error)
{
    error->clear();
    g->begin = pos_;
    g->line = line_;
    std::string_view code_line;
    if (!take_line(&code_line)) return false;
    std::string_view code = trimmed(code_line);
    long long value = 0;
    if (!parse_integer(code, &value) || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max()) {
        *error = std::to_string(g->line) + ": group code " + quoted(code_line) + " is not an integer";
        return false;
    }
    g->code = static_cast<int>(value);
    g->value_begin = pos_;
    if (!take_line(&g->value)) {
        *error = std::to_string(g->line) + ": group code " + std::to_string(g->code) +
                 " has no value: the file is cut off";
        return false;
    }
    g->end = pos_;
    return true;
}

bool parse_real(std::string_view value, double *out)
{
    value = trimmed(value);
    if (!value.empty() && value[0] == '+') value.remove_prefix(1);
    if (value.empty() || value[0] == '+') return false;
    // from_chars also reads "inf" and "nan", which no DXF writer means. By
    // hand: find_first_not_of searches its set once a character, most of a
    // drawing's reading.
    for (char c : value)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return false;
    double result = 0;
    auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), result);
    if (ec != std::errc() || ptr != value.data() + value.size() || !std::isfinite(result)) return false;
    *out = result;
    return true;
}

bool parse_integer(std::string_view value, long long *out)
{
    // The common case, a few plain digits, without from_chars.
    if (!value.empty() && value.size() <= 18) {
        std::size_t i = 0;
        while (i < value.size() && value[i] == ' ') ++i;
        long long result = 0;
        std::size_t digits = 0;
        for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i, ++digits) result = result * 10 + (value[i] - '0');
        if (digits > 0 && i == value.size()) {
            *out = result;
            return true;
        }
    }
    value = trimmed(value);
    if (!value.empty() && value[0] == '+') value.remove_prefix(1);
    if (value.empty() || value[0] == '+') return false;
    long long result = 0;
    auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), result);
    if (ec != std::errc() || ptr != value.data() + value.size()) return false;
    *out = result;
    return true;
}

bool parse_handle(std::string_view value, std::uint64_t *out)
{
    value = trimmed(value);
    if (value.empty() || value.size() > 16 || value.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        return false;
    std::uint64_t result = 0;
    auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), result, 16);
    if (ec != std::errc() || ptr != value.data() + value.size()) return false;
    *out = result;
    return true;
}

namespace {

// A value whose exact decimal expansion is short, as to_chars writes it, or
// null. Such a value is a multiple of 2^-k, its digits those of N / 10^k
// with N = m * 5^k; with at most 15 significant digits no shorter text
// reads back as it (it would be at least 10^-k away, more than half a unit
// in its last place), so those digits are the shortest, and to_chars writes
// them in fixed notation where that is no longer than in scientific (else
// it is left to to_chars). Drawings are full of such numbers (whole
// millimetres, halves and quarters), which to_chars's search for the
// shortest digits takes several times as long to write.
char *short_real_chars(double value, char *buffer)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased == 0 || biased == 0x7ff) return nullptr;  // zero, subnormal, infinite, not a number
    std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    int e = biased - 1075;  // |value| = m * 2^e
    while ((m & 1) == 0) {
        m >>= 1;
        ++e;
    }
    constexpr std::uint64_t limit = 1000000000000000;  // 10^15
    std::uint64_t n = m;
    int k = 0;  // |value| = n / 10^k
    if (e >= 0) {
        if (e > 50 || m >= (limit >> e)) return nullptr;
        n = m << e;
    } else {
        k = -e;
        if (k > 21) return nullptr;  // 5^22 > 10^15
        std::uint64_t five = 1;
        for (int i = 0; i < k; ++i) five *= 5;
        if (m >= limit / five) return nullptr;
        n = m * five;
    }
    char digits[20];
    const int count = static_cast<int>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
    int significant = count;
    while (significant > 1 && digits[significant - 1] == '0') --significant;
    const int fixed = k == 0 ? count : count > k ? count + 1 : k + 2;
    const int scientific = significant + (significant > 1 ? 1 : 0) + 4;  // "d.ddde+XX": |exponent| < 100 here
    if (fixed > scientific) return nullptr;
    char *out = buffer;
    if (bits >> 63) *out++ = '-';
    if (k == 0) return std::copy(digits, digits + count, out);
    if (count > k) {
        out = std::copy(digits, digits + count - k, out);
        *out++ = '.';
        return std::copy(digits + count - k, digits + count, out);
    }
    *out++ = '0';
    *out++ = '.';
    for (int i = count; i < k; ++i) *out++ = '0';
    return std::copy(digits, digits + count, out);
}

// The shortest text that reads back as `value`, into `buffer` (32 bytes); its end.
char *real_chars(double value, char *buffer)
{
    char *end = short_real_chars(value, buffer);
    if (!end) end = std::to_chars(buffer, buffer + 29, value).ptr;
    // "1e+20" reads back everywhere; a bare integer reads as a real too, but
    // some readers want a point in a real: give one.
    for (const char *c = buffer; c != end; ++c)
        if (*c == '.' || *c == 'e' || *c == 'n') return end;
    *end++ = '.';
    *end++ = '0';
    return end;
}

// Upper-case hexadecimal, into `buffer` (16 bytes); its end.
char *handle_chars(std::uint64_t handle, char *buffer)
{
    char *end = std::to_chars(buffer, buffer + 16, handle, 16).ptr;
    for (char *c = buffer; c != end; ++c)
        if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
    return end;
}

}  // namespace

std::string real_text(double value)
{
    char buffer[32];
    return std::string(buffer, real_chars(value, buffer));
}

std::string handle_text(std::uint64_t handle)
{
    char buffer[16];
    return std::string(buffer, handle_chars(handle, buffer));
}

// Pairs are formatted straight into the text, a pair a step and no string
// made for a value: a drawing of a million new vertices writes some four
// million of them.
char *group_writer::code(int code, char *out) const
{
    // Right-aligned in three columns, as DXF writers have always done.
    if (code >= 0 && code < 10) *out++ = ' ';
    if (code >= 0 && code < 100) *out++ = ' ';
    out = std::to_chars(out, out + 12, code).ptr;
    return eol(out);
}

char *group_writer::eol(char *out) const
{
    for (char c : eol_) *out++ = c;
    return out;
}

void group_writer::pair(char *buffer, char *end)
{
    out_.append(buffer, static_cast<std::size_t>(eol(end) - buffer));
}

void group_writer::text(int code, std::string_view value)
{
    if (dropping_) return;
    char buffer[pair_bytes];
    if (value.size() <= 32) {
        char *at = this->code(code, buffer);
        for (char c : value) *at++ = c;
        pair(buffer, at);
        return;
    }
    out_.append(buffer, static_cast<std::size_t>(this->code(code, buffer) - buffer));
    out_.append(value);
    out_.append(eol_);
}

void group_writer::real(int code, double value)
{
    if (dropping_) return;
    char buffer[pair_bytes];
    char *at = this->code(code, buffer);
    pair(buffer, real_chars(value, at));
}

void group_writer::integer(int code, long long value)
{
    if (dropping_) return;
    char buffer[pair_bytes];
    char *at = this->code(code, buffer);
    pair(buffer, std::to_chars(at, at + 24, value).ptr);
}

void group_writer::handle(int code, std::uint64_t value)
{
    if (dropping_) return;
    char buffer[pair_bytes];
    char *at = this->code(code, buffer);
    pair(buffer, handle_chars(value, at));
}

}  // namespace hostsim::dxf
