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

namespace {

// Documents take their storage in slabs of whole pages of their own (the
// system's allocation granularity, 64 KB, is the blocks' size and
// alignment), so a slab that a closed pop-up's documents have emptied goes
// back to the system at once instead of staying in the heap as free space.
void* AllocateStorageBlock() {
    void* slab = ::VirtualAlloc(nullptr, html::kStorageSlabBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (slab && (reinterpret_cast<std::uintptr_t>(slab) & (html::kStorageBlockBytes - 1)) != 0) {
        ::VirtualFree(slab, 0, MEM_RELEASE);  // a granularity other than 64 KB
        return nullptr;
    }
    return slab;
}
void ReleaseStorageBlock(void* block) { ::VirtualFree(block, 0, MEM_RELEASE); }

}  // namespace

}  // namespace ql::win32

// The C++ runtime is linked into the DLL and allocates its emergency
// exception arena at every load; it frees it only on request.
namespace __gnu_cxx {
void __freeres() noexcept;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        // One record of the module for the COM server and the backend.
        ql::win32::SetModuleInstance(instance);
        ql::html::SetStorageBlockSource(&ql::win32::AllocateStorageBlock, &ql::win32::ReleaseStorageBlock);
        ql::win32::StartThreadStates();
    } else if (reason == DLL_THREAD_DETACH || (reason == DLL_PROCESS_DETACH && reserved == nullptr)) {
        // At process exit (reserved set) the heap goes with the process.
        // At an unload the thread's pool went with its state (if it had
        // one); touching the pool here would only make this thread's
        // thread-locals afresh, which nothing would give back.
        if (reason == DLL_PROCESS_DETACH) ql::win32::StopThreadStates();
        else ql::html::ReleaseThreadNodePool();
        // Without this a host that loads and frees the DLL again and again
        // (a thread per notification) loses the arena each time.
        if (reason == DLL_PROCESS_DETACH) __gnu_cxx::__freeres();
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
// Another thread's state runs code of the DLL when that thread ends (its
// hidden window and fonts go then, and only its own thread can destroy
// them), and an image reader's thread when its read comes back: each of
// those holds the DLL too. The calling thread's own state goes at the
// unload, on this thread.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    if (ql::win32::g_objectCount.load() > 0 || ql::win32::g_lockCount.load() > 0 ||
        ql::win32::OtherThreadStates() > 0 || ql::win32::LiveImageWorkers() > 0 ||
        ql::win32::g_waitingEventTimers.load() > 0 ||
        ql::win32::LiveFormWindows() > 0) {
        return S_FALSE;
    }
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() { return ql::win32::RegisterServer(); }

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() { return ql::win32::UnregisterServer(); }
