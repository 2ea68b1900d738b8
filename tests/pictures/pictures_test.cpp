// The committed pictures are embedded into the DLL as they are: a file that
// is missing, of the wrong size or format, or whose mask colour is not where
// the image list expects it breaks the pop-up's look.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// Compared with palette entries after their fourth byte is dropped, so this value has nothing
// above the low 24 bits.
constexpr std::uint32_t kMask = 0xC0C0C0;  // RGB, the image list's mask colour

// An empty index means Load stopped before the pixels; the header fields may still hold what it
// read.
struct Bmp {
    int width = 0, height = 0, bits = 0;
    // Starts at a value other than 0, since 0 means uncompressed and an unread header must not
    // pass for one.
    std::uint32_t compression = ~0u;
    std::vector<std::uint32_t> palette;       // RGB
    std::vector<std::uint8_t> index;          // top row first
    // Both lookups use at(), so a point outside the pixels throws instead of reading stray memory.
    std::uint32_t Colour(int x, int y) const { return palette.at(index.at(y * width + x)); }
};

// Little-endian: bytes 28 00 (hex) give 40.
std::uint32_t U16(const std::vector<std::uint8_t>& d, std::size_t at) { return d.at(at) | d.at(at + 1) << 8; }
std::uint32_t U32(const std::vector<std::uint8_t>& d, std::size_t at) { return U16(d, at) | U16(d, at + 2) << 16; }

// Reads an uncompressed 8-bit BMP; ADD_FAILUREs and returns what it has on
// anything else.
Bmp Load(const std::string& name) {
    Bmp bmp;
    std::ifstream in(std::string(QL_SOURCE_DIR "/popup/pictures/") + name + ".bmp", std::ios::binary);
    if (!in) {
        ADD_FAILURE() << name << ".bmp is missing";
        return bmp;
    }
    const std::vector<std::uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 54 is the 14-byte file header plus the 40-byte info header. The size test stands first
    // because d[0] and d[1] are not range-checked.
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M' || U32(d, 14) != 40) {
        ADD_FAILURE() << name << ".bmp is not a BMP with a 40-byte info header";
        return bmp;
    }
    // The casts keep the sign: a BMP stored top-down has a negative height and is turned away
    // below.
    bmp.width = static_cast<std::int32_t>(U32(d, 18));
    bmp.height = static_cast<std::int32_t>(U32(d, 22));
    bmp.bits = U16(d, 28);
    bmp.compression = U32(d, 30);
    // Adds no failure itself; the empty index makes ExpectPalettised fail.
    if (bmp.bits != 8 || bmp.compression != 0 || bmp.width <= 0 || bmp.height <= 0) return bmp;
    const std::uint32_t used = U32(d, 46) ? U32(d, 46) : 256;
    // Always fills 256 entries, so every index byte has a colour; those past the used count are
    // black.
    for (std::uint32_t i = 0; i < 256; ++i)
        bmp.palette.push_back(i < used ? U32(d, 54 + 4 * i) & 0xFFFFFF : 0);
    // Rows are padded to four bytes: a width of 17 would take 20, while 48 and 16 need no padding.
    const std::size_t stride = (bmp.width + 3) / 4 * 4;
    const std::size_t offset = U32(d, 10);
    // Must precede the loop, which reads d without range checks.
    if (offset + stride * bmp.height > d.size()) {
        ADD_FAILURE() << name << ".bmp is cut short";
        return bmp;
    }
    for (int y = bmp.height - 1; y >= 0; --y)  // stored bottom-up
        for (int x = 0; x < bmp.width; ++x) bmp.index.push_back(d[offset + stride * y + x]);
    return bmp;
}

void ExpectPalettised(const Bmp& bmp, int size) {
    EXPECT_EQ(bmp.bits, 8);
    EXPECT_EQ(bmp.compression, 0u);
    EXPECT_EQ(bmp.width, size);
    EXPECT_EQ(bmp.height, size);
    EXPECT_EQ(bmp.index.size(), static_cast<std::size_t>(size * size));
}

void ExpectMaskedBackground(const std::string& name, const Bmp& bmp) {
    // Colour would throw here, and ExpectPalettised has already reported the empty index.
    if (bmp.index.empty()) return;
    const int e = bmp.width - 1;
    const std::pair<int, int> corners[] = {{0, 0}, {e, 0}, {0, e}, {e, e}};
    for (auto [x, y] : corners)
        EXPECT_EQ(bmp.Colour(x, y), kMask) << name << " corner " << x << "," << y;
    // Keeps a picture filled with nothing but the mask colour from passing.
    EXPECT_NE(bmp.Colour(bmp.width / 2, bmp.height / 2), kMask) << name << " centre";
}

class Icon : public testing::TestWithParam<const char*> {};

TEST_P(Icon, Is48By48In256ColoursOnTheMaskColour) {
    const Bmp bmp = Load(GetParam());
    ExpectPalettised(bmp, 48);
    ExpectMaskedBackground(GetParam(), bmp);
}

INSTANTIATE_TEST_SUITE_P(ImageList, Icon,
                         testing::Values("Critical", "Exclamation", "Information", "Question", "GuardBlock",
                                         "Mail", "RSSFeeds", "Close"));

TEST(Pictures, CloseImageIs16By16OnTheMaskColour) {
    const Bmp bmp = Load("Exit");
    ExpectPalettised(bmp, 16);
    ExpectMaskedBackground("Exit", bmp);
}

// Each picture is drawn again for 120, 144 and 192 dpi, at 1.25, 1.5 and 2
// times its size, on the same mask colour.
TEST(Pictures, ScaledDrawingsFitTheirControlsAtTheirDpi) {
    const std::pair<const char*, int> scales[] = {{"_125", 125}, {"_150", 150}, {"_200", 200}};
    const char* names[] = {"Critical", "Exclamation", "Information", "Question", "GuardBlock",
                           "Mail", "RSSFeeds", "Close", "Exit"};
    for (const char* name : names) {
        const int base = std::string(name) == "Exit" ? 16 : 48;
        for (auto [suffix, percent] : scales) {
            const std::string file = std::string(name) + suffix;
            const Bmp bmp = Load(file);
            ExpectPalettised(bmp, (base * percent + 50) / 100);
            ExpectMaskedBackground(file, bmp);
        }
    }
}

TEST(Pictures, WindowIconIs16By16In256Colours) {
    ExpectPalettised(Load("WindowIcon"), 16);
}

}  // namespace
