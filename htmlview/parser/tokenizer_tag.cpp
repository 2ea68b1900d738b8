// The tokenizer's tag states: tag open, the tag name, attribute names and
// values, and the self-closing flag.
#include <array>
#include <cstdint>

#include "htmlview/parser/scan.h"
#include "htmlview/parser/tokenizer.h"
#include "htmlview/parser/tokenizer_internal.h"

namespace ql::html {

using namespace tokenizer;

namespace {

// The units that end the plain run of a name: whitespace, "/", ">" and NUL
// (1), and "=" in an attribute's name (2).
constexpr auto kNameStops = [] {
    std::array<std::uint8_t, 128> t{};
    for (char c : {'\t', '\n', '\f', '\r', ' ', '/', '>', '\0'}) t[static_cast<unsigned char>(c)] = 1;
    t['='] = 2;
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

// https://html.spec.whatwg.org/multipage/parsing.html#tag-open-state
inline bool Tokenizer::TagOpenState() {
    const int c = Consume();
    // ASCII alpha: a start tag
    if (IsAlpha(c)) {
        StartTag(false);
        Reconsume();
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

bool Tokenizer::RunTagStates() {
    for (;;) {
        bool ready = false;
        switch (state_) {
            case State::TagOpen: ready = TagOpenState(); break;
            case State::EndTagOpen: ready = EndTagOpenState(); break;
            case State::TagName: ready = TagNameState(); break;
            case State::BeforeAttributeName: ready = BeforeAttributeNameState(); break;
            case State::AttributeName: ready = AttributeNameState(); break;
            case State::AfterAttributeName: ready = AfterAttributeNameState(); break;
            case State::BeforeAttributeValue: ready = BeforeAttributeValueState(); break;
            case State::AttributeValueDoubleQuoted:
            case State::AttributeValueSingleQuoted: ready = AttributeValueQuotedState(); break;
            case State::AttributeValueUnquoted: ready = AttributeValueUnquotedState(); break;
            case State::AfterAttributeValueQuoted: ready = AfterAttributeValueQuotedState(); break;
            case State::SelfClosingStartTag: ready = SelfClosingStartTagState(); break;
            default: return false;
        }
        if (ready) return true;
    }
}

}  // namespace ql::html
