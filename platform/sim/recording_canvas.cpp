/*
 * Turns paint calls into text lines appended to one list, and answers text measurement by
 * arithmetic on the font's size, weight and, for ink, slant and family. The static measuring
 * functions build on AdvanceOf, and the canvas's own measuring methods forward to them, so a
 * painter and a test get the same numbers. Drawing methods add the origin in force at the moment
 * of the call, so moving it later leaves recorded lines as they are.
 */
#include "platform/sim/recording_canvas.h"

#include <cmath>
#include <cstdio>

namespace ql::sim {
namespace {

int RoundHalfUp(float v) { return static_cast<int>(std::lround(v)); }

// Quotes are dropped wherever they stand, and a comma ends the name even between quotes: "Segoe
// UI", Arial gives Segoe UI. A non-ASCII UTF-16 unit becomes one '?', and an empty list gives an
// empty name.
std::string FirstFamily(const std::u16string& families) {
    std::string out;
    std::size_t i = 0;
    while (i < families.size() && families[i] == u' ') ++i;
    for (; i < families.size() && families[i] != u','; ++i) {
        const char16_t c = families[i];
        if (c == u'"' || c == u'\'') continue;
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string SizeText(float sizePx) {
    char buffer[32];
    // Six significant digits hide the float's error: 10.1f widens to about 10.1000004 and still
    // prints 10.1.
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(sizePx));
    return buffer;
}

}  // namespace

int RecordingCanvas::AdvanceOf(const Font& font) {
    // The bold pixel is added after rounding, so bold is one pixel wider per unit at any size.
    return RoundHalfUp(font.sizePx * 0.5f) + (font.weight >= 600 ? 1 : 0);
}

int RecordingCanvas::MeasureRun(std::u16string_view text, const Font& font) {
    // Counts UTF-16 units, so a surrogate pair takes two advances.
    return static_cast<int>(text.size()) * AdvanceOf(font);
}

InkEdges RecordingCanvas::InkOf(std::u16string_view text, const Font& font) {
    if (!font.italic || FirstFamily(font.family) != "Sheared") return {};
    if (text.find_first_not_of(u' ') == std::u16string_view::npos) return {};
    const int lean = RoundHalfUp(font.sizePx * 0.2f);
    // Both edges are shifts to the right, which InkSpan adds to the start and the end alike.
    return {lean, lean};
}

std::pair<int, int> RecordingCanvas::InkSpan(int x, std::u16string_view text, const Font& font) {
    const std::size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string_view::npos) return {x, x};
    const std::size_t last = text.find_last_not_of(u' ');
    const int advance = AdvanceOf(font);
    const InkEdges ink = InkOf(text, font);
    // Outer spaces carry no ink, and last + 1 makes the end exclusive. " ab " at x 10 with advance
    // 6 has first 1 and last 2, giving 16 to 28.
    return {x + static_cast<int>(first) * advance + ink.left,
            x + static_cast<int>(last + 1) * advance + ink.right};
}

FontMetrics RecordingCanvas::MetricsOf(const Font& font) {
    FontMetrics m;
    m.ascent = RoundHalfUp(font.sizePx * 0.8f);
    m.descent = RoundHalfUp(font.sizePx * 0.2f);
    // The sum of the rounded parts can differ from the rounded size: 10.6 px gives 8 + 2 = 10.
    m.height = m.ascent + m.descent;
    m.lineGap = 0;
    return m;
}

std::string RecordingCanvas::ColourText(Colour colour) {
    char buffer[16];
    // The top byte takes no part, so a system colour is not resolved: 0x80000005 prints #050000.
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", RedOf(colour), GreenOf(colour), BlueOf(colour));
    return buffer;
}

std::string RecordingCanvas::RunText(std::u16string_view text) {
    std::string out = "\"";
    for (char16_t c : text) {
        if (c == u'"' || c == u'\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            // Seven characters at most with the terminator. Control characters come here too, so a
            // line break in the run cannot split the recorded line.
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
            out += buffer;
        }
    }
    out.push_back('"');
    return out;
}

std::string RecordingCanvas::RectText(const Rect& r) const {
    // The origin moves only the corner; the size comes from the rectangle itself.
    return std::to_string(r.left + originX_) + "," + std::to_string(r.top + originY_) + " " +
           std::to_string(r.Width()) + "x" + std::to_string(r.Height());
}

void RecordingCanvas::FillRect(const Rect& r, Colour colour) {
    lines_.push_back("fill " + RectText(r) + " " + ColourText(colour));
}

void RecordingCanvas::FrameRect(const Rect& r, Colour colour, int penWidth) {
    lines_.push_back("frame " + RectText(r) + " " + ColourText(colour) + " pen " + std::to_string(penWidth));
}

void RecordingCanvas::DrawText(int x, int baselineY, std::u16string_view text, const Font& font,
                               Colour colour) {
    std::string line = "text " + std::to_string(x + originX_) + "," + std::to_string(baselineY + originY_) + " " +
                       RunText(text) + " " + FirstFamily(font.family) + " " + SizeText(font.sizePx) + "px " +
                       std::to_string(font.weight) + " " + ColourText(colour);
    if (font.italic) line += " italic";
    if (font.underline) line += " underline";
    if (font.strikeout) line += " strike";
    lines_.push_back(std::move(line));
}

int RecordingCanvas::MeasureText(std::u16string_view text, const Font& font) { return MeasureRun(text, font); }

FontMetrics RecordingCanvas::GetFontMetrics(const Font& font) { return MetricsOf(font); }

void RecordingCanvas::DrawBitmap(const Bitmap& bitmap, int x, int y) {
    lines_.push_back("bitmap " + std::to_string(x + originX_) + "," + std::to_string(y + originY_) + " " +
                     std::to_string(bitmap.width) + "x" + std::to_string(bitmap.height));
    if (keepBitmaps_) bitmaps_.push_back(bitmap);
}

void RecordingCanvas::PushClip(const Rect& r) {
    ++clipDepth_;
    lines_.push_back("clip " + RectText(r));
}

void RecordingCanvas::PopClip() {
    // A pop without a push leaves the depth at 0 but is still recorded. Clear does not reset the
    // depth.
    if (clipDepth_ > 0) --clipDepth_;
    lines_.push_back("unclip");
}

std::string RecordingCanvas::Text() const {
    std::string out;
    for (const std::string& line : lines_) {
        out += line;
        out.push_back('\n');
    }
    return out;
}

}  // namespace ql::sim
