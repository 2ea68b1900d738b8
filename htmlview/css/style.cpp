#include "htmlview/css/style.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "htmlview/css/hints.h"
#include "htmlview/css/property_table.h"
#include "htmlview/dom.h"

namespace ql::css {

namespace {

// An element that gets no display from here or from another rule stays inline, the value Compute
// starts from, so a new block-level tag has to be listed. Nested lists rely on specificity: "ul ul
// ul" outranks "ul ul", which outranks "ul".
constexpr char16_t kUserAgentSheet[] = uR"(
html, address, blockquote, body, center, dd, dir, div, dl, dt, fieldset, form, frameset,
h1, h2, h3, h4, h5, h6, hr, menu, ol, p, pre, ul, article, aside, footer, header, hgroup,
main, nav, section, figure, figcaption, details, summary, listing, xmp, plaintext, legend,
search, dialog, optgroup, option { display: block }
li { display: list-item }
head, script, style, title, meta, link, base, template, area, datalist, param, source, track,
noembed, noframes, rp, [hidden], input[type=hidden] { display: none }
body { margin: 0 }
p, dl, multicol { margin: 1em 0 }
blockquote, figure { margin: 1em 40px }
ul, ol, menu, dir { margin: 1em 0; padding-left: 40px }
ul ul, ul ol, ol ul, ol ol, ul menu, ul dir { margin-top: 0; margin-bottom: 0 }
ul { list-style-type: disc }
ol { list-style-type: decimal }
ul ul, ol ul { list-style-type: circle }
ul ul ul, ul ol ul, ol ul ul, ol ol ul { list-style-type: square }
dd { margin-left: 40px }
h1 { font-size: 2em; margin: .67em 0 }
h2 { font-size: 1.5em; margin: .83em 0 }
h3 { font-size: 1.17em; margin: 1em 0 }
h4 { margin: 1.33em 0 }
h5 { font-size: .83em; margin: 1.67em 0 }
h6 { font-size: .67em; margin: 2.33em 0 }
h1, h2, h3, h4, h5, h6, b, strong, th { font-weight: bold }
i, cite, em, var, dfn, address { font-style: italic }
u, ins { text-decoration: underline }
s, strike, del { text-decoration: line-through }
pre, tt, code, kbd, samp, listing, xmp, plaintext { font-family: "Courier New", monospace }
pre, listing, xmp, plaintext { white-space: pre; margin: 1em 0 }
nobr { white-space: nowrap }
big { font-size: larger }
small { font-size: smaller }
sub { vertical-align: sub; font-size: smaller }
sup { vertical-align: super; font-size: smaller }
center { text-align: center }
hr { color: gray; border-style: inset; border-width: 1px; margin: .5em 0 }
a:link { color: #0000FF; text-decoration: underline }
table { display: table; border-spacing: 2px; border-collapse: separate; text-align: left }
caption { display: table-caption; text-align: center }
thead, tbody, tfoot { display: table-row-group }
tr { display: table-row }
td, th { display: table-cell; padding: 1px; vertical-align: middle }
th { text-align: center }
col, colgroup { display: table-column }
input, select, textarea, button, marquee { display: inline-block }
)";

// A winning declaration into the style: inherit copies the parent's
// computed value, initial stores the descriptor's initial value, anything
// else the declared value (CSS 2.1 section 6.1,
// https://www.w3.org/TR/CSS21/cascade.html#value-stages).
void Apply(ComputedStyle& s, const ComputedStyle& parent, const Declaration& d, const ApplyContext& c,
           PendingColours& pending) {
    const PropertyDescriptor& p = Describe(d.prop);
    const Value& v = d.value;
    if (v.kind == Value::Kind::Keyword && v.keyword == Kw::Inherit) {
        p.stored.copy(s, parent);
        // An inherited border colour is the parent's computed one, not
        // this element's color.
        const int side = static_cast<int>(d.prop) - static_cast<int>(Prop::BorderTopColor);
        if (side >= 0 && side < 4) pending.borderCurrent[side] = false;
        return;
    }
    const bool initial = v.kind == Value::Kind::Keyword && v.keyword == Kw::Initial;
    p.apply(s, parent, initial ? InitialValue(d.prop) : v, c, pending);
}

// 8.5.2 and 8.5.1: border colours still following color take it now; a
// border whose style is none has no width.
void SettleBorders(ComputedStyle& s, const PendingColours& pending) {
    for (int side = 0; side < 4; ++side) {
        if (pending.borderCurrent[side]) s.borderColour[side] = s.colour;
        if (s.borderStyle[side] == BorderStyle::None) s.borderWidth[side] = 0;
    }
}

// The cascade's order of a declaration, as one number (CSS 2.1 section
// 6.4.1, https://www.w3.org/TR/CSS21/cascade.html#cascading-order): the
// origin and importance level, then the selector's specificity (6.4.3),
// then the order in which the rules came.
constexpr std::uint64_t Key(int level, std::uint32_t specificity, std::uint32_t order) {
    return (static_cast<std::uint64_t>(level) << 60) | (static_cast<std::uint64_t>(specificity & 0x3FFFFFFF) << 30) |
           (order & 0x3FFFFFFF);
}

// Hashes of the ancestor filter: tags ASCII-lower-cased (tag selectors
// match without regard to ASCII case), ids and classes as they stand, each
// kind with its own seed. Never zero: zero ends a rule's list.
std::uint32_t FilterHash(std::u16string_view s, std::uint32_t seed, bool lower) {
    std::uint32_t h = seed;
    for (char16_t c : s) {
        if (lower) c = html::AsciiLowerChar(c);
        h = (h ^ c) * 16777619u;
    }
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h ? h : 1;
}
constexpr std::uint32_t kTagSeed = 2166136261u, kIdSeed = 0x9E3779B9u, kClassSeed = 0x85EBCA6Bu;

bool IsClassSpace(char16_t c) { return html::IsAsciiWhitespace(c); }

// The words of a class attribute, as the class selector splits them.
template <typename F>
void ForEachClass(std::u16string_view list, F&& f) {
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && IsClassSpace(list[i])) ++i;
        std::size_t s = i;
        while (i < list.size() && !IsClassSpace(list[i])) ++i;
        if (i > s) f(list.substr(s, i - s));
    }
}

}  // namespace

int Length::Resolve(int base, int fallback) const {
    switch (kind) {
    case Kind::Px: {
        // lround, without the library call for the lengths of real pages:
        // v + 0.5 is exact in double for a float v this small.
        const double v = value;
        if (v >= 0 && v < 1e9) return static_cast<int>(static_cast<long long>(v + 0.5));
        if (v < 0 && v > -1e9) return -static_cast<int>(static_cast<long long>(-v + 0.5));
        return static_cast<int>(std::lround(value));
    }
    case Kind::Percent: {
        double v = static_cast<double>(base) * value / 100.0;
        if (v > 1e8) v = 1e8;
        if (v < -1e8) v = -1e8;
        return static_cast<int>(std::lround(v));
    }
    default: return fallback;
    }
}

StyleChange CompareStyles(const ComputedStyle& a, const ComputedStyle& b) {
    // Most comparisons are of copies: equal bytes are equal fields (the
    // fields leave no padding between them, see ComputedStyle).
    if (std::memcmp(static_cast<const void*>(&a), static_cast<const void*>(&b), sizeof a) == 0)
        return StyleChange::None;
    const StyleChange properties = CompareProperties(a, b);
    if (properties == StyleChange::Layout) return StyleChange::Layout;
    // An overline, and the background of an inline element, give it boxes
    // of its own on its lines.
    if (((a.textDecoration ^ b.textDecoration) | (a.decorationsInEffect ^ b.decorationsInEffect)) & kDecoOverline)
        return StyleChange::Layout;
    if (a.display == Display::Inline && ((a.background >> 24) != 0) != ((b.background >> 24) != 0))
        return StyleChange::Layout;
    if (properties == StyleChange::Paint || a.decorationsInEffect != b.decorationsInEffect) return StyleChange::Paint;
    return StyleChange::None;
}

// Every property at its descriptor's initial value, font-size first (the
// lengths of the others may be in em) and color before what follows it.
const ComputedStyle& InitialStyle() {
    static const ComputedStyle initial = [] {
        ComputedStyle s;
        const ComputedStyle blank;
        ApplyContext c{1, blank.fontSize, blank.fontSize};
        PendingColours pending;
        Describe(Prop::FontSize).apply(s, blank, InitialValue(Prop::FontSize), c, pending);
        c.fontSize = c.rootFontSize = s.fontSize;
        Describe(Prop::Color).apply(s, blank, InitialValue(Prop::Color), c, pending);
        for (const PropertyDescriptor& d : PropertyTable())
            if (d.id != Prop::FontSize && d.id != Prop::Color) d.apply(s, blank, InitialValue(d.id), c, pending);
        SettleBorders(s, pending);
        return s;
    }();
    return initial;
}

// Parsed once, on the first call. The object lives as long as the program, so its address meets
// the lifetime that AddSheet requires.
const StyleSheet& StyleResolver::UserAgentSheet() {
    static const StyleSheet sheet = ParseStyleSheet(kUserAgentSheet);
    return sheet;
}

StyleResolver::StyleResolver(float scale) : scale_(scale > 0 ? scale : 1) {
    ComputedStyle s;
    PendingColours unused;
    const ApplyContext c{scale_, s.fontSize, s.fontSize};
    Describe(Prop::BorderTopWidth).apply(s, s, InitialValue(Prop::BorderTopWidth), c, unused);
    initialBorderWidth_ = s.borderWidth[0];
}
StyleResolver::~StyleResolver() = default;

void StyleResolver::AddSheet(const StyleSheet* sheet, Origin origin) {
    sheets_.emplace_back(sheet, origin);
    indexed_ = false;
    cascades_.clear();
}

void StyleResolver::ClearSheets() {
    sheets_.clear();
    indexed_ = false;
    cascades_.clear();
}

void StyleResolver::Index() {
    byId_.clear();
    byClass_.clear();
    byTag_.clear();
    universal_.clear();
    usesHover_ = false;
    hoverReach_ = HoverReach::Subject;
    siblingsShare_ = true;
    shared_ = Shared{};
    std::uint32_t order = 0;
    for (auto& [sheet, origin] : sheets_) {
        for (const Rule& rule : sheet->rules) {
            ++order;
            for (const Selector& sel : rule.selectors) {
                RuleRef ref{&rule, &sel, order, origin};
                if (sel.compounds.size() == 2 || sel.compounds.size() == 3) {
                    bool chain = true;
                    for (std::size_t k = 0; k + 1 < sel.compounds.size(); ++k) {
                        const Compound& c = sel.compounds[k];
                        chain = chain && sel.compounds[k + 1].combinator == Combinator::Descendant &&
                                c.simple.size() == 1 && c.simple[0].type == SimpleSelector::Type::Tag &&
                                c.simple[0].tag != html::Tag::Unknown;
                    }
                    if (chain) {
                        ref.tagChain = static_cast<std::uint8_t>(sel.compounds.size() - 1);
                        ref.outer = sel.compounds[0].simple[0].tag;
                        if (ref.tagChain == 2) ref.inner = sel.compounds[1].simple[0].tag;
                    }
                }
                for (std::size_t k = sel.firstHover + 1u; k < sel.compounds.size(); ++k) {
                    const Combinator c = sel.compounds[k].combinator;
                    const HoverReach r = c == Combinator::Adjacent || c == Combinator::Sibling ? HoverReach::Siblings
                                                                                               : HoverReach::Descendants;
                    if (r > hoverReach_) hoverReach_ = r;
                }
                // Compounds joined to the one on their right by a
                // descendant or child combinator stand for ancestors of
                // the subject (so do those left of them: an ancestor of a
                // sibling is an ancestor too). Ids and classes first: they
                // reject more.
                {
                    std::size_t n = 0;
                    for (int pass = 0; pass < 2; ++pass)
                        for (std::size_t k = sel.compounds.size(); k-- > 1;) {
                            const Combinator c = sel.compounds[k].combinator;
                            if (c != Combinator::Descendant && c != Combinator::Child) continue;
                            for (const SimpleSelector& s : sel.compounds[k - 1].simple) {
                                if (n == ref.ancestorHashes.size()) break;
                                if (pass == 0 && s.type == SimpleSelector::Type::Id)
                                    ref.ancestorHashes[n++] = FilterHash(s.value, kIdSeed, false);
                                else if (pass == 0 && s.type == SimpleSelector::Type::Class)
                                    ref.ancestorHashes[n++] = FilterHash(s.value, kClassSeed, false);
                                else if (pass == 1 && s.type == SimpleSelector::Type::Tag)
                                    ref.ancestorHashes[n++] = FilterHash(s.name, kTagSeed, true);
                            }
                        }
                }
                for (const Compound& c : sel.compounds) {
                    for (const SimpleSelector& s : c.simple)
                        if (s.type == SimpleSelector::Type::PseudoClass && s.pseudo == Pseudo::Hover) usesHover_ = true;
                    if (c.combinator == Combinator::Adjacent || c.combinator == Combinator::Sibling)
                        siblingsShare_ = false;
                }
                for (const SimpleSelector& s : sel.compounds.back().simple)
                    if (s.type == SimpleSelector::Type::PseudoClass &&
                        (s.pseudo == Pseudo::FirstChild || s.pseudo == Pseudo::LastChild ||
                         s.pseudo == Pseudo::OnlyChild || s.pseudo == Pseudo::Empty))
                        siblingsShare_ = false;
                // File under the most selective simple selector of the
                // rightmost compound.
                const Compound& last = sel.compounds.back();
                const SimpleSelector* id = nullptr;
                const SimpleSelector* cls = nullptr;
                const SimpleSelector* tag = nullptr;
                for (const SimpleSelector& s : last.simple) {
                    if (s.type == SimpleSelector::Type::Id && !id) id = &s;
                    if (s.type == SimpleSelector::Type::Class && !cls) cls = &s;
                    if (s.type == SimpleSelector::Type::Tag && !tag) tag = &s;
                }
                if (id) byId_[id->value].push_back(ref);
                else if (cls) byClass_[cls->value].push_back(ref);
                else if (tag) byTag_[tag->name].push_back(ref);
                else universal_.push_back(ref);
            }
        }
    }
    byHtmlTag_.assign(static_cast<std::size_t>(html::Tag::Count_), nullptr);
    for (const auto& [name, bucket] : byTag_) {
        const html::Tag t = html::LookupTag(name);
        if (t != html::Tag::Unknown) byHtmlTag_[static_cast<std::size_t>(t)] = &bucket;
    }
    indexed_ = true;
}

void StyleResolver::PushAncestor(const html::Element& e) {
    PushAncestor(e, e.FindAttribute(u"id"), e.FindAttribute(u"class"));
}

void StyleResolver::PushAncestor(const html::Element& e, const html::Attribute* id, const html::Attribute* cls) {
    auto add = [this](std::uint32_t h) {
        ancestorHashes_.push_back(h);
        for (std::uint32_t slot : {h & ((1u << kFilterBits) - 1), (h >> kFilterBits) & ((1u << kFilterBits) - 1)})
            if (filter_[slot] != 0xFF) ++filter_[slot];  // a full counter stays full: never a false "absent"
    };
    add(FilterHash(e.localName(), kTagSeed, true));
    if (id && !id->value.empty()) add(FilterHash(id->value, kIdSeed, false));
    if (cls) ForEachClass(cls->value, [&](std::u16string_view name) { add(FilterHash(name, kClassSeed, false)); });
    AncestorFrame frame{&e, static_cast<std::uint32_t>(ancestorHashes_.size()), html::Tag::Unknown, !e.IsHtml(),
                        kNoDepth};
    if (frame.foreign) {
        ++foreignAncestors_;
    } else if (e.tag() != html::Tag::Unknown) {
        if (tagDepths_.empty()) tagDepths_.resize(static_cast<std::size_t>(html::Tag::Count_));
        frame.tag = e.tag();
        TagDepths& t = tagDepths_[static_cast<std::size_t>(frame.tag)];
        const auto depth = static_cast<std::uint32_t>(ancestors_.size());
        frame.lastOfTag = t.innermost;
        t.innermost = depth;
        if (t.outermost == kNoDepth) t.outermost = depth;
    }
    ancestors_.push_back(frame);
}

void StyleResolver::ClearAncestors() {
    for (const AncestorFrame& f : ancestors_)
        if (f.tag != html::Tag::Unknown) tagDepths_[static_cast<std::size_t>(f.tag)] = TagDepths{};
    foreignAncestors_ = 0;
    ancestors_.clear();
    ancestorHashes_.clear();
    filter_.fill(0);
}

bool StyleResolver::MatchesTagChain(const RuleRef& ref) const {
    if (tagDepths_.empty()) return false;
    const TagDepths& outer = tagDepths_[static_cast<std::size_t>(ref.outer)];
    if (outer.outermost == kNoDepth) return false;
    if (ref.tagChain == 1) return true;
    // An inner-tag ancestor below an outer-tag one: the innermost of the
    // first below the outermost of the second.
    const TagDepths& inner = tagDepths_[static_cast<std::size_t>(ref.inner)];
    return inner.innermost != kNoDepth && outer.outermost < inner.innermost;
}

void StyleResolver::PopAncestor() {
    const AncestorFrame& top = ancestors_.back();
    if (top.foreign) {
        --foreignAncestors_;
    } else if (top.tag != html::Tag::Unknown) {
        TagDepths& t = tagDepths_[static_cast<std::size_t>(top.tag)];
        t.innermost = top.lastOfTag;
        if (t.innermost == kNoDepth) t.outermost = kNoDepth;
    }
    ancestors_.pop_back();
    const std::size_t begin = ancestors_.empty() ? 0 : ancestors_.back().hashesEnd;
    for (std::size_t i = begin; i < ancestorHashes_.size(); ++i) {
        const std::uint32_t h = ancestorHashes_[i];
        for (std::uint32_t slot : {h & ((1u << kFilterBits) - 1), (h >> kFilterBits) & ((1u << kFilterBits) - 1)})
            if (filter_[slot] != 0xFF) --filter_[slot];
    }
    ancestorHashes_.resize(begin);
}

void StyleResolver::FollowAncestors(const html::Element& e) {
    const html::Document* doc = e.ownerDocument();
    const std::uint64_t mutations = doc ? doc->mutationCount() : 0;
    if (doc != filterDocument_ || mutations != filterMutations_) {
        // Another tree, or this one changed: what the stack and the memo
        // hold may name elements that are gone.
        ClearAncestors();
        memo_.Clear();
        shared_ = Shared{};
        filterDocument_ = doc;
        filterMutations_ = mutations;
    }
    const html::Element* parent = e.parentElement();
    while (!ancestors_.empty() && ancestors_.back().element != parent) PopAncestor();
    if (ancestors_.empty() && parent) {
        std::vector<const html::Element*> chain;
        for (const html::Element* a = parent; a; a = a->parentElement()) chain.push_back(a);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) PushAncestor(**it);
    }
}

bool StyleResolver::MayBeAncestors(const RuleRef& ref) const {
    for (std::uint32_t h : ref.ancestorHashes) {
        if (!h) return true;
        if (!filter_[h & ((1u << kFilterBits) - 1)] || !filter_[(h >> kFilterBits) & ((1u << kFilterBits) - 1)])
            return false;
    }
    return true;
}

void StyleResolver::FinishPass() {
    memo_ = MatchMemo();
    ClearAncestors();
    ancestors_ = {};
    ancestorHashes_ = {};
    filterDocument_ = nullptr;
    cascades_.clear();
    shared_ = Shared{};
}

bool StyleResolver::SharesWith(const html::Element& e, const ComputedStyle& parent, const MatchContext& ctx) const {
    const html::Element* s = shared_.element;
    if (!siblingsShare_ || !s || s == &e || shared_.parent != e.parentElement() || !shared_.parent) return false;
    // The units compared as bytes: char16_t's traits compare one by one.
    auto same = [](std::u16string_view x, std::u16string_view y) {
        return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof x[0]) == 0);
    };
    if (s->ns() != e.ns() || !same(s->localName(), e.localName())) return false;
    const auto& a = s->attributes();
    const auto& b = e.attributes();
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].ns != b[i].ns || a[i].prefixId != b[i].prefixId || !same(a[i].name, b[i].name) ||
            !same(a[i].value, b[i].value))
            return false;
    if (shared_.rootFontSize != rootFontSize_ || shared_.context != &ctx) return false;
    if (usesHover_ && ctx.isHovered && ctx.isHovered(e)) return false;
    return CompareStyles(shared_.parentStyle, parent) == StyleChange::None;
}

void StyleResolver::RememberShared(const html::Element& e, const ComputedStyle& parent, const ComputedStyle& style,
                                   const MatchContext& ctx) {
    // Only a next sibling of the same name can take it: else the copy is
    // wasted (inline runs alternate their tags, lists nest one deep).
    const html::Element* next = nullptr;
    for (const html::Node* n = e.nextSibling(); n && !next; n = n->nextSibling()) next = n->AsElement();
    if (!siblingsShare_ || !next || next->localName() != e.localName() ||
        (usesHover_ && ctx.isHovered && ctx.isHovered(e))) {
        shared_.element = nullptr;
        return;
    }
    const html::Element* p = e.parentElement();
    // Siblings mostly share the parent's style: copy it only for a new one.
    if (p != shared_.parent || !shared_.element) shared_.parentStyle = parent;
    else if (CompareStyles(shared_.parentStyle, parent) != StyleChange::None) shared_.parentStyle = parent;
    shared_.element = &e;
    shared_.parent = p;
    shared_.context = &ctx;
    shared_.rootFontSize = rootFontSize_;
    shared_.result = lastResult_;
    shared_.style = style;
}

void StyleResolver::Collect(const std::vector<RuleRef>* bucket, const html::Element& e, const MatchContext& ctx) {
    if (!bucket) return;
    const auto depth = static_cast<std::uint32_t>(ancestors_.size());
    for (const RuleRef& ref : *bucket) {
        ++counters_.candidates;
        if (!MayBeAncestors(ref)) {
            ++counters_.rejected;
            continue;
        }
        bool match;
        if (ref.tagChain && !foreignAncestors_) {
            ++counters_.compounds;
            match = MatchesTagChain(ref) && MatchesCompound(ref.selector->compounds.back(), e, ctx);
        } else {
            const std::uint64_t before = memo_.steps;
            match = Matches(*ref.selector, e, depth, ctx, memo_);
            counters_.compounds += memo_.steps - before;
        }
        if (!match) continue;
        ++counters_.matched;
        for (const Declaration& d : ref.rule->declarations) {
            int level = d.important ? (ref.origin == Origin::UserAgent ? 5 : 4) : (ref.origin == Origin::UserAgent ? 0 : 2);
            Offer(d, Key(level, ref.selector->specificity, ref.order));
        }
    }
}

void StyleResolver::Offer(const Declaration& d, std::uint64_t key) {
    const int i = static_cast<int>(d.prop);
    Winner& w = winners_[i];
    if (w.decl && key < w.key) return;
    w = Winner{key, &d};
    offered_ |= std::uint64_t{1} << i;
}

ComputedStyle StyleResolver::Anonymous(const ComputedStyle& parent, Display display) {
    // The inherited properties, listed once: every element asks.
    ComputedStyle s = InitialStyle();
    CopyInherited(s, parent);
    s.decorationsInEffect = parent.decorationsInEffect;
    s.display = display;
    return s;
}

namespace {

// The id, class and style attributes, each the first of its name as
// FindAttribute gives it (a prefixed name never is one of them), in one pass.
struct IdClassStyle {
    const html::Attribute* id = nullptr;
    const html::Attribute* cls = nullptr;
    const html::Attribute* style = nullptr;
};

IdClassStyle FindIdClassStyle(const html::Element& e) {
    IdClassStyle found;
    const bool htmlElement = e.IsHtml();
    auto is = [htmlElement](std::u16string_view n, std::u16string_view w) {
        return htmlElement ? html::EqualsIgnoreAsciiCase(n, w) : n == w;
    };
    for (const html::Attribute& a : e.attributes()) {
        if (a.prefixId != html::AttrPrefix::None) continue;
        const std::u16string_view n = a.name;
        if (n.size() == 2) {
            if (!found.id && is(n, u"id")) found.id = &a;
        } else if (n.size() == 5) {
            if (!found.cls && is(n, u"class")) found.cls = &a;
            else if (!found.style && is(n, u"style")) found.style = &a;
        }
    }
    return found;
}

// Inline ancestors' decorations carry into an element's text (16.3.1,
// https://www.w3.org/TR/CSS21/text.html#lining-striking-props).
std::uint8_t DecorationsInEffect(const ComputedStyle& s, const ComputedStyle& parent) {
    const bool carries = s.display == Display::Inline || s.display == Display::Block ||
                         s.display == Display::ListItem || s.display == Display::TableCell ||
                         s.display == Display::TableCaption;
    return static_cast<std::uint8_t>(s.textDecoration | (carries ? parent.decorationsInEffect : 0));
}

}  // namespace

// Called once per element, from Compute only: kept in line with it.
[[gnu::always_inline]] inline void StyleResolver::CollectMatches(const html::Element& e, const html::Attribute* id,
                                                                 const html::Attribute* cls, const MatchContext& ctx) {
    auto find = [](const Buckets& map, std::u16string_view k) -> const std::vector<RuleRef>* {
        auto it = map.find(k);
        return it == map.end() ? nullptr : &it->second;
    };
    if (id && !byId_.empty()) Collect(find(byId_, id->value), e, ctx);
    if (cls && !byClass_.empty()) {
        // Each name once, however often the list repeats it; sorted, so
        // that a long list costs n log n, not n squared.
        classes_.clear();
        ForEachClass(cls->value, [this](std::u16string_view name) { classes_.push_back(name); });
        std::sort(classes_.begin(), classes_.end());
        classes_.erase(std::unique(classes_.begin(), classes_.end()), classes_.end());
        for (std::u16string_view name : classes_) Collect(find(byClass_, name), e, ctx);
    }
    if (e.IsHtml() && e.tag() != html::Tag::Unknown) Collect(byHtmlTag_[static_cast<std::size_t>(e.tag())], e, ctx);
    else if (e.IsHtml()) Collect(find(byTag_, e.localName()), e, ctx);
    else Collect(find(byTag_, AsciiLower(e.localName())), e, ctx);
    Collect(&universal_, e, ctx);
}

void StyleResolver::OfferHintsAndStyleAttribute(const html::Element& e, const html::Attribute* style) {
    // Presentational attributes: author level, below every author rule
    // (6.4.4, https://www.w3.org/TR/CSS21/cascade.html#preshint).
    hints_.clear();
    AddHints(e, hints_);
    for (const Declaration& d : hints_) Offer(d, Key(1, 0, 0));
    // The style attribute beats every selector (6.4.3: it counts above
    // any selector); its !important beats sheets'.
    if (!style || style->value.empty()) return;
    auto it = styleAttrCache_.find(style->value.view());
    if (it == styleAttrCache_.end()) {
        if (styleAttrCache_.size() > 4096) {
            styleAttrCache_.clear();
            cascades_.clear();  // they name its declarations
        }
        it = styleAttrCache_.emplace(style->value.str(), ParseDeclarationList(style->value)).first;
    }
    for (const Declaration& d : it->second) Offer(d, Key(d.important ? 4 : 3, 0x3FFFFFFF, 0x3FFFFFFF));
}

// The style the offered winners give under parent: each winner through
// its property's descriptor, in the order the values depend on each other.
ComputedStyle StyleResolver::ApplyWinners(const ComputedStyle& parent, bool root, ApplyContext c) {
    ComputedStyle s = Anonymous(parent, Display::Inline);
    s.decorationsInEffect = 0;
    // The initial style's border widths are 0 because its borders have no
    // style; this element's style is not known yet, so its widths start at
    // medium and come to 0 only for a side whose style stays none (8.5.1,
    // https://www.w3.org/TR/CSS21/box.html#border-width-properties).
    s.borderWidth.fill(initialBorderWidth_);
    const Declaration* fontSize = winners_[static_cast<int>(Prop::FontSize)].decl;
    // font-size first: em lengths of every other property are of it. The
    // root without one takes the initial size, the others keep their
    // parent's (15.7, https://www.w3.org/TR/CSS21/fonts.html#font-size-props).
    PendingColours pending;
    if (fontSize) Apply(s, parent, *fontSize, c, pending);
    else if (root) s.fontSize = InitialStyle().fontSize * c.scale;
    c.fontSize = s.fontSize;
    if (root) rootFontSize_ = s.fontSize;

    // color before the border colours that follow it.
    if (const Declaration* d = winners_[static_cast<int>(Prop::Color)].decl) Apply(s, parent, *d, c, pending);
    constexpr std::uint64_t kDone = std::uint64_t{1} << static_cast<int>(Prop::FontSize) |
                                    std::uint64_t{1} << static_cast<int>(Prop::Color);
    for (std::uint64_t m = offered_ & ~kDone; m; m &= m - 1) Apply(s, parent, *winners_[std::countr_zero(m)].decl, c, pending);
    SettleBorders(s, pending);
    s.decorationsInEffect = DecorationsInEffect(s, parent);
    if (root && s.display != Display::None) s.display = Display::Block;
    return s;
}

ComputedStyle StyleResolver::Compute(const html::Element& e, const ComputedStyle* parentPtr,
                                     const MatchContext& ctx) {
    if (!indexed_) Index();
    const ComputedStyle& parent = parentPtr ? *parentPtr : InitialStyle();
    for (std::uint64_t m = offered_; m; m &= m - 1) winners_[std::countr_zero(m)] = Winner{0, nullptr};
    offered_ = 0;
    ++counters_.elements;
    FollowAncestors(e);

    const IdClassStyle attrs = FindIdClassStyle(e);
    if (parentPtr && SharesWith(e, parent, ctx)) {
        PushAncestor(e, attrs.id, attrs.cls);
        lastResult_ = shared_.result;
        return shared_.style;
    }
    CollectMatches(e, attrs.id, attrs.cls, ctx);
    OfferHintsAndStyleAttribute(e, attrs.style);

    ApplyContext c{scale_, parent.fontSize, parent.fontSize};
    if (const html::Document* doc = e.ownerDocument(); doc && doc->documentElement() != &e) {
        c.rootFontSize = rootFontSize_;
    }
    // The style is a function of the winning declarations, the parent's
    // style and the root's font size: siblings, and cousins alike, share
    // all three, and take the style worked out last time. Hints live only
    // for this call, so their elements work it out afresh.
    Cascade* cached = nullptr;
    std::uint64_t present = 0;
    std::array<const Declaration*, Cascade::kMostDecls> decls;
    std::size_t n = 0;
    if (parentPtr && hints_.empty()) {
        std::uint32_t rootBits, sizeBits;
        std::memcpy(&rootBits, &c.rootFontSize, sizeof rootBits);
        std::memcpy(&sizeBits, &parent.fontSize, sizeof sizeBits);
        std::uint64_t h = (std::uint64_t{rootBits} << 32 | sizeBits) ^ std::uint64_t{parent.colour} << 16;
        present = offered_;
        for (std::uint64_t m = offered_; m && n <= decls.size(); m &= m - 1) {
            const Declaration* d = winners_[std::countr_zero(m)].decl;
            if (n < decls.size()) decls[n] = d;
            ++n;
            h = (h ^ reinterpret_cast<std::uintptr_t>(d)) * 0x100000001B3ull;
        }
        if (n <= decls.size()) {
            h ^= h >> 33;  // the multiplications carry bits upwards only
            h *= 0xFF51AFD7ED558CCDull;
            h ^= h >> 33;
            auto it = cascades_.find(h);
            if (it != cascades_.end()) {
                const Cascade& k = it->second;
                if (k.present == present && k.rootFontSize == c.rootFontSize &&
                    std::equal(decls.begin(), decls.begin() + static_cast<std::ptrdiff_t>(n), k.decls.begin()) &&
                    CompareStyles(k.parent, parent) == StyleChange::None) {
                    PushAncestor(e, attrs.id, attrs.cls);
                    lastResult_ = k.result;
                    RememberShared(e, parent, k.style, ctx);
                    return k.style;
                }
            } else {
                // Bodies of few distinct styles are the rule; a bound keeps
                // the rest from growing it.
                if (cascades_.size() >= kCascades) cascades_.clear();
                it = cascades_.emplace(h, Cascade{}).first;
            }
            cached = &it->second;
        }
    }

    ComputedStyle s = ApplyWinners(parent, parentPtr == nullptr, c);
    lastResult_ = ++results_;
    if (cached) {
        cached->result = lastResult_;
        cached->rootFontSize = c.rootFontSize;
        cached->present = present;
        std::copy(decls.begin(), decls.begin() + static_cast<std::ptrdiff_t>(n), cached->decls.begin());
        cached->parent = parent;
        cached->style = s;
    }
    // Its children come next, in document order. (The id and class found
    // above are those FindAttribute gives, which the selectors match.)
    PushAncestor(e, attrs.id, attrs.cls);
    if (parentPtr) RememberShared(e, parent, s, ctx);
    else shared_.element = nullptr;
    return s;
}

}  // namespace ql::css
