// Reads the BMP file format into a Bitmap: uncompressed 1, 4, 8 (palette),
// 24 and 32 bits per pixel, bottom-up or top-down rows, BITMAPCOREHEADER
// and BITMAPINFOHEADER (and its longer successors). 32-bit images keep
// their alpha channel when any pixel uses it; all others are opaque.
// Portable, so both backends share one reader of the component's pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/types.h"

namespace ql {

// The most pixels a picture may have: 16 Mpixels, 64 MB decoded, more
// than a 5K screen shows at once. Larger pictures read as empty.
inline constexpr std::size_t kMaxBmpPixels = 16u * 1024 * 1024;

// Empty when the data is not a BMP this reader knows, is cut short or is
// larger than kMaxBmpPixels.
Bitmap ReadBmp(const std::uint8_t* data, std::size_t size);
inline Bitmap ReadBmp(const std::string& bytes) {
    return ReadBmp(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace ql
