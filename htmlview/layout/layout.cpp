// The layout's own store: boxes, styles, the index of elements' styles,
// and the fonts with their metrics and remembered word widths.
#include "htmlview/layout/layout.h"

#include <algorithm>
#include <cstring>

namespace ql::layout {

// The measurer and the resolver are held by reference and have to outlive the layout.
Layout::Layout(TextMeasurer& measurer, css::StyleResolver& resolver, ImageLoader images)
    : measurer_(measurer), resolver_(resolver), images_(std::move(images)) {}
Layout::~Layout() = default;

// The box's address stays good until ClearBoxes, because growing the vector moves only the owners
// of the blocks. The parent is recorded, but adding the box to the parent's children is left to
// the caller.
Box* Layout::NewBox(Box::Kind kind, StyleRef style, const html::Element* element, Box* parent) {
    if (boxBlocks_.empty() || boxBlocks_.back().used == boxBlocks_.back().room) {
        // Small documents take a small block, larger ones larger, up to a
        // bound on what the last, part-filled block can leave unused.
        constexpr std::size_t kFirst = 8, kMost = 32;
        // Rooms go 8, 16, 32 and then stay at 32, so the 57th box opens the fourth block.
        const std::size_t room = boxBlocks_.empty() ? kFirst : std::min(kMost, boxBlocks_.back().room * 2);
        boxBlocks_.push_back(BoxBlock{std::make_unique<Box[]>(room), 0, room});
    }
    BoxBlock& block = boxBlocks_.back();
    Box* b = &block.boxes[block.used++];
    ++boxCount_;
    b->kind = kind;
    b->style = style;
    b->element = element;
    b->parent = parent;
    return b;
}

// Styles that compare equal have to hash alike, or Intern would store them twice. A field added
// here must therefore be one that CompareStyles tells apart.
std::size_t Layout::StyleHash::operator()(const css::ComputedStyle* s) const {
    // The fields that most often tell styles apart; equality decides.
    auto mix = [](std::size_t h, std::size_t v) { return h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2)); };
    auto bits = [](float f) {
        f += 0.0f;  // -0 and 0 are equal
        std::uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return static_cast<std::size_t>(u);
    };
    // Packed in 64 bits and folded, so that 32-bit builds shift within their width.
    const std::uint64_t packed =
        static_cast<std::uint64_t>(s->display) | static_cast<std::uint64_t>(s->whiteSpace) << 8 |
        static_cast<std::uint64_t>(s->textAlign) << 16 | static_cast<std::uint64_t>(s->decorationsInEffect) << 24 |
        static_cast<std::uint64_t>(s->listStyle) << 32 | static_cast<std::uint64_t>(s->italic) << 40;
    std::size_t h = static_cast<std::size_t>(packed ^ (packed >> 32));
    h = mix(h, bits(s->fontSize));
    h = mix(h, static_cast<std::size_t>(s->fontWeight));
    h = mix(h, s->colour);
    h = mix(h, s->background);
    for (int i = 0; i < 4; ++i) {
        h = mix(h, bits(s->margin[i].value));
        h = mix(h, bits(s->padding[i].value));
        h = mix(h, static_cast<std::size_t>(s->borderWidth[i]));
    }
    h = mix(h, bits(s->width.value));
    // Only the name's length is mixed in, not the pointer: equal names may be held at different
    // addresses.
    h = mix(h, s->fontFamily ? s->fontFamily->size() : 0);
    return h;
}

bool Layout::StyleEqual::operator()(const css::ComputedStyle* a, const css::ComputedStyle* b) const {
    return css::CompareStyles(*a, *b) == css::StyleChange::None;
}

// Every Box pointer dangles after this, root_ included, which is not reset here.
void Layout::ClearBoxes() {
    boxBlocks_.clear();
    boxCount_ = 0;
}

// The view returned points into textStore_ and lives as long as that store's contents; the
// caller's text may go at once. A text of exactly 256 units still shares a block.
std::u16string_view Layout::KeepText(std::u16string_view text) {
    if (text.empty()) return {};
    constexpr std::size_t kLong = 256;
    // A long text takes a block of its own, leaving the current one to the
    // short texts after it.
    char16_t* out = text.size() > kLong ? textStore_.KeepApart(text.data(), text.size())
                                        : textStore_.Keep(text.data(), text.size());
    return std::u16string_view(out, text.size());
}

ListMarker* Layout::NewMarker(std::u16string text) {
    // A deque does not move its elements when it grows at the end, so the pointers held by boxes
    // stay good.
    markers_.push_back(ListMarker{std::move(text)});
    return &markers_.back();
}

// Looks up by value through the address of the argument, but inserts the address of the stored
// copy, which lasts. A stored style must not be changed afterwards: its hash would no longer match
// its place in the set.
const css::ComputedStyle* Layout::Intern(css::ComputedStyle style) {
    if (auto it = interned_.find(&style); it != interned_.end()) return *it;
    styles_.push_back(std::move(style));
    const css::ComputedStyle* p = &styles_.back();
    interned_.insert(p);
    return p;
}

// Each call makes its own slot even when the style is shared, so restyling one element leaves
// others with an equal style alone.
StyleRef Layout::NewStyle(css::ComputedStyle style) {
    slots_.push_back(Intern(std::move(style)));
    return StyleRef(&slots_.back());
}

StyleRef Layout::NewComputedStyle(css::ComputedStyle style) {
    // The style passed has to be the resolver's latest result: on a known number the argument is
    // ignored and the style stored earlier is used. The reference into the map holds across
    // Intern, which does not touch byResult_.
    const css::ComputedStyle*& known = byResult_[resolver_.LastResult()];
    if (!known) known = Intern(std::move(style));
    slots_.push_back(known);
    return StyleRef(&slots_.back());
}

void Layout::Restyle(StyleRef ref, css::ComputedStyle style) {
    // The slots are the layout's own: only readers see them as const.
    *const_cast<const css::ComputedStyle**>(ref.Slot()) = Intern(std::move(style));
}

// The binary search needs elementStyles_ sorted by element address, as StyleOf does too.
bool Layout::Restyle(const html::Element* element, css::ComputedStyle style) {
    auto it = std::lower_bound(elementStyles_.begin(), elementStyles_.end(), element,
                               [](const auto& entry, const html::Element* e) { return entry.first < e; });
    if (it == elementStyles_.end() || it->first != element) return false;
    Restyle(it->second, std::move(style));
    return true;
}

const css::ComputedStyle* Layout::StyleOf(const html::Element* element) const {
    auto it = std::lower_bound(elementStyles_.begin(), elementStyles_.end(), element,
                               [](const auto& entry, const html::Element* e) { return entry.first < e; });
    if (it == elementStyles_.end() || it->first != element) return nullptr;
    // Read through the slot at the time of the call: after a Restyle, a pointer obtained earlier
    // still shows the old style.
    return it->second.get();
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

// Fonts are keyed by the address of the family name, not its letters. The entry shares ownership
// of that string, so the address cannot pass to another name while the entry exists. Italic and
// underline together give flags of 3.
Layout::FontEntry& Layout::EntryFor(const css::ComputedStyle& s) {
    const std::uint8_t flags = static_cast<std::uint8_t>(
        (s.italic ? 1 : 0) | ((s.decorationsInEffect & css::kDecoUnderline) ? 2 : 0) |
        ((s.decorationsInEffect & css::kDecoLineThrough) ? 4 : 0));
    const FontKey key{s.fontFamily.get(), s.fontSize, s.fontWeight, flags};
    // Keeping a pointer to the last entry works because an unordered_map does not move its
    // elements on rehashing; erasing from fonts_ would require resetting last_.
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
    // Found by view, with no string made for the lookup; only a newly remembered word is copied.
    if (auto it = e.widths.find(text); it != e.widths.end()) return it->second;
    int w = measurer_.MeasureText(text, e.font);
    // The count covers all fonts together. Once it reaches 65536, remembered words are still
    // found, but new ones are measured on every call.
    if (rememberedWidths_ < kMostRemembered) {
        e.widths.emplace(std::u16string(text), w);
        ++rememberedWidths_;
    }
    return w;
}

InkEdges Layout::Slant(std::u16string_view text, const css::ComputedStyle& style) {
    if (!style.italic) return {};
    const std::size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(u' ');
    FontEntry& e = EntryFor(style);
    // Only the glyphs at the ends matter; each character's lean is asked
    // once per font.
    auto lean = [&](char16_t c) {
        auto it = e.slants.find(c);
        if (it != e.slants.end()) return it->second;
        // An empty table means that the upright font has not been made yet; it is set before the
        // first entry goes in.
        if (e.slants.empty()) {
            e.upright = e.font;
            e.upright.italic = false;
        }
        const std::u16string_view glyph(&c, 1);
        // The lean is the difference between the two faces: ink edges of 3 slanted and 1 upright
        // give 2.
        const InkEdges slanted = measurer_.MeasureInk(glyph, e.font), upright = measurer_.MeasureInk(glyph, e.upright);
        return e.slants.emplace(c, InkEdges{slanted.left - upright.left, slanted.right - upright.right})
            .first->second;
    };
    // Spaces at the ends were passed over above, as they have no ink; a run of one glyph takes
    // both sides from it.
    return {lean(text[first]).left, lean(text[last]).right};
}

FontMetrics Layout::Metrics(const css::ComputedStyle& style) {
    FontEntry& e = EntryFor(style);
    if (!e.haveMetrics) {
        // Metrics are asked for without decorations, on a copy, so the entry's font keeps its
        // lines for measuring and painting.
        Font f = e.font;
        f.underline = f.strikeout = false;
        e.metrics = measurer_.GetFontMetrics(f);
        e.haveMetrics = true;
    }
    return e.metrics;
}

}  // namespace ql::layout
