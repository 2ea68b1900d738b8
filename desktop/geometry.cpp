#include "desktop/geometry.h"

#include "desktop/numeric.h"
#include "platform/trace.h"

namespace ql {

void GetWorkArea(Os& os, float twipsPerPixelX, std::int32_t& intLeft, std::int32_t& intTop,
                 std::int32_t& intWidth, std::int32_t& intHeight) {
    Rect area{};
    os.SystemParametersInfoWorkArea(&area);
    // The horizontal factor serves for all four values, in single precision.
    const float left = PixelsToTwips(static_cast<float>(area.left), twipsPerPixelX);
    const float top = PixelsToTwips(static_cast<float>(area.top), twipsPerPixelX);
    const float right = PixelsToTwips(static_cast<float>(area.right), twipsPerPixelX);
    const float bottom = PixelsToTwips(static_cast<float>(area.bottom), twipsPerPixelX);
    // Written one by one: an overflow leaves the earlier outputs updated.
    intLeft = RoundToInt32(left);
    intTop = RoundToInt32(top);
    intWidth = RoundToInt32(SingleSub(right, left));
    intHeight = RoundToInt32(SingleSub(bottom, top));
}

namespace {

Rect NormalPosition(Os& os, Hwnd hWnd) {
    WindowPlacement placement{};
    placement.length = sizeof(WindowPlacement);
    os.GetWindowPlacement(hWnd, &placement);
    return placement.rcNormalPosition;
}

}  // namespace

std::int32_t GetWindowTopPx(Os& os, Hwnd hWnd) { return NormalPosition(os, hWnd).top; }

std::int32_t GetWindowHeightPx(Os& os, Hwnd hWnd) {
    const Rect r = NormalPosition(os, hWnd);
    return CheckedSub32(r.bottom, r.top);
}

std::int32_t GetWindowWidthPx(Os& os, Hwnd hWnd) {
    const Rect r = NormalPosition(os, hWnd);
    return CheckedSub32(r.right, r.left);
}

void GetWindowSizePx(Os& os, Hwnd hWnd, std::int32_t& width, std::int32_t& height) {
    const Rect r = NormalPosition(os, hWnd);
    height = CheckedSub32(r.bottom, r.top);
    width = CheckedSub32(r.right, r.left);
}

void SetTransparency(Os& os, Hwnd hWnd, std::int16_t intTransparency) {
    try {
        if (intTransparency == 0) return;
        const std::int16_t alpha = RoundToInt16(intTransparency / 100.0 * 255.0);
        ApplyWindowAlpha(os, hWnd, alpha);
    } catch (...) {
        // Ends quietly, as every failure of the transparency does.
        TraceFailure("alpha");
    }
}

void ApplyWindowAlpha(Os& os, Hwnd hWnd, std::int16_t alpha) {
    try {
        // Narrowed before the style changes: a layered window whose alpha
        // was never set is drawn as nothing, so an alpha that does not fit
        // leaves the window opaque instead.
        const std::uint8_t byteAlpha = NarrowToByte(alpha);
        const std::int32_t style = os.GetWindowLongA(hWnd, kGwlExStyle);
        os.SetWindowLongA(hWnd, kGwlExStyle, style | kWsExLayered);
        os.SetLayeredWindowAttributes(hWnd, 0, byteAlpha, kLwaAlpha);
    } catch (...) {
        TraceFailure("layered style");
    }
}

}  // namespace ql
