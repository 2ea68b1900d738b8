#include "platform/line_break.h"

namespace ql {
namespace {

// The line breaking classes told apart here; every other character is an
// alphabetic letter (AL) as far as these rules go.
enum class Lb {
    AL,  // letters, digits, symbols
    ID,  // ideographs, kana, Hangul syllables: break on either side
    OP,  // opening punctuation: no break after
    CL,  // closing punctuation: no break before
    NS,  // small kana, prolonged sound and iteration marks: no break before
    EX,  // ! ?
    IS,  // , . : ;
    SY,  // /
    QU,  // quotation marks: neither side (their direction is unknown)
    GL,  // no-break space and joiners: neither side
    PR,  // prefixes such as currency signs: no break after
    PO,  // postfixes such as %: no break before
    HY,  // hyphen-minus: no break before
    BA,  // break after (dashes, the ideographic space): no break before
    IN,  // leaders: no break before
    CM,  // combining marks: stay with what they mark
    ZW,  // zero width space: a break after it
};

// Kana that UAX #14 puts in class CJ, taken as NS (its default), so that a
// line does not start with one: the small kana and the prolonged sound
// mark.
bool IsSmallKana(char32_t c) {
    switch (c) {
    case 0x3041: case 0x3043: case 0x3045: case 0x3047: case 0x3049: case 0x3063: case 0x3083:
    case 0x3085: case 0x3087: case 0x308E: case 0x3095: case 0x3096:
    case 0x30A1: case 0x30A3: case 0x30A5: case 0x30A7: case 0x30A9: case 0x30C3: case 0x30E3:
    case 0x30E5: case 0x30E7: case 0x30EE: case 0x30F5: case 0x30F6: case 0x30FC:
        return true;
    default:
        return (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF67 && c <= 0xFF70);
    }
}

// The CJK symbols and punctuation block, U+3000 to U+303F.
Lb CjkPunctuation(char32_t c) {
    if (c == 0x3000) return Lb::BA;
    if (c == 0x3001 || c == 0x3002) return Lb::CL;
    if (c == 0x3005 || c == 0x301C || c == 0x303B || c == 0x303C) return Lb::NS;
    // Brackets come in pairs, the opening one first.
    if ((c >= 0x3008 && c <= 0x3011) || (c >= 0x3014 && c <= 0x301B)) return c % 2 == 0 ? Lb::OP : Lb::CL;
    if (c == 0x301D) return Lb::OP;
    if (c == 0x301E || c == 0x301F) return Lb::CL;
    if (c >= 0x302A && c <= 0x302F) return Lb::CM;
    return Lb::ID;
}

// Full-width and half-width forms, U+FF00 to U+FFEF.
Lb FullWidthForm(char32_t c) {
    switch (c) {
    case 0xFF01: case 0xFF1F: return Lb::EX;
    case 0xFF08: case 0xFF3B: case 0xFF5B: case 0xFF5F: case 0xFF62: return Lb::OP;
    case 0xFF09: case 0xFF0C: case 0xFF0E: case 0xFF3D: case 0xFF5D: case 0xFF60: case 0xFF61: case 0xFF63:
    case 0xFF64: return Lb::CL;
    case 0xFF1A: case 0xFF1B: case 0xFF65: case 0xFF9E: case 0xFF9F: return Lb::NS;
    case 0xFF04: case 0xFF0B: case 0xFFE1: case 0xFFE5: case 0xFFE6: return Lb::PR;
    case 0xFF05: case 0xFFE0: return Lb::PO;
    default: return IsSmallKana(c) ? Lb::NS : Lb::ID;
    }
}

Lb ClassOf(char32_t c) {
    if (c < 0x80) {
        switch (c) {
        case '!': case '?': return Lb::EX;
        case ',': case '.': case ':': case ';': return Lb::IS;
        case '/': return Lb::SY;
        case ')': case ']': case '}': return Lb::CL;
        case '(': case '[': case '{': return Lb::OP;
        case '"': case '\'': return Lb::QU;
        case '-': return Lb::HY;
        case '%': return Lb::PO;
        case '$': case '+': case '\\': return Lb::PR;
        default: return Lb::AL;
        }
    }
    if (c >= 0x3000 && c <= 0x303F) return CjkPunctuation(c);
    if (c >= 0x3040 && c <= 0x30FF) {
        if (c == 0x3099 || c == 0x309A) return Lb::CM;
        if ((c >= 0x309B && c <= 0x309E) || c == 0x30A0 || c == 0x30FB || c == 0x30FD || c == 0x30FE)
            return Lb::NS;
        return IsSmallKana(c) ? Lb::NS : Lb::ID;
    }
    if (c >= 0xFF00 && c <= 0xFFEF) return FullWidthForm(c);
    if ((c >= 0x2E80 && c <= 0x2FFF) || (c >= 0x3100 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0xA4CF) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
        (c >= 0x20000 && c <= 0x3FFFD))
        return IsSmallKana(c) ? Lb::NS : Lb::ID;
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
        (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
        (c >= 0xE0100 && c <= 0xE01EF) || c == 0x200D)
        return Lb::CM;
    switch (c) {
    case 0x00A0: case 0x2011: case 0x202F: case 0x2060: case 0xFEFF: return Lb::GL;
    case 0x200B: return Lb::ZW;
    case 0x00AB: case 0x00BB: case 0x2018: case 0x2019: case 0x201C: case 0x201D: return Lb::QU;
    case 0x00AD: case 0x2010: case 0x2012: case 0x2013: return Lb::BA;
    case 0x2024: case 0x2025: case 0x2026: return Lb::IN;
    case 0x203C: case 0x203D: case 0x2047: case 0x2048: case 0x2049: return Lb::NS;
    case 0x00B0: case 0x2030: case 0x2031: case 0x2032: case 0x2033: return Lb::PO;
    case 0x00A3: case 0x00A5: case 0x20AC: return Lb::PR;
    default: return Lb::AL;
    }
}

// A character of the East Asian blocks, whatever its class: these are the
// ones next to which a line breaks without a space.
bool IsWide(char32_t c) {
    return (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

bool detail::BreaksBetweenSlow(char32_t before, char32_t after) {
    if (before == 0 || after == 0 || before == u' ' || after == u' ') return false;
    const Lb a = ClassOf(before), b = ClassOf(after);
    if (a == Lb::ZW) return true;  // LB8
    switch (b) {                   // LB7, LB9, LB11-13, LB19, LB21-22, LB25
    case Lb::CL: case Lb::NS: case Lb::EX: case Lb::IS: case Lb::SY: case Lb::QU: case Lb::GL:
    case Lb::PO: case Lb::HY: case Lb::BA: case Lb::IN: case Lb::CM: case Lb::ZW:
        return false;
    default: break;
    }
    if (a == Lb::OP || a == Lb::QU || a == Lb::GL || a == Lb::PR) return false;  // LB12, LB14, LB19, LB25
    // LB31 breaks everywhere else; alphabetic words keep together here
    // (LB28-30) and break at their spaces.
    return IsWide(before) || IsWide(after);
}

char32_t LastCodePoint(std::u16string_view text) {
    if (text.empty()) return 0;
    const std::size_t n = text.size();
    if (n >= 2 && IsLow(text[n - 1]) && IsHigh(text[n - 2]))
        return 0x10000 + ((static_cast<char32_t>(text[n - 2]) - 0xD800) << 10) + (text[n - 1] - 0xDC00);
    return text[n - 1];
}

char32_t FirstCodePoint(std::u16string_view text) {
    if (text.empty()) return 0;
    if (text.size() >= 2 && IsHigh(text[0]) && IsLow(text[1]))
        return 0x10000 + ((static_cast<char32_t>(text[0]) - 0xD800) << 10) + (text[1] - 0xDC00);
    return text[0];
}

bool detail::BreaksBeforeSlow(std::u16string_view text, std::size_t i) {
    if (IsLow(text[i]) && IsHigh(text[i - 1])) return false;
    return BreaksBetween(LastCodePoint(text.substr(0, i)), FirstCodePoint(text.substr(i)));
}

}  // namespace ql
