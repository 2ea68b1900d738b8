// The HTML standard's tokenizer: every state of the tokenization stage,
// over UTF-16 code units. Pull model: Next() runs the state machine until
// one token is ready. Runs of characters come out as one Character token.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "htmlview/dom.h"
#include "htmlview/tags.h"

namespace ql::html {

struct TokenAttribute {
    AttrName name;
    std::u16string value;
};

struct Token {
    enum class Type : std::uint8_t { Doctype, StartTag, EndTag, Comment, Character, Eof };
    Type type = Type::Eof;

    // Tags: lower-case name, its Tag, attributes in source order (duplicates
    // dropped), self-closing flag. Doctype: name in name.
    std::u16string name;
    Tag tag = Tag::Unknown;
    std::vector<TokenAttribute> attrs;
    bool selfClosing = false;

    // Comment and Character data.
    std::u16string data;
    // Character: false when data holds no NUL (the tree then skips its
    // search for one).
    bool mayHoldNul = false;

    // Doctype.
    bool hasName = false;
    bool hasPublicId = false;
    bool hasSystemId = false;
    bool forceQuirks = false;
    std::u16string publicId;
    std::u16string systemId;

    const TokenAttribute* FindAttr(std::u16string_view n) const {
        for (const auto& a : attrs)
            if (a.name == n) return &a;
        return nullptr;
    }
};

class Tokenizer {
public:
    enum class State : std::uint8_t {
        Data, Rcdata, Rawtext, ScriptData, Plaintext, TagOpen, EndTagOpen, TagName,
        RcdataLessThanSign, RcdataEndTagOpen, RcdataEndTagName,
        RawtextLessThanSign, RawtextEndTagOpen, RawtextEndTagName,
        ScriptDataLessThanSign, ScriptDataEndTagOpen, ScriptDataEndTagName,
        ScriptDataEscapeStart, ScriptDataEscapeStartDash, ScriptDataEscaped,
        ScriptDataEscapedDash, ScriptDataEscapedDashDash, ScriptDataEscapedLessThanSign,
        ScriptDataEscapedEndTagOpen, ScriptDataEscapedEndTagName, ScriptDataDoubleEscapeStart,
        ScriptDataDoubleEscaped, ScriptDataDoubleEscapedDash, ScriptDataDoubleEscapedDashDash,
        ScriptDataDoubleEscapedLessThanSign, ScriptDataDoubleEscapeEnd,
        BeforeAttributeName, AttributeName, AfterAttributeName, BeforeAttributeValue,
        AttributeValueDoubleQuoted, AttributeValueSingleQuoted, AttributeValueUnquoted,
        AfterAttributeValueQuoted, SelfClosingStartTag, BogusComment, MarkupDeclarationOpen,
        CommentStart, CommentStartDash, Comment, CommentLessThanSign, CommentLessThanSignBang,
        CommentLessThanSignBangDash, CommentLessThanSignBangDashDash, CommentEndDash,
        CommentEnd, CommentEndBang, Doctype, BeforeDoctypeName, DoctypeName, AfterDoctypeName,
        AfterDoctypePublicKeyword, BeforeDoctypePublicIdentifier,
        DoctypePublicIdentifierDoubleQuoted, DoctypePublicIdentifierSingleQuoted,
        AfterDoctypePublicIdentifier, BetweenDoctypePublicAndSystemIdentifiers,
        AfterDoctypeSystemKeyword, BeforeDoctypeSystemIdentifier,
        DoctypeSystemIdentifierDoubleQuoted, DoctypeSystemIdentifierSingleQuoted,
        AfterDoctypeSystemIdentifier, BogusDoctype, CdataSection, CdataSectionBracket,
        CdataSectionEnd, CharacterReference, NamedCharacterReference, AmbiguousAmpersand,
        NumericCharacterReference, HexadecimalCharacterReferenceStart,
        DecimalCharacterReferenceStart, HexadecimalCharacterReference,
        DecimalCharacterReference, NumericCharacterReferenceEnd,
    };

    // input is preprocessed here: CR LF and lone CR become LF. It must
    // outlive the tokenizer.
    explicit Tokenizer(std::u16string_view input);
    // The same over UTF-8 bytes (read as FromUtf8 reads them), decoded
    // a window of window units at a time as the states read them, so that
    // the input is never held twice. The bytes must outlive the tokenizer.
    // Small, so that the window stays in the first-level cache, and its
    // block is one the heap hands out without first merging the blocks a
    // previous document freed (a large request makes it do that).
    static constexpr std::size_t kDefaultWindow = 384;
    Tokenizer(std::string_view utf8, std::size_t window = kDefaultWindow);
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;

    // The next token, or null once the Eof token has been handed out. The
    // token is the tokenizer's own: the caller may change it, and it stays
    // valid until the next call. Handing out the token being built instead
    // of copying or swapping it saves work on every token.
    Token* Next();
    // The same, moved into token; false once Eof has been handed out.
    bool Next(Token& token) {
        Token* t = Next();
        if (!t) return false;
        token = std::move(*t);
        return true;
    }

    void SetState(State s) { state_ = s; }
    State state() const { return state_; }
    // The name of the last start tag emitted (for "appropriate end tag").
    void SetLastStartTag(std::u16string name) {
        haveLastStartTag_ = !name.empty();
        lastStartTagKind_ = Tag::Unknown;
        lastStartTag_ = std::move(name);
    }

    // Asked at "<![CDATA[": whether the adjusted current node is a foreign
    // element. Without a callback CDATA sections become bogus comments.
    using CdataQuery = bool (*)(void* context);
    void SetCdataQuery(CdataQuery q, void* context) {
        cdataQuery_ = q;
        cdataContext_ = context;
    }

private:
    static constexpr int kEof = -1;
    int Consume() {
        if (pos_ < size_) return in_[pos_++];
        return ConsumeAtWindowEnd();
    }
    int ConsumeAtWindowEnd();
    void Reconsume() { --pos_; }
    // Makes at least n units available at pos_ when the input has them:
    // decodes more UTF-8 into the window, keeping the unit before pos_
    // for Reconsume. False when nothing more was decoded.
    bool Refill(std::size_t n);
    bool Ensure(std::size_t n) { return size_ - pos_ >= n || Refill(n); }
    // Appends the units from pos_ up to the next of units (or the end of
    // the window) to out, or skips them when out is null. True when the
    // run reached the end of the window and more input came in: the state
    // then runs again.
    template <typename... U>
    bool TakeRun(std::u16string* out, U... units);
    bool LookaheadIs(std::u16string_view s, bool ignoreCase);

    void Run();  // until a token is ready
    // The states, by group, one file each, all taken into tokenizer.cpp:
    // each state is an inline function of its own that returns true once
    // a token is ready, and Run dispatches them all in one switch.
    // tokenizer_text.inl
    bool DataState(); bool RcdataState(); bool RawtextState(); bool PlaintextState();
    bool TextLessThanSignState(); bool TextEndTagOpenState(); bool TextEndTagNameState();
    // tokenizer_script.inl
    bool ScriptDataState(); bool ScriptDataLessThanSignState(); bool ScriptDataEscapeStartState();
    bool ScriptDataEscapedState(); bool ScriptDataEscapedDashState();
    bool ScriptDataEscapedLessThanSignState(); bool ScriptDataDoubleEscapeStartOrEndState();
    bool ScriptDataDoubleEscapedLessThanSignState();
    // tokenizer_tag.inl
    bool TagOpenState(); bool EndTagOpenState(); bool TagNameState();
    bool BeforeAttributeNameState(); bool AttributeNameState(); bool AfterAttributeNameState();
    bool BeforeAttributeValueState(); bool AttributeValueQuotedState();
    bool AttributeValueUnquotedState(); bool AfterAttributeValueQuotedState();
    bool SelfClosingStartTagState();
    bool QuickTag();
    bool QuickTagFailed(std::size_t nameStart);
    void RememberAttributes(std::size_t from);
    // tokenizer_comment.inl
    bool BogusCommentState(); bool MarkupDeclarationOpenState(); bool CommentStartState();
    bool CommentStartDashState(); bool CommentState(); bool CommentLessThanSignState();
    bool CommentLessThanSignBangState(); bool CommentLessThanSignBangDashState();
    bool CommentLessThanSignBangDashDashState(); bool CommentEndDashState(); bool CommentEndState();
    bool CommentEndBangState();
    bool DashOr(State onDash, State otherwise);
    // tokenizer_doctype.inl
    bool DoctypeState(); bool BeforeDoctypeNameState(); bool DoctypeNameState();
    bool AfterDoctypeNameState(); bool BeforeDoctypeIdentifierState();
    bool DoctypeIdentifierQuotedState(); bool AfterDoctypePublicIdentifierState();
    bool AfterDoctypeSystemIdentifierState(); bool BogusDoctypeState();
    // tokenizer_cdata.inl
    bool CdataSectionState(); bool CdataSectionBracketState(); bool CdataSectionEndState();
    // tokenizer_charref.inl
    bool CharacterReferenceState(); bool NamedCharacterReferenceState();
    bool AmbiguousAmpersandState(); bool NumericCharacterReferenceState();
    bool NumericCharacterReferenceStartState(); bool NumericCharacterReferenceDigitsState();
    bool NumericCharacterReferenceEndState();
    void EscapedLessThanSign(bool doubleEscaped);
    void AppendLowerRun(std::u16string& name, bool attribute);
    bool EmitCommentAtEof();
    bool EmitDoctypeAtEof();
    void EmitChar(char16_t c) { chars_.push_back(c); }
    void EmitChars(std::u16string_view s) { chars_.append(s); }
    void EmitCurrentTag();
    void EmitLookedUpTag();  // EmitCurrentTag with tag_.tag already set
    void EmitComment();
    void EmitDoctype();
    // The Eof token; true, for the states that return once a token is ready.
    bool EmitEof();
    // The ">" that ends a tag, a comment or a doctype: the token goes out
    // and the data state follows. True.
    bool FinishTag();
    bool FinishLookedUpTag();
    bool FinishComment();
    bool FinishDoctype();
    void StartTag(bool end);
    void ClearAttributes();  // the last tag's, its value buffers kept
    void StartAttribute();
    void FinishAttributeName();
    std::size_t AttrSlot(std::u16string_view name) const;
    void IndexAttributes();
    bool IsAppropriateEndTag() const;
    bool InAttribute() const;
    void FlushCharRef();
    void AppendToAttrValue(char16_t c) { if (!dropAttr_) attrValue_.push_back(c); }
    void CommitAttribute();
    // QuickTag's attribute, name lower-cased: added unless a duplicate.
    // False, with nothing added, for a tag with many attributes.
    bool AddQuickAttribute(std::u16string_view name, std::u16string_view value);

    std::u16string own_;     // the preprocessed copy, or the UTF-8 window
    std::u16string_view in_; // the input (must outlive the tokenizer)
    // UTF-8 input still to decode into the window, from utf8Pos_.
    std::string_view utf8_;
    std::size_t utf8Pos_ = 0;
    std::size_t pos_ = 0;
    std::size_t size_ = 0;
    State state_ = State::Data;
    State returnState_ = State::Data;

    // The Character token: the pending run of characters is built in its
    // data, which is cleared on the next call after it was handed out.
    Token charTok_;
    std::u16string& chars_ = charTok_.data;
    bool charsOut_ = false;
    Token pending_;         // the completed non-character token
    bool havePending_ = false;
    bool pendingTag_ = false;  // the pending token is tag_, not pending_
    bool flushChars_ = false;  // hand out chars_ before going on
    bool eofEmitted_ = false;
    bool done_ = false;

    // Tag being built.
    Token tag_;
    std::u16string attrName_, attrValue_;
    bool inAttr_ = false;
    bool dropAttr_ = false;
    // The last attribute list QuickTag read, with the text it read it from
    // (from after the tag's name to its ">").
    std::u16string memoText_;
    std::vector<TokenAttribute> memoAttrs_;
    bool memoSelfClosing_ = false;
    // The duplicate check's hash table, for tags with many attributes.
    std::vector<std::uint32_t> attrIndex_;
    std::vector<std::u16string> spareValues_;  // see StartTag
    // The last start tag: its Tag, and its name only when that is Unknown.
    std::u16string lastStartTag_;
    Tag lastStartTagKind_ = Tag::Unknown;
    bool haveLastStartTag_ = false;

    Token doctype_;
    std::u16string comment_;
    std::u16string temp_;  // the temporary buffer
    std::uint32_t charRefCode_ = 0;

    CdataQuery cdataQuery_ = nullptr;
    void* cdataContext_ = nullptr;
};

}  // namespace ql::html
