// DllRegisterServer and DllUnregisterServer. Registration writes the class,
// its ProgID, the interface and the type library; unregistration removes
// exactly those keys.
#include <cwchar>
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
// The events are a dispatch interface: the system's dispatch marshaler.
constexpr wchar_t kDispatchMarshaler[] = L"{00020420-0000-0000-C000-000000000046}";

// The interfaces, with the keys the system's type library registration
// writes for them, so that registration for the user alone writes them too.
struct InterfaceEntry {
    REFIID iid;
    const wchar_t* name;
    const wchar_t* marshaler;
};
const InterfaceEntry kInterfaces[] = {
    {IID__Display, L"_Display", kAutomationMarshaler},
    {IID__Display2, L"_Display2", kAutomationMarshaler},
    {DIID___Display, L"__Display", kDispatchMarshaler},
};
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

void DeleteTree(const std::wstring& key) { ::RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str()); }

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
    if (!ReadLibraryIdentity(library, &id)) return SELFREG_E_TYPELIB;
    HRESULT hr = scope == Scope::kUser ? RegisterTypeLibraryForUser(library, path)
                                       : ::RegisterTypeLib(library, const_cast<LPOLESTR>(path.c_str()), nullptr);
    if (SUCCEEDED(hr) && id.lcid != 0 &&
        SetKeyString(HKEY_CLASSES_ROOT, NeutralLocaleKey(id) + L"\\" + kPlatform, nullptr, path) != ERROR_SUCCESS)
        hr = SELFREG_E_TYPELIB;
    return hr;
}

// Removes what RegisterLibrary wrote for the library in this DLL: the
// neutral entry first, so that the system finds the version key holding
// nothing else of ours and removes it with the rest.
void UnregisterLibrary(Scope scope, const std::wstring& path) {
    ComPtr<ITypeLib> library;
    if (FAILED(::LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Out()))) return;
    LibraryIdentity id;
    if (!ReadLibraryIdentity(library.Get(), &id)) return;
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
    const std::wstring libid = GuidText(LIBID_Quenlow);
    const std::wstring classKey = L"CLSID\\" + clsid;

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
    };
    for (const auto& v : values) {
        if (SetKeyString(HKEY_CLASSES_ROOT, v.key, v.name, v.value) != ERROR_SUCCESS) {
            UnregisterServer(scope);
            return SELFREG_E_CLASS;
        }
    }
    for (const InterfaceEntry& i : kInterfaces) {
        const std::wstring interfaceKey = L"Interface\\" + GuidText(i.iid);
        const struct {
            std::wstring key;
            const wchar_t* name;
            std::wstring value;
        } keys[] = {
            {interfaceKey, nullptr, i.name},
            {interfaceKey + L"\\ProxyStubClsid", nullptr, i.marshaler},
            {interfaceKey + L"\\ProxyStubClsid32", nullptr, i.marshaler},
            {interfaceKey + L"\\TypeLib", nullptr, libid},
            {interfaceKey + L"\\TypeLib", L"Version", kVersion},
        };
        for (const auto& v : keys) {
            if (SetKeyString(HKEY_CLASSES_ROOT, v.key, v.name, v.value) != ERROR_SUCCESS) {
                UnregisterServer(scope);
                return SELFREG_E_CLASS;
            }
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
    const std::wstring path = ServerPath();
    if (!path.empty()) UnregisterLibrary(scope, path);
    DeleteTree(L"CLSID\\" + GuidText(CLSID_Display));
    DeleteTree(kProgId);
    for (const InterfaceEntry& i : kInterfaces) DeleteTree(L"Interface\\" + GuidText(i.iid));
    return S_OK;
}

}  // namespace ql::win32
