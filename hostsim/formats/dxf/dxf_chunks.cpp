// A large ENTITIES section read in chunks on the machine's cores: each chunk
// by a reader of its own, into objects that wait; the reader in order then
// puts them into the part chunk after chunk, tags and all, as it would have
// read them itself. So the part, its tags, the counts and the first error
// (its file and line) are what one reader makes: a chunk's error is told
// once every chunk before it is in, and an INSERT (which reads the blocks)
// is left to the reader in order, which reads on from it to the next chunk.
#include "formats/dxf/dxf_reader.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace hostsim::dxf {

struct chunk_result {
    std::vector<pending_object> objects;
    std::map<std::string, std::size_t> left_out;
    std::size_t entities = 0;
    enum class ending { chunk_end, section_end, deferred, error } how = ending::chunk_end;
    std::size_t stop = 0, stop_line = 0;  // the ENDSEC or the INSERT it stopped at
    std::string error;
    bool done = false;
};

bool drawing_reader::seek(std::size_t pos, std::size_t line)
{
    reader_ = dxf::group_reader(result_.drawing.text.view(), pos, line);
    return advance();
}

bool drawing_reader::chunk_start(std::size_t pos, std::size_t line, std::size_t *start, std::size_t *start_line) const
{
    const std::string_view text = result_.drawing.text.view();
    // To a code line: pairs are two lines each, so a code line's number is
    // odd or even as the section's first one is.
    if (pos > 0 && pos < text.size() && text[pos - 1] != '\n') {
        std::size_t lf = text.find('\n', pos);
        if (lf == std::string::npos) pos = text.size();
        else pos = lf + 1, ++line;
    }
    if ((line - cur_.line) % 2 != 0 && pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        if (lf == std::string::npos) pos = text.size();
        else pos = lf + 1, ++line;
    }
    dxf::group_reader scan(text, pos, line);
    group g;
    std::string why;
    while (scan.next(&g, &why)) {
        if (g.code != 0) continue;
        std::string word = upper(trimmed(g.value));
        if (word == "VERTEX" || word == "ATTRIB" || word == "SEQEND") continue;
        *start = g.begin;
        *start_line = g.line;
        return true;
    }
    if (!why.empty()) return false;  // a pair the reader in order tells of: it reads that part
    *start = text.size();
    *start_line = scan.line();
    return true;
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

    // Where each chunk starts, its line counted from the section's first pair.
    const std::size_t size = text.size() - cur_.begin;
    const std::size_t step = std::max<std::size_t>(limits_.chunk_bytes, 64);
    std::vector<std::size_t> starts{cur_.begin}, lines{cur_.line};
    std::size_t counted = cur_.begin, counted_line = cur_.line;
    for (std::size_t nominal = cur_.begin + step; nominal < cur_.begin + size; nominal += step) {
        if (nominal <= starts.back()) continue;  // the last chunk's start passed it
        counted_line += static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(counted),
                                                            text.begin() + static_cast<std::ptrdiff_t>(nominal), '\n'));
        result_.drawing.text.release(counted, nominal);  // counted: its chunk's reader reads it again
        counted = nominal;
        std::size_t start = 0, start_line = 0;
        if (!chunk_start(nominal, counted_line, &start, &start_line)) return true;  // read in order
        if (start >= text.size()) break;
        starts.push_back(start);
        lines.push_back(start_line);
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
    std::size_t next = 0, merged = 0;
    bool stop = false;
    // Chunks are read at most a few ahead of the ones put into the part, so
    // that the objects waiting stay a small share of the drawing.
    const std::size_t ahead = threads + 2;
    // The lists of chunks put into the part, emptied, for the chunks read next:
    // a list of a few megabytes freed and made again for each chunk would
    // stay, freed, with each thread's arena (about 30 MB at 10^6 lines).
    std::vector<std::vector<pending_object>> spare;
    auto work = [&] {
        for (;;) {
            std::size_t i = 0;
            std::vector<pending_object> list;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || next >= chunks || next < merged + ahead; });
                if (stop || next >= chunks) return;
                i = next++;
                if (!spare.empty()) {
                    list = std::move(spare.back());
                    spare.pop_back();
                }
            }
            results[i]->objects = std::move(list);
            read_chunk(starts[i], lines[i], starts[i + 1], results[i].get());
            std::lock_guard<std::mutex> lock(mutex);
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

    *read = true;
    for (std::size_t i = 0; i < chunks; ++i) {
        // The chunk before is in the part, and its text read: a mapped file's pages go.
        if (i > 0) result_.drawing.text.release(starts[i - 1], starts[i]);
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return results[i]->done; });
        }
        std::unique_ptr<chunk_result> r = std::move(results[i]);
        for (pending_object &o : r->objects) {
            type_ = std::move(o.type);
            if (!add_object(o.kind, std::move(o.points), std::move(o.pieces), o.layer, o.handle, o.entity, o.line)) return false;
        }
        result_.entities += r->entities;
        for (const auto &[kind, count] : r->left_out) result_.left_out[kind] += count;
        r->objects.clear();
        {
            std::lock_guard<std::mutex> lock(mutex);
            merged = i + 1;
            // Kept only for a chunk still to be read; freed now otherwise.
            if (spare.size() < chunks - next) spare.push_back(std::move(r->objects));
        }
        changed.notify_all();
        switch (r->how) {
        case chunk_result::ending::error: *error_ = r->error; return false;
        case chunk_result::ending::section_end: return seek(r->stop, r->stop_line);
        case chunk_result::ending::chunk_end: break;
        case chunk_result::ending::deferred:
            if (!seek(r->stop, r->stop_line) || !read_entities_to(line, starts[i + 1])) return false;
            if (at("ENDSEC")) return true;
            // An entity that ran past the next chunk's start: the rest in order.
            if (cur_.begin != starts[i + 1]) return read_entities_to(line, static_cast<std::size_t>(-1));
            break;
        }
    }
    return seek(text.size(), lines.back()) && read_entities_to(line, static_cast<std::size_t>(-1));
}

}  // namespace hostsim::dxf
