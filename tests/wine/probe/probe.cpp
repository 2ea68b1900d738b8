// probe.exe: looks at the desktop from a second process, as another
// program would see the pop-ups, and pokes at it.
//
//   probe list [--all] [--title TEXT] [--class NAME]
//       one line per top-level window (visible ones unless --all) whose
//       title contains TEXT and whose class is NAME
//   probe wait COUNT TIMEOUT_MS [--title TEXT] [--class NAME] [--topmost]
//              [--stable MS]
//       waits until at least COUNT visible matching windows exist (and,
//       with --stable, none of them has moved for MS milliseconds), then
//       lists them; exit 1 on timeout. --topmost matches top-most windows
//       only.
//   probe gone TIMEOUT_MS [--title TEXT] [--class NAME]
//       waits until no visible matching window is left; exit 1 on timeout
//   probe workarea             the work area: left= top= right= bottom= (pixels)
//   probe click X Y            left click at a screen point
//   probe close HWND           posts WM_CLOSE (HWND in hex or decimal)
//   probe msgbox TIMEOUT_MS [--title TEXT] [--keep | --hide | --show] [--all]
//       waits for a visible (with --all: any) message box, prints its title
//       and text and dismisses it, unless --keep leaves it, --hide hides it
//       or --show shows it again; exit 1 when none appears
//
// A window line is tab-separated key=value pairs:
//   hwnd= title= class= left= top= width= height= visible= topmost=
//   layered= toolwindow= appwindow= owner= alpha= exstyle= style= pid=
// Titles are the ANSI text, with bytes outside printable ASCII, tabs and
// backslashes written as \xNN. alpha is the layered alpha (0-255) or -1
// when the window is not layered or has no alpha set.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "testkit/wine_test_util.h"

namespace {

using qlwine::HandleValue;

struct Filter {
    bool all = false;
    bool topmost = false;
    DWORD stableMs = 0;
    std::string title;
    std::string className;
    bool hasClass = false;
};

std::string Escape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c >= 0x7F || c == '\\' || c == '\t') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string TitleOf(HWND hwnd) {
    int length = GetWindowTextLengthA(hwnd);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int got = GetWindowTextA(hwnd, text.data(), length + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

std::string ClassOf(HWND hwnd) {
    char name[256] = {};
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

bool Matches(HWND hwnd, const Filter& filter) {
    if (!filter.all && !IsWindowVisible(hwnd)) return false;
    if (filter.topmost && !(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST)) return false;
    if (!filter.title.empty() && TitleOf(hwnd).find(filter.title) == std::string::npos) return false;
    if (filter.hasClass && ClassOf(hwnd) != filter.className) return false;
    return true;
}

struct Search {
    const Filter* filter;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM lParam) {
    auto* search = reinterpret_cast<Search*>(lParam);
    if (Matches(hwnd, *search->filter)) search->found.push_back(hwnd);
    return TRUE;
}

std::vector<HWND> TopLevelWindows(const Filter& filter) {
    Search search{&filter, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void PrintWindow(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    LONG ex = GetWindowLongA(hwnd, GWL_EXSTYLE);
    LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    int alpha = -1;
    if (ex & WS_EX_LAYERED) {
        BYTE a = 0;
        DWORD flags = 0;
        COLORREF key = 0;
        if (GetLayeredWindowAttributes(hwnd, &key, &a, &flags) && (flags & LWA_ALPHA)) alpha = a;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    std::printf(
        "hwnd=0x%llX\ttitle=%s\tclass=%s\tleft=%ld\ttop=%ld\twidth=%ld\theight=%ld\tvisible=%d\t"
        "topmost=%d\tlayered=%d\ttoolwindow=%d\tappwindow=%d\towner=0x%llX\talpha=%d\t"
        "exstyle=0x%08lX\tstyle=0x%08lX\tpid=%lu\n",
        HandleValue(hwnd), Escape(TitleOf(hwnd)).c_str(), Escape(ClassOf(hwnd)).c_str(), r.left,
        r.top, r.right - r.left, r.bottom - r.top, IsWindowVisible(hwnd) ? 1 : 0,
        (ex & WS_EX_TOPMOST) ? 1 : 0, (ex & WS_EX_LAYERED) ? 1 : 0, (ex & WS_EX_TOOLWINDOW) ? 1 : 0,
        (ex & WS_EX_APPWINDOW) ? 1 : 0, HandleValue(GetWindow(hwnd, GW_OWNER)), alpha,
        static_cast<unsigned long>(ex), static_cast<unsigned long>(style),
        static_cast<unsigned long>(pid));
}

enum class BoxAction { Dismiss, Keep, Hide, Show };

// Parses the options after the positional arguments; false on an unknown one.
bool ParseFilter(int argc, char** argv, int first, Filter& filter, BoxAction* action = nullptr) {
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--all") {
            filter.all = true;
        } else if (a == "--topmost") {
            filter.topmost = true;
        } else if (a == "--stable" && i + 1 < argc) {
            filter.stableMs = std::strtoul(argv[++i], nullptr, 10);
        } else if (a == "--title" && i + 1 < argc) {
            filter.title = argv[++i];
        } else if (a == "--class" && i + 1 < argc) {
            filter.className = argv[++i];
            filter.hasClass = true;
        } else if (a == "--keep" && action != nullptr) {
            *action = BoxAction::Keep;
        } else if (a == "--hide" && action != nullptr) {
            *action = BoxAction::Hide;
        } else if (a == "--show" && action != nullptr) {
            *action = BoxAction::Show;
        } else {
            std::fprintf(stderr, "probe: unknown option %s\n", a.c_str());
            return false;
        }
    }
    return true;
}

int List(int argc, char** argv) {
    Filter filter;
    if (!ParseFilter(argc, argv, 2, filter)) return 2;
    for (HWND hwnd : TopLevelWindows(filter)) PrintWindow(hwnd);
    return 0;
}

int Wait(int argc, char** argv) {
    if (argc < 4) return 2;
    size_t count = std::strtoul(argv[2], nullptr, 10);
    DWORD timeout = std::strtoul(argv[3], nullptr, 10);
    Filter filter;
    if (!ParseFilter(argc, argv, 4, filter)) return 2;
    DWORD start = GetTickCount();
    std::vector<std::pair<HWND, RECT>> last;
    DWORD lastChange = start;
    for (;;) {
        auto found = TopLevelWindows(filter);
        std::vector<std::pair<HWND, RECT>> now;
        for (HWND hwnd : found) {
            RECT r{};
            GetWindowRect(hwnd, &r);
            now.emplace_back(hwnd, r);
        }
        bool same = now.size() == last.size();
        for (size_t i = 0; same && i < now.size(); ++i) {
            same = now[i].first == last[i].first && EqualRect(&now[i].second, &last[i].second);
        }
        if (!same) {
            last = now;
            lastChange = GetTickCount();
        }
        if (found.size() >= count && GetTickCount() - lastChange >= filter.stableMs) {
            for (HWND hwnd : found) PrintWindow(hwnd);
            return 0;
        }
        if (GetTickCount() - start > timeout) {
            std::fprintf(stderr, "probe: %zu of %zu windows after %lu ms\n", found.size(), count,
                         static_cast<unsigned long>(timeout));
            for (HWND hwnd : found) PrintWindow(hwnd);
            return 1;
        }
        Sleep(20);
    }
}

int Gone(int argc, char** argv) {
    if (argc < 3) return 2;
    DWORD timeout = std::strtoul(argv[2], nullptr, 10);
    Filter filter;
    if (!ParseFilter(argc, argv, 3, filter)) return 2;
    DWORD start = GetTickCount();
    for (;;) {
        auto found = TopLevelWindows(filter);
        if (found.empty()) return 0;
        if (GetTickCount() - start > timeout) {
            std::fprintf(stderr, "probe: %zu windows left after %lu ms\n", found.size(),
                         static_cast<unsigned long>(timeout));
            for (HWND hwnd : found) PrintWindow(hwnd);
            return 1;
        }
        Sleep(20);
    }
}

int WorkArea() {
    RECT r{};
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0)) return 1;
    std::printf("left=%ld\ttop=%ld\tright=%ld\tbottom=%ld\n", r.left, r.top, r.right, r.bottom);
    return 0;
}

int Click(int argc, char** argv) {
    if (argc < 4) return 2;
    return qlwine::SendClick(std::atoi(argv[2]), std::atoi(argv[3])) ? 0 : 1;
}

int Close(int argc, char** argv) {
    if (argc < 3) return 2;
    return PostMessageA(qlwine::ParseHandle(argv[2]), WM_CLOSE, 0, 0) ? 0 : 1;
}

int MsgBox(int argc, char** argv) {
    if (argc < 3) return 2;
    DWORD timeout = std::strtoul(argv[2], nullptr, 10);
    Filter filter;
    filter.className = "#32770";
    filter.hasClass = true;
    BoxAction action = BoxAction::Dismiss;
    if (!ParseFilter(argc, argv, 3, filter, &action)) return 2;
    DWORD start = GetTickCount();
    for (;;) {
        auto found = TopLevelWindows(filter);
        if (!found.empty()) {
            HWND box = found.front();
            // The message box's text is the static control with id 0xFFFF.
            char text[4096] = {};
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
            std::printf("msgbox=0x%llX\ttitle=%s\ttext=%s\n", HandleValue(box),
                        Escape(TitleOf(box)).c_str(), Escape(text).c_str());
            std::fflush(stdout);
            if (action == BoxAction::Dismiss) {
                // The box's own default button ends it the way a user would.
                DWORD def = static_cast<DWORD>(SendMessageA(box, DM_GETDEFID, 0, 0));
                WORD id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
                PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
            } else if (action == BoxAction::Hide || action == BoxAction::Show) {
                ShowWindowAsync(box, action == BoxAction::Hide ? SW_HIDE : SW_SHOWNA);
            }
            return 0;
        }
        if (GetTickCount() - start > timeout) {
            std::fprintf(stderr, "probe: no message box after %lu ms\n",
                         static_cast<unsigned long>(timeout));
            return 1;
        }
        Sleep(20);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc >= 2) {
        std::string command = argv[1];
        if (command == "list") return List(argc, argv);
        if (command == "wait") return Wait(argc, argv);
        if (command == "gone") return Gone(argc, argv);
        if (command == "workarea") return WorkArea();
        if (command == "click") return Click(argc, argv);
        if (command == "close") return Close(argc, argv);
        if (command == "msgbox") return MsgBox(argc, argv);
    }
    std::fprintf(stderr,
                 "usage: probe list|wait COUNT MS|gone MS|workarea|click X Y|close HWND|msgbox MS [options]\n");
    return 2;
}
