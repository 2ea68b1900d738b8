// Screen geometry and transparency services.
#pragma once

#include <cstdint>

#include "platform/os.h"

namespace ql {

// The primary work area in twips, through the form's horizontal factor.
// Outputs are written in order left, top, width, height; one that does not
// fit 32 bits raises error 6 and it and the later ones keep their values.
// (Held in 32 bits: at 96 dpi a 16-bit field ends at 2184 pixels, narrower
// than ordinary screens.)
void GetWorkArea(Os& os, float twipsPerPixelX, std::int32_t& intLeft, std::int32_t& intTop,
                 std::int32_t& intWidth, std::int32_t& intHeight);

// rcNormalPosition of any top-level window, pixels; 0 for a dead handle.
std::int32_t GetWindowTopPx(Os& os, Hwnd hWnd);
std::int32_t GetWindowHeightPx(Os& os, Hwnd hWnd);
std::int32_t GetWindowWidthPx(Os& os, Hwnd hWnd);
// Width and height from one read of the placement (the two readers above
// read it once each).
void GetWindowSizePx(Os& os, Hwnd hWnd, std::int32_t& width, std::int32_t& height);

// Opacity in percent; 0 leaves the window unlayered. Never throws.
void SetTransparency(Os& os, Hwnd hWnd, std::int16_t intTransparency);
void ApplyWindowAlpha(Os& os, Hwnd hWnd, std::int16_t alpha);

}  // namespace ql
