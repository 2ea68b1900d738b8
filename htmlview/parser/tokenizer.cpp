/*
 * Turns UTF-16 HTML text into tokens with the state machine of the HTML standard. Next calls Run
 * until a token is pending or text has to go out early. Run loops over state_, gathers text in
 * chars_, builds tags, comments and doctypes in buffers of their own, and returns when one is
 * complete; state_ and pos_ persist, so the next call resumes there. Text goes out before the
 * token that ended it. Character references serve both text and attribute values: returnState_,
 * set before entering them, decides where the result goes and which state resumes.
 */
#include "htmlview/parser/tokenizer.h"

#include <algorithm>
#include <cstring>

#include "htmlview/parser/entities.h"
#include "htmlview/parser/scan.h"
#include "htmlview/utf8.h"

namespace ql::html {
namespace {

// Put in place of a NUL in names, values, comments and raw text, and of numeric references to
// zero, to surrogates or to values past U+10FFFF.
constexpr char16_t kReplacement = 0xFFFD;

// These take int, the type the states hold Consume's result in, so kEof can be tested without a
// cast; the states rely on it matching none of the classes.
inline bool IsAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsUpper(int c) { return c >= 'A' && c <= 'Z'; }
inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }
inline bool IsAlnum(int c) { return IsAlpha(c) || IsDigit(c); }
inline bool IsHex(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Carriage return is absent because the constructor has already turned it into a line feed.
inline bool IsSpace(int c) { return c == '\t' || c == '\n' || c == '\f' || c == ' '; }
// ASCII only: 'A' (65) becomes 'a' (97), while a letter such as U+00C9 stays as it is.
inline char16_t Lower(int c) { return static_cast<char16_t>(IsUpper(c) ? c + 32 : c); }

// Replacements of numeric references to the C1 range (windows-1252).
constexpr std::uint16_t kC1Replacements[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The longest entity name that is a prefix of the characters at p (ASCII
// names only); null when none.
const NamedEntity* MatchEntity(const char16_t* p, std::size_t avail) {
    // n stops at 32 and a semicolon may add one more, so at most 33 of the 40 bytes are used. The
    // units copied are ASCII letters and digits, so the narrowing cast loses nothing.
    char buf[40];
    std::size_t n = 0;
    while (n < avail && n < 32 && IsAlnum(p[n])) {
        buf[n] = static_cast<char>(p[n]);
        ++n;
    }
    if (n == 0) return nullptr;
    std::size_t total = n;
    if (n < avail && p[n] == ';') buf[total++] = ';';
    const NamedEntity* begin = kNamedEntities;
    const NamedEntity* end = kNamedEntities + kNamedEntityCount;
    // Longest first, so that a longer name beats its own prefix: for "notit;" the keys tried are
    // "notit;", "notit", "noti" and "not", and the last one matches. The semicolon is part of the
    // first key alone.
    for (std::size_t len = total; len > 0; --len) {
        std::string_view key(buf, len);
        // The binary search needs kNamedEntities sorted by name in plain character order; an entry
        // out of place could be missed.
        const NamedEntity* it = std::lower_bound(
            begin, end, key,
            [](const NamedEntity& e, std::string_view k) { return std::string_view(e.name, e.length) < k; });
        if (it != end && std::string_view(it->name, it->length) == key) return it;
    }
    return nullptr;
}

}  // namespace

// Sets in_ to the text to scan, with each CR LF pair and each lone CR read as one LF: "a", CR, LF,
// "b", CR, "c" becomes "a", LF, "b", LF, "c". Without a CR, in_ views the caller's buffer, which
// must then outlive the tokenizer.
Tokenizer::Tokenizer(std::u16string_view input) {
    // Most inputs have no carriage return: then the input is read where it
    // lies, without a copy.
    const std::size_t cr = scan::FindAny(input.data(), 0, input.size(), u'\r');
    if (cr == input.size()) {
        in_ = input;
        size_ = in_.size();
        return;
    }
    // The result cannot be longer than the input, so one reservation covers the prefix copied
    // whole and the loop after it.
    own_.reserve(input.size());
    own_.append(input.substr(0, cr));
    for (std::size_t i = cr; i < input.size(); ++i) {
        char16_t c = input[i];
        if (c == '\r') {
            own_.push_back('\n');
            if (i + 1 < input.size() && input[i + 1] == '\n') ++i;
        } else {
            own_.push_back(c);
        }
    }
    // in_ views own_ from here on, so own_ must not change afterwards.
    in_ = own_;
    size_ = in_.size();
}

// Compares the input at pos_ with s and consumes nothing. With ignoreCase only the input is
// lowered, so s has to be given in lower case, as "doctype" is.
bool Tokenizer::LookaheadIs(std::u16string_view s, bool ignoreCase) const {
    // pos_ is clamped because it may lie past the end; without that the unsigned subtraction would
    // wrap round and the loop would read outside the input.
    if (size_ - std::min(pos_, size_) < s.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char16_t c = in_[pos_ + i];
        if (ignoreCase) c = Lower(c);
        if (c != s[i]) return false;
    }
    return true;
}

// Returns the next token, or null once Eof has been handed out. The pointer refers to a member
// that later calls reuse, so the caller has to take what it needs before calling again.
Token* Tokenizer::Next() {
    if (done_) return nullptr;
    for (;;) {
        while (!havePending_ && !flushChars_) Run();
        flushChars_ = false;
        // Text collected before a pending token goes first. havePending_ stays set meanwhile, so
        // the next call skips Run and returns that token: "ab<p>" gives the characters "ab" and
        // then the start tag.
        if (!chars_.empty()) {
            charTok_.type = Token::Type::Character;
            charTok_.data.clear();
            // The swap hands the text over without a copy and leaves chars_ with the emptied
            // buffer of the previous character token, ready for the next run.
            charTok_.data.swap(chars_);
            return &charTok_;
        }
        if (!havePending_) continue;
        havePending_ = false;
        if (pendingTag_) {
            // A tag goes out straight from where it was built; StartTag
            // resets it for the next one.
            pendingTag_ = false;
            return &tag_;
        }
        // After Eof, later calls return null without entering Run.
        if (pending_.type == Token::Type::Eof) done_ = true;
        return &pending_;
    }
}

// Resets the one tag_ that start and end tags share; clearing lets its buffers be reused. This
// overwrites the tag Next returned earlier.
void Tokenizer::StartTag(bool end) {
    tag_.type = end ? Token::Type::EndTag : Token::Type::StartTag;
    tag_.name.clear();
    tag_.attrs.clear();
    tag_.selfClosing = false;
    inAttr_ = false;
}

// Commits the previous attribute first, since nothing does so when its value ends. The last
// attribute of a tag has no successor and is committed by EmitCurrentTag.
void Tokenizer::StartAttribute() {
    CommitAttribute();
    attrName_.clear();
    attrValue_.clear();
    inAttr_ = true;
    dropAttr_ = false;
}

// Runs once the name is complete. The attribute being built is not in tag_.attrs yet, so a match
// is an earlier one: of x=1 x=2 in the same tag, the second is dropped, though its value is still
// scanned to find its end.
void Tokenizer::FinishAttributeName() {
    for (const auto& a : tag_.attrs)
        if (a.name == attrName_) {
            dropAttr_ = true;  // duplicate: the first one wins
            return;
        }
}

// Moves the open attribute into tag_. It does nothing when none is open, so callers need not
// check. An attribute that had no value gets the empty string.
void Tokenizer::CommitAttribute() {
    if (!inAttr_) return;
    inAttr_ = false;
    if (dropAttr_) return;
    // The name buffer is kept for the next attribute; common long names
    // become references to one static copy.
    tag_.attrs.push_back({AttrName(attrName_), std::move(attrValue_)});
    attrName_.clear();
    // The string was moved from and its content is unspecified, so it is cleared before reuse.
    attrValue_.clear();
}

// Completes tag_ and marks it pending. Run has to return right afterwards, or the next tag would
// overwrite this one before Next hands it out.
void Tokenizer::EmitCurrentTag() {
    CommitAttribute();
    tag_.tag = LookupTag(tag_.name);
    if (tag_.type == Token::Type::StartTag) {
        // Kept so that a later end tag in raw text can be compared with the element that opened
        // it; end tags leave it alone.
        lastStartTag_ = tag_.name;
    } else {
        // End tags carry no attributes or self-closing flag to the tree.
        tag_.attrs.clear();
        tag_.selfClosing = false;
    }
    pendingTag_ = true;  // Next hands tag_ out; StartTag resets it afterwards
    havePending_ = true;
}

// Starts from a fresh Token, so that no field of an earlier doctype or comment carries over, and
// leaves comment_ empty for the next one.
void Tokenizer::EmitComment() {
    pending_ = Token();
    pending_.type = Token::Type::Comment;
    pending_.data = std::move(comment_);
    comment_.clear();
    havePending_ = true;
}

// The type is set here because the doctype states fill in just the name, the identifiers and the
// flags.
void Tokenizer::EmitDoctype() {
    pending_ = std::move(doctype_);
    pending_.type = Token::Type::Doctype;
    doctype_ = Token();
    havePending_ = true;
}

// Text still in chars_ goes out before this token, while a tag that was unfinished is lost: "a<b
// c" ends as the text "a" and Eof.
void Tokenizer::EmitEof() {
    pending_ = Token();
    pending_.type = Token::Type::Eof;
    havePending_ = true;
    eofEmitted_ = true;
}

// True when tag_ names the last start tag emitted. After a title start tag, a title end tag
// qualifies and a b end tag stays text. Before the first start tag nothing matches.
bool Tokenizer::IsAppropriateEndTag() const {
    return !lastStartTag_.empty() && tag_.name == lastStartTag_;
}

// Reads returnState_, so the answer has a meaning only while a character reference is being
// processed; at other times returnState_ is left over from an earlier one.
bool Tokenizer::InAttribute() const {
    return returnState_ == State::AttributeValueDoubleQuoted ||
           returnState_ == State::AttributeValueSingleQuoted ||
           returnState_ == State::AttributeValueUnquoted;
}

// Sends temp_ to where the reference stood: the text, or the attribute value unless that attribute
// is a dropped duplicate. temp_ holds either the decoded characters or the source of something
// that was no reference. It is not cleared here; the states that fill it reset it first.
void Tokenizer::FlushCharRef() {
    if (InAttribute()) {
        if (!dropAttr_) attrValue_ += temp_;
    } else {
        chars_ += temp_;
    }
}

// Handles one state per pass until a token is pending or chars_ must be flushed. A state that
// meets a character meant for another one calls Reconsume before switching, so that the other
// state reads it again. Each path that makes a token other than Eof sets state_ for the next call
// and then returns.
void Tokenizer::Run() {
    for (;;) {
        switch (state_) {
            case State::Data: {
                // Fast path: copy the run up to the next special character.
                std::size_t start = pos_;
                pos_ = scan::FindAny(in_.data(), pos_, size_, u'<', u'&', u'\0');
                if (pos_ > start) chars_.append(in_.data() + start, pos_ - start);
                int c = Consume();
                if (c == '&') {
                    // Must be set before the switch, as FlushCharRef uses it to choose between
                    // text and an attribute value.
                    returnState_ = State::Data;
                    state_ = State::CharacterReference;
                } else if (c == '<') {
                    state_ = State::TagOpen;
                } else if (c == 0) {
                    // A NUL is passed on unchanged here, while Rcdata and the raw text states
                    // replace it.
                    EmitChar(0);
                } else {
                    // FindAny stops at '<', '&', NUL or the end, so what is left for this branch
                    // is the end of input.
                    EmitEof();
                    return;
                }
                break;
            }
            // Text in which references are decoded but no tag is recognised except a matching end
            // tag, such as the content of a title.
            case State::Rcdata: {
                int c = Consume();
                if (c == '&') {
                    returnState_ = State::Rcdata;
                    state_ = State::CharacterReference;
                } else if (c == '<') {
                    state_ = State::RcdataLessThanSign;
                } else if (c == 0) {
                    EmitChar(kReplacement);
                } else if (c == kEof) {
                    EmitEof();
                    return;
                } else {
                    EmitChar(static_cast<char16_t>(c));
                }
                break;
            }
            // Like Rcdata but without references: '&' is an ordinary character.
            case State::Rawtext: {
                int c = Consume();
                if (c == '<') {
                    state_ = State::RawtextLessThanSign;
                } else if (c == 0) {
                    EmitChar(kReplacement);
                } else if (c == kEof) {
                    EmitEof();
                    return;
                } else {
                    EmitChar(static_cast<char16_t>(c));
                }
                break;
            }
            // Differs from Rawtext in what may follow '<': an opening "<!--" leads to the escaped
            // states, in which a script end tag can count as text.
            case State::ScriptData: {
                int c = Consume();
                if (c == '<') {
                    state_ = State::ScriptDataLessThanSign;
                } else if (c == 0) {
                    EmitChar(kReplacement);
                } else if (c == kEof) {
                    EmitEof();
                    return;
                } else {
                    EmitChar(static_cast<char16_t>(c));
                }
                break;
            }
            // Nothing but the end of input leaves this state, so the rest of the document becomes
            // text.
            case State::Plaintext: {
                int c = Consume();
                if (c == 0) {
                    EmitChar(kReplacement);
                } else if (c == kEof) {
                    EmitEof();
                    return;
                } else {
                    EmitChar(static_cast<char16_t>(c));
                }
                break;
            }
            // The '<' has been consumed but not emitted. It is put back as text when no tag,
            // comment or declaration follows, so "a < b" stays as written.
            case State::TagOpen: {
                int c = Consume();
                if (c == '!') {
                    state_ = State::MarkupDeclarationOpen;
                } else if (c == '/') {
                    state_ = State::EndTagOpen;
                } else if (IsAlpha(c)) {
                    StartTag(false);
                    // The letter is read again so that TagName lowers and stores it like the rest
                    // of the name.
                    Reconsume();
                    state_ = State::TagName;
                } else if (c == '?') {
                    // The '?' is read again and becomes the first character of the comment:
                    // "<?xml?>" gives a comment with the content "?xml?".
                    comment_.clear();
                    Reconsume();
                    state_ = State::BogusComment;
                } else if (c == kEof) {
                    EmitChar('<');
                    EmitEof();
                    return;
                } else {
                    EmitChar('<');
                    Reconsume();
                    state_ = State::Data;
                }
                break;
            }
            case State::EndTagOpen: {
                int c = Consume();
                if (IsAlpha(c)) {
                    StartTag(true);
                    Reconsume();
                    state_ = State::TagName;
                } else if (c == '>') {
                    // An end tag without a name vanishes: neither text nor a token is made of it.
                    state_ = State::Data;
                } else if (c == kEof) {
                    // The input ended before a name, so both characters are text after all.
                    EmitChars(u"</");
                    EmitEof();
                    return;
                } else {
                    // Any other character starts a comment and is part of it: "</3>" gives a
                    // comment with the content "3".
                    comment_.clear();
                    Reconsume();
                    state_ = State::BogusComment;
                }
                break;
            }
            case State::TagName: {
                // Fast path: the plain run of the name.
                while (pos_ < size_) {
                    const char16_t ch = in_[pos_];
                    if (IsSpace(ch) || ch == '/' || ch == '>' || ch == 0) break;
                    tag_.name.push_back(Lower(ch));
                    ++pos_;
                }
                int c = Consume();
                if (IsSpace(c)) {
                    state_ = State::BeforeAttributeName;
                } else if (c == '/') {
                    state_ = State::SelfClosingStartTag;
                } else if (c == '>') {
                    state_ = State::Data;
                    EmitCurrentTag();
                    return;
                } else if (c == 0) {
                    tag_.name.push_back(kReplacement);
                } else if (c == kEof) {
                    // The input ended inside the tag, which is dropped and not emitted in part.
                    EmitEof();
                    return;
                } else {
                    tag_.name.push_back(Lower(c));
                }
                break;
            }
            case State::RcdataLessThanSign:
            case State::RawtextLessThanSign: {
                int c = Consume();
                if (c == '/') {
                    // temp_ collects the letters of a possible end tag as typed, so that they can
                    // be put back as text if it is none.
                    temp_.clear();
                    state_ = state_ == State::RcdataLessThanSign ? State::RcdataEndTagOpen
                                                                 : State::RawtextEndTagOpen;
                } else {
                    EmitChar('<');
                    Reconsume();
                    // On the right-hand side state_ still has its old value, so each variant
                    // returns to its own text state.
                    state_ = state_ == State::RcdataLessThanSign ? State::Rcdata : State::Rawtext;
                }
                break;
            }
            // Four states share this body; back is the text state to return to when "</" is not
            // followed by a letter.
            case State::RcdataEndTagOpen:
            case State::RawtextEndTagOpen:
            case State::ScriptDataEndTagOpen:
            case State::ScriptDataEscapedEndTagOpen: {
                int c = Consume();
                State back = state_ == State::RcdataEndTagOpen    ? State::Rcdata
                             : state_ == State::RawtextEndTagOpen ? State::Rawtext
                             : state_ == State::ScriptDataEndTagOpen ? State::ScriptData
                                                                     : State::ScriptDataEscaped;
                if (IsAlpha(c)) {
                    // The name is gathered in tag_ before it is known to be a real end tag. If it
                    // is not, tag_ is left as it is until the next StartTag resets it.
                    StartTag(true);
                    Reconsume();
                    state_ = back == State::Rcdata       ? State::RcdataEndTagName
                             : back == State::Rawtext    ? State::RawtextEndTagName
                             : back == State::ScriptData ? State::ScriptDataEndTagName
                                                         : State::ScriptDataEscapedEndTagName;
                } else {
                    EmitChars(u"</");
                    Reconsume();
                    state_ = back;
                }
                break;
            }
            // Collects letters until the name ends and accepts the tag when it matches the last
            // start tag. When it does not, the space, '/' or '>' passes the three tests, is no
            // letter either, and so reaches the last branch, which turns everything back into
            // text.
            case State::RcdataEndTagName:
            case State::RawtextEndTagName:
            case State::ScriptDataEndTagName:
            case State::ScriptDataEscapedEndTagName: {
                State back = state_ == State::RcdataEndTagName    ? State::Rcdata
                             : state_ == State::RawtextEndTagName ? State::Rawtext
                             : state_ == State::ScriptDataEndTagName ? State::ScriptData
                                                                     : State::ScriptDataEscaped;
                int c = Consume();
                if (IsSpace(c) && IsAppropriateEndTag()) {
                    state_ = State::BeforeAttributeName;
                } else if (c == '/' && IsAppropriateEndTag()) {
                    state_ = State::SelfClosingStartTag;
                } else if (c == '>' && IsAppropriateEndTag()) {
                    state_ = State::Data;
                    EmitCurrentTag();
                    return;
                } else if (IsAlpha(c)) {
                    // The lowered letter is for the comparison with lastStartTag_, the one as
                    // typed goes to temp_ for a possible return to the text.
                    tag_.name.push_back(Lower(c));
                    temp_.push_back(static_cast<char16_t>(c));
                } else {
                    // With title as the last start tag, "</TItle2" comes back as "</TItle" in its
                    // own case, and the '2' is then read again as text.
                    EmitChars(u"</");
                    EmitChars(temp_);
                    Reconsume();
                    state_ = back;
                }
                break;
            }
            case State::ScriptDataLessThanSign: {
                int c = Consume();
                if (c == '/') {
                    temp_.clear();
                    state_ = State::ScriptDataEndTagOpen;
                } else if (c == '!') {
                    state_ = State::ScriptDataEscapeStart;
                    // Emitted at once, because these two characters are script text whether or not
                    // an escape follows.
                    EmitChars(u"<!");
                } else {
                    EmitChar('<');
                    Reconsume();
                    state_ = State::ScriptData;
                }
                break;
            }
            // Both dashes must follow "<!" directly to enter the escaped states; anything else is
            // given back to plain script data.
            case State::ScriptDataEscapeStart:
            case State::ScriptDataEscapeStartDash: {
                int c = Consume();
                if (c == '-') {
                    // The second dash leads straight to the dash-dash state, so the same two
                    // dashes can also close the escape: in "<!-->" it ends at once.
                    state_ = state_ == State::ScriptDataEscapeStart ? State::ScriptDataEscapeStartDash
                                                                    : State::ScriptDataEscapedDashDash;
                    EmitChar('-');
                } else {
                    Reconsume();
                    state_ = State::ScriptData;
                }
                break;
            }
            // Escaped is script text after "<!--". Double escaped is text after a further
            // "<script" inside that, where a script end tag does not end the element. The two
            // levels share their code, and dbl tells them apart.
            case State::ScriptDataEscaped:
            case State::ScriptDataDoubleEscaped: {
                bool dbl = state_ == State::ScriptDataDoubleEscaped;
                int c = Consume();
                if (c == '-') {
                    state_ = dbl ? State::ScriptDataDoubleEscapedDash : State::ScriptDataEscapedDash;
                    EmitChar('-');
                } else if (c == '<') {
                    if (dbl) {
                        state_ = State::ScriptDataDoubleEscapedLessThanSign;
                        // No end tag can end the script at this level, so the '<' is known to be
                        // text and goes out now.
                        EmitChar('<');
                    } else {
                        // The '<' is held back, as it may begin the end tag that closes the
                        // script; the next state emits it if it does not.
                        state_ = State::ScriptDataEscapedLessThanSign;
                    }
                } else if (c == 0) {
                    EmitChar(kReplacement);
                } else if (c == kEof) {
                    EmitEof();
                    return;
                } else {
                    EmitChar(static_cast<char16_t>(c));
                }
                break;
            }
            // One dash has been seen. An ordinary character returns to the body state, so the
            // dashes of an end must be adjacent to count.
            case State::ScriptDataEscapedDash:
            case State::ScriptDataDoubleEscapedDash: {
                bool dbl = state_ == State::ScriptDataDoubleEscapedDash;
                State body = dbl ? State::ScriptDataDoubleEscaped : State::ScriptDataEscaped;
                int c = Consume();
                if (c == '-') {
                    state_ = dbl ? State::ScriptDataDoubleEscapedDashDash
                                 : State::ScriptDataEscapedDashDash;
                    EmitChar('-');
                } else if (c == '<') {
                    if (dbl) {
                        state_ = State::ScriptDataDoubleEscapedLessThanSign;
                        EmitChar('<');
                    } else {
                        state_ = State::ScriptDataEscapedLessThanSign;
                    }
                } else if (c == 0) {
                    state_ = body;
                    EmitChar(kReplacement);
                } else if (c == kEof) {
                    EmitEof();
                    return;
                } else {
                    state_ = body;
                    EmitChar(static_cast<char16_t>(c));
                }
                break;
            }
            // Two or more dashes have been seen. Further dashes stay here, so "--->" closes the
            // escape just as "-->" does.
            case State::ScriptDataEscapedDashDash:
            case State::ScriptDataDoubleEscapedDashDash: {
                bool dbl = state_ == State::ScriptDataDoubleEscapedDashDash;
                State body = dbl ? State::ScriptDataDoubleEscaped : State::ScriptDataEscaped;
                int c = Consume();
                if (c == '-') {
                    EmitChar('-');
                } else if (c == '<') {
                    if (dbl) {
                        state_ = State::ScriptDataDoubleEscapedLessThanSign;
                        EmitChar('<');
                    } else {
                        state_ = State::ScriptDataEscapedLessThanSign;
                    }
                } else if (c == '>') {
                    // Leaves both levels at once: even from the double-escaped variant, the next
                    // script end tag closes the element again.
                    state_ = State::ScriptData;
                    EmitChar('>');
                } else if (c == 0) {
                    state_ = body;
                    EmitChar(kReplacement);
                } else if (c == kEof) {
                    EmitEof();
                    return;
                } else {
                    state_ = body;
                    EmitChar(static_cast<char16_t>(c));
                }
                break;
            }
            case State::ScriptDataEscapedLessThanSign: {
                int c = Consume();
                if (c == '/') {
                    temp_.clear();
                    state_ = State::ScriptDataEscapedEndTagOpen;
                } else if (IsAlpha(c)) {
                    // temp_ will hold the name that follows, to be compared with "script". The '<'
                    // goes out here and the letters are emitted by the next state as it reads
                    // them.
                    temp_.clear();
                    EmitChar('<');
                    Reconsume();
                    state_ = State::ScriptDataDoubleEscapeStart;
                } else {
                    EmitChar('<');
                    Reconsume();
                    state_ = State::ScriptDataEscaped;
                }
                break;
            }
            // Reads a tag name as text and uses it to change level: "<script" goes one level in,
            // "</script" goes one level out, and any other name stays at the level it came from.
            case State::ScriptDataDoubleEscapeStart:
            case State::ScriptDataDoubleEscapeEnd: {
                bool start = state_ == State::ScriptDataDoubleEscapeStart;
                int c = Consume();
                // The name counts only when it ends here, so "<scripts>" is compared as "scripts"
                // and changes nothing.
                if (IsSpace(c) || c == '/' || c == '>') {
                    bool isScript = temp_ == u"script";
                    if (start) state_ = isScript ? State::ScriptDataDoubleEscaped : State::ScriptDataEscaped;
                    else state_ = isScript ? State::ScriptDataEscaped : State::ScriptDataDoubleEscaped;
                    EmitChar(static_cast<char16_t>(c));
                } else if (IsAlpha(c)) {
                    // Lowered for the comparison, while the emitted text keeps the letter as
                    // typed.
                    temp_.push_back(Lower(c));
                    EmitChar(static_cast<char16_t>(c));
                } else {
                    Reconsume();
                    state_ = start ? State::ScriptDataEscaped : State::ScriptDataDoubleEscaped;
                }
                break;
            }
            case State::ScriptDataDoubleEscapedLessThanSign: {
                int c = Consume();
                if (c == '/') {
                    temp_.clear();
                    state_ = State::ScriptDataDoubleEscapeEnd;
                    // The '<' was emitted on the way into this state, so just the '/' is still
                    // owed.
                    EmitChar('/');
                } else {
                    Reconsume();
                    state_ = State::ScriptDataDoubleEscaped;
                }
                break;
            }
            case State::BeforeAttributeName: {
                int c = Consume();
                if (IsSpace(c)) {
                } else if (c == '/' || c == '>' || c == kEof) {
                    // AfterAttributeName deals with all three and opens no attribute for them.
                    Reconsume();
                    state_ = State::AfterAttributeName;
                } else if (c == '=') {
                    // A leading '=' belongs to the name: a tag with "=b" after the space gets an
                    // attribute named "=b". A second '=' would then start the value.
                    StartAttribute();
                    attrName_.push_back('=');
                    state_ = State::AttributeName;
                } else {
                    StartAttribute();
                    Reconsume();
                    state_ = State::AttributeName;
                }
                break;
            }
            case State::AttributeName: {
                // Fast path: the plain run of the name.
                while (pos_ < size_) {
                    const char16_t ch = in_[pos_];
                    if (IsSpace(ch) || ch == '/' || ch == '>' || ch == '=' || ch == 0) break;
                    attrName_.push_back(Lower(ch));
                    ++pos_;
                }
                int c = Consume();
                if (IsSpace(c) || c == '/' || c == '>' || c == kEof) {
                    // The name has ended without '=', but the attribute stays open, since in "x =
                    // 1" the value still follows after the space.
                    FinishAttributeName();
                    Reconsume();
                    state_ = State::AfterAttributeName;
                } else if (c == '=') {
                    // Checked before the value is read, so that dropAttr_ is already settled while
                    // the value is scanned.
                    FinishAttributeName();
                    state_ = State::BeforeAttributeValue;
                } else if (c == 0) {
                    attrName_.push_back(kReplacement);
                } else {
                    // '"', '\'' and '<' are parse errors but kept.
                    attrName_.push_back(Lower(c));
                }
                break;
            }
            case State::AfterAttributeName: {
                int c = Consume();
                if (IsSpace(c)) {
                } else if (c == '/') {
                    state_ = State::SelfClosingStartTag;
                } else if (c == '=') {
                    // The '=' belongs to the attribute still open, as in "x = 1".
                    state_ = State::BeforeAttributeValue;
                } else if (c == '>') {
                    state_ = State::Data;
                    EmitCurrentTag();
                    return;
                } else if (c == kEof) {
                    EmitEof();
                    return;
                } else {
                    // Another name begins, so StartAttribute commits the one before it with an
                    // empty value, like x in a tag with "x y=1".
                    StartAttribute();
                    Reconsume();
                    state_ = State::AttributeName;
                }
                break;
            }
            case State::BeforeAttributeValue: {
                int c = Consume();
                if (IsSpace(c)) {
                } else if (c == '"') {
                    state_ = State::AttributeValueDoubleQuoted;
                } else if (c == '\'') {
                    state_ = State::AttributeValueSingleQuoted;
                } else if (c == '>') {
                    // The tag ends right after '=', and the attribute is kept with an empty value.
                    state_ = State::Data;
                    EmitCurrentTag();
                    return;
                } else {
                    // The end of input takes this way too; the unquoted state deals with it.
                    Reconsume();
                    state_ = State::AttributeValueUnquoted;
                }
                break;
            }
            case State::AttributeValueDoubleQuoted:
            case State::AttributeValueSingleQuoted: {
                // The two quoted states differ in the closing quote alone; the other kind of quote
                // is an ordinary character of the value.
                char16_t quote = state_ == State::AttributeValueDoubleQuoted ? '"' : '\'';
                // Fast path for the plain run.
                std::size_t start = pos_;
                pos_ = scan::FindAny(in_.data(), pos_, size_, quote, u'&', u'\0');
                // The value of a dropped duplicate is stepped over to find its end, but not
                // stored.
                if (pos_ > start && !dropAttr_) attrValue_.append(in_.data() + start, pos_ - start);
                int c = Consume();
                if (c == quote) {
                    state_ = State::AfterAttributeValueQuoted;
                } else if (c == '&') {
                    // Saves which quote is open, so that after the reference the value goes on to
                    // the same closing quote.
                    returnState_ = state_;
                    state_ = State::CharacterReference;
                } else if (c == 0) {
                    AppendToAttrValue(kReplacement);
                } else {
                    // The run stopped at none of the three characters, so this is the end of
                    // input, and the unfinished tag is lost.
                    EmitEof();
                    return;
                }
                break;
            }
            // Quotes, '=' and '/' are ordinary characters here: href=/x/ directly before '>' has
            // the value "/x/", and the tag is not self-closing.
            case State::AttributeValueUnquoted: {
                int c = Consume();
                if (IsSpace(c)) {
                    state_ = State::BeforeAttributeName;
                } else if (c == '&') {
                    returnState_ = State::AttributeValueUnquoted;
                    state_ = State::CharacterReference;
                } else if (c == '>') {
                    state_ = State::Data;
                    EmitCurrentTag();
                    return;
                } else if (c == 0) {
                    AppendToAttrValue(kReplacement);
                } else if (c == kEof) {
                    EmitEof();
                    return;
                } else {
                    AppendToAttrValue(static_cast<char16_t>(c));
                }
                break;
            }
            case State::AfterAttributeValueQuoted: {
                int c = Consume();
                if (IsSpace(c)) {
                    state_ = State::BeforeAttributeName;
                } else if (c == '/') {
                    state_ = State::SelfClosingStartTag;
                } else if (c == '>') {
                    state_ = State::Data;
                    EmitCurrentTag();
                    return;
                } else if (c == kEof) {
                    EmitEof();
                    return;
                } else {
                    // A missing space is accepted: a="1"b="2" still gives two attributes.
                    Reconsume();
                    state_ = State::BeforeAttributeName;
                }
                break;
            }
            case State::SelfClosingStartTag: {
                int c = Consume();
                if (c == '>') {
                    // On an end tag the flag does not last, as EmitCurrentTag clears it.
                    tag_.selfClosing = true;
                    state_ = State::Data;
                    EmitCurrentTag();
                    return;
                } else if (c == kEof) {
                    EmitEof();
                    return;
                } else {
                    // A '/' that is not followed by '>' is ignored, and the scan goes on with the
                    // next attribute.
                    Reconsume();
                    state_ = State::BeforeAttributeName;
                }
                break;
            }
            // Takes everything up to the first '>' as the comment. Dashes have no meaning here, so
            // "<!a--b>" gives the content "a--b".
            case State::BogusComment: {
                int c = Consume();
                if (c == '>') {
                    state_ = State::Data;
                    EmitComment();
                    return;
                } else if (c == kEof) {
                    EmitComment();
                    // The Eof follows on the next call.
                    Reconsume();
                    state_ = State::Data;
                    return;
                } else if (c == 0) {
                    comment_.push_back(kReplacement);
                } else {
                    comment_.push_back(static_cast<char16_t>(c));
                }
                break;
            }
            // Nothing is consumed before one of the forms matches, and each step of pos_ is the
            // length of the matched text: 2 for the dashes, 7 for "doctype" and 7 for "[CDATA[".
            case State::MarkupDeclarationOpen: {
                if (LookaheadIs(u"--", false)) {
                    pos_ += 2;
                    comment_.clear();
                    state_ = State::CommentStart;
                } else if (LookaheadIs(u"doctype", true)) {
                    pos_ += 7;
                    state_ = State::Doctype;
                } else if (LookaheadIs(u"[CDATA[", false)) {
                    // The tree must see the characters before it answers.
                    if (!chars_.empty()) {
                        // state_ and pos_ are left alone, so the next Run arrives at this same
                        // "[CDATA[" again, now with chars_ empty, and goes on to ask.
                        flushChars_ = true;
                        return;
                    }
                    // The callback decides whether a CDATA section is allowed at this point. If it
                    // refuses, or none is set, the text becomes a comment that includes the
                    // opening: "<![CDATA[x]]>" gives "[CDATA[x]]".
                    if (cdataQuery_ && cdataQuery_(cdataContext_)) {
                        pos_ += 7;
                        state_ = State::CdataSection;
                    } else {
                        pos_ += 7;
                        comment_ = u"[CDATA[";
                        state_ = State::BogusComment;
                    }
                } else {
                    // The unread character is the first of the comment, so "<!x>" gives the
                    // content "x" and "<!>" an empty comment.
                    comment_.clear();
                    state_ = State::BogusComment;
                }
                break;
            }
            case State::CommentStart: {
                int c = Consume();
                if (c == '-') {
                    state_ = State::CommentStartDash;
                } else if (c == '>') {
                    // With '>' directly after the two opening dashes the comment is complete and
                    // empty.
                    state_ = State::Data;
                    EmitComment();
                    return;
                } else {
                    // The end of input takes this way as well, and Comment deals with it.
                    Reconsume();
                    state_ = State::Comment;
                }
                break;
            }
            case State::CommentStartDash: {
                int c = Consume();
                if (c == '-') {
                    state_ = State::CommentEnd;
                } else if (c == '>') {
                    // A single further dash before '>' is not content either: "<!--->" is an empty
                    // comment too.
                    state_ = State::Data;
                    EmitComment();
                    return;
                } else if (c == kEof) {
                    EmitComment();
                    Reconsume();
                    state_ = State::Data;
                    return;
                } else {
                    // The dash was held back while it could belong to the end of the comment; now
                    // it is content.
                    comment_.push_back('-');
                    Reconsume();
                    state_ = State::Comment;
                }
                break;
            }
            // Dashes are not stored when read. CommentEndDash and CommentEnd add them once it is
            // clear that they do not close the comment.
            case State::Comment: {
                int c = Consume();
                if (c == '<') {
                    comment_.push_back('<');
                    state_ = State::CommentLessThanSign;
                } else if (c == '-') {
                    state_ = State::CommentEndDash;
                } else if (c == 0) {
                    comment_.push_back(kReplacement);
                } else if (c == kEof) {
                    EmitComment();
                    Reconsume();
                    state_ = State::Data;
                    return;
                } else {
                    comment_.push_back(static_cast<char16_t>(c));
                }
                break;
            }
            // This state and the three after it follow an opening "<!--" inside a comment. The '<'
            // and '!' are stored as they are read, but the dashes are left pending, because they
            // may also be the start of the end.
            case State::CommentLessThanSign: {
                int c = Consume();
                if (c == '!') {
                    comment_.push_back('!');
                    state_ = State::CommentLessThanSignBang;
                } else if (c == '<') {
                    // Another '<' may itself start the sequence, so the state does not change.
                    comment_.push_back('<');
                } else {
                    Reconsume();
                    state_ = State::Comment;
                }
                break;
            }
            case State::CommentLessThanSignBang: {
                int c = Consume();
                if (c == '-') {
                    state_ = State::CommentLessThanSignBangDash;
                } else {
                    Reconsume();
                    state_ = State::Comment;
                }
                break;
            }
            case State::CommentLessThanSignBangDash: {
                int c = Consume();
                if (c == '-') {
                    state_ = State::CommentLessThanSignBangDashDash;
                } else {
                    Reconsume();
                    // One dash is pending, which is what CommentEndDash expects, so it can take
                    // over from here.
                    state_ = State::CommentEndDash;
                }
                break;
            }
            case State::CommentLessThanSignBangDashDash: {
                // Takes a character and gives it back, so the position does not change and
                // CommentEnd sees it with two dashes pending. In "<!-- a <!-->" the inner opening
                // therefore closes the comment, with the content " a <!".
                Consume();
                Reconsume();
                state_ = State::CommentEnd;  // '>' or EOF are fine; else a parse error
                break;
            }
            case State::CommentEndDash: {
                int c = Consume();
                if (c == '-') {
                    state_ = State::CommentEnd;
                } else if (c == kEof) {
                    // When the input ends here the pending dash is left out of the comment.
                    EmitComment();
                    Reconsume();
                    state_ = State::Data;
                    return;
                } else {
                    comment_.push_back('-');
                    Reconsume();
                    state_ = State::Comment;
                }
                break;
            }
            case State::CommentEnd: {
                int c = Consume();
                if (c == '>') {
                    state_ = State::Data;
                    EmitComment();
                    return;
                } else if (c == '!') {
                    state_ = State::CommentEndBang;
                } else if (c == '-') {
                    // The oldest dash becomes content and two stay pending, so a comment ending in
                    // "a--->" has the content "a-".
                    comment_.push_back('-');
                } else if (c == kEof) {
                    EmitComment();
                    Reconsume();
                    state_ = State::Data;
                    return;
                } else {
                    // The two pending dashes were content, so "a--b" is kept whole.
                    comment_.append(u"--");
                    Reconsume();
                    state_ = State::Comment;
                }
                break;
            }
            case State::CommentEndBang: {
                int c = Consume();
                if (c == '-') {
                    // These three characters were content after all, and the dash just read is the
                    // first of a possible new end.
                    comment_.append(u"--!");
                    state_ = State::CommentEndDash;
                } else if (c == '>') {
                    // "--!>" closes the comment as "-->" does, and the '!' is not stored.
                    state_ = State::Data;
                    EmitComment();
                    return;
                } else if (c == kEof) {
                    EmitComment();
                    Reconsume();
                    state_ = State::Data;
                    return;
                } else {
                    comment_.append(u"--!");
                    Reconsume();
                    state_ = State::Comment;
                }
                break;
            }
            case State::Doctype: {
                int c = Consume();
                // Cleared on entry, because the states that follow fill doctype_ piece by piece
                // and some of them leave fields untouched.
                doctype_ = Token();
                if (IsSpace(c)) {
                    state_ = State::BeforeDoctypeName;
                } else if (c == '>') {
                    // BeforeDoctypeName reads the '>' again and sets forceQuirks for the missing
                    // name.
                    Reconsume();
                    state_ = State::BeforeDoctypeName;
                } else if (c == kEof) {
                    doctype_.forceQuirks = true;
                    EmitDoctype();
                    Reconsume();
                    state_ = State::Data;
                    return;
                } else {
                    // A missing space is tolerated: "<!doctypehtml>" still has the name "html".
                    Reconsume();
                    state_ = State::BeforeDoctypeName;
                }
                break;
            }
            case State::BeforeDoctypeName: {
                int c = Consume();
                if (IsSpace(c)) {
                } else if (c == 0) {
                    doctype_.hasName = true;
                    doctype_.name.push_back(kReplacement);
                    state_ = State::DoctypeName;
                } else if (c == '>') {
                    doctype_.forceQuirks = true;
                    state_ = State::Data;
                    EmitDoctype();
                    return;
                } else if (c == kEof) {
                    doctype_.forceQuirks = true;
                    EmitDoctype();
                    Reconsume();
                    state_ = State::Data;
                    return;
                } else {
                    // Set together with the first character, so a doctype that never had a name
                    // can be told apart.
                    doctype_.hasName = true;
                    doctype_.name.push_back(Lower(c));
                    state_ = State::DoctypeName;
                }
                break;
            }
            case State::DoctypeName: {
                int c = Consume();
                if (IsSpace(c)) {
                    state_ = State::AfterDoctypeName;
                } else if (c == '>') {
                    state_ = State::Data;
                    EmitDoctype();
                    return;
                } else if (c == 0) {
                    doctype_.name.push_back(kReplacement);
                } else if (c == kEof) {
                    // A doctype cut off by the end of input is still emitted with what was read of
                    // it, but marked with forceQuirks.
                    doctype_.forceQuirks = true;
                    EmitDoctype();
                    Reconsume();
                    state_ = State::Data;
                    return;
                } else {
                    doctype_.name.push_back(Lower(c));
                }
                break;
            }
            case State::AfterDoctypeName: {
                int c = Consume();
                if (IsSpace(c)) {
                } else if (c == '>') {
                    state_ = State::Data;
                    EmitDoctype();
                    return;
                } else if (c == kEof) {
                    doctype_.forceQuirks = true;
                    EmitDoctype();
                    Reconsume();
                    state_ = State::Data;
                    return;
                } else {
                    // LookaheadIs compares from pos_, so the character just read has to be given
                    // back before the keywords are tried.
                    Reconsume();
                    if (LookaheadIs(u"public", true)) {
                        pos_ += 6;
                        state_ = State::AfterDoctypePublicKeyword;
                    } else if (LookaheadIs(u"system", true)) {
                        pos_ += 6;
                        state_ = State::AfterDoctypeSystemKeyword;
                    } else {
                        // Steps over the character once more so that the Reconsume below leaves
                        // pos_ where it was, and BogusDoctype starts with that character.
                        ++pos_;
                        doctype_.forceQuirks = true;
                        Reconsume();
                        state_ = State::BogusDoctype;
                    }
                }
                break;
            }
            case State::AfterDoctypePublicKeyword:
            case State::AfterDoctypeSystemKeyword: {
                bool pub = state_ == State::AfterDoctypePublicKeyword;
                int c = Consume();
                if (IsSpace(c)) {
                    state_ = pub ? State::BeforeDoctypePublicIdentifier
                                 : State::BeforeDoctypeSystemIdentifier;
                } else if (c == '"' || c == '\'') {
                    if (pub) {
                        // The flag tells an identifier that is present but empty from one that is
                        // missing, which the string alone cannot.
                        doctype_.hasPublicId = true;
                        doctype_.publicId.clear();
                        state_ = c == '"' ? State::DoctypePublicIdentifierDoubleQuoted
                                          : State::DoctypePublicIdentifierSingleQuoted;
                    } else {
                        doctype_.hasSystemId = true;
                        doctype_.systemId.clear();
                        state_ = c == '"' ? State::DoctypeSystemIdentifierDoubleQuoted
                                          : State::DoctypeSystemIdentifierSingleQuoted;
                    }
                } else if (c == '>') {
                    // The keyword promised an identifier and none came, so the doctype is emitted
                    // with forceQuirks.
                    doctype_.forceQuirks = true;
                    state_ = State::Data;
                    EmitDoctype();
                    return;
                } else if (c == kEof) {
                    doctype_.forceQuirks = true;
                    EmitDoctype();
                    Reconsume();
                    state_ = State::Data;
                    return;
                } else {
                    // In BogusDoctype nothing more is stored, so the flag has to be set before
                    // going there.
                    doctype_.forceQuirks = true;
                    Reconsume();
                    state_ = State::BogusDoctype;
                }
                break;
            }
            // Does the same as the state after the keyword, except that the space has been seen
            // and further spaces are skipped.
            case State::BeforeDoctypePublicIdentifier:
            case State::BeforeDoctypeSystemIdentifier: {
                bool pub = state_ == State::BeforeDoctypePublicIdentifier;
                int c = Consume();
                if (IsSpace(c)) {
                } else if (c == '"' || c == '\'') {
                    if (pub) {
                        doctype_.hasPublicId = true;
                        doctype_.publicId.clear();
                        state_ = c == '"' ? State::DoctypePublicIdentifierDoubleQuoted
                                          : State::DoctypePublicIdentifierSingleQuoted;
                    } else {
                        doctype_.hasSystemId = true;
                        doctype_.systemId.clear();
                        state_ = c == '"' ? State::DoctypeSystemIdentifierDoubleQuoted
                                          : State::DoctypeSystemIdentifierSingleQuoted;
                    }
                } else if (c == '>') {
                    doctype_.forceQuirks = true;
                    state_ = State::Data;
                    EmitDoctype();
                    return;
                } else if (c == kEof) {
                    doctype_.forceQuirks = true;
                    EmitDoctype();
                    Reconsume();
                    state_ = State::Data;
                    return;
                } else {
                    doctype_.forceQuirks = true;
                    Reconsume();
                    state_ = State::BogusDoctype;
                }
                break;
            }
            case State::DoctypePublicIdentifierDoubleQuoted:
            case State::DoctypePublicIdentifierSingleQuoted:
            case State::DoctypeSystemIdentifierDoubleQuoted:
            case State::DoctypeSystemIdentifierSingleQuoted: {
                bool pub = state_ == State::DoctypePublicIdentifierDoubleQuoted ||
                           state_ == State::DoctypePublicIdentifierSingleQuoted;
                char16_t quote = (state_ == State::DoctypePublicIdentifierDoubleQuoted ||
                                  state_ == State::DoctypeSystemIdentifierDoubleQuoted)
                                     ? '"'
                                     : '\'';
                // A reference to the field itself, so the four states can share the code that
                // stores characters.
                std::u16string& id = pub ? doctype_.publicId : doctype_.systemId;
                int c = Consume();
                if (c == quote) {
                    state_ = pub ? State::AfterDoctypePublicIdentifier
                                 : State::AfterDoctypeSystemIdentifier;
                } else if (c == 0) {
                    id.push_back(kReplacement);
                } else if (c == '>') {
                    // '>' ends the doctype even inside the quotes; the part of the identifier read
                    // so far is kept.
                    doctype_.forceQuirks = true;
                    state_ = State::Data;
                    EmitDoctype();
                    return;
                } else if (c == kEof) {
                    doctype_.forceQuirks = true;
                    EmitDoctype();
                    Reconsume();
                    state_ = State::Data;
                    return;
                } else {
                    // The case is kept here, unlike in the doctype name.
                    id.push_back(static_cast<char16_t>(c));
                }
                break;
            }
            case State::AfterDoctypePublicIdentifier:
            case State::BetweenDoctypePublicAndSystemIdentifiers: {
                bool after = state_ == State::AfterDoctypePublicIdentifier;
                int c = Consume();
                if (IsSpace(c)) {
                    if (after) state_ = State::BetweenDoctypePublicAndSystemIdentifiers;
                } else if (c == '>') {
                    // A public identifier without a system one is complete at this point, so
                    // forceQuirks is not set.
                    state_ = State::Data;
                    EmitDoctype();
                    return;
                } else if (c == '"' || c == '\'') {
                    // Reached from either state, so the system identifier is accepted with or
                    // without a space after the public one.
                    doctype_.hasSystemId = true;
                    doctype_.systemId.clear();
                    state_ = c == '"' ? State::DoctypeSystemIdentifierDoubleQuoted
                                      : State::DoctypeSystemIdentifierSingleQuoted;
                } else if (c == kEof) {
                    doctype_.forceQuirks = true;
                    EmitDoctype();
                    Reconsume();
                    state_ = State::Data;
                    return;
                } else {
                    doctype_.forceQuirks = true;
                    Reconsume();
                    state_ = State::BogusDoctype;
                }
                break;
            }
            case State::AfterDoctypeSystemIdentifier: {
                int c = Consume();
                if (IsSpace(c)) {
                } else if (c == '>') {
                    state_ = State::Data;
                    EmitDoctype();
                    return;
                } else if (c == kEof) {
                    doctype_.forceQuirks = true;
                    EmitDoctype();
                    Reconsume();
                    state_ = State::Data;
                    return;
                } else {
                    // Not force-quirks.
                    Reconsume();
                    state_ = State::BogusDoctype;
                }
                break;
            }
            // Skips to '>' or the end of input without storing anything. forceQuirks keeps the
            // value the earlier state gave it, and this state does not change it at the end of
            // input either.
            case State::BogusDoctype: {
                int c = Consume();
                if (c == '>') {
                    state_ = State::Data;
                    EmitDoctype();
                    return;
                } else if (c == kEof) {
                    EmitDoctype();
                    Reconsume();
                    state_ = State::Data;
                    return;
                }
                break;
            }
            // Characters go to chars_ as plain text, with neither tags nor references recognised.
            // A bracket is held back until it is clear whether "]]>" follows.
            case State::CdataSection: {
                int c = Consume();
                if (c == ']') {
                    state_ = State::CdataSectionBracket;
                } else if (c == kEof) {
                    EmitEof();
                    return;
                } else {
                    EmitChar(static_cast<char16_t>(c));  // NUL stays: the tree handles it
                }
                break;
            }
            case State::CdataSectionBracket: {
                int c = Consume();
                if (c == ']') {
                    state_ = State::CdataSectionEnd;
                } else {
                    // The held bracket was content. At the end of input it goes out this way too,
                    // and CdataSection then reads the end again.
                    EmitChar(']');
                    Reconsume();
                    state_ = State::CdataSection;
                }
                break;
            }
            case State::CdataSectionEnd: {
                int c = Consume();
                if (c == ']') {
                    // Of three brackets the first is content and two stay held, so "a]]]>" gives
                    // the text "a]".
                    EmitChar(']');
                } else if (c == '>') {
                    // No token is made here, so text after the section is added to the same run in
                    // chars_.
                    state_ = State::Data;
                } else {
                    EmitChars(u"]]");
                    Reconsume();
                    state_ = State::CdataSection;
                }
                break;
            }
            case State::CharacterReference: {
                // temp_ keeps the source of the reference read so far, to be put back if it turns
                // out to be none.
                temp_.assign(u"&");
                int c = Consume();
                if (IsAlnum(c)) {
                    Reconsume();
                    state_ = State::NamedCharacterReference;
                } else if (c == '#') {
                    temp_.push_back('#');
                    state_ = State::NumericCharacterReference;
                } else {
                    // An '&' with neither a letter, a digit nor '#' after it, as in "a & b", goes
                    // out as it is.
                    FlushCharRef();
                    Reconsume();
                    state_ = returnState_;
                }
                break;
            }
            case State::NamedCharacterReference: {
                const NamedEntity* e = MatchEntity(in_.data() + pos_, size_ - pos_);
                if (e) {
                    // Entity names are ASCII, so their length in characters is also the number of
                    // units to skip.
                    pos_ += e->length;
                    bool endsWithSemicolon = e->name[e->length - 1] == ';';
                    // At the end of input kEof stands for the missing character; it is neither '='
                    // nor alphanumeric, so the entity is decoded.
                    int next = pos_ < size_ ? in_[pos_] : kEof;
                    // Protects query strings: in an attribute value "?a=1&copy=2" the match is
                    // "copy" without a semicolon and '=' follows, so "&copy" stays as typed. The
                    // same characters in text are decoded.
                    if (InAttribute() && !endsWithSemicolon && (next == '=' || IsAlnum(next))) {
                        // Historical: "&amp=" in attribute values stays as is.
                        temp_.append(in_, pos_ - e->length, e->length);
                        FlushCharRef();
                        state_ = returnState_;
                    } else {
                        // assign, not append, because the '&' put there by CharacterReference must
                        // give way to the decoded characters.
                        temp_.assign(e->units, e->unitCount);
                        FlushCharRef();
                        state_ = returnState_;
                    }
                } else {
                    // temp_ holds just the '&' at this point. The letters after it are still
                    // unread, and AmbiguousAmpersand copies them.
                    FlushCharRef();
                    state_ = State::AmbiguousAmpersand;
                }
                break;
            }
            // Copies the rest of an unknown name unchanged to where the reference stood, then lets
            // the state it came from read the first character that is not a letter or digit.
            case State::AmbiguousAmpersand: {
                int c = Consume();
                if (IsAlnum(c)) {
                    if (InAttribute()) AppendToAttrValue(static_cast<char16_t>(c));
                    else EmitChar(static_cast<char16_t>(c));
                } else {
                    Reconsume();
                    state_ = returnState_;
                }
                break;
            }
            case State::NumericCharacterReference: {
                // Reset for each reference, since the digits are added to it one by one.
                charRefCode_ = 0;
                int c = Consume();
                if (c == 'x' || c == 'X') {
                    // Stored in its own case, so that a failed "&#Xg" goes back as "&#X" and the
                    // 'g' follows as ordinary text.
                    temp_.push_back(static_cast<char16_t>(c));
                    state_ = State::HexadecimalCharacterReferenceStart;
                } else {
                    Reconsume();
                    state_ = State::DecimalCharacterReferenceStart;
                }
                break;
            }
            case State::HexadecimalCharacterReferenceStart:
            case State::DecimalCharacterReferenceStart: {
                bool hex = state_ == State::HexadecimalCharacterReferenceStart;
                int c = Consume();
                // Only a look at the next character: the digit states need it again, and so does
                // returnState_ when there is no digit.
                Reconsume();
                if (hex ? IsHex(c) : IsDigit(c)) {
                    state_ = hex ? State::HexadecimalCharacterReference
                                 : State::DecimalCharacterReference;
                } else {
                    // Without a digit this was no reference: for "&#;" the text "&#" is put back
                    // and the ';' is read as an ordinary character.
                    FlushCharRef();
                    state_ = returnState_;
                }
                break;
            }
            case State::HexadecimalCharacterReference:
            case State::DecimalCharacterReference: {
                bool hex = state_ == State::HexadecimalCharacterReference;
                int c = Consume();
                // -1 means that the character is no digit in this base. In decimal a letter ends
                // the number, so "&#65b" is "A" followed by "b"; in hexadecimal "41" is 4 and then
                // 4 * 16 + 1 = 65, also "A".
                int digit = -1;
                if (IsDigit(c)) digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
                if (digit >= 0) {
                    // Saturate: anything past U+10FFFF ends the same way.
                    charRefCode_ = charRefCode_ * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
                    // Clamping after each digit also keeps the next step within 32 bits: 0x110000
                    // * 16 + 15 is 0x110000F, which is clamped again however many digits follow.
                    if (charRefCode_ > 0x10FFFF) charRefCode_ = 0x110000;
                } else if (c == ';') {
                    state_ = State::NumericCharacterReferenceEnd;
                } else {
                    // The semicolon is optional; another character ends the number and is left for
                    // the state that follows.
                    Reconsume();
                    state_ = State::NumericCharacterReferenceEnd;
                }
                break;
            }
            // Reads no character. It checks charRefCode_, turns it into text and returns to the
            // state the reference came from.
            case State::NumericCharacterReferenceEnd: {
                std::uint32_t cp = charRefCode_;
                // The clamped value 0x110000 falls under the second test, so each number that is
                // too large ends as one replacement character.
                if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                    cp = kReplacement;
                } else if (cp >= 0x80 && cp <= 0x9F) {
                    // "&#128;" has the code 0x80, which is index 0, and becomes U+20AC, the euro
                    // sign. Some entries, such as the one for 0x81, map a code to itself.
                    cp = kC1Replacements[cp - 0x80];
                }
                // Drops the source text kept for a failed reference, so that the character alone
                // is flushed.
                temp_.clear();
                AppendCodePoint(temp_, cp);
                FlushCharRef();
                state_ = returnState_;
                break;
            }
        }
    }
}

}  // namespace ql::html
