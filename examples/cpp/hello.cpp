// Shows a Quenlow pop-up from C++ through early binding: the interface and
// identifiers come from the header that widl makes from Quenlow.idl, and
// the calls go straight through the interface's virtual table.
//
//   quenlow-hello [SECONDS]      shows the pop-up for SECONDS (default 5)
//
// The object is found through the registry (regsvr32 Quenlow.dll), or,
// with nothing registered, through quenlow-hello.exe.manifest and
// Quenlow.X.manifest beside this program (registration-free COM).
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <cstdlib>

#include "Quenlow_h.h"

namespace {

// A pop-up moves and closes through the messages of the thread that showed
// it, so this thread keeps dispatching them for the given time.
void PumpMessages(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (DWORD elapsed = 0; elapsed < milliseconds; elapsed = GetTickCount() - start) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

HRESULT ShowPopup(_Display* display, LONG seconds) {
    // The properties take their arguments by reference and leave them as
    // they are.
    short icon = 3;  // Information
    BSTR header = SysAllocString(L"Hello from C++");
    BSTR body = SysAllocString(L"Early binding through the <b>_Display</b> interface.");
    LONG width = 0;   // 0: the design width, 5160 twips
    LONG height = 0;  // 0: the design height, 1230 twips
    short opacity = 0;

    HRESULT hr = display->put_Icon(&icon);
    if (SUCCEEDED(hr)) hr = display->put_Header(&header);
    if (SUCCEEDED(hr)) hr = display->put_Body(&body);
    if (SUCCEEDED(hr)) hr = display->put_DisplayTimeSeconds(&seconds);
    if (SUCCEEDED(hr)) hr = display->put_PopupWidth(&width);
    if (SUCCEEDED(hr)) hr = display->put_PopupHeight(&height);
    if (SUCCEEDED(hr)) hr = display->put_TransparencyLevel(&opacity);
    if (SUCCEEDED(hr)) hr = display->Popup();
    SysFreeString(header);
    SysFreeString(body);
    return hr;
}

}  // namespace

int main(int argc, char** argv) {
    LONG seconds = argc > 1 ? std::atol(argv[1]) : 5;
    if (seconds < 1 || seconds > 65) {
        std::fprintf(stderr, "usage: quenlow-hello [SECONDS 1-65]\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;

    _Display* display = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_Display, nullptr, CLSCTX_INPROC_SERVER, IID__Display,
                                  reinterpret_cast<void**>(&display));
    if (FAILED(hr)) {
        std::fprintf(stderr,
                     "quenlow-hello: cannot create Quenlow.Display (0x%08lX): register Quenlow.dll, "
                     "or keep the manifests beside this program\n",
                     static_cast<unsigned long>(hr));
        CoUninitialize();
        return 1;
    }
    hr = ShowPopup(display, seconds);
    // The pop-up lives on after the object is released.
    display->Release();
    if (FAILED(hr)) {
        std::fprintf(stderr, "quenlow-hello: the pop-up failed (0x%08lX)\n", static_cast<unsigned long>(hr));
    } else {
        std::printf("shown\n");
        std::fflush(stdout);
        // The slide-in takes about a second, then the display time runs.
        PumpMessages(static_cast<DWORD>(seconds) * 1000 + 1500);
    }
    CoUninitialize();
    return SUCCEEDED(hr) ? 0 : 1;
}
