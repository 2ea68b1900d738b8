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

bool Tokenizer::RunTextStates() {
    for (;;) {
        switch (state_) {
            // https://html.spec.whatwg.org/multipage/parsing.html#data-state
            case State::Data: {
                const std::size_t start = pos_;
                pos_ = scan::FindAny(in_.data(), pos_, size_, u'<', u'&', u'\0');
                if (pos_ > start) chars_.append(in_.data() + start, pos_ - start);
                switch (const int c = Consume()) {
                    // U+0026 AMPERSAND (&)
                    case '&':
                        returnState_ = State::Data;
                        state_ = State::CharacterReference;
                        break;
                    // U+003C LESS-THAN SIGN (<)
                    case '<': state_ = State::TagOpen; break;
                    // U+0000 NULL: kept here; the tree builder drops or replaces it
                    case 0: EmitChar(0); break;
                    // EOF (the scan stops at nothing else)
                    default:
                        (void)c;
                        EmitEof();
                        return true;
                }
                break;
            }
            // https://html.spec.whatwg.org/multipage/parsing.html#rcdata-state
            case State::Rcdata: {
                const std::size_t start = pos_;
                pos_ = scan::FindAny(in_.data(), pos_, size_, u'<', u'&', u'\0');
                if (pos_ > start) chars_.append(in_.data() + start, pos_ - start);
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
                    default: EmitEof(); return true;
                }
                break;
            }
            // https://html.spec.whatwg.org/multipage/parsing.html#rawtext-state
            case State::Rawtext: {
                const std::size_t start = pos_;
                pos_ = scan::FindAny(in_.data(), pos_, size_, u'<', u'\0');
                if (pos_ > start) chars_.append(in_.data() + start, pos_ - start);
                switch (Consume()) {
                    // U+003C LESS-THAN SIGN (<)
                    case '<': state_ = State::RawtextLessThanSign; break;
                    // U+0000 NULL
                    case 0: EmitChar(kReplacement); break;
                    // EOF
                    default: EmitEof(); return true;
                }
                break;
            }
            // https://html.spec.whatwg.org/multipage/parsing.html#plaintext-state
            case State::Plaintext: {
                const std::size_t start = pos_;
                pos_ = scan::FindAny(in_.data(), pos_, size_, u'\0');
                if (pos_ > start) chars_.append(in_.data() + start, pos_ - start);
                switch (Consume()) {
                    // U+0000 NULL
                    case 0: EmitChar(kReplacement); break;
                    // EOF
                    default: EmitEof(); return true;
                }
                break;
            }
            // https://html.spec.whatwg.org/multipage/parsing.html#rcdata-less-than-sign-state
            // https://html.spec.whatwg.org/multipage/parsing.html#rawtext-less-than-sign-state
            case State::RcdataLessThanSign:
            case State::RawtextLessThanSign: {
                const bool rcdata = state_ == State::RcdataLessThanSign;
                // U+002F SOLIDUS (/)
                if (Consume() == '/') {
                    temp_.clear();
                    state_ = rcdata ? State::RcdataEndTagOpen : State::RawtextEndTagOpen;
                    break;
                }
                // Anything else: the "<" was text
                EmitChar('<');
                Reconsume();
                state_ = rcdata ? State::Rcdata : State::Rawtext;
                break;
            }
            // https://html.spec.whatwg.org/multipage/parsing.html#rcdata-end-tag-open-state
            // https://html.spec.whatwg.org/multipage/parsing.html#rawtext-end-tag-open-state
            // https://html.spec.whatwg.org/multipage/parsing.html#script-data-end-tag-open-state
            // https://html.spec.whatwg.org/multipage/parsing.html#script-data-escaped-end-tag-open-state
            case State::RcdataEndTagOpen:
            case State::RawtextEndTagOpen:
            case State::ScriptDataEndTagOpen:
            case State::ScriptDataEscapedEndTagOpen: {
                const State text = TextStateOf(state_);
                // ASCII alpha: an end tag that may close the element
                if (IsAlpha(Consume())) {
                    StartTag(true);
                    Reconsume();
                    state_ = EndTagNameStateOf(text);
                    break;
                }
                // Anything else: the "</" was text
                EmitChars(u"</");
                Reconsume();
                state_ = text;
                break;
            }
            // https://html.spec.whatwg.org/multipage/parsing.html#rcdata-end-tag-name-state
            // https://html.spec.whatwg.org/multipage/parsing.html#rawtext-end-tag-name-state
            // https://html.spec.whatwg.org/multipage/parsing.html#script-data-end-tag-name-state
            // https://html.spec.whatwg.org/multipage/parsing.html#script-data-escaped-end-tag-name-state
            case State::RcdataEndTagName:
            case State::RawtextEndTagName:
            case State::ScriptDataEndTagName:
            case State::ScriptDataEscapedEndTagName: {
                const State text = TextStateOf(state_);
                const int c = Consume();
                // Whitespace, "/" or ">" after the appropriate end tag's name
                if (IsAppropriateEndTag()) {
                    if (IsSpace(c)) {
                        state_ = State::BeforeAttributeName;
                        break;
                    }
                    if (c == '/') {
                        state_ = State::SelfClosingStartTag;
                        break;
                    }
                    if (c == '>') {
                        state_ = State::Data;
                        EmitCurrentTag();
                        return true;
                    }
                }
                // ASCII alpha: more of the name
                if (IsAlpha(c)) {
                    tag_.name.push_back(Lower(c));
                    temp_.push_back(static_cast<char16_t>(c));
                    break;
                }
                // Anything else: the "</" and the name so far were text
                EmitChars(u"</");
                EmitChars(temp_);
                Reconsume();
                state_ = text;
                break;
            }
            default:
                return false;
        }
    }
}

}  // namespace ql::html
