// part.h -- the stand-in host's in-memory part: the objects the command picks and joins.
#ifndef STANDIN_PART_H
#define STANDIN_PART_H

#include "standin_api.h"
#include "uf_host.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace standin {

// ---- The part ---------------------------------------------------------------------

enum class object_kind { line, arc, conic, spline, edge, point };

STANDIN_API const char *kind_name(object_kind kind);
STANDIN_API std::optional<object_kind> find_kind(std::string_view name);
// Curves and edges, the objects a join takes; a point is neither.
STANDIN_API bool is_curve_or_edge(object_kind kind);

using point3 = std::array<double, 3>;

// The distance of two points; inline, since UF_VEC3_distance makes four calls a visit.
inline double distance(const point3 &a, const point3 &b)
{
    double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// ---- Exact geometry -----------------------------------------------------------------

// The kinds of piece a curve is made of, each as its entity defines it.
enum class piece_kind { line, arc, ellipse, spline };

// One piece of a curve, exactly, run from `start` to `end`: what a drawing's
// entity is, beside the points the point query hands out for it, and what a
// joined curve is written as, so that an arc stays an arc.
//
// An arc or an ellipse arc is center + cos(t) axis_u + sin(t) axis_v for t
// from `start_parameter` to `end_parameter` (radians; below the start when it
// runs clockwise about axis_u x axis_v). A circular arc's axes are square and
// of its radius, their cross product along its plane's normal; an ellipse's
// are its major axis and its minor one (the ratio times the major's length),
// or after an affine map any two conjugate diameters. A spline is a NURBS:
// its degree, knots, control points and weights.
struct curve_piece {
    piece_kind kind = piece_kind::line;
    point3 start{0, 0, 0};            // where it starts and ends, as the object's points do
    point3 end{0, 0, 0};
    point3 center{0, 0, 0};           // arcs and ellipses
    point3 axis_u{0, 0, 0};
    point3 axis_v{0, 0, 0};
    double start_parameter = 0;
    double end_parameter = 0;
    // A polyline segment's bulge as the file gave it, 0 for any other arc: a
    // polyline written from it takes its size again, not tan(sweep / 4) to
    // the last bit.
    double bulge = 0;
    int degree = 0;                   // splines: a NURBS, clamped or not
    std::vector<double> knots;
    std::vector<point3> control;
    std::vector<double> weights;      // empty: all 1
};

// The same piece run from its end to its start: an arc's parameters swap, a
// spline's knots are reflected (u -> first + last - u) and its control points
// and weights reversed.
STANDIN_API curve_piece reversed(const curve_piece &piece);

// ---- Compact members of an object ----------------------------------------------------

// An object's points: up to two in place (a line's, most of a drawing's
// objects), more in a block of their own. It reads as a vector of points.
class STANDIN_API point_list {
public:
    using value_type = point3;
    using iterator = point3 *;
    using const_iterator = const point3 *;
    using const_reverse_iterator = std::reverse_iterator<const point3 *>;

    point_list() = default;
    point_list(std::initializer_list<point3> points) { assign(points.begin(), points.size()); }
    point_list(const std::vector<point3> &points) { assign(points.data(), points.size()); }
    point_list(const point_list &other) { assign(other.data(), other.size()); }
    point_list(point_list &&other) noexcept { take(other); }
    point_list &operator=(const point_list &other)
    {
        if (this != &other) assign(other.data(), other.size());
        return *this;
    }
    point_list &operator=(point_list &&other) noexcept
    {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    point_list &operator=(const std::vector<point3> &points)
    {
        assign(points.data(), points.size());
        return *this;
    }
    point_list &operator=(std::initializer_list<point3> points)
    {
        assign(points.begin(), points.size());
        return *this;
    }
    ~point_list() { release(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    point3 *data() { return capacity_ > in_place ? heap_ : in_place_; }
    const point3 *data() const { return capacity_ > in_place ? heap_ : in_place_; }
    point3 *begin() { return data(); }
    point3 *end() { return data() + size_; }
    const point3 *begin() const { return data(); }
    const point3 *end() const { return data() + size_; }
    const point3 *cbegin() const { return data(); }
    const point3 *cend() const { return data() + size_; }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
    point3 &operator[](std::size_t i) { return data()[i]; }
    const point3 &operator[](std::size_t i) const { return data()[i]; }
    point3 &front() { return data()[0]; }
    const point3 &front() const { return data()[0]; }
    point3 &back() { return data()[size_ - 1]; }
    const point3 &back() const { return data()[size_ - 1]; }
    void push_back(const point3 &p)
    {
        const point3 copy = p;  // `p` may be one of its own points, which growing moves
        if (size_ == capacity_) grow(2 * std::size_t(capacity_));
        data()[size_++] = copy;
    }
    template <class It>
    void insert(const point3 *at, It first, It last)
    {
        const point3 *points = data();
        std::vector<point3> all(points, at);
        all.insert(all.end(), first, last);
        all.insert(all.end(), at, points + size_);
        *this = all;
    }
    void reserve(std::size_t count)
    {
        if (count > capacity_) grow(count);
    }
    void clear() { size_ = 0; }
    std::vector<point3> to_vector() const { return std::vector<point3>(begin(), end()); }

    friend bool operator==(const point_list &a, const point_list &b)
    {
        return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator!=(const point_list &a, const point_list &b) { return !(a == b); }

private:
    static constexpr std::uint32_t in_place = 2;
    void assign(const point3 *points, std::size_t count)
    {
        size_ = 0;
        if (count > capacity_) grow(count);
        std::copy(points, points + count, data());
        size_ = static_cast<std::uint32_t>(count);
    }
    // Room for `wanted` points, the ones there kept.
    void grow(std::size_t wanted);
    void release()
    {
        if (capacity_ > in_place) delete[] heap_;
        size_ = 0;
        capacity_ = in_place;
    }
    void take(point_list &other) noexcept
    {
        if (other.capacity_ > in_place) heap_ = other.heap_;
        else std::copy(other.in_place_, other.in_place_ + other.size_, in_place_);
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.size_ = 0;
        other.capacity_ = in_place;
    }

    union {
        point3 in_place_[in_place];
        point3 *heap_;  // when capacity_ is more than in_place
    };
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = in_place;
};

// A list that several records hold the same (a join's members: the joined
// curve's, the join's record, the part's object), kept once and counted, as
// one pointer: nothing allocated while empty. A change to a list another
// holder shares copies it first, so that each holder sees its own.
template <class T>
class shared_list {
public:
    using value_type = T;
    using const_iterator = const T *;
    using iterator = const_iterator;

    shared_list() = default;
    shared_list(std::initializer_list<T> items) { *this = std::vector<T>(items); }
    shared_list(std::vector<T> items) { *this = std::move(items); }
    shared_list(const shared_list &other) noexcept : items_(other.items_)
    {
        if (items_) items_->references.fetch_add(1, std::memory_order_relaxed);
    }
    shared_list(shared_list &&other) noexcept : items_(std::exchange(other.items_, nullptr)) {}
    shared_list &operator=(const shared_list &other) noexcept
    {
        shared_list copy(other);
        std::swap(items_, copy.items_);
        return *this;
    }
    shared_list &operator=(shared_list &&other) noexcept
    {
        std::swap(items_, other.items_);
        return *this;
    }
    shared_list &operator=(std::vector<T> items)
    {
        release();
        if (!items.empty()) items_ = new held{{1}, std::move(items)};
        return *this;
    }
    shared_list &operator=(std::initializer_list<T> items) { return *this = std::vector<T>(items); }
    ~shared_list() { release(); }

    std::size_t size() const { return items_ ? items_->items.size() : 0; }
    bool empty() const { return size() == 0; }
    const T *data() const { return items_ ? items_->items.data() : nullptr; }
    const T *begin() const { return data(); }
    const T *end() const { return data() + size(); }
    const T &operator[](std::size_t i) const { return items_->items[i]; }
    const T &front() const { return items_->items.front(); }
    const T &back() const { return items_->items.back(); }
    void push_back(T item) { own().push_back(std::move(item)); }
    void clear() { release(); }
    // The items as a vector, to hand to what takes one.
    std::vector<T> to_vector() const { return items_ ? items_->items : std::vector<T>(); }
    // Whether both hold the one copy (or are both empty).
    bool shares(const shared_list &other) const { return items_ == other.items_; }

    friend bool operator==(const shared_list &a, const shared_list &b)
    {
        return a.items_ == b.items_ || (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin()));
    }
    friend bool operator!=(const shared_list &a, const shared_list &b) { return !(a == b); }
    friend bool operator==(const shared_list &a, const std::vector<T> &b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator!=(const shared_list &a, const std::vector<T> &b) { return !(a == b); }
    friend bool operator==(const std::vector<T> &a, const shared_list &b) { return b == a; }
    friend bool operator!=(const std::vector<T> &a, const shared_list &b) { return !(b == a); }

private:
    struct held {
        std::atomic<std::uint32_t> references{1};
        std::vector<T> items;
    };
    std::vector<T> &own()
    {
        if (!items_) items_ = new held{{1}, {}};
        else if (items_->references.load(std::memory_order_acquire) != 1) *this = std::vector<T>(items_->items);
        return items_->items;
    }
    void release()
    {
        if (items_ && items_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete items_;
        items_ = nullptr;
    }
    held *items_ = nullptr;
};

static_assert(sizeof(shared_list<tag_t>) == sizeof(void *), "a list no object uses costs it a pointer");

struct part_object;

// An object's exact pieces, as one pointer to a counted block that copies of
// the object share: nothing allocated while there are none. The pieces are
// kept as they are (a drawing's entity: read, changed and handed out as a
// vector); or a lone circular arc in a plane of constant z, the most common
// piece there is, as its numbers alone (112 bytes, not 232 and a vector's),
// and read from a drawing (of()) without its ends and its plane's z, which
// its object's points have (56 bytes); or, for a curve a join made, made
// when read from what the join took them from: its members' own blocks,
// shared and run either way (an arc's ends from the curve's points, where
// the member's are), the line segments between its own points, the lines
// across a gap (where a member does not start bit for bit where the one
// before ends) as the one end not among its points, in a few bytes beside
// the point it stands for, and the few pieces kept whole (an arc across a
// gap). A join of a million pieces then keeps a few bytes a member, not a
// copy of each piece. Each form reads whole through exact_pieces, or
// append_to; size() and empty() count any. The kept pieces' vector is
// vector(); a change (the element access below) makes the pieces a kept
// vector first (a made list, which needs its owner's points, starts one
// afresh; an arc without its ends refuses: keep() first), and copies a
// block another holder shares.
class STANDIN_API piece_list {
public:
    piece_list() = default;
    piece_list(std::initializer_list<curve_piece> pieces) { *this = std::vector<curve_piece>(pieces); }
    piece_list(std::vector<curve_piece> pieces) { *this = std::move(pieces); }
    piece_list(const piece_list &other) noexcept : block_(other.block_) { hold(block_); }
    piece_list(piece_list &&other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    piece_list &operator=(const piece_list &other) noexcept
    {
        piece_list copy(other);
        std::swap(block_, copy.block_);
        return *this;
    }
    piece_list &operator=(piece_list &&other) noexcept
    {
        std::swap(block_, other.block_);
        return *this;
    }
    piece_list &operator=(std::vector<curve_piece> pieces);
    piece_list &operator=(std::initializer_list<curve_piece> pieces)
    {
        return *this = std::vector<curve_piece>(pieces);
    }
    // The pieces of an object of `points`, kept as operator= keeps them, but a
    // lone circular arc about +Z from the first point to the last, its center
    // in their plane, as its other numbers alone (a block of 56 bytes, not
    // 112): its ends and its plane's z are the points'. Such a list is read with its owner's
    // points (append_to, all_of, exact_pieces), and changed only after keep().
    static piece_list of(std::vector<curve_piece> pieces, const point_list &points);
    // The pieces, made from `points` (the owner's) where they need them, as a
    // kept vector of their own: what a change to them needs first.
    void keep(const point_list &points);
    ~piece_list() { release(block_); }

    // How many pieces, in any form.
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    // Whether they are made when read, from what a join took them from.
    bool made() const;
    // The pieces kept as a vector, or nullptr when there are none or they are in another form.
    const std::vector<curve_piece> *vector() const;
    // Its block, for a prefetch: what a join reads of a member it takes the pieces of.
    const void *address() const { return block_; }

    // Changes, to the pieces as a kept vector.
    curve_piece *begin() { return own().data(); }
    curve_piece *end() { return own().data() + own().size(); }
    curve_piece &operator[](std::size_t i) { return own()[i]; }
    curve_piece &front() { return own().front(); }
    curve_piece &back() { return own().back(); }
    void push_back(curve_piece piece) { own().push_back(std::move(piece)); }
    curve_piece &emplace_back() { return own().emplace_back(); }
    template <class It>
    void insert(const curve_piece *at, It first, It last)
    {
        std::vector<curve_piece> &pieces = own();
        pieces.insert(pieces.begin() + (at - pieces.data()), first, last);
    }
    void clear() { *this = piece_list(); }

    // Appends the pieces to `out`, made from `points` (the owner's) where they are made.
    void append_to(std::vector<curve_piece> *out, const point_list &points) const;
    // Whether `test` holds for every piece, made from `points` where they are made.
    bool all_of(bool (*test)(const curve_piece &), const point_list &points) const;

    // The pieces of a curve joined from members, made up member by member:
    // add() each after the joined curve's points have taken the member's.
    class STANDIN_API joiner {
    public:
        joiner();
        ~joiner();
        joiner(const joiner &) = delete;
        joiner &operator=(const joiner &) = delete;
        // `member` run backwards or not, its start at `at` in the joined
        // points; `meets`: whether that point is the member's start bit for
        // bit (the first member's always is). Its other points follow there
        // as it has them. Its pieces are its own, or its points' segments (a
        // line, or a curve kept as lines_only), or for a member without any
        // the line between its ends.
        void add(const part_object &member, bool backwards, std::size_t at, bool meets);
        // The pieces made up, for a curve of `points`; `*lines_only` when they
        // are exactly the segments between them (are_line_segments), and then
        // none are kept.
        piece_list finish(const point_list &points, bool *lines_only);

    private:
        struct state;
        void segments(std::size_t first, std::size_t count);
        void kept(curve_piece piece);
        void loose(const point3 &end, std::size_t first, bool backwards);
        state *state_;
    };

private:
    struct block;
    struct kept_block;
    struct arc_block;
    struct ends_arc_block;
    struct made_block;
    struct run;
    // The pieces of a kept or arc block, from its end when `backwards`, each
    // reversed; `from` and `to`, the owner's points where they start and end
    // as the owner runs them, give an ends_arc_block its ends.
    static void append_leaf(const block *leaf, bool backwards, const point3 &from, const point3 &to,
                            std::vector<curve_piece> *out);
    static std::size_t leaf_size(const block *leaf);
    static void hold(block *b);
    static void release(block *b);
    std::vector<curve_piece> &own();
    block *block_ = nullptr;
};

static_assert(sizeof(piece_list) == sizeof(void *), "pieces no object has cost it a pointer");

// The part's objects on 32-byte boundaries, so that every other one starts a
// cache line. Not on Windows, where GCC's alignment of a local variable past
// 16 bytes is not to be relied on.
#if defined(_WIN32)
#define STANDIN_OBJECT_ALIGNMENT
#else
#define STANDIN_OBJECT_ALIGNMENT alignas(32)
#endif

// The name of a layer, shared by the objects drawn on it: a pointer to the
// name's one copy, counted, so that a million objects on a few layers hold a
// few names. Empty: no layer.
class STANDIN_API layer_name {
public:
    layer_name() = default;
    layer_name(std::string_view name) { make(name); }
    layer_name(const std::string &name) { make(name); }
    layer_name(const char *name) { make(name); }
    layer_name(const layer_name &other) noexcept : text_(other.text_)
    {
        if (text_) text_->references.fetch_add(1, std::memory_order_relaxed);
    }
    layer_name(layer_name &&other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    layer_name &operator=(const layer_name &other) noexcept
    {
        layer_name copy(other);
        std::swap(text_, copy.text_);
        return *this;
    }
    layer_name &operator=(layer_name &&other) noexcept
    {
        std::swap(text_, other.text_);
        return *this;
    }
    ~layer_name() { release(); }

    bool empty() const { return !text_; }
    std::size_t size() const { return text_ ? text_->name.size() : 0; }
    std::string_view view() const { return text_ ? std::string_view(text_->name) : std::string_view(); }
    std::string str() const { return text_ ? text_->name : std::string(); }
    operator std::string_view() const { return view(); }
    explicit operator std::string() const { return str(); }
    const char *begin() const { return view().data(); }
    const char *end() const { return view().data() + size(); }

    friend bool operator==(const layer_name &a, const layer_name &b) { return a.text_ == b.text_ || a.view() == b.view(); }
    friend bool operator!=(const layer_name &a, const layer_name &b) { return !(a == b); }
    friend bool operator==(const layer_name &a, std::string_view b) { return a.view() == b; }
    friend bool operator!=(const layer_name &a, std::string_view b) { return a.view() != b; }
    friend bool operator==(const layer_name &a, const std::string &b) { return a.view() == b; }
    friend bool operator!=(const layer_name &a, const std::string &b) { return a.view() != b; }
    friend bool operator==(const layer_name &a, const char *b) { return a.view() == b; }
    friend bool operator!=(const layer_name &a, const char *b) { return a.view() != b; }
    friend std::ostream &operator<<(std::ostream &out, const layer_name &name) { return out << name.view(); }

private:
    struct text {
        std::atomic<std::uint32_t> references{1};
        std::string name;
    };
    void make(std::string_view name)
    {
        if (!name.empty()) text_ = new text{{1}, std::string(name)};
    }
    void release()
    {
        if (text_ && text_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete text_;
        text_ = nullptr;
    }
    text *text_ = nullptr;
};

// What the point query reads of an object, its points, their count, its tag
// and its kind, are its first 64 bytes: on one cache line for every other
// object where the part's objects start on one (on two neighbouring lines for
// the others).
struct STANDIN_OBJECT_ALIGNMENT part_object {
    point_list points;               // from the object's start to its end
    tag_t tag = NULL_TAG;            // unique, non-zero
    object_kind kind = object_kind::line;
    // Its exact geometry, from start to end: one piece for an entity of a
    // drawing other than a line, the members' pieces for a curve joined from
    // exact members (made from theirs when read, see piece_list; none kept
    // when they are all line segments from point to point: see lines_only;
    // exact_pieces() reads any of these).
    piece_list pieces;
    shared_list<tag_t> joined_from;  // members, for a curve that a join created
    layer_name layer;                // the layer it was drawn on; empty when none
    // For an edge of a solid model, the body it bounds (a body's number, 1, 2
    // ... as part_face::body); 0 for a curve, and for an edge read without one.
    int body = 0;
    // Whether its exact geometry is known (a drawing's objects): its pieces,
    // or for a line, which has none, its two points. A part file's objects
    // are their points, and no more.
    bool exact = false;
    // An exact curve whose pieces are the line segments from each point to
    // the next, kept as its points alone (a curve joined from lines: 100
    // line pieces are 23 KB, their points 2.4 KB). Its pieces are read
    // through exact_pieces(), as if they were kept.
    bool lines_only = false;
};

static_assert(sizeof(point_list) + sizeof(tag_t) + sizeof(object_kind) == 64, "what the point query reads is 64 bytes");

// An object's exact pieces, as they are kept or, for an object of lines
// only, made from its points: what its writers read.
class STANDIN_API exact_pieces {
public:
    explicit exact_pieces(const part_object &object);
    const std::vector<curve_piece> &get() const { return *pieces_; }
    exact_pieces(const exact_pieces &) = delete;
    exact_pieces &operator=(const exact_pieces &) = delete;

private:
    std::vector<curve_piece> made_;
    const std::vector<curve_piece> *pieces_ = &made_;
};

// Whether `pieces` are exactly the line segments from each of `points` to the
// next, so that the points alone keep them (see part_object::lines_only).
STANDIN_API bool are_line_segments(const std::vector<curve_piece> &pieces, const std::vector<point3> &points);

// A face of a solid body, as a solid model holds it: its boundary as loops of
// edges, the outer loop first, then each hole's. A loop lists its edges' tags
// in their order around the face; an edge that bounds two faces (nearly
// every edge of a closed solid) is in a loop of each, and a seam edge twice
// in one loop.
struct part_face {
    int number = 0;                       // 1, 2, 3 ... as the user names it ("face 3")
    int body = 0;                         // the body it bounds, numbered from 1
    std::vector<std::vector<tag_t>> loops;  // the outer loop first
};

// Memory for a large table read at random: on Linux in huge pages where the
// kernel gives them on request, since with small pages nearly every read of a
// table of megabytes also misses the address translation cache. A table of
// 64 KiB or more is mapped on its own there, so that released it goes back to
// the system at once, not to the heap of the thread that made it (tables are
// often made on worker threads, whose heaps no other thread takes from). A
// table is released with the size it was allocated with.
STANDIN_API void *allocate_table(std::size_t bytes);
STANDIN_API void release_table(void *table, std::size_t bytes);

template <class T>
struct table_allocator {
    using value_type = T;
    table_allocator() = default;
    template <class U>
    table_allocator(const table_allocator<U> &) {}
    T *allocate(std::size_t n) { return static_cast<T *>(allocate_table(n * sizeof(T))); }
    void deallocate(T *table, std::size_t n) { release_table(table, n * sizeof(T)); }
    bool operator==(const table_allocator &) const { return true; }
    bool operator!=(const table_allocator &) const { return false; }
};

// The room a part has made for a bulk fill (part::reserve_ahead()), its memory
// touched in order on other threads while the fill goes on behind: the kernel
// clears a fresh page when it is first touched, which would otherwise hold up
// the one thread that opens the slots and claims their tags, or the fill's
// start until all of it is touched. A slot is opened only once wait() has
// said that its memory is touched, and the part's storage moved (its room
// outgrown) only once all of it is.
class STANDIN_API room_ahead {
public:
    room_ahead() = default;
    room_ahead(const room_ahead &) = delete;
    room_ahead &operator=(const room_ahead &) = delete;

    // Touches the table's memory, then the objects' from the first, on up to
    // eight threads; returns when all of it is touched.
    void touch();
    // Waits until the memory of the first `objects` objects, and the table's,
    // is touched, or all of it is.
    void wait(std::size_t objects);

private:
    friend class part;
    unsigned char *objects_ = nullptr;  // the first objects' memory
    std::size_t object_bytes_ = 0;
    unsigned char *table_ = nullptr;
    std::size_t table_bytes_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t touched_ = 0;  // of object_bytes_, from the first, once the table is
    bool table_touched_ = false, done_ = false;
};

// Where a curve's points are, as the point query asks for them.
enum class curve_lookup { found, no_object, not_curve_or_edge };

// The objects of a part, found by tag in constant time. Tags below about twice
// the number of objects (a part's tags are usually 1, 2, 3 ...) are rows of a
// flat table; while the table is small a row holds the points of an object of
// one or two points, every line, so that the point query reads one row and
// nothing else. A larger table is the objects' indices alone, and an object
// is first looked for where its tag puts it (the first object's tag at index
// 0, as a part's tags usually follow its objects' order): when it is there,
// the point query reads the object's first 64 bytes and nothing else. Higher
// tags are found through a hash map.
class STANDIN_API part {
public:
    double distance_tolerance = 0.001;  // the modelling distance tolerance
    // The faces of its solid bodies, by number from 1 (faces[n - 1] is face n);
    // empty for a part of curves only.
    std::vector<part_face> faces;

    // Makes room for `count` objects, and for the table of their tags: no
    // copy of either as they are added. The memory of the first `soon` of them
    // (and of their rows, for tags up to about `soon`) is touched now, on
    // several threads where it is large: the kernel clears a fresh page when
    // it is first touched, which one thread adding objects would otherwise
    // wait for page by page.
    void reserve(std::size_t count, std::size_t soon = 0);
    // The same room, its memory for the first `soon` objects and their rows
    // left to `room`'s touch() on another thread, beside a bulk fill.
    void reserve_ahead(std::size_t count, std::size_t soon, room_ahead *room);
    // Adds `object`; false (and nothing added) when its tag is 0 or taken.
    bool add(part_object object);
    // Takes back the last add, as undo does: the object added last, `tag`, is
    // removed (its tag then unused), and `highest_tag` is the highest tag in
    // use again, the one before that add. False, and nothing removed, when the
    // last object added is not `tag`.
    bool remove_last(tag_t tag, tag_t highest_tag);

    // ---- Objects added in bulk, placed on several threads at once ----
    // What add() does for each of many objects, split so that the work of an
    // object's storage is shared by threads: a run of empty slots opened, each
    // slot's tag claimed in order on one thread (which fills the table of
    // tags as add() would), each object then placed in its slot on any
    // thread, and the fill ended. The part is then what add() of the same
    // objects in the same order makes:
    //   std::size_t first = part.open_slots(n);       // one thread
    //   part.claim(first + i, tag, kind, points);     // the same thread, i in order
    //   part.place(first + i, std::move(object));     // any thread, after the claim, each slot once
    //   part.end_fill();                              // once every slot is placed
    // Until end_fill(), nothing else of the part is called but has_tag(),
    // open_slots() and claim() on the claiming thread, and place(); and
    // open_slots() beside a place() only when has_room(): else it may move the objects.
    bool has_room(std::size_t count) const { return objects_.size() + count <= objects_.capacity(); }
    // Appends `count` empty slots; the index of the first.
    std::size_t open_slots(std::size_t count);
    // Claims `tag` for the object of slot `index`, whose kind and points are
    // those given: false (nothing claimed) when the tag is 0 or taken.
    bool claim(std::size_t index, tag_t tag, object_kind kind, const point_list &points);
    // Puts `object`, of the tag, kind and points claimed for slot `index`, in it.
    // (Through data(), which reads the start of the objects alone, not their
    // end, which open_slots() moves on the claiming thread meanwhile.)
    void place(std::size_t index, part_object object) { objects_.data()[index] = std::move(object); }
    void end_fill();
    // Whether an object has `tag`, or a slot claimed it: find() without the
    // objects, so that it can be asked while they are placed.
    bool has_tag(tag_t tag) const
    {
        if (tag < table_size()) return indices_only_ ? indices_[tag] != 0 : rows_[tag].object != 0;
        return !sparse_.empty() && sparse_.count(tag) != 0;
    }
    const part_object *find(tag_t tag) const
    {
        if (tag < row_count_.value) return rows_[tag].object ? &objects_[rows_[tag].object - 1] : nullptr;
        if (const part_object *object = find_past_rows(tag)) return object;
        return sparse_.empty() ? nullptr : find_sparse(tag);
    }
    // The points of the curve or edge `tag`, from start to end.
    curve_lookup curve_points(tag_t tag, const point3 **points, std::size_t *count) const
    {
        if (tag < row_count_.value && rows_[tag].count <= row_points) {
            const row &r = rows_[tag];
            if (r.object == 0) return curve_lookup::no_object;
            if (!r.curve_or_edge) return curve_lookup::not_curve_or_edge;
            *count = r.count;
            *points = r.points;
            return curve_lookup::found;
        }
        const part_object *object = find(tag);
        if (!object) return curve_lookup::no_object;
        if (object->kind == object_kind::point) return curve_lookup::not_curve_or_edge;
        *count = object->points.size();
        *points = object->points.data();
        return curve_lookup::found;
    }
    // The points of `tag` when it is a curve or edge of one or two points, as
    // lines are, with their number in *count, and its tag is in the table (or
    // where it puts the object); else nullptr. The short way's read: it makes
    // no call, and a higher tag's query goes the full way.
    const point3 *short_curve_points(tag_t tag, std::size_t *count) const
    {
        if (tag < row_count_.value) {
            const row &r = rows_[tag];
            if (r.short_count == 0) return nullptr;
            *count = r.short_count;
            return r.points;
        }
        const part_object *object = find_past_rows(tag);
        if (!object || object->kind == object_kind::point || object->points.empty() || object->points.size() > 2)
            return nullptr;
        *count = object->points.size();
        return object->points.data();
    }
    // The two points of `tag` when it is a curve or edge of exactly two, as a
    // line is, and its tag is in the table (or where it puts the object);
    // else nullptr. The quiet point query's read.
    const point3 *two_point_curve(tag_t tag) const
    {
        if (tag < row_count_.value) return rows_[tag].short_count == 2 ? rows_[tag].points : nullptr;
        const part_object *object = find_past_rows(tag);
        return object && object->points.size() == 2 && object->kind != object_kind::point ? object->points.data()
                                                                                            : nullptr;
    }
    // Asks the processor for the objects (or their table rows) and points of `tags`,
    // each level for all of them at once: a pick of objects scattered over a
    // large part then waits for memory about three times, not three times a pick.
    void prefetch(const tag_t *tags, std::size_t count) const;
    const std::vector<part_object> &objects() const { return objects_; }
    // The kind of `object`, read from a table of one byte an object when it is
    // one of this part's: a selection mask asks it of every member a chain's
    // walk meets, and in a large part the object itself is a miss of the cache.
    object_kind kind_of(const part_object &object) const
    {
        // Compared as addresses: an object of another part is no element of objects_.
        const std::uintptr_t offset =
            reinterpret_cast<std::uintptr_t>(&object) - reinterpret_cast<std::uintptr_t>(objects_.data());
        const std::size_t index = offset / sizeof(part_object);
        return index < kinds_.size() && offset % sizeof(part_object) == 0 ? static_cast<object_kind>(kinds_[index])
                                                                            : object.kind;
    }
    // A tag that no object has yet; NULL_TAG when the highest tag is taken.
    tag_t unused_tag() const { return tag_t(highest_tag_ + 1); }

private:
    static constexpr std::size_t row_points = 2;
    // A row of the table while the table is small: the object's index, and
    // the points of an object of one or two points, every line, so that the
    // point query reads one row and nothing else.
    struct row {
        point3 points[row_points];  // the object's points, when it has at most two
        std::uint32_t object;       // its index in objects_ plus 1; 0: no object has the tag
        std::uint32_t count;        // how many points it has, up to 2^32-1
        bool curve_or_edge;
        // The point query's one test: its count when it is a curve or edge of
        // one or two points; 0 for every other row.
        std::uint8_t short_count;
    };
    static_assert(sizeof(row) == 64, "a row is one cache line");
    // The most tags of a table of rows, 32 MiB of them, about what the L3
    // holds: past that a row is a read from memory, and the object, where its
    // tag puts it, is one as well. Then the table is the indices alone, 4 bytes
    // a tag (at 10^6 lines, 60 MiB less).
    static constexpr std::size_t most_rows = std::size_t(1) << 19;

    // A vector's size, kept apart so that the point query's bound is one
    // read and no arithmetic. A move leaves it 0, as it leaves the vector empty.
    struct kept_size {
        std::size_t value = 0;
        kept_size() = default;
        kept_size(const kept_size &) = default;
        kept_size &operator=(const kept_size &) = default;
        kept_size(kept_size &&other) noexcept : value(std::exchange(other.value, 0)) {}
        kept_size &operator=(kept_size &&other) noexcept
        {
            value = std::exchange(other.value, 0);
            return *this;
        }
    };

    // A tag's object where the tag puts it, else through the indices; nullptr
    // for a tag past the table, or of no object.
    const part_object *find_past_rows(tag_t tag) const
    {
        // Reached by unsigned wrap-around, the guess of a tag below the first is past every index.
        const std::size_t guess = tag_t(tag - first_tag_);
        if (STANDIN_LIKELY(guess < object_count_.value && objects_[guess].tag == tag)) return &objects_[guess];
        if (tag < indices_.size() && indices_[tag]) return &objects_[indices_[tag] - 1];
        return nullptr;
    }
    const part_object *find_sparse(tag_t tag) const;
    std::size_t table_size() const { return indices_only_ ? indices_.size() : rows_.size(); }
    void resize_table(std::size_t size);
    void to_indices_only();
    void set_row(tag_t tag, std::size_t index);
    void set_row(tag_t tag, std::size_t index, object_kind kind, const point_list &points);
    // Makes the table large enough for `tag`, as adding it as the object
    // `objects` (counted from 1) does.
    void grow_table(tag_t tag, std::size_t objects);
    void reserve_objects(std::size_t count);

    std::vector<part_object> objects_;
    kept_size object_count_;           // objects_.size()
    std::vector<std::uint8_t> kinds_;  // objects_[i].kind, one byte each
    std::vector<row, table_allocator<row>> rows_;  // by tag, for tags below rows_.size()
    kept_size row_count_;              // rows_.size(); 0 once the table is the indices alone
    // Once the table is past most_rows, by tag in its place: the index of the
    // tag's object in objects_ plus 1; 0 when no object has the tag.
    std::vector<std::uint32_t, table_allocator<std::uint32_t>> indices_;
    bool indices_only_ = false;
    std::unordered_map<tag_t, std::size_t> sparse_;  // the index of each higher tag's object
    tag_t first_tag_ = 0;                            // objects_[0].tag
    // While a bulk fill is open: the rows of tags moved from sparse_ into the
    // table, whose objects may not be placed yet, to be given their points at end_fill().
    bool filling_ = false;
    std::vector<tag_t> rows_to_fill_;
    tag_t highest_tag_ = 0;
};

}  // namespace standin

#endif  // STANDIN_PART_H
