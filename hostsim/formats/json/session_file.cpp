/*
 * Reads a session file into dialog answers, an optional undo and faults to inject, and words the
 * errors that come up when the session is later held against a run. Parsing is event driven: the
 * callback follows depth and the last keys seen, converts each finished entry of "dialogs" or
 * "faults", and drops its tree. What stays in the tree is the top level, which is checked after
 * the parse. Every reading step writes its message before it returns false, and the first error
 * ends the reading. The session keeps its document, so that later errors can still point into the
 * file.
 */
#include "formats/json/session_file.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hostsim {

namespace {

using nlohmann::json;

// Reads a session as it is parsed: each answer and each fault becomes a value
// of ours as soon as it is complete, and its parsed tree is dropped, so that the
// tree of the whole file never exists.
class session_reader {
public:
    session_reader(json_document &doc, std::string *error) : doc_(doc), error_(error) {}

    // Entries are converted during the parse and the top level only afterwards, so *out may be
    // partly filled when this returns false; parse_session then discards it.
    bool read(session *out)
    {
        out_ = out;
        if (!parse_document(&doc_, error_, [this](int depth, json::parse_event_t event, json &parsed) {
                return take(depth, event, parsed);
            }))
            return false;
        return check_top_level();
    }

private:
    // The parser callback: true keeps `parsed` in the tree, false drops it.
    bool take(int depth, json::parse_event_t event, json &parsed)
    {
        using e = json::parse_event_t;
        // Depth counts the containers around an event: 1 is a member of the root object, 2 an
        // entry of its array, 3 a member of that entry, 4 a pick inside the entry's "select"
        // array. The end of an object or array has the same depth as its start.
        if (depth == 1 && event == e::key) {
            top_key_ = parsed.get<std::string>();
            // A repeated key: the last one counts, as in the tree.
            if (top_key_ == "dialogs") out_->dialogs.clear(), out_->undo.reset();
            if (top_key_ == "faults") out_->faults.clear();
            next_index_ = 0;
        } else if (depth == 1 && event == e::array_start) {
            // Only an array sets this. If "dialogs" is, say, a number, nothing is read from it and
            // it stays in the tree, where check_top_level refuses it.
            in_array_ = top_key_ == "dialogs" || top_key_ == "faults";
        } else if (depth == 1 && event == e::array_end) {
            in_array_ = false;
        } else if (depth == 3 && in_array_ && event == e::key) {
            answer_key_ = parsed.get<std::string>();
            picks_seen_ = 0;
        } else if (depth == 4 && in_array_ && top_key_ == "dialogs" && answer_key_ == "select" &&
                   (event == e::value || event == e::object_end) && ++picks_seen_ > max_picks_per_answer) {
            // Refused while it is read, before a huge answer is held whole.
            fail({"dialogs", next_index_, "select", max_picks_per_answer},
                 "too many picks in one answer (at most " + std::to_string(max_picks_per_answer) + ")");
            // The exception carries no text; the message must already be set by fail before it is
            // thrown, here and below.
            throw reading_stopped();
        } else if (depth == 2 && in_array_ &&
                   (event == e::object_end || event == e::array_end || event == e::value)) {
            // The index advances for every entry, whatever its kind, so that error paths match
            // positions in the file.
            std::size_t i = next_index_++;
            answer_key_.clear();
            if (i == max_session_entries) {
                fail({top_key_, i}, "too many entries (at most " + std::to_string(max_session_entries) + ")");
                throw reading_stopped();
            }
            // Tested before the entry's kind is looked at, so a second undo is refused just as an
            // answer is.
            if (top_key_ == "dialogs" && out_->undo) {
                fail({"dialogs", i}, "no answer comes after {\"undo\": N}: the undo is the user's once the "
                                     "command has ended");
                throw reading_stopped();
            }
            // Any object with an "undo" member goes to read_undo, which then refuses other members
            // beside it, instead of read_answer calling "undo" unknown.
            if (top_key_ == "dialogs" && parsed.is_object() && parsed.contains("undo")) {
                if (!read_undo(parsed, {"dialogs", i})) throw reading_stopped();
            } else if (top_key_ == "dialogs") {
                dialog_answer answer;
                if (!read_answer(parsed, {"dialogs", i}, &answer)) throw reading_stopped();
                out_->dialogs.push_back(std::move(answer));
            } else {
                fault_spec fault{};
                if (!read_fault(parsed, {"faults", i}, &fault)) throw reading_stopped();
                out_->faults.push_back(fault);
            }
            // The entry now lives in out_, so its tree can go. The array around it is kept, which
            // is what lets check_top_level still test its type.
            return false;
        }
        return true;
    }

    bool check_top_level()
    {
        // Sees the converted arrays without their entries, so it can judge only names and types
        // here, not contents.
        const json &root = doc_.root;
        if (!root.is_object()) return fail({}, "a session file holds one object");
        for (const auto &member : root.items()) {
            if (!known_member(member.key(), {member.key()}, {"dialogs", "faults", "listing_window"}, "a session"))
                return false;
        }
        // When the member is absent, listing_window keeps the session's own default.
        if (root.contains("listing_window")) {
            if (!root["listing_window"].is_boolean()) return fail({"listing_window"}, "must be true or false");
            out_->listing_window = root["listing_window"].get<bool>();
        }
        if (root.contains("dialogs") && !root["dialogs"].is_array())
            return fail({"dialogs"}, "must be an array of answers");
        if (root.contains("faults") && !root["faults"].is_array())
            return fail({"faults"}, "must be an array of faults");
        return true;
    }

private:
    // Returns false in every case, so that a reader can report and leave in one statement.
    bool fail(const json_path &path, const std::string &what)
    {
        *error_ = error_at(doc_, path, what);
        return false;
    }

    static std::string quoted(const std::string &name) { return "\"" + name + "\""; }

    // Three names come out as "dialogs", "faults" and "listing_window": nothing before the first,
    // " and " before the last, a comma before those between. A single name stands alone.
    static std::string listed(const std::vector<std::string> &names)
    {
        std::string text;
        for (std::size_t i = 0; i < names.size(); ++i)
            text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + quoted(names[i]);
        return text;
    }

    // A member `key` at `path` that `what` (a session, an answer...) has, or the error naming it
    // as a misspelling of one it has, or saying what it has.
    bool known_member(const std::string &key, const json_path &path, const std::vector<std::string> &names,
                      const std::string &what)
    {
        if (std::find(names.begin(), names.end(), key) != names.end()) return true;
        if (std::optional<std::string> meant = likely_meant(key, names))
            return fail(path, "not a member of " + what + "; did you mean " + quoted(*meant) + "?");
        return fail(path, "not a member of " + what + " (it has " + listed(names) + ")");
    }

    // Takes the path by value, so the caller's own path stays as it was and can be extended again
    // for another member.
    static json_path at(json_path path, const std::string &key)
    {
        path.push_back(key);
        return path;
    }

    // Accepts low and high themselves, and leaves *out untouched on failure. The value must be
    // written as an integer: 3.0 is refused. `high` must not be negative, as it is cast to
    // unsigned for the first comparison.
    bool read_int(const json &value, const json_path &path, long long low, long long high,
                  long long *out)
    {
        // The parser holds integers without a minus sign as unsigned, and those above the long
        // long range would change when converted. 18446744073709551615 would turn into -1 and pass
        // where low is negative, so it is compared as unsigned first.
        if (!value.is_number_integer() || (value.is_number_unsigned() && value.get<unsigned long long>() >
                                                                             static_cast<unsigned long long>(high)) ||
            value.get<long long>() < low || value.get<long long>() > high)
            return fail(path, "must be a whole number from " + std::to_string(low) + " to " +
                                  std::to_string(high));
        *out = value.get<long long>();
        return true;
    }

    bool read_response(const json &answer, const json_path &path, int *response)
    {
        // No response is not an error: the caller's value stays as it was.
        if (!answer.contains("response")) return true;
        const json &given = answer["response"];
        // Text such as "ok" gets its own message because the numbers are not obvious; other wrong
        // types get the range message of read_int.
        if (given.is_string())
            return fail(at(path, "response"), "a response is the dialog's number for it: 1 for back, 2 for cancel, "
                                              "3 for OK, not " + given.dump());
        long long value = 0;
        if (!read_int(answer["response"], at(path, "response"), std::numeric_limits<int>::min(),
                      std::numeric_limits<int>::max(), &value))
            return false;
        *response = static_cast<int>(value);
        return true;
    }

    // An answer with "select" fills `selection` or `rule`, and one without it fills `entry`. An
    // empty object is therefore a tolerance answer that changes nothing. is_selection records the
    // kind, and the messages about unused answers rely on it.
    bool read_answer(const json &answer, const json_path &path, dialog_answer *out)
    {
        if (!answer.is_object())
            return fail(path, "must be {\"select\": [tags]} or {\"tolerance\": value, \"response\": R}");
        bool selection = answer.contains("select");
        // Names are checked before the combination and the values, so a misspelled "select" is
        // named as such rather than taken for a tolerance answer.
        for (const auto &member : answer.items()) {
            if (!known_member(member.key(), at(path, member.key()), {"select", "tolerance", "response"}, "an answer"))
                return false;
        }
        if (selection && answer.contains("tolerance"))
            return fail(at(path, "tolerance"), "an answer is a selection or a tolerance, not both: the tolerance "
                                               "goes in an answer of its own, after the selection's");
        out->is_selection = selection;
        if (selection) {
            const json &picks = answer["select"];
            // Anything but an array is tried as a rule. The rule's optional is then set and the
            // pick list stays empty; an array leaves the rule unset.
            if (!picks.is_array()) {
                if (!read_rule(picks, at(path, "select"), &out->rule)) return false;
                return read_response(answer, path, &out->selection.response);
            }
            for (std::size_t k = 0; k < picks.size(); ++k) {
                json_path pick_path = at(path, "select");
                pick_path.push_back(k);
                long long tag = 0;
                if (picks[k].is_object()) {
                    // A chain is kept apart from the tags, with the number of tags before it as
                    // its position. [4, {"chain": 7}, 9] gives picks 4 and 9 and a chain of 7 at
                    // position 1. Neighbouring chains share a position, and their order in the
                    // vector tells them apart.
                    if (!read_chain_pick(picks[k], pick_path, out->selection.picks.size(), &out->selection.chains))
                        return false;
                    continue;
                }
                if (picks[k].is_string() && picks[k].get<std::string>() == "all")
                    return fail(pick_path, "\"all\" picks the whole selection, not one pick among tags: "
                                           "write {\"select\": \"all\"}");
                // Caught ahead of read_int so that the message can offer the chain form; what is
                // left for read_int is a fraction or a number out of range.
                if (!picks[k].is_number())
                    return fail(pick_path, "a pick is a tag (a whole number from 0 to " +
                                               std::to_string(std::numeric_limits<tag_t>::max()) +
                                               ") or {\"chain\": TAG}" +
                                               (picks[k].is_string() ? ", not text" : ""));
                if (!read_int(picks[k], pick_path, 0, std::numeric_limits<tag_t>::max(), &tag)) return false;
                out->selection.picks.push_back(static_cast<tag_t>(tag));
            }
            return read_response(answer, path, &out->selection.response);
        }
        // Without "tolerance" the value shown is accepted.
        if (answer.contains("tolerance")) {
            const json &value = answer["tolerance"];
            // The three strings stand for values JSON cannot write as numbers, and are the names
            // the report uses for them. They are matched exactly, so "NaN" is refused.
            if (value.is_number()) {
                out->entry.value = value.get<double>();
            } else if (value.is_string() && value.get<std::string>() == "nan") {
                out->entry.value = std::numeric_limits<double>::quiet_NaN();
            } else if (value.is_string() && value.get<std::string>() == "inf") {
                out->entry.value = std::numeric_limits<double>::infinity();
            } else if (value.is_string() && value.get<std::string>() == "-inf") {
                out->entry.value = -std::numeric_limits<double>::infinity();
            } else {
                return fail(at(path, "tolerance"), "must be a number, \"nan\", \"inf\" or \"-inf\"");
            }
        }
        return read_response(answer, path, &out->entry.response);
    }

    // {"undo": N}: N marks undone once the command has ended.
    bool read_undo(const json &answer, const json_path &path)
    {
        for (const auto &member : answer.items()) {
            if (member.key() != "undo") return fail(at(path, member.key()), "unknown member of an undo (expected \"undo\")");
        }
        long long count = 0;
        // Only the range is checked here. Whether the run left that many marks is not known until
        // it ends; session_undo_error words that case.
        if (!read_int(answer["undo"], at(path, "undo"), 0, static_cast<long long>(max_session_entries), &count))
            return false;
        // Even a count of 0 sets the optional, so that any entry after it is refused by take().
        out_->undo = static_cast<std::size_t>(count);
        return true;
    }

    // {"chain": TAG} or {"chain": TAG, "tolerance": T}: the chain of TAG, where it stands among the picks.
    bool read_chain_pick(const json &value, const json_path &path, std::size_t position,
                         std::vector<standin::chain_pick> *chains)
    {
        // A rule among the tags picks a whole selection, so it stands for the list, not in it.
        for (const char *rule : {"layer", "window"}) {
            if (value.contains(rule))
                return fail(path, std::string("{\"") + rule + "\": ...} picks a whole selection, not one pick "
                                  "among tags: write {\"select\": {\"" + rule + "\": ...}}");
        }
        // Only a face without a chain gets this hint. With both present, "face" is refused below
        // as an unknown member.
        if (value.contains("face") && !value.contains("chain"))
            return fail(at(path, "face"), "a face pick is a selection of its own: {\"select\": {\"face\": N}}");
        for (const auto &member : value.items()) {
            if (member.key() == "chain" || member.key() == "tolerance") continue;
            if (std::optional<std::string> meant = likely_meant(member.key(), {"chain", "tolerance"}))
                return fail(at(path, member.key()), "not a rule a pick list knows; did you mean " + quoted(*meant) + "?");
            return fail(at(path, member.key()), "not a rule a pick list knows (a pick in a list is a tag, or "
                                                "{\"chain\": TAG} with \"tolerance\": T if wanted)");
        }
        // After the loop, the one way to get here without "chain" is an empty object or a lone
        // "tolerance".
        if (!value.contains("chain")) return fail(path, "a pick is a tag, or {\"chain\": TAG} for the chain of one");
        long long tag = 0;
        if (!read_int(value["chain"], at(path, "chain"), 0, std::numeric_limits<tag_t>::max(), &tag)) return false;
        standin::chain_pick pick;
        pick.position = position;
        pick.tag = static_cast<tag_t>(tag);
        if (value.contains("tolerance")) {
            const json &t = value["tolerance"];
            // Zero is allowed. Without the member, the chain pick keeps the tolerance it was
            // constructed with.
            if (!t.is_number() || !std::isfinite(t.get<double>()) || t.get<double>() < 0)
                return fail(at(path, "tolerance"), "must be a number from 0 up: how far apart ends may be and still touch");
            pick.tolerance = t.get<double>();
        }
        chains->push_back(pick);
        return true;
    }

    // Sets *rule only on success. The tests run from the particular to the general so that a near
    // miss gets a message of its own before the list of all forms is given.
    bool read_rule(const json &value, const json_path &path, std::optional<pick_rule> *rule)
    {
        const char *expected = "must be an array of tags, \"all\", {\"layer\": NAME}, {\"window\": [x0, y0, x1, y1]} "
                               "or {\"face\": N}";
        // A fresh rule already means "all", so that case needs nothing filled in.
        pick_rule r;
        if (value.is_string() && value.get<std::string>() == "all") {
            *rule = r;
            return true;
        }
        // Goes first because a face rule may have a second member, "loops", which the
        // single-member test below would refuse.
        if (value.is_object() && value.contains("face")) return read_face_rule(value, path, rule);
        if (value.is_string() && likely_meant(value.get<std::string>(), {"all"}))
            return fail(path, "not a rule; did you mean \"all\"?");
        // A single unknown member is named, with a suggestion where one is likely. An empty
        // object, or one with both "layer" and "window", falls to the general message below.
        if (value.is_object() && value.size() == 1 && !value.contains("layer") && !value.contains("window") &&
            !value.contains("face")) {
            const std::string &key = value.begin().key();
            if (!known_member(key, at(path, key), {"layer", "window", "face"}, "a selection by rule")) return false;
        }
        if (!value.is_object() || value.size() != 1) return fail(path, expected);
        if (value.contains("layer")) {
            if (!value["layer"].is_string()) return fail(at(path, "layer"), "must be a layer's name");
            r.how = pick_rule::by::layer;
            r.layer = value["layer"].get<std::string>();
        } else if (value.contains("window")) {
            const json &corners = value["window"];
            const char *four = "must be the window's corners [x0, y0, x1, y1], four finite numbers";
            // The corners may come in any order, as picked_by sorts them; here only their number
            // and finiteness matter.
            if (!corners.is_array() || corners.size() != 4) return fail(at(path, "window"), four);
            for (std::size_t k = 0; k < 4; ++k) {
                if (!corners[k].is_number() || !std::isfinite(corners[k].get<double>())) {
                    json_path corner = at(path, "window");
                    corner.push_back(k);
                    return fail(corner, four);
                }
                r.window[k] = corners[k].get<double>();
            }
            r.how = pick_rule::by::window;
        } else {
            return fail(path, expected);
        }
        *rule = r;
        return true;
    }

    // {"face": N}: the edges of face N's outer loop; {"face": N, "loops": "all"}: of every loop.
    bool read_face_rule(const json &value, const json_path &path, std::optional<pick_rule> *rule)
    {
        for (const auto &member : value.items()) {
            if (member.key() != "face" && member.key() != "loops")
                return fail(at(path, member.key()), "unknown member of a face pick (expected \"face\", \"loops\")");
        }
        pick_rule r;
        r.how = pick_rule::by::face;
        // The upper bound is only that of an int, since the part is not at hand while the session
        // is read. pick_rule_error later checks the number against the part's faces.
        if (!read_int(value["face"], at(path, "face"), 1, std::numeric_limits<int>::max(), &r.face)) return false;
        if (value.contains("loops")) {
            const json &loops = value["loops"];
            if (!loops.is_string() || (loops.get<std::string>() != "all" && loops.get<std::string>() != "outer"))
                return fail(at(path, "loops"), "must be \"outer\" (the outer loop's edges, as without it) or \"all\"");
            // "outer" leaves all_loops false, the same as leaving the member out.
            r.all_loops = loops.get<std::string>() == "all";
        }
        *rule = r;
        return true;
    }

    // Fills *out only at the end, once every member has been accepted. "call", "nth" and "code"
    // are required, "effects" is not.
    bool read_fault(const json &fault, const json_path &path, fault_spec *out)
    {
        if (!fault.is_object())
            return fail(path, "must be {\"call\": NAME, \"nth\": N, \"code\": C} (and \"effects\": E if wanted)");
        for (const auto &member : fault.items()) {
            if (!known_member(member.key(), at(path, member.key()), {"call", "nth", "code", "effects"}, "a fault"))
                return false;
        }
        // Must come before the lookups below: operator[] on a const json requires the key to
        // exist.
        for (const char *key : {"call", "nth", "code"}) {
            if (!fault.contains(key)) return fail(path, std::string("missing \"") + key + "\"");
        }
        const json &call = fault["call"];
        // Stays empty both for a value that is not text and for an unknown name, so one message
        // serves the two.
        std::optional<standin::operation> op;
        if (call.is_string()) op = standin::find_operation(call.get<std::string>());
        if (!op) return fail(at(path, "call"), "must name a host operation, e.g. \"UF_MODL_put_list_item\"");
        // A fault works by its code, so an operation that returns none is refused here instead of
        // being accepted without effect.
        if (!standin::returns_code(*op))
            return fail(at(path, "call"), call.get<std::string>() + " returns no code, so it cannot fail");
        long long nth = 0, code = 0;
        // Calls are counted from 1, so 0 is refused.
        if (!read_int(fault["nth"], at(path, "nth"), 1, std::numeric_limits<long>::max(), &nth)) return false;
        if (!read_int(fault["code"], at(path, "code"), std::numeric_limits<int>::min(),
                      std::numeric_limits<int>::max(), &code))
            return false;
        if (code == 0) return fail(at(path, "code"), "a failure code is not 0");
        standin::fault_effects effects = standin::fault_effects::none;
        if (fault.contains("effects")) {
            const json &value = fault["effects"];
            // true gives out_values and false gives none, the same as no member. "without arrays"
            // is the one text accepted.
            if (value.is_boolean())
                effects = value.get<bool>() ? standin::fault_effects::out_values : standin::fault_effects::none;
            else if (value.is_string() && value.get<std::string>() == "without arrays")
                effects = standin::fault_effects::out_values_without_arrays;
            else
                return fail(at(path, "effects"), "must be true, false or \"without arrays\"");
        }
        *out = {*op, static_cast<long>(nth), static_cast<int>(code), effects};
        return true;
    }

    // Borrowed, like error_, from parse_session's caller or its local session; the reader must not
    // outlive either.
    json_document &doc_;
    std::string *error_;
    // Null until read() sets it, so take() may run only from within read().
    session *out_ = nullptr;
    std::string top_key_;         // the last key of the top-level object
    bool in_array_ = false;       // inside the top-level "dialogs" or "faults" array
    std::size_t next_index_ = 0;  // index of the next element of that array
    std::string answer_key_;      // the last key of the answer being read
    std::size_t picks_seen_ = 0;  // in its "select" array
};

}  // namespace

// Only the text is passed on; parse_session builds a document of its own from it and the file
// name.
std::optional<session> load_session(const std::string &file, std::string *error)
{
    json_document doc;
    if (!read_text_file(file, max_session_file_bytes, &doc, error)) return std::nullopt;
    return parse_session(file, std::move(doc.text), error);
}

// The document is filled in before the reader is made, because the reader parses it in place and
// locates its errors through it. A failure gives nullopt, so no half-read session gets out.
std::optional<session> parse_session(const std::string &file, std::string text, std::string *error)
{
    session s;
    s.doc.file = file;
    s.doc.text = std::move(text);
    if (!session_reader(s.doc, error).read(&s)) return std::nullopt;
    return s;
}

// `selection_opened` is the dialog that did open, so the answer at `index` is of the other kind. A
// fired fault may explain the shift: a dialog that failed took no answer, and its answer was left
// for the next dialog.
std::string session_mismatch_error(const session &s, std::size_t index, bool selection_opened,
                                   const std::vector<standin::fired_fault> &fired)
{
    std::string what = selection_opened ? "a tolerance answer, but a selection dialog opened here"
                                        : "a selection answer, but the tolerance dialog opened here";
    for (const standin::fired_fault &fault : fired) {
        bool dialog = fault.op == standin::operation::UF_UI_select_with_class_dialog ||
                      fault.op == standin::operation::uc1609;
        // Faults of other operations, and those with effects, do not explain the shift. The first
        // one that does is mentioned and the search stops.
        if (!dialog || fault.effects != standin::fault_effects::none) continue;
        what += " (call " + std::to_string(fault.nth) + " of " + standin::operation_name(fault.op) +
                " failed by an injected fault, and a dialog that fails so takes no answer: "
                "leave its answer out, or give the fault \"effects\": true)";
        break;
    }
    return error_at(s.doc, {"dialogs", index}, what);
}

// Needs s.undo to be set, as it is dereferenced. The undo is not stored among the dialogs but
// follows all of them in the file, so its index there is dialogs.size(): after two answers it is
// entry 2.
std::string session_undo_error(const session &s, std::size_t marks_left)
{
    return error_at(s.doc, {"dialogs", s.dialogs.size(), "undo"},
                    "undo of " + std::to_string(*s.undo) + (*s.undo == 1 ? " mark" : " marks") + ", but the run left " +
                        std::to_string(marks_left) + (marks_left == 1 ? " undo mark" : " undo marks"));
}

// Returns the first rule that does not fit the part. rule_error objects to face rules only, which
// is why the path can end in "face" for whatever it reports.
std::optional<std::string> pick_rule_error(const session &s, const standin::part &part)
{
    for (std::size_t i = 0; i < s.dialogs.size(); ++i) {
        const std::optional<pick_rule> &rule = s.dialogs[i].rule;
        if (!rule) continue;
        std::string why = rule_error(*rule, part);
        if (!why.empty()) return error_at(s.doc, {"dialogs", i, "select", "face"}, why);
    }
    return std::nullopt;
}

// Answers are taken in file order, so the unused ones are the tail: with 3 answers and 1 taken,
// indices 1 and 2. Empty when all were taken.
std::vector<std::size_t> unused_answers(const session &s, std::size_t taken)
{
    std::vector<std::size_t> unused;
    for (std::size_t i = taken; i < s.dialogs.size(); ++i) unused.push_back(i);
    return unused;
}

// `index` must be below s.dialogs.size(), as the indices from unused_answers are.
std::string unused_answer_note(const session &s, std::size_t index)
{
    return error_at(s.doc, {"dialogs", index},
                    std::string(s.dialogs[index].is_selection ? "selection" : "tolerance") +
                        " answer not used: the command ended before a dialog asked for it");
}

}  // namespace hostsim
