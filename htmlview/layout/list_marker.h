// The text of a list item's marker: CSS 2.1 section 12.6.2 (list-style-type)
// with the ranges and fallback of CSS Counter Styles Level 3
// (https://www.w3.org/TR/css-counter-styles-3/#counter-style-range): a
// counter value outside a style's range is written in decimal.
#pragma once

#include <string>

#include "htmlview/css/style.h"

namespace ql::layout {

// The marker for the ordinal-th item ("" for list-style-type none):
// glyphs for disc, circle and square, else the counter and a full stop.
std::u16string MarkerText(css::ListStyle style, int ordinal);

}  // namespace ql::layout
