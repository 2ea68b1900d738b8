// Presentational attributes (bgcolor, align, width, border, font's size
// and so on) as declarations, the way CSS 2.1 section 6.4.4
// (https://www.w3.org/TR/CSS21/cascade.html#preshint) lets them in: at the
// author level, below every author rule.
#pragma once

#include <vector>

#include "htmlview/css/properties.h"

namespace ql::html {
class Element;
}

namespace ql::css {

// Appends the declarations that e's own attributes (and, for a cell, its
// table's) ask for.
void AddHints(const html::Element& e, std::vector<Declaration>& out);

}  // namespace ql::css
