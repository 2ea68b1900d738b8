// Painting of a laid-out document into a display list, replayed through
// ql::Canvas. The list is in document coordinates; the view replays it
// shifted by its scroll position and compares successive lists to find
// the rectangles that changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "htmlview/layout/layout.h"
#include "platform/native.h"

namespace ql::paint {

// Items are many (one or more a run of text): they hold no strings or
// owners of their own, only places in their list's.
struct DisplayItem {
    enum class Kind : std::uint8_t { Fill, Text, Bitmap, Clip, Unclip };
    Rect bounds;        // what the item covers; Fill and Clip: the rectangle
    Colour colour = 0;  // Fill, Text
    int x = 0, y = 0;   // Text: origin on the baseline; Bitmap: top-left
    int font = 0;       // Text: index into fonts; Bitmap: index into bitmaps
    std::uint32_t textStart = 0, textLength = 0;  // Text: the part of the list's text
    Kind kind = Kind::Fill;
};

struct DisplayList {
    std::vector<Font> fonts;
    // The Bitmap items' bitmaps, by index: an item is one per run of text
    // mostly, and a pointer in each would widen them all.
    std::vector<const Bitmap*> bitmaps;
    // In chunks: a list grows by what it adds, never copying what it has.
    std::deque<DisplayItem> items;
    std::u16string text;  // the Text items' text, end to end
    // Bitmaps resized to their laid-out size, which items point at.
    std::vector<std::shared_ptr<const Bitmap>> scaled;
    // Boxes, lines and fragments the painter looked at: its work, which
    // follows the area painted rather than the document (for tests and
    // benchmarks).
    std::size_t examined = 0;
    std::u16string_view TextOf(const DisplayItem& item) const {
        return std::u16string_view(text).substr(item.textStart, item.textLength);
    }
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
