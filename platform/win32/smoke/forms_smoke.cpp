// Opens a frameless pop-up shaped window (border, background box with an
// icon, a header label, a close image and a body area), lets it rise from
// below the work area on a 25 ms timer, runs a second timer alongside and
// exits after about a second. Prints what it saw. Built twice: drawn
// straight through the native layer (ql_native_smoke), and made of the
// forms runtime's controls with QL_SMOKE_WITH_FORMS (ql_forms_smoke).
//
//   ql_native_smoke [--hold MS]   keeps the window on screen MS more ms
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/native.h"
#include "platform/os.h"
#include "platform/win32/win32_platform.h"

#if defined(QL_SMOKE_WITH_FORMS)
#include "platform/forms.h"
#endif

namespace {

// Colours here have red in the low byte, as ToColorref hands them on as a COLORREF unchanged but
// for the top byte, so this is a light blue: blue FF, green 80, red 80.
constexpr ql::Colour kBorder = 0x00FF8080;
// Pixels. The forms build asks for 5160 by 1230 twips, which is the same 344 by 82 at 15 twips per
// pixel (96 dpi).
constexpr int kWidth = 344, kHeight = 82;

// Owned by RunSmoke and filled from the event handlers, so it has to outlive the windows. The
// forms build leaves the two paint counts at 0.
struct Counters {
    int rise = 0, slow = 0, paints = 0, childPaints = 0;
};

#if !defined(QL_SMOKE_WITH_FORMS)

// Drawn straight through the native layer: what the forms runtime would
// paint for the pop-up's controls.
class Body : public ql::NativeWindowEvents {
public:
    Body(ql::WindowSystem& ws, Counters& counters) : ws_(ws), counters_(counters) {
        icon_ = ws.LoadPicture("Critical");
        exit_ = ws.LoadPicture("Exit");
    }
    void OnPaint(ql::Canvas& c, const ql::Rect&) override {
        ++counters_.childPaints;
        // Larger than the child on purpose: the fill needs no knowledge of the current height,
        // which OnSized ignores.
        c.FillRect({0, 0, 2000, 2000}, ws_.GetSysColor(5));
        c.DrawBitmap(icon_, 2, 6);
        ql::Font bold{u"Tahoma, sans-serif", 11.0f, 700};
        ql::Font regular{u"Tahoma, sans-serif", 11.0f, 400};
        const auto m = c.GetFontMetrics(bold);
        c.PushClip({54, 0, 54 + 257, 24});
        // DrawText takes the baseline, not the top of the text, so adding the ascent puts the top
        // of the line at y = 2. The clip cuts the header at x = 311, short of the close picture.
        c.DrawText(54, 2 + m.ascent, u"Quenlow smoke \u2013 header", bold, ws_.GetSysColor(18));
        c.PopClip();
        c.DrawText(54, 34 + m.ascent, u"Body text in a child window,", regular, 0x00333333);
        c.DrawText(54, 34 + m.ascent + m.height, u"drawn at a baseline.", regular, 0x00333333);
        // Follows the right edge: a child 340 wide puts the picture at x = 318. Before the first
        // OnSized width_ is 0 and the picture would fall outside on the left.
        c.DrawBitmap(exit_, width_ - 22, 2);
    }
    void OnSized(int w, int) override { width_ = w; }

private:
    ql::WindowSystem& ws_;
    Counters& counters_;
    ql::Bitmap icon_, exit_;
    int width_ = 0;
};

class Popup : public ql::NativeWindowEvents {
public:
    Popup(ql::WindowSystem& ws, ql::Os& os, Counters& counters)
        : ws_(ws), os_(os), counters_(counters) {}
    // Borrowed, not owned. OnTimer dereferences it without a check, so it must be set before a
    // timer starts.
    ql::NativeWindow* window = nullptr;
    int targetTop = 0;
    bool done = false;

    void OnPaint(ql::Canvas& c, const ql::Rect&) override {
        ++counters_.paints;
        c.FillRect({0, 0, kWidth, kHeight}, 0x00FFFFFF);
        c.FrameRect({1, 1, kWidth, kHeight}, kBorder, 2);
    }
    void OnTimer(int id) override {
        if (id == 1) {
            ++counters_.rise;
            ql::Rect b = window->Bounds();
            // Climbs 7 pixels a tick and clamps the last step. From 82 pixels below the target,
            // eleven ticks cover 77 and the twelfth moves the remaining 5, so top lands on
            // targetTop exactly and the equality test below can stop the timer.
            int top = b.top - 7 > targetTop ? b.top - 7 : targetTop;
            window->SetBounds({b.left, top, b.right, top + b.Height()});
            if (top == targetTop) {
                window->StopTimer(1);
                // The zeros are ignored because of the no-move and no-size flags; only the
                // stacking order changes.
                os_.SetWindowPos(window->Handle(), ql::kHwndTopmost, 0, 0, 0, 0,
                                 ql::kSwpNoMove | ql::kSwpNoSize);
            }
        } else if (id == 2) {
            // Ten ticks of 100 ms give the run its length of about a second.
            if (++counters_.slow == 10) done = true;
        }
    }
    void OnCloseRequest() override { done = true; }

private:
    ql::WindowSystem& ws_;
    ql::Os& os_;
    Counters& counters_;
};

#endif

// Keeps the window on screen for the asked time, its messages running.
void Hold(ql::Os& os, int holdMs) {
    // With holdMs at 0 the loop body does not run.
    const std::uint64_t holdStart = os.TickCount();
    while (os.TickCount() - holdStart < static_cast<std::uint64_t>(holdMs)) {
        os.DoEvents();
        os.Sleep(10);
    }
}

#if defined(QL_SMOKE_WITH_FORMS)

// The pop-up's design, built through the forms runtime.
int RunSmoke(ql::Os* os, ql::WindowSystem* ws, const ql::Rect& work, int holdMs) {
    Counters counters;
    ql::Form form(*ws, {false, 0x00E0E0E0});
    ql::Timer& rise = form.AddTimer();
    ql::Timer& slow = form.AddTimer();
    ql::PictureBox* pic = nullptr;
    float targetTop = 0;
    bool done = false;
    // The handlers capture locals of this function by reference, so those must stay alive as long
    // as the form can call back.
    form.onLoad = [&] {
        form.SetBackColor(0x00FFFFFF);
        pic = &form.AddPictureBox(form);
        pic->Move(30, 30, 5085, 1155);
        ql::Image& icon = pic->AddImage();
        icon.Move(30, 120, 720, 720);
        icon.SetPicture(ws->LoadPicture("Critical"));
        ql::Label& header = pic->AddLabel();
        header.Move(840, 30, 3855, 360);
        header.SetFont(u"Tahoma", 8.25f, 700, 0);
        header.SetCaption(u"Quenlow smoke \u2013 a header long enough to wrap inside its label");
        ql::Image& exitImage = pic->AddImage();
        exitImage.Move(4770, 30, 240, 240);
        exitImage.SetPicture(ws->LoadPicture("Exit"));
        exitImage.onMouseMove = [&](int, int, float, float) {
            os->SetCursor(os->LoadCursorA(ql::kIdcHand));
        };
        exitImage.onClick = [&] { done = true; };
        ql::Shape& border = form.AddShape();
        border.SetBorderColor(kBorder);
        border.SetBorderWidth(2);
        border.Move(20, 20, 5145, 1215);
        form.SetIcon(ws->LoadPicture("WindowIcon"));
        form.SetCaption(u"Quenlow smoke");
        form.SetHeight(1230);
        form.SetWidth(5160);
        const float workRight = form.PixelsToTwipsX(static_cast<float>(work.right));
        const float workBottom = form.PixelsToTwipsX(static_cast<float>(work.bottom));
        // Left and targetTop are worked out from Width and Height, so the size has to be set
        // first. The form then starts with its top edge on the bottom of the work area.
        form.SetLeft(workRight - form.Width());
        targetTop = workBottom - form.Height();
        form.SetTop(workBottom);
    };
    rise.onTimer = [&] {
        ++counters.rise;
        // Steps are 100 twips. In exact twips, twelve of them cover 1200 of the 1230 and the
        // thirteenth tick takes the other branch, which sets targetTop itself instead of
        // overshooting; the final check compares against that value with ==.
        if (form.Top() - 100 > targetTop) {
            form.SetTop(form.Top() - 100);
        } else {
            form.SetTop(targetTop);
            os->SetWindowPos(form.hWnd(), ql::kHwndTopmost, 0, 0, 0, 0,
                             ql::kSwpNoMove | ql::kSwpNoSize);
            rise.SetEnabled(false);
        }
    };
    slow.onTimer = [&] {
        if (++counters.slow == 10) done = true;
    };
    form.Show();
    // Set after onLoad has been attached and the form shown, since the rise handler needs the
    // targetTop that onLoad computes.
    rise.SetInterval(25);
    slow.SetInterval(100);

    const std::uint64_t start = os->TickCount();
    // The five-second limit turns timers that never fire into a failed run instead of a hang.
    // DoEvents returns once the queue is empty, so the short sleep keeps the loop from spinning.
    while (!done && os->TickCount() - start < 5000) {
        os->DoEvents();
        os->Sleep(5);
    }
    std::printf("timers: rise %d ticks, slow %d ticks in %llu ms\n", counters.rise, counters.slow,
                static_cast<unsigned long long>(os->TickCount() - start));
    std::printf("form at %.0f,%.0f %.0f x %.0f twips (target top %.0f), %.2f twips/px\n",
                form.Left(), form.Top(), form.Width(), form.Height(), targetTop,
                form.TwipsPerPixelX());
    // Zeroed so that the print below still gets a terminated, empty string if the call writes
    // nothing.
    char title[64] = {};
    os->GetWindowTextA(form.hWnd(), title, sizeof title);
    std::printf("caption via ANSI: \"%s\"\n", title);
    Hold(*os, holdMs);
    // Read before Unload, while the form still has its position. A click on the close image also
    // sets done, but with fewer than ten slow ticks the run counts as failed.
    const bool ok = done && form.Top() == targetTop && counters.slow >= 10;
    form.Unload();
    std::printf("%s\n", ok ? "smoke: ok" : "smoke: FAILED");
    return ok ? 0 : 1;
}

#else

// The pop-up drawn straight through the native layer.
int RunSmoke(ql::Os* os, ql::WindowSystem* ws, const ql::Rect& work, int holdMs) {
    Counters counters;
    // The event objects are declared before the windows that call them, so on every return path
    // they are destroyed after them.
    Popup popup(*ws, *os, counters);
    Body body(*ws, counters);
    auto top = ws->CreateTopLevel(&popup, {false, 0x00FFFFFF});
    if (!top) {
        std::printf("FAIL: no top-level window\n");
        return 1;
    }
    popup.window = top.get();
    auto pic = ws->CreateChild(*top, &body);
    top->SetIcon(ws->LoadPicture("WindowIcon"));
    top->SetCaption(u"Quenlow smoke");
    const int left = work.right - kWidth;
    popup.targetTop = work.bottom - kHeight;
    top->SetBounds({left, work.bottom, left + kWidth, work.bottom + kHeight});
    // Leaves two pixels free on each side for the border that the parent paints, making the child
    // 340 by 78.
    pic->SetBounds({2, 2, kWidth - 2, kHeight - 2});
    pic->Show(true);
    top->Show(true);
    top->StartTimer(1, 25);
    top->StartTimer(2, 100);

    const std::uint64_t start = os->TickCount();
    while (!popup.done && os->TickCount() - start < 5000) {
        os->DoEvents();
        os->Sleep(5);
    }
    const std::uint64_t elapsed = os->TickCount() - start;
    // A copy taken before the hold; the verdict uses it after the window is gone.
    ql::Rect b = top->Bounds();
    std::printf("timers: rise %d ticks, slow %d ticks in %llu ms\n", counters.rise, counters.slow,
                static_cast<unsigned long long>(elapsed));
    std::printf("final bounds %d,%d-%d,%d (target top %d), child %d,%d-%d,%d\n", b.left, b.top,
                b.right, b.bottom, popup.targetTop, pic->Bounds().left, pic->Bounds().top,
                pic->Bounds().right, pic->Bounds().bottom);
    char title[64] = {};
    os->GetWindowTextA(top->Handle(), title, sizeof title);
    std::printf("caption via ANSI: \"%s\"; top-most ex-style %s\n", title,
                (os->GetWindowLongA(top->Handle(), ql::kGwlExStyle) & ql::kWsExTopmost) ? "yes"
                                                                                         : "no");
    // Asks for the picture in lower case, unlike Body. The outcome is only printed, as is the
    // top-most style, and neither affects the exit code.
    std::printf("paints: form %d, child %d; pictures: %s\n", counters.paints, counters.childPaints,
                ws->LoadPicture("critical").Empty() ? "missing" : "loaded");

    Hold(*os, holdMs);
    // The child goes first, while its parent still exists.
    pic.reset();
    top.reset();
    // Both windows must have painted at least once, besides the pop-up having reached its target.
    const bool ok = popup.done && b.top == popup.targetTop && counters.paints > 0 &&
                    counters.childPaints > 0;
    std::printf("%s\n", ok ? "smoke: ok" : "smoke: FAILED");
    return ok ? 0 : 1;
}

#endif

}  // namespace

int main(int argc, char** argv) {
    int holdMs = 0;
    // The bound guarantees a following argument, so a trailing --hold is ignored. If it is
    // repeated the last one wins, and text that is not a number gives 0.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--hold") == 0) holdMs = std::atoi(argv[i + 1]);

    // CreateOs also installs the trace, so QUENLOW_TRACE works for this program too. RunSmoke only
    // borrows both objects.
    auto os = ql::win32::CreateOs();
    auto ws = ql::win32::CreateWindowSystem();
    ql::Rect work;
    os->SystemParametersInfoWorkArea(&work);
    std::printf("dpi %d x %d, work area %d,%d-%d,%d\n", ws->DpiX(), ws->DpiY(), work.left,
                work.top, work.right, work.bottom);
    return RunSmoke(os.get(), ws.get(), work, holdMs);
}
