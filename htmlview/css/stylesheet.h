// Style sheets: rules with selectors and declarations, parsed with the
// error recovery of CSS Syntax Level 3 (a bad declaration is dropped and
// the rest of its block kept; a rule with a bad selector is skipped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "htmlview/css/properties.h"
#include "htmlview/tags.h"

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
    // Tag: the HTML tag it names (Unknown for others), so that HTML
    // elements match by number rather than by name.
    html::Tag tag = html::Tag::Unknown;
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
    // The first compound with :hover (compounds.size() when none): what
    // lies left of it matches the same whatever is hovered.
    std::uint16_t firstHover = 0;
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

// What one styling pass has learnt about walks over ancestors (descendant
// combinators) and earlier siblings (~): without it, a selector such as
// "ol ul" costs a walk to the root for every list of a deeply nested one.
// An entry says, for one selector, one compound and one depth, the answer
// of the walk that starts at one element; it holds while the tree stays
// as it was (the caller clears it when the document changes). Walks whose
// compounds involve :hover are never remembered.
class MatchMemo {
public:
    void Clear();
    std::size_t Entries() const { return used_; }

    struct Entry {
        const Selector* selector = nullptr;
        std::uint32_t compound = 0;
        std::uint32_t depth = 0;
        const html::Element* from = nullptr;
        std::uint8_t result = 0;
    };
    // The entry of (selector, compound, depth), or null.
    const Entry* Find(const Selector* selector, std::uint32_t compound, std::uint32_t depth) const;
    void Store(const Selector* selector, std::uint32_t compound, std::uint32_t depth,
               const html::Element* from, std::uint8_t result);
    // Compounds tested since the last Clear: the work matching did.
    std::uint64_t steps = 0;
    // Scratch stack of the walks in progress (walks nest through matching).
    std::vector<std::pair<const html::Element*, std::uint32_t>> walked;

private:
    static std::size_t Hash(const Selector* selector, std::uint32_t compound, std::uint32_t depth);
    std::vector<Entry> table_;  // open addressing, a power of two long
    std::size_t used_ = 0;
};

// Whether element matches the compound alone, whatever its combinator.
bool MatchesCompound(const Compound& compound, const html::Element& element, const MatchContext& context);

// Matches with a memo; depth is the number of element ancestors of element.
bool Matches(const Selector& selector, const html::Element& element, std::uint32_t depth,
             const MatchContext& context, MatchMemo& memo);

}  // namespace ql::css
