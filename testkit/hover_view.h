// A shown view under the component's sheet, and a point over one of its
// links: what the hover benchmarks start from.
#pragma once

#include <string_view>

#include "htmlview/view/view_core.h"

namespace ql::testkit {

constexpr int kHoverViewWidth = 273;
constexpr int kHoverViewHeight = 60;

// Sizes the view, shows the body under Pelmark.css and lays it out.
inline void ShowForHover(paint::ViewCore& view, std::u16string_view body) {
    view.Resize(kHoverViewWidth, kHoverViewHeight);
    view.SetStyleSheetUrl(u"file:///C:/Quenlow/Pelmark.css");
    view.SetBodyHtml(std::u16string(body));
    view.CurrentList();
}

// The first point, sweeping every second pixel, at which the pointer hovers
// a link; false when no link shows.
inline bool FindLinkPoint(paint::ViewCore& view, int* x, int* y) {
    for (int py = 0; py < kHoverViewHeight; py += 2)
        for (int px = 0; px < kHoverViewWidth; px += 2) {
            view.OnMouseMove(px, py);
            if (view.Hovered() && view.Hovered()->Is(html::Tag::a)) {
                *x = px;
                *y = py;
                return true;
            }
        }
    return false;
}

}  // namespace ql::testkit
