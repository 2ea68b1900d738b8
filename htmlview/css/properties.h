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

// The longhand properties. Each has its descriptor in the property table
// (property_table.cpp), in this order: an id without one does not build.
enum class Prop : std::uint8_t {
    Display,
    MarginTop, MarginRight, MarginBottom, MarginLeft,
    PaddingTop, PaddingRight, PaddingBottom, PaddingLeft,
    BorderTopWidth, BorderRightWidth, BorderBottomWidth, BorderLeftWidth,
    BorderTopStyle, BorderRightStyle, BorderBottomStyle, BorderLeftStyle,
    BorderTopColor, BorderRightColor, BorderBottomColor, BorderLeftColor,
    Width, Height, MinWidth, MinHeight, MaxWidth, MaxHeight,
    Color, BackgroundColor,
    FontFamily, FontSize, FontWeight, FontStyle, LineHeight,
    TextAlign, TextDecoration, WhiteSpace, VerticalAlign, ListStyleType,
    Overflow, TextIndent, Visibility, BorderSpacing, BorderCollapse,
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
