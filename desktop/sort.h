// SortArray: an in-place quicksort without recursion or allocation, the
// last element of each range as pivot, waiting ranges on two fixed stacks.
// It stops quietly at its first error of any kind: the array keeps the
// order reached so far and the caller goes on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "desktop/numeric.h"
#include "platform/trace.h"

namespace ql {

namespace sort_detail {
struct Stop {};
}  // namespace sort_detail

// Sorts vntArray[0..vntLast] (vntLast defaults to the upper bound),
// ascending unless blnDescending is non-zero. Elements compare with <= and
// >=, so strings go by code units and numbers by value.
template <typename T>
void SortArray(std::vector<T>& vntArray, std::optional<double> vntLast = std::nullopt,
               std::int16_t blnDescending = kFalse) noexcept {
    using sort_detail::Stop;
    try {
        // An array without storage has no upper bound to take.
        if (vntArray.empty()) return;
        const std::int32_t upper = NarrowToInt32(static_cast<std::int64_t>(vntArray.size()) - 1);
        std::int32_t lo = 0;
        std::int32_t hi = vntLast ? RoundToInt32(*vntLast) : upper;
        if (hi > upper) return;

        auto at = [&](std::int32_t index) -> T& {
            if (index < 0 || index > upper) throw Stop{};
            return vntArray[static_cast<std::size_t>(index)];
        };
        const bool descending = blnDescending != kFalse;

        // Slot 0 is never used; depth stays near log2(n) because the
        // longer part always waits.
        std::array<std::int32_t, 33> lowStack{};
        std::array<std::int32_t, 33> highStack{};
        std::int16_t sp = 1;
        lowStack[1] = lo;
        highStack[1] = hi;

        for (;;) {
            if (hi > lo) {
                const T pivot = at(hi);
                std::int32_t i = CheckedSub32(lo, 1);
                std::int32_t j = hi;
                do {
                    // Stops at hi at the latest, where the pivot stands.
                    if (descending) {
                        do i = CheckedAdd32(i, 1); while (!(at(i) <= pivot));
                        do j = CheckedSub32(j, 1); while (!(j == lo || at(j) >= pivot));
                    } else {
                        do i = CheckedAdd32(i, 1); while (!(at(i) >= pivot));
                        do j = CheckedSub32(j, 1); while (!(j == lo || at(j) <= pivot));
                    }
                    std::swap(at(i), at(j));
                } while (j > i);

                // Undo the last exchange and move the pivot to i, in one
                // rotation.
                T kept = std::move(at(j));
                at(j) = std::move(at(i));
                at(i) = std::move(at(hi));
                at(hi) = std::move(kept);

                sp = CheckedAdd16(sp, 1);
                if (sp > 32) return;
                if (CheckedSub32(i, lo) > CheckedSub32(hi, i)) {
                    lowStack[static_cast<std::size_t>(sp)] = lo;
                    highStack[static_cast<std::size_t>(sp)] = CheckedSub32(i, 1);
                    lo = CheckedAdd32(i, 1);
                } else {
                    lowStack[static_cast<std::size_t>(sp)] = CheckedAdd32(i, 1);
                    highStack[static_cast<std::size_t>(sp)] = hi;
                    hi = CheckedSub32(i, 1);
                }
                continue;
            }
            lo = lowStack[static_cast<std::size_t>(sp)];
            hi = highStack[static_cast<std::size_t>(sp)];
            --sp;
            if (sp == 0) return;
        }
    } catch (...) {
        // Any failure (a comparison, an index, a copy) ends the sort quietly.
        TraceFailure("sort");
    }
}

}  // namespace ql
