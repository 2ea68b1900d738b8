// host.exe: a C++ host of Quenlow.Display through its virtual table, as a
// compiled client would use it. It writes the properties, calls Popup and
// then keeps its thread pumping messages so the pop-ups can rise and close.
//
//   host [--icon N] [--header S] [--body S] [--time N] [--height N]
//        [--width N] [--transparency N] [--count N] [--pump MS]
//        [--until-closed] [--check-unload MS]
//
// --count N calls Popup N times; --pump MS pumps for MS milliseconds after
// the last Popup (default 3000); with --until-closed it stops as soon as no
// visible window of this thread is left (and prints "closed"), at the
// latest after MS. --check-unload MS releases the object,
// asks COM to free unused libraries while the pop-ups live, pumps MS more
// milliseconds (by then they must have closed) and asks again; it prints
// whether the DLL was still loaded each time.
// Output lines: "hr NAME 0x...", "loaded-with-popups=0|1",
// "loaded-after-close=0|1", "done". Exit 0 when every call succeeded.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "Quenlow_h.h"
#include "testkit/wine_test_util.h"

namespace {

// Pumps for at most `milliseconds`; with untilClosed, returns true as soon
// as the thread has no visible window left.
bool Pump(DWORD milliseconds, bool untilClosed = false) {
    // Closing shows no message of its own here: look again every 50 ms.
    if (untilClosed) return qlwine::PumpUntil(milliseconds, [] { return !qlwine::ThreadHasPopup(); }, 50);
    qlwine::Pump(milliseconds);
    return false;
}

bool Check(const char* name, HRESULT hr) {
    std::printf("hr %s 0x%08lX\n", name, static_cast<unsigned long>(hr));
    return SUCCEEDED(hr);
}

bool DllLoaded() { return GetModuleHandleW(L"Quenlow.dll") != nullptr; }

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);

    bool ok = true;
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (!Check("CoInitializeEx", hr)) return 1;

    _Display* display = nullptr;
    hr = CoCreateInstance(CLSID_Display, nullptr, CLSCTX_INPROC_SERVER, IID__Display,
                          reinterpret_cast<void**>(&display));
    if (!Check("CoCreateInstance", hr)) return 1;

    int count = 1;
    DWORD pump = 3000;
    long checkUnload = -1;
    bool untilClosed = false;
    for (int i = 1; i < argc; i += 2) {
        std::wstring option = argv[i];
        if (option == L"--until-closed") {
            untilClosed = true;
            --i;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "host: %ls needs a value\n", option.c_str());
            return 2;
        }
        const wchar_t* value = argv[i + 1];
        long number = std::wcstol(value, nullptr, 10);
        short shortNumber = static_cast<short>(number);
        LONG longNumber = number;
        if (option == L"--icon") {
            ok &= Check("Icon", display->put_Icon(&shortNumber));
        } else if (option == L"--header" || option == L"--body") {
            BSTR text = SysAllocString(value);
            ok &= option == L"--header" ? Check("Header", display->put_Header(&text))
                                        : Check("Body", display->put_Body(&text));
            SysFreeString(text);
        } else if (option == L"--time") {
            ok &= Check("DisplayTimeSeconds", display->put_DisplayTimeSeconds(&longNumber));
        } else if (option == L"--height") {
            ok &= Check("PopupHeight", display->put_PopupHeight(&longNumber));
        } else if (option == L"--width") {
            ok &= Check("PopupWidth", display->put_PopupWidth(&longNumber));
        } else if (option == L"--transparency") {
            ok &= Check("TransparencyLevel", display->put_TransparencyLevel(&shortNumber));
        } else if (option == L"--count") {
            count = static_cast<int>(number);
        } else if (option == L"--pump") {
            pump = static_cast<DWORD>(number);
        } else if (option == L"--check-unload") {
            checkUnload = number;
        } else {
            std::fprintf(stderr, "host: unknown option %ls\n", option.c_str());
            return 2;
        }
    }

    for (int i = 0; i < count; ++i) ok &= Check("Popup", display->Popup());
    if (Pump(pump, untilClosed)) std::printf("closed\n");

    display->Release();
    if (checkUnload >= 0) {
        CoFreeUnusedLibrariesEx(0, 0);
        std::printf("loaded-with-popups=%d\n", DllLoaded() ? 1 : 0);
        Pump(static_cast<DWORD>(checkUnload));
        CoFreeUnusedLibrariesEx(0, 0);
        std::printf("loaded-after-close=%d\n", DllLoaded() ? 1 : 0);
    }
    CoUninitialize();
    LocalFree(argv);
    std::printf("done\n");
    return ok ? 0 : 1;
}
