// A large ENTITIES section read in chunks on the machine's cores: each chunk
// by a reader of its own, into objects that wait; the reader in order then
// gives them their tags chunk after chunk, in file order, as it would have
// read them itself, and the pool's threads put each chunk's objects into the
// part's slots it opened for them (the part's bulk fill, part.h), while the
// reader goes on to the next chunk. So the part, its tags, the counts and the
// first error (its file and line) are what one reader makes: a chunk's error
// is told once every chunk before it is in, and an INSERT (which reads the
// blocks) is left to the reader in order, which reads on from it to the next
// chunk once every object before it is in the part.
#include "formats/dxf/dxf_reader.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace hostsim::dxf {

struct chunk_result {
    pending_list objects;
    std::map<std::string, std::size_t> left_out;
    std::size_t entities = 0;
    enum class ending { chunk_end, section_end, deferred, error } how = ending::chunk_end;
    std::size_t stop = 0, stop_line = 0;  // the ENDSEC or the INSERT it stopped at
    std::string error;
    bool done = false;
    std::size_t first = 0;  // the part's slot of its first object, once its tags are claimed
};

namespace {

// glibc grows a thread's own heap a page at a time as it is used, each step a
// change of the process's mappings that holds up every other thread's page
// faults: a reading thread that keeps many objects' points and pieces (arcs,
// bulged polylines) made tens of thousands of them at 10^6 objects. The
// thread's heap is grown at its start instead, `bytes` in blocks of 120 KiB
// (below malloc's threshold for a mapping of its own), and let go again: the
// room stays the heap's to take again without another change, and the pages
// go back to the system.
void grow_thread_heap(std::size_t bytes)
{
#if defined(__GLIBC__)
    constexpr std::size_t block = std::size_t{120} << 10;
    std::vector<void *> blocks;
    blocks.reserve(bytes / block);
    for (std::size_t k = 0; k < bytes / block; ++k) blocks.push_back(std::malloc(block));
    for (void *b : blocks) std::free(b);
#else
    (void)bytes;
#endif
}

}  // namespace

bool drawing_reader::seek(std::size_t pos, std::size_t line)
{
    reader_ = dxf::group_reader(result_.drawing.text.view(), pos, line);
    return advance();
}

void drawing_reader::read_chunk(std::size_t begin, std::size_t line, std::size_t end, chunk_result *out)
{
    drawing_reader chunk(file_, result_.part.distance_tolerance, limits_, &out->error);
    chunk.pending_ = &out->objects;
    // Room for an object every 64 bytes, more than a short LINE takes, so that
    // the list is not copied as it grows; room not reached is not touched.
    out->objects.reserve((end - begin) / 64 + 1);
    chunk.reader_ = dxf::group_reader(result_.drawing.text.view().substr(0, end), begin, line);
    out->how = chunk_result::ending::error;
    if (chunk.advance()) {
        while (true) {
            if (!chunk.have_) {
                out->how = chunk_result::ending::chunk_end;
                break;
            }
            if (chunk.at("ENDSEC")) {
                out->how = chunk_result::ending::section_end;
                out->stop = chunk.cur_.begin, out->stop_line = chunk.cur_.line;
                break;
            }
            if (chunk.cur_.code != 0) {
                if (!chunk.advance()) break;
                continue;
            }
            const std::size_t at = chunk.cur_.begin, at_line = chunk.cur_.line;
            if (!chunk.read_entity()) {
                if (chunk.deferred_) {
                    out->how = chunk_result::ending::deferred;
                    out->stop = at, out->stop_line = at_line;
                }
                break;
            }
        }
    }
    out->entities = chunk.result_.entities;
    out->left_out = std::move(chunk.result_.left_out);
    // Read ahead of the part: its text need not wait with its objects (a mapped file's pages).
    result_.drawing.text.release(begin, end);
}

bool drawing_reader::read_entities_in_chunks(std::size_t line, bool *read)
{
    *read = false;
    const std::string_view text = result_.drawing.text.view();
    std::size_t threads = limits_.threads ? limits_.threads : std::max(1u, std::thread::hardware_concurrency());
    threads = std::min<std::size_t>(threads, 64);
    if (block_ || !have_ || threads < 2 || text.size() - cur_.begin < limits_.chunked_section) return true;

    // Where each chunk starts: the places find_handles() found, up to the section's end.
    handles_found();
    std::vector<std::size_t> starts{cur_.begin}, lines{cur_.line};
    const auto ends = std::upper_bound(section_ends_.begin(), section_ends_.end(), cur_.begin);
    const std::size_t section_end = ends == section_ends_.end() ? text.size() : *ends;
    auto start = std::upper_bound(chunk_starts_.begin(), chunk_starts_.end(),
                                  std::make_pair(cur_.begin, std::numeric_limits<std::size_t>::max()));
    for (; start != chunk_starts_.end() && start->first < section_end; ++start) {
        starts.push_back(start->first);
        lines.push_back(start->second);
    }
    if (starts.size() < 2) return true;
    starts.push_back(text.size());

    const std::size_t chunks = starts.size() - 1;
    // What the chunks' readers leave, freed, stays with malloc's arenas of
    // their threads, where neither the reader in order nor the command takes
    // it again: given back once every thread is joined and every chunk let go.
    struct arenas_trimmed {
        ~arenas_trimmed()
        {
#if defined(__GLIBC__)
            malloc_trim(0);
#endif
        }
    } trimming;
    std::vector<std::unique_ptr<chunk_result>> results(chunks);
    for (auto &r : results) r = std::make_unique<chunk_result>();
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0, placed = 0, claimed = 0;
    std::vector<std::size_t> to_place;  // chunks whose tags are claimed, their objects not yet in the part
    bool stop = false;
    // Chunks are read at most a few ahead of the ones put into the part, so
    // that the objects waiting stay a small share of the drawing.
    const std::size_t ahead = threads + 2;
    // The lists of chunks put into the part, emptied, for the chunks read next:
    // a list of a few megabytes freed and made again for each chunk would
    // stay, freed, with each thread's arena (about 30 MB at 10^6 lines).
    std::vector<pending_list> spare;
    // A thread puts a claimed chunk's objects into the part before it reads another chunk.
    // About what a thread's share of the section's objects may keep, up to 32 MB.
    const std::size_t heap_room = std::min<std::size_t>(std::size_t{32} << 20, (section_end - cur_.begin) / threads);
    auto work = [&] {
        grow_thread_heap(heap_room);
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stop || !to_place.empty() || (next < chunks && next < placed + ahead); });
            if (stop) return;
            if (!to_place.empty()) {
                const std::size_t i = to_place.back();
                to_place.pop_back();
                chunk_result *r = results[i].get();
                lock.unlock();
                place_chunk(r);
                lock.lock();
                ++placed;
                // Kept only for a chunk still to be read; freed now otherwise.
                if (spare.size() < chunks - next) spare.push_back(std::move(r->objects));
                results[i].reset();
                changed.notify_all();
                continue;
            }
            const std::size_t i = next++;
            if (!spare.empty()) {
                results[i]->objects = std::move(spare.back());
                spare.pop_back();
            }
            lock.unlock();
            read_chunk(starts[i], lines[i], starts[i + 1], results[i].get());
            lock.lock();
            results[i]->done = true;
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < std::min(threads, chunks); ++t) pool.emplace_back(work);
    struct joiner {
        std::vector<std::thread> &pool;
        std::mutex &mutex;
        std::condition_variable &changed;
        bool &stop;
        ~joiner()
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                stop = true;
            }
            changed.notify_all();
            for (std::thread &t : pool) t.join();
        }
    } joining{pool, mutex, changed, stop};
    // Every claimed chunk's objects in the part, and its fill ended: what the reader in order needs of it.
    auto all_placed = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return placed == claimed; });
        result_.part.end_fill();
    };

    *read = true;
    for (std::size_t i = 0; i < chunks; ++i) {
        // The chunk before is in the part, and its text read: a mapped file's pages go.
        if (i > 0) result_.drawing.text.release(starts[i - 1], starts[i]);
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return results[i]->done; });
        }
        chunk_result *r = results[i].get();
        // Its objects' tags, in file order, on this thread; their storage on the pool's.
        if (!result_.part.has_room(r->objects.size())) {
            room_.wait(static_cast<std::size_t>(-1));  // all of the room touched before it moves
            all_placed();
        }
        room_.wait(result_.part.objects().size() + r->objects.size());
        r->first = result_.part.open_slots(r->objects.size());
        for (std::size_t j = 0; j < r->objects.size(); ++j)
            if (!claim_object(&r->objects[j], r->first + j)) return false;
        if (!r->objects.empty()) type_ = r->objects.back().type;
        result_.entities += r->entities;
        for (const auto &[kind, count] : r->left_out) result_.left_out[kind] += count;
        const chunk_result::ending how = r->how;
        const std::size_t stop_at = r->stop, stop_line = r->stop_line;
        if (how == chunk_result::ending::error) *error_ = r->error;
        {
            std::lock_guard<std::mutex> lock(mutex);
            to_place.push_back(i);
            ++claimed;
        }
        changed.notify_all();
        switch (how) {
        case chunk_result::ending::error: return false;
        case chunk_result::ending::section_end: all_placed(); return seek(stop_at, stop_line);
        case chunk_result::ending::chunk_end: break;
        case chunk_result::ending::deferred:
            all_placed();
            if (!seek(stop_at, stop_line) || !read_entities_to(line, starts[i + 1])) return false;
            if (at("ENDSEC")) return true;
            // An entity that ran past the next chunk's start: the rest in order.
            if (cur_.begin != starts[i + 1]) return read_entities_to(line, static_cast<std::size_t>(-1));
            break;
        }
    }
    all_placed();
    return seek(text.size(), lines.back()) && read_entities_to(line, static_cast<std::size_t>(-1));
}

void drawing_reader::place_chunk(chunk_result *r)
{
    standin::part &part = result_.part;
    for (std::size_t j = 0; j < r->objects.size(); ++j) {
        pending_object &o = r->objects[j];
        standin::part_object object;
        object.tag = o.tag;
        object.kind = o.kind;
        object.points = std::move(o.points);
        // A piece too large to compute with leaves the object its points, and
        // a curve joined with it only its points too.
        object.exact = o.kind != object_kind::point &&
                       o.pieces.all_of([](const curve_piece &p) { return dxf::is_finite(p); }, object.points);
        if (object.exact) object.pieces = std::move(o.pieces);
        object.layer = std::move(o.layer);
        part.place(r->first + j, std::move(object));
    }
    r->objects.clear();
}

}  // namespace hostsim::dxf
