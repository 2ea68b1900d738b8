// Single values of declarations: the component values a declaration's
// tokens split into, and the parsers of the value types that several
// properties share. The property table and the shorthands are built on
// these; nothing outside the CSS folder needs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "htmlview/css/properties.h"
#include "htmlview/css/tokenizer.h"

namespace ql::css::value {

// A component value: one token, or a function with its argument tokens.
struct Part {
    const Token* tok;
    std::size_t argBegin = 0, argEnd = 0;  // functions: tokens of the arguments
};

// Splits value tokens into component values at the top level; whitespace
// separates and is dropped. Returns false for unbalanced blocks.
bool SplitParts(const std::vector<Token>& v, std::vector<Part>& parts);

bool IsIdent(const Part& p, std::u16string_view name);
// Keeps later arithmetic in range (NaN becomes 0).
float ClampNumber(double d);

enum LenFlags { kAllowPercent = 1, kAllowNegative = 2 };
// A length (CSS 2.1 section 4.3.2); percentages and negative values only
// where flags allow them.
bool ParseLength(const Part& p, int flags, Value* out);

Value Keyword(Kw k);
struct KwName {
    std::u16string_view name;
    Kw kw;
};
bool MatchKeyword(const Part& p, std::initializer_list<KwName> names, Value* out);

// A colour (CSS 2.1 section 4.3.6), with rgba(), hsl() and hsla() besides.
bool ParseColour(const std::vector<Token>& v, const Part& p, Value* out);

// The shared value types of the box and font properties.
bool ParseBorderWidth(const Part& p, Value* out);
bool ParseBorderStyle(const Part& p, Value* out);
bool ParseMarginValue(const Part& p, Value* out);
bool ParsePaddingValue(const Part& p, Value* out);
bool ParseFontFamily(const std::vector<Part>& parts, std::size_t from, Value* out);
bool ParseFontSize(const Part& p, Value* out);
bool ParseFontWeight(const Part& p, Value* out);
bool ParseFontStyle(const Part& p, Value* out);
bool ParseLineHeight(const Part& p, Value* out);
bool ParseListStyleType(const Part& p, Value* out);

}  // namespace ql::css::value
