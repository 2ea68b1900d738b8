// The tokenizer's comment states: "<!" (markup declaration open), bogus
// comments and the states of "<!-- ... -->".
#include "htmlview/parser/scan.h"
#include "htmlview/parser/tokenizer.h"
#include "htmlview/parser/tokenizer_internal.h"

namespace ql::html {

using namespace tokenizer;

bool Tokenizer::RunCommentStates() {
    for (;;) {
        switch (state_) {
            // https://html.spec.whatwg.org/multipage/parsing.html#bogus-comment-state
            case State::BogusComment: {
                const std::size_t start = pos_;
                pos_ = scan::FindAny(in_.data(), pos_, size_, u'>', u'\0');
                if (pos_ > start) comment_.append(in_.data() + start, pos_ - start);
                switch (Consume()) {
                    // U+003E GREATER-THAN SIGN (>)
                    case '>':
                        state_ = State::Data;
                        EmitComment();
                        return true;
                    // U+0000 NULL
                    case 0: comment_.push_back(kReplacement); break;
                    // EOF: the comment, then the Eof on the next call
                    default: return EmitCommentAtEof();
                }
                break;
            }
            // https://html.spec.whatwg.org/multipage/parsing.html#markup-declaration-open-state
            case State::MarkupDeclarationOpen: {
                // "--": a comment
                if (LookaheadIs(u"--", false)) {
                    pos_ += 2;
                    comment_.clear();
                    state_ = State::CommentStart;
                    break;
                }
                // "DOCTYPE", in any case
                if (LookaheadIs(u"doctype", true)) {
                    pos_ += 7;
                    state_ = State::Doctype;
                    break;
                }
                // "[CDATA[": a section in foreign content, a bogus comment elsewhere
                if (LookaheadIs(u"[CDATA[", false)) {
                    // The tree must see the characters before it answers.
                    if (!chars_.empty()) {
                        flushChars_ = true;
                        return true;
                    }
                    pos_ += 7;
                    if (cdataQuery_ && cdataQuery_(cdataContext_)) {
                        state_ = State::CdataSection;
                    } else {
                        comment_ = u"[CDATA[";
                        state_ = State::BogusComment;
                    }
                    break;
                }
                // Anything else: a bogus comment
                comment_.clear();
                state_ = State::BogusComment;
                break;
            }
            // https://html.spec.whatwg.org/multipage/parsing.html#comment-start-state
            case State::CommentStart: {
                switch (Consume()) {
                    // U+002D HYPHEN-MINUS (-)
                    case '-': state_ = State::CommentStartDash; break;
                    // U+003E GREATER-THAN SIGN (>): "<!-->", an empty comment
                    case '>':
                        state_ = State::Data;
                        EmitComment();
                        return true;
                    // Anything else
                    default:
                        Reconsume();
                        state_ = State::Comment;
                        break;
                }
                break;
            }
            // https://html.spec.whatwg.org/multipage/parsing.html#comment-start-dash-state
            case State::CommentStartDash: {
                switch (Consume()) {
                    // U+002D HYPHEN-MINUS (-)
                    case '-': state_ = State::CommentEnd; break;
                    // U+003E GREATER-THAN SIGN (>): "<!--->", an empty comment
                    case '>':
                        state_ = State::Data;
                        EmitComment();
                        return true;
                    // EOF
                    case kEof: return EmitCommentAtEof();
                    // Anything else: the dash was data
                    default:
                        comment_.push_back('-');
                        Reconsume();
                        state_ = State::Comment;
                        break;
                }
                break;
            }
            // https://html.spec.whatwg.org/multipage/parsing.html#comment-state
            case State::Comment: {
                const std::size_t start = pos_;
                pos_ = scan::FindAny(in_.data(), pos_, size_, u'<', u'-', u'\0');
                if (pos_ > start) comment_.append(in_.data() + start, pos_ - start);
                switch (Consume()) {
                    // U+003C LESS-THAN SIGN (<)
                    case '<':
                        comment_.push_back('<');
                        state_ = State::CommentLessThanSign;
                        break;
                    // U+002D HYPHEN-MINUS (-)
                    case '-': state_ = State::CommentEndDash; break;
                    // U+0000 NULL
                    case 0: comment_.push_back(kReplacement); break;
                    // EOF (the scan stops at nothing else)
                    default: return EmitCommentAtEof();
                }
                break;
            }
            // https://html.spec.whatwg.org/multipage/parsing.html#comment-less-than-sign-state
            case State::CommentLessThanSign: {
                switch (Consume()) {
                    // U+0021 EXCLAMATION MARK (!)
                    case '!':
                        comment_.push_back('!');
                        state_ = State::CommentLessThanSignBang;
                        break;
                    // U+003C LESS-THAN SIGN (<)
                    case '<': comment_.push_back('<'); break;
                    // Anything else
                    default:
                        Reconsume();
                        state_ = State::Comment;
                        break;
                }
                break;
            }
            // https://html.spec.whatwg.org/multipage/parsing.html#comment-less-than-sign-bang-state
            case State::CommentLessThanSignBang: {
                // U+002D HYPHEN-MINUS (-)
                if (Consume() == '-') {
                    state_ = State::CommentLessThanSignBangDash;
                    break;
                }
                // Anything else
                Reconsume();
                state_ = State::Comment;
                break;
            }
            // https://html.spec.whatwg.org/multipage/parsing.html#comment-less-than-sign-bang-dash-state
            case State::CommentLessThanSignBangDash: {
                // U+002D HYPHEN-MINUS (-)
                if (Consume() == '-') {
                    state_ = State::CommentLessThanSignBangDashDash;
                    break;
                }
                // Anything else
                Reconsume();
                state_ = State::CommentEndDash;
                break;
            }
            // https://html.spec.whatwg.org/multipage/parsing.html#comment-less-than-sign-bang-dash-dash-state
            case State::CommentLessThanSignBangDashDash: {
                // ">" and EOF end the comment; anything else is a parse error
                // ("<!--" nested) that the comment end state handles the same.
                Consume();
                Reconsume();
                state_ = State::CommentEnd;
                break;
            }
            // https://html.spec.whatwg.org/multipage/parsing.html#comment-end-dash-state
            case State::CommentEndDash: {
                switch (Consume()) {
                    // U+002D HYPHEN-MINUS (-)
                    case '-': state_ = State::CommentEnd; break;
                    // EOF
                    case kEof: return EmitCommentAtEof();
                    // Anything else: the dash was data
                    default:
                        comment_.push_back('-');
                        Reconsume();
                        state_ = State::Comment;
                        break;
                }
                break;
            }
            // https://html.spec.whatwg.org/multipage/parsing.html#comment-end-state
            case State::CommentEnd: {
                switch (Consume()) {
                    // U+003E GREATER-THAN SIGN (>)
                    case '>':
                        state_ = State::Data;
                        EmitComment();
                        return true;
                    // U+0021 EXCLAMATION MARK (!)
                    case '!': state_ = State::CommentEndBang; break;
                    // U+002D HYPHEN-MINUS (-): "---", one more dash of data
                    case '-': comment_.push_back('-'); break;
                    // EOF
                    case kEof: return EmitCommentAtEof();
                    // Anything else: the "--" was data
                    default:
                        comment_.append(u"--");
                        Reconsume();
                        state_ = State::Comment;
                        break;
                }
                break;
            }
            // https://html.spec.whatwg.org/multipage/parsing.html#comment-end-bang-state
            case State::CommentEndBang: {
                switch (Consume()) {
                    // U+002D HYPHEN-MINUS (-): "--!-", data
                    case '-':
                        comment_.append(u"--!");
                        state_ = State::CommentEndDash;
                        break;
                    // U+003E GREATER-THAN SIGN (>): "--!>" ends the comment too
                    case '>':
                        state_ = State::Data;
                        EmitComment();
                        return true;
                    // EOF
                    case kEof: return EmitCommentAtEof();
                    // Anything else: the "--!" was data
                    default:
                        comment_.append(u"--!");
                        Reconsume();
                        state_ = State::Comment;
                        break;
                }
                break;
            }
            default:
                return false;
        }
    }
}

// EOF inside a comment: the comment goes out, and the Eof token on the
// next call.
bool Tokenizer::EmitCommentAtEof() {
    EmitComment();
    Reconsume();
    state_ = State::Data;
    return true;
}

}  // namespace ql::html
