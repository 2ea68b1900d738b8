#include "platform/forms.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/error.h"
#include "platform/line_break.h"

namespace ql {
namespace {

// Twips to whole pixels: nearest, ties to even (the default rounding mode).
int TwipsToWholePixels(float twips, float twipsPerPixel) {
    // At 15 twips a pixel, 37.5 twips are 2.5 pixels and become 2, while 52.5 are 3.5 and become
    // 4.
    const double pixels = std::nearbyint(static_cast<double>(twips / twipsPerPixel));
    // Written as a negated range test so that NaN, which fails both comparisons, also raises
    // Overflow instead of reaching the cast.
    if (!(pixels >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
          pixels <= static_cast<double>(std::numeric_limits<std::int32_t>::max())))
        throw OverflowError();
    return static_cast<int>(pixels);
}

// 1440 twips make an inch, so 96 dpi gives 15 twips a pixel. A dpi of zero or less counts as 96,
// which also avoids a division by zero.
float TwipsPerPixel(int dpi) { return 1440.0f / static_cast<float>(dpi > 0 ? dpi : 96); }

// A system colour carries its index in the low byte and is looked up at each paint, so the stored
// colour stays symbolic and a changed system colour shows at the next repaint.
Colour Resolve(WindowSystem& windows, Colour colour) {
    return IsSystemColour(colour) ? windows.GetSysColor(static_cast<int>(colour & 0xFF)) : colour;
}

void CheckSize(float twips) {
    if (twips < 0) throw InvalidPropertyValueError();
}

// Breaks one paragraph into lines no wider than width where the HTML body
// would break them: at spaces and where East Asian text may break
// (platform/line_break.h). A word wider than a whole line gets a line of
// its own and is clipped when drawn. The spaces at a break are dropped.
template <typename Measure>
void WrapParagraph(std::u16string_view p, int width, const Measure& measure,
                   std::vector<std::u16string>& lines, std::size_t maxLines) {
    // Text widths grow with the text; a probe of width + 1 units that is
    // already too wide saves measuring a very long word as a whole.
    const std::size_t probe = static_cast<std::size_t>(width > 0 ? width : 0) + 1;
    auto fits = [&](std::size_t from, std::size_t to) {
        if (to - from > probe && measure(p.substr(from, probe)) > width) return false;
        return measure(p.substr(from, to - from)) <= width;
    };
    const std::size_t n = p.size();
    if (n == 0) {
        lines.emplace_back();
        return;
    }
    // The end of the word that starts at k: the next space or break.
    auto wordEnd = [&](std::size_t k, std::size_t cap) {
        const std::size_t start = k;
        while (k < n && k < cap && p[k] != u' ' && !(k > start && BreaksBefore(p, k))) ++k;
        return k;
    };
    std::size_t s = 0;
    while (s < n && lines.size() < maxLines) {
        std::size_t lastFit = s;
        std::size_t j = s;
        while (j < n) {
            std::size_t k = j;
            while (k < n && p[k] == u' ') ++k;
            // A word longer than a probe is looked at in full only when its
            // probe still fits (zero-width characters).
            const std::size_t cap = s + probe + 1;
            const std::size_t word = k;
            k = wordEnd(k, cap);
            if (k == cap && k < n && p[k] != u' ' && !BreaksBefore(p, k)) {
                if (measure(p.substr(s, k - s)) > width) break;
                k = wordEnd(word, n);
            }
            if (!fits(s, k)) break;
            lastFit = k;
            j = k;
        }
        std::size_t end = lastFit;
        if (end == s) {
            // Not even the first word fits: it stands alone on its line,
            // whole, and the label's edge clips it. Words are never broken.
            end = wordEnd(s, n);
        }
        lines.emplace_back(p.substr(s, end - s));
        s = end;
        while (s < n && p[s] == u' ') ++s;
    }
}

template <typename Measure>
std::vector<std::u16string> WrapText(const std::u16string& text, int width, const Measure& measure,
                                     std::size_t maxLines) {
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    const std::u16string_view all(text);
    while (lines.size() < maxLines) {
        // A CR LF pair counts as one break and a lone CR or LF as one each: "a\r\n\nb" gives "a",
        // an empty line and "b". Text that ends in a break gives a last empty line.
        std::size_t stop = all.find_first_of(u"\r\n", start);
        const std::size_t end = stop == std::u16string_view::npos ? all.size() : stop;
        WrapParagraph(all.substr(start, end - start), width, measure, lines, maxLines);
        if (stop == std::u16string_view::npos) break;
        start = stop + 1;
        if (all[stop] == u'\r' && start < all.size() && all[start] == u'\n') ++start;
    }
    if (lines.size() > maxLines) lines.resize(maxLines);
    return lines;
}

}  // namespace

// Shared by all forms: raised when a form gets its window and lowered when DestroyWindows drops
// it, so it counts forms with a window, not Form objects.
std::atomic<long> Form::liveCount_{0};

// ---------------------------------------------------------------------------
// Control

Form& Control::OwnerForm() const { return container_->OwnerForm(); }

// A value that does not change repaints nothing (the layout runs on every
// resize and mostly gives the controls what they have). A windowed control
// compares with its window instead, which may have been moved meanwhile.
void Control::SetLeft(float twips) {
    if (twips == left_ && !ReadsBackFromWindow()) return;
    left_ = twips;
    GeometryChanged();
}

void Control::SetTop(float twips) {
    if (twips == top_ && !ReadsBackFromWindow()) return;
    top_ = twips;
    GeometryChanged();
}

void Control::SetWidth(float twips) {
    CheckSize(twips);
    if (twips == width_ && !ReadsBackFromWindow()) return;
    width_ = twips;
    GeometryChanged();
}

void Control::SetHeight(float twips) {
    CheckSize(twips);
    if (twips == height_ && !ReadsBackFromWindow()) return;
    height_ = twips;
    GeometryChanged();
}

void Control::Move(float left, float top, float width, float height) {
    // Checked before anything changes: a refused move leaves the control
    // where it was.
    CheckSize(width);
    CheckSize(height);
    if (left == left_ && top == top_ && width == width_ && height == height_ && !ReadsBackFromWindow()) return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    GeometryChanged();
}

void Control::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    Repaint();
}

void Control::Repaint() {
    if (!container_) return;
    // The whole container window is invalidated, because drawn controls have no window and may
    // overlap; PaintSurface then redraws them in their order.
    if (NativeWindow* window = container_->Window()) window->Invalidate(nullptr);
}

// ---------------------------------------------------------------------------
// Drawn controls

Rect DrawnControl::PixelBounds() const {
    // Position and size are rounded separately, so the pixel size does not change as the control
    // moves. At 15 twips a pixel, left and width of 22.5 each round to 2 and the right edge is 4,
    // though 45 twips would be 3.
    const Form& form = OwnerForm();
    const int left = TwipsToWholePixels(left_, form.TwipsPerPixelX());
    const int top = TwipsToWholePixels(top_, form.TwipsPerPixelY());
    const int width = TwipsToWholePixels(width_, form.TwipsPerPixelX());
    const int height = TwipsToWholePixels(height_, form.TwipsPerPixelY());
    return {left, top, left + width, top + height};
}

// A hidden control never matches, so the mouse reaches whatever lies beneath it.
bool DrawnControl::HitTest(int x, int y) const { return visible_ && PixelBounds().Contains(x, y); }

Label::Label(Container* container) : DrawnControl(container) {}

void Label::SetCaption(const std::u16string& caption) {
    caption_ = caption;
    Repaint();
}

void Label::SetFont(const std::u16string& family, float sizePoints, int weight, int charset) {
    fontFamily_ = family;
    fontPoints_ = sizePoints;
    fontWeight_ = weight;
    fontCharset_ = charset;
    Repaint();
}

void Label::SetForeColor(Colour colour) {
    foreColour_ = colour;
    Repaint();
}

// The size uses the vertical resolution and is not rounded: 9 points are 180 twips, 12 pixels at
// 15 twips a pixel.
Font Label::PixelFont() const {
    Font font;
    font.family = fontFamily_;
    // Points are twentieths of twips' worth: 1 pt = 20 twips.
    font.sizePx = fontPoints_ * 20.0f / OwnerForm().TwipsPerPixelY();
    font.weight = fontWeight_;
    font.charset = fontCharset_;
    return font;
}

// Wraps as Paint does but without a line limit, so lines below the label's bottom edge are
// included. The breaks agree with the painted ones as long as measurer and canvas measure alike.
std::vector<std::u16string> Label::WrappedLines(TextMeasurer& measurer) const {
    const Font font = PixelFont();
    auto measure = [&](std::u16string_view run) { return measurer.MeasureText(run, font); };
    return WrapText(caption_, PixelBounds().Width(), measure, std::numeric_limits<std::size_t>::max());
}

void Label::Paint(Canvas& canvas) {
    const Rect bounds = PixelBounds();
    if (bounds.Empty() || caption_.empty()) return;
    const Font font = PixelFont();
    const FontMetrics metrics = canvas.GetFontMetrics(font);
    // The minimum of 1 keeps the next division from dividing by zero. That division rounds up: a
    // height of 50 with 20-pixel lines gives (50 + 19) / 20 = 3, and the clip cuts the third line.
    const int lineHeight = metrics.height + metrics.lineGap > 0 ? metrics.height + metrics.lineGap : 1;
    // Only the lines that start inside the label can show.
    const std::size_t visibleLines = static_cast<std::size_t>((bounds.Height() + lineHeight - 1) / lineHeight);
    auto measure = [&](std::u16string_view run) { return canvas.MeasureText(run, font); };
    const std::vector<std::u16string> lines = WrapText(caption_, bounds.Width(), measure, visibleLines);
    const Colour colour = Resolve(OwnerForm().Windows(), foreColour_);
    canvas.PushClip(bounds);
    // y is the baseline, so the first line starts one ascent below the top edge.
    int y = bounds.top + metrics.ascent;
    for (const std::u16string& line : lines) {
        // An empty line draws nothing but still moves y down.
        if (!line.empty()) canvas.DrawText(bounds.left, y, line, font, colour);
        y += lineHeight;
    }
    canvas.PopClip();
}

void Image::SetPicture(const Bitmap& picture) {
    picture_ = picture;
    Repaint();
}

// The picture is drawn at its own size from the top-left corner, not stretched to the control.
void Image::Paint(Canvas& canvas) {
    if (picture_.Empty()) return;
    const Rect bounds = PixelBounds();
    // A picture larger than the control is cut at the control's edges.
    const bool clip = picture_.width > bounds.Width() || picture_.height > bounds.Height();
    if (clip) canvas.PushClip(bounds);
    canvas.DrawBitmap(picture_, bounds.left, bounds.top);
    if (clip) canvas.PopClip();
}

void Shape::Paint(Canvas& canvas) {
    const Form& form = OwnerForm();
    const float tx = form.TwipsPerPixelX();
    const float ty = form.TwipsPerPixelY();
    // The outline starts on the pixel that holds its first twip, and ends
    // where its last twip rounds to: a controls beside it that rounds the
    // other way would otherwise cover it whole at some DPIs (at 125 % the
    // pop-up's border and its background box both round to pixel 2). The
    // same pixels as the plain rounding at 96 dpi.
    const Rect bounds{static_cast<int>(std::floor(left_ / tx)), static_cast<int>(std::floor(top_ / ty)),
                      TwipsToWholePixels(left_ + width_, tx), TwipsToWholePixels(top_ + height_, ty)};
    if (bounds.Empty() || borderWidth_ <= 0) return;
    // The width is given in pixels at 96 dpi (15 twips a pixel) and keeps
    // its weight on a denser screen.
    const int pen = std::max(1, static_cast<int>(std::floor(borderWidth_ * 15.0f / tx + 0.5f)));
    canvas.FrameRect(bounds, Resolve(OwnerForm().Windows(), borderColour_), pen);
}

// ---------------------------------------------------------------------------
// Container

Label& Container::AddLabel() {
    // The container owns its controls through pointers, so the returned reference stays valid when
    // the vector grows. The order of adding is the stacking order: later controls paint over
    // earlier ones.
    drawn_.push_back(std::make_unique<Label>(this));
    return static_cast<Label&>(*drawn_.back());
}

Image& Container::AddImage() {
    drawn_.push_back(std::make_unique<Image>(this));
    return static_cast<Image&>(*drawn_.back());
}

Shape& Container::AddShape() {
    drawn_.push_back(std::make_unique<Shape>(this));
    return static_cast<Shape&>(*drawn_.back());
}

void Container::PaintSurface(Canvas& canvas, const Rect& dirty) {
    (void)dirty;
    NativeWindow* window = Window();
    if (!window) return;
    const Rect bounds = window->Extent();
    canvas.FillRect({0, 0, bounds.Width(), bounds.Height()}, Resolve(OwnerForm().Windows(), BackColor()));
    // By index: a painter may add controls.
    for (std::size_t i = 0; i < drawn_.size(); ++i) {
        DrawnControl& control = *drawn_[i];
        if (control.Visible()) control.Paint(canvas);
    }
}

DrawnControl* Container::HitControl(int x, int y) const {
    // Backwards, so that where controls overlap the one painted last, on top, gets the mouse.
    for (std::size_t i = drawn_.size(); i-- > 0;)
        if (drawn_[i]->HitTest(x, y)) return drawn_[i].get();
    return nullptr;
}

namespace {

// Each button has its own bit so that held buttons combine: left and middle together are 1 + 4 =
// 5.
int ButtonBit(MouseButton button) {
    switch (button) {
        case MouseButton::Left: return 1;
        case MouseButton::Right: return 2;
        case MouseButton::Middle: return 4;
    }
    return 0;
}

// The mouse position in twips relative to the control's own top-left.
void ControlTwips(const DrawnControl& control, int x, int y, float* tx, float* ty) {
    // With a left edge at 10 and the mouse at x = 14, the offset is 4 pixels, 60 twips at 15 a
    // pixel. Offsets go negative when a held control is dragged past its top or left edge.
    const Form& form = control.OwnerForm();
    const Rect b = control.PixelBounds();
    *tx = form.PixelsToTwipsX(static_cast<float>(x - b.left));
    *ty = form.PixelsToTwipsY(static_cast<float>(y - b.top));
}

}  // namespace

void Container::RouteMouseMove(int x, int y) {
    Form::EventScope scope(OwnerForm());
    // While a button is held the pressed control keeps the mouse.
    DrawnControl* target = pressed_ ? pressed_ : HitControl(x, y);
    // Only images raise mouse events. The cast gives null both for other controls and when nothing
    // was hit.
    auto* image = dynamic_cast<Image*>(target);
    if (!image || !image->onMouseMove) return;
    float tx = 0, ty = 0;
    ControlTwips(*image, x, y, &tx, &ty);
    // Copied, so the handler may replace onMouseMove while it runs.
    auto handler = image->onMouseMove;
    handler(buttons_, 0, tx, ty);
}

void Container::RouteMouseDown(MouseButton button, int x, int y) {
    Form::EventScope scope(OwnerForm());
    // Every button is recorded for the move events, but only the left one sets pressed_ and
    // captures the mouse.
    buttons_ |= ButtonBit(button);
    if (button != MouseButton::Left) return;
    pressed_ = HitControl(x, y);
    if (pressed_) {
        // With the capture, the release arrives even if the mouse has left the window, so pressed_
        // does not stay set.
        if (NativeWindow* window = Window()) window->SetMouseCapture(true);
    }
}

void Container::RouteMouseUp(MouseButton button, int x, int y) {
    Form::EventScope scope(OwnerForm());
    buttons_ &= ~ButtonBit(button);
    if (button != MouseButton::Left) return;
    DrawnControl* pressed = pressed_;
    // Cleared, and the capture given back, before the click handler runs, so a handler that causes
    // further mouse events does not find an old press.
    pressed_ = nullptr;
    if (!pressed) return;
    if (NativeWindow* window = Window()) window->SetMouseCapture(false);
    // A click is a press and a release over the same control.
    if (!pressed->HitTest(x, y) || HitControl(x, y) != pressed) return;
    auto* image = dynamic_cast<Image*>(pressed);
    if (!image || !image->onClick) return;
    auto handler = image->onClick;
    handler();
}

// ---------------------------------------------------------------------------
// Windowed controls

WindowedControl::WindowedControl(Container* container) : Control(container) {
    // Without a parent window the control has none either; its setters then only store their
    // values and its getters return them.
    NativeWindow* parent = container ? container->Window() : nullptr;
    if (!parent) return;
    window_ = container->OwnerForm().Windows().CreateChild(*parent, this);
    if (window_) {
        // Starts with no area, so nothing shows until the geometry is set, even though the window
        // is made visible here.
        window_->SetBounds({0, 0, 0, 0});
        window_->Show(visible_);
    }
}

WindowedControl::~WindowedControl() = default;

// While the window exists its bounds are the answer, so changes made directly to the window are
// seen too. After DestroyWindows the stored value takes over; Top, Width and Height work the same
// way.
float WindowedControl::Left() const {
    if (!window_) return left_;
    return OwnerForm().PixelsToTwipsX(static_cast<float>(window_->Bounds().left));
}

float WindowedControl::Top() const {
    if (!window_) return top_;
    return OwnerForm().PixelsToTwipsY(static_cast<float>(window_->Bounds().top));
}

float WindowedControl::Width() const {
    if (!window_) return width_;
    return OwnerForm().PixelsToTwipsX(static_cast<float>(window_->Bounds().Width()));
}

float WindowedControl::Height() const {
    if (!window_) return height_;
    return OwnerForm().PixelsToTwipsY(static_cast<float>(window_->Bounds().Height()));
}

void WindowedControl::SetVisible(bool visible) {
    visible_ = visible;
    if (window_) window_->Show(visible);
}

void WindowedControl::GeometryChanged() {
    if (!window_) return;
    const Form& form = OwnerForm();
    const int left = TwipsToWholePixels(left_, form.TwipsPerPixelX());
    const int top = TwipsToWholePixels(top_, form.TwipsPerPixelY());
    const int width = TwipsToWholePixels(width_, form.TwipsPerPixelX());
    const int height = TwipsToWholePixels(height_, form.TwipsPerPixelY());
    const Rect wanted{left, top, left + width, top + height};
    // A window already there is not moved (a move costs its parent's
    // children a round of messages).
    Rect b = window_->Bounds();
    if (!(b == wanted)) {
        window_->SetBounds(wanted);
        b = window_->Bounds();
    }
    // What the window made of it is what the control holds from now on.
    left_ = form.PixelsToTwipsX(static_cast<float>(b.left));
    top_ = form.PixelsToTwipsY(static_cast<float>(b.top));
    width_ = form.PixelsToTwipsX(static_cast<float>(b.Width()));
    height_ = form.PixelsToTwipsY(static_cast<float>(b.Height()));
}

PictureBox::PictureBox(Container* container) : WindowedControl(container) {}

void PictureBox::SetBackColor(Colour colour) {
    backColour_ = colour;
    if (window_) window_->Invalidate(nullptr);
}

// ---------------------------------------------------------------------------
// Timer

Timer::Timer(Form& form, int id) : form_(form), id_(id) {}

Timer::~Timer() {
    // The window is already gone when the form itself is being destroyed, because its destructor
    // drops the windows before its members.
    if (NativeWindow* window = form_.Window()) window->StopTimer(id_);
}

void Timer::SetInterval(std::int64_t milliseconds) {
    // The parameter is 64 bits wide so that an oversized value is refused, not wrapped into range.
    // Zero is accepted and stops the timer.
    if (milliseconds < 0 || milliseconds > 65535) throw InvalidPropertyValueError();
    interval_ = static_cast<std::uint32_t>(milliseconds);
    Apply();
}

void Timer::SetEnabled(bool enabled) {
    // Setting the same state again does not reach the window, so a running period is not
    // restarted.
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    Apply();
}

// The window's timer runs only while the control is enabled and has a non-zero interval, so either
// setter can start or stop it.
void Timer::Apply() {
    NativeWindow* window = form_.Window();
    if (!window) return;
    if (enabled_ && interval_ > 0)
        window->StartTimer(id_, interval_);
    else
        window->StopTimer(id_);
}

void Timer::Fire() {
    // Tested again here, so a tick delivered after the timer was disabled has no effect.
    if (!enabled_ || interval_ == 0 || !onTimer) return;
    // A copy: the handler may replace onTimer while it runs.
    auto handler = onTimer;
    handler();
}

// ---------------------------------------------------------------------------
// Form

Form::EventScope::~EventScope() {
    // Nested events only lower the depth; the outermost one may release the form's owner and with
    // it the form. A scope must therefore be the first local of its method, so that it is
    // destroyed last.
    if (--form_->eventDepth_ == 0) form_->ReleaseDeferred();
}

Form::Form(WindowSystem& windows, const TopLevelStyle& style)
    : windows_(windows),
      backColour_(style.backColour),
      twipsPerPixelX_(TwipsPerPixel(windows.DpiX())),
      twipsPerPixelY_(TwipsPerPixel(windows.DpiY())) {
    window_ = windows_.CreateTopLevel(this, style);
    if (window_) {
        ++liveCount_;
        lastBounds_ = window_->Extent();
    }
}

Form::~Form() { DestroyWindows(); }

long Form::LiveCount() { return liveCount_.load(); }

// Lets the position and size getters keep answering after the windows are gone.
Rect Form::CurrentBounds() const { return window_ ? window_->Bounds() : lastBounds_; }

// The size alone: it never makes the window find out where it stands.
Rect Form::CurrentExtent() const {
    if (window_) return window_->Extent();
    return {0, 0, lastBounds_.Width(), lastBounds_.Height()};
}

void Form::Show() {
    EventScope scope(*this);
    if (unloaded_ || !window_) return;
    if (!loaded_) {
        loaded_ = true;
        if (onLoad) {
            auto handler = onLoad;
            handler();
        }
        if (unloaded_ || !window_) return;
    }
    if (!shownOnce_) {
        shownOnce_ = true;
        lastBounds_ = window_->Extent();
        // Laid out just before it shows: its first frame is the final
        // layout, not the design one redrawn at once.
        if (onResize) {
            auto handler = onResize;
            try {
                handler();
            } catch (...) {
                if (!unloaded_ && window_) window_->Show(true);
                throw;
            }
        }
        if (unloaded_ || !window_) return;
    }
    if (showGate && !Visible()) {
        auto gate = showGate;
        gate([this] {
            if (!unloaded_ && window_) window_->Show(true);
        });
        return;
    }
    window_->Show(true);
}

void Form::Unload() {
    EventScope scope(*this);
    // A form unloads once, and an Unload called from inside onUnload returns without effect.
    if (unloaded_ || inUnload_) return;
    inUnload_ = true;
    std::int16_t cancel = 0;
    try {
        if (onUnload) {
            auto handler = onUnload;
            handler(cancel);
        }
    } catch (...) {
        // Reset before the error travels on; otherwise the guard above would block every later
        // Unload.
        inUnload_ = false;
        throw;
    }
    inUnload_ = false;
    // Any non-zero value from the handler keeps the form loaded, with its windows untouched.
    if (cancel != 0) return;
    // Set before the windows go, so a size report during their destruction is ignored by NoteSize.
    unloaded_ = true;
    loaded_ = false;
    DestroyWindows();
}

void Form::ReleaseDeferred() {
    // Only an unloaded form gives up its owner. The pointer moves to a local first, because
    // releasing it may destroy this form and the member with it.
    if (!unloaded_ || !keepAlive_) return;
    // The owner may hold this form: nothing touches a member after this.
    std::shared_ptr<void> owner = std::move(keepAlive_);
    owner.reset();
}

// Called by Unload and again by the destructor; the second call finds no window, so liveCount_
// drops only once per form.
void Form::DestroyWindows() {
    // The controls stay as objects (their owner may still point at them);
    // only their windows and timers go. Children before their parents.
    if (window_)
        for (const auto& timer : timers_) window_->StopTimer(timer->id_);
    for (std::size_t i = windowed_.size(); i-- > 0;) windowed_[i]->window_.reset();
    if (window_) {
        // Read while the window still exists, for CurrentBounds to use afterwards.
        lastBounds_ = window_->Bounds();
        window_.reset();
        --liveCount_;
    }
}

float Form::Left() const { return PixelsToTwipsX(static_cast<float>(CurrentBounds().left)); }
float Form::Top() const { return PixelsToTwipsY(static_cast<float>(CurrentBounds().top)); }
float Form::Width() const { return PixelsToTwipsX(static_cast<float>(CurrentExtent().Width())); }
float Form::Height() const { return PixelsToTwipsY(static_cast<float>(CurrentExtent().Height())); }

void Form::SetLeft(float twips) {
    const int x = TwipsToWholePixels(twips, twipsPerPixelX_);
    if (!window_) return;
    window_->SetLeft(x);
    lastBounds_ = window_->Extent();
}

void Form::SetTop(float twips) {
    const int y = TwipsToWholePixels(twips, twipsPerPixelY_);
    if (!window_) return;
    window_->SetTop(y);
    lastBounds_ = window_->Extent();
}

void Form::MoveTo(float left, float top) {
    const int x = TwipsToWholePixels(left, twipsPerPixelX_);
    int y = 0;
    try {
        y = TwipsToWholePixels(top, twipsPerPixelY_);
    } catch (...) {
        SetLeft(left);
        throw;
    }
    if (!window_) return;
    const Rect size = window_->Extent();
    window_->SetBounds({x, y, x + size.Width(), y + size.Height()});
    lastBounds_ = window_->Extent();
}

void Form::SetWidth(float twips) {
    CheckSize(twips);
    const int width = TwipsToWholePixels(twips, twipsPerPixelX_);
    if (!window_) return;
    SetSizePixels(width, window_->Extent().Height());
}

void Form::SetHeight(float twips) {
    CheckSize(twips);
    const int height = TwipsToWholePixels(twips, twipsPerPixelY_);
    if (!window_) return;
    SetSizePixels(window_->Extent().Width(), height);
}

void Form::SetSize(float widthTwips, float heightTwips) {
    CheckSize(widthTwips);
    CheckSize(heightTwips);
    const int width = TwipsToWholePixels(widthTwips, twipsPerPixelX_);
    const int height = TwipsToWholePixels(heightTwips, twipsPerPixelY_);
    if (!window_) return;
    SetSizePixels(width, height);
}

void Form::SetSizePixels(int width, int height) {
    const Rect b = window_->Extent();
    if (b.Width() == width && b.Height() == height) return;
    window_->SetSize(width, height);
    // The window reports the change itself (OnSized); a backend that does
    // not do so synchronously is caught up here.
    NoteSize();
}

void Form::NoteSize() {
    if (!window_ || unloaded_) return;
    const Rect b = window_->Extent();
    const bool changed = b.Width() != lastBounds_.Width() || b.Height() != lastBounds_.Height();
    lastBounds_ = b;
    if (!changed || !onResize) return;
    auto handler = onResize;
    handler();
}

bool Form::Visible() const { return window_ && window_->IsVisible(); }

void Form::SetVisible(bool visible) {
    // Showing goes through Show, so the first time also runs onLoad. Hiding only hides the window
    // and unloads nothing.
    if (visible) {
        Show();
    } else if (window_) {
        window_->Show(false);
    }
}

void Form::SetBackColor(Colour colour) {
    backColour_ = colour;
    if (window_) window_->Invalidate(nullptr);
}

// The caption lives in the window alone: without one the text is dropped, and Caption returns an
// empty string.
void Form::SetCaption(const std::u16string& caption) {
    if (window_) window_->SetCaption(caption);
}

std::u16string Form::Caption() const { return window_ ? window_->Caption() : std::u16string(); }

void Form::SetIcon(const Bitmap& icon) {
    if (window_) window_->SetIcon(icon);
}

Hwnd Form::hWnd() const { return window_ ? window_->Handle() : 0; }

// A container must exist before controls are added to it, so parents precede children in
// windowed_; DestroyWindows relies on this when it walks backwards.
PictureBox& Form::AddPictureBox(Container& container) {
    windowed_.push_back(std::make_unique<PictureBox>(&container));
    return static_cast<PictureBox&>(*windowed_.back());
}

HostedControl& Form::AddHostedControl(Container& container) {
    windowed_.push_back(std::make_unique<HostedControl>(&container));
    return static_cast<HostedControl&>(*windowed_.back());
}

Timer& Form::AddTimer() {
    // Ids start at 1 and follow the number of timers, so each differs from the earlier ones and
    // OnTimer can find its timer by id.
    const int id = static_cast<int>(timers_.size()) + 1;
    timers_.push_back(std::make_unique<Timer>(*this, id));
    return *timers_.back();
}

void Form::OnMouseMove(int x, int y) { RouteMouseMove(x, y); }
void Form::OnMouseDown(MouseButton b, int x, int y) { RouteMouseDown(b, x, y); }
void Form::OnMouseUp(MouseButton b, int x, int y) { RouteMouseUp(b, x, y); }

void Form::OnTimer(int timerId) {
    EventScope scope(*this);
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        if (timers_[i]->id_ == timerId) {
            timers_[i]->Fire();
            // Returns straight after Fire, since the handler may have added timers or unloaded the
            // form.
            return;
        }
    }
}

void Form::OnCloseRequest() {
    EventScope scope(*this);
    // A handler replaces the default: the form then stays open unless the handler itself calls
    // Unload.
    if (onCloseRequest) {
        auto handler = onCloseRequest;
        handler();
    } else {
        Unload();
    }
}

bool Form::OnAccessibleInfo(AccessibleInfo& info) {
    if (!onAccessibleInfo || unloaded_) return false;
    EventScope scope(*this);
    auto handler = onAccessibleInfo;
    handler(info);
    return true;
}

void Form::RaiseAlert() {
    if (window_) window_->NotifyAlert();
}

// The reported size is not used; NoteSize reads the window's bounds, which also covers reports
// that arrive late or twice.
void Form::OnSized(int width, int height) {
    (void)width;
    (void)height;
    EventScope scope(*this);
    NoteSize();
}

}  // namespace ql
