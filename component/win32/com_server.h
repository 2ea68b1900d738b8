// Private to the COM server: the Windows headers, the generated interface
// header and the pieces the entry points share.
#pragma once

#include "platform/win32/win32_api.h"

#include <ole2.h>
#include <oleauto.h>
#include <olectl.h>

#include <atomic>
#include <string>

#include "Quenlow_h.h"

namespace ql {
struct ThreadContext;
}

namespace ql::win32 {

// Live objects and server locks; DllCanUnloadNow reads both.
extern std::atomic<long> g_objectCount;
extern std::atomic<long> g_lockCount;
// Threads with events waiting for their delivery timer (display_events.cpp).
extern std::atomic<long> g_waitingEventTimers;

// Full path of Quenlow.dll; empty when it cannot be read.
std::wstring ServerPath();

// The calling thread's context, made on first use and kept until the
// thread ends (pop-ups of the thread point into it). Throws on failure.
ThreadContext& CurrentThreadContext();
// From DllMain: the thread-end callback is set up at load and, when the DLL
// is unloaded, run for the threads that still have a state.
void StartThreadStates();
void StopThreadStates();
// Threads other than the caller whose state is still there. Their
// teardown runs code of the DLL on their own thread when they end, so the
// DLL stays until then; the caller's own state goes with the DLL, on this
// thread, when it is unloaded.
long OtherThreadStates();

// Makes a new Display object with one reference.
HRESULT CreateDisplayObject(REFIID riid, void** object);
// The class factory of Display (a static object).
IClassFactory* DisplayClassFactory();

// Writes a string value (the default value when name is null) under
// root\key, creating the key (keys.cpp).
LSTATUS SetKeyString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value);

// What the keys of the type library are named by, read from the library
// itself: its version ("1.0", hex as the system writes it), its locale and
// its platform (keys.cpp).
struct LibraryIdentity {
    WORD major = 0, minor = 0;
    LCID lcid = 0;
    SYSKIND syskind = SYS_WIN32;
    WORD flags = 0;
    std::wstring version, locale;  // key names
};
bool ReadLibraryIdentity(ITypeLib* library, LibraryIdentity* id);

// Machine-wide (DllRegisterServer) or for the current user (DllInstall
// "user", which maps HKEY_CLASSES_ROOT onto the user's classes first).
enum class Scope { kMachine, kUser };
HRESULT RegisterServer(Scope scope = Scope::kMachine);
HRESULT UnregisterServer(Scope scope = Scope::kMachine);
// The type library's keys under HKCU\Software\Classes (dll_install.cpp).
HRESULT RegisterTypeLibraryForUser(ITypeLib* library, const std::wstring& path);
// versionName and localeName: the library's key names ("1.0", "409").
void UnregisterTypeLibraryForUser(const std::wstring& versionName, const std::wstring& localeName);

}  // namespace ql::win32
