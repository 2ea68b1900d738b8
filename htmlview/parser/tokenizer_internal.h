// What the files of the tokenizer's state groups share: the code-point
// classes the standard's states test, and the replacement character.
#pragma once

#include "htmlview/ascii.h"
#include "htmlview/parser/scan.h"
#include "htmlview/parser/tokenizer.h"

namespace ql::html {

template <typename... U>
bool Tokenizer::TakeRun(std::u16string* out, U... units) {
    const std::size_t start = pos_;
    pos_ = scan::FindAny(in_.data(), pos_, size_, units...);
    if (out && pos_ > start) {
        // A unit or two (between tags, most often) without a call.
        if (pos_ - start <= 2) {
            for (std::size_t i = start; i < pos_; ++i) out->push_back(in_[i]);
        } else {
            out->append(in_.data() + start, pos_ - start);
        }
    }
    return pos_ == size_ && Refill(1);
}

// Inline: every tag starts here.
inline void Tokenizer::StartTag(bool end) {
    tag_.type = end ? Token::Type::EndTag : Token::Type::StartTag;
    tag_.name.clear();
    if (!tag_.attrs.empty() || !attrIndex_.empty()) ClearAttributes();
    tag_.selfClosing = false;
    inAttr_ = false;
}

// Inline: every tag ends here.
inline void Tokenizer::EmitLookedUpTag() {
    if (inAttr_) CommitAttribute();
    if (tag_.type == Token::Type::StartTag) {
        // A known tag's name is its tag's: no copy for most tags.
        lastStartTagKind_ = tag_.tag;
        haveLastStartTag_ = true;
        if (tag_.tag == Tag::Unknown) lastStartTag_ = tag_.name;
    } else {
        // End tags carry no attributes or self-closing flag to the tree.
        if (!tag_.attrs.empty()) ClearAttributes();
        tag_.selfClosing = false;
    }
    pendingTag_ = true;  // Next hands tag_ out; StartTag resets it afterwards
    havePending_ = true;
}

inline bool Tokenizer::FinishLookedUpTag() {
    state_ = State::Data;
    EmitLookedUpTag();
    return true;
}

}  // namespace ql::html

namespace ql::html::tokenizer {

constexpr char16_t kReplacement = 0xFFFD;

inline bool IsAlpha(int c) { return IsAsciiAlpha(static_cast<char32_t>(c)); }
inline bool IsUpper(int c) { return IsAsciiUpper(static_cast<char32_t>(c)); }
inline bool IsDigit(int c) { return IsAsciiDigit(static_cast<char32_t>(c)); }
inline bool IsAlnum(int c) { return IsAlpha(c) || IsDigit(c); }
inline bool IsHex(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Carriage returns never reach the states (the input stream turns them
// into line feeds), so this is ASCII whitespace.
inline bool IsSpace(int c) { return IsAsciiWhitespace(static_cast<char32_t>(c)); }
inline char16_t Lower(int c) { return static_cast<char16_t>(IsUpper(c) ? c + 32 : c); }

}  // namespace ql::html::tokenizer
