// Inline formatting context (CSS 2.1 section 9.4.2,
// https://www.w3.org/TR/CSS21/visuren.html#inline-formatting): inline
// content broken into line boxes at spaces and where East Asian text may
// break (platform/line_break.h), each line's height from its
// fragments' vertical alignment, the line aligned by text-align.
#include <algorithm>
#include <cmath>

#include "htmlview/layout/flow.h"
#include "platform/line_break.h"

namespace ql::layout {

namespace {

// Decorated inline boxes drawn at once on a line; deeper ones are not.
constexpr std::size_t kMaxOpenInlines = 256;

bool AlignsToLine(css::VerticalAlign a) {
    return a == css::VerticalAlign::Top || a == css::VerticalAlign::Bottom || a == css::VerticalAlign::TextTop ||
           a == css::VerticalAlign::TextBottom;
}
bool AlignsToTop(css::VerticalAlign a) { return a == css::VerticalAlign::Top || a == css::VerticalAlign::TextTop; }

}  // namespace

int InlineFlow::LayoutLines(Box& b, int width) {
    b.lines.clear();
    if (b.items.empty()) return 0;
    if (!building_) {
        // Not inside another block's lines: the state and its scratch
        // vectors are free to reuse as they are.
        building_ = true;
        const int h = BuildLines(b, width);
        building_ = false;
        return h;
    }
    // An inline-block's lines are built in the middle of its block's.
    Box* block = block_;
    int savedWidth = width_;
    long long y = y_;
    LineState cur = std::move(cur_);
    std::vector<OpenInline> open = std::move(open_);
    std::vector<LineBox> lines = std::move(lines_);
    int unopened = unopened_;
    int h = BuildLines(b, width);
    block_ = block;
    width_ = savedWidth;
    y_ = y;
    cur_ = std::move(cur);
    open_ = std::move(open);
    lines_ = std::move(lines);
    unopened_ = unopened;
    return h;
}

int InlineFlow::BuildLines(Box& b, int width) {
    const css::ComputedStyle& bs = *b.style;
    width_ = width;
    block_ = &b;
    y_ = 0;
    open_.clear();
    lines_.clear();
    unopened_ = 0;
    ResetLine();
    cur_.x = Sat(bs.textIndent.Resolve(width, 0));  // 16.1
    // A new block starts on a line of its own in the copied text.
    if (f_.pendingSeparator.find('\n') == std::u16string::npos) f_.pendingSeparator = u"\n";

    for (std::size_t i = 0; i < b.items.size(); ++i) {
        InlineItem& it = b.items[i];
        switch (it.kind) {
        case InlineItem::Kind::Break: FinishLine(true); break;
        case InlineItem::Kind::Start: OpenBox(static_cast<int>(i), it); break;
        case InlineItem::Kind::End: CloseBox(it); break;
        case InlineItem::Kind::Atomic: PlaceAtomic(static_cast<int>(i), it); break;
        case InlineItem::Kind::Text: PlaceText(static_cast<int>(i), it); break;
        }
    }
    FinishLine(false);
    b.lines = f_.layout.KeepLines(lines_);
    return Sat(y_);
}

// 10.8 and 8.1: an inline box's left margin, border and padding come before
// its content, on the line where it starts.
void InlineFlow::OpenBox(int item, const InlineItem& it) {
    const css::ComputedStyle& s = *it.style;
    cur_.x = Sat(static_cast<long long>(cur_.x) + Sat(s.margin[kLeft].Resolve(width_, 0)));
    if (open_.size() < kMaxOpenInlines && unopened_ == 0) open_.push_back(OpenInline{item, cur_.x, false});
    else ++unopened_;
    int lead = s.borderWidth[kLeft] + std::max(0, s.padding[kLeft].Resolve(width_, 0));
    cur_.x = Sat(static_cast<long long>(cur_.x) + lead);
    if (lead) {
        cur_.hasContent = true;
        cur_.inkSlant = -1;
    }
}

// ... and its right ones after it, on the line where it ends.
void InlineFlow::CloseBox(const InlineItem& it) {
    const css::ComputedStyle& s = *it.style;
    int trail = s.borderWidth[kRight] + std::max(0, s.padding[kRight].Resolve(width_, 0));
    cur_.x = Sat(static_cast<long long>(cur_.x) + trail);
    if (trail) {
        cur_.hasContent = true;
        cur_.inkSlant = -1;
    }
    // Start and End items nest, so an End closes the latest open box; one
    // whose Start went to another block closes none.
    if (unopened_ > 0) {
        --unopened_;
    } else {
        for (std::size_t k = open_.size(); k-- > 0;) {
            if (block_->items[static_cast<std::size_t>(open_[k].item)].node == it.node) {
                EmitInlineBox(open_[k], cur_.x, false);
                open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
        }
    }
    cur_.x = Sat(static_cast<long long>(cur_.x) + Sat(s.margin[kRight].Resolve(width_, 0)));
}

// An inline-block or image: one unbreakable piece, its margin box wide.
void InlineFlow::PlaceAtomic(int item, const InlineItem& it) {
    const css::ComputedStyle& bs = *block_->style;
    Box& a = *it.atomic;
    f_.blocks.LayoutAtomic(a, width_);
    int w = Sat(static_cast<long long>(a.width) + a.margin.right + a.margin.left);
    bool wrapOk = bs.whiteSpace != css::WhiteSpace::Nowrap && bs.whiteSpace != css::WhiteSpace::Pre &&
                  it.style->whiteSpace != css::WhiteSpace::Nowrap;
    if (wrapOk && cur_.hasContent && static_cast<long long>(cur_.x) + w > width_) FinishLine(false);
    Fragment f;
    f.kind = Fragment::Kind::Atomic;
    f.item = item;
    f.x = cur_.x;
    f.width = w;
    cur_.fragments.push_back(f);
    cur_.x = Sat(static_cast<long long>(cur_.x) + w);
    cur_.hasContent = true;
    cur_.canBreak = wrapOk;
    cur_.inkSlant = -1;
    cur_.lastChar = 0;
}

void InlineFlow::EmitInlineBox(OpenInline& o, int endX, bool continues) {
    Fragment f;
    f.kind = Fragment::Kind::InlineBox;
    f.item = o.item;
    f.x = o.startX;
    f.width = std::max(0, endX - o.startX);
    f.openLeft = o.continued;
    f.openRight = continues;
    cur_.fragments.push_back(f);
}

void InlineFlow::AppendText(int item, std::size_t start, std::size_t length, int w) {
    auto& frags = cur_.fragments;
    if (!frags.empty() && frags.back().kind == Fragment::Kind::Text && frags.back().item == item &&
        frags.back().textStart + frags.back().textLength == start) {
        frags.back().textLength += length;
        frags.back().width = Sat(static_cast<long long>(frags.back().width) + w);
    } else {
        cur_.x = Sat(static_cast<long long>(cur_.x) +
                     SlantShift(block_->items[static_cast<std::size_t>(item)], start));
        Fragment f;
        f.kind = Fragment::Kind::Text;
        f.item = item;
        f.x = cur_.x;
        f.width = w;
        f.textStart = start;
        f.textLength = length;
        frags.push_back(f);
    }
    cur_.x = Sat(static_cast<long long>(cur_.x) + w);
}

// A synthesised italic keeps its upright's advances but slants the ink to
// the right of them: after upright text the space before an italic run
// looked a lean too wide, and the one after it a lean too narrow. Where the
// slant changes on a line, the run that starts there moves so that the ink
// on its side stands where the upright face's would: an italic run back by
// its lean at its first glyph, upright text after an italic on by the
// italic's lean at its last.
int InlineFlow::SlantShift(const InlineItem& it, std::size_t start) {
    if (cur_.inkSlant < 0) return 0;
    const bool italic = it.style->italic;
    if (italic == (cur_.inkSlant == 1)) return 0;
    // Spaces alone have no ink to stand anywhere.
    const std::u16string_view rest = std::u16string_view(it.text).substr(start);
    if (rest.find_first_not_of(u' ') == std::u16string_view::npos) return 0;
    if (!italic) return f_.layout.Slant(std::u16string_view(&cur_.inkLast, 1), *cur_.inkStyle).right;
    return -f_.layout.Slant(rest, *it.style).left;
}

// 16.6.1 (https://www.w3.org/TR/CSS21/text.html#white-space-model): words
// break at spaces where white-space allows; collapsible spaces at a line's
// start are dropped.
void InlineFlow::PlaceText(int item, const InlineItem& it) {
    const std::u16string_view t = it.text;
    const css::ComputedStyle& s = *it.style;
    const int space = f_.SpaceWidth(s);
    const bool italic = s.italic;
    std::size_t i = 0;
    while (i < t.size()) {
        if (it.collapsible && !cur_.hasContent && IsTextSpace(t[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        if (it.wrap) {
            // Up to the next space, or to where East Asian text may break.
            j = WordEnd(t, i);
        } else {
            // Without wrapping the whole run is one piece, but a collapsible
            // trailing space still wraps.
            j = t.size();
            while (j > i && it.collapsible && IsTextSpace(t[j - 1])) --j;
        }
        int w = f_.Measure(std::u16string_view(t).substr(i, j - i), s);
        // Text that touches the text before it on the line may break from
        // it as within one run.
        if (i == 0 && j > 0 && it.wrap && cur_.lastChar != 0 && BreaksBetween(cur_.lastChar, FirstCodePoint(t)))
            cur_.canBreak = true;
        // The piece fits with the shift that a fragment of its own gets.
        const bool opens = cur_.fragments.empty() || cur_.fragments.back().item != item;
        const int shift = opens && j > i ? SlantShift(it, i) : 0;
        if (cur_.hasContent && cur_.canBreak && static_cast<long long>(cur_.x) + shift + w > width_ && j > i)
            FinishLine(false);
        if (j > i) {
            AppendText(item, i, j - i, w);
            cur_.hasContent = true;
            // A piece that ends before a character other than a space
            // ended at a break opportunity.
            cur_.canBreak = j < t.size() && !IsTextSpace(t[j]);
            cur_.lastChar = LastCodePoint(t.substr(i, j - i));
            cur_.inkSlant = italic ? 1 : 0;
            cur_.inkLast = t[j - 1];
            cur_.inkStyle = &s;
        }
        std::size_t k = j;
        while (k < t.size() && IsTextSpace(t[k])) ++k;
        if (k > j) {
            int sw = Sat(static_cast<long long>(space) * static_cast<long long>(k - j));
            if (!it.collapsible || cur_.hasContent) {
                AppendText(item, j, k - j, sw);
                if (!it.collapsible) cur_.hasContent = true;
            }
            cur_.canBreak = it.wrap || it.collapsible;
            cur_.lastChar = 0;
        }
        i = k;
    }
}

// 16.6.1: trailing collapsible spaces hang off the end of the line.
void InlineFlow::HangTrailingSpaces() {
    for (auto it = cur_.fragments.rbegin(); it != cur_.fragments.rend(); ++it) {
        if (it->kind == Fragment::Kind::InlineBox) continue;
        if (it->kind != Fragment::Kind::Text) break;
        const InlineItem& item = block_->items[static_cast<std::size_t>(it->item)];
        if (!item.collapsible) break;
        int sw = f_.SpaceWidth(*item.style);
        while (it->textLength > 0 && IsTextSpace(item.text[it->textStart + it->textLength - 1])) {
            --it->textLength;
            it->width = std::max(0, it->width - sw);
            cur_.x -= sw;
        }
        if (it->textLength > 0) break;
    }
    cur_.fragments.erase(std::remove_if(cur_.fragments.begin(), cur_.fragments.end(),
                                        [](const Fragment& f) {
                                            return f.kind == Fragment::Kind::Text && f.textLength == 0;
                                        }),
                         cur_.fragments.end());
}

// 10.8.1 (https://www.w3.org/TR/CSS21/visudet.html#line-height): each
// fragment's half-leading box, shifted by vertical-align, around the
// baseline; the line box spans them and the block's strut.
void InlineFlow::AlignVertically(std::vector<Placed>& placed) {
    LineBox& line = cur_.line;
    const css::ComputedStyle& bs = *block_->style;
    FontMetrics strut = f_.layout.Metrics(bs);
    int strutHeight = LineHeightOf(bs, strut);
    long long above = strut.ascent + (strutHeight - strut.height) / 2;
    long long below = strutHeight - above;
    const int xHeight = static_cast<int>(Round(bs.fontSize * 0.5f));
    placed.resize(cur_.fragments.size());
    for (std::size_t k = 0; k < cur_.fragments.size(); ++k) {
        const Fragment& f = cur_.fragments[k];
        const InlineItem& item = block_->items[static_cast<std::size_t>(f.item)];
        const css::ComputedStyle& s = *item.style;
        Placed p{0, 0, 0, s.verticalAlign};
        if (f.kind == Fragment::Kind::Atomic) {
            const Box& a = *item.atomic;
            int h = Sat(static_cast<long long>(a.height) + a.margin.top + a.margin.bottom);
            int base = a.baseline >= 0 ? a.baseline : h;
            p.above = base;
            p.below = h - base;
        } else if (f.kind == Fragment::Kind::InlineBox) {
            FontMetrics fm = f_.layout.Metrics(s);
            p.above = fm.ascent;
            p.below = fm.descent;
        } else {
            FontMetrics fm = f_.layout.Metrics(s);
            int l = LineHeightOf(s, fm);
            p.above = fm.ascent + (l - fm.height) / 2;
            p.below = l - p.above;
        }
        switch (p.align) {
        case css::VerticalAlign::Sub: p.shift = static_cast<int>(Round(bs.fontSize / 5)); break;
        case css::VerticalAlign::Super: p.shift = -static_cast<int>(Round(bs.fontSize / 3)); break;
        case css::VerticalAlign::Length: p.shift = -Sat(Round(s.verticalAlignLength.value)); break;
        case css::VerticalAlign::Middle: p.shift = (p.above - p.below) / 2 - xHeight / 2; break;
        default: break;
        }
        placed[k] = p;
        if (f.kind == Fragment::Kind::InlineBox || AlignsToLine(p.align)) continue;
        above = std::max<long long>(above, p.above - p.shift);
        below = std::max<long long>(below, p.below + p.shift);
    }
    // Fragments aligned to the line's top or bottom only make it taller.
    for (std::size_t k = 0; k < cur_.fragments.size(); ++k) {
        const Placed& p = placed[k];
        if (cur_.fragments[k].kind == Fragment::Kind::InlineBox || !AlignsToLine(p.align)) continue;
        int h = p.above + p.below;
        if (above + below >= h) continue;
        if (AlignsToTop(p.align)) below = h - above;
        else above = h - below;
    }
    line.y = Sat(y_);
    line.height = Sat(above + below);
    line.baseline = Sat(static_cast<long long>(line.y) + above);
}

void InlineFlow::FinishLine(bool forced) {
    LineBox& line = cur_.line;
    const css::ComputedStyle& bs = *block_->style;
    HangTrailingSpaces();
    // Decorated inline boxes still open continue on the next line.
    for (OpenInline& o : open_) {
        EmitInlineBox(o, cur_.x, true);
        o.startX = 0;
        o.continued = true;
    }
    // A line with nothing that keeps it (only spaces, only open boxes) is
    // not made, unless a forced break ends it.
    if (!forced && !cur_.hasContent) {
        ResetLine();
        return;
    }
    std::vector<Placed>& placed = placed_;
    AlignVertically(placed);

    // 16.2 text-align.
    int offset = 0;
    if (bs.textAlign == css::TextAlign::Right) offset = width_ - cur_.x;
    else if (bs.textAlign == css::TextAlign::Center) offset = (width_ - cur_.x) / 2;
    offset = std::max(0, offset);

    for (std::size_t k = 0; k < cur_.fragments.size(); ++k) {
        Fragment& f = cur_.fragments[k];
        const Placed& p = placed[k];
        f.x = Sat(static_cast<long long>(f.x) + offset);
        const InlineItem& item = block_->items[static_cast<std::size_t>(f.item)];
        int top;
        if (AlignsToTop(p.align)) top = line.y;
        else if (AlignsToLine(p.align)) top = line.y + line.height - (p.above + p.below);
        else top = line.baseline + p.shift - p.above;
        if (f.kind == Fragment::Kind::Text) {
            f.baseline = top + p.above;
            // Separators wait for the text after them, so that the copied
            // text never ends in one.
            if (!f_.plainText.empty()) f_.plainText += f_.pendingSeparator;
            f_.pendingSeparator.clear();
            f.selStart = f_.plainText.size();
            f_.plainText.append(item.text, f.textStart, f.textLength);
        } else if (f.kind == Fragment::Kind::Atomic) {
            Box& a = *item.atomic;
            f.baseline = top;
            f.height = p.above + p.below;
            a.x = Sat(static_cast<long long>(block_->ContentLeft()) + f.x + a.margin.left);
            a.y = Sat(static_cast<long long>(block_->ContentTop()) + top + a.margin.top);
        } else {
            // The inline box's padding and borders reach past its content
            // area without moving the line (10.8.1).
            const css::ComputedStyle& s = *item.style;
            int padTop = std::max(0, s.padding[kTop].Resolve(width_, 0));
            int padBottom = std::max(0, s.padding[kBottom].Resolve(width_, 0));
            f.baseline = line.baseline + p.shift - p.above - padTop - s.borderWidth[kTop];
            f.height = p.above + p.below + padTop + padBottom + s.borderWidth[kTop] + s.borderWidth[kBottom];
        }
    }
    // Plain text: soft wraps join with a space, forced breaks with "\n".
    if (forced) f_.pendingSeparator.push_back('\n');
    else if (f_.pendingSeparator.empty()) f_.pendingSeparator = u" ";

    y_ += line.height;
    // The fragments gather in a vector kept from line to line; the line
    // keeps them in the layout's store, with every other line's.
    line.fragments = f_.layout.KeepFragments(cur_.fragments);
    lines_.push_back(line);
    ResetLine();
}

void InlineFlow::ResetLine() {
    std::vector<Fragment> keep = std::move(cur_.fragments);
    keep.clear();
    cur_ = LineState();
    cur_.fragments = std::move(keep);
}

}  // namespace ql::layout
