// Small predicates over tokens and elements that the tree builder's
// insertion modes share.
#pragma once

#include <initializer_list>
#include <string_view>

#include "htmlview/dom.h"
#include "htmlview/parser/scan.h"
#include "htmlview/parser/tokenizer.h"

namespace ql::html::tree_builder_rules {

using TT = Token::Type;

inline bool OneOf(Tag t, std::initializer_list<Tag> set) {
    for (Tag s : set)
        if (s == t) return true;
    return false;
}

inline bool IsStart(const Token& t, Tag tag) { return t.type == TT::StartTag && t.tag == tag; }
inline bool IsEnd(const Token& t, Tag tag) { return t.type == TT::EndTag && t.tag == tag; }
inline bool IsStartOf(const Token& t, std::initializer_list<Tag> set) {
    return t.type == TT::StartTag && t.tag != Tag::Unknown && OneOf(t.tag, set);
}
inline bool IsEndOf(const Token& t, std::initializer_list<Tag> set) {
    return t.type == TT::EndTag && t.tag != Tag::Unknown && OneOf(t.tag, set);
}

inline bool IsElementOf(const Element* e, std::initializer_list<Tag> set) {
    return e && e->IsHtml() && e->tag() != Tag::Unknown && OneOf(e->tag(), set);
}

// Length of the leading run of s without a NUL (the whole of nearly every
// run of text).
inline std::size_t RunWithoutNul(std::u16string_view s) { return scan::FindAny(s.data(), 0, s.size(), u'\0'); }

}  // namespace ql::html::tree_builder_rules
