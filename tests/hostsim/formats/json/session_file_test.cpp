// A session's mistakes, named as the user wrote them: a misspelt member as
// misspelt, a rule where it cannot stand as that rule.
#include "formats/json/session_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Each row is a session with one mistake that parse_session must refuse, and the error is compared
// whole: file name, line, column, path to the member, and advice. A change to any wording
// therefore has to be made here too.
TEST(session_file, mistakes_are_named_in_the_users_terms)
{
    struct mistake {
        const char *text;     // the session file
        const char *message;  // the whole error
    };
    // Line and column count from 1, and the column is where the member's value starts, not its
    // name. In the first row "selct" opens at column 15 and its value, the bracket, at 24. A near
    // miss gets one suggestion; a name far from all the known ones, such as "answer", gets the
    // list of what is allowed instead.
    const mistake mistakes[] = {
        {R"({"dialogs": [{"selct": [1]}]})", R"(s.json:1:24: dialogs[0].selct: not a member of an answer; did you mean "select"?)"},
        {R"({"dialogs": [{"Select": [1]}]})", R"(s.json:1:25: dialogs[0].Select: not a member of an answer; did you mean "select"?)"},
        {R"({"dialogs": [{"tolerence": 2}]})", R"(s.json:1:28: dialogs[0].tolerence: not a member of an answer; did you mean "tolerance"?)"},
        {R"({"dialogs": [{"answer": 2}]})",
         R"(s.json:1:25: dialogs[0].answer: not a member of an answer (it has "select", "tolerance" and "response"))"},
        {R"({"dialogs": [{"select": [1], "tolerance": 2}]})",
         "s.json:1:43: dialogs[0].tolerance: an answer is a selection or a tolerance, not both: the tolerance goes in "
         "an answer of its own, after the selection's"},
        {R"({"dialogs": [{"response": "cancel"}]})",
         R"(s.json:1:27: dialogs[0].response: a response is the dialog's number for it: 1 for back, 2 for cancel, 3 for OK, not "cancel")"},
        {R"({"dialog": []})", R"(s.json:1:12: dialog: not a member of a session; did you mean "dialogs"?)"},
        {R"({"listing": true})",
         R"(s.json:1:13: listing: not a member of a session (it has "dialogs", "faults" and "listing_window"))"},
        {R"({"faults": [{"cal": "uc1609", "nth": 1, "code": 1}]})",
         R"(s.json:1:21: faults[0].cal: not a member of a fault; did you mean "call"?)"},
        // Picks: a rule a pick list does not know, a whole-selection rule inside a list, a misspelt rule.
        {R"({"dialogs": [{"select": [{"chian": 7}]}]})",
         R"(s.json:1:36: dialogs[0].select[0].chian: not a rule a pick list knows; did you mean "chain"?)"},
        {R"({"dialogs": [{"select": [{"loop": 7}]}]})",
         R"(s.json:1:35: dialogs[0].select[0].loop: not a rule a pick list knows (a pick in a list is a tag, or {"chain": TAG} with "tolerance": T if wanted))"},
        {R"({"dialogs": [{"select": [{"layer": "FLAT"}]}]})",
         R"(s.json:1:26: dialogs[0].select[0]: {"layer": ...} picks a whole selection, not one pick among tags: write {"select": {"layer": ...}})"},
        {R"({"dialogs": [{"select": [1, "all"]}]})",
         R"(s.json:1:29: dialogs[0].select[1]: "all" picks the whole selection, not one pick among tags: write {"select": "all"})"},
        {R"({"dialogs": [{"select": [1, "7"]}]})",
         R"(s.json:1:29: dialogs[0].select[1]: a pick is a tag (a whole number from 0 to 4294967295) or {"chain": TAG}, not text)"},
        {R"({"dialogs": [{"select": "al"}]})", R"(s.json:1:25: dialogs[0].select: not a rule; did you mean "all"?)"},
        {R"({"dialogs": [{"select": {"layr": "FLAT"}}]})",
         R"(s.json:1:34: dialogs[0].select.layr: not a member of a selection by rule; did you mean "layer"?)"},
    };
    // The checks are EXPECT, not ASSERT, so one failing row does not hide the rows after it.
    for (const mistake &m : mistakes) {
        // Adds the row's session text to a failure, which would otherwise not say which row it
        // came from.
        SCOPED_TRACE(m.text);
        std::string error;
        std::optional<hostsim::session> s = hostsim::parse_session("s.json", m.text, &error);
        EXPECT_FALSE(s);
        EXPECT_EQ(error, m.message);
    }
}

// Pins how far a name may be from a known one and still be suggested, the choice behind "did you
// mean" in the errors above. No match is nullopt, not an empty string.
TEST(session_file, a_misspelling_is_a_letter_or_two_off_and_no_more)
{
    const std::vector<std::string> names = {"select", "tolerance", "response"};
    // One letter is missing, so one edit is enough.
    EXPECT_EQ(hostsim::likely_meant("slect", names), "select");
    EXPECT_EQ(hostsim::likely_meant("seletc", names), "select");  // two letters swapped
    // Case does not count as a difference: all eight letters differ in case here, yet the name is
    // found.
    EXPECT_EQ(hostsim::likely_meant("RESPONSE", names), "response");
    // A prefix is not a misspelling: "tol" lacks six letters of "tolerance".
    EXPECT_EQ(hostsim::likely_meant("tol", names), std::nullopt);
    EXPECT_EQ(hostsim::likely_meant("chose", names), std::nullopt);
    // A short name takes one edit only: "nth" is not "code" nor "call".
    EXPECT_EQ(hostsim::likely_meant("cod", {"call", "nth", "code"}), "code");
    // "cat" needs two edits to become "call", a letter changed and a letter added, which is too
    // many for a name this short. "cod" above needs only one to become "code".
    EXPECT_EQ(hostsim::likely_meant("cat", {"call", "nth", "code"}), std::nullopt);
}

}  // namespace
