// The tokenizer's tag states: tag open, the tag name, attribute names and
// values, and the self-closing flag.
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "htmlview/parser/scan.h"
#include "htmlview/parser/tokenizer.h"
#include "htmlview/parser/tokenizer_internal.h"

namespace ql::html {

using namespace tokenizer;

namespace {

// The units that end the plain run of a name: whitespace, "/", ">" and NUL
// (1), and "=" in an attribute's name (2). QuickTag also stops an
// attribute's name at the units whose parse errors it leaves to the
// states (4).
constexpr auto kNameStops = [] {
    std::array<std::uint8_t, 128> t{};
    for (char c : {'\t', '\n', '\f', '\r', ' ', '/', '>', '\0'}) t[static_cast<unsigned char>(c)] = 1;
    t['='] = 2;
    for (char c : {'"', '\'', '<'}) t[static_cast<unsigned char>(c)] = 4;
    return t;
}();

// Appends the run from i that holds none of the stops to name,
// lower-cased, and returns its end; hash is the run's TagHash. Unit by
// unit: names are a few units long, where a call to copy costs more.
inline std::size_t TakeName(const char16_t* p, std::size_t i, std::size_t n, std::uint8_t stops,
                            std::u16string& name, std::uint32_t& hash) {
    std::uint32_t h = 0;
    for (; i < n; ++i) {
        char16_t c = p[i];
        if (c < 128) {
            if (kNameStops[c] & stops) break;
            c = Lower(c);
        }
        name.push_back(c);
        h = h * 31 + c;
    }
    hash = h;
    return i;
}

// The end of the run from i that holds none of the stops, and whether it
// holds an upper-case letter.
inline std::size_t NameRun(const char16_t* p, std::size_t i, std::size_t n, std::uint8_t stops, bool& upper) {
    bool up = false;
    for (; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 128) {
            if (kNameStops[c] & stops) break;
            up |= IsUpper(c);
        }
    }
    upper = up;
    return i;
}

// The known tags by that hash, built at compile time, so that the name's
// tag comes from the hash taken while it was read.
constexpr std::size_t kTagSlots = 512;
constexpr std::size_t kTagMaxLength = 10;

struct TagSlot {
    std::uint16_t tag = 0;  // 0 is empty
    std::uint16_t length = 0;
    char16_t name[kTagMaxLength] = {};
};

constexpr std::size_t TagSlotOf(std::uint32_t hash) { return (hash * 0x9E3779B1u) >> 23; }  // 9 bits

constexpr std::array<TagSlot, kTagSlots> BuildTagSlots() {
    constexpr std::string_view names[] = {
#define QL_TAG_NAME(id, name) name,
        QL_HTML_TAGS(QL_TAG_NAME)
#undef QL_TAG_NAME
    };
    static_assert(std::size(names) + 1 == static_cast<std::size_t>(Tag::Count_));
    std::array<TagSlot, kTagSlots> slots{};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const std::string_view name = names[i];
        std::uint32_t h = 0;
        for (char c : name) h = h * 31 + static_cast<unsigned char>(c);
        std::size_t at = TagSlotOf(h);
        while (slots[at].tag) at = (at + 1) & (kTagSlots - 1);
        slots[at].tag = static_cast<std::uint16_t>(i + 1);  // Unknown is 0
        slots[at].length = static_cast<std::uint16_t>(name.size());
        for (std::size_t k = 0; k < name.size(); ++k) slots[at].name[k] = static_cast<char16_t>(name[k]);
    }
    return slots;
}

constexpr std::array<TagSlot, kTagSlots> kTagSlotTable = BuildTagSlots();

// LookupTag(name), with name's hash already taken.
inline Tag TagOfHashed(const std::u16string& name, std::uint32_t hash) {
    const std::size_t n = name.size();
    if (n > kTagMaxLength) return Tag::Unknown;
    for (std::size_t at = TagSlotOf(hash);; at = (at + 1) & (kTagSlots - 1)) {
        const TagSlot& s = kTagSlotTable[at];
        if (!s.tag) return Tag::Unknown;
        if (s.length != n) continue;
        std::size_t k = 0;
        while (k < n && s.name[k] == name[k]) ++k;
        if (k == n) return static_cast<Tag>(s.tag);
    }
}

// Unquoted values end at whitespace and ">"; QuickTag leaves "&", NUL and
// the parse errors to the states.
constexpr auto kUnquotedStops = [] {
    std::array<std::uint8_t, 128> t{};
    for (char c : {'\t', '\n', '\f', '\r', ' ', '>', '&', '\0', '"', '\'', '<', '=', '`'})
        t[static_cast<unsigned char>(c)] = 1;
    return t;
}();

}  // namespace

// Appends the run of name characters at pos_, lower-cased, to name, up to
// whitespace, "/", ">", NUL (and "=" in an attribute name): copied and
// lowered in one pass, names being a few units long.
void Tokenizer::AppendLowerRun(std::u16string& name, bool attribute) {
    const std::uint8_t stops = attribute ? 3 : 1;
    for (;;) {
        const char16_t* p = in_.data();
        std::size_t i = pos_;
        while (i < size_ && !(p[i] < 128 && (kNameStops[p[i]] & stops))) ++i;
        if (const std::size_t n = i - pos_) {
            const std::size_t old = name.size();
            name.resize(old + n);
            char16_t* d = name.data() + old;
            for (std::size_t k = 0; k < n; ++k) d[k] = Lower(p[pos_ + k]);
            pos_ = i;
        }
        if (pos_ < size_ || !Refill(1)) return;
    }
}

// A whole tag read at once, from its name at pos_ to its ">", when it
// lies in the window and holds nothing but names, "=", quoted or plain
// values and whitespace: what the tag states would do with it, without a
// state change per unit. Anything else (a character reference, NUL, a
// parse error, the end of the window) is left to the states: the tag is
// reset and they read it again from its name. True when the tag is out.
bool Tokenizer::QuickTag() {
    const char16_t* p = in_.data();
    const std::size_t n = size_;
    const std::size_t start = pos_;
    std::uint32_t hash = 0;
    std::size_t i = TakeName(p, start, n, 1, tag_.name, hash);
    if (i == n || p[i] == 0) return QuickTagFailed(start);
    tag_.tag = TagOfHashed(tag_.name, hash);
    if (tag_.type == Token::Type::EndTag) {
        while (i < n && IsSpace(p[i])) ++i;
        if (i == n || p[i] != '>') return QuickTagFailed(start);
        pos_ = i + 1;
        return FinishLookedUpTag();
    }
    // The same attributes as the last tag read here, to the same ">": a
    // page repeats its attribute lists (the cleaning's four blanked
    // handlers end every tag of a cleaned body), and what follows a tag's
    // name is read alike whatever the name.
    const std::size_t attrsStart = i;
    if (const std::size_t m = memoText_.size(); m && n - i >= m && p[i] == memoText_[0] &&
        std::memcmp(p + i, memoText_.data(), m * sizeof(char16_t)) == 0) {
        // Member by member: most of the values are empty, and copying
        // an empty string costs a call.
        for (const TokenAttribute& from : memoAttrs_) {
            TokenAttribute& a = tag_.attrs.emplace_back();
            a.name = from.name;
            if (!from.value.empty()) a.value = from.value;
        }
        tag_.selfClosing = memoSelfClosing_;
        pos_ = i + m;
        return FinishLookedUpTag();
    }
    for (;;) {
        // At whitespace, "/", ">" or the next attribute.
        while (i < n && IsSpace(p[i])) ++i;
        if (i == n) return QuickTagFailed(start);
        if (p[i] == '>') {
            pos_ = i + 1;
            RememberAttributes(attrsStart);
            return FinishLookedUpTag();
        }
        if (p[i] == '/') {
            if (i + 1 == n || p[i + 1] != '>') return QuickTagFailed(start);
            tag_.selfClosing = true;
            pos_ = i + 2;
            RememberAttributes(attrsStart);
            return FinishLookedUpTag();
        }
        // An attribute: its name as it lies in the window, or lower-cased.
        const std::size_t nameStart = i;
        bool upper = false;
        i = NameRun(p, i, n, 7, upper);
        if (i == nameStart || i == n || p[i] == 0 || (p[i] < 128 && kNameStops[p[i]] == 4))
            return QuickTagFailed(start);
        std::u16string_view name(p + nameStart, i - nameStart);
        if (upper) {
            attrName_.assign(name);
            for (char16_t& c : attrName_) c = Lower(c);
            name = attrName_;
        }
        std::size_t j = i;
        while (j < n && IsSpace(p[j])) ++j;
        if (j == n) return QuickTagFailed(start);
        if (p[j] != '=') {
            // No value: the next attribute, "/" or ">"
            if (!AddQuickAttribute(name, {})) return QuickTagFailed(start);
            i = j;
            continue;
        }
        ++j;
        while (j < n && IsSpace(p[j])) ++j;
        if (j == n) return QuickTagFailed(start);
        const char16_t q = p[j];
        if (q == '"' || q == '\'') {
            const std::size_t v = j + 1;
            const std::size_t e = q == '"' ? scan::FindAny(p, v, n, u'"', u'&', u'\0')
                                           : scan::FindAny(p, v, n, u'\'', u'&', u'\0');
            if (e == n || p[e] != q || !AddQuickAttribute(name, {p + v, e - v})) return QuickTagFailed(start);
            i = e + 1;
            // After the value a parse error starts the next attribute at
            // once; the loop reads it as such.
            continue;
        }
        if (q == '>') {  // "a=>": the value is empty
            if (!AddQuickAttribute(name, {})) return QuickTagFailed(start);
            pos_ = j + 1;
            RememberAttributes(attrsStart);
            return FinishLookedUpTag();
        }
        std::size_t e = j;
        while (e < n && !(p[e] < 128 && kUnquotedStops[p[e]])) ++e;
        if (e == n || (p[e] != '>' && !IsSpace(p[e])) || !AddQuickAttribute(name, {p + j, e - j}))
            return QuickTagFailed(start);
        i = e;
    }
}

// Keeps the start tag's attributes and the text they came from, up to and
// with pos_, for the next tag that repeats them.
void Tokenizer::RememberAttributes(std::size_t from) {
    if (tag_.attrs.empty()) return;
    memoText_.assign(in_.data() + from, pos_ - from);
    memoAttrs_ = tag_.attrs;
    memoSelfClosing_ = tag_.selfClosing;
}

// The tag goes back to the states, from its name.
bool Tokenizer::QuickTagFailed(std::size_t nameStart) {
    StartTag(tag_.type == Token::Type::EndTag);
    pos_ = nameStart;
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#tag-open-state
inline bool Tokenizer::TagOpenState() {
    const int c = Consume();
    // ASCII alpha: a start tag
    if (IsAlpha(c)) {
        StartTag(false);
        Reconsume();
        if (QuickTag()) return true;
        state_ = State::TagName;
        return false;
    }
    switch (c) {
        // U+0021 EXCLAMATION MARK (!)
        case '!': state_ = State::MarkupDeclarationOpen; break;
        // U+002F SOLIDUS (/)
        case '/': state_ = State::EndTagOpen; break;
        // U+003F QUESTION MARK (?): a processing instruction, read as a comment
        case '?':
            comment_.clear();
            Reconsume();
            state_ = State::BogusComment;
            break;
        // EOF
        case kEof:
            EmitChar('<');
            return EmitEof();
        // Anything else: the "<" was text
        default:
            EmitChar('<');
            Reconsume();
            state_ = State::Data;
            break;
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#end-tag-open-state
inline bool Tokenizer::EndTagOpenState() {
    const int c = Consume();
    // ASCII alpha: an end tag
    if (IsAlpha(c)) {
        StartTag(true);
        Reconsume();
        if (QuickTag()) return true;
        state_ = State::TagName;
        return false;
    }
    switch (c) {
        // U+003E GREATER-THAN SIGN (>): "</>" is dropped
        case '>': state_ = State::Data; break;
        // EOF
        case kEof:
            EmitChars(u"</");
            return EmitEof();
        // Anything else: a comment
        default:
            comment_.clear();
            Reconsume();
            state_ = State::BogusComment;
            break;
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#tag-name-state
inline bool Tokenizer::TagNameState() {
    // The plain run of the name first.
    AppendLowerRun(tag_.name, false);
    switch (const int c = Consume()) {
        // Whitespace
        case '\t':
        case '\n':
        case '\f':
        case ' ': state_ = State::BeforeAttributeName; break;
        // U+002F SOLIDUS (/)
        case '/': state_ = State::SelfClosingStartTag; break;
        // U+003E GREATER-THAN SIGN (>)
        case '>': return FinishTag();
        // U+0000 NULL
        case 0: tag_.name.push_back(kReplacement); break;
        // EOF: the tag is dropped
        case kEof: return EmitEof();
        // Anything else (the run above took it all)
        default: tag_.name.push_back(Lower(c)); break;
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#before-attribute-name-state
inline bool Tokenizer::BeforeAttributeNameState() {
    switch (Consume()) {
        // Whitespace
        case '\t':
        case '\n':
        case '\f':
        case ' ': break;
        // "/", ">" or EOF
        case '/':
        case '>':
        case kEof:
            Reconsume();
            state_ = State::AfterAttributeName;
            break;
        // U+003D EQUALS SIGN (=): a parse error; the name starts with it
        case '=':
            StartAttribute();
            attrName_.push_back('=');
            state_ = State::AttributeName;
            break;
        // Anything else: a new attribute
        default:
            StartAttribute();
            Reconsume();
            state_ = State::AttributeName;
            break;
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#attribute-name-state
inline bool Tokenizer::AttributeNameState() {
    // The plain run of the name first.
    AppendLowerRun(attrName_, true);
    switch (const int c = Consume()) {
        // Whitespace, "/", ">" or EOF
        case '\t':
        case '\n':
        case '\f':
        case ' ':
        case '/':
        case '>':
        case kEof:
            FinishAttributeName();
            Reconsume();
            state_ = State::AfterAttributeName;
            break;
        // U+003D EQUALS SIGN (=)
        case '=':
            FinishAttributeName();
            state_ = State::BeforeAttributeValue;
            break;
        // U+0000 NULL
        case 0: attrName_.push_back(kReplacement); break;
        // Anything else ('"', '\'' and '<' are parse errors but kept)
        default: attrName_.push_back(Lower(c)); break;
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#after-attribute-name-state
inline bool Tokenizer::AfterAttributeNameState() {
    switch (Consume()) {
        // Whitespace
        case '\t':
        case '\n':
        case '\f':
        case ' ': break;
        // U+002F SOLIDUS (/)
        case '/': state_ = State::SelfClosingStartTag; break;
        // U+003D EQUALS SIGN (=)
        case '=': state_ = State::BeforeAttributeValue; break;
        // U+003E GREATER-THAN SIGN (>)
        case '>': return FinishTag();
        // EOF: the tag is dropped
        case kEof: return EmitEof();
        // Anything else: a new attribute
        default:
            StartAttribute();
            Reconsume();
            state_ = State::AttributeName;
            break;
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#before-attribute-value-state
inline bool Tokenizer::BeforeAttributeValueState() {
    switch (Consume()) {
        // Whitespace
        case '\t':
        case '\n':
        case '\f':
        case ' ': break;
        // U+0022 QUOTATION MARK (")
        case '"': state_ = State::AttributeValueDoubleQuoted; break;
        // U+0027 APOSTROPHE (')
        case '\'': state_ = State::AttributeValueSingleQuoted; break;
        // U+003E GREATER-THAN SIGN (>): a parse error; the value is empty
        case '>': return FinishTag();
        // Anything else: an unquoted value
        default:
            Reconsume();
            state_ = State::AttributeValueUnquoted;
            break;
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#attribute-value-(double-quoted)-state
// https://html.spec.whatwg.org/multipage/parsing.html#attribute-value-(single-quoted)-state
inline bool Tokenizer::AttributeValueQuotedState() {
    const char16_t quote = state_ == State::AttributeValueDoubleQuoted ? '"' : '\'';
    if (TakeRun(dropAttr_ ? nullptr : &attrValue_, quote, u'&', u'\0')) return false;
    const int c = Consume();
    // The closing quote
    if (c == quote) {
        state_ = State::AfterAttributeValueQuoted;
        return false;
    }
    switch (c) {
        // U+0026 AMPERSAND (&)
        case '&':
            returnState_ = state_;
            state_ = State::CharacterReference;
            break;
        // U+0000 NULL
        case 0: AppendToAttrValue(kReplacement); break;
        // EOF (the scan stops at nothing else): the tag is dropped
        default: return EmitEof();
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#attribute-value-(unquoted)-state
inline bool Tokenizer::AttributeValueUnquotedState() {
    switch (const int c = Consume()) {
        // Whitespace
        case '\t':
        case '\n':
        case '\f':
        case ' ': state_ = State::BeforeAttributeName; break;
        // U+0026 AMPERSAND (&)
        case '&':
            returnState_ = State::AttributeValueUnquoted;
            state_ = State::CharacterReference;
            break;
        // U+003E GREATER-THAN SIGN (>)
        case '>': return FinishTag();
        // U+0000 NULL
        case 0: AppendToAttrValue(kReplacement); break;
        // EOF: the tag is dropped
        case kEof: return EmitEof();
        // Anything else ('"', '\'', '<', '=' and '`' are parse errors but kept)
        default: AppendToAttrValue(static_cast<char16_t>(c)); break;
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#after-attribute-value-(quoted)-state
inline bool Tokenizer::AfterAttributeValueQuotedState() {
    switch (Consume()) {
        // Whitespace
        case '\t':
        case '\n':
        case '\f':
        case ' ': state_ = State::BeforeAttributeName; break;
        // U+002F SOLIDUS (/)
        case '/': state_ = State::SelfClosingStartTag; break;
        // U+003E GREATER-THAN SIGN (>)
        case '>': return FinishTag();
        // EOF: the tag is dropped
        case kEof: return EmitEof();
        // Anything else: a parse error; a new attribute follows
        default:
            Reconsume();
            state_ = State::BeforeAttributeName;
            break;
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#self-closing-start-tag-state
inline bool Tokenizer::SelfClosingStartTagState() {
    switch (Consume()) {
        // U+003E GREATER-THAN SIGN (>)
        case '>':
            tag_.selfClosing = true;
            return FinishTag();
        // EOF: the tag is dropped
        case kEof: return EmitEof();
        // Anything else: a parse error; the "/" is ignored
        default:
            Reconsume();
            state_ = State::BeforeAttributeName;
            break;
    }
    return false;
}


}  // namespace ql::html
