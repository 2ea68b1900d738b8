// The longhand properties, one descriptor each: the value grammar comes
// from the property's own CSS 2.1 section (named beside its parser), with
// the later keywords that real bodies use mapped onto what we draw.
#include "htmlview/css/property_table.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <utility>

namespace ql::css {

namespace {

using value::IsIdent;
using value::Keyword;
using value::MatchKeyword;
using value::Part;

// ---- parsers --------------------------------------------------------------

using Tokens = std::vector<Token>;
using Parts = std::vector<Part>;

// Most properties take one component value.
template <bool (*F)(const Part&, Value*)>
bool One(const Tokens&, const Parts& parts, Value* out) {
    // A second component makes the declaration invalid. The parser is a template argument, so each
    // instance is an ordinary function with the signature that a descriptor's parse member takes.
    return parts.size() == 1 && F(parts[0], out);
}

// 9.2.4 (https://www.w3.org/TR/CSS21/visuren.html#display-prop); flex,
// grid and flow-root lay out as blocks here, inline-flex as inline-block.
bool ParseDisplay(const Part& p, Value* out) {
    // The header, footer and column keywords stay distinct in the declared value; ToDisplay merges
    // them later. An inline-table becomes an inline-block here already, so nothing after the
    // parser can tell the two apart.
    return MatchKeyword(
        p,
        {{u"none", Kw::None_}, {u"block", Kw::Block}, {u"inline", Kw::Inline},
         {u"inline-block", Kw::InlineBlock}, {u"list-item", Kw::ListItem}, {u"table", Kw::Table},
         {u"inline-table", Kw::InlineBlock}, {u"table-row-group", Kw::TableRowGroup},
         {u"table-header-group", Kw::TableHeaderGroup}, {u"table-footer-group", Kw::TableFooterGroup},
         {u"table-row", Kw::TableRow}, {u"table-cell", Kw::TableCell}, {u"table-caption", Kw::TableCaption},
         {u"table-column", Kw::TableColumn}, {u"table-column-group", Kw::TableColumnGroup},
         {u"flex", Kw::Block}, {u"grid", Kw::Block}, {u"flow-root", Kw::Block}, {u"inline-flex", Kw::InlineBlock}},
        out);
}

// Does not go through One because ParseColour wants the token list as well as the part.
bool ParseColourValue(const Tokens& tokens, const Parts& parts, Value* out) {
    return parts.size() == 1 && value::ParseColour(tokens, parts[0], out);
}

// 10.2 (https://www.w3.org/TR/CSS21/visudet.html#the-width-property) and
// 10.5 (#the-height-property): a length, a percentage or auto.
bool ParseSize(const Part& p, Value* out) {
    // auto stays a keyword and becomes Length::Kind::Auto in ToLength. Negative lengths are not
    // among the flags passed below, unlike for vertical-align and text-indent.
    if (IsIdent(p, u"auto")) {
        *out = Keyword(Kw::Auto);
        return true;
    }
    return value::ParseLength(p, value::kAllowPercent, out);
}

// 10.4 and 10.7 (#min-max-widths, #min-max-heights): min-width and
// min-height take a length or a percentage; a later level's auto computes
// to 0 for the boxes we lay out.
bool ParseMinSize(const Part& p, Value* out) {
    // Stored as a real 0px length rather than as a keyword, so ToLength yields pixels and code
    // that reads a minimum never meets Kind::Auto from here.
    if (IsIdent(p, u"auto")) {
        *out = Value{Value::Kind::Length, Kw::None_, Unit::Px, 0, 0, {}};
        return true;
    }
    return value::ParseLength(p, value::kAllowPercent, out);
}

// max-width and max-height: a length, a percentage or none.
bool ParseMaxSize(const Part& p, Value* out) {
    // none turns into Length::Kind::None in ToLength, which is how "no limit" is told from a limit
    // of 0.
    if (IsIdent(p, u"none")) {
        *out = Keyword(Kw::None_);
        return true;
    }
    return value::ParseLength(p, value::kAllowPercent, out);
}

// 15.3 (https://www.w3.org/TR/CSS21/fonts.html#font-family-prop): the
// families, comma-separated, each one or more identifiers or a string.
bool ParseFontFamilyValue(const Tokens&, const Parts& parts, Value* out) {
    // The font shorthand calls the same function with the index of the part after the size; here
    // the family list starts at part 0.
    return value::ParseFontFamily(parts, 0, out);
}

// 16.2 (https://www.w3.org/TR/CSS21/text.html#alignment-prop), with the
// start and end of later levels for a left-to-right body.
bool ParseTextAlign(const Part& p, Value* out) {
    return MatchKeyword(p,
                        {{u"left", Kw::Left}, {u"right", Kw::Right}, {u"center", Kw::Center},
                         {u"justify", Kw::Justify}, {u"start", Kw::Left}, {u"end", Kw::Right},
                         {u"-webkit-center", Kw::Center}},
                        out);
}

// 16.3.1 (https://www.w3.org/TR/CSS21/text.html#lining-striking-props):
// none, or any of the lines once each. Blink is accepted and not drawn.
bool ParseTextDecoration(const Tokens&, const Parts& parts, Value* out) {
    if (parts.empty()) return false;
    // none counts only when it stands alone. In "none underline" it reaches the loop below,
    // matches no line name there, and the value is refused.
    if (parts.size() == 1 && IsIdent(parts[0], u"none")) {
        *out = Value{Value::Kind::Bits, Kw::None_, Unit::None, 0, 0, {}};
        return true;
    }
    // A bit apart from the three public kDeco values. It lets a repeated blink be noticed and is
    // masked off before the value is stored: "underline blink" collects 0x81 and keeps 0x01.
    constexpr std::uint32_t kBlink = 0x80;
    std::uint32_t bits = 0;
    for (const Part& q : parts) {
        std::uint32_t b = 0;
        if (IsIdent(q, u"underline")) b = kDecoUnderline;
        else if (IsIdent(q, u"overline")) b = kDecoOverline;
        else if (IsIdent(q, u"line-through")) b = kDecoLineThrough;
        else if (IsIdent(q, u"blink")) b = kBlink;
        else return false;
        // The same word twice is invalid, so "underline underline" fails at the second part.
        if (bits & b) return false;
        bits |= b;
    }
    *out = Value{Value::Kind::Bits, Kw::None_, Unit::None, 0, bits & ~kBlink, {}};
    return true;
}

// 16.6 (https://www.w3.org/TR/CSS21/text.html#white-space-prop).
bool ParseWhiteSpace(const Part& p, Value* out) {
    return MatchKeyword(p,
                        {{u"normal", Kw::Normal}, {u"pre", Kw::Pre}, {u"nowrap", Kw::Nowrap},
                         {u"pre-wrap", Kw::PreWrap}, {u"pre-line", Kw::PreLine}},
                        out);
}

// 10.8.1 (https://www.w3.org/TR/CSS21/visudet.html#propdef-vertical-align):
// a keyword, a length or a percentage.
bool ParseVerticalAlign(const Part& p, Value* out) {
    // A keyword leaves the value's kind as Keyword and a length as Length; StoreVerticalAlign
    // tells the two forms apart by that.
    if (MatchKeyword(p,
                     {{u"baseline", Kw::Baseline}, {u"top", Kw::Top}, {u"middle", Kw::Middle},
                      {u"bottom", Kw::Bottom}, {u"sub", Kw::Sub}, {u"super", Kw::Super},
                      {u"text-top", Kw::TextTop}, {u"text-bottom", Kw::TextBottom}},
                     out))
        return true;
    return value::ParseLength(p, value::kAllowPercent | value::kAllowNegative, out);
}

// 11.1.1 (https://www.w3.org/TR/CSS21/visufx.html#overflow); clip clips
// as hidden does.
bool ParseOverflow(const Part& p, Value* out) {
    // The values that share a Kw with other properties, hidden and auto, get their meaning here
    // only through ToOverflow.
    return MatchKeyword(p,
                        {{u"visible", Kw::Visible}, {u"hidden", Kw::Hidden}, {u"scroll", Kw::Scroll},
                         {u"auto", Kw::Auto}, {u"clip", Kw::Hidden}},
                        out);
}

// 16.1 (https://www.w3.org/TR/CSS21/text.html#indentation-prop).
bool ParseTextIndent(const Part& p, Value* out) {
    // Negative lengths are allowed, which is what a hanging first line uses.
    return value::ParseLength(p, value::kAllowPercent | value::kAllowNegative, out);
}

// 11.2 (https://www.w3.org/TR/CSS21/visufx.html#visibility).
bool ParseVisibility(const Part& p, Value* out) {
    return MatchKeyword(p, {{u"visible", Kw::Visible}, {u"hidden", Kw::Hidden}, {u"collapse", Kw::Collapse}},
                        out);
}

// 17.6.1 (https://www.w3.org/TR/CSS21/tables.html#separated-borders): one
// length, or a horizontal and a vertical one; only the horizontal is kept.
bool ParseBorderSpacing(const Tokens&, const Parts& parts, Value* out) {
    // Both lengths have to be valid although only the first reaches out: "2px 4px" stores 2px,
    // while "2px red" is refused as a whole. The flags are 0, so percentages are not asked for
    // either.
    if (parts.size() == 2) {
        Value vertical;
        return value::ParseLength(parts[0], 0, out) && value::ParseLength(parts[1], 0, &vertical);
    }
    return parts.size() == 1 && value::ParseLength(parts[0], 0, out);
}

// 17.6 (https://www.w3.org/TR/CSS21/tables.html#borders).
bool ParseBorderCollapse(const Part& p, Value* out) {
    return MatchKeyword(p, {{u"collapse", Kw::Collapse}, {u"separate", Kw::Separate}}, out);
}

// ---- computed values ------------------------------------------------------

int BorderPx(const Length& l) {
    // Anything that is not a positive pixel length draws no border. Otherwise the width is a whole
    // number of pixels, at least 1: 0.4 gives 1 and 2.7 gives 2.
    if (l.kind != Length::Kind::Px || l.value <= 0) return 0;
    if (l.value < 1) return 1;
    return static_cast<int>(std::floor(l.value));
}

// The default covers inline itself and any keyword without a case, so a new display keyword added
// to the parser lays out as inline until it gets a case here.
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
    // Hidden and none are the same from here on; code that reads the computed style cannot tell
    // them apart.
    default: return BorderStyle::None;  // none and hidden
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
    // Kw::None_ arrives here, so "list-style: none" ends up with no marker.
    default: return ListStyle::None;
    }
}

TextAlign ToTextAlign(Kw k) {
    switch (k) {
    case Kw::Right: return TextAlign::Right;
    case Kw::Center: return TextAlign::Center;
    case Kw::Justify: return TextAlign::Justify;
    // Left is both an explicit choice and the fallback, which matches the property's initial value
    // in the table.
    default: return TextAlign::Left;
    }
}

WhiteSpace ToWhiteSpace(Kw k) {
    switch (k) {
    case Kw::Pre: return WhiteSpace::Pre;
    case Kw::Nowrap: return WhiteSpace::Nowrap;
    case Kw::PreWrap: return WhiteSpace::PreWrap;
    case Kw::PreLine: return WhiteSpace::PreLine;
    default: return WhiteSpace::Normal;
    }
}

Overflow ToOverflow(Kw k) {
    switch (k) {
    case Kw::Hidden: return Overflow::Hidden;
    case Kw::Scroll: return Overflow::Scroll;
    case Kw::Auto: return Overflow::Auto;
    default: return Overflow::Visible;
    }
}

VerticalAlign ToVerticalAlign(Kw k) {
    switch (k) {
    case Kw::Top: return VerticalAlign::Top;
    case Kw::Middle: return VerticalAlign::Middle;
    case Kw::Bottom: return VerticalAlign::Bottom;
    case Kw::Sub: return VerticalAlign::Sub;
    case Kw::Super: return VerticalAlign::Super;
    case Kw::TextTop: return VerticalAlign::TextTop;
    case Kw::TextBottom: return VerticalAlign::TextBottom;
    // Kw::Baseline has no case of its own and lands here.
    default: return VerticalAlign::Baseline;
    }
}

// ---- storage --------------------------------------------------------------

using S = ComputedStyle;
using C = ApplyContext;
using P = PendingColours;

// The field is a pointer to a member given as a template argument, so each property gets its own
// small function whose address can sit in the constexpr table.
template <auto Field>
void CopyField(S& s, const S& from) {
    s.*Field = from.*Field;
}
// Equality is exact, floats included; a tiny difference in a length counts as a change.
template <auto Field>
bool SameField(const S& a, const S& b) {
    return a.*Field == b.*Field;
}
template <auto Field, int Side>
void CopySide(S& s, const S& from) {
    (s.*Field)[Side] = (from.*Field)[Side];
}
// Looks at one side only, so each of the four longhands reports its own change.
template <auto Field, int Side>
bool SameSide(const S& a, const S& b) {
    return (a.*Field)[Side] == (b.*Field)[Side];
}
// Where a property is stored: one field, or one side of a four-sided one.
template <auto Field>
constexpr PropertyDescriptor::Storage kField{CopyField<Field>, SameField<Field>};
// Side counts top, right, bottom, left from 0. The copy and the comparison are built from the same
// Field and Side, so they cannot drift apart.
template <auto Field, int Side>
constexpr PropertyDescriptor::Storage kSide{CopySide<Field, Side>, SameSide<Field, Side>};

// ToLength multiplies em and ex by c.fontSize, so the context's font size has to be settled before
// lengths are stored. Store functions all share this signature, and the parameters one does not
// need are left unnamed.
template <auto Field>
void StoreLength(S& s, const S&, const Value& v, const C& c, P&) {
    s.*Field = ToLength(v, c);
}
template <auto Field, int Side>
void StoreSideLength(S& s, const S&, const Value& v, const C& c, P&) {
    (s.*Field)[Side] = ToLength(v, c);
}
// Convert is one of the To functions above. It sees the keyword only, so this fits properties
// whose parser yields nothing but keywords.
template <auto Field, auto Convert>
void StoreKeyword(S& s, const S&, const Value& v, const C&, P&) {
    s.*Field = Convert(v.keyword);
}

// 8.5.1: thin, medium and thick are 1, 3 and 5 px; a fraction of a pixel
// still draws one.
template <int Side>
void StoreBorderWidth(S& s, const S&, const Value& v, const C& c, P&) {
    // Rounding comes after scaling: at a scale of 1.5 a 1px border is 1.5 and draws as 1, and at
    // 0.5 it still draws as 1.
    s.borderWidth[Side] = BorderPx(ToLength(v, c));
}
template <int Side>
void StoreBorderStyle(S& s, const S&, const Value& v, const C&, P&) {
    s.borderStyle[Side] = ToBorderStyle(v.keyword);
}
// 8.5.2: a border colour not given is the element's color.
template <int Side>
void StoreBorderColour(S& s, const S&, const Value& v, const C&, P& pending) {
    // The flag is written both ways, so a later real colour clears what an earlier currentcolor
    // set. With a keyword the stored colour is left alone, and the flag says that the side still
    // has to take the element's color.
    pending.borderCurrent[Side] = v.kind == Value::Kind::Keyword;
    if (v.kind != Value::Kind::Keyword) s.borderColour[Side] = v.argb;
}

// 14.1: currentColor in color itself is the parent's colour.
void StoreColour(S& s, const S& parent, const Value& v, const C&, P&) {
    // The parent's colour is final by then, whereas s.colour is the very value being set.
    s.colour = v.kind == Value::Kind::Keyword ? parent.colour : v.argb;
}
void StoreBackground(S& s, const S&, const Value& v, const C&, P&) {
    // Reads the element's own colour on the spot, with no pending flag as for the borders, so
    // color must have been stored before background-color. Prop lists them in that order.
    s.background = v.kind == Value::Kind::Keyword ? s.colour : v.argb;
}
void StoreFontFamily(S& s, const S&, const Value& v, const C&, P&) {
    // When the text is unchanged the current string is kept, which saves an allocation and lets
    // SameFontFamily succeed on the pointers alone.
    if (!s.fontFamily || *s.fontFamily != v.text) s.fontFamily = std::make_shared<const std::u16string>(v.text);
}

// 15.7: percentages and em are of the parent's font size; the result is
// held to what a font can be drawn at.
void StoreFontSize(S& s, const S& parent, const Value& v, const C& c, P&) {
    // With a parent of 16px, 150% and 1.5em both give 24 and 2ex gives 16; 12pt gives 12 * 96 / 72
    // = 16 at scale 1. Only the last branch applies c.scale: the parent's size already contains
    // it, and applying it again would enlarge the text at each level of nesting.
    float size;
    if (v.unit == Unit::Percent) size = parent.fontSize * v.number / 100.0f;
    else if (v.unit == Unit::Em) size = parent.fontSize * v.number;
    else if (v.unit == Unit::Ex) size = parent.fontSize * v.number * 0.5f;
    else if (v.unit == Unit::Rem) size = c.rootFontSize * v.number;
    else size = v.number * UnitFactor(v.unit) * c.scale;
    // The lower bound is 0, so a zero size is kept as it is.
    s.fontSize = std::clamp(size, 0.0f, 2048.0f);
}

// 15.6: bolder and lighter step from the parent's weight.
void StoreFontWeight(S& s, const S& parent, const Value& v, const C&, P&) {
    // Numeric weights are stored as given; only the relative keywords look at the parent.
    if (v.kind == Value::Kind::Number) {
        s.fontWeight = static_cast<int>(v.number);
        return;
    }
    const int p = parent.fontWeight;
    switch (v.keyword) {
    case Kw::Bold: s.fontWeight = 700; break;
    // The steps are those of the CSS weight table: from a parent of 300 bolder gives 400, from 400
    // it gives 700, from 600 it gives 900. Lighter takes 500 to 100, 700 to 400 and 900 to 700.
    case Kw::Bolder: s.fontWeight = p < 400 ? 400 : p < 600 ? 700 : 900; break;
    case Kw::Lighter: s.fontWeight = p < 600 ? 100 : p < 800 ? 400 : 700; break;
    default: s.fontWeight = 400; break;
    }
}

void StoreFontStyle(S& s, const S&, const Value& v, const C&, P&) {
    // The style has a single flag, so oblique is drawn as italic.
    s.italic = v.keyword == Kw::Italic || v.keyword == Kw::Oblique;
}

// 10.8.1: a number is kept as a factor (children inherit the factor, not
// the product); a percentage computes to a length of this font size.
void StoreLineHeight(S& s, const S&, const Value& v, const C& c, P&) {
    // Here the kinds of Length carry meanings of their own: None is normal, Auto holds the number
    // as a factor of the font size, and Px is a fixed height. A reader of lineHeight must not take
    // Auto for the auto of width.
    if (v.kind == Value::Kind::Keyword) {
        s.lineHeight = {Length::Kind::None, 0};
    } else if (v.kind == Value::Kind::Number) {
        s.lineHeight = {Length::Kind::Auto, v.number};
    } else {
        Length l = ToLength(v, c);
        // Uses s.fontSize, so font-size must be stored first. At 20px, 150% becomes 30px and
        // children inherit those 30px whatever their own size; the number 1.5 would stay a factor
        // and give a 10px child 15px.
        if (l.kind == Length::Kind::Percent) l = {Length::Kind::Px, ClampPx(l.value * s.fontSize / 100)};
        s.lineHeight = l;
    }
}

void StoreTextDecoration(S& s, const S&, const Value& v, const C&, P&) {
    // ParseTextDecoration puts its bits into argb, the only integer field of Value; no colour is
    // involved.
    s.textDecoration = static_cast<std::uint8_t>(v.argb);
}

void StoreVerticalAlign(S& s, const S&, const Value& v, const C& c, P&) {
    // Any value that is not a length is treated as a keyword. A length sets two fields: the mode
    // VerticalAlign::Length and the distance itself.
    if (v.kind != Value::Kind::Length) {
        s.verticalAlign = ToVerticalAlign(v.keyword);
        return;
    }
    s.verticalAlign = VerticalAlign::Length;
    Length l = ToLength(v, c);
    if (l.kind == Length::Kind::Percent) l = {Length::Kind::Px, 0};  // resolved in layout
    s.verticalAlignLength = l;
}
// One property in two fields, so kField does not fit. The mode and its length are copied together,
// since a mode of Length means nothing without the distance.
void CopyVerticalAlign(S& s, const S& from) {
    s.verticalAlign = from.verticalAlign;
    s.verticalAlignLength = from.verticalAlignLength;
}
bool SameVerticalAlign(const S& a, const S& b) {
    return a.verticalAlign == b.verticalAlign && a.verticalAlignLength == b.verticalAlignLength;
}

// Families are shared strings: equal text is the same family.
void CopyFontFamily(S& s, const S& from) { s.fontFamily = from.fontFamily; }
// The pointer test comes first: it is cheap for inherited families, which share one string, and it
// covers two null pointers. The && chain keeps a single null from being dereferenced and makes it
// count as different.
bool SameFontFamily(const S& a, const S& b) {
    return a.fontFamily == b.fontFamily || (a.fontFamily && b.fontFamily && *a.fontFamily == *b.fontFamily);
}

// The style keeps only a bool, so collapse has the same effect as hidden.
void StoreVisibility(S& s, const S&, const Value& v, const C&, P&) { s.visible = v.keyword == Kw::Visible; }

void StoreBorderSpacing(S& s, const S&, const Value& v, const C& c, P&) {
    // Rounded to whole pixels, halves upwards: 2.4 gives 2 and 2.5 gives 3. Any length that is not
    // in pixels counts as no spacing.
    const Length l = ToLength(v, c);
    s.borderSpacing = l.kind == Length::Kind::Px ? static_cast<int>(std::lround(l.value)) : 0;
}

void StoreBorderCollapse(S& s, const S&, const Value& v, const C&, P&) {
    s.borderCollapse = v.keyword == Kw::Collapse;
}

// ---- the table ------------------------------------------------------------

constexpr bool kInherits = true, kOwn = false;
// What a change of the property asks of the view (CompareStyles).
constexpr StyleChange kLayout = StyleChange::Layout, kPaint = StyleChange::Paint;

using value::ParseBorderStyle;
using value::ParseBorderWidth;
using value::ParseFontSize;
using value::ParseFontStyle;
using value::ParseFontWeight;
using value::ParseLineHeight;
using value::ParseListStyleType;
using value::ParseMarginValue;
using value::ParsePaddingValue;

// The four sides of a box property, top, right, bottom, left (8.1).
#define QL_SIDES(Id, name, initial, Parser, Store, Field)                                                      \
    {Prop::Id##Top, u"" name "-top", initial, kOwn, One<Parser>, Store<Field, 0>, kSide<Field, 0>},          \
        {Prop::Id##Right, u"" name "-right", initial, kOwn, One<Parser>, Store<Field, 1>, kSide<Field, 1>},  \
        {Prop::Id##Bottom, u"" name "-bottom", initial, kOwn, One<Parser>, Store<Field, 2>, kSide<Field, 2>}, \
        {Prop::Id##Left, u"" name "-left", initial, kOwn, One<Parser>, Store<Field, 3>, kSide<Field, 3>}
// Unlike QL_SIDES, the side stands in the middle of these names, the parser is passed ready for
// the table (colours cannot use One), the Store templates take only the side, and the kind of
// change is given: colours need a repaint, widths and styles a new layout.
#define QL_BORDER_SIDES(What, what, initial, Parser, Store, Field, change)                                       \
    {Prop::BorderTop##What, u"border-top-" what, initial, kOwn, Parser, Store<0>, kSide<Field, 0>, change},       \
        {Prop::BorderRight##What, u"border-right-" what, initial, kOwn, Parser, Store<1>, kSide<Field, 1>, change}, \
        {Prop::BorderBottom##What, u"border-bottom-" what, initial, kOwn, Parser, Store<2>,                  \
         kSide<Field, 2>, change},                                                                        \
        {Prop::BorderLeft##What, u"border-left-" what, initial, kOwn, Parser, Store<3>, kSide<Field, 3>, change}

}  // namespace

// In Prop's order. Colour and family initials are ours: CSS 2.1 leaves
// them to the user agent.
constexpr PropertyDescriptor kPropertyTable[] = {
    {Prop::Display, u"display", u"inline", kOwn, One<ParseDisplay>, StoreKeyword<&S::display, ToDisplay>,
     kField<&S::display>, kLayout},
    // 8.3 (https://www.w3.org/TR/CSS21/box.html#margin-properties).
    QL_SIDES(Margin, "margin", u"0", ParseMarginValue, StoreSideLength, &S::margin),
    // 8.4 (https://www.w3.org/TR/CSS21/box.html#padding-properties).
    QL_SIDES(Padding, "padding", u"0", ParsePaddingValue, StoreSideLength, &S::padding),
    // 8.5.1 to 8.5.3 (https://www.w3.org/TR/CSS21/box.html#border-properties).
    QL_BORDER_SIDES(Width, "width", u"medium", One<ParseBorderWidth>, StoreBorderWidth, &S::borderWidth, kLayout),
    QL_BORDER_SIDES(Style, "style", u"none", One<ParseBorderStyle>, StoreBorderStyle, &S::borderStyle, kLayout),
    QL_BORDER_SIDES(Color, "color", u"currentcolor", ParseColourValue, StoreBorderColour, &S::borderColour, kPaint),
    {Prop::Width, u"width", u"auto", kOwn, One<ParseSize>, StoreLength<&S::width>, kField<&S::width>, kLayout},
    {Prop::Height, u"height", u"auto", kOwn, One<ParseSize>, StoreLength<&S::height>, kField<&S::height>, kLayout},
    {Prop::MinWidth, u"min-width", u"0", kOwn, One<ParseMinSize>, StoreLength<&S::minWidth>,
     kField<&S::minWidth>, kLayout},
    {Prop::MinHeight, u"min-height", u"0", kOwn, One<ParseMinSize>, StoreLength<&S::minHeight>,
     kField<&S::minHeight>, kLayout},
    {Prop::MaxWidth, u"max-width", u"none", kOwn, One<ParseMaxSize>, StoreLength<&S::maxWidth>,
     kField<&S::maxWidth>, kLayout},
    {Prop::MaxHeight, u"max-height", u"none", kOwn, One<ParseMaxSize>, StoreLength<&S::maxHeight>,
     kField<&S::maxHeight>, kLayout},
    // 14.1 (https://www.w3.org/TR/CSS21/colors.html#colors).
    {Prop::Color, u"color", u"black", kInherits, ParseColourValue, StoreColour, kField<&S::colour>, kPaint},
    // 14.2.1 (https://www.w3.org/TR/CSS21/colors.html#background-properties).
    {Prop::BackgroundColor, u"background-color", u"transparent", kOwn, ParseColourValue, StoreBackground,
     kField<&S::background>, kPaint},
    {Prop::FontFamily, u"font-family", u"Tahoma", kInherits, ParseFontFamilyValue, StoreFontFamily,
     {CopyFontFamily, SameFontFamily}, kLayout},
    // 15.7 (https://www.w3.org/TR/CSS21/fonts.html#font-size-props).
    {Prop::FontSize, u"font-size", u"medium", kInherits, One<ParseFontSize>, StoreFontSize,
     kField<&S::fontSize>, kLayout},
    // 15.6 (https://www.w3.org/TR/CSS21/fonts.html#font-boldness).
    {Prop::FontWeight, u"font-weight", u"normal", kInherits, One<ParseFontWeight>, StoreFontWeight,
     kField<&S::fontWeight>, kLayout},
    // 15.4 (https://www.w3.org/TR/CSS21/fonts.html#font-styling).
    {Prop::FontStyle, u"font-style", u"normal", kInherits, One<ParseFontStyle>, StoreFontStyle,
     kField<&S::italic>, kLayout},
    // 10.8.1 (https://www.w3.org/TR/CSS21/visudet.html#line-height).
    {Prop::LineHeight, u"line-height", u"normal", kInherits, One<ParseLineHeight>, StoreLineHeight,
     kField<&S::lineHeight>, kLayout},
    {Prop::TextAlign, u"text-align", u"left", kInherits, One<ParseTextAlign>,
     StoreKeyword<&S::textAlign, ToTextAlign>, kField<&S::textAlign>, kLayout},
    {Prop::TextDecoration, u"text-decoration", u"none", kOwn, ParseTextDecoration, StoreTextDecoration,
     kField<&S::textDecoration>, kPaint},
    {Prop::WhiteSpace, u"white-space", u"normal", kInherits, One<ParseWhiteSpace>,
     StoreKeyword<&S::whiteSpace, ToWhiteSpace>, kField<&S::whiteSpace>, kLayout},
    {Prop::VerticalAlign, u"vertical-align", u"baseline", kOwn, One<ParseVerticalAlign>, StoreVerticalAlign,
     {CopyVerticalAlign, SameVerticalAlign}, kLayout},
    // 12.5.1 (https://www.w3.org/TR/CSS21/generate.html#propdef-list-style-type).
    {Prop::ListStyleType, u"list-style-type", u"disc", kInherits, One<ParseListStyleType>,
     StoreKeyword<&S::listStyle, ToListStyle>, kField<&S::listStyle>, kLayout},
    {Prop::Overflow, u"overflow", u"visible", kOwn, One<ParseOverflow>, StoreKeyword<&S::overflow, ToOverflow>,
     kField<&S::overflow>, kLayout},
    {Prop::TextIndent, u"text-indent", u"0", kInherits, One<ParseTextIndent>, StoreLength<&S::textIndent>,
     kField<&S::textIndent>, kLayout},
    {Prop::Visibility, u"visibility", u"visible", kInherits, One<ParseVisibility>, StoreVisibility,
     kField<&S::visible>, kPaint},
    {Prop::BorderSpacing, u"border-spacing", u"0", kInherits, ParseBorderSpacing, StoreBorderSpacing,
     kField<&S::borderSpacing>, kLayout},
    {Prop::BorderCollapse, u"border-collapse", u"separate", kInherits, One<ParseBorderCollapse>,
     StoreBorderCollapse, kField<&S::borderCollapse>, kLayout},
};

#undef QL_SIDES
#undef QL_BORDER_SIDES

namespace {

// Every id has its descriptor, at its own index: a property added to Prop
// without one, or one out of place, does not build.
constexpr bool EveryIdInPlace() {
    // Runs in the compiler through the static_assert below. Code that uses a Prop's number as an
    // index into the table relies on this.
    for (int i = 0; i < kPropCount; ++i)
        if (kPropertyTable[i].id != static_cast<Prop>(i)) return false;
    return true;
}
// Catches a missing or a surplus descriptor by count; the next assertion catches two that were
// swapped, which leaves the count right.
static_assert(std::size(kPropertyTable) == kPropCount, "each Prop needs its descriptor in kPropertyTable");
static_assert(EveryIdInPlace(), "kPropertyTable must list the descriptors in Prop's order");

// The inherited properties' copies, unrolled over the table at compile
// time: every full cascade starts with them, and calls through pointers
// would cost more than the copies.
template <std::size_t... I>
void CopyInheritedAt(ComputedStyle& s, const ComputedStyle& from, std::index_sequence<I...>) {
    (..., [&] {
        // The condition is decided in the compiler for each index, so properties that are not
        // inherited leave no code behind. The fold over the comma runs the copies in table order.
        if constexpr (kPropertyTable[I].inherited) kPropertyTable[I].stored.copy(s, from);
    }());
}

// Finds the heaviest change between two styles. Both sides are read through the descriptors, so a
// new property takes part as soon as it is in the table.
template <std::size_t... I>
StyleChange ComparePropertiesAt(const ComputedStyle& a, const ComputedStyle& b, std::index_sequence<I...>) {
    StyleChange most = StyleChange::None;
    (..., [&] {
        constexpr const PropertyDescriptor& d = kPropertyTable[I];
        // A comparison is made only if it could raise the result. Once color has differed and most
        // is Paint, further Paint properties are skipped, but font-size is still compared; if it
        // differs, most becomes Layout and nothing after it is compared.
        if (most != StyleChange::Layout && most != d.change && !d.stored.same(a, b)) most = d.change;
    }());
    return most;
}

}  // namespace

// The index sequence 0 to kPropCount - 1 is what unrolls the table; the assertions above guarantee
// that it matches the table's length.
StyleChange CompareProperties(const ComputedStyle& a, const ComputedStyle& b) {
    return ComparePropertiesAt(a, b, std::make_index_sequence<kPropCount>());
}

// Overwrites the inherited fields of s, so it has to run before the element's own declarations are
// stored. Fields of other properties, such as margin or background, are not touched.
void CopyInherited(ComputedStyle& s, const ComputedStyle& from) {
    CopyInheritedAt(s, from, std::make_index_sequence<kPropCount>());
}

// The table has static storage, so the span stays valid for as long as the program runs.
std::span<const PropertyDescriptor> PropertyTable() { return kPropertyTable; }

// An exact comparison: the caller must have lowered the name, as ParseDeclaration does. A
// shorthand is not in this table and gives null.
const PropertyDescriptor* FindProperty(std::u16string_view lowerName) {
    for (const PropertyDescriptor& d : kPropertyTable)
        if (d.name == lowerName) return &d;
    return nullptr;
}

const Value& InitialValue(Prop p) {
    // Parsed once at the first call, by the same parsers that read style sheets, so the initial
    // column is written as ordinary CSS text. The returned references point into this array and
    // stay valid.
    static const std::array<Value, kPropCount> initial = [] {
        // An entry whose parse fails without writing stays a default Value, that is the keyword
        // None_.
        std::array<Value, kPropCount> out{};
        for (const PropertyDescriptor& d : kPropertyTable) {
            std::vector<Token> tokens = Tokenize(d.initial);
            tokens.pop_back();  // the end of the input
            std::vector<Part> parts;
            value::SplitParts(tokens, parts);
            // A descriptor whose initial text does not parse leaves the
            // default value; the table's test names it.
            d.parse(tokens, parts, &out[static_cast<int>(d.id)]);
        }
        return out;
    }();
    // p must be a real property: Count_ would index one past the end.
    return initial[static_cast<int>(p)];
}

// CSS pixels per absolute unit, all tied to 96 px to the inch: 72pt, 6pc, 2.54cm and 25.4mm each
// come to 96. The default of 1 is meant for px and for numbers without a unit; em, ex, rem and
// percentages must be handled before the call, as ToLength and StoreFontSize do.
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
    // Only NaN differs from itself. It has to be caught first, because both comparisons below are
    // false for it and it would pass through unchanged. Infinities end up at plus or minus one
    // million.
    if (!(v == v)) return 0;
    return v > kMax ? kMax : v < -kMax ? -kMax : v;
}

// Turns a declared value into the computed form. Keywords other than auto and none give a default
// Length, so properties with keywords of their own, such as line-height and vertical-align, sort
// those out before they call this.
Length ToLength(const Value& v, const ApplyContext& c) {
    if (v.kind == Value::Kind::Keyword) {
        if (v.keyword == Kw::Auto) return {Length::Kind::Auto, 0};
        if (v.keyword == Kw::None_) return {Length::Kind::None, 0};
        return {};
    }
    // Kept as a percentage, since the size it refers to is not known here. StoreLineHeight
    // resolves its own, because that base is the font size.
    if (v.unit == Unit::Percent) return {Length::Kind::Percent, v.number};
    float px;
    // With a font size of 16, 1.5em is 24 and 2ex is 16. An absolute unit is converted and then
    // scaled: 12pt is 16px at scale 1 and 32px at scale 2. Relative units leave c.scale out
    // because the font sizes they multiply went through it already.
    switch (v.unit) {
    case Unit::Em: px = v.number * c.fontSize; break;
    case Unit::Ex: px = v.number * c.fontSize * 0.5f; break;
    case Unit::Rem: px = v.number * c.rootFontSize; break;
    default: px = v.number * UnitFactor(v.unit) * c.scale; break;
    }
    return {Length::Kind::Px, ClampPx(px)};
}

// ParseWideKeyword relies on this to turn unset into inherit or initial, so the inherited column
// of the table decides that as well as what CopyInherited copies.
bool IsInherited(Prop p) { return Describe(p).inherited; }

std::u16string_view PropName(Prop p) { return Describe(p).name; }

}  // namespace ql::css
