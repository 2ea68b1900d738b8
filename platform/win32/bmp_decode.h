// Decodes the BMP file format (as stored in the component's resources) into
// a Bitmap. Knows uncompressed 1, 4, 8, 24 and 32 bits per pixel, bottom-up
// and top-down; 32-bit images keep their alpha channel when it is used,
// everything else is opaque.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace ql::win32 {

// Empty when the data is not a BMP this decoder knows.
Bitmap DecodeBmp(const std::uint8_t* data, std::size_t size);

}  // namespace ql::win32
