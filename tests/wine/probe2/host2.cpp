// host2.exe: a pumping C++ host of Quenlow.Display for the motion, storm
// and measurement tests. Like a real host it writes the properties, calls
// Popup and keeps dispatching messages; it can also wait for a signal
// between calls and report its own resources.
//
//   host2 [--icon N] [--header S] [--body S] [--body-file PATH] [--time N]
//         [--last-time N] [--transparency N] [--count N] [--gate PATH]
//         [--drain] [--pump MS] [--until-closed] [--gui] [--time-popups]
//         [--mem] [--cpu MS] [--bench-popup N] [--warm N]
//
// --gate PATH: before Popup number i (from 1), pump until the file
//   PATH.i exists. --last-time N: DisplayTimeSeconds of the last call.
// --drain: dispatch whatever is queued after each call (a storm as fast
//   as a pumping host can go).
// --until-closed: stop pumping once this thread has no visible window and
//   no pop-up (one waiting hidden for its turn counts).
// --gui: "gui-start" and "gui-end" lines with user=, gdi= (the platform's
//   counts, 0 where it keeps none), windows= (this process's windows,
//   children included), gditable= (used entries of the process's GDI
//   handle table, -1 where it cannot be read), gdicache= (the platform's
//   cached window DCs, regions and surfaces among them), gdiown= (the
//   rest) and gditypes= (type:count). The end is taken after the pop-ups
//   have closed and 500 ms more of pumping.
// --warm N: N pop-ups shown and closed (WM_CLOSE) before
//   anything is counted, so that caches the platform fills once (device
//   contexts, fonts) are already full.
// --time-popups: "popup_us=" per call.
// --mem: private committed bytes before the first call and once the pop-ups
//   stand: "mem-before= mem-after= count=".
// --cpu MS: CPU time of this process while it pumps MS milliseconds after
//   the last call (pop-ups standing): "cpu_ms= wall_ms= cpu_percent=".
// --server-pid N: with --cpu, the window server's (Linux process N) CPU
//   over the same interval too: "server_ms= server_percent=".
// --bench-popup N: N rounds of Popup timed, each followed by closing its
//   pop-up; "popup_us=" per round (one warm-up round first).
// --edit: before the first call, a window of the host's own with an edit
//   box that has the keyboard focus; "focus-after-popup=1|0" once the
//   calls have returned and "focus-after-slide=1|0" 1.5 s later (1: the
//   edit box still has the focus and its window is the foreground).
// --hang MS: after the calls and 1.5 s of pumping, "hanging" and MS ms
//   without dispatching anything, then on as before.
// --work-area-after MS PX: MS ms after the calls, the work area of this
//   process (Wine keeps one per process) loses PX pixels at its bottom
//   (SPI_SETWORKAREA): "work-area-changed-at-ms=" (the performance counter).
// Other lines: "pid=", "hr NAME 0x...", "popups-done", "closed", "done".
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <ole2.h>
#include <psapi.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Quenlow_h.h"
#include "testkit/process_resources.h"
#include "testkit/wine_test_util.h"

namespace {

using qlwine::DrainMessages;
using qlwine::GdiTableEntries;
using qlwine::OwnWindows;
using qlwine::PrintGui;
using qlwine::PrivateBytes;
using qlwine::NowUs;
using qlwine::Pump;
using qlwine::PumpUntil;
using qlwine::ThreadHasVisibleWindow;

bool Check(const char* name, HRESULT hr) {
    if (FAILED(hr)) std::printf("hr %s 0x%08lX\n", name, static_cast<unsigned long>(hr));
    return SUCCEEDED(hr);
}


// The user's window: a frame with an edit box that has the focus.
HWND MakeEditWindow() {
    HWND frame = CreateWindowExW(0, L"STATIC", L"host2 editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 200, 24, frame, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(frame);
    SetActiveWindow(frame);
    SetFocus(edit);
    Pump(200);
    return edit;
}
int FocusKept(HWND edit) {
    return GetFocus() == edit && GetForegroundWindow() == GetParent(edit) && GetActiveWindow() == GetParent(edit) ? 1
                                                                                                                 : 0;
}

BOOL CALLBACK CloseThreadWindow(HWND hwnd, LPARAM) {
    if (IsWindowVisible(hwnd)) PostMessageW(hwnd, WM_CLOSE, 0, 0);
    return TRUE;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring ReadUtf8File(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return L"";
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
    return text;
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::printf("pid=%lu\n", static_cast<unsigned long>(GetCurrentProcessId()));

    bool ok = true;
    if (!Check("CoInitializeEx", CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    _Display* display = nullptr;
    if (!Check("CoCreateInstance", CoCreateInstance(CLSID_Display, nullptr, CLSCTX_INPROC_SERVER, IID__Display,
                                                    reinterpret_cast<void**>(&display))))
        return 1;

    int count = 1, benchRounds = 0, warm = 0;
    long lastTime = -1;
    DWORD pump = 3000, cpu = 0;
    long serverPid = 0;
    DWORD hang = 0, workAreaAfter = 0;
    long workAreaLoss = 0;
    bool editBox = false;
    bool untilClosed = false, drain = false, gui = false, timePopups = false, mem = false;
    std::wstring gate;
    for (int i = 1; i < argc; ++i) {
        std::wstring option = argv[i];
        if (option == L"--until-closed") { untilClosed = true; continue; }
        if (option == L"--drain") { drain = true; continue; }
        if (option == L"--gui") { gui = true; continue; }
        if (option == L"--time-popups") { timePopups = true; continue; }
        if (option == L"--mem") { mem = true; continue; }
        if (option == L"--edit") { editBox = true; continue; }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "host2: %ls needs a value\n", option.c_str());
            return 2;
        }
        const wchar_t* value = argv[++i];
        long number = std::wcstol(value, nullptr, 10);
        short shortNumber = static_cast<short>(number);
        LONG longNumber = number;
        if (option == L"--icon") {
            ok &= Check("Icon", display->put_Icon(&shortNumber));
        } else if (option == L"--header" || option == L"--body" || option == L"--body-file") {
            std::wstring content = option == L"--body-file" ? ReadUtf8File(value) : std::wstring(value);
            BSTR text = SysAllocStringLen(content.data(), static_cast<UINT>(content.size()));
            ok &= option == L"--header" ? Check("Header", display->put_Header(&text))
                                        : Check("Body", display->put_Body(&text));
            SysFreeString(text);
        } else if (option == L"--time") {
            ok &= Check("DisplayTimeSeconds", display->put_DisplayTimeSeconds(&longNumber));
        } else if (option == L"--last-time") {
            lastTime = number;
        } else if (option == L"--transparency") {
            ok &= Check("TransparencyLevel", display->put_TransparencyLevel(&shortNumber));
        } else if (option == L"--count") {
            count = static_cast<int>(number);
        } else if (option == L"--gate") {
            gate = value;
        } else if (option == L"--pump") {
            pump = static_cast<DWORD>(number);
        } else if (option == L"--cpu") {
            cpu = static_cast<DWORD>(number);
        } else if (option == L"--work-area-after" && i + 1 < argc) {
            workAreaAfter = static_cast<DWORD>(number);
            workAreaLoss = std::wcstol(argv[++i], nullptr, 10);
        } else if (option == L"--hang") {
            hang = static_cast<DWORD>(number);
        } else if (option == L"--server-pid") {
            serverPid = number;
        } else if (option == L"--warm") {
            warm = static_cast<int>(number);
        } else if (option == L"--bench-popup") {
            benchRounds = static_cast<int>(number);
        } else {
            std::fprintf(stderr, "host2: unknown option %ls\n", option.c_str());
            return 2;
        }
    }

    if (benchRounds > 0) {
        for (int round = 0; round <= benchRounds; ++round) {
            double start = NowUs();
            ok &= Check("Popup", display->Popup());
            double us = NowUs() - start;
            if (round > 0) std::printf("popup_us=%.0f\n", us);
            Pump(30);
            EnumThreadWindows(GetCurrentThreadId(), CloseThreadWindow, 0);
            PumpUntil(5000, [] { return !ThreadHasVisibleWindow(); });
        }
    }

    for (int i = 0; i < warm; ++i) {
        ok &= Check("Popup", display->Popup());
        Pump(30);
        EnumThreadWindows(GetCurrentThreadId(), CloseThreadWindow, 0);
        PumpUntil(5000, [] { return !ThreadHasVisibleWindow(); });
    }
    if (gui) PrintGui("gui-start");
    HWND edit = editBox ? MakeEditWindow() : nullptr;
    if (edit) std::printf("focus-before=%d\n", FocusKept(edit));
    unsigned long long memBefore = mem ? PrivateBytes() : 0;
    for (int i = 0; i < count; ++i) {
        if (!gate.empty() && i > 0) {
            std::wstring path = gate + L"." + std::to_wstring(i);
            PumpUntil(60000, [&] { return FileExists(path); });
        }
        if (i == count - 1 && lastTime >= 0) {
            LONG t = lastTime;
            ok &= Check("DisplayTimeSeconds", display->put_DisplayTimeSeconds(&t));
        }
        double start = NowUs();
        ok &= Check("Popup", display->Popup());
        if (timePopups) std::printf("popup_us=%.0f\n", NowUs() - start);
        if (drain) DrainMessages();
    }
    std::printf("popups-done\n");
    if (edit) {
        std::printf("focus-after-popup=%d\n", FocusKept(edit));
        Pump(1500);
        std::printf("focus-after-slide=%d\n", FocusKept(edit));
    }
    if (workAreaAfter > 0) {
        Pump(workAreaAfter);
        RECT area{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        area.bottom -= workAreaLoss;
        SystemParametersInfoW(SPI_SETWORKAREA, 0, &area, SPIF_SENDCHANGE);
        std::printf("work-area-changed-at-ms=%.0f\n", NowUs() / 1000);
    }
    if (hang > 0) {
        Pump(1500);
        std::printf("hanging\n");
        Sleep(hang);
    }
    if (mem) {
        Pump(1500);
        std::printf("mem-before=%llu\tmem-after=%llu\tcount=%d\n", memBefore, PrivateBytes(), count);
    }
    if (cpu > 0) {
        Pump(1500);  // the slide-ins end; what is measured is standing pop-ups
        double cpuStart = qlwine::ProcessCpuMs(), serverStart = qlwine::ServerCpuMs(serverPid), wallStart = NowUs();
        Pump(cpu);
        double cpuMs = qlwine::ProcessCpuMs() - cpuStart, serverEnd = qlwine::ServerCpuMs(serverPid),
               wallMs = (NowUs() - wallStart) / 1000;
        std::printf("cpu_ms=%.1f\twall_ms=%.0f\tcpu_percent=%.3f\n", cpuMs, wallMs, 100 * cpuMs / wallMs);
        if (serverStart >= 0 && serverEnd >= 0)
            std::printf("server_ms=%.1f\tserver_percent=%.3f\n", serverEnd - serverStart,
                        100 * (serverEnd - serverStart) / wallMs);
    }
    if (untilClosed) {
        if (PumpUntil(pump, [] { return !qlwine::ThreadHasPopup(); })) std::printf("closed\n");
    } else {
        Pump(pump);
    }
    if (gui) {
        Pump(500);
        PrintGui("gui-end");
    }
    display->Release();
    CoUninitialize();
    LocalFree(argv);
    std::printf("done\n");
    return ok ? 0 : 1;
}
