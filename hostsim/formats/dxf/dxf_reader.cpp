// The reader's pairs: taken one by one, each value checked against its code's
// type, and every fault reported with the file and the line it stands on.
#include "formats/dxf/dxf_reader.h"

namespace hostsim::dxf {

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string shown(std::string_view value)
{
    std::string text;
    for (std::size_t i = 0; i < value.size() && i < 40; ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        text += c < 32 || c == 127 ? '?' : static_cast<char>(c);
    }
    return "'" + text + (value.size() > 40 ? "...'" : "'");
}

std::string a_or_an(const std::string &word)
{
    return (std::string("AEIOU").find(word.empty() ? 'X' : word[0]) != std::string::npos ? "an " : "a ") + word;
}

// The type a group code's value has: a real, a whole number, or text.
enum class value_type { real, integer, text };
drawing_reader::value_type drawing_reader::type_of(int code)
{
    auto in = [code](int low, int high) { return code >= low && code <= high; };
    if (in(10, 59) || in(110, 149) || in(210, 239) || in(460, 469) || in(1010, 1059)) return value_type::real;
    if (in(60, 99) || in(160, 179) || in(270, 299) || in(370, 389) || in(400, 409) || in(420, 429) ||
        in(440, 459) || in(1060, 1071))
        return value_type::integer;
    return value_type::text;
}

bool drawing_reader::fail_file(const std::string &what)
{
    *error_ = file_ + ": " + what;
    return false;
}
bool drawing_reader::fail_line(std::size_t line, const std::string &what)
{
    *error_ = file_ + ":" + std::to_string(line) + ": " + what;
    return false;
}
bool drawing_reader::not_a_number(const group &g)
{
    return fail_at(g, "group " + std::to_string(g.code) + " of " + a_or_an(type_) + ": " + shown(g.value) +
                          " is not a number");
}
// The value of `g` as a number: read once, when own_pairs checked it.
bool drawing_reader::real(const group &g, double *out)
{
    if (type_of(g.code) == value_type::real) {
        *out = g.real;
        return true;
    }
    return parse_real(g, out);
}
bool drawing_reader::integer(const group &g, long long *out)
{
    if (type_of(g.code) == value_type::integer) {
        *out = g.integer;
        return true;
    }
    return parse_integer(g, out);
}
bool drawing_reader::parse_real(const group &g, double *out) { return dxf::parse_real(g.value, out) || not_a_number(g); }
bool drawing_reader::parse_integer(const group &g, long long *out)
{
    if (dxf::parse_integer(g.value, out)) return true;
    return fail_at(g, "group " + std::to_string(g.code) + " of " + a_or_an(type_) + ": " + shown(g.value) +
                          " is not a whole number");
}

// The next pair into cur_; have_ false at the end of the text. False on a malformed pair.
bool drawing_reader::advance()
{
    std::string why;
    if (reader_.next(&cur_, &why)) {
        have_ = true;
        return true;
    }
    have_ = false;
    if (why.empty()) return true;
    *error_ = file_ + ":" + why;
    return false;
}

// Collects the pairs after the current "0 TYPE" pair up to the next code 0 into `pairs`.
bool drawing_reader::collect(std::vector<group> *pairs)
{
    pairs->clear();
    if (!advance()) return false;
    while (have_ && cur_.code != 0) {
        pairs->push_back(cur_);
        if (!advance()) return false;
    }
    return true;
}

bool drawing_reader::cut_off(const std::string &what, std::size_t line)
{
    return fail_line(line, what + " is cut off: the file ends before its end");
}

// The pairs of an entity that describe it, each value checked against its
// code's type: application groups ("102 {...}"), an embedded object and
// extended data are someone else's.
bool drawing_reader::own_pairs(const std::vector<group> &pairs, std::vector<group> *own)
{
    own->clear();
    bool in_application_group = false;
    for (const group &g : pairs) {
        if (g.code >= 1000 || g.code == 101) break;
        if (g.code == 102) {
            in_application_group = !in_application_group && trimmed(g.value).substr(0, 1) == "{";
            continue;
        }
        if (in_application_group) continue;
        own->push_back(g);
        value_type type = type_of(g.code);
        if (type == value_type::real && !parse_real(g, &own->back().real)) return false;
        if (type == value_type::integer && !parse_integer(g, &own->back().integer)) return false;
    }
    return true;
}

}  // namespace hostsim::dxf
