// The tokenizer's entry points, the tokens it builds and the dispatch to
// the files of its state groups (tokenizer_*.cpp).
#include "htmlview/parser/tokenizer.h"

#include <algorithm>

#include "htmlview/parser/scan.h"
#include "htmlview/parser/tokenizer_internal.h"
#include "htmlview/utf8.h"

namespace ql::html {

using namespace tokenizer;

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

namespace {

// CR LF and lone CR become LF in units[0, n); a CR at the end also takes
// the LF that comes next in the UTF-8 bytes. Returns the new length.
std::size_t NormalizeNewlines(char16_t* units, std::size_t n, std::string_view utf8, std::size_t& utf8Pos) {
    std::size_t r = scan::FindAny(units, 0, n, u'\r');
    std::size_t w = r;
    for (; r < n; ++r) {
        const char16_t c = units[r];
        if (c != '\r') {
            units[w++] = c;
            continue;
        }
        units[w++] = '\n';
        if (r + 1 < n) {
            if (units[r + 1] == '\n') ++r;
        } else if (utf8Pos < utf8.size() && utf8[utf8Pos] == '\n') {
            ++utf8Pos;
        }
    }
    return w;
}

}  // namespace

Tokenizer::Tokenizer(std::string_view utf8, std::size_t window) : utf8_(utf8) {
    // The window holds the unit kept for Reconsume and the longest
    // lookahead (a named reference) with room to spare.
    own_.resize(std::max<std::size_t>(window, 64));
    in_ = std::u16string_view(own_.data(), 0);
    Refill(1);
}

bool Tokenizer::Refill(std::size_t n) {
    if (utf8Pos_ >= utf8_.size()) return false;
    bool more = false;
    while (utf8Pos_ < utf8_.size() && size_ - std::min(pos_, size_) < n) {
        // Keep the unit before pos_, and everything after it.
        const std::size_t keep = pos_ > 0 ? std::min(pos_, size_) - 1 : 0;
        std::copy(own_.data() + keep, own_.data() + size_, own_.data());
        size_ -= keep;
        pos_ -= keep;
        std::size_t got = DecodeUtf8(utf8_, utf8Pos_, own_.data() + size_, own_.size() - size_);
        got = NormalizeNewlines(own_.data() + size_, got, utf8_, utf8Pos_);
        size_ += got;
        more = more || got > 0;
    }
    in_ = std::u16string_view(own_.data(), size_);
    return more;
}

int Tokenizer::ConsumeAtWindowEnd() {
    if (pos_ == size_ && Refill(1)) return in_[pos_++];
    ++pos_;
    return kEof;
}

bool Tokenizer::LookaheadIs(std::u16string_view s, bool ignoreCase) {
    if (pos_ <= size_) Ensure(s.size());
    if (size_ - std::min(pos_, size_) < s.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char16_t c = in_[pos_ + i];
        if (ignoreCase) c = Lower(c);
        if (c != s[i]) return false;
    }
    return true;
}

Token* Tokenizer::Next() {
    if (done_) return nullptr;
    if (charsOut_) {
        chars_.clear();
        charTok_.mayHoldNul = false;
        charsOut_ = false;
    }
    for (;;) {
        while (!havePending_ && !flushChars_) Run();
        flushChars_ = false;
        if (!chars_.empty()) {
            charTok_.type = Token::Type::Character;
            charsOut_ = true;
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
        if (pending_.type == Token::Type::Eof) done_ = true;
        return &pending_;
    }
}

namespace {

// The value buffers of the last tag's attributes are kept for the next
// tag's, when they are of a common size: the tree copies values out of the
// token, so each buffer would otherwise be freed and allocated again.
constexpr std::size_t kSpareValues = 32;
constexpr std::size_t kSpareValueUnits = 1024;

}  // namespace

void Tokenizer::ClearAttributes() {
    for (auto& a : tag_.attrs) {
        if (spareValues_.size() == kSpareValues) break;
        const std::size_t capacity = a.value.capacity();
        if (capacity > std::u16string().capacity() && capacity <= kSpareValueUnits)
            spareValues_.push_back(std::move(a.value));
    }
    tag_.attrs.clear();
    if (!attrIndex_.empty()) attrIndex_.clear();
}

void Tokenizer::StartAttribute() {
    CommitAttribute();
    attrName_.clear();
    attrValue_.clear();
    if (!spareValues_.empty() && attrValue_.capacity() == std::u16string().capacity()) {
        attrValue_.swap(spareValues_.back());
        spareValues_.pop_back();
        attrValue_.clear();
    }
    inAttr_ = true;
    dropAttr_ = false;
}

namespace {

// Up to this many attributes a tag's names are compared one by one; past
// it, through a hash table of their indexes, so that a tag with a great
// many attributes costs linear time.
constexpr std::size_t kAttrScanLimit = 16;

std::size_t NameHash(std::u16string_view name) {
    std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
    for (char16_t c : name) h = (h ^ c) * 0x100000001b3ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

}  // namespace

// The slot of name in attrIndex_ (an open-addressing table of indexes + 1
// into tag_.attrs): the one that holds it, or the empty one where it goes.
std::size_t Tokenizer::AttrSlot(std::u16string_view name) const {
    const std::size_t mask = attrIndex_.size() - 1;
    for (std::size_t i = NameHash(name) & mask;; i = (i + 1) & mask) {
        const std::uint32_t at = attrIndex_[i];
        if (at == 0 || tag_.attrs[at - 1].name == name) return i;
    }
}

// Indexes every attribute of the tag so far into a table kept at most half
// full.
void Tokenizer::IndexAttributes() {
    std::size_t size = 64;
    while (size < tag_.attrs.size() * 2 + 2) size *= 2;
    attrIndex_.assign(size, 0);
    for (std::size_t i = 0; i < tag_.attrs.size(); ++i)
        attrIndex_[AttrSlot(tag_.attrs[i].name)] = static_cast<std::uint32_t>(i + 1);
}

void Tokenizer::FinishAttributeName() {
    // Duplicates are dropped: the first one wins.
    if (tag_.attrs.size() <= kAttrScanLimit) {
        for (const auto& a : tag_.attrs)
            if (a.name == attrName_) {
                dropAttr_ = true;
                return;
            }
        return;
    }
    if (attrIndex_.empty()) IndexAttributes();
    if (attrIndex_[AttrSlot(attrName_)] != 0) dropAttr_ = true;
}

bool Tokenizer::AddQuickAttribute(std::u16string_view name, std::u16string_view value) {
    // Past the tags whose duplicates are found by a scan, the states do it.
    if (tag_.attrs.size() > kAttrScanLimit) return false;
    for (const auto& a : tag_.attrs)
        if (a.name == name) return true;  // a duplicate: the first one wins
    TokenAttribute& a = tag_.attrs.emplace_back();
    a.name.assign(name);
    if (!value.empty()) {
        if (value.size() > a.value.capacity() && !spareValues_.empty()) {
            a.value.swap(spareValues_.back());
            spareValues_.pop_back();
        }
        a.value.assign(value.data(), value.size());
    }
    return true;
}

void Tokenizer::CommitAttribute() {
    if (!inAttr_) return;
    inAttr_ = false;
    if (dropAttr_) return;
    // The name buffer is kept for the next attribute; common long names
    // become references to one static copy.
    TokenAttribute& a = tag_.attrs.emplace_back();
    a.name.assign(attrName_);
    if (!attrValue_.empty()) a.value = std::move(attrValue_);
    if (!attrIndex_.empty()) {
        if (tag_.attrs.size() * 2 + 2 > attrIndex_.size()) IndexAttributes();
        else attrIndex_[AttrSlot(attrName_)] = static_cast<std::uint32_t>(tag_.attrs.size());
    }
    attrName_.clear();
    attrValue_.clear();
}

void Tokenizer::EmitCurrentTag() {
    tag_.tag = LookupTag(tag_.name);
    EmitLookedUpTag();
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

bool Tokenizer::EmitEof() {
    pending_ = Token();
    pending_.type = Token::Type::Eof;
    havePending_ = true;
    eofEmitted_ = true;
    return true;
}

bool Tokenizer::FinishTag() {
    state_ = State::Data;
    EmitCurrentTag();
    return true;
}

bool Tokenizer::FinishComment() {
    state_ = State::Data;
    EmitComment();
    return true;
}

bool Tokenizer::FinishDoctype() {
    state_ = State::Data;
    EmitDoctype();
    return true;
}

bool Tokenizer::IsAppropriateEndTag() const {
    if (!haveLastStartTag_) return false;
    return tag_.name == (lastStartTagKind_ != Tag::Unknown ? TagName(lastStartTagKind_)
                                                            : std::u16string_view(lastStartTag_));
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

// Each group of states runs in its own file until a token is ready or
// the state leaves the group.
}  // namespace ql::html

// The states, by group: each file's functions are inline, so that the
// switch below takes them in.
#include "htmlview/parser/tokenizer_text.inl"
#include "htmlview/parser/tokenizer_script.inl"
#include "htmlview/parser/tokenizer_tag.inl"
#include "htmlview/parser/tokenizer_comment.inl"
#include "htmlview/parser/tokenizer_doctype.inl"
#include "htmlview/parser/tokenizer_cdata.inl"
#include "htmlview/parser/tokenizer_charref.inl"

namespace ql::html {

// One switch over every state, with no default: a state without its case
// fails the build (-Wswitch is an error here), where a fall-through would
// loop for ever.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
void Tokenizer::Run() {
    for (;;) {
        bool ready = false;
        switch (state_) {
            case State::Data: ready = DataState(); break;
            case State::Rcdata: ready = RcdataState(); break;
            case State::Rawtext: ready = RawtextState(); break;
            case State::Plaintext: ready = PlaintextState(); break;
            case State::RcdataLessThanSign:
            case State::RawtextLessThanSign: ready = TextLessThanSignState(); break;
            case State::RcdataEndTagOpen:
            case State::RawtextEndTagOpen:
            case State::ScriptDataEndTagOpen:
            case State::ScriptDataEscapedEndTagOpen: ready = TextEndTagOpenState(); break;
            case State::RcdataEndTagName:
            case State::RawtextEndTagName:
            case State::ScriptDataEndTagName:
            case State::ScriptDataEscapedEndTagName: ready = TextEndTagNameState(); break;
            case State::ScriptData: ready = ScriptDataState(); break;
            case State::ScriptDataLessThanSign: ready = ScriptDataLessThanSignState(); break;
            case State::ScriptDataEscapeStart:
            case State::ScriptDataEscapeStartDash: ready = ScriptDataEscapeStartState(); break;
            case State::ScriptDataEscaped:
            case State::ScriptDataDoubleEscaped: ready = ScriptDataEscapedState(); break;
            case State::ScriptDataEscapedDash:
            case State::ScriptDataDoubleEscapedDash:
            case State::ScriptDataEscapedDashDash:
            case State::ScriptDataDoubleEscapedDashDash: ready = ScriptDataEscapedDashState(); break;
            case State::ScriptDataEscapedLessThanSign: ready = ScriptDataEscapedLessThanSignState(); break;
            case State::ScriptDataDoubleEscapeStart:
            case State::ScriptDataDoubleEscapeEnd: ready = ScriptDataDoubleEscapeStartOrEndState(); break;
            case State::ScriptDataDoubleEscapedLessThanSign: ready = ScriptDataDoubleEscapedLessThanSignState(); break;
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
            case State::Doctype: ready = DoctypeState(); break;
            case State::BeforeDoctypeName: ready = BeforeDoctypeNameState(); break;
            case State::DoctypeName: ready = DoctypeNameState(); break;
            case State::AfterDoctypeName: ready = AfterDoctypeNameState(); break;
            case State::AfterDoctypePublicKeyword:
            case State::AfterDoctypeSystemKeyword:
            case State::BeforeDoctypePublicIdentifier:
            case State::BeforeDoctypeSystemIdentifier: ready = BeforeDoctypeIdentifierState(); break;
            case State::DoctypePublicIdentifierDoubleQuoted:
            case State::DoctypePublicIdentifierSingleQuoted:
            case State::DoctypeSystemIdentifierDoubleQuoted:
            case State::DoctypeSystemIdentifierSingleQuoted: ready = DoctypeIdentifierQuotedState(); break;
            case State::AfterDoctypePublicIdentifier:
            case State::BetweenDoctypePublicAndSystemIdentifiers: ready = AfterDoctypePublicIdentifierState(); break;
            case State::AfterDoctypeSystemIdentifier: ready = AfterDoctypeSystemIdentifierState(); break;
            case State::BogusDoctype: ready = BogusDoctypeState(); break;
            case State::CdataSection: ready = CdataSectionState(); break;
            case State::CdataSectionBracket: ready = CdataSectionBracketState(); break;
            case State::CdataSectionEnd: ready = CdataSectionEndState(); break;
            case State::CharacterReference: ready = CharacterReferenceState(); break;
            case State::NamedCharacterReference: ready = NamedCharacterReferenceState(); break;
            case State::AmbiguousAmpersand: ready = AmbiguousAmpersandState(); break;
            case State::NumericCharacterReference: ready = NumericCharacterReferenceState(); break;
            case State::HexadecimalCharacterReferenceStart:
            case State::DecimalCharacterReferenceStart: ready = NumericCharacterReferenceStartState(); break;
            case State::HexadecimalCharacterReference:
            case State::DecimalCharacterReference: ready = NumericCharacterReferenceDigitsState(); break;
            case State::NumericCharacterReferenceEnd: ready = NumericCharacterReferenceEndState(); break;
            case State::BogusComment: ready = BogusCommentState(); break;
            case State::MarkupDeclarationOpen: ready = MarkupDeclarationOpenState(); break;
            case State::CommentStart: ready = CommentStartState(); break;
            case State::CommentStartDash: ready = CommentStartDashState(); break;
            case State::Comment: ready = CommentState(); break;
            case State::CommentLessThanSign: ready = CommentLessThanSignState(); break;
            case State::CommentLessThanSignBang: ready = CommentLessThanSignBangState(); break;
            case State::CommentLessThanSignBangDash: ready = CommentLessThanSignBangDashState(); break;
            case State::CommentLessThanSignBangDashDash: ready = CommentLessThanSignBangDashDashState(); break;
            case State::CommentEndDash: ready = CommentEndDashState(); break;
            case State::CommentEnd: ready = CommentEndState(); break;
            case State::CommentEndBang: ready = CommentEndBangState(); break;
        }
        if (ready) return;
    }
}
#pragma GCC diagnostic pop

}  // namespace ql::html
