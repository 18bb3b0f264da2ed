/*
 * Runs the selection and tolerance dialogs as console text, either from a script whose answers are
 * printed beside the prompts or from lines typed at a terminal. A typed pick line passes through
 * parse_picks, where a pick_reader turns its words into picks, chain picks and a description of
 * what was said; check_picks then tests the tags typed out, and select reports what was taken.
 * State carries from one dialog to the next: select leaves the number of picked objects in
 * picked_, enter_values notes the part's object count and marks the pass pending, and the next
 * message or selection reports the curve that came of it. Layer, window and range picks are handed
 * on without check_picks, because the dialog's own mask decides on them.
 */
#include "dialogs/console_dialogs.h"

#include "dialogs/undo.h"
#include "dialogs/object_listing.h"
#include "formats/dxf/dxf_codes.h"
#include "formats/json/json_text.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <limits>
#include <ostream>
#include <unordered_set>

namespace hostsim {

namespace {

std::string trimmed(const std::string &text)
{
    std::size_t start = text.find_first_not_of(" \t\r\n");
    // Blank text has no first character to keep, and substr would throw if started at npos. The
    // empty result is what the dialogs test for as an empty line.
    if (start == std::string::npos) return "";
    std::size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end - start + 1);
}

// Writes *tag only on success. A word such as 4-9 fails here, which is how tags_or_range comes to
// read it as a range.
bool parse_tag(const std::string &word, tag_t *tag)
{
    // Digits alone are let through because strtoull would also take leading spaces and a sign,
    // turning -1 into a huge value, and would stop quietly at trailing letters.
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    unsigned long long value = std::strtoull(word.c_str(), nullptr, 10);
    // Two overflows are caught: errno for a value too large for unsigned long long, the comparison
    // for one that fits there but not in tag_t.
    if (errno || value > std::numeric_limits<tag_t>::max()) return false;
    *tag = static_cast<tag_t>(value);
    return true;
}

// The picks as typed: tags, and chain picks where they stand among them.
std::string picks_text(const standin::selection_answer &answer)
{
    if (answer.picks.empty() && answer.chains.empty()) return "(nothing)";
    std::string text;
    auto add = [&text](const std::string &word) { text += (text.empty() ? "" : " ") + word; };
    std::size_t chain = 0;
    // Adds the chains that stand before the pick at this index. The counter `chain` lives outside
    // the lambda, so a chain is printed once. With picks 3 and 5 and chain 7 at position 1, index
    // 0 adds no chain, then 3; index 1 adds chain 7, then 5: "3 chain 7 5". The chains must come
    // in order of position, as pick_reader stores them.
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
    // A chain typed after the last pick has a position equal to the number of picks, which the
    // loop does not reach; the largest position lets out whatever is left.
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

// The text may arrive in pieces, so the start-of-line flag outlives the call: "ab" and then "c\n"
// print as one line with one prefix. The prefix waits for the next character, so a closing newline
// leaves no bare prefix behind.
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
    // The script and rules_ are parallel queues. An answer without a rule still pushes an empty
    // entry, or later rules would be applied to the wrong answers.
    script_.add_selection(std::move(answer));
    rules_.push_back(std::move(rule));
}

standin::selection_answer session_dialogs::select(const standin::selection_request &request)
{
    // The count is taken before the script answers, so that a call which uses up no selection
    // answer also leaves rules_ alone and the two queues stay in step.
    std::size_t waiting = script_.remaining();
    standin::selection_answer answer = script_.select(request);
    if (script_.remaining() < waiting && !rules_.empty()) {  // a selection answer was taken
        std::optional<pick_rule> rule = std::move(rules_.front());
        rules_.pop_front();
        // The rule is worked out now, on the part as it stands at this dialog, and its result
        // replaces the scripted picks. With no part set, the scripted picks stand.
        if (rule && part_) answer.picks = picked_by(*rule, *part_);
    }
    print_selection(out_, request, answer);
    return answer;
}

standin::entry_answer session_dialogs::enter_values(const standin::entry_request &request)
{
    standin::entry_answer answer = script_.enter_values(request);
    print_entry(out_, request, answer);
    // Warnings are about the value in force, so they are asked for with the typed value or, when
    // none was given, the one the dialog offered. They go to warnings_, apart from the dialog text
    // in out_; back and cancel use no value and bring none.
    if (request.warnings && answer.response != standin::response_back && answer.response != standin::response_cancel) {
        const double taken = answer.value ? *answer.value : request.values.empty() ? 0.0 : request.values[0];
        for (const std::string &line : request.warnings(taken)) warnings_ << "hostsim: warning: " << line << "\n";
    }
    return answer;
}

namespace {

// Reads a pick line, form by form (pick_forms()).
class pick_reader {
public:
    // Keeps references and pointers to its arguments, so it must not outlive them. `picks` and
    // `error` are written without a test and must be given; `typed`, `chains` and `said` may be
    // null when the caller has no use for them.
    pick_reader(const std::string &line, const standin::selection_request &request, const standin::part &part,
                const entity_handles *handles, std::vector<tag_t> *picks, std::vector<tag_t> *typed,
                std::vector<standin::chain_pick> *chains, std::vector<typed_pick> *said, std::string *error)
        : line_(line), request_(request), part_(part), handles_(handles), picks_(picks), typed_(typed),
          chains_(chains), said_(said), error_(error)
    {
        // Commas are replaced one for one, so words_ and line_ keep the same length and pos_ is an
        // index into both. layer() depends on this to read a quoted name from line_ with its
        // commas intact.
        words_ = line;
        for (char &c : words_)
            if (c == ',') c = ' ';
    }

    bool read();

    // The forms that start with a word, each reading what follows it.
    bool all();
    bool layer();
    bool window();
    bool chain();
    bool face();
    bool handle();

private:
    // Leaves pos_ just behind the word, or at npos when the word ends the line; a further call
    // then returns false. On false *word is untouched. Callers that look one word ahead save pos_
    // first and put it back.
    bool next_word(std::string *word)
    {
        pos_ = words_.find_first_not_of(" \t\r\n", pos_);
        if (pos_ == std::string::npos) return false;
        std::size_t end = words_.find_first_of(" \t\r\n", pos_);
        *word = words_.substr(pos_, end == std::string::npos ? std::string::npos : end - pos_);
        pos_ = end;
        return true;
    }
    bool fail(const std::string &what)
    {
        *error_ = what;
        return false;
    }
    void say(const std::string &what, std::vector<tag_t> names)
    {
        if (said_) said_->push_back({what, std::move(names)});
    }
    // Objects a rule found, handed to the dialog as clicks: its mask decides.
    void found(const std::string &what, const std::vector<tag_t> &tags)
    {
        picks_->insert(picks_->end(), tags.begin(), tags.end());
        say(what, tags);
    }
    bool tags_or_range(const std::string &word);

    const std::string &line_;
    std::string words_;  // commas read as spaces
    std::size_t pos_ = 0;
    const standin::selection_request &request_;
    const standin::part &part_;
    const entity_handles *handles_;
    std::vector<tag_t> *picks_, *typed_;
    std::vector<standin::chain_pick> *chains_;
    std::vector<typed_pick> *said_;
    std::string *error_;
    bool in_tags_ = false;  // the last pick said was tags typed one by one, which the next one joins
};

// One row serves both the reader and the help: read() looks words up here and pick_forms() lists
// the same rows, so what is offered and what is understood agree. A null `offered` means the form
// is there for any part.
struct form_entry {
    pick_form form;
    bool (pick_reader::*read)();  // nullptr: tags and ranges, which start with no word
    bool (*offered)(const standin::part &, const entity_handles *);
};

bool drawing_with_handles(const standin::part &, const entity_handles *handles) { return handles && handles->carried; }
bool model_with_faces(const standin::part &part, const entity_handles *) { return !part.faces.empty(); }

const form_entry form_table[] = {
    {{"", "tags such as 3 1 2"}, nullptr, nullptr},
    {{"", "ranges such as 4-9"}, nullptr, nullptr},
    {{"all", "all"}, &pick_reader::all, nullptr},
    {{"layer", "layer NAME"}, &pick_reader::layer, nullptr},
    {{"window", "window X0 Y0 X1 Y1"}, &pick_reader::window, nullptr},
    {{"chain", "chain TAG [tolerance T]"}, &pick_reader::chain, nullptr},
    {{"face", "face N [all]"}, &pick_reader::face, model_with_faces},
    {{"handle", "handle H"}, &pick_reader::handle, drawing_with_handles},
};

bool pick_reader::read()
{
    std::string word;
    while (next_word(&word)) {
        const form_entry *form = nullptr;
        // A form that is not offered does not match, so "face" in a part without faces falls
        // through to tags_or_range, whose error lists the forms this part does have. The rows
        // without a reader are skipped here for the same reason: tags and ranges have no leading
        // word.
        for (const form_entry &entry : form_table)
            if (entry.read && word == entry.form.word && (!entry.offered || entry.offered(part_, handles_))) form = &entry;
        if (form) {
            // Ends a run of tags, so "3 1 all 2" is said as three picks: tags 3 1, all, tag 2.
            in_tags_ = false;
            if (!(this->*form->read)()) return false;
        } else if (!tags_or_range(word)) {
            return false;
        }
        if (pos_ == std::string::npos) break;
    }
    return true;
}

bool pick_reader::all()
{
    found("all", picked_by(pick_rule(), part_));
    return true;
}

bool pick_reader::layer()
{
    pick_rule rule;
    rule.how = pick_rule::by::layer;
    // A drawing's layer names may hold spaces (and commas): such a name is typed in quotes.
    std::size_t start = line_.find_first_not_of(" \t\r\n", pos_);
    // The quote is looked for in line_, where commas still stand: layer "A,B" 7 gives the name A,B
    // and goes on at 7. Without quotes the comma separates, so layer A,B reads layer A and then B
    // as the next pick.
    if (start != std::string::npos && line_[start] == '"') {
        std::size_t end = line_.find('"', start + 1);
        if (end == std::string::npos) return fail("layer name " + line_.substr(start) + " has no closing quote");
        rule.layer = line_.substr(start + 1, end - start - 1);
        pos_ = end + 1 < line_.size() ? end + 1 : std::string::npos;
    } else if (!next_word(&rule.layer)) {
        return fail("layer needs a name, as in: layer OUTLINE (or layer \"OUTER CONTOUR\")");
    }
    std::vector<tag_t> tags = picked_by(rule, part_);
    // A rule that finds nothing is most often a misspelt layer or a window
    // typed wrong: say so and ask again, as for a tag not in the part.
    if (tags.empty()) return fail("no object on layer " + rule.layer);
    found("layer " + rule.layer, tags);
    return true;
}

bool pick_reader::window()
{
    pick_rule rule;
    rule.how = pick_rule::by::window;
    for (double &corner : rule.window) {
        std::string number;
        char *end = nullptr;
        if (next_word(&number)) corner = std::strtod(number.c_str(), &end);
        // `end` stays null when the line runs out of words and points at the leftover when a word
        // is not wholly a number. The finite test is needed because strtod also reads "inf" and
        // "nan".
        if (!end || *end != '\0' || !std::isfinite(corner))
            return fail("window needs its corners, four numbers, as in: window 0 0 100 50");
    }
    std::vector<tag_t> tags = picked_by(rule, part_);
    if (tags.empty()) return fail("no object lies wholly inside that window");
    found("window", tags);
    return true;
}

bool pick_reader::chain()
{
    standin::chain_pick pick;
    // The position is the number of plain picks read so far, which keeps the chain's place among
    // them: in "3 chain 7 5" it is 1, after 3 and before 5.
    pick.position = picks_->size();
    std::string tag_word, next;
    if (!next_word(&tag_word) || !parse_tag(tag_word, &pick.tag))
        return fail("chain needs a tag, as in: chain 7 (or chain 7 tolerance 0.5)");
    // "tolerance T" may follow; any other word is the next pick.
    std::size_t after_tag = pos_;
    if (next_word(&next) && next == "tolerance") {
        std::string number;
        double value = 0;
        // Zero is a valid tolerance. parse_number lets typed "inf" and "nan" through, so they are
        // refused here, and fail() replaces its message with one that names the chain.
        if (!next_word(&number) || !parse_number(number, &value, error_) || !std::isfinite(value) || value < 0)
            return fail("chain " + tag_word + " tolerance needs a number from 0 up, as in: chain 7 tolerance 0.5");
        pick.tolerance = value;
    } else {
        // The word read ahead was not "tolerance", so it is given back: in "chain 7 12" the 12
        // becomes the next pick.
        pos_ = after_tag;
    }
    if (chains_) chains_->push_back(pick);
    // The request's tolerance is used for the preview, while pick.tolerance stays empty, so the
    // answer still shows that none was typed.
    double tolerance = pick.tolerance.value_or(request_.chain_tolerance);
    std::vector<tag_t> members;
    const standin::part_object *object = part_.find(pick.tag);
    // What the chain holds, to say; the dialog walks it again as it takes the pick.
    if (request_.chain_of && object && (!request_.admits || request_.admits(*object)))
        members = request_.chain_of(pick.tag, tolerance).members;
    say("chain " + tag_word + (pick.tolerance ? " tolerance " + number_text(tolerance) : std::string()), members);
    return true;
}

bool pick_reader::face()
{
    // "face N": its outer loop's edges; "face N all": every loop's.
    pick_rule rule;
    rule.how = pick_rule::by::face;
    std::string number, next;
    tag_t face = NULL_TAG;
    if (!next_word(&number) || !parse_tag(number, &face))
        return fail("face needs a face's number, as in: face 3 (or face 3 all for every loop of it)");
    rule.face = face;
    std::size_t after_number = pos_;
    // As with a chain's tolerance, a following word other than "all" is handed back: "face 3 4"
    // takes the outer loop of face 3 and then tag 4.
    if (next_word(&next) && next == "all") rule.all_loops = true;
    else pos_ = after_number;
    std::string why = rule_error(rule, part_);
    if (!why.empty()) return fail(why);
    found("face " + number + (rule.all_loops ? " all" : ""), picked_by(rule, part_));
    return true;
}

bool pick_reader::handle()
{
    std::string word;
    std::uint64_t value = 0;
    if (!next_word(&word) || !dxf::parse_handle(word, &value))
        return fail("handle needs the entity's handle as the drawing writes it, hexadecimal, as in: handle 2F");
    std::vector<tag_t> tags = handles_->tags_of(value, part_);
    // handles_ is used without a null test because this form is matched only when
    // drawing_with_handles has found it set.
    if (tags.empty()) return fail("no object comes from an entity with handle " + dxf::handle_text(value));
    found("handle " + dxf::handle_text(value), tags);
    return true;
}

bool pick_reader::tags_or_range(const std::string &word)
{
    tag_t tag = NULL_TAG;
    if (parse_tag(word, &tag)) {
        // A tag typed out goes into `typed` as well as the picks, and a range goes into the picks
        // alone. That split decides which picks check_picks tests.
        picks_->push_back(tag);
        if (typed_) typed_->push_back(tag);
        // Tags typed one after another are said as one pick.
        if (said_ && in_tags_) {
            // When a second tag joins the first, the word turns plural: "tag 3" becomes "tags 3",
            // then " 1" makes it "tags 3 1". At the third tag the pick holds two names already and
            // the text is left as it is. in_tags_ guarantees that the last entry is this run.
            if (said_->back().names.size() == 1) said_->back().what.replace(0, 3, "tags");
            said_->back().what += " " + word;
            said_->back().names.push_back(tag);
        } else {
            say("tag " + word, {tag});
        }
        in_tags_ = true;
        return true;
    }
    in_tags_ = false;
    std::size_t dash = word.find('-');
    if (dash != std::string::npos) {
        tag_t low = NULL_TAG, high = NULL_TAG;
        // Both sides of the first dash must be plain tags, so -9, 4- and 4-9-12 are refused, as is
        // 9-4 for its order. 4-4 is a range of one.
        if (!parse_tag(word.substr(0, dash), &low) || !parse_tag(word.substr(dash + 1), &high) || low > high)
            return fail("cannot read '" + word + "' as a range such as 4-9");
        std::vector<tag_t> tags;
        // The range is matched against the objects that can be picked, so gaps in the numbering
        // are passed over. A range that meets none still succeeds, and select() reports it as
        // "nothing new".
        for (const standin::part_object *object : request_.selectable())
            if (object->tag >= low && object->tag <= high) tags.push_back(object->tag);
        picks_->insert(picks_->end(), tags.begin(), tags.end());
        say(word, tags);
        return true;
    }
    return fail("cannot read '" + word + "': a pick is one of " + pick_forms_text(part_, handles_) +
                "; or an empty line for nothing, back, cancel");
}

}  // namespace

std::vector<pick_form> pick_forms(const standin::part &part, const entity_handles *handles)
{
    std::vector<pick_form> forms;
    for (const form_entry &entry : form_table)
        if (!entry.offered || entry.offered(part, handles)) forms.push_back(entry.form);
    return forms;
}

std::string pick_forms_text(const standin::part &part, const entity_handles *handles)
{
    std::string text;
    for (const pick_form &form : pick_forms(part, handles)) text += (text.empty() ? "" : ", ") + std::string(form.shown);
    return text;
}

// Results are appended, so the caller passes empty vectors. On false they may already hold the
// picks from the words before the unreadable one and should be dropped.
bool parse_picks(const std::string &line, const standin::selection_request &request, const standin::part &part,
                 std::vector<tag_t> *picks, std::string *error, std::vector<tag_t> *typed,
                 std::vector<standin::chain_pick> *chains, const entity_handles *handles, std::vector<typed_pick> *said)
{
    return pick_reader(line, request, part, handles, picks, typed, chains, said, error).read();
}

std::string ctrl_c_text(const std::string &dialog, std::size_t picks_dropped)
{
    std::string text = "Ctrl-C cancelled " + dialog;
    if (picks_dropped == 0) return text + ".";
    return text + ": " + (picks_dropped == 1 ? std::string("the 1 object picked in this pass is not joined.")
                                             : "the " + std::to_string(picks_dropped) +
                                                   " objects picked in this pass are not joined.");
}

bool check_picks(const std::vector<tag_t> &picks, const standin::selection_request &request,
                 const standin::part &part, std::string *error)
{
    std::unordered_set<tag_t> selectable;
    for (const standin::part_object *object : request.selectable()) selectable.insert(object->tag);
    std::unordered_set<tag_t> seen;
    // Stops at the first bad pick. The order of the tests settles the message: a tag not in the
    // part, then a kind the dialog does not take, then a repeat within this list. A good tag
    // reaches the continue; the other branches fall to the return with *error set.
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

// The whole word must be a number: "5mm" and an empty word are refused. *value is written on
// success alone. Typed "inf" and "nan" count as numbers here, so a caller that needs a finite
// value tests for it, as chain() does.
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
    // The test for zero matters because a library may also report ERANGE for a tiny result it can
    // still hold: 1e-320 is kept, while 1e-400 would become 0 and is refused.
    if (errno == ERANGE && read == 0) {
        *error = "'" + word + "' is out of range: too close to 0 (0, or at least about 4.9e-324)";
        return false;
    }
    *value = read;
    return true;
}

namespace {

constexpr std::size_t tags_named = 10;  // in the line that says what a pick took

// Long lists are cut: 13 tags give the first ten and then "... 3 more", while exactly ten are
// shown without a tail.
std::string some_tags(const std::vector<tag_t> &tags)
{
    std::string text;
    for (std::size_t i = 0; i < tags.size() && i < tags_named; ++i)
        text += (i ? ", " : "") + std::to_string(tags[i]);
    if (tags.size() > tags_named) text += ", ... " + std::to_string(tags.size() - tags_named) + " more";
    return text;
}

std::string objects_text(std::size_t n) { return n == 1 ? "1 object" : std::to_string(n) + " objects"; }

// read_answer compares its `dialog` argument with this array by address, not by text, so callers
// must pass the array itself and not a literal with the same words.
const char selection_dialog[] = "the selection dialog";
const char tolerance_dialog[] = "the tolerance dialog";

}  // namespace

std::size_t terminal_dialogs::joined_so_far() const
{
    std::size_t now = part_->objects().size();
    // The counts are unsigned, so a part with fewer objects than at the start would wrap to a huge
    // number without this test.
    return now > objects_at_start_ ? now - objects_at_start_ : 0;
}

// Returns a piece of a sentence, in lower case and without a full stop, for callers to set into
// their own. With 2 picks and 1 curve joined it reads "the 2 objects picked in this pass are not
// joined; the 1 curve joined before stays". It is not empty for any count.
std::string terminal_dialogs::what_ending_leaves(std::size_t picks) const
{
    std::string text;
    if (picks == 1) text = "the 1 object picked in this pass is not joined; ";
    else if (picks > 1) text = "the " + std::to_string(picks) + " objects picked in this pass are not joined; ";
    std::size_t joined = joined_so_far();
    if (joined == 0) return text + "no curve was joined";
    return text + (joined == 1 ? std::string("the 1 curve joined before stays")
                               : "the " + std::to_string(joined) + " curves joined before stay");
}

// False stands for both end of input and Ctrl-C; *interrupted tells them apart. It is set to true
// but not cleared, so the caller starts it at false.
bool terminal_dialogs::read_answer(std::string *line, const char *dialog, bool *interrupted)
{
    typed_input::got got = in_.read_line(line);
    if (got == typed_input::got::line) {
        if (echo_) out_ << *line << "\n";
        return true;
    }
    out_ << "\n";
    if (got == typed_input::got::interrupted) {
        // As --serve does: the open dialog is cancelled, the command ends, and the outputs are written.
        *interrupted = true;
        // Asked with 0 picks because ctrl_c_text already tells what becomes of the picked objects;
        // the clause then starts a sentence of its own, hence the capital.
        std::string leaves = what_ending_leaves(0);
        leaves[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(leaves[0])));
        out_ << ctrl_c_text(dialog, dialog == selection_dialog ? 0 : picked_) << " " << leaves
             << ". A second Ctrl-C ends hostsim at once, writing nothing.\n";
    }
    return false;
}

void terminal_dialogs::say_what_the_pass_made()
{
    // Both message_shown and select call this, whichever comes first after a pass. The flag lets
    // the first call report and keeps the later ones silent.
    if (!pass_pending_) return;
    pass_pending_ = false;
    const std::vector<standin::part_object> &objects = part_->objects();
    // A join is recognised by a larger object count together with a last object that names its
    // sources. This relies on a new curve standing at the end of the list.
    if (objects.size() > objects_before_join_ && !objects.back().joined_from.empty()) {
        const standin::part_object &curve = objects.back();
        out_ << "  curve " << curve.tag << ", a " << shape_name(curve, *part_) << ", joined from "
             << objects_text(curve.joined_from.size()) << " (" << some_tags(curve.joined_from.to_vector()) << ")\n";
    } else {
        out_ << "  no curve joined from the " << objects_text(picked_) << " picked (the message says why); "
             << "the command ends: " << what_ending_leaves(0) << ".\n";
    }
}

void terminal_dialogs::message_shown(const std::string &text)
{
    // The message goes out before the outcome, since the line for a failed join points the user to
    // the message for the reason.
    console_user::message_shown(text);
    say_what_the_pass_made();
}

standin::selection_answer terminal_dialogs::select(const standin::selection_request &request)
{
    // Must come before picked_ is reset below, because the report on the previous pass still uses
    // that count.
    say_what_the_pass_made();
    std::ostream &out = out_;
    out << request.prompt << "\n";
    const std::vector<const standin::part_object *> selectable = request.selectable();
    print_object_listing(out, selectable, *part_, handles_);
    out << "  Picks: " << pick_forms_text(*part_, handles_) << "; chains at " << number_text(request.chain_tolerance)
        << " unless given a tolerance. An empty line picks nothing; back or cancel ends the command.\n";
    standin::selection_answer answer;
    picked_ = 0;
    while (true) {
        out << "  pick > " << std::flush;
        std::string line;
        // Cleared on every round: a refused line may have left picks behind, and they must not mix
        // with the next attempt.
        answer.picks.clear();
        answer.chains.clear();
        bool interrupted = false;
        if (!read_answer(&line, selection_dialog, &interrupted)) {
            // End of input: nothing picked. Ctrl-C: cancelled.
            if (interrupted) answer.response = standin::response_cancel;
            return answer;
        }
        std::string word = trimmed(line);
        // The trimmed line as a whole is compared, so "back 3" is not Back; it is read as picks
        // and refused.
        if (word.empty() || word == "back" || word == "cancel") {
            // The dialog's OK with nothing picked, its Back, its Cancel: each ends the command.
            if (word == "back") answer.response = standin::response_back;
            if (word == "cancel") answer.response = standin::response_cancel;
            out << "  " << (word.empty() ? "nothing picked" : word) << ": the command ends; " << what_ending_leaves(0)
                << ".\n";
            return answer;
        }
        std::string error;
        // Tags typed one by one are checked here; what a rule finds goes to the
        // dialog, which refuses what its mask does not admit, as it would a click.
        std::vector<tag_t> typed;
        std::vector<typed_pick> said;
        bool taken = parse_picks(line, request, *part_, &answer.picks, &error, &typed, &answer.chains, handles_, &said) &&
                     check_picks(typed, request, *part_, &error);
        // A chain's tag must be one the dialog picks; it may be picked already, as the chain's members may.
        for (std::size_t i = 0; taken && i < answer.chains.size(); ++i)
            taken = check_picks({answer.chains[i].tag}, request, *part_, &error);
        if (!taken) {
            out << "  " << error << "; pick again\n";
            continue;
        }
        // What each pick takes, as the dialog will take it: what its mask admits, each object once.
        std::unordered_set<tag_t> seen;
        // `seen` spans all the picks of the line. With objects 3, 4 and 5 all admitted, the line
        // "3 4 all" reports 2 objects (3, 4) for the tags, then 1 object (5), 2 picked already.
        // This is a report only: answer.picks keeps its repeats.
        for (const typed_pick &pick : said) {
            std::vector<tag_t> taken;
            std::size_t already = 0;
            for (tag_t tag : pick.names) {
                const standin::part_object *object = part_->find(tag);
                if (!object || (request.admits && !request.admits(*object))) continue;
                if (seen.insert(tag).second) taken.push_back(tag);
                else ++already;
            }
            out << "  " << pick.what << ": "
                << (taken.empty() ? std::string("nothing new") : objects_text(taken.size()) + " (" + some_tags(taken) + ")")
                << (already ? ", " + std::to_string(already) + " picked already" : std::string()) << "\n";
        }
        // Counts distinct admitted objects, chain members included. The tolerance dialog and the
        // report on the pass use it later.
        picked_ = seen.size();
        if (said.size() > 1) out << "  in all: " << objects_text(picked_) << "\n";
        return answer;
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
        bool interrupted = false;
        if (!read_answer(&line, tolerance_dialog, &interrupted)) {
            answer.response = standin::response_cancel;  // end of input, or Ctrl-C, ends the command
            return answer;
        }
        std::string word = trimmed(line);
        if (word == "back" || word == "cancel") {
            // The host's tolerance dialog ends the command on Back as on Cancel, and so does the page's.
            answer.response = word == "back" ? standin::response_back : standin::response_cancel;
            out << "  " << word << ": the command ends; " << what_ending_leaves(picked_) << ".\n";
            return answer;
        }
        double value = 0;
        std::string error;
        // An empty line leaves answer.value unset, which is how accepting the offered value
        // differs from typing that same number. An unreadable word falls through to the error and
        // the question is put again.
        if (word.empty() || parse_number(word, &value, &error)) {
            if (!word.empty()) answer.value = value;
            print_warnings(request, !word.empty() ? value : request.values.empty() ? 0.0 : request.values[0]);
            // Set here and not on back or cancel, which start no join to report. The object count
            // is taken before returning, while the part is still as it was ahead of the join.
            pass_pending_ = true;
            objects_before_join_ = part_->objects().size();
            return answer;
        }
        out << "  " << error << "\n";
    }
}

void terminal_dialogs::offer_undo(standin::host &host)
{
    if (host.undo_marks().empty()) return;
    out_ << "The command has ended. " << host.undo_marks().size()
         << (host.undo_marks().size() == 1 ? " undo mark is" : " undo marks are") << " left.\n";
    // The marks are asked for afresh on every round, so the label shown belongs to the host's
    // present state. The offer ends when no marks are left, on an empty line, or when input ends
    // or is interrupted; another word just brings the question again.
    while (!host.undo_marks().empty()) {
        out_ << "  undo (" << undo_label(host) << ": " << undo_what(host) << "), or empty to finish > " << std::flush;
        std::string line;
        bool interrupted = false;
        if (!read_answer(&line, "the undo offer", &interrupted)) return;
        const std::string word = trimmed(line);
        if (word.empty()) return;
        if (word == "undo") out_ << undo_last_mark(host) << "\n";
        else out_ << "  cannot read '" << word << "': type undo, or an empty line to finish\n";
    }
}

void terminal_dialogs::print_warnings(const standin::entry_request &request, double tolerance)
{
    // The host's dialog takes the value: the warnings say what follows from it.
    if (!request.warnings) return;
    for (const std::string &line : request.warnings(tolerance)) out_ << "  warning: " << line << "\n";
}

}  // namespace hostsim
