// The tokenizer's text states: data, RCDATA, RAWTEXT and PLAINTEXT, and the
// "</" states that end an RCDATA, RAWTEXT or script element. Plain runs are
// copied a block at a time; the states below handle the special units.
#include "htmlview/parser/scan.h"
#include "htmlview/parser/tokenizer.h"
#include "htmlview/parser/tokenizer_internal.h"

namespace ql::html {

using namespace tokenizer;

namespace {

// The text state an end-tag-open or end-tag-name state goes back to when
// the tag turns out not to be the appropriate end tag.
Tokenizer::State TextStateOf(Tokenizer::State s) {
    using S = Tokenizer::State;
    switch (s) {
        case S::RcdataEndTagOpen:
        case S::RcdataEndTagName: return S::Rcdata;
        case S::RawtextEndTagOpen:
        case S::RawtextEndTagName: return S::Rawtext;
        case S::ScriptDataEndTagOpen:
        case S::ScriptDataEndTagName: return S::ScriptData;
        default: return S::ScriptDataEscaped;
    }
}

Tokenizer::State EndTagNameStateOf(Tokenizer::State text) {
    using S = Tokenizer::State;
    switch (text) {
        case S::Rcdata: return S::RcdataEndTagName;
        case S::Rawtext: return S::RawtextEndTagName;
        case S::ScriptData: return S::ScriptDataEndTagName;
        default: return S::ScriptDataEscapedEndTagName;
    }
}

}  // namespace

// https://html.spec.whatwg.org/multipage/parsing.html#data-state
inline bool Tokenizer::DataState() {
    if (TakeRun(&chars_, u'<', u'&', u'\0')) return false;
    switch (Consume()) {
        // U+0026 AMPERSAND (&)
        case '&':
            returnState_ = State::Data;
            state_ = State::CharacterReference;
            break;
        // U+003C LESS-THAN SIGN (<): the tag states straight away, most
        // often for a whole tag
        case '<': state_ = State::TagOpen; return TagOpenState();
        // U+0000 NULL: kept here; the tree builder drops or replaces it
        case 0:
            EmitChar(0);
            charTok_.mayHoldNul = true;
            break;
        // EOF (the scan stops at nothing else)
        default: return EmitEof();
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#rcdata-state
inline bool Tokenizer::RcdataState() {
    if (TakeRun(&chars_, u'<', u'&', u'\0')) return false;
    switch (Consume()) {
        // U+0026 AMPERSAND (&)
        case '&':
            returnState_ = State::Rcdata;
            state_ = State::CharacterReference;
            break;
        // U+003C LESS-THAN SIGN (<)
        case '<': state_ = State::RcdataLessThanSign; break;
        // U+0000 NULL
        case 0: EmitChar(kReplacement); break;
        // EOF
        default: return EmitEof();
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#rawtext-state
inline bool Tokenizer::RawtextState() {
    if (TakeRun(&chars_, u'<', u'\0')) return false;
    switch (Consume()) {
        // U+003C LESS-THAN SIGN (<)
        case '<': state_ = State::RawtextLessThanSign; break;
        // U+0000 NULL
        case 0: EmitChar(kReplacement); break;
        // EOF
        default: return EmitEof();
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#plaintext-state
inline bool Tokenizer::PlaintextState() {
    if (TakeRun(&chars_, u'\0')) return false;
    switch (Consume()) {
        // U+0000 NULL
        case 0: EmitChar(kReplacement); break;
        // EOF
        default: return EmitEof();
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#rcdata-less-than-sign-state
// https://html.spec.whatwg.org/multipage/parsing.html#rawtext-less-than-sign-state
inline bool Tokenizer::TextLessThanSignState() {
    const bool rcdata = state_ == State::RcdataLessThanSign;
    // U+002F SOLIDUS (/)
    if (Consume() == '/') {
        temp_.clear();
        state_ = rcdata ? State::RcdataEndTagOpen : State::RawtextEndTagOpen;
        return false;
    }
    // Anything else: the "<" was text
    EmitChar('<');
    Reconsume();
    state_ = rcdata ? State::Rcdata : State::Rawtext;
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#rcdata-end-tag-open-state
// https://html.spec.whatwg.org/multipage/parsing.html#rawtext-end-tag-open-state
// https://html.spec.whatwg.org/multipage/parsing.html#script-data-end-tag-open-state
// https://html.spec.whatwg.org/multipage/parsing.html#script-data-escaped-end-tag-open-state
inline bool Tokenizer::TextEndTagOpenState() {
    const State text = TextStateOf(state_);
    // ASCII alpha: an end tag that may close the element
    if (IsAlpha(Consume())) {
        StartTag(true);
        Reconsume();
        state_ = EndTagNameStateOf(text);
        return false;
    }
    // Anything else: the "</" was text
    EmitChars(u"</");
    Reconsume();
    state_ = text;
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#rcdata-end-tag-name-state
// https://html.spec.whatwg.org/multipage/parsing.html#rawtext-end-tag-name-state
// https://html.spec.whatwg.org/multipage/parsing.html#script-data-end-tag-name-state
// https://html.spec.whatwg.org/multipage/parsing.html#script-data-escaped-end-tag-name-state
inline bool Tokenizer::TextEndTagNameState() {
    const State text = TextStateOf(state_);
    const int c = Consume();
    // Whitespace, "/" or ">" after the appropriate end tag's name
    if (IsAppropriateEndTag()) {
        if (IsSpace(c)) {
            state_ = State::BeforeAttributeName;
            return false;
        }
        if (c == '/') {
            state_ = State::SelfClosingStartTag;
            return false;
        }
        if (c == '>') return FinishTag();
    }
    // ASCII alpha: more of the name
    if (IsAlpha(c)) {
        tag_.name.push_back(Lower(c));
        temp_.push_back(static_cast<char16_t>(c));
        return false;
    }
    // Anything else: the "</" and the name so far were text
    EmitChars(u"</");
    EmitChars(temp_);
    Reconsume();
    state_ = text;
    return false;
}


}  // namespace ql::html
