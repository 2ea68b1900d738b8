// Small Win32 helpers of the Wine test programs and the Wine benchmarks:
// a clock, message pumping and window handles written as numbers.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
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

// A window of this thread that is visible, or titled with the tag: a
// pop-up may wait hidden for its turn while the corner is full.
inline BOOL CALLBACK FindPopupWindow(HWND hwnd, LPARAM found) {
    wchar_t title[256] = {};
    GetWindowTextW(hwnd, title, 255);
    if (IsWindowVisible(hwnd) || wcsstr(title, L"Vyr Popup") != nullptr) {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}
inline bool ThreadHasPopup() {
    bool found = false;
    EnumThreadWindows(GetCurrentThreadId(), FindPopupWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The first visible top-level window of the given thread, or null.
inline BOOL CALLBACK FirstVisible(HWND hwnd, LPARAM p) {
    if (!IsWindowVisible(hwnd)) return TRUE;
    *reinterpret_cast<HWND*>(p) = hwnd;
    return FALSE;
}
inline HWND VisibleWindowOf(DWORD threadId) {
    HWND found = nullptr;
    EnumThreadWindows(threadId, FirstVisible, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The lines of a UTF-8 file (line ends \n or \r\n), empty ones kept or
// left out; none when it cannot be read.
inline std::vector<std::wstring> ReadLines(const wchar_t* path, bool keepEmpty = true) {
    std::vector<std::wstring> lines;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lines;
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        int n = MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
        std::wstring text(static_cast<size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), text.data(), n);
        if (keepEmpty || !text.empty()) lines.push_back(text);
        start = end + 1;
    }
    return lines;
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

// CPU time of this process (kernel and user) in ms.
inline double ProcessCpuMs() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ms = [](FILETIME t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) /
               1e4;
    };
    return ms(kernel) + ms(user);
}

// The window server's CPU time in ms, from /proc/PID/stat (utime + stime, clock ticks of
// 10 ms), read through Wine's Z: drive; -1 when it cannot be read.
inline double ServerCpuMs(long pid) {
    if (pid <= 0) return -1;
    char path[64];
    std::snprintf(path, sizeof path, "Z:\\proc\\%ld\\stat", pid);
    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    char text[1024] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    // Fields after the command name, which is in parentheses.
    const char* p = std::strrchr(text, ')');
    if (!p) return -1;
    long long utime = 0, stime = 0;
    // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld", &utime, &stime) != 2) return -1;
    return static_cast<double>(utime + stime) * 10.0;
}

}  // namespace qlwine
