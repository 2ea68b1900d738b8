// The component values of a declaration and the parsers of single values
// (lengths, colours, keywords, the font values) that the property table and
// the shorthands share. CSS 2.1 section 4.3
// (https://www.w3.org/TR/CSS21/syndata.html#values) gives the value types;
// colour functions follow CSS Color 3.
#include "htmlview/css/value_parsers.h"

#include <cmath>

#include "htmlview/css/colours.h"

namespace ql::css::value {

// Splits value tokens into component values at the top level; whitespace
// separates and is dropped. Returns false for unbalanced blocks.
bool SplitParts(const std::vector<Token>& v, std::vector<Part>& parts) {
    // Parts point into v, so v must outlive them and stay unchanged. Results are appended to parts
    // without clearing it, and commas are kept as parts of their own.
    for (std::size_t i = 0; i < v.size(); ++i) {
        const Token& t = v[i];
        if (t.type == TokenType::Whitespace) continue;
        if (t.type == TokenType::Function || t.type == TokenType::LeftParen ||
            t.type == TokenType::LeftSquare || t.type == TokenType::LeftCurly) {
            // j stops one past the token that brings depth back to 0. Nested blocks only change
            // the depth, so their tokens stay inside the arguments of the outer one.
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
            // For "rgb(1,2)" the tokens are 0 to 5 with ")" at 4 when counted from 0 as name, 1,
            // comma, 2, ")", so j ends at 5 and the arguments are 1 up to, not including, 4. A
            // block still open at the end takes all remaining tokens.
            Part p{&t, i + 1, depth ? j : j - 1};
            parts.push_back(p);
            // The loop's own increment then moves to j, the first token after the block.
            i = j - 1;
            continue;
        }
        // A closing bracket seen here has no opener, since those with one were taken by the loop
        // above.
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

namespace {

// Leaves *unit alone when the name is not in the table, and ParseLength then rejects the value.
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

}  // namespace

float ClampNumber(double d) {
    // Keeps later arithmetic in range; nothing useful is drawn beyond.
    constexpr double kMax = 1e7;
    // Only NaN differs from itself. It needs its own test because both comparisons below are false
    // for it and would let it through.
    if (!(d == d)) return 0;
    return static_cast<float>(d > kMax ? kMax : d < -kMax ? -kMax : d);
}

// Writes *out only on success, so a caller may try another parser after a failure. A percentage
// without kAllowPercent matches no branch and is rejected.
bool ParseLength(const Part& p, int flags, Value* out) {
    const Token& t = *p.tok;
    Value v;
    v.kind = Value::Kind::Length;
    if (t.type == TokenType::Dimension) {
        if (!UnitFromName(t.value, &v.unit)) return false;
        v.number = ClampNumber(t.number);
    } else if (t.type == TokenType::Percentage && (flags & kAllowPercent)) {
        v.unit = Unit::Percent;
        // The percentage is kept as written, so 50% is stored as 50 and not 0.5.
        v.number = ClampNumber(t.number);
    } else if (t.type == TokenType::Number && t.number == 0) {
        // Zero is the only number that may go without a unit: "0" becomes 0 px, "5" is rejected.
        v.unit = Unit::Px;
        v.number = 0;
    } else {
        return false;
    }
    // Checked once for all branches, after clamping, which keeps the sign.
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

// The first matching name wins, and several names may share one keyword. Only identifiers match,
// so a quoted "none" does not.
bool MatchKeyword(const Part& p, std::initializer_list<KwName> names, Value* out) {
    if (p.tok->type != TokenType::Ident) return false;
    for (auto& n : names)
        if (EqualsIgnoreCase(p.tok->value, n.name)) {
            *out = Keyword(n.kw);
            return true;
        }
    return false;
}

namespace {

// Numeric argument list of rgb()/rgba()/hsl(): numbers and percentages,
// separated by commas or spaces, with an optional "/" before alpha.
bool ColourArgs(const std::vector<Token>& v, const Part& p, std::vector<const Token*>& args) {
    // Separators are skipped wherever they stand, so only the order of the values survives: "1, 2,
    // 3" and "1 2 3" give the same list. The pointers refer to tokens in v.
    for (std::size_t i = p.argBegin; i < p.argEnd; ++i) {
        const Token& t = v[i];
        if (t.type == TokenType::Whitespace || t.type == TokenType::Comma) continue;
        if (t.type == TokenType::Delim && t.delim == '/') continue;
        if (t.type == TokenType::Number || t.type == TokenType::Percentage ||
            (t.type == TokenType::Dimension && EqualsIgnoreCase(t.value, u"deg")))
            args.push_back(&t);
        else
            return false;
    }
    return true;
}

std::uint32_t Channel(const Token& t) {
    // 50% gives 127.5, which lround takes to 128.
    double d = t.type == TokenType::Percentage ? t.number * 255.0 / 100.0 : t.number;
    // Written as a negated test so that NaN gives 0 along with negative numbers.
    if (!(d > 0)) return 0;
    if (d > 255) return 255;
    return static_cast<std::uint32_t>(std::lround(d));
}

// Maps 0 to 1, or 0% to 100%, onto 0 to 255 with the ends clamped; 0.5 gives 128.
std::uint32_t Alpha(const Token& t) {
    double d = t.type == TokenType::Percentage ? t.number / 100.0 : t.number;
    if (!(d > 0)) return 0;
    if (d > 1) return 255;
    return static_cast<std::uint32_t>(std::lround(d * 255));
}

// Takes the hue in degrees and the other two as fractions of 1. The top byte of the result is 0,
// and the caller adds alpha there.
std::uint32_t HslToRgb(double h, double s, double l) {
    h = std::fmod(h, 360.0);
    // fmod keeps the sign of its first operand, so -120 stays -120 and becomes 240 here.
    if (h < 0) h += 360;
    s = s < 0 ? 0 : s > 1 ? 1 : s;
    l = l < 0 ? 0 : l > 1 ? 1 : l;
    // One formula serves all three channels, with n shifting the hue. For hue 120, s 1 and l 0.5,
    // a is 0.5: n = 0 gives k = 4 and c = 0, n = 8 gives k = 0 and c = 1, n = 4 gives k = 8 and c
    // = 0. The result is 0x00FF00.
    auto f = [&](double n) {
        double k = std::fmod(n + h / 30.0, 12.0);
        double a = s * (l < 1 - l ? l : 1 - l);
        double m = std::fmin(std::fmin(k - 3, 9 - k), 1.0);
        double c = l - a * std::fmax(-1.0, m);
        return static_cast<std::uint32_t>(std::lround(c * 255));
    };
    return (f(0) << 16) | (f(8) << 8) | f(4);
}

}  // namespace

// Needs the same token list that p was split from, because the arguments of a function are found
// by index in v.
bool ParseColour(const std::vector<Token>& v, const Part& p, Value* out) {
    const Token& t = *p.tok;
    Value c;
    c.kind = Value::Kind::Colour;
    if (t.type == TokenType::Hash) {
        if (!ParseHexColour(t.value, &c.argb)) return false;
    } else if (t.type == TokenType::Ident) {
        // Lowercased once, so the comparisons and the lookup below can be exact.
        std::u16string lower = AsciiLower(t.value);
        if (lower == u"transparent") {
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
        // The count alone decides about alpha: rgb and rgba both take three or four values, and
        // three means opaque. The same holds for hsl and hsla.
        if (args.size() != 3 && args.size() != 4) return false;
        std::uint32_t a = args.size() == 4 ? Alpha(*args[3]) : 255;
        if (name == u"rgb" || name == u"rgba") {
            c.argb = (a << 24) | (Channel(*args[0]) << 16) | (Channel(*args[1]) << 8) |
                     Channel(*args[2]);
        } else if (name == u"hsl" || name == u"hsla") {
            // Saturation and lightness must carry a percent sign, so "hsl(120, 1, 0.5)" is
            // rejected.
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
    // No flags are passed, so percentages and negative widths fail.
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

bool ParseMarginValue(const Part& p, Value* out) {
    if (IsIdent(p, u"auto")) {
        *out = Keyword(Kw::Auto);
        return true;
    }
    return ParseLength(p, kAllowPercent | kAllowNegative, out);
}

// Unlike a margin, padding takes neither auto nor negative values.
bool ParsePaddingValue(const Part& p, Value* out) { return ParseLength(p, kAllowPercent, out); }

// Builds one string of names joined by ", " from the part at from to the last one. Unquoted words
// of a name are joined by single spaces, and quoted names lose their quotes.
bool ParseFontFamily(const std::vector<Part>& parts, std::size_t from, Value* out) {
    std::u16string joined, current;
    bool pendingIdent = false;
    auto flush = [&]() -> bool {
        // An empty name means a leading, trailing or doubled comma, or no name at all, and fails
        // the whole list.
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
            // A quoted name must stand alone between commas, so a string after a word fails here
            // and a word after a string fails below.
            if (!current.empty()) return false;
            current = t.value;
            if (current.empty()) return false;
        } else if (t.type == TokenType::Ident) {
            // pendingIdent tells a name made of words, which may grow, from a quoted one, which
            // may not.
            if (!current.empty() && !pendingIdent) return false;
            if (!current.empty()) current += u' ';
            current += t.value;
            pendingIdent = true;
        } else {
            return false;
        }
    }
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
    if (p.tok->type == TokenType::Ident) {
        for (auto& [n, px] : kSizes)
            if (EqualsIgnoreCase(p.tok->value, n)) {
                *out = Value{Value::Kind::Length, Kw::None_, Unit::Px, px, 0, {}};
                return true;
            }
        // The relative keywords become percentages, as the size they refer to is not known here:
        // 5/6 is about 83.3%, and 120% undoes it.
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

bool ParseFontWeight(const Part& p, Value* out) {
    if (p.tok->type == TokenType::Number) {
        // Any number from 1 to 1000 passes, not only whole hundreds. The words below stay keywords
        // and are not turned into numbers.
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
    // Must come before ParseLength, which would reject 1.5 and turn 0 into 0 px. Here both stay
    // plain numbers without a unit.
    if (p.tok->type == TokenType::Number) {
        if (p.tok->number < 0) return false;
        *out = Value{Value::Kind::Number, Kw::None_, Unit::None, ClampNumber(p.tok->number), 0, {}};
        return true;
    }
    return ParseLength(p, kAllowPercent, out);
}

bool ParseListStyleType(const Part& p, Value* out) {
    // Names without a keyword of their own share a near one: armenian and georgian are numbered as
    // decimal, lower-greek as lower-alpha.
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

}  // namespace ql::css::value
