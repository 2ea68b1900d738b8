// The tokenizer's character reference states: "&name;", "&#123;" and
// "&#x7B;", in text and in attribute values.
#include <cassert>
#include <string>
#include <string_view>

#include "htmlview/parser/entities.h"
#include "htmlview/parser/tokenizer.h"
#include "htmlview/parser/tokenizer_internal.h"
#include "htmlview/utf8.h"

namespace ql::html {

using namespace tokenizer;

namespace {

// Replacements of numeric references to the C1 range (windows-1252).
constexpr std::uint16_t kC1Replacements[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The most units a name is read for: 32 alphanumerics (as long as the
// longest name) and a ";".
constexpr std::size_t kLongestEntityName = 33;

// The names by hash: the longest name that is a prefix of the input takes
// a probe or two per candidate length, where a binary search over the
// sorted table took a dozen string comparisons for each.
constexpr std::uint32_t kFnvBasis = 2166136261u;
constexpr std::uint32_t Mix(std::uint32_t h, char c) {
    return (h ^ static_cast<unsigned char>(c)) * 16777619u;
}

struct EntityIndex {
    static constexpr std::size_t kSlots = 4096;  // under half full
    std::uint16_t slot[kSlots] = {};             // index + 1; 0 is empty

    EntityIndex() {
        assert(kNamedEntityCount * 2 < kSlots);
        for (std::size_t i = 0; i < kNamedEntityCount; ++i) {
            const NamedEntity& e = kNamedEntities[i];
            std::uint32_t h = kFnvBasis;
            for (std::size_t k = 0; k < e.length; ++k) h = Mix(h, e.name[k]);
            std::size_t at = h & (kSlots - 1);
            while (slot[at]) at = (at + 1) & (kSlots - 1);
            slot[at] = static_cast<std::uint16_t>(i + 1);
        }
    }

    const NamedEntity* Find(const char* name, std::size_t length, std::uint32_t hash) const {
        for (std::size_t at = hash & (kSlots - 1);; at = (at + 1) & (kSlots - 1)) {
            const std::uint16_t i = slot[at];
            if (!i) return nullptr;
            const NamedEntity& e = kNamedEntities[i - 1];
            if (e.length == length && std::char_traits<char>::compare(e.name, name, length) == 0) return &e;
        }
    }
};

// The longest entity name that is a prefix of the characters at p (ASCII
// names only); null when none.
const NamedEntity* MatchEntity(const char16_t* p, std::size_t avail) {
    static const EntityIndex index;
    char buf[kLongestEntityName + 7];
    std::uint32_t hash[kLongestEntityName + 7];  // of each prefix, by length
    std::uint32_t h = kFnvBasis;
    std::size_t n = 0;
    while (n < avail && n < kLongestEntityName - 1 && IsAlnum(p[n])) {
        buf[n] = static_cast<char>(p[n]);
        h = Mix(h, buf[n]);
        hash[++n] = h;
    }
    if (n == 0) return nullptr;
    std::size_t total = n;
    if (n < avail && p[n] == ';') {
        buf[total++] = ';';
        hash[total] = Mix(h, ';');
    }
    for (std::size_t len = total; len > 0; --len)
        if (const NamedEntity* e = index.Find(buf, len, hash[len])) return e;
    return nullptr;
}

}  // namespace

// https://html.spec.whatwg.org/multipage/parsing.html#character-reference-state
inline bool Tokenizer::CharacterReferenceState() {
    temp_.clear();
    temp_.push_back('&');
    const int c = Consume();
    // ASCII alphanumeric: a named reference
    if (IsAlnum(c)) {
        Reconsume();
        state_ = State::NamedCharacterReference;
        return false;
    }
    // U+0023 NUMBER SIGN (#): a numeric reference
    if (c == '#') {
        temp_.push_back('#');
        state_ = State::NumericCharacterReference;
        return false;
    }
    // Anything else: the "&" was text
    FlushCharRef();
    Reconsume();
    state_ = returnState_;
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#named-character-reference-state
inline bool Tokenizer::NamedCharacterReferenceState() {
    // The longest name and the unit after it.
    Ensure(kLongestEntityName + 1);
    const NamedEntity* e = MatchEntity(in_.data() + pos_, size_ - pos_);
    // No name matches: the "&" was text, and the name follows as text
    if (!e) {
        FlushCharRef();
        state_ = State::AmbiguousAmpersand;
        return false;
    }
    pos_ += e->length;
    const bool endsWithSemicolon = e->name[e->length - 1] == ';';
    const int next = pos_ < size_ ? in_[pos_] : kEof;
    // In an attribute value, a name without ";" before "=" or an
    // alphanumeric stays as written, for historical reasons ("&amp=")
    if (InAttribute() && !endsWithSemicolon && (next == '=' || IsAlnum(next)))
        temp_.append(in_, pos_ - e->length, e->length);
    // A match: its characters, unit by unit (one or two)
    else {
        std::u16string* out = InAttribute() ? (dropAttr_ ? nullptr : &attrValue_) : &chars_;
        if (out)
            for (std::size_t k = 0; k < e->unitCount; ++k) out->push_back(e->units[k]);
        state_ = returnState_;
        return false;
    }
    FlushCharRef();
    state_ = returnState_;
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#ambiguous-ampersand-state
inline bool Tokenizer::AmbiguousAmpersandState() {
    const int c = Consume();
    // ASCII alphanumeric: text
    if (IsAlnum(c)) {
        if (InAttribute()) AppendToAttrValue(static_cast<char16_t>(c));
        else EmitChar(static_cast<char16_t>(c));
        return false;
    }
    // ";" (a parse error) and anything else
    Reconsume();
    state_ = returnState_;
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#numeric-character-reference-state
inline bool Tokenizer::NumericCharacterReferenceState() {
    charRefCode_ = 0;
    const int c = Consume();
    // U+0078 (x) or U+0058 (X): hexadecimal
    if (c == 'x' || c == 'X') {
        temp_.push_back(static_cast<char16_t>(c));
        state_ = State::HexadecimalCharacterReferenceStart;
        return false;
    }
    // Anything else: decimal
    Reconsume();
    state_ = State::DecimalCharacterReferenceStart;
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#hexadecimal-character-reference-start-state
// https://html.spec.whatwg.org/multipage/parsing.html#decimal-character-reference-start-state
inline bool Tokenizer::NumericCharacterReferenceStartState() {
    const bool hex = state_ == State::HexadecimalCharacterReferenceStart;
    const int c = Consume();
    Reconsume();
    // A digit: the number
    if (hex ? IsHex(c) : IsDigit(c)) {
        state_ = hex ? State::HexadecimalCharacterReference : State::DecimalCharacterReference;
        return false;
    }
    // Anything else: "&#" or "&#x" was text
    FlushCharRef();
    state_ = returnState_;
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#hexadecimal-character-reference-state
// https://html.spec.whatwg.org/multipage/parsing.html#decimal-character-reference-state
inline bool Tokenizer::NumericCharacterReferenceDigitsState() {
    const bool hex = state_ == State::HexadecimalCharacterReference;
    const int c = Consume();
    int digit = -1;
    if (IsDigit(c)) digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    // A digit. Saturated: anything past U+10FFFF ends the same way
    if (digit >= 0) {
        charRefCode_ = charRefCode_ * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        if (charRefCode_ > 0x10FFFF) charRefCode_ = 0x110000;
        return false;
    }
    // U+003B SEMICOLON (;); anything else is a parse error and is
    // read again after the reference
    if (c != ';') Reconsume();
    state_ = State::NumericCharacterReferenceEnd;
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#numeric-character-reference-end-state
inline bool Tokenizer::NumericCharacterReferenceEndState() {
    std::uint32_t cp = charRefCode_;
    // Zero, past U+10FFFF or a surrogate: U+FFFD
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    // The C1 controls: what windows-1252 has there
    else if (cp >= 0x80 && cp <= 0x9F) cp = kC1Replacements[cp - 0x80];
    temp_.clear();
    AppendCodePoint(temp_, cp);
    FlushCharRef();
    state_ = returnState_;
    return false;
}


}  // namespace ql::html
