// A small forms runtime over the native window layer: a frameless top-level
// form, a windowed picture box that contains other controls, drawn controls
// (label, image, rectangle shape) painted on their container's surface, a
// host for a windowed child control (the HTML view), and timers.
//
// All geometry is in twips, single precision, measured from the top-left
// corner of the container's client area. A form converts with its own
// twips-per-pixel factors, taken from the screen's real DPI (1440 / dpi),
// never a fixed 15. Setting a position rounds to whole pixels (ties to
// even); the form's and windowed controls' geometry reads back from the
// window, so it is always a whole number of pixels in twips. Drawn
// controls keep the twips they were given.
//
// Errors are raised as AutomationError: a negative width or height, or a
// timer interval outside 0 to 65,535, is 380 "Invalid property value".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/native.h"
#include "platform/types.h"

namespace ql {

class Form;
class Container;

class Control {
public:
    explicit Control(Container* container) : container_(container) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    virtual float Left() const { return left_; }
    virtual float Top() const { return top_; }
    virtual float Width() const { return width_; }
    virtual float Height() const { return height_; }
    virtual void SetLeft(float twips);
    virtual void SetTop(float twips);
    virtual void SetWidth(float twips);   // negative: error 380
    virtual void SetHeight(float twips);  // negative: error 380
    void Move(float left, float top, float width, float height);

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);

    Container* Parent() const { return container_; }
    Form& OwnerForm() const;

protected:
    virtual void GeometryChanged() {}
    virtual bool ReadsBackFromWindow() const { return false; }
    void Repaint();

    Container* container_;
    float left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
};

// A control drawn on its container's surface.
class DrawnControl : public Control {
public:
    using Control::Control;
    virtual void Paint(Canvas& canvas) = 0;
    // Pixel rectangle inside the container's client area.
    Rect PixelBounds() const;
    virtual bool HitTest(int x, int y) const;

protected:
    void GeometryChanged() override { Repaint(); }
};

class Label : public DrawnControl {
public:
    explicit Label(Container* container);
    void SetCaption(const std::u16string& caption);
    const std::u16string& Caption() const { return caption_; }
    void SetFont(const std::u16string& family, float sizePoints, int weight, int charset);
    void SetForeColor(Colour colour);  // default: the button-text system colour
    Colour ForeColor() const { return foreColour_; }
    // Left-aligned, wraps at word boundaries inside the width, clipped to
    // the height; transparent background.
    void Paint(Canvas& canvas) override;
    // The lines the caption breaks into at the current width (for tests).
    std::vector<std::u16string> WrappedLines(TextMeasurer& measurer) const;
    Font PixelFont() const;

private:
    std::u16string caption_;
    std::u16string fontFamily_ = u"Tahoma";
    float fontPoints_ = 8.25f;
    int fontWeight_ = 400;
    int fontCharset_ = 0;
    Colour foreColour_ = 0x80000012;  // COLOR_BTNTEXT
};

class Image : public DrawnControl {
public:
    using DrawnControl::DrawnControl;
    void SetPicture(const Bitmap& picture);  // drawn at its own size, not stretched
    const Bitmap& Picture() const { return picture_; }
    void Paint(Canvas& canvas) override;

    // Mouse events: button state, shift state, x and y in twips.
    std::function<void(int button, int shift, float x, float y)> onMouseMove;
    std::function<void()> onClick;

private:
    Bitmap picture_;
};

class Shape : public DrawnControl {
public:
    using DrawnControl::DrawnControl;
    void SetBorderColor(Colour colour) { borderColour_ = colour; Repaint(); }
    void SetBorderWidth(int pixels) { borderWidth_ = pixels; Repaint(); }
    Colour BorderColor() const { return borderColour_; }
    int BorderWidth() const { return borderWidth_; }
    // Rectangle outline, transparent fill; the border width is in pixels
    // at 96 dpi and scales with the DPI.
    void Paint(Canvas& canvas) override;
    bool HitTest(int, int) const override { return false; }

private:
    Colour borderColour_ = 0x80000008;
    int borderWidth_ = 1;
};

// Something that holds controls: the form itself or a picture box. Drawn
// children are painted in creation order (a later one above an earlier
// one) and always beneath windowed children.
class Container {
public:
    virtual ~Container() = default;
    virtual Form& OwnerForm() = 0;
    virtual NativeWindow* Window() = 0;
    virtual Colour BackColor() const = 0;

    Label& AddLabel();
    Image& AddImage();
    Shape& AddShape();
    const std::vector<std::unique_ptr<DrawnControl>>& DrawnChildren() const { return drawn_; }

protected:
    void PaintSurface(Canvas& canvas, const Rect& dirty);
    void RouteMouseMove(int x, int y);
    void RouteMouseDown(MouseButton button, int x, int y);
    void RouteMouseUp(MouseButton button, int x, int y);
    DrawnControl* HitControl(int x, int y) const;
    std::vector<std::unique_ptr<DrawnControl>> drawn_;
    DrawnControl* pressed_ = nullptr;
    int buttons_ = 0;  // mouse buttons held, as the mouse events report them
};

// A windowed control: geometry reads back from its native child window.
class WindowedControl : public Control, protected NativeWindowEvents {
public:
    WindowedControl(Container* container);
    ~WindowedControl() override;
    float Left() const override;
    float Top() const override;
    float Width() const override;
    float Height() const override;
    void SetVisible(bool visible) override;
    NativeWindow* ChildWindow() { return window_.get(); }

protected:
    friend class Form;
    void GeometryChanged() override;
    bool ReadsBackFromWindow() const override { return window_ != nullptr; }
    std::unique_ptr<NativeWindow> window_;
};

class PictureBox : public WindowedControl, public Container {
public:
    explicit PictureBox(Container* container);
    void SetBackColor(Colour colour);
    Colour BackColor() const override { return backColour_; }
    void SetForeColor(Colour colour) { foreColour_ = colour; }
    Colour ForeColor() const { return foreColour_; }
    Form& OwnerForm() override { return Control::OwnerForm(); }
    NativeWindow* Window() override { return window_.get(); }

private:
    void OnPaint(Canvas& canvas, const Rect& dirty) override { PaintSurface(canvas, dirty); }
    void OnMouseMove(int x, int y) override { RouteMouseMove(x, y); }
    void OnMouseDown(MouseButton b, int x, int y) override { RouteMouseDown(b, x, y); }
    void OnMouseUp(MouseButton b, int x, int y) override { RouteMouseUp(b, x, y); }

    Colour backColour_ = 0x80000005;
    Colour foreColour_ = 0x80000008;
};

// A windowed control whose window another component paints and handles
// (the HTML view). The events sink receives the child window's events.
class HostedControl : public WindowedControl {
public:
    explicit HostedControl(Container* container) : WindowedControl(container) {}
    void SetEventsSink(NativeWindowEvents* sink) { sink_ = sink; }

private:
    void OnPaint(Canvas& c, const Rect& d) override { if (sink_) sink_->OnPaint(c, d); }
    void OnMouseMove(int x, int y) override { if (sink_) sink_->OnMouseMove(x, y); }
    void OnMouseDown(MouseButton b, int x, int y) override { if (sink_) sink_->OnMouseDown(b, x, y); }
    void OnMouseUp(MouseButton b, int x, int y) override { if (sink_) sink_->OnMouseUp(b, x, y); }
    void OnMouseLeave() override { if (sink_) sink_->OnMouseLeave(); }
    void OnMouseWheel(int d) override { if (sink_) sink_->OnMouseWheel(d); }
    void OnKeyDown(int k, std::uint32_t m) override { if (sink_) sink_->OnKeyDown(k, m); }
    void OnTimer(int id) override { if (sink_) sink_->OnTimer(id); }
    void OnSized(int w, int h) override { if (sink_) sink_->OnSized(w, h); }
    NativeWindowEvents* sink_ = nullptr;
};

class Timer {
public:
    Timer(Form& form, int id);
    ~Timer();
    std::uint32_t Interval() const { return interval_; }
    // 0 to 65,535 ms; anything else is error 380 and the interval stays.
    // 0 means the timer never fires.
    void SetInterval(std::int64_t milliseconds);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    std::function<void()> onTimer;

private:
    friend class Form;
    void Apply();
    void Fire();
    Form& form_;
    int id_;
    std::uint32_t interval_ = 0;
    bool enabled_ = true;
};

class Form : public Container, private NativeWindowEvents {
public:
    Form(WindowSystem& windows, const TopLevelStyle& style);
    ~Form() override;

    // Events, set by the owner before Show.
    std::function<void()> onLoad;
    std::function<void()> onResize;
    std::function<void(std::int16_t& cancel)> onUnload;
    // A WM_CLOSE arrived; by default the form unloads.
    std::function<void()> onCloseRequest;
    // Decides whether a hidden form becomes visible now: it calls show (at
    // most once) to make it so, or leaves it hidden.
    std::function<void(const std::function<void()>& show)> showGate;
    // What the form tells screen readers; unset, it tells nothing of its own.
    std::function<void(AccessibleInfo& info)> onAccessibleInfo;
    // Announces the form to screen readers as an alert.
    void RaiseAlert();

    // Keeps the owner alive while one of the form's events runs, and until
    // the form unloads. Released when the unload completes.
    void SetKeepAlive(std::shared_ptr<void> owner) { keepAlive_ = std::move(owner); }

    // Loads the form if it is not loaded yet (runs onLoad), then makes it
    // visible; the first show fires onResize, just before the form appears.
    void Show();
    // Runs onUnload; unless cancelled, destroys the window with its
    // children and timers. Safe to call from the form's own events.
    void Unload();
    bool Loaded() const { return loaded_; }
    bool Unloaded() const { return unloaded_; }

    float Left() const;
    float Top() const;
    float Width() const;
    float Height() const;
    void SetLeft(float twips);
    void SetTop(float twips);
    // Left, then Top, in one move: a Top out of range leaves Left set.
    void MoveTo(float left, float top);
    void SetWidth(float twips);   // fires onResize when the size changes
    void SetHeight(float twips);  // fires onResize when the size changes
    // Both at once, in one change of the window: onResize fires once.
    void SetSize(float widthTwips, float heightTwips);
    bool Visible() const;
    void SetVisible(bool visible);
    void SetBackColor(Colour colour);
    Colour BackColor() const override { return backColour_; }
    void SetCaption(const std::u16string& caption);
    std::u16string Caption() const;
    void SetIcon(const Bitmap& icon);
    Hwnd hWnd() const;

    float TwipsPerPixelX() const { return twipsPerPixelX_; }
    float TwipsPerPixelY() const { return twipsPerPixelY_; }
    // The form's scale conversions (pixels <-> twips), single precision.
    float PixelsToTwipsX(float pixels) const { return pixels * twipsPerPixelX_; }
    float PixelsToTwipsY(float pixels) const { return pixels * twipsPerPixelY_; }
    float TwipsToPixelsX(float twips) const { return twips / twipsPerPixelX_; }
    float TwipsToPixelsY(float twips) const { return twips / twipsPerPixelY_; }

    PictureBox& AddPictureBox(Container& container);
    HostedControl& AddHostedControl(Container& container);
    Timer& AddTimer();

    WindowSystem& Windows() { return windows_; }
    Form& OwnerForm() override { return *this; }
    NativeWindow* Window() override { return window_.get(); }

    // Number of forms whose window exists, in the whole process.
    static long LiveCount();

    // Held by every entry into the form's code from a native event (and by
    // Show and Unload). What an unload releases while one is held (the
    // keep-alive) is released when the outermost one ends.
    class EventScope {
    public:
        explicit EventScope(Form& form) : form_(&form) { ++form.eventDepth_; }
        ~EventScope();
        EventScope(const EventScope&) = delete;
        EventScope& operator=(const EventScope&) = delete;

    private:
        Form* form_;
    };

private:
    friend class Timer;
    friend class WindowedControl;
    void OnPaint(Canvas& canvas, const Rect& dirty) override { PaintSurface(canvas, dirty); }
    void OnMouseMove(int x, int y) override;
    void OnMouseDown(MouseButton b, int x, int y) override;
    void OnMouseUp(MouseButton b, int x, int y) override;
    void OnTimer(int timerId) override;
    void OnCloseRequest() override;
    void OnSized(int width, int height) override;
    bool OnAccessibleInfo(AccessibleInfo& info) override;
    void SetSizePixels(int width, int height);
    void DestroyWindows();
    void NoteSize();
    Rect CurrentBounds() const;
    Rect CurrentExtent() const;
    void ReleaseDeferred();

    WindowSystem& windows_;
    std::unique_ptr<NativeWindow> window_;
    std::vector<std::unique_ptr<WindowedControl>> windowed_;
    std::vector<std::unique_ptr<Timer>> timers_;
    std::shared_ptr<void> keepAlive_;
    Colour backColour_;
    float twipsPerPixelX_;
    float twipsPerPixelY_;
    bool loaded_ = false;
    bool unloaded_ = false;
    bool shownOnce_ = false;
    bool inUnload_ = false;
    int eventDepth_ = 0;
    // The window's size when last seen; its position too once it is gone.
    Rect lastBounds_;
    static std::atomic<long> liveCount_;
};

}  // namespace ql
