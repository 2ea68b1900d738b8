// What each box paints, found after layout, and the searches that use it:
// a painter or a hit test looks only at the children, lines and fragments
// that can reach the area it works on, so its cost follows that area and
// not the document's size.
#pragma once

#include <cstddef>

#include "htmlview/layout/layout.h"

namespace ql::layout {

// Sets b's and its lines' ink extents and order flags, once b is laid out:
// from what it paints itself and from its children's and atomic inlines'
// inks, which must be set already (their layout finishes first).
void SetInk(Layout& layout, Box& b);

struct IndexRange {
    std::size_t first = 0, last = 0;  // [first, last)
};

// A rectangle in wide coordinates, the area a search is about.
struct Band {
    long long left, top, right, bottom;
};

// The children of b whose ink may meet the band, in b's border box
// coordinates.
IndexRange ChildrenNear(const Box& b, const Band& band);

// The lines of b whose ink may meet rows [top, bottom) of b's border box
// coordinates.
IndexRange LinesNear(const Box& b, long long top, long long bottom);

// The fragments of line (of block b) whose ink may meet columns
// [left, right) of b's content box coordinates.
IndexRange FragmentsNear(const Box& b, const LineBox& line, long long left, long long right);

// The columns a fragment paints, in its block's content box coordinates.
struct Extent {
    long long from = 0, to = 0;
};
Extent FragmentColumns(const Box& b, const Fragment& f);

}  // namespace ql::layout
