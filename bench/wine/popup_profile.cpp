// Where Popup's time goes beyond its 100 ms pause, step by step, on a real
// desktop: the pop-up form runs over the Win32 backend through an Os that
// notes the time of each platform call, so the calls that mark the steps
// of start-up (the pause, the style sheet's read, the enumeration, the
// title tag, the last z-order call) split the time between them.
//
//   ql_popup_profile [ROUNDS [BODY_FILE [STYLE_SHEET]]]
#include "bench/wine/wine_bench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/win32_platform.h"
#include "popup/frm_popup_msg.h"
#include "popup/thread_context.h"
#include "testkit/popup_inspector.h"

namespace {

using namespace qlbench;

// Forwards every call to the real Os and notes when the marking ones come.
class NotingOs final : public ql::Os {
public:
    explicit NotingOs(ql::Os& real) : real_(real) {}
    // Holds times in microseconds as NowUs gives them; main turns the gaps between them into ms.
    std::map<std::string, double> marks;  // first time of each mark in the current round
    int enumerations = 0;

    // Keeps the first time a name comes and ignores later ones, so a second Sleep or GetLocalTime
    // in the same round cannot move a boundary already set. main clears marks before each round;
    // without that the times of the first round would stay.
    void Mark(const char* name) {
        if (!marks.count(name)) marks[name] = NowUs();
    }

    // The two marks stand right around the real call, so whatever proc does while it runs counts
    // as enumeration.
    bool EnumWindows(EnumWindowsProc proc, std::intptr_t lParam) override {
        Mark("enumeration");
        const bool ok = real_.EnumWindows(proc, lParam);
        Mark("enumeration end");
        ++enumerations;
        return ok;
    }
    int GetWindowTextLengthA(ql::Hwnd h) override { return real_.GetWindowTextLengthA(h); }
    int GetWindowTextA(ql::Hwnd h, char* b, int n) override { return real_.GetWindowTextA(h, b, n); }
    int GetClassNameA(ql::Hwnd h, char* b, int n) override { return real_.GetClassNameA(h, b, n); }
    int IsWindowVisible(ql::Hwnd h) override { return real_.IsWindowVisible(h); }
    bool GetWindowPlacement(ql::Hwnd h, ql::WindowPlacement* p) override { return real_.GetWindowPlacement(h, p); }
    bool SystemParametersInfoWorkArea(ql::Rect* r) override { return real_.SystemParametersInfoWorkArea(r); }
    std::int32_t GetWindowLongA(ql::Hwnd h, int i) override { return real_.GetWindowLongA(h, i); }
    std::int32_t SetWindowLongA(ql::Hwnd h, int i, std::int32_t v) override { return real_.SetWindowLongA(h, i, v); }
    bool SetLayeredWindowAttributes(ql::Hwnd h, ql::Colour k, std::uint8_t a, std::uint32_t f) override {
        return real_.SetLayeredWindowAttributes(h, k, a, f);
    }
    bool SetWindowPos(ql::Hwnd h, ql::Hwnd after, int x, int y, int cx, int cy, std::uint32_t f) override {
        // A call that also moves the window does not count: it must name kHwndTop and carry
        // kSwpNoMove. The first such call ends the step before it, and its own time falls into the
        // last step.
        if (after == ql::kHwndTop && (f & ql::kSwpNoMove)) Mark("z-order");
        return real_.SetWindowPos(h, after, x, y, cx, cy, f);
    }
    bool MoveWindow(ql::Hwnd h, int x, int y, int w, int hh, bool r) override {
        return real_.MoveWindow(h, x, y, w, hh, r);
    }
    bool PostMessageA(ql::Hwnd h, std::uint32_t m, std::uintptr_t w, std::intptr_t l) override {
        return real_.PostMessageA(h, m, w, l);
    }
    ql::CursorHandle LoadCursorA(int id) override { return real_.LoadCursorA(id); }
    ql::CursorHandle SetCursor(ql::CursorHandle c) override { return real_.SetCursor(c); }
    int MessageBox(ql::Hwnd o, const std::u16string& t, const std::u16string& c, std::uint32_t s) override {
        return real_.MessageBox(o, t, c, s);
    }
    void SetClipboardText(const std::u16string& t) override { real_.SetClipboardText(t); }
    std::intptr_t ShellExecuteA(ql::Hwnd o, const char* op, const char* f, const char* p, const char* d,
                                int s) override {
        return real_.ShellExecuteA(o, op, f, p, d, s);
    }
    void Sleep(std::uint32_t ms) override {
        // Marks on both sides make the pause a step of its own, which main takes off the total at
        // the end.
        Mark("pause");
        real_.Sleep(ms);
        Mark("pause end");
    }
    std::u16string GetEnvironmentVariable(std::u16string_view n, bool* f) override {
        return real_.GetEnvironmentVariable(n, f);
    }
    ql::LocalTime GetLocalTime() override {
        // Marked before the call, so the first reading of the clock closes the placement step and
        // its own cost goes to the next.
        Mark("title tag");
        return real_.GetLocalTime();
    }
    std::u16string TimeSeparator() override { return real_.TimeSeparator(); }
    std::u16string AnsiToUnicode(std::string_view b) override { return real_.AnsiToUnicode(b); }
    std::string UnicodeToAnsi(std::u16string_view t) override { return real_.UnicodeToAnsi(t); }
    // A fixed path in place of the real one; the folder need not exist for the style sheet, as
    // ReadFile goes by the end of the path.
    std::u16string ModulePath() override { return u"C:\\bench\\Quenlow.dll"; }
    bool ReadFile(const std::u16string& path, std::string* contents) override {
        Mark("style sheet read");
        // The length is tested first because size() - 11 is unsigned: for a 4-character path it
        // would wrap round and substr would throw. Pelmark.css has 11 characters, and the
        // comparison heeds case.
        if (path.size() >= 11 && path.substr(path.size() - 11) == u"Pelmark.css") {
            // The component's own sheet, whatever folder the bench runs in.
            if (contents) *contents = sheet;
            return true;
        }
        return real_.ReadFile(path, contents);
    }
    void DoEvents() override { real_.DoEvents(); }
    std::uint64_t TickCount() override { return real_.TickCount(); }
    bool GetWindowRect(ql::Hwnd h, ql::Rect* r) override { return real_.GetWindowRect(h, r); }
    bool WatchDesktop(bool on) override { return real_.WatchDesktop(on); }
    bool TakeDesktopChanges(std::vector<ql::Hwnd>* w) override { return real_.TakeDesktopChanges(w); }

    std::string sheet;

private:
    // Not owned: the real Os must outlive this object, so main declares it first.
    ql::Os& real_;
};

// Forwards to the real window system and adds up the time of its calls
// that the construction step is made of.
class TimingWindows final : public ql::WindowSystem {
public:
    explicit TimingWindows(ql::WindowSystem& real) : real_(real) {}
    std::map<std::string, double> spent;  // ms in the current round

    std::unique_ptr<ql::NativeWindow> CreateTopLevel(ql::NativeWindowEvents* e,
                                                     const ql::TopLevelStyle& s) override {
        const double t = NowUs();
        auto w = real_.CreateTopLevel(e, s);
        spent["top-level window"] += (NowUs() - t) / 1000;
        return w;
    }
    std::unique_ptr<ql::NativeWindow> CreateChild(ql::NativeWindow& p, ql::NativeWindowEvents* e) override {
        const double t = NowUs();
        auto w = real_.CreateChild(p, e);
        // Dividing microseconds by 1000 gives ms. A new key starts from 0, and several children
        // made in one round add up under the one name.
        spent["child windows"] += (NowUs() - t) / 1000;
        return w;
    }
    int DpiX() override { return real_.DpiX(); }
    int DpiY() override { return real_.DpiY(); }
    ql::Colour GetSysColor(int i) override { return real_.GetSysColor(i); }
    ql::TextMeasurer& Measurer() override { return real_.Measurer(); }
    ql::Bitmap LoadPicture(std::string_view n) override {
        const double t = NowUs();
        ql::Bitmap b = real_.LoadPicture(n);
        spent["pictures"] += (NowUs() - t) / 1000;
        return b;
    }

private:
    ql::WindowSystem& real_;
};

// Binary mode keeps line ends as they are in the file. A file that cannot be opened gives an empty
// string, with no error.
std::string ReadBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::u16string ReadUtf8(const char* path) {
    const std::string bytes = ReadBytes(path);
    // The first call, with no buffer, asks for the length in UTF-16 units; the second fills a
    // string of that size. The byte count is passed, so no terminating null is counted: the two
    // bytes of é give n = 1. For an empty file both calls return 0 and the result is empty.
    const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string out(static_cast<std::size_t>(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                        reinterpret_cast<wchar_t*>(out.data()), n);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // 20 rounds by default and at least 3: an argument of 1, or one that is not a number, gives 3.
    const int rounds = CountArg(argc, argv, 1, 3, 20);
    auto real = ql::win32::CreateOs();
    NotingOs os(*real);
    // Both files are read before the rounds start, so their disk time is in no step.
    if (argc > 3) os.sheet = ReadBytes(argv[3]);
    auto realWindows = ql::win32::CreateWindowSystem();
    TimingWindows windows(*realWindows);
    ql::ThreadContext context(os, windows);
    context.settings.DisplayTimeSeconds = 0;
    context.settings.Header = u"Build finished";
    if (argc > 2) context.settings.Body = ReadUtf8(argv[2]);

    // The steps, in start-up's order, each from the mark before it.
    const char* const order[] = {"constructed", "pause", "pause end", "style sheet read", "enumeration",
                                 "enumeration end", "title tag", "z-order", "shown"};
    // names[i] describes the time that ends at order[i], so the two lists must keep the same
    // length and order, and kSteps must equal that length.
    const char* const names[] = {"window, child controls, fonts, pictures",
                                 "Show, up to the pause (step 1)",
                                 "(the pause)",
                                 "steps 3-9.1: header, sizes, work area, view set-up",
                                 "style sheet parse, body cleaning and pipeline, document (9.2-9.6)",
                                 "enumeration of the desktop (10)",
                                 "placement (11)",
                                 "tag, icon, transparency (12-15)",
                                 "z-order, hide and Popup's show (16-17)"};
    constexpr int kSteps = 9;
    std::vector<std::vector<double>> spent(kSteps);
    std::vector<double> total;
    std::map<std::string, std::vector<double>> parts;  // of the construction step
    // One round more than asked: round 0 warms up and is not recorded, so for 20 rounds the loop
    // runs 21 times and leaves 20 samples.
    for (int round = 0; round <= rounds; ++round) {
        os.marks.clear();
        windows.spent.clear();
        const double start = NowUs();
        // The form is constructed and shown by separate calls, so that a mark can stand between
        // them.
        auto popup = std::make_shared<ql::FrmPopupMsg>(context);
        os.Mark("constructed");
        ql::testing_popup::Inside(*popup).form().SetKeepAlive(popup);
        ql::testing_popup::Inside(*popup).form().Show();
        os.Mark("shown");
        if (round > 0) {
            double at = start;
            for (int i = 0; i < kSteps; ++i) {
                // A mark that did not come in this round takes the time of the one before: its
                // step counts 0 and the next mark that did come gets the time. With start at 0,
                // constructed at 4000 and pause at 5500 us, the first steps are 4.0 and 1.5 ms;
                // were constructed missing, 0 and 5.5. The steps of a round thus add up to its
                // total.
                const double t = os.marks.count(order[i]) ? os.marks[order[i]] : at;
                spent[static_cast<std::size_t>(i)].push_back((t - at) / 1000);
                at = t;
            }
            total.push_back((os.marks["shown"] - start) / 1000);
            // Reading with [] gives 0 for a part that had no call, so each part gets one sample
            // per recorded round. The calls counted are those up to the end of Show, not just
            // those of the constructor.
            for (const char* part : {"top-level window", "child windows", "pictures"})
                parts[part].push_back(windows.spent[part]);
        }
        // Messages are pumped once the round's times are taken, so work done here, and any mark it
        // adds, is in no figure.
        Pump(30);
        ql::testing_popup::Inside(*popup).form().Unload();
        popup.reset();
        Pump(30);
    }
    std::printf("Popup step by step, median of %d rounds (ms):\n", rounds);
    for (int i = 0; i < kSteps; ++i) {
        std::printf("  %-70s %8.2f\n", names[i], Median(spent[static_cast<std::size_t>(i)]));
        if (i == 0)
            for (const auto& [part, ms] : parts) std::printf("    %-68s %8.2f\n", part.c_str(), Median(ms));
    }
    std::printf("  %-70s %8.2f\n", "total", Median(total));
    // A difference of two medians, spent[2] being the pause: 131.0 in total and 100.5 of pause
    // give 30.5. As medians, the lines above need not add up to the total.
    std::printf("  %-70s %8.2f\n", "total beyond the pause", Median(total) - Median(spent[2]));
    return 0;
}
