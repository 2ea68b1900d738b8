/*
 * Turns the bytes of a BMP file into 0xAARRGGBB pixels, top row first. The header is read and
 * checked, then the palette, then the rows. Each stage relies on the checks before it, so a check
 * must stay ahead of the reads it covers. A refusal returns an empty Bitmap and throws nothing;
 * pixel memory is allocated only once the headers, palette and pixel range have passed.
 */
#include "platform/bmp.h"

namespace ql {
namespace {

std::uint32_t U16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) {
    // Only the top byte needs the cast: a byte of 128 or more shifted left by 24 would not fit a
    // signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}
std::int32_t S32(const std::uint8_t* p) { return static_cast<std::int32_t>(U32(p)); }

constexpr std::size_t kFileHeader = 14;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
// Larger pictures than this are not the component's; refuse them rather
// than allocate without bound on a damaged header.
constexpr std::int64_t kMaxSide = 16384;

}  // namespace

Bitmap ReadBmp(const std::uint8_t* data, std::size_t size) {
    // 26 bytes cover the file header and the shortest info header, so the fixed reads below stay
    // inside the data and size - kFileHeader cannot wrap.
    if (data == nullptr || size < kFileHeader + 12 || data[0] != 'B' || data[1] != 'M') return {};
    const std::uint32_t pixelOffset = U32(data + 10);
    const std::uint8_t* info = data + kFileHeader;
    const std::uint32_t infoSize = U32(info);
    if (infoSize < 12 || infoSize > size - kFileHeader) return {};

    // 64 bits wide, so that negating the lowest 32-bit height cannot overflow.
    std::int64_t width, height;
    std::uint32_t bits, compression = kBiRgb, coloursUsed = 0;
    std::size_t paletteEntry;
    if (infoSize == 12) {
        width = U16(info + 4);
        // The sign is kept: a stored 0xFFFE becomes -2, two rows from the top down.
        height = static_cast<std::int16_t>(U16(info + 6));
        bits = U16(info + 10);
        paletteEntry = 3;
    } else {
        if (infoSize < 40) return {};
        width = S32(info + 4);
        height = S32(info + 8);
        bits = U16(info + 14);
        compression = U32(info + 16);
        coloursUsed = U32(info + 32);
        paletteEntry = 4;
    }
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return {};
    // Checked before the pixels are allocated: a 1-bit file of a few
    // megabytes can name a gigabyte of them.
    if (width * height > static_cast<std::int64_t>(kMaxBmpPixels)) return {};
    if (compression != kBiRgb && !(compression == kBiBitfields && bits == 32)) return {};
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return {};

    // Palette.
    std::uint32_t palette[256] = {};
    if (bits <= 8) {
        std::size_t count = coloursUsed != 0 ? coloursUsed : (std::size_t{1} << bits);
        // An overstated count is cut to what the depth can index, 16 for 4 bits, which also keeps
        // the loop inside palette.
        if (count > (std::size_t{1} << bits)) count = std::size_t{1} << bits;
        const std::size_t start = kFileHeader + infoSize + (compression == kBiBitfields ? 12 : 0);
        if (start + count * paletteEntry > size) return {};
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* e = data + start + i * paletteEntry;
            palette[i] = 0xFF000000u | (std::uint32_t(e[2]) << 16) | (std::uint32_t(e[1]) << 8) | e[0];
        }
    }

    // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, so 12 bytes.
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    // The offset is tested first, as size - pixelOffset would wrap if it were larger.
    if (pixelOffset > size || stride * static_cast<std::size_t>(height) > size - pixelOffset) return {};

    Bitmap bmp;
    bmp.width = static_cast<int>(width);
    bmp.height = static_cast<int>(height);
    bmp.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    bool anyAlpha = false;
    for (std::int64_t row = 0; row < height; ++row) {
        // In a bottom-up file of 3 rows, output row 0 comes from file row 2.
        const std::int64_t srcRow = topDown ? row : height - 1 - row;
        const std::uint8_t* src = data + pixelOffset + static_cast<std::size_t>(srcRow) * stride;
        std::uint32_t* dst = bmp.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
        for (std::int64_t x = 0; x < width; ++x) {
            std::uint32_t px = 0;
            switch (bits) {
                // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
                case 1: px = palette[(src[x / 8] >> (7 - x % 8)) & 1]; break;
                case 4: px = palette[(src[x / 2] >> (x % 2 ? 0 : 4)) & 0xF]; break;
                case 8: px = palette[src[x]]; break;
                case 24: {
                    const std::uint8_t* p = src + x * 3;
                    px = 0xFF000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
                    break;
                }
                case 32: {
                    const std::uint8_t* p = src + x * 4;
                    px = (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) |
                         p[0];
                    if (p[3] != 0) anyAlpha = true;
                    break;
                }
            }
            dst[x] = px;
        }
    }
    // A 32-bit picture whose fourth byte is never used is opaque, as the
    // platform draws it.
    if (bits == 32 && !anyAlpha)
        for (std::uint32_t& px : bmp.pixels) px |= 0xFF000000u;
    return bmp;
}

}  // namespace ql
