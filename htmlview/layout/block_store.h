// Runs of items copied into blocks that are filled in order and freed
// together, so that a run stays where it was put while more are kept.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace ql::layout {

template <typename T, std::size_t kFirst, std::size_t kMost>
class BlockStore {
public:
    // The copy of the n items, in the last block or, when they do not fit,
    // in a new one.
    T* Keep(const T* items, std::size_t n) {
        if (room_ - used_ < n) {
            // Small documents take a small block, larger ones larger, up to
            // a bound on what the last, part-filled block can leave unused.
            const std::size_t room = std::max(room_ == 0 ? kFirst : std::min(kMost, room_ * 2), n);
            blocks_.push_back(std::make_unique_for_overwrite<T[]>(room));
            used_ = 0;
            room_ = room;
        }
        T* out = blocks_.back().get() + used_;
        std::copy(items, items + n, out);
        used_ += n;
        return out;
    }

    // The copy of a long run in a block of its own, placed before the last
    // block, which stays the one that short runs fill.
    T* KeepApart(const T* items, std::size_t n) {
        auto own = std::make_unique_for_overwrite<T[]>(n);
        std::copy(items, items + n, own.get());
        T* out = own.get();
        blocks_.insert(room_ != 0 ? blocks_.end() - 1 : blocks_.end(), std::move(own));
        return out;
    }

    void Clear() {
        blocks_.clear();
        used_ = room_ = 0;
    }

private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t used_ = 0, room_ = 0;  // of the last block (none while room_ is 0)
};

}  // namespace ql::layout
