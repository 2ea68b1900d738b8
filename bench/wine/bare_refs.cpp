// The reference programs the Wine benchmarks measure the component
// against, in the same run:
//
//   ql_bare_refs host MS [--server-pid N]
//       the bare host: four hidden windows, each with a 100 ms timer whose
//       tick does nothing, pumped for MS ms; prints "cpu_ms= wall_ms=
//       cpu_percent=" of this process, and with --server-pid the window
//       server's share over the same interval: "server_ms= server_percent="
//   ql_bare_refs popup ROUNDS
//       the bare pop-up: CreateWindowEx of a pop-up window of the pop-up's
//       size and styles, shown without activation, painted once from a back
//       buffer, then destroyed; "popup_us=" per round (one warm-up first)
#include "bench/wine/wine_bench.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace qlbench;

LRESULT CALLBACK BareProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_TIMER:
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT rc;
            GetClientRect(hwnd, &rc);
            HDC memory = CreateCompatibleDC(dc);
            HBITMAP bitmap = CreateCompatibleBitmap(dc, rc.right, rc.bottom);
            HGDIOBJ old = SelectObject(memory, bitmap);
            FillRect(memory, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            BitBlt(dc, 0, 0, rc.right, rc.bottom, memory, 0, 0, SRCCOPY);
            SelectObject(memory, old);
            DeleteObject(bitmap);
            DeleteDC(memory);
            EndPaint(hwnd, &ps);
            return 0;
        }
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

const wchar_t* RegisterBareClass() {
    static const wchar_t* name = L"QuenlowBareReference";
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = BareProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc >= 3 && std::strcmp(argv[1], "host") == 0) {
        const DWORD ms = std::strtoul(argv[2], nullptr, 10);
        long serverPid = 0;
        for (int i = 3; i + 1 < argc; ++i)
            if (std::strcmp(argv[i], "--server-pid") == 0) serverPid = std::atol(argv[i + 1]);
        const wchar_t* cls = RegisterBareClass();
        std::vector<HWND> windows;
        for (int i = 0; i < 4; ++i) {
            HWND w = CreateWindowExW(0, cls, L"bare", WS_POPUP, 0, 0, 344, 82, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
            SetTimer(w, 1, 100, nullptr);
            windows.push_back(w);
        }
        Pump(1500);  // as host2 lets its slide-ins end first
        const double cpu0 = ProcessCpuMs(), server0 = ServerCpuMs(serverPid), wall0 = NowUs();
        Pump(ms);
        const double cpu = ProcessCpuMs() - cpu0, server1 = ServerCpuMs(serverPid), wall = (NowUs() - wall0) / 1000;
        std::printf("cpu_ms=%.1f\twall_ms=%.0f\tcpu_percent=%.3f\n", cpu, wall, 100 * cpu / wall);
        if (server0 >= 0 && server1 >= 0)
            std::printf("server_ms=%.1f\tserver_percent=%.3f\n", server1 - server0, 100 * (server1 - server0) / wall);
        for (HWND w : windows) DestroyWindow(w);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "popup") == 0) {
        const int rounds = std::max(1, std::atoi(argv[2]));
        const wchar_t* cls = RegisterBareClass();
        // Owned by a hidden window, as the pop-up is (no taskbar button).
        HWND owner = CreateWindowExW(0, cls, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr),
                                     nullptr);
        RECT work{};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        for (int round = 0; round <= rounds; ++round) {
            const double start = NowUs();
            HWND w = CreateWindowExW(0, cls, L"", WS_POPUP | WS_CLIPCHILDREN, work.right - 344, work.bottom - 82, 344,
                                     82, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
            ShowWindow(w, SW_SHOWNOACTIVATE);
            UpdateWindow(w);
            const double us = NowUs() - start;
            if (round > 0) std::printf("popup_us=%.0f\n", us);
            DestroyWindow(w);
            Pump(30);
        }
        DestroyWindow(owner);
        return 0;
    }
    std::fprintf(stderr, "usage: ql_bare_refs host MS [--server-pid N] | popup ROUNDS\n");
    return 2;
}
