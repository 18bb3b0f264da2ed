/*
 * Turns a question from the page into calls on the selection request and writes the result as a
 * JSON reply. A question with "chain" asks for the chain of one object; otherwise its "preview"
 * list is judged as a set of picks. Points pass through the picture frame on the way out, so the
 * page can draw them as they come.
 */
#include "dialogs/web/chain_questions.h"

#include <algorithm>
#include <vector>

namespace hostsim {

namespace {

// Up to marked_points of `points`, in picture units, as x, y, x, y ...
nlohmann::json picture_points(const std::vector<standin::point3> &points, const picture_frame &frame)
{
    nlohmann::json list = nlohmann::json::array();
    // Two numbers a point, cut at marked_points: 2500 points give 4000 numbers, while the count
    // sent beside them still says 2500.
    for (std::size_t i = 0; i < std::min(points.size(), marked_points); ++i) {
        picture_point p = frame(points[i]);
        list.push_back(p.x);
        list.push_back(p.y);
    }
    return list;
}

// Their depths, as the page keeps them for a part that is not flat.
nlohmann::json picture_depths(const std::vector<standin::point3> &points, const picture_frame &frame)
{
    nlohmann::json list = nlohmann::json::array();
    // The same cut and order as picture_points, so depth i belongs to the numbers at 2i and 2i +
    // 1.
    for (std::size_t i = 0; i < std::min(points.size(), marked_points); ++i) list.push_back(frame.depth(points[i]));
    return list;
}

}  // namespace

dialog_bridge::reply answer_chain_question(const standin::selection_request &request,
                                           const nlohmann::json &question, const picture_frame &frame)
{
    // Read without a check, as are the tags below: a const JSON object must hold the key it is
    // indexed by, so the form has to be checked before the call.
    const double tolerance = question["tolerance"].get<double>();
    nlohmann::json made;
    if (question.contains("chain")) {
        const tag_t tag = question["chain"].get<tag_t>();
        standin::connected_chain chain = request.chain_of(tag, tolerance);
        made = {{"chain", tag}, {"members", chain.members}, {"closed", chain.closed}, {"stopped", chain.stopped}};
    } else {
        std::vector<tag_t> picks;
        picks.reserve(question["preview"].size());
        for (const nlohmann::json &pick : question["preview"]) picks.push_back(pick.get<tag_t>());
        standin::chain_preview preview = request.preview(picks, tolerance);
        // The corner count is the branches whose entry in branch_bodies is not 0: five branches
        // with two zero entries give 3. The subtraction is unsigned, so the zeros must never
        // outnumber the branches.
        made = {{"picks", preview.picks},
                {"chains", preview.chains},
                {"free_ends", picture_points(preview.free_ends, frame)},
                {"free_end_count", preview.free_ends.size()},
                {"branches", picture_points(preview.branches, frame)},
                {"branch_count", preview.branches.size()},
                {"corner_count", preview.branches.size() - static_cast<std::size_t>(std::count(
                                     preview.branch_bodies.begin(), preview.branch_bodies.end(), 0))},
                {"short_picks", preview.short_picks},
                {"joins_as_one", preview.joins_as_one},
                {"closed", preview.closed},
                {"verdict", preview.verdict}};
        if (!frame.plane.flat) {
            made["free_ends_z"] = picture_depths(preview.free_ends, frame);
            made["branches_z"] = picture_depths(preview.branches, frame);
        }
    }
    // Text that is not valid UTF-8 is written with replacement characters; the default handler
    // would throw instead.
    return {200, made.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

}  // namespace hostsim
