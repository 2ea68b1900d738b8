#include "htmlview/view/view_core.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "htmlview/dom.h"
#include "htmlview/file_url.h"
#include "htmlview/layout/hittest.h"
#include "htmlview/utf8.h"
#include "platform/bmp.h"
#include "platform/trace.h"

namespace ql::paint {

namespace {

constexpr Colour kWhite = 0x00FFFFFF;
constexpr Colour kTrack = 0x00F0F0F0;
constexpr Colour kThumb = 0x00B4B4B4;

// Virtual-key codes the view reacts to.
constexpr int kVkTab = 0x09, kVkReturn = 0x0D, kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23,
              kVkHome = 0x24, kVkUp = 0x26, kVkDown = 0x28, kVkInsert = 0x2D, kVkA = 0x41, kVkC = 0x43;

// A press whose release is no more than this many pixels away, either way,
// is still a click.
constexpr int kClickSlop = 3;

// What a left press and its release make. A click needs the pointer to stay
// within kClickSlop and to land where it was pressed: on the same link, or
// on no link at all (the body). Pressed on one link and released on
// another, or on the text beside it, is a slip and opens nothing; a longer
// move is a selection drag.
enum class Gesture : std::uint8_t { None, LinkClick, BodyClick };

Gesture ClickGesture(const html::Element* pressedLink, const html::Element* releasedLink, Point down, Point up) {
    const bool moved = std::abs(up.x - down.x) > kClickSlop || std::abs(up.y - down.y) > kClickSlop;
    if (moved || pressedLink != releasedLink) return Gesture::None;
    return releasedLink ? Gesture::LinkClick : Gesture::BodyClick;
}

bool IsSpace(char16_t c) { return html::IsAsciiWhitespace(c); }

std::u16string Trimmed(std::u16string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return std::u16string(s);
}

Rect Intersect(const Rect& a, const Rect& b) {
    return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

bool DecodeUtf8(const std::string& bytes, std::size_t start, std::u16string* out) {
    out->clear();
    out->reserve(bytes.size() - start);
    for (std::size_t i = start; i < bytes.size();) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        std::uint32_t cp;
        int more;
        if (c < 0x80) {
            out->push_back(c);
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            more = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            more = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            more = 3;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(more) >= bytes.size()) return false;
        for (int k = 1; k <= more; ++k) {
            unsigned char d = static_cast<unsigned char>(bytes[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        html::AppendCodePoint(*out, cp);
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

std::u16string FolderOf(const std::u16string& path) {
    std::size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

}  // namespace

std::u16string DecodeSheet(Os& os, const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string out;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        return out;
    }
    std::size_t start = 0;
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    std::u16string text;
    if (DecodeUtf8(bytes, start, &text)) return text;
    return os.AnsiToUnicode(bytes);
}

ViewCore::ViewCore(Os& os, TextMeasurer& measurer, float scale)
    : os_(os), measurer_(measurer), scale_(scale > 0 ? scale : 1.0f), document_(html::Document::Create()) {
    // The view's document has the shape of the platform view's blank page.
    document_->Write(u"<html><head></head><body></body></html>");
}

ViewCore::~ViewCore() = default;

void ViewCore::SetStyleSheetUrl(const std::u16string& url) {
    linked_ = css::StyleSheet{};
    sheetPath_.clear();
    std::u16string path;
    if (FileUrlToPath(url, &path)) {
        baseFolder_ = FolderOf(path);
        std::string bytes;
        if (os_.ReadFile(path, &bytes)) {
            linked_ = css::ParseStyleSheet(DecodeSheet(os_, bytes));
            sheetPath_ = path;
        }
    }
    resolver_.reset();
    MarkDirty();
}

void ViewCore::SetBodyHtml(const std::u16string& html) {
    html::Element* body = document_->body();
    if (!body) {
        document_->Write(u"<html><head></head><body></body></html>");
        body = document_->body();
    }
    hovered_ = pressedLink_ = focusedLink_ = nullptr;
    hoverChain_.clear();
    selecting_ = false;
    anchor_ = caret_ = 0;
    scrollY_ = 0;
    if (body) body->SetInnerHTML(html);
    images_.clear();
    MarkDirty();
}

void ViewCore::MarkDirty() {
    stale_ = true;
    if (invalidate) invalidate(nullptr);
}

void ViewCore::Resize(int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == width_ && height == height_) return;
    if (width != width_) unlaid_ = true;
    // The scroll bar depends on the height too.
    if (height != height_) unlaid_ = true;
    width_ = width;
    height_ = height;
    if (invalidate) invalidate(nullptr);
}

int ViewCore::ScrollBarWidth() const { return std::max(2, static_cast<int>(std::lround(5 * scale_))); }

namespace {

bool HasStyleElement(const html::Document& document) {
    for (const html::Node* n = document.firstChild(); n; n = n->NextInTree(&document)) {
        const html::Element* e = n->AsElement();
        if (e && e->Is(html::Tag::style)) return true;
    }
    return false;
}

}  // namespace

void ViewCore::Ensure() {
    if (document_->mutationCount() != seenMutations_) {
        seenMutations_ = document_->mutationCount();
        // Our own handlers and the host's may have changed the tree: keep
        // pointers to elements only if they are still in it.
        if (hovered_ || pressedLink_ || focusedLink_) {
            std::unordered_set<const html::Node*> live;
            for (const html::Node* n = document_->firstChild(); n; n = n->NextInTree(document_.get()))
                live.insert(n);
            auto keep = [&live](const html::Element*& e) {
                if (e && !live.count(e)) e = nullptr;
            };
            keep(hovered_);
            keep(pressedLink_);
            keep(focusedLink_);
            hoverChain_.clear();
            for (const html::Element* e = hovered_; e; e = e->parentElement()) hoverChain_.push_back(e);
        }
        // A body's <style> elements may have changed the sheets; without
        // any, before or now, the resolver keeps its index of the same
        // sheets (its pass state went when the last pass finished).
        if (!bodySheets_.empty() || HasStyleElement(*document_)) resolver_.reset();
        stale_ = true;
    }
    if (!resolver_) {
        layout_.reset();
        resolver_ = std::make_unique<css::StyleResolver>(scale_);
        resolver_->AddSheet(&css::StyleResolver::UserAgentSheet(), css::Origin::UserAgent);
        resolver_->AddSheet(&linked_, css::Origin::Author);
        bodySheets_.clear();
        for (const html::Node* n = document_->firstChild(); n; n = n->NextInTree(document_.get())) {
            const html::Element* e = n->AsElement();
            if (e && e->Is(html::Tag::style)) {
                bodySheets_.push_back(std::make_unique<css::StyleSheet>(css::ParseStyleSheet(e->textContent())));
                resolver_->AddSheet(bodySheets_.back().get(), css::Origin::Author);
            }
        }
        stale_ = true;
    }
    if (!layout_)
        layout_ = std::make_unique<layout::Layout>(measurer_, *resolver_,
                                                   [this](const std::u16string& src) { return LoadImage(src); });
    if (stale_) {
        css::MatchContext ctx;
        ctx.isHovered = [this](const html::Element& e) {
            return std::find(hoverChain_.begin(), hoverChain_.end(), &e) != hoverChain_.end();
        };
        layout_->Build(*document_, ctx);
        resolver_->FinishPass();
        stale_ = false;
        unlaid_ = true;
    }
    if (unlaid_) {
        layout_->Run(width_);
        // Taller than the view: make room for the scroll bar and lay out again.
        if (height_ > 0 && layout_->ContentHeight() > height_ && width_ > ScrollBarWidth()) {
            layout_->Run(width_ - ScrollBarWidth());
            layoutWidth_ = width_ - ScrollBarWidth();
        } else {
            layoutWidth_ = width_;
        }
        std::size_t n = layout_->PlainText().size();
        anchor_ = std::min(anchor_, n);
        caret_ = std::min(caret_, n);
        unlaid_ = false;
        scrollY_ = std::clamp(scrollY_, 0, std::max(0, layout_->ContentHeight() - height_));
        list_ = Paint(*layout_, Options());
    }
}

PaintOptions ViewCore::Options() const {
    PaintOptions o;
    o.selectionStart = std::min(anchor_, caret_);
    o.selectionEnd = std::max(anchor_, caret_);
    // Only what the view shows is painted: the list follows the scroll.
    o.area = Rect{0, scrollY_, width_, scrollY_ + height_};
    return o;
}

void ViewCore::Repaint(const DisplayList& before) {
    if (!invalidate) return;
    for (const Rect& r : Difference(before, list_)) {
        Rect v{r.left, r.top - scrollY_, r.right, r.bottom - scrollY_};
        v = Intersect(v, Viewport());
        if (!v.Empty()) invalidate(&v);
    }
}

Rect ViewCore::Viewport() const {
    int w = layoutWidth_ >= 0 && layoutWidth_ < width_ ? layoutWidth_ : width_;
    return Rect{0, 0, w, height_};
}

int ViewCore::ContentHeight() {
    Ensure();
    return layout_->ContentHeight();
}

int ViewCore::MaxScroll() {
    Ensure();
    return std::max(0, layout_->ContentHeight() - height_);
}

bool ViewCore::HasScrollBar() {
    Ensure();
    return layoutWidth_ < width_;
}

void ViewCore::ScrollTo(int y) {
    int target = std::clamp(y, 0, MaxScroll());
    if (target == scrollY_) return;
    scrollY_ = target;
    list_ = Paint(*layout_, Options());
    // Everything in the view moves.
    if (invalidate) invalidate(nullptr);
}

const layout::Layout& ViewCore::CurrentLayout() {
    Ensure();
    return *layout_;
}

const DisplayList& ViewCore::CurrentList() {
    Ensure();
    return list_;
}

std::u16string ViewCore::SelectedText() {
    Ensure();
    const std::u16string& text = layout_->PlainText();
    std::size_t a = std::min(anchor_, caret_), z = std::min(std::max(anchor_, caret_), text.size());
    if (a >= z) return {};
    return text.substr(a, z - a);
}

void ViewCore::SelectAll() {
    Ensure();
    DisplayList before = list_;
    anchor_ = 0;
    caret_ = layout_->PlainText().size();
    list_ = Paint(*layout_, Options());
    Repaint(before);
}

Rect ViewCore::ThumbRect() {
    int max = MaxScroll();
    int content = std::max(1, layout_->ContentHeight());
    int thumb = static_cast<int>(static_cast<long long>(height_) * height_ / content);
    thumb = std::clamp(thumb, std::min(height_, ScrollBarWidth() * 3), height_);
    int top = max > 0 ? static_cast<int>(static_cast<long long>(scrollY_) * (height_ - thumb) / max) : 0;
    return Rect{width_ - ScrollBarWidth(), top, width_, top + thumb};
}

void ViewCore::OnPaint(Canvas& canvas, const Rect& dirty) {
    Ensure();
    Rect area = Intersect(dirty, Rect{0, 0, width_, height_});
    if (area.Empty()) return;
    Rect view = Viewport();
    Colour background = Blend(layout_->CanvasBackground(), kWhite);
    Rect fill = Intersect(area, view);
    if (!fill.Empty()) {
        canvas.FillRect(fill, background);
        canvas.PushClip(view);
        list_.Replay(canvas, 0, -scrollY_, fill);
        canvas.PopClip();
    }
    if (view.right < width_) {
        Rect track{view.right, 0, width_, height_};
        if (!Intersect(track, area).Empty()) {
            canvas.FillRect(track, kTrack);
            canvas.FillRect(ThumbRect(), kThumb);
        }
    }
}

const html::Element* ViewCore::LinkAt(int x, int y) {
    Ensure();
    if (!Viewport().Contains(x, y)) return nullptr;
    layout::HitResult hit = layout::HitTest(*layout_, x, y + scrollY_);
    return layout::EnclosingLink(hit.element);
}

void ViewCore::UpdateCursor(bool overLink) {
    if (!overLink) return;  // the window's own arrow shows elsewhere
    if (!hand_) hand_ = os_.LoadCursorA(kIdcHand);
    os_.SetCursor(hand_);
}

void ViewCore::OnMouseMove(int x, int y) {
    Ensure();
    if (draggingThumb_) {
        int max = MaxScroll();
        Rect thumb = ThumbRect();
        int room = height_ - thumb.Height();
        if (room > 0) ScrollTo(static_cast<int>(static_cast<long long>(y - thumbGrabY_) * max / room));
        return;
    }
    bool moved = false;
    if (selecting_) {
        std::size_t at = layout::TextOffsetAt(*layout_, x, y + scrollY_);
        if (at != caret_) {
            caret_ = at;
            moved = true;
        }
    }
    const html::Element* over = nullptr;
    if (Viewport().Contains(x, y)) over = layout::HitTest(*layout_, x, y + scrollY_).element;
    HoverChanged(over, moved);
    UpdateCursor(layout::EnclosingLink(hovered_) != nullptr);
    ShowLinkAddress(layout::EnclosingLink(hovered_));
}

void ViewCore::ShowLinkAddress(const html::Element* link) {
    std::u16string address = link ? Trimmed(link->getAttribute(u"href")) : std::u16string();
    if (address == shownAddress_) return;
    shownAddress_ = std::move(address);
    if (linkHovered) linkHovered(shownAddress_);
}

void ViewCore::OnMouseLeave() {
    ShowLinkAddress(nullptr);
    if (!hovered_ || selecting_) return;
    Ensure();
    HoverChanged(nullptr, false);
}

void ViewCore::HoverChanged(const html::Element* over, bool selectionMoved) {
    bool restyle = false;
    std::vector<const html::Element*> was;
    if (over != hovered_) {
        hovered_ = over;
        was = std::move(hoverChain_);
        hoverChain_.clear();
        for (const html::Element* e = over; e; e = e->parentElement()) hoverChain_.push_back(e);
        restyle = resolver_->UsesHover();
    }
    const HoverRestyle result = restyle ? RestyleHover(was) : HoverRestyle::Unchanged;
    if (result == HoverRestyle::Unchanged && !selectionMoved) return;
    // The old list is only compared with the new one: moved, not copied.
    const DisplayList before = std::move(list_);
    if (result == HoverRestyle::Rebuild) {
        stale_ = true;
        Ensure();  // builds, lays out and paints again
    } else {
        list_ = Paint(*layout_, Options());
    }
    Repaint(before);
}

// A hover change restyles the elements that entered or left the hover
// chain, and below each one that changed, the elements whose inherited
// values changed with it (when the sheets have a :hover left of a
// descendant or child combinator, every element below them); styles are
// updated where the boxes point at them. Rebuild when that is not enough:
// a :hover left of a sibling combinator, or a changed property that moves
// boxes; the caller then builds and lays out the whole again.
ViewCore::HoverRestyle ViewCore::RestyleHover(const std::vector<const html::Element*>& was) {
    using Reach = css::StyleResolver::HoverReach;
    const Reach reach = resolver_->Reach();
    if (!layout_ || reach == Reach::Siblings) return HoverRestyle::Rebuild;
    const bool prune = reach == Reach::Subject;
    // Both chains run up to the root: what they share did not change.
    std::size_t i = was.size(), j = hoverChain_.size();
    while (i && j && was[i - 1] == hoverChain_[j - 1]) --i, --j;
    // Flipped elements, ancestors first.
    std::vector<const html::Element*> flipped(was.begin(), was.begin() + static_cast<std::ptrdiff_t>(i));
    flipped.insert(flipped.end(), hoverChain_.begin(), hoverChain_.begin() + static_cast<std::ptrdiff_t>(j));
    std::reverse(flipped.begin(), flipped.begin() + static_cast<std::ptrdiff_t>(i));
    std::reverse(flipped.begin() + static_cast<std::ptrdiff_t>(i), flipped.end());
    if (!prune) {
        // The topmost flipped element of each chain: below it, all.
        std::vector<const html::Element*> tops;
        if (i) tops.push_back(was[i - 1]);
        if (j) tops.push_back(hoverChain_[j - 1]);
        flipped = std::move(tops);
    }

    css::MatchContext ctx;
    ctx.isHovered = [this](const html::Element& e) {
        return std::find(hoverChain_.begin(), hoverChain_.end(), &e) != hoverChain_.end();
    };
    // The layout owns the styles; restyling an element repoints the slot
    // that every box and inline item of it reads.
    auto styleOf = [this](const html::Element* e) { return e ? layout_->StyleOf(e) : nullptr; };
    bool changed = false, blockChanged = false;
    std::vector<const html::Element*> pending;
    for (const html::Element* start : flipped) {
        pending.assign(1, start);
        while (!pending.empty()) {
            const html::Element* e = pending.back();
            pending.pop_back();
            const html::Element* parent = e->parentElement();
            const css::ComputedStyle* parentStyle = styleOf(parent);
            if (parent && !parentStyle) continue;  // not drawn: nothing to update
            const css::ComputedStyle* old = styleOf(e);
            css::ComputedStyle now = resolver_->Compute(*e, parentStyle, ctx);
            if (!old) {
                // Not drawn now (foreign content is never): drawn under the
                // new state, it needs boxes.
                if (e->IsHtml() && now.display != css::Display::None && now.display != css::Display::TableColumn)
                    return HoverRestyle::Rebuild;
                continue;
            }
            const css::StyleChange change = css::CompareStyles(*old, now);
            if (change == css::StyleChange::Layout) return HoverRestyle::Rebuild;
            // The canvas takes its colour from the root or the body.
            if (change != css::StyleChange::None && old->background != now.background &&
                (e == document_->documentElement() || e == document_->body()))
                return HoverRestyle::Rebuild;
            if (change != css::StyleChange::None) {
                // Only boxes of their own hold anonymous boxes.
                blockChanged = blockChanged || now.display != css::Display::Inline;
                layout_->Restyle(e, std::move(now));
                changed = true;
            } else if (prune) {
                continue;  // so is everything below
            }
            // Children inherit from it: they come next, in document order.
            const std::size_t mark = pending.size();
            for (const html::Node* n = e->firstChild(); n; n = n->nextSibling())
                if (const html::Element* c = n->AsElement()) pending.push_back(c);
            std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
        }
    }
    resolver_->FinishPass();
    if (!changed) return HoverRestyle::Unchanged;
    if (!blockChanged) return HoverRestyle::Restyled;
    // Anonymous boxes take their inherited values from the box around them.
    std::vector<const layout::Box*> boxes;
    if (layout_->Root()) boxes.push_back(layout_->Root());
    while (!boxes.empty()) {
        const layout::Box* b = boxes.back();
        boxes.pop_back();
        if (!b->element && b->parent && b->style)
            layout_->Restyle(b->style, css::StyleResolver::Anonymous(*b->parent->style, b->style->display));
        for (const layout::Box* c : b->children) boxes.push_back(c);
        for (const layout::InlineItem& item : b->items)
            if (item.atomic) boxes.push_back(item.atomic);
    }
    return HoverRestyle::Restyled;
}

void ViewCore::OnMouseDown(MouseButton button, int x, int y) {
    Ensure();
    if (button != MouseButton::Left) return;
    if (HasScrollBar() && x >= Viewport().right) {
        Rect thumb = ThumbRect();
        if (y >= thumb.top && y < thumb.bottom) {
            draggingThumb_ = true;
            thumbGrabY_ = y - thumb.top;
            if (capture) capture(true);
        } else {
            ScrollTo(scrollY_ + (y < thumb.top ? -height_ : height_));
        }
        return;
    }
    layout::HitResult hit = layout::HitTest(*layout_, x, y + scrollY_);
    const html::Element* link = layout::EnclosingLink(hit.element);
    // Clicking makes the element under the pointer the active one, unless
    // the document's before-activate handler refuses.
    const html::Element* target = link ? link : hit.element;
    if (!target) target = document_->body();
    if (target) document_->RequestActivation(const_cast<html::Element*>(target));
    Ensure();  // the handler may have changed the document
    pressedLink_ = link;
    downAt_ = Point{x, y};
    const DisplayList before = list_;
    anchor_ = caret_ = layout::TextOffsetAt(*layout_, x, y + scrollY_);
    list_ = Paint(*layout_, Options());
    Repaint(before);
    selecting_ = true;
    if (capture) capture(true);
}

void ViewCore::OnMouseUp(MouseButton button, int x, int y) {
    if (button != MouseButton::Left) return;
    if (draggingThumb_) {
        draggingThumb_ = false;
        if (capture) capture(false);
        return;
    }
    if (!selecting_) return;
    selecting_ = false;
    if (capture) capture(false);
    Ensure();
    const html::Element* link = LinkAt(x, y);
    const html::Element* pressed = pressedLink_;
    pressedLink_ = nullptr;
    switch (ClickGesture(pressed, link, downAt_, Point{x, y})) {
    case Gesture::LinkClick:
        if (linkClicked) {
            // Copied first: the handler may change the document.
            std::u16string address = Trimmed(link->getAttribute(u"href"));
            linkClicked(address);
        }
        break;
    case Gesture::BodyClick:
        if (clicked) clicked();
        break;
    case Gesture::None: break;
    }
}

void ViewCore::OnMouseWheel(int delta) {
    Ensure();
    if (MaxScroll() == 0) return;
    // Three lines a notch, but never more than most of the view.
    int line = std::max(1, static_cast<int>(std::lround(16 * scale_)));
    int step = std::clamp(3 * line, 1, std::max(line, height_ - line));
    ScrollTo(scrollY_ - static_cast<int>(static_cast<long long>(delta) * step / 120));
}

void ViewCore::OnKeyDown(int key, std::uint32_t modifiers) {
    Ensure();
    bool control = (modifiers & kKeyControl) != 0;
    int line = std::max(1, static_cast<int>(std::lround(16 * scale_)));
    if (control && (key == kVkC || key == kVkInsert)) {
        std::u16string text = SelectedText();
        if (!text.empty()) os_.SetClipboardText(text);
        return;
    }
    if (control && key == kVkA) {
        SelectAll();
        return;
    }
    switch (key) {
    case kVkUp: ScrollTo(scrollY_ - line); break;
    case kVkDown: ScrollTo(scrollY_ + line); break;
    case kVkPrior: ScrollTo(scrollY_ - std::max(line, height_ - line)); break;
    case kVkNext: ScrollTo(scrollY_ + std::max(line, height_ - line)); break;
    case kVkHome: ScrollTo(0); break;
    case kVkEnd: ScrollTo(MaxScroll()); break;
    case kVkTab: {
        // Keyboard focus moves to the next link, if the document allows.
        std::vector<const html::Element*> links;
        for (const html::Node* n = document_->firstChild(); n; n = n->NextInTree(document_.get()))
            if (const html::Element* e = n->AsElement(); e && layout::EnclosingLink(e) == e) links.push_back(e);
        if (links.empty()) break;
        auto it = std::find(links.begin(), links.end(), focusedLink_);
        const html::Element* next = it == links.end() || it + 1 == links.end() ? links.front() : *(it + 1);
        if (document_->RequestActivation(const_cast<html::Element*>(next))) focusedLink_ = next;
        break;
    }
    case kVkReturn:
        if (focusedLink_ && linkClicked) {
            std::u16string address = Trimmed(focusedLink_->getAttribute(u"href"));
            linkClicked(address);
        }
        break;
    default: break;
    }
}

namespace {

// A refused image goes to the opt-in trace with its reason, so that "why
// does my picture not show?" has an answer.
void TraceRefusedImage(const std::u16string& src, std::string_view reason) {
    TraceSink* sink = ActiveTrace();
    if (sink == nullptr) return;
    try {
        std::u16string line = u"Image refused: ";
        for (char c : reason) line.push_back(static_cast<unsigned char>(c));
        line += u": ";
        line += src.substr(0, 300);
        sink->Write(line);
    } catch (...) {
    }
}

}  // namespace

const Bitmap* ViewCore::LoadImage(const std::u16string& src) {
    std::u16string path;
    if (!ImageSourceToPath(src, baseFolder_, &path)) {
        TraceRefusedImage(src, "not a file");
        return nullptr;
    }
    // By path first: most bodies repeat a picture under one name.
    auto it = images_.find(path);
    if (it != images_.end()) return it->second;
    const Bitmap* result = nullptr;
    const char* refused = LoadImageFile(path, &result);
    if (refused) TraceRefusedImage(src, refused);
    images_.emplace(std::move(path), result);
    return result;
}

// A body comes from outside and its images load as soon as it shows: only
// regular files on local disks are read (a network path would send the
// user's credentials, a pipe or device could block for ever), off the
// host's thread and within a time of its own, and bytes and pixels are
// capped. What is refused, too large or late shows as absent.
const char* ViewCore::LoadImageFile(const std::u16string& path, const Bitmap** result) {
    if (const char* why = NotLocalDiskPath(path)) return why;
    if (!imageReaderMade_) {
        imageReaderMade_ = true;
        imageReader_ = os_.NewImageFiles();
    }
    if (!imageReader_) return "no image reader";
    if (imageBytes_ >= kMaxBodyImageBytes) return "the body's images have read their bytes";
    if (imageWaitMs_ >= kMaxImageWaitMs) return "the body's images have used their time";
    const std::size_t maxBytes = std::min(kMaxImageFileBytes, kMaxBodyImageBytes - imageBytes_);
    const auto waitMs = static_cast<std::uint32_t>(kMaxImageWaitMs - imageWaitMs_);
    std::u16string identity;
    std::string bytes;
    const std::uint64_t start = os_.TickCount();
    const Os::ImageFiles::Outcome outcome = imageReader_->Read(path, maxBytes, waitMs, &identity, &bytes);
    imageWaitMs_ += std::min<std::uint64_t>(os_.TickCount() - start, waitMs);
    switch (outcome) {
    case Os::ImageFiles::Outcome::kAgain: {
        auto known = imageFiles_.find(identity);
        if (known == imageFiles_.end() || !known->second) return "the same file, refused before";
        *result = known->second.get();
        return nullptr;
    }
    case Os::ImageFiles::Outcome::kRefused: return "not a regular local file within the size cap";
    case Os::ImageFiles::Outcome::kLate: return "the file did not come in time";
    case Os::ImageFiles::Outcome::kRead: break;
    }
    imageBytes_ += bytes.size();
    std::unique_ptr<Bitmap> bitmap;
    const char* refused = nullptr;
    Bitmap b = ReadBmp(bytes);
    if (b.Empty()) {
        refused = "not a picture that can be read";
    } else if (b.pixels.size() > kMaxBodyPixels - imagePixels_) {
        refused = "the body's pictures have used their pixels";
    } else {
        imagePixels_ += b.pixels.size();
        bitmap = std::make_unique<Bitmap>(std::move(b));
    }
    *result = bitmap.get();
    imageFiles_.emplace(std::move(identity), std::move(bitmap));
    return refused;
}

}  // namespace ql::paint
