// Block formatting context (CSS 2.1 section 9.4.1,
// https://www.w3.org/TR/CSS21/visuren.html#block-formatting): block boxes
// stacked down their container, adjoining vertical margins collapsed; the
// widths of blocks, inline-blocks and replaced elements.
#include <algorithm>
#include <cmath>

#include "htmlview/layout/flow.h"
#include "htmlview/layout/ink.h"

namespace ql::layout {

// 10.3.3 (https://www.w3.org/TR/CSS21/visudet.html#blockwidth): width and
// horizontal margins fill the containing block; auto margins centre.
void BlockFlow::Layout(Box& b, int cbWidth) {
    ResolveEdges(b, cbWidth);
    if (b.kind == Box::Kind::Table) {
        f_.tables.Layout(b, cbWidth);
        return;
    }
    if (b.kind == Box::Kind::Image) {
        LayoutReplaced(b, cbWidth);
        return;
    }
    const css::ComputedStyle& s = *b.style;
    const int edges = HorizontalEdges(b);
    const bool specified = HasSpecifiedWidth(b);
    int cw = specified ? Sat(s.width.Resolve(cbWidth, 0))
                       : Sat(static_cast<long long>(cbWidth) - b.margin.right - b.margin.left - edges);
    cw = ClampWidth(b, cw, cbWidth);
    if (specified || cw + edges + b.margin.right + b.margin.left != cbWidth) {
        const bool autoLeft = s.margin[kLeft].IsAuto(), autoRight = s.margin[kRight].IsAuto();
        int free = Sat(static_cast<long long>(cbWidth) - cw - edges - b.margin.right - b.margin.left);
        if (autoLeft && autoRight) {
            b.margin.left = std::max(0, free / 2);
            b.margin.right = std::max(0, free - b.margin.left);
        } else if (autoLeft) {
            b.margin.left = std::max(0, free);
        }
    }
    b.width = Sat(static_cast<long long>(cw) + edges);
    FinishHeight(b, LayoutContents(b, cw));
    SetInk(f_.layout, b);
}

// 10.6.3: an auto height is the content's; a length replaces it.
void BlockFlow::FinishHeight(Box& b, int contentHeight) {
    const css::ComputedStyle& s = *b.style;
    int h = contentHeight;
    if (b.kind != Box::Kind::Anonymous && s.height.kind == css::Length::Kind::Px) h = Sat(Round(s.height.value));
    h = ClampHeight(b, h);
    b.height = Sat(static_cast<long long>(h) + VerticalEdges(b));
}

// 9.4.1 and 8.3.1 (https://www.w3.org/TR/CSS21/box.html#collapsing-margins):
// each child's top margin collapses with the previous child's bottom one;
// an empty child's own margins collapse through it. The first child's top
// and the last's bottom margin stay inside the parent.
int BlockFlow::LayoutContents(Box& b, int cw) {
    int h;
    if (b.children.empty()) {
        h = f_.inlines.LayoutLines(b, cw);
    } else {
        long long y = 0;
        int pendingMargin = 0;
        for (Box* c : b.children) {
            Layout(*c, cw);
            const bool empty = c->height == 0 && c->lines.empty() && c->kind != Box::Kind::Table;
            if (empty) {
                pendingMargin = CollapseMargins(pendingMargin, CollapseMargins(c->margin.top, c->margin.bottom));
                c->x = b.ContentLeft() + c->margin.left;
                c->y = Sat(b.ContentTop() + y);
                continue;
            }
            y += CollapseMargins(pendingMargin, c->margin.top);
            c->x = Sat(static_cast<long long>(b.ContentLeft()) + c->margin.left);
            c->y = Sat(b.ContentTop() + y);
            y = Sat(y + c->height);
            pendingMargin = c->margin.bottom;
        }
        h = Sat(y + pendingMargin);
    }
    if (b.marker) PlaceMarker(f_, b);
    return std::max(0, h);
}

// 10.3.2 and 10.6.2 (https://www.w3.org/TR/CSS21/visudet.html#inline-replaced-width):
// the intrinsic size, or one given dimension and the intrinsic ratio.
void BlockFlow::LayoutReplaced(Box& b, int cbWidth) {
    const css::ComputedStyle& s = *b.style;
    const float scale = f_.layout.Scale();
    const int naturalW = b.image ? static_cast<int>(Round(b.image->width * scale)) : 0;
    const int naturalH = b.image ? static_cast<int>(Round(b.image->height * scale)) : 0;
    const bool hasW = s.width.kind == css::Length::Kind::Px || s.width.kind == css::Length::Kind::Percent;
    const bool hasH = s.height.kind == css::Length::Kind::Px;
    int w = hasW ? Sat(s.width.Resolve(cbWidth, naturalW)) : naturalW;
    int h = hasH ? Sat(Round(s.height.value)) : naturalH;
    if (hasW && !hasH && naturalW > 0) h = Sat(static_cast<long long>(w) * naturalH / naturalW);
    if (hasH && !hasW && naturalH > 0) w = Sat(static_cast<long long>(h) * naturalW / naturalH);
    w = ClampWidth(b, w, cbWidth);
    h = ClampHeight(b, h);
    b.width = Sat(static_cast<long long>(w) + HorizontalEdges(b));
    b.height = Sat(static_cast<long long>(h) + VerticalEdges(b));
    b.baseline = Sat(static_cast<long long>(b.height) + b.margin.top);
    SetInk(f_.layout, b);
}

// 10.3.9 (https://www.w3.org/TR/CSS21/visudet.html#inlineblock-width):
// auto margins are 0 and an auto width shrinks to fit (10.3.5). The
// baseline is the last line's (10.8.1), else the bottom margin edge.
void BlockFlow::LayoutAtomic(Box& b, int cbWidth) {
    ResolveEdges(b, cbWidth);
    if (b.kind == Box::Kind::Image) {
        LayoutReplaced(b, cbWidth);
        return;
    }
    const css::ComputedStyle& s = *b.style;
    if (s.margin[kLeft].IsAuto()) b.margin.left = 0;
    if (s.margin[kRight].IsAuto()) b.margin.right = 0;
    const int edges = HorizontalEdges(b);
    int cw;
    if (HasSpecifiedWidth(b)) {
        cw = Sat(s.width.Resolve(cbWidth, 0));
    } else {
        f_.intrinsic.Of(b);
        const int available = cbWidth - b.margin.right - b.margin.left;
        cw = std::min(std::max(b.minContent, available), b.maxContent) - edges;
    }
    cw = ClampWidth(b, cw, cbWidth);
    b.width = Sat(static_cast<long long>(cw) + edges);
    FinishHeight(b, LayoutContents(b, cw));
    if (!b.lines.empty() && s.overflow == css::Overflow::Visible)
        b.baseline = Sat(static_cast<long long>(b.margin.top) + b.ContentTop() + b.lines.back().baseline);
    else
        b.baseline = Sat(static_cast<long long>(b.margin.top) + b.height + b.margin.bottom);
    SetInk(f_.layout, b);
}

}  // namespace ql::layout
