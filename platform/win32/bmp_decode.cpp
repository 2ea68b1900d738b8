/*
 * Turns the bytes of a BMP into top-down 0xAARRGGBB pixels. DecodeBmp reads the header fields,
 * then checks dimensions, format, palette and pixel data against the buffer, and only after that
 * allocates the output and converts row by row. That order matters, because the conversion loop
 * has no bounds checks of its own. Rejected input comes back as an empty Bitmap, without an error
 * code. U16 and U32 build little-endian values byte by byte, so the data needs no alignment.
 */
#include "platform/win32/bmp_decode.h"

#include <limits>

namespace ql::win32 {
namespace {

std::uint32_t U16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) {
    // The top byte is widened to unsigned first; as a promoted int, a value of 0x80 or more would
    // be shifted into the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::size_t kFileHeader = 14;

}  // namespace

Bitmap DecodeBmp(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < kFileHeader + 12 || data[0] != 'B' || data[1] != 'M') return {};
    const std::uint32_t pixelOffset = U32(data + 10);
    const std::uint8_t* info = data + kFileHeader;
    const std::uint32_t infoSize = U32(info);
    if (infoSize < 12 || kFileHeader + infoSize > size) return {};

    std::int64_t width, height;
    std::uint32_t bits, compression = kBiRgb, coloursUsed = 0;
    std::size_t paletteEntry;
    if (infoSize == 12) {  // the old core header
        width = U16(info + 4);
        height = static_cast<std::int16_t>(U16(info + 6));
        bits = U16(info + 10);
        paletteEntry = 3;
    } else {
        if (infoSize < 40) return {};
        width = static_cast<std::int32_t>(U32(info + 4));
        height = static_cast<std::int32_t>(U32(info + 8));
        bits = U16(info + 14);
        compression = U32(info + 16);
        coloursUsed = U32(info + 32);
        paletteEntry = 4;
    }
    const bool topDown = height < 0;
    // Held in 64 bits, so even a stored height of -2147483648 can be negated without overflow
    // before the range check.
    if (topDown) height = -height;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return {};
    if (!(compression == kBiRgb || (compression == kBiBitfields && bits == 32))) return {};
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return {};

    // The palette follows the header (and the three masks of a bitfields
    // header that only says 40 bytes).
    std::vector<std::uint32_t> palette;
    if (bits <= 8) {
        std::size_t count = coloursUsed != 0 ? coloursUsed : (std::size_t{1} << bits);
        if (count > 256) return {};
        const std::size_t start = kFileHeader + infoSize;
        if (start + count * paletteEntry > size) return {};
        // Filled up to 256 opaque black entries, so an index beyond the stored colours still lands
        // inside the vector.
        palette.resize(256, 0xFF000000u);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* e = data + start + i * paletteEntry;
            palette[i] = 0xFF000000u | (std::uint32_t(e[2]) << 16) | (std::uint32_t(e[1]) << 8) | e[0];
        }
    }

    // Rows are padded to whole 32-bit units: 10 pixels at 1 bit give 4 bytes, 2 pixels at 24 bits
    // take 6 bytes and give 8.
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    const std::size_t need = stride * static_cast<std::size_t>(height);
    // The offset is compared first, because size - pixelOffset is unsigned and would wrap for an
    // offset past the end.
    if (pixelOffset > size || size - pixelOffset < need) return {};

    Bitmap out;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    bool anyAlpha = false;
    for (int y = 0; y < out.height; ++y) {
        const int sourceRow = topDown ? y : out.height - 1 - y;
        const std::uint8_t* row = data + pixelOffset + stride * sourceRow;
        std::uint32_t* target = out.pixels.data() + static_cast<std::size_t>(y) * out.width;
        for (int x = 0; x < out.width; ++x) {
            std::uint32_t pixel;
            switch (bits) {
                // The leftmost pixel is the highest bit: x = 9 reads byte 1, shifted right by 6.
                case 1: pixel = palette[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
                case 4: pixel = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F]; break;
                case 8: pixel = palette[row[x]]; break;
                case 24: {
                    const std::uint8_t* p = row + x * 3;
                    pixel = 0xFF000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
                    break;
                }
                default: {
                    pixel = U32(row + x * 4);
                    if ((pixel >> 24) != 0) anyAlpha = true;
                    break;
                }
            }
            target[x] = pixel;
        }
    }
    // A 32-bit image whose fourth byte is never set carries no alpha.
    if (bits == 32 && !anyAlpha)
        for (auto& p : out.pixels) p |= 0xFF000000u;
    return out;
}

}  // namespace ql::win32
