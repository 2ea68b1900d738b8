// probe2.exe: the motion, desktop-service and rendering tests' second
// process. It holds windows of its own, runs the desktop services of the
// component's own code against the real desktop, and times what the
// pop-ups of other processes do after a click, a close or a kill.
//
//   probe2 hold SECONDS [--hidden-tags N] [--plain N] [--title TEXT]
//       makes N hidden tagged windows (old dates, so they sort first),
//       N hidden plain windows and one hidden window titled TEXT (set
//       through the Unicode call); prints "held=HWND" for each and
//       "ready", then pumps until SECONDS pass or `probe2 stop`
//   probe2 stop                ends every holding probe2
//   probe2 enum [--own-hidden N] [--read HWND]... [--dead]
//       makes N hidden tagged windows of its own, then enumerates through
//       the desktop services and prints one line per recognised pop-up, in
//       the registry's order (oldest first):
//         order= hwnd= pid= own= visible= top= height= width=
//       (top, height, width from the placement readers); for each --read
//       the title as GetWindowTitle returns it: "read=HWND\ttitle=<UTF-8>";
//       with --dead the readers of a destroyed window: "dead top= height= width="
//   probe2 gap ACTION TIMEOUT_MS --mover HWND --top T [--gone HWND]
//       ACTION is "click X Y", "close HWND" or "kill-rising"; then polls
//       every 2 ms until HWND --gone has gone and --mover's top is T;
//       prints "gone_ms= moved_ms=" (times from the action, -1 when not
//       seen); exit 1 on timeout. kill-rising first waits for a visible
//       tagged window that is not yet top-most ("looking" once it looks),
//       kills its process and prints "killed_pid= killed_hwnd= killed_top=".
//   probe2 life TIMEOUT_MS --title TEXT
//       follows the one window whose title contains TEXT: prints
//       "visible_ms= topmost_ms= gone_ms=" from its first sight, and
//       "rising_topmost=0|1" (whether it was ever seen top-most while
//       still moving up)
//   probe2 visible-most MS --title TEXT   every 2 ms for MS ms, the visible
//       windows whose title contains TEXT: "samples= seen= over_four= most="
//       (seen: samples with at least one; over_four: with more than four)
//   probe2 overlaps --title TEXT   pairs of visible matching windows whose
//       rectangles intersect: "overlaps=N"
//   probe2 pixels X Y W H          counts pixels of the screen rectangle:
//       "total= red= dark=" (red: R >= 160, G and B <= 90)
//   probe2 click-child HWND X Y    posts a left click to the deepest child
//       of HWND at client point (X, Y) of HWND
//   probe2 acp                     the ANSI code page
//   probe2 restack ACTION TIMEOUT_MS --mover HWND --top T [--height H]
//       ACTION is "none", "retitle HWND TEXT", "move HWND X Y W H",
//       "tagged TEXT X Y" (a visible window of this process titled TEXT,
//       344 x 82 at X, Y, kept until the end), "kill PID" (TerminateProcess)
//       or "await" (the action is the first sight of a visible tagged
//       window that was not there at the start, which is then the mover
//       when --mover is 0; "watching" once it looks); with "tagged" too,
//       --mover 0 is the window made; then polls every 2 ms until
//       --mover's top is T (and its height H); prints "acted_at_ms=
//       reached_at_ms= moved_ms=" (the performance counter, shared by all
//       processes, and the time from the action; -1 when not seen)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "desktop/enumeration.h"
#include "desktop/geometry.h"
#include "desktop/registry.h"
#include "platform/win32/win32_platform.h"
#include "testkit/registry_refresh.h"
#include "testkit/wine_test_util.h"

namespace {

const char* const kStopEvent = "QuenlowProbe2Stop";
const char* const kTag = "Vyr Popup";

using qlwine::HandleValue;
using qlwine::NowMs;
using qlwine::ParseHandle;
using qlwine::SendClick;

std::string Title(HWND hwnd) {
    char buffer[512] = {};
    GetWindowTextA(hwnd, buffer, sizeof buffer);
    return buffer;
}
bool Tagged(HWND hwnd) { return Title(hwnd).find(kTag) != std::string::npos; }

std::wstring Widen(const char* utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), n);
    out.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
    return out;
}
std::string Utf8(const std::u16string& text) {
    std::wstring w(text.begin(), text.end());
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Argument n as typed: the narrow argv holds it in the ANSI code page.
std::wstring WideArgument(int n) {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring out = n < count ? args[n] : L"";
    LocalFree(args);
    return out;
}

const wchar_t* RegisterPlainClass() {
    static const wchar_t* name = L"QuenlowProbe2Window";
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name;
    RegisterClassW(&wc);
    return name;
}

// Tagged titles a day and more before any real pop-up, oldest first.
std::vector<HWND> MakeHiddenTagged(int count, const char* day) {
    const wchar_t* cls = RegisterPlainClass();
    std::vector<HWND> made;
    for (int i = 0; i < count; ++i) {
        char title[160];
        std::snprintf(title, sizeof title, "%80sVyr Popup%s 00:00:0%d.%05d", "", day, i, i * 100);
        HWND w = CreateWindowExW(WS_EX_TOOLWINDOW, cls, Widen(title).c_str(), WS_POPUP, 0, 0, 344, 82,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        made.push_back(w);
    }
    return made;
}

int Hold(int argc, char** argv) {
    if (argc < 3) return 2;
    DWORD seconds = std::strtoul(argv[2], nullptr, 10);
    int tagged = 0, plain = 0;
    std::vector<std::wstring> titles;
    for (int i = 3; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--hidden-tags") tagged = std::atoi(argv[i + 1]);
        else if (a == "--plain") plain = std::atoi(argv[i + 1]);
        else if (a == "--title") titles.push_back(WideArgument(i + 1));
        else return 2;
    }
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, kStopEvent);
    std::vector<HWND> held = MakeHiddenTagged(tagged, "2000-01-02");
    const wchar_t* cls = RegisterPlainClass();
    for (int i = 0; i < plain; ++i) {
        std::wstring t = L"Untitled - some program " + std::to_wstring(i);
        held.push_back(CreateWindowExW(0, cls, t.c_str(), WS_POPUP, 0, 0, 100, 50, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr));
    }
    for (const std::wstring& t : titles)
        held.push_back(CreateWindowExW(0, cls, t.c_str(), WS_POPUP, 0, 0, 100, 50, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr));
    for (HWND w : held) std::printf("held=0x%llX\n", HandleValue(w));
    std::printf("ready\n");
    DWORD start = GetTickCount();
    while (GetTickCount() - start < seconds * 1000) {
        if (MsgWaitForMultipleObjects(1, &stop, FALSE, 100, QS_ALLINPUT) == WAIT_OBJECT_0) break;
        qlwine::DrainMessages();
    }
    for (HWND w : held) DestroyWindow(w);
    return 0;
}

int Stop() {
    HANDLE stop = OpenEventA(EVENT_MODIFY_STATE, FALSE, kStopEvent);
    if (stop == nullptr) return 0;
    SetEvent(stop);
    return 0;
}

int Enum(int argc, char** argv) {
    int ownHidden = 0;
    bool dead = false;
    std::vector<HWND> reads;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--own-hidden" && i + 1 < argc) ownHidden = std::atoi(argv[++i]);
        else if (a == "--read" && i + 1 < argc) reads.push_back(ParseHandle(argv[++i]));
        else if (a == "--dead") dead = true;
        else return 2;
    }
    std::vector<HWND> own = MakeHiddenTagged(ownHidden, "2000-01-01");
    auto os = ql::win32::CreateOs();
    ql::EnumerationState enumeration;
    ql::RegistryState registry;
    ql::testing_desktop::RefreshRegistry(*os, enumeration, registry, 1);
    for (std::int32_t i = 0; i <= registry.ArrayCount; ++i) {
        ql::Hwnd h = ql::PopupKeyHandle(registry.strArray[static_cast<size_t>(i)]);
        HWND hwnd = reinterpret_cast<HWND>(static_cast<intptr_t>(h));
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        std::printf("order=%d\thwnd=0x%llX\tpid=%lu\town=%d\tvisible=%d\ttop=%d\theight=%d\twidth=%d\n", i,
                    HandleValue(hwnd), static_cast<unsigned long>(pid), pid == GetCurrentProcessId() ? 1 : 0,
                    IsWindowVisible(hwnd) ? 1 : 0, ql::GetWindowTopPx(*os, h), ql::GetWindowHeightPx(*os, h),
                    ql::GetWindowWidthPx(*os, h));
    }
    for (HWND hwnd : reads) {
        std::u16string title = ql::GetWindowTitle(*os, static_cast<ql::Hwnd>(reinterpret_cast<intptr_t>(hwnd)));
        std::printf("read=0x%llX\ttitle=%s\n", HandleValue(hwnd), Utf8(title).c_str());
    }
    if (dead) {
        HWND w = CreateWindowExW(0, RegisterPlainClass(), L"doomed", WS_POPUP, 10, 20, 30, 40, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ql::Hwnd h = static_cast<ql::Hwnd>(reinterpret_cast<intptr_t>(w));
        std::printf("alive top=%d\theight=%d\twidth=%d\n", ql::GetWindowTopPx(*os, h),
                    ql::GetWindowHeightPx(*os, h), ql::GetWindowWidthPx(*os, h));
        DestroyWindow(w);
        std::printf("dead top=%d\theight=%d\twidth=%d\n", ql::GetWindowTopPx(*os, h),
                    ql::GetWindowHeightPx(*os, h), ql::GetWindowWidthPx(*os, h));
    }
    for (HWND w : own) DestroyWindow(w);
    return 0;
}

RECT RectOf(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

struct Rising {
    HWND hwnd = nullptr;
};
BOOL CALLBACK FindRising(HWND hwnd, LPARAM lParam) {
    if (IsWindowVisible(hwnd) && Tagged(hwnd) && !(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST)) {
        reinterpret_cast<Rising*>(lParam)->hwnd = hwnd;
        return FALSE;
    }
    return TRUE;
}

int Gap(int argc, char** argv) {
    if (argc < 4) return 2;
    std::string action = argv[2];
    int i = 3;
    int clickX = 0, clickY = 0;
    HWND target = nullptr;
    if (action == "click") {
        if (argc < 6) return 2;
        clickX = std::atoi(argv[3]);
        clickY = std::atoi(argv[4]);
        i = 5;
    } else if (action == "close") {
        target = ParseHandle(argv[3]);
        i = 4;
    } else if (action != "kill-rising") {
        return 2;
    }
    DWORD timeout = std::strtoul(argv[i++], nullptr, 10);
    HWND mover = nullptr, gone = nullptr;
    long top = 0;
    for (; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--mover") mover = ParseHandle(argv[i + 1]);
        else if (a == "--top") top = std::atol(argv[i + 1]);
        else if (a == "--gone") gone = ParseHandle(argv[i + 1]);
        else return 2;
    }
    if (action == "kill-rising") {
        Rising rising;
        double until = NowMs() + timeout;
        std::printf("looking\n");
        while (rising.hwnd == nullptr && NowMs() < until) {
            EnumWindows(FindRising, reinterpret_cast<LPARAM>(&rising));
            if (rising.hwnd == nullptr) Sleep(2);
        }
        if (rising.hwnd == nullptr) {
            std::fprintf(stderr, "probe2: no rising pop-up seen\n");
            return 1;
        }
        DWORD pid = 0;
        GetWindowThreadProcessId(rising.hwnd, &pid);
        long risingTop = RectOf(rising.hwnd).top;
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        if (process == nullptr || !TerminateProcess(process, 9)) {
            std::fprintf(stderr, "probe2: cannot kill process %lu\n", static_cast<unsigned long>(pid));
            return 1;
        }
        std::printf("killed_pid=%lu\tkilled_hwnd=0x%llX\tkilled_top=%ld\n", static_cast<unsigned long>(pid),
                    HandleValue(rising.hwnd), risingTop);
        if (gone == nullptr) gone = rising.hwnd;
    }
    double start = NowMs();
    if (action == "click") SendClick(clickX, clickY);
    if (action == "close") PostMessageA(target, WM_CLOSE, 0, 0);
    double goneMs = gone == nullptr ? 0 : -1, movedMs = -1;
    for (;;) {
        double now = NowMs() - start;
        if (goneMs < 0 && !IsWindow(gone)) goneMs = now;
        if (movedMs < 0 && RectOf(mover).top == top) movedMs = now;
        if (goneMs >= 0 && movedMs >= 0) break;
        if (now > timeout) break;
        Sleep(2);
    }
    std::printf("gone_ms=%.0f\tmoved_ms=%.0f\tmover_top=%ld\n", goneMs, movedMs, RectOf(mover).top);
    return goneMs >= 0 && movedMs >= 0 ? 0 : 1;
}

struct TitleSearch {
    std::string text;
    HWND found = nullptr;
};
BOOL CALLBACK FindTitle(HWND hwnd, LPARAM lParam) {
    auto* s = reinterpret_cast<TitleSearch*>(lParam);
    if (Title(hwnd).find(s->text) != std::string::npos) {
        s->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

int Life(int argc, char** argv) {
    if (argc < 5 || std::string(argv[3]) != "--title") return 2;
    DWORD timeout = std::strtoul(argv[2], nullptr, 10);
    TitleSearch search{argv[4]};
    double start = NowMs();
    while (search.found == nullptr) {
        EnumWindows(FindTitle, reinterpret_cast<LPARAM>(&search));
        if (NowMs() - start > timeout) return 1;
        if (search.found == nullptr) Sleep(2);
    }
    HWND hwnd = search.found;
    double first = NowMs(), visibleMs = -1, topmostMs = -1, goneMs = -1;
    long lastTop = RectOf(hwnd).top;
    bool risingTopmost = false;
    // Each change seen, for the log when the window rose while top-most.
    std::string changes;
    bool lastTopmost = false;
    for (;;) {
        double now = NowMs() - first;
        if (!IsWindow(hwnd)) {
            goneMs = now;
            break;
        }
        bool topmost = (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        // A window destroyed since IsWindow has no rectangle; a zeroed one
        // would read as a rise to the top of the screen. The next pass sees
        // it gone.
        RECT r{};
        if (GetWindowRect(hwnd, &r)) {
            long t = r.top;
            if (visibleMs < 0 && IsWindowVisible(hwnd)) visibleMs = now;
            if (topmostMs < 0 && topmost) topmostMs = now;
            if (topmost && t < lastTop && topmostMs >= 0 && now - topmostMs > 5) risingTopmost = true;
            if (t != lastTop || topmost != lastTopmost) {
                char line[64];
                std::snprintf(line, sizeof line, " %.0fms:top=%ld%s", now, t, topmost ? ",topmost" : "");
                changes += line;
            }
            lastTop = t;
            lastTopmost = topmost;
        }
        if (now > timeout) break;
        Sleep(2);
    }
    std::printf("visible_ms=%.0f\ttopmost_ms=%.0f\tgone_ms=%.0f\trising_topmost=%d\n", visibleMs, topmostMs, goneMs,
                risingTopmost ? 1 : 0);
    if (risingTopmost) std::fprintf(stderr, "life: changes seen:%s\n", changes.c_str());
    return goneMs >= 0 ? 0 : 1;
}

struct Collect {
    std::string text;
    std::vector<HWND> found{};
};
BOOL CALLBACK CollectTitle(HWND hwnd, LPARAM lParam) {
    auto* c = reinterpret_cast<Collect*>(lParam);
    if (IsWindowVisible(hwnd) && Title(hwnd).find(c->text) != std::string::npos) c->found.push_back(hwnd);
    return TRUE;
}

// Counts the visible windows whose title contains TEXT every 2 ms for MS
// ms, from another process than the pop-ups' own.
int VisibleMost(int argc, char** argv) {
    if (argc < 5 || std::string(argv[3]) != "--title") return 2;
    const double until = NowMs() + std::atof(argv[2]);
    const std::string text = argv[4];
    long samples = 0, seen = 0, over = 0;
    size_t most = 0;
    std::printf("sampling\n");
    while (NowMs() < until) {
        Collect c{text};
        EnumWindows(CollectTitle, reinterpret_cast<LPARAM>(&c));
        ++samples;
        if (!c.found.empty()) ++seen;
        if (c.found.size() > 4) ++over;
        most = std::max(most, c.found.size());
        Sleep(2);
    }
    std::printf("samples=%ld\tseen=%ld\tover_four=%ld\tmost=%zu\n", samples, seen, over, most);
    return 0;
}

int Overlaps(int argc, char** argv) {
    if (argc < 4 || std::string(argv[2]) != "--title") return 2;
    Collect c{argv[3]};
    EnumWindows(CollectTitle, reinterpret_cast<LPARAM>(&c));
    int overlaps = 0;
    for (size_t i = 0; i < c.found.size(); ++i)
        for (size_t j = i + 1; j < c.found.size(); ++j) {
            RECT a = RectOf(c.found[i]), b = RectOf(c.found[j]), both;
            if (IntersectRect(&both, &a, &b)) ++overlaps;
        }
    std::printf("windows=%zu\toverlaps=%d\n", c.found.size(), overlaps);
    return 0;
}

int ReStack(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string action = argv[2];
    int i = 3;
    HWND target = nullptr;
    std::wstring text;
    int x = 0, y = 0, w = 0, h = 0;
    if (action == "retitle" && argc > 5) {
        target = ParseHandle(argv[3]);
        text = WideArgument(4);
        i = 5;
    } else if (action == "move" && argc > 8) {
        target = ParseHandle(argv[3]);
        x = std::atoi(argv[4]);
        y = std::atoi(argv[5]);
        w = std::atoi(argv[6]);
        h = std::atoi(argv[7]);
        i = 8;
    } else if (action == "tagged" && argc > 6) {
        text = WideArgument(3);
        x = std::atoi(argv[4]);
        y = std::atoi(argv[5]);
        i = 6;
    } else if (action == "kill" && argc > 4) {
        target = reinterpret_cast<HWND>(static_cast<intptr_t>(std::atol(argv[3])));  // a process id
        i = 4;
    } else if (action == "await") {
    } else if (action != "none") {
        return 2;
    }
    const DWORD timeout = std::strtoul(argv[i++], nullptr, 10);
    HWND mover = nullptr;
    long top = 0, height = -1;
    for (; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--mover") mover = ParseHandle(argv[i + 1]);
        else if (a == "--top") top = std::atol(argv[i + 1]);
        else if (a == "--height") height = std::atol(argv[i + 1]);
        else return 2;
    }
    HWND made = nullptr;
    if (action == "await") {
        Collect before{kTag};
        EnumWindows(CollectTitle, reinterpret_cast<LPARAM>(&before));
        std::printf("watching\n");
        HWND fresh = nullptr;
        const double until = NowMs() + timeout;
        while (fresh == nullptr && NowMs() < until) {
            Collect now{kTag};
            EnumWindows(CollectTitle, reinterpret_cast<LPARAM>(&now));
            for (HWND w : now.found)
                if (std::find(before.found.begin(), before.found.end(), w) == before.found.end()) fresh = w;
            if (fresh == nullptr) Sleep(2);
        }
        if (fresh == nullptr) return 1;
        if (mover == nullptr) mover = fresh;
    }
    if (action == "kill") {
        HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(reinterpret_cast<intptr_t>(target)));
        if (process == nullptr) return 1;
        TerminateProcess(process, 9);
        CloseHandle(process);
    }
    const double acted = NowMs();
    if (action == "retitle") SetWindowTextW(target, text.c_str());
    if (action == "move") MoveWindow(target, x, y, w, h, TRUE);
    if (action == "tagged")
        made = CreateWindowExW(0, RegisterPlainClass(), text.c_str(), WS_POPUP | WS_VISIBLE, x, y, 344, 82, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
    if (made && mover == nullptr) mover = made;
    double reached = -1;
    for (;;) {
        qlwine::DrainMessages();
        const RECT r = RectOf(mover);
        if (r.top == top && (height < 0 || r.bottom - r.top == height)) {
            reached = NowMs();
            break;
        }
        if (NowMs() - acted > timeout) break;
        Sleep(2);
    }
    std::printf("acted_at_ms=%.0f\treached_at_ms=%.0f\tmoved_ms=%.0f\tmover_top=%ld\n", acted, reached,
                reached < 0 ? -1.0 : reached - acted, RectOf(mover).top);
    if (made) DestroyWindow(made);
    return reached >= 0 ? 0 : 1;
}

int Pixels(int argc, char** argv) {
    if (argc < 6) return 2;
    int x = std::atoi(argv[2]), y = std::atoi(argv[3]), w = std::atoi(argv[4]), h = std::atoi(argv[5]);
    HDC screen = GetDC(nullptr);
    long total = 0, red = 0, dark = 0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            COLORREF c = GetPixel(screen, x + i, y + j);
            int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
            ++total;
            if (r >= 160 && g <= 90 && b <= 90) ++red;
            if (r < 100 && g < 100 && b < 100) ++dark;
        }
    ReleaseDC(nullptr, screen);
    std::printf("total=%ld\tred=%ld\tdark=%ld\n", total, red, dark);
    return 0;
}

int ClickChild(int argc, char** argv) {
    if (argc < 5) return 2;
    HWND top = ParseHandle(argv[2]);
    POINT pt{std::atoi(argv[3]), std::atoi(argv[4])};
    HWND target = top;
    POINT local = pt;
    for (;;) {
        HWND child = ChildWindowFromPointEx(target, local, CWP_SKIPINVISIBLE);
        if (child == nullptr || child == target) break;
        MapWindowPoints(target, child, &local, 1);
        target = child;
    }
    LPARAM at = MAKELPARAM(local.x, local.y);
    PostMessageA(target, WM_MOUSEMOVE, 0, at);
    PostMessageA(target, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(target, WM_LBUTTONUP, 0, at);
    std::printf("target=0x%llX\tx=%ld\ty=%ld\n", HandleValue(target), local.x, local.y);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc >= 2) {
        std::string command = argv[1];
        if (command == "hold") return Hold(argc, argv);
        if (command == "stop") return Stop();
        if (command == "enum") return Enum(argc, argv);
        if (command == "gap") return Gap(argc, argv);
        if (command == "life") return Life(argc, argv);
        if (command == "overlaps") return Overlaps(argc, argv);
        if (command == "visible-most") return VisibleMost(argc, argv);
        if (command == "pixels") return Pixels(argc, argv);
        if (command == "restack") return ReStack(argc, argv);
        if (command == "click-child") return ClickChild(argc, argv);
        if (command == "acp") {
            std::printf("acp=%u\n", GetACP());
            return 0;
        }
    }
    std::fprintf(stderr, "usage: probe2 hold|stop|enum|gap|life|overlaps|pixels|click-child|acp ...\n");
    return 2;
}
