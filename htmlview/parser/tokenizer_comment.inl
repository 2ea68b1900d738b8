// The tokenizer's comment states: "<!" (markup declaration open), bogus
// comments and the states of "<!-- ... -->".
#include "htmlview/parser/scan.h"
#include "htmlview/parser/tokenizer.h"
#include "htmlview/parser/tokenizer_internal.h"

namespace ql::html {

using namespace tokenizer;

// https://html.spec.whatwg.org/multipage/parsing.html#bogus-comment-state
inline bool Tokenizer::BogusCommentState() {
    if (TakeRun(&comment_, u'>', u'\0')) return false;
    switch (Consume()) {
        // U+003E GREATER-THAN SIGN (>)
        case '>': return FinishComment();
        // U+0000 NULL
        case 0: comment_.push_back(kReplacement); break;
        // EOF: the comment, then the Eof on the next call
        default: return EmitCommentAtEof();
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#markup-declaration-open-state
inline bool Tokenizer::MarkupDeclarationOpenState() {
    // "--": a comment
    if (LookaheadIs(u"--", false)) {
        pos_ += 2;
        comment_.clear();
        state_ = State::CommentStart;
        return false;
    }
    // "DOCTYPE", in any case
    if (LookaheadIs(u"doctype", true)) {
        pos_ += 7;
        state_ = State::Doctype;
        return false;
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
        return false;
    }
    // Anything else: a bogus comment
    comment_.clear();
    state_ = State::BogusComment;
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#comment-start-state
inline bool Tokenizer::CommentStartState() {
    switch (Consume()) {
        // U+002D HYPHEN-MINUS (-)
        case '-': state_ = State::CommentStartDash; break;
        // U+003E GREATER-THAN SIGN (>): "<!-->", an empty comment
        case '>': return FinishComment();
        // Anything else
        default:
            Reconsume();
            state_ = State::Comment;
            break;
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#comment-start-dash-state
inline bool Tokenizer::CommentStartDashState() {
    switch (Consume()) {
        // U+002D HYPHEN-MINUS (-)
        case '-': state_ = State::CommentEnd; break;
        // U+003E GREATER-THAN SIGN (>): "<!--->", an empty comment
        case '>': return FinishComment();
        // EOF
        case kEof: return EmitCommentAtEof();
        // Anything else: the dash was data
        default:
            comment_.push_back('-');
            Reconsume();
            state_ = State::Comment;
            break;
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#comment-state
inline bool Tokenizer::CommentState() {
    if (TakeRun(&comment_, u'<', u'-', u'\0')) return false;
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
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#comment-less-than-sign-state
inline bool Tokenizer::CommentLessThanSignState() {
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
    return false;
}

// The two states after "<!" in a comment that look for one more "-":
// onDash when it comes; anything else is read again in otherwise.
inline bool Tokenizer::DashOr(State onDash, State otherwise) {
    // U+002D HYPHEN-MINUS (-)
    if (Consume() == '-') {
        state_ = onDash;
        return false;
    }
    // Anything else
    Reconsume();
    state_ = otherwise;
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#comment-less-than-sign-bang-state
inline bool Tokenizer::CommentLessThanSignBangState() {
    return DashOr(State::CommentLessThanSignBangDash, State::Comment);
}

// https://html.spec.whatwg.org/multipage/parsing.html#comment-less-than-sign-bang-dash-state
inline bool Tokenizer::CommentLessThanSignBangDashState() {
    return DashOr(State::CommentLessThanSignBangDashDash, State::CommentEndDash);
}

// https://html.spec.whatwg.org/multipage/parsing.html#comment-less-than-sign-bang-dash-dash-state
inline bool Tokenizer::CommentLessThanSignBangDashDashState() {
    // ">" and EOF end the comment; anything else is a parse error
    // ("<!--" nested) that the comment end state handles the same.
    Consume();
    Reconsume();
    state_ = State::CommentEnd;
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#comment-end-dash-state
inline bool Tokenizer::CommentEndDashState() {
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
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#comment-end-state
inline bool Tokenizer::CommentEndState() {
    switch (Consume()) {
        // U+003E GREATER-THAN SIGN (>)
        case '>': return FinishComment();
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
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#comment-end-bang-state
inline bool Tokenizer::CommentEndBangState() {
    switch (Consume()) {
        // U+002D HYPHEN-MINUS (-): "--!-", data
        case '-':
            comment_.append(u"--!");
            state_ = State::CommentEndDash;
            break;
        // U+003E GREATER-THAN SIGN (>): "--!>" ends the comment too
        case '>': return FinishComment();
        // EOF
        case kEof: return EmitCommentAtEof();
        // Anything else: the "--!" was data
        default:
            comment_.append(u"--!");
            Reconsume();
            state_ = State::Comment;
            break;
    }
    return false;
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
