// Which image sources the view reads, and the caps on what it decodes. A
// body comes from outside and its images load as soon as it shows, so only
// regular files on local disks are read; the rest show as absent (their alt
// text) without a single read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "htmlview/utf8.h"
#include "platform/bmp.h"
#include "platform/sim/captured_trace.h"
#include "tests/render/view_fixture.h"

namespace ql::testing {
namespace {

// A 1-bit BMP of width x height, all pixels of palette entry 0 (black).
std::string OneBitBmp(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t stride = (width + 31) / 32 * 4;
    const std::uint32_t offset = 14 + 40 + 8;
    std::string b = "BM";
    auto u32 = [&b](std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i))); };
    auto u16 = [&b](std::uint16_t v) { for (int i = 0; i < 2; ++i) b.push_back(static_cast<char>(v >> (8 * i))); };
    u32(offset + stride * height);
    u32(0);
    u32(offset);
    u32(40);
    u32(width);
    u32(height);
    u16(1);
    u16(1);
    u32(0);
    u32(stride * height);
    u32(2835);
    u32(2835);
    u32(2);
    u32(0);
    u32(0x00000000);  // palette: black, white
    u32(0x00FFFFFF);
    b.resize(offset + stride * height, '\0');
    return b;
}

int Reads(const FakeOs& os, const std::u16string& path) {
    return static_cast<int>(std::count(os.reads.begin(), os.reads.end(), path));
}

TEST(ImagePolicy, OnlyLocalRegularFilesAreRead) {
    struct Case {
        const char16_t* src;
        const char16_t* path;  // the file the source names, present in the fake
        bool read;
    };
    const Case cases[] = {
        {u"C:\\pics\\a.bmp", u"C:\\pics\\a.bmp", true},
        {u"file:///C:/pics/a.bmp", u"C:\\pics\\a.bmp", true},
        {u"a.bmp", u"C:\\Program Files\\Notify\\a.bmp", true},  // beside the style sheet
        {u"\\\\host\\share\\a.bmp", u"\\\\host\\share\\a.bmp", false},
        {u"file://host/share/a.bmp", u"\\\\host\\share\\a.bmp", false},
        {u"file://///host/share/a.bmp", u"\\\\host\\share\\a.bmp", false},
        {u"//host/share/a.bmp", u"\\\\host\\share\\a.bmp", false},
        {u"\\\\?\\UNC\\host\\share\\a.bmp", u"\\\\?\\UNC\\host\\share\\a.bmp", false},
        {u"\\\\?\\C:\\pics\\a.bmp", u"\\\\?\\C:\\pics\\a.bmp", false},
        {u"\\\\.\\pipe\\x", u"\\\\.\\pipe\\x", false},
        {u"C:\\pics\\nul.bmp", u"C:\\pics\\nul.bmp", false},
        {u"C:\\pics\\COM1", u"C:\\pics\\COM1", false},
        {u"C:\\pics\\a.bmp:hidden", u"C:\\pics\\a.bmp:hidden", false},
        {u"\\pics\\a.bmp", u"\\pics\\a.bmp", false},  // the current drive, which may be a share
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(html::ToUtf8(c.src));
        ViewFixture v(100, 40);
        v.os.files[c.path] = OneBitBmp(2, 2);
        v.Show("<img alt=absent src='" + html::ToUtf8(c.src) + "'>");
        const std::string painted = v.Paint();
        EXPECT_EQ(Reads(v.os, c.path), c.read ? 1 : 0);
        EXPECT_EQ(painted.find("bitmap 0,") != std::string::npos, c.read) << painted;
        EXPECT_EQ(painted.find("\"absent\"") != std::string::npos, !c.read) << painted;
    }
}

TEST(ImagePolicy, LargePicturesShowAsAbsent) {
    ViewFixture v(100, 40);
    // 20 Mpixels in a 2.5 MB file: refused before its pixels exist.
    v.os.files[u"C:\\pics\\huge.bmp"] = OneBitBmp(5000, 4000);
    // A file over the byte cap, whatever it holds.
    std::string big = OneBitBmp(2, 2);
    big.resize(paint::ViewCore::kMaxImageFileBytes + 1, '\0');
    v.os.files[u"C:\\pics\\big.bmp"] = big;
    v.Show("<img alt=huge src='C:\\pics\\huge.bmp'><img alt=big src='C:\\pics\\big.bmp'>");
    const std::string painted = v.Paint();
    EXPECT_EQ(painted.find("bitmap "), std::string::npos) << painted;
    EXPECT_NE(painted.find("\"huge\""), std::string::npos) << painted;
    EXPECT_NE(painted.find("\"big\""), std::string::npos) << painted;
}

TEST(ImagePolicy, TheBodysPicturesShareOnePixelBudget) {
    ViewFixture v(100, 40);
    // The first picture takes the whole budget (4096 x 4096); what comes
    // after it shows as absent, however small. Another spelling of the
    // first is the same picture and costs nothing more.
    v.os.files[u"C:\\pics\\full.bmp"] = OneBitBmp(4096, 4096);
    v.os.files[u"C:\\pics\\other.bmp"] = OneBitBmp(4096, 4096);
    v.os.files[u"C:\\pics\\small.bmp"] = OneBitBmp(2, 2);
    v.Show("<img alt=one src='C:\\pics\\full.bmp' width=4 height=4>"
           "<img alt=again src='file:///C:/pics/full.bmp' width=4 height=4>"
           "<img alt=other src='C:\\pics\\other.bmp' width=4 height=4>"
           "<img alt=small src='C:\\pics\\small.bmp'>");
    const std::string painted = v.Paint();
    EXPECT_NE(painted.find("bitmap 0,5 4x4"), std::string::npos) << painted;
    EXPECT_NE(painted.find("bitmap 4,5 4x4"), std::string::npos) << painted;
    EXPECT_EQ(painted.find("\"one\""), std::string::npos) << painted;
    EXPECT_EQ(painted.find("\"again\""), std::string::npos) << painted;
    EXPECT_NE(painted.find("\"other\""), std::string::npos) << painted;
    EXPECT_NE(painted.find("\"small\""), std::string::npos) << painted;
    static_assert(4096u * 4096u == kMaxBmpPixels);
}


// Many spellings of one big file: it is read once, and what the body's
// images read together stays within one budget however many files they
// name.
TEST(ImagePolicy, OneFileUnderManySpellingsIsReadOnce) {
    ViewFixture v(100, 40);
    const std::string big = OneBitBmp(4000, 3000);  // 1.5 MB
    v.os.files[u"C:\\big.bmp"] = big;
    std::string body;
    for (int i = 0; i < 10000; ++i) {
        // Each spelling a path of its own, all one file on the disk.
        const std::u16string spelling = u"C:\\" + std::u16string(static_cast<std::size_t>(i % 50), u'.') + U(std::to_string(i));
        v.os.identities[spelling] = u"C:\\big.bmp";
        body += "<img width=1 height=1 alt=x src='" + html::ToUtf8(spelling) + "'>";
    }
    v.Show("<img width=1 height=1 alt=x src='C:\\big.bmp'>" + body);
    const std::string painted = v.Paint();
    EXPECT_EQ(v.os.imageBytesRead, big.size());
    EXPECT_EQ(painted.find("\"x\""), std::string::npos) << "each spelling shows the picture";
}

TEST(ImagePolicy, TheBodysImagesReadAtMostTheirBytes) {
    ViewFixture v(100, 40);
    // Distinct files of 9 MB each, none over the file cap: the body reads
    // two, and the rest show as absent without a read.
    std::string body;
    const std::size_t each = 9u << 20;
    for (int i = 0; i < 20; ++i) {
        std::string file = OneBitBmp(2, 2);
        file.resize(each, '\0');
        const std::u16string path = u"C:\\pics\\" + U(std::to_string(i)) + u".bmp";
        v.os.files[path] = std::move(file);
        body += "<img alt=a" + std::to_string(i) + " src='" + html::ToUtf8(path) + "'>";
    }
    v.Show(body);
    v.Paint();
    EXPECT_LE(v.os.imageBytesRead, paint::ViewCore::kMaxBodyImageBytes);
    EXPECT_GE(v.os.imageBytesRead, 2 * each) << "the control: files are read up to the budget";
}

// A file system that does not answer: the view waits a bounded time in
// all, the late picture shows as absent, and nothing after it waits again.
TEST(ImagePolicy, AStalledFileShowsAsAbsentAndStopsTheWaiting) {
    ViewFixture v(200, 40);
    v.os.files[u"C:\\pics\\ok.bmp"] = OneBitBmp(2, 2);
    v.os.files[u"C:\\q\\link.bmp"] = OneBitBmp(2, 2);
    v.os.stalling.push_back(u"C:\\q\\link.bmp");
    const std::uint64_t before = v.os.now;
    v.Show("<img alt=first src='C:\\pics\\ok.bmp'><img alt=late src='C:\\q\\link.bmp'>"
           "<img alt=after src='C:\\pics\\other.bmp'><img alt=again src='file:///C:/pics/ok.bmp'>");
    const std::string painted = v.Paint();
    EXPECT_LE(v.os.now - before, paint::ViewCore::kMaxImageWaitMs);
    EXPECT_NE(painted.find("\"late\""), std::string::npos) << painted;
    EXPECT_NE(painted.find("\"after\""), std::string::npos) << painted;
    EXPECT_EQ(painted.find("\"first\""), std::string::npos) << "the control: a local picture shows";
    EXPECT_EQ(painted.find("\"again\""), std::string::npos) << "a picture read before the stall still shows";
    EXPECT_EQ(v.os.imageOpens, 2) << "the file after the stalled one is not asked for";
}


// Each refused image goes to the opt-in trace with its reason and its
// source; one that shows writes nothing.
TEST(ImagePolicy, EachRefusedImageIsTracedWithItsReason) {
    struct Case {
        const char* src;
        const char* reason;  // null: shown, nothing traced
    };
    const Case cases[] = {
        {"C:\\pics\\a.bmp", nullptr},
        {"\\\\host\\share\\a.bmp", "a network path"},
        {"C:\\pics\\nul.bmp", "a device name"},
        {"http://example.invalid/a.bmp", "not a file"},
        {"C:\\pics\\missing.bmp", "not a regular local file within the size cap"},
        {"C:\\pics\\text.bmp", "not a picture that can be read"},
        {"C:\\q\\link.bmp", "the file did not come in time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        ViewFixture v(100, 40);
        v.os.files[u"C:\\pics\\a.bmp"] = OneBitBmp(2, 2);
        v.os.files[u"C:\\pics\\text.bmp"] = "plain text";
        v.os.stalling.push_back(u"C:\\q\\link.bmp");
        sim::CapturedTrace trace;
        trace.On();
        v.Show(std::string("<img alt=x src='") + c.src + "'>");
        v.Paint();
        trace.Off();
        const std::vector<std::u16string> lines = trace.Starting(u"Image refused: ");
        if (!c.reason) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(html::ToUtf8(lines[0]), std::string("Image refused: ") + c.reason + ": " + c.src);
    }
}

}  // namespace
}  // namespace ql::testing
