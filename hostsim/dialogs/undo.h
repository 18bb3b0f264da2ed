// undo.h -- the user's Undo once the command has ended, as every user interface offers it.
//
// Purpose: the command leaves one undo mark a join ("Join Curve"). After the
// run the user may undo them, the last first, as a host's Undo does: each
// takes the part back to how it was at that mark (the joined curve gone, its
// members as before). The session's {"undo": N}, the terminal's `undo` and
// the page's button all come here, and say what was undone in the same words.
#ifndef HOSTSIM_UNDO_H
#define HOSTSIM_UNDO_H

#include "standin_host.h"

#include <string>

namespace hostsim {

// What undoing the last mark is called, "Undo Join Curve"; empty when no mark is left.
std::string undo_label(const standin::host &host);

// What undoing the last mark takes back, e.g. "curve 18, joined from 4 objects".
std::string undo_what(const standin::host &host);

// Undoes the last mark; says what that took back, e.g. "Undid Join Curve:
// curve 18, joined from 4 objects, removed; 1 undo mark left." Nothing is
// done, and the text is empty, when no mark is left.
std::string undo_last_mark(standin::host &host);

// How the run ended, in the closing line: "2 joined curves created, 1 undo
// mark left.", and after an undo "2 joined curves created, 1 undone, 1 undo mark left."
std::string run_summary(const standin::host &host);

}  // namespace hostsim

#endif  // HOSTSIM_UNDO_H
