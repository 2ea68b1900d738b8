// A simulated desktop with one host process and thread, ready for pop-ups:
// a 1920 x 1080 screen with a 1040-pixel-high work area at 96 dpi (15
// twips per pixel), the component at C:\Quenlow with its style sheet.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "desktop/registry.h"
#include "platform/forms.h"
#include "platform/sim/desktop.h"
#include "platform/sim/recording_canvas.h"
#include "popup/frm_popup_msg.h"
#include "popup/thread_context.h"
#include "testkit/popup_inspector.h"

namespace ql::testing_popup {

// One simulated host thread with the component's per-thread state.
struct Host {
    Host(sim::Desktop& desktop, sim::Process& process)
        : thread(desktop.AddThread(process)), context(thread.os(), thread.windows()) {}
    sim::Thread& thread;
    ThreadContext context;

    std::shared_ptr<FrmPopupMsg> Popup() { return FrmPopupMsg::Popup(context); }
};

class PopupTest : public ::testing::Test {
public:
    PopupTest() {
        desktop.SetScreenSize(1920, 1080);
        desktop.SetWorkArea({0, 0, 1920, 1040});
        desktop.SetLocalTime({2026, 12, 24, 9, 30, 0, 0});
        desktop.AddFile(u"C:\\Quenlow\\Pelmark.css", "body { margin: 0 }");
        process = &desktop.AddProcess(u"C:\\Quenlow\\Quenlow.dll");
        host = std::make_unique<Host>(desktop, *process);
    }
    ~PopupTest() override {
        desktop.CloseAllWindows();
        desktop.RunPending();
    }

    PopupSettings& settings() { return host->context.settings; }

    // Another host thread; in a second process when given one.
    Host& AddHost(sim::Process* in = nullptr) {
        hosts.push_back(std::make_unique<Host>(desktop, in ? *in : *process));
        return *hosts.back();
    }

    // A window of another process whose title carries the tag of the
    // given second after 9:00, at the given screen bounds.
    Hwnd AddTagged(int second, Rect bounds) {
        if (!other) other = &desktop.AddThread(desktop.AddProcess(u"D:\\Other\\Quenlow.dll"));
        sim::ForeignWindow w;
        w.caption = ComposeTitleTag(LocalTime{2026, 12, 24, 9, 0, static_cast<std::uint16_t>(second), 0}, u":");
        w.className = "ThunderRT6FormDC";
        w.bounds = bounds;
        return desktop.AddForeignWindow(*other, w);
    }

    Rect Bounds(Hwnd h) const {
        auto info = desktop.Window(h);
        return info ? info->bounds : Rect{};
    }
    bool Alive(Hwnd h) const {
        auto info = desktop.Window(h);
        return info && !info->destroyed;
    }
    std::vector<Hwnd> ClosePostedTo() const {
        std::vector<Hwnd> out;
        for (const sim::PostedMessage& m : desktop.PostedMessages())
            if (m.msg == kWmClose) out.push_back(m.hwnd);
        return out;
    }
    // Runs the machine until the pop-up's slide-in has ended, at most limitMs.
    void RunUntilShown(const FrmPopupMsg& popup, std::uint64_t limitMs = 3000) { Settle(popup.hWnd(), limitMs); }

    // What the desktop shows of a pop-up: tests look here rather than
    // inside the form.
    // Runs the machine until the window's slide-in has ended or it is gone,
    // at most limitMs; its bounds at that moment.
    Rect Settle(Hwnd h, std::uint64_t limitMs = 3000) {
        for (std::uint64_t t = 0; t < limitMs && Rising(h); ++t) desktop.Advance(1);
        return Bounds(h);
    }
    // Its slide-in runs: the 25 ms tick that raises it (or, in the crowded
    // case, the one-off nudge of the others) is on.
    bool Rising(Hwnd h) const { return Alive(h) && RunningTimers(h).count(25) > 0; }
    bool Topmost(Hwnd h) const {
        auto info = desktop.Window(h);
        return info && info->topmost;
    }
    std::u16string Caption(Hwnd h) const {
        auto info = desktop.Window(h);
        return info ? info->caption : std::u16string();
    }
    // Whether the window paints a text run of exactly this text.
    bool PaintsText(Hwnd h, const std::string& run) {
        return desktop.PaintText(h).find(" \"" + run + "\" ") != std::string::npos;
    }
    // The intervals of the window's running timers.
    std::multiset<std::uint32_t> RunningTimers(Hwnd h) const {
        std::multiset<std::uint32_t> out;
        for (const sim::TimerInfo& t : desktop.Timers(h)) out.insert(t.interval);
        return out;
    }
    // The window of the pop-up's HTML view (the panel's child window).
    Hwnd BodyWindow(Hwnd h) const {
        for (const sim::WindowInfo& panel : desktop.Children(h))
            for (const sim::WindowInfo& view : desktop.Children(panel.handle)) return view.handle;
        return 0;
    }
    // A click on the close image (16 x 16 in the top right-hand corner).
    void ClickCloseImage(Hwnd h) {
        const Rect r = Bounds(h);
        desktop.Click(r.right - 16, r.top + 12);
    }
    // The pictures the window paints, in painting order.
    std::vector<Bitmap> PaintedPictures(Hwnd h) {
        sim::RecordingCanvas canvas;
        canvas.KeepBitmaps(true);
        desktop.Paint(h, canvas);
        return canvas.Bitmaps();
    }
    // Milliseconds from the end of the slide-in until the window is gone
    // (at most limitMs; limitMs + 1 when it stays).
    std::uint64_t ShownFor(Hwnd h, std::uint64_t limitMs) {
        Settle(h, 5000);
        const std::uint64_t from = desktop.Now();
        while (Alive(h) && desktop.Now() - from <= limitMs) desktop.Advance(1);
        return desktop.Now() - from;
    }

    sim::Desktop desktop;
    sim::Process* process = nullptr;
    sim::Thread* other = nullptr;
    std::unique_ptr<Host> host;
    std::vector<std::unique_ptr<Host>> hosts;
};

}  // namespace ql::testing_popup
