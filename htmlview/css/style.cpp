#include "htmlview/css/style.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "htmlview/dom.h"

namespace ql::css {

namespace {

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

float UnitFactor(Unit u) {
    switch (u) {
    case Unit::Pt: return 96.0f / 72.0f;
    case Unit::Pc: return 16.0f;
    case Unit::In: return 96.0f;
    case Unit::Cm: return 96.0f / 2.54f;
    case Unit::Mm: return 96.0f / 25.4f;
    default: return 1.0f;
    }
}

float ClampPx(float v) {
    constexpr float kMax = 1e6f;
    if (!(v == v)) return 0;
    return v > kMax ? kMax : v < -kMax ? -kMax : v;
}

struct Ctx {
    float scale;
    float fontSize;      // this element's, device px
    float rootFontSize;  // device px
};

// An absolute length in device pixels; percentages are kept.
Length ToLength(const Value& v, const Ctx& c) {
    if (v.kind == Value::Kind::Keyword) {
        if (v.keyword == Kw::Auto) return {Length::Kind::Auto, 0};
        if (v.keyword == Kw::None_) return {Length::Kind::None, 0};
        return {};
    }
    if (v.unit == Unit::Percent) return {Length::Kind::Percent, v.number};
    float px;
    switch (v.unit) {
    case Unit::Em: px = v.number * c.fontSize; break;
    case Unit::Ex: px = v.number * c.fontSize * 0.5f; break;
    case Unit::Rem: px = v.number * c.rootFontSize; break;
    default: px = v.number * UnitFactor(v.unit) * c.scale; break;
    }
    return {Length::Kind::Px, ClampPx(px)};
}

int BorderPx(const Length& l) {
    if (l.kind != Length::Kind::Px || l.value <= 0) return 0;
    if (l.value < 1) return 1;
    return static_cast<int>(std::floor(l.value));
}

Display ToDisplay(Kw k) {
    switch (k) {
    case Kw::None_: return Display::None;
    case Kw::Block: return Display::Block;
    case Kw::InlineBlock: return Display::InlineBlock;
    case Kw::ListItem: return Display::ListItem;
    case Kw::Table: return Display::Table;
    case Kw::TableRowGroup:
    case Kw::TableHeaderGroup:
    case Kw::TableFooterGroup: return Display::TableRowGroup;
    case Kw::TableRow: return Display::TableRow;
    case Kw::TableCell: return Display::TableCell;
    case Kw::TableCaption: return Display::TableCaption;
    case Kw::TableColumn:
    case Kw::TableColumnGroup: return Display::TableColumn;
    default: return Display::Inline;
    }
}

BorderStyle ToBorderStyle(Kw k) {
    switch (k) {
    case Kw::Solid: return BorderStyle::Solid;
    case Kw::Dotted: return BorderStyle::Dotted;
    case Kw::Dashed: return BorderStyle::Dashed;
    case Kw::Double: return BorderStyle::Double;
    case Kw::Groove: return BorderStyle::Groove;
    case Kw::Ridge: return BorderStyle::Ridge;
    case Kw::Inset: return BorderStyle::Inset;
    case Kw::Outset: return BorderStyle::Outset;
    default: return BorderStyle::None;
    }
}

ListStyle ToListStyle(Kw k) {
    switch (k) {
    case Kw::Disc: return ListStyle::Disc;
    case Kw::Circle: return ListStyle::Circle;
    case Kw::Square: return ListStyle::Square;
    case Kw::Decimal: return ListStyle::Decimal;
    case Kw::LowerAlpha: return ListStyle::LowerAlpha;
    case Kw::UpperAlpha: return ListStyle::UpperAlpha;
    case Kw::LowerRoman: return ListStyle::LowerRoman;
    case Kw::UpperRoman: return ListStyle::UpperRoman;
    default: return ListStyle::None;
    }
}

// Copies one property from src (inherit from the parent, or initial).
void CopyProp(ComputedStyle& s, const ComputedStyle& src, Prop p) {
    int i = static_cast<int>(p);
    switch (p) {
    case Prop::Display: s.display = src.display; break;
    case Prop::MarginTop: case Prop::MarginRight: case Prop::MarginBottom: case Prop::MarginLeft:
        s.margin[i - static_cast<int>(Prop::MarginTop)] = src.margin[i - static_cast<int>(Prop::MarginTop)];
        break;
    case Prop::PaddingTop: case Prop::PaddingRight: case Prop::PaddingBottom: case Prop::PaddingLeft:
        s.padding[i - static_cast<int>(Prop::PaddingTop)] = src.padding[i - static_cast<int>(Prop::PaddingTop)];
        break;
    case Prop::BorderTopWidth: case Prop::BorderRightWidth: case Prop::BorderBottomWidth:
    case Prop::BorderLeftWidth:
        s.borderWidth[i - static_cast<int>(Prop::BorderTopWidth)] =
            src.borderWidth[i - static_cast<int>(Prop::BorderTopWidth)];
        break;
    case Prop::BorderTopStyle: case Prop::BorderRightStyle: case Prop::BorderBottomStyle:
    case Prop::BorderLeftStyle:
        s.borderStyle[i - static_cast<int>(Prop::BorderTopStyle)] =
            src.borderStyle[i - static_cast<int>(Prop::BorderTopStyle)];
        break;
    case Prop::BorderTopColor: case Prop::BorderRightColor: case Prop::BorderBottomColor:
    case Prop::BorderLeftColor:
        s.borderColour[i - static_cast<int>(Prop::BorderTopColor)] =
            src.borderColour[i - static_cast<int>(Prop::BorderTopColor)];
        break;
    case Prop::Width: s.width = src.width; break;
    case Prop::Height: s.height = src.height; break;
    case Prop::MinWidth: s.minWidth = src.minWidth; break;
    case Prop::MinHeight: s.minHeight = src.minHeight; break;
    case Prop::MaxWidth: s.maxWidth = src.maxWidth; break;
    case Prop::MaxHeight: s.maxHeight = src.maxHeight; break;
    case Prop::Color: s.colour = src.colour; break;
    case Prop::BackgroundColor: s.background = src.background; break;
    case Prop::FontFamily: s.fontFamily = src.fontFamily; break;
    case Prop::FontSize: s.fontSize = src.fontSize; break;
    case Prop::FontWeight: s.fontWeight = src.fontWeight; break;
    case Prop::FontStyle: s.italic = src.italic; break;
    case Prop::LineHeight: s.lineHeight = src.lineHeight; break;
    case Prop::TextAlign: s.textAlign = src.textAlign; break;
    case Prop::TextDecoration: s.textDecoration = src.textDecoration; break;
    case Prop::WhiteSpace: s.whiteSpace = src.whiteSpace; break;
    case Prop::VerticalAlign:
        s.verticalAlign = src.verticalAlign;
        s.verticalAlignLength = src.verticalAlignLength;
        break;
    case Prop::ListStyleType: s.listStyle = src.listStyle; break;
    case Prop::Overflow: s.overflow = src.overflow; break;
    case Prop::TextIndent: s.textIndent = src.textIndent; break;
    case Prop::Visibility: s.visible = src.visible; break;
    case Prop::BorderSpacing: s.borderSpacing = src.borderSpacing; break;
    case Prop::BorderCollapse: s.borderCollapse = src.borderCollapse; break;
    case Prop::Count_: break;
    }
}

// Border colours that follow the text colour; resolved after color.
struct Pending {
    std::array<bool, 4> borderCurrent{true, true, true, true};
};

void Apply(ComputedStyle& s, const ComputedStyle& parent, const Declaration& d, const Ctx& c,
           Pending& pending) {
    const Value& v = d.value;
    if (v.kind == Value::Kind::Keyword && (v.keyword == Kw::Inherit || v.keyword == Kw::Initial)) {
        const ComputedStyle& src = v.keyword == Kw::Inherit ? parent : InitialStyle();
        CopyProp(s, src, d.prop);
        int i = static_cast<int>(d.prop) - static_cast<int>(Prop::BorderTopColor);
        if (i >= 0 && i < 4) pending.borderCurrent[i] = v.keyword == Kw::Initial;
        return;
    }
    int i = static_cast<int>(d.prop);
    switch (d.prop) {
    case Prop::Display: s.display = ToDisplay(v.keyword); break;
    case Prop::MarginTop: case Prop::MarginRight: case Prop::MarginBottom: case Prop::MarginLeft:
        s.margin[i - static_cast<int>(Prop::MarginTop)] = ToLength(v, c);
        break;
    case Prop::PaddingTop: case Prop::PaddingRight: case Prop::PaddingBottom: case Prop::PaddingLeft:
        s.padding[i - static_cast<int>(Prop::PaddingTop)] = ToLength(v, c);
        break;
    case Prop::BorderTopWidth: case Prop::BorderRightWidth: case Prop::BorderBottomWidth:
    case Prop::BorderLeftWidth:
        s.borderWidth[i - static_cast<int>(Prop::BorderTopWidth)] = BorderPx(ToLength(v, c));
        break;
    case Prop::BorderTopStyle: case Prop::BorderRightStyle: case Prop::BorderBottomStyle:
    case Prop::BorderLeftStyle:
        s.borderStyle[i - static_cast<int>(Prop::BorderTopStyle)] = ToBorderStyle(v.keyword);
        break;
    case Prop::BorderTopColor: case Prop::BorderRightColor: case Prop::BorderBottomColor:
    case Prop::BorderLeftColor: {
        int side = i - static_cast<int>(Prop::BorderTopColor);
        if (v.kind == Value::Kind::Keyword) {
            pending.borderCurrent[side] = true;
        } else {
            pending.borderCurrent[side] = false;
            s.borderColour[side] = v.argb;
        }
        break;
    }
    case Prop::Width: s.width = ToLength(v, c); break;
    case Prop::Height: s.height = ToLength(v, c); break;
    case Prop::MinWidth: s.minWidth = ToLength(v, c); break;
    case Prop::MinHeight: s.minHeight = ToLength(v, c); break;
    case Prop::MaxWidth: s.maxWidth = ToLength(v, c); break;
    case Prop::MaxHeight: s.maxHeight = ToLength(v, c); break;
    case Prop::Color:
        s.colour = v.kind == Value::Kind::Keyword ? parent.colour : v.argb;
        break;
    case Prop::BackgroundColor:
        s.background = v.kind == Value::Kind::Keyword ? s.colour : v.argb;
        break;
    case Prop::FontFamily:
        if (!s.fontFamily || *s.fontFamily != v.text) s.fontFamily = std::make_shared<const std::u16string>(v.text);
        break;
    case Prop::FontSize: break;  // applied first, see Compute
    case Prop::FontWeight:
        if (v.kind == Value::Kind::Number) {
            s.fontWeight = static_cast<int>(v.number);
        } else {
            switch (v.keyword) {
            case Kw::Bold: s.fontWeight = 700; break;
            case Kw::Bolder: s.fontWeight = parent.fontWeight < 400 ? 400 : parent.fontWeight < 600 ? 700 : 900; break;
            case Kw::Lighter: s.fontWeight = parent.fontWeight < 600 ? 100 : parent.fontWeight < 800 ? 400 : 700; break;
            default: s.fontWeight = 400; break;
            }
        }
        break;
    case Prop::FontStyle: s.italic = v.keyword == Kw::Italic || v.keyword == Kw::Oblique; break;
    case Prop::LineHeight:
        if (v.kind == Value::Kind::Keyword) {
            s.lineHeight = {Length::Kind::None, 0};
        } else if (v.kind == Value::Kind::Number) {
            s.lineHeight = {Length::Kind::Auto, v.number};
        } else {
            Length l = ToLength(v, c);
            if (l.kind == Length::Kind::Percent) l = {Length::Kind::Px, ClampPx(l.value * s.fontSize / 100)};
            s.lineHeight = l;
        }
        break;
    case Prop::TextAlign:
        s.textAlign = v.keyword == Kw::Right ? TextAlign::Right
                    : v.keyword == Kw::Center ? TextAlign::Center
                    : v.keyword == Kw::Justify ? TextAlign::Justify
                                               : TextAlign::Left;
        break;
    case Prop::TextDecoration: s.textDecoration = static_cast<std::uint8_t>(v.argb); break;
    case Prop::WhiteSpace:
        s.whiteSpace = v.keyword == Kw::Pre ? WhiteSpace::Pre
                     : v.keyword == Kw::Nowrap ? WhiteSpace::Nowrap
                     : v.keyword == Kw::PreWrap ? WhiteSpace::PreWrap
                     : v.keyword == Kw::PreLine ? WhiteSpace::PreLine
                                                : WhiteSpace::Normal;
        break;
    case Prop::VerticalAlign:
        if (v.kind == Value::Kind::Length) {
            s.verticalAlign = VerticalAlign::Length;
            Length l = ToLength(v, c);
            if (l.kind == Length::Kind::Percent) l = {Length::Kind::Px, 0};  // resolved in layout
            s.verticalAlignLength = l;
        } else {
            switch (v.keyword) {
            case Kw::Top: s.verticalAlign = VerticalAlign::Top; break;
            case Kw::Middle: s.verticalAlign = VerticalAlign::Middle; break;
            case Kw::Bottom: s.verticalAlign = VerticalAlign::Bottom; break;
            case Kw::Sub: s.verticalAlign = VerticalAlign::Sub; break;
            case Kw::Super: s.verticalAlign = VerticalAlign::Super; break;
            case Kw::TextTop: s.verticalAlign = VerticalAlign::TextTop; break;
            case Kw::TextBottom: s.verticalAlign = VerticalAlign::TextBottom; break;
            default: s.verticalAlign = VerticalAlign::Baseline; break;
            }
        }
        break;
    case Prop::ListStyleType: s.listStyle = ToListStyle(v.keyword); break;
    case Prop::Overflow:
        s.overflow = v.keyword == Kw::Hidden ? Overflow::Hidden
                   : v.keyword == Kw::Scroll ? Overflow::Scroll
                   : v.keyword == Kw::Auto ? Overflow::Auto
                                           : Overflow::Visible;
        break;
    case Prop::TextIndent: s.textIndent = ToLength(v, c); break;
    case Prop::Visibility: s.visible = v.keyword == Kw::Visible; break;
    case Prop::BorderSpacing: {
        Length l = ToLength(v, c);
        s.borderSpacing = l.kind == Length::Kind::Px ? static_cast<int>(std::lround(l.value)) : 0;
        break;
    }
    case Prop::BorderCollapse: s.borderCollapse = v.keyword == Kw::Collapse; break;
    case Prop::Count_: break;
    }
}

// ---- presentational attributes -------------------------------------------

bool ParseHtmlLength(std::u16string_view s, Value* v, bool allowPercent = true) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
    double n = 0;
    bool digits = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        n = n * 10 + (s[i] - '0');
        if (n > 1e7) n = 1e7;
        digits = true;
        ++i;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        double f = 0.1;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            n += (s[i] - '0') * f;
            f /= 10;
            digits = true;
            ++i;
        }
    }
    if (!digits) return false;
    v->kind = Value::Kind::Length;
    v->number = static_cast<float>(n);
    v->unit = (allowPercent && i < s.size() && s[i] == '%') ? Unit::Percent : Unit::Px;
    return true;
}

Value PxValue(float px) { return Value{Value::Kind::Length, Kw::None_, Unit::Px, px, 0, {}}; }
Value KwValue(Kw k) { return Value{Value::Kind::Keyword, k, Unit::None, 0, 0, {}}; }
Value ColourValue(std::uint32_t argb) { return Value{Value::Kind::Colour, Kw::None_, Unit::None, 0, argb, {}}; }

const html::Element* EnclosingTable(const html::Element& e) {
    int hops = 0;
    for (const html::Element* p = e.parentElement(); p && hops < 4; p = p->parentElement(), ++hops)
        if (p->Is(html::Tag::table)) return p;
    return nullptr;
}

// The tags that take presentational attributes: the rest skip the
// attribute look-ups (links and spans carry attributes too).
bool TakesHints(html::Tag t) {
    using html::Tag;
    switch (t) {
    case Tag::font: case Tag::body: case Tag::table: case Tag::tr: case Tag::td: case Tag::th: case Tag::p:
    case Tag::div: case Tag::h1: case Tag::h2: case Tag::h3: case Tag::h4: case Tag::h5: case Tag::h6:
    case Tag::caption: case Tag::tbody: case Tag::thead: case Tag::tfoot: case Tag::img: case Tag::hr:
    case Tag::col: case Tag::ul: case Tag::ol: case Tag::li:
        return true;
    default: return false;
    }
}

// Whether the element has an attribute the hints below read of it (the
// cleaning gives every element four event attributes, none of them).
bool HasHintAttribute(const html::Element& e) {
    static constexpr std::u16string_view kNames[] = {u"align",  u"bgcolor", u"border", u"cellspacing", u"color",
                                                     u"face",   u"height",  u"nowrap", u"size",        u"text",
                                                     u"type",   u"valign",  u"width"};
    for (const html::Attribute& a : e.attributes()) {
        if (a.prefixId != html::AttrPrefix::None) continue;  // no name here has a prefix
        const std::u16string_view n = a.name;
        if (n.empty()) continue;
        switch (n[0] | 0x20) {  // the names' first letters; event names start with "on"
        case 'a': case 'b': case 'c': case 'f': case 'h': case 'n': case 's': case 't': case 'v': case 'w': break;
        default: continue;
        }
        for (std::u16string_view k : kNames)
            if (k.size() == n.size() && html::EqualsIgnoreAsciiCase(n, k)) return true;
    }
    return false;
}

void AddHints(const html::Element& e, std::vector<Declaration>& out) {
    if (!e.IsHtml() || e.attributes().empty()) return;
    using html::Tag;
    Tag t = e.tag();
    if (!TakesHints(t)) return;
    // Cells read their table's attributes as well.
    const bool own = HasHintAttribute(e);
    if (!own && t != Tag::td && t != Tag::th) return;
    auto add = [&](Prop p, Value v) { out.push_back(Declaration{p, false, std::move(v)}); };
    auto attr = [&](std::u16string_view n) -> const std::u16string* {
        const html::Attribute* a = own ? e.FindAttribute(n) : nullptr;
        return a ? &a->value : nullptr;
    };
    std::uint32_t argb;
    if (t == Tag::font) {
        if (auto* c = attr(u"color"); c && ParseColourText(*c, &argb)) add(Prop::Color, ColourValue(argb));
        if (auto* f = attr(u"face"); f && !f->empty()) {
            Value v;
            v.kind = Value::Kind::String;
            v.text = *f;
            add(Prop::FontFamily, v);
        }
        if (auto* sz = attr(u"size")) {
            std::u16string_view s = *sz;
            while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
            int sign = 0;
            if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
                sign = s[0] == '+' ? 1 : -1;
                s.remove_prefix(1);
            }
            int n = 0;
            bool digits = false;
            while (!s.empty() && s[0] >= '0' && s[0] <= '9' && n < 100) {
                n = n * 10 + (s[0] - '0');
                digits = true;
                s.remove_prefix(1);
            }
            if (digits) {
                int size = sign ? 3 + sign * n : n;
                size = std::clamp(size, 1, 7);
                static constexpr float kPx[] = {0, 11.0f * 3 / 4, 11.0f * 8 / 9, 11.0f, 11.0f * 6 / 5,
                                                11.0f * 3 / 2, 22.0f, 33.0f};
                add(Prop::FontSize, PxValue(kPx[size]));
            }
        }
    }
    if (t == Tag::body) {
        if (auto* c = attr(u"text"); c && ParseColourText(*c, &argb)) add(Prop::Color, ColourValue(argb));
    }
    if (t == Tag::body || t == Tag::table || t == Tag::tr || t == Tag::td || t == Tag::th) {
        if (auto* c = attr(u"bgcolor"); c && ParseColourText(*c, &argb)) add(Prop::BackgroundColor, ColourValue(argb));
    }
    if (t == Tag::p || t == Tag::div || t == Tag::h1 || t == Tag::h2 || t == Tag::h3 || t == Tag::h4 ||
        t == Tag::h5 || t == Tag::h6 || t == Tag::td || t == Tag::th || t == Tag::tr ||
        t == Tag::caption || t == Tag::tbody || t == Tag::thead || t == Tag::tfoot) {
        if (auto* a = attr(u"align")) {
            if (EqualsIgnoreCase(*a, u"left")) add(Prop::TextAlign, KwValue(Kw::Left));
            else if (EqualsIgnoreCase(*a, u"right")) add(Prop::TextAlign, KwValue(Kw::Right));
            else if (EqualsIgnoreCase(*a, u"center") || EqualsIgnoreCase(*a, u"middle"))
                add(Prop::TextAlign, KwValue(Kw::Center));
            else if (EqualsIgnoreCase(*a, u"justify")) add(Prop::TextAlign, KwValue(Kw::Justify));
        }
    }
    if (t == Tag::td || t == Tag::th || t == Tag::tr || t == Tag::tbody || t == Tag::thead || t == Tag::tfoot) {
        if (auto* a = attr(u"valign")) {
            if (EqualsIgnoreCase(*a, u"top")) add(Prop::VerticalAlign, KwValue(Kw::Top));
            else if (EqualsIgnoreCase(*a, u"bottom")) add(Prop::VerticalAlign, KwValue(Kw::Bottom));
            else if (EqualsIgnoreCase(*a, u"middle")) add(Prop::VerticalAlign, KwValue(Kw::Middle));
            else if (EqualsIgnoreCase(*a, u"baseline")) add(Prop::VerticalAlign, KwValue(Kw::Baseline));
        }
    }
    Value len;
    if (t == Tag::table || t == Tag::td || t == Tag::th || t == Tag::img || t == Tag::hr || t == Tag::col) {
        if (auto* w = attr(u"width"); w && ParseHtmlLength(*w, &len)) add(Prop::Width, len);
    }
    if (t == Tag::table || t == Tag::td || t == Tag::th || t == Tag::img || t == Tag::tr) {
        if (auto* h = attr(u"height"); h && ParseHtmlLength(*h, &len)) add(Prop::Height, len);
    }
    if ((t == Tag::td || t == Tag::th) && own && e.hasAttribute(u"nowrap")) add(Prop::WhiteSpace, KwValue(Kw::Nowrap));
    if (t == Tag::img) {
        if (auto* b = attr(u"border"); b && ParseHtmlLength(*b, &len, false)) {
            for (Prop p : {Prop::BorderTopWidth, Prop::BorderRightWidth, Prop::BorderBottomWidth, Prop::BorderLeftWidth})
                add(p, len);
            for (Prop p : {Prop::BorderTopStyle, Prop::BorderRightStyle, Prop::BorderBottomStyle, Prop::BorderLeftStyle})
                add(p, KwValue(Kw::Solid));
        }
    }
    if (t == Tag::table) {
        if (auto* b = attr(u"border")) {
            Value w = PxValue(1);
            if (!b->empty()) ParseHtmlLength(*b, &w, false);
            if (w.number > 0) {
                for (Prop p : {Prop::BorderTopWidth, Prop::BorderRightWidth, Prop::BorderBottomWidth, Prop::BorderLeftWidth})
                    add(p, w);
                for (Prop p : {Prop::BorderTopStyle, Prop::BorderRightStyle, Prop::BorderBottomStyle, Prop::BorderLeftStyle})
                    add(p, KwValue(Kw::Outset));
                for (Prop p : {Prop::BorderTopColor, Prop::BorderRightColor, Prop::BorderBottomColor, Prop::BorderLeftColor})
                    add(p, ColourValue(0xFF808080));
            }
        }
        if (auto* s = attr(u"cellspacing"); s && ParseHtmlLength(*s, &len, false)) add(Prop::BorderSpacing, len);
    }
    if (t == Tag::td || t == Tag::th) {
        if (const html::Element* table = EnclosingTable(e)) {
            if (const html::Attribute* b = table->FindAttribute(u"border")) {
                Value w = PxValue(1);
                if (!b->value.empty()) ParseHtmlLength(b->value, &w, false);
                if (w.number > 0) {
                    for (Prop p : {Prop::BorderTopWidth, Prop::BorderRightWidth, Prop::BorderBottomWidth, Prop::BorderLeftWidth})
                        add(p, PxValue(1));
                    for (Prop p : {Prop::BorderTopStyle, Prop::BorderRightStyle, Prop::BorderBottomStyle, Prop::BorderLeftStyle})
                        add(p, KwValue(Kw::Inset));
                    for (Prop p : {Prop::BorderTopColor, Prop::BorderRightColor, Prop::BorderBottomColor, Prop::BorderLeftColor})
                        add(p, ColourValue(0xFF808080));
                }
            }
            if (const html::Attribute* pad = table->FindAttribute(u"cellpadding"); pad && ParseHtmlLength(pad->value, &len, false))
                for (Prop p : {Prop::PaddingTop, Prop::PaddingRight, Prop::PaddingBottom, Prop::PaddingLeft}) add(p, len);
        }
    }
    if ((t == Tag::ul || t == Tag::ol || t == Tag::li)) {
        if (auto* ty = attr(u"type")) {
            Kw k = Kw::Inherit;
            if (*ty == u"1") k = Kw::Decimal;
            else if (*ty == u"a") k = Kw::LowerAlpha;
            else if (*ty == u"A") k = Kw::UpperAlpha;
            else if (*ty == u"i") k = Kw::LowerRoman;
            else if (*ty == u"I") k = Kw::UpperRoman;
            else if (EqualsIgnoreCase(*ty, u"disc")) k = Kw::Disc;
            else if (EqualsIgnoreCase(*ty, u"circle")) k = Kw::Circle;
            else if (EqualsIgnoreCase(*ty, u"square")) k = Kw::Square;
            if (k != Kw::Inherit) add(Prop::ListStyleType, KwValue(k));
        }
    }
}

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
    const bool sameFamily =
        a.fontFamily == b.fontFamily || (a.fontFamily && b.fontFamily && *a.fontFamily == *b.fontFamily);
    if (a.display != b.display || a.margin != b.margin || a.padding != b.padding || a.borderWidth != b.borderWidth ||
        a.borderStyle != b.borderStyle || a.width != b.width || a.height != b.height || a.minWidth != b.minWidth ||
        a.minHeight != b.minHeight || a.maxWidth != b.maxWidth || a.maxHeight != b.maxHeight || !sameFamily ||
        a.fontSize != b.fontSize || a.fontWeight != b.fontWeight || a.italic != b.italic ||
        a.lineHeight != b.lineHeight || a.textAlign != b.textAlign || a.whiteSpace != b.whiteSpace ||
        a.verticalAlign != b.verticalAlign || a.verticalAlignLength != b.verticalAlignLength ||
        a.listStyle != b.listStyle || a.overflow != b.overflow || a.textIndent != b.textIndent ||
        a.borderSpacing != b.borderSpacing || a.borderCollapse != b.borderCollapse)
        return StyleChange::Layout;
    // An overline, and the background of an inline element, give it boxes
    // of its own on its lines.
    if (((a.textDecoration ^ b.textDecoration) | (a.decorationsInEffect ^ b.decorationsInEffect)) & kDecoOverline)
        return StyleChange::Layout;
    if (a.display == Display::Inline && ((a.background >> 24) != 0) != ((b.background >> 24) != 0))
        return StyleChange::Layout;
    if (a.colour != b.colour || a.background != b.background || a.borderColour != b.borderColour ||
        a.visible != b.visible || a.textDecoration != b.textDecoration ||
        a.decorationsInEffect != b.decorationsInEffect)
        return StyleChange::Paint;
    return StyleChange::None;
}

const ComputedStyle& InitialStyle() {
    static const ComputedStyle initial = [] {
        ComputedStyle s;
        s.fontFamily = std::make_shared<const std::u16string>(u"Tahoma");
        for (auto& c : s.borderColour) c = s.colour;
        return s;
    }();
    return initial;
}

const StyleSheet& StyleResolver::UserAgentSheet() {
    static const StyleSheet sheet = ParseStyleSheet(kUserAgentSheet);
    return sheet;
}

StyleResolver::StyleResolver(float scale) : scale_(scale > 0 ? scale : 1) {}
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
    static const std::vector<Prop> inherited = [] {
        std::vector<Prop> out;
        for (int i = 0; i < kPropCount; ++i)
            if (IsInherited(static_cast<Prop>(i))) out.push_back(static_cast<Prop>(i));
        return out;
    }();
    ComputedStyle s = InitialStyle();
    for (Prop p : inherited) CopyProp(s, parent, p);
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

// The font size that the winning declaration gives (font-size comes first:
// em lengths of every other property depend on it).
float ResolveFontSize(const Declaration* d, const ComputedStyle& parent, bool root, const Ctx& c) {
    if (d == nullptr) return root ? InitialStyle().fontSize * c.scale : parent.fontSize;  // inherited
    const Value& v = d->value;
    float size;
    if (v.kind == Value::Kind::Keyword) {
        size = v.keyword == Kw::Initial ? InitialStyle().fontSize * c.scale : parent.fontSize;
    } else if (v.unit == Unit::Percent) {
        size = parent.fontSize * v.number / 100.0f;
    } else if (v.unit == Unit::Em) {
        size = parent.fontSize * v.number;
    } else if (v.unit == Unit::Ex) {
        size = parent.fontSize * v.number * 0.5f;
    } else if (v.unit == Unit::Rem) {
        size = c.rootFontSize * v.number;
    } else {
        size = v.number * UnitFactor(v.unit) * c.scale;
    }
    return std::clamp(size, 0.0f, 2048.0f);
}

// Inline ancestors' decorations carry into an element's text.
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
    // Presentational attributes: author level, below every author rule.
    hints_.clear();
    AddHints(e, hints_);
    for (const Declaration& d : hints_) Offer(d, Key(1, 0, 0));
    // The style attribute beats every selector; its !important beats sheets'.
    if (!style || style->value.empty()) return;
    auto it = styleAttrCache_.find(style->value);
    if (it == styleAttrCache_.end()) {
        if (styleAttrCache_.size() > 4096) {
            styleAttrCache_.clear();
            cascades_.clear();  // they name its declarations
        }
        it = styleAttrCache_.emplace(style->value, ParseDeclarationList(style->value)).first;
    }
    for (const Declaration& d : it->second) Offer(d, Key(d.important ? 4 : 3, 0x3FFFFFFF, 0x3FFFFFFF));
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

    Ctx c{scale_, parent.fontSize, parent.fontSize};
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

    ComputedStyle s = Anonymous(parent, Display::Inline);
    s.decorationsInEffect = 0;
    const Declaration* fontSize = winners_[static_cast<int>(Prop::FontSize)].decl;
    if (fontSize || !parentPtr) s.fontSize = ResolveFontSize(fontSize, parent, !parentPtr, c);
    c.fontSize = s.fontSize;
    if (!parentPtr) rootFontSize_ = s.fontSize;

    Pending pending;
    // color before the border colours that follow it.
    if (const Declaration* d = winners_[static_cast<int>(Prop::Color)].decl) Apply(s, parent, *d, c, pending);
    for (int i = 0; i < kPropCount; ++i) {
        if (i == static_cast<int>(Prop::FontSize) || i == static_cast<int>(Prop::Color)) continue;
        if (const Declaration* d = winners_[i].decl) Apply(s, parent, *d, c, pending);
    }
    for (int side = 0; side < 4; ++side) {
        if (pending.borderCurrent[side]) s.borderColour[side] = s.colour;
        if (s.borderStyle[side] == BorderStyle::None) s.borderWidth[side] = 0;
    }
    s.decorationsInEffect = DecorationsInEffect(s, parent);
    if (!parentPtr && s.display != Display::None) s.display = Display::Block;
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
