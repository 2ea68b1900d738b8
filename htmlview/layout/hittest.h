// Finding what lies under a point of a laid-out document (document
// coordinates): the element for links, hover and activation, and the text
// position for selections.
#pragma once

#include <cstddef>

#include "htmlview/layout/layout.h"

namespace ql::layout {

struct HitResult {
    const html::Element* element = nullptr;  // deepest element under the point, or null
    bool overText = false;
    std::size_t examined = 0;  // boxes, lines and fragments looked at (the search's work)
};

HitResult HitTest(Layout& layout, int x, int y);

// The offset in Layout::PlainText() nearest to the point: the text
// position a selection drag reaches. examined, when given, receives the
// number of boxes, lines and fragments looked at.
std::size_t TextOffsetAt(Layout& layout, int x, int y, std::size_t* examined = nullptr);

// The link (an a or area element with href) that element is in, or null.
const html::Element* EnclosingLink(const html::Element* element);

}  // namespace ql::layout
