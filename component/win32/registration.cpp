// DllRegisterServer and DllUnregisterServer. Registration writes the class,
// its ProgID, the interface and the type library; unregistration removes
// exactly those keys.
#include <string>

#include "component/win32/com_server.h"
#include "platform/win32/scoped_win.h"

namespace ql::win32 {
namespace {

constexpr wchar_t kProgId[] = L"Quenlow.Display";
constexpr wchar_t kVersion[] = L"1.0";
// _Display is an automation interface described by the type library, so
// the system's automation marshaler serves it: no proxy DLL of our own.
constexpr wchar_t kAutomationMarshaler[] = L"{00020424-0000-0000-C000-000000000046}";
constexpr WORD kLibMajor = 1;
constexpr WORD kLibMinor = 0;
constexpr LCID kLibLcid = 0x0409;
#ifdef _WIN64
constexpr SYSKIND kSysKind = SYS_WIN64;
#else
constexpr SYSKIND kSysKind = SYS_WIN32;
#endif

std::wstring GuidText(REFGUID guid) {
    wchar_t text[40] = {};
    ::StringFromGUID2(guid, text, 40);
    return text;
}

void DeleteTree(const std::wstring& key) { ::RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str()); }

// The type library: machine-wide through the system; for the user by our
// own keys (dll_install.cpp), since the system's per-user call writes
// machine keys on some systems (Wine's registers machine-wide).
HRESULT RegisterLibrary(ITypeLib* library, const std::wstring& path, Scope scope) {
    if (scope == Scope::kUser) return RegisterTypeLibraryForUser(library, path);
    return ::RegisterTypeLib(library, const_cast<LPOLESTR>(path.c_str()), nullptr);
}

void UnregisterLibrary(Scope scope) {
    if (scope == Scope::kUser) UnregisterTypeLibraryForUser();
    else ::UnRegisterTypeLib(LIBID_Quenlow, kLibMajor, kLibMinor, kLibLcid, kSysKind);
}

}  // namespace

HRESULT RegisterServer(Scope scope) {
    const std::wstring path = ServerPath();
    if (path.empty()) return SELFREG_E_CLASS;
    const std::wstring clsid = GuidText(CLSID_Display);
    const std::wstring iid = GuidText(IID__Display);
    const std::wstring libid = GuidText(LIBID_Quenlow);
    const std::wstring classKey = L"CLSID\\" + clsid;
    const std::wstring interfaceKey = L"Interface\\" + iid;

    const struct {
        std::wstring key;
        const wchar_t* name;
        std::wstring value;
    } values[] = {
        {classKey, nullptr, kProgId},
        {classKey + L"\\InprocServer32", nullptr, path},
        {classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {classKey + L"\\ProgID", nullptr, kProgId},
        {classKey + L"\\TypeLib", nullptr, libid},
        {classKey + L"\\Version", nullptr, kVersion},
        {kProgId, nullptr, kProgId},
        {std::wstring(kProgId) + L"\\CLSID", nullptr, clsid},
        {interfaceKey, nullptr, L"_Display"},
        {interfaceKey + L"\\ProxyStubClsid", nullptr, kAutomationMarshaler},
        {interfaceKey + L"\\ProxyStubClsid32", nullptr, kAutomationMarshaler},
        {interfaceKey + L"\\TypeLib", nullptr, libid},
        {interfaceKey + L"\\TypeLib", L"Version", kVersion},
    };
    for (const auto& v : values) {
        if (SetKeyString(HKEY_CLASSES_ROOT, v.key, v.name, v.value) != ERROR_SUCCESS) {
            UnregisterServer(scope);
            return SELFREG_E_CLASS;
        }
    }

    ComPtr<ITypeLib> library;
    HRESULT hr = ::LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Out());
    if (SUCCEEDED(hr)) hr = RegisterLibrary(library.Get(), path, scope);
    if (FAILED(hr)) {
        UnregisterServer(scope);
        return SELFREG_E_TYPELIB;
    }
    return S_OK;
}

HRESULT UnregisterServer(Scope scope) {
    // Not being registered is not a failure: the result is the same.
    UnregisterLibrary(scope);
    DeleteTree(L"CLSID\\" + GuidText(CLSID_Display));
    DeleteTree(kProgId);
    DeleteTree(L"Interface\\" + GuidText(IID__Display));
    return S_OK;
}

}  // namespace ql::win32
