/*
 * Turns CSS text into rules and declarations, and decides whether a selector matches an element.
 * Parsing works on index ranges over one token list that must end in Eof: ParseRules splits it
 * into preludes and blocks, SelectorParser reads the former and ParseDeclarations the latter.
 * Matching starts at the rightmost compound, and MatchFrom recurses leftwards through the tree,
 * its Result telling the caller how far to give up. A MatchMemo lent by the caller carries answers
 * from one element to the next. It holds addresses of selectors and elements, so it must be
 * cleared before selectors move or the tree changes.
 */
#include "htmlview/css/stylesheet.h"

#include "htmlview/dom.h"

namespace ql::css {

namespace {

using Tokens = std::vector<Token>;

// A Function token counts as an opener because it already contains its opening parenthesis; no
// LeftParen follows it.
bool IsOpener(TokenType t) {
    return t == TokenType::LeftCurly || t == TokenType::LeftSquare || t == TokenType::LeftParen ||
           t == TokenType::Function;
}

// Call this for openers only: the default covers LeftParen and Function, but would also answer
// RightParen for a token that opens nothing.
TokenType CloserOf(TokenType t) {
    switch (t) {
    case TokenType::LeftCurly: return TokenType::RightCurly;
    case TokenType::LeftSquare: return TokenType::RightSquare;
    default: return TokenType::RightParen;
    }
}

// tokens[i] opens a block; returns the index of its matching closer (or
// of Eof). Only the matching closer ends a block; stray closers inside are
// ordinary tokens.
std::size_t MatchingCloser(const Tokens& t, std::size_t i) {
    // A stack of the closers still owed, innermost last. In "( [ ) ] )" the first ")" is passed
    // over because "]" is owed; "]" then pops, and the last ")" empties the stack and is returned.
    std::vector<TokenType> expected;
    expected.push_back(CloserOf(t[i].type));
    for (std::size_t j = i + 1; j < t.size(); ++j) {
        TokenType tt = t[j].type;
        if (tt == TokenType::Eof) return j;
        if (tt == expected.back()) {
            expected.pop_back();
            if (expected.empty()) return j;
        } else if (IsOpener(tt)) {
            expected.push_back(CloserOf(tt));
        }
    }
    // Reached when no Eof follows i. The last index is still one that callers can read a token
    // from.
    return t.size() - 1;
}

// Skips one component value starting at i; returns the index after it.
std::size_t SkipComponent(const Tokens& t, std::size_t i) {
    // The closer is sought in the whole list, not in the caller's range, so the result can lie
    // beyond the caller's end. Callers compare with < or clamp it.
    if (IsOpener(t[i].type)) {
        std::size_t c = MatchingCloser(t, i);
        // Eof is not stepped over, so that a caller's loop still meets it after an unclosed block.
        return t[c].type == TokenType::Eof ? c : c + 1;
    }
    return i + 1;
}

// Recursive descent over the tokens from i_ up to but not including end_. Each method leaves i_
// after what it took; on false the position means nothing and the parser is not used further.
class SelectorParser {
public:
    SelectorParser(const Tokens& t, std::size_t begin, std::size_t end) : t_(t), i_(begin), end_(end) {}

    // One bad selector fails the whole list, as does an empty one: "h1, , p" and "h1," both return
    // false. The selectors read before the failure stay in out, so a caller must discard them.
    bool ParseList(std::vector<Selector>* out) {
        for (;;) {
            // Commas within brackets or functions do not split the list, since SkipComponent steps
            // over such a block as one unit.
            std::size_t stop = i_;
            while (stop < end_ && t_[stop].type != TokenType::Comma) stop = SkipComponent(t_, stop);
            if (stop > end_) stop = end_;
            Selector s;
            // Narrowing end_ makes the comma look like the end of input to the methods below,
            // which then need no knowledge of lists. It is restored before the result is looked
            // at, because the test for a further selector needs the real end.
            std::size_t saveEnd = end_;
            end_ = stop;
            bool ok = ParseComplex(&s);
            end_ = saveEnd;
            if (!ok) return false;
            out->push_back(std::move(s));
            if (stop >= end_) return true;
            i_ = stop + 1;
        }
    }

private:
    void SkipWs() {
        while (i_ < end_ && t_[i_].type == TokenType::Whitespace) ++i_;
    }
    bool IsDelim(char16_t c) const { return i_ < end_ && t_[i_].type == TokenType::Delim && t_[i_].delim == c; }

    // Compounds are stored left to right, each with the combinator that stands before it; the
    // first has None. MatchFrom relies on this when it reads the combinator of compound n to find
    // candidates for compound n - 1.
    bool ParseComplex(Selector* s) {
        SkipWs();
        Combinator pending = Combinator::None;
        for (;;) {
            Compound c;
            c.combinator = pending;
            if (!ParseCompound(&c)) return false;
            s->compounds.push_back(std::move(c));
            // MatchFrom recurses one level per compound, so this limit also bounds its stack: 64
            // compounds pass, a 65th rejects the selector.
            if (s->compounds.size() > 64) return false;
            // Whitespace is a combinator only when no other follows, so it is noted before being
            // skipped: in "a > b" the ">" decides, in "a b" the space does, and at the end of the
            // range it means nothing.
            bool ws = i_ < end_ && t_[i_].type == TokenType::Whitespace;
            SkipWs();
            if (i_ >= end_) break;
            if (IsDelim('>')) pending = Combinator::Child;
            else if (IsDelim('+')) pending = Combinator::Adjacent;
            else if (IsDelim('~')) pending = Combinator::Sibling;
            else if (ws) {
                pending = Combinator::Descendant;
                // The cursor already stands on the next compound's first token, so the step over a
                // combinator token below must not be taken.
                continue;
            } else
                return false;
            ++i_;
            SkipWs();
            // A combinator needs a compound after it: "a >" is refused.
            if (i_ >= end_) return false;
        }
        // 6.4.3 (https://www.w3.org/TR/CSS21/cascade.html#specificity):
        // ids, then classes, attributes and pseudo-classes, then types.
        std::uint32_t a = 0, b = 0, c = 0;
        for (auto& comp : s->compounds)
            for (auto& simple : comp.simple) {
                switch (simple.type) {
                case SimpleSelector::Type::Id: ++a; break;
                case SimpleSelector::Type::Class:
                case SimpleSelector::Type::Attribute:
                case SimpleSelector::Type::PseudoClass: ++b; break;
                case SimpleSelector::Type::Tag:
                case SimpleSelector::Type::PseudoElement: ++c; break;
                case SimpleSelector::Type::Universal: break;
                }
            }
        // Each count has ten bits, so it is held at 1023 to keep an overflow from carrying into
        // the more important count above. "#nav li.on a" has one id, one class and two types: (1
        // << 20) | (1 << 10) | 2 = 1049602.
        auto sat = [](std::uint32_t v) { return v > 1023 ? 1023u : v; };
        s->specificity = (sat(a) << 20) | (sat(b) << 10) | sat(c);
        // The index of the leftmost compound with :hover, or the number of compounds when there is
        // none. Compounds before it never ask the hover callback, which is what lets MatchFrom
        // remember walks for them.
        s->firstHover = static_cast<std::uint16_t>(s->compounds.size());
        for (std::size_t i = 0; i < s->compounds.size(); ++i) {
            bool hover = false;
            for (const auto& simple : s->compounds[i].simple)
                hover = hover || (simple.type == SimpleSelector::Type::PseudoClass && simple.pseudo == Pseudo::Hover);
            if (hover) {
                s->firstHover = static_cast<std::uint16_t>(i);
                break;
            }
        }
        return true;
    }

    // Reads an optional type or universal selector, then ids, classes, attributes and pseudos in
    // any order, stopping at whitespace or a token it does not know. Returns false when nothing
    // was read or a part is malformed.
    bool ParseCompound(Compound* c) {
        bool any = false;
        if (i_ < end_ && t_[i_].type == TokenType::Ident) {
            SimpleSelector s;
            s.type = SimpleSelector::Type::Tag;
            s.name = AsciiLower(t_[i_].value);
            // Looked up once here so that matching an HTML element compares tags instead of
            // strings. The name is kept for elements that are not HTML and for tags that are
            // Unknown.
            s.tag = html::LookupTag(s.name);
            c->simple.push_back(std::move(s));
            ++i_;
            any = true;
        } else if (IsDelim('*')) {
            SimpleSelector s;
            s.type = SimpleSelector::Type::Universal;
            c->simple.push_back(std::move(s));
            ++i_;
            any = true;
        }
        if (IsDelim('|')) return false;  // namespaces are not supported
        bool sawPseudoElement = false;
        while (i_ < end_) {
            const Token& tok = t_[i_];
            SimpleSelector s;
            // Nothing may be attached to a pseudo-element: "p::before.x" is refused.
            if (sawPseudoElement && tok.type != TokenType::Whitespace) return false;
            if (tok.type == TokenType::Hash) {
                // The hash token also serves for colours, so one whose text is not an identifier
                // is no id selector.
                if (!tok.hashIsId) return false;
                s.type = SimpleSelector::Type::Id;
                s.value = tok.value;
                ++i_;
            } else if (IsDelim('.')) {
                ++i_;
                if (i_ >= end_ || t_[i_].type != TokenType::Ident) return false;
                s.type = SimpleSelector::Type::Class;
                s.value = t_[i_].value;
                ++i_;
            } else if (tok.type == TokenType::LeftSquare) {
                std::size_t close = MatchingCloser(t_, i_);
                // MatchingCloser looks beyond end_ and gives Eof for an unclosed bracket, so both
                // the place and the type of the closer are checked.
                if (close > end_ || t_[close].type != TokenType::RightSquare) return false;
                if (!ParseAttribute(i_ + 1, close, &s)) return false;
                i_ = close + 1;
            } else if (tok.type == TokenType::Colon) {
                ++i_;
                bool element = false;
                if (i_ < end_ && t_[i_].type == TokenType::Colon) {
                    element = true;
                    ++i_;
                }
                // A pseudo-class with arguments arrives as a Function token, not an Ident, so it
                // fails here and takes its whole selector list with it.
                if (i_ >= end_ || t_[i_].type != TokenType::Ident) return false;
                std::u16string name = AsciiLower(t_[i_].value);
                ++i_;
                if (!ParsePseudo(name, element, &s)) return false;
                if (s.type == SimpleSelector::Type::PseudoElement) sawPseudoElement = true;
            } else {
                break;
            }
            c->simple.push_back(std::move(s));
            any = true;
        }
        return any;
    }

    // The element names are tried first whatever the number of colons, so ":before" and "::before"
    // give the same result. After two colons no class name is accepted.
    bool ParsePseudo(const std::u16string& name, bool element, SimpleSelector* s) {
        static constexpr std::u16string_view kElements[] = {u"before", u"after", u"first-line",
                                                            u"first-letter", u"selection", u"marker",
                                                            u"placeholder"};
        for (auto e : kElements)
            if (name == e) {
                // Pseudo-elements are parsed although MatchSimple refuses them all: in "p,
                // p::before" the list stays valid and its first selector still styles the
                // paragraph.
                s->type = SimpleSelector::Type::PseudoElement;
                s->pseudo = Pseudo::Element_;
                return true;
            }
        if (element) return false;
        // Visited, active and focus are known here so that their lists parse, but MatchSimple
        // answers false for them. As no link counts as visited, any-link can share the value of
        // link.
        static constexpr std::pair<std::u16string_view, Pseudo> kClasses[] = {
            {u"link", Pseudo::Link}, {u"visited", Pseudo::Visited}, {u"hover", Pseudo::Hover},
            {u"active", Pseudo::Active}, {u"focus", Pseudo::Focus}, {u"first-child", Pseudo::FirstChild},
            {u"last-child", Pseudo::LastChild}, {u"only-child", Pseudo::OnlyChild}, {u"root", Pseudo::Root},
            {u"empty", Pseudo::Empty}, {u"any-link", Pseudo::Link},
        };
        for (auto& [n, p] : kClasses)
            if (name == n) {
                s->type = SimpleSelector::Type::PseudoClass;
                s->pseudo = p;
                return true;
            }
        return false;
    }

    // Reads the tokens strictly between the brackets, from b up to e. It succeeds only when all of
    // them are used up.
    bool ParseAttribute(std::size_t b, std::size_t e, SimpleSelector* s) {
        auto skip = [&] {
            while (b < e && t_[b].type == TokenType::Whitespace) ++b;
        };
        skip();
        if (b >= e || t_[b].type != TokenType::Ident) return false;
        s->type = SimpleSelector::Type::Attribute;
        s->name = AsciiLower(t_[b].value);
        ++b;
        skip();
        if (b >= e) {
            s->op = AttrOp::Exists;
            return true;
        }
        if (t_[b].type != TokenType::Delim) return false;
        char16_t d = t_[b].delim;
        if (d == '=') {
            s->op = AttrOp::Equals;
            ++b;
        } else {
            // These operators come as two Delim tokens, the character here and then "=".
            // Whitespace between the two is not skipped, so it makes the selector invalid.
            switch (d) {
            case '~': s->op = AttrOp::Includes; break;
            case '|': s->op = AttrOp::DashMatch; break;
            case '^': s->op = AttrOp::Prefix; break;
            case '$': s->op = AttrOp::Suffix; break;
            case '*': s->op = AttrOp::Substring; break;
            default: return false;
            }
            ++b;
            if (b >= e || t_[b].type != TokenType::Delim || t_[b].delim != '=') return false;
            ++b;
        }
        skip();
        if (b >= e || (t_[b].type != TokenType::Ident && t_[b].type != TokenType::String)) return false;
        s->value = t_[b].value;
        ++b;
        skip();
        // An optional flag after the value: "i" folds case when values are compared, "s" keeps the
        // exact comparison. Any other word is left over and fails the final check.
        if (b < e && t_[b].type == TokenType::Ident &&
            (EqualsIgnoreCase(t_[b].value, u"i") || EqualsIgnoreCase(t_[b].value, u"s"))) {
            s->caseInsensitive = EqualsIgnoreCase(t_[b].value, u"i");
            ++b;
            skip();
        }
        return b >= e;
    }

    const Tokens& t_;
    std::size_t i_, end_;
};

// A declaration block (CSS 2.1 section 4.1.8,
// https://www.w3.org/TR/CSS21/syndata.html#declaration): a declaration
// that cannot be parsed is dropped up to its semicolon and the rest kept
// (4.2, https://www.w3.org/TR/CSS21/syndata.html#parsing-errors).
void ParseDeclarations(const Tokens& t, std::size_t i, std::size_t end, std::vector<Declaration>& out) {
    // Each turn consumes one declaration up to and including its semicolon, whether or not it
    // could be read, so an error costs that declaration alone.
    while (i < end) {
        TokenType tt = t[i].type;
        if (tt == TokenType::Whitespace || tt == TokenType::Semicolon) {
            ++i;
            continue;
        }
        // Find the end of this declaration: the next top-level semicolon.
        std::size_t stop = i;
        while (stop < end && t[stop].type != TokenType::Semicolon) stop = SkipComponent(t, stop);
        // SkipComponent does not know end, so a block that opens in this range can carry stop past
        // it.
        if (stop > end) stop = end;
        if (tt == TokenType::Ident) {
            std::size_t j = i + 1;
            while (j < stop && t[j].type == TokenType::Whitespace) ++j;
            if (j < stop && t[j].type == TokenType::Colon) {
                ++j;
                std::size_t vb = j, ve = stop;
                while (vb < ve && t[vb].type == TokenType::Whitespace) ++vb;
                while (ve > vb && t[ve - 1].type == TokenType::Whitespace) --ve;
                bool important = false;
                // The mark is sought backwards from the end, allowing whitespace around "!". For
                // "red ! important" the last token is the word, k moves back to just after "!",
                // and ve ends up after "red", leaving that one token as the value.
                if (ve > vb && t[ve - 1].type == TokenType::Ident &&
                    EqualsIgnoreCase(t[ve - 1].value, u"important")) {
                    std::size_t k = ve - 1;
                    while (k > vb && t[k - 1].type == TokenType::Whitespace) --k;
                    if (k > vb && t[k - 1].type == TokenType::Delim && t[k - 1].delim == '!') {
                        important = true;
                        ve = k - 1;
                        while (ve > vb && t[ve - 1].type == TokenType::Whitespace) --ve;
                    }
                }
                // Copied so that ParseDeclaration gets exactly the value's tokens, without the
                // mark or outer whitespace. The copy is empty for "color:" with nothing after the
                // colon.
                Tokens value(t.begin() + static_cast<std::ptrdiff_t>(vb),
                             t.begin() + static_cast<std::ptrdiff_t>(ve));
                ParseDeclaration(t[i].value, value, important, out);
            }
        }
        // At-rules and anything else in a declaration list are skipped.
        i = stop + 1;
    }
}

// @media (7.2.1, https://www.w3.org/TR/CSS21/media.html#at-media-rule).
bool MediaApplies(const Tokens& t, std::size_t b, std::size_t e) {
    // A list of media queries; it applies when any names screen or all, or
    // when it is empty.
    bool any = false, sawQuery = false;
    // State of the query being read. At each comma and at the end, finish folds it into any and
    // resets it, so a "not" affects its own query alone.
    bool negated = false, current = false, hasType = false;
    auto finish = [&] {
        if (sawQuery) {
            // A query without a media type, such as "(min-width: 10px)", counts as matching before
            // negation. "not print" has a type that does not match, and the negation turns that
            // into true.
            bool match = hasType ? current : true;
            if (negated) match = !match;
            any = any || match;
        }
        negated = current = hasType = false;
        sawQuery = false;
    };
    // Stepping by component passes over a parenthesised feature as one unit, so the words inside
    // it are not mistaken for a media type.
    for (std::size_t i = b; i < e; i = SkipComponent(t, i)) {
        const Token& tok = t[i];
        if (tok.type == TokenType::Comma) {
            finish();
            continue;
        }
        if (tok.type == TokenType::Whitespace) continue;
        sawQuery = true;
        if (tok.type == TokenType::Ident) {
            std::u16string v = AsciiLower(tok.value);
            if (v == u"not") negated = true;
            else if (v == u"only" || v == u"and") {
            } else if (!hasType) {
                // The first word that is not a keyword is the media type; later words of the same
                // query do not change it.
                hasType = true;
                current = v == u"screen" || v == u"all";
            }
        }
        // Feature tests in parentheses are taken as true.
    }
    // The last query has no comma after it to close it.
    finish();
    // Emptiness is judged by tokens, not by queries: "@media {" applies, while a lone comma is not
    // empty, holds no query and does not apply.
    bool empty = true;
    for (std::size_t i = b; i < e; ++i)
        if (t[i].type != TokenType::Whitespace) empty = false;
    return empty || any;
}

// Appends the rules between i and end to sheet in source order. Rules inside an accepted @media go
// into the same flat list at the place where the block stands, so later rules still come after
// them.
void ParseRules(const Tokens& t, std::size_t i, std::size_t end, bool topLevel, int depth,
                StyleSheet& sheet) {
    while (i < end) {
        const Token& tok = t[i];
        if (tok.type == TokenType::Eof) return;
        if (tok.type == TokenType::Whitespace) {
            ++i;
            continue;
        }
        // The HTML comment marks are ignored at top level only. Inside a block they become part of
        // the next prelude, whose selector then fails to parse.
        if (topLevel && (tok.type == TokenType::Cdo || tok.type == TokenType::Cdc)) {
            ++i;
            continue;
        }
        if (tok.type == TokenType::AtKeyword) {
            std::size_t j = i + 1;
            while (j < end && t[j].type != TokenType::Semicolon && t[j].type != TokenType::LeftCurly &&
                   t[j].type != TokenType::Eof)
                j = SkipComponent(t, j);
            // A statement such as "@import ...;" ends at its semicolon and is skipped; the rules
            // after it are still read.
            if (j >= end || t[j].type != TokenType::LeftCurly) {
                i = j + 1;
                continue;
            }
            std::size_t close = MatchingCloser(t, j);
            // The depth limit bounds the recursion: sixteen nested @media blocks are read and a
            // seventeenth is skipped whole. Other at-rules with a block are skipped whole too.
            if (EqualsIgnoreCase(tok.value, u"media") && depth < 16 && MediaApplies(t, i + 1, j))
                ParseRules(t, j + 1, close, false, depth + 1, sheet);
            i = close + 1;
            continue;
        }
        // A qualified rule: prelude up to the block.
        std::size_t j = i;
        while (j < end && t[j].type != TokenType::LeftCurly && t[j].type != TokenType::Eof)
            j = SkipComponent(t, j);
        if (j >= end || t[j].type != TokenType::LeftCurly) return;  // no block: dropped
        // For an unclosed block this is the index of Eof, so the declarations up to the end of the
        // text are still read.
        std::size_t close = MatchingCloser(t, j);
        Rule rule;
        std::size_t pe = j;
        while (pe > i && t[pe - 1].type == TokenType::Whitespace) --pe;
        // The list fills the rule's selectors even when it fails, but the rule is local and is
        // then thrown away with its declarations.
        if (SelectorParser(t, i, pe).ParseList(&rule.selectors)) {
            ParseDeclarations(t, j + 1, close, rule.declarations);
            // A rule left with no declarations could change no style, so it is not kept for
            // matching.
            if (!rule.declarations.empty()) sheet.rules.push_back(std::move(rule));
        }
        i = close + 1;
    }
}

// ---- matching ----------------------------------------------------------
// Selectors of CSS 2.1 chapter 5 (https://www.w3.org/TR/CSS21/selector.html)
// with the structural pseudo-classes and attribute operators of Selectors
// Level 3.

enum class Result { Match, FailsLocally, FailsAllSiblings, FailsCompletely };

// Text and comment nodes between elements are passed over, as sibling combinators and :first-child
// see elements only.
const html::Element* PrevElement(const html::Element& e) {
    for (const html::Node* n = e.previousSibling(); n; n = n->previousSibling())
        if (const html::Element* el = n->AsElement()) return el;
    return nullptr;
}
const html::Element* NextElement(const html::Element& e) {
    for (const html::Node* n = e.nextSibling(); n; n = n->nextSibling())
        if (const html::Element* el = n->AsElement()) return el;
    return nullptr;
}

bool EqualsMaybeFold(std::u16string_view a, std::u16string_view b, bool fold) {
    return fold ? EqualsIgnoreCase(a, b) : a == b;
}

bool ContainsWord(std::u16string_view list, std::u16string_view word, bool fold) {
    // No list contains the empty word, so [class~=""] matches nothing.
    if (word.empty()) return false;
    std::size_t i = 0;
    auto space = [](char16_t c) { return html::IsAsciiWhitespace(c); };
    while (i < list.size()) {
        while (i < list.size() && space(list[i])) ++i;
        std::size_t s = i;
        while (i < list.size() && !space(list[i])) ++i;
        // Whole words are compared: "btn primary" contains "primary" but not "prim".
        if (i > s && EqualsMaybeFold(list.substr(s, i - s), word, fold)) return true;
    }
    return false;
}

// Element::FindAttribute's answer. A name without a colon names no
// prefixed attribute, so only the plain ones are compared, by length first:
// every element the view shows carries four event attributes.
const html::Attribute* Attr(const html::Element& e, std::u16string_view name) {
    // A name with a colon may mean a prefixed attribute, which the loop below skips, so it takes
    // the general lookup.
    if (name.find(u':') != std::u16string_view::npos) return e.FindAttribute(name);
    const bool fold = e.ns() == html::Namespace::Html;
    for (const html::Attribute& a : e.attributes()) {
        if (a.prefixId != html::AttrPrefix::None) continue;
        const std::u16string_view n = a.name;
        if (n.size() == name.size() && (fold ? html::EqualsIgnoreAsciiCase(n, name) : n == name)) return &a;
    }
    return nullptr;
}

bool MatchAttribute(const SimpleSelector& s, const html::Element& e) {
    const html::Attribute* a = Attr(e, s.name);
    if (!a) return false;
    std::u16string_view v = a->value, w = s.value;
    bool f = s.caseInsensitive;
    switch (s.op) {
    case AttrOp::Exists: return true;
    case AttrOp::Equals: return EqualsMaybeFold(v, w, f);
    case AttrOp::Includes: return ContainsWord(v, w, f);
    // Matches the value itself or the value followed by a hyphen: "en" accepts "en" and "en-US"
    // but not "english". The length test must come first, as it guards the read of v[w.size()].
    case AttrOp::DashMatch:
        return EqualsMaybeFold(v, w, f) ||
               (v.size() > w.size() && v[w.size()] == '-' && EqualsMaybeFold(v.substr(0, w.size()), w, f));
    // An empty operand would be a prefix of every value; here, as for suffix and substring, it
    // matches nothing.
    case AttrOp::Prefix: return !w.empty() && v.size() >= w.size() && EqualsMaybeFold(v.substr(0, w.size()), w, f);
    case AttrOp::Suffix:
        return !w.empty() && v.size() >= w.size() && EqualsMaybeFold(v.substr(v.size() - w.size()), w, f);
    case AttrOp::Substring: {
        if (w.empty() || v.size() < w.size()) return false;
        for (std::size_t i = 0; i + w.size() <= v.size(); ++i)
            if (EqualsMaybeFold(v.substr(i, w.size()), w, f)) return true;
        return false;
    }
    }
    return false;
}

// :link (5.11.2, https://www.w3.org/TR/CSS21/selector.html#link-pseudo-classes):
// no link counts as visited.
bool IsLink(const html::Element& e) {
    // The attribute's presence is enough: an empty href still makes a link.
    return (e.Is(html::Tag::a) || e.Is(html::Tag::area) || e.Is(html::Tag::link)) && Attr(e, u"href");
}

bool MatchSimple(const SimpleSelector& s, const html::Element& e, const MatchContext& ctx) {
    switch (s.type) {
    case SimpleSelector::Type::Universal: return true;
    case SimpleSelector::Type::Tag:
        // For HTML elements the tags settle it, and names are compared only when the selector's
        // tag is Unknown. Other elements can have names in mixed case, such as linearGradient,
        // while the parser lowered s.name, so they are compared without regard to case.
        if (e.IsHtml()) return s.tag != html::Tag::Unknown ? e.tag() == s.tag : e.localName() == s.name;
        return EqualsIgnoreCase(e.localName(), s.name);
    case SimpleSelector::Type::Id: {
        const html::Attribute* a = Attr(e, u"id");
        return a && a->value == s.value;
    }
    case SimpleSelector::Type::Class: {
        const html::Attribute* a = Attr(e, u"class");
        return a && ContainsWord(a->value, s.value, false);
    }
    case SimpleSelector::Type::Attribute: return MatchAttribute(s, e);
    case SimpleSelector::Type::PseudoElement: return false;
    case SimpleSelector::Type::PseudoClass:
        switch (s.pseudo) {
        case Pseudo::Link: return IsLink(e);
        // Without a callback in the context, nothing is hovered.
        case Pseudo::Hover: return ctx.isHovered && ctx.isHovered(e);
        case Pseudo::Visited:
        case Pseudo::Active:
        case Pseudo::Focus:
        case Pseudo::Element_: return false;
        // An element without a parent is nobody's child, so the three child pseudo-classes refuse
        // it even though it has no siblings.
        case Pseudo::FirstChild: return e.parent() && !PrevElement(e);
        case Pseudo::LastChild: return e.parent() && !NextElement(e);
        case Pseudo::OnlyChild: return e.parent() && !PrevElement(e) && !NextElement(e);
        case Pseudo::Root:
            return e.ownerDocument() && e.ownerDocument()->documentElement() == &e;
        case Pseudo::Empty:
            // Comments and empty text nodes leave an element empty, but a text node with a single
            // space does not.
            for (const html::Node* n = e.firstChild(); n; n = n->nextSibling()) {
                if (n->type() == html::NodeType::Element) return false;
                if (const html::Text* t = n->AsText(); t && !t->data().empty()) return false;
            }
            return true;
        }
    }
    return false;
}

bool MatchCompound(const Compound& c, const html::Element& e, const MatchContext& ctx) {
    for (const auto& s : c.simple)
        if (!MatchSimple(s, e, ctx)) return false;
    return true;
}

// Walks up are remembered at every kMemoStride-th depth only: a walk then
// takes at most that many steps more than it must, and a deep tree costs
// the memo that many times fewer entries.
constexpr std::uint32_t kMemoStride = 8;

// Right to left; the failure kinds stop the search early so a selector
// costs at most one walk up the ancestors per compound. With a memo, a
// walk that reaches an element whose walk is known stops there, so a pass
// over the document walks each ancestor and each sibling chain once per
// compound, not once per element below or after it.
Result MatchFrom(const Selector& sel, std::size_t index, const html::Element& e, std::uint32_t depth,
                 const MatchContext& ctx, MatchMemo* memo) {
    // One step is one compound tested against one element, the measure of the matching work.
    if (memo) ++memo->steps;
    // FailsLocally lets the caller try another sibling or ancestor. FailsAllSiblings ends a walk
    // over siblings, but a walk over ancestors goes on. FailsCompletely ends both, because the
    // tree has no ancestors left to offer.
    if (!MatchCompound(sel.compounds[index], e, ctx)) return Result::FailsLocally;
    if (index == 0) return Result::Match;
    const std::uint32_t left = static_cast<std::uint32_t>(index - 1);
    // The remembered walk tests compounds 0 to left, so none of them may use :hover. In "ul
    // li:hover a" firstHover is 1: the walk from "a" (left 1) is not remembered, the one from "li"
    // (left 0) is.
    MatchMemo* m = left < sel.firstHover ? memo : nullptr;
    switch (sel.compounds[index].combinator) {
    case Combinator::Descendant: {
        if (!m) {
            for (const html::Element* a = e.parentElement(); a; a = a->parentElement()) {
                Result r = MatchFrom(sel, left, *a, depth ? depth - 1 : 0, ctx, memo);
                // The other two failures concern this ancestor alone, so the walk goes on to the
                // next one up.
                if (r == Result::Match || r == Result::FailsCompletely) return r;
            }
            return Result::FailsCompletely;
        }
        // Each entry answers the walk that starts at its element and goes up.
        // A walk shorter than the stride is cheaper to take again than to
        // look up or remember: only longer ones use the memo, which keeps
        // it small enough to stay in cache.
        const std::size_t mark = m->walked.size();
        Result answer = Result::FailsCompletely;
        std::uint32_t d = depth ? depth - 1 : 0;
        std::uint32_t steps = 0;
        for (const html::Element* a = e.parentElement(); a; a = a->parentElement(), d = d ? d - 1 : 0) {
            // From an element at depth 30 the walk starts at 29 and meets stride depths 24, 16, 8
            // and 0. At 24 only 5 steps are done, so no lookup is made; at 16 there are 13 and the
            // memo is asked.
            const bool stride = d % kMemoStride == 0;
            if (stride && steps >= kMemoStride)
                if (const MatchMemo::Entry* hit = m->Find(&sel, left, d); hit && hit->from == a) {
                    answer = static_cast<Result>(hit->result);
                    break;
                }
            ++steps;
            Result r = MatchFrom(sel, left, *a, d, ctx, memo);
            if (stride) m->walked.emplace_back(a, d);
            if (r == Result::Match || r == Result::FailsCompletely) {
                answer = r;
                break;
            }
        }
        // The same answer holds for every element noted: the walk passed each without a decision
        // or ended there, so a walk starting at any of them ends alike. An element whose answer
        // came from the memo was not noted, since its entry exists.
        if (steps > kMemoStride)
            for (std::size_t i = mark; i < m->walked.size(); ++i)
                m->Store(&sel, left, m->walked[i].second, m->walked[i].first, static_cast<std::uint8_t>(answer));
        m->walked.resize(mark);
        return answer;
    }
    case Combinator::Child: {
        const html::Element* a = e.parentElement();
        if (!a) return Result::FailsCompletely;
        Result r = MatchFrom(sel, left, *a, depth ? depth - 1 : 0, ctx, memo);
        // All siblings share this parent, so trying them is useless, but a higher ancestor may do.
        // For "ul > li a" with the link in an ol nested in a ul's item, the inner item fails this
        // way and the outer one matches.
        return r == Result::Match || r == Result::FailsCompletely ? r : Result::FailsAllSiblings;
    }
    case Combinator::Adjacent: {
        const html::Element* p = PrevElement(e);
        if (!p) return Result::FailsAllSiblings;
        Result r = MatchFrom(sel, left, *p, depth, ctx, memo);
        return r == Result::FailsLocally ? Result::FailsAllSiblings : r;
    }
    case Combinator::Sibling: {
        if (!m) {
            for (const html::Element* p = PrevElement(e); p; p = PrevElement(*p)) {
                Result r = MatchFrom(sel, left, *p, depth, ctx, memo);
                if (r != Result::FailsLocally) return r;
            }
            return Result::FailsAllSiblings;
        }
        // One entry per depth: the answer for the last element asked
        // about. Siblings are styled in order, so the walk back from the
        // next one stops where the last one's began.
        if (const MatchMemo::Entry* hit = m->Find(&sel, left, depth); hit && hit->from == &e)
            return static_cast<Result>(hit->result);
        // Here an entry's walk starts before its element, while a descendant entry's walk includes
        // it. The two kinds cannot meet under one key, because the selector and compound fix the
        // combinator.
        Result answer = Result::FailsAllSiblings;
        for (const html::Element* p = PrevElement(e); p; p = PrevElement(*p)) {
            Result r = MatchFrom(sel, left, *p, depth, ctx, memo);
            if (r != Result::FailsLocally) {
                answer = r;
                break;
            }
            // p itself has just failed, so the answer for the walk before p is also the answer for
            // e. The lookup is made afresh on each turn because nested calls may store entries and
            // move the table.
            if (const MatchMemo::Entry* hit = m->Find(&sel, left, depth); hit && hit->from == p) {
                answer = static_cast<Result>(hit->result);
                break;
            }
        }
        m->Store(&sel, left, depth, &e, static_cast<std::uint8_t>(answer));
        return answer;
    }
    case Combinator::None: break;
    }
    return Result::FailsCompletely;
}

}  // namespace

// Malformed rules are left out and no error is reported; text without a usable rule gives an empty
// sheet.
StyleSheet ParseStyleSheet(std::u16string_view text) {
    Tokens t = Tokenize(text);
    StyleSheet sheet;
    ParseRules(t, 0, t.size(), true, 0, sheet);
    return sheet;
}

std::vector<Declaration> ParseDeclarationList(std::u16string_view text) {
    Tokens t = Tokenize(text);
    std::vector<Declaration> out;
    // The last token, Eof, is kept out of the range so that it cannot become part of a value.
    ParseDeclarations(t, 0, t.size() - 1, out);
    return out;
}

bool ParseSelectorList(std::u16string_view text, std::vector<Selector>* out) {
    Tokens t = Tokenize(text);
    std::size_t b = 0, e = t.size() - 1;
    while (b < e && t[b].type == TokenType::Whitespace) ++b;
    while (e > b && t[e - 1].type == TokenType::Whitespace) --e;
    // Blank text is not a selector list. On a later failure out may already hold the selectors
    // that came before the bad one.
    if (b >= e) return false;
    return SelectorParser(t, b, e).ParseList(out);
}

bool MatchesCompound(const Compound& compound, const html::Element& element, const MatchContext& context) {
    return MatchCompound(compound, element, context);
}

bool Matches(const Selector& selector, const html::Element& element, const MatchContext& context) {
    // Without this check size() - 1 would wrap around and index far outside the compounds.
    if (selector.compounds.empty()) return false;
    // Depth matters to the memo alone, so without one any number will do; MatchFrom keeps it from
    // going below 0.
    return MatchFrom(selector, selector.compounds.size() - 1, element, 0, context, nullptr) == Result::Match;
}

bool Matches(const Selector& selector, const html::Element& element, std::uint32_t depth,
             const MatchContext& context, MatchMemo& memo) {
    if (selector.compounds.empty()) return false;
    // Answers stored by earlier calls are reused, so the tree and its attributes must be unchanged
    // since the memo was last cleared. depth only decides where entries are kept; the check of
    // from guards against answers of other elements.
    return MatchFrom(selector, selector.compounds.size() - 1, element, depth, context, &memo) == Result::Match;
}

// Call this before the selectors or elements go away: a new object at an old address would be
// taken for the one remembered.
void MatchMemo::Clear() {
    table_.clear();
    used_ = 0;
    steps = 0;
    walked.clear();
}

std::size_t MatchMemo::Hash(const Selector* selector, std::uint32_t compound, std::uint32_t depth) {
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(selector);
    h ^= (static_cast<std::uint64_t>(compound) << 40) ^ (static_cast<std::uint64_t>(depth) * 0x9E3779B97F4A7C15ull);
    // Find and Store use only the low bits of the result, and those of an aligned address hardly
    // differ. The shifts and the multiplication spread the high bits down into them.
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<std::size_t>(h);
}

// Linear probing in a table whose size is a power of two, so that the mask replaces a division.
// The loop ends because Store keeps at least half the slots free, and entries are not removed
// singly, so a free slot proves the key absent.
const MatchMemo::Entry* MatchMemo::Find(const Selector* selector, std::uint32_t compound,
                                        std::uint32_t depth) const {
    if (table_.empty()) return nullptr;
    const std::size_t mask = table_.size() - 1;
    for (std::size_t i = Hash(selector, compound, depth) & mask;; i = (i + 1) & mask) {
        const Entry& e = table_[i];
        if (!e.selector) return nullptr;
        if (e.selector == selector && e.compound == compound && e.depth == depth) return &e;
    }
}

void MatchMemo::Store(const Selector* selector, std::uint32_t compound, std::uint32_t depth,
                      const html::Element* from, std::uint8_t result) {
    // Grows before the table would be more than half full: 64 slots take 32 entries, and the next
    // call, with 33 * 2 = 66, doubles them. An empty table starts at 64.
    if ((used_ + 1) * 2 > table_.size()) {
        std::vector<Entry> old = std::move(table_);
        table_.assign(old.empty() ? 64 : old.size() * 2, Entry{});
        // The entries are stored again because their slots depend on the mask. Store counts them
        // anew, and the doubled table has room for them all, so this recursion does not grow it
        // again.
        used_ = 0;
        for (const Entry& e : old)
            if (e.selector) Store(e.selector, e.compound, e.depth, e.from, e.result);
    }
    const std::size_t mask = table_.size() - 1;
    for (std::size_t i = Hash(selector, compound, depth) & mask;; i = (i + 1) & mask) {
        Entry& e = table_[i];
        if (!e.selector) {
            e = Entry{selector, compound, depth, from, result};
            ++used_;
            return;
        }
        if (e.selector == selector && e.compound == compound && e.depth == depth) {
            // One entry per selector, compound and depth: a newer element replaces the older. The
            // table therefore grows with the selectors and the depth of the tree, not with the
            // number of elements.
            e.from = from;
            e.result = result;
            return;
        }
    }
}

}  // namespace ql::css
