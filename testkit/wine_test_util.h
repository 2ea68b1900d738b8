// Small Win32 helpers of the Wine test programs and the Wine benchmarks:
// a clock, message pumping and window handles written as numbers.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace qlwine {

// Microseconds on the performance counter.
inline double NowUs() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1e6 / frequency;
}
inline double NowMs() { return NowUs() / 1000.0; }

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Dispatches whatever is queued for this thread.
inline void DrainMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Pumps for at most `milliseconds`; true as soon as done() holds. Some
// conditions come with no message of their own (a window closing), so
// done() is looked at again at least every pollMs.
template <typename Done>
bool PumpUntil(DWORD milliseconds, Done done, DWORD pollMs = 20) {
    DWORD start = GetTickCount();
    for (;;) {
        if (done()) return true;
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds) return false;
        DWORD wait = milliseconds - elapsed;
        if (wait > pollMs) wait = pollMs;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
        DrainMessages();
    }
}
inline void Pump(DWORD milliseconds, DWORD pollMs = 20) {
    PumpUntil(milliseconds, [] { return false; }, pollMs);
}

inline BOOL CALLBACK FindVisibleWindow(HWND hwnd, LPARAM found) {
    if (IsWindowVisible(hwnd)) {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}
inline bool ThreadHasVisibleWindow() {
    bool found = false;
    EnumThreadWindows(GetCurrentThreadId(), FindVisibleWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Handles as the scripts read and write them (hex or decimal).
inline unsigned long long HandleValue(HWND hwnd) {
    return static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(hwnd));
}
inline HWND ParseHandle(const char* text) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(text, nullptr, 0)));
}

// A left click at a screen point, through the input queue as a user's;
// true when both events went in.
inline bool SendClick(int x, int y) {
    SetCursorPos(x, y);
    INPUT inputs[2] = {};
    inputs[0].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].type = INPUT_MOUSE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    return SendInput(2, inputs, sizeof(INPUT)) == 2;
}

}  // namespace qlwine
