// Writing the COM server's keys in the Windows registry, and what the type
// library's keys are named by.
#include <cwchar>

#include "component/win32/com_server.h"
#include "platform/win32/scoped_win.h"

namespace ql::win32 {

// Missing parent keys are created on the way and an existing value is overwritten, so registering
// twice is harmless. A null name sets the key's default value.
LSTATUS SetKeyString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    ScopedHKEY handle;
    LSTATUS status =
        ::RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, handle.Out(), nullptr);
    if (status != ERROR_SUCCESS) return status;
    // REG_SZ data is sized in bytes with its terminator: "win64" takes (5 + 1) * 2 = 12.
    return ::RegSetValueExW(handle.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// On false, *id is left untouched.
bool ReadLibraryIdentity(ITypeLib* library, LibraryIdentity* id) {
    if (library == nullptr) return false;
    ScopedLibAttr attr(library);
    if (!attr) return false;
    id->major = attr->wMajorVerNum;
    id->minor = attr->wMinorVerNum;
    id->lcid = attr->lcid;
    id->syskind = attr->syskind;
    id->flags = attr->wLibFlags;
    wchar_t text[24];
    // Hexadecimal without padding, as type library keys are named: version 1.10 gives "1.a",
    // locale 1033 gives "409".
    swprintf(text, 24, L"%x.%x", id->major, id->minor);
    id->version = text;
    swprintf(text, 24, L"%lx", static_cast<unsigned long>(id->lcid));
    id->locale = text;
    return true;
}

}  // namespace ql::win32
