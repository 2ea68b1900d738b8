/*
 * Answers two questions about a point: which element lies there, and which text offset is closest.
 * HitTest walks the box tree from the last painted content to the first and stops at the first
 * match. TextOffsetAt walks it forwards, gathers text fragments with their absolute positions,
 * picks one and then measures prefixes of its text. Both walks add up parent-relative positions on
 * the way down, so the layout has to be built and run first.
 */
#include "htmlview/layout/hittest.h"

#include <algorithm>

#include "htmlview/dom.h"

namespace ql::layout {

namespace {

// A text node has no element of its own, so it answers with its parent.
const html::Element* ElementOfItem(const InlineItem& item) {
    if (!item.node) return nullptr;
    if (const html::Element* e = item.node->AsElement()) return e;
    return item.node->parentElement();
}

const html::Element* ElementOfBox(const Box* b) {
    for (; b; b = b->parent)
        if (b->element) return b->element;
    return nullptr;
}

struct Walker {
    Layout& L;
    int px, py;
    HitResult result;
    bool found = false;

    // x and y are the absolute border-box origin of b. Each level returns as soon as a nested call
    // sets found, so the first match stands.
    void Box_(const Box& b, int x, int y, int depth) {
        if (depth > kMaxBoxDepth + 2) return;
        // Half-open ranges: a box at x 10 with width 5 covers 10 to 14. The flag is read only at
        // the end, because lines and children may stick out and are searched even when the point
        // is outside b.
        bool inside = px >= x && px < x + b.width && py >= y && py < y + b.height;
        int cy = y + b.contentOffsetY;
        // Later content paints above earlier content: search it first.
        if (!b.lines.empty()) {
            int cx = x + b.ContentLeft(), ccy = cy + b.ContentTop();
            for (auto line = b.lines.rbegin(); line != b.lines.rend(); ++line) {
                if (py < ccy + line->y || py >= ccy + line->y + line->height) {
                    // Atomic inlines may stick out of their line.
                    bool tall = false;
                    for (const Fragment& f : line->fragments)
                        if (f.kind == Fragment::Kind::Atomic) tall = true;
                    if (!tall) continue;
                }
                for (auto f = line->fragments.rbegin(); f != line->fragments.rend(); ++f) {
                    if (px < cx + f->x || px >= cx + f->x + f->width) continue;
                    const InlineItem& item = b.items[f->item];
                    if (f->kind == Fragment::Kind::Atomic) {
                        const Box& a = *item.atomic;
                        // Atomic boxes are placed against the border box of b, so the offset is
                        // added to x and cy, not to the content origin.
                        Box_(a, x + a.x, cy + a.y, depth + 1);
                        if (found) return;
                        continue;
                    }
                    // A line kept only for its atomic boxes must not match through its other
                    // fragments.
                    if (py < ccy + line->y || py >= ccy + line->y + line->height) continue;
                    result.element = ElementOfItem(item);
                    result.overText = f->kind == Fragment::Kind::Text;
                    found = true;
                    return;
                }
            }
        }
        for (auto c = b.children.rbegin(); c != b.children.rend(); ++c) {
            Box_(**c, x + (*c)->x, cy + (*c)->y, depth + 1);
            if (found) return;
        }
        // Anonymous and row boxes claim no hit themselves, so an enclosing box that contains the
        // point can take it.
        if (inside && b.kind != Box::Kind::Anonymous && b.kind != Box::Kind::Row) {
            result.element = ElementOfBox(&b);
            found = true;
        }
    }
};

struct TextSpot {
    int left, top, bottom, x;
    const Box* block;
    const Fragment* frag;
};

// Appends spots in tree order, which the choice and the fallback in TextOffsetAt rely on. The
// pointers lead into the layout's boxes and last only as long as those do.
void CollectText(const Box& b, int x, int y, int depth, std::vector<TextSpot>& out) {
    if (depth > kMaxBoxDepth + 2) return;
    int cy = y + b.contentOffsetY;
    for (const Box* c : b.children) CollectText(*c, x + c->x, cy + c->y, depth + 1, out);
    int cx = x + b.ContentLeft(), ccy = cy + b.ContentTop();
    for (const LineBox& line : b.lines)
        for (const Fragment& f : line.fragments) {
            if (f.kind == Fragment::Kind::Text)
                out.push_back(TextSpot{cx + f.x, ccy + line.y, ccy + line.y + line.height, cx + f.x, &b, &f});
            else if (f.kind == Fragment::Kind::Atomic) {
                const Box& a = *b.items[f.item].atomic;
                CollectText(a, x + a.x, cy + a.y, depth + 1, out);
            }
        }
}

}  // namespace

HitResult HitTest(Layout& layout, int x, int y) {
    Walker w{layout, x, y, {}};
    if (const Box* root = layout.Root()) w.Box_(*root, root->x, root->y, 0);
    return w.result;
}

std::size_t TextOffsetAt(Layout& layout, int x, int y) {
    const Box* root = layout.Root();
    if (!root) return 0;
    std::vector<TextSpot> spots;
    CollectText(*root, root->x, root->y, 0, spots);
    if (spots.empty()) return 0;
    // The line under the point, else the last line above it.
    const TextSpot* best = nullptr;
    for (const TextSpot& s : spots) {
        if (y >= s.top && y < s.bottom) {
            // A spot whose line holds y replaces one that merely lies above the point.
            if (!best || !(y >= best->top && y < best->bottom)) {
                best = &s;
                continue;
            }
            // Same line: the fragment nearest in x.
            auto dist = [x](const TextSpot& t) {
                // Zero inside the fragment, else the gap to its nearer edge: left 10, width 20 and
                // x 35 give 5. On a tie the earlier fragment stays.
                int l = t.left, r = t.left + t.frag->width;
                return x < l ? l - x : x > r ? x - r : 0;
            };
            if (dist(s) < dist(*best)) best = &s;
        } else if (s.top <= y && (!best || !(y >= best->top && y < best->bottom))) {
            best = &s;
        }
    }
    // The point is above all text, so the first fragment's start is used.
    if (!best) return spots.front().frag->selStart;
    const Fragment& f = *best->frag;
    if (!(y >= best->top && y < best->bottom) && y >= best->bottom) return f.selStart + f.textLength;
    const InlineItem& item = best->block->items[f.item];
    std::u16string_view text = std::u16string_view(item.text).substr(f.textStart, f.textLength);
    int rel = x - best->left;
    if (rel <= 0) return f.selStart;
    if (rel >= f.width) return f.selStart + f.textLength;
    Font font = FontOf(*item.style);
    // The first prefix whose width passes the point's half character.
    std::size_t lo = 0, hi = text.size();
    // Finds the longest prefix no wider than rel. Rounding mid up matters: with lo 3 and hi 4 it
    // tries 4, while rounding down would retry 3 forever.
    while (lo < hi) {
        std::size_t mid = (lo + hi + 1) / 2;
        int w = layout.Measurer().MeasureText(text.substr(0, mid), font);
        if (w <= rel) lo = mid;
        else hi = mid - 1;
    }
    // Takes the nearer edge of the character under the point: with edges at 20 and 30, rel 24
    // stays before it and 26 moves past it. The midpoint 25 stays before.
    if (lo < text.size()) {
        int a = layout.Measurer().MeasureText(text.substr(0, lo), font);
        int b = layout.Measurer().MeasureText(text.substr(0, lo + 1), font);
        if (rel - a > b - rel) ++lo;
    }
    return f.selStart + lo;
}

const html::Element* EnclosingLink(const html::Element* e) {
    for (; e; e = e->parentElement())
        if ((e->Is(html::Tag::a) || e->Is(html::Tag::area)) && e->hasAttribute(u"href")) return e;
    return nullptr;
}

}  // namespace ql::layout
