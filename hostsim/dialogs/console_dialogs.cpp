#include "dialogs/console_dialogs.h"

#include "formats/json/json_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <limits>
#include <ostream>
#include <unordered_set>

namespace hostsim {

namespace {

constexpr std::size_t objects_listed = 40;  // a longer part is summed up after these

std::string trimmed(const std::string &text)
{
    std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return "";
    std::size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end - start + 1);
}

bool parse_tag(const std::string &word, tag_t *tag)
{
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    unsigned long long value = std::strtoull(word.c_str(), nullptr, 10);
    if (errno || value > std::numeric_limits<tag_t>::max()) return false;
    *tag = static_cast<tag_t>(value);
    return true;
}

std::string point_text(const standin::point3 &p)
{
    return "(" + number_text(p[0]) + ", " + number_text(p[1]) + ", " + number_text(p[2]) + ")";
}

// The picks as typed: tags, and chain picks where they stand among them.
std::string picks_text(const standin::selection_answer &answer)
{
    if (answer.picks.empty() && answer.chains.empty()) return "(nothing)";
    std::string text;
    auto add = [&text](const std::string &word) { text += (text.empty() ? "" : " ") + word; };
    std::size_t chain = 0;
    auto chains_before = [&](std::size_t position) {
        for (; chain < answer.chains.size() && answer.chains[chain].position <= position; ++chain) {
            const standin::chain_pick &pick = answer.chains[chain];
            add("chain " + std::to_string(pick.tag) +
                (pick.tolerance ? " tolerance " + number_text(*pick.tolerance) : std::string()));
        }
    };
    for (std::size_t i = 0; i < answer.picks.size(); ++i) {
        chains_before(i);
        add(std::to_string(answer.picks[i]));
    }
    chains_before(std::numeric_limits<std::size_t>::max());
    return text;
}

std::string response_text(int response)
{
    if (response == standin::response_back) return "back";
    if (response == standin::response_cancel) return "cancel";
    return "OK";
}

}  // namespace

std::string number_text(double value)
{
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    std::string text;
    append_number(&text, value);
    return text;
}

void console_user::message_shown(const std::string &text) { out_ << "Message: " << text << "\n"; }

void console_user::listing_written(const std::string &text)
{
    for (char c : text) {
        if (listing_line_start_) out_ << "Listing window: ";
        out_ << c;
        listing_line_start_ = c == '\n';
    }
}

void console_user::pick_refused(tag_t tag, const std::string &reason)
{
    out_ << "  pick " << tag << " refused: " << reason << "\n";
}

void print_selection(std::ostream &out, const standin::selection_request &request,
                     const standin::selection_answer &answer)
{
    out << request.prompt << "\n  > " << picks_text(answer);
    if (answer.response != standin::response_ok) out << " (" << response_text(answer.response) << ")";
    out << "\n";
}

void print_entry(std::ostream &out, const standin::entry_request &request, const standin::entry_answer &answer)
{
    out << request.text << "\n  " << (request.items.empty() ? "" : request.items[0]) << " ["
        << number_text(request.values.empty() ? 0.0 : request.values[0]) << "] > ";
    if (answer.response == standin::response_back || answer.response == standin::response_cancel)
        out << response_text(answer.response) << "\n";
    else if (answer.value)
        out << number_text(*answer.value) << "\n";
    else
        out << "(accepted)\n";
}

void session_dialogs::add_selection(standin::selection_answer answer, std::optional<pick_rule> rule)
{
    script_.add_selection(std::move(answer));
    rules_.push_back(std::move(rule));
}

standin::selection_answer session_dialogs::select(const standin::selection_request &request)
{
    std::size_t waiting = script_.remaining();
    standin::selection_answer answer = script_.select(request);
    if (script_.remaining() < waiting && !rules_.empty()) {  // a selection answer was taken
        std::optional<pick_rule> rule = std::move(rules_.front());
        rules_.pop_front();
        if (rule && part_) answer.picks = picked_by(*rule, *part_);
    }
    print_selection(out_, request, answer);
    return answer;
}

standin::entry_answer session_dialogs::enter_values(const standin::entry_request &request)
{
    standin::entry_answer answer = script_.enter_values(request);
    print_entry(out_, request, answer);
    return answer;
}

bool parse_picks(const std::string &line, const standin::selection_request &request, const standin::part &part,
                 std::vector<tag_t> *picks, std::string *error,
                 std::vector<tag_t> *typed, std::vector<standin::chain_pick> *chains)
{
    std::string words = line;
    for (char &c : words)
        if (c == ',') c = ' ';
    std::size_t pos = 0;
    auto next_word = [&words, &pos](std::string *word) {
        pos = words.find_first_not_of(" \t\r\n", pos);
        if (pos == std::string::npos) return false;
        std::size_t end = words.find_first_of(" \t\r\n", pos);
        *word = words.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end;
        return true;
    };
    std::string word;
    while (next_word(&word)) {
        if (word == "layer" || word == "window") {
            pick_rule rule;
            if (word == "layer") {
                rule.how = pick_rule::by::layer;
                // A drawing's layer names may hold spaces (and commas): such a name is typed in quotes.
                std::size_t start = line.find_first_not_of(" \t\r\n", pos);
                if (start != std::string::npos && line[start] == '"') {
                    std::size_t end = line.find('"', start + 1);
                    if (end == std::string::npos) {
                        *error = "layer name " + line.substr(start) + " has no closing quote";
                        return false;
                    }
                    rule.layer = line.substr(start + 1, end - start - 1);
                    pos = end + 1 < line.size() ? end + 1 : std::string::npos;
                } else if (!next_word(&rule.layer)) {
                    *error = "layer needs a name, as in: layer OUTLINE (or layer \"OUTER CONTOUR\")";
                    return false;
                }
            } else {
                rule.how = pick_rule::by::window;
                for (double &corner : rule.window) {
                    std::string number;
                    char *end = nullptr;
                    if (next_word(&number)) corner = std::strtod(number.c_str(), &end);
                    if (!end || *end != '\0' || !std::isfinite(corner)) {
                        *error = "window needs its corners, four numbers, as in: window 0 0 100 50";
                        return false;
                    }
                }
            }
            std::vector<tag_t> found = picked_by(rule, part);
            // A rule that finds nothing is most often a misspelt layer or a window
            // typed wrong: say so and ask again, as for a tag not in the part.
            if (found.empty()) {
                *error = rule.how == pick_rule::by::layer ? "no object on layer " + rule.layer
                                                          : std::string("no object lies wholly inside that window");
                return false;
            }
            picks->insert(picks->end(), found.begin(), found.end());
            continue;
        }
        if (word == "face") {
            // "face N": its outer loop's edges; "face N all": every loop's.
            pick_rule rule;
            rule.how = pick_rule::by::face;
            std::string number, next;
            tag_t face = NULL_TAG;
            if (!next_word(&number) || !parse_tag(number, &face)) {
                *error = "face needs a face's number, as in: face 3 (or face 3 all for every loop of it)";
                return false;
            }
            rule.face = face;
            std::size_t after_number = pos;
            if (next_word(&next) && next == "all") rule.all_loops = true;
            else pos = after_number;
            std::string why = rule_error(rule, part);
            if (!why.empty()) {
                *error = why;
                return false;
            }
            std::vector<tag_t> found = picked_by(rule, part);
            picks->insert(picks->end(), found.begin(), found.end());
            if (pos == std::string::npos) break;
            continue;
        }
        tag_t tag = NULL_TAG;
        std::size_t dash = word.find('-');
        if (word == "chain") {
            standin::chain_pick pick;
            pick.position = picks->size();
            std::string tag_word, next;
            if (!next_word(&tag_word) || !parse_tag(tag_word, &pick.tag)) {
                *error = "chain needs a tag, as in: chain 7 (or chain 7 tolerance 0.5)";
                return false;
            }
            // "tolerance T" may follow; any other word is the next pick.
            std::size_t after_tag = pos;
            if (next_word(&next) && next == "tolerance") {
                std::string number;
                double value = 0;
                if (!next_word(&number) || !parse_number(number, &value, error) || !std::isfinite(value) || value < 0) {
                    *error = "chain " + tag_word + " tolerance needs a number from 0 up, as in: chain 7 tolerance 0.5";
                    return false;
                }
                pick.tolerance = value;
            } else {
                pos = after_tag;
            }
            if (chains) chains->push_back(pick);
            if (typed) typed->push_back(pick.tag);
            if (pos == std::string::npos) break;
            continue;
        }
        if (word == "all") {
            std::vector<tag_t> found = picked_by(pick_rule(), part);
            picks->insert(picks->end(), found.begin(), found.end());
        } else if (parse_tag(word, &tag)) {
            picks->push_back(tag);
            if (typed) typed->push_back(tag);
        } else if (dash != std::string::npos) {
            tag_t low = NULL_TAG, high = NULL_TAG;
            if (!parse_tag(word.substr(0, dash), &low) || !parse_tag(word.substr(dash + 1), &high) || low > high) {
                *error = "cannot read '" + word + "' as a range such as 4-9";
                return false;
            }
            for (const standin::part_object *object : request.selectable())
                if (object->tag >= low && object->tag <= high) picks->push_back(object->tag);
        } else {
            *error = "cannot read '" + word + "': give tags such as 3 1 2, ranges such as 4-9, all, "
                     "layer NAME, window X0 Y0 X1 Y1, face N [all], or an empty line for nothing";
            return false;
        }
        if (pos == std::string::npos) break;
    }
    return true;
}

bool check_picks(const std::vector<tag_t> &picks, const standin::selection_request &request,
                 const standin::part &part, std::string *error)
{
    std::unordered_set<tag_t> selectable;
    for (const standin::part_object *object : request.selectable()) selectable.insert(object->tag);
    std::unordered_set<tag_t> seen;
    for (tag_t tag : picks) {
        const standin::part_object *object = part.find(tag);
        if (!object) *error = "no object " + std::to_string(tag) + " in the part";
        else if (!selectable.count(tag))
            *error = std::to_string(tag) + " is a " + standin::kind_name(object->kind) + ", which this dialog does not pick";
        else if (!seen.insert(tag).second) *error = std::to_string(tag) + " is picked twice";
        else continue;
        return false;
    }
    return true;
}

bool parse_number(const std::string &word, double *value, std::string *error)
{
    char *end = nullptr;
    errno = 0;
    double read = std::strtod(word.c_str(), &end);
    if (!end || end == word.c_str() || *end != '\0') {
        *error = "cannot read '" + word + "' as a number";
        return false;
    }
    // Too large becomes infinity and too small 0 without a word: neither is what was typed.
    if (errno == ERANGE && std::isinf(read)) {
        *error = "'" + word + "' is out of range: too large (at most about 1.8e308)";
        return false;
    }
    if (errno == ERANGE && read == 0) {
        *error = "'" + word + "' is out of range: too close to 0 (0, or at least about 4.9e-324)";
        return false;
    }
    *value = read;
    return true;
}

bool terminal_dialogs::read_answer(std::string *line)
{
    if (!std::getline(in_, *line)) {
        out_ << "\n";
        return false;
    }
    // Answers written on Windows end their lines with CR LF: the CR is not part
    // of the answer, and an echo of it would print a stray CR on this system only.
    if (!line->empty() && line->back() == '\r') line->pop_back();
    if (echo_) out_ << *line << "\n";
    return true;
}

standin::selection_answer terminal_dialogs::select(const standin::selection_request &request)
{
    std::ostream &out = out_;
    out << request.prompt << "\n";
    std::size_t shown = 0;
    const std::vector<const standin::part_object *> selectable = request.selectable();
    for (const standin::part_object *object : selectable) {
        if (shown++ == objects_listed) {
            out << "  ... and " << selectable.size() - objects_listed << " more\n";
            break;
        }
        out << "  " << object->tag << "  " << standin::kind_name(object->kind) << "  "
            << point_text(object->points.front()) << " -> " << point_text(object->points.back()) << "\n";
    }
    standin::selection_answer answer;
    while (true) {
        out << "  tags, ranges, all, layer NAME, window X0 Y0 X1 Y1, chain TAG [tolerance T]"
            << (part_->faces.empty() ? "" : ", face N [all]")
            << " (chains at " << number_text(request.chain_tolerance) << "), or empty for nothing > " << std::flush;
        std::string line;
        answer.picks.clear();
        answer.chains.clear();
        if (!read_answer(&line)) return answer;  // end of input: nothing picked
        std::string error;
        // Tags typed one by one are checked here; what a rule finds goes to the
        // dialog, which refuses what its mask does not admit, as it would a click.
        std::vector<tag_t> typed;
        if (parse_picks(line, request, *part_, &answer.picks, &error, &typed, &answer.chains) &&
            check_picks(typed, request, *part_, &error))
            return answer;
        out << "  " << error << "; pick again\n";
    }
}

standin::entry_answer terminal_dialogs::enter_values(const standin::entry_request &request)
{
    std::ostream &out = out_;
    out << request.text << "\n";
    standin::entry_answer answer;
    while (true) {
        out << "  " << (request.items.empty() ? "" : request.items[0]) << " ["
            << number_text(request.values.empty() ? 0.0 : request.values[0])
            << "] (number, empty to accept, back, cancel) > " << std::flush;
        std::string line;
        if (!read_answer(&line)) {
            answer.response = standin::response_cancel;  // end of input ends the command
            return answer;
        }
        std::string word = trimmed(line);
        if (word.empty()) return answer;
        if (word == "back" || word == "cancel") {
            answer.response = word == "back" ? standin::response_back : standin::response_cancel;
            return answer;
        }
        double value = 0;
        std::string error;
        if (parse_number(word, &value, &error)) {
            answer.value = value;
            return answer;
        }
        out << "  " << error << "\n";
    }
}

}  // namespace hostsim
