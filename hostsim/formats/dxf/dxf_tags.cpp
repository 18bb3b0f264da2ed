// The objects into the part, with their tags: an entity's handle where it is
// a usable tag, else a number that no handle in the file is.
#include "formats/dxf/dxf_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

namespace hostsim::dxf {

namespace {

// Where the handle scan stands between two pairs: the section it is in, as
// the reader takes sections (a SECTION inside a section is an entity of that
// name, not a section, and its HEADER no header), and what the pair before said.
struct scan_state {
    bool in_section = false, in_header = false, after_section = false;
    bool dimension_style = false;  // in a DIMSTYLE, whose group 5 is a block's name, its handle 105

    bool operator==(const scan_state &o) const
    {
        return in_section == o.in_section && in_header == o.in_header && after_section == o.after_section &&
               dimension_style == o.dimension_style;
    }
    bool operator!=(const scan_state &o) const { return !(*this == o); }
};

// Inside a section other than the HEADER, at an entity's start: where nearly
// every stretch of a large drawing starts, and what a stretch's scan first takes it to be.
constexpr scan_state in_a_section{true, false, false, false};

struct handles_seen {
    bool any = false;
    std::uint64_t highest = 0;
    tag_t highest_tag = 0;
    std::vector<tag_t> tags;  // the handles that fit a tag, in file order
};

// What the scan of a stretch of the text found: the pairs that start in [begin, end).
struct scan_stretch {
    std::size_t begin = 0, line = 0, end = 0;  // `begin` a code line's start, on line `line`
    scan_state first;                         // the state it was scanned from
    // Its handles up to its first ENDSEC, which depend on the state it starts
    // in; and after it, which do not.
    handles_seen before_end, after_end;
    bool section_ended = false;
    scan_state last;               // after its last pair
    std::size_t code_zero = 0;     // "0 TYPE" pairs
    std::size_t sequence_ends = 0;  // of them SEQEND: a polyline's vertices, or an insert's attributes, end
    std::vector<std::pair<std::size_t, std::size_t>> chunk_starts;  // offset and line
    std::vector<std::size_t> section_ends;  // the ENDSEC pairs' offsets
    bool stopped = false;          // at a malformed pair: nothing after it is read
    std::size_t next = 0, next_line = 0;  // where the pair after its last starts
};

// A code line's start near `pos` (at or after it), found without the lines
// before it: a line that is no whole number is a value, so the line after it
// is a code, in a drawing whose pairs up to there are whole. None found in a
// few lines (a run of whole numbers), the next line's start, a guess.
std::size_t code_line_near(std::string_view text, std::size_t pos)
{
    auto line_end = [&](std::size_t at) {
        const std::size_t lf = text.find('\n', at);
        return lf == std::string_view::npos ? text.size() : lf;
    };
    if (pos > 0 && text[pos - 1] != '\n') pos = std::min(text.size(), line_end(pos) + 1);
    std::size_t at = pos;
    for (int lines = 0; lines < 64 && at < text.size(); ++lines) {
        const std::size_t end = line_end(at);
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        long long code = 0;
        if (!dxf::parse_integer(trimmed(line), &code) || code < std::numeric_limits<int>::min() ||
            code > std::numeric_limits<int>::max())
            return std::min(text.size(), end + 1);
        at = end + 1;
    }
    return pos;
}

void seen(handles_seen *h, std::uint64_t handle)
{
    h->any = true;
    h->highest = std::max(h->highest, handle);
    if (handle <= std::numeric_limits<tag_t>::max()) {
        h->highest_tag = std::max<tag_t>(h->highest_tag, static_cast<tag_t>(handle));
        h->tags.push_back(static_cast<tag_t>(handle));
    }
}

// Scans the pairs of `s` from s->first; with `to_section_end`, only its
// handles up to its first ENDSEC, for a stretch scanned again from another state.
void scan(const drawing_text &text, std::size_t step, bool to_section_end, scan_stretch *s)
{
    const std::string_view all = text.view();
    dxf::group_reader reader = s->begin == 0 ? dxf::group_reader(all) : dxf::group_reader(all, s->begin, s->line);
    scan_state state = s->first;
    handles_seen *handles = &s->before_end;
    std::size_t next_chunk = (s->begin + step - 1) / step * step;
    // What the scan has passed it lets go as it goes (a mapped file's pages),
    // so that the whole file is not held at once; the readers behind it read it again.
    constexpr std::size_t release_step = std::size_t{4} << 20;
    std::size_t released = s->begin;
    group g;
    std::string why;
    while (reader.position() < s->end && reader.next(&g, &why)) {
        if (g.end >= released + release_step) {
            text.release(released, g.end);
            released = g.end;
        }
        if (g.code == 0) {
            ++s->code_zero;
            std::string_view word = trimmed(g.value);
            if (word == "SEQEND") ++s->sequence_ends;
            state.after_section = !state.in_section && word == "SECTION";
            if (state.after_section) state.in_section = true;
            state.dimension_style = word == "DIMSTYLE";
            if (word == "ENDSEC") {
                state.in_section = state.in_header = false;
                s->section_ends.push_back(g.begin);
                if (to_section_end) return;
                s->section_ended = true;
                handles = &s->after_end;
            }
            // Where a chunk of the ENTITIES section may start: an entity's
            // "0 TYPE" pair, not a VERTEX, ATTRIB or SEQEND, which belong to the entity before them.
            if (g.begin >= next_chunk) {
                const std::string type = upper(word);
                if (type != "VERTEX" && type != "ATTRIB" && type != "SEQEND") {
                    s->chunk_starts.emplace_back(g.begin, g.line);
                    next_chunk = (g.begin / step + 1) * step;
                }
            }
        } else if (state.after_section) {
            state.in_header = g.code == 2 && trimmed(g.value) == "HEADER";
            state.after_section = false;
        }
        if ((g.code == 105 || (g.code == 5 && !state.dimension_style)) && !state.in_header) {
            std::uint64_t handle = 0;
            if (dxf::parse_handle(g.value, &handle)) seen(handles, handle);
        }
    }
    s->stopped = !why.empty();
    s->last = state;
    s->next = reader.position(), s->next_line = reader.line();
    text.release(released, s->end);
}

}  // namespace

// Every handle the file defines, so that new tags and handles go above them
// all, and where the chunks of a large ENTITIES section may start. A large
// drawing is scanned in stretches, one a thread, each from a code line near
// its share's start (code_line_near()) and from the state most of a drawing
// is in, inside a section. Then in order: a stretch that did not start where
// the one before it ended is scanned again from there, one that starts in
// another state (in the HEADER, between sections, in a DIMSTYLE) again up to
// its first ENDSEC, and its lines are counted on from the one before. What is
// found is what one scan from the start finds.
void drawing_reader::find_handles()
{
    const drawing_text &text = result_.drawing.text;
    const std::string_view all = text.view();
    const std::size_t step = std::max<std::size_t>(limits_.chunk_bytes, 64);
    std::size_t threads = limits_.threads ? limits_.threads : std::max(1u, std::thread::hardware_concurrency());
    threads = std::min<std::size_t>(threads, 64);
    const std::size_t count = all.size() >= limits_.chunked_section
                                  ? std::max<std::size_t>(1, std::min(threads, all.size() / step))
                                  : 1;
    auto on_threads = [count](auto &&work) {
        std::vector<std::thread> helpers;
        std::size_t k = 1;
        try {
            for (; k < count; ++k) helpers.emplace_back(work, k);
        } catch (const std::system_error &) {
            // No more threads: this one does what they would have.
        }
        work(0);
        for (std::size_t rest = k; rest < count; ++rest) work(rest);
        for (std::thread &helper : helpers) helper.join();
    };
    std::vector<scan_stretch> stretches(count);
    // Each stretch from a code line near its share's start, its lines counted
    // from 1 until the stretches before it tell where it stands.
    for (std::size_t k = 0; k < count; ++k) {
        stretches[k].begin = k == 0 ? 0 : code_line_near(all, all.size() * k / count);
        stretches[k].line = 1;
        if (k > 0) stretches[k].first = in_a_section;
    }
    for (std::size_t k = 0; k < count; ++k) stretches[k].end = k + 1 < count ? stretches[k + 1].begin : all.size();
    on_threads([&](std::size_t k) { scan(text, step, false, &stretches[k]); });

    std::size_t entities = 0, sequence_ends = 0, line = 1, next = 0;
    scan_state state;
    for (std::size_t k = 0; k < count; ++k) {
        scan_stretch &s = stretches[k];
        if (k > 0 && s.begin != next) {
            // The stretch before ended elsewhere than this one started (it
            // did not start on a code line): this one scanned again from there.
            scan_stretch again;
            again.begin = next, again.line = 1, again.end = std::max(next, s.end), again.first = state;
            scan(text, step, false, &again);
            s = std::move(again);
        } else if (s.first != state) {
            scan_stretch again;
            again.begin = s.begin, again.line = 1, again.end = s.end, again.first = state;
            scan(text, step, true, &again);
            s.before_end = std::move(again.before_end);
            if (!s.section_ended) s.last = again.last;
        }
        for (const handles_seen *h : {&s.before_end, &s.after_end}) {
            if (!h->any) continue;
            result_.drawing.has_handles = true;
            max_handle_ = std::max(max_handle_, h->highest);
            max_tag_handle_ = std::max(max_tag_handle_, h->highest_tag);
            tag_handles_.insert(tag_handles_.end(), h->tags.begin(), h->tags.end());
        }
        entities += s.code_zero;
        sequence_ends += s.sequence_ends;
        for (const auto &[at, at_line] : s.chunk_starts) chunk_starts_.emplace_back(at, at_line + line - 1);
        section_ends_.insert(section_ends_.end(), s.section_ends.begin(), s.section_ends.end());
        state = s.last;
        line += s.next_line - 1;
        next = s.next;
        if (s.stopped) break;
    }
    next_free_tag_ = std::uint64_t{max_tag_handle_} + 1;
    result_.handles.carried = result_.drawing.has_handles;
    // About an object an entity, and the curves joined from them (at most one
    // for two): room for them all at once, not a copy at each doubling. Room
    // not used is only address space. Its memory is touched once the chunks'
    // starts are known, while their reading and the part's fill go on: no
    // more than the objects, so a polyline counts its vertices, an object a
    // segment, not its POLYLINE and SEQEND pairs too (at 10^6 objects of
    // polylines of 25 vertices, 6 MB touched and not used).
    const std::size_t pairs = entities - std::min(entities, 2 * sequence_ends);
    const std::size_t objects = std::min<std::size_t>(pairs, limits_.max_objects);
    result_.part.reserve_ahead(objects + objects / 2 + 16, objects, &room_);
    {
        std::lock_guard<std::mutex> lock(scan_mutex_);
        scanned_ = true;
    }
    scan_done_.notify_all();
    room_.touch();
}


// A tag for an object that cannot have its handle: above every handle while
// there are numbers left there (a handle of FFFFFFFF takes them all), else
// the lowest number that no handle in the file is and no object has.
bool drawing_reader::new_tag(tag_t *tag)
{
    // Past any tag an object took from a handle that the scan did not see,
    // so that no object is refused for a tag already taken.
    while (next_free_tag_ <= std::numeric_limits<tag_t>::max() &&
           result_.part.has_tag(static_cast<tag_t>(next_free_tag_)))
        ++next_free_tag_;
    if (next_free_tag_ <= std::numeric_limits<tag_t>::max()) {
        *tag = static_cast<tag_t>(next_free_tag_++);
        return true;
    }
    // Sorted the first time it is needed: most drawings never need it.
    if (!tag_handles_sorted_) {
        std::sort(tag_handles_.begin(), tag_handles_.end());
        tag_handles_sorted_ = true;
    }
    for (; lowest_unused_tag_ <= std::numeric_limits<tag_t>::max(); ++lowest_unused_tag_) {
        auto candidate = static_cast<tag_t>(lowest_unused_tag_);
        if (!std::binary_search(tag_handles_.begin(), tag_handles_.end(), candidate) &&
            !result_.part.has_tag(candidate)) {
            *tag = candidate;
            ++lowest_unused_tag_;
            return true;
        }
    }
    return false;
}

bool drawing_reader::add_object(object_kind kind, standin::point_list points, standin::piece_list pieces,
                                std::string_view layer, std::optional<std::uint64_t> handle,
                                std::optional<std::uint64_t> entity, std::size_t line)
{
    handles_known();
    standin::part &part = result_.part;
    for (const point3 &p : points) {
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return fail_line(line, a_or_an(type_) + " whose points are too large to compute");
    }
    if (part.objects().size() >= limits_.max_objects)
        return fail_file("the drawing makes more than " + std::to_string(limits_.max_objects) + " objects");
    standin::part_object object;
    object.kind = kind;
    object.points = std::move(points);
    // A piece too large to compute with leaves the object its points, and
    // a curve joined with it only its points too.
    object.exact = kind != object_kind::point &&
                   pieces.all_of([](const curve_piece &p) { return dxf::is_finite(p); }, object.points);
    if (object.exact) object.pieces = std::move(pieces);
    if (last_layer_ != layer) last_layer_ = layer;
    object.layer = last_layer_;
    if (!tag_for(handle, entity, &object.tag)) return fail_file("the drawing has more objects than 32-bit tags can number");
    if (!part.add(std::move(object)))
        return fail_line(line, a_or_an(type_) + " could not be given a tag of its own");
    return true;
}

bool drawing_reader::tag_for(std::optional<std::uint64_t> handle, std::optional<std::uint64_t> entity, tag_t *tag)
{
    if (handle && *handle != 0 && *handle <= std::numeric_limits<tag_t>::max() &&
        !result_.part.has_tag(static_cast<tag_t>(*handle))) {
        *tag = static_cast<tag_t>(*handle);
        return true;
    }
    if (!new_tag(tag)) return false;
    if (result_.drawing.has_handles) result_.handles.others.emplace_back(*tag, entity.value_or(0));
    return true;
}

bool drawing_reader::claim_object(pending_object *o, std::size_t index)
{
    if (!o->finite) {
        type_ = o->type;
        return fail_line(o->line, a_or_an(type_) + " whose points are too large to compute");
    }
    if (index >= limits_.max_objects)
        return fail_file("the drawing makes more than " + std::to_string(limits_.max_objects) + " objects");
    if (!tag_for(o->handle, o->entity, &o->tag)) return fail_file("the drawing has more objects than 32-bit tags can number");
    if (!result_.part.claim(index, o->tag, o->kind, o->points)) {
        type_ = o->type;
        return fail_line(o->line, a_or_an(type_) + " could not be given a tag of its own");
    }
    return true;
}

}  // namespace hostsim::dxf
