// Property identifiers and declared values of the style sheets: each
// declaration is parsed once, when its sheet is read; shorthands are
// expanded into their longhands then.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "htmlview/css/tokenizer.h"

namespace ql::css {

#define QL_CSS_PROPERTIES(X)                                                                     \
    X(Display, "display") X(MarginTop, "margin-top") X(MarginRight, "margin-right")            \
    X(MarginBottom, "margin-bottom") X(MarginLeft, "margin-left") X(PaddingTop, "padding-top") \
    X(PaddingRight, "padding-right") X(PaddingBottom, "padding-bottom")                        \
    X(PaddingLeft, "padding-left") X(BorderTopWidth, "border-top-width")                       \
    X(BorderRightWidth, "border-right-width") X(BorderBottomWidth, "border-bottom-width")      \
    X(BorderLeftWidth, "border-left-width") X(BorderTopStyle, "border-top-style")              \
    X(BorderRightStyle, "border-right-style") X(BorderBottomStyle, "border-bottom-style")      \
    X(BorderLeftStyle, "border-left-style") X(BorderTopColor, "border-top-color")              \
    X(BorderRightColor, "border-right-color") X(BorderBottomColor, "border-bottom-color")      \
    X(BorderLeftColor, "border-left-color") X(Width, "width") X(Height, "height")              \
    X(MinWidth, "min-width") X(MinHeight, "min-height") X(MaxWidth, "max-width")               \
    X(MaxHeight, "max-height") X(Color, "color") X(BackgroundColor, "background-color")        \
    X(FontFamily, "font-family") X(FontSize, "font-size") X(FontWeight, "font-weight")         \
    X(FontStyle, "font-style") X(LineHeight, "line-height") X(TextAlign, "text-align")         \
    X(TextDecoration, "text-decoration") X(WhiteSpace, "white-space")                          \
    X(VerticalAlign, "vertical-align") X(ListStyleType, "list-style-type")                     \
    X(Overflow, "overflow") X(TextIndent, "text-indent") X(Visibility, "visibility")           \
    X(BorderSpacing, "border-spacing") X(BorderCollapse, "border-collapse")

enum class Prop : std::uint8_t {
#define QL_CSS_PROP_ENUM(id, name) id,
    QL_CSS_PROPERTIES(QL_CSS_PROP_ENUM)
#undef QL_CSS_PROP_ENUM
    Count_
};
constexpr int kPropCount = static_cast<int>(Prop::Count_);

bool IsInherited(Prop p);
std::u16string_view PropName(Prop p);

enum class Unit : std::uint8_t { None, Px, Pt, Pc, In, Cm, Mm, Em, Rem, Ex, Percent };

// Keyword values; each property accepts its own subset.
enum class Kw : std::uint16_t {
    None_, Auto, Inherit, Initial, Normal,
    // display
    Block, Inline, InlineBlock, ListItem, Table, TableRowGroup, TableHeaderGroup,
    TableFooterGroup, TableRow, TableCell, TableCaption, TableColumn, TableColumnGroup,
    // border-style
    Hidden, Solid, Dotted, Dashed, Double, Groove, Ridge, Inset, Outset,
    // font
    Bold, Bolder, Lighter, Italic, Oblique,
    // text-align
    Left, Right, Center, Justify,
    // text-decoration (bit set in number)
    // white-space
    Pre, Nowrap, PreWrap, PreLine,
    // vertical-align
    Baseline, Top, Middle, Bottom, Sub, Super, TextTop, TextBottom,
    // list-style-type
    Disc, Circle, Square, Decimal, LowerAlpha, UpperAlpha, LowerRoman, UpperRoman,
    // overflow
    Visible, Scroll,
    // visibility
    Collapse,
    // border-collapse
    Separate,
    CurrentColor, Transparent,
};

// A declared value after parsing, units not yet resolved.
struct Value {
    enum class Kind : std::uint8_t { Keyword, Length, Number, Colour, String, Bits };
    Kind kind = Kind::Keyword;
    Kw keyword = Kw::None_;
    Unit unit = Unit::None;
    float number = 0;
    std::uint32_t argb = 0;  // colours: 0xAARRGGBB
    std::u16string text;     // font families, comma-joined
};

struct Declaration {
    Prop prop;
    bool important = false;
    Value value;
};

// Parses one declaration's value (tokens between the colon and the end,
// "!important" removed) and appends the longhands it sets. Returns false
// for an unknown property or an invalid value; nothing is appended then.
bool ParseDeclaration(std::u16string_view name, const std::vector<Token>& value, bool important,
                      std::vector<Declaration>& out);

// Colour keyword or notation from a single string ("red", "#f00",
// "rgb(1,2,3)"): used by presentational attributes too.
bool ParseColourText(std::u16string_view text, std::uint32_t* argb);

// Text decoration bits.
constexpr std::uint8_t kDecoUnderline = 1;
constexpr std::uint8_t kDecoOverline = 2;
constexpr std::uint8_t kDecoLineThrough = 4;

}  // namespace ql::css
