// The check programs' drawing target: a 32-bit top-down DIB selected into
// a memory DC, so that what GDI or the canvas drew can be read back pixel
// by pixel.
#pragma once

#include "platform/win32/win32_api.h"

#include <cstdint>
#include <utility>

namespace ql::checks {

struct DibSurface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    std::uint32_t* bits = nullptr;
    int w, h;

    DibSurface(int width, int height, std::uint32_t fill) : w(width), h(height) {
        BITMAPINFO bmi{};
        bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* p = nullptr;
        dc = ::CreateCompatibleDC(nullptr);
        bitmap = ::CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
        old = ::SelectObject(dc, bitmap);
        bits = static_cast<std::uint32_t*>(p);
        for (int i = 0; i < w * h; ++i) bits[i] = fill;
    }
    ~DibSurface() {
        ::SelectObject(dc, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(dc);
    }
    DibSurface(const DibSurface&) = delete;
    DibSurface& operator=(const DibSurface&) = delete;

    // Trades pictures (and DCs) with a surface of the same size.
    void Swap(DibSurface& other) {
        std::swap(dc, other.dc);
        std::swap(bitmap, other.bitmap);
        std::swap(old, other.old);
        std::swap(bits, other.bits);
    }
    // As 0x00RRGGBB, once GDI has finished what it was drawing.
    std::uint32_t At(int x, int y) const {
        ::GdiFlush();
        return bits[y * w + x] & 0x00FFFFFF;
    }
};

}  // namespace ql::checks
