// The DLL's entry point and its four exports.
#include "component/win32/com_server.h"

#include "htmlview/dom.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_platform.h"

namespace ql::win32 {

std::atomic<long> g_objectCount{0};
std::atomic<long> g_lockCount{0};

std::wstring ServerPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetModuleFileNameW(ModuleInstance(), path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

}  // namespace ql::win32

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        // One record of the module for the COM server and the backend.
        ql::win32::SetModuleInstance(instance);
        ql::win32::StartThreadStates();
    } else if (reason == DLL_THREAD_DETACH || (reason == DLL_PROCESS_DETACH && reserved == nullptr)) {
        // At process exit (reserved set) the heap goes with the process.
        if (reason == DLL_PROCESS_DETACH) ql::win32::StopThreadStates();
        ql::html::ReleaseThreadNodePool();
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_Display)) return CLASS_E_CLASSNOTAVAILABLE;
    return ql::win32::DisplayClassFactory()->QueryInterface(riid, object);
}

// Pop-ups outlive the objects that made them and run on this DLL's code, so
// the DLL stays while any of its windows exists. The windows are counted as
// the system has them: one that went with its thread no longer counts.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    if (ql::win32::g_objectCount.load() > 0 || ql::win32::g_lockCount.load() > 0 ||
        ql::win32::g_waitingEventTimers.load() > 0 ||
        ql::win32::LiveFormWindows() > 0) {
        return S_FALSE;
    }
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() { return ql::win32::RegisterServer(); }

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() { return ql::win32::UnregisterServer(); }
