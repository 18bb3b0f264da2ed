/*
 * Loads JSON input and words each failure so that it names a place in the text. read_text_file, in
 * one of two versions by platform, brings the whole file into a json_document, and parse_document
 * builds the tree from that text. Positions are not taken from the tree: error_at walks the kept
 * text again with the locator to find where an element starts. A failure to read or parse comes
 * back as false or nullopt, with the message in the caller's string.
 */
#include "formats/json/json_input.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#if !defined(_WIN32)
#  include <fcntl.h>
#  include <poll.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace hostsim {

// The dot goes in front of a key unless the key comes first, so "objects", 2, "points" gives
// objects[2].points. An empty path, meaning the root, gets words of its own.
std::string path_text(const json_path &path)
{
    std::string text;
    for (const auto &step : path) {
        if (const std::string *key = std::get_if<std::string>(&step)) {
            if (!text.empty()) text += '.';
            text += *key;
        } else {
            text += '[' + std::to_string(std::get<std::size_t>(step)) + ']';
        }
    }
    return text.empty() ? "(top level)" : text;
}

namespace {

// Counts bytes from the start, with line and column both from 1: in "a\nbc" offset 3 gives 2:2. A
// UTF-8 letter of two bytes takes two columns, and an offset past the end gives the place just
// after the last byte.
std::string line_and_column(const std::string &text, std::size_t offset)
{
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

// Finds where the element at a path starts, walking the text of a document
// that has already parsed. Only the path's own containers are entered; the
// rest is skipped value by value.
class locator {
public:
    explicit locator(const std::string &text) : text_(text) {}

    // Each step starts where the last one left pos_, at the first byte of a value. For {"a": [1,
    // 22]} and the path a, 1 the walk stops at 6 for the array and then at 10 for the 22.
    std::size_t find(const json_path &path)
    {
        pos_ = 0;
        skip_space();
        for (const auto &step : path) {
            // Saved first because both enter functions move pos_ even when they find nothing.
            std::size_t here = pos_;
            bool found = std::holds_alternative<std::string>(step)
                             ? enter_member(std::get<std::string>(step))
                             : enter_element(std::get<std::size_t>(step));
            if (!found) return here;  // a missing member is reported at its container
        }
        return pos_;
    }

private:
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    void skip_space()
    {
        while (pos_ < text_.size() && std::strchr(" \t\r\n", text_[pos_])) ++pos_;
    }
    std::string read_string()  // at the opening quote; the key's text without unescaping
    {
        // Returns with pos_ past the closing quote. A backslash takes the next byte with it, so an
        // escaped quote does not end the string.
        std::size_t start = ++pos_;
        while (pos_ < text_.size() && text_[pos_] != '"') pos_ += text_[pos_] == '\\' ? 2 : 1;
        std::string raw = text_.substr(start, pos_ - start);
        ++pos_;
        return raw;
    }
    // Leaves pos_ on the comma or closing bracket after the value, with the space between skipped;
    // both enter functions test for those signs next.
    void skip_value()
    {
        char c = peek();
        if (c == '"') {
            read_string();
        } else if (c == '{' || c == '[') {
            // One counter serves both kinds of bracket, since parsed text has them properly
            // nested. For [[1], 2] it goes 1, 2, 1, 0.
            int depth = 0;
            do {
                c = peek();
                if (c == '"') {
                    read_string();
                    continue;
                }
                if (c == '{' || c == '[') ++depth;
                if (c == '}' || c == ']') --depth;
                ++pos_;
            } while (depth > 0 && pos_ < text_.size());
        } else {
            while (pos_ < text_.size() && !std::strchr(",]} \t\r\n", text_[pos_])) ++pos_;
        }
        skip_space();
    }
    bool enter_member(const std::string &key)
    {
        if (peek() != '{') return false;
        ++pos_;
        skip_space();
        while (peek() == '"') {
            std::string name = read_string();
            skip_space();
            ++pos_;  // ':'
            skip_space();
            if (name == key) return true;
            skip_value();
            if (peek() == ',') ++pos_;
            skip_space();
        }
        return false;
    }
    // Passes index values, then checks that one more is there: in [5, 6] index 2 skips both, meets
    // the closing bracket and fails.
    bool enter_element(std::size_t index)
    {
        if (peek() != '[') return false;
        ++pos_;
        skip_space();
        for (std::size_t i = 0; i < index; ++i) {
            if (peek() == ']') return false;
            skip_value();
            if (peek() == ',') ++pos_;
            skip_space();
        }
        return peek() != ']';
    }

    const std::string &text_;
    std::size_t pos_ = 0;
};

}  // namespace

namespace {

bool too_large(const std::string &file, unsigned long long size, std::size_t max_bytes, std::string *error)
{
    if (size <= max_bytes) return false;
    *error = file + ": too large (" + std::to_string(size) + " bytes; at most " + std::to_string(max_bytes) + ")";
    return true;
}

}  // namespace

#if defined(_WIN32)

bool read_text_file(const std::string &file, std::size_t max_bytes, json_document *doc,
                    std::string *error)
{
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        *error = file + ": cannot be read: it is a folder";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        *error = file + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    // The end position serves as the size; a negative one means that the file cannot be sought in,
    // and it is refused.
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0) {
        *error = file + ": cannot be read: not a regular file";
        return false;
    }
    if (too_large(file, static_cast<unsigned long long>(size), max_bytes, error)) return false;
    doc->file = file;
    doc->text.assign(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    if (size > 0 && !in.read(&doc->text[0], size)) {
        *error = file + ": cannot be read";
        return false;
    }
    return true;
}

#else

bool read_text_file(const std::string &file, std::size_t max_bytes, json_document *doc,
                    std::string *error)
{
    auto refuse = [&](const std::string &why) {
        *error = file + ": cannot be read: " + why;
        return false;
    };
    // Not blocking: a FIFO with no writer would otherwise hold the open for ever.
    int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse(std::strerror(errno));
    struct closer {
        int fd;
        ~closer() { close(fd); }
    } closing{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0) return refuse(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return refuse("it is a folder");
    doc->file = file;
    doc->text.clear();
    if (S_ISREG(st.st_mode)) {
        // Refuses by the stated size up front; the loop below counts again, because a file can
        // grow while it is read.
        if (too_large(file, static_cast<unsigned long long>(st.st_size), max_bytes, error)) return false;
        doc->text.reserve(static_cast<std::size_t>(st.st_size));
    } else if (S_ISFIFO(st.st_mode)) {
        // A writer that is about to open gets a moment; none at all is an error, not a hang.
        pollfd ready{fd, POLLIN, 0};
        int waited = poll(&ready, 1, fifo_writer_wait_ms);
        if (waited == 0) return refuse("a FIFO with no writer (waited " + std::to_string(fifo_writer_wait_ms / 1000) + " s)");
    }
    // Back to blocking, or a read from a pipe whose writer is slow would fail with EAGAIN instead
    // of waiting.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Read in pieces to the end, whatever the file claimed: pipes and devices have no size.
    char buffer[1 << 16];
    while (true) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return refuse(std::strerror(errno));
        if (n == 0) break;
        if (too_large(file, doc->text.size() + static_cast<std::size_t>(n), max_bytes, error)) {
            // For a pipe the sum is just what has come so far, not its size, so the message gives
            // the limit alone.
            if (!S_ISREG(st.st_mode)) *error = file + ": too large (more than " + std::to_string(max_bytes) + " bytes)";
            return false;
        }
        doc->text.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

#endif

bool parse_document(json_document *doc_out, std::string *error,
                    const nlohmann::json::parser_callback_t &callback)
{
    json_document &doc = *doc_out;
    const std::string &file = doc.file;
    // The parser takes a NUL byte for the end of the text; the file goes on.
    std::size_t nul = doc.text.find('\0');
    if (nul != std::string::npos) {
        *error = file + ":" + line_and_column(doc.text, nul) + ": invalid JSON: a NUL byte (the file is not text)";
        return false;
    }
    try {
        doc.root = nlohmann::json::parse(doc.text, callback);
    } catch (const reading_stopped &) {
        // The callback has set the error already; a message here would overwrite it.
        return false;
    } catch (const nlohmann::json::parse_error &e) {
        // The library's text carries its own prefix and position; keep its reason.
        std::string reason = e.what();
        std::size_t colon = reason.find(": ");
        if (colon != std::string::npos) reason = reason.substr(colon + 2);
        // The library counts bytes from 1, so byte 7 becomes offset 6; byte 0 stays at the start.
        std::size_t offset = e.byte > 0 ? e.byte - 1 : 0;
        *error = file + ":" + line_and_column(doc.text, offset) + ": invalid JSON: " + reason;
        return false;
    } catch (const nlohmann::json::exception &e) {
        // A number out of range, say: placed at the first place its text stands, if named.
        std::string reason = e.what();
        std::size_t close = reason.find("] ");
        if (close != std::string::npos) reason = reason.substr(close + 2);
        std::size_t offset = 0;
        std::size_t quote = reason.find('\'');
        // For "number overflow parsing '1e999'" the token is 1e999. If the text does not hold it,
        // find gives npos and min turns that into the end of the text.
        if (quote != std::string::npos) {
            std::string token = reason.substr(quote + 1, reason.find('\'', quote + 1) - quote - 1);
            offset = std::min(doc.text.find(token), doc.text.size());
        }
        *error = file + ":" + line_and_column(doc.text, offset) + ": invalid JSON: " + reason;
        return false;
    }
    return true;
}

std::optional<json_document> read_json_file(const std::string &file, std::size_t max_bytes,
                                            std::string *error)
{
    json_document doc;
    if (!read_text_file(file, max_bytes, &doc, error) || !parse_document(&doc, error)) return std::nullopt;
    return doc;
}

std::optional<json_document> parse_json_text(const std::string &file, std::string text,
                                             std::string *error)
{
    json_document doc;
    doc.file = file;
    doc.text = std::move(text);
    if (!parse_document(&doc, error)) return std::nullopt;
    return doc;
}

std::optional<std::string> likely_meant(const std::string &word, const std::vector<std::string> &names)
{
    auto lower = [](std::string text) {
        for (char &c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return text;
    };
    // Edits to turn one into the other: a letter in, out, changed, or two side by side swapped.
    auto edits = [](const std::string &a, const std::string &b) {
        // d[i][j] is the number of edits from the first i letters of a to the first j of b, filled
        // row by row from shorter pairs.
        std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
        for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
        for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
        for (std::size_t i = 1; i <= a.size(); ++i) {
            for (std::size_t j = 1; j <= b.size(); ++j) {
                d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
                // The swap of two neighbours: "pionts" against "points" costs 1 here, where two
                // changes would cost 2.
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                    d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
        return d[a.size()][b.size()];
    };
    // The table grows with the product of both lengths, so a very long word is turned away before
    // one is made.
    if (word.size() > 64) return std::nullopt;
    const std::string typed = lower(word);
    std::optional<std::string> best;
    std::size_t best_edits = 0;
    for (const std::string &name : names) {
        std::size_t n = edits(typed, lower(name));
        // One edit in a short name, two in a longer one: more is another word.
        if (n > (name.size() <= 4 ? 1u : 2u) || (best && n >= best_edits)) continue;
        // The name goes back in its own spelling, though compared in lower case. On a tie the
        // earlier name stays, since a later one must need fewer edits.
        best = name;
        best_edits = n;
    }
    return best;
}

std::string error_at(const json_document &doc, const json_path &path, const std::string &what)
{
    // Walks the text alone and not doc.root, so it can be called from a parser callback, before
    // the root is filled in.
    std::size_t offset = locator(doc.text).find(path);
    return doc.file + ":" + line_and_column(doc.text, offset) + ": " + path_text(path) + ": " + what;
}

}  // namespace hostsim
