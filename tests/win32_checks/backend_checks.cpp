// Behaviour checks of the Win32 backend, run under Wine or Windows on a
// display. Prints each failing check and exits with 1 if any failed.
#include "platform/win32/win32_api.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <new>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/restack.h"
#include "platform/bmp.h"
#include "platform/native.h"
#include "platform/os.h"
#include "tests/win32_checks/dib_surface.h"
#include "platform/win32/gdi_canvas.h"
#include "platform/win32/win32_platform.h"

using namespace ql;
using ql::win32::FromHwnd;
using ql::win32::ToHwnd;

namespace {
extern std::size_t g_failAllocationOf;
extern int g_allocationsBeforeFailure;
}

// The program's allocations, so that a check can make one fail.
void* operator new(std::size_t bytes) {
    if (g_failAllocationOf != 0 && bytes >= g_failAllocationOf) {
        g_failAllocationOf = 0;
        throw std::bad_alloc();
    }
    if (g_allocationsBeforeFailure >= 0 && g_allocationsBeforeFailure-- == 0) throw std::bad_alloc();
    if (void* p = std::malloc(bytes ? bytes : 1)) return p;
    throw std::bad_alloc();
}
// Kept out of line: inlined beside the callers' new, GCC takes the pair
// for a mismatch.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

int g_failures = 0;
int g_checks = 0;
const char* g_group = "";

void Check(bool ok, const char* what, int line) {
    ++g_checks;
    if (!ok) {
        ++g_failures;
        std::printf("FAIL [%s] line %d: %s\n", g_group, line, what);
    }
}
#define CHECK(cond) Check((cond), #cond, __LINE__)
#define CHECK_EQ(a, b)                                                                   \
    do {                                                                                 \
        const auto va = (a);                                                             \
        const auto vb = (b);                                                             \
        Check(va == vb, #a " == " #b, __LINE__);                                         \
        if (!(va == vb))                                                                 \
            std::printf("      got %lld, expected %lld\n", (long long)va, (long long)vb); \
    } while (0)

std::unique_ptr<Os> g_os;
std::unique_ptr<WindowSystem> g_ws;

// Above zero: the next allocation of at least that many bytes throws.
std::size_t g_failAllocationOf = 0;
// Zero or more: that many allocations go through, and the next throws.
int g_allocationsBeforeFailure = -1;

// Records events; hooks let a case act inside them.
struct Recorder : NativeWindowEvents {
    std::vector<int> timers;
    int paints = 0, closes = 0, moves = 0, leaves = 0, wheel = 0, wheels = 0;
    int downX = -999, downY = -999, upX = -999;
    MouseButton downButton = MouseButton::Middle;
    int key = 0;
    std::uint32_t keyModifiers = 99;
    int sizedW = -1, sizedH = -1;
    std::function<void()> onClose, onTimer;
    std::function<void(Canvas&)> onPaint;
    bool throwInTimer = false;

    void OnPaint(Canvas& c, const Rect&) override {
        ++paints;
        if (onPaint) onPaint(c);
    }
    void OnMouseDown(MouseButton b, int x, int y) override { downButton = b, downX = x, downY = y; }
    void OnMouseUp(MouseButton, int x, int) override { upX = x; }
    void OnMouseMove(int, int) override { ++moves; }
    void OnMouseLeave() override { ++leaves; }
    void OnMouseWheel(int delta) override { wheel = delta, ++wheels; }
    void OnKeyDown(int k, std::uint32_t m) override { key = k, keyModifiers = m; }
    void OnTimer(int id) override {
        timers.push_back(id);
        if (throwInTimer) throw std::runtime_error("handler fault");
        if (onTimer) onTimer();
    }
    void OnCloseRequest() override {
        ++closes;
        if (onClose) onClose();
    }
    void OnSized(int w, int h) override { sizedW = w, sizedH = h; }
};

void Pump(unsigned ms) {
    const auto start = g_os->TickCount();
    do {
        g_os->DoEvents();
        ::Sleep(2);
    } while (g_os->TickCount() - start < ms);
}

// A 32-bit top-down DIB in a memory DC for reading pixels back.
struct Surface : checks::DibSurface {
    using DibSurface::DibSurface;
    int CountNot(std::uint32_t rgb, Rect area) const {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) n += At(x, y) != rgb;
        return n;
    }
};

constexpr std::uint32_t kWhite = 0xFFFFFF;

// ---------------------------------------------------------------------------

void HandlesCrossTheSeam() {
    struct Case { Hwnd portable; HWND native; } cases[] = {
        {kHwndTop, HWND_TOP},
        {kHwndBottom, HWND_BOTTOM},
        {kHwndTopmost, HWND_TOPMOST},
        {kHwndNoTopmost, HWND_NOTOPMOST},
    };
    for (const auto& c : cases) CHECK(ToHwnd(c.portable) == c.native);

    Recorder r;
    auto top = g_ws->CreateTopLevel(&r, {});
    CHECK(top != nullptr);
    HWND hwnd = ToHwnd(top->Handle());
    CHECK(::IsWindow(hwnd));
    CHECK_EQ(FromHwnd(hwnd), top->Handle());
}

void EnumerationVisitsEveryTopLevelWindow() {
    Recorder r;
    auto hidden = g_ws->CreateTopLevel(&r, {});
    static Hwnd wanted;
    static int seen, calls;
    wanted = hidden->Handle();
    seen = calls = 0;
    bool ok = g_os->EnumWindows([](Hwnd h, std::intptr_t lp) -> int {
        ++calls;
        if (h == wanted && lp == 77) ++seen;
        return 1;
    }, 77);
    CHECK(ok);
    CHECK_EQ(seen, 1);  // hidden windows included

    // A proc that stops on the third window gets exactly three calls.
    calls = 0;
    g_os->EnumWindows([](Hwnd, std::intptr_t) -> int { return ++calls < 3; }, 0);
    CHECK_EQ(calls, 3);

    // An exception leaves through the enumeration to the caller, which
    // stops at once.
    calls = 0;
    bool caught = false;
    try {
        g_os->EnumWindows([](Hwnd, std::intptr_t) -> int {
            ++calls;
            throw std::runtime_error("sink failed");
        }, 0);
    } catch (const std::runtime_error&) {
        caught = true;
    }
    CHECK(caught);
    CHECK_EQ(calls, 1);
}

void CaptionsReadThroughTheAnsiCalls() {
    Recorder r;
    auto top = g_ws->CreateTopLevel(&r, {});
    const Hwnd h = top->Handle();

    std::u16string tagged(80, u' ');
    tagged += u"QuenlowPopup 2024-05-01 12:34:56.789 #0000000001";
    while (tagged.size() < 114) tagged += u'x';
    const std::u16string captions[] = {u"", u"Plain", tagged, u"Gr\u00FC\u00DFe \u20AC"};
    for (const auto& caption : captions) {
        top->SetCaption(caption);
        CHECK(top->Caption() == caption);
        const int length = g_os->GetWindowTextLengthA(h);
        std::string bytes(static_cast<std::size_t>(length) + 1, '\0');
        const int copied = g_os->GetWindowTextA(h, bytes.data(), length + 1);
        bytes.resize(static_cast<std::size_t>(std::max(copied, 0)));
        // Tag and Latin text survive the ANSI code page unchanged.
        CHECK(g_os->AnsiToUnicode(bytes) == caption);
    }
    char cls[260] = {};
    CHECK(g_os->GetClassNameA(h, cls, 260) > 0);
}

void AnsiConversions() {
    struct Case { std::u16string text; std::string ansi; } cases[] = {
        {u"", ""},
        {u"abc 123", "abc 123"},
        {u"caf\u00E9", "caf\xE9"},        // in the Western code page
        {u"\u4E2D", "?"},                 // not representable: substitution
    };
    const bool western = ::GetACP() == 1252;
    for (const auto& c : cases) {
        if (!western && c.text.find_first_not_of(u"abc 123") != std::u16string::npos) continue;
        CHECK(g_os->UnicodeToAnsi(c.text) == c.ansi);
        if (c.ansi != "?") CHECK(g_os->AnsiToUnicode(c.ansi) == c.text);
    }
    if (!western) std::printf("note: ANSI code page %u, Western cases skipped\n", ::GetACP());
}

void KernelCalls() {
    ::SetEnvironmentVariableW(L"QL_CHECK_SET", L"value \u00E9");
    ::SetEnvironmentVariableW(L"QL_CHECK_LONG", std::wstring(300, L'L').c_str());
    ::SetEnvironmentVariableW(L"QL_CHECK_UNSET", nullptr);
    struct Case { const char16_t* name; bool found; std::u16string value; } cases[] = {
        {u"QL_CHECK_SET", true, u"value \u00E9"},
        {u"QL_CHECK_LONG", true, std::u16string(300, u'L')},
        {u"QL_CHECK_UNSET", false, u""},
    };
    for (const auto& c : cases) {
        bool found = !c.found;
        CHECK(g_os->GetEnvironmentVariable(c.name, &found) == c.value);
        CHECK_EQ(found, c.found);
    }

    const std::u16string path = g_os->ModulePath();
    CHECK(path.size() > 4 && path.find(u'\\') != std::u16string::npos);
    CHECK(path.size() > 4 && (path.substr(path.size() - 4) == u".exe" || path.substr(path.size() - 4) == u".EXE"));

    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    std::wstring file = std::wstring(temp) + L"ql_check_\u00E9.bin";
    std::string written(200000, '\0');
    for (std::size_t i = 0; i < written.size(); ++i) written[i] = static_cast<char>(i * 7);
    HANDLE f = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    ::WriteFile(f, written.data(), static_cast<DWORD>(written.size()), &n, nullptr);
    ::CloseHandle(f);
    std::string read = "untouched";
    CHECK(g_os->ReadFile(std::u16string(reinterpret_cast<const char16_t*>(file.c_str())), &read));
    CHECK(read == written);
    ::DeleteFileW(file.c_str());
    read = "untouched";
    CHECK(!g_os->ReadFile(std::u16string(reinterpret_cast<const char16_t*>(file.c_str())), &read));
    CHECK(read == "untouched");

    CHECK(!g_os->TimeSeparator().empty());
    const LocalTime t = g_os->GetLocalTime();
    CHECK(t.year >= 2020 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31);
    const auto t0 = g_os->TickCount();
    g_os->Sleep(50);
    const auto t1 = g_os->TickCount();
    CHECK(t1 - t0 >= 30);  // the clock may lag by a scheduler tick
    if (t1 - t0 < 25) std::printf("      ticks %llu -> %llu\n", (unsigned long long)t0, (unsigned long long)t1);
}

void MessageLoop() {
    Recorder r;
    auto top = g_ws->CreateTopLevel(&r, {});
    // A posted close arrives through DoEvents and leaves the window alone.
    g_os->PostMessageA(top->Handle(), kWmClose, 0, 0);
    g_os->DoEvents();
    CHECK_EQ(r.closes, 1);
    CHECK(::IsWindow(ToHwnd(top->Handle())));

    // WM_QUIT stays for the host's own loop.
    ::PostQuitMessage(3);
    g_os->DoEvents();
    MSG msg;
    CHECK(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && msg.wParam == 3);
}

void GeometryAndPlacement() {
    Recorder r, rc;
    auto top = g_ws->CreateTopLevel(&r, {});
    auto child = g_ws->CreateChild(*top, &rc);
    const Rect cases[] = {{100, 200, 444, 282}, {-50, 10, 300, 90}, {0, 0, 5, 5}};
    Rect work;
    CHECK(g_os->SystemParametersInfoWorkArea(&work));
    for (const Rect& b : cases) {
        top->SetBounds(b);
        CHECK(top->Bounds() == b);
        CHECK_EQ(r.sizedW, b.Width());
        CHECK_EQ(r.sizedH, b.Height());
        WindowPlacement wp{};
        wp.length = sizeof wp;
        CHECK(g_os->GetWindowPlacement(top->Handle(), &wp));
        CHECK_EQ(wp.rcNormalPosition.Width(), b.Width());
        CHECK_EQ(wp.rcNormalPosition.Height(), b.Height());
        // Workspace coordinates, or screen ones where they coincide.
        CHECK(wp.rcNormalPosition.top == b.top - work.top || wp.rcNormalPosition.top == b.top);
    }
    const Rect childCases[] = {{2, 2, 342, 80}, {10, 20, 30, 40}};
    for (const Rect& b : childCases) {
        child->SetBounds(b);
        CHECK(child->Bounds() == b);  // parent client coordinates
    }
    // A gone window reads as nothing and leaves the record zero.
    const Hwnd gone = top->Handle();
    child.reset();
    top.reset();
    WindowPlacement wp{};
    wp.length = sizeof wp;
    CHECK(!g_os->GetWindowPlacement(gone, &wp));
    CHECK_EQ(wp.rcNormalPosition.bottom, 0);
    CHECK(!g_os->MoveWindow(gone, 0, 0, 10, 10, true));
}

// A new top-level window stands at the system's default position for a new
// overlapped window until it is placed; placing one axis leaves the other
// at the default. The test runs these checks with a start-up position,
// which Wine gives every new overlapped window: the default is then not
// the screen's corner, and the same for the probe and the window.
void DefaultPositionUntilPlaced() {
    HWND probe = ::CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                   CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    RECT at{};
    CHECK(probe != nullptr && ::GetWindowRect(probe, &at));
    ::DestroyWindow(probe);
    struct Case {
        const char* what;
        std::function<void(NativeWindow&)> change;
        int left, top;  // kDefault: the default's
        bool show;
    };
    constexpr int kDefault = -99999;
    const Case cases[] = {
        {"untouched", [](NativeWindow&) {}, kDefault, kDefault, false},
        {"sized", [](NativeWindow& w) { w.SetSize(344, 82); }, kDefault, kDefault, false},
        {"sized, shown", [](NativeWindow& w) { w.SetSize(344, 82); }, kDefault, kDefault, true},
        {"left set", [](NativeWindow& w) { w.SetLeft(33); }, 33, kDefault, false},
        {"top set, shown", [](NativeWindow& w) { w.SetTop(44); }, kDefault, 44, true},
        {"both set", [](NativeWindow& w) { w.SetLeft(33); w.SetSize(344, 82); w.SetTop(44); }, 33, 44, false},
        {"bounds set", [](NativeWindow& w) { w.SetBounds({5, 6, 349, 88}); }, 5, 6, true},
    };
    for (const Case& c : cases) {
        Recorder r;
        auto top = g_ws->CreateTopLevel(&r, {});
        c.change(*top);
        if (c.show) top->Show(true);
        RECT now{};
        ::GetWindowRect(ToHwnd(top->Handle()), &now);
        const Rect b = top->Bounds();
        const int left = c.left == kDefault ? at.left : c.left;
        const int topEdge = c.top == kDefault ? at.top : c.top;
        if (b.left != left || b.top != topEdge) std::printf("  %s: at %d,%d\n", c.what, b.left, b.top);
        CHECK_EQ(b.left, left);
        CHECK_EQ(b.top, topEdge);
        // Shown, the window itself stands there, not only its reading.
        if (c.show) CHECK(now.left == left && now.top == topEdge);
        CHECK_EQ(top->Extent().Width(), b.Width());
    }
}

void TopLevelStyleAndVisibility() {
    Recorder r;
    auto owned = g_ws->CreateTopLevel(&r, {false, 0x00E0E0E0});
    auto taskbar = g_ws->CreateTopLevel(&r, {true, 0x00E0E0E0});
    HWND o = ToHwnd(owned->Handle()), t = ToHwnd(taskbar->Handle());
    const LONG oEx = ::GetWindowLongW(o, GWL_EXSTYLE), oStyle = ::GetWindowLongW(o, GWL_STYLE);
    CHECK(::GetWindow(o, GW_OWNER) != nullptr);        // no taskbar button
    CHECK((oEx & (WS_EX_TOOLWINDOW | WS_EX_APPWINDOW)) == 0);
    CHECK((oStyle & WS_POPUP) != 0 && (oStyle & (WS_CAPTION | WS_THICKFRAME)) == 0);
    CHECK(!owned->IsVisible());                        // created hidden
    CHECK(::GetWindow(t, GW_OWNER) == nullptr);
    CHECK((::GetWindowLongW(t, GWL_EXSTYLE) & WS_EX_APPWINDOW) != 0);

    owned->SetBounds({50, 50, 394, 132});
    owned->Show(true);
    Pump(50);
    CHECK(owned->IsVisible());
    CHECK(g_os->IsWindowVisible(owned->Handle()) != 0);
    CHECK(::GetActiveWindow() != o);                   // showing takes no focus
    CHECK(::GetForegroundWindow() != o);
    owned->Show(false);
    CHECK(!owned->IsVisible());

    // Frameless: the outer size is the client size.
    RECT client;
    ::GetClientRect(o, &client);
    CHECK_EQ(client.right, 344);
    CHECK_EQ(client.bottom, 82);

    owned->SetIcon(g_ws->LoadPicture("WindowIcon"));
    CHECK(::SendMessageW(o, WM_GETICON, ICON_SMALL, 0) != 0);

    const std::int32_t ex = g_os->GetWindowLongA(owned->Handle(), kGwlExStyle);
    g_os->SetWindowLongA(owned->Handle(), kGwlExStyle, ex | kWsExLayered);
    CHECK((g_os->GetWindowLongA(owned->Handle(), kGwlExStyle) & kWsExLayered) != 0);
    CHECK(g_os->SetLayeredWindowAttributes(owned->Handle(), 0, 128, kLwaAlpha));
}

void TimersTickOnTheirWindow() {
    Recorder r;
    auto top = g_ws->CreateTopLevel(&r, {});
    top->StartTimer(7, 20);
    top->StartTimer(9, 0);  // never fires
    Pump(250);
    int sevens = 0;
    for (int id : r.timers) sevens += id == 7;
    CHECK(sevens >= 3);
    CHECK_EQ(static_cast<int>(r.timers.size()), sevens);
    top->StopTimer(7);
    r.timers.clear();
    Pump(100);
    CHECK(r.timers.empty());

    // A handler that throws does not take the process down, and the timer
    // keeps running.
    r.throwInTimer = true;
    top->StartTimer(3, 15);
    Pump(120);
    CHECK(r.timers.size() >= 2);
}

void DestroyingInsideOwnMessages() {
    // The owner unloads the window from its close and timer events.
    {
        Recorder r;
        auto top = g_ws->CreateTopLevel(&r, {});
        auto child = g_ws->CreateChild(*top, &r);
        const HWND hwnd = ToHwnd(top->Handle());
        r.onClose = [&] { child.reset(); top.reset(); };
        ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
        CHECK(top == nullptr);
        CHECK(!::IsWindow(hwnd));
    }
    {
        Recorder r;
        auto top = g_ws->CreateTopLevel(&r, {});
        const HWND hwnd = ToHwnd(top->Handle());
        r.onTimer = [&] { top.reset(); };
        top->StartTimer(1, 10);
        Pump(80);
        CHECK(top == nullptr);
        CHECK(!::IsWindow(hwnd));
        CHECK_EQ(static_cast<int>(r.timers.size()), 1);  // no tick after the window went
    }
    // The parent window goes first; the child object then holds nothing.
    {
        Recorder r;
        auto top = g_ws->CreateTopLevel(&r, {});
        auto child = g_ws->CreateChild(*top, &r);
        const HWND childHwnd = ToHwnd(child->Handle());
        top.reset();
        CHECK(!::IsWindow(childHwnd));
        CHECK_EQ(child->Handle(), 0);
        child->SetBounds({0, 0, 10, 10});  // harmless
        child.reset();
    }
}

void InputMessages() {
    Recorder rt, rc;
    auto top = g_ws->CreateTopLevel(&rt, {});
    auto child = g_ws->CreateChild(*top, &rc);
    top->SetBounds({300, 300, 644, 382});
    child->SetBounds({100, 10, 200, 70});
    child->Show(true);
    top->Show(true);
    Pump(30);
    HWND t = ToHwnd(top->Handle()), c = ToHwnd(child->Handle());

    struct Button { UINT down, up; MouseButton button; } buttons[] = {
        {WM_LBUTTONDOWN, WM_LBUTTONUP, MouseButton::Left},
        {WM_RBUTTONDOWN, WM_RBUTTONUP, MouseButton::Right},
        {WM_MBUTTONDOWN, WM_MBUTTONUP, MouseButton::Middle},
    };
    for (const auto& b : buttons) {
        rt.downButton = b.button == MouseButton::Left ? MouseButton::Right : MouseButton::Left;
        ::SendMessageW(t, b.down, 0, MAKELPARAM(5, 7));
        CHECK(rt.downButton == b.button);
        CHECK_EQ(rt.downX, 5);
        CHECK_EQ(rt.downY, 7);
    }
    // Outside the window while captured: coordinates are signed.
    ::SendMessageW(t, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(-3), 4));
    CHECK_EQ(rt.upX, -3);

    // A click gives the clicked window the keys once its form is active,
    // and never activates the form by itself.
    ::SendMessageW(c, WM_LBUTTONDOWN, 0, MAKELPARAM(1, 1));
    CHECK(::GetFocus() != c || ::GetActiveWindow() == t);
    ::SetActiveWindow(t);
    CHECK(::GetActiveWindow() == t);
    ::SendMessageW(c, WM_LBUTTONDOWN, 0, MAKELPARAM(1, 1));
    CHECK(::GetFocus() == c);

    ::SendMessageW(t, WM_KEYDOWN, VK_F5, 0);
    CHECK_EQ(rt.key, VK_F5);
    CHECK_EQ(rt.keyModifiers, 0u);

    // The wheel reaches the window under the pointer, whichever window of
    // the form has the focus.
    POINT overChild{150, 40};
    ::ClientToScreen(t, &overChild);
    ::SendMessageW(t, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)),
                   MAKELPARAM(overChild.x, overChild.y));
    CHECK_EQ(rc.wheel, -120);
    CHECK_EQ(rt.wheels, 0);
    POINT overForm{20, 40};
    ::ClientToScreen(t, &overForm);
    ::SendMessageW(t, WM_MOUSEWHEEL, MAKEWPARAM(0, 240), MAKELPARAM(overForm.x, overForm.y));
    CHECK_EQ(rt.wheel, 240);

    // Pointer: the arrow by default, a window's own pointer only over it.
    HCURSOR arrow = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    HCURSOR hand = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND));
    child->SetClassCursor(kIdcHand);
    ::SendMessageW(t, WM_SETCURSOR, reinterpret_cast<WPARAM>(t), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    CHECK(::GetCursor() == arrow);
    ::SendMessageW(c, WM_SETCURSOR, reinterpret_cast<WPARAM>(c), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    CHECK(::GetCursor() == hand);
    CHECK(reinterpret_cast<HCURSOR>(g_os->LoadCursorA(kIdcHand)) == hand);
    CHECK(g_os->SetCursor(g_os->LoadCursorA(kIdcArrow)) == reinterpret_cast<CursorHandle>(hand));

    // The pointer moving in and out: moves, then one leave.
    POINT inside{20, 20};
    ::ClientToScreen(c, &inside);
    ::SetCursorPos(inside.x, inside.y);
    Pump(100);
    ::SetCursorPos(inside.x + 1, inside.y + 1);
    Pump(100);
    CHECK(rc.moves >= 1);
    ::SetCursorPos(0, 0);
    Pump(600);
    CHECK_EQ(rc.leaves, 1);
}

void PaintingReachesTheWindow() {
    Recorder rt, rc;
    auto top = g_ws->CreateTopLevel(&rt, {false, 0x0000FF00});
    auto child = g_ws->CreateChild(*top, &rc);
    top->SetBounds({400, 100, 500, 160});
    child->SetBounds({10, 10, 40, 40});
    rc.onPaint = [](Canvas& c) { c.FillRect({0, 0, 30, 30}, 0x000000FF); };
    child->Show(true);
    top->Show(true);
    ::UpdateWindow(ToHwnd(top->Handle()));
    Pump(50);
    CHECK(rt.paints >= 1);
    CHECK(rc.paints >= 1);
    // The composed image: the back colour of the style, the child above it.
    HDC screen = ::GetDC(nullptr);
    const COLORREF back = ::GetPixel(screen, 402, 102);
    const COLORREF red = ::GetPixel(screen, 420, 120);
    ::ReleaseDC(nullptr, screen);
    CHECK_EQ(back, RGB(0, 255, 0));
    CHECK_EQ(red, RGB(255, 0, 0));
    const int before = rc.paints;
    child->Invalidate(nullptr);
    Pump(30);
    CHECK(rc.paints > before);
}

// ---------------------------------------------------------------------------

void CanvasShapes() {
    win32::FontCache fonts;
    Surface s(40, 40, kWhite);
    {
        win32::GdiCanvas c(s.dc, fonts);
        c.FrameRect({5, 5, 25, 20}, 0x000000FF, 2);  // red, 2 px inside
    }
    struct Probe { int x, y; std::uint32_t rgb; } probes[] = {
        {5, 5, 0xFF0000}, {6, 6, 0xFF0000}, {24, 19, 0xFF0000}, {23, 18, 0xFF0000},
        {7, 7, kWhite}, {22, 17, kWhite}, {4, 5, kWhite}, {25, 10, kWhite}, {10, 20, kWhite},
        {15, 5, 0xFF0000}, {5, 12, 0xFF0000},
    };
    for (const auto& p : probes) CHECK_EQ(s.At(p.x, p.y), p.rgb);

    // Nested clipping: the inner clip is the intersection, popping widens.
    Surface t(40, 40, kWhite);
    {
        win32::GdiCanvas c(t.dc, fonts);
        c.PushClip({0, 0, 20, 20});
        c.PushClip({10, 10, 30, 30});
        c.FillRect({0, 0, 40, 40}, 0x00000000);
        c.PopClip();
        c.FillRect({0, 0, 5, 40}, 0x00FF0000);  // blue, only within the outer clip
        c.PopClip();
        c.FillRect({35, 35, 40, 40}, 0x0000FF00);
    }
    CHECK_EQ(t.At(15, 15), 0x000000u);
    CHECK_EQ(t.At(25, 25), kWhite);
    CHECK_EQ(t.At(5, 15), kWhite);
    CHECK_EQ(t.At(2, 10), 0x0000FFu);
    CHECK_EQ(t.At(2, 30), kWhite);
    CHECK_EQ(t.At(37, 37), 0x00FF00u);
}

void CanvasBitmaps() {
    win32::FontCache fonts;
    Bitmap b;
    b.width = 4;
    b.height = 2;
    b.pixels = {0xFFFF0000, 0x00FF0000, 0x80000000, 0xFF00FF00,   // top row
                0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
    Surface s(10, 10, kWhite);
    {
        win32::GdiCanvas c(s.dc, fonts);
        c.DrawBitmap(b, 3, 4);
    }
    CHECK_EQ(s.At(3, 4), 0xFF0000u);  // opaque red, top row first
    CHECK_EQ(s.At(4, 4), kWhite);     // alpha 0 left out
    const std::uint32_t half = s.At(5, 4);
    CHECK(((half >> 16) & 0xFF) >= 0x70 && ((half >> 16) & 0xFF) <= 0x90);  // half black over white
    CHECK_EQ(s.At(6, 4), 0x00FF00u);
    CHECK_EQ(s.At(3, 5), 0x0000FFu);
    CHECK_EQ(s.At(7, 4), kWhite);

    Bitmap opaque;
    opaque.width = opaque.height = 2;
    opaque.pixels = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};
    Surface o(4, 4, kWhite);
    {
        win32::GdiCanvas c(o.dc, fonts);
        c.PushClip({0, 0, 2, 2});
        c.DrawBitmap(opaque, 1, 1);
        c.PopClip();
    }
    CHECK_EQ(o.At(1, 1), 0x112233u);
    CHECK_EQ(o.At(2, 1), kWhite);  // clipped
    CHECK_EQ(o.At(2, 2), kWhite);
}

void FontsAndText() {
    win32::FontCache fonts;
    // Every list comes down to an installed face when one of its generic
    // fallbacks exists.
    const std::u16string lists[] = {u"Tahoma", u"NoSuchFace, sans-serif", u"'No Such', serif",
                                    u"\"No Such\" , monospace", u"NoSuchFace"};
    for (const auto& list : lists) {
        const std::u16string& face = fonts.ResolveFamily(list);
        CHECK(fonts.IsInstalled(face));
        std::printf("      family \"%ls\" -> \"%ls\"\n", reinterpret_cast<const wchar_t*>(list.c_str()),
                    reinterpret_cast<const wchar_t*>(face.c_str()));
    }
    CHECK(!fonts.IsInstalled(u"NoSuchFace"));

    Font mono{u"NoSuchFace, monospace", 14.0f};
    Font sans{u"sans-serif", 14.0f};
    win32::GdiMeasurer m(fonts);
    CHECK_EQ(m.MeasureText(u"iiii", mono), m.MeasureText(u"WWWW", mono));
    CHECK(m.MeasureText(u"iiii", sans) < m.MeasureText(u"WWWW", sans));
    CHECK_EQ(m.MeasureText(u"", sans), 0);

    Font small{u"Tahoma", 11.0f}, big{u"Tahoma", 22.0f}, bold{u"Tahoma", 11.0f, 700};
    const FontMetrics ms = m.GetFontMetrics(small), mb = m.GetFontMetrics(big);
    CHECK_EQ(ms.height, ms.ascent + ms.descent);
    CHECK(ms.height >= 11 && ms.height <= 16);
    CHECK(mb.height > ms.height + 8);
    CHECK(m.MeasureText(u"Header", bold) > m.MeasureText(u"Header", small));

    // Text sits on its baseline and the canvas measures as the measurer.
    Surface s(120, 40, kWhite);
    int canvasWidth = 0;
    {
        win32::GdiCanvas c(s.dc, fonts);
        canvasWidth = c.MeasureText(u"Header", small);
        c.DrawText(10, 25, u"Header", small, 0x00000000);
    }
    CHECK_EQ(canvasWidth, m.MeasureText(u"Header", small));
    CHECK(s.CountNot(kWhite, {10, 25 - ms.ascent, 10 + canvasWidth + 1, 25}) > 10);
    CHECK_EQ(s.CountNot(kWhite, {0, 0, 120, 25 - ms.ascent}), 0);
    CHECK_EQ(s.CountNot(kWhite, {0, 25 + ms.descent, 120, 40}), 0);
    CHECK_EQ(s.CountNot(kWhite, {0, 0, 9, 40}), 0);
}

// Runs are drawn one after another at the widths the layout measured, so a
// run must draw as wide as it measures: Wine's Tahoma draws embedded
// bitmaps at 11 px that are narrower than its text extents, which left
// gaps before bold and italic runs and none after them.
void TextDrawsAsWideAsMeasured() {
    win32::FontCache fonts;
    win32::GdiMeasurer m(fonts);
    const Font faces[] = {{u"Tahoma", 11.0f}, {u"Tahoma", 11.0f, 700}, {u"Tahoma", 11.0f, 400, true},
                          {u"Tahoma", 14.0f}};
    const std::u16string texts[] = {u"llllllllll", u"Drive C: has", u"and and and and"};
    auto rightmostInk = [](const Surface& s) {
        int hi = -1;
        for (int x = 0; x < s.w; ++x)
            if (s.CountNot(kWhite, {x, 0, x + 1, s.h}) > 0) hi = x;
        return hi;
    };
    for (const Font& face : faces) {
        for (const auto& text : texts) {
            const int w = m.MeasureText(text, face);
            const int last = w - m.MeasureText(std::u16string_view(text).substr(0, text.size() - 1), face);
            Surface s(300, 30, kWhite);
            {
                win32::GdiCanvas c(s.dc, fonts);
                c.DrawText(10, 20, text, face, 0x00000000);
            }
            // The last glyph's ink lies in its own cell (italics lean out a
            // little).
            const int hi = rightmostInk(s);
            const bool inLastCell = hi >= 10 + w - last && hi <= 10 + w + 2;
            CHECK(inLastCell);
            if (!inLastCell)
                std::printf("      \"%ls\" %d px weight %d italic %d: ink ends at %d, its last cell is %d..%d\n",
                            reinterpret_cast<const wchar_t*>(text.c_str()), static_cast<int>(face.sizePx),
                            face.weight, face.italic, hi, 10 + w - last, 10 + w - 1);

            // Split where the painter splits a run (a selection, a style
            // change), the same text draws the same pixels.
            const std::size_t half = text.size() / 2;
            const std::u16string_view head = std::u16string_view(text).substr(0, half);
            Surface t(300, 30, kWhite);
            {
                win32::GdiCanvas c(t.dc, fonts);
                c.DrawText(10, 20, head, face, 0x00000000);
                c.DrawText(10 + c.MeasureText(head, face), 20, std::u16string_view(text).substr(half), face,
                           0x00000000);
            }
            int differing = 0;
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < s.w; ++x) differing += s.At(x, y) != t.At(x, y);
            CHECK_EQ(differing, 0);
        }
    }
}

void PicturesFromResources() {
    struct Case { const char* name; int w, h; } cases[] = {
        {"Critical", 48, 48}, {"critical", 48, 48}, {"Exit", 16, 16}, {"WindowIcon", 16, 16},
        {"Information", 0, 0}, {"", 0, 0},
    };
    for (const auto& c : cases) {
        const Bitmap b = g_ws->LoadPicture(c.name);
        CHECK_EQ(b.width, c.w);
        CHECK_EQ(b.height, c.h);
    }
    const Bitmap critical = g_ws->LoadPicture("Critical");
    CHECK_EQ(critical.pixels[0], 0xFFC0C0C0u);              // corner: the mask grey
    CHECK_EQ(critical.pixels[24 * 48 + 6], 0xFFC81E1Eu);    // the red disc, row 24 from the top
}

std::vector<std::uint8_t> MakeBmp(int w, int h, int bits, const std::vector<std::uint8_t>& rows,
                                  const std::vector<std::uint32_t>& palette = {}) {
    std::vector<std::uint8_t> out(54 + palette.size() * 4);
    auto put32 = [&](std::size_t at, std::uint32_t v) { for (int i = 0; i < 4; ++i) out[at + i] = (v >> (8 * i)) & 0xFF; };
    out[0] = 'B', out[1] = 'M';
    put32(10, static_cast<std::uint32_t>(out.size()));
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(w));
    put32(22, static_cast<std::uint32_t>(h));
    out[26] = 1;
    out[28] = static_cast<std::uint8_t>(bits);
    put32(46, static_cast<std::uint32_t>(palette.size()));
    for (std::size_t i = 0; i < palette.size(); ++i) put32(54 + 4 * i, palette[i]);
    out.insert(out.end(), rows.begin(), rows.end());
    put32(2, static_cast<std::uint32_t>(out.size()));
    return out;
}

void BmpDecoding() {
    // 24 bits, bottom-up, rows padded to 4 bytes: 2x2.
    auto b24 = MakeBmp(2, 2, 24, {0, 0, 255, 0, 255, 0, 0, 0,     // bottom row: red, green
                                  255, 0, 0, 255, 255, 255, 0, 0});  // top row: blue, white
    Bitmap d = ReadBmp(b24.data(), b24.size());
    CHECK_EQ(d.width, 2);
    CHECK(d.pixels == (std::vector<std::uint32_t>{0xFF0000FF, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00}));

    // Top-down (negative height), 8 bits with a palette.
    auto b8 = MakeBmp(3, 1, 8, {2, 0, 1, 0}, {0x00112233, 0x00445566, 0x00778899});
    b8[22] = 0xFF, b8[23] = 0xFF, b8[24] = 0xFF, b8[25] = 0xFF;  // height -1
    d = ReadBmp(b8.data(), b8.size());
    CHECK(d.pixels == (std::vector<std::uint32_t>{0xFF778899, 0xFF112233, 0xFF445566}));

    // 1 and 4 bits.
    auto b1 = MakeBmp(10, 1, 1, {0xA0, 0x40, 0, 0}, {0x00000000, 0x00FFFFFF});
    d = ReadBmp(b1.data(), b1.size());
    CHECK(d.width == 10 && d.pixels[0] == 0xFFFFFFFF && d.pixels[1] == 0xFF000000 &&
          d.pixels[2] == 0xFFFFFFFF && d.pixels[9] == 0xFFFFFFFF && d.pixels[8] == 0xFF000000);
    auto b4 = MakeBmp(3, 1, 4, {0x12, 0x00, 0, 0}, {0, 0x00AA0000, 0x0000BB00});
    d = ReadBmp(b4.data(), b4.size());
    CHECK(d.pixels == (std::vector<std::uint32_t>{0xFFAA0000, 0xFF00BB00, 0xFF000000}));

    // 32 bits keep an alpha channel that is used, and are opaque without one.
    auto withAlpha = MakeBmp(2, 1, 32, {1, 2, 3, 0x80, 4, 5, 6, 0});
    d = ReadBmp(withAlpha.data(), withAlpha.size());
    CHECK(d.pixels == (std::vector<std::uint32_t>{0x80030201, 0x00060504}));
    auto noAlpha = MakeBmp(1, 1, 32, {1, 2, 3, 0});
    d = ReadBmp(noAlpha.data(), noAlpha.size());
    CHECK(d.pixels == (std::vector<std::uint32_t>{0xFF030201}));

    // What it cannot read comes back empty.
    auto truncated = b24;
    truncated.resize(truncated.size() - 3);
    auto badMagic = b24;
    badMagic[0] = 'X';
    auto sixteen = MakeBmp(1, 1, 16, {0, 0, 0, 0});
    auto rle = b8;
    rle[30] = 1;  // BI_RLE8
    auto zeroWidth = MakeBmp(0, 1, 24, {0, 0, 0, 0});
    const std::vector<std::uint8_t>* bad[] = {&truncated, &badMagic, &sixteen, &rle, &zeroWidth};
    for (const auto* data : bad) CHECK(ReadBmp(data->data(), data->size()).Empty());
    CHECK(ReadBmp(nullptr, 0).Empty());
}

}  // namespace

// The nudge a rising pop-up must recognise, computed as this build
// computes it (the x86 build uses x87 floating point): tops read back from
// whole pixels at each DPI of the table, over a screen's height of starts.
void MotionArithmetic() {
    for (int dpi : {96, 120, 144, 168, 192, 216, 240, 288}) {
        const float twipsPerPixel = 1440.0f / static_cast<float>(dpi);
        int wrong = 0;
        for (int y = -200; y < 2400; ++y) {
            const float before = static_cast<float>(y) * twipsPerPixel;
            for (int moved : {-10, 0, 9, 10, 11}) {
                const float now = static_cast<float>(y + moved) * twipsPerPixel;
                if (MovedDownByPixels(before, now, twipsPerPixel, 10) != (moved == 10)) ++wrong;
            }
        }
        if (wrong) std::printf("      %d dpi: %d of %d wrong\n", dpi, wrong, 2600 * 5);
        CHECK_EQ(wrong, 0);
    }
}

// A file read that runs out of memory part way lets go of the file.
void FilesClosedWhenAnAllocationThrows() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring file = std::wstring(temp) + L"ql_check_throw.bin";
    const std::string written(200000, 'q');
    HANDLE f = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    ::WriteFile(f, written.data(), static_cast<DWORD>(written.size()), &n, nullptr);
    ::CloseHandle(f);
    // Open elsewhere, the file cannot be opened unshared.
    auto heldOpen = [&] {
        HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_SHARING_VIOLATION;
        ::CloseHandle(h);
        return false;
    };
    CHECK(!heldOpen());
    HANDLE other = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    CHECK(heldOpen());  // the probe sees a handle left open
    ::CloseHandle(other);

    const std::u16string path(reinterpret_cast<const char16_t*>(file.c_str()));
    std::string read;
    bool threw = false;
    g_failAllocationOf = written.size();
    try {
        g_os->ReadFile(path, &read);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    g_failAllocationOf = 0;
    CHECK(threw);  // the failure happened inside the read
    CHECK(!heldOpen());
    CHECK(g_os->ReadFile(path, &read) && read == written);
    ::DeleteFileW(file.c_str());
}

// Points the program's own import of `name` from `dll` at `hook`; returns
// what it pointed at, or null when the program does not import it.
void* PatchImport(const char* dll, const char* name, void* hook) {
    auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        if (::lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0 || d->OriginalFirstThunk == 0)
            continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
            DWORD protect = 0;
            ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protect);
            void* was = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook);
            ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protect, &protect);
            return was;
        }
    }
    return nullptr;
}

// Icons the backend holds: made less destroyed (neither Wine nor Windows
// counts them for a process in a way a check can read).
using CreateIconFn = HICON(WINAPI*)(PICONINFO);
using DestroyIconFn = BOOL(WINAPI*)(HICON);
CreateIconFn g_createIcon = nullptr;
DestroyIconFn g_destroyIcon = nullptr;
int g_iconsHeld = 0;
HICON WINAPI CountedCreateIcon(PICONINFO info) {
    HICON icon = g_createIcon(info);
    if (icon) ++g_iconsHeld;
    return icon;
}
BOOL WINAPI CountedDestroyIcon(HICON icon) {
    const BOOL ok = g_destroyIcon(icon);
    if (ok) --g_iconsHeld;
    return ok;
}

// A window icon made while memory runs out before the thread's list of
// shared icons has kept it is destroyed, not left behind.
void IconsDestroyedWhenAnAllocationThrows() {
    g_createIcon = reinterpret_cast<CreateIconFn>(
        PatchImport("user32.dll", "CreateIconIndirect", reinterpret_cast<void*>(&CountedCreateIcon)));
    g_destroyIcon = reinterpret_cast<DestroyIconFn>(
        PatchImport("user32.dll", "DestroyIcon", reinterpret_cast<void*>(&CountedDestroyIcon)));
    CHECK(g_createIcon != nullptr && g_destroyIcon != nullptr);
    if (g_createIcon != nullptr && g_destroyIcon != nullptr) {
        Recorder r;
        // A window system of its own: none of its shared icons is taken yet.
        auto ws = win32::CreateWindowSystem();
        auto top = ws->CreateTopLevel(&r, {});
        Bitmap picture{128, 128, std::vector<std::uint32_t>(128 * 128, 0xFF336699u)};
        top->SetIcon(picture);
        CHECK_EQ(g_iconsHeld, 1);  // the counting reaches the backend's icons
        Bitmap other = picture;
        other.pixels[0] = 0xFF000000u;
        bool threw = false;
        // The copy of the picture the list keeps is the one allocation this large.
        g_failAllocationOf = other.pixels.size() * sizeof(std::uint32_t);
        try {
            top->SetIcon(other);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        g_failAllocationOf = 0;
        CHECK(threw);
        CHECK_EQ(g_iconsHeld, 1);
        top.reset();
        ws.reset();
        CHECK_EQ(g_iconsHeld, 0);
    }
    if (g_createIcon) PatchImport("user32.dll", "CreateIconIndirect", reinterpret_cast<void*>(g_createIcon));
    if (g_destroyIcon) PatchImport("user32.dll", "DestroyIcon", reinterpret_cast<void*>(g_destroyIcon));
}

// Fonts the backend holds: made less deleted. A fixed table: the hooks
// must not allocate.
using CreateFontFn = HFONT(WINAPI*)(const LOGFONTW*);
using DeleteObjectFn = BOOL(WINAPI*)(HGDIOBJ);
CreateFontFn g_createFont = nullptr;
DeleteObjectFn g_deleteObject = nullptr;
HGDIOBJ g_fonts[64] = {};
int FontsHeld() {
    int held = 0;
    for (HGDIOBJ f : g_fonts) held += f != nullptr;
    return held;
}
HFONT WINAPI CountedCreateFont(const LOGFONTW* lf) {
    HFONT font = g_createFont(lf);
    for (HGDIOBJ& slot : g_fonts)
        if (font && !slot) {
            slot = font;
            break;
        }
    return font;
}
BOOL WINAPI CountedDeleteObject(HGDIOBJ object) {
    const BOOL ok = g_deleteObject(object);
    for (HGDIOBJ& slot : g_fonts)
        if (ok && slot == object) slot = nullptr;
    return ok;
}

// Whichever allocation fails while the font cache makes a font (an italic,
// which makes its upright first), no font is left behind.
void FontsDeletedWhenAnAllocationThrows() {
    g_createFont = reinterpret_cast<CreateFontFn>(
        PatchImport("gdi32.dll", "CreateFontIndirectW", reinterpret_cast<void*>(&CountedCreateFont)));
    g_deleteObject = reinterpret_cast<DeleteObjectFn>(
        PatchImport("gdi32.dll", "DeleteObject", reinterpret_cast<void*>(&CountedDeleteObject)));
    CHECK(g_createFont != nullptr && g_deleteObject != nullptr);
    if (g_createFont != nullptr && g_deleteObject != nullptr) {
        Font font;
        font.italic = true;
        {
            // What every cache shares (the faces of generic families) is
            // built once, before allocations fail.
            win32::FontCache warm;
            warm.Get(font);
        }
        int failures = 0;
        bool made = false;
        for (int n = 0; n < 500 && !made; ++n) {
            {
                win32::FontCache cache;
                g_allocationsBeforeFailure = n;
                try {
                    made = cache.Get(font) != nullptr;
                } catch (const std::bad_alloc&) {
                    ++failures;
                }
                g_allocationsBeforeFailure = -1;
                if (made) CHECK_EQ(FontsHeld(), 2);  // the counting reaches the cache's fonts
            }
            if (FontsHeld() != 0) {
                std::printf("      allocation %d failing left %d fonts\n", n, FontsHeld());
                CHECK_EQ(FontsHeld(), 0);
                break;
            }
        }
        CHECK(made);
        CHECK(failures > 0);
    }
    if (g_createFont) PatchImport("gdi32.dll", "CreateFontIndirectW", reinterpret_cast<void*>(g_createFont));
    if (g_deleteObject) PatchImport("gdi32.dll", "DeleteObject", reinterpret_cast<void*>(g_deleteObject));
}

int main() {
    g_os = win32::CreateOs();
    g_ws = win32::CreateWindowSystem();
    struct Group { const char* name; void (*run)(); } groups[] = {
        {"handles", HandlesCrossTheSeam},
        {"enumeration", EnumerationVisitsEveryTopLevelWindow},
        {"captions", CaptionsReadThroughTheAnsiCalls},
        {"ansi", AnsiConversions},
        {"kernel", KernelCalls},
        {"files when memory runs out", FilesClosedWhenAnAllocationThrows},
        {"icons when memory runs out", IconsDestroyedWhenAnAllocationThrows},
        {"fonts when memory runs out", FontsDeletedWhenAnAllocationThrows},
        {"message loop", MessageLoop},
        {"geometry", GeometryAndPlacement},
        {"default position", DefaultPositionUntilPlaced},
        {"top-level style", TopLevelStyleAndVisibility},
        {"timers", TimersTickOnTheirWindow},
        {"destroy in own message", DestroyingInsideOwnMessages},
        {"input", InputMessages},
        {"painting", PaintingReachesTheWindow},
        {"canvas shapes", CanvasShapes},
        {"canvas bitmaps", CanvasBitmaps},
        {"fonts and text", FontsAndText},
        {"text as wide as measured", TextDrawsAsWideAsMeasured},
        {"pictures", PicturesFromResources},
        {"bmp", BmpDecoding},
        {"motion arithmetic", MotionArithmetic},
    };
    for (const auto& g : groups) {
        g_group = g.name;
        const int before = g_failures;
        g.run();
        std::printf("%-24s %s\n", g.name, g_failures == before ? "ok" : "FAILED");
    }
    g_ws.reset();
    std::printf("%d checks, %d failed\n", g_checks, g_failures);
    return g_failures == 0 ? 0 : 1;
}
