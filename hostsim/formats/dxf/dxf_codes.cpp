#include "formats/dxf/dxf_codes.h"

#include <charconv>
#include <cmath>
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

std::string real_text(double value)
{
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // "1e+20" reads back everywhere; a bare integer reads as a real too, but
    // some readers want a point in a real: give one.
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
}

std::string handle_text(std::uint64_t handle)
{
    char buffer[17];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, handle, 16);
    std::string text(buffer, result.ptr);
    for (char &c : text)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

void group_writer::code(int code)
{
    // Right-aligned in three columns, as DXF writers have always done.
    if (code >= 0 && code < 10) out_ += "  ";
    else if (code >= 10 && code < 100) out_ += " ";
    out_ += std::to_string(code);
    out_ += eol_;
}

void group_writer::text(int code, std::string_view value)
{
    this->code(code);
    out_ += value;
    out_ += eol_;
}

void group_writer::real(int code, double value) { text(code, real_text(value)); }

void group_writer::integer(int code, long long value) { text(code, std::to_string(value)); }

}  // namespace hostsim::dxf
