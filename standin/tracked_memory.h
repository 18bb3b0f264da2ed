// tracked_memory.h -- the memory the stand-in host hands out for UF_free.
//
// Purpose: every array the host hands out is tracked until it comes back, so
// that a free of a pointer the host never handed out, or handed out and got
// back already, is told apart from a good one without touching the memory.
//
// Small arrays (a point query's points, up to five points) come from slots of
// one size in chunks: the last slot released is the next handed out, so the
// ordering's query, copy and release keep reusing one slot. A pointer is
// checked against each chunk's range and its slot's mark; chunks double in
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
    tracked_memory() = default;
    ~tracked_memory();
    tracked_memory(const tracked_memory &) = delete;
    tracked_memory &operator=(const tracked_memory &) = delete;

    // `bytes` of memory (a valid pointer for 0 too); nullptr when there is none.
    void *allocate(std::size_t bytes)
    {
        void *memory = allocate_from_free_slot(bytes);
        return memory ? memory : allocate_slowly(bytes);
    }

    // allocate(), when a free slot can take `bytes`; else nullptr.
    void *allocate_from_free_slot(std::size_t bytes)
    {
        if (bytes > slot_bytes || free_count_ == 0) return nullptr;
        const free_slot slot = free_slots_[--free_count_];
        live_[slot.id] = 1;
        unpoison(slot.memory, bytes);
        return slot.memory;
    }

    // Takes back `memory` if it was handed out and not yet released; false
    // (and nothing done) otherwise.
    bool release(void *memory) { return release_slot(memory) || release_large(memory); }

    // release(), for memory from a slot; false for any other pointer.
    bool release_slot(void *memory)
    {
        const auto address = reinterpret_cast<std::uintptr_t>(memory);
        std::size_t first_id = 0;
        for (const chunk &c : chunks_) {
            const std::uintptr_t offset = address - reinterpret_cast<std::uintptr_t>(c.base);
            if (offset < c.slots * slot_bytes) {
                const std::size_t id = first_id + offset / slot_bytes;
                if (offset % slot_bytes != 0 || !live_[id]) return false;
                live_[id] = 0;
                free_slots_[free_count_++] = {static_cast<unsigned char *>(memory), id};
                poison(memory, slot_bytes);
                return true;
            }
            first_id += c.slots;
        }
        return false;
    }

    // Handed out and not yet released.
    std::size_t outstanding() const { return live_.size() - free_count_ + large_.size(); }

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
