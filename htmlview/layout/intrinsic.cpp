// Intrinsic widths: the min-content width (the widest unbreakable piece)
// and the max-content width (the widest line without soft wraps), which
// shrink-to-fit widths (CSS 2.1 section 10.3.5,
// https://www.w3.org/TR/CSS21/visudet.html#shrink-to-fit-float) and
// automatic table layout (17.5.2.2) are made of.
#include <algorithm>
#include <cmath>

#include "htmlview/layout/flow.h"
#include "platform/line_break.h"

namespace ql::layout {

namespace {

// A fixed horizontal margin; percentages and auto count as none here.
int FixedMargin(const css::ComputedStyle& s, Side side) {
    // A negative margin stays negative here: Of clamps it to zero for block children, while
    // OfInlines lets it narrow the line.
    return s.margin[side].kind == css::Length::Kind::Px ? Sat(Round(s.margin[side].value)) : 0;
}

}  // namespace

// Stores both widths as border-box widths, children before parents, since a box's widths are made
// from theirs. The flag is set at once, so a later call returns with what the first one stored;
// whoever changes the content or style has to clear it to get new widths.
void IntrinsicWidths::Of(Box& b) {
    if (b.intrinsicDone) return;
    b.intrinsicDone = true;
    const css::ComputedStyle& s = *b.style;
    int edges = 0;
    if (b.kind != Box::Kind::Anonymous && b.kind != Box::Kind::Row) {
        edges = s.borderWidth[kRight] + s.borderWidth[kLeft] + std::max(0, s.padding[kRight].Resolve(0, 0)) +
                std::max(0, s.padding[kLeft].Resolve(0, 0));
    }
    // An image has no place to break, so both widths are the single width that the replaced layout
    // leaves in b.width. This path writes to the box's layout results, not only to its cached
    // widths.
    if (b.kind == Box::Kind::Image) {
        ResolveEdges(b, 0);
        f_.blocks.LayoutReplaced(b, 0);
        b.minContent = b.maxContent = b.width;
        return;
    }
    if (b.kind == Box::Kind::Table) {
        f_.tables.Intrinsic(b);
        return;
    }
    long long mn = 0, mx = 0;
    if (b.children.empty()) {
        OfInlines(b, &mn, &mx);
    } else {
        // Children stack, so the widest one decides and nothing is summed: children of 80 and 120,
        // the second with margins of 10 in all, give 130.
        for (Box* c : b.children) {
            Of(*c);
            int margins = 0;
            if (c->kind != Box::Kind::Anonymous)
                margins = std::max(0, FixedMargin(*c->style, kRight)) + std::max(0, FixedMargin(*c->style, kLeft));
            mn = std::max<long long>(mn, c->minContent + margins);
            mx = std::max<long long>(mx, c->maxContent + margins);
        }
    }
    if (s.width.kind == css::Length::Kind::Px && b.kind != Box::Kind::Anonymous && b.kind != Box::Kind::Row) {
        int w = Sat(Round(s.width.value));
        // A pixel width replaces the content's widths, except that a cell never goes below its
        // min-content: with a width of 100 and content of 140, a block gets 100 and a cell 140.
        mn = std::max<long long>(w, b.kind == Box::Kind::Cell ? mn : 0);
        mx = std::max<long long>(w, mn);
    }
    b.minContent = Sat(mn + edges);
    // Negative margins or slant shifts can leave a line narrower than its widest word, so the
    // maximum is raised to the minimum here.
    b.maxContent = Sat(std::max(mn, mx) + edges);
}

// Runs two sums over the items: word since the last break opportunity and line since the last
// forced break. Wrapping words of 20 and 30 with a space of 5 between them give a minimum of 30
// and a maximum of 55.
void IntrinsicWidths::OfInlines(Box& b, long long* mn, long long* mx) {
    long long line = 0, word = 0;
    // The last glyph with ink, as in InlineFlow: its slant (-1: none),
    // itself and its style.
    int slant = -1;
    char16_t inkLast = 0;
    const css::ComputedStyle* inkStyle = nullptr;
    char32_t last = 0;              // the text that the next touches; 0: none
    auto endWord = [&] {
        *mn = std::max(*mn, word);
        word = 0;
    };
    for (const InlineItem& it : b.items) {
        switch (it.kind) {
        case InlineItem::Kind::Break:
            slant = -1;
            last = 0;
            endWord();
            *mx = std::max(*mx, line);
            line = 0;
            break;
        case InlineItem::Kind::Atomic: {
            Of(*it.atomic);
            const css::ComputedStyle& as = *it.atomic->style;
            int margins = FixedMargin(as, kRight) + FixedMargin(as, kLeft);
            // A line may break on either side of an atomic inline: the word before it ends here,
            // and its own width goes straight into the minimum, so the text after it starts from
            // zero.
            endWord();
            slant = -1;
            last = 0;
            *mn = std::max<long long>(*mn, it.atomic->minContent + margins);
            line += it.atomic->maxContent + margins;
            break;
        }
        case InlineItem::Kind::Start:
        case InlineItem::Kind::End: {
            // An inline box's edges join the words next to them.
            const css::ComputedStyle& is = *it.style;
            Side side = it.kind == InlineItem::Kind::Start ? kLeft : kRight;
            const int edge = is.borderWidth[side] + std::max(0, is.padding[side].Resolve(0, 0));
            // An edge parts the glyphs, so no slant shift applies across it. The last character is
            // kept either way, so text on both sides of the edge can still form one word.
            if (edge) slant = -1;
            int w = edge + FixedMargin(is, side);
            word += w;
            line += w;
            break;
        }
        case InlineItem::Kind::Text: {
            const std::u16string_view t = it.text;
            int space = f_.SpaceWidth(*it.style);
            const bool italic = it.style->italic;
            // Where the slant changes, the lines move the run as this does
            // (InlineFlow::SlantShift).
            if (slant >= 0 && italic != (slant == 1) && t.find_first_not_of(u' ') != std::u16string_view::npos) {
                const int shift = italic ? -f_.layout.Slant(t, *it.style).left
                                         : f_.layout.Slant(std::u16string_view(&inkLast, 1), *inkStyle).right;
                word += shift;
                line += shift;
            }
            // A break opportunity where this text touches the text before.
            if (it.wrap && last != 0 && BreaksBetween(last, FirstCodePoint(t))) endWord();
            std::size_t i = 0;
            while (i < t.size()) {
                // Text that may not wrap is measured whole, spaces included, as a single
                // unbreakable piece.
                const std::size_t j = it.wrap ? WordEnd(t, i) : t.size();
                int w = f_.Measure(std::u16string_view(t).substr(i, j - i), *it.style);
                word += w;
                line += w;
                last = j > i ? LastCodePoint(t.substr(i, j - i)) : 0;
                // The word ended without white space after it, so this is a break inside the text:
                // the minimum starts afresh while the line runs on with no space added.
                if (j < t.size() && !IsTextSpace(t[j])) endWord();
                if (j > i) {
                    slant = italic ? 1 : 0;
                    inkLast = t[j - 1];
                    inkStyle = it.style;
                }
                std::size_t k = j;
                while (k < t.size() && IsTextSpace(t[k])) ++k;
                if (k > j) {
                    last = 0;
                    endWord();
                    // Spaces widen only the line, since a soft wrap may fall on them.
                    line += static_cast<long long>(space) * static_cast<long long>(k - j);
                }
                i = k;
            }
            break;
        }
        }
    }
    // No break item need follow the last text, so the open word and line are closed here.
    endWord();
    *mx = std::max(*mx, line);
    *mn = std::min<long long>(*mn, kLimit);
    *mx = std::min<long long>(*mx, kLimit);
}

}  // namespace ql::layout
