// The tokenizer's CDATA section states, reached from "<![CDATA[" in
// foreign content.
#include "htmlview/parser/scan.h"
#include "htmlview/parser/tokenizer.h"
#include "htmlview/parser/tokenizer_internal.h"

namespace ql::html {

using namespace tokenizer;

// https://html.spec.whatwg.org/multipage/parsing.html#cdata-section-state
inline bool Tokenizer::CdataSectionState() {
    // NUL stays: the tree builder handles it.
    charTok_.mayHoldNul = true;
    if (TakeRun(&chars_, u']')) return false;
    // U+005D RIGHT SQUARE BRACKET (])
    if (Consume() == ']') {
        state_ = State::CdataSectionBracket;
        return false;
    }
    // EOF (the scan stops at nothing else)
    return EmitEof();
}

// https://html.spec.whatwg.org/multipage/parsing.html#cdata-section-bracket-state
inline bool Tokenizer::CdataSectionBracketState() {
    // U+005D RIGHT SQUARE BRACKET (])
    if (Consume() == ']') {
        state_ = State::CdataSectionEnd;
        return false;
    }
    // Anything else: the "]" was data
    EmitChar(']');
    Reconsume();
    state_ = State::CdataSection;
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#cdata-section-end-state
inline bool Tokenizer::CdataSectionEndState() {
    switch (Consume()) {
        // U+005D RIGHT SQUARE BRACKET (]): "]]]", one more "]" of data
        case ']': EmitChar(']'); break;
        // U+003E GREATER-THAN SIGN (>): the section ends
        case '>': state_ = State::Data; break;
        // Anything else: the "]]" was data
        default:
            EmitChars(u"]]");
            Reconsume();
            state_ = State::CdataSection;
            break;
    }
    return false;
}


}  // namespace ql::html
