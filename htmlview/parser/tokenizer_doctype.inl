// The tokenizer's DOCTYPE states: the name, then the public and the system
// identifier, which go through the same states with their own fields.
#include "htmlview/parser/tokenizer.h"
#include "htmlview/parser/tokenizer_internal.h"

namespace ql::html {

using namespace tokenizer;

namespace {

using S = Tokenizer::State;

// What the public and the system identifier's states differ in.
struct DoctypeId {
    S afterKeyword, before, doubleQuoted, singleQuoted, after;
    bool Token::*present;
    std::u16string Token::*value;
};

constexpr DoctypeId kPublicId{S::AfterDoctypePublicKeyword,
                              S::BeforeDoctypePublicIdentifier,
                              S::DoctypePublicIdentifierDoubleQuoted,
                              S::DoctypePublicIdentifierSingleQuoted,
                              S::AfterDoctypePublicIdentifier,
                              &Token::hasPublicId,
                              &Token::publicId};
constexpr DoctypeId kSystemId{S::AfterDoctypeSystemKeyword,
                              S::BeforeDoctypeSystemIdentifier,
                              S::DoctypeSystemIdentifierDoubleQuoted,
                              S::DoctypeSystemIdentifierSingleQuoted,
                              S::AfterDoctypeSystemIdentifier,
                              &Token::hasSystemId,
                              &Token::systemId};

const DoctypeId& IdOf(S s) {
    switch (s) {
        case S::AfterDoctypePublicKeyword:
        case S::BeforeDoctypePublicIdentifier:
        case S::DoctypePublicIdentifierDoubleQuoted:
        case S::DoctypePublicIdentifierSingleQuoted: return kPublicId;
        default: return kSystemId;
    }
}

// An opening quote: the identifier is present, empty so far; the state
// that reads it up to the same quote.
S OpenIdentifier(Token& doctype, const DoctypeId& id, int quote) {
    doctype.*id.present = true;
    (doctype.*id.value).clear();
    return quote == '"' ? id.doubleQuoted : id.singleQuoted;
}

}  // namespace

// https://html.spec.whatwg.org/multipage/parsing.html#doctype-state
inline bool Tokenizer::DoctypeState() {
    doctype_ = Token();
    const int c = Consume();
    // EOF
    if (c == kEof) return EmitDoctypeAtEof();
    // Whitespace; anything else (">" included) is a parse error
    // that the next state handles the same
    if (!IsSpace(c)) Reconsume();
    state_ = State::BeforeDoctypeName;
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#before-doctype-name-state
inline bool Tokenizer::BeforeDoctypeNameState() {
    switch (const int c = Consume()) {
        // Whitespace
        case '\t':
        case '\n':
        case '\f':
        case ' ': break;
        // U+003E GREATER-THAN SIGN (>): no name
        case '>':
            doctype_.forceQuirks = true;
            return FinishDoctype();
        // EOF
        case kEof: return EmitDoctypeAtEof();
        // U+0000 NULL, and anything else: the name's first character
        default:
            doctype_.hasName = true;
            doctype_.name.push_back(c == 0 ? kReplacement : Lower(c));
            state_ = State::DoctypeName;
            break;
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#doctype-name-state
inline bool Tokenizer::DoctypeNameState() {
    switch (const int c = Consume()) {
        // Whitespace
        case '\t':
        case '\n':
        case '\f':
        case ' ': state_ = State::AfterDoctypeName; break;
        // U+003E GREATER-THAN SIGN (>)
        case '>': return FinishDoctype();
        // EOF
        case kEof: return EmitDoctypeAtEof();
        // U+0000 NULL, and anything else
        default: doctype_.name.push_back(c == 0 ? kReplacement : Lower(c)); break;
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#after-doctype-name-state
inline bool Tokenizer::AfterDoctypeNameState() {
    switch (Consume()) {
        // Whitespace
        case '\t':
        case '\n':
        case '\f':
        case ' ': break;
        // U+003E GREATER-THAN SIGN (>)
        case '>': return FinishDoctype();
        // EOF
        case kEof: return EmitDoctypeAtEof();
        // Anything else: "PUBLIC", "SYSTEM" (in any case) or junk
        default:
            Reconsume();
            if (LookaheadIs(u"public", true)) {
                pos_ += 6;
                state_ = State::AfterDoctypePublicKeyword;
            } else if (LookaheadIs(u"system", true)) {
                pos_ += 6;
                state_ = State::AfterDoctypeSystemKeyword;
            } else {
                doctype_.forceQuirks = true;
                state_ = State::BogusDoctype;
            }
            break;
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#after-doctype-public-keyword-state
// https://html.spec.whatwg.org/multipage/parsing.html#after-doctype-system-keyword-state
// https://html.spec.whatwg.org/multipage/parsing.html#before-doctype-public-identifier-state
// https://html.spec.whatwg.org/multipage/parsing.html#before-doctype-system-identifier-state
inline bool Tokenizer::BeforeDoctypeIdentifierState() {
    const DoctypeId& id = IdOf(state_);
    switch (const int c = Consume()) {
        // Whitespace: after the keyword, on to the before state;
        // there, ignored
        case '\t':
        case '\n':
        case '\f':
        case ' ': state_ = id.before; break;
        // U+0022 QUOTATION MARK (") and U+0027 APOSTROPHE ('); right
        // after the keyword a parse error, read the same
        case '"':
        case '\'': state_ = OpenIdentifier(doctype_, id, c); break;
        // U+003E GREATER-THAN SIGN (>): no identifier
        case '>':
            doctype_.forceQuirks = true;
            return FinishDoctype();
        // EOF
        case kEof: return EmitDoctypeAtEof();
        // Anything else
        default:
            doctype_.forceQuirks = true;
            Reconsume();
            state_ = State::BogusDoctype;
            break;
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#doctype-public-identifier-(double-quoted)-state
// https://html.spec.whatwg.org/multipage/parsing.html#doctype-public-identifier-(single-quoted)-state
// https://html.spec.whatwg.org/multipage/parsing.html#doctype-system-identifier-(double-quoted)-state
// https://html.spec.whatwg.org/multipage/parsing.html#doctype-system-identifier-(single-quoted)-state
inline bool Tokenizer::DoctypeIdentifierQuotedState() {
    const DoctypeId& id = IdOf(state_);
    const int quote = state_ == id.doubleQuoted ? '"' : '\'';
    std::u16string& value = doctype_.*id.value;
    const int c = Consume();
    // The closing quote
    if (c == quote) {
        state_ = id.after;
        return false;
    }
    switch (c) {
        // U+0000 NULL
        case 0: value.push_back(kReplacement); break;
        // U+003E GREATER-THAN SIGN (>): a parse error; the doctype ends
        case '>':
            doctype_.forceQuirks = true;
            return FinishDoctype();
        // EOF
        case kEof: return EmitDoctypeAtEof();
        // Anything else
        default: value.push_back(static_cast<char16_t>(c)); break;
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#after-doctype-public-identifier-state
// https://html.spec.whatwg.org/multipage/parsing.html#between-doctype-public-and-system-identifiers-state
inline bool Tokenizer::AfterDoctypePublicIdentifierState() {
    switch (const int c = Consume()) {
        // Whitespace: on to the between state; there, ignored
        case '\t':
        case '\n':
        case '\f':
        case ' ': state_ = State::BetweenDoctypePublicAndSystemIdentifiers; break;
        // U+003E GREATER-THAN SIGN (>)
        case '>': return FinishDoctype();
        // U+0022 QUOTATION MARK (") and U+0027 APOSTROPHE ('): the system
        // identifier (right after the public one a parse error, read the same)
        case '"':
        case '\'': state_ = OpenIdentifier(doctype_, kSystemId, c); break;
        // EOF
        case kEof: return EmitDoctypeAtEof();
        // Anything else
        default:
            doctype_.forceQuirks = true;
            Reconsume();
            state_ = State::BogusDoctype;
            break;
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#after-doctype-system-identifier-state
inline bool Tokenizer::AfterDoctypeSystemIdentifierState() {
    switch (Consume()) {
        // Whitespace
        case '\t':
        case '\n':
        case '\f':
        case ' ': break;
        // U+003E GREATER-THAN SIGN (>)
        case '>': return FinishDoctype();
        // EOF
        case kEof: return EmitDoctypeAtEof();
        // Anything else: a parse error, but not quirks
        default:
            Reconsume();
            state_ = State::BogusDoctype;
            break;
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#bogus-doctype-state
inline bool Tokenizer::BogusDoctypeState() {
    switch (Consume()) {
        // U+003E GREATER-THAN SIGN (>)
        case '>': return FinishDoctype();
        // EOF: the doctype as it is, quirks or not
        case kEof:
            EmitDoctype();
            Reconsume();
            state_ = State::Data;
            return true;
        // U+0000 NULL, and anything else: ignored
        default: break;
    }
    return false;
}


// EOF inside a doctype: it goes out in quirks mode, and the Eof token on
// the next call.
bool Tokenizer::EmitDoctypeAtEof() {
    doctype_.forceQuirks = true;
    EmitDoctype();
    Reconsume();
    state_ = State::Data;
    return true;
}

}  // namespace ql::html
