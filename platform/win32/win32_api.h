// Private to the Win32 backend: the toolchain's Windows headers and the
// conversions between the portable types and the platform's.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// The portable interfaces use these names for methods; the headers above
// would rename them to their A/W forms.
#undef MessageBox
#undef GetEnvironmentVariable
#undef DrawText

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace ql::win32 {

// Handles are 32 bits wide across the seam; on x64 the upper half is only
// sign extension, so widening through intptr_t restores the original.
inline HWND ToHwnd(Hwnd h) { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(h)); }
inline Hwnd FromHwnd(HWND h) {
    return static_cast<Hwnd>(reinterpret_cast<std::intptr_t>(h));
}

// char16_t and wchar_t are both UTF-16 code units with mingw-w64.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
inline const wchar_t* W(const std::u16string& s) {
    return reinterpret_cast<const wchar_t*>(s.c_str());
}
inline const wchar_t* W(std::u16string_view s) {
    return reinterpret_cast<const wchar_t*>(s.data());
}

inline COLORREF ToColorref(Colour c) { return static_cast<COLORREF>(c & 0x00FFFFFFu); }
inline RECT ToRECT(const Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }
inline Rect FromRECT(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

// The module whose resources, window classes and file path the backend uses.
HINSTANCE ModuleInstance();

}  // namespace ql::win32
