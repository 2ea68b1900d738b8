// DllInstall: registration for the current user only, without
// administrator rights:
//
//   regsvr32 /n /i:user Quenlow.dll      registers under HKCU\Software\Classes
//   regsvr32 /n /u /i:user Quenlow.dll   removes that registration
//
// The same keys as machine-wide registration are written: HKEY_CLASSES_ROOT
// is mapped onto the user's classes for the duration of the call, so the
// one key-writing routine serves both. The mapping holds for the whole
// process while it lasts, which is harmless inside regsvr32, the one caller
// this is meant for.
#include <cwchar>

#include "component/win32/com_server.h"

namespace {

HRESULT InUserClasses(bool install) {
    HKEY classes = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &classes, nullptr) != ERROR_SUCCESS)
        return install ? SELFREG_E_CLASS : S_OK;
    if (::RegOverridePredefKey(HKEY_CLASSES_ROOT, classes) != ERROR_SUCCESS) {
        ::RegCloseKey(classes);
        return install ? SELFREG_E_CLASS : E_FAIL;
    }
    const auto scope = ql::win32::Scope::kUser;
    HRESULT hr = install ? ql::win32::RegisterServer(scope) : ql::win32::UnregisterServer(scope);
    ::RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    ::RegCloseKey(classes);
    return hr;
}

}  // namespace

// pszCmdLine "user" registers for the current user; empty or "machine"
// does what DllRegisterServer and DllUnregisterServer do.
extern "C" HRESULT STDAPICALLTYPE DllInstall(BOOL bInstall, PCWSTR pszCmdLine) {
    const wchar_t* mode = pszCmdLine ? pszCmdLine : L"";
    if (_wcsicmp(mode, L"user") == 0) return InUserClasses(bInstall != FALSE);
    if (*mode == L'\0' || _wcsicmp(mode, L"machine") == 0)
        return bInstall ? ql::win32::RegisterServer() : ql::win32::UnregisterServer();
    return E_INVALIDARG;
}
