// Hears what happens to a Quenlow pop-up from C++: an IDispatch sink on the
// object's connection point, the events' identifiers and the new interface
// _Display2 from the header that widl makes from Quenlow.idl.
//
//   quenlow-events [SECONDS]     shows a pop-up for SECONDS (default 5) and
//                                prints each event until it has closed
//
// Each event names its pop-up by the number ShowPopup returned. Events come
// through this thread's messages, after ShowPopup has returned.
#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <cstdio>
#include <cstdlib>

#include "Quenlow_h.h"

namespace {

// The sink: lives on main's stack, so its count of references is not kept.
class Sink final : public IDispatch {
public:
    LONG popup = 0;      // the pop-up to wait for
    bool closed = false;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, DIID___Display)) {
            *object = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    // The arguments come last first: rgvarg[cArgs - 1] is the pop-up.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        VARIANT* args = params->rgvarg;
        const UINT n = params->cArgs;
        const LONG which = n > 0 ? V_I4(&args[n - 1]) : 0;
        switch (id) {
        case 1: std::printf("pop-up %ld is on screen\n", which); break;
        case 2: std::printf("pop-up %ld was clicked\n", which); break;
        case 3:
            if (n == 3) {
                std::printf("pop-up %ld: link %ls\n", which, V_BSTR(&args[1]));
                *V_BOOLREF(&args[0]) = VARIANT_TRUE;  // taken over: nothing is opened
            }
            break;
        case 4:
            if (n == 2) {
                const LONG reason = V_I4(&args[0]);
                std::printf("pop-up %ld closed: %s\n", which,
                            reason == qlClosedTimeout   ? "display time"
                            : reason == qlClosedByUser  ? "close image"
                            : reason == qlClosedByNewer ? "a newer pop-up"
                                                        : "thread ending");
                if (which == popup) closed = true;
            }
            break;
        }
        return S_OK;
    }
};

void PumpUntil(const bool& done) {
    MSG msg;
    while (!done && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    LONG seconds = argc > 1 ? std::atol(argv[1]) : 5;
    if (seconds < 1 || seconds > 65) {
        std::fprintf(stderr, "usage: quenlow-events [SECONDS 1-65]\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;

    _Display2* display = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_Display, nullptr, CLSCTX_INPROC_SERVER, IID__Display2,
                                  reinterpret_cast<void**>(&display));
    IConnectionPointContainer* container = nullptr;
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
    Sink sink;
    if (SUCCEEDED(hr))
        hr = display->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (SUCCEEDED(hr)) hr = container->FindConnectionPoint(DIID___Display, &point);
    if (SUCCEEDED(hr)) hr = point->Advise(&sink, &cookie);
    if (container) container->Release();
    if (SUCCEEDED(hr)) {
        BSTR body = SysAllocString(L"Events from C++. <a href=\"app:details\">Details</a>");
        hr = display->put_Body(&body);
        SysFreeString(body);
    }
    if (SUCCEEDED(hr)) hr = display->put_DisplayTimeSeconds(&seconds);
    if (SUCCEEDED(hr)) hr = display->ShowPopup(&sink.popup);
    if (FAILED(hr)) {
        std::fprintf(stderr, "quenlow-events: 0x%08lX (register Quenlow.dll first)\n", static_cast<unsigned long>(hr));
    } else {
        std::printf("showed pop-up %ld\n", sink.popup);
        PumpUntil(sink.closed);
    }
    if (point) {
        point->Unadvise(cookie);
        point->Release();
    }
    if (display) display->Release();
    CoUninitialize();
    return SUCCEEDED(hr) ? 0 : 1;
}
