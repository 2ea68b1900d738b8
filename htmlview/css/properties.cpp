/*
 * Turns the tokens of a CSS declaration into typed longhand values appended to a list.
 * ParseDeclaration groups the tokens into component values, then handles the wide keywords, then
 * the shorthands, which it expands into longhands, and last the single longhands. The small value
 * parsers take one component value and return false when it does not fit, so they can be tried one
 * after another. Component values point into the token vector, which must stay unchanged
 * meanwhile. Declarations are appended only after the whole value has parsed, so a refused one
 * leaves no trace. ParseColourText reuses the grouping and the colour parser for bare colour text.
 */
#include "htmlview/css/properties.h"

#include <array>
#include <cmath>

#include "htmlview/css/colours.h"

namespace ql::css {

namespace {

// The u"" prefix joins with the name literal and makes it UTF-16. The position of a name is used
// as the numeric value of its Prop in both directions, so the order of this table and of the enum
// must agree.
constexpr std::u16string_view kPropNames[] = {
#define QL_CSS_PROP_NAME(id, name) u"" name,
    QL_CSS_PROPERTIES(QL_CSS_PROP_NAME)
#undef QL_CSS_PROP_NAME
};

// A component value: one token, or a function with its argument tokens.
struct Part {
    // Points into the vector given to SplitParts, which must outlive the Part and must not be
    // resized.
    const Token* tok;
    // A half-open index range into the same vector, without the closing bracket. Both stay 0 for a
    // single token.
    std::size_t argBegin = 0, argEnd = 0;  // functions: tokens of the arguments
};

// Splits value tokens into component values at the top level; whitespace
// separates and is dropped. Returns false for unbalanced blocks.
bool SplitParts(const std::vector<Token>& v, std::vector<Part>& parts) {
    // Commas and delimiters such as "/" become parts of their own, which the font parsers depend
    // on. A closing bracket without an opener refuses the value, and by then earlier parts may
    // already be in the list, so the list is of use only after a true result.
    for (std::size_t i = 0; i < v.size(); ++i) {
        const Token& t = v[i];
        if (t.type == TokenType::Whitespace) continue;
        if (t.type == TokenType::Function || t.type == TokenType::LeftParen ||
            t.type == TokenType::LeftSquare || t.type == TokenType::LeftCurly) {
            // One counter serves all bracket kinds, so nested functions and blocks stay inside the
            // outer part. For "rgb(1,2)" the tokens are the function, 1, a comma, 2 and the closer
            // at index 4; the scan stops with j = 5 and the arguments are indices 1 to 3.
            std::size_t depth = 1, j = i + 1;
            for (; j < v.size() && depth; ++j) {
                TokenType tt = v[j].type;
                if (tt == TokenType::Function || tt == TokenType::LeftParen ||
                    tt == TokenType::LeftSquare || tt == TokenType::LeftCurly)
                    ++depth;
                else if (tt == TokenType::RightParen || tt == TokenType::RightSquare ||
                         tt == TokenType::RightCurly)
                    --depth;
            }
            // Normally j stands one past the closing bracket, and j - 1 leaves the bracket out.
            // When the tokens end with the block still open, there is no closer to leave out and
            // the arguments run to the end.
            Part p{&t, i + 1, depth ? j : j - 1};
            parts.push_back(p);
            // Leaves i on the last token consumed, so the loop's increment goes on with the token
            // after the block.
            i = j - 1;
            continue;
        }
        if (t.type == TokenType::BadString || t.type == TokenType::BadUrl ||
            t.type == TokenType::RightParen || t.type == TokenType::RightSquare ||
            t.type == TokenType::RightCurly)
            return false;
        parts.push_back(Part{&t});
    }
    return true;
}

bool IsIdent(const Part& p, std::u16string_view name) {
    return p.tok->type == TokenType::Ident && EqualsIgnoreCase(p.tok->value, name);
}

// Unit names match in either case. A unit that is not in the table, such as "vw", returns false,
// and ParseLength then refuses the whole length.
bool UnitFromName(std::u16string_view name, Unit* unit) {
    static constexpr std::pair<std::u16string_view, Unit> kUnits[] = {
        {u"px", Unit::Px}, {u"pt", Unit::Pt}, {u"pc", Unit::Pc}, {u"in", Unit::In},
        {u"cm", Unit::Cm}, {u"mm", Unit::Mm}, {u"em", Unit::Em}, {u"rem", Unit::Rem},
        {u"ex", Unit::Ex},
    };
    for (auto& [n, u] : kUnits)
        if (EqualsIgnoreCase(name, n)) {
            *unit = u;
            return true;
        }
    return false;
}

float ClampNumber(double d) {
    // Keeps later arithmetic in range; nothing useful is drawn beyond.
    constexpr double kMax = 1e7;
    // NaN is the one value unequal to itself. Both comparisons in the next line are false for it,
    // so without this test it would pass through unclamped.
    if (!(d == d)) return 0;
    return static_cast<float>(d > kMax ? kMax : d < -kMax ? -kMax : d);
}

// Bits to be combined with "|". With 0, ParseLength refuses both percentages and negative values.
enum LenFlags { kAllowPercent = 1, kAllowNegative = 2 };

// A bare number is accepted only when it is zero and becomes 0 px, so "0" is a length and "5" is
// not. The result is built in a local value and copied out at the end, so a refused part leaves
// the caller's value as it was.
bool ParseLength(const Part& p, int flags, Value* out) {
    const Token& t = *p.tok;
    Value v;
    v.kind = Value::Kind::Length;
    if (t.type == TokenType::Dimension) {
        if (!UnitFromName(t.value, &v.unit)) return false;
        v.number = ClampNumber(t.number);
    } else if (t.type == TokenType::Percentage && (flags & kAllowPercent)) {
        v.unit = Unit::Percent;
        v.number = ClampNumber(t.number);
    } else if (t.type == TokenType::Number && t.number == 0) {
        v.unit = Unit::Px;
        v.number = 0;
    } else {
        return false;
    }
    // Stands after the branches so that one test covers units and percentages alike: "-5%" is
    // refused unless kAllowNegative is set.
    if (v.number < 0 && !(flags & kAllowNegative)) return false;
    *out = v;
    return true;
}

Value Keyword(Kw k) {
    Value v;
    v.kind = Value::Kind::Keyword;
    v.keyword = k;
    return v;
}

struct KwName {
    std::u16string_view name;
    Kw kw;
};

// Several spellings may share one keyword, which is how the callers map values without a keyword
// of their own to a near substitute. The first match wins, and a part that is no identifier never
// matches.
bool MatchKeyword(const Part& p, std::initializer_list<KwName> names, Value* out) {
    if (p.tok->type != TokenType::Ident) return false;
    for (auto& n : names)
        if (EqualsIgnoreCase(p.tok->value, n.name)) {
            *out = Keyword(n.kw);
            return true;
        }
    return false;
}

// Numeric argument list of rgb()/rgba()/hsl(): numbers and percentages,
// separated by commas or spaces, with an optional "/" before alpha.
bool ColourArgs(const std::vector<Token>& v, const Part& p, std::vector<const Token*>& args) {
    // The collected pointers refer to tokens in v, so they are valid only as long as that vector
    // is left alone.
    for (std::size_t i = p.argBegin; i < p.argEnd; ++i) {
        const Token& t = v[i];
        // Separators are dropped wherever they stand, so "1,2,3" and "1 2 3" give the same three
        // arguments, and "1 2 3 / 50%" gives four with alpha last. The caller checks the count.
        if (t.type == TokenType::Whitespace || t.type == TokenType::Comma) continue;
        if (t.type == TokenType::Delim && t.delim == '/') continue;
        // Degrees are the only unit let through. Anything else, such as a nested function or an
        // identifier, refuses the colour.
        if (t.type == TokenType::Number || t.type == TokenType::Percentage ||
            (t.type == TokenType::Dimension && EqualsIgnoreCase(t.value, u"deg")))
            args.push_back(&t);
        else
            return false;
    }
    return true;
}

// Percentages scale to 255, so 50% is 127.5 and rounds to 128. The negated test sends NaN to 0
// together with the negatives. Limiting before lround keeps the result within eight bits, so the
// shifts in ParseColour cannot spill into a neighbouring channel.
std::uint32_t Channel(const Token& t) {
    double d = t.type == TokenType::Percentage ? t.number * 255.0 / 100.0 : t.number;
    if (!(d > 0)) return 0;
    if (d > 255) return 255;
    return static_cast<std::uint32_t>(std::lround(d));
}

// Here a plain number runs from 0 to 1, unlike in Channel: both 0.5 and 50% give 128, and anything
// above 1 is opaque.
std::uint32_t Alpha(const Token& t) {
    double d = t.type == TokenType::Percentage ? t.number / 100.0 : t.number;
    if (!(d > 0)) return 0;
    if (d > 1) return 255;
    return static_cast<std::uint32_t>(std::lround(d * 255));
}

// Takes the hue in degrees and the other two as fractions from 0 to 1, and returns 0xRRGGBB
// without alpha.
std::uint32_t HslToRgb(double h, double s, double l) {
    // fmod keeps the sign of its first argument, so a hue of -30 stays -30 and needs the added 360
    // to become 330.
    h = std::fmod(h, 360.0);
    if (h < 0) h += 360;
    s = s < 0 ? 0 : s > 1 ? 1 : s;
    l = l < 0 ? 0 : l > 1 ? 1 : l;
    // Works out one channel; the offsets 0, 8 and 4 select red, green and blue on a circle of
    // twelve steps of 30 degrees. For hue 120, s = 1 and l = 0.5, k is 4 for red, 0 for green and
    // 8 for blue. With a = 0.5 this gives 0, 1 and 0, so the result is 0x00FF00.
    auto f = [&](double n) {
        double k = std::fmod(n + h / 30.0, 12.0);
        double a = s * (l < 1 - l ? l : 1 - l);
        double m = std::fmin(std::fmin(k - 3, 9 - k), 1.0);
        double c = l - a * std::fmax(-1.0, m);
        return static_cast<std::uint32_t>(std::lround(c * 255));
    };
    return (f(0) << 16) | (f(8) << 8) | f(4);
}

// v must be the vector that p was split from, because the argument indices refer to it. The result
// is not always of kind Colour: "currentcolor" comes back as a keyword, since its value depends on
// the element, so a caller that needs a number has to check the kind.
bool ParseColour(const std::vector<Token>& v, const Part& p, Value* out) {
    const Token& t = *p.tok;
    Value c;
    c.kind = Value::Kind::Colour;
    if (t.type == TokenType::Hash) {
        if (!ParseHexColour(t.value, &c.argb)) return false;
    } else if (t.type == TokenType::Ident) {
        std::u16string lower = AsciiLower(t.value);
        if (lower == u"transparent") {
            // Alpha is 0 as well, which sets this apart from "black", 0xFF000000.
            c.argb = 0;
        } else if (lower == u"currentcolor") {
            *out = Keyword(Kw::CurrentColor);
            return true;
        } else if (!LookupNamedColour(lower, &c.argb)) {
            return false;
        }
    } else if (t.type == TokenType::Function) {
        std::u16string name = AsciiLower(t.value);
        std::vector<const Token*> args;
        if (!ColourArgs(v, p, args)) return false;
        // The count alone decides whether alpha is present, not the name, so "rgb" with four
        // arguments and "rgba" with three are both accepted.
        if (args.size() != 3 && args.size() != 4) return false;
        std::uint32_t a = args.size() == 4 ? Alpha(*args[3]) : 255;
        if (name == u"rgb" || name == u"rgba") {
            c.argb = (a << 24) | (Channel(*args[0]) << 16) | (Channel(*args[1]) << 8) |
                     Channel(*args[2]);
        } else if (name == u"hsl" || name == u"hsla") {
            // Plain numbers are refused here, because the division by 100 below assumes
            // percentages.
            if (args[1]->type != TokenType::Percentage || args[2]->type != TokenType::Percentage)
                return false;
            c.argb = (a << 24) | HslToRgb(args[0]->number, args[1]->number / 100.0,
                                          args[2]->number / 100.0);
        } else {
            return false;
        }
    } else {
        return false;
    }
    *out = c;
    return true;
}

using Out = std::vector<Declaration>;

void Push(Out& out, Prop p, const Value& v, bool important) {
    out.push_back(Declaration{p, important, v});
}

// The keywords stand for 1, 3 and 5 px. Other parts go to ParseLength without flags, so a border
// width can be neither a percentage nor negative.
bool ParseBorderWidth(const Part& p, Value* out) {
    if (IsIdent(p, u"thin")) {
        *out = Value{Value::Kind::Length, Kw::None_, Unit::Px, 1, 0, {}};
        return true;
    }
    if (IsIdent(p, u"medium")) {
        *out = Value{Value::Kind::Length, Kw::None_, Unit::Px, 3, 0, {}};
        return true;
    }
    if (IsIdent(p, u"thick")) {
        *out = Value{Value::Kind::Length, Kw::None_, Unit::Px, 5, 0, {}};
        return true;
    }
    return ParseLength(p, 0, out);
}

bool ParseBorderStyle(const Part& p, Value* out) {
    return MatchKeyword(p,
                        {{u"none", Kw::None_}, {u"hidden", Kw::Hidden}, {u"solid", Kw::Solid},
                         {u"dotted", Kw::Dotted}, {u"dashed", Kw::Dashed}, {u"double", Kw::Double},
                         {u"groove", Kw::Groove}, {u"ridge", Kw::Ridge}, {u"inset", Kw::Inset},
                         {u"outset", Kw::Outset}},
                        out);
}

// Margins may be negative, while ParsePaddingValue leaves that flag out and also has no "auto".
bool ParseMarginValue(const Part& p, Value* out) {
    if (IsIdent(p, u"auto")) {
        *out = Keyword(Kw::Auto);
        return true;
    }
    return ParseLength(p, kAllowPercent | kAllowNegative, out);
}

bool ParsePaddingValue(const Part& p, Value* out) { return ParseLength(p, kAllowPercent, out); }

// One to four values for top, right, bottom, left.
template <typename F>
bool ParseBoxShorthand(const std::vector<Part>& parts, F parseOne, const Prop (&props)[4],
                       bool important, Out& out) {
    // The values are parsed into a local array before the first Push, so a bad third value does
    // not leave two sides already set.
    if (parts.empty() || parts.size() > 4) return false;
    Value v[4];
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (!parseOne(parts[i], &v[i])) return false;
    // The row is the number of values given, the column the side, and the entry the index of the
    // value to use. "1px 2px 3px" takes row {0, 1, 2, 1}: top 1px, right 2px, bottom 3px, and left
    // repeats 2px. Row 0 is filler, as an empty list has been refused above.
    static constexpr int kMap[5][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1},
                                       {0, 1, 2, 3}};
    for (int side = 0; side < 4; ++side) Push(out, props[side], v[kMap[parts.size()][side]], important);
    return true;
}

// The order top, right, bottom, left is shared by the five tables here, by kMap and by the side
// index in ParseDeclaration. A change in one place alone would send values to the wrong sides.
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

// Reads from part "from" to the end and stores the families as one string, separated by a comma
// and a space. The words of an unquoted name are joined by single spaces, so Times New Roman,serif
// becomes "Times New Roman, serif".
bool ParseFontFamily(const std::vector<Part>& parts, std::size_t from, Value* out) {
    std::u16string joined, current;
    bool pendingIdent = false;
    // Ends the current name. It fails when there is none, which is what refuses a leading, doubled
    // or trailing comma and also an empty list.
    auto flush = [&]() -> bool {
        if (current.empty()) return false;
        if (!joined.empty()) joined += u", ";
        joined += current;
        current.clear();
        pendingIdent = false;
        return true;
    };
    for (std::size_t i = from; i < parts.size(); ++i) {
        const Token& t = *parts[i].tok;
        if (t.type == TokenType::Comma) {
            if (!flush()) return false;
        } else if (t.type == TokenType::String) {
            // A string has to be a whole name by itself, so one that follows a word or another
            // string without a comma is refused. An empty string is refused too, because an empty
            // "current" means that no name has begun.
            if (!current.empty()) return false;
            current = t.value;
            if (current.empty()) return false;
        } else if (t.type == TokenType::Ident) {
            // A non-empty name without pendingIdent came from a string, and words cannot extend
            // it: "Arial" Black is refused, while Arial Black without quotes is one name.
            if (!current.empty() && !pendingIdent) return false;
            if (!current.empty()) current += u' ';
            current += t.value;
            pendingIdent = true;
        } else {
            return false;
        }
    }
    // The last name has no comma after it to end it.
    if (!flush()) return false;
    Value v;
    v.kind = Value::Kind::String;
    v.text = std::move(joined);
    *out = std::move(v);
    return true;
}

bool ParseFontSize(const Part& p, Value* out) {
    // Absolute keywords relative to the default body size of 11 px.
    static constexpr std::pair<std::u16string_view, float> kSizes[] = {
        {u"xx-small", 11.0f * 3 / 5}, {u"x-small", 11.0f * 3 / 4}, {u"small", 11.0f * 8 / 9},
        {u"medium", 11.0f}, {u"large", 11.0f * 6 / 5}, {u"x-large", 11.0f * 3 / 2},
        {u"xx-large", 22.0f}, {u"xxx-large", 33.0f},
    };
    // An identifier is settled in this branch, and an unknown one fails here. The table gives
    // plain pixel lengths with fractions kept: "x-small" is 11 * 3 / 4 = 8.25 px.
    if (p.tok->type == TokenType::Ident) {
        for (auto& [n, px] : kSizes)
            if (EqualsIgnoreCase(p.tok->value, n)) {
                *out = Value{Value::Kind::Length, Kw::None_, Unit::Px, px, 0, {}};
                return true;
            }
        // The relative keywords become percentages, about 83.3 here and 120 for "larger". The two
        // factors are reciprocal, so one step down and one step up cancel out.
        if (IsIdent(p, u"smaller")) {
            *out = Value{Value::Kind::Length, Kw::None_, Unit::Percent, 100.0f * 5 / 6, 0, {}};
            return true;
        }
        if (IsIdent(p, u"larger")) {
            *out = Value{Value::Kind::Length, Kw::None_, Unit::Percent, 120.0f, 0, {}};
            return true;
        }
        return false;
    }
    return ParseLength(p, kAllowPercent, out);
}

// Numbers from 1 to 1000 are kept as they are, not only the hundreds. The keywords stay keywords,
// so a reader of the value has to handle both kinds.
bool ParseFontWeight(const Part& p, Value* out) {
    if (p.tok->type == TokenType::Number) {
        if (p.tok->number < 1 || p.tok->number > 1000) return false;
        *out = Value{Value::Kind::Number, Kw::None_, Unit::None, static_cast<float>(p.tok->number), 0, {}};
        return true;
    }
    return MatchKeyword(p, {{u"normal", Kw::Normal}, {u"bold", Kw::Bold}, {u"bolder", Kw::Bolder},
                            {u"lighter", Kw::Lighter}},
                        out);
}

bool ParseFontStyle(const Part& p, Value* out) {
    return MatchKeyword(p, {{u"normal", Kw::Normal}, {u"italic", Kw::Italic}, {u"oblique", Kw::Oblique}},
                        out);
}

bool ParseLineHeight(const Part& p, Value* out) {
    if (IsIdent(p, u"normal")) {
        *out = Keyword(Kw::Normal);
        return true;
    }
    // Has to come before ParseLength, which would refuse 1.5 and turn 0 into 0 px. Kind Number
    // keeps the value apart from a length, so it can be used as a factor of the font size.
    if (p.tok->type == TokenType::Number) {
        if (p.tok->number < 0) return false;
        *out = Value{Value::Kind::Number, Kw::None_, Unit::None, ClampNumber(p.tok->number), 0, {}};
        return true;
    }
    return ParseLength(p, kAllowPercent, out);
}

// font: [style || variant || weight]? size [/ line-height]? family
bool ParseFontShorthand(const std::vector<Part>& parts, bool important, Out& out) {
    static constexpr std::u16string_view kSystemFonts[] = {u"caption", u"icon", u"menu",
                                                           u"message-box", u"small-caption",
                                                           u"status-bar"};
    // The defaults for what the shorthand leaves out. All five longhands are pushed in the end, so
    // "font: 12px Arial" also resets style, weight and line height to normal.
    Value style = Keyword(Kw::Normal), weight = Keyword(Kw::Normal), size, lineHeight = Keyword(Kw::Normal),
          family;
    // The system font names count only when they stand alone. Any other single part goes on to the
    // general path and fails there, for lack of either a size or a family.
    if (parts.size() == 1)
        for (auto name : kSystemFonts)
            if (IsIdent(parts[0], name)) {
                // The system's message font: the same as the default body text.
                Push(out, Prop::FontStyle, style, important);
                Push(out, Prop::FontWeight, weight, important);
                Push(out, Prop::FontSize, Value{Value::Kind::Length, Kw::None_, Unit::Px, 11, 0, {}},
                     important);
                Push(out, Prop::LineHeight, lineHeight, important);
                Value f;
                f.kind = Value::Kind::String;
                f.text = u"Tahoma";
                Push(out, Prop::FontFamily, f, important);
                return true;
            }
    // For "italic bold 12px/1.5 Arial" the loop takes parts 0 and 1 and stops at 12px. The size is
    // then part 2, the slash part 3, the line height part 4, and the family starts at part 5.
    std::size_t i = 0;
    int prefixCount = 0;
    // At most three words may precede the size, one each for style, variant and weight.
    for (; i < parts.size() && prefixCount < 3; ++i) {
        const Part& p = parts[i];
        Value v;
        // "normal" can stand for any of the three and changes nothing, so it is only counted.
        if (IsIdent(p, u"normal")) {
            ++prefixCount;
            continue;
        }
        // Accepted so that the declaration as a whole stays valid, but no longhand is pushed for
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
        // A non-zero plain number before the size is tried as a weight, for example 700. A
        // dimension such as 12px is neither number nor weight keyword, so it ends the prefix and
        // is left for the size.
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
    // The slash arrives as a part of its own, with or without spaces around it. Once it is there,
    // a valid line height must follow.
    if (i < parts.size() && parts[i].tok->type == TokenType::Delim && parts[i].tok->delim == '/') {
        ++i;
        if (i >= parts.size() || !ParseLineHeight(parts[i], &lineHeight)) return false;
        ++i;
    }
    // The family is required: with no parts left, ParseFontFamily returns false.
    if (!ParseFontFamily(parts, i, &family)) return false;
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
    // The outputs get their defaults first, 3 px, none and the current colour, so omitted
    // components are reset. On failure they may be partly filled, and the caller must not use
    // them.
    if (parts.empty() || parts.size() > 3) return false;
    bool hasW = false, hasS = false, hasC = false;
    *width = Value{Value::Kind::Length, Kw::None_, Unit::Px, 3, 0, {}};
    *style = Keyword(Kw::None_);
    *colour = Keyword(Kw::CurrentColor);
    // The order of components is free, since each part is tried as width, then style, then colour.
    // A kind already seen is skipped, so in "1px 2px" the second length is tried as style and
    // colour, fits neither and refuses the value.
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

// Numbering styles without a keyword of their own share a near one: "georgian" counts in decimal
// and "lower-greek" in lower-case letters.
bool ParseListStyleType(const Part& p, Value* out) {
    return MatchKeyword(
        p,
        {{u"none", Kw::None_}, {u"disc", Kw::Disc}, {u"circle", Kw::Circle}, {u"square", Kw::Square},
         {u"decimal", Kw::Decimal}, {u"decimal-leading-zero", Kw::Decimal},
         {u"lower-alpha", Kw::LowerAlpha}, {u"lower-latin", Kw::LowerAlpha},
         {u"upper-alpha", Kw::UpperAlpha}, {u"upper-latin", Kw::UpperAlpha},
         {u"lower-roman", Kw::LowerRoman}, {u"upper-roman", Kw::UpperRoman},
         {u"armenian", Kw::Decimal}, {u"georgian", Kw::Decimal}, {u"lower-greek", Kw::LowerAlpha}},
        out);
}

// The comparison is exact, so the name must be in lower case already. Display is returned for an
// unknown name merely as a filler, and "found" has to be tested before the result is used.
Prop LookupProp(std::u16string_view lowerName, bool* found) {
    for (int i = 0; i < kPropCount; ++i)
        if (kPropNames[i] == lowerName) {
            *found = true;
            return static_cast<Prop>(i);
        }
    *found = false;
    return Prop::Display;
}

// parts must not be empty, because parts[0] is read below; ParseDeclaration refuses empty values
// before it calls this.
bool ParseLonghand(Prop prop, const std::vector<Token>& v, const std::vector<Part>& parts, Value* out) {
    // Only a font family, a text decoration and a border spacing may have more than one part.
    if (parts.size() != 1) {
        if (prop == Prop::FontFamily) return ParseFontFamily(parts, 0, out);
        if (prop == Prop::TextDecoration) {
            // Falls through to the bit set below.
        } else if (prop == Prop::BorderSpacing && parts.size() == 2) {
            Value vertical;
            // The second value must be a valid length but is not kept: "2px 4px" stores 2px.
            return ParseLength(parts[0], 0, out) && ParseLength(parts[1], 0, &vertical);
        } else {
            return false;
        }
    }
    const Part& p = parts[0];
    switch (prop) {
    case Prop::Display:
        // Layout modes without a keyword of their own are replaced by a block type: "flex" and
        // "grid" become Block, "inline-flex" and "inline-table" become InlineBlock.
        return MatchKeyword(
            p,
            {{u"none", Kw::None_}, {u"block", Kw::Block}, {u"inline", Kw::Inline},
             {u"inline-block", Kw::InlineBlock}, {u"list-item", Kw::ListItem}, {u"table", Kw::Table},
             {u"inline-table", Kw::InlineBlock}, {u"table-row-group", Kw::TableRowGroup},
             {u"table-header-group", Kw::TableHeaderGroup},
             {u"table-footer-group", Kw::TableFooterGroup}, {u"table-row", Kw::TableRow},
             {u"table-cell", Kw::TableCell}, {u"table-caption", Kw::TableCaption},
             {u"table-column", Kw::TableColumn}, {u"table-column-group", Kw::TableColumnGroup},
             {u"flex", Kw::Block}, {u"grid", Kw::Block}, {u"flow-root", Kw::Block},
             {u"inline-flex", Kw::InlineBlock}},
            out);
    case Prop::MarginTop:
    case Prop::MarginRight:
    case Prop::MarginBottom:
    case Prop::MarginLeft:
        return ParseMarginValue(p, out);
    case Prop::PaddingTop:
    case Prop::PaddingRight:
    case Prop::PaddingBottom:
    case Prop::PaddingLeft:
        return ParsePaddingValue(p, out);
    case Prop::BorderTopWidth:
    case Prop::BorderRightWidth:
    case Prop::BorderBottomWidth:
    case Prop::BorderLeftWidth:
        return ParseBorderWidth(p, out);
    case Prop::BorderTopStyle:
    case Prop::BorderRightStyle:
    case Prop::BorderBottomStyle:
    case Prop::BorderLeftStyle:
        return ParseBorderStyle(p, out);
    case Prop::BorderTopColor:
    case Prop::BorderRightColor:
    case Prop::BorderBottomColor:
    case Prop::BorderLeftColor:
    case Prop::Color:
    case Prop::BackgroundColor:
        return ParseColour(v, p, out);
    case Prop::Width:
    case Prop::Height:
        if (IsIdent(p, u"auto")) {
            *out = Keyword(Kw::Auto);
            return true;
        }
        return ParseLength(p, kAllowPercent, out);
    case Prop::MinWidth:
    case Prop::MinHeight:
        // For a minimum, "auto" is stored as 0 px, so readers of the value need no separate
        // keyword case. A maximum of "none" below does stay a keyword, because no length expresses
        // it.
        if (IsIdent(p, u"auto")) {
            *out = Value{Value::Kind::Length, Kw::None_, Unit::Px, 0, 0, {}};
            return true;
        }
        return ParseLength(p, kAllowPercent, out);
    case Prop::MaxWidth:
    case Prop::MaxHeight:
        if (IsIdent(p, u"none")) {
            *out = Keyword(Kw::None_);
            return true;
        }
        return ParseLength(p, kAllowPercent, out);
    case Prop::FontFamily:
        return ParseFontFamily(parts, 0, out);
    case Prop::FontSize:
        return ParseFontSize(p, out);
    case Prop::FontWeight:
        return ParseFontWeight(p, out);
    case Prop::FontStyle:
        return ParseFontStyle(p, out);
    case Prop::LineHeight:
        return ParseLineHeight(p, out);
    case Prop::TextAlign:
        // "start" and "end" are fixed to left and right here, without regard to text direction.
        return MatchKeyword(p,
                            {{u"left", Kw::Left}, {u"right", Kw::Right}, {u"center", Kw::Center},
                             {u"justify", Kw::Justify}, {u"start", Kw::Left}, {u"end", Kw::Right},
                             {u"-webkit-center", Kw::Center}},
                            out);
    case Prop::TextDecoration: {
        // "none" is valid only by itself. In a list it matches no branch of the loop below and
        // refuses the value.
        if (parts.size() == 1 && IsIdent(p, u"none")) {
            *out = Value{Value::Kind::Bits, Kw::None_, Unit::None, 0, 0, {}};
            return true;
        }
        // Each word claims one bit, and a bit already set means a repeated word, which is refused.
        // "blink" takes 0x80 just for this test, and the final mask 0x7F drops it, so "blink"
        // alone stores 0, the same as "none".
        std::uint32_t bits = 0;
        for (const Part& q : parts) {
            std::uint32_t b = 0;
            if (IsIdent(q, u"underline")) b = kDecoUnderline;
            else if (IsIdent(q, u"overline")) b = kDecoOverline;
            else if (IsIdent(q, u"line-through")) b = kDecoLineThrough;
            else if (IsIdent(q, u"blink")) b = 0x80;
            else return false;
            if (bits & b) return false;
            bits |= b;
        }
        *out = Value{Value::Kind::Bits, Kw::None_, Unit::None, 0, bits & 0x7F, {}};
        return true;
    }
    case Prop::WhiteSpace:
        return MatchKeyword(p,
                            {{u"normal", Kw::Normal}, {u"pre", Kw::Pre}, {u"nowrap", Kw::Nowrap},
                             {u"pre-wrap", Kw::PreWrap}, {u"pre-line", Kw::PreLine}},
                            out);
    case Prop::VerticalAlign:
        if (MatchKeyword(p,
                         {{u"baseline", Kw::Baseline}, {u"top", Kw::Top}, {u"middle", Kw::Middle},
                          {u"bottom", Kw::Bottom}, {u"sub", Kw::Sub}, {u"super", Kw::Super},
                          {u"text-top", Kw::TextTop}, {u"text-bottom", Kw::TextBottom}},
                         out))
            return true;
        // Raising or lowering by a length needs both signs, hence the negative flag.
        return ParseLength(p, kAllowPercent | kAllowNegative, out);
    case Prop::ListStyleType:
        return ParseListStyleType(p, out);
    case Prop::Overflow:
        return MatchKeyword(p,
                            {{u"visible", Kw::Visible}, {u"hidden", Kw::Hidden}, {u"scroll", Kw::Scroll},
                             {u"auto", Kw::Auto}, {u"clip", Kw::Hidden}},
                            out);
    case Prop::TextIndent:
        return ParseLength(p, kAllowPercent | kAllowNegative, out);
    case Prop::Visibility:
        return MatchKeyword(p, {{u"visible", Kw::Visible}, {u"hidden", Kw::Hidden}, {u"collapse", Kw::Collapse}},
                            out);
    case Prop::BorderSpacing:
        return ParseLength(p, 0, out);
    case Prop::BorderCollapse:
        return MatchKeyword(p, {{u"collapse", Kw::Collapse}, {u"separate", Kw::Separate}}, out);
    case Prop::Count_:
        break;
    }
    return false;
}

void PushAll(Out& out, std::initializer_list<Prop> props, const Value& v, bool important) {
    for (Prop p : props) Push(out, p, v, important);
}

}  // namespace

// ParseDeclaration uses this to resolve "unset", so a property added to the list also changes what
// "unset" does for it.
bool IsInherited(Prop p) {
    switch (p) {
    case Prop::Color:
    case Prop::FontFamily:
    case Prop::FontSize:
    case Prop::FontWeight:
    case Prop::FontStyle:
    case Prop::LineHeight:
    case Prop::TextAlign:
    case Prop::WhiteSpace:
    case Prop::ListStyleType:
    case Prop::TextIndent:
    case Prop::Visibility:
    case Prop::BorderSpacing:
    case Prop::BorderCollapse:
        return true;
    default:
        return false;
    }
}

// p indexes the table directly, so it must be a real property and not Prop::Count_.
std::u16string_view PropName(Prop p) { return kPropNames[static_cast<int>(p)]; }

// Accepts what a CSS colour value allows and also hexadecimal digits without "#". The several
// fallbacks are needed because the tokenizer sees such digits as a number, a dimension or an
// identifier, depending on the first characters.
bool ParseColourText(std::u16string_view text, std::uint32_t* argb) {
    std::vector<Token> tokens = Tokenize(text);
    // Drops the closing token of the list, which would otherwise be counted as a part and break
    // the test for a single part.
    tokens.pop_back();
    std::vector<Part> parts;
    // Empty or blank text comes here too, as it has no parts, and ParseHexColour then refuses it
    // for its length.
    if (!SplitParts(tokens, parts) || parts.size() != 1) {
        // Legacy colour attributes often omit the "#".
        std::u16string_view t = text;
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        if (!t.empty() && t.front() == '#') t.remove_prefix(1);
        return ParseHexColour(t, argb);
    }
    Value v;
    // The digits are read from the text and not from the token, whose numeric value loses leading
    // zeros: "008000" is the number 8000 but has to become 0xFF008000.
    if (parts[0].tok->type == TokenType::Number || parts[0].tok->type == TokenType::Dimension) {
        std::u16string_view t = text;
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        return ParseHexColour(t, argb);
    }
    // Colour names are tried first, then the identifier is read as digits: "ff0000" is no name and
    // becomes 0xFFFF0000. "currentcolor" has no fixed number, so its kind sends it here, and the
    // digit parser refuses it.
    if (!ParseColour(tokens, parts[0], &v) || v.kind != Value::Kind::Colour) {
        if (parts[0].tok->type == TokenType::Ident) return ParseHexColour(parts[0].tok->value, argb);
        return false;
    }
    *argb = v.argb;
    return true;
}

// Returns true when the value was accepted and at least one declaration was appended. A shorthand
// appends several, each with the same "important" flag.
bool ParseDeclaration(std::u16string_view rawName, const std::vector<Token>& value, bool important,
                      Out& out) {
    std::u16string name = AsciiLower(rawName);
    std::vector<Part> parts;
    if (!SplitParts(value, parts) || parts.empty()) return false;

    // Shorthand groups, for the wide keywords.
    static const std::initializer_list<Prop> kBorderAll = {
        Prop::BorderTopWidth, Prop::BorderRightWidth, Prop::BorderBottomWidth, Prop::BorderLeftWidth,
        Prop::BorderTopStyle, Prop::BorderRightStyle, Prop::BorderBottomStyle, Prop::BorderLeftStyle,
        Prop::BorderTopColor, Prop::BorderRightColor, Prop::BorderBottomColor, Prop::BorderLeftColor};
    // Lists the longhands that a wide keyword on a shorthand sets. A shorthand handled further
    // down but absent from this table would refuse "inherit", "initial" and "unset".
    struct Shorthand {
        std::u16string_view name;
        std::vector<Prop> longhands;
    };
    static const std::vector<Shorthand> kShorthands = {
        {u"margin", {kMargins, kMargins + 4}},
        {u"padding", {kPaddings, kPaddings + 4}},
        {u"border-width", {kBorderWidths, kBorderWidths + 4}},
        {u"border-style", {kBorderStyles, kBorderStyles + 4}},
        {u"border-color", {kBorderColours, kBorderColours + 4}},
        {u"border", kBorderAll},
        {u"border-top", {Prop::BorderTopWidth, Prop::BorderTopStyle, Prop::BorderTopColor}},
        {u"border-right", {Prop::BorderRightWidth, Prop::BorderRightStyle, Prop::BorderRightColor}},
        {u"border-bottom", {Prop::BorderBottomWidth, Prop::BorderBottomStyle, Prop::BorderBottomColor}},
        {u"border-left", {Prop::BorderLeftWidth, Prop::BorderLeftStyle, Prop::BorderLeftColor}},
        {u"font", {Prop::FontStyle, Prop::FontWeight, Prop::FontSize, Prop::LineHeight, Prop::FontFamily}},
        {u"background", {Prop::BackgroundColor}},
        {u"list-style", {Prop::ListStyleType}},
    };

    // Wide keywords count only as the whole value; in "1px inherit" the word goes to the ordinary
    // parsers, which do not know it.
    if (parts.size() == 1 && parts[0].tok->type == TokenType::Ident) {
        // None_ serves as the mark for "no wide keyword", so an ordinary identifier such as "none"
        // or "red" goes on to the normal parsing below.
        Kw wide = Kw::None_;
        if (EqualsIgnoreCase(parts[0].tok->value, u"inherit")) wide = Kw::Inherit;
        else if (EqualsIgnoreCase(parts[0].tok->value, u"initial")) wide = Kw::Initial;
        else if (EqualsIgnoreCase(parts[0].tok->value, u"unset")) wide = Kw::Inherit;  // fixed below
        if (wide != Kw::None_) {
            bool unset = EqualsIgnoreCase(parts[0].tok->value, u"unset");
            // "unset" is decided for each longhand separately: for "font" its five longhands
            // inherit, while for "margin" the four sides get Initial.
            auto add = [&](Prop p) {
                Kw k = unset ? (IsInherited(p) ? Kw::Inherit : Kw::Initial) : wide;
                Push(out, p, Keyword(k), important);
            };
            bool found;
            Prop p = LookupProp(name, &found);
            if (found) {
                add(p);
                return true;
            }
            for (auto& s : kShorthands)
                if (s.name == name) {
                    for (Prop q : s.longhands) add(q);
                    return true;
                }
            return false;
        }
    }

    if (name == u"margin") return ParseBoxShorthand(parts, ParseMarginValue, kMargins, important, out);
    if (name == u"padding") return ParseBoxShorthand(parts, ParsePaddingValue, kPaddings, important, out);
    if (name == u"border-width")
        return ParseBoxShorthand(parts, ParseBorderWidth, kBorderWidths, important, out);
    if (name == u"border-style")
        return ParseBoxShorthand(parts, ParseBorderStyle, kBorderStyles, important, out);
    // ParseColour needs the full token vector for function arguments, so a lambda passes it along
    // with each part.
    if (name == u"border-color")
        return ParseBoxShorthand(
            parts, [&](const Part& p, Value* v) { return ParseColour(value, p, v); }, kBorderColours,
            important, out);
    if (name == u"border" || name == u"border-top" || name == u"border-right" ||
        name == u"border-bottom" || name == u"border-left") {
        Value w, s, c;
        if (!ParseBorderSide(value, parts, &w, &s, &c)) return false;
        // -1 stands for plain "border" and lets all four sides through the loop, twelve
        // declarations in total. "border-bottom" gives 2, so only the three for that side are
        // pushed.
        int side = name == u"border-top" ? 0 : name == u"border-right" ? 1 : name == u"border-bottom" ? 2
                 : name == u"border-left" ? 3 : -1;
        for (int i = 0; i < 4; ++i) {
            if (side >= 0 && side != i) continue;
            Push(out, kBorderWidths[i], w, important);
            Push(out, kBorderStyles[i], s, important);
            Push(out, kBorderColours[i], c, important);
        }
        return true;
    }
    if (name == u"font") return ParseFontShorthand(parts, important, out);
    if (name == u"background") {
        // Only the colour is drawn; images, positions and repeats are accepted
        // and left out.
        Value colour;
        colour.kind = Value::Kind::Colour;
        // Without a recognised colour this value is still pushed, so "background: none" resets the
        // background to fully transparent.
        colour.argb = 0;
        bool seen = false;
        for (const Part& p : parts) {
            Value c;
            if (p.tok->type != TokenType::Url && p.tok->type != TokenType::Function &&
                ParseColour(value, p, &c)) {
                // Two colours, as in "red blue", refuse the whole declaration.
                if (seen) return false;
                colour = c;
                seen = true;
            }
        }
        Push(out, Prop::BackgroundColor, colour, important);
        return true;
    }
    if (name == u"list-style") {
        // "disc" is the default for a missing type, so "list-style: inside" resets the marker to a
        // disc.
        Value type = Keyword(Kw::Disc);
        bool sawNone = false, sawType = false;
        for (const Part& p : parts) {
            Value t;
            // "none" is tested before the type parser, which would also accept it, because it may
            // refer to the image and not the marker. So "none square" gives Square.
            if (IsIdent(p, u"none")) {
                sawNone = true;
            } else if (ParseListStyleType(p, &t)) {
                if (sawType) return false;
                type = t;
                sawType = true;
            } else if (IsIdent(p, u"inside") || IsIdent(p, u"outside") ||
                       p.tok->type == TokenType::Url) {
                // Marker positions and images are valid here but have no longhand, so they are
                // passed over.
                continue;
            } else {
                return false;
            }
        }
        // Only when no type was named does "none" apply to the marker itself.
        if (sawNone && !sawType) type = Keyword(Kw::None_);
        Push(out, Prop::ListStyleType, type, important);
        return true;
    }
    // Overflow for a single axis is refused before the lookup; only the combined "overflow" goes
    // on.
    if (name == u"overflow-x" || name == u"overflow-y") return false;

    // What is left must be a single longhand, and a name that is not in the table refuses the
    // declaration.
    bool found;
    Prop prop = LookupProp(name, &found);
    if (!found) return false;
    Value v;
    if (!ParseLonghand(prop, value, parts, &v)) return false;
    Push(out, prop, v, important);
    (void)PushAll;
    return true;
}

}  // namespace ql::css
