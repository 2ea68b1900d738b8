// DllRegisterServer and DllUnregisterServer. Registration writes the class,
// its ProgID, the interface and the type library; unregistration removes
// exactly those keys.
#include <cwchar>
#include <string>

#include "component/win32/com_server.h"

namespace ql::win32 {
namespace {

constexpr wchar_t kProgId[] = L"Quenlow.Display";
constexpr wchar_t kVersion[] = L"1.0";
// _Display is an automation interface described by the type library, so
// the system's automation marshaler serves it: no proxy DLL of our own.
constexpr wchar_t kAutomationMarshaler[] = L"{00020424-0000-0000-C000-000000000046}";
#ifdef _WIN64
constexpr wchar_t kPlatform[] = L"win64";
#else
constexpr wchar_t kPlatform[] = L"win32";
#endif

std::wstring GuidText(REFGUID guid) {
    wchar_t text[40] = {};
    ::StringFromGUID2(guid, text, 40);
    return text;
}

// Writes a string value (the default value when name is null) under
// HKCR\key, creating the key.
LSTATUS SetString(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY handle = nullptr;
    LSTATUS status = ::RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0,
                                       KEY_SET_VALUE, nullptr, &handle, nullptr);
    if (status != ERROR_SUCCESS) return status;
    status = ::RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(handle);
    return status;
}

void DeleteTree(const std::wstring& key) { ::RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str()); }

// What the registry keys of the type library are named by, read from the
// library itself: its version ("1.0", hex as the system writes it), its
// locale and its platform.
struct LibraryIdentity {
    WORD major = 0, minor = 0;
    LCID lcid = 0;
    SYSKIND syskind = SYS_WIN32;
    std::wstring version, locale;  // key names
};

bool ReadIdentity(ITypeLib* library, LibraryIdentity* id) {
    TLIBATTR* attr = nullptr;
    if (library == nullptr || FAILED(library->GetLibAttr(&attr))) return false;
    id->major = attr->wMajorVerNum;
    id->minor = attr->wMinorVerNum;
    id->lcid = attr->lcid;
    id->syskind = attr->syskind;
    library->ReleaseTLibAttr(attr);
    wchar_t text[24];
    swprintf(text, 24, L"%x.%x", id->major, id->minor);
    id->version = text;
    swprintf(text, 24, L"%lx", static_cast<unsigned long>(id->lcid));
    id->locale = text;
    return true;
}

// The system registers a library under its own locale only, and a caller
// that asks for the neutral locale (0) finds only a library registered
// under 0: the automation marshaler does, for callers in a multithreaded
// apartment. So the library is registered under 0 as well; callers of any
// other locale fall back to 0 when theirs is missing.
std::wstring NeutralLocaleKey(const LibraryIdentity& id) {
    return L"TypeLib\\" + GuidText(LIBID_Quenlow) + L"\\" + id.version + L"\\0";
}

// The type library: machine-wide through the system; for the user by our
// own keys (dll_install.cpp), since the system's per-user call writes
// machine keys on some systems (Wine's registers machine-wide).
HRESULT RegisterLibrary(ITypeLib* library, const std::wstring& path, Scope scope) {
    LibraryIdentity id;
    if (!ReadIdentity(library, &id)) return SELFREG_E_TYPELIB;
    HRESULT hr = scope == Scope::kUser ? RegisterTypeLibraryForUser(library, path)
                                       : ::RegisterTypeLib(library, const_cast<LPOLESTR>(path.c_str()), nullptr);
    if (SUCCEEDED(hr) && id.lcid != 0 &&
        SetString(NeutralLocaleKey(id) + L"\\" + kPlatform, nullptr, path) != ERROR_SUCCESS)
        hr = SELFREG_E_TYPELIB;
    return hr;
}

// Removes what RegisterLibrary wrote for the library in this DLL: the
// neutral entry first, so that the system finds the version key holding
// nothing else of ours and removes it with the rest.
void UnregisterLibrary(Scope scope, const std::wstring& path) {
    ITypeLib* library = nullptr;
    if (FAILED(::LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library))) return;
    LibraryIdentity id;
    const bool known = ReadIdentity(library, &id);
    library->Release();
    if (!known) return;
    if (id.lcid != 0) {
        const std::wstring neutral = NeutralLocaleKey(id);
        ::RegDeleteKeyW(HKEY_CLASSES_ROOT, (neutral + L"\\" + kPlatform).c_str());
        ::RegDeleteKeyW(HKEY_CLASSES_ROOT, neutral.c_str());  // only when empty: the other bitness may be there
    }
    if (scope == Scope::kUser) UnregisterTypeLibraryForUser(id.version, id.locale);
    else ::UnRegisterTypeLib(LIBID_Quenlow, id.major, id.minor, id.lcid, id.syskind);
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
        if (SetString(v.key, v.name, v.value) != ERROR_SUCCESS) {
            UnregisterServer(scope);
            return SELFREG_E_CLASS;
        }
    }

    ITypeLib* library = nullptr;
    HRESULT hr = ::LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
    if (SUCCEEDED(hr)) {
        hr = RegisterLibrary(library, path, scope);
        library->Release();
    }
    if (FAILED(hr)) {
        UnregisterServer(scope);
        return SELFREG_E_TYPELIB;
    }
    return S_OK;
}

HRESULT UnregisterServer(Scope scope) {
    // Not being registered is not a failure: the result is the same.
    const std::wstring path = ServerPath();
    if (!path.empty()) UnregisterLibrary(scope, path);
    DeleteTree(L"CLSID\\" + GuidText(CLSID_Display));
    DeleteTree(kProgId);
    DeleteTree(L"Interface\\" + GuidText(IID__Display));
    return S_OK;
}

}  // namespace ql::win32
