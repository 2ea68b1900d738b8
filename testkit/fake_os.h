// An Os for the HTML layer's and the view's tests, benchmarks and fuzz
// targets: files from a map, the cursor and clipboard written down, window
// calls succeeding, and a clock that moves only when the code waits (each
// DoEvents round advances it by a fixed step and runs an optional hook, a
// test's stand-in for the messages that run meanwhile; Sleep advances it
// by the time asked). Everything else is inert.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/null_os.h"

namespace ql::testing {

class FakeOs : public NullOs {
public:
    std::map<std::u16string, std::string> files;
    std::vector<std::u16string> reads;  // every path asked for, in order
    std::vector<CursorHandle> cursorsSet;
    std::u16string clipboard;

    std::uint64_t now = 1000;
    std::uint64_t stepMs = 10;
    int doEventsCalls = 0;
    std::function<void()> onDoEvents;

    bool SystemParametersInfoWorkArea(Rect* r) override {
        *r = Rect{0, 0, 1024, 768};
        return true;
    }
    bool SetLayeredWindowAttributes(Hwnd, Colour, std::uint8_t, std::uint32_t) override { return true; }
    bool SetWindowPos(Hwnd, Hwnd, int, int, int, int, std::uint32_t) override { return true; }
    bool MoveWindow(Hwnd, int, int, int, int, bool) override { return true; }
    bool PostMessageA(Hwnd, std::uint32_t, std::uintptr_t, std::intptr_t) override { return true; }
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
    std::u16string ModulePath() override { return u"C:\\Program Files\\Notify\\Quenlow.dll"; }
    // Images: the same map, within the cap.
    bool ReadLocalFile(const std::u16string& path, std::size_t maxBytes, std::string* contents) override {
        std::string bytes;
        if (!ReadFile(path, &bytes) || bytes.size() > maxBytes) return false;
        *contents = std::move(bytes);
        return true;
    }
    // Image files, through a reader as the view asks for them: identities
    // names the file a path spells (the path itself when absent; the file's
    // bytes are those of files[identity]), a path in stalling never answers,
    // and every byte handed over is counted.
    std::map<std::u16string, std::u16string> identities;
    std::vector<std::u16string> stalling;
    std::size_t imageBytesRead = 0;
    int imageOpens = 0;
    std::uint64_t stallMs = 60000;  // how long a stalled read holds the clock

    class FakeImageFiles : public ImageFiles {
    public:
        explicit FakeImageFiles(FakeOs& os) : os_(os) {}
        Outcome Read(const std::u16string& path, std::size_t maxBytes, std::uint32_t waitMs,
                     std::u16string* identity, std::string* bytes) override {
            ++os_.imageOpens;
            if (std::find(os_.stalling.begin(), os_.stalling.end(), path) != os_.stalling.end()) {
                // The caller waited for all it allowed.
                os_.now += waitMs;
                return Outcome::kLate;
            }
            auto known = os_.identities.find(path);
            *identity = known == os_.identities.end() ? path : known->second;
            if (std::find(seen_.begin(), seen_.end(), *identity) != seen_.end()) return Outcome::kAgain;
            std::string contents;
            // The file itself, under the name its identity gives.
            if (!os_.ReadLocalFile(*identity, maxBytes, &contents)) return Outcome::kRefused;
            seen_.push_back(*identity);
            os_.imageBytesRead += contents.size();
            *bytes = std::move(contents);
            return Outcome::kRead;
        }

    private:
        FakeOs& os_;
        std::vector<std::u16string> seen_;
    };
    std::unique_ptr<ImageFiles> NewImageFiles() override { return std::make_unique<FakeImageFiles>(*this); }

    bool ReadFile(const std::u16string& path, std::string* contents) override {
        reads.push_back(path);
        auto it = files.find(path);
        if (it == files.end()) return false;
        *contents = it->second;
        return true;
    }

    void DoEvents() override {
        ++doEventsCalls;
        now += stepMs;
        if (onDoEvents) onDoEvents();
    }
    std::uint64_t TickCount() override { return now; }
    void Sleep(std::uint32_t ms) override { now += ms; }
};

}  // namespace ql::testing
