// chain_questions.h -- what the page asks of the open selection dialog: a chain, and a preview.
//
// Purpose: the page's chain mode and its preview before OK, answered from the
// host's "connected curves" rule (standin/connected_curves.h) as the command
// then sees it. The page asks through the bridge (dialog_bridge::ask); the
// command's thread, waiting for the dialog's answer, serves each question
// here, since the request's chain functions read the host's part:
//
//   {"dialog": 3, "chain": 12, "tolerance": 0.01}
//     -> {"chain": 12, "members": [12, 7, 1, 5], "closed": false,
//         "stopped": "the chain stops at a free end at 0, 0 and at a branch at 10, 0, where 3 objects meet"}
//   {"dialog": 3, "preview": [12, 7, 1, 5], "tolerance": 0.01}
//     -> {"picks": 4, "chains": 1, "free_ends": [x, y, x, y], "branches": [],
//         "corner_count": 0, "short_picks": [], "joins_as_one": true, "closed": false,
//         "verdict": "they join as one curve (open)"}
//
// Points come in picture units (the drawing's frame), as the page draws them;
// at most `marked_points` of each kind, with their full count beside them.
#ifndef HOSTSIM_CHAIN_QUESTIONS_H
#define HOSTSIM_CHAIN_QUESTIONS_H

#include "dialogs/web/dialog_bridge.h"
#include "formats/drawing.h"
#include "dialogs.h"

#include <nlohmann/json.hpp>

namespace hostsim {

constexpr std::size_t marked_points = 2000;  // more rings than that mark no more than a count does

// Answers `question` (its form checked by the bridge) about the dialog `request` describes.
dialog_bridge::reply answer_chain_question(const standin::selection_request &request,
                                           const nlohmann::json &question, const picture_frame &frame);

}  // namespace hostsim

#endif  // HOSTSIM_CHAIN_QUESTIONS_H
