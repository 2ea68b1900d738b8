// Native windows on user32 and their double-buffered GDI painting.
#include "platform/win32/win32_api.h"

#include <windowsx.h>
#include <commctrl.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/bmp.h"
#include "platform/native.h"
#include "platform/trace.h"
#include "platform/win32/accessible.h"
#include "platform/win32/gdi_canvas.h"
#include "platform/win32/scoped_win.h"
#include "platform/win32/win32_platform.h"

namespace ql::win32 {
namespace {

constexpr wchar_t kFormClass[] = L"QuenlowForm";
constexpr wchar_t kChildClass[] = L"QuenlowChild";

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

struct ClassAtoms {
    ATOM form = 0;
    ATOM child = 0;
};

ATOM RegisterOne(HINSTANCE module, const wchar_t* name) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &WindowProc;
    wc.hInstance = module;
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = name;
    ATOM atom = ::RegisterClassExW(&wc);
    if (atom == 0 && ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS) {
        // Left behind by an earlier load of this module at the same address.
        ::UnregisterClassW(name, module);
        atom = ::RegisterClassExW(&wc);
    }
    return atom;
}

// Once per module instance, whichever thread comes first.
// (A static's own initialisation, not std::call_once, whose state is a
// thread-local that outlives a DLL freed on a thread that goes on.)
const ClassAtoms& Classes() {
    static const ClassAtoms atoms = [] {
        HINSTANCE module = ModuleInstance();
        ClassAtoms made;
        made.form = RegisterOne(module, kFormClass);
        made.child = RegisterOne(module, kChildClass);
        return made;
    }();
    return atoms;
}

COLORREF Resolve(Colour c) {
    return IsSystemColour(c) ? ::GetSysColor(static_cast<int>(c & 0xFF)) : ToColorref(c);
}

// The memory DC that paints are composed in; grows to the largest dirty
// area seen and is reused. The bitmap is selected into the DC while both
// stand, and put out of it before either goes (members go in reverse).
struct BackBuffer {
    ScopedGdiObj<HBITMAP> bitmap;
    ScopedCreatedDC dc;
    std::optional<ScopedSelect> selected;
    int width = 0;
    int height = 0;
    bool busy = false;

    void Release() {
        selected.reset();
        dc.Reset();
        bitmap.Reset();
        width = height = 0;
    }
    bool Ensure(HDC like, int w, int h) {
        if (dc && w <= width && h <= height) return true;
        Release();
        w = std::max(w, 64);
        h = std::max(h, 64);
        dc.Reset(::CreateCompatibleDC(like));
        bitmap.Reset(::CreateCompatibleBitmap(like, w, h));
        if (!dc || !bitmap) {
            Release();
            return false;
        }
        selected.emplace(dc.Get(), bitmap.Get());
        width = w;
        height = h;
        return true;
    }
};

// A window of ours: let go of its object before it is destroyed, so that
// the messages DestroyWindow sends do not reach an object that is half gone.
struct OurWindowTraits {
    static HWND None() { return nullptr; }
    static void Release(HWND window) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        ::DestroyWindow(window);
    }
};
using ScopedOurWindow = Scoped<HWND, OurWindowTraits>;

class Win32WindowSystem;
HICON MakeIcon(const Bitmap& icon);

class Win32Window final : public NativeWindow {
public:
    Win32Window(Win32WindowSystem& system, NativeWindowEvents* events, COLORREF back)
        : system_(system), events_(events), back_(back),
          cursor_(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW))) {}

    // The tooltip first, then the window, then the icon the window showed.
    // Were the window gone already, its tooltip went with it (WM_NCDESTROY
    // lets go of both).
    ~Win32Window() override {
        tip_.Reset();
        hwnd_.Reset();
        icon_.Reset();
    }

    // A top-level window starts at the screen's corner and stands at the
    // system's default position for a new window as soon as its position
    // is read or it is shown, unless it has been placed by then: nearly
    // every form is placed before either, and asking costs a window.
    bool Create(DWORD exStyle, const wchar_t* className, DWORD style, HWND parent) {
        ::CreateWindowExW(exStyle, className, L"", style, 0, 0, 0, 0, parent, nullptr, ModuleInstance(), this);
        topLevel_ = (style & WS_CHILD) == 0;
        defaultLeft_ = defaultTop_ = topLevel_;
        ready_ = hwnd_.Valid();
        return ready_;
    }

    Hwnd Handle() const override { return FromHwnd(hwnd_.Get()); }

    void SetBounds(const Rect& b) override {
        if (!hwnd_) return;
        defaultLeft_ = defaultTop_ = false;
        Reposition(b.left, b.top, b.Width(), b.Height(), 0);
    }

    Rect Bounds() override {
        if (!hwnd_) return {};
        SettlePosition();
        RECT rc{};
        if (!::GetWindowRect(hwnd_.Get(), &rc)) return {};
        if (!topLevel_) ::MapWindowPoints(HWND_DESKTOP, ::GetParent(hwnd_.Get()), reinterpret_cast<POINT*>(&rc), 2);
        return FromRECT(rc);
    }

    Rect Extent() override {
        RECT rc{};
        if (!hwnd_ || !::GetWindowRect(hwnd_.Get(), &rc)) return {};
        return {0, 0, rc.right - rc.left, rc.bottom - rc.top};
    }

    void SetSize(int width, int height) override {
        if (hwnd_) Reposition(0, 0, width, height, SWP_NOMOVE);
    }

    void SetLeft(int left) override {
        if (!topLevel_) return NativeWindow::SetLeft(left);
        RECT rc{};
        if (!hwnd_ || !::GetWindowRect(hwnd_.Get(), &rc)) return;
        defaultLeft_ = false;
        Reposition(left, rc.top, 0, 0, SWP_NOSIZE);
    }

    void SetTop(int top) override {
        if (!topLevel_) return NativeWindow::SetTop(top);
        RECT rc{};
        if (!hwnd_ || !::GetWindowRect(hwnd_.Get(), &rc)) return;
        defaultTop_ = false;
        Reposition(rc.left, top, 0, 0, SWP_NOSIZE);
    }

    void Show(bool visible) override {
        if (!hwnd_) return;
        if (visible) SettlePosition();
        const bool wasVisible = IsVisible();
        // A pop-up must never take the focus from what the user is doing.
        ::ShowWindow(hwnd_.Get(), visible ? SW_SHOWNOACTIVATE : SW_HIDE);
        // Its first frame is on the screen before anything else runs.
        if (visible && !wasVisible && topLevel_) Present();
    }

    bool IsVisible() override {
        return hwnd_ && (::GetWindowLongW(hwnd_.Get(), GWL_STYLE) & WS_VISIBLE) != 0;
    }

    void SetCaption(const std::u16string& caption) override {
        // Readers in other processes use the ANSI calls; the window manager
        // converts for them.
        if (hwnd_) ::SetWindowTextW(hwnd_.Get(), W(caption));
    }

    std::u16string Caption() override {
        if (!hwnd_) return {};
        int n = ::GetWindowTextLengthW(hwnd_.Get());
        if (n <= 0) return {};
        std::u16string text(static_cast<std::size_t>(n) + 1, u'\0');
        n = ::GetWindowTextW(hwnd_.Get(), reinterpret_cast<wchar_t*>(text.data()), n + 1);
        text.resize(static_cast<std::size_t>(std::max(n, 0)));
        return text;
    }

    void SetIcon(const Bitmap& icon) override;

    void Invalidate(const Rect* area) override {
        // A hidden window is painted whole when it shows.
        if (!hwnd_ || !::IsWindowVisible(hwnd_.Get())) return;
        if (area) {
            RECT rc = ToRECT(*area);
            ::InvalidateRect(hwnd_.Get(), &rc, FALSE);
        } else {
            ::InvalidateRect(hwnd_.Get(), nullptr, FALSE);
        }
    }

    void StartTimer(int timerId, std::uint32_t intervalMs) override {
        if (!hwnd_) return;
        if (intervalMs == 0) {
            ::KillTimer(hwnd_.Get(), static_cast<UINT_PTR>(timerId));  // 0 never fires
            return;
        }
        ::SetTimer(hwnd_.Get(), static_cast<UINT_PTR>(timerId), intervalMs, nullptr);
    }

    void StopTimer(int timerId) override {
        if (hwnd_) ::KillTimer(hwnd_.Get(), static_cast<UINT_PTR>(timerId));
    }

    void SetMouseCapture(bool capture) override {
        if (!hwnd_) return;
        if (capture) {
            ::SetCapture(hwnd_.Get());
        } else if (::GetCapture() == hwnd_.Get()) {
            ::ReleaseCapture();
        }
    }

    void NotifyAlert() override {
        if (hwnd_) ::NotifyWinEvent(EVENT_SYSTEM_ALERT, hwnd_.Get(), OBJID_CLIENT, CHILDID_SELF);
    }

    // What the window's owner tells screen readers (the accessible
    // object's source).
    static bool DescribeWindow(HWND hwnd, AccessibleInfo* info) {
        Win32Window* self = From(hwnd);
        return self && self->ready_ && self->events_ && self->events_->OnAccessibleInfo(*info);
    }

    void SetClassCursor(int systemCursorId) override {
        // Kept per window: changing the class would change every pop-up.
        HCURSOR cursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(systemCursorId));
        if (cursor) cursor_ = cursor;
    }

    void SetToolTip(const std::u16string& text) override;
    POINT ToolTipPlace(POINT at, int width, int height) const;

    // Returns true when the message was handled and *result holds the answer.
    // After an event call returns, this object may be gone: nothing below
    // an event call touches a member.
    bool Handle(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

    static Win32Window* From(HWND hwnd) {
        return reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }

    // The window is being destroyed without the object: the tooltip it
    // owns goes with it.
    void Forget() {
        tip_.Detach();
        hwnd_.Detach();
    }

    ScopedOurWindow hwnd_;
    bool ready_ = false;

    // Composes this window and its children into the back buffer and puts
    // the frame on the screen in one copy.
    void Present();
    void PaintSelf(HDC dc, FontCache& fonts, const RECT& client);

private:
    void Paint();
    void RouteWheel(int delta, POINT screen);
    void SettlePosition();

    void Reposition(int x, int y, int width, int height, UINT flags) {
        ::SetWindowPos(hwnd_.Get(), nullptr, x, y, width, height,
                       flags | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        // A move uncovers parts of a shown form that the screen's edge or
        // other windows hid: the frame is made whole at once, not at the
        // next paint.
        if (topLevel_ && IsVisible()) Present();
    }

    Win32WindowSystem& system_;
    NativeWindowEvents* events_;
    COLORREF back_;
    HCURSOR cursor_;
    ScopedIcon icon_;  // its own, when not the thread's shared one
    bool topLevel_ = true;
    // Not placed yet along that axis: the system's default still applies.
    bool defaultLeft_ = false;
    bool defaultTop_ = false;
    bool trackingLeave_ = false;
    ScopedWindow tip_;  // made on first use
    std::wstring tipText_;
};

// A tracking tooltip, shown and placed by the window itself. It never lies
// over the pop-up whose link it describes: a tooltip over the link would
// take the click meant for the link. It goes above the pop-up, or below
// it, or to its left, whichever fits on the monitor first; and it lets
// clicks through (TTF_TRANSPARENT, WS_EX_TRANSPARENT) should it still
// reach the pop-up. A tooltip window never takes the activation or the
// focus.
void Win32Window::SetToolTip(const std::u16string& text) {
    if (!hwnd_) return;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = hwnd_.Get();
    tool.uId = 1;
    if (text.empty()) {
        if (tip_) ::SendMessageW(tip_.Get(), TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
        return;
    }
    if (!tip_) {
        static const bool controlsReady = [] {
            INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
            return ::InitCommonControlsEx(&controls) != FALSE;
        }();
        (void)controlsReady;
        tip_.Reset(::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT,
                                 TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                 hwnd_.Get(), nullptr, ModuleInstance(), nullptr));
        if (!tip_) return;
        tool.uFlags = TTF_TRACK | TTF_ABSOLUTE | TTF_TRANSPARENT;
        tool.lpszText = const_cast<wchar_t*>(L"");
        ::SendMessageW(tip_.Get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        // Long addresses wrap instead of running off the screen.
        ::SendMessageW(tip_.Get(), TTM_SETMAXTIPWIDTH, 0, 480);
    }
    tipText_.assign(text.begin(), text.end());
    tool.lpszText = tipText_.data();
    ::SendMessageW(tip_.Get(), TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    POINT at{};
    ::GetCursorPos(&at);
    // Its size is known once it shows (Wine's TTM_GETBUBBLESIZE answers
    // before the text is laid out): shown first where it stood, then moved.
    ::SendMessageW(tip_.Get(), TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    RECT shown{};
    ::GetWindowRect(tip_.Get(), &shown);
    const POINT place = ToolTipPlace(at, shown.right - shown.left, shown.bottom - shown.top);
    ::SendMessageW(tip_.Get(), TTM_TRACKPOSITION, 0, MAKELPARAM(place.x, place.y));
}

// Where a tooltip of width x height goes for a pointer at `at`: outside the
// rectangle of the top-level window, on its monitor's work area.
POINT Win32Window::ToolTipPlace(POINT at, int width, int height) const {
    constexpr int kGap = 4;
    RECT owner{};
    ::GetWindowRect(::GetAncestor(hwnd_.Get(), GA_ROOT), &owner);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT area{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (::GetMonitorInfoW(::MonitorFromWindow(hwnd_.Get(), MONITOR_DEFAULTTONEAREST), &monitor)) area = monitor.rcWork;
    auto clamp = [](long v, long lo, long hi) { return hi < lo ? lo : v < lo ? lo : v > hi ? hi : v; };
    const long x = clamp(at.x - width / 2, area.left, area.right - width);
    if (owner.top - kGap - height >= area.top) return {x, owner.top - kGap - height};
    if (owner.bottom + kGap + height <= area.bottom) return {x, owner.bottom + kGap};
    const long y = clamp(at.y - height / 2, area.top, area.bottom - height);
    if (owner.left - kGap - width >= area.left) return {owner.left - kGap - width, y};
    if (owner.right + kGap + width <= area.right) return {owner.right + kGap, y};
    return {x, area.top};  // no room beside it: click-through still holds
}

class Win32WindowSystem final : public WindowSystem {
public:
    Win32WindowSystem() : measurer_(fonts_) {}

    ~Win32WindowSystem() override {
        owner_.Reset();
        icons_.clear();
    }

    std::unique_ptr<NativeWindow> CreateTopLevel(NativeWindowEvents* events,
                                                 const TopLevelStyle& style) override {
        const ClassAtoms& classes = Classes();
        if (!classes.form) return nullptr;
        HWND owner = nullptr;
        DWORD exStyle = 0;
        if (style.showInTaskbar) {
            exStyle = WS_EX_APPWINDOW;
        } else {
            // Owned windows get no taskbar button. The tool-window style
            // would do the same but changes what GetWindowPlacement reports.
            owner = Owner();
        }
        auto window = std::make_unique<Win32Window>(*this, events, Resolve(style.backColour));
        if (!window->Create(exStyle, kFormClass, WS_POPUP | WS_CLIPCHILDREN, owner)) return nullptr;
        return window;
    }

    // Where the system puts a new overlapped window by default. A pop-up
    // window given CW_USEDEFAULT gets the screen's top-left corner instead,
    // so the system is asked with an overlapped window that is never shown.
    static bool DefaultPosition(POINT* at) {
        ScopedWindow probe(::CreateWindowExW(0, kFormClass, L"", WS_OVERLAPPED, CW_USEDEFAULT, CW_USEDEFAULT,
                                             CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, ModuleInstance(),
                                             nullptr));
        if (!probe) return false;
        RECT rc{};
        const bool known = ::GetWindowRect(probe.Get(), &rc) != FALSE;
        probe.Reset();
        if (known) *at = {rc.left, rc.top};
        return known;
    }

    std::unique_ptr<NativeWindow> CreateChild(NativeWindow& parent,
                                              NativeWindowEvents* events) override {
        const ClassAtoms& classes = Classes();
        HWND parentHwnd = ToHwnd(parent.Handle());
        if (!classes.child || !parentHwnd) return nullptr;
        auto window = std::make_unique<Win32Window>(*this, events, ::GetSysColor(COLOR_WINDOW));
        if (!window->Create(0, kChildClass, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, parentHwnd))
            return nullptr;
        return window;
    }

    int DpiX() override { return ScreenCaps(LOGPIXELSX); }
    int DpiY() override { return ScreenCaps(LOGPIXELSY); }
    Colour GetSysColor(int index) override { return ::GetSysColor(index); }
    TextMeasurer& Measurer() override { return measurer_; }

    // The module's pictures never change: each is read once per thread.
    Bitmap LoadPicture(std::string_view name) override {
        auto known = pictures_.find(name);
        if (known != pictures_.end()) return known->second;
        Bitmap picture = ReadPicture(name);
        pictures_.emplace(std::string(name), picture);
        return picture;
    }

    // The window icon made from a picture, kept with the thread's other
    // platform objects and shared by its windows: every pop-up has the same.
    // Null when too many different ones are asked for; the window then
    // makes its own.
    HICON SharedIcon(const Bitmap& picture) {
        for (const auto& [bitmap, icon] : icons_)
            if (bitmap.width == picture.width && bitmap.height == picture.height && bitmap.pixels == picture.pixels)
                return icon.Get();
        if (icons_.size() >= kSharedIcons) return nullptr;
        // Owned before the picture is copied into the list, which can throw.
        ScopedIcon icon(MakeIcon(picture));
        if (!icon) return nullptr;
        icons_.emplace_back(picture, std::move(icon));
        return icons_.back().second.Get();
    }

    Bitmap ReadPicture(std::string_view name) {
        if (name.empty()) return {};
        std::wstring resource;
        for (char c : name) {
            char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
            resource.push_back(static_cast<wchar_t>(static_cast<unsigned char>(upper)));
        }
        // The largest drawing of the picture that fits its control at this
        // screen's dots per inch: drawn, not stretched, so it stays sharp.
        static constexpr struct {
            int percent;
            const wchar_t* suffix;
        } kScales[] = {{200, L"_200"}, {150, L"_150"}, {125, L"_125"}};
        const int dpi = DpiX();
        for (const auto& scale : kScales) {
            if (dpi * 100 < 96 * scale.percent) continue;
            Bitmap scaled = LoadResourcePicture(resource + scale.suffix);
            if (!scaled.Empty()) return scaled;
        }
        return LoadResourcePicture(resource);
    }

    static Bitmap LoadResourcePicture(const std::wstring& resource) {
        HINSTANCE module = ModuleInstance();
        HRSRC info = ::FindResourceW(module, resource.c_str(), reinterpret_cast<LPCWSTR>(RT_RCDATA));
        if (!info) return {};
        HGLOBAL loaded = ::LoadResource(module, info);
        const void* data = loaded ? ::LockResource(loaded) : nullptr;
        if (!data) return {};
        return ReadBmp(static_cast<const std::uint8_t*>(data), ::SizeofResource(module, info));
    }

    FontCache& Fonts() { return fonts_; }
    BackBuffer& Buffer() { return buffer_; }
    bool IsOurs(HWND hwnd) const {
        const ClassAtoms& classes = Classes();
        const ATOM atom = static_cast<ATOM>(::GetClassLongPtrW(hwnd, GCW_ATOM));
        return atom != 0 && (atom == classes.form || atom == classes.child) &&
               ::GetWindowThreadProcessId(hwnd, nullptr) == ::GetCurrentThreadId();
    }

private:
    static int ScreenCaps(int index) {
        ScopedGetDC screen(nullptr);
        const int value = screen ? ::GetDeviceCaps(screen.Get(), index) : 0;
        return value > 0 ? value : 96;
    }

    HWND Owner() {
        // Gone already (destroyed from outside): its handle may be reused.
        if (owner_ && !::IsWindow(owner_.Get())) owner_.Detach();
        if (!owner_) {
            // Never shown and never given an object: the window procedure
            // leaves it to the defaults and refuses WM_CLOSE.
            owner_.Reset(::CreateWindowExW(0, kFormClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                           ModuleInstance(), nullptr));
        }
        return owner_.Get();
    }

    static constexpr std::size_t kSharedIcons = 4;

    FontCache fonts_;
    GdiMeasurer measurer_;
    BackBuffer buffer_;
    ScopedWindow owner_;
    std::map<std::string, Bitmap, std::less<>> pictures_;
    std::vector<std::pair<Bitmap, ScopedIcon>> icons_;
};

HICON MakeIcon(const Bitmap& icon) {
    if (icon.Empty() || icon.pixels.size() < std::size_t(icon.width) * icon.height) return nullptr;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = icon.width;
    bmi.bmiHeader.biHeight = -icon.height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    ScopedGdiObj<HBITMAP> colour;
    {
        ScopedGetDC screen(nullptr);
        colour.Reset(::CreateDIBSection(screen.Get(), &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
    }
    if (!colour) return nullptr;
    auto* out = static_cast<std::uint32_t*>(bits);
    // The AND mask: rows of 1-bit pixels, each row padded to 16 bits; 1 is
    // transparent.
    const int maskStride = ((icon.width + 15) / 16) * 2;
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(maskStride) * icon.height, 0);
    for (int y = 0; y < icon.height; ++y) {
        for (int x = 0; x < icon.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * icon.width + x;
            const std::uint32_t p = icon.pixels[i];
            if ((p >> 24) == 0) {
                out[i] = 0;
                mask[static_cast<std::size_t>(y) * maskStride + x / 8] |= std::uint8_t(0x80 >> (x % 8));
            } else {
                out[i] = p;
            }
        }
    }
    // The icon keeps copies of both bitmaps.
    ScopedGdiObj<HBITMAP> maskBitmap(::CreateBitmap(icon.width, icon.height, 1, 1, mask.data()));
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = maskBitmap.Get();
    info.hbmColor = colour.Get();
    return ::CreateIconIndirect(&info);
}

void Win32Window::SettlePosition() {
    if (!defaultLeft_ && !defaultTop_) return;
    const bool left = defaultLeft_;
    const bool top = defaultTop_;
    defaultLeft_ = defaultTop_ = false;
    POINT at{};
    RECT rc{};
    // Not known: the corner, where a pop-up window given CW_USEDEFAULT goes.
    if (!Win32WindowSystem::DefaultPosition(&at) || !::GetWindowRect(hwnd_.Get(), &rc)) return;
    Reposition(left ? at.x : rc.left, top ? at.y : rc.top, 0, 0, SWP_NOSIZE);
}

void Win32Window::SetIcon(const Bitmap& icon) {
    if (!hwnd_) return;
    HICON shared = system_.SharedIcon(icon);
    ScopedIcon own(shared ? nullptr : MakeIcon(icon));
    HICON handle = shared ? shared : own.Get();
    ::SendMessageW(hwnd_.Get(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(handle));
    ::SendMessageW(hwnd_.Get(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(handle));
    // The old one goes once the window shows the new.
    icon_ = std::move(own);
}

void Win32Window::Paint() {
    PAINTSTRUCT ps;
    HWND hwnd = hwnd_.Get();
    if (!::BeginPaint(hwnd, &ps)) return;
    ::EndPaint(hwnd, &ps);
    // Whichever part of the pop-up asked, the whole form goes to the screen
    // as one frame: painted window by window, a frame could show the body
    // without its header, or a layered form's children not yet drawn.
    HWND rootHwnd = ::GetAncestor(hwnd, GA_ROOT);
    Win32Window* root = rootHwnd ? From(rootHwnd) : nullptr;
    (root ? root : this)->Present();
}

namespace {

// Paints hwnd and its visible descendants (ours only), each at its place
// relative to the buffer's origin and clipped to its ancestors.
void PaintTree(HDC dc, HWND hwnd, POINT origin, RECT clip, FontCache& fonts) {
    Win32Window* window = Win32Window::From(hwnd);
    if (!window) return;
    RECT client{};
    ::GetClientRect(hwnd, &client);
    const RECT area{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    RECT visible{};
    if (!::IntersectRect(&visible, &area, &clip)) return;
    const int saved = ::SaveDC(dc);
    // Painters draw in their own client coordinates.
    ::SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
    ::IntersectClipRect(dc, visible.left - origin.x, visible.top - origin.y, visible.right - origin.x,
                        visible.bottom - origin.y);
    window->PaintSelf(dc, fonts, client);
    ::RestoreDC(dc, saved);
    // Children bottom to top of their z-order; the style bit, since the
    // whole form may be composed while it is still hidden.
    HWND first = ::GetWindow(hwnd, GW_CHILD);
    for (HWND child = first ? ::GetWindow(first, GW_HWNDLAST) : nullptr; child;
         child = ::GetWindow(child, GW_HWNDPREV)) {
        if ((::GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) == 0) continue;
        RECT r{};
        ::GetWindowRect(child, &r);
        ::MapWindowPoints(HWND_DESKTOP, hwnd, reinterpret_cast<POINT*>(&r), 2);
        PaintTree(dc, child, POINT{origin.x + r.left, origin.y + r.top}, visible, fonts);
    }
}

}  // namespace

void Win32Window::PaintSelf(HDC dc, FontCache& fonts, const RECT& client) {
    ::SetDCBrushColor(dc, back_);
    ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
    if (!events_) return;
    try {
        GdiCanvas canvas(dc, fonts);
        events_->OnPaint(canvas, FromRECT(client));
    } catch (...) {
        // What was drawn so far still goes to the screen.
        TraceFailure("paint");
    }
}

void Win32Window::Present() {
    HWND hwnd = hwnd_.Get();
    if (!hwnd) return;
    RECT client{};
    ::GetClientRect(hwnd, &client);
    const int w = client.right;
    const int h = client.bottom;
    if (w <= 0 || h <= 0) return;
    Win32WindowSystem& system = system_;
    BackBuffer& shared = system.Buffer();
    // A paint inside a paint (a painter that pumps messages) gets a buffer
    // of its own.
    BackBuffer own;
    BackBuffer& buffer = shared.busy ? own : shared;
    bool ready = false;
    {
        ScopedGetDC screen(nullptr);
        ready = buffer.Ensure(screen.Get(), w, h);
    }
    if (!ready) return;
    buffer.busy = true;
    PaintTree(buffer.dc.Get(), hwnd, POINT{0, 0}, client, system.Fonts());
    // One copy over the children too: they are in the frame already.
    if (HDC target = ::GetDCEx(hwnd, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS)) {
        ::BitBlt(target, 0, 0, w, h, buffer.dc.Get(), 0, 0, SRCCOPY);
        ::ReleaseDC(hwnd, target);
    }
    buffer.busy = false;
    if (::IsWindow(hwnd))
        ::RedrawWindow(hwnd, nullptr, nullptr, RDW_VALIDATE | RDW_NOERASE | RDW_ALLCHILDREN);
}

void Win32Window::RouteWheel(int delta, POINT screen) {
    // The wheel goes to the focus window; the user means the one under the
    // pointer.
    HWND under = ::WindowFromPoint(screen);
    Win32Window* target = this;
    if (under && under != hwnd_.Get() && system_.IsOurs(under)) {
        if (Win32Window* other = From(under)) target = other;
    }
    if (target->events_) target->events_->OnMouseWheel(delta);
}

bool Win32Window::Handle(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    if (!ready_ || !events_) {
        // Before CreateWindowExW has returned the owner has no pointer to
        // this window yet; only the defaults apply.
        if (msg == WM_CLOSE) return true;
        if (msg == WM_ERASEBKGND) return (*result = 1), true;
        return false;
    }
    NativeWindowEvents* events = events_;
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    switch (msg) {
        case WM_PAINT:
            Paint();
            return true;
        case WM_ERASEBKGND:
            *result = 1;  // the paint fills the background itself
            return true;
        case WM_MOUSEMOVE:
            if (!trackingLeave_) {
                TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, hwnd_.Get(), 0};
                trackingLeave_ = ::TrackMouseEvent(&tme) != FALSE;
            }
            events->OnMouseMove(x, y);
            return true;
        case WM_MOUSELEAVE:
            trackingLeave_ = false;
            events->OnMouseLeave();
            return true;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            // Keys go to the window last clicked (the body view copies its
            // selection on Ctrl+C). The click has already activated the
            // pop-up, so this takes no focus from another program.
            if (::GetFocus() != hwnd_.Get() && ::GetActiveWindow() == ::GetAncestor(hwnd_.Get(), GA_ROOT))
                ::SetFocus(hwnd_.Get());
            events->OnMouseDown(msg == WM_LBUTTONDOWN   ? MouseButton::Left
                                : msg == WM_RBUTTONDOWN ? MouseButton::Right
                                                        : MouseButton::Middle,
                                x, y);
            return true;
        case WM_LBUTTONUP: events->OnMouseUp(MouseButton::Left, x, y); return true;
        case WM_RBUTTONUP: events->OnMouseUp(MouseButton::Right, x, y); return true;
        case WM_MBUTTONUP: events->OnMouseUp(MouseButton::Middle, x, y); return true;
        case WM_MOUSEWHEEL:
            RouteWheel(GET_WHEEL_DELTA_WPARAM(wParam), POINT{x, y});
            return true;
        case WM_KEYDOWN: {
            std::uint32_t modifiers = 0;
            if (::GetKeyState(VK_SHIFT) < 0) modifiers |= kKeyShift;
            if (::GetKeyState(VK_CONTROL) < 0) modifiers |= kKeyControl;
            events->OnKeyDown(static_cast<int>(wParam), modifiers);
            return true;
        }
        case WM_TIMER:
            events->OnTimer(static_cast<int>(wParam));
            return true;
        case WM_CLOSE:
            // Whether the window goes is the owner's decision, never the
            // default procedure's.
            events->OnCloseRequest();
            return true;
        case WM_SIZE:
            events->OnSized(LOWORD(lParam), HIWORD(lParam));
            return true;
        case WM_GETOBJECT:
            if (static_cast<LONG>(lParam) == static_cast<LONG>(OBJID_CLIENT)) {
                if (const LRESULT served = ServeAccessible(hwnd_.Get(), wParam, &DescribeWindow)) {
                    *result = served;
                    return true;
                }
            }
            return false;
        case WM_SETCURSOR:
            if (reinterpret_cast<HWND>(wParam) == hwnd_.Get() && LOWORD(lParam) == HTCLIENT) {
                ::SetCursor(cursor_);
                *result = TRUE;
                return true;
            }
            return false;
        default:
            return false;
    }
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        if (auto* self = static_cast<Win32Window*>(create->lpCreateParams)) {
            self->hwnd_.Reset(hwnd);
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    Win32Window* self = Win32Window::From(hwnd);
    if (!self) {
        // The hidden owner, and windows whose object has let go of them.
        if (msg == WM_CLOSE) return 0;
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    if (msg == WM_NCDESTROY) {
        // Destroyed with its parent or owner while the object lives on: the
        // object must not call on a handle that may be reused.
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->Forget();
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    LRESULT result = 0;
    try {
        if (self->Handle(msg, wParam, lParam, &result)) return result;
    } catch (...) {
        // No C++ exception may unwind through user32's frames; the message
        // counts as handled.
        TraceFailure("message");
        return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

std::unique_ptr<WindowSystem> CreateWindowSystem() { return std::make_unique<Win32WindowSystem>(); }

// --- Forms that really exist: for thread end and unloading ----------------

namespace {

// A form's window: of the form class and given to an object (the hidden
// owner has none).
bool IsLiveForm(HWND hwnd) {
    const ClassAtoms& classes = Classes();
    return classes.form != 0 && ::GetClassLongPtrW(hwnd, GCW_ATOM) == classes.form &&
           ::GetWindowLongPtrW(hwnd, GWLP_USERDATA) != 0;
}

BOOL CALLBACK CollectThreadForm(HWND hwnd, LPARAM list) {
    if (IsLiveForm(hwnd)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
    return TRUE;
}

BOOL CALLBACK CountProcessForm(HWND hwnd, LPARAM count) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (pid == ::GetCurrentProcessId() && IsLiveForm(hwnd)) ++*reinterpret_cast<long*>(count);
    return TRUE;
}

std::vector<HWND> ThreadForms() {
    std::vector<HWND> forms;
    ::EnumThreadWindows(::GetCurrentThreadId(), &CollectThreadForm, reinterpret_cast<LPARAM>(&forms));
    return forms;
}

}  // namespace

std::size_t CloseThreadForms() {
    for (HWND hwnd : ThreadForms()) ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
    return ThreadForms().size();
}

long LiveFormWindows() {
    long count = 0;
    ::EnumWindows(&CountProcessForm, reinterpret_cast<LPARAM>(&count));
    return count;
}

}  // namespace ql::win32
