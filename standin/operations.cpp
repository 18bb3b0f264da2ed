// The other operations: opening the API, the system log, the modelling
// tolerance, undo marks, the join and the curve points; and which host is
// attached.
#include "host_internal.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace standin {

int host::initialize()
{
    if (int fault = begin(operation::UF_initialize).code) return finish(fault);
    if (api_opened_ == 0) entered_tolerance_.reset();  // a run of the command starts from the part's
    ++api_opened_;
    if (current_host == this) refresh_quiet_host();
    return finish(0);
}

int host::terminate()
{
    if (int fault = begin(operation::UF_terminate).code) return finish(fault);
    if (api_opened_ == 0) return finish(not_initialized);
    --api_opened_;
    if (current_host == this) refresh_quiet_host();
    return finish(0);
}

int host::get_fail_message(int code, char *message)
{
    injected fault = begin(operation::UF_get_fail_message);
    if (fault.returns_at_once()) return finish(fault.code);
    if (!message) return finish(invalid_argument);
    std::snprintf(message, UF_MESSAGE_BUFFER_SIZE, "%s", fail_message(code));
    return finish(fault.code);
}

int host::print_syslog(const char *text, int flag)
{
    injected fault = begin(operation::UF_print_syslog);
    // Another flag: the text is still appended to the log.
    check_print_syslog(flag);
    if (fault.code) return finish(fault.code);
    if (!text) return finish(invalid_argument);
    syslog_ += text;
    return finish(0);
}

int host::ask_distance_tolerance(double *tolerance)
{
    injected fault = begin(operation::UF_MODL_ask_distance_tolerance);
    if (fault.returns_at_once()) return finish(fault.code);
    if (!api_open()) return finish(not_initialized);
    if (!tolerance) return finish(invalid_argument);
    *tolerance = part_.distance_tolerance;
    return finish(fault.code);
}

int host::set_undo_mark(int visibility, const char *name, UF_UNDO_mark_id_t *mark_id)
{
    injected fault = begin(operation::UF_UNDO_set_mark);
    // Another visibility or name: the mark is set as asked (undo would list it
    // otherwise, or under that name).
    check_undo_mark(operation::UF_UNDO_set_mark, &visibility, name);
    if (fault.code) return finish(fault.code);
    if (!api_open()) return finish(not_initialized);
    if (!mark_id) return finish(invalid_argument);
    marks_.push_back({++last_mark_id_, name ? name : "", changes_.size()});
    *mark_id = last_mark_id_;
    return finish(0);
}

int host::delete_undo_mark(UF_UNDO_mark_id_t mark_id, const char *name)
{
    injected fault = begin(operation::UF_UNDO_delete_mark);
    // Another name: a mark of that name is looked for, as below.
    check_undo_mark(operation::UF_UNDO_delete_mark, nullptr, name);
    if (fault.code) return finish(fault.code);
    if (!api_open()) return finish(not_initialized);
    auto it = std::find_if(marks_.begin(), marks_.end(),
                           [mark_id](const undo_mark &m) { return m.id == mark_id; });
    if (it == marks_.end()) return finish(unknown_undo_mark);
    if (name && it->name != name) return finish(undo_mark_name_mismatch);
    // Its changes now belong to the mark before it; with no mark left, nothing can undo them.
    marks_.erase(it);
    if (marks_.empty()) changes_.clear();
    return finish(0);
}

std::vector<tag_t> host::made_since(UF_UNDO_mark_id_t mark_id) const
{
    auto it = std::find_if(marks_.begin(), marks_.end(),
                           [mark_id](const undo_mark &m) { return m.id == mark_id; });
    std::vector<tag_t> made;
    if (it == marks_.end()) return made;
    for (std::size_t i = changes_.size(); i-- > it->changes;) made.push_back(changes_[i].added);
    return made;
}

int host::undo_to_mark(UF_UNDO_mark_id_t mark_id)
{
    auto it = std::find_if(marks_.begin(), marks_.end(),
                           [mark_id](const undo_mark &m) { return m.id == mark_id; });
    if (it == marks_.end()) return unknown_undo_mark;
    // The marks from the last down to this one, each with the changes made while it was the last.
    for (std::size_t k = marks_.size(); k-- > static_cast<std::size_t>(it - marks_.begin());) {
        undone_mark undone{marks_[k].id, marks_[k].name, {}};
        for (std::size_t i = changes_.size(); i-- > marks_[k].changes;) {
            const part_change &change = changes_[i];
            // Only joins add objects; one added past the host (a test's) stays, and says so.
            if (!part_.remove_last(change.added, change.highest_before)) {
                misuse_.push_back("undo: object " + std::to_string(change.added) +
                                  " is not the last object added, and stays");
                continue;
            }
            highlighted_.erase(change.added);
            undone.removed.push_back(change.added);
        }
        changes_.resize(marks_[k].changes);
        undone_.push_back(std::move(undone));
    }
    marks_.erase(it, marks_.end());
    if (marks_.empty()) changes_.clear();
    ends_.reset();  // the index of ends was of the part before
    return 0;
}

// The points of a curve joined from `members`, each taken the way round that
// continues from the one before; 0 or the code of why they cannot be joined.
//
// A list joins exactly when some choice of direction for each member makes
// every member's end meet the next one's start. A member can often go either
// way (its two ends both near the neighbour's), so the choice is not made by
// looking ahead one member: `reaches[i][d]` says whether member i, run in
// direction d (0 forwards, 1 backwards), can be continued to the last member.
// Then the first direction that reaches is taken at each step, forwards first.
//
// `pieces` gets each member's exact pieces in the joined order and direction,
// as they are (made when read from the members' own, which it shares: see
// piece_list): the gaps (up to the tolerance) between them stay, for whoever
// writes the curve to close (a drawing closes each where the member before it
// ends, the point the joined curve's points have there). A member that is only
// its points leaves the joined curve only its points: `pieces` empty.
// (A line's piece is made here from its points: a drawing's lines, most of its
// objects, keep none of their own.) `*lines_only` says whether those pieces
// are the line segments from each point to the next (are_line_segments), and
// then `pieces` is left empty: a join of a drawing's lines, where each member
// starts bit for bit where the one before ends, makes no pieces only to find
// them its points again.
int host::join_members(const std::vector<tag_t> &members, point_list *points, piece_list *pieces,
                       bool *lines_only) const
{
    if (members.empty()) return empty_list;
    // The members' points lie anywhere in a large part: asked for all at once,
    // the walk below back from the last member waits for memory once, not once a member.
    part_.prefetch(members.data(), members.size());
    // A short chain's objects and directions on the stack: a join a pass, and no allocation for them.
    constexpr std::size_t few = 16;
    const std::size_t n = members.size();
    const part_object *few_objects[few];
    std::array<bool, 2> few_reaches[few];
    std::vector<const part_object *> many_objects;
    std::vector<std::array<bool, 2>> many_reaches;
    if (n > few) {
        many_objects.resize(n);
        many_reaches.resize(n);
    }
    const part_object **const objects = n > few ? many_objects.data() : few_objects;
    std::array<bool, 2> *const reaches = n > few ? many_reaches.data() : few_reaches;
    for (std::size_t i = 0; i < n; ++i) {
        const part_object *object = part_.find(members[i]);
#if defined(__GNUC__)
        // Its last bytes too, where its kind and flags are: an object spans two cache lines.
        if (object) __builtin_prefetch(reinterpret_cast<const char *>(object + 1) - 1);
#endif
        objects[i] = object;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const part_object *object = objects[i];
        if (!object) return unknown_object;
        if (!is_curve_or_edge(object->kind) || object->points.empty()) return not_curve_or_edge;
#if defined(__GNUC__)
        // Its last point too: a line's two points often straddle two cache lines.
        __builtin_prefetch(&object->points.back());
#endif
    }
    const double tol = part_.distance_tolerance;
    auto start_of = [&](std::size_t i, int d) -> const point3 & {
        return d == 0 ? objects[i]->points.front() : objects[i]->points.back();
    };
    auto end_of = [&](std::size_t i, int d) -> const point3 & { return start_of(i, 1 - d); };
    auto continues = [&](std::size_t i, int d, int next_d) {
        return distance(end_of(i, d), start_of(i + 1, next_d)) <= tol;
    };

    reaches[n - 1] = {true, true};
    for (std::size_t i = n - 1; i-- > 0;) {
        for (int d = 0; d < 2; ++d)
            reaches[i][d] = (reaches[i + 1][0] && continues(i, d, 0)) || (reaches[i + 1][1] && continues(i, d, 1));
    }
    int d = reaches[0][0] ? 0 : 1;
    if (!reaches[0][d]) return curves_do_not_connect;

    points->clear();
    *pieces = piece_list();
    *lines_only = false;
    // Room for them all at once: a join of many members keeps no doubling's spare room.
    std::size_t point_count = 0;
    for (std::size_t i = 0; i < n; ++i) point_count += objects[i]->points.size();
    points->reserve(point_count - (n - 1));  // each member after the first less the point it meets the one before at
    bool exact = std::all_of(objects, objects + n, [](const part_object *o) {
        return o->exact && (!o->pieces.empty() || o->lines_only || (o->kind == object_kind::line && o->points.size() == 2));
    });
    // The pieces made up member by member, sharing the members' own: no copy of them.
    piece_list::joiner joined;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) d = reaches[i][0] && continues(i - 1, d, 0) ? 0 : 1;
        const auto &next = objects[i]->points;
        // Where it starts in the joined points, and whether bit for bit.
        const std::size_t at = i > 0 ? points->size() - 1 : 0;
        const bool meets = i == 0 || std::memcmp(points->back().data(), start_of(i, d).data(), sizeof(point3)) == 0;
        std::size_t skip = i > 0 ? 1 : 0;  // the point where it meets the one before
        if (d == 0)
            for (auto it = next.begin() + skip; it != next.end(); ++it) points->push_back(*it);
        else
            for (auto it = next.rbegin() + skip; it != next.rend(); ++it) points->push_back(*it);
        if (exact) joined.add(*objects[i], d == 1, at, meets);
    }
    if (exact) *pieces = joined.finish(*points, lines_only);
    return 0;
}

int host::create_joined_curve(UF_list_p_t curves, int join_type, tag_t *joined_curve, int *status)
{
    injected fault = begin(operation::UF_CURVE_create_joined_curve);
    // Another join type: refused below. What a real host makes of it is not
    // known, and the strict answer is to make nothing.
    check_join(join_type);
    // The join's out-values name a curve made: a failed join has none to write.
    if (fault.code) return finish(fault.code);
    if (!api_open()) return finish(not_initialized);
    if (!joined_curve || !status) return finish(invalid_argument);
    if (!lists_.count(curves)) return finish(invalid_list);
    if (join_type != fixed::join_type) return finish(unsupported_join_type);

    part_object curve;
    piece_list pieces;
    bool lines_only = false;
    int code = join_members(curves->items, &curve.points, &pieces, &lines_only);
    if (code == 0 && part_.unused_tag() == NULL_TAG) code = no_free_tag;
    // The members' one copy for the join's record, its picks and the curve.
    const shared_list<tag_t> members(curves->items);
    const shared_list<tag_t> picked = handed_picks_ == curves->items ? members : shared_list<tag_t>(handed_picks_);
    attempts_.push_back({members, code, NULL_TAG, picked, entry_value_});
    if (code != 0) return finish(code);

    curve.tag = part_.unused_tag();
    curve.kind = object_kind::spline;
    curve.exact = lines_only || !pieces.empty();
    // Line segments from point to point are the points again: none kept.
    curve.lines_only = lines_only;
    if (!curve.lines_only) curve.pieces = std::move(pieces);
    curve.joined_from = members;
    attempts_.back().tag = curve.tag;
    if (!marks_.empty()) changes_.push_back({curve.tag, tag_t(curve.tag - 1)});  // the highest tag was the one below
    joined_.push_back({curve.tag, members});
    *joined_curve = curve.tag;
    *status = 0;
    part_.add(std::move(curve));
    return finish(0);
}

// A quiet query of a short curve when the host's own slot is out takes a
// chunk's slot, and is still only counted; any other query goes the full way.
int host::ask_curve_points_otherwise(tag_t curve, double ctol, double atol, double stol, int *num_pts,
                                     double **pts)
{
    std::size_t n = 0;
    const point3 *points = nullptr;
    void *array = nullptr;
    if (quiet(operation::UF_MODL_ask_curve_points) && api_open() && num_pts && pts && all_plus_zero(ctol, atol, stol) &&
        (points = part_.short_curve_points(curve, &n)) != nullptr &&
        (array = memory_.allocate_from_free_slot(n * sizeof(point3))) != nullptr) {
        hand_out_short_curve(points, n, array, num_pts, pts);
        return 0;
    }
    return ask_curve_points_in_full(curve, ctol, atol, stol, num_pts, pts);
}

int host::ask_curve_points_in_full(tag_t curve, double ctol, double atol, double stol, int *num_pts,
                                   double **pts)
{
    injected fault = begin(operation::UF_MODL_ask_curve_points, curve);
    // Other tolerances: the points come back as for 0.0. A real host would space
    // them by those tolerances; the ends would stay, the count would not.
    check_curve_points(ctol, atol, stol);
    if (fault.returns_at_once()) return finish(fault.code);
    if (!api_open()) return finish(not_initialized);
    if (!num_pts || !pts) return finish(invalid_argument);
    const point3 *points = nullptr;
    std::size_t n = 0;
    switch (part_.curve_points(curve, &points, &n)) {
    case curve_lookup::found: break;
    case curve_lookup::no_object: return finish(unknown_object);
    case curve_lookup::not_curve_or_edge: return finish(not_curve_or_edge);
    }

    if (!fault.hands_out_arrays()) {
        *num_pts = static_cast<int>(n);
        return finish(fault.code);
    }
    auto *array = static_cast<double *>(allocate(n * sizeof(point3)));
    if (!array) return finish(out_of_memory);
    if (n) std::memcpy(array, points, n * sizeof(point3));
    *num_pts = static_cast<int>(n);
    *pts = array;
    return finish(fault.code);
}

void host::vec3_copy_in_full(const double source[3], double destination[3])
{
    begin(operation::UF_VEC3_copy);
    finish(0);
    destination[0] = source[0];
    destination[1] = source[1];
    destination[2] = source[2];
}

void host::vec3_distance_in_full(const double a[3], const double b[3], double *out)
{
    begin(operation::UF_VEC3_distance);
    finish(0);
    *out = distance({a[0], a[1], a[2]}, {b[0], b[1], b[2]});
}

// ---- Attachment ---------------------------------------------------------------------

host *current_host = nullptr;
host *quiet_host = nullptr;

void refresh_quiet_host() { quiet_host = current_host && quiet_calls::quiet(*current_host) ? current_host : nullptr; }

host *attached_host() { return current_host; }

scoped_host::scoped_host(host &attached) : previous_(current_host)
{
    current_host = &attached;
    refresh_quiet_host();
}

scoped_host::~scoped_host()
{
    current_host = previous_;
    refresh_quiet_host();
}

}  // namespace standin
