// The tokenizer's script data states: script text, its "<!--" escapes and
// the double escapes of a "<script" written inside them.
#include "htmlview/parser/scan.h"
#include "htmlview/parser/tokenizer.h"
#include "htmlview/parser/tokenizer_internal.h"

namespace ql::html {

using namespace tokenizer;

// https://html.spec.whatwg.org/multipage/parsing.html#script-data-state
inline bool Tokenizer::ScriptDataState() {
    if (TakeRun(&chars_, u'<', u'\0')) return false;
    switch (Consume()) {
        // U+003C LESS-THAN SIGN (<)
        case '<': state_ = State::ScriptDataLessThanSign; break;
        // U+0000 NULL
        case 0: EmitChar(kReplacement); break;
        // EOF
        default: return EmitEof();
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#script-data-less-than-sign-state
inline bool Tokenizer::ScriptDataLessThanSignState() {
    switch (Consume()) {
        // U+002F SOLIDUS (/)
        case '/':
            temp_.clear();
            state_ = State::ScriptDataEndTagOpen;
            break;
        // U+0021 EXCLAMATION MARK (!)
        case '!':
            state_ = State::ScriptDataEscapeStart;
            EmitChars(u"<!");
            break;
        // Anything else
        default:
            EmitChar('<');
            Reconsume();
            state_ = State::ScriptData;
            break;
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#script-data-escape-start-state
// https://html.spec.whatwg.org/multipage/parsing.html#script-data-escape-start-dash-state
inline bool Tokenizer::ScriptDataEscapeStartState() {
    // U+002D HYPHEN-MINUS (-)
    if (Consume() == '-') {
        state_ = state_ == State::ScriptDataEscapeStart ? State::ScriptDataEscapeStartDash
                                                        : State::ScriptDataEscapedDashDash;
        EmitChar('-');
        return false;
    }
    // Anything else
    Reconsume();
    state_ = State::ScriptData;
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#script-data-escaped-state
// https://html.spec.whatwg.org/multipage/parsing.html#script-data-double-escaped-state
inline bool Tokenizer::ScriptDataEscapedState() {
    const bool dbl = state_ == State::ScriptDataDoubleEscaped;
    if (TakeRun(&chars_, u'-', u'<', u'\0')) return false;
    switch (Consume()) {
        // U+002D HYPHEN-MINUS (-)
        case '-':
            state_ = dbl ? State::ScriptDataDoubleEscapedDash : State::ScriptDataEscapedDash;
            EmitChar('-');
            break;
        // U+003C LESS-THAN SIGN (<)
        case '<': EscapedLessThanSign(dbl); break;
        // U+0000 NULL
        case 0: EmitChar(kReplacement); break;
        // EOF
        default: return EmitEof();
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#script-data-escaped-dash-state
// https://html.spec.whatwg.org/multipage/parsing.html#script-data-double-escaped-dash-state
// https://html.spec.whatwg.org/multipage/parsing.html#script-data-escaped-dash-dash-state
// https://html.spec.whatwg.org/multipage/parsing.html#script-data-double-escaped-dash-dash-state
inline bool Tokenizer::ScriptDataEscapedDashState() {
    const bool dbl =
        state_ == State::ScriptDataDoubleEscapedDash || state_ == State::ScriptDataDoubleEscapedDashDash;
    const bool dashDash =
        state_ == State::ScriptDataEscapedDashDash || state_ == State::ScriptDataDoubleEscapedDashDash;
    const State body = dbl ? State::ScriptDataDoubleEscaped : State::ScriptDataEscaped;
    const int c = Consume();
    switch (c) {
        // U+002D HYPHEN-MINUS (-): from one dash to two; more stay at two
        case '-':
            state_ = dbl ? State::ScriptDataDoubleEscapedDashDash : State::ScriptDataEscapedDashDash;
            EmitChar('-');
            break;
        // U+003C LESS-THAN SIGN (<)
        case '<': EscapedLessThanSign(dbl); break;
        // U+0000 NULL
        case 0:
            state_ = body;
            EmitChar(kReplacement);
            break;
        // EOF
        case kEof: return EmitEof();
        // U+003E GREATER-THAN SIGN (>) after "--" ends the escape;
        // after one dash, and anything else, is text
        default:
            state_ = dashDash && c == '>' ? State::ScriptData : body;
            EmitChar(static_cast<char16_t>(c));
            break;
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#script-data-escaped-less-than-sign-state
inline bool Tokenizer::ScriptDataEscapedLessThanSignState() {
    const int c = Consume();
    // U+002F SOLIDUS (/)
    if (c == '/') {
        temp_.clear();
        state_ = State::ScriptDataEscapedEndTagOpen;
        return false;
    }
    // ASCII alpha: perhaps "<script", which escapes twice
    if (IsAlpha(c)) {
        temp_.clear();
        EmitChar('<');
        Reconsume();
        state_ = State::ScriptDataDoubleEscapeStart;
        return false;
    }
    // Anything else
    EmitChar('<');
    Reconsume();
    state_ = State::ScriptDataEscaped;
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#script-data-double-escape-start-state
// https://html.spec.whatwg.org/multipage/parsing.html#script-data-double-escape-end-state
inline bool Tokenizer::ScriptDataDoubleEscapeStartOrEndState() {
    const bool start = state_ == State::ScriptDataDoubleEscapeStart;
    const int c = Consume();
    // Whitespace, "/" or ">": the name is complete; "script" toggles the escape
    if (IsSpace(c) || c == '/' || c == '>') {
        const bool isScript = temp_ == u"script";
        if (start) state_ = isScript ? State::ScriptDataDoubleEscaped : State::ScriptDataEscaped;
        else state_ = isScript ? State::ScriptDataEscaped : State::ScriptDataDoubleEscaped;
        EmitChar(static_cast<char16_t>(c));
        return false;
    }
    // ASCII alpha: more of the name
    if (IsAlpha(c)) {
        temp_.push_back(Lower(c));
        EmitChar(static_cast<char16_t>(c));
        return false;
    }
    // Anything else
    Reconsume();
    state_ = start ? State::ScriptDataEscaped : State::ScriptDataDoubleEscaped;
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#script-data-double-escaped-less-than-sign-state
inline bool Tokenizer::ScriptDataDoubleEscapedLessThanSignState() {
    // U+002F SOLIDUS (/)
    if (Consume() == '/') {
        temp_.clear();
        state_ = State::ScriptDataDoubleEscapeEnd;
        EmitChar('/');
        return false;
    }
    // Anything else
    Reconsume();
    state_ = State::ScriptDataDoubleEscaped;
    return false;
}


// "<" in the escaped and double-escaped states and their dash states: the
// escaped one waits to see whether an end tag follows; the double-escaped
// one is text.
void Tokenizer::EscapedLessThanSign(bool doubleEscaped) {
    if (doubleEscaped) {
        state_ = State::ScriptDataDoubleEscapedLessThanSign;
        EmitChar('<');
    } else {
        state_ = State::ScriptDataEscapedLessThanSign;
    }
}

}  // namespace ql::html
