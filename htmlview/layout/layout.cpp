// The layout's own store: boxes, styles, the index of elements' styles,
// and the fonts with their metrics and remembered word widths.
#include "htmlview/layout/layout.h"

#include <algorithm>
#include <cstring>

namespace ql::layout {

Layout::Layout(TextMeasurer& measurer, css::StyleResolver& resolver, ImageLoader images)
    : measurer_(measurer), resolver_(resolver), images_(std::move(images)) {}
Layout::~Layout() = default;

Box* Layout::NewBox(Box::Kind kind, const css::ComputedStyle* style, const html::Element* element, Box* parent) {
    boxes_.emplace_back();
    Box* b = &boxes_.back();
    b->kind = kind;
    b->style = style;
    b->element = element;
    b->parent = parent;
    return b;
}

const css::ComputedStyle* Layout::NewStyle(css::ComputedStyle style) {
    styles_.push_back(std::move(style));
    return &styles_.back();
}

const css::ComputedStyle* Layout::StyleOf(const html::Element* element) const {
    auto it = std::lower_bound(elementStyles_.begin(), elementStyles_.end(),
                               std::make_pair(element, static_cast<const css::ComputedStyle*>(nullptr)));
    if (it == elementStyles_.end() || it->first != element) return nullptr;
    return it->second;
}

Font FontOf(const css::ComputedStyle& s) {
    Font f;
    f.family = s.fontFamily ? *s.fontFamily : std::u16string(u"Tahoma");
    f.sizePx = s.fontSize;
    f.weight = s.fontWeight;
    f.italic = s.italic;
    f.underline = (s.decorationsInEffect & css::kDecoUnderline) != 0;
    f.strikeout = (s.decorationsInEffect & css::kDecoLineThrough) != 0;
    return f;
}

std::size_t Layout::FontKeyHash::operator()(const FontKey& k) const {
    std::uint32_t size;
    static_assert(sizeof size == sizeof k.size);
    std::memcpy(&size, &k.size, sizeof size);
    std::size_t h = std::hash<const void*>()(k.family);
    h ^= (static_cast<std::size_t>(size) + 0x9E3779B9u + (h << 6) + (h >> 2));
    h ^= (static_cast<std::size_t>(k.weight) * 31u + k.flags + 0x9E3779B9u + (h << 6) + (h >> 2));
    return h;
}

Layout::FontEntry& Layout::EntryFor(const css::ComputedStyle& s) {
    const std::uint8_t flags = static_cast<std::uint8_t>(
        (s.italic ? 1 : 0) | ((s.decorationsInEffect & css::kDecoUnderline) ? 2 : 0) |
        ((s.decorationsInEffect & css::kDecoLineThrough) ? 4 : 0));
    const FontKey key{s.fontFamily.get(), s.fontSize, s.fontWeight, flags};
    if (last_ && key == lastKey_) return *last_;
    auto it = fonts_.find(key);
    if (it == fonts_.end()) {
        FontEntry e;
        e.family = s.fontFamily;
        e.font = FontOf(s);
        it = fonts_.emplace(key, std::move(e)).first;
    }
    lastKey_ = key;
    last_ = &it->second;
    return it->second;
}

const Font& Layout::FontFor(const css::ComputedStyle& style) { return EntryFor(style).font; }

int Layout::MeasureText(std::u16string_view text, const css::ComputedStyle& style) {
    if (text.empty()) return 0;
    // Longer runs seldom repeat; the bound keeps a body of distinct words
    // from growing the tables without end.
    constexpr std::size_t kLongestRemembered = 32, kMostRemembered = 1 << 16;
    FontEntry& e = EntryFor(style);
    if (text.size() > kLongestRemembered) return measurer_.MeasureText(text, e.font);
    if (auto it = e.widths.find(text); it != e.widths.end()) return it->second;
    int w = measurer_.MeasureText(text, e.font);
    if (rememberedWidths_ < kMostRemembered) {
        e.widths.emplace(std::u16string(text), w);
        ++rememberedWidths_;
    }
    return w;
}

FontMetrics Layout::Metrics(const css::ComputedStyle& style) {
    FontEntry& e = EntryFor(style);
    if (!e.haveMetrics) {
        Font f = e.font;
        f.underline = f.strikeout = false;
        e.metrics = measurer_.GetFontMetrics(f);
        e.haveMetrics = true;
    }
    return e.metrics;
}

}  // namespace ql::layout
