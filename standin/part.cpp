// The part: object kinds, distances, and objects found by tag.
#include "part.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace standin {

const char *kind_name(object_kind kind)
{
    switch (kind) {
    case object_kind::line: return "line";
    case object_kind::arc: return "arc";
    case object_kind::conic: return "conic";
    case object_kind::spline: return "spline";
    case object_kind::edge: return "edge";
    case object_kind::point: return "point";
    }
    return "?";
}

std::optional<object_kind> find_kind(std::string_view name)
{
    for (object_kind kind : {object_kind::line, object_kind::arc, object_kind::conic,
                             object_kind::spline, object_kind::edge, object_kind::point}) {
        if (name == kind_name(kind)) return kind;
    }
    return std::nullopt;
}

bool is_curve_or_edge(object_kind kind) { return kind != object_kind::point; }

curve_piece reversed(const curve_piece &piece)
{
    curve_piece out = piece;
    std::swap(out.start, out.end);
    std::swap(out.start_parameter, out.end_parameter);
    if (!piece.knots.empty()) {
        const double sum = piece.knots.front() + piece.knots.back();
        for (std::size_t i = 0; i < piece.knots.size(); ++i) out.knots[i] = sum - piece.knots[piece.knots.size() - 1 - i];
    }
    std::reverse(out.control.begin(), out.control.end());
    std::reverse(out.weights.begin(), out.weights.end());
    return out;
}

void point_list::grow(std::size_t wanted)
{
    if (wanted > UINT32_MAX) throw std::length_error("a curve of more than 2^32-1 points");
    const std::size_t room = wanted;
    point3 *block = new point3[room];
    std::copy(data(), data() + size_, block);
    if (capacity_ > in_place) delete[] heap_;
    heap_ = block;
    capacity_ = static_cast<std::uint32_t>(room);
}

namespace {

bool same_bits(const point3 &a, const point3 &b) { return std::memcmp(a.data(), b.data(), sizeof(point3)) == 0; }

// A line piece from `start` to `end`, as a join makes one of a line.
curve_piece line_piece(const point3 &start, const point3 &end)
{
    curve_piece piece;
    piece.start = start;
    piece.end = end;
    return piece;
}

}  // namespace

bool are_line_segments(const std::vector<curve_piece> &pieces, const std::vector<point3> &points)
{
    if (pieces.empty() || pieces.size() + 1 != points.size()) return false;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const curve_piece &p = pieces[i];
        // Bit for bit what line_piece makes again: a line, its ends the points, nothing else set.
        const curve_piece made = line_piece(points[i], points[i + 1]);
        if (p.kind != piece_kind::line || !same_bits(p.start, made.start) || !same_bits(p.end, made.end) ||
            !same_bits(p.center, made.center) || !same_bits(p.axis_u, made.axis_u) ||
            !same_bits(p.axis_v, made.axis_v) ||
            std::memcmp(&p.start_parameter, &made.start_parameter, sizeof(double)) != 0 ||
            std::memcmp(&p.end_parameter, &made.end_parameter, sizeof(double)) != 0 ||
            std::memcmp(&p.bulge, &made.bulge, sizeof(double)) != 0 || p.degree != 0 || !p.knots.empty() ||
            !p.control.empty() || !p.weights.empty())
            return false;
    }
    return true;
}

exact_pieces::exact_pieces(const part_object &object)
{
    if (const std::vector<curve_piece> *kept = object.pieces.vector()) {
        pieces_ = kept;
    } else if (object.lines_only && object.points.size() >= 2) {
        made_.reserve(object.points.size() - 1);
        for (std::size_t i = 0; i + 1 < object.points.size(); ++i)
            made_.push_back(line_piece(object.points[i], object.points[i + 1]));
    }
}

namespace {

// Writes a byte of each page of `bytes` at `memory`, storage allocated and not
// yet used, on up to eight threads when it is large enough to pay for them.
void touch_pages(void *memory, std::size_t bytes)
{
    constexpr std::size_t page = 4096;
    constexpr std::size_t worth_threads = std::size_t(16) << 20;
    if (!memory || bytes < worth_threads) return;
    volatile unsigned char *const first = static_cast<unsigned char *>(memory);
    const std::size_t pages = (bytes + page - 1) / page;
    const std::size_t threads = std::min<std::size_t>(8, std::max(1u, std::thread::hardware_concurrency()));
    auto touch = [first, pages, threads](std::size_t k) {
        for (std::size_t p = pages * k / threads; p < pages * (k + 1) / threads; ++p) first[p * page] = 0;
    };
    std::vector<std::thread> helpers;
    std::size_t k = 1;
    try {
        for (; k < threads; ++k) helpers.emplace_back(touch, k);
    } catch (const std::system_error &) {
        // No more threads: this one touches what they would have.
    }
    touch(0);
    for (std::size_t rest = k; rest < threads; ++rest) touch(rest);
    for (std::thread &helper : helpers) helper.join();
}

// Asks the kernel for huge pages over the whole ones of `bytes` at `memory`,
// storage allocated and not yet used: a request, small pages if refused.
void advise_huge_pages(void *memory, std::size_t bytes)
{
#if defined(__linux__)
    constexpr std::uintptr_t huge_page = std::uintptr_t(2) << 20;
    const auto first = (reinterpret_cast<std::uintptr_t>(memory) + huge_page - 1) & ~(huge_page - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(memory) + bytes) & ~(huge_page - 1);
    if (memory && last > first) madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
    (void)memory, (void)bytes;
#endif
}

}  // namespace

// The objects are read at random too, by the point query first (see find()):
// their storage in huge pages where the kernel gives them, as the table's. A
// vector's own growth would move the objects into the new storage before it
// could be advised, so it is made here: the storage first, then the move.
void part::reserve_objects(std::size_t count)
{
    if (count <= objects_.capacity()) return;
    constexpr std::size_t worth_huge_pages = std::size_t(4) << 20;
    if (count * sizeof(part_object) < worth_huge_pages) return objects_.reserve(count);
    std::vector<part_object> grown;
    grown.reserve(count);
    advise_huge_pages(grown.data(), count * sizeof(part_object));
    std::move(objects_.begin(), objects_.end(), std::back_inserter(grown));
    objects_.swap(grown);
}

void part::reserve(std::size_t count, std::size_t soon)
{
    reserve_objects(count);
    kinds_.reserve(count);
    const std::size_t table = 2 * count + 1024;
    if (table > most_rows) to_indices_only();
    soon = std::min(soon, count);
    touch_pages(objects_.data(), soon * sizeof(part_object));
    if (indices_only_) {
        indices_.reserve(table);
        touch_pages(indices_.data(), std::min(indices_.capacity(), soon + 1024) * sizeof(indices_[0]));
    } else {
        rows_.reserve(table);
        touch_pages(rows_.data(), std::min(rows_.capacity(), soon + 1024) * sizeof(row));
    }
}

void part::reserve_ahead(std::size_t count, std::size_t soon, room_ahead *room)
{
    reserve(count, 0);
    soon = std::min(soon, count);
    room->objects_ = reinterpret_cast<unsigned char *>(objects_.data());
    room->object_bytes_ = soon * sizeof(part_object);
    if (indices_only_) {
        room->table_ = reinterpret_cast<unsigned char *>(indices_.data());
        room->table_bytes_ = std::min(indices_.capacity(), soon + 1024) * sizeof(indices_[0]);
    } else {
        room->table_ = reinterpret_cast<unsigned char *>(rows_.data());
        room->table_bytes_ = std::min(rows_.capacity(), soon + 1024) * sizeof(row);
    }
}

void room_ahead::touch()
{
    touch_pages(table_, table_bytes_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        table_touched_ = true;
    }
    changed_.notify_all();
    // The objects' memory a block at a time, each block to the next thread
    // free, and what is touched from the first told as each block is done.
    constexpr std::size_t page = 4096, block = std::size_t(2) << 20;
    constexpr std::size_t worth_threads = std::size_t(16) << 20;
    const std::size_t blocks = object_bytes_ >= worth_threads ? (object_bytes_ + block - 1) / block : 0;
    std::vector<bool> finished(blocks, false);
    std::size_t next = 0, first_unfinished = 0;
    auto work = [&] {
        for (;;) {
            std::size_t b = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (next == blocks) return;
                b = next++;
            }
            volatile unsigned char *const memory = objects_;
            for (std::size_t at = b * block; at < std::min(object_bytes_, (b + 1) * block); at += page) memory[at] = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                finished[b] = true;
                while (first_unfinished < blocks && finished[first_unfinished]) ++first_unfinished;
                touched_ = std::min(object_bytes_, first_unfinished * block);
            }
            changed_.notify_all();
        }
    };
    const std::size_t threads = std::min<std::size_t>(8, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> helpers;
    try {
        for (std::size_t k = 1; k < threads && k < blocks; ++k) helpers.emplace_back(work);
    } catch (const std::system_error &) {
        // No more threads: this one touches what they would have.
    }
    work();
    for (std::thread &helper : helpers) helper.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
}

void room_ahead::wait(std::size_t objects)
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] {
        return done_ || (table_touched_ && objects <= touched_ / sizeof(part_object));
    });
}

void *allocate_table(std::size_t bytes)
{
#if defined(__linux__)
    constexpr std::size_t huge_page = std::size_t(2) << 20;
    if (bytes >= huge_page) {
        std::size_t whole_pages = (bytes + huge_page - 1) / huge_page * huge_page;
        if (void *table = std::aligned_alloc(huge_page, whole_pages)) {
            madvise(table, whole_pages, MADV_HUGEPAGE);  // a request; small pages if refused
            return table;
        }
        throw std::bad_alloc();
    }
    // A smaller table on whole cache lines, so that a row is read in one.
    constexpr std::size_t line = 64;
    const std::size_t lines = (std::max<std::size_t>(bytes, 1) + line - 1) / line;
    if (void *table = std::aligned_alloc(line, lines * line)) return table;
#else
    if (void *table = std::malloc(bytes ? bytes : 1)) return table;
#endif
    throw std::bad_alloc();
}

void release_table(void *table) { std::free(table); }

bool part::add(part_object object)
{
    if (object.tag == NULL_TAG || find(object.tag)) return false;
    const std::size_t index = objects_.size();
    const tag_t tag = object.tag;
    highest_tag_ = std::max(highest_tag_, tag);
    if (objects_.empty()) first_tag_ = tag;
    kinds_.push_back(static_cast<std::uint8_t>(object.kind));
    if (objects_.size() == objects_.capacity()) reserve_objects(std::max<std::size_t>(16, 2 * objects_.capacity()));
    objects_.push_back(std::move(object));
    object_count_.value = objects_.size();
    grow_table(tag, objects_.size());
    if (tag < table_size()) set_row(tag, index);
    else sparse_.emplace(tag, index);
    return true;
}

// The table grows by doubling, up to about two rows an object; a tag past
// that waits in sparse_ until the table reaches it.
void part::grow_table(tag_t tag, std::size_t objects)
{
    const std::size_t rows_allowed = 2 * objects + 1024;
    if (tag < table_size() || tag >= rows_allowed || objects >= UINT32_MAX) return;
    resize_table(std::min(std::max<std::size_t>(std::size_t(tag) + 1, 2 * table_size()), rows_allowed));
    for (auto it = sparse_.begin(); it != sparse_.end();) {
        if (it->first < table_size()) {
            if (filling_ && !indices_only_) {
                // Its object may not be placed yet: its row says which it is now, and its points at end_fill().
                rows_[it->first].object = static_cast<std::uint32_t>(it->second + 1);
                rows_to_fill_.push_back(it->first);
            } else {
                set_row(it->first, it->second);
            }
            it = sparse_.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t part::open_slots(std::size_t count)
{
    filling_ = true;
    const std::size_t first = objects_.size();
    if (!has_room(count)) reserve_objects(std::max(first + count, 2 * objects_.capacity()));
    objects_.resize(first + count);
    kinds_.resize(first + count);
    object_count_.value = objects_.size();
    return first;
}

// What add() does of an object but store it, the table grown for the objects
// up to `index`, as add() grows it.
bool part::claim(std::size_t index, tag_t tag, object_kind kind, const point_list &points)
{
    if (tag == NULL_TAG || has_tag(tag)) return false;
    highest_tag_ = std::max(highest_tag_, tag);
    if (index == 0) first_tag_ = tag;
    kinds_[index] = static_cast<std::uint8_t>(kind);
    grow_table(tag, index + 1);
    if (tag < table_size()) set_row(tag, index, kind, points);
    else sparse_.emplace(tag, index);
    return true;
}

void part::end_fill()
{
    // A table turned to the indices alone since has them already.
    if (!indices_only_)
        for (tag_t tag : rows_to_fill_) set_row(tag, rows_[tag].object - 1);
    std::vector<tag_t>().swap(rows_to_fill_);
    filling_ = false;
}

void part::resize_table(std::size_t size)
{
    if (size > most_rows) to_indices_only();
    if (indices_only_) {
        indices_.resize(size, 0);
    } else {
        rows_.resize(size, row{});
        row_count_.value = rows_.size();
    }
}

void part::to_indices_only()
{
    if (indices_only_) return;
    indices_.reserve(rows_.capacity());
    for (const row &r : rows_) indices_.push_back(r.object);
    std::vector<row, table_allocator<row>>().swap(rows_);
    row_count_.value = 0;
    indices_only_ = true;
}

bool part::remove_last(tag_t tag, tag_t highest_tag)
{
    if (objects_.empty() || objects_.back().tag != tag) return false;
    // The table keeps its size: a row of no object reads as no object.
    if (tag >= table_size()) sparse_.erase(tag);
    else if (indices_only_) indices_[tag] = 0;
    else rows_[tag] = row{};
    objects_.pop_back();
    object_count_.value = objects_.size();
    kinds_.pop_back();
    highest_tag_ = highest_tag;
    return true;
}

void part::set_row(tag_t tag, std::size_t index)
{
    if (indices_only_) {
        indices_[tag] = static_cast<std::uint32_t>(index + 1);
        return;
    }
    set_row(tag, index, objects_[index].kind, objects_[index].points);
}

void part::set_row(tag_t tag, std::size_t index, object_kind kind, const point_list &points)
{
    if (indices_only_) {
        indices_[tag] = static_cast<std::uint32_t>(index + 1);
        return;
    }
    row &r = rows_[tag];
    r.object = static_cast<std::uint32_t>(index + 1);
    r.count = static_cast<std::uint32_t>(std::min<std::size_t>(points.size(), UINT32_MAX));
    r.curve_or_edge = is_curve_or_edge(kind);
    r.short_count = r.curve_or_edge && r.count >= 1 && r.count <= row_points ? std::uint8_t(r.count) : 0;
    for (std::size_t i = 0; i < row_points && i < points.size(); ++i) r.points[i] = points[i];
}

void part::prefetch(const tag_t *tags, std::size_t count) const
{
#if defined(__GNUC__)
    // A statement the compiler must keep: a function that only reads and
    // prefetches is otherwise found to have no effect, and its calls dropped.
    __asm__ volatile("");
    // Each tag's row; past the rows, the object where its tag puts it (both
    // lines of what the point query reads) and its index.
    for (std::size_t i = 0; i < count; ++i) {
        if (tags[i] < row_count_.value) {
            __builtin_prefetch(&rows_[tags[i]]);
            continue;
        }
        const std::size_t guess = tag_t(tags[i] - first_tag_);
        if (guess < objects_.size()) {
            const char *object = reinterpret_cast<const char *>(&objects_[guess]);
            __builtin_prefetch(object);
            __builtin_prefetch(object + 63);
        }
        if (tags[i] < indices_.size()) __builtin_prefetch(&indices_[tags[i]]);
    }
    // The object its row or its index names, when it is not where its tag puts it.
    for (std::size_t i = 0; i < count; ++i) {
        const tag_t tag = tags[i];
        if (tag < row_count_.value) {
            if (rows_[tag].object) __builtin_prefetch(&objects_[rows_[tag].object - 1]);
            continue;
        }
        const std::size_t guess = tag_t(tag - first_tag_);
        if ((guess >= objects_.size() || objects_[guess].tag != tag) && tag < indices_.size() && indices_[tag])
            __builtin_prefetch(&objects_[indices_[tag] - 1]);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const part_object *object = find(tags[i]);
        if (!object) continue;
        __builtin_prefetch(object->points.data());
        if (!object->pieces.empty()) __builtin_prefetch(object->pieces.data());
    }
#else
    (void)tags, (void)count;
#endif
}

const part_object *part::find_sparse(tag_t tag) const
{
    auto it = sparse_.find(tag);
    return it == sparse_.end() ? nullptr : &objects_[it->second];
}

}  // namespace standin
