// The tokenizer's CDATA section states, reached from "<![CDATA[" in
// foreign content.
#include "htmlview/parser/scan.h"
#include "htmlview/parser/tokenizer.h"
#include "htmlview/parser/tokenizer_internal.h"

namespace ql::html {

using namespace tokenizer;

bool Tokenizer::RunCdataStates() {
    for (;;) {
        switch (state_) {
            // https://html.spec.whatwg.org/multipage/parsing.html#cdata-section-state
            case State::CdataSection: {
                const std::size_t start = pos_;
                pos_ = scan::FindAny(in_.data(), pos_, size_, u']');
                // NUL stays: the tree builder handles it.
                if (pos_ > start) chars_.append(in_.data() + start, pos_ - start);
                // U+005D RIGHT SQUARE BRACKET (])
                if (Consume() == ']') {
                    state_ = State::CdataSectionBracket;
                    break;
                }
                // EOF (the scan stops at nothing else)
                EmitEof();
                return true;
            }
            // https://html.spec.whatwg.org/multipage/parsing.html#cdata-section-bracket-state
            case State::CdataSectionBracket: {
                // U+005D RIGHT SQUARE BRACKET (])
                if (Consume() == ']') {
                    state_ = State::CdataSectionEnd;
                    break;
                }
                // Anything else: the "]" was data
                EmitChar(']');
                Reconsume();
                state_ = State::CdataSection;
                break;
            }
            // https://html.spec.whatwg.org/multipage/parsing.html#cdata-section-end-state
            case State::CdataSectionEnd: {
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
                break;
            }
            default:
                return false;
        }
    }
}

}  // namespace ql::html
