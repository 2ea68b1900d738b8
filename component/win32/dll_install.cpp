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

LSTATUS SetUserString(const std::wstring& key, const std::wstring& value) {
    HKEY handle = nullptr;
    LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                       &handle, nullptr);
    if (status != ERROR_SUCCESS) return status;
    status = ::RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(handle);
    return status;
}

}  // namespace

// The keys the system's RegisterTypeLib writes for this library (name,
// path for this bitness, flags, help folder), under the user's classes. The
// interface's keys come with the class's (registration.cpp).
HRESULT RegisterTypeLibraryForUser(ITypeLib* library, const std::wstring& path) {
    TLIBATTR* attr = nullptr;
    if (FAILED(library->GetLibAttr(&attr))) return SELFREG_E_TYPELIB;
    wchar_t version[16], lcid[16];
    swprintf(version, 16, L"%x.%x", attr->wMajorVerNum, attr->wMinorVerNum);
    swprintf(lcid, 16, L"%lx", static_cast<unsigned long>(attr->lcid));
    const std::wstring flags = std::to_wstring(attr->wLibFlags);
    library->ReleaseTLibAttr(attr);
    BSTR name = nullptr;
    std::wstring libraryName = L"Quenlow";
    if (SUCCEEDED(library->GetDocumentation(-1, &name, nullptr, nullptr, nullptr)) && name) libraryName = name;
    ::SysFreeString(name);

    const std::wstring key = LibraryKey() + L"\\" + version;
    const std::wstring folder = path.substr(0, path.find_last_of(L"\\/"));
    const struct {
        std::wstring key;
        std::wstring value;
    } values[] = {
        {key, libraryName},
        {key + L"\\" + lcid + L"\\" + kPlatform, path},
        {key + L"\\FLAGS", flags},
        {key + L"\\HELPDIR", folder},
    };
    for (const auto& v : values)
        if (SetUserString(v.key, v.value) != ERROR_SUCCESS) return SELFREG_E_TYPELIB;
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
    HKEY handle = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, version.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return;
    bool othersLeft = false;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (::RegEnumKeyExW(handle, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (_wcsicmp(name, L"FLAGS") != 0 && _wcsicmp(name, L"HELPDIR") != 0) othersLeft = true;
    }
    ::RegCloseKey(handle);
    if (othersLeft) return;
    ::RegDeleteTreeW(HKEY_CURRENT_USER, version.c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, library.c_str());  // only when empty
}

}  // namespace ql::win32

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
