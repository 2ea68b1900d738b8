// Tokens in foreign (SVG and MathML) content.
#include "htmlview/parser/tree_builder.h"

#include "htmlview/parser/foreign.h"
#include "htmlview/parser/tree_builder_rules.h"

namespace ql::html {

using namespace tree_builder_rules;

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-inforeign
std::size_t TreeBuilder::ForeignChars(std::u16string_view s) {
    // Returns how many code units were consumed, so the caller comes back with the rest. s must
    // not be empty. A NUL is taken alone, becomes U+FFFD and leaves framesetOk_ as it was.
    if (s[0] == 0) {
        InsertCharacters(u"\uFFFD");
        return 1;
    }
    const std::size_t n = RunWithoutNul(s);
    // Only text beyond whitespace rules out a later frameset: for two spaces and an x the prefix
    // is 2, less than the run of 3, so the flag is cleared.
    const bool nonSpace = AsciiWhitespacePrefix(s.substr(0, n)) < n;
    InsertCharacters(s.substr(0, n));
    if (nonSpace) framesetOk_ = false;
    return n;
}

void TreeBuilder::ProcessForeign(Token& t) {
    switch (t.type) {
        case TT::Comment: InsertComment(t); return;
        case TT::Doctype: return;
        case TT::StartTag: {
            // These HTML start tags end foreign content. A font does so only with a color, face or
            // size attribute; otherwise it becomes a foreign element.
            bool breakout =
                IsStartOf(t, {Tag::b, Tag::big, Tag::blockquote, Tag::body, Tag::br, Tag::center,
                              Tag::code, Tag::dd, Tag::div, Tag::dl, Tag::dt, Tag::em, Tag::embed,
                              Tag::h1, Tag::h2, Tag::h3, Tag::h4, Tag::h5, Tag::h6, Tag::head,
                              Tag::hr, Tag::i, Tag::img, Tag::li, Tag::listing, Tag::menu,
                              Tag::meta, Tag::nobr, Tag::ol, Tag::p, Tag::pre, Tag::ruby, Tag::s,
                              Tag::small, Tag::span, Tag::strong, Tag::strike, Tag::sub, Tag::sup,
                              Tag::table, Tag::tt, Tag::u, Tag::ul, Tag::var}) ||
                (t.tag == Tag::font &&
                 (t.FindAttr(u"color") || t.FindAttr(u"face") || t.FindAttr(u"size")));
            if (breakout) {
                // With div, svg, g open, a p start tag pops g and svg and is then handled with the
                // div as current node. The html element at the bottom of the stack stops the loop.
                while (!Current()->IsHtml() && !IsMathMlTextIntegrationPoint(Current()) &&
                       !IsHtmlIntegrationPoint(Current()))
                    Pop();
                return Process(mode_, t);
            }
            // In a fragment parse the adjusted current node can be the context element, so the
            // namespace is taken from it and not from Current().
            Element* acn = AdjustedCurrent();
            Namespace ns = acn->ns();
            if (ns == Namespace::MathMl) {
                AdjustMathMlAttributes(t);
            } else if (ns == Namespace::Svg) {
                // The tokenizer lowercases names, while SVG has mixed-case ones such as
                // foreignObject, so the spelling is restored before the element is created.
                AdjustSvgTagName(t);
                AdjustSvgAttributes(t);
            }
            InsertElement(t, ns);
            // Here the self-closing flag is honoured, so the element takes no children.
            if (t.selfClosing) Pop();
            return;
        }
        case TT::EndTag: {
            if (IsEndOf(t, {Tag::br, Tag::p})) {
                while (!Current()->IsHtml() && !IsMathMlTextIntegrationPoint(Current()) &&
                       !IsHtmlIntegrationPoint(Current()))
                    Pop();
                return Process(mode_, t);
            }
            if (t.name == u"script" && Current()->ns() == Namespace::Svg &&
                Current()->localName() == u"script") {
                Pop();
                return;
            }
            std::size_t i = open_.size() - 1;
            for (;;) {
                Element* node = open_[i];
                // Tested before the names are compared, so the bottom element is not popped.
                if (i == 0) return;  // fragment case
                // Case is ignored because the open element may have a mixed-case name while the
                // token's is lower case.
                if (EqualsIgnoreAsciiCase(node->localName(), t.name)) {
                    while (Current() != node) Pop();
                    Pop();
                    return;
                }
                --i;
                // The first HTML element met ends the foreign walk. With div, svg, g open, a div
                // end tag matches neither g nor svg, then goes to the HTML rules, which close the
                // div with what is inside it.
                if (open_[i]->IsHtml()) return Process(mode_, t);
            }
        }
        default: return;
    }
}

}  // namespace ql::html
