// json_text.h -- numbers and points as JSON text, shortest form that reads back the same.
#ifndef HOSTSIM_JSON_TEXT_H
#define HOSTSIM_JSON_TEXT_H

#include "standin_host.h"

#include <charconv>
#include <string>

namespace hostsim {

inline void append_number(std::string *out, double value)
{
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out->append(buffer, result.ptr);
}

inline void append_point(std::string *out, const standin::point3 &p)
{
    out->push_back('[');
    append_number(out, p[0]);
    out->push_back(',');
    append_number(out, p[1]);
    out->push_back(',');
    append_number(out, p[2]);
    out->push_back(']');
}

}  // namespace hostsim

#endif  // HOSTSIM_JSON_TEXT_H
