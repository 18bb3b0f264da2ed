// json_input.h -- reading a JSON input file with errors that say where.
//
// Every error names the file and, for anything inside it, the line and column
// and the element's path, e.g.
//     part.json:7:38: objects[2].points[1][0]: must be a finite number
#ifndef HOSTSIM_JSON_INPUT_H
#define HOSTSIM_JSON_INPUT_H

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace hostsim {

// Where an element stands in a document: object keys and array indices from the root.
using json_path = std::vector<std::variant<std::string, std::size_t>>;

std::string path_text(const json_path &path);  // e.g. "objects[2].points"

// A parsed input file, kept with its text so that errors can be placed.
struct json_document {
    std::string file;  // as named on the command line
    std::string text;
    nlohmann::json root;
};

// Reads `file` into doc->text, and names it in doc->file; false with `error`
// set when it cannot be read. Files larger than `max_bytes` are refused
// before they are read; a pipe or FIFO is read to its end, refused once past
// `max_bytes`, and a FIFO that no writer opens within a few seconds is refused.
constexpr int fifo_writer_wait_ms = 3000;
bool read_text_file(const std::string &file, std::size_t max_bytes, json_document *doc,
                    std::string *error);

// Thrown by a parser callback that has set the error and wants no more input.
struct reading_stopped {};

// Parses doc->text into doc->root; false with `error` set when it is not JSON.
// `callback`, when given, sees each parse event and may drop what it has taken
// (see nlohmann::json::parser_callback_t), or throw reading_stopped.
bool parse_document(json_document *doc, std::string *error,
                    const nlohmann::json::parser_callback_t &callback = nullptr);

// Both of the above.
std::optional<json_document> read_json_file(const std::string &file, std::size_t max_bytes,
                                            std::string *error);

// Parses `text`, as if read from `file`.
std::optional<json_document> parse_json_text(const std::string &file, std::string text,
                                             std::string *error);

// The one of `names` that `word` is most likely a misspelling of (a letter or
// two off, or the same in another case), to name in an error; nullopt for none.
std::optional<std::string> likely_meant(const std::string &word, const std::vector<std::string> &names);

// "FILE:LINE:COLUMN: PATH: WHAT" for the element at `path` of `doc`.
std::string error_at(const json_document &doc, const json_path &path, const std::string &what);

}  // namespace hostsim

#endif  // HOSTSIM_JSON_INPUT_H
