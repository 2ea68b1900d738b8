// A small scripted desktop for the desktop services' tests: top-level
// windows with ANSI titles, placements and extended styles, a work area,
// and a toy ANSI code page (bytes 0xC0-0xFF are Cyrillic А..я as in
// Windows-1251; 0x3F "?" stands for whatever it cannot represent). It
// counts the calls the tests care about.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/null_os.h"

namespace ql::testing_desktop {

// What the ANSI text reads (GetWindowTextA, GetClassNameA) put in the
// caller's buffer: at most maxCount - 1 bytes and a NUL; returns the bytes
// copied.
inline int CopyAnsiText(const std::string& text, char* buffer, int maxCount) {
    if (maxCount <= 0) return 0;
    const int n = std::min<int>(maxCount - 1, static_cast<int>(text.size()));
    std::memcpy(buffer, text.data(), static_cast<std::size_t>(n));
    buffer[n] = '\0';
    return n;
}

struct FakeWindow {
    Hwnd handle = 0;
    std::string title;  // ANSI bytes
    std::string className = "ThunderRT6FormDC";
    int visible = 1;
    Rect normal;  // rcNormalPosition
    std::int32_t exStyle = 0;
    int alpha = -1;  // -1: never set
    bool alive = true;
};

class FakeDesktop : public NullOs {
public:
    std::vector<FakeWindow> windows;  // z-order, top first
    Rect workArea;
    bool workAreaFails = false;
    int textLengthCalls = 0;
    int textCalls = 0;
    int enumerations = 0;
    // Runs before each window is reported (to change the desktop mid-way).
    std::function<void(Hwnd)> beforeReport;
    // Runs between the length and the text reads (another process
    // renaming its window at that moment).
    std::function<void(FakeWindow&)> afterLength;
    // Runs after each text read (the window closing right after it).
    std::function<void(FakeWindow&)> afterText;

    FakeWindow& Add(Hwnd handle, std::string title) {
        FakeWindow w;
        w.handle = handle;
        w.title = std::move(title);
        windows.push_back(w);
        return windows.back();
    }
    FakeWindow* Find(Hwnd h) {
        for (FakeWindow& w : windows)
            if (w.handle == h && w.alive) return &w;
        return nullptr;
    }

    bool EnumWindows(EnumWindowsProc proc, std::intptr_t lParam) override {
        ++enumerations;
        std::vector<Hwnd> handles;
        for (const FakeWindow& w : windows)
            if (w.alive) handles.push_back(w.handle);
        for (Hwnd h : handles) {
            if (beforeReport) beforeReport(h);
            if (proc(h, lParam) == 0) return true;
        }
        return true;
    }
    int GetWindowTextLengthA(Hwnd h) override {
        ++textLengthCalls;
        FakeWindow* w = Find(h);
        if (!w) return 0;
        const int length = static_cast<int>(w->title.size());
        if (afterLength) afterLength(*w);
        return length;
    }
    int GetWindowTextA(Hwnd h, char* buffer, int maxCount) override {
        ++textCalls;
        FakeWindow* w = Find(h);
        const int copied = w ? CopyAnsiText(w->title, buffer, maxCount) : 0;
        if (w && afterText) afterText(*w);
        return copied;
    }
    int GetClassNameA(Hwnd h, char* buffer, int maxCount) override {
        FakeWindow* w = Find(h);
        return w ? CopyAnsiText(w->className, buffer, maxCount) : 0;
    }
    int IsWindowVisible(Hwnd h) override {
        FakeWindow* w = Find(h);
        return w ? w->visible : 0;
    }
    bool GetWindowPlacement(Hwnd h, WindowPlacement* p) override {
        FakeWindow* w = Find(h);
        if (!w || p->length != sizeof(WindowPlacement)) return false;
        p->rcNormalPosition = w->normal;
        return true;
    }
    bool SystemParametersInfoWorkArea(Rect* r) override {
        if (workAreaFails) return false;
        *r = workArea;
        return true;
    }
    std::int32_t GetWindowLongA(Hwnd h, int index) override {
        FakeWindow* w = Find(h);
        return w && index == kGwlExStyle ? w->exStyle : 0;
    }
    std::int32_t SetWindowLongA(Hwnd h, int index, std::int32_t value) override {
        FakeWindow* w = Find(h);
        if (!w || index != kGwlExStyle) return 0;
        const std::int32_t old = w->exStyle;
        w->exStyle = value;
        return old;
    }
    bool SetLayeredWindowAttributes(Hwnd h, Colour, std::uint8_t alpha, std::uint32_t flags) override {
        FakeWindow* w = Find(h);
        if (!w || !(w->exStyle & kWsExLayered) || !(flags & kLwaAlpha)) return false;
        w->alpha = alpha;
        return true;
    }
    int MessageBox(Hwnd, const std::u16string&, const std::u16string&, std::uint32_t) override { return 1; }
    // Successive readings, one per call; the last one repeats.
    std::vector<LocalTime> clock{LocalTime{2024, 1, 1, 0, 0, 0, 0}};
    std::size_t clockReads = 0;
    LocalTime GetLocalTime() override {
        const std::size_t i = std::min(clockReads, clock.size() - 1);
        ++clockReads;
        return clock[i];
    }
    std::u16string separator = u":";
    std::u16string TimeSeparator() override { return separator; }

    std::u16string AnsiToUnicode(std::string_view bytes) override {
        std::u16string out;
        for (unsigned char b : bytes) {
            if (b < 0x80) {
                out += static_cast<char16_t>(b);
            } else if (b >= 0xC0) {
                out += static_cast<char16_t>(0x0410 + (b - 0xC0));
            } else {
                out += u'?';
            }
        }
        return out;
    }
    std::string UnicodeToAnsi(std::u16string_view text) override {
        std::string out;
        for (char16_t c : text) {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c >= 0x0410 && c <= 0x044F) {
                out += static_cast<char>(0xC0 + (c - 0x0410));
            } else {
                out += '?';
            }
        }
        return out;
    }
};

}  // namespace ql::testing_desktop
