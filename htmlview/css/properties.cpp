// Declarations: a longhand is parsed by its descriptor in the property
// table; the shorthands of CSS 2.1 are expanded here into their longhands,
// each section named beside its expansion. The wide keywords (inherit,
// initial, unset) are taken for every property before its own grammar
// (https://www.w3.org/TR/CSS21/cascade.html#value-def-inherit).
#include "htmlview/css/properties.h"

#include <array>

#include "htmlview/css/colours.h"
#include "htmlview/css/property_table.h"
#include "htmlview/css/value_parsers.h"

namespace ql::css {

namespace {

using namespace value;  // the value parsers are this file's vocabulary

using Out = std::vector<Declaration>;

// The value is copied into the declaration, so a caller can push the same Value for several
// longhands, as ExpandBorder does for the four sides.
void Push(Out& out, Prop p, const Value& v, bool important) {
    out.push_back(Declaration{p, important, v});
}

// One to four values for top, right, bottom, left.
template <typename F>
bool ParseBoxShorthand(const std::vector<Part>& parts, F parseOne, const Prop (&props)[4],
                       bool important, Out& out) {
    // An empty value or a fifth part makes the whole declaration invalid. All parts are parsed
    // into v before the first Push, so a bad third value cannot leave the first two sides in out.
    if (parts.empty() || parts.size() > 4) return false;
    Value v[4];
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (!parseOne(parts[i], &v[i])) return false;
    // The row is the number of values given and the column is the side; the entry is the index of
    // the value that side takes. For "1px 2px 3px" row 3 is {0, 1, 2, 1}: top 1px, right 2px,
    // bottom 3px, and left repeats the right's 2px. Row 0 only fills the place, since an empty
    // list was turned away above.
    static constexpr int kMap[5][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1},
                                       {0, 1, 2, 3}};
    for (int side = 0; side < 4; ++side) Push(out, props[side], v[kMap[parts.size()][side]], important);
    return true;
}

// This order, top, right, bottom, left, is shared by kMap's columns, by the side numbers 0 to 3 of
// ExpandBorder and by the Side indices in the property table. Reordering one of these arrays alone
// would send values to the wrong side.
constexpr Prop kMargins[4] = {Prop::MarginTop, Prop::MarginRight, Prop::MarginBottom,
                              Prop::MarginLeft};
constexpr Prop kPaddings[4] = {Prop::PaddingTop, Prop::PaddingRight, Prop::PaddingBottom,
                               Prop::PaddingLeft};
constexpr Prop kBorderWidths[4] = {Prop::BorderTopWidth, Prop::BorderRightWidth,
                                   Prop::BorderBottomWidth, Prop::BorderLeftWidth};
constexpr Prop kBorderStyles[4] = {Prop::BorderTopStyle, Prop::BorderRightStyle,
                                   Prop::BorderBottomStyle, Prop::BorderLeftStyle};
constexpr Prop kBorderColours[4] = {Prop::BorderTopColor, Prop::BorderRightColor,
                                    Prop::BorderBottomColor, Prop::BorderLeftColor};


// font: [style || variant || weight]? size [/ line-height]? family
bool ParseFontShorthand(const std::vector<Part>& parts, bool important, Out& out) {
    static constexpr std::u16string_view kSystemFonts[] = {u"caption", u"icon", u"menu",
                                                           u"message-box", u"small-caption",
                                                           u"status-bar"};
    // The shorthand resets what it does not mention: a style, weight or line height that is left
    // out goes out as normal and so overrides an earlier declaration of that longhand. Size and
    // family have no default here because the grammar demands both.
    Value style = Keyword(Kw::Normal), weight = Keyword(Kw::Normal), size, lineHeight = Keyword(Kw::Normal),
          family;
    // A system font name counts only when it is the entire value. Any other single part falls
    // through to the general grammar below.
    if (parts.size() == 1)
        for (auto name : kSystemFonts)
            if (IsIdent(parts[0], name)) {
                // The system's message font: the same as the default body text.
                Push(out, Prop::FontStyle, style, important);
                Push(out, Prop::FontWeight, weight, important);
                // The size is a plain 11px length, so StoreFontSize later multiplies it by the
                // context's scale like any other absolute size.
                Push(out, Prop::FontSize, Value{Value::Kind::Length, Kw::None_, Unit::Px, 11, 0, {}},
                     important);
                Push(out, Prop::LineHeight, lineHeight, important);
                Value f;
                f.kind = Value::Kind::String;
                f.text = u"Tahoma";
                Push(out, Prop::FontFamily, f, important);
                return true;
            }
    std::size_t i = 0;
    int prefixCount = 0;
    // Up to three leading words may come in any order, and the first part that is none of them
    // ends the loop and must be the size. For "italic bold 12px/1.5 Arial" the loop stops at i =
    // 2, the size is read there, the slash is part 3, the line height part 4, and the family
    // starts at part 5.
    for (; i < parts.size() && prefixCount < 3; ++i) {
        const Part& p = parts[i];
        Value v;
        // A normal may stand for the style, the variant or the weight. There is no need to tell
        // which, as all start out normal; it only uses up one of the three places.
        if (IsIdent(p, u"normal")) {
            ++prefixCount;
            continue;
        }
        // The variant is checked and counted but has no longhand in Prop, so nothing is pushed for
        // it.
        if (IsIdent(p, u"small-caps")) {
            ++prefixCount;
            continue;
        }
        if (ParseFontStyle(p, &v)) {
            style = v;
            ++prefixCount;
            continue;
        }
        // A bare 0 is also a valid size, so it is not offered to the weight parser. In "0 Arial"
        // the loop breaks at the 0 and ParseFontSize gets it.
        if (p.tok->type != TokenType::Number || p.tok->number != 0) {
            if (ParseFontWeight(p, &v)) {
                weight = v;
                ++prefixCount;
                continue;
            }
        }
        break;
    }
    if (i >= parts.size() || !ParseFontSize(parts[i], &size)) return false;
    ++i;
    // The line height is optional, but once the slash is there a valid one must follow; "12px/
    // Arial" fails because Arial is then read as the line height.
    if (i < parts.size() && parts[i].tok->type == TokenType::Delim && parts[i].tok->delim == '/') {
        ++i;
        if (i >= parts.size() || !ParseLineHeight(parts[i], &lineHeight)) return false;
        ++i;
    }
    if (!ParseFontFamily(parts, i, &family)) return false;
    // Nothing is pushed until the family has parsed, which keeps ParseDeclaration's promise that a
    // failed value appends nothing.
    Push(out, Prop::FontStyle, style, important);
    Push(out, Prop::FontWeight, weight, important);
    Push(out, Prop::FontSize, size, important);
    Push(out, Prop::LineHeight, lineHeight, important);
    Push(out, Prop::FontFamily, family, important);
    return true;
}

// border and border-<side>: width || style || colour.
bool ParseBorderSide(const std::vector<Token>& v, const std::vector<Part>& parts, Value* width,
                     Value* style, Value* colour) {
    if (parts.empty() || parts.size() > 3) return false;
    // Each part is tried as a width, then a style, then a colour, and each kind is taken once. In
    // "2px solid 3px" the second length finds hasW set, fits neither of the other kinds, and the
    // value is refused.
    bool hasW = false, hasS = false, hasC = false;
    *width = Value{Value::Kind::Length, Kw::None_, Unit::Px, 3, 0, {}};
    *style = Keyword(Kw::None_);
    *colour = Keyword(Kw::CurrentColor);
    for (const Part& p : parts) {
        Value x;
        if (!hasW && ParseBorderWidth(p, &x)) {
            *width = x;
            hasW = true;
        } else if (!hasS && ParseBorderStyle(p, &x)) {
            *style = x;
            hasS = true;
        } else if (!hasC && ParseColour(v, p, &x)) {
            *colour = x;
            hasC = true;
        } else {
            return false;
        }
    }
    return true;
}


// 8.5.4 (https://www.w3.org/TR/CSS21/box.html#border-shorthand-properties):
// border sets all four sides, border-<side> one; side -1 is all.
bool ExpandBorder(const std::vector<Token>& tokens, const std::vector<Part>& parts, int side, bool important,
                  Out& out) {
    // The outputs of ParseBorderSide start at medium (3px), none and currentcolor, so parts left
    // out are reset too: "border: red" also sets the style to none. On failure they may be half
    // filled, but are dropped here before any Push.
    Value w, s, c;
    if (!ParseBorderSide(tokens, parts, &w, &s, &c)) return false;
    for (int i = 0; i < 4; ++i) {
        if (side >= 0 && side != i) continue;
        Push(out, kBorderWidths[i], w, important);
        Push(out, kBorderStyles[i], s, important);
        Push(out, kBorderColours[i], c, important);
    }
    return true;
}

// 14.2.1 (https://www.w3.org/TR/CSS21/colors.html#background-properties):
// only the colour is drawn; images, positions and repeats are accepted and
// left out.
bool ExpandBackground(const std::vector<Token>& tokens, const std::vector<Part>& parts, bool important, Out& out) {
    Value colour;
    colour.kind = Value::Kind::Colour;
    colour.argb = 0;
    bool seen = false;
    for (const Part& p : parts) {
        Value c;
        if (p.tok->type != TokenType::Url && p.tok->type != TokenType::Function && ParseColour(tokens, p, &c)) {
            // A second colour makes the whole value invalid. With no colour at all, the
            // transparent default set above is pushed, so the shorthand still clears an earlier
            // background-color.
            if (seen) return false;
            colour = c;
            seen = true;
        }
    }
    Push(out, Prop::BackgroundColor, colour, important);
    return true;
}

// 12.5.1 (https://www.w3.org/TR/CSS21/generate.html#lists): only the type
// is drawn; a lone none is the type none.
bool ExpandListStyle(const std::vector<Part>& parts, bool important, Out& out) {
    Value type = Keyword(Kw::Disc);
    bool sawNone = false, sawType = false;
    for (const Part& p : parts) {
        Value t;
        // The none test comes before the type parser so that none is only noted and does not use
        // up the type. "none square" therefore gives square, with the none left to the image,
        // while "none" alone gives none.
        if (IsIdent(p, u"none")) {
            sawNone = true;
        } else if (ParseListStyleType(p, &t)) {
            // Two types, as in "disc square", are invalid.
            if (sawType) return false;
            type = t;
            sawType = true;
        } else if (!IsIdent(p, u"inside") && !IsIdent(p, u"outside") && p.tok->type != TokenType::Url) {
            return false;
        }
    }
    if (sawNone && !sawType) type = Keyword(Kw::None_);
    Push(out, Prop::ListStyleType, type, important);
    return true;
}

// A shorthand: its name, the longhands it sets (for the wide keywords) and
// its expansion of any other value.
struct Shorthand {
    // Stored in lower case, since FindShorthand compares it exactly.
    std::u16string_view name;
    // Read only by ParseWideKeyword. It must name the same longhands that expand pushes, or
    // "inherit" and an ordinary value would set different properties.
    std::vector<Prop> longhands;
    // A plain function pointer, so an expansion cannot capture anything. That is why the side and
    // the property array reach ExpandBorderSide and ExpandBox as template arguments.
    bool (*expand)(const std::vector<Token>& tokens, const std::vector<Part>& parts, bool important, Out& out);
};

template <const Prop (&Props)[4], bool (*F)(const Part&, Value*)>
bool ExpandBox(const std::vector<Token>&, const std::vector<Part>& parts, bool important, Out& out) {
    return ParseBoxShorthand(parts, F, Props, important, out);
}

// Kept apart from ExpandBox because ParseColour needs the declaration's token list besides the
// part, and ExpandBox's parser type takes the part alone.
bool ExpandBorderColours(const std::vector<Token>& tokens, const std::vector<Part>& parts, bool important, Out& out) {
    return ParseBoxShorthand(
        parts, [&](const Part& p, Value* v) { return ParseColour(tokens, p, v); }, kBorderColours, important, out);
}

template <int Side>
bool ExpandBorderSide(const std::vector<Token>& tokens, const std::vector<Part>& parts, bool important, Out& out) {
    return ExpandBorder(tokens, parts, Side, important, out);
}

const std::vector<Shorthand>& Shorthands() {
    using P = Prop;
    // Built at the first call and kept until the program ends, so the pointers that FindShorthand
    // returns stay valid.
    static const std::vector<Shorthand> table = {
        // 8.3 and 8.4 (https://www.w3.org/TR/CSS21/box.html#propdef-margin):
        // one to four values for top, right, bottom, left.
        {u"margin", {kMargins, kMargins + 4}, ExpandBox<kMargins, ParseMarginValue>},
        {u"padding", {kPaddings, kPaddings + 4}, ExpandBox<kPaddings, ParsePaddingValue>},
        // 8.5.1 to 8.5.3: the same for the border's width, style and colour.
        {u"border-width", {kBorderWidths, kBorderWidths + 4}, ExpandBox<kBorderWidths, ParseBorderWidth>},
        {u"border-style", {kBorderStyles, kBorderStyles + 4}, ExpandBox<kBorderStyles, ParseBorderStyle>},
        {u"border-color", {kBorderColours, kBorderColours + 4}, ExpandBorderColours},
        {u"border",
         {P::BorderTopWidth, P::BorderRightWidth, P::BorderBottomWidth, P::BorderLeftWidth, P::BorderTopStyle,
          P::BorderRightStyle, P::BorderBottomStyle, P::BorderLeftStyle, P::BorderTopColor, P::BorderRightColor,
          P::BorderBottomColor, P::BorderLeftColor},
         ExpandBorderSide<-1>},
        {u"border-top", {P::BorderTopWidth, P::BorderTopStyle, P::BorderTopColor}, ExpandBorderSide<0>},
        {u"border-right", {P::BorderRightWidth, P::BorderRightStyle, P::BorderRightColor}, ExpandBorderSide<1>},
        {u"border-bottom", {P::BorderBottomWidth, P::BorderBottomStyle, P::BorderBottomColor}, ExpandBorderSide<2>},
        {u"border-left", {P::BorderLeftWidth, P::BorderLeftStyle, P::BorderLeftColor}, ExpandBorderSide<3>},
        // 15.8 (https://www.w3.org/TR/CSS21/fonts.html#font-shorthand).
        {u"font",
         {P::FontStyle, P::FontWeight, P::FontSize, P::LineHeight, P::FontFamily},
         [](const std::vector<Token>&, const std::vector<Part>& parts, bool important, Out& out) {
             return ParseFontShorthand(parts, important, out);
         }},
        {u"background", {P::BackgroundColor}, ExpandBackground},
        {u"list-style", {P::ListStyleType},
         [](const std::vector<Token>&, const std::vector<Part>& parts, bool important, Out& out) {
             return ExpandListStyle(parts, important, out);
         }},
    };
    return table;
}

const Shorthand* FindShorthand(std::u16string_view lowerName) {
    for (const Shorthand& s : Shorthands())
        if (s.name == lowerName) return &s;
    return nullptr;
}

// inherit, initial or unset for a longhand or a shorthand: each longhand
// takes it (unset is inherit for an inherited property, else initial).
// True when the value was one of them; *known tells whether the name was.
bool ParseWideKeyword(std::u16string_view name, const Part& part, bool important, Out& out, bool* known) {
    if (part.tok->type != TokenType::Ident) return false;
    const std::u16string_view word = part.tok->value;
    // unset is settled for each longhand by itself: "margin: unset" gives four times initial,
    // "font: unset" five times inherit, because IsInherited differs between them.
    const bool unset = EqualsIgnoreCase(word, u"unset");
    Kw wide = Kw::Inherit;
    if (EqualsIgnoreCase(word, u"inherit")) wide = Kw::Inherit;
    else if (EqualsIgnoreCase(word, u"initial")) wide = Kw::Initial;
    else if (!unset) return false;
    auto add = [&](Prop p) {
        const Kw k = unset ? (IsInherited(p) ? Kw::Inherit : Kw::Initial) : wide;
        Push(out, p, Keyword(k), important);
    };
    *known = true;
    // No name is both a longhand and a shorthand, so the order of the two lookups does not change
    // the result.
    if (const PropertyDescriptor* d = FindProperty(name)) {
        add(d->id);
    } else if (const Shorthand* s = FindShorthand(name)) {
        for (Prop q : s->longhands) add(q);
    } else {
        *known = false;
    }
    return true;
}

}  // namespace

// Leniency for attributes: text that is no CSS colour gets a second chance as bare hex digits.
// Which form those digits take as tokens depends on their first characters, so the fallback stands
// in three places below.
bool ParseColourText(std::u16string_view text, std::uint32_t* argb) {
    std::vector<Token> tokens = Tokenize(text);
    // Tokenize ends its list with an end token, which must not be counted as a part.
    tokens.pop_back();
    std::vector<Part> parts;
    if (!SplitParts(tokens, parts) || parts.size() != 1) {
        // Legacy colour attributes often omit the "#".
        std::u16string_view t = text;
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        if (!t.empty() && t.front() == '#') t.remove_prefix(1);
        return ParseHexColour(t, argb);
    }
    Value v;
    // Hex digits that begin with a figure come out as a number or a dimension: "00ff00" reads as 0
    // with the unit ff00. The leading zeros are lost in that token, so the digits are taken from
    // the raw text instead.
    if (parts[0].tok->type == TokenType::Number || parts[0].tok->type == TokenType::Dimension) {
        std::u16string_view t = text;
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        return ParseHexColour(t, argb);
    }
    if (!ParseColour(tokens, parts[0], &v) || v.kind != Value::Kind::Colour) {
        // Digits that begin with a letter, such as "ff0000", come out as an identifier, whose text
        // is still whole.
        if (parts[0].tok->type == TokenType::Ident) return ParseHexColour(parts[0].tok->value, argb);
        return false;
    }
    *argb = v.argb;
    return true;
}

bool ParseDeclaration(std::u16string_view rawName, const std::vector<Token>& value, bool important,
                      Out& out) {
    const std::u16string name = AsciiLower(rawName);
    std::vector<Part> parts;
    if (!SplitParts(value, parts) || parts.empty()) return false;
    bool known = false;
    // Only a lone part can be a wide keyword. An unknown property name gives false here even
    // though the keyword itself was recognised.
    if (parts.size() == 1 && ParseWideKeyword(name, parts[0], important, out, &known)) return known;
    // A shorthand appends several declarations itself; a longhand yields one value, pushed below
    // only after its descriptor accepted it.
    if (const Shorthand* s = FindShorthand(name)) return s->expand(value, parts, important, out);
    const PropertyDescriptor* d = FindProperty(name);
    Value v;
    if (!d || !d->parse(value, parts, &v)) return false;
    Push(out, d->id, v, important);
    return true;
}

}  // namespace ql::css
