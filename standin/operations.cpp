// The other operations: opening the API, the system log, the modelling
// tolerance, undo marks, the join and the curve points; and which host is
// attached.
#include "host_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace standin {

int host::initialize()
{
    if (int fault = begin(operation::UF_initialize)) return finish(fault);
    ++api_opened_;
    return finish(0);
}

int host::terminate()
{
    if (int fault = begin(operation::UF_terminate)) return finish(fault);
    if (api_opened_ == 0) return finish(not_initialized);
    --api_opened_;
    return finish(0);
}

int host::get_fail_message(int code, char *message)
{
    if (int fault = begin(operation::UF_get_fail_message)) return finish(fault);
    if (!message) return finish(invalid_argument);
    std::snprintf(message, UF_MESSAGE_BUFFER_SIZE, "%s", fail_message(code));
    return finish(0);
}

int host::print_syslog(const char *text, int)
{
    if (int fault = begin(operation::UF_print_syslog)) return finish(fault);
    if (!text) return finish(invalid_argument);
    syslog_ += text;
    return finish(0);
}

int host::ask_distance_tolerance(double *tolerance)
{
    if (int fault = begin(operation::UF_MODL_ask_distance_tolerance)) return finish(fault);
    if (!api_open()) return finish(not_initialized);
    if (!tolerance) return finish(invalid_argument);
    *tolerance = part_.distance_tolerance;
    return finish(0);
}

int host::set_undo_mark(int, const char *name, UF_UNDO_mark_id_t *mark_id)
{
    if (int fault = begin(operation::UF_UNDO_set_mark)) return finish(fault);
    if (!api_open()) return finish(not_initialized);
    if (!mark_id) return finish(invalid_argument);
    marks_.push_back({++last_mark_id_, name ? name : ""});
    *mark_id = last_mark_id_;
    return finish(0);
}

int host::delete_undo_mark(UF_UNDO_mark_id_t mark_id, const char *name)
{
    if (int fault = begin(operation::UF_UNDO_delete_mark)) return finish(fault);
    if (!api_open()) return finish(not_initialized);
    auto it = std::find_if(marks_.begin(), marks_.end(),
                           [mark_id](const undo_mark &m) { return m.id == mark_id; });
    if (it == marks_.end()) return finish(unknown_undo_mark);
    if (name && it->name != name) return finish(undo_mark_name_mismatch);
    marks_.erase(it);
    return finish(0);
}

// The points of a curve joined from `members`, each taken in the direction that
// continues from the one before; 0 or the code of why they cannot be joined.
int host::join_members(const std::vector<tag_t> &members, std::vector<point3> *points) const
{
    if (members.empty()) return empty_list;
    std::vector<const part_object *> objects;
    for (tag_t tag : members) {
        const part_object *object = part_.find(tag);
        if (!object) return unknown_object;
        if (!is_curve_or_edge(object->kind) || object->points.empty()) return not_curve_or_edge;
        objects.push_back(object);
    }
    const double tol = part_.distance_tolerance;
    auto meets = [tol](const point3 &a, const point3 &b) { return distance(a, b) <= tol; };

    // The first member runs backwards only when its start is where the second one meets it.
    bool reversed = false;
    if (objects.size() > 1) {
        const auto &first = objects[0]->points;
        const auto &second = objects[1]->points;
        bool end_meets = meets(first.back(), second.front()) || meets(first.back(), second.back());
        bool start_meets = meets(first.front(), second.front()) || meets(first.front(), second.back());
        reversed = !end_meets && start_meets;
    }
    points->assign(objects[0]->points.begin(), objects[0]->points.end());
    if (reversed) std::reverse(points->begin(), points->end());

    for (std::size_t i = 1; i < objects.size(); ++i) {
        const auto &next = objects[i]->points;
        point3 end = points->back();
        if (meets(end, next.front())) {
            points->insert(points->end(), next.begin() + 1, next.end());
        } else if (meets(end, next.back())) {
            points->insert(points->end(), next.rbegin() + 1, next.rend());
        } else {
            return curves_do_not_connect;
        }
    }
    return 0;
}

int host::create_joined_curve(UF_list_p_t curves, int join_type, tag_t *joined_curve, int *status)
{
    if (int fault = begin(operation::UF_CURVE_create_joined_curve)) return finish(fault);
    if (!api_open()) return finish(not_initialized);
    if (!joined_curve || !status) return finish(invalid_argument);
    if (!lists_.count(curves)) return finish(invalid_list);
    if (join_type != 2) return finish(unsupported_join_type);

    std::vector<point3> points;
    int code = join_members(curves->items, &points);
    if (code == 0 && part_.unused_tag() == NULL_TAG) code = no_free_tag;
    attempts_.push_back({curves->items, code, NULL_TAG});
    if (code != 0) return finish(code);

    part_object curve;
    curve.tag = part_.unused_tag();
    curve.kind = object_kind::spline;
    curve.points = std::move(points);
    curve.joined_from = curves->items;
    attempts_.back().tag = curve.tag;
    joined_.push_back({curve.tag, curve.joined_from});
    *joined_curve = curve.tag;
    *status = 0;
    part_.add(std::move(curve));
    return finish(0);
}

int host::ask_curve_points(tag_t curve, double, double, double, int *num_pts, double **pts)
{
    if (int fault = begin(operation::UF_MODL_ask_curve_points, curve)) return finish(fault);
    if (!api_open()) return finish(not_initialized);
    if (!num_pts || !pts) return finish(invalid_argument);
    const part_object *object = part_.find(curve);
    if (!object) return finish(unknown_object);
    if (!is_curve_or_edge(object->kind)) return finish(not_curve_or_edge);

    std::size_t n = object->points.size();
    auto *array = static_cast<double *>(allocate(n * 3 * sizeof(double)));
    if (!array) return finish(out_of_memory);
    if (n) std::memcpy(array, object->points.data(), n * 3 * sizeof(double));
    *num_pts = static_cast<int>(n);
    *pts = array;
    return finish(0);
}

void host::vec3_copy(const double source[3], double destination[3])
{
    begin(operation::UF_VEC3_copy);
    finish(0);
    destination[0] = source[0];
    destination[1] = source[1];
    destination[2] = source[2];
}

void host::vec3_distance(const double a[3], const double b[3], double *out)
{
    begin(operation::UF_VEC3_distance);
    finish(0);
    *out = distance({a[0], a[1], a[2]}, {b[0], b[1], b[2]});
}

// ---- Attachment ---------------------------------------------------------------------

namespace {
host *current_host = nullptr;  // the host API has no context argument
}

host *attached_host() { return current_host; }

scoped_host::scoped_host(host &attached) : previous_(current_host) { current_host = &attached; }

scoped_host::~scoped_host() { current_host = previous_; }

}  // namespace standin
