// One registry refresh (enumerate, recognise, order) on a real desktop
// against the bare loop of EnumWindows + GetWindowTextA over the same
// windows, in one run; the ratio is the figure. The windows (4 tagged, the
// rest plain, all hidden) belong to a second process, as the other pop-ups
// and programs of a desktop do.
//
//   ql_desktop_wine_bench [WINDOWS [ROUNDS]]
#include "bench/wine/wine_bench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/enumeration.h"
#include "desktop/registry.h"
#include "platform/win32/win32_platform.h"
#include "testkit/registry_refresh.h"

namespace {

using namespace qlbench;

// The second process: makes the windows, says so, and pumps until told to
// stop.
int Host(int windowCount, const char* readyName, const char* stopName) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QlBenchWindow";
    RegisterClassA(&wc);
    const std::string spaces(80, ' ');
    std::vector<HWND> windows;
    for (int k = 0; k < windowCount; ++k) {
        std::string title;
        // With 200 windows the step is 50, so k = 0, 50, 100 and 150 are tagged. The second test
        // drops further multiples when the count does not divide by 4: with 10 windows the step is
        // 2, and k = 8 stays plain. The count must be at least 4, since the step is a divisor.
        if (k % (windowCount / 4) == 0 && k / (windowCount / 4) < 4) {
            char tail[48];
            // The first tagged window gets 10:00:04.00000 and the fourth 10:00:01.30000, so the
            // times fall as the windows are created.
            std::snprintf(tail, sizeof tail, "Vyr Popup2024-06-01 10:00:0%d.%d0000", 4 - k / (windowCount / 4),
                          k / (windowCount / 4));
            title = spaces + tail;
        } else {
            title = "Untitled - Some program " + std::to_string(k);
        }
        // No parent makes these top-level windows, which EnumWindows reports; without WS_VISIBLE
        // they stay hidden.
        windows.push_back(CreateWindowExA(0, wc.lpszClassName, title.c_str(), WS_POPUP, 0, 0, 10, 10, nullptr,
                                          nullptr, wc.hInstance, nullptr));
    }
    // Both events must exist already: main creates them before it starts this process. Ready is
    // set only after the last window is made, so no round is timed over a partial set.
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, readyName);
    HANDLE stop = OpenEventA(SYNCHRONIZE, FALSE, stopName);
    SetEvent(ready);
    for (;;) {
        // WAIT_OBJECT_0 is the stop event and WAIT_OBJECT_0 + 1 is pending input. Anything else
        // ends the loop, a minute without either included, so the host does not outlive a parent
        // that died.
        const DWORD r = MsgWaitForMultipleObjects(1, &stop, FALSE, 60000, QS_ALLINPUT);
        if (r != WAIT_OBJECT_0 + 1) break;
        DrainMessages();
    }
    // Windows can be destroyed only by the thread that created them, so this is done here and not
    // in the parent.
    for (HWND w : windows) DestroyWindow(w);
    return 0;
}

// ArrayCount is the last valid index, not a count: four pop-ups give 3, hence the <= here and the
// + 1 where main prints it.
int Refresh(ql::Os& os, ql::EnumerationState& enumeration, ql::RegistryState& reg) {
    ql::testing_desktop::RefreshRegistry(os, enumeration, reg, 0);
    int sum = 0;
    for (std::int32_t i = 0; i <= reg.ArrayCount; ++i)
        sum += ql::PopupKeyHandle(reg.strArray[static_cast<std::size_t>(i)]);
    return sum;
}

// Totals of one enumeration, reached by the callbacks through their LPARAM.
struct BareCount {
    int windows = 0;
    int bytes = 0;
};

BOOL CALLBACK BareProc(HWND hwnd, LPARAM lParam) {
    auto* count = reinterpret_cast<BareCount*>(lParam);
    char buffer[260];
    count->bytes += GetWindowTextA(hwnd, buffer, sizeof buffer);
    ++count->windows;
    // FALSE would end the enumeration at this window.
    return TRUE;
}

// The same loop with the length query that the title reader makes first.
BOOL CALLBACK LengthAndTextProc(HWND hwnd, LPARAM lParam) {
    auto* count = reinterpret_cast<BareCount*>(lParam);
    char buffer[260];
    // An untitled window costs the length query alone; a titled one costs both calls.
    if (GetWindowTextLengthA(hwnd) > 0) count->bytes += GetWindowTextA(hwnd, buffer, sizeof buffer);
    ++count->windows;
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    // The same executable is also the host: main starts it again with --host, the window count and
    // the two event names, which makes argc 5.
    if (argc == 5 && std::string(argv[1]) == "--host") return Host(std::atoi(argv[2]), argv[3], argv[4]);
    const int windowCount = CountArg(argc, argv, 1, 8, 200);
    const int rounds = CountArg(argc, argv, 2, 10, 500);

    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    // The process id keeps the events of two benches running at once apart.
    const std::string readyName = "QlBenchReady" + std::to_string(GetCurrentProcessId());
    const std::string stopName = "QlBenchStop" + std::to_string(GetCurrentProcessId());
    // Manual reset, not yet signalled. They are created before the host starts, because it only
    // opens them by name.
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, stopName.c_str());
    // The quotes keep a path with spaces as one argument.
    std::string command = std::string("\"") + self + "\" --host " + std::to_string(windowCount) + " " + readyName +
                          " " + stopName;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The command line parameter is not const, hence data() on a string that may be written to.
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::printf("cannot start the host process\n");
        return 1;
    }
    if (WaitForSingleObject(ready, 60000) != WAIT_OBJECT_0) {
        std::printf("the host process did not make its windows\n");
        return 1;
    }

    auto os = ql::win32::CreateOs();
    ql::EnumerationState enumeration;
    ql::RegistryState reg;
    BareCount bare;
    // Warm both paths once.
    Refresh(*os, enumeration, reg);
    EnumWindows(&BareProc, reinterpret_cast<LPARAM>(&bare));

    std::vector<double> refresh, loop, lengthLoop;
    int sink = 0;
    for (int r = 0; r < rounds; ++r) {
        // Alternating, so that drift of the machine hits both alike.
        double t0 = NowUs();
        sink += Refresh(*os, enumeration, reg);
        refresh.push_back(NowUs() - t0);
        // Cleared each round, so the window count printed at the end is that of one pass, not a
        // sum over the rounds.
        bare = BareCount{};
        t0 = NowUs();
        EnumWindows(&BareProc, reinterpret_cast<LPARAM>(&bare));
        loop.push_back(NowUs() - t0);
        BareCount withLength;
        t0 = NowUs();
        EnumWindows(&LengthAndTextProc, reinterpret_cast<LPARAM>(&withLength));
        lengthLoop.push_back(NowUs() - t0);
    }
    // The host leaves its loop on this event and destroys its windows; the wait gives it up to ten
    // seconds.
    SetEvent(stop);
    WaitForSingleObject(pi.hProcess, 10000);

    // Medians, so a few disturbed rounds hardly move the figures.
    const double refreshUs = Median(refresh);
    const double loopUs = Median(loop);
    std::printf("top-level windows seen          %d (tagged found: %d)\n", bare.windows, reg.ArrayCount + 1);
    std::printf("registry refresh, median        %9.1f us\n", refreshUs);
    std::printf("EnumWindows + GetWindowTextA    %9.1f us\n", loopUs);
    // Printing a bit of sink keeps the handle sums in use, so the work behind them cannot be
    // optimised away.
    std::printf("ratio refresh / bare loop       %9.2f   (checksum %d)\n", refreshUs / loopUs, sink & 1);
    const double lengthUs = Median(lengthLoop);
    std::printf("loop with GetWindowTextLengthA  %9.1f us  (refresh / it: %.2f)\n", lengthUs, refreshUs / lengthUs);
    return 0;
}
