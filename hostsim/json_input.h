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

// Reads and parses `file`; on failure returns nullopt and sets `error`. Files
// larger than `max_bytes` are refused before they are read.
std::optional<json_document> read_json_file(const std::string &file, std::size_t max_bytes,
                                            std::string *error);

// Parses `text`, read from `file`; on failure returns nullopt and sets `error`.
std::optional<json_document> parse_json_text(const std::string &file, std::string text,
                                             std::string *error);

// "FILE:LINE:COLUMN: PATH: WHAT" for the element at `path` of `doc`.
std::string error_at(const json_document &doc, const json_path &path, const std::string &what);

}  // namespace hostsim

#endif  // HOSTSIM_JSON_INPUT_H
