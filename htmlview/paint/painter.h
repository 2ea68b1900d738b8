// Painting of a laid-out document into a display list, replayed through
// ql::Canvas. The list is in document coordinates; the view replays it
// shifted by its scroll position and compares successive lists to find
// the rectangles that changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "htmlview/layout/layout.h"
#include "platform/native.h"

namespace ql::paint {

struct DisplayItem {
    enum class Kind : std::uint8_t { Fill, Text, Bitmap, Clip, Unclip };
    Kind kind = Kind::Fill;
    Rect bounds;        // what the item covers; Fill and Clip: the rectangle
    Colour colour = 0;  // Fill, Text
    int x = 0, y = 0;   // Text: origin on the baseline; Bitmap: top-left
    int font = 0;       // Text: index into fonts
    std::u16string text;
    const Bitmap* bitmap = nullptr;
    std::shared_ptr<const Bitmap> scaled;  // owns bitmap when it was resized
    bool operator==(const DisplayItem& o) const {
        return kind == o.kind && bounds == o.bounds && colour == o.colour && x == o.x && y == o.y &&
               font == o.font && text == o.text && bitmap == o.bitmap;
    }
};

struct DisplayList {
    std::vector<Font> fonts;
    std::vector<DisplayItem> items;
    // Boxes, lines and fragments the painter looked at: its work, which
    // follows the area painted rather than the document (for tests and
    // benchmarks).
    std::size_t examined = 0;
    // Replays the items that touch dirty (in canvas coordinates), every
    // coordinate moved by (dx, dy).
    void Replay(Canvas& canvas, int dx, int dy, const Rect& dirty) const;
};

struct PaintOptions {
    // Selected range of the layout's plain text, [start, end).
    std::size_t selectionStart = 0, selectionEnd = 0;
    Colour highlight = 0x00D77800;      // selection background
    Colour highlightText = 0x00FFFFFF;  // selected text
    // The part of the document to paint (document coordinates): what lies
    // wholly outside it is left out. Everything unless narrowed.
    Rect area{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};
};

// The display list of options.area of a laid-out document.
DisplayList Paint(layout::Layout& layout, const PaintOptions& options);

// The rectangles (document coordinates) where two lists differ: the span
// between their first and last differing items, from both lists.
std::vector<Rect> Difference(const DisplayList& before, const DisplayList& after);

// 0xAARRGGBB over an opaque backdrop, to the canvas's 0x00BBGGRR.
Colour Blend(std::uint32_t argb, Colour backdrop);

}  // namespace ql::paint
