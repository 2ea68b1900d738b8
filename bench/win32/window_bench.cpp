// Costs of the Win32 backend's window operations, printed as figures:
// creating and destroying a pop-up shaped window (a top-level window with
// two children), hidden and shown; repainting it; enumerating the desktop
// with title reads as every re-stack does.
//
//   ql_win32_window_bench [ITERATIONS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/native.h"
#include "platform/os.h"
#include "platform/win32/win32_platform.h"

namespace {

// Microseconds from the performance counter. The frequency is fixed while the system runs, so it
// is queried once. At 10000000 ticks per second, a count of 25000000 gives 2500000.
double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

// Takes a copy, since it sorts. The list must not be empty; main makes at least 10 rounds. With
// 200 values the median is element 100 and p90 element 180.
void Report(const char* what, std::vector<double> us) {
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double v : us) sum += v;
    std::printf("%-46s n=%4zu  mean %9.1f us  median %9.1f us  p90 %9.1f us  max %9.1f us\n", what,
                us.size(), sum / us.size(), us[us.size() / 2], us[us.size() * 9 / 10], us.back());
}

// One painter serves all three windows and ignores the dirty rectangle, so each repaint costs the
// same drawing calls. It must outlive the windows that hold its address.
struct Painter : ql::NativeWindowEvents {
    void OnPaint(ql::Canvas& c, const ql::Rect&) override {
        c.FillRect({0, 0, 344, 82}, 0x00FFFFFF);
        c.FrameRect({1, 1, 344, 82}, 0x00FF8080, 2);
        ql::Font f{u"Tahoma", 11.0f, 700};
        c.DrawText(56, 14, u"A header of a pop-up", f, 0);
    }
};

// Members are destroyed in reverse order, so even without Destroy the children go before their
// parents.
struct Popup {
    std::unique_ptr<ql::NativeWindow> top, background, view;
};

// Parents come first because each child is created from its parent. The children are shown at once
// but stay unseen while the top window is hidden, so showing the top later reveals all three.
Popup Make(ql::WindowSystem& ws, Painter& p) {
    Popup w;
    w.top = ws.CreateTopLevel(&p, {false, 0x00FFFFFF});
    w.background = ws.CreateChild(*w.top, &p);
    w.view = ws.CreateChild(*w.background, &p);
    w.top->SetBounds({800, 600, 1144, 682});
    w.background->SetBounds({2, 2, 342, 80});
    w.view->SetBounds({56, 32, 329, 69});
    w.background->Show(true);
    w.view->Show(true);
    return w;
}

// Innermost first: Win32 destroys children along with their parent, which would leave the child
// objects holding dead handles.
void Destroy(Popup& w) {
    w.view.reset();
    w.background.reset();
    w.top.reset();
}

void Pump(ql::Os& os) { os.DoEvents(); }

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    auto os = ql::win32::CreateOs();
    auto ws = ql::win32::CreateWindowSystem();
    Painter painter;

    // The first window a process shows costs more; it is not counted.
    {
        Popup w = Make(*ws, painter);
        w.top->Show(true);
        UpdateWindow(reinterpret_cast<HWND>(static_cast<intptr_t>(w.top->Handle())));
        Pump(*os);
        Destroy(w);
        Pump(*os);
    }

    std::vector<double> times;
    for (int i = 0; i < n; ++i) {
        const double t0 = Now();
        auto top = ws->CreateTopLevel(&painter, {false, 0x00FFFFFF});
        top.reset();
        times.push_back(Now() - t0);
        // Leftover messages are handled outside the timed span, so they do not count towards the
        // next round.
        Pump(*os);
    }
    Report("create + destroy, hidden top-level alone", times);

    times.clear();
    for (int i = 0; i < n; ++i) {
        const double t0 = Now();
        Popup w = Make(*ws, painter);
        Destroy(w);
        times.push_back(Now() - t0);
        Pump(*os);
    }
    Report("create + destroy, hidden (1 + 2 children)", times);

    times.clear();
    for (int i = 0; i < n; ++i) {
        const double t0 = Now();
        Popup w = Make(*ws, painter);
        w.top->Show(true);
        // Forces the paint now. Otherwise it would wait for the message loop, and the window would
        // be gone before it was painted.
        UpdateWindow(reinterpret_cast<HWND>(static_cast<intptr_t>(w.top->Handle())));
        Destroy(w);
        times.push_back(Now() - t0);
        Pump(*os);
    }
    Report("create + show + paint + destroy", times);

    {
        Popup w = Make(*ws, painter);
        w.top->Show(true);
        HWND hwnd = reinterpret_cast<HWND>(static_cast<intptr_t>(w.top->Handle()));
        UpdateWindow(hwnd);
        times.clear();
        for (int i = 0; i < n; ++i) {
            const double t0 = Now();
            // Null rectangle and region mean the whole window; the flags include the children and
            // paint before the call returns, so the time covers all of the drawing.
            RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            times.push_back(Now() - t0);
        }
        Report("repaint of the shown window and children", times);

        // Static because the callback is a plain function pointer: its lambda cannot capture, but
        // it can reach static variables.
        static ql::Os* g;
        static int windows;
        g = os.get();
        times.clear();
        for (int i = 0; i < n; ++i) {
            // Restarted each round, so the label shows the count of the last enumeration, not a
            // total.
            windows = 0;
            const double t0 = Now();
            os->EnumWindows([](ql::Hwnd h, std::intptr_t) -> int {
                char title[256];
                if (g->GetWindowTextLengthA(h) > 0) g->GetWindowTextA(h, title, sizeof title);
                ++windows;
                return 1;
            }, 0);
            times.push_back(Now() - t0);
        }
        char label[80];
        std::snprintf(label, sizeof label, "enumerate + read titles (%d windows)", windows);
        Report(label, times);
        Destroy(w);
    }
    return 0;
}
