// The tracked memory's chunks and its larger arrays.
#include "tracked_memory.h"

#include <cstdlib>

namespace standin {

// Grows the pool of slots, serves the requests no free slot could take, and checks pointers that
// come back. Slot ids run on from chunk to chunk, so add_chunk, live_ and the walk in release_slot
// must count them in the same order. Destruction frees the chunks and large arrays whether or not
// they were released, so no pointer handed out outlives the object.
tracked_memory::~tracked_memory()
{
    unpoison(own_slot_, slot_bytes);
    for (const chunk &c : chunks_) {
        unpoison(c.base, c.slots * slot_bytes);
        std::free(c.base);
    }
    for (void *memory : large_) std::free(memory);
}

bool tracked_memory::add_chunk()
{
    const std::size_t slots = chunks_.empty() ? first_chunk_slots : 2 * chunks_.back().slots;
    auto *base = static_cast<unsigned char *>(std::malloc(slots * slot_bytes));
    if (!base) return false;
    const std::size_t first_id = live_.size();
    chunks_.push_back({base, slots});
    live_.resize(first_id + slots, 0);
    free_slots_.resize(live_.size());
    // The chunk's first slot at the top, handed out first.
    for (std::size_t i = slots; i-- > 0;) free_slots_[free_count_++] = {base + i * slot_bytes, first_id + i};
    poison(base, slots * slot_bytes);
    return true;
}

void *tracked_memory::allocate_slowly(std::size_t bytes)
{
    // After add_chunk succeeds there are free slots, so this allocate finds one and does not come
    // back here.
    if (bytes <= slot_bytes) return add_chunk() ? allocate(bytes) : nullptr;
    void *memory = std::malloc(bytes);
    if (memory) large_.insert(memory);
    return memory;
}

bool tracked_memory::release_slot(void *memory)
{
    const auto address = reinterpret_cast<std::uintptr_t>(memory);
    std::size_t first_id = 0;
    for (const chunk &c : chunks_) {
        // The subtraction is unsigned: an address below the base wraps to a huge offset, and the
        // one comparison rejects both sides.
        const std::uintptr_t offset = address - reinterpret_cast<std::uintptr_t>(c.base);
        if (offset < c.slots * slot_bytes) {
            // In the second chunk, offset 384 gives id 64 + 3 = 67; offset 390 is inside a slot
            // and is refused.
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

bool tracked_memory::release_large(void *memory)
{
    auto it = large_.find(memory);
    if (it == large_.end()) return false;
    large_.erase(it);
    std::free(memory);
    return true;
}

}  // namespace standin
