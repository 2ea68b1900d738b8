// One re-stack of the pop-up form on a real desktop against the bare loop
// the design cannot beat: EnumWindows + GetWindowTextA over every window
// and MoveWindow of each tagged one. Four real pop-ups of this process
// stand; the other top-level windows belong to whoever made them (the
// Wine bench script starts a process holding 196). Both loops run in one
// process, interleaved; the ratio of medians is the figure.
//
//   ql_restack_wine_bench [ROUNDS]
#include "bench/wine/wine_bench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/win32/win32_platform.h"
#include "popup/frm_popup_msg.h"
#include "popup/thread_context.h"

namespace {

using namespace qlbench;

struct Bare {
    int windows = 0;
    std::vector<HWND> tagged;
};

BOOL CALLBACK BareProc(HWND hwnd, LPARAM lParam) {
    auto* bare = reinterpret_cast<Bare*>(lParam);
    char title[260];
    int n = GetWindowTextA(hwnd, title, sizeof title);
    if (n > 0 && std::strstr(title, "Vyr Popup") != nullptr) bare->tagged.push_back(hwnd);
    ++bare->windows;
    return TRUE;
}

int BareRestack(int workWidth, int workHeight) {
    Bare bare;
    EnumWindows(BareProc, reinterpret_cast<LPARAM>(&bare));
    int below = 0;
    for (HWND hwnd : bare.tagged) {
        RECT r{};
        GetWindowRect(hwnd, &r);
        int width = r.right - r.left, height = r.bottom - r.top;
        MoveWindow(hwnd, workWidth - width, workHeight - below - height, width, height, TRUE);
        below += height;
    }
    return bare.windows;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = CountArg(argc, argv, 1, 20, 400);
    auto os = ql::win32::CreateOs();
    auto windows = ql::win32::CreateWindowSystem();
    ql::ThreadContext context(*os, *windows);
    std::vector<std::shared_ptr<ql::FrmPopupMsg>> popups;
    for (int i = 0; i < 4; ++i) {
        popups.push_back(ql::FrmPopupMsg::Popup(context));
        Pump(50);
    }
    Pump(1500);  // the slide-ins end
    if (popups.back() == nullptr) {
        std::fprintf(stderr, "restack bench: no pop-up\n");
        return 1;
    }
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    int desktopWindows = BareRestack(work.right, work.bottom);

    std::vector<double> restack, bare;
    for (int r = 0; r < rounds; ++r) {
        double t0 = NowUs();
        popups.back()->ReOrderWindowPosition();
        double t1 = NowUs();
        BareRestack(work.right, work.bottom);
        double t2 = NowUs();
        restack.push_back(t1 - t0);
        bare.push_back(t2 - t1);
    }
    double a = Median(restack), b = Median(bare);
    std::printf("re-stack of 4 pop-ups among %d top-level windows: median %.1f us (min %.1f)\n", desktopWindows, a,
                *std::min_element(restack.begin(), restack.end()));
    std::printf("bare EnumWindows + GetWindowTextA + MoveWindow loop: median %.1f us (min %.1f)\n", b,
                *std::min_element(bare.begin(), bare.end()));
    std::printf("ratio re-stack / bare loop: %.2f (goal <= 1.3)\n", a / b);
    for (auto& p : popups) context.os.PostMessageA(p->hWnd(), ql::kWmClose, 0, 0);
    Pump(300);
    return 0;
}
