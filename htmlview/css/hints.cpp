// Presentational attributes, element by element: each tag that takes any
// has its own function, which reads only the attributes of that tag. The
// values follow the HTML rendering rules (legacy colours, lengths in
// pixels or percent, font sizes 1 to 7).
#include "htmlview/css/hints.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "htmlview/dom.h"

namespace ql::css {

namespace {

// Reads digits with an optional fraction and ignores what follows, so "12.5%" gives 12.5 percent
// and "120px" gives 120 pixels. There is no sign handling: "-5" has no digit where one is expected
// and fails. On failure v is left untouched, which lets a caller preset a default; on success only
// kind, number and unit are written.
bool ParseHtmlLength(std::u16string_view s, Value* v, bool allowPercent = true) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
    double n = 0;
    bool digits = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        n = n * 10 + (s[i] - '0');
        // Capping inside the loop keeps an endless run of digits from growing the number without
        // bound; the remaining digits are still consumed, so that a percent sign after them is
        // found.
        if (n > 1e7) n = 1e7;
        digits = true;
        ++i;
    }
    // A fraction counts as digits by itself, so ".5" is accepted, while a lone "." is not.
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
    // The percent sign must follow the number directly: "50 %" is 50 pixels. With allowPercent
    // false the sign is ignored and "50%" is 50 pixels as well.
    v->unit = (allowPercent && i < s.size() && s[i] == '%') ? Unit::Percent : Unit::Px;
    return true;
}

// These three fill Value by position (kind, keyword, unit, number, colour, text), so a change to
// the order of its fields has to be carried over here.
Value PxValue(float px) { return Value{Value::Kind::Length, Kw::None_, Unit::Px, px, 0, {}}; }
Value KwValue(Kw k) { return Value{Value::Kind::Keyword, k, Unit::None, 0, 0, {}}; }
Value ColourValue(std::uint32_t argb) { return Value{Value::Kind::Colour, Kw::None_, Unit::None, 0, argb, {}}; }

// The nearest table wins, so a cell of a nested table reads the inner one. The usual chain of td,
// tr, tbody, table finds it at the third ancestor; the search gives up after four, which bounds
// the cost for a cell that stands outside a table.
const html::Element* EnclosingTable(const html::Element& e) {
    int hops = 0;
    for (const html::Element* p = e.parentElement(); p && hops < 4; p = p->parentElement(), ++hops)
        if (p->Is(html::Tag::table)) return p;
    return nullptr;
}

// Whether the element has an attribute the hints below read of it (the
// cleaning gives every element four event attributes, none of them).
bool HasHintAttribute(const html::Element& e) {
    // A new attribute read through Source has to be added here, and its first letter to the switch
    // below, or an element carrying nothing else would be skipped. The table's cellpadding needs
    // no entry, because cells read it straight from the table element. The list is shared by all
    // tags, so a match that the element's own tag does not use costs only a few fruitless
    // look-ups.
    static constexpr std::u16string_view kNames[] = {u"align",  u"bgcolor", u"border", u"cellspacing", u"color",
                                                     u"face",   u"height",  u"nowrap", u"size",        u"text",
                                                     u"type",   u"valign",  u"width"};
    for (const html::Attribute& a : e.attributes()) {
        if (a.prefixId != html::AttrPrefix::None) continue;  // no name here has a prefix
        const std::u16string_view n = a.name;
        if (n.empty()) continue;
        // Setting bit 0x20 lower-cases an ASCII letter, so "Width" and "width" take the same case.
        // The continue under default moves on to the next attribute, before any name is compared.
        switch (n[0] | 0x20) {  // the names' first letters; event names start with "on"
        case 'a': case 'b': case 'c': case 'f': case 'h': case 'n': case 's': case 't': case 'v': case 'w': break;
        default: continue;
        }
        for (std::u16string_view k : kNames)
            if (k.size() == n.size() && html::EqualsIgnoreAsciiCase(n, k)) return true;
    }
    return false;
}

// The attributes an element's hints read: its own only when it has one of
// them (cells read their table's as well, whatever they carry).
struct Source {
    // A reference, not a copy: the element must outlive the Source, which AddHints builds for the
    // length of one call.
    const html::Element& e;
    bool own;
    const html::AttrValue* Attr(std::u16string_view n) const {
        // With own false the search is skipped and each attribute reads as absent. The pointer
        // returned leads into the element's attribute, so it holds only while the attributes stay
        // unchanged.
        const html::Attribute* a = own ? e.FindAttribute(n) : nullptr;
        return a ? &a->value : nullptr;
    }
};

using Out = std::vector<Declaration>;

void Add(Out& out, Prop p, Value v) { out.push_back(Declaration{p, false, std::move(v)}); }
void AddAll(Out& out, std::initializer_list<Prop> props, const Value& v) {
    for (Prop p : props) Add(out, p, v);
}

constexpr std::initializer_list<Prop> kBorderWidths = {Prop::BorderTopWidth, Prop::BorderRightWidth,
                                                       Prop::BorderBottomWidth, Prop::BorderLeftWidth};
constexpr std::initializer_list<Prop> kBorderStyles = {Prop::BorderTopStyle, Prop::BorderRightStyle,
                                                       Prop::BorderBottomStyle, Prop::BorderLeftStyle};
constexpr std::initializer_list<Prop> kBorderColours = {Prop::BorderTopColor, Prop::BorderRightColor,
                                                        Prop::BorderBottomColor, Prop::BorderLeftColor};

// An absent or unparsable colour adds no declaration; argb is read only after the parse succeeded.
void ColourHint(const Source& src, std::u16string_view name, Prop p, Out& out) {
    std::uint32_t argb;
    if (auto* c = src.Attr(name); c && ParseColourText(*c, &argb)) Add(out, p, ColourValue(argb));
}

// Values match in any case, and an unknown one adds nothing. "middle" is taken as a synonym of
// "center".
void AlignHint(const Source& src, Out& out) {
    const html::AttrValue* a = src.Attr(u"align");
    if (!a) return;
    if (EqualsIgnoreCase(*a, u"left")) Add(out, Prop::TextAlign, KwValue(Kw::Left));
    else if (EqualsIgnoreCase(*a, u"right")) Add(out, Prop::TextAlign, KwValue(Kw::Right));
    else if (EqualsIgnoreCase(*a, u"center") || EqualsIgnoreCase(*a, u"middle"))
        Add(out, Prop::TextAlign, KwValue(Kw::Center));
    else if (EqualsIgnoreCase(*a, u"justify")) Add(out, Prop::TextAlign, KwValue(Kw::Justify));
}

void VAlignHint(const Source& src, Out& out) {
    const html::AttrValue* a = src.Attr(u"valign");
    if (!a) return;
    if (EqualsIgnoreCase(*a, u"top")) Add(out, Prop::VerticalAlign, KwValue(Kw::Top));
    else if (EqualsIgnoreCase(*a, u"bottom")) Add(out, Prop::VerticalAlign, KwValue(Kw::Bottom));
    else if (EqualsIgnoreCase(*a, u"middle")) Add(out, Prop::VerticalAlign, KwValue(Kw::Middle));
    else if (EqualsIgnoreCase(*a, u"baseline")) Add(out, Prop::VerticalAlign, KwValue(Kw::Baseline));
}

// Percentages are kept here: width="50%" becomes 50 percent and width="50" becomes 50 pixels.
void LengthHint(const Source& src, std::u16string_view name, Prop p, Out& out) {
    Value len;
    if (auto* w = src.Attr(name); w && ParseHtmlLength(*w, &len)) Add(out, p, len);
}

// font: color, face, and size 1 to 7 or a step from 3 ("+1", "-2").
void FontHints(const Source& src, Out& out) {
    ColourHint(src, u"color", Prop::Color, out);
    if (auto* f = src.Attr(u"face"); f && !f->empty()) {
        Value v;
        v.kind = Value::Kind::String;
        v.text = *f;
        Add(out, Prop::FontFamily, v);
    }
    const html::AttrValue* sz = src.Attr(u"size");
    if (!sz) return;
    std::u16string_view s = *sz;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    // The sign is kept apart from the number because it changes the meaning: "4" is size 4, but
    // "+4" is four steps up from 3.
    int sign = 0;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        sign = s[0] == '+' ? 1 : -1;
        s.remove_prefix(1);
    }
    int n = 0;
    bool digits = false;
    // Stopping once n reaches 100 prevents overflow, and loses nothing, since such a value is
    // clamped to an end of the scale anyway.
    while (!s.empty() && s[0] >= '0' && s[0] <= '9' && n < 100) {
        n = n * 10 + (s[0] - '0');
        digits = true;
        s.remove_prefix(1);
    }
    if (!digits) return;
    // "+1" gives 4 and "-2" gives 1; "+9" would be 12 and becomes 7, and a plain "0" becomes 1.
    // The clamp also keeps the index below within the table.
    const int size = std::clamp(sign ? 3 + sign * n : n, 1, 7);
    // Indexed by size, so entry 0 is only a filler. Size 3 is 11 px and the others are ratios of
    // it: size 1 is 8.25 px, size 5 is 16.5 px, size 7 is 33 px.
    static constexpr float kPx[] = {0, 11.0f * 3 / 4, 11.0f * 8 / 9, 11.0f, 11.0f * 6 / 5, 11.0f * 3 / 2, 22.0f, 33.0f};
    Add(out, Prop::FontSize, PxValue(kPx[size]));
}

void BodyHints(const Source& src, Out& out) {
    ColourHint(src, u"text", Prop::Color, out);
    ColourHint(src, u"bgcolor", Prop::BackgroundColor, out);
}

// p, div, the headings and caption.
void BlockHints(const Source& src, Out& out) { AlignHint(src, out); }

// table: border draws an outset frame (a bare border is 1 px), and the
// cells' own borders follow (CellHints).
void TableHints(const Source& src, Out& out) {
    ColourHint(src, u"bgcolor", Prop::BackgroundColor, out);
    LengthHint(src, u"width", Prop::Width, out);
    LengthHint(src, u"height", Prop::Height, out);
    if (auto* b = src.Attr(u"border")) {
        // The preset 1 px survives both an empty value and one without digits, as a failed parse
        // leaves w alone. border="0" parses to zero and draws no frame.
        Value w = PxValue(1);
        if (!b->empty()) ParseHtmlLength(*b, &w, false);
        if (w.number > 0) {
            AddAll(out, kBorderWidths, w);
            AddAll(out, kBorderStyles, KwValue(Kw::Outset));
            AddAll(out, kBorderColours, ColourValue(0xFF808080));
        }
    }
    Value len;
    if (auto* s = src.Attr(u"cellspacing"); s && ParseHtmlLength(*s, &len, false)) Add(out, Prop::BorderSpacing, len);
}

void RowGroupHints(const Source& src, Out& out) {
    AlignHint(src, out);
    VAlignHint(src, out);
}

void RowHints(const Source& src, Out& out) {
    ColourHint(src, u"bgcolor", Prop::BackgroundColor, out);
    AlignHint(src, out);
    VAlignHint(src, out);
    LengthHint(src, u"height", Prop::Height, out);
}

// td and th: their own attributes, then the table's border (1 px inset
// cells) and cellpadding.
void CellHints(const Source& src, Out& out) {
    ColourHint(src, u"bgcolor", Prop::BackgroundColor, out);
    AlignHint(src, out);
    VAlignHint(src, out);
    LengthHint(src, u"width", Prop::Width, out);
    LengthHint(src, u"height", Prop::Height, out);
    // Presence alone counts, whatever the value. This asks the element directly, so it tests own
    // itself.
    if (src.own && src.e.hasAttribute(u"nowrap")) Add(out, Prop::WhiteSpace, KwValue(Kw::Nowrap));
    const html::Element* table = EnclosingTable(src.e);
    if (!table) return;
    // Read from the table element and not through src, so it applies to cells without hint
    // attributes of their own.
    if (const html::Attribute* b = table->FindAttribute(u"border")) {
        Value w = PxValue(1);
        if (!b->value.empty()) ParseHtmlLength(b->value, &w, false);
        if (w.number > 0) {
            // The table's width only decides whether cells have borders: border="5" gives a 5 px
            // frame around 1 px cells.
            AddAll(out, kBorderWidths, PxValue(1));
            AddAll(out, kBorderStyles, KwValue(Kw::Inset));
            AddAll(out, kBorderColours, ColourValue(0xFF808080));
        }
    }
    Value len;
    if (const html::Attribute* pad = table->FindAttribute(u"cellpadding"); pad && ParseHtmlLength(pad->value, &len, false))
        AddAll(out, {Prop::PaddingTop, Prop::PaddingRight, Prop::PaddingBottom, Prop::PaddingLeft}, len);
}

// img: width, height, and a solid border of the given width.
void ImageHints(const Source& src, Out& out) {
    LengthHint(src, u"width", Prop::Width, out);
    LengthHint(src, u"height", Prop::Height, out);
    Value len;
    // Unlike for a table, a bare border adds nothing, and border="0" does add declarations, with
    // zero widths. No colour is set here.
    if (auto* b = src.Attr(u"border"); b && ParseHtmlLength(*b, &len, false)) {
        AddAll(out, kBorderWidths, len);
        AddAll(out, kBorderStyles, KwValue(Kw::Solid));
    }
}

// hr and col.
void WidthHints(const Source& src, Out& out) { LengthHint(src, u"width", Prop::Width, out); }

// ul, ol and li: type as a marker ("1", "a", "A", "i", "I" by case; disc,
// circle and square in any case).
void ListHints(const Source& src, Out& out) {
    const html::AttrValue* ty = src.Attr(u"type");
    if (!ty) return;
    // Inherit stands for "no match" and is never added. The one-character types compare exactly,
    // since case tells "a" from "A".
    Kw k = Kw::Inherit;
    if (*ty == u"1") k = Kw::Decimal;
    else if (*ty == u"a") k = Kw::LowerAlpha;
    else if (*ty == u"A") k = Kw::UpperAlpha;
    else if (*ty == u"i") k = Kw::LowerRoman;
    else if (*ty == u"I") k = Kw::UpperRoman;
    else if (EqualsIgnoreCase(*ty, u"disc")) k = Kw::Disc;
    else if (EqualsIgnoreCase(*ty, u"circle")) k = Kw::Circle;
    else if (EqualsIgnoreCase(*ty, u"square")) k = Kw::Square;
    if (k != Kw::Inherit) Add(out, Prop::ListStyleType, KwValue(k));
}

using Hints = void (*)(const Source&, Out&);

// The tags that take presentational attributes; the rest (links and spans
// carry attributes too) skip every look-up.
Hints HintsOf(html::Tag t) {
    using html::Tag;
    switch (t) {
    case Tag::font: return FontHints;
    case Tag::body: return BodyHints;
    case Tag::p: case Tag::div: case Tag::h1: case Tag::h2: case Tag::h3: case Tag::h4: case Tag::h5:
    case Tag::h6: case Tag::caption:
        return BlockHints;
    case Tag::table: return TableHints;
    case Tag::tbody: case Tag::thead: case Tag::tfoot: return RowGroupHints;
    case Tag::tr: return RowHints;
    case Tag::td: case Tag::th: return CellHints;
    case Tag::img: return ImageHints;
    case Tag::hr: case Tag::col: return WidthHints;
    case Tag::ul: case Tag::ol: case Tag::li: return ListHints;
    default: return nullptr;
    }
}

}  // namespace

void AddHints(const html::Element& e, std::vector<Declaration>& out) {
    // The tests run from cheap to costly, so that most elements leave before their attribute names
    // are compared. Hints are appended; what out already holds is kept.
    if (!e.IsHtml() || e.attributes().empty()) return;
    const html::Tag t = e.tag();
    const Hints hints = HintsOf(t);
    if (!hints) return;
    const bool own = HasHintAttribute(e);
    // Cells go on without attributes of their own, because the table's border and cellpadding
    // still concern them; own is then false and their own look-ups are skipped.
    if (!own && t != html::Tag::td && t != html::Tag::th) return;
    hints(Source{e, own}, out);
}

}  // namespace ql::css
