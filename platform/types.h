// Small portable types shared by the core and both platform backends.
// The core never includes a Windows header; the names below mirror the
// window manager's records closely enough that the Win32 backend can copy
// field by field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

// Window handles travel as 32-bit values; Windows guarantees that the upper
// half of a 64-bit handle is only sign extension.
using Hwnd = std::int32_t;

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    bool Contains(std::int32_t x, std::int32_t y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }
    bool Empty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect&) const = default;
};

// Same layout as the platform's WINDOWPLACEMENT: 44 bytes.
struct WindowPlacement {
    std::uint32_t length = 0;
    std::uint32_t flags = 0;
    std::uint32_t showCmd = 0;
    Point ptMinPosition;
    Point ptMaxPosition;
    Rect rcNormalPosition;
};
static_assert(sizeof(WindowPlacement) == 44);

// 0x00BBGGRR; 0x800000nn names system colour nn, resolved when drawn.
using Colour = std::uint32_t;
constexpr bool IsSystemColour(Colour c) { return (c & 0xFF000000u) == 0x80000000u; }
constexpr Colour Rgb(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
constexpr unsigned RedOf(Colour c) { return c & 0xFF; }
constexpr unsigned GreenOf(Colour c) { return (c >> 8) & 0xFF; }
constexpr unsigned BlueOf(Colour c) { return (c >> 16) & 0xFF; }

struct LocalTime {
    std::uint16_t year = 0, month = 0, day = 0;
    std::uint16_t hour = 0, minute = 0, second = 0, milliseconds = 0;
};

// Window-manager constants. Named with a k prefix: the platform's own
// headers define the plain names as macros.
constexpr Hwnd kHwndTop = 0;
constexpr Hwnd kHwndBottom = 1;
constexpr Hwnd kHwndTopmost = -1;
constexpr Hwnd kHwndNoTopmost = -2;

constexpr std::uint32_t kSwpNoSize = 0x0001;
constexpr std::uint32_t kSwpNoMove = 0x0002;
constexpr std::uint32_t kSwpNoZOrder = 0x0004;
constexpr std::uint32_t kSwpNoActivate = 0x0010;
constexpr std::uint32_t kSwpShowWindow = 0x0040;
constexpr std::uint32_t kSwpHideWindow = 0x0080;
// A window of another thread is positioned by that thread, later: a thread
// that does not dispatch messages cannot hold the caller.
constexpr std::uint32_t kSwpAsyncWindowPos = 0x4000;

constexpr std::uint32_t kWmClose = 0x0010;

constexpr int kGwlExStyle = -20;
constexpr std::int32_t kWsExTopmost = 0x00000008;
constexpr std::int32_t kWsExToolWindow = 0x00000080;
constexpr std::int32_t kWsExLayered = 0x00080000;

constexpr std::uint32_t kLwaAlpha = 0x00000002;

constexpr int kIdcArrow = 32512;
constexpr int kIdcIbeam = 32513;
constexpr int kIdcHand = 32649;

constexpr int kSwShowNormal = 1;
constexpr std::uint32_t kMbIconStop = 16;

// A loaded cursor; 0 is none.
using CursorHandle = std::intptr_t;

// 32-bit BGRA pixels, top row first; alpha 0 is transparent.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB
    bool Empty() const { return width <= 0 || height <= 0; }
};

}  // namespace ql
