/*
 * Reads parts from JSON text and writes them back as JSON. load_part and parse_part fill a
 * json_document and give it to a part_reader, whose parser callback turns each element of
 * "objects" into a part object while the parse is still running. What needs the whole file, such
 * as a reference to a tag that may come later, waits until the parse has ended. Writing goes the
 * other way: write_part builds text object by object and hands it to a sink in pieces, which
 * part_text joins into one string.
 */
#include "formats/json/part_file.h"

#include "formats/json/json_input.h"
#include "formats/json/json_text.h"

#include <cmath>
#include <limits>
#include <string_view>

namespace hostsim {

namespace {

using nlohmann::json;

// Reads one part file as it is parsed: each element of "objects" becomes a part
// object as soon as it is complete, and its parsed tree is dropped, so that the
// tree of the whole file never exists. Every check names the element it is about.
class part_reader {
public:
    // Keeps references to the document and the callback and the error pointer, so all three must
    // outlive the reader.
    part_reader(json_document &doc, std::string *error, const std::function<void(std::size_t)> &objects_read)
        : doc_(doc), error_(error), objects_read_(objects_read)
    {
    }

    std::optional<standin::part> read()
    {
        if (!parse_document(&doc_, error_, [this](int depth, json::parse_event_t event, json &parsed) {
                return take(depth, event, parsed);
            }))
            return std::nullopt;
        // Runs after the parse, when every tag is known. The part is then moved out, so a reader
        // serves one read.
        if (!check_top_level()) return std::nullopt;
        return std::move(part_);
    }

private:
    // The parser callback: true keeps `parsed` in the tree, false drops it.
    bool take(int depth, json::parse_event_t event, json &parsed)
    {
        using e = json::parse_event_t;
        // Depth 1 is the inside of the top-level object and depth 2 the inside of an array there.
        // For {"objects": [{...}]} the key and both array brackets come at 1, and the element's
        // end, with its whole tree in parsed, at 2.
        if (depth == 1 && event == e::key) {
            top_key_ = parsed.get<std::string>();
            if (top_key_ == "objects") {  // a repeated key: the last one counts, as in the tree
                // Starting over loses no tolerance, as distance_tolerance is set after the parse.
                part_ = standin::part();
                next_index_ = 0;
            } else if (top_key_ == "faces") {
                faces_.clear();
            }
        } else if (depth == 1 && event == e::array_start) {
            // An "objects" that is no array leaves the flag false, so its value stays in the tree
            // for check_top_level to refuse.
            in_objects_ = top_key_ == "objects";
            in_faces_ = top_key_ == "faces";
        } else if (depth == 1 && event == e::array_end) {
            in_objects_ = in_faces_ = false;
        } else if (depth == 2 && in_faces_ &&
                   (event == e::object_end || event == e::array_end || event == e::value)) {
            // Kept aside, not in the tree: the parser looks through an array's
            // elements each time one of them ends, which on 10^5 faces is 10^10 looks.
            faces_.push_back(std::move(parsed));
            return false;
        } else if (depth == 2 && in_objects_ &&
                   (event == e::object_end || event == e::array_end || event == e::value)) {
            std::size_t i = next_index_++;
            standin::part_object object;
            // A false return would merely drop the element, so a failure has to throw to stop the
            // parser; parse_document catches it and keeps the message that fail has set.
            if (!read_object(parsed, {"objects", i}, &object)) throw reading_stopped();
            tag_t tag = object.tag;
            if (!part_.add(std::move(object))) {
                fail({"objects", i, "tag"}, "tag " + std::to_string(tag) + " is used twice");
                throw reading_stopped();
            }
            // The index has moved on already, so the first call gets 1: the number of objects read
            // so far. The callback may be empty.
            if (objects_read_) objects_read_(next_index_);
            // The tree's "objects" array thus stays empty; check_top_level looks at its type
            // alone.
            return false;
        }
        return true;
    }

    bool check_top_level()
    {
        const json &root = doc_.root;
        if (!root.is_object()) return fail({}, "a part file holds one object with \"objects\"");
        for (const auto &member : root.items()) {
            const std::string &key = member.key();
            if (key != "distance_tolerance" && key != "objects" && key != "faces")
                return fail({key}, "unknown member (expected \"distance_tolerance\", \"objects\", \"faces\")");
        }
        // Tested with contains first, since operator[] on a const json needs the key to be there.
        // Without the member the part keeps its own default.
        if (root.contains("distance_tolerance")) {
            const json &tol = root["distance_tolerance"];
            if (!finite_number(tol) || tol.get<double>() < 0)
                return fail({"distance_tolerance"}, "must be a finite number of at least 0");
            part_.distance_tolerance = tol.get<double>();
        }
        if (!root.contains("objects")) return fail({}, "missing \"objects\"");
        if (!root["objects"].is_array()) return fail({"objects"}, "must be an array of objects");
        // Objects may name members that come later in the file, so the tags are looked up here and
        // not in read_object.
        for (std::size_t i = 0; i < part_.objects().size(); ++i) {
            const standin::part_object &object = part_.objects()[i];
            for (std::size_t k = 0; k < object.joined_from.size(); ++k) {
                if (!part_.find(object.joined_from[k]))
                    return fail({"objects", i, "joined_from", k}, "no object has this tag");
            }
        }
        if (root.contains("faces")) {
            // A value of another type goes along just to get read_faces' error. An array in the
            // tree is empty by now, its elements having gone to faces_, so those are passed
            // instead.
            if (!root["faces"].is_array()) return read_faces(root["faces"]);
            return read_faces(json(std::move(faces_)));
        }
        return true;
    }

    // The faces of the part's bodies, numbered from 1 in the file's order: each
    // its body and its loops of edges, the outer loop first.
    bool read_faces(const json &faces)
    {
        if (!faces.is_array()) return fail({"faces"}, "must be an array of faces");
        for (std::size_t f = 0; f < faces.size(); ++f) {
            const json &face = faces[f];
            if (!face.is_object()) return fail({"faces", f}, "must be an object with \"body\" and \"loops\"");
            for (const auto &member : face.items()) {
                if (member.key() != "body" && member.key() != "loops")
                    return fail({"faces", f, member.key()}, "unknown member (expected \"body\", \"loops\")");
            }
            for (const char *key : {"body", "loops"}) {
                if (!face.contains(key)) return fail({"faces", f}, std::string("missing \"") + key + "\"");
            }
            standin::part_face read;
            // Numbers start at 1 while error paths start at 0: faces[0] is face 1.
            read.number = static_cast<int>(f + 1);
            // Read before the loops, because each edge's body is compared with it.
            if (!read_body(face["body"], {"faces", f, "body"}, &read.body)) return false;
            const json &loops = face["loops"];
            if (!loops.is_array() || loops.empty())
                return fail({"faces", f, "loops"}, "must be an array of loops, the outer loop first");
            for (std::size_t l = 0; l < loops.size(); ++l) {
                const json &loop = loops[l];
                if (!loop.is_array() || loop.empty())
                    return fail({"faces", f, "loops", l}, "must be an array of the loop's edges' tags, in order");
                std::vector<tag_t> edges;
                for (std::size_t k = 0; k < loop.size(); ++k) {
                    const json_path at = {"faces", f, "loops", l, k};
                    tag_t tag = NULL_TAG;
                    if (!read_tag(loop[k], at, &tag)) return false;
                    // All objects have been read by now, so "faces" may stand before "objects" in
                    // the file.
                    const standin::part_object *edge = part_.find(tag);
                    if (!edge) return fail(at, "no object has this tag");
                    if (edge->kind != standin::object_kind::edge)
                        return fail(at, "object " + std::to_string(tag) + " is a " + standin::kind_name(edge->kind) +
                                            ": a face's loop holds edges");
                    // An edge with body 0 names no body and is taken in any face. An edge of body
                    // 2 in a face of body 1 is refused.
                    if (edge->body != 0 && edge->body != read.body)
                        return fail(at, "edge " + std::to_string(tag) + " bounds body " + std::to_string(edge->body) +
                                            ", not this face's body " + std::to_string(read.body));
                    edges.push_back(tag);
                }
                read.loops.push_back(std::move(edges));
            }
            part_.faces.push_back(std::move(read));
        }
        return true;
    }

    bool read_body(const json &value, const json_path &path, int *body)
    {
        // The type test must come first: get would throw on a string, say. Written as 3.0 or 1e2 a
        // number counts as floating point and is refused.
        if (!value.is_number_integer() || value.get<long long>() < 1 ||
            value.get<long long>() > std::numeric_limits<int>::max())
            return fail(path, "must be a body's number, a whole number from 1 to " +
                                  std::to_string(std::numeric_limits<int>::max()));
        *body = static_cast<int>(value.get<long long>());
        return true;
    }

    static bool finite_number(const json &value)
    {
        return value.is_number() && std::isfinite(value.get<double>());
    }

    // Places the message in the text and returns false, so a check can end with return fail(...).
    bool fail(const json_path &path, const std::string &what)
    {
        *error_ = error_at(doc_, path, what);
        return false;
    }

    bool read_tag(const json &value, const json_path &path, tag_t *tag)
    {
        // An unsigned value too big for long long comes out negative, so 18446744073709551615
        // turns into -1 and the lower bound catches it.
        if (!value.is_number_integer() || value.get<long long>() < 1 ||
            value.get<long long>() > std::numeric_limits<tag_t>::max()) {
            return fail(path, "must be a whole number from 1 to " +
                                  std::to_string(std::numeric_limits<tag_t>::max()));
        }
        *tag = static_cast<tag_t>(value.get<long long>());
        return true;
    }

    // Fills object member by member and stops at the first fault, which take turns into the end of
    // the read; a half-filled object is not added.
    bool read_object(const json &value, json_path path, standin::part_object *object)
    {
        if (!value.is_object()) return fail(path, "must be an object with \"tag\", \"type\" and \"points\"");
        // With these three known to be there, the lookups by operator[] below need no test.
        for (const char *key : {"tag", "type", "points"}) {
            if (!value.contains(key)) return fail(path, std::string("missing \"") + key + "\"");
        }
        for (const auto &member : value.items()) {
            const std::string &key = member.key();
            // "pieces", which hostsim writes for a drawing's objects, is not read:
            // a part file's objects are their points.
            if (key != "tag" && key != "type" && key != "points" && key != "joined_from" && key != "layer" &&
                key != "pieces" && key != "body") {
                path.push_back(key);
                return fail(path, "unknown member");
            }
        }
        // Gives path with one more step and leaves path as it was, so each check can name its own
        // member.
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
        // A point with three points passes the lower bound, 3 against 1, so the second test has to
        // catch it; a line with one fails the first, 1 against 2.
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
                    // The path ends in the coordinate, as in objects[2].points[1][0] for the x of
                    // the second point.
                    point_path.push_back(c);
                    return fail(point_path, "coordinate must be a finite number");
                }
                p[c] = point[c].get<double>();
            }
            object->points.push_back(p);
        }

        if (value.contains("layer")) {
            if (!value["layer"].is_string()) return fail(at("layer"), "must be a layer's name");
            // Objects on one layer share its name.
            const std::string &layer = value["layer"].get_ref<const std::string &>();
            // A run of objects on one layer finds the name unchanged, so last_layer_ is assigned
            // once and copied from for each.
            if (last_layer_ != layer) last_layer_ = layer;
            object->layer = last_layer_;
            // The name goes into a drawing as it is when --out writes one: a line
            // end there would end the value and start pairs of its own, and DXF
            // readers refuse a layer name with any of these characters.
            for (char c : object->layer) {
                // The cast matters where char is signed: a byte of 128 or more, part of a UTF-8
                // letter, would be negative and pass for a control character. 127 is DEL.
                if (static_cast<unsigned char>(c) < 32 || c == 127 ||
                    std::string_view("<>/\\\":;?*|=`").find(c) != std::string_view::npos)
                    return fail(at("layer"), "a layer's name has no control characters nor any of < > / \\ \" : ; ? * | = `");
            }
        }
        if (value.contains("body")) {
            if (object->kind != standin::object_kind::edge) return fail(at("body"), "only an edge bounds a body");
            if (!read_body(value["body"], at("body"), &object->body)) return false;
        }
        // Only the form of the tags is checked here; whether they exist is settled after the
        // parse.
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
    const std::function<void(std::size_t)> &objects_read_;
    standin::part part_;
    standin::layer_name last_layer_;  // the layer of the object read last
    std::string top_key_;         // the last key of the top-level object
    bool in_objects_ = false;     // inside the top-level "objects" array
    bool in_faces_ = false;       // inside the top-level "faces" array
    json::array_t faces_;         // its elements, in order
    std::size_t next_index_ = 0;  // index of the next element of "objects"
};

}  // namespace

std::optional<standin::part> load_part(const std::string &file, std::string *error,
                                       const std::function<void(std::size_t)> &objects_read)
{
    json_document doc;
    // The size limit is applied here, before any parsing. doc lives to the end of the function, as
    // the reader needs.
    if (!read_text_file(file, max_part_file_bytes, &doc, error)) return std::nullopt;
    return part_reader(doc, error, objects_read).read();
}

std::optional<standin::part> parse_part(const std::string &file, std::string text, std::string *error)
{
    json_document doc;
    doc.file = file;
    doc.text = std::move(text);
    // The nullptr becomes a temporary empty function that the reader refers to; it lasts to the
    // end of this statement, so read has to be called within it.
    return part_reader(doc, error, nullptr).read();
}

std::string part_text(const standin::part &part)
{
    std::string text;
    write_part(part, [&text](const std::string &piece) { text += piece; });
    return text;
}

namespace {

void append_numbers(std::string *out, const std::vector<double> &values)
{
    *out += "[";
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (k) *out += ", ";
        append_number(out, values[k]);
    }
    *out += "]";
}

// An object's exact pieces, beside its points: what a drawing's entity is.
void append_pieces(std::string *out, const std::vector<standin::curve_piece> &pieces)
{
    // Indexed with the value of piece_kind, so the names must stand in the order of that enum.
    static constexpr const char *kinds[] = {"line", "arc", "ellipse", "spline"};
    *out += ", \"pieces\": [";
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const standin::curve_piece &piece = pieces[i];
        *out += i ? ", {\"type\": \"" : "{\"type\": \"";
        *out += kinds[static_cast<int>(piece.kind)];
        *out += "\", \"start\": ";
        append_point(out, piece.start);
        *out += ", \"end\": ";
        append_point(out, piece.end);
        // An arc is written in the form of an ellipse, with a center, two axes and a range of
        // parameters; a line has its ends alone.
        if (piece.kind == standin::piece_kind::arc || piece.kind == standin::piece_kind::ellipse) {
            *out += ", \"center\": ";
            append_point(out, piece.center);
            *out += ", \"axis_u\": ";
            append_point(out, piece.axis_u);
            *out += ", \"axis_v\": ";
            append_point(out, piece.axis_v);
            *out += ", \"parameters\": ";
            append_numbers(out, {piece.start_parameter, piece.end_parameter});
        } else if (piece.kind == standin::piece_kind::spline) {
            *out += ", \"degree\": " + std::to_string(piece.degree) + ", \"knots\": ";
            append_numbers(out, piece.knots);
            *out += ", \"control\": [";
            for (std::size_t k = 0; k < piece.control.size(); ++k) {
                if (k) *out += ", ";
                append_point(out, piece.control[k]);
            }
            *out += "]";
            if (!piece.weights.empty()) {
                *out += ", \"weights\": ";
                append_numbers(out, piece.weights);
            }
        }
        *out += "}";
    }
    *out += "]";
}

}  // namespace

void write_part(const standin::part &part, const std::function<void(const std::string &)> &sink)
{
    // A threshold, not a limit: it is tested after a whole object, so a piece can be longer but an
    // object's text is not split over two.
    constexpr std::size_t piece_size = 64 * 1024;
    std::string out = "{\"distance_tolerance\": ";
    append_number(&out, part.distance_tolerance);
    out += ",\n \"objects\": [";
    // A flag, because out is also empty after each hand-over and cannot tell the first object.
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
        // dump adds the quotes and escapes what JSON needs escaped; -1 keeps it on one line.
        if (!object.layer.empty()) {
            // A drawing's layer names need not be UTF-8: what is not reads as U+FFFD.
            out += ", \"layer\": " + json(object.layer).dump(-1, ' ', false, json::error_handler_t::replace);
        }
        if (!object.joined_from.empty()) {
            out += ", \"joined_from\": [";
            for (std::size_t k = 0; k < object.joined_from.size(); ++k) {
                if (k) out += ", ";
                out += std::to_string(object.joined_from[k]);
            }
            out += "]";
        }
        // 0 stands for no body and is left out; read_body would refuse it on the way back.
        if (object.body) out += ", \"body\": " + std::to_string(object.body);
        // A part read back from this text has the points and not the pieces, as read_object passes
        // over "pieces".
        if (!object.pieces.empty() || object.lines_only) append_pieces(&out, standin::exact_pieces(object).get());
        out += "}";
        if (out.size() >= piece_size) {
            sink(out);
            out.clear();
        }
    }
    out += "\n ]";
    if (!part.faces.empty()) {
        out += ",\n \"faces\": [";
        for (std::size_t f = 0; f < part.faces.size(); ++f) {
            const standin::part_face &face = part.faces[f];
            out += f ? ",\n  {\"body\": " : "\n  {\"body\": ";
            // The face's number is not written: the reader counts from 1 in file order, so the
            // order here is what keeps it.
            out += std::to_string(face.body) + ", \"loops\": [";
            for (std::size_t l = 0; l < face.loops.size(); ++l) {
                out += l ? ", [" : "[";
                for (std::size_t k = 0; k < face.loops[l].size(); ++k) {
                    if (k) out += ", ";
                    out += std::to_string(face.loops[l][k]);
                }
                out += "]";
            }
            out += "]}";
            if (out.size() >= piece_size) {
                sink(out);
                out.clear();
            }
        }
        out += "\n ]";
    }
    out += "}\n";
    // Called for every part, since the closing brace is still in out even if the last object has
    // just been handed over.
    sink(out);
}

}  // namespace hostsim
