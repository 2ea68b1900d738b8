// Native windows and painting: the lowest layer of the forms runtime and of
// the HTML view. One WindowSystem per host thread; every window it makes
// belongs to that thread and delivers its events on that thread.
//
// Geometry here is in pixels. A top-level window's bounds are screen
// coordinates; a child window's bounds are relative to its parent's client
// area. The windows made here have no frame, so outer size = client size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace ql {

struct Font {
    // Comma-separated family names in order of preference, CSS style
    // ("Tahoma, Verdana, sans-serif"); the backend takes the first it has.
    std::u16string family = u"Tahoma";
    float sizePx = 11.0f;  // em height in device pixels
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    int charset = 0;
    bool operator==(const Font&) const = default;
};

// Where a run's ink lies against its pen positions: left is how far the ink
// of its first glyph starts after that glyph's pen position, right how far
// the ink of its last glyph reaches past that glyph's advance (negative:
// short of it). Spaces at either end are not glyphs: they are skipped.
struct InkEdges {
    int left = 0;
    int right = 0;
    bool operator==(const InkEdges&) const = default;
};

struct FontMetrics {
    int ascent = 0;
    int descent = 0;
    int height = 0;  // ascent + descent
    int lineGap = 0;
};

// Paints into one window's client area; coordinates in pixels from its
// top-left corner. Colours given here are already resolved (never system
// colour references).
class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void FillRect(const Rect& r, Colour colour) = 0;
    // An outline of the given pen width drawn inside r.
    virtual void FrameRect(const Rect& r, Colour colour, int penWidth) = 0;
    // Draws one run of text without wrapping; y is the baseline.
    virtual void DrawText(int x, int baselineY, std::u16string_view text, const Font& font,
                          Colour colour) = 0;
    // Advance width of a run in pixels.
    virtual int MeasureText(std::u16string_view text, const Font& font) = 0;
    virtual FontMetrics GetFontMetrics(const Font& font) = 0;
    // Draws at natural size; alpha 0 pixels are left out.
    virtual void DrawBitmap(const Bitmap& bitmap, int x, int y) = 0;
    // Clipping nests; every push is popped by the same painter.
    virtual void PushClip(const Rect& r) = 0;
    virtual void PopClip() = 0;
};

// Measuring without a window, for layout done before the first paint.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual int MeasureText(std::u16string_view text, const Font& font) = 0;
    virtual FontMetrics GetFontMetrics(const Font& font) = 0;
    // A measurer that cannot see the glyphs' ink says {0, 0}.
    virtual InkEdges MeasureInk(std::u16string_view text, const Font& font) {
        (void)text;
        (void)font;
        return {};
    }
};

// What a window tells screen readers about itself: an alert with a name
// and a description, and at most one push button (the close image) with
// its box in client pixels.
struct AccessibleInfo {
    std::u16string name;
    std::u16string description;
    bool hasButton = false;
    std::u16string buttonName;
    Rect button;
};

enum class MouseButton { Left, Right, Middle };

constexpr std::uint32_t kKeyShift = 1;
constexpr std::uint32_t kKeyControl = 2;

// Receives a native window's events. All calls come on the owning thread.
class NativeWindowEvents {
public:
    virtual ~NativeWindowEvents() = default;
    virtual void OnPaint(Canvas& canvas, const Rect& dirty) { (void)canvas; (void)dirty; }
    virtual void OnMouseMove(int x, int y) { (void)x; (void)y; }
    virtual void OnMouseDown(MouseButton button, int x, int y) { (void)button; (void)x; (void)y; }
    virtual void OnMouseUp(MouseButton button, int x, int y) { (void)button; (void)x; (void)y; }
    virtual void OnMouseLeave() {}
    virtual void OnMouseWheel(int delta) { (void)delta; }  // 120 per notch, positive away from user
    virtual void OnKeyDown(int virtualKey, std::uint32_t modifiers) { (void)virtualKey; (void)modifiers; }
    virtual void OnTimer(int timerId) { (void)timerId; }
    // The window received WM_CLOSE (posted or sent). The handler decides
    // whether to destroy the window.
    virtual void OnCloseRequest() {}
    virtual void OnSized(int width, int height) { (void)width; (void)height; }
    // A screen reader asks what the window is; false: it is nothing of its
    // own (the platform's standard answer applies).
    virtual bool OnAccessibleInfo(AccessibleInfo& info) { (void)info; return false; }
};

class NativeWindow {
public:
    virtual ~NativeWindow() = default;  // destroys the window and its timers
    virtual Hwnd Handle() const = 0;
    virtual void SetBounds(const Rect& bounds) = 0;
    virtual Rect Bounds() = 0;
    // Changes and reads that leave the position alone, so that a top-level
    // window nothing has placed yet need not learn where the system puts
    // it (a costly question) until its position is read or it is shown.
    virtual Rect Extent() {  // {0, 0, width, height}
        const Rect b = Bounds();
        return {0, 0, b.Width(), b.Height()};
    }
    virtual void SetSize(int width, int height) {
        const Rect b = Bounds();
        SetBounds({b.left, b.top, b.left + width, b.top + height});
    }
    virtual void SetLeft(int left) {
        const Rect b = Bounds();
        SetBounds({left, b.top, left + b.Width(), b.bottom});
    }
    virtual void SetTop(int top) {
        const Rect b = Bounds();
        SetBounds({b.left, top, b.right, top + b.Height()});
    }
    virtual void Show(bool visible) = 0;
    virtual bool IsVisible() = 0;
    virtual void SetCaption(const std::u16string& caption) = 0;
    virtual std::u16string Caption() = 0;
    virtual void SetIcon(const Bitmap& icon) = 0;  // top-level windows only
    virtual void Invalidate(const Rect* area) = 0;  // null: the whole client area
    // Timers tick on the owning thread's message loop, every interval ms,
    // until stopped. Starting a running timer restarts its count.
    virtual void StartTimer(int timerId, std::uint32_t intervalMs) = 0;
    virtual void StopTimer(int timerId) = 0;
    virtual void SetMouseCapture(bool capture) = 0;
    // Pointer shown while the mouse is over this window and nothing else
    // sets one.
    virtual void SetClassCursor(int systemCursorId) = 0;
    // Shows text in a tooltip by the mouse pointer, without taking the
    // focus; empty text hides it. A backend without tooltips shows nothing.
    virtual void SetToolTip(const std::u16string& /*text*/) {}
    // Tells screen readers that the window is an alert that has just shown.
    virtual void NotifyAlert() {}
};

struct TopLevelStyle {
    bool showInTaskbar = false;  // false: owned by a hidden window, not a tool window
    Colour backColour = 0x00E0E0E0;
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // A frameless, hidden top-level window at the system's default position.
    virtual std::unique_ptr<NativeWindow> CreateTopLevel(NativeWindowEvents* events,
                                                         const TopLevelStyle& style) = 0;
    // A hidden child window of parent.
    virtual std::unique_ptr<NativeWindow> CreateChild(NativeWindow& parent,
                                                      NativeWindowEvents* events) = 0;
    // Logical pixels per inch of the screen (96 at 100 %).
    virtual int DpiX() = 0;
    virtual int DpiY() = 0;
    virtual Colour GetSysColor(int index) = 0;
    virtual TextMeasurer& Measurer() = 0;
    // One of the component's pictures by name ("Critical", ..., "Close",
    // "Exit", "WindowIcon"); empty when unknown.
    virtual Bitmap LoadPicture(std::string_view name) = 0;
};

}  // namespace ql
