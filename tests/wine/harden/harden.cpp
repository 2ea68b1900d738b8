// harden.exe: the C++ host of the hardening tests. Each command drives
// Quenlow.Display the way a host does and prints what it saw, one
// "key=value" line per fact:
//
//   harden links FILE     one pop-up per line of FILE (UTF-8), with a link
//                         to that address, clicked; "clicked=N tooltip="
//                         (the tooltip's text then, "-" for none, line
//                         breaks as "\n")
//   harden click FILE     the same with real input: the pointer moves onto
//                         the link, then a real click; "clicked=N tip-over-
//                         popup=0|1 tip-at-pointer=0|1 tooltip=" (the
//                         tooltip's text shown, line breaks as "\n")
//   harden drive ROOT     "drive-type=N" (GetDriveTypeW)
//   harden images FILE    one pop-up per line of FILE, an <img> of that
//                         source; "shown=N ms=" (how long Popup took),
//                         "private-growth=" (bytes), and "pipe-connected="
//                         for the pipe \\.\pipe\quenlow-harden, served here
//                         and never answered
//   harden threads N [--standing|--no-popup|--bare]
//                         N threads one after the other, each showing a
//                         pop-up and closing it (or, with --standing,
//                         ending while it stands; with --no-popup, only
//                         creating an object; with --bare, entering and
//                         leaving COM without touching the DLL); "gdi-before=
//                         gdi-after= private-before= private-after=
//                         windows-after= can-unload= unloaded=" (unloaded:
//                         whether CoFreeUnusedLibrariesEx then unloaded the
//                         DLL, "never-loaded" for --bare); with --no-hold
//                         the main thread holds no object of its own, so
//                         the DLL may come and go with the threads
//   harden burst N SECONDS
//                         N threads, each with its object ready, call Popup
//                         at one signal ("go" when given) and pump until
//                         their pop-up has gone: "burst-called= burst-left="
//                         (tagged windows of theirs left when they ended)
//   harden dispatch       IDispatch::Invoke with arguments a script
//                         engine cannot make: "case=NAME hr=0x..." each
//   harden mta            a caller in the multithreaded apartment:
//                         "hr NAME 0x...", "popup-seen= other-thread=
//                         closed-ms="
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>
#include <commctrl.h>

#include <cstdio>
#include <map>
#include <cwchar>
#include <limits>
#include <utility>
#include <string>
#include <vector>

#include "Quenlow_h.h"
#include "testkit/process_resources.h"
#include "testkit/wine_test_util.h"

namespace {

using qlwine::NowMs;
using qlwine::Pump;
using qlwine::PumpUntil;
using qlwine::ReadLines;
using qlwine::VisibleWindowOf;

constexpr wchar_t kPipe[] = L"\\\\.\\pipe\\quenlow-harden";

bool Check(const char* name, HRESULT hr) {
    if (FAILED(hr)) std::printf("hr %s 0x%08lX\n", name, static_cast<unsigned long>(hr));
    return SUCCEEDED(hr);
}

std::wstring Escaped(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'&') out += L"&amp;";
        else if (c == L'"') out += L"&quot;";
        else if (c == L'<') out += L"&lt;";
        else out += c;
    }
    return out;
}

// Shows one pop-up on this thread; its window, or null.
HWND ShowPopup(const std::wstring& body, LONG seconds) {
    _Display* display = nullptr;
    if (!Check("CoCreateInstance", CoCreateInstance(CLSID_Display, nullptr, CLSCTX_INPROC_SERVER, IID__Display,
                                                    reinterpret_cast<void**>(&display))))
        return nullptr;
    BSTR text = SysAllocStringLen(body.data(), static_cast<UINT>(body.size()));
    Check("Body", display->put_Body(&text));
    SysFreeString(text);
    Check("DisplayTimeSeconds", display->put_DisplayTimeSeconds(&seconds));
    Check("Popup", display->Popup());
    display->Release();
    return VisibleWindowOf(GetCurrentThreadId());
}

void ClosePopup(HWND popup) {
    PostMessageW(popup, WM_CLOSE, 0, 0);
    PumpUntil(10000, [popup] { return !IsWindow(popup); });
}

// A click at a point of the pop-up's body (the view sits 58, 34 px inside
// a pop-up of the design size), as the window under it receives one.
void ClickBody(HWND popup, int x, int y) {
    HWND target = popup;
    POINT local{58 + x, 34 + y};
    for (;;) {
        HWND child = ChildWindowFromPointEx(target, local, CWP_SKIPINVISIBLE);
        if (child == nullptr || child == target) break;
        MapWindowPoints(target, child, &local, 1);
        target = child;
    }
    const LPARAM at = MAKELPARAM(local.x, local.y);
    SendMessageW(target, WM_MOUSEMOVE, 0, at);
    SendMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(target, WM_LBUTTONUP, 0, at);
}

BOOL CALLBACK FindToolTip(HWND hwnd, LPARAM p) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(hwnd) || std::wcscmp(name, TOOLTIPS_CLASSW) != 0)
        return TRUE;
    *reinterpret_cast<HWND*>(p) = hwnd;
    return FALSE;
}

// The text of this process's visible tooltip, in UTF-8; "-" when none.
std::string ToolTipText() {
    HWND tip = nullptr;
    EnumWindows(FindToolTip, reinterpret_cast<LPARAM>(&tip));
    if (!tip) return "-";
    wchar_t text[1024] = {};
    GetWindowTextW(tip, text, 1024);
    char utf8[4096] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    return utf8;
}

int Links(const wchar_t* file) {
    int clicked = 0;
    for (const std::wstring& address : ReadLines(file)) {
        if (address.empty()) continue;
        HWND popup = ShowPopup(L"<a href=\"" + Escaped(address) + L"\">WWWWWWWWWWWWWWWWWWWWWWWWWWWW</a>", 0);
        if (!popup) continue;
        Pump(700);  // the slide-in ends
        ClickBody(popup, 12, 6);
        Pump(200);
        std::string tip = ToolTipText();
        for (std::size_t i = 0; (i = tip.find_first_of("\r\n", i)) != std::string::npos;)
            tip.replace(i, 1, tip[i] == '\n' ? "\\n" : "");
        ClosePopup(popup);
        std::printf("clicked=%d\ttooltip=%s\n", ++clicked, tip.c_str());
    }
    return 0;
}

// The pointer to a screen point, through the input queue as a user's.
void MovePointer(int x, int y) {
    SetCursorPos(x, y);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>(x * 65535LL / (GetSystemMetrics(SM_CXSCREEN) - 1));
    input.mi.dy = static_cast<LONG>(y * 65535LL / (GetSystemMetrics(SM_CYSCREEN) - 1));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

int RealClicks(const wchar_t* file) {
    int clicked = 0;
    for (const std::wstring& address : ReadLines(file)) {
        if (address.empty()) continue;
        HWND popup = ShowPopup(L"<a href=\"" + Escaped(address) + L"\">WWWWWWWWWWWWWWWWWWWWWWWWWWWW</a>", 0);
        if (!popup) continue;
        Pump(700);  // the slide-in ends
        RECT bounds{};
        GetWindowRect(popup, &bounds);
        const POINT at{bounds.left + 58 + 12, bounds.top + 34 + 6};
        MovePointer(at.x - 3, at.y);
        Pump(100);
        MovePointer(at.x, at.y);
        Pump(400);
        HWND tip = nullptr;
        EnumWindows(FindToolTip, reinterpret_cast<LPARAM>(&tip));
        RECT tipRect{}, overlap{};
        if (tip) GetWindowRect(tip, &tipRect);
        const bool overPopup = tip && IntersectRect(&overlap, &tipRect, &bounds);
        const bool atPointer = tip && PtInRect(&tipRect, at);
        std::string text = ToolTipText();
        for (std::size_t i = 0; (i = text.find_first_of("\r\n", i)) != std::string::npos;)
            text.replace(i, 1, text[i] == '\n' ? "\\n" : "");
        qlwine::SendClick(at.x, at.y);
        Pump(300);
        ClosePopup(popup);
        std::printf("clicked=%d\ttip-over-popup=%d\ttip-at-pointer=%d\ttip=%ld,%ld,%ld,%ld\tpopup=%ld,%ld,%ld,%ld\t"
                    "tooltip=%s\n",
                    ++clicked, overPopup ? 1 : 0, atPointer ? 1 : 0, tipRect.left, tipRect.top, tipRect.right,
                    tipRect.bottom, bounds.left, bounds.top, bounds.right, bounds.bottom, text.c_str());
    }
    return 0;
}

int Images(const wchar_t* file) {
    HANDLE pipe = CreateNamedPipeW(kPipe, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1, 4096, 4096,
                                   0, nullptr);
    OVERLAPPED connect{};
    connect.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool connected = false;
    if (pipe != INVALID_HANDLE_VALUE && !ConnectNamedPipe(pipe, &connect))
        connected = GetLastError() == ERROR_PIPE_CONNECTED;
    std::printf("pipe-served=%d\n", pipe != INVALID_HANDLE_VALUE ? 1 : 0);
    int shown = 0;
    for (const std::wstring& src : ReadLines(file)) {
        if (src.empty()) continue;
        const unsigned long long before = qlwine::PrivateBytes();
        const double start = NowMs();
        HWND popup = ShowPopup(L"<img alt=absent src=\"" + Escaped(src) + L"\">", 0);
        const double ms = NowMs() - start;
        Pump(300);  // painted
        const unsigned long long after = qlwine::PrivateBytes();
        if (popup) ClosePopup(popup);
        std::printf("shown=%d\tms=%.0f\tprivate-growth=%lld\n", popup ? ++shown : 0, ms,
                    static_cast<long long>(after) - static_cast<long long>(before));
    }
    if (!connected && pipe != INVALID_HANDLE_VALUE) connected = WaitForSingleObject(connect.hEvent, 0) == WAIT_OBJECT_0;
    std::printf("pipe-connected=%d\n", connected ? 1 : 0);
    return 0;
}

// One Invoke on a fresh object: a property put of one argument, or a
// method call of the arguments given.
enum class Named { kPut, kNullList, kMoreThanArguments };

HRESULT InvokeWith(DISPID id, WORD flags, std::vector<VARIANT> args, Named named_ = Named::kPut) {
    IDispatch* dispatch = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_Display, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                  reinterpret_cast<void**>(&dispatch));
    if (FAILED(hr)) return hr;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    if (flags == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = named_ == Named::kNullList ? nullptr : &named;
        params.cNamedArgs = named_ == Named::kMoreThanArguments ? 2 : 1;
    }
    UINT argError = 0;
    EXCEPINFO exception{};
    hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, nullptr, &exception, &argError);
    dispatch->Release();
    return hr;
}

int Dispatch() {
    constexpr DISPID kIcon = 0x68030006, kTime = 0x68030003, kHeight = 0x68030002, kWidth = 0x68030001,
                     kLevel = 0x68030000, kPopup = 0x60030007;
    auto value = [](VARTYPE type) {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = type;
        return v;
    };
    auto print = [](const char* name, HRESULT hr) {
        std::printf("case=%s\thr=0x%08lX\n", name, static_cast<unsigned long>(hr));
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    VARIANT nanValue = value(VT_R8);
    V_R8(&nanValue) = nan;
    VARIANT three = value(VT_I2);
    V_I2(&three) = 3;
    VARIANT one = value(VT_R8);
    V_R8(&one) = 1.0;
    // A variable passed by reference to its variant, as script engines do,
    // and the same with the reference left null.
    VARIANT refToThree = value(VT_VARIANT | VT_BYREF);
    V_VARIANTREF(&refToThree) = &three;
    VARIANT refToNan = value(VT_VARIANT | VT_BYREF);
    V_VARIANTREF(&refToNan) = &nanValue;
    VARIANT nullVariantRef = value(VT_VARIANT | VT_BYREF);
    VARIANT nullShortRef = value(VT_I2 | VT_BYREF);
    VARIANT nullStringRef = value(VT_BSTR | VT_BYREF);
    VARIANT refToNullRef = value(VT_VARIANT | VT_BYREF);
    V_VARIANTREF(&refToNullRef) = &nullShortRef;
    print("icon-by-variant-ref", InvokeWith(kIcon, DISPATCH_PROPERTYPUT, {refToThree}));
    print("icon-null-variant-ref", InvokeWith(kIcon, DISPATCH_PROPERTYPUT, {nullVariantRef}));
    print("icon-null-short-ref", InvokeWith(kIcon, DISPATCH_PROPERTYPUT, {nullShortRef}));
    print("header-null-string-ref", InvokeWith(0x68030005, DISPATCH_PROPERTYPUT, {nullStringRef}));
    print("icon-ref-to-null-ref", InvokeWith(kIcon, DISPATCH_PROPERTYPUT, {refToNullRef}));
    VARIANT refToRef = value(VT_VARIANT | VT_BYREF);
    V_VARIANTREF(&refToRef) = &refToThree;
    print("icon-ref-to-ref", InvokeWith(kIcon, DISPATCH_PROPERTYPUT, {refToRef}));
    print("icon-null-named-list", InvokeWith(kIcon, DISPATCH_PROPERTYPUT, {three}, Named::kNullList));
    print("icon-more-named-than-given", InvokeWith(kIcon, DISPATCH_PROPERTYPUT, {three}, Named::kMoreThanArguments));
    const std::pair<const char*, DISPID> numeric[] = {
        {"icon", kIcon}, {"time", kTime}, {"height", kHeight}, {"width", kWidth}, {"level", kLevel}};
    for (const auto& [name, id] : numeric) {
        print((std::string(name) + "-one").c_str(), InvokeWith(id, DISPATCH_PROPERTYPUT, {one}));
        print((std::string(name) + "-nan").c_str(), InvokeWith(id, DISPATCH_PROPERTYPUT, {nanValue}));
        print((std::string(name) + "-ref-to-nan").c_str(), InvokeWith(id, DISPATCH_PROPERTYPUT, {refToNan}));
    }
    print("popup-three-arguments", InvokeWith(kPopup, DISPATCH_METHOD, {three, three, three}));
    print("icon-two-arguments", InvokeWith(kIcon, DISPATCH_PROPERTYPUT, {three, three}));
    // The control: without arguments Popup runs (its pop-up closes here).
    print("popup", InvokeWith(kPopup, DISPATCH_METHOD, {}));
    if (HWND popup = VisibleWindowOf(GetCurrentThreadId())) ClosePopup(popup);
    return 0;
}

enum class Mode { kClose, kStanding, kNoPopup, kBare, kFactory };

struct ThreadJob {
    Mode mode;
    bool shown = false;
};

DWORD WINAPI PopupThread(LPVOID p) {
    auto* job = static_cast<ThreadJob*>(p);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (job->mode == Mode::kFactory) {
        IClassFactory* factory = nullptr;
        job->shown = SUCCEEDED(CoGetClassObject(CLSID_Display, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                                reinterpret_cast<void**>(&factory)));
        if (factory) factory->Release();
    } else if (job->mode == Mode::kBare) {
        // The baseline: a thread of the host that never uses the DLL.
        job->shown = true;
    } else if (job->mode == Mode::kNoPopup) {
        // What a thread of the host costs without a pop-up: the object only.
        _Display* display = nullptr;
        job->shown = SUCCEEDED(CoCreateInstance(CLSID_Display, nullptr, CLSCTX_INPROC_SERVER, IID__Display,
                                                reinterpret_cast<void**>(&display)));
        if (display) display->Release();
    } else {
        HWND popup = ShowPopup(L"<b>thread</b> pop-up", 0);
        job->shown = popup != nullptr;
        Pump(50);
        if (popup && job->mode == Mode::kClose) ClosePopup(popup);
    }
    CoUninitialize();
    return 0;
}

bool RunThread(Mode mode) {
    ThreadJob job{mode};
    HANDLE thread = CreateThread(nullptr, 0, PopupThread, &job, 0, nullptr);
    if (!thread) return false;
    WaitForSingleObject(thread, 60000);
    CloseHandle(thread);
    return job.shown;
}

// Busy heap blocks of every heap of the process, by size.
std::map<SIZE_T, long> HeapCensus() {
    std::map<SIZE_T, long> sizes;
    HANDLE heaps[256];
    const DWORD n = GetProcessHeaps(256, heaps);
    for (DWORD i = 0; i < n && i < 256; ++i) {
        PROCESS_HEAP_ENTRY entry{};
        HeapLock(heaps[i]);
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) ++sizes[entry.cbData];
        HeapUnlock(heaps[i]);
    }
    return sizes;
}

// Committed private regions: base -> size.
std::map<const void*, SIZE_T> PrivateRegions() {
    std::map<const void*, SIZE_T> out;
    MEMORY_BASIC_INFORMATION info{};
    const BYTE* at = nullptr;
    while (VirtualQuery(at, &info, sizeof info) == sizeof info) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) out[info.BaseAddress] = info.RegionSize;
        const BYTE* next = static_cast<const BYTE*>(info.BaseAddress) + info.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return out;
}

long GdiObjects() {
    const long table = qlwine::GdiTableEntries();
    if (table >= 0) return table;
    return static_cast<long>(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
}

int Threads(int count, Mode mode, bool hold) {
    const int countArg = count;
    // A host whose main thread lives on and holds an object of its own,
    // so the DLL stays loaded throughout; the caches of the platform fill
    // first.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    _Display* held = nullptr;
    if (hold && mode != Mode::kBare &&
        !Check("CoCreateInstance", CoCreateInstance(CLSID_Display, nullptr, CLSCTX_INPROC_SERVER, IID__Display,
                                                    reinterpret_cast<void**>(&held))))
        return 1;
    for (int i = 0; i < 3; ++i) RunThread(mode);
    Pump(300);
    const long gdiBefore = GdiObjects();
    const unsigned long long privateBefore = qlwine::PrivateBytes();
    const bool census = GetEnvironmentVariableW(L"QL_HEAP_CENSUS", nullptr, 0) > 0;
    std::map<SIZE_T, long> censusBefore;
    std::map<const void*, SIZE_T> regionsBefore;
    if (census) censusBefore = HeapCensus(), regionsBefore = PrivateRegions();
    int shown = 0;
    for (int i = 0; i < count; ++i) shown += RunThread(mode) ? 1 : 0;
    Pump(300);
    const long gdiAfter = GdiObjects();
    const unsigned long long privateAfter = qlwine::PrivateBytes();
    if (census) {
        for (const auto& [base, size] : PrivateRegions()) {
            auto it = regionsBefore.find(base);
            if (it == regionsBefore.end() || it->second != size)
                std::printf("region base=%p size=%lu was=%lu\n", base, (unsigned long)size,
                            it == regionsBefore.end() ? 0ul : (unsigned long)it->second);
        }
        // Blocks that grew by at least one in two threads: what a thread leaves.
        for (const auto& [size, count] : HeapCensus()) {
            const long grown = count - censusBefore[size];
            if (grown * 2 >= static_cast<long>(countArg)) std::printf("census size=%lu grown=%ld\n", (unsigned long)size, grown);
        }
    }
    if (held) held->Release();
    HMODULE dll = GetModuleHandleW(L"Quenlow.dll");
    auto canUnload = dll ? reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
                               reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")))
                         : nullptr;
    const char* can = !canUnload ? "unloaded" : canUnload() == S_OK ? "yes" : "no";
    // What a host's idle call does: COM asks the DLL and frees it.
    CoFreeUnusedLibrariesEx(0, 0);
    CoFreeUnusedLibrariesEx(0, 0);
    const char* unloaded = !dll ? "never-loaded" : GetModuleHandleW(L"Quenlow.dll") ? "no" : "yes";
    std::printf("shown=%d\tgdi-before=%ld\tgdi-after=%ld\tprivate-before=%llu\tprivate-after=%llu\t"
                "windows-after=%d\tcan-unload=%s\tunloaded=%s\n",
                shown, gdiBefore, gdiAfter, privateBefore, privateAfter, qlwine::OwnWindows(), can, unloaded);
    CoUninitialize();
    return 0;
}

// The caller's pop-up: a visible window of this process on another thread.
BOOL CALLBACK FirstVisibleOfProcess(HWND hwnd, LPARAM p) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(hwnd)) return TRUE;
    *reinterpret_cast<HWND*>(p) = hwnd;
    return FALSE;
}

HWND PopupOfProcess(DWORD* threadId) {
    HWND found = nullptr;
    EnumWindows(FirstVisibleOfProcess, reinterpret_cast<LPARAM>(&found));
    if (found && threadId) *threadId = GetWindowThreadProcessId(found, nullptr);
    return found;
}

struct BurstJob {
    HANDLE go = nullptr;
    LONG seconds = 0;
    bool called = false;
    int left = 0;
};

BOOL CALLBACK CountTagged(HWND hwnd, LPARAM p) {
    wchar_t title[256] = {};
    GetWindowTextW(hwnd, title, 255);
    if (std::wcsstr(title, L"Vyr Popup")) ++*reinterpret_cast<int*>(p);
    return TRUE;
}

int TaggedOfThread(DWORD thread) {
    int n = 0;
    EnumThreadWindows(thread, CountTagged, reinterpret_cast<LPARAM>(&n));
    return n;
}

DWORD WINAPI BurstThread(LPVOID p) {
    auto* job = static_cast<BurstJob*>(p);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    _Display* display = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_Display, nullptr, CLSCTX_INPROC_SERVER, IID__Display,
                                   reinterpret_cast<void**>(&display)))) {
        BSTR text = SysAllocString(L"one of a <b>burst</b>");
        display->put_Body(&text);
        SysFreeString(text);
        display->put_DisplayTimeSeconds(&job->seconds);
        WaitForSingleObject(job->go, 60000);
        job->called = SUCCEEDED(display->Popup());
        display->Release();
        const DWORD self = GetCurrentThreadId();
        PumpUntil(static_cast<DWORD>(job->seconds) * 1000 + 30000, [self] { return TaggedOfThread(self) == 0; });
        job->left = TaggedOfThread(self);
    }
    CoUninitialize();
    return 0;
}

int Burst(int count, LONG seconds) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<BurstJob> jobs(static_cast<size_t>(count));
    std::vector<HANDLE> threads;
    for (BurstJob& job : jobs) {
        job.go = go;
        job.seconds = seconds;
        if (HANDLE t = CreateThread(nullptr, 0, BurstThread, &job, 0, nullptr)) threads.push_back(t);
    }
    Sleep(1000);  // every thread has its object
    std::printf("go\n");
    SetEvent(go);
    for (HANDLE t : threads) {
        WaitForSingleObject(t, (static_cast<DWORD>(seconds) + 60) * 1000);
        CloseHandle(t);
    }
    int called = 0, left = 0;
    for (const BurstJob& job : jobs) {
        called += job.called ? 1 : 0;
        left += job.left;
    }
    std::printf("burst-called=%d\tburst-left=%d\n", called, left);
    CloseHandle(go);
    CoUninitialize();
    return 0;
}

int Mta() {
    if (!Check("CoInitializeEx", CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    std::printf("hr CoInitializeEx 0x00000000\n");
    _Display* display = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_Display, nullptr, CLSCTX_INPROC_SERVER, IID__Display,
                                  reinterpret_cast<void**>(&display));
    std::printf("hr CoCreateInstance 0x%08lX\n", static_cast<unsigned long>(hr));
    if (FAILED(hr)) return 1;
    BSTR text = SysAllocString(L"from a multithreaded apartment");
    std::printf("hr Body 0x%08lX\n", static_cast<unsigned long>(display->put_Body(&text)));
    SysFreeString(text);
    LONG seconds = 1;
    std::printf("hr DisplayTimeSeconds 0x%08lX\n",
                static_cast<unsigned long>(display->put_DisplayTimeSeconds(&seconds)));
    const double start = NowMs();
    std::printf("hr Popup 0x%08lX\n", static_cast<unsigned long>(display->Popup()));
    DWORD thread = 0;
    HWND popup = nullptr;
    for (int i = 0; i < 500 && !(popup = PopupOfProcess(&thread)); ++i) Sleep(20);
    std::printf("popup-seen=%d\tother-thread=%d\n", popup ? 1 : 0,
                popup && thread != GetCurrentThreadId() ? 1 : 0);
    // This thread does not pump: the pop-up lives on COM's host thread.
    double closed = -1;
    for (int i = 0; popup && i < 1500; ++i) {
        if (!IsWindow(popup)) {
            closed = NowMs() - start;
            break;
        }
        Sleep(20);
    }
    std::printf("closed-ms=%.0f\n", closed);
    display->Release();
    CoUninitialize();
    return 0;
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 2) return 2;
    const std::wstring command = argv[1];
    int rc = 2;
    if (command == L"mta") {
        rc = Mta();
    } else if (command == L"drive" && argc >= 3) {
        std::printf("drive-type=%u\n", GetDriveTypeW(argv[2]));
        rc = 0;
    } else if (command == L"click" && argc >= 3) {
        if (!Check("CoInitializeEx", CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
        rc = RealClicks(argv[2]);
        CoUninitialize();
    } else if (command == L"dispatch") {
        if (!Check("CoInitializeEx", CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
        rc = Dispatch();
        CoUninitialize();
    } else if (command == L"burst" && argc >= 4) {
        rc = Burst(_wtoi(argv[2]), _wtoi(argv[3]));
    } else if (command == L"threads" && argc >= 3) {
        std::wstring option;
        bool hold = true;
        for (int i = 3; i < argc; ++i) {
            if (std::wstring(argv[i]) == L"--no-hold") hold = false;
            else option = argv[i];
        }
        rc = Threads(_wtoi(argv[2]), option == L"--standing"   ? Mode::kStanding
                                     : option == L"--no-popup" ? Mode::kNoPopup
                                     : option == L"--bare"     ? Mode::kBare
                                     : option == L"--factory"  ? Mode::kFactory
                                                               : Mode::kClose,
                     hold);
    } else if ((command == L"links" || command == L"images") && argc >= 3) {
        if (!Check("CoInitializeEx", CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
        rc = command == L"links" ? Links(argv[2]) : Images(argv[2]);
        CoUninitialize();
    }
    LocalFree(argv);
    std::printf("done\n");
    return rc;
}
