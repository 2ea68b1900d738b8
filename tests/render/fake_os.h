// An Os for the view's tests: files from a map, the cursor and clipboard
// written down, everything else inert.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/os.h"

namespace ql::testing {

// Answers the view's system calls from memory, so tests neither touch the real system nor depend
// on it. A test fills the file map before the view reads from it, and afterwards inspects the
// recorded paths, cursors and clipboard text. The remaining calls return fixed values and keep no
// state.
class FakeOs : public Os {
public:
    // Looked up by exact path, so letter case and the kind of slash must match what is asked for.
    std::map<std::u16string, std::string> files;
    std::vector<std::u16string> reads;  // every path asked for, in order
    // Every call adds an entry, even when the cursor is the same as before.
    std::vector<CursorHandle> cursorsSet;
    std::u16string clipboard;

    // Reports success without calling the callback, as if there were no windows.
    bool EnumWindows(EnumWindowsProc, std::intptr_t) override { return true; }
    int GetWindowTextLengthA(Hwnd) override { return 0; }
    int GetWindowTextA(Hwnd, char* b, int n) override {
        // Leaves an empty, terminated string, but writes nothing into a buffer of size zero.
        if (n > 0) b[0] = 0;
        return 0;
    }
    int GetClassNameA(Hwnd, char* b, int n) override {
        if (n > 0) b[0] = 0;
        return 0;
    }
    int IsWindowVisible(Hwnd) override { return 0; }
    bool GetWindowPlacement(Hwnd, WindowPlacement*) override { return false; }
    bool SystemParametersInfoWorkArea(Rect* r) override {
        *r = Rect{0, 0, 1024, 768};
        return true;
    }
    std::int32_t GetWindowLongA(Hwnd, int) override { return 0; }
    std::int32_t SetWindowLongA(Hwnd, int, std::int32_t) override { return 0; }
    bool SetLayeredWindowAttributes(Hwnd, Colour, std::uint8_t, std::uint32_t) override { return true; }
    bool SetWindowPos(Hwnd, Hwnd, int, int, int, int, std::uint32_t) override { return true; }
    bool MoveWindow(Hwnd, int, int, int, int, bool) override { return true; }
    bool PostMessageA(Hwnd, std::uint32_t, std::uintptr_t, std::intptr_t) override { return true; }
    // Different ids give different handles, so a test can tell from cursorsSet which cursor was
    // chosen: id 5 becomes 0x10005.
    CursorHandle LoadCursorA(int id) override { return 0x10000 + id; }
    CursorHandle SetCursor(CursorHandle c) override {
        cursorsSet.push_back(c);
        return 0;
    }
    int MessageBox(Hwnd, const std::u16string&, const std::u16string&, std::uint32_t) override { return 1; }
    void SetClipboardText(const std::u16string& text) override { clipboard = text; }
    std::intptr_t ShellExecuteA(Hwnd, const char*, const char*, const char*, const char*, int) override {
        return 42;
    }
    void Sleep(std::uint32_t) override {}
    std::u16string GetEnvironmentVariable(std::u16string_view, bool* found) override {
        *found = false;
        return {};
    }
    LocalTime GetLocalTime() override { return {}; }
    std::u16string TimeSeparator() override { return u":"; }
    // Latin-1 stands in for the ANSI code page.
    std::u16string AnsiToUnicode(std::string_view bytes) override {
        std::u16string out;
        // Going through unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9
        // becomes U+00E9, not U+FFE9.
        for (char c : bytes) out.push_back(static_cast<unsigned char>(c));
        return out;
    }
    std::string UnicodeToAnsi(std::u16string_view text) override {
        std::string out;
        // Works on UTF-16 units, so a surrogate pair turns into two question marks.
        for (char16_t c : text) out.push_back(c < 256 ? static_cast<char>(c) : '?');
        return out;
    }
    std::u16string ModulePath() override { return u"C:\\Program Files\\Notify\\Quenlow.dll"; }
    bool ReadFile(const std::u16string& path, std::string* contents) override {
        // Recorded before the lookup, so failed reads are listed too.
        reads.push_back(path);
        auto it = files.find(path);
        // A missing file leaves contents as it was.
        if (it == files.end()) return false;
        *contents = it->second;
        return true;
    }
    void DoEvents() override {}
    // Time stands still: a difference between two calls is zero.
    std::uint64_t TickCount() override { return 0; }
};

}  // namespace ql::testing
