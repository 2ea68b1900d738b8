/*
 * Answers two questions about a finished layout: which element lies under a point, and which text
 * offset a selection at that point means. Both walk down from the root, adding each box's offset
 * to its parent's origin and skipping boxes and lines whose ink cannot matter. The element search
 * runs backwards through the content and stops at the first hit. The text search makes up to three
 * passes, each tried only when the one before found nothing, then measures prefixes of the chosen
 * run to find the character.
 */
#include "htmlview/layout/hittest.h"

#include <algorithm>
#include <climits>

#include "htmlview/layout/ink.h"

#include "htmlview/dom.h"

namespace ql::layout {

namespace {

// Where the node is not itself an element, as with text, its parent element answers. An item
// without a node gives null.
const html::Element* ElementOfItem(const InlineItem& item) {
    if (!item.node) return nullptr;
    if (const html::Element* e = item.node->AsElement()) return e;
    return item.node->parentElement();
}

// A box without an element of its own answers with that of its nearest ancestor that has one.
const html::Element* ElementOfBox(const Box* b) {
    for (; b; b = b->parent)
        if (b->element) return b->element;
    return nullptr;
}

// The range is half open: from 10 to 20 takes in 10 but not 20. The 64-bit parameters let callers
// add an origin and an ink edge without overflow.
bool Within(long long v, long long from, long long to) { return v >= from && v < to; }

// The flag found is kept apart from result.element because a hit may have a null element, and even
// that must end the search.
struct Walker {
    Layout& L;
    int px, py;
    HitResult result;
    bool found = false;

    // x and y are the document coordinates of b's border box. Lines are tried first, then
    // children, then the box itself, so the innermost content wins over its container.
    void Box_(const Box& b, int x, int y, int depth) {
        ++result.examined;
        if (depth > kMaxBoxDepth + 2) return;
        // Ink is tested instead of the border box, because content may stick out of its box and
        // still be hit.
        if (!Within(px, static_cast<long long>(x) + b.ink.left, static_cast<long long>(x) + b.ink.right) ||
            !Within(py, static_cast<long long>(y) + b.ink.top, static_cast<long long>(y) + b.ink.bottom))
            return;  // nothing in it reaches the point
        // Used only at the end: a point outside the border box can still hit content that
        // overflows it.
        bool inside = px >= x && px < x + b.width && py >= y && py < y + b.height;
        // contentOffsetY moves the lines and children but not the box's own border and background
        // area.
        int cy = y + b.contentOffsetY;
        // Later content paints above earlier content: search it first.
        if (!b.lines.empty()) {
            int cx = x + b.ContentLeft(), ccy = cy + b.ContentTop();
            const IndexRange lines = LinesNear(b, py - y, py - y + 1);
            // The index is compared before it is decremented, so an unsigned n never wraps: a
            // range of 0 to 3 visits 2, 1, 0.
            for (std::size_t n = lines.last; n-- > lines.first;) {
                const LineBox& line = b.lines[n];
                ++result.examined;
                const bool onLine = py >= ccy + line.y && py < ccy + line.y + line.height;
                // A line whose ink alone reaches the row is still searched, since an atomic box on
                // it may extend past the line's height.
                if (!onLine && !Within(py, static_cast<long long>(ccy) + line.inkTop,
                                       static_cast<long long>(ccy) + line.inkBottom))
                    continue;
                const IndexRange near = FragmentsNear(b, line, px - cx, px - cx + 1);
                for (std::size_t k = near.last; k-- > near.first;) {
                    const Fragment& f = line.fragments[k];
                    ++result.examined;
                    if (px < cx + f.x || px >= cx + f.x + f.width) continue;
                    const InlineItem& item = b.items[f.item];
                    if (f.kind == Fragment::Kind::Atomic) {
                        const Box& a = *item.atomic;
                        // An atomic's x and y are relative to b's border box, while f.x is
                        // relative to the content box; hence x and cy here, not cx and ccy.
                        Box_(a, x + a.x, cy + a.y, depth + 1);
                        if (found) return;
                        continue;
                    }
                    // Off the line's own height only atomics can be hit, not text or inline boxes.
                    if (!onLine) continue;
                    result.element = ElementOfItem(item);
                    result.overText = f.kind == Fragment::Kind::Text;
                    found = true;
                    return;
                }
            }
        }
        const IndexRange children = ChildrenNear(b, Band{px - x, py - y, px - x + 1, py - y + 1});
        for (std::size_t i = children.last; i-- > children.first;) {
            const Box* c = b.children[i];
            Box_(*c, x + c->x, cy + c->y, depth + 1);
            if (found) return;
        }
        // Anonymous boxes and rows do not claim the point themselves, so the caller goes on to
        // earlier siblings and then to the parent.
        if (inside && b.kind != Box::Kind::Anonymous && b.kind != Box::Kind::Row) {
            result.element = ElementOfBox(&b);
            found = true;
        }
    }
};

// A run of text on a line, where a selection may reach.
struct TextSpot {
    // top and bottom are those of the whole line, not of the fragment. The pointers refer into the
    // layout and last only until it is run again.
    int left = 0, top = 0, bottom = 0;  // document coordinates
    const Box* block = nullptr;
    const Fragment* frag = nullptr;
};

// The text spots of the document, in its order, searched for the one a
// point selects. Boxes and lines that cannot hold an answer are passed by.
class SpotSearch {
public:
    SpotSearch(int x, int y) : x_(x), y_(y) {}
    std::size_t examined = 0;

    // The spots whose line holds row y: the one nearest in x, the first
    // of equals.
    const TextSpot* Nearest(const Box& root) {
        // The result points at best_, which all three searches share, so a later search may
        // overwrite it.
        Containing(root, root.x, root.y, 0);
        return best_.frag ? &best_ : nullptr;
    }

    // The last spot, in the document's order, whose line starts at or
    // above row y.
    const TextSpot* LastAbove(const Box& root) {
        return Above(root, root.x, root.y, 0) ? &best_ : nullptr;
    }

    // The first spot of all.
    const TextSpot* First(const Box& root) { return FirstIn(root, root.x, root.y, 0) ? &best_ : nullptr; }

private:
    // Zero anywhere within the run, both edges included. For a run from 100 to 150, x 90 and x 160
    // are both 10 away.
    int Distance(const TextSpot& t) const {
        int l = t.left, r = t.left + t.frag->width;
        return x_ < l ? l - x_ : x_ > r ? x_ - r : 0;
    }

    static TextSpot Spot(const Box& b, const LineBox& line, const Fragment& f, int cx, int ccy) {
        return TextSpot{cx + f.x, ccy + line.y, ccy + line.y + line.height, &b, &f};
    }

    // Walks children first, then lines, both forwards. It never stops early, because a later spot
    // may be nearer.
    void Containing(const Box& b, int x, int y, int depth) {
        ++examined;
        if (depth > kMaxBoxDepth + 2) return;
        if (!Within(y_, static_cast<long long>(y) + b.ink.top, static_cast<long long>(y) + b.ink.bottom)) return;
        int cy = y + b.contentOffsetY;
        // The band is limited to one row but spans all columns, since a spot far to the side may
        // still be the nearest. Dividing the limits by 4 leaves room for offsets to be added.
        const IndexRange children = ChildrenNear(b, Band{LLONG_MIN / 4, y_ - y, LLONG_MAX / 4, y_ - y + 1});
        for (std::size_t i = children.first; i < children.last; ++i) {
            const Box* c = b.children[i];
            Containing(*c, x + c->x, cy + c->y, depth + 1);
        }
        int cx = x + b.ContentLeft(), ccy = cy + b.ContentTop();
        const IndexRange lines = LinesNear(b, y_ - y, y_ - y + 1);
        for (std::size_t n = lines.first; n < lines.last; ++n) {
            const LineBox& line = b.lines[n];
            ++examined;
            if (!Within(y_, static_cast<long long>(ccy) + line.inkTop, static_cast<long long>(ccy) + line.inkBottom))
                continue;
            const bool onLine = y_ >= ccy + line.y && y_ < ccy + line.y + line.height;
            for (const Fragment& f : line.fragments) {
                ++examined;
                if (f.kind == Fragment::Kind::Text && onLine) {
                    TextSpot s = Spot(b, line, f, cx, ccy);
                    // The strict comparison keeps the earlier of two spots at equal distance.
                    if (!best_.frag || Distance(s) < Distance(best_)) best_ = s;
                } else if (f.kind == Fragment::Kind::Atomic) {
                    const Box& a = *b.items[f.item].atomic;
                    Containing(a, x + a.x, cy + a.y, depth + 1);
                }
            }
        }
    }

    // Visits in exactly the reverse of Containing's order, lines before children and each from the
    // last, so the first spot that qualifies is the last in the document and ends the search.
    bool Above(const Box& b, int x, int y, int depth) {
        ++examined;
        if (depth > kMaxBoxDepth + 2) return false;
        if (static_cast<long long>(y) + b.ink.top > y_) return false;
        int cy = y + b.contentOffsetY;
        int cx = x + b.ContentLeft(), ccy = cy + b.ContentTop();
        // The band's end is exclusive, so the added 1 keeps lines that start exactly at row y.
        const IndexRange lines = LinesNear(b, LLONG_MIN / 4, static_cast<long long>(y_) - y + 1);
        for (std::size_t n = lines.last; n-- > lines.first;) {
            const LineBox& line = b.lines[n];
            ++examined;
            if (static_cast<long long>(ccy) + line.inkTop > y_) continue;
            for (std::size_t k = line.fragments.size(); k-- > 0;) {
                const Fragment& f = line.fragments[k];
                ++examined;
                if (f.kind == Fragment::Kind::Text && ccy + line.y <= y_) {
                    best_ = Spot(b, line, f, cx, ccy);
                    return true;
                }
                if (f.kind == Fragment::Kind::Atomic) {
                    const Box& a = *b.items[f.item].atomic;
                    if (Above(a, x + a.x, cy + a.y, depth + 1)) return true;
                }
            }
        }
        const IndexRange children =
            ChildrenNear(b, Band{LLONG_MIN / 4, LLONG_MIN / 4, LLONG_MAX / 4, static_cast<long long>(y_) - y + 1});
        for (std::size_t i = children.last; i-- > children.first;) {
            const Box* c = b.children[i];
            if (Above(*c, x + c->x, cy + c->y, depth + 1)) return true;
        }
        return false;
    }

    // Goes in Containing's order but tests no position, so it may descend through many boxes
    // without text before it finds a spot.
    bool FirstIn(const Box& b, int x, int y, int depth) {
        ++examined;
        if (depth > kMaxBoxDepth + 2) return false;
        int cy = y + b.contentOffsetY;
        for (const Box* c : b.children)
            if (FirstIn(*c, x + c->x, cy + c->y, depth + 1)) return true;
        int cx = x + b.ContentLeft(), ccy = cy + b.ContentTop();
        for (const LineBox& line : b.lines)
            for (const Fragment& f : line.fragments) {
                ++examined;
                if (f.kind == Fragment::Kind::Text) {
                    best_ = Spot(b, line, f, cx, ccy);
                    return true;
                }
                if (f.kind == Fragment::Kind::Atomic) {
                    const Box& a = *b.items[f.item].atomic;
                    if (FirstIn(a, x + a.x, cy + a.y, depth + 1)) return true;
                }
            }
        return false;
    }

    int x_, y_;
    TextSpot best_;
};

}  // namespace

HitResult HitTest(Layout& layout, int x, int y) {
    Walker w{layout, x, y, {}};
    if (const Box* root = layout.Root()) w.Box_(*root, root->x, root->y, 0);
    return w.result;
}

// The result counts on the scale of the fragments' selStart. It is 0 when there is no root or no
// text; examined may be null.
std::size_t TextOffsetAt(Layout& layout, int x, int y, std::size_t* examined) {
    const Box* root = layout.Root();
    if (!root) return 0;
    // The line under the point, else the last line above it, else the
    // first of all.
    SpotSearch search(x, y);
    const TextSpot* best = search.Nearest(*root);
    if (!best) best = search.LastAbove(*root);
    if (!best) {
        best = search.First(*root);
        if (examined) *examined = search.examined;
        // No line starts at or above the point, so the selection falls at the start of the first
        // text.
        return best ? best->frag->selStart : 0;
    }
    if (examined) *examined = search.examined;
    const Fragment& f = *best->frag;
    // Below the chosen line, as happens with a spot from LastAbove, the whole run is taken
    // whatever x is.
    if (y >= best->bottom) return f.selStart + f.textLength;
    const InlineItem& item = best->block->items[f.item];
    // textStart indexes the item's own text, whereas selStart is the offset reported to the
    // caller; the two must not be mixed.
    std::u16string_view text = std::u16string_view(item.text).substr(f.textStart, f.textLength);
    int rel = x - best->left;
    if (rel <= 0) return f.selStart;
    if (rel >= f.width) return f.selStart + f.textLength;
    Font font = FontOf(*item.style);
    // The first prefix whose width passes the point's half character:
    // bounded by doubling first, so that the cost follows the point's
    // distance from the run's start and not the run's length.
    std::size_t lo = 0, hi = 1;
    // The prefix of length lo fits within rel throughout. With characters 10 wide and rel 57, hi
    // goes 1, 2, 4, 8 and stops at 80, leaving lo at 4.
    while (hi < text.size() && layout.Measurer().MeasureText(text.substr(0, hi), font) <= rel) {
        lo = hi;
        hi = std::min(text.size(), hi * 2);
    }
    while (lo < hi) {
        // Rounding up is what ends the loop: with hi one past lo, rounding down would give lo
        // again. From 4 and 8 it tries 6 (60, too wide), then 5 (50, fits).
        std::size_t mid = (lo + hi + 1) / 2;
        int w = layout.Measurer().MeasureText(text.substr(0, mid), font);
        if (w <= rel) lo = mid;
        else hi = mid - 1;
    }
    if (lo < text.size()) {
        int a = layout.Measurer().MeasureText(text.substr(0, lo), font);
        int b = layout.Measurer().MeasureText(text.substr(0, lo + 1), font);
        // Past the middle of the next character the offset moves after it: for rel 57 between 50
        // and 60, 7 exceeds 3, so 5 becomes 6. An exact half stays before it.
        if (rel - a > b - rel) ++lo;
    }
    return f.selStart + lo;
}

// The search includes e itself. An anchor without href is passed over, and an outer one may still
// answer.
const html::Element* EnclosingLink(const html::Element* e) {
    for (; e; e = e->parentElement())
        if ((e->Is(html::Tag::a) || e->Is(html::Tag::area)) && e->hasAttribute(u"href")) return e;
    return nullptr;
}

}  // namespace ql::layout
