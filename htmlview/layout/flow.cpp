// The box model's rules shared by the formatting contexts, and the layout
// run that drives them.
#include "htmlview/layout/flow.h"

#include <algorithm>
#include <cmath>


namespace ql::layout {

// Percentages on all four sides resolve against cbWidth, top and bottom included. Margins may come
// out negative; padding is held at zero or more. b.style is read even for anonymous boxes, so it
// must be set.
void ResolveEdges(Box& b, int cbWidth) {
    const css::ComputedStyle& s = *b.style;
    const bool anonymous = b.kind == Box::Kind::Anonymous || b.kind == Box::Kind::Row;
    const bool noMargins = anonymous || b.kind == Box::Kind::Cell;  // 17.5: cells have no margins
    auto margin = [&](Side side) { return noMargins ? 0 : Sat(s.margin[side].Resolve(cbWidth, 0)); };
    auto border = [&](Side side) { return anonymous ? 0 : s.borderWidth[side]; };
    auto padding = [&](Side side) { return anonymous ? 0 : std::max(0, Sat(s.padding[side].Resolve(cbWidth, 0))); };
    b.margin = Edges{margin(kTop), margin(kRight), margin(kBottom), margin(kLeft)};
    b.border = Edges{border(kTop), border(kRight), border(kBottom), border(kLeft)};
    b.padding = Edges{padding(kTop), padding(kRight), padding(kBottom), padding(kLeft)};
}

int HorizontalEdges(const Box& b) { return b.border.left + b.border.right + b.padding.left + b.padding.right; }
int VerticalEdges(const Box& b) { return b.border.top + b.border.bottom + b.padding.top + b.padding.bottom; }

// The minimum is applied after the maximum, so it wins a conflict: w 300 with max 100 and min 200
// gives 100, then 200.
int ClampWidth(const Box& b, int w, int cbWidth) {
    const css::ComputedStyle& s = *b.style;
    if (!s.maxWidth.IsNone() && !s.maxWidth.IsAuto()) w = std::min(w, Sat(s.maxWidth.Resolve(cbWidth, w)));
    if (!s.minWidth.IsAuto() && !s.minWidth.IsNone()) w = std::max(w, Sat(s.minWidth.Resolve(cbWidth, 0)));
    return std::max(0, w);
}

// Only pixel limits count here; a limit of another kind, such as a percentage, leaves h as it is.
int ClampHeight(const Box& b, int h) {
    const css::ComputedStyle& s = *b.style;
    if (s.maxHeight.kind == css::Length::Kind::Px) h = std::min(h, Sat(Round(s.maxHeight.value)));
    if (s.minHeight.kind == css::Length::Kind::Px) h = std::max(h, Sat(Round(s.minHeight.value)));
    return std::max(0, h);
}

bool HasSpecifiedWidth(const Box& b) {
    return b.kind != Box::Kind::Anonymous && b.kind != Box::Kind::Row &&
           (b.style->width.kind == css::Length::Kind::Px || b.style->width.kind == css::Length::Kind::Percent);
}

// 8.3.1: the larger of two positive margins, the more negative of two
// negative ones, else their sum.
int CollapseMargins(int a, int b) {
    // Zero counts as positive. 10 and 20 give 20, -5 and -8 give -8, 20 and -8 give 12.
    if (a >= 0 && b >= 0) return std::max(a, b);
    if (a < 0 && b < 0) return std::min(a, b);
    return a + b;
}

int LineHeightOf(const css::ComputedStyle& s, const FontMetrics& fm) {
    switch (s.lineHeight.kind) {
    case css::Length::Kind::None: return fm.height + fm.lineGap;  // normal
    // The factor applies to this element's own font size: 1.5 at 16 pixels gives 24.
    case css::Length::Kind::Auto: return Sat(Round(s.lineHeight.value * s.fontSize));  // a number
    default: return Sat(Round(s.lineHeight.value));
    }
}

// Widths are cached by the style's address, so a style must stay alive and unchanged while this
// Flow exists.
int Flow::SpaceWidth(const css::ComputedStyle& s) {
    auto it = spaceWidths_.find(&s);
    if (it != spaceWidths_.end()) return it->second;
    int w = Measure(u" ", s);
    spaceWidths_.emplace(&s, w);
    return w;
}

float Layout::Scale() const { return resolver_.Scale(); }

FragmentRun Layout::KeepFragments(const std::vector<Fragment>& fragments) {
    if (fragments.empty()) return {};
    return FragmentRun(fragmentStore_.Keep(fragments.data(), fragments.size()), fragments.size());
}

LineRun Layout::KeepLines(const std::vector<LineBox>& lines) {
    if (lines.empty()) return {};
    return LineRun(lineStore_.Keep(lines.data(), lines.size()), lines.size());
}

// Runs handed out by KeepFragments and KeepLines must not be used after this.
void Layout::ClearFragments() {
    fragmentStore_.Clear();
    lineStore_.Clear();
}

void Layout::Run(int viewportWidth) {
    plainText_.clear();
    // Results of the previous run are dropped from the boxes before the stores are cleared, so no
    // box still holds lines from a cleared store. Resetting intrinsicDone makes the intrinsic
    // widths be computed afresh.
    for (BoxBlock& block : boxBlocks_)
        for (std::size_t i = 0; i < block.used; ++i) {
            Box& b = block.boxes[i];
            b.intrinsicDone = false;
            b.lines.clear();
            b.ink = Rect{};
        }
    ClearFragments();  // every line is built again
    if (root_) {
        // The root's containing block is the viewport (10.1).
        Flow flow(*this);
        flow.blocks.Layout(*root_, std::max(0, viewportWidth));
        // The root has no parent to place it, so its position is set here, from margins known only
        // once it has been laid out.
        root_->x = root_->margin.left;
        root_->y = root_->margin.top;
        // The root's margins on both sides count towards the document's size, and the sum is held
        // to kLimit.
        contentHeight_ = Sat(static_cast<long long>(root_->y) + root_->height + root_->margin.bottom);
        contentWidth_ = Sat(static_cast<long long>(root_->x) + root_->width + root_->margin.right);
        // The text is gathered in the Flow, which ends with this block, so it is moved out first.
        plainText_ = std::move(flow.plainText);
    }
}

}  // namespace ql::layout
