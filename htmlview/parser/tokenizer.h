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
    void SetLastStartTag(std::u16string name) { lastStartTag_ = std::move(name); }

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
        int c = pos_ < size_ ? static_cast<int>(in_[pos_]) : kEof;
        ++pos_;
        return c;
    }
    void Reconsume() { --pos_; }
    bool LookaheadIs(std::u16string_view s, bool ignoreCase) const;

    void Run();  // until a token is ready
    // The groups of states, one file each: each runs until a token is
    // ready (true) or the state leaves the group (false).
    bool RunTextStates();
    bool RunScriptStates();
    bool RunTagStates();
    bool RunCommentStates();
    bool RunDoctypeStates();
    bool RunCdataStates();
    bool RunCharRefStates();
    void EscapedLessThanSign(bool doubleEscaped);
    void AppendLowerRun(std::u16string& name, bool attribute);
    bool EmitCommentAtEof();
    bool EmitDoctypeAtEof();
    void EmitChar(char16_t c) { chars_.push_back(c); }
    void EmitChars(std::u16string_view s) { chars_.append(s); }
    void EmitCurrentTag();
    void EmitComment();
    void EmitDoctype();
    void EmitEof();
    void StartTag(bool end);
    void StartAttribute();
    void FinishAttributeName();
    std::size_t AttrSlot(std::u16string_view name) const;
    void IndexAttributes();
    bool IsAppropriateEndTag() const;
    bool InAttribute() const;
    void FlushCharRef();
    void AppendToAttrValue(char16_t c) { if (!dropAttr_) attrValue_.push_back(c); }
    void CommitAttribute();

    std::u16string own_;     // the preprocessed copy, when one is needed
    std::u16string_view in_; // the input (must outlive the tokenizer)
    std::size_t pos_ = 0;
    std::size_t size_ = 0;
    State state_ = State::Data;
    State returnState_ = State::Data;

    std::u16string chars_;  // pending Character run
    // The Character token handed out: its buffer and chars_ trade places
    // on every run, so that the tokenizer never writes into the buffer the
    // caller has just read.
    Token charTok_;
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
    // The duplicate check's hash table, for tags with many attributes.
    std::vector<std::uint32_t> attrIndex_;
    std::vector<std::u16string> spareValues_;  // see StartTag
    std::u16string lastStartTag_;

    Token doctype_;
    std::u16string comment_;
    std::u16string temp_;  // the temporary buffer
    std::uint32_t charRefCode_ = 0;

    CdataQuery cdataQuery_ = nullptr;
    void* cdataContext_ = nullptr;
};

}  // namespace ql::html
