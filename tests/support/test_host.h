// Helpers for tests that drive the command through the stand-in host.
#ifndef JOIN_CURVE_TEST_HOST_H
#define JOIN_CURVE_TEST_HOST_H

#include "standin_host.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace test_support {

using standin::operation;
using standin::point3;

// What the command passes where the contract fixes a value, written out here
// rather than taken from the stand-in, so that a test checks the stand-in's copy.
inline const char prompt[] = "Select curves or edges to join.";
inline const char tolerance_item[1][UF_MENU_ITEM_SIZE] = {"Tolerance"};
inline const UF_UI_mask_t curve_mask[5] = {{70, 0, 1}, {3, 0, 0}, {5, 0, 0}, {6, 0, 0}, {9, 0, 0}};

// An object of `kind` through `points`, from start to end.
standin::part_object make_object(tag_t tag, standin::object_kind kind, std::vector<point3> points);
// A line from `start` to `end`.
standin::part_object make_line(tag_t tag, point3 start, point3 end);

// The part of the session tests, tags in brackets:
//
//        K[1]       L[2]       M[3]       N[4]
//   (0,0) ---> (1,0) ---> (2,0) ---> (3,0) ---> (4,0)        X[5]: (10,5) ---> (11,5)
//
// with the modelling tolerance 0.001.
standin::part segments_part();

// A host attached to the API with the API opened, for tests of code below ufusr.
// Closes the API and detaches on destruction.
class open_api {
public:
    explicit open_api(standin::host &h);
    ~open_api();
    open_api(const open_api &) = delete;
    open_api &operator=(const open_api &) = delete;

private:
    standin::host &host_;
    standin::scoped_host attach_;
};

// Fails the test if the host has allocations, lists, highlights, misuse or
// contract violations left.
void expect_nothing_outstanding(const standin::host &h);

// The ways a call can go through the stand-in, each of which repeats the
// checks of the point query: traced (the full way), untraced (the quiet host's
// short ways), and untraced with the host's own array held (the short way
// through a chunk's free slot).
enum class call_way { traced, untraced, untraced_first_array_held };
extern const call_way every_call_way[3];
// ", traced" and the like, for a trace line.
std::string call_way_text(call_way way);
// Sets up the host attached and opened for calls the `way` way: its tracing,
// and for the last way the host's own array held, with the points of curve
// `tag`, and a chunk's slot freed. Returns the array to give back after the
// calls, or nullptr.
double *set_up_call_way(standin::host &h, call_way way, tag_t tag);

// The host calls in order, in short words, with runs folded ("put*3"); the
// point queries of the ordering, their releases and the vector helpers are left
// out. E.g. "init disttol select mask tolerance setmark createlist put*3 join ...".
std::string call_summary(const standin::host &h);

// The call text that a failure report of `op` shows, for the operations that
// the command calls as checked calls; nullptr for the others. The highlight
// removal is checked only where the selection removes the highlight itself.
const char *checked_call_text(operation op);

// The lines of `text`, without their line breaks.
std::vector<std::string> lines_of(const std::string &text);

}  // namespace test_support

#endif  // JOIN_CURVE_TEST_HOST_H
