// A canvas that draws nothing and writes down every operation as one line
// of text, so tests can compare what a window paints. It doubles as the
// simulated desktop's text measurer.
//
// Text metrics are fixed and deterministic, independent of any font file:
//   advance of one UTF-16 unit = round(sizePx * 0.5), plus 1 when weight >= 600
//   ascent  = round(sizePx * 0.8)
//   descent = round(sizePx * 0.2)
//   height  = ascent + descent, line gap 0
// (round() is to nearest, halves away from zero; a size of 11 px gives
// advance 6 (7 bold), ascent 9, descent 2.) Family, italic and the
// decorations do not change the metrics.
//
// Ink: a glyph's ink fills its advance exactly, except in the face
// "Sheared", whose italic is its upright slanted the way GDI synthesises an
// italic: each italic glyph's ink stands round(sizePx * 0.2) px (2 at
// 11 px) to the right of its advance, so a run's ink starts that far after
// its start and overhangs its end by as much.
//
// The display list, one line per operation, coordinates in pixels in the
// canvas's own space (after any offset set with SetOrigin):
//   fill L,T WxH #rrggbb                      FillRect
//   frame L,T WxH #rrggbb pen N               FrameRect
//   text X,Y "run" Family SIZEpx WEIGHT #rrggbb [italic] [underline] [strike]
//                                             DrawText (Y = baseline; Family is
//                                             the first name of the list;
//                                             SIZE printed like 11 or 10.5)
//   bitmap X,Y WxH                            DrawBitmap
//   clip L,T WxH                              PushClip (the rectangle given)
//   unclip                                    PopClip
// Colours are printed as #rrggbb (note: red first, unlike Colour's 0xBBGGRR).
// Text runs print non-ASCII units as \uXXXX and '"' and '\' escaped.
// Nothing is clipped away: the list holds what the painter asked for; the
// clip lines say where it would be cut.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/native.h"

namespace ql::sim {

class RecordingCanvas : public Canvas, public TextMeasurer {
public:
    // Deterministic metrics (see above), usable without a canvas.
    static int AdvanceOf(const Font& font);
    static int MeasureRun(std::u16string_view text, const Font& font);
    static FontMetrics MetricsOf(const Font& font);
    static InkEdges InkOf(std::u16string_view text, const Font& font);
    // The ink's extent of a run drawn at x: [left, right), empty for spaces.
    static std::pair<int, int> InkSpan(int x, std::u16string_view text, const Font& font);

    void FillRect(const Rect& r, Colour colour) override;
    void FrameRect(const Rect& r, Colour colour, int penWidth) override;
    void DrawText(int x, int baselineY, std::u16string_view text, const Font& font,
                  Colour colour) override;
    int MeasureText(std::u16string_view text, const Font& font) override;
    FontMetrics GetFontMetrics(const Font& font) override;
    InkEdges MeasureInk(std::u16string_view text, const Font& font) override { return InkOf(text, font); }
    void DrawBitmap(const Bitmap& bitmap, int x, int y) override;
    void PushClip(const Rect& r) override;
    void PopClip() override;

    // Offset added to every coordinate recorded from now on (used by the
    // desktop to paint child windows in their parent's coordinates).
    void SetOrigin(int x, int y) { originX_ = x; originY_ = y; }
    int OriginX() const { return originX_; }
    int OriginY() const { return originY_; }
    // Current clip depth (pushes not yet popped).
    int ClipDepth() const { return clipDepth_; }

    // The operations so far, one per entry, in order.
    const std::vector<std::string>& Lines() const { return lines_; }
    // The same joined with '\n', each line ending in '\n'.
    std::string Text() const;
    void Clear() {
        lines_.clear();
        bitmaps_.clear();
    }
    // Adds a line of its own (a marker between windows, say).
    void Note(std::string line) { lines_.push_back(std::move(line)); }
    // With KeepBitmaps(true), a copy of each picture drawn, in order (a
    // "bitmap" line names only the size).
    void KeepBitmaps(bool keep) { keepBitmaps_ = keep; }
    const std::vector<Bitmap>& Bitmaps() const { return bitmaps_; }

    // Formatting helpers, exposed so tests can build expected lines.
    static std::string ColourText(Colour colour);  // "#rrggbb"
    static std::string RunText(std::u16string_view text);  // quoted, escaped

private:
    std::string RectText(const Rect& r) const;
    std::vector<std::string> lines_;
    std::vector<Bitmap> bitmaps_;
    bool keepBitmaps_ = false;
    int originX_ = 0, originY_ = 0;
    int clipDepth_ = 0;
};

}  // namespace ql::sim
