// tracked_memory.h -- the memory the stand-in host hands out for UF_free.
//
// Purpose: every array the host hands out is tracked until it comes back, so
// that a free of a pointer the host never handed out, or handed out and got
// back already, is told apart from a good one without touching the memory.
//
// Small arrays (a point query's points, up to five points) come from slots of
// one size. One slot lives in this object itself and is handed out whenever it
// is free: the ordering's query, copies and release keep reusing it, and its
// allocation and release are a test and a store, with no table to read. The
// rest are in chunks: the last slot released is the next handed out; a pointer
// is checked against each chunk's range and its slot's mark; chunks double in
// size, so there are a handful. Larger arrays come from malloc and are kept in
// a hash set.
//
// Under AddressSanitizer a free slot is poisoned and a slot handed out is
// addressable only for the bytes asked for, so reading past an array's end or
// after its release is caught as with malloc's memory (until the slot is
// handed out again).
#ifndef STANDIN_TRACKED_MEMORY_H
#define STANDIN_TRACKED_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define STANDIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STANDIN_ASAN 1
#endif
#endif
#if defined(STANDIN_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace standin {

class tracked_memory {
public:
    tracked_memory() { poison(own_slot_, slot_bytes); }
    ~tracked_memory();
    tracked_memory(const tracked_memory &) = delete;
    tracked_memory &operator=(const tracked_memory &) = delete;

    // `bytes` of memory (a valid pointer for 0 too); nullptr when there is none.
    void *allocate(std::size_t bytes)
    {
        void *memory = allocate_from_free_slot(bytes);
        return memory ? memory : allocate_slowly(bytes);
    }

    // allocate(), from the slot of this object's own when it is free; else nullptr.
    void *allocate_from_own_slot(std::size_t bytes)
    {
        if (own_slot_out_) return nullptr;
        own_slot_out_ = true;
        unpoison(own_slot_, bytes);
        return own_slot_;
    }

    // allocate(), when a free slot can take `bytes`; else nullptr.
    void *allocate_from_free_slot(std::size_t bytes)
    {
        if (bytes > slot_bytes) return nullptr;
        if (void *memory = allocate_from_own_slot(bytes)) return memory;
        if (free_count_ == 0) return nullptr;
        const free_slot slot = free_slots_[--free_count_];
        live_[slot.id] = 1;
        unpoison(slot.memory, bytes);
        return slot.memory;
    }

    // allocate(), leaving the slot of this object's own free: for an array that
    // its caller holds while it asks for others (a selection's picks, held
    // through the pass's point queries, which then each take the own slot).
    void *allocate_past_own_slot(std::size_t bytes)
    {
        if (bytes > slot_bytes) return allocate_slowly(bytes);
        if (free_count_ == 0 && !add_chunk()) return nullptr;
        const free_slot slot = free_slots_[--free_count_];
        live_[slot.id] = 1;
        unpoison(slot.memory, bytes);
        return slot.memory;
    }

    // Takes back `memory` if it was handed out and not yet released; false
    // (and nothing done) otherwise.
    bool release(void *memory) { return release_own_slot(memory) || release_slot(memory) || release_large(memory); }

    // release(), for the slot of this object's own; false for any other pointer.
    bool release_own_slot(void *memory)
    {
        if (memory != own_slot_ || !own_slot_out_) return false;
        own_slot_out_ = false;
        poison(own_slot_, slot_bytes);
        return true;
    }

    // release(), for memory from a chunk's slot; false for any other pointer.
    bool release_slot(void *memory);

    // Handed out and not yet released.
    std::size_t outstanding() const { return live_.size() - free_count_ + large_.size() + own_slot_out_; }

private:
    static constexpr std::size_t slot_bytes = 128;  // five points; a power of two, for the release's arithmetic
    static constexpr std::size_t first_chunk_slots = 64;

    struct chunk {
        unsigned char *base;  // slots * slot_bytes from malloc
        std::size_t slots;
    };
    struct free_slot {
        unsigned char *memory;
        std::size_t id;  // index in live_: the slots of the chunks, in chunk order
    };

    void *allocate_slowly(std::size_t bytes);
    bool add_chunk();
    bool release_large(void *memory);

    static void poison(void *memory, std::size_t bytes)
    {
#if defined(STANDIN_ASAN)
        ASAN_POISON_MEMORY_REGION(memory, bytes);
#else
        (void)memory;
        (void)bytes;
#endif
    }
    static void unpoison(void *memory, std::size_t bytes)
    {
#if defined(STANDIN_ASAN)
        ASAN_UNPOISON_MEMORY_REGION(memory, bytes);
#else
        (void)memory;
        (void)bytes;
#endif
    }

    // The slot handed out first, inside the object: its address is known
    // without a read, and it takes two whole cache lines.
    alignas(64) unsigned char own_slot_[slot_bytes];
    bool own_slot_out_ = false;  // handed out and not yet released
    std::vector<chunk> chunks_;
    std::vector<std::uint8_t> live_;      // by slot id: 1 while handed out
    // The free slots are free_slots_[0 .. free_count_-1], the last released at
    // the top; there is room for every slot, so a release never allocates.
    std::vector<free_slot> free_slots_;
    std::size_t free_count_ = 0;
    std::unordered_set<void *> large_;    // from malloc, handed out and not yet released
};

}  // namespace standin

#endif  // STANDIN_TRACKED_MEMORY_H
