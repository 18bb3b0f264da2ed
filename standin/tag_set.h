// tag_set.h -- a set of object tags in one flat table.
//
// Purpose: the selection dialog's picks seen and the objects highlighted are
// a few hundred tags each pass, taken in and let go again; a hash set of nodes
// allocates and frees a node for each. This one keeps its tags in one array
// (open addressing, probed in line, NULL_TAG an empty slot) that only grows,
// and a removal shifts the entries after it back, so that it leaves no marks.
#ifndef STANDIN_TAG_SET_H
#define STANDIN_TAG_SET_H

#include "uf_host.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace standin {

class tag_set {
public:
    tag_set() = default;
    // Room for `count` tags without growing.
    explicit tag_set(std::size_t count) { grow_to(count); }
    // Room for `count` tags without growing, keeping those in it.
    void reserve(std::size_t count) { grow_to(count); }
    // How many tags it takes without growing.
    std::size_t capacity() const { return slots_.size() / 2; }
    // Empties the set; its room stays. Costs what its room is: for a small set.
    void clear()
    {
        std::fill(slots_.begin(), slots_.end(), NULL_TAG);
        size_ = 0;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool contains(tag_t tag) const
    {
        if (tag == NULL_TAG || slots_.empty()) return false;
        for (std::size_t s = home(tag);; s = (s + 1) & mask_) {
            if (slots_[s] == tag) return true;
            if (slots_[s] == NULL_TAG) return false;
        }
    }
    // False when `tag` is in the set already. NULL_TAG is never taken in.
    bool insert(tag_t tag)
    {
        if (tag == NULL_TAG) return false;
        if (2 * (size_ + 1) > slots_.size()) grow_to(size_ + 1);
        std::size_t s = home(tag);
        for (; slots_[s] != NULL_TAG; s = (s + 1) & mask_)
            if (slots_[s] == tag) return false;
        slots_[s] = tag;
        ++size_;
        return true;
    }
    // False when `tag` was not in the set.
    bool erase(tag_t tag)
    {
        if (tag == NULL_TAG || slots_.empty()) return false;
        std::size_t s = home(tag);
        for (; slots_[s] != tag; s = (s + 1) & mask_)
            if (slots_[s] == NULL_TAG) return false;
        // Each later entry of the run moves into the hole when its home lies at or before it.
        for (std::size_t next = (s + 1) & mask_; slots_[next] != NULL_TAG; next = (next + 1) & mask_) {
            const std::size_t want = home(slots_[next]);
            if (((next - want) & mask_) >= ((next - s) & mask_)) {
                slots_[s] = slots_[next];
                s = next;
            }
        }
        slots_[s] = NULL_TAG;
        --size_;
        return true;
    }
    // The tags, in no particular order.
    template <class Visit> void for_each(Visit &&visit) const
    {
        for (tag_t tag : slots_)
            if (tag != NULL_TAG) visit(tag);
    }

private:
    std::size_t home(tag_t tag) const
    {
        return static_cast<std::size_t>((std::uint64_t(tag) * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    }
    // At most half the slots taken, so that a probe ends soon.
    void grow_to(std::size_t count)
    {
        std::size_t slots = 16;
        while (slots < 2 * count) slots *= 2;
        if (slots <= slots_.size()) return;
        std::vector<tag_t> old(slots, NULL_TAG);
        old.swap(slots_);
        mask_ = slots - 1;
        size_ = 0;
        for (tag_t tag : old)
            if (tag != NULL_TAG) insert(tag);
    }

    std::vector<tag_t> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};

}  // namespace standin

#endif  // STANDIN_TAG_SET_H
