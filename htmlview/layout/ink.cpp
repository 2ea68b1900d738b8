/*
 * Computes the rectangle each box paints, in that box's own border box coordinates, and notes
 * whether its children, lines and fragments come sorted by position. SetInk works from the inside
 * out: it reads the inks of children and atomic inlines, then stores the box's own for its parent
 * to read. The searches below trust those stored inks and order flags. A sorted list is narrowed
 * by binary search, and an unsorted one is returned whole. Moving or resizing a box, line or
 * fragment after SetInk leaves these values stale.
 */
#include "htmlview/layout/ink.h"

#include <algorithm>
#include <climits>

namespace ql::layout {

namespace {

// Ink coordinates stay well inside int even after an offset is added.
constexpr long long kInkLimit = 1LL << 30;

int Clamp(long long v) { return static_cast<int>(std::clamp(v, -kInkLimit, kInkLimit)); }

// Starts inverted, so the first Add sets all four edges. Sums are kept in long long and clamped
// only on the way out.
struct Bounds {
    long long left = LLONG_MAX, top = LLONG_MAX, right = LLONG_MIN, bottom = LLONG_MIN;
    void Add(long long l, long long t, long long r, long long b) {
        left = std::min(left, l);
        top = std::min(top, t);
        right = std::max(right, r);
        bottom = std::max(bottom, b);
    }
    Rect ToRect() const { return Rect{Clamp(left), Clamp(top), Clamp(right), Clamp(bottom)}; }
};

class InkPass {
public:
    explicit InkPass(Layout& layout) : L_(layout) {}

    // Sets b.ink from what b paints itself and its children's and atomic
    // inlines' inks, which are set already.
    void Of(Box& b) {
        Bounds all;
        // The border box always counts, so the ink is never left inverted, even for a box without
        // children or lines.
        all.Add(0, 0, b.width, b.height);
        const long long offsetY = b.contentOffsetY;
        if (b.marker) {
            FontMetrics fm = L_.Metrics(*b.style);
            all.Add(b.marker->x, static_cast<long long>(b.marker->baseline) - fm.ascent,
                    static_cast<long long>(b.marker->x) + std::max(b.marker->width, 1),
                    static_cast<long long>(b.marker->baseline) + fm.descent + 1);
        }

        // Both edges must never step back, because the searches test one edge at each end. Ink
        // rows [0, 100) followed by [20, 50) clear childrenInOrder: the top grows, but the bottom
        // falls from 100 to 50. Equal edges are still in order.
        b.childrenInOrder = b.childrenAcross = true;
        long long lastTop = LLONG_MIN, lastBottom = LLONG_MIN, lastLeft = LLONG_MIN, lastRight = LLONG_MIN;
        for (Box* c : b.children) {
            const Rect& ci = c->ink;
            long long top = offsetY + c->y + ci.top, bottom = offsetY + c->y + ci.bottom;
            long long left = static_cast<long long>(c->x) + ci.left, right = static_cast<long long>(c->x) + ci.right;
            all.Add(left, top, right, bottom);
            if (top < lastTop || bottom < lastBottom) b.childrenInOrder = false;
            if (left < lastLeft || right < lastRight) b.childrenAcross = false;
            lastTop = top;
            lastBottom = bottom;
            lastLeft = left;
            lastRight = right;
        }

        OfLines(b, all);
        b.ink = all.ToRect();
    }

private:
    // The lines' ink and order, added to all (b's coordinates).
    void OfLines(Box& b, Bounds& all) {
        const long long offsetY = b.contentOffsetY;
        const long long contentLeft = b.ContentLeft(), contentTop = offsetY + b.ContentTop();
        // The furthest that ink reaches past its line's box, over all lines of the block. A line
        // at rows [20, 40) with ink at [15, 46) raises them to at least 5 and 6.
        long long above = 0, below = 0;
        b.linesInOrder = true;
        long long lastTop = LLONG_MIN, lastBottom = LLONG_MIN;
        for (LineBox& line : b.lines) {
            const long long top = line.y, bottom = static_cast<long long>(line.y) + line.height;
            Bounds ink;
            // Seeds the ink with the line's own rows, so the differences taken below are never
            // negative and a line without fragments still gets valid inkTop and inkBottom.
            ink.Add(0, top, 0, bottom);
            line.inOrder = true;
            long long lastFrom = LLONG_MIN, lastTo = LLONG_MIN;
            bool any = false;
            for (const Fragment& f : line.fragments) {
                const InlineItem& item = b.items[static_cast<std::size_t>(f.item)];
                long long fTop, fBottom;
                if (f.kind == Fragment::Kind::Atomic) {
                    const Box& a = *item.atomic;
                    const Rect& ai = a.ink;
                    // An atomic's y is measured from b's border box, while line and fragment rows
                    // are measured from the content box.
                    long long ay = static_cast<long long>(a.y) - b.ContentTop();
                    fTop = ay + ai.top;
                    fBottom = ay + ai.bottom;
                } else if (f.kind == Fragment::Kind::Text) {
                    FontMetrics fm = L_.Metrics(*item.style);
                    fTop = static_cast<long long>(f.baseline) - fm.ascent;
                    fBottom = static_cast<long long>(f.baseline) + fm.descent + 1;
                } else {
                    // For an inline box, baseline holds its top edge, not a text baseline.
                    fTop = f.baseline;
                    fBottom = static_cast<long long>(f.baseline) + f.height;
                }
                Extent cols = FragmentColumns(b, f);
                ink.Add(cols.from, fTop, cols.to, fBottom);
                any = true;
                // An inline box is appended when it closes, after the text inside it. Text at
                // columns [14, 54) followed by its box at [10, 58) steps back from 14 to 10, so
                // the line counts as unordered.
                if (cols.from < lastFrom || cols.to < lastTo) line.inOrder = false;
                lastFrom = cols.from;
                lastTo = cols.to;
            }
            line.inkTop = Clamp(ink.top);
            line.inkBottom = Clamp(ink.bottom);
            above = std::max(above, top - ink.top);
            below = std::max(below, ink.bottom - bottom);
            if (any) all.Add(contentLeft + ink.left, contentTop + ink.top, contentLeft + ink.right, contentTop + ink.bottom);
            // Compares line boxes, not their ink: LinesNear widens every line by the same two
            // amounts, which keeps this order.
            if (top < lastTop || bottom < lastBottom) b.linesInOrder = false;
            lastTop = top;
            lastBottom = bottom;
        }
        b.linesInkAbove = Clamp(above);
        b.linesInkBelow = Clamp(below);
    }

    Layout& L_;
};

}  // namespace

void SetInk(Layout& layout, Box& b) { InkPass(layout).Of(b); }

// SetInk's order check and FragmentsNear both use these columns, so they must stay the same for
// both. An atomic counts with its whole ink, overflow included, and text is at least one column
// wide.
Extent FragmentColumns(const Box& b, const Fragment& f) {
    switch (f.kind) {
    case Fragment::Kind::Atomic: {
        const Box& a = *b.items[static_cast<std::size_t>(f.item)].atomic;
        long long ax = static_cast<long long>(a.x) - b.ContentLeft();
        return Extent{ax + a.ink.left, ax + a.ink.right};
    }
    case Fragment::Kind::Text: return Extent{f.x, static_cast<long long>(f.x) + std::max(f.width, 1)};
    case Fragment::Kind::InlineBox: break;
    }
    return Extent{f.x, static_cast<long long>(f.x) + f.width};
}

// With child ink rows [0, 10), [10, 20), [20, 30) and a band of rows [10, 20), the result is [1,
// 2): touching edges do not meet. If both flags are set, the column search narrows what the row
// search left. Children in the range may still miss the band, so callers must test each one.
IndexRange ChildrenNear(const Box& b, const Band& band) {
    const auto& c = b.children;
    auto first = c.begin(), last = c.end();
    const long long offsetY = b.contentOffsetY;
    if (b.childrenInOrder) {
        first = std::partition_point(first, last, [&](const Box* k) {
            return offsetY + k->y + k->ink.bottom <= band.top;
        });
        // Starting from first keeps last from falling before it, even for an empty band.
        last = std::partition_point(first, last, [&](const Box* k) {
            return offsetY + k->y + k->ink.top < band.bottom;
        });
    }
    if (b.childrenAcross) {
        first = std::partition_point(first, last, [&](const Box* k) {
            return static_cast<long long>(k->x) + k->ink.right <= band.left;
        });
        last = std::partition_point(first, last, [&](const Box* k) {
            return static_cast<long long>(k->x) + k->ink.left < band.right;
        });
    }
    return IndexRange{static_cast<std::size_t>(first - c.begin()), static_cast<std::size_t>(last - c.begin())};
}

IndexRange LinesNear(const Box& b, long long top, long long bottom) {
    const auto& lines = b.lines;
    if (!b.linesInOrder) return IndexRange{0, lines.size()};
    const long long origin = static_cast<long long>(b.contentOffsetY) + b.ContentTop();
    top -= origin;
    bottom -= origin;
    auto first = std::partition_point(lines.begin(), lines.end(), [&](const LineBox& l) {
        // Uses the block's largest overhang, not this line's own, so the test stays monotonic at
        // the price of a few extra lines. With linesInkBelow at 6, a line ending at row 40 is
        // skipped only once top reaches 46.
        return static_cast<long long>(l.y) + l.height + b.linesInkBelow <= top;
    });
    auto last = std::partition_point(first, lines.end(), [&](const LineBox& l) {
        return static_cast<long long>(l.y) - b.linesInkAbove < bottom;
    });
    return IndexRange{static_cast<std::size_t>(first - lines.begin()),
                      static_cast<std::size_t>(last - lines.begin())};
}

IndexRange FragmentsNear(const Box& b, const LineBox& line, long long left, long long right) {
    const auto& f = line.fragments;
    if (!line.inOrder) return IndexRange{0, f.size()};
    auto first = std::partition_point(f.begin(), f.end(), [&](const Fragment& k) {
        return FragmentColumns(b, k).to <= left;
    });
    auto last = std::partition_point(first, f.end(), [&](const Fragment& k) {
        return FragmentColumns(b, k).from < right;
    });
    return IndexRange{static_cast<std::size_t>(first - f.begin()), static_cast<std::size_t>(last - f.begin())};
}

}  // namespace ql::layout
