// Style sheets: rules with selectors and declarations, parsed with the
// error recovery of CSS Syntax Level 3 (a bad declaration is dropped and
// the rest of its block kept; a rule with a bad selector is skipped).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "htmlview/css/properties.h"

namespace ql::html {
class Element;
}

namespace ql::css {

enum class AttrOp : std::uint8_t { Exists, Equals, Includes, DashMatch, Prefix, Suffix, Substring };

enum class Pseudo : std::uint8_t {
    Link, Visited, Hover, Active, Focus, FirstChild, LastChild, OnlyChild, Root, Empty,
    // Pseudo-elements: accepted, never matched (they generate nothing here).
    Element_,
};

struct SimpleSelector {
    enum class Type : std::uint8_t { Tag, Universal, Id, Class, Attribute, PseudoClass, PseudoElement };
    Type type = Type::Universal;
    AttrOp op = AttrOp::Exists;
    Pseudo pseudo = Pseudo::Link;
    bool caseInsensitive = false;
    std::u16string name;   // tag and attribute names lower case
    std::u16string value;
};

enum class Combinator : std::uint8_t { None, Descendant, Child, Adjacent, Sibling };

struct Compound {
    Combinator combinator = Combinator::None;  // joins it to the compound before it
    std::vector<SimpleSelector> simple;
};

struct Selector {
    std::vector<Compound> compounds;  // left to right
    std::uint32_t specificity = 0;    // ids << 20 | classes << 10 | types
};

struct Rule {
    std::vector<Selector> selectors;
    std::vector<Declaration> declarations;
};

struct StyleSheet {
    std::vector<Rule> rules;
};

StyleSheet ParseStyleSheet(std::u16string_view text);
// The contents of a style attribute.
std::vector<Declaration> ParseDeclarationList(std::u16string_view text);
// A selector list; false when any selector in it is invalid.
bool ParseSelectorList(std::u16string_view text, std::vector<Selector>* out);

// State that selectors read besides the tree.
struct MatchContext {
    std::function<bool(const html::Element&)> isHovered;
};

bool Matches(const Selector& selector, const html::Element& element, const MatchContext& context);

}  // namespace ql::css
