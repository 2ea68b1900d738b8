// Private to the COM server: the Windows headers, the generated interface
// header and the pieces the entry points share.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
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

// Full path of Quenlow.dll; empty when it cannot be read.
std::wstring ServerPath();

// The calling thread's context, made on first use and kept while the DLL
// stays loaded (pop-ups of the thread point into it). Throws on failure.
ThreadContext& CurrentThreadContext();

// Makes a new Display object with one reference.
HRESULT CreateDisplayObject(REFIID riid, void** object);
// The class factory of Display (a static object).
IClassFactory* DisplayClassFactory();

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
