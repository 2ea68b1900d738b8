// Computed styles and the cascade: user-agent sheet, the linked sheet,
// <style> sheets of the body, presentational attributes and style
// attributes, with !important, inheritance and initial values. Lengths
// come out in device pixels (CSS pixels times the screen's scale).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "htmlview/css/stylesheet.h"

namespace ql::html {
struct Attribute;
}

namespace ql::css {

struct Length {
    // As wide as the value: a Length has no padding, so that equal styles
    // are equal bytes (see CompareStyles).
    enum class Kind : std::uint32_t { Auto, Px, Percent, None };
    Kind kind = Kind::Px;
    float value = 0;
    bool IsAuto() const { return kind == Kind::Auto; }
    bool IsNone() const { return kind == Kind::None; }
    // Resolves against a base (percentages); auto and none give fallback.
    int Resolve(int base, int fallback = 0) const;
    bool operator==(const Length&) const = default;
};

enum class Display : std::uint8_t {
    None, Block, Inline, InlineBlock, ListItem, Table, TableRowGroup, TableRow, TableCell,
    TableCaption, TableColumn,
};
enum class BorderStyle : std::uint8_t { None, Solid, Dotted, Dashed, Double, Groove, Ridge, Inset, Outset };
enum class TextAlign : std::uint8_t { Left, Right, Center, Justify };
enum class WhiteSpace : std::uint8_t { Normal, Pre, Nowrap, PreWrap, PreLine };
enum class VerticalAlign : std::uint8_t { Baseline, Top, Middle, Bottom, Sub, Super, TextTop, TextBottom, Length };
enum class ListStyle : std::uint8_t { None, Disc, Circle, Square, Decimal, LowerAlpha, UpperAlpha, LowerRoman, UpperRoman };
enum class Overflow : std::uint8_t { Visible, Hidden, Scroll, Auto };

// A field added here is a property's storage in the property table (or,
// like decorationsInEffect, CompareStyles' own), and must leave no padding
// (CompareStyles takes equal bytes for equal styles). Every element has
// one: the fields go widest first, so that no padding sits between.
struct ComputedStyle {
    std::shared_ptr<const std::u16string> fontFamily;
    std::array<Length, 4> margin{};   // top, right, bottom, left
    std::array<Length, 4> padding{};
    std::array<int, 4> borderWidth{};
    std::array<std::uint32_t, 4> borderColour{};  // 0xAARRGGBB
    Length width{Length::Kind::Auto, 0}, height{Length::Kind::Auto, 0};
    Length minWidth{}, minHeight{};
    Length maxWidth{Length::Kind::None, 0}, maxHeight{Length::Kind::None, 0};
    std::uint32_t colour = 0xFF000000;
    std::uint32_t background = 0;  // transparent
    float fontSize = 11;  // device pixels
    int fontWeight = 400;
    // line-height: normal (kind None), a number (kind Auto, value the
    // factor) or a length (kind Px).
    Length lineHeight{Length::Kind::None, 0};
    Length verticalAlignLength{};
    Length textIndent{};
    int borderSpacing = 0;
    Display display = Display::Inline;
    std::array<BorderStyle, 4> borderStyle{};
    bool italic = false;
    TextAlign textAlign = TextAlign::Left;
    std::uint8_t textDecoration = 0;        // this element's own
    std::uint8_t decorationsInEffect = 0;   // own and those of its inline ancestors
    WhiteSpace whiteSpace = WhiteSpace::Normal;
    VerticalAlign verticalAlign = VerticalAlign::Baseline;
    ListStyle listStyle = ListStyle::Disc;
    Overflow overflow = Overflow::Visible;
    bool visible = true;
    bool borderCollapse = false;
    // Fills the tail, which would be padding: always zero.
    std::array<std::uint8_t, 5> spare_{};

    bool IsBlockLevel() const {
        return display == Display::Block || display == Display::ListItem || display == Display::Table;
    }
};

const ComputedStyle& InitialStyle();

// What a change of an element's computed style asks of the view: nothing,
// a repaint (colours, decorations drawn over the text, visibility), or
// boxes built and laid out again (everything else).
enum class StyleChange : std::uint8_t { None, Paint, Layout };
StyleChange CompareStyles(const ComputedStyle& before, const ComputedStyle& after);

enum class Origin : std::uint8_t { UserAgent, Author };
struct ApplyContext;

class StyleResolver {
public:
    // scale: device pixels per CSS pixel.
    explicit StyleResolver(float scale);
    ~StyleResolver();

    float Scale() const { return scale_; }
    // Sheets are read in the order added; they must outlive the resolver's use.
    void AddSheet(const StyleSheet* sheet, Origin origin);
    void ClearSheets();

    // The style of element under its parent's style (null for the root).
    ComputedStyle Compute(const html::Element& element, const ComputedStyle* parent,
                          const MatchContext& context);
    // The style of an anonymous box inside parent: the inherited
    // properties are the parent's, the rest initial (CSS 2.1 section
    // 9.2.1.1, https://www.w3.org/TR/CSS21/visuren.html#anonymous-block-level).
    static ComputedStyle Anonymous(const ComputedStyle& parent, Display display);

    // Names the result of the last Compute: two calls that give the same
    // number gave equal styles (the second took the first's from memory).
    std::uint64_t LastResult() const { return lastResult_; }

    // Frees what a pass over the document learnt (the ancestor stack and
    // the match memo); the next Compute starts afresh.
    void FinishPass();

    // Whether any rule of the sheets uses :hover (restyling on hover is
    // needed only then).
    bool UsesHover() const { return usesHover_; }
    // Whose matching a change of an element's hover state can alter: its
    // own alone (every :hover in the rightmost compound of its selector),
    // its descendants' too (a :hover left of descendant or child
    // combinators only), or its later siblings' as well.
    enum class HoverReach : std::uint8_t { Subject, Descendants, Siblings };
    HoverReach Reach() {
        if (!indexed_) Index();
        return hoverReach_;
    }

    // The user-agent sheet of the HTML defaults.
    static const StyleSheet& UserAgentSheet();

    // Counters of the matching work, for tests of how it grows.
    struct Counters {
        std::uint64_t elements = 0;    // styles computed
        std::uint64_t candidates = 0;  // rules of the element's buckets
        std::uint64_t rejected = 0;    // of those, refused by the ancestor filter
        std::uint64_t matched = 0;     // of those, matching
        std::uint64_t compounds = 0;   // compound selectors tested against an element
    };
    const Counters& Counts() const { return counters_; }

private:
    struct RuleRef {
        const Rule* rule;
        const Selector* selector;
        std::uint32_t order;
        Origin origin;
        // "A X" (1) or "A B X" (2), A and B HTML tags, descendant
        // combinators: the ancestors' tag depths answer for A and B
        // without a walk.
        std::uint8_t tagChain = 0;
        html::Tag outer = html::Tag::Unknown, inner = html::Tag::Unknown;
        // Hashes of tags, ids and classes that ancestors of a matching
        // element must have (zero ends the list).
        std::array<std::uint32_t, 4> ancestorHashes{};
    };
    void Index();
    void Collect(const std::vector<RuleRef>* bucket, const html::Element& e, const MatchContext& ctx);

    // The ancestor filter: a counting Bloom filter of the tag, id and
    // class hashes of the ancestors of the element being styled. Styles are
    // computed in document order, so the ancestors form a stack that
    // follows the walk; it is built again from the tree when a call jumps.
    void FollowAncestors(const html::Element& e);
    void PushAncestor(const html::Element& e);
    void PushAncestor(const html::Element& e, const html::Attribute* id, const html::Attribute* cls);
    void PopAncestor();
    bool MayBeAncestors(const RuleRef& ref) const;
    struct AncestorFrame {
        const html::Element* element;
        std::uint32_t hashesEnd;  // in ancestorHashes_
        html::Tag tag;            // counted in tagDepths_ (Unknown: not)
        bool foreign;             // not an HTML element: tag selectors match it by name
        std::uint32_t lastOfTag;  // the depth of the ancestor of its tag before it
    };
    // For each HTML tag, the stack depths of the outermost and of the
    // innermost ancestor of that tag (kNoDepth: none), the frames linking
    // the others; and how many ancestors are not HTML elements (while any
    // is, tag chains take the walk).
    static constexpr std::uint32_t kNoDepth = 0xFFFFFFFF;
    struct TagDepths {
        std::uint32_t outermost = kNoDepth, innermost = kNoDepth;
    };
    std::vector<TagDepths> tagDepths_;
    std::uint32_t foreignAncestors_ = 0;
    void ClearAncestors();
    bool MatchesTagChain(const RuleRef& ref) const;
    static constexpr std::size_t kFilterBits = 12;
    std::vector<AncestorFrame> ancestors_;
    std::vector<std::uint32_t> ancestorHashes_;
    std::array<std::uint8_t, 1u << kFilterBits> filter_{};
    const void* filterDocument_ = nullptr;
    std::uint64_t filterMutations_ = 0;
    MatchMemo memo_;
    Counters counters_;
    // Scratch: the class names of the element being styled.
    std::vector<std::u16string_view> classes_;

    float scale_;
    std::vector<std::pair<const StyleSheet*, Origin>> sheets_;
    bool indexed_ = false;
    bool usesHover_ = false;
    HoverReach hoverReach_ = HoverReach::Subject;
    // Looked up by views of attribute values, without a copy.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>()(s); }
    };
    using Buckets = std::unordered_map<std::u16string, std::vector<RuleRef>, NameHash, std::equal_to<>>;
    Buckets byId_, byClass_, byTag_;
    // byTag_'s buckets by the HTML tag they name (null: none), so that an
    // HTML element finds its own without hashing its name.
    std::vector<const std::vector<RuleRef>*> byHtmlTag_;
    std::vector<RuleRef> universal_;
    // Winners of the cascade for the element being computed.
    struct Winner {
        std::uint64_t key;
        const Declaration* decl;
    };
    std::array<Winner, kPropCount> winners_{};
    std::uint64_t offered_ = 0;  // the properties of winners_ that have one
    // A declaration for the element being computed, winning by key.
    void Offer(const Declaration& d, std::uint64_t key);
    // Looked up by the attribute's own text, without a copy.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view s) const noexcept { return std::hash<std::u16string_view>{}(s); }
    };
    std::unordered_map<std::u16string, std::vector<Declaration>, TextHash, std::equal_to<>> styleAttrCache_;
    // Styles worked out lately, by what they were worked out from (the
    // declarations are the sheets' and the style attributes' own).
    struct Cascade {
        static constexpr std::size_t kMostDecls = 24;
        float rootFontSize = 0;
        std::uint64_t result = 0;   // as LastResult names it
        std::uint64_t present = 0;  // the properties with a winner
        std::array<const Declaration*, kMostDecls> decls{};  // their winners in order
        ComputedStyle parent, style;
    };
    static_assert(kPropCount <= 64);
    static constexpr std::size_t kCascades = 64;
    std::unordered_map<std::uint64_t, Cascade> cascades_;  // by a hash of all but the parent
    void CollectMatches(const html::Element& e, const html::Attribute* id, const html::Attribute* cls,
                        const MatchContext& ctx);
    void OfferHintsAndStyleAttribute(const html::Element& e, const html::Attribute* style);
    ComputedStyle ApplyWinners(const ComputedStyle& parent, bool root, ApplyContext c);
    std::uint64_t lastResult_ = 0, results_ = 0;
    // The last style computed, for its next siblings: when no rule can
    // tell siblings of one shape apart (no sibling combinators, no
    // structural pseudo-classes on the subject), an element of the same
    // name and attributes under the same parent style takes it without
    // matching at all.
    struct Shared {
        const html::Element* element = nullptr;
        const html::Element* parent = nullptr;
        const MatchContext* context = nullptr;  // hover states are the pass's
        float rootFontSize = 0;
        std::uint64_t result = 0;
        ComputedStyle parentStyle, style;
    };
    Shared shared_;
    bool siblingsShare_ = false;  // the sheets allow it
    bool SharesWith(const html::Element& e, const ComputedStyle& parent, const MatchContext& ctx) const;
    void RememberShared(const html::Element& e, const ComputedStyle& parent, const ComputedStyle& style,
                        const MatchContext& ctx);
    std::vector<Declaration> hints_;
    float rootFontSize_ = 11;
    int initialBorderWidth_ = 0;  // medium, in device pixels
};

}  // namespace ql::css
