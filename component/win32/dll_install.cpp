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
#include <string>

#include "component/win32/com_server.h"
#include "platform/win32/scoped_win.h"

namespace ql::win32 {
namespace {

#ifdef _WIN64
constexpr wchar_t kPlatform[] = L"win64";
#else
constexpr wchar_t kPlatform[] = L"win32";
#endif

std::wstring LibraryKey() {
    wchar_t libid[40] = {};
    ::StringFromGUID2(LIBID_Quenlow, libid, 40);
    return std::wstring(L"Software\\Classes\\TypeLib\\") + libid;
}

}  // namespace

// The keys the system's RegisterTypeLib writes for this library (name,
// path for this bitness, flags, help folder), under the user's classes. The
// interface's keys come with the class's (registration.cpp).
HRESULT RegisterTypeLibraryForUser(ITypeLib* library, const std::wstring& path) {
    LibraryIdentity id;
    if (!ReadLibraryIdentity(library, &id)) return SELFREG_E_TYPELIB;
    ScopedBstr name;
    std::wstring libraryName = L"Quenlow";
    if (SUCCEEDED(library->GetDocumentation(-1, name.Out(), nullptr, nullptr, nullptr)) && name)
        libraryName = name.Get();

    const std::wstring key = LibraryKey() + L"\\" + id.version;
    const std::wstring folder = path.substr(0, path.find_last_of(L"\\/"));
    const struct {
        std::wstring key;
        std::wstring value;
    } values[] = {
        {key, libraryName},
        {key + L"\\" + id.locale + L"\\" + kPlatform, path},
        {key + L"\\FLAGS", std::to_wstring(id.flags)},
        {key + L"\\HELPDIR", folder},
    };
    for (const auto& v : values)
        if (SetKeyString(HKEY_CURRENT_USER, v.key, nullptr, v.value) != ERROR_SUCCESS) return SELFREG_E_TYPELIB;
    return S_OK;
}

// Removes this bitness's entry; the library's keys go once no other
// bitness or locale is registered under them.
void UnregisterTypeLibraryForUser(const std::wstring& versionName, const std::wstring& localeName) {
    const std::wstring library = LibraryKey();
    const std::wstring version = library + L"\\" + versionName;
    const std::wstring locale = version + L"\\" + localeName;
    ::RegDeleteKeyW(HKEY_CURRENT_USER, (locale + L"\\" + kPlatform).c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, locale.c_str());  // only when empty
    bool othersLeft = false;
    {
        ScopedHKEY handle;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, version.c_str(), 0, KEY_READ, handle.Out()) != ERROR_SUCCESS) return;
        wchar_t name[256];
        for (DWORD i = 0;; ++i) {
            DWORD length = 256;
            if (::RegEnumKeyExW(handle.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            if (_wcsicmp(name, L"FLAGS") != 0 && _wcsicmp(name, L"HELPDIR") != 0) othersLeft = true;
        }
    }
    if (othersLeft) return;
    ::RegDeleteTreeW(HKEY_CURRENT_USER, version.c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, library.c_str());  // only when empty
}

}  // namespace ql::win32

namespace {

HRESULT InUserClasses(bool install) {
    ql::win32::ScopedHKEY classes;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          classes.Out(), nullptr) != ERROR_SUCCESS)
        return install ? SELFREG_E_CLASS : S_OK;
    if (::RegOverridePredefKey(HKEY_CLASSES_ROOT, classes.Get()) != ERROR_SUCCESS)
        return install ? SELFREG_E_CLASS : E_FAIL;
    const auto scope = ql::win32::Scope::kUser;
    HRESULT hr = install ? ql::win32::RegisterServer(scope) : ql::win32::UnregisterServer(scope);
    ::RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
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
