// An Os for the HTML tests: only the message loop and the clock matter.
// Each DoEvents round advances the clock by a fixed step and runs an
// optional hook (a test's stand-in for the messages that run meanwhile).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/os.h"

namespace ql::testing {

class FakeOs : public Os {
public:
    std::uint64_t now = 1000;
    std::uint64_t stepMs = 10;
    int doEventsCalls = 0;
    std::function<void()> onDoEvents;

    void DoEvents() override {
        ++doEventsCalls;
        now += stepMs;
        if (onDoEvents) onDoEvents();
    }
    std::uint64_t TickCount() override { return now; }

    bool EnumWindows(EnumWindowsProc, std::intptr_t) override { return true; }
    int GetWindowTextLengthA(Hwnd) override { return 0; }
    int GetWindowTextA(Hwnd, char*, int) override { return 0; }
    int GetClassNameA(Hwnd, char*, int) override { return 0; }
    int IsWindowVisible(Hwnd) override { return 0; }
    bool GetWindowPlacement(Hwnd, WindowPlacement*) override { return false; }
    bool SystemParametersInfoWorkArea(Rect*) override { return false; }
    std::int32_t GetWindowLongA(Hwnd, int) override { return 0; }
    std::int32_t SetWindowLongA(Hwnd, int, std::int32_t) override { return 0; }
    bool SetLayeredWindowAttributes(Hwnd, Colour, std::uint8_t, std::uint32_t) override { return false; }
    bool SetWindowPos(Hwnd, Hwnd, int, int, int, int, std::uint32_t) override { return false; }
    bool MoveWindow(Hwnd, int, int, int, int, bool) override { return false; }
    bool PostMessageA(Hwnd, std::uint32_t, std::uintptr_t, std::intptr_t) override { return false; }
    CursorHandle LoadCursorA(int) override { return CursorHandle{}; }
    CursorHandle SetCursor(CursorHandle) override { return CursorHandle{}; }
    int MessageBox(Hwnd, const std::u16string&, const std::u16string&, std::uint32_t) override { return 0; }
    void SetClipboardText(const std::u16string&) override {}
    std::intptr_t ShellExecuteA(Hwnd, const char*, const char*, const char*, const char*, int) override {
        return 0;
    }
    void Sleep(std::uint32_t ms) override { now += ms; }
    std::u16string GetEnvironmentVariable(std::u16string_view, bool* found) override {
        if (found) *found = false;
        return {};
    }
    LocalTime GetLocalTime() override { return LocalTime{}; }
    std::u16string TimeSeparator() override { return u":"; }
    std::u16string AnsiToUnicode(std::string_view bytes) override {
        return std::u16string(bytes.begin(), bytes.end());
    }
    std::string UnicodeToAnsi(std::u16string_view text) override {
        std::string s;
        for (char16_t c : text) s.push_back(c < 0x100 ? static_cast<char>(c) : '?');
        return s;
    }
    std::u16string ModulePath() override { return u"C:\\Quenlow\\Quenlow.dll"; }
    bool ReadFile(const std::u16string&, std::string*) override { return false; }
};

}  // namespace ql::testing
