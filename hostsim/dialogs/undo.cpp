/*
 * Words and carries out the undo offered after a run, from the host's undo marks, its list of
 * joins and the tags made since a mark. The label and the description read the newest mark and
 * change nothing; the undo itself takes the host back to that mark and reports it in the same
 * words. With no mark left, all three give an empty text.
 */
#include "dialogs/undo.h"

namespace hostsim {

namespace {

std::string plural(std::size_t n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "curve 18, joined from 4 objects", or "object 18" for one no join made.
std::string object_text(const standin::host &host, tag_t tag)
{
    const std::vector<standin::joined_curve> &joined = host.joined();
    // Searched from the newest join back, so that a tag listed twice is described by its latest
    // join.
    for (auto it = joined.rbegin(); it != joined.rend(); ++it) {
        if (it->tag == tag) return "curve " + std::to_string(tag) + ", joined from " + plural(it->members.size(), "object", "objects");
    }
    return "object " + std::to_string(tag);
}

std::string objects_text(const standin::host &host, const std::vector<tag_t> &tags)
{
    std::string text;
    // Separators depend on the place: three tags read "A; B and C", two read "A and B".
    for (std::size_t i = 0; i < tags.size(); ++i)
        text += (i == 0 ? "" : i + 1 == tags.size() ? " and " : "; ") + object_text(host, tags[i]);
    return text;
}

}  // namespace

std::string undo_label(const standin::host &host)
{
    return host.undo_marks().empty() ? std::string() : "Undo " + host.undo_marks().back().name;
}

std::string undo_what(const standin::host &host)
{
    if (host.undo_marks().empty()) return std::string();
    const std::vector<tag_t> made = host.made_since(host.undo_marks().back().id);
    return made.empty() ? "nothing, since nothing has changed since it" : objects_text(host, made);
}

std::string undo_last_mark(standin::host &host)
{
    if (host.undo_marks().empty()) return std::string();
    const standin::undo_mark mark = host.undo_marks().back();
    // Asked before the undo, while the objects made since the mark still exist.
    const std::vector<tag_t> removed = host.made_since(mark.id);
    host.undo_to_mark(mark.id);
    // The removed curves are described after the undo, so this relies on host.joined() still
    // listing them.
    return "Undid " + mark.name + ": " + (removed.empty() ? "nothing had changed since it" : objects_text(host, removed) + ", removed") + "; " +
           plural(host.undo_marks().size(), "undo mark", "undo marks") + " left.";
}

std::string run_summary(const standin::host &host)
{
    // Counts removed objects, not marks: one mark that took back two objects adds 2.
    std::size_t undone = 0;
    for (const standin::undone_mark &mark : host.undone()) undone += mark.removed.size();
    return plural(host.joined().size(), "joined curve", "joined curves") + " created, " +
           (host.undone().empty() ? std::string() : std::to_string(undone) + " undone, ") +
           plural(host.undo_marks().size(), "undo mark", "undo marks") + " left.";
}

}  // namespace hostsim
