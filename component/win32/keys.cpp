// Writing the COM server's keys in the Windows registry.
#include "component/win32/com_server.h"
#include "platform/win32/scoped_win.h"

namespace ql::win32 {

LSTATUS SetKeyString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    ScopedHKEY handle;
    LSTATUS status =
        ::RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, handle.Out(), nullptr);
    if (status != ERROR_SUCCESS) return status;
    return ::RegSetValueExW(handle.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

}  // namespace ql::win32
