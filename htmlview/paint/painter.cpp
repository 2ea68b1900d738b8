/*
 * Walks the laid-out box tree depth first and records what falls in the painted area as a flat
 * list of fills, text, bitmaps and clips, which can then be replayed on a canvas at an offset.
 * Translucent box, border and text colours are mixed at recording time with the top of a stack of
 * backdrop colours, so a box has to push its background before its contents are visited and pop it
 * afterwards. Items refer by index to fonts, text and bitmaps kept in the same list. Two such
 * lists can be compared to find the area that needs repainting.
 */
#include "htmlview/paint/painter.h"

#include <algorithm>
#include <cmath>

#include "htmlview/dom.h"
#include "htmlview/layout/ink.h"

namespace ql::paint {

namespace {

using layout::Box;
using layout::Fragment;
using layout::InlineItem;

// Runs of text longer than this are cut to what the area shows before they
// are drawn: drawing a run costs the platform its whole length.
constexpr std::size_t kLongRun = 64;

// Rectangles that lie apart give an inverted result: 0 to 10 and 20 to 30 give left 20, right 10.
// Callers test Empty() before using it.
Rect Intersect(const Rect& a, const Rect& b) {
    return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// An empty side is ignored rather than merged, so its coordinates can't stretch the result.
Rect Union(const Rect& a, const Rect& b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

Rect Offset(const Rect& r, int dx, int dy) { return Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// Halves each channel, 100 to 50, so black stays black; Lighter goes halfway to 255, 100 to 177,
// so white stays white.
Colour Darker(Colour c) { return Rgb(RedOf(c) / 2, GreenOf(c) / 2, BlueOf(c) / 2); }
Colour Lighter(Colour c) {
    return Rgb((RedOf(c) + 255) / 2, (GreenOf(c) + 255) / 2, (BlueOf(c) + 255) / 2);
}

// Serves for one run: Run moves the list out at the end. The layout and the options are held by
// reference and must outlive the painter.
class Painter {
public:
    Painter(layout::Layout& l, const PaintOptions& o) : L_(l), o_(o) {}

    DisplayList Run() {
        // The bottom of the stack is pushed before the first box, as every blend reads
        // backdrop_.back(). A translucent canvas background is laid over white. Without a root box
        // the list comes back with no items.
        backdrop_.push_back(Blend(L_.CanvasBackground(), 0x00FFFFFF));
        if (const Box* root = L_.Root()) PaintBox(*root, 0, 0, 0);
        return std::move(list_);
    }

private:
    int FontIndex(const Font& f) {
        // The layout gives each of its fonts one address: runs in a row
        // mostly share one, and comparing families costs.
        if (&f == lastFont_) return lastFontIndex_;
        int index = -1;
        // Counts down from the newest entry and compares by value. The test before the decrement
        // keeps the unsigned index from wrapping at zero; an empty list runs no turn and leaves
        // -1, which adds the font.
        for (std::size_t i = list_.fonts.size(); i-- > 0;)
            if (list_.fonts[i] == f) {
                index = static_cast<int>(i);
                break;
            }
        if (index < 0) {
            list_.fonts.push_back(f);
            index = static_cast<int>(list_.fonts.size() - 1);
        }
        lastFont_ = &f;
        lastFontIndex_ = index;
        return index;
    }

    // Drops empty rectangles, so callers may pass degenerate ones, such as the sides of a box
    // smaller than its borders. The colour is stored as given: a translucent one has to go through
    // Blend first.
    void Fill(const Rect& r, Colour c) {
        if (r.Empty()) return;
        DisplayItem item;
        item.kind = DisplayItem::Kind::Fill;
        item.bounds = r;
        item.colour = c;
        list_.items.push_back(std::move(item));
    }

    void Text(int x, int baseline, std::u16string_view text, const Font& font, Colour c, const FontMetrics& fm,
              int width) {
        if (text.empty()) return;
        DisplayItem item;
        item.kind = DisplayItem::Kind::Text;
        item.x = x;
        item.y = baseline;
        item.font = FontIndex(font);
        // The start is read before the append below. Offsets stay good when the shared string
        // grows and moves, which a view into it would not.
        item.textStart = static_cast<std::uint32_t>(list_.text.size());
        item.textLength = static_cast<std::uint32_t>(text.size());
        list_.text.append(text);
        item.colour = c;
        // At least one pixel wide, so that Replay's test against the dirty area doesn't drop a run
        // that measures zero. With x 5, baseline 20, ascent 12, descent 4 and width 0 this is 5,
        // 8, 6, 25.
        item.bounds = Rect{x, baseline - fm.ascent, x + std::max(width, 1), baseline + fm.descent + 1};
        list_.items.push_back(std::move(item));
    }

    // Top and bottom take the full width and the left and right sides fit between them, so no
    // corner is filled twice. For a 100 by 50 box with 2 pixel borders the right side covers x 98
    // to 100 and y 2 to 48.
    void PaintBorders(const Box& b, int x, int y) {
        const css::ComputedStyle& s = *b.style;
        int w = b.width, h = b.height;
        // Sides in the style's order: top, right, bottom, left.
        const int bw[4] = {b.border.top, b.border.right, b.border.bottom, b.border.left};
        for (int side = 0; side < 4; ++side) {
            if (bw[side] <= 0 || s.borderStyle[side] == css::BorderStyle::None) continue;
            // PaintBox has already pushed the box's own background, if it painted one, so a
            // translucent border is mixed with that and not with the parent's.
            Colour c = Blend(s.borderColour[side], backdrop_.back());
            bool topLeft = side == 0 || side == 3;
            // Groove is shaded like inset and ridge like outset, with one shade for the whole
            // side. The shading starts from the blended colour, so it has to come after Blend.
            switch (s.borderStyle[side]) {
            case css::BorderStyle::Inset:
            case css::BorderStyle::Groove: c = topLeft ? Darker(c) : Lighter(c); break;
            case css::BorderStyle::Outset:
            case css::BorderStyle::Ridge: c = topLeft ? Lighter(c) : Darker(c); break;
            default: break;
            }
            Rect r;
            switch (side) {
            case 0: r = Rect{x, y, x + w, y + bw[0]}; break;
            case 1: r = Rect{x + w - bw[1], y + bw[0], x + w, y + h - bw[2]}; break;
            case 2: r = Rect{x, y + h - bw[2], x + w, y + h}; break;
            default: r = Rect{x, y + bw[0], x + bw[3], y + h - bw[2]}; break;
            }
            // Two strips with a gap need 3 pixels; a thinner double border is filled solid.
            // Division rounds down and the gap takes the rest: 5 pixels give strips of 1 and a gap
            // of 3.
            if (s.borderStyle[side] == css::BorderStyle::Double && bw[side] >= 3) {
                int third = bw[side] / 3;
                Rect a = r, z = r;
                if (side == 0 || side == 2) {
                    a.bottom = a.top + third;
                    z.top = z.bottom - third;
                } else {
                    a.right = a.left + third;
                    z.left = z.right - third;
                }
                Fill(a, c);
                Fill(z, c);
            } else {
                Fill(r, c);
            }
        }
    }

    // Whether a rectangle (document coordinates) meets the area painted.
    bool Meets(long long left, long long top, long long right, long long bottom) const {
        // Strict comparisons: rectangles that merely share an edge with the area don't meet it.
        const Rect& a = o_.area;
        return left < a.right && right > a.left && top < a.bottom && bottom > a.top;
    }

    // x, y: the box's border-box origin in document coordinates.
    void PaintBox(const Box& b, int x, int y, int depth) {
        // Counts boxes, lines and fragments looked at, including those then rejected, so it
        // measures the work of the walk and not its output.
        ++list_.examined;
        // A miss skips the children and lines as well, so the ink has to cover all that is drawn
        // beneath this box, overflowing contents included. The sums are 64-bit because a far-off
        // origin plus the ink could overflow an int.
        if (!Meets(static_cast<long long>(x) + b.ink.left, static_cast<long long>(y) + b.ink.top,
                   static_cast<long long>(x) + b.ink.right, static_cast<long long>(y) + b.ink.bottom))
            return;
        const css::ComputedStyle& s = *b.style;
        // Anonymous boxes and rows get no borders and no clip. A row still paints its background,
        // in the second branch below, and that becomes the backdrop of its cells.
        bool own = b.kind != Box::Kind::Anonymous && b.kind != Box::Kind::Row;
        // From here on there must be no early return: the pop at the end pairs with a push made
        // below.
        bool pushedBackdrop = false;
        if (own && s.visible) {
            // The root's background is the canvas's, painted by the view;
            // so is the body's when the root has none.
            bool canvasOwn = !b.parent || (!b.parent->parent && (b.parent->style->background >> 24) == 0 &&
                                           b.element && b.element->Is(html::Tag::body));
            if ((s.background >> 24) && !canvasOwn) {
                Colour c = Blend(s.background, backdrop_.back());
                Fill(Rect{x, y, x + b.width, y + b.height}, c);
                backdrop_.push_back(c);
                pushedBackdrop = true;
            }
            PaintBorders(b, x, y);
        } else if (b.kind == Box::Kind::Row && (s.background >> 24)) {
            Colour c = Blend(s.background, backdrop_.back());
            Fill(Rect{x, y, x + b.width, y + b.height}, c);
            backdrop_.push_back(c);
            pushedBackdrop = true;
        }
        // Drawn before the clip is pushed: an outside marker sits left of the content box, where
        // the item's own clip could cut it off. Its position counts from the border box and
        // ignores contentOffsetY.
        if (b.marker && s.visible) {
            Font f = layout::FontOf(s);
            f.underline = f.strikeout = false;
            FontMetrics fm = L_.Metrics(s);
            Text(x + b.marker->x, y + b.marker->baseline, b.marker->text, f, Blend(s.colour, backdrop_.back()), fm,
                 b.marker->width);
        }
        if (b.kind == Box::Kind::Image && b.image && s.visible) PaintImage(b, x, y);

        // Kept in a variable so that the push here and the pop after the contents follow the same
        // decision. The root is not clipped, and boxes at kMaxBoxDepth or deeper push none, which
        // bounds how far clips nest.
        bool clip = own && b.parent && s.overflow != css::Overflow::Visible && depth < layout::kMaxBoxDepth;
        if (clip) {
            DisplayItem item;
            item.kind = DisplayItem::Kind::Clip;
            // The border box less its borders, so contents may still show in the padding.
            item.bounds = Rect{x + b.border.left, y + b.border.top, x + b.width - b.border.right,
                               y + b.height - b.border.bottom};
            list_.items.push_back(std::move(item));
        }
        // The vertical-align shift of a table cell moves its children and lines, while its
        // background and borders, painted above from y, stay put.
        int cy = y + b.contentOffsetY;
        // The painted area seen from the box's origin: with the box at y 300 and an area from 250
        // to 400, top is -50 and bottom 100.
        const long long top = static_cast<long long>(o_.area.top) - y, bottom = static_cast<long long>(o_.area.bottom) - y;
        const layout::IndexRange children = layout::ChildrenNear(
            b, layout::Band{static_cast<long long>(o_.area.left) - x, top, static_cast<long long>(o_.area.right) - x, bottom});
        for (std::size_t i = children.first; i < children.last; ++i) {
            const Box* c = b.children[i];
            PaintBox(*c, x + c->x, cy + c->y, depth + 1);
        }
        if (!b.lines.empty())
            PaintLines(b, x + b.ContentLeft(), cy + b.ContentTop(), depth, layout::LinesNear(b, top, bottom));
        if (clip) {
            DisplayItem item;
            item.kind = DisplayItem::Kind::Unclip;
            list_.items.push_back(std::move(item));
        }
        if (pushedBackdrop) backdrop_.pop_back();
    }

    // For bitmap items the font field holds an index into list_.bitmaps. A content box without
    // width or height records nothing.
    void PaintImage(const Box& b, int x, int y) {
        int cx = x + b.ContentLeft(), cy = y + b.ContentTop();
        int w = b.ContentWidth(), h = b.ContentHeight();
        if (w <= 0 || h <= 0) return;
        DisplayItem item;
        item.kind = DisplayItem::Kind::Bitmap;
        item.x = cx;
        item.y = cy;
        item.bounds = Rect{cx, cy, cx + w, cy + h};
        if (w == b.image->width && h == b.image->height) {
            item.font = static_cast<int>(list_.bitmaps.size());
            // The list keeps a plain pointer to the layout's image, so that image must outlive the
            // list. Resized copies are owned by list_.scaled instead.
            list_.bitmaps.push_back(b.image);
        } else if (static_cast<long long>(w) * h <= 16LL * 1024 * 1024) {
            // Nearest-neighbour resize to the laid-out size.
            auto scaled = std::make_shared<Bitmap>();
            scaled->width = w;
            scaled->height = h;
            scaled->pixels.resize(static_cast<std::size_t>(w) * h);
            for (int j = 0; j < h; ++j) {
                int sy = static_cast<int>(static_cast<long long>(j) * b.image->height / h);
                for (int i = 0; i < w; ++i) {
                    // Rounds down to a source column: widening 2 pixels to 4 reads columns 0, 0,
                    // 1, 1. The product is 64-bit because it can exceed an int.
                    int sx = static_cast<int>(static_cast<long long>(i) * b.image->width / w);
                    scaled->pixels[static_cast<std::size_t>(j) * w + i] =
                        b.image->pixels[static_cast<std::size_t>(sy) * b.image->width + sx];
                }
            }
            item.font = static_cast<int>(list_.bitmaps.size());
            // The pointer has to be taken before the next line moves the owner away; the bitmap
            // itself doesn't move.
            list_.bitmaps.push_back(scaled.get());
            list_.scaled.push_back(std::move(scaled));
        } else {
            return;
        }
        list_.items.push_back(std::move(item));
    }

    // cx and cy are the origin of the content box. Two passes over the same fragments keep a later
    // inline box's background from covering text already drawn on the line.
    void PaintLines(const Box& b, int cx, int cy, int depth, layout::IndexRange lines) {
        for (std::size_t n = lines.first; n < lines.last; ++n) {
            const layout::LineBox& line = b.lines[n];
            ++list_.examined;
            // Passes the area's own left and right, so height decides here; FragmentsNear then
            // narrows the line horizontally.
            if (!Meets(o_.area.left, static_cast<long long>(cy) + line.inkTop, o_.area.right,
                       static_cast<long long>(cy) + line.inkBottom))
                continue;
            const layout::IndexRange near = layout::FragmentsNear(b, line, static_cast<long long>(o_.area.left) - cx,
                                                                  static_cast<long long>(o_.area.right) - cx);
            // Inline boxes' backgrounds and borders beneath the text.
            for (std::size_t k = near.first; k < near.last; ++k) {
                const Fragment& f = line.fragments[k];
                if (f.kind != Fragment::Kind::InlineBox) continue;
                ++list_.examined;
                const InlineItem& item = b.items[f.item];
                const css::ComputedStyle& s = *item.style;
                if (!s.visible) continue;
                Rect r{cx + f.x, cy + f.baseline, cx + f.x + f.width, cy + f.baseline + f.height};
                if (s.background >> 24) Fill(r, Blend(s.background, backdrop_.back()));
                for (int side = 0; side < 4; ++side) {
                    int w = s.borderWidth[side];
                    if (w <= 0) continue;
                    // Sides 3 and 1 are left and right: a fragment marked open at an end gets no
                    // border there.
                    if ((side == 3 && f.openLeft) || (side == 1 && f.openRight)) continue;
                    Colour c = Blend(s.borderColour[side], backdrop_.back());
                    Rect e = r;
                    if (side == 0) e.bottom = e.top + w;
                    else if (side == 2) e.top = e.bottom - w;
                    else if (side == 3) e.right = e.left + w;
                    else e.left = e.right - w;
                    Fill(e, c);
                }
            }
            for (std::size_t k = near.first; k < near.last; ++k) {
                const Fragment& f = line.fragments[k];
                if (f.kind == Fragment::Kind::InlineBox) continue;
                ++list_.examined;
                const InlineItem& item = b.items[f.item];
                if (f.kind == Fragment::Kind::Atomic) {
                    const Box& a = *item.atomic;
                    // An atomic box's position counts from this box's border box, so the content
                    // offset is taken off again: with a border box at 100 and ContentLeft 8, cx is
                    // 108 and a.x is added to 100. The shift from contentOffsetY stays in cy.
                    PaintBox(a, cx - b.ContentLeft() + a.x, cy - b.ContentTop() + a.y, depth + 1);
                    continue;
                }
                const css::ComputedStyle& s = *item.style;
                if (!s.visible) continue;
                layout::Extent cols = layout::FragmentColumns(b, f);
                if (!Meets(cx + cols.from, o_.area.top, cx + cols.to, o_.area.bottom)) continue;
                PaintText(item, f, cx, cy, s);
            }
        }
    }

    // How many units of text, drawn from x, reach the area's right edge:
    // all of them unless the run is long and runs on past it. Prefixes are
    // measured, doubling, then halving: the cost follows what is shown.
    std::size_t ShownUnits(std::u16string_view text, int x, int width, const Font& font) {
        if (text.size() <= kLongRun) return text.size();
        long long room = static_cast<long long>(o_.area.right) - x;
        if (room >= width) return text.size();
        if (room <= 0) return 0;
        // Both searches rely on prefixes not getting narrower as they grow.
        auto reaches = [&](std::size_t n) { return L_.Measurer().MeasureText(text.substr(0, n), font) >= room; };
        std::size_t lo = 0, hi = kLongRun;
        // With 1000 units of 10 pixels and room for 900, 64 units fall short and 128 reach;
        // halving then tries 96, 80, 88, 92, 90 and 89 and settles on 90.
        while (hi < text.size() && !reaches(hi)) {
            lo = hi;
            hi = std::min(text.size(), hi * 2);
        }
        // Doubling got to the end, so the whole run is kept without halving, even if a shorter
        // prefix would reach the edge.
        if (hi >= text.size()) return text.size();
        // reaches(hi), and not reaches(lo) unless lo is 0: the first that reaches.
        while (lo + 1 < hi) {
            std::size_t mid = lo + (hi - lo) / 2;
            if (reaches(mid)) hi = mid;
            else lo = mid;
        }
        return hi;
    }

    void PaintText(const InlineItem& item, const Fragment& f, int cx, int cy, const css::ComputedStyle& s) {
        const Font& font = L_.FontFor(s);
        FontMetrics fm = L_.Metrics(s);
        Colour colour = Blend(s.colour, backdrop_.back());
        std::u16string_view text = std::u16string_view(item.text).substr(f.textStart, f.textLength);
        int x = cx + f.x, base = cy + f.baseline;
        int width = f.width;
        std::size_t shown = ShownUnits(text, x, width, font);
        if (shown < text.size()) {
            text = text.substr(0, shown);
            // The given width belongs to the uncut run; the highlight and overline below need that
            // of the part kept.
            width = L_.Measurer().MeasureText(text, font);
        }
        std::size_t a = o_.selectionStart, z = o_.selectionEnd;
        // Selection offsets and selStart share one numbering, with ends exclusive. A fragment
        // starting at 10 with 8 units and a selection from 12 to 15 give s0 2 and s1 5, so it is
        // drawn as units 0 to 2, 2 to 5 and 5 to 8.
        std::size_t fs = f.selStart, fe = f.selStart + text.size();
        if (z > a && a < fe && z > fs) {
            std::size_t s0 = std::max(a, fs) - fs, s1 = std::min(z, fe) - fs;
            // Both edges are measured as prefixes from the start of the run, so each piece begins
            // where the previous one ends and no rounding adds up across pieces.
            int w0 = s0 ? L_.Measurer().MeasureText(text.substr(0, s0), font) : 0;
            int w1 = s1 == text.size() ? width : L_.Measurer().MeasureText(text.substr(0, s1), font);
            // Recorded before the text so that it lies beneath it.
            Fill(Rect{x + w0, base - fm.ascent, x + w1, base + fm.descent}, o_.highlight);
            if (s0) Text(x, base, text.substr(0, s0), font, colour, fm, w0);
            Text(x + w0, base, text.substr(s0, s1 - s0), font, o_.highlightText, fm, w1 - w0);
            if (s1 < text.size()) Text(x + w1, base, text.substr(s1), font, colour, fm, width - w1);
        } else {
            Text(x, base, text, font, colour, fm, width);
        }
        if (s.decorationsInEffect & css::kDecoOverline) {
            // Thickness follows the font size with a minimum of one pixel: size 16 gives 1, size
            // 28 gives 2.
            int t = std::max(1, static_cast<int>(std::lround(s.fontSize / 14)));
            Fill(Rect{x, base - fm.ascent, x + width, base - fm.ascent + t}, colour);
        }
    }

    layout::Layout& L_;
    const PaintOptions& o_;
    DisplayList list_;
    // Opaque colours, the innermost painted background last. Not empty once Run has begun.
    std::vector<Colour> backdrop_;
    const Font* lastFont_ = nullptr;
    int lastFontIndex_ = 0;
};

}  // namespace

// The colour channels are not premultiplied. Adding 127 rounds to the nearest value: black at
// alpha 128 over white gives (255 * 127 + 127) / 255 = 127. Alpha 0 returns the backdrop exactly.
Colour Blend(std::uint32_t argb, Colour backdrop) {
    unsigned a = argb >> 24;
    unsigned r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    if (a == 255) return Rgb(r, g, b);
    auto mix = [a](unsigned fg, unsigned bg) { return (fg * a + bg * (255 - a) + 127) / 255; };
    return Rgb(mix(r, RedOf(backdrop)), mix(g, GreenOf(backdrop)), mix(b, BlueOf(backdrop)));
}

DisplayList Paint(layout::Layout& layout, const PaintOptions& options) { return Painter(layout, options).Run(); }

// The offset is applied here and the list stays unchanged, so it can be replayed again at another
// position. The dirty rectangle is in canvas coordinates, and an item touching it is drawn whole.
void DisplayList::Replay(Canvas& canvas, int dx, int dy, const Rect& dirty) const {
    // Clips nest; an item outside the dirty area is left out, but clips are
    // always replayed so pushes and pops stay paired.
    for (const DisplayItem& item : items) {
        Rect r = Offset(item.bounds, dx, dy);
        switch (item.kind) {
        case DisplayItem::Kind::Clip: canvas.PushClip(r); break;
        case DisplayItem::Kind::Unclip: canvas.PopClip(); break;
        case DisplayItem::Kind::Fill:
            if (!Intersect(r, dirty).Empty()) canvas.FillRect(r, item.colour);
            break;
        case DisplayItem::Kind::Text:
            if (!Intersect(r, dirty).Empty())
                canvas.DrawText(item.x + dx, item.y + dy, TextOf(item), fonts[static_cast<std::size_t>(item.font)], item.colour);
            break;
        case DisplayItem::Kind::Bitmap:
            if (const Bitmap* bitmap = bitmaps[static_cast<std::size_t>(item.font)]; bitmap && !Intersect(r, dirty).Empty())
                canvas.DrawBitmap(*bitmap, item.x + dx, item.y + dy);
            break;
        }
    }
}

// Returns no rectangle or a single one, in the lists' own coordinates, without Replay's offset.
std::vector<Rect> Difference(const DisplayList& before, const DisplayList& after) {
    auto same = [&](const DisplayItem& a, const DisplayItem& b) {
        if (a.kind != b.kind || a.bounds != b.bounds || a.colour != b.colour || a.x != b.x || a.y != b.y ||
            (a.kind != DisplayItem::Kind::Bitmap && a.font != b.font) || before.TextOf(a) != after.TextOf(b))
            return false;
        // Bitmaps are compared by address, not by pixels. An image resized to its layout size gets
        // a new copy per list, so it counts as changed between two separately painted lists.
        if (a.kind == DisplayItem::Kind::Bitmap)
            return before.bitmaps[static_cast<std::size_t>(a.font)] == after.bitmaps[static_cast<std::size_t>(b.font)];
        if (a.kind == DisplayItem::Kind::Text)
            return before.fonts[static_cast<std::size_t>(a.font)] == after.fonts[static_cast<std::size_t>(b.font)];
        return true;
    };
    std::size_t n = before.items.size(), m = after.items.size();
    std::size_t head = 0;
    while (head < n && head < m && same(before.items[head], after.items[head])) ++head;
    if (head == n && head == m) return {};
    std::size_t tailB = n, tailA = m;
    // Stopping at head keeps an item from being matched from both ends: for A A against A, head is
    // 1 and the second A is left over as the change.
    while (tailB > head && tailA > head && same(before.items[tailB - 1], after.items[tailA - 1])) {
        --tailB;
        --tailA;
    }
    // Joins what is left on both sides: the old bounds need erasing and the new ones drawing.
    // Clips count, since a changed clip alters what shows inside it; an unclip item is recorded
    // without bounds.
    Rect area;
    for (std::size_t i = head; i < tailB; ++i)
        if (before.items[i].kind != DisplayItem::Kind::Unclip) area = Union(area, before.items[i].bounds);
    for (std::size_t i = head; i < tailA; ++i)
        if (after.items[i].kind != DisplayItem::Kind::Unclip) area = Union(area, after.items[i].bounds);
    if (area.Empty()) return {};
    return {area};
}

}  // namespace ql::paint
