// An Os with no desktop: no windows, no work area, no files, every call
// failing or doing nothing, and a clock that stands still. Test doubles and
// fuzz targets derive from it and give only the calls they care about.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os.h"

namespace ql {

// Gives each pure method of Os a fixed result, so that a derived class compiles with just the
// overrides it needs. There is no state behind it: nothing set through one call can be read back
// through another, and any order of calls works. The two text conversions are the exception to the
// empty answers; they do convert, one code unit at a time.
class NullOs : public Os {
public:
    // True although proc is not called: the walk over an empty desktop succeeds, so the result
    // does not mean that a window was found.
    bool EnumWindows(EnumWindowsProc, std::intptr_t) override { return true; }
    int GetWindowTextLengthA(Hwnd) override { return 0; }
    int GetWindowTextA(Hwnd, char* buffer, int maxCount) override { return Empty(buffer, maxCount); }
    int GetClassNameA(Hwnd, char* buffer, int maxCount) override { return Empty(buffer, maxCount); }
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
    void Sleep(std::uint32_t) override {}
    std::u16string GetEnvironmentVariable(std::u16string_view, bool* found) override {
        if (found) *found = false;
        return {};
    }
    LocalTime GetLocalTime() override { return LocalTime{}; }
    std::u16string TimeSeparator() override { return u":"; }
    // Latin-1 both ways, '?' for what it cannot hold.
    std::u16string AnsiToUnicode(std::string_view bytes) override {
        std::u16string out;
        // unsigned char keeps bytes from 0x80 up positive, so 0xE9 becomes U+00E9.
        for (unsigned char b : bytes) out.push_back(b);
        return out;
    }
    std::string UnicodeToAnsi(std::u16string_view text) override {
        std::string out;
        // Works per code unit, so a surrogate pair gives two question marks.
        for (char16_t c : text) out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
        return out;
    }
    std::u16string ModulePath() override { return u"C:\\Quenlow\\Quenlow.dll"; }
    bool ReadFile(const std::u16string&, std::string*) override { return false; }
    void DoEvents() override {}
    // Sleep does not move this clock. A loop that waits for time to pass needs an override of one
    // of them to end.
    std::uint64_t TickCount() override { return 0; }

private:
    static int Empty(char* buffer, int maxCount) {
        // A caller that ignores the 0 result then reads an empty string, not old buffer content.
        if (buffer && maxCount > 0) buffer[0] = '\0';
        return 0;
    }
};

}  // namespace ql
