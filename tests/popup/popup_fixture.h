// A simulated desktop with one host process and thread, ready for pop-ups:
// a 1920 x 1080 screen with a 1040-pixel-high work area at 96 dpi (15
// twips per pixel), the component at C:\Quenlow with its style sheet.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "desktop/registry.h"
#include "platform/forms.h"
#include "platform/sim/desktop.h"
#include "popup/frm_popup_msg.h"
#include "popup/thread_context.h"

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
    void RunUntilShown(const FrmPopupMsg& popup, std::uint64_t limitMs = 3000) {
        for (std::uint64_t t = 0; t < limitMs && popup.Rising(); ++t) desktop.Advance(1);
    }

    sim::Desktop desktop;
    sim::Process* process = nullptr;
    sim::Thread* other = nullptr;
    std::unique_ptr<Host> host;
    std::vector<std::unique_ptr<Host>> hosts;
};

}  // namespace ql::testing_popup
