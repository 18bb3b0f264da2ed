#include "part_file.h"

#include "json_input.h"
#include "json_text.h"

#include <cmath>
#include <limits>

namespace hostsim {

namespace {

using nlohmann::json;

// Checks one part file; every check names the element it is about.
class part_reader {
public:
    // Takes the document's elements as it reads them, so that the parsed tree
    // shrinks while the part grows.
    part_reader(json_document &doc, std::string *error) : doc_(doc), error_(error) {}

    std::optional<standin::part> read()
    {
        standin::part part;
        if (!read_part(&part)) return std::nullopt;
        return part;
    }

private:
    bool read_part(standin::part *out)
    {
        standin::part &part = *out;
        const json &root = doc_.root;
        if (!root.is_object()) return fail({}, "a part file holds one object with \"objects\"");
        if (root.contains("distance_tolerance")) {
            const json &tol = root["distance_tolerance"];
            if (!finite_number(tol) || tol.get<double>() < 0)
                return fail({"distance_tolerance"}, "must be a finite number of at least 0");
            part.distance_tolerance = tol.get<double>();
        }
        if (!root.contains("objects")) return fail({}, "missing \"objects\"");
        json &objects = doc_.root["objects"];
        if (!objects.is_array()) return fail({"objects"}, "must be an array of objects");
        part.reserve(objects.size());
        for (std::size_t i = 0; i < objects.size(); ++i) {
            standin::part_object object;
            if (!read_object(objects[i], {"objects", i}, &object)) return false;
            objects[i] = nullptr;
            tag_t tag = object.tag;
            if (!part.add(std::move(object)))
                return fail({"objects", i, "tag"}, "tag " + std::to_string(tag) + " is used twice");
        }
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const standin::part_object &object = part.objects()[i];
            for (std::size_t k = 0; k < object.joined_from.size(); ++k) {
                if (!part.find(object.joined_from[k]))
                    return fail({"objects", i, "joined_from", k}, "no object has this tag");
            }
        }
        return true;
    }

    static bool finite_number(const json &value)
    {
        return value.is_number() && std::isfinite(value.get<double>());
    }

    bool fail(const json_path &path, const std::string &what)
    {
        *error_ = error_at(doc_, path, what);
        return false;
    }

    bool read_tag(const json &value, const json_path &path, tag_t *tag)
    {
        if (!value.is_number_integer() || value.get<long long>() < 1 ||
            value.get<long long>() > std::numeric_limits<tag_t>::max()) {
            return fail(path, "must be a whole number from 1 to " +
                                  std::to_string(std::numeric_limits<tag_t>::max()));
        }
        *tag = static_cast<tag_t>(value.get<long long>());
        return true;
    }

    bool read_object(const json &value, json_path path, standin::part_object *object)
    {
        if (!value.is_object()) return fail(path, "must be an object with \"tag\", \"type\" and \"points\"");
        for (const char *key : {"tag", "type", "points"}) {
            if (!value.contains(key)) return fail(path, std::string("missing \"") + key + "\"");
        }
        for (const auto &member : value.items()) {
            const std::string &key = member.key();
            if (key != "tag" && key != "type" && key != "points" && key != "joined_from") {
                path.push_back(key);
                return fail(path, "unknown member");
            }
        }
        auto at = [&path](auto step) {
            json_path p = path;
            p.push_back(step);
            return p;
        };
        if (!read_tag(value["tag"], at("tag"), &object->tag)) return false;

        const json &type = value["type"];
        std::optional<standin::object_kind> kind;
        if (type.is_string()) kind = standin::find_kind(type.get<std::string>());
        if (!kind)
            return fail(at("type"), "must be one of \"line\", \"arc\", \"conic\", \"spline\", \"edge\", \"point\"");
        object->kind = *kind;

        const json &points = value["points"];
        if (!points.is_array()) return fail(at("points"), "must be an array of [x, y, z] points");
        std::size_t wanted = *kind == standin::object_kind::point ? 1 : 2;
        if (points.size() < wanted || (*kind == standin::object_kind::point && points.size() != 1))
            return fail(at("points"), *kind == standin::object_kind::point
                                          ? "a point has exactly one point"
                                          : "a curve or edge needs at least two points");
        if (points.size() > max_points_per_object)
            return fail(at("points"), "too many points (at most " + std::to_string(max_points_per_object) + ")");
        object->points.reserve(points.size());
        for (std::size_t k = 0; k < points.size(); ++k) {
            json_path point_path = at("points");
            point_path.push_back(k);
            const json &point = points[k];
            if (!point.is_array() || point.size() != 3)
                return fail(point_path, "must be a point [x, y, z]");
            standin::point3 p{};
            for (std::size_t c = 0; c < 3; ++c) {
                if (!finite_number(point[c])) {
                    point_path.push_back(c);
                    return fail(point_path, "coordinate must be a finite number");
                }
                p[c] = point[c].get<double>();
            }
            object->points.push_back(p);
        }

        if (value.contains("joined_from")) {
            const json &members = value["joined_from"];
            if (!members.is_array()) return fail(at("joined_from"), "must be an array of tags");
            for (std::size_t k = 0; k < members.size(); ++k) {
                json_path member_path = at("joined_from");
                member_path.push_back(k);
                tag_t tag = NULL_TAG;
                if (!read_tag(members[k], member_path, &tag)) return false;
                object->joined_from.push_back(tag);
            }
        }
        return true;
    }

    json_document &doc_;
    std::string *error_;
};

}  // namespace

std::optional<standin::part> load_part(const std::string &file, std::string *error)
{
    std::optional<json_document> doc = read_json_file(file, max_part_file_bytes, error);
    if (!doc) return std::nullopt;
    return part_reader(*doc, error).read();
}

std::optional<standin::part> parse_part(const std::string &file, std::string text, std::string *error)
{
    std::optional<json_document> doc = parse_json_text(file, std::move(text), error);
    if (!doc) return std::nullopt;
    return part_reader(*doc, error).read();
}

std::string part_text(const standin::part &part)
{
    std::string text;
    write_part(part, [&text](const std::string &piece) { text += piece; });
    return text;
}

void write_part(const standin::part &part, const std::function<void(const std::string &)> &sink)
{
    constexpr std::size_t piece_size = 64 * 1024;
    std::string out = "{\"distance_tolerance\": ";
    append_number(&out, part.distance_tolerance);
    out += ",\n \"objects\": [";
    bool first = true;
    for (const standin::part_object &object : part.objects()) {
        out += first ? "\n  " : ",\n  ";
        first = false;
        out += "{\"tag\": " + std::to_string(object.tag) + ", \"type\": \"" +
               standin::kind_name(object.kind) + "\", \"points\": [";
        for (std::size_t k = 0; k < object.points.size(); ++k) {
            if (k) out += ", ";
            append_point(&out, object.points[k]);
        }
        out += "]";
        if (!object.joined_from.empty()) {
            out += ", \"joined_from\": [";
            for (std::size_t k = 0; k < object.joined_from.size(); ++k) {
                if (k) out += ", ";
                out += std::to_string(object.joined_from[k]);
            }
            out += "]";
        }
        out += "}";
        if (out.size() >= piece_size) {
            sink(out);
            out.clear();
        }
    }
    out += "\n ]}\n";
    sink(out);
}

}  // namespace hostsim
