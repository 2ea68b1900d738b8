// memhost.exe: the C++ host of the image and memory tests. Each command
// drives Quenlow.Display the way a host does and prints "key=value" facts:
//
//   memhost images FILE N [MARK]
//                              one pop-up whose body is N <img> of the
//                              sources in FILE (one a line, taken in turn);
//                              "ms=" (how long Popup took), "shown="; MARK,
//                              a path, is looked at once Popup has returned
//                              (a file system's log then shows when)
//   memhost worker BYTES [--no-dll-hold]
//                              the main thread holds nothing of the DLL; a
//                              worker thread shows a pop-up with a body of
//                              BYTES bytes, closes it, lets COM go and
//                              ends; then "survived=1 dll-loaded="
//   memhost unload           a worker thread shows a pop-up and closes it,
//                              then waits; DllCanUnloadNow is asked while
//                              the thread stands ("while-thread=") and
//                              after it ended ("after-thread=": yes, no,
//                              or unloaded)
//   memhost body BYTES [--thread]
//                              one pop-up of a BYTES-byte body, on this
//                              thread or a worker: "private-bare= (before
//                              any call) private-shown= private-closed="
//                              (after it closed, the thread still there),
//                              "error-box=" (a message box showed);
//                              --unit=TEXT: the body is TEXT repeated
//                              (nested <div> by default); --repeat=N: N
//                              pop-ups one after the other (main thread)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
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

HWND VisibleWindowOfThisThread() { return VisibleWindowOf(GetCurrentThreadId()); }

// Shows one pop-up on this thread; its window, or null. ms: how long
// Popup took.
HWND ShowPopup(const std::wstring& body, double* ms = nullptr) {
    _Display* display = nullptr;
    if (FAILED(CoCreateInstance(CLSID_Display, nullptr, CLSCTX_INPROC_SERVER, IID__Display,
                                reinterpret_cast<void**>(&display))))
        return nullptr;
    BSTR text = SysAllocStringLen(body.data(), static_cast<UINT>(body.size()));
    display->put_Body(&text);
    SysFreeString(text);
    LONG seconds = 0;
    display->put_DisplayTimeSeconds(&seconds);
    const double start = NowMs();
    display->Popup();
    if (ms) *ms = NowMs() - start;
    display->Release();
    return VisibleWindowOfThisThread();
}

void ClosePopup(HWND popup) {
    PostMessageW(popup, WM_CLOSE, 0, 0);
    PumpUntil(20000, [popup] { return !IsWindow(popup); });
    Pump(100);
}

// Dense markup, BYTES long: nested blocks, or unit repeated.
std::wstring g_unit = L"<div>";
int g_repeat = 1;
std::wstring DenseBody(size_t bytes) {
    const std::wstring& unit = g_unit;
    std::wstring body;
    body.reserve(bytes + unit.size());
    while (body.size() < bytes) body += unit;
    body.resize(bytes);
    return body;
}

int Images(const wchar_t* file, int count, const wchar_t* mark) {
    const std::vector<std::wstring> sources = ReadLines(file, false);
    if (sources.empty()) return 2;
    std::wstring body;
    for (int i = 0; i < count; ++i) body += L"<img alt=absent src=\"" + sources[i % sources.size()] + L"\">";
    double ms = 0;
    HWND popup = ShowPopup(body, &ms);
    if (mark) GetFileAttributesW(mark);
    std::printf("shown=%d\tms=%.0f\n", popup ? 1 : 0, ms);
    if (popup) ClosePopup(popup);
    return 0;
}

struct WorkerJob {
    size_t bytes;
    bool shown = false;
};

DWORD WINAPI Worker(LPVOID p) {
    auto* job = static_cast<WorkerJob*>(p);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HWND popup = ShowPopup(DenseBody(job->bytes));
    job->shown = popup != nullptr;
    if (popup) ClosePopup(popup);
    CoUninitialize();
    return 0;
}

int WorkerThenEnd(size_t bytes) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    WorkerJob job{bytes};
    HANDLE thread = CreateThread(nullptr, 0, Worker, &job, 0, nullptr);
    if (!thread) return 1;
    WaitForSingleObject(thread, 120000);
    CloseHandle(thread);
    // Whatever is left for COM to let go of goes now.
    CoFreeUnusedLibrariesEx(0, 0);
    Pump(200);
    std::printf("shown=%d\tsurvived=1\tdll-loaded=%d\n", job.shown ? 1 : 0,
                GetModuleHandleW(L"Quenlow.dll") ? 1 : 0);
    CoUninitialize();
    return 0;
}

const char* CanUnload() {
    HMODULE dll = GetModuleHandleW(L"Quenlow.dll");
    if (!dll) return "unloaded";
    auto can = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")));
    return !can ? "none" : can() == S_OK ? "yes" : "no";
}

struct UnloadJob {
    HANDLE closed = nullptr, end = nullptr;
    bool shown = false;
};

DWORD WINAPI UnloadWorker(LPVOID p) {
    auto* job = static_cast<UnloadJob*>(p);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HWND popup = ShowPopup(L"<b>worker</b>");
    job->shown = popup != nullptr;
    if (popup) ClosePopup(popup);
    SetEvent(job->closed);
    WaitForSingleObject(job->end, 60000);
    CoUninitialize();
    return 0;
}

int Unload() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Held where the loader finds it by name; otherwise COM alone holds it.
    HMODULE held = LoadLibraryW(L"Quenlow.dll");
    UnloadJob job;
    job.closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    job.end = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE worker = CreateThread(nullptr, 0, UnloadWorker, &job, 0, nullptr);
    WaitForSingleObject(job.closed, 60000);
    const char* during = CanUnload();
    SetEvent(job.end);
    WaitForSingleObject(worker, 60000);
    CloseHandle(worker);
    std::printf("shown=%d\twhile-thread=%s\tafter-thread=%s\n", job.shown ? 1 : 0, during, CanUnload());
    if (held) FreeLibrary(held);
    CoUninitialize();
    return 0;
}

BOOL CALLBACK FindDialog(HWND hwnd, LPARAM found) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t name[16] = {};
    GetClassNameW(hwnd, name, 16);
    if (pid == GetCurrentProcessId() && IsWindowVisible(hwnd) && std::wcscmp(name, L"#32770") == 0) {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}

// A message box of this process is showing (the start-up's error box).
bool ErrorBoxShowing() {
    bool found = false;
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

struct BodyJob {
    size_t bytes;
    bool errorBox = false;
    unsigned long long shown = 0, closed = 0;
    HANDLE closedEvent = nullptr, endEvent = nullptr;
};

DWORD WINAPI BodyWorker(LPVOID p) {
    auto* job = static_cast<BodyJob*>(p);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HWND popup = ShowPopup(DenseBody(job->bytes));
    Pump(300);
    job->shown = qlwine::PrivateBytes();
    job->errorBox = ErrorBoxShowing();
    if (popup) ClosePopup(popup);
    job->closed = qlwine::PrivateBytes();
    SetEvent(job->closedEvent);
    // The thread stays until told: memory is measured while it stands.
    WaitForSingleObject(job->endEvent, 120000);
    CoUninitialize();
    return 0;
}

int Body(size_t bytes, bool thread) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    BodyJob job{bytes};
    const unsigned long long bare = qlwine::PrivateBytes();
    if (thread) {
        job.closedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        job.endEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE worker = CreateThread(nullptr, 0, BodyWorker, &job, 0, nullptr);
        WaitForSingleObject(job.closedEvent, 120000);
        SetEvent(job.endEvent);
        WaitForSingleObject(worker, 120000);
        CloseHandle(worker);
    } else {
        for (int i = 0; i < g_repeat; ++i) {
            HWND popup = ShowPopup(DenseBody(bytes));
            Pump(300);
            job.shown = qlwine::PrivateBytes();
            job.errorBox = ErrorBoxShowing();
            if (popup) ClosePopup(popup);
            job.closed = qlwine::PrivateBytes();
        }
    }
    std::printf("private-bare=%llu\tprivate-shown=%llu\tprivate-closed=%llu\terror-box=%d\n", bare, job.shown,
                job.closed, job.errorBox ? 1 : 0);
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
    if (command == L"images" && argc >= 4) {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        rc = Images(argv[2], _wtoi(argv[3]), argc >= 5 ? argv[4] : nullptr);
        CoUninitialize();
    } else if (command == L"unload") {
        rc = Unload();
    } else if (command == L"worker" && argc >= 3) {
        rc = WorkerThenEnd(static_cast<size_t>(_wtoi64(argv[2])));
    } else if (command == L"body" && argc >= 3) {
        bool thread = false;
        for (int i = 3; i < argc; ++i) {
            if (std::wcscmp(argv[i], L"--thread") == 0) thread = true;
            if (std::wcsncmp(argv[i], L"--unit=", 7) == 0) g_unit = argv[i] + 7;
            if (std::wcsncmp(argv[i], L"--repeat=", 9) == 0) g_repeat = _wtoi(argv[i] + 9);
        }
        rc = Body(static_cast<size_t>(_wtoi64(argv[2])), thread);
    }
    LocalFree(argv);
    std::printf("done\n");
    return rc;
}
