// a11y_probe.exe: a screen reader's view of the pop-ups, from a second
// process.
//
//   a11y_probe read HWND
//       the accessible object of the window's client area
//       (AccessibleObjectFromWindow, OBJID_CLIENT): one line of
//       name= role= description= children= and, for the first child,
//       child_name= child_role= child_action=
//   a11y_probe watch MS [--title TEXT]
//       hooks EVENT_SYSTEM_ALERT for MS milliseconds and prints
//       "alert hwnd=0x... title=..." for each alert of a window whose title
//       contains TEXT, as it comes
//   a11y_probe press HWND
//       the default action of the window's first child (its close button)
//
// HWND is hexadecimal (0x...) or decimal. Exit status 1 on failure.
#include <windows.h>
#include <ole2.h>
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Runs one command on another process's windows and returns its exit code: it reads or presses
// through an IAccessible, or listens for alert events. Reading and pressing both get the object
// from Open and release it themselves. Watching needs its message loop, since that is where
// OnEvent gets called; g_title carries the filter from main to that callback, and left empty it
// matches every title.
const char* g_title = "";

// With n = -1 the converted size counts the terminating null, which is popped at the end; with an
// explicit length there is none to remove.
std::string Utf8(const wchar_t* s, int n = -1) {
    if (!s) return "";
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, s, n, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size : 0, '\0');
    if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, s, n, out.data(), size, nullptr, nullptr);
    if (n < 0 && !out.empty()) out.pop_back();
    return out;
}

// Takes over b and frees it even when hr is a failure. Tabs and line breaks become spaces because
// Read prints one line of tab-separated fields.
std::string Text(HRESULT hr, BSTR b) {
    std::string s = SUCCEEDED(hr) && b ? Utf8(b, static_cast<int>(::SysStringLen(b))) : "";
    if (b) ::SysFreeString(b);
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

// Gives -1 when the call fails or the role isn't an integer, as the interface also allows other
// variant types.
long Role(IAccessible* a, VARIANT child) {
    VARIANT role;
    ::VariantInit(&role);
    if (FAILED(a->get_accRole(child, &role)) || role.vt != VT_I4) return -1;
    return role.lVal;
}

VARIANT Child(LONG id) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

// Base 0 lets the prefix choose the radix: 0x1F and 31 give the same handle.
HWND ParseHwnd(const char* s) {
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(std::strtoll(s, nullptr, 0)));
}

// Prints the error itself and returns null; otherwise the caller owns the reference and must
// release it.
IAccessible* Open(HWND hwnd) {
    IAccessible* a = nullptr;
    const HRESULT hr = ::AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                    reinterpret_cast<void**>(&a));
    if (FAILED(hr) || !a) {
        std::printf("error=AccessibleObjectFromWindow 0x%08lX\n", static_cast<unsigned long>(hr));
        return nullptr;
    }
    return a;
}

int Read(HWND hwnd) {
    IAccessible* a = Open(hwnd);
    if (!a) return 1;
    const VARIANT self = Child(CHILDID_SELF);
    BSTR b = nullptr;
    HRESULT hr = a->get_accName(self, &b);
    const std::string name = Text(hr, b);
    // Text has already freed the old string, so a call that fails without writing b would
    // otherwise have it freed twice.
    b = nullptr;
    hr = a->get_accDescription(self, &b);
    const std::string description = Text(hr, b);
    // Stays -1 if the count can't be had, which also skips the child fields below.
    LONG children = -1;
    a->get_accChildCount(&children);
    std::printf("name=%s\trole=%ld\tdescription=%s\tchildren=%ld", name.c_str(), Role(a, self),
                description.c_str(), static_cast<long>(children));
    if (children > 0) {
        const VARIANT child = Child(1);
        b = nullptr;
        hr = a->get_accName(child, &b);
        const std::string childName = Text(hr, b);
        b = nullptr;
        hr = a->get_accDefaultAction(child, &b);
        const std::string action = Text(hr, b);
        std::printf("\tchild_name=%s\tchild_role=%ld\tchild_action=%s", childName.c_str(), Role(a, child),
                    action.c_str());
    }
    std::printf("\n");
    a->Release();
    return 0;
}

int Press(HWND hwnd) {
    IAccessible* a = Open(hwnd);
    if (!a) return 1;
    const HRESULT hr = a->accDoDefaultAction(Child(1));
    a->Release();
    std::printf("press=0x%08lX\n", static_cast<unsigned long>(hr));
    return SUCCEEDED(hr) ? 0 : 1;
}

// Runs on the thread that set the hook, while that thread fetches messages.
void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
    if (event != EVENT_SYSTEM_ALERT || !hwnd) return;
    char title[256] = {};
    ::GetWindowTextA(hwnd, title, sizeof title);
    if (!std::strstr(title, g_title)) return;
    std::printf("alert hwnd=0x%llX object=%ld child=%ld title=%s\n",
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(hwnd)), static_cast<long>(object),
                static_cast<long>(child), title);
    std::fflush(stdout);
}

int Watch(int ms) {
    // Out of context, events from all processes and threads are queued to this thread, so no DLL
    // is needed.
    HWINEVENTHOOK hook = ::SetWinEventHook(EVENT_SYSTEM_ALERT, EVENT_SYSTEM_ALERT, nullptr, &OnEvent, 0, 0,
                                           WINEVENT_OUTOFCONTEXT);
    if (!hook) {
        std::printf("error=SetWinEventHook\n");
        return 1;
    }
    // Printed once the hook is in place and flushed at once, so a reader on a pipe knows when
    // alerts will be caught.
    std::printf("watching\n");
    std::fflush(stdout);
    const DWORD end = ::GetTickCount() + static_cast<DWORD>(ms);
    for (;;) {
        const DWORD now = ::GetTickCount();
        // The signed difference survives the tick count's wrap: with end 0x10 and now 0xFFFFFFF8
        // it is 24 ms left, though end is the smaller number.
        if (static_cast<LONG>(end - now) <= 0) break;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
        // Empty the queue before waiting again, because the wait wakes only for newly arrived
        // input.
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    }
    ::UnhookWinEvent(hook);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: a11y_probe read|press HWND | watch MS [--title TEXT]\n");
        return 2;
    }
    for (int i = 3; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--title") == 0) g_title = argv[i + 1];
    ::CoInitialize(nullptr);
    // Stays 2, the same as for bad usage, when the command is none of the three.
    int rc = 2;
    const std::string command = argv[1];
    if (command == "read") rc = Read(ParseHwnd(argv[2]));
    else if (command == "press") rc = Press(ParseHwnd(argv[2]));
    else if (command == "watch") rc = Watch(std::atoi(argv[2]));
    ::CoUninitialize();
    return rc;
}
