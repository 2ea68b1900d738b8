// Layout of the box tree: block flow with collapsing sibling margins,
// lines with word wrapping, vertical alignment, tables and atomic inlines.
#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_map>

#include "htmlview/dom.h"
#include "htmlview/layout/ink.h"
#include "htmlview/layout/layout.h"

namespace ql::layout {

namespace {

// An int can hold the sum of seven values of this size, so a few saturated lengths may be added in
// plain int. Longer chains and products are widened to long long first.
constexpr int kLimit = 1 << 28;  // coordinates stay far from overflow
// Decorated inline boxes drawn at once on a line; deeper ones are not.
constexpr std::size_t kMaxOpenInlines = 256;

// Clamps to the range from -kLimit to kLimit. The argument is long long so that callers can widen
// an operand before adding; widening the finished sum of two ints would come too late to prevent
// overflow.
int Sat(long long v) { return static_cast<int>(v > kLimit ? kLimit : v < -kLimit ? -kLimit : v); }

// Two positive margins give the larger, two negative ones the more negative, and mixed signs add
// up: 10 and 20 give 20, -5 and -8 give -8, 20 and -5 give 15.
int CollapseMargins(int a, int b) {
    if (a >= 0 && b >= 0) return std::max(a, b);
    if (a < 0 && b < 0) return std::min(a, b);
    return a + b;
}

// Just the plain space separates words. Tabs, newlines and no-break spaces count as part of a
// word, so any other white space has to be turned into spaces before layout if it is to allow a
// break.
bool IsTextSpace(char16_t c) { return c == ' '; }

}  // namespace

// Computes sizes and positions for one run and writes them into the boxes of L_. Widths go down
// the tree and heights come back up: LayoutBlock fixes a box's width, LayoutContents stacks its
// children or builds its lines, and FinishHeight turns the content height into the box height.
// Where a width depends on the contents, in tables and inline-blocks, Intrinsic supplies it first.
// Block, table and atomic positions are relative to the parent's border box, while lines and their
// fragments are relative to the content box of their block.
class Engine {
public:
    explicit Engine(Layout& l) : L_(l) {}

    // Nothing positions the root from above, so its own margins do it here, and the content size
    // counts the margins on all four sides. Without a root the method returns early and leaves
    // both content sizes as they were.
    void Run(int viewportWidth) {
        Box* root = L_.root_;
        if (!root) return;
        viewportWidth_ = std::max(0, viewportWidth);
        LayoutBlock(*root, viewportWidth_);
        root->x = root->margin[3];
        root->y = root->margin[0];
        L_.contentHeight_ = Sat(static_cast<long long>(root->y) + root->height + root->margin[2]);
        L_.contentWidth_ = Sat(static_cast<long long>(root->x) + root->width + root->margin[1]);
    }

private:
    // ---- measuring ----------------------------------------------------------

    int Measure(std::u16string_view text, const css::ComputedStyle& s) { return L_.MeasureText(text, s); }

    // The cache is keyed by the address of the style, not by its value, so styles must stay alive
    // and unchanged while this Engine exists. Layout::Run makes a new Engine each time, which
    // discards the old widths.
    int SpaceWidth(const css::ComputedStyle& s) {
        auto it = spaceWidths_.find(&s);
        if (it != spaceWidths_.end()) return it->second;
        int w = Measure(u" ", s);
        spaceWidths_.emplace(&s, w);
        return w;
    }

    // Kind None means the font's own spacing. Kind Auto carries a multiplier of the font size
    // here, so 1.5 at 16 pixels gives 24. Other kinds are taken as a pixel value.
    int LineHeightOf(const css::ComputedStyle& s, const FontMetrics& fm) {
        switch (s.lineHeight.kind) {
        case css::Length::Kind::None: return fm.height + fm.lineGap;
        case css::Length::Kind::Auto: return Sat(std::lround(s.lineHeight.value * s.fontSize));
        default: return Sat(std::lround(s.lineHeight.value));
        }
    }

    // ---- edges ---------------------------------------------------------------

    void ResolveEdges(Box& b, int cbWidth) {
        // Sides are indexed 0 top, 1 right, 2 bottom, 3 left. All four are resolved against the
        // containing width, the vertical ones included. Margins may stay negative, but padding is
        // held at zero or more.
        const css::ComputedStyle& s = *b.style;
        bool anon = b.kind == Box::Kind::Anonymous || (b.kind == Box::Kind::Row);
        for (int i = 0; i < 4; ++i) {
            // Cells drop their margins yet keep border and padding, because the grid and its
            // spacing alone decide where a cell sits.
            b.margin[i] = (anon || b.kind == Box::Kind::Cell) ? 0 : Sat(s.margin[i].Resolve(cbWidth, 0));
            b.border[i] = anon ? 0 : s.borderWidth[i];
            b.padding[i] = anon ? 0 : std::max(0, Sat(s.padding[i].Resolve(cbWidth, 0)));
        }
    }

    // Reads the resolved fields, not the style, so ResolveEdges has to run on the box before this
    // or VerticalEdges is used.
    int HorizontalEdges(const Box& b) const { return b.border[1] + b.border[3] + b.padding[1] + b.padding[3]; }
    int VerticalEdges(const Box& b) const { return b.border[0] + b.border[2] + b.padding[0] + b.padding[2]; }

    // Works on content widths. The minimum is applied after the maximum and therefore wins a
    // conflict: 500 with a maximum of 300 and a minimum of 400 becomes 400.
    int ClampWidth(const Box& b, int w, int cbWidth) {
        const css::ComputedStyle& s = *b.style;
        if (!s.maxWidth.IsNone() && !s.maxWidth.IsAuto()) w = std::min(w, Sat(s.maxWidth.Resolve(cbWidth, w)));
        if (!s.minWidth.IsAuto() && !s.minWidth.IsNone()) w = std::max(w, Sat(s.minWidth.Resolve(cbWidth, 0)));
        return std::max(0, w);
    }

    // Only pixel limits take effect; a percentage is ignored because no containing height is
    // passed down. As with widths, the minimum wins.
    int ClampHeight(const Box& b, int h) {
        const css::ComputedStyle& s = *b.style;
        if (s.maxHeight.kind == css::Length::Kind::Px) h = std::min(h, Sat(std::lround(s.maxHeight.value)));
        if (s.minHeight.kind == css::Length::Kind::Px) h = std::max(h, Sat(std::lround(s.minHeight.value)));
        return std::max(0, h);
    }

    // Anonymous and row boxes count as having no width of their own, whatever their style says.
    bool HasSpecifiedWidth(const Box& b) const {
        return b.kind != Box::Kind::Anonymous && b.kind != Box::Kind::Row &&
               (b.style->width.kind == css::Length::Kind::Px || b.style->width.kind == css::Length::Kind::Percent);
    }

    // ---- blocks --------------------------------------------------------------

    void LayoutBlock(Box& b, int cbWidth) {
        // This comes before the branches because tables and images read the resolved edges as
        // well.
        ResolveEdges(b, cbWidth);
        if (b.kind == Box::Kind::Table) {
            LayoutTable(b, cbWidth);
            return;
        }
        if (b.kind == Box::Kind::Image) {
            LayoutImage(b, cbWidth);
            return;
        }
        const css::ComputedStyle& s = *b.style;
        int hor = HorizontalEdges(b);
        int cw;
        bool specified = HasSpecifiedWidth(b);
        if (specified) {
            cw = Sat(s.width.Resolve(cbWidth, 0));
        } else {
            // An automatic width takes what margins, border and padding leave over. In a narrow
            // container this can go negative, which ClampWidth raises to zero.
            cw = Sat(static_cast<long long>(cbWidth) - b.margin[1] - b.margin[3] - hor);
        }
        cw = ClampWidth(b, cw, cbWidth);
        // The second condition catches an automatic width that a minimum or maximum has changed,
        // so such a block can be centred too. With 800 available, a maximum of 500 and no edges,
        // free is 300 and two auto margins become 150 each.
        if (specified || cw + hor + b.margin[1] + b.margin[3] != cbWidth) {
            bool autoL = s.margin[3].IsAuto(), autoR = s.margin[1].IsAuto();
            int free = Sat(static_cast<long long>(cbWidth) - cw - hor - b.margin[1] - b.margin[3]);
            if (autoL && autoR) {
                b.margin[3] = std::max(0, free / 2);
                // The right margin takes the remainder, so an odd pixel is not lost: 201 splits
                // into 100 and 101.
                b.margin[1] = std::max(0, free - b.margin[3]);
            } else if (autoL) {
                b.margin[3] = std::max(0, free);
            }
        }
        b.width = Sat(static_cast<long long>(cw) + hor);
        int ch = LayoutContents(b, cw);
        FinishHeight(b, ch);
    }

    // A pixel height replaces the content height even when the contents are taller, and they then
    // overflow. The limits apply to the content height, before border and padding are added to
    // make the border-box height.
    void FinishHeight(Box& b, int contentHeight) {
        const css::ComputedStyle& s = *b.style;
        int h = contentHeight;
        if (b.kind != Box::Kind::Anonymous && s.height.kind == css::Length::Kind::Px) h = Sat(std::lround(s.height.value));
        h = ClampHeight(b, h);
        b.height = Sat(static_cast<long long>(h) + VerticalEdges(b));
    }

    // Lays out the children (or lines) in a content box of width cw;
    // returns the content height.
    int LayoutContents(Box& b, int cw) {
        int h;
        // Inline items are looked at only when the box has no children, so inline content beside
        // block children needs an anonymous box of its own.
        if (b.children.empty()) {
            h = LayoutLines(b, cw);
        } else {
            long long y = 0;
            // Holds the margin below the last placed child until the next child is known. Adding
            // it to y at once would make collapsing with the next top margin impossible.
            int pendingMargin = 0;
            bool first = true;
            for (Box* c : b.children) {
                if (c->kind == Box::Kind::Table) LayoutBlock(*c, cw);
                else LayoutBlock(*c, cw);
                // A box without height or lines lets the margins around it meet. After a bottom
                // margin of 20, an empty box with margins 10 and 30 raises the pending margin to
                // 30, and a following top margin of 15 still leaves a gap of 30.
                bool empty = c->height == 0 && c->lines.empty() && c->kind != Box::Kind::Table;
                if (empty) {
                    // Its margins collapse through it.
                    pendingMargin = CollapseMargins(first ? pendingMargin : pendingMargin,
                                                    CollapseMargins(c->margin[0], c->margin[2]));
                    c->x = b.ContentLeft() + c->margin[3];
                    c->y = Sat(b.ContentTop() + y);
                    continue;
                }
                // One gap replaces the two adjoining margins, so 20 below and 15 above give 20.
                // The first child collapses with zero, which keeps its top margin inside the
                // parent.
                int top = CollapseMargins(pendingMargin, c->margin[0]);
                y += top;
                c->x = Sat(static_cast<long long>(b.ContentLeft()) + c->margin[3]);
                c->y = Sat(b.ContentTop() + y);
                y += c->height;
                pendingMargin = c->margin[2];
                first = false;
                y = Sat(y);
            }
            // The last bottom margin also counts towards the content height; margins collapse
            // between siblings but not through the parent's edge. Negative margins can make the
            // sum negative, hence the clamp on return.
            h = Sat(y + pendingMargin);
        }
        // This must follow the layout of the contents, since the marker aligns with a line that
        // has only now been built.
        if (b.hasMarker) PlaceMarker(b);
        return std::max(0, h);
    }

    void PlaceMarker(Box& li) {
        const css::ComputedStyle& s = *li.style;
        FontMetrics fm = L_.Metrics(s);
        int w = Measure(li.marker, s);
        li.markerWidth = w;
        // Half the font size separates the marker from the content, at least one pixel; at 16
        // pixels the gap is 8. The marker ends there and so may reach left of the item's own box.
        int gap = std::max(1, static_cast<int>(std::lround(s.fontSize * 0.5f)));
        li.markerX = li.ContentLeft() - w - gap;
        // The baseline of the first line inside, however deep.
        const Box* b = &li;
        // Sums the offsets on the way down, so that the result is relative to the list item. If
        // the first child lies at y 2, its content starts 5 lower and its first baseline is at 12,
        // the marker baseline is 19. Only first children are followed, and at most kMaxBoxDepth
        // levels.
        long long dy = 0;
        for (int depth = 0; depth < kMaxBoxDepth && b; ++depth) {
            if (!b->lines.empty()) {
                li.markerBaseline = Sat(dy + b->ContentTop() + b->lines.front().baseline);
                return;
            }
            if (b->children.empty()) break;
            const Box* c = b->children.front();
            dy += (b == &li ? 0 : 0) + c->y;
            b = c;
        }
        // Reached when no line was found along the first children, as in an empty item. The marker
        // then sits where the baseline of a first text line would roughly be.
        li.markerBaseline = li.ContentTop() + fm.ascent;
    }

    // ---- images and inline-blocks ---------------------------------------------

    void LayoutImage(Box& b, int cbWidth) {
        const css::ComputedStyle& s = *b.style;
        float scale = L_.resolver_.Scale();
        // A box without a picture has a natural size of zero, so just its CSS dimensions can give
        // it room.
        int natW = b.image ? static_cast<int>(std::lround(b.image->width * scale)) : 0;
        int natH = b.image ? static_cast<int>(std::lround(b.image->height * scale)) : 0;
        bool hasW = s.width.kind == css::Length::Kind::Px || s.width.kind == css::Length::Kind::Percent;
        bool hasH = s.height.kind == css::Length::Kind::Px;
        int w = hasW ? Sat(s.width.Resolve(cbWidth, natW)) : natW;
        int h = hasH ? Sat(std::lround(s.height.value)) : natH;
        // With one dimension given, the other follows the natural proportions: a 400 by 200
        // picture with width 100 becomes 50 high. The checks on natW and natH prevent a division
        // by zero when there is no picture.
        if (hasW && !hasH && natW > 0) h = Sat(static_cast<long long>(w) * natH / natW);
        if (hasH && !hasW && natH > 0) w = Sat(static_cast<long long>(h) * natW / natH);
        w = ClampWidth(b, w, cbWidth);
        h = ClampHeight(b, h);
        b.width = Sat(static_cast<long long>(w) + HorizontalEdges(b));
        b.height = Sat(static_cast<long long>(h) + VerticalEdges(b));
        // Measured from the top margin edge to the bottom of the border box, the origin FinishLine
        // expects from atomic boxes. The bottom margin thus falls below the baseline.
        b.baseline = Sat(static_cast<long long>(b.height) + b.margin[0]);
    }

    void LayoutAtomic(Box& b, int cbWidth) {
        if (b.kind == Box::Kind::Image) {
            ResolveEdges(b, cbWidth);
            LayoutImage(b, cbWidth);
            return;
        }
        ResolveEdges(b, cbWidth);
        const css::ComputedStyle& s = *b.style;
        // Auto margins have no free space to share on a line, so they count as zero here, unlike
        // in LayoutBlock.
        for (int i : {1, 3})
            if (s.margin[i].IsAuto()) b.margin[i] = 0;
        int hor = HorizontalEdges(b);
        int cw;
        if (HasSpecifiedWidth(b)) {
            cw = Sat(s.width.Resolve(cbWidth, 0));
        } else {
            // Shrink to fit: the box takes the available width, but no more than its longest line
            // needs and no less than its widest unbreakable piece. With minimum 80 and maximum
            // 300, 200 available gives 200, 50 gives 80 and 500 gives 300. These widths include
            // border and padding, so hor is taken off afterwards.
            Intrinsic(b);
            int avail = cbWidth - b.margin[1] - b.margin[3];
            int w = std::min(std::max(b.minContent, avail), b.maxContent);
            cw = w - hor;
        }
        cw = ClampWidth(b, cw, cbWidth);
        b.width = Sat(static_cast<long long>(cw) + hor);
        int ch = LayoutContents(b, cw);
        FinishHeight(b, ch);
        // Text inside lines up with the surrounding line through the last inner line. A box
        // without lines of its own, or with clipped overflow, stands on the baseline with its
        // bottom margin edge instead.
        if (!b.lines.empty() && s.overflow == css::Overflow::Visible)
            b.baseline = Sat(static_cast<long long>(b.margin[0]) + b.ContentTop() + b.lines.back().baseline);
        else
            b.baseline = Sat(static_cast<long long>(b.margin[0]) + b.height + b.margin[2]);
    }

    // ---- intrinsic widths -------------------------------------------------------

    void Intrinsic(Box& b) {
        // Each box is computed once per run. Tables ask for the same cells in TableIntrinsic and
        // again in LayoutTable, so without the flag the work would multiply with every level of
        // nesting. Layout::Run clears it.
        if (b.intrinsicDone) return;
        b.intrinsicDone = true;
        const css::ComputedStyle& s = *b.style;
        int edges = 0;
        if (b.kind != Box::Kind::Anonymous && b.kind != Box::Kind::Row) {
            // The containing width is not known yet, so percentage padding is resolved against
            // zero and adds nothing.
            edges = s.borderWidth[1] + s.borderWidth[3] + std::max(0, s.padding[1].Resolve(0, 0)) +
                    std::max(0, s.padding[3].Resolve(0, 0));
        }
        if (b.kind == Box::Kind::Image) {
            // The size and edges written here are provisional. LayoutBlock or LayoutAtomic later
            // repeats the work with the real containing width.
            ResolveEdges(b, 0);
            LayoutImage(b, 0);
            b.minContent = b.maxContent = b.width;
            return;
        }
        if (b.kind == Box::Kind::Table) {
            TableIntrinsic(b);
            return;
        }
        long long mn = 0, mx = 0;
        if (b.children.empty()) {
            InlineIntrinsic(b, &mn, &mx);
        } else {
            // Children are stacked, so the widest one decides and nothing is summed. Only pixel
            // margins can be counted at this stage, and negative ones count as zero.
            for (Box* c : b.children) {
                Intrinsic(*c);
                int margins = 0;
                if (c->kind != Box::Kind::Anonymous) {
                    margins = std::max(0, c->style->margin[1].kind == css::Length::Kind::Px ? Sat(std::lround(c->style->margin[1].value)) : 0) +
                              std::max(0, c->style->margin[3].kind == css::Length::Kind::Px ? Sat(std::lround(c->style->margin[3].value)) : 0);
                }
                mn = std::max<long long>(mn, c->minContent + margins);
                mx = std::max<long long>(mx, c->maxContent + margins);
            }
        }
        // A fixed width replaces what the contents ask for, except that a cell never goes below
        // its content minimum. With width 50 and a longest word of 80, a plain block reports 50
        // and a cell 80.
        if (s.width.kind == css::Length::Kind::Px && b.kind != Box::Kind::Anonymous && b.kind != Box::Kind::Row) {
            int w = Sat(std::lround(s.width.value));
            mn = std::max<long long>(w, b.kind == Box::Kind::Cell ? mn : 0);
            mx = std::max<long long>(w, mn);
        }
        b.minContent = Sat(mn + edges);
        b.maxContent = Sat(std::max(mn, mx) + edges);
    }

    void InlineIntrinsic(Box& b, long long* mn, long long* mx) {
        // Here line runs since the last forced break and word since the last break opportunity.
        // Both carry on across items, so a word partly inside an inline element is counted whole.
        // The widest word becomes the minimum and the widest line the maximum.
        long long line = 0, word = 0;
        auto endWord = [&] {
            *mn = std::max(*mn, word);
            word = 0;
        };
        for (const InlineItem& it : b.items) {
            switch (it.kind) {
            case InlineItem::Kind::Break:
                endWord();
                *mx = std::max(*mx, line);
                line = 0;
                break;
            case InlineItem::Kind::Atomic: {
                Intrinsic(*it.atomic);
                const css::ComputedStyle& as = *it.atomic->style;
                int margins = (as.margin[1].kind == css::Length::Kind::Px ? Sat(std::lround(as.margin[1].value)) : 0) +
                              (as.margin[3].kind == css::Length::Kind::Px ? Sat(std::lround(as.margin[3].value)) : 0);
                // An atomic box may stand on a line alone, so the word before it ends here and
                // text after it starts a new one.
                endWord();
                *mn = std::max<long long>(*mn, it.atomic->minContent + margins);
                line += it.atomic->maxContent + margins;
                break;
            }
            case InlineItem::Kind::Start:
            case InlineItem::Kind::End: {
                const css::ComputedStyle& is = *it.style;
                int side = it.kind == InlineItem::Kind::Start ? 3 : 1;
                int w = is.borderWidth[side] + std::max(0, is.padding[side].Resolve(0, 0)) +
                        (is.margin[side].kind == css::Length::Kind::Px ? Sat(std::lround(is.margin[side].value)) : 0);
                // Edges of an inline element stick to the adjoining text: 30 of text, a 4 pixel
                // edge, 20 of text and another 4 make one unbreakable piece of 58.
                word += w;
                line += w;
                break;
            }
            case InlineItem::Kind::Text: {
                const std::u16string& t = it.text;
                int space = SpaceWidth(*it.style);
                std::size_t i = 0;
                while (i < t.size()) {
                    // Wrapping text is cut at its spaces, while text that must not wrap runs to
                    // its end as one piece. PlaceText measures wrapping text in the same pieces;
                    // other cuts could add up differently and wrap a box that was sized to its own
                    // maximum.
                    std::size_t j = i;
                    while (j < t.size() && (!it.wrap || !IsTextSpace(t[j]))) ++j;
                    int w = Measure(std::u16string_view(t).substr(i, j - i), *it.style);
                    word += w;
                    line += w;
                    std::size_t k = j;
                    while (k < t.size() && IsTextSpace(t[k])) ++k;
                    if (k > j) {
                        // Spaces widen the line but not the word, since a line can break at them.
                        endWord();
                        line += static_cast<long long>(space) * static_cast<long long>(k - j);
                    }
                    i = k;
                }
                break;
            }
            }
        }
        // Text need not end in a space or break, so the last word and line are still open and must
        // be counted here.
        endWord();
        *mx = std::max(*mx, line);
        *mn = std::min<long long>(*mn, kLimit);
        *mx = std::min<long long>(*mx, kLimit);
    }

    // ---- lines -------------------------------------------------------------------

    struct OpenInline {
        // Index of the Start item in the items of the current block.
        int item;
        // Left end of the box on the current line; it goes back to 0 when the box carries over to
        // the next line.
        int startX;
        // Set once the box has been carried over from an earlier line, so its left side there is a
        // cut and not its real edge.
        bool continued;
    };

    // Everything that starts afresh with a line. Positions are relative to the content box and not
    // yet aligned; x is where the next piece goes.
    struct LineState {
        LineBox line;
        int x = 0;
        bool hasContent = false;  // anything that keeps the line
        bool canBreak = false;    // a break opportunity lies before x
        std::size_t breakFragments = 0;  // the fragments before the last opportunity
    };

    // The line state of an enclosing block, kept while an inline-block's
    // own lines are built.
    struct SavedLines {
        Box* block;
        int width;
        long long y;
        bool firstLine;
        LineState cur;
        std::vector<OpenInline> open;
        int unopened;
    };

    int LayoutLines(Box& b, int width) {
        b.lines.clear();
        // With no items there are no lines and the height is zero, which lets LayoutContents treat
        // the box as empty and collapse margins through it.
        if (b.items.empty()) return 0;
        // An atomic item leads from BuildLines through LayoutAtomic back to this method while the
        // outer line is half built, and that line lives in members. Without saving, the inner
        // block would destroy it. pendingSep_ is left out on purpose, because separators run on
        // through the whole copied text.
        SavedLines saved{block_, width_, y_, firstLine_, std::move(cur_), std::move(open_), unopened_};
        int h = BuildLines(b, width);
        block_ = saved.block;
        width_ = saved.width;
        y_ = saved.y;
        firstLine_ = saved.firstLine;
        cur_ = std::move(saved.cur);
        open_ = std::move(saved.open);
        unopened_ = saved.unopened;
        return h;
    }

    int BuildLines(Box& b, int width) {
        const css::ComputedStyle& bs = *b.style;
        width_ = width;
        block_ = &b;
        y_ = 0;
        firstLine_ = true;
        open_.clear();
        unopened_ = 0;
        cur_ = LineState();
        // The indent applies to the first line alone: FinishLine starts a new LineState, whose x
        // is 0.
        cur_.x = Sat(bs.textIndent.Resolve(width, 0));
        // A new block starts on a line of its own in the copied text.
        if (pendingSep_.find('\n') == std::u16string::npos) pendingSep_ = u"\n";

        for (std::size_t i = 0; i < b.items.size(); ++i) {
            InlineItem& it = b.items[i];
            switch (it.kind) {
            case InlineItem::Kind::Break:
                // A forced break keeps a line even when it is empty, so two breaks in a row leave
                // a blank line.
                FinishLine(true);
                break;
            case InlineItem::Kind::Start: {
                const css::ComputedStyle& s = *it.style;
                int ml = Sat(s.margin[3].Resolve(width, 0));
                cur_.x = Sat(static_cast<long long>(cur_.x) + ml);
                // Boxes nested deeper than the bound are not drawn.
                if (open_.size() < kMaxOpenInlines && unopened_ == 0)
                    open_.push_back(OpenInline{static_cast<int>(i), cur_.x, false});
                else
                    ++unopened_;
                // The box was opened after its margin but before this step, so its drawn area
                // covers border and padding and excludes the margin.
                int lead = s.borderWidth[3] + std::max(0, s.padding[3].Resolve(width, 0));
                cur_.x = Sat(static_cast<long long>(cur_.x) + lead);
                // An empty element with border or padding still needs a line to be drawn on. A
                // margin alone does not keep one.
                if (lead) cur_.hasContent = true;
                break;
            }
            case InlineItem::Kind::End: {
                const css::ComputedStyle& s = *it.style;
                // Added before the box is emitted, so that the box includes its right border and
                // padding. The right margin follows afterwards and stays outside.
                int trail = s.borderWidth[1] + std::max(0, s.padding[1].Resolve(width, 0));
                cur_.x = Sat(static_cast<long long>(cur_.x) + trail);
                if (trail) cur_.hasContent = true;
                // Start and End items nest, so an End closes the latest open
                // box; one whose Start went to another block closes none.
                if (unopened_ > 0) {
                    // Once one Start has been skipped, those nested in it are skipped too, so the
                    // skipped boxes are the innermost and their Ends arrive first. A count is
                    // enough to pair them.
                    --unopened_;
                } else {
                    // Searches from the innermost box outwards for the same node. If none matches,
                    // nothing is drawn or removed.
                    for (std::size_t k = open_.size(); k-- > 0;) {
                        if (b.items[open_[k].item].node == it.node) {
                            EmitInlineBox(open_[k], cur_.x, false);
                            open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(k));
                            break;
                        }
                    }
                }
                cur_.x = Sat(static_cast<long long>(cur_.x) + Sat(s.margin[1].Resolve(width, 0)));
                break;
            }
            case InlineItem::Kind::Atomic: {
                Box& a = *it.atomic;
                // The size must be known before deciding whether the box fits. This call may build
                // lines of its own, and LayoutLines puts this block's line state back afterwards.
                LayoutAtomic(a, width);
                int w = Sat(static_cast<long long>(a.width) + a.margin[1] + a.margin[3]);
                bool wrapOk = bs.whiteSpace != css::WhiteSpace::Nowrap && bs.whiteSpace != css::WhiteSpace::Pre &&
                              it.style->whiteSpace != css::WhiteSpace::Nowrap;
                // A line can break before an atomic box even without a space. At x 250 in a width
                // of 300, a box of 80 moves down. Without hasContent, a box wider than the block
                // would first leave an empty line behind.
                if (wrapOk && cur_.hasContent && static_cast<long long>(cur_.x) + w > width) FinishLine(false);
                Fragment f;
                f.kind = Fragment::Kind::Atomic;
                f.item = static_cast<int>(i);
                // This is the left margin edge; FinishLine adds the margin when it positions the
                // box itself.
                f.x = cur_.x;
                f.width = w;
                cur_.line.fragments.push_back(f);
                cur_.x = Sat(static_cast<long long>(cur_.x) + w);
                cur_.hasContent = true;
                cur_.canBreak = wrapOk;
                break;
            }
            case InlineItem::Kind::Text:
                PlaceText(static_cast<int>(i), it);
                break;
            }
        }
        // Not forced, so nothing is added when the last item was a break: a text followed by one
        // break makes one line, not two.
        FinishLine(false);
        return Sat(y_);
    }

    void EmitInlineBox(OpenInline& o, int endX, bool continues) {
        // Baseline and height stay unset, as FinishLine fills them in when the line metrics are
        // known. openLeft and openRight mark sides where a line break cut the box. Negative
        // margins can put the end before the start, hence the clamp on the width.
        Fragment f;
        f.kind = Fragment::Kind::InlineBox;
        f.item = o.item;
        f.x = o.startX;
        f.width = std::max(0, endX - o.startX);
        f.openLeft = o.continued;
        f.openRight = continues;
        cur_.line.fragments.push_back(f);
    }

    void AppendText(int item, const InlineItem& it, std::size_t start, std::size_t len, int w) {
        auto& frags = cur_.line.fragments;
        // Pieces that adjoin in the same item grow one fragment, so two words and the space
        // between them become a single run. Anything placed between them, such as an inline box,
        // starts a new fragment.
        if (!frags.empty() && frags.back().kind == Fragment::Kind::Text && frags.back().item == item &&
            frags.back().textStart + frags.back().textLength == start) {
            frags.back().textLength += len;
            frags.back().width = Sat(static_cast<long long>(frags.back().width) + w);
        } else {
            Fragment f;
            f.kind = Fragment::Kind::Text;
            f.item = item;
            f.x = cur_.x;
            f.width = w;
            f.textStart = start;
            f.textLength = len;
            frags.push_back(f);
        }
        (void)it;
        cur_.x = Sat(static_cast<long long>(cur_.x) + w);
    }

    void PlaceText(int item, const InlineItem& it) {
        const std::u16string& t = it.text;
        const css::ComputedStyle& s = *it.style;
        int space = SpaceWidth(s);
        std::size_t i = 0;
        // Each round takes one piece from i to j and the spaces after it up to k. In a width of
        // 40, with words of 20 and a space of 5, the first word ends at 20 and the space at 25;
        // the second would reach 45, so it starts a new line at 0.
        while (i < t.size()) {
            // Collapsible spaces at the start of a line are dropped.
            if (it.collapsible && !cur_.hasContent && IsTextSpace(t[i])) {
                ++i;
                continue;
            }
            std::size_t j = i;
            if (it.wrap) {
                while (j < t.size() && !IsTextSpace(t[j])) ++j;
            } else {
                j = t.size();
                // Without wrapping the whole run is one piece, but a collapsible
                // trailing space still wraps.
                while (j > i && it.collapsible && IsTextSpace(t[j - 1])) --j;
            }
            int w = Measure(std::u16string_view(t).substr(i, j - i), s);
            // A break needs an opportunity before the piece, so a word continued in another inline
            // element is not torn apart there. A word wider than the line overflows instead of
            // being split.
            if (cur_.hasContent && cur_.canBreak && static_cast<long long>(cur_.x) + w > width_ && j > i) {
                FinishLine(false);
            }
            if (j > i) {
                AppendText(item, it, i, j - i, w);
                cur_.hasContent = true;
                // Text following directly in the next item belongs to the same word, until a space
                // allows a break again.
                cur_.canBreak = false;
            }
            std::size_t k = j;
            while (k < t.size() && IsTextSpace(t[k])) ++k;
            if (k > j) {
                // Spaces are placed without checking the width, so they never cause a wrap
                // themselves. FinishLine removes collapsible ones left at the end of a line.
                int sw = Sat(static_cast<long long>(space) * static_cast<long long>(k - j));
                if (!it.collapsible || cur_.hasContent) {
                    AppendText(item, it, j, k - j, sw);
                    // Preserved spaces count as content, so a line made of nothing else is still
                    // kept.
                    if (!it.collapsible) cur_.hasContent = true;
                }
                cur_.canBreak = it.wrap || it.collapsible;
            }
            i = k;
        }
    }

    struct Extent {
        // Distances from the baseline, upwards and downwards; their sum is the height of the line.
        int above = 0, below = 0;
    };

    void FinishLine(bool forced) {
        // The order of steps matters: trailing spaces go first so that box ends and alignment use
        // the visible width, then heights fix the baseline, and only then can fragments be
        // positioned and the line be handed to the block.
        LineBox& line = cur_.line;
        const css::ComputedStyle& bs = *block_->style;
        // Trailing collapsible spaces hang off the end of the line.
        for (auto it = line.fragments.rbegin(); it != line.fragments.rend(); ++it) {
            // Inline boxes are stepped over because trailing spaces may lie inside or before them,
            // spread over several items.
            if (it->kind == Fragment::Kind::InlineBox) continue;
            if (it->kind != Fragment::Kind::Text) break;
            const InlineItem& item = block_->items[it->item];
            if (!item.collapsible) break;
            int sw = SpaceWidth(*item.style);
            while (it->textLength > 0 && IsTextSpace(item.text[it->textStart + it->textLength - 1])) {
                --it->textLength;
                // Takes back what PlaceText added per space. Moving cur_.x as well keeps
                // right-aligned and centred text from being shifted by invisible spaces.
                it->width = std::max(0, it->width - sw);
                cur_.x -= sw;
            }
            if (it->textLength > 0) break;
        }
        // Emptied text must go before the metrics are taken, or its font could still make the line
        // taller.
        line.fragments.erase(std::remove_if(line.fragments.begin(), line.fragments.end(),
                                            [](const Fragment& f) {
                                                return f.kind == Fragment::Kind::Text && f.textLength == 0;
                                            }),
                             line.fragments.end());
        // Decorated inline boxes still open continue on the next line.
        for (OpenInline& o : open_) {
            EmitInlineBox(o, cur_.x, true);
            o.startX = 0;
            o.continued = true;
        }
        bool keep = cur_.hasContent || forced;
        bool anyReal = false;
        for (const Fragment& f : line.fragments)
            if (f.kind != Fragment::Kind::InlineBox) anyReal = true;
        if (!anyReal && !forced && !cur_.hasContent) keep = false;
        if (!keep) {
            // A dropped line leaves y_ and the pending separator alone, so a block holding just
            // collapsible spaces gets no height.
            cur_ = LineState();
            return;
        }

        // Vertical metrics: the strut of the block, then every fragment.
        FontMetrics sfm = L_.Metrics(bs);
        // The block's own font sets the least extent of a line, with extra line height split above
        // and below. With ascent 14, font height 18 and line height 24, above is 17 and below is
        // 7. This also gives an empty forced line its height.
        int sl = LineHeightOf(bs, sfm);
        int shl = (sl - sfm.height);
        Extent ext;
        ext.above = sfm.ascent + shl / 2;
        ext.below = sl - ext.above;
        int xHeight = static_cast<int>(std::lround(bs.fontSize * 0.5f));
        struct Placed {
            // The first two are measured from the fragment's own baseline; shift moves that
            // baseline, with positive values going down.
            int above, below, shift;
            css::VerticalAlign align;
        };
        // Runs parallel to line.fragments, so no fragment may be added or removed between here and
        // the last loop.
        std::vector<Placed> placed(line.fragments.size());
        for (std::size_t k = 0; k < line.fragments.size(); ++k) {
            const Fragment& f = line.fragments[k];
            const InlineItem& item = block_->items[f.item];
            const css::ComputedStyle& s = *item.style;
            Placed p{0, 0, 0, s.verticalAlign};
            if (f.kind == Fragment::Kind::Atomic) {
                const Box& a = *item.atomic;
                int h = Sat(static_cast<long long>(a.height) + a.margin[0] + a.margin[2]);
                // A negative baseline means none was set, and the whole margin box then stands on
                // the line's baseline.
                int base = a.baseline >= 0 ? a.baseline : h;
                p.above = base;
                p.below = h - base;
            } else {
                FontMetrics fm = L_.Metrics(s);
                int l = LineHeightOf(s, fm);
                int hl = l - fm.height;
                p.above = fm.ascent + hl / 2;
                p.below = l - p.above;
                if (f.kind == Fragment::Kind::InlineBox) {
                    // The drawn box of an inline element follows the font's ascent and descent, so
                    // a large line height does not stretch its background.
                    p.above = fm.ascent;
                    p.below = fm.descent;
                }
            }
            switch (p.align) {
            // Subscripts and superscripts scale with the block's font: at 20 pixels they move 4
            // down or 7 up.
            case css::VerticalAlign::Sub: p.shift = static_cast<int>(std::lround(bs.fontSize / 5)); break;
            case css::VerticalAlign::Super: p.shift = -static_cast<int>(std::lround(bs.fontSize / 3)); break;
            case css::VerticalAlign::Length: p.shift = -Sat(std::lround(s.verticalAlignLength.value)); break;
            // Centres the fragment half an x-height above the baseline. A box 40 high standing on
            // the baseline, with an x-height of 8, gets a shift of 16 and then reaches 24 above
            // and 16 below.
            case css::VerticalAlign::Middle: p.shift = (p.above - p.below) / 2 - xHeight / 2; break;
            default: break;
            }
            placed[k] = p;
            if (f.kind == Fragment::Kind::InlineBox) continue;
            // These align with the finished line and not with its baseline, so they wait until the
            // other fragments have set its extent.
            if (p.align == css::VerticalAlign::Top || p.align == css::VerticalAlign::Bottom ||
                p.align == css::VerticalAlign::TextTop || p.align == css::VerticalAlign::TextBottom)
                continue;
            ext.above = std::max(ext.above, p.above - p.shift);
            ext.below = std::max(ext.below, p.below + p.shift);
        }
        for (std::size_t k = 0; k < line.fragments.size(); ++k) {
            const Placed& p = placed[k];
            if (line.fragments[k].kind == Fragment::Kind::InlineBox) continue;
            int h = p.above + p.below;
            if (p.align == css::VerticalAlign::Top || p.align == css::VerticalAlign::TextTop) {
                // A fragment taller than the line grows it on the side away from its alignment,
                // which leaves the other side in place. With 17 above and 7 below, a top-aligned
                // box of 40 raises below to 23.
                if (ext.above + ext.below < h) ext.below = h - ext.above;
            } else if (p.align == css::VerticalAlign::Bottom || p.align == css::VerticalAlign::TextBottom) {
                if (ext.above + ext.below < h) ext.above = h - ext.below;
            }
        }
        line.y = Sat(y_);
        line.height = Sat(static_cast<long long>(ext.above) + ext.below);
        // Relative to the content box of the block, like line.y, and not to the top of the line.
        line.baseline = Sat(static_cast<long long>(line.y) + ext.above);

        // Horizontal alignment.
        int used = cur_.x;
        int offset = 0;
        if (bs.textAlign == css::TextAlign::Right) offset = width_ - used;
        else if (bs.textAlign == css::TextAlign::Center) offset = (width_ - used) / 2;
        // An overflowing line starts at the left edge, since a negative offset would push its
        // beginning out of the box.
        if (offset < 0) offset = 0;

        for (std::size_t k = 0; k < line.fragments.size(); ++k) {
            Fragment& f = line.fragments[k];
            const Placed& p = placed[k];
            f.x = Sat(static_cast<long long>(f.x) + offset);
            const InlineItem& item = block_->items[f.item];
            int top;
            if (p.align == css::VerticalAlign::Top || p.align == css::VerticalAlign::TextTop)
                top = line.y;
            else if (p.align == css::VerticalAlign::Bottom || p.align == css::VerticalAlign::TextBottom)
                top = line.y + line.height - (p.above + p.below);
            else
                top = line.baseline + p.shift - p.above;
            if (f.kind == Fragment::Kind::Text) {
                // For text this field holds the baseline, but for atomic and inline boxes it holds
                // the top edge.
                f.baseline = top + p.above;
                // Separators wait for the text after them, so that the
                // copied text never ends in one.
                if (!L_.plainText_.empty()) L_.plainText_ += pendingSep_;
                pendingSep_.clear();
                // Taken after the separator has been added, so it points at the fragment's first
                // character in the copied text. Together with textLength it gives the fragment's
                // range there.
                f.selStart = L_.plainText_.size();
                L_.plainText_.append(item.text, f.textStart, f.textLength);
            } else if (f.kind == Fragment::Kind::Atomic) {
                Box& a = *item.atomic;
                f.baseline = top;
                f.height = p.above + p.below;
                // Moves from content coordinates to the block's border box, the origin used for
                // child boxes too. The fragment itself keeps its content-relative position.
                a.x = Sat(static_cast<long long>(block_->ContentLeft()) + f.x + a.margin[3]);
                a.y = Sat(static_cast<long long>(block_->ContentTop()) + top + a.margin[0]);
            } else {
                const css::ComputedStyle& s = *item.style;
                int padTop = std::max(0, s.padding[0].Resolve(width_, 0));
                int padBottom = std::max(0, s.padding[2].Resolve(width_, 0));
                // Padding and border extend the box beyond the font's height without having
                // entered the line height, so they may overlap neighbouring lines.
                f.baseline = line.baseline + p.shift - p.above - padTop - s.borderWidth[0];
                f.height = p.above + p.below + padTop + padBottom + s.borderWidth[0] + s.borderWidth[2];
            }
        }
        // Plain text: soft wraps join with a space, forced breaks with "\n".
        if (forced) pendingSep_.push_back('\n');
        else if (pendingSep_.empty()) pendingSep_ = u" ";

        // The next line starts directly below this one; line gaps are already part of the height.
        y_ += line.height;
        block_->lines.push_back(std::move(line));
        cur_ = LineState();
        firstLine_ = false;
    }

    // ---- tables ----------------------------------------------------------------

    struct TableGrid {
        // The boxes stay owned by the layout; the grid only points at them and lives for one call.
        std::vector<Box*> rows;
        std::vector<Box*> captions;
        int columns = 0;
        // Narrowest and preferred width per column, without spacing. BuildGrid leaves each maximum
        // at or above its minimum, which LayoutTable needs when it interpolates between them.
        std::vector<int> colMin, colMax;
    };

    void BuildGrid(Box& t, TableGrid& g) {
        for (Box* c : t.children) {
            // Any child that is not a row is treated as a caption.
            if (c->kind == Box::Kind::Row) g.rows.push_back(c);
            else g.captions.push_back(c);
        }
        long long cols = 0;
        for (Box* r : g.rows) {
            long long n = 0;
            // The widest row sets the number of columns, counting spans: a row with spans 2 and 1
            // and a row of four single cells give 4. The cap below bounds the memory that huge
            // spans could demand.
            for (Box* cell : r->children) n += cell->colspan;
            cols = std::max(cols, n);
        }
        g.columns = static_cast<int>(std::min<long long>(cols, 1 << 20));
        g.colMin.assign(static_cast<std::size_t>(g.columns), 0);
        g.colMax.assign(static_cast<std::size_t>(g.columns), 0);
        // Single-column cells first, then spanning ones spread their excess.
        for (int pass = 0; pass < 2; ++pass) {
            for (Box* r : g.rows) {
                int col = 0;
                for (Box* cell : r->children) {
                    int span = cell->colspan;
                    // Spans are cut at the edge of the grid, and LayoutTable must cut them the
                    // same way for widths and positions to match.
                    if (col + span > g.columns) span = g.columns - col;
                    if (span <= 0) break;
                    if ((pass == 0) == (span == 1)) {
                        Intrinsic(*cell);
                        if (span == 1) {
                            g.colMin[col] = std::max(g.colMin[col], cell->minContent);
                            g.colMax[col] = std::max(g.colMax[col], cell->maxContent);
                        } else {
                            long long mn = 0, mx = 0;
                            for (int k = col; k < col + span; ++k) {
                                mn += g.colMin[k];
                                mx += g.colMax[k];
                            }
                            // The cell also covers the gaps between its columns, so these count
                            // towards its need. For a minimum of 100 over columns of 30 and 40
                            // with spacing 2, 28 are missing and each column gains 14. An
                            // indivisible rest goes to the first column.
                            int spacing = SpacingOf(t) * (span - 1);
                            long long needMin = cell->minContent - spacing - mn;
                            long long needMax = cell->maxContent - spacing - mx;
                            for (int k = col; k < col + span; ++k) {
                                if (needMin > 0) g.colMin[k] = Sat(g.colMin[k] + needMin / span + (k == col ? needMin % span : 0));
                                if (needMax > 0) g.colMax[k] = Sat(g.colMax[k] + needMax / span + (k == col ? needMax % span : 0));
                                g.colMax[k] = std::max(g.colMax[k], g.colMin[k]);
                            }
                        }
                    }
                    col += span;
                }
            }
        }
        for (int k = 0; k < g.columns; ++k) g.colMax[k] = std::max(g.colMax[k], g.colMin[k]);
    }

    int SpacingOf(const Box& t) const { return t.style->borderCollapse ? 0 : t.style->borderSpacing; }

    void TableIntrinsic(Box& t) {
        TableGrid g;
        BuildGrid(t, g);
        long long mn = 0, mx = 0;
        for (int k = 0; k < g.columns; ++k) {
            mn += g.colMin[k];
            mx += g.colMax[k];
        }
        // Spacing surrounds the columns on the outside as well, so three columns have four gaps.
        long long spacing = static_cast<long long>(SpacingOf(t)) * (g.columns + 1);
        const css::ComputedStyle& s = *t.style;
        int edges = s.borderWidth[1] + s.borderWidth[3] + std::max(0, s.padding[1].Resolve(0, 0)) +
                    std::max(0, s.padding[3].Resolve(0, 0));
        // The specified width includes the spacing, which is removed here because it is added
        // again below. It never pushes the maximum under what the columns need.
        if (s.width.kind == css::Length::Kind::Px) mx = std::max<long long>(mn, std::lround(s.width.value) - spacing);
        t.minContent = Sat(mn + spacing + edges);
        t.maxContent = Sat(std::max(mn, mx) + spacing + edges);
    }

    void LayoutTable(Box& t, int cbWidth) {
        const css::ComputedStyle& s = *t.style;
        TableGrid g;
        // Repeats the grid but not the measuring of the cells, since Intrinsic remembers its
        // results.
        BuildGrid(t, g);
        int spacing = SpacingOf(t);
        long long sumMin = 0, sumMax = 0;
        for (int k = 0; k < g.columns; ++k) {
            sumMin += g.colMin[k];
            sumMax += g.colMax[k];
        }
        long long totalSpacing = static_cast<long long>(spacing) * (g.columns + 1);
        int hor = HorizontalEdges(t);
        long long avail = static_cast<long long>(cbWidth) - t.margin[1] - t.margin[3] - hor;
        bool specified = s.width.kind == css::Length::Kind::Px || s.width.kind == css::Length::Kind::Percent;
        long long w;
        if (specified) {
            // A table does not get narrower than its columns allow, even against a specified
            // width.
            w = std::max<long long>(s.width.Resolve(cbWidth, 0), sumMin + totalSpacing);
        } else {
            // An automatic width fits the contents and does not fill the container. The minimum is
            // applied last: with minimum 200 and maximum 500, 300 available gives 300, but 100
            // available gives 200 and the table overflows.
            w = std::min(sumMax + totalSpacing, avail);
            w = std::max(w, sumMin + totalSpacing);
        }
        w = std::min<long long>(w, kLimit);
        std::vector<int> colW(static_cast<std::size_t>(g.columns));
        long long space = w - totalSpacing;
        if (space >= sumMax) {
            // Surplus is shared in proportion to the preferred widths: columns of 100 and 300 with
            // 100 left over become 125 and 375. If all are zero it is shared evenly. The last
            // column takes the rounding rest so that the sum matches the table.
            long long extra = space - sumMax, given = 0;
            for (int k = 0; k < g.columns; ++k) {
                long long add = sumMax > 0 ? extra * g.colMax[k] / sumMax : extra / std::max(1, g.columns);
                colW[k] = Sat(g.colMax[k] + add);
                given += add;
            }
            if (g.columns > 0) colW[g.columns - 1] = Sat(colW[g.columns - 1] + (extra - given));
        } else if (space > sumMin && sumMax > sumMin) {
            // Columns grow from minimum towards maximum by the same fraction. With minimums 50 and
            // 50, maximums 100 and 200 and 200 to share, each goes half way, to 75 and 125.
            long long range = sumMax - sumMin, share = space - sumMin;
            for (int k = 0; k < g.columns; ++k)
                colW[k] = Sat(g.colMin[k] + static_cast<long long>((g.colMax[k] - g.colMin[k]) * static_cast<double>(share) / range));
        } else {
            for (int k = 0; k < g.columns; ++k) colW[k] = g.colMin[k];
        }
        // Left edges of the columns, plus one entry past the end so that a cell's width is a plain
        // difference. With spacing 2 and columns of 50 and 60 the entries are 2, 54 and 116.
        std::vector<long long> colX(static_cast<std::size_t>(g.columns) + 1);
        colX[0] = spacing;
        for (int k = 0; k < g.columns; ++k) colX[k + 1] = colX[k] + colW[k] + spacing;

        // Auto margins centre a table like a block.
        if (s.margin[3].IsAuto() && s.margin[1].IsAuto()) {
            long long free = static_cast<long long>(cbWidth) - w - hor;
            t.margin[3] = t.margin[1] = Sat(std::max<long long>(0, free / 2));
        }
        t.width = Sat(w + hor);

        long long y = t.ContentTop();
        // Captions go above the rows wherever they stand among the children, and their margins add
        // up instead of collapsing.
        for (Box* cap : g.captions) {
            LayoutBlock(*cap, Sat(w));
            cap->x = Sat(static_cast<long long>(t.ContentLeft()) + cap->margin[3]);
            cap->y = Sat(y + cap->margin[0]);
            y += static_cast<long long>(cap->height) + cap->margin[0] + cap->margin[2];
        }
        y += spacing;
        for (Box* r : g.rows) {
            ResolveEdges(*r, Sat(w));
            int col = 0;
            int rowH = 0;
            // A pixel height on a row is a lower bound, because taller cells raise it below.
            if (r->style->height.kind == css::Length::Kind::Px) rowH = Sat(std::lround(r->style->height.value));
            for (Box* cell : r->children) {
                int span = std::min(cell->colspan, g.columns - col);
                if (span <= 0) {
                    // Cells beyond the grid get no size. The loop goes on instead of stopping, so
                    // that the remaining ones are zeroed too.
                    cell->width = cell->height = 0;
                    continue;
                }
                // Removes the gap after the last spanned column but keeps those in between. With
                // edges 2, 54 and 116, a cell over both columns is 116 - 2 - 2 = 112 wide, which
                // is 50 + 2 + 60.
                long long cw = colX[col + span] - colX[col] - spacing;
                ResolveEdges(*cell, Sat(w));
                cell->width = Sat(cw);
                int ch = LayoutContents(*cell, std::max(0, Sat(cw - HorizontalEdges(*cell))));
                FinishHeight(*cell, ch);
                // Relative to the row, which itself starts at the table's content edge.
                cell->x = Sat(colX[col]);
                rowH = std::max(rowH, cell->height);
                col += span;
            }
            // A second pass is needed because the row height is known only after all its cells
            // have been laid out.
            for (Box* cell : r->children) {
                int natural = cell->height;
                cell->height = rowH;
                int free = rowH - natural;
                switch (cell->style->verticalAlign) {
                // The cell is stretched to the row, while its lines and children keep their
                // coordinates and just the offset is recorded. For a natural height of 20 in a row
                // of 60, middle gives 20 and bottom 40.
                case css::VerticalAlign::Middle: cell->contentOffsetY = free / 2; break;
                case css::VerticalAlign::Bottom: cell->contentOffsetY = free; break;
                default: cell->contentOffsetY = 0; break;
                }
                cell->y = 0;
            }
            r->x = t.ContentLeft();
            r->y = Sat(y);
            r->width = Sat(w);
            r->height = rowH;
            y += static_cast<long long>(rowH) + spacing;
            y = std::min<long long>(y, kLimit);
        }
        // Takes back the spacing added before the first row, since there is none.
        if (g.rows.empty()) y -= spacing;
        long long contentH = y - t.ContentTop();
        int h = Sat(contentH);
        // A height on a table is a minimum, unlike in FinishHeight; the extra space stays below
        // the rows.
        if (s.height.kind == css::Length::Kind::Px) h = std::max(h, Sat(std::lround(s.height.value)));
        t.height = Sat(static_cast<long long>(h) + VerticalEdges(t));
        // Rows were placed in content coordinates; the cells relative to rows.
        for (Box* r : g.rows) r->x = t.ContentLeft();
    }

    Layout& L_;
    int viewportWidth_ = 0;
    std::unordered_map<const css::ComputedStyle*, int> spaceWidths_;

    // State of the lines being built.
    Box* block_ = nullptr;
    int width_ = 0;
    long long y_ = 0;
    bool firstLine_ = true;
    // Separator still to be written before the next text. It carries over from block to block.
    std::u16string pendingSep_;
    LineState cur_;
    // Inline boxes begun but not ended, outermost first. They outlast a line and are carried to
    // the next by FinishLine.
    std::vector<OpenInline> open_;
    int unopened_ = 0;  // Starts past kMaxOpenInlines, not yet ended
};

void Layout::Run(int viewportWidth) {
    // FinishLine appends to this text and takes an empty one to mean that no separator is due, so
    // leftovers would corrupt the selection offsets.
    plainText_.clear();
    for (Box& b : boxes_) {
        // Remembered widths belong to the previous run and would hide changes in scale or style.
        b.intrinsicDone = false;
        b.lines.clear();
    }
    Engine(*this).Run(viewportWidth);
    // Needs the final sizes and positions, so it comes last.
    ComputeInk(*this);
}

}  // namespace ql::layout
