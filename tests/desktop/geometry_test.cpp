#include "desktop/geometry.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/sim/captured_trace.h"
#include "testkit/fake_desktop.h"

namespace ql {
namespace {

using testing_desktop::FakeDesktop;

struct WorkAreaCase {
    const char* name;
    Rect pixels;
    float twipsPerPixel;
    std::int32_t left, top, width, height;
};

TEST(WorkArea, ConvertsThroughTheHorizontalFactor) {
    const WorkAreaCase cases[] = {
        {"taskbar at the bottom", {0, 0, 1920, 1040}, 15.0f, 0, 0, 28800, 15600},
        {"taskbar on the left", {60, 0, 1920, 1080}, 15.0f, 900, 0, 27900, 16200},
        // Beyond what 16-bit fields held: 1440p and 4K screens.
        {"2560 x 1440 at 15", {0, 0, 2560, 1440}, 15.0f, 0, 0, 38400, 21600},
        {"4K at 10", {0, 0, 3840, 2160}, 10.0f, 0, 0, 38400, 21600},
        {"two screens of 4K at 15", {-3840, 0, 3840, 2160}, 15.0f, -57600, 0, 115200, 32400},
        // The horizontal factor serves for the height as well.
        {"top taskbar", {0, 40, 1280, 1024}, 12.0f, 0, 480, 15360, 11808},
        {"fractional factor", {1, 0, 3, 1}, 12.5f, 12, 0, 25, 12},  // 12.5 and 12.5 go to even
        {"work area off to the left", {-1000, -20, 0, 500}, 15.0f, -15000, -300, 15000, 7800},
    };
    for (const WorkAreaCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDesktop desktop;
        desktop.workArea = c.pixels;
        std::int32_t l = 1, t = 2, w = 3, h = 4;
        GetWorkArea(desktop, c.twipsPerPixel, l, t, w, h);
        EXPECT_EQ(l, c.left);
        EXPECT_EQ(t, c.top);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST(WorkArea, FailedReadGivesZeros) {
    FakeDesktop desktop;
    desktop.workArea = {5, 5, 100, 100};
    desktop.workAreaFails = true;
    std::int32_t l = 1, t = 2, w = 3, h = 4;
    GetWorkArea(desktop, 15.0f, l, t, w, h);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

// An overflow at one output keeps the earlier ones written and that one
// and the later ones as they were.
TEST(WorkArea, OverflowLeavesTheEarlierOutputsWritten) {
    constexpr std::int32_t kept[4] = {-1, -2, -3, -4};  // what the outputs held before
    struct Case {
        const char* name;
        Rect pixels;
        float twipsPerPixel;
        std::int32_t after[4];  // the outputs after the error
    };
    // 2^31 twips are 143,165,577 pixels at 15 twips per pixel.
    constexpr std::int32_t kBig = 143165577;
    const Case cases[] = {
        {"wider than 32 bits at 15", {0, 0, kBig, 1000}, 15.0f, {0, 0, -3, -4}},
        {"taskbar left, then too wide", {60, 0, kBig + 100, 1000}, 15.0f, {900, 0, -3, -4}},
        {"higher than 32 bits at 20", {0, 0, 100, 107374183}, 20.0f, {0, 0, 2000, -4}},
        {"left beyond", {kBig + 10, 0, kBig + 20, 100}, 15.0f, {-1, -2, -3, -4}},
        {"top beyond", {10, kBig + 10, 20, kBig + 20}, 15.0f, {150, -2, -3, -4}},
        {"width beyond from both sides", {-kBig / 2 - 10, 0, kBig / 2 + 10, 100}, 15.0f,
         {static_cast<std::int32_t>(-(kBig / 2 + 10) * 15.0f), 0, -3, -4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDesktop desktop;
        desktop.workArea = c.pixels;
        std::int32_t out[4] = {kept[0], kept[1], kept[2], kept[3]};
        try {
            GetWorkArea(desktop, c.twipsPerPixel, out[0], out[1], out[2], out[3]);
            ADD_FAILURE() << "no overflow";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.Number(), 6);
        }
        for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], c.after[k]) << "output " << k;
    }
}

TEST(Placement, ReadsTheNormalPositionAndZeroForDeadHandles) {
    FakeDesktop desktop;
    // Workspace coordinates as the platform reports them.
    desktop.Add(1, "popup").normal = {1596, 930, 1940, 1012};
    desktop.Add(2, "closed").alive = false;
    // The closed window keeps a real rectangle, so the zeros expected for handle 2 depend on the
    // handle being dead and not on empty data.
    desktop.windows[1].normal = {10, 20, 30, 40};
    desktop.Add(3, "inverted").normal = {50, 80, 20, 60};

    EXPECT_EQ(GetWindowTopPx(desktop, 1), 930);
    EXPECT_EQ(GetWindowHeightPx(desktop, 1), 82);
    EXPECT_EQ(GetWindowWidthPx(desktop, 1), 344);
    // Three kinds of handle without a window: one that was closed, the null handle and one that
    // was never added.
    for (Hwnd dead : {2, 0, 12345}) {
        EXPECT_EQ(GetWindowTopPx(desktop, dead), 0);
        EXPECT_EQ(GetWindowHeightPx(desktop, dead), 0);
        EXPECT_EQ(GetWindowWidthPx(desktop, dead), 0);
    }
    // Inverted edges are subtracted as they stand, without clamping or taking the absolute value:
    // 60 - 80 = -20 and 20 - 50 = -30.
    EXPECT_EQ(GetWindowHeightPx(desktop, 3), -20);
    EXPECT_EQ(GetWindowWidthPx(desktop, 3), -30);
}

TEST(Placement, SubtractionOverflowRaisesSix) {
    FakeDesktop desktop;
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
    // Both differences leave 32 bits: the height is 10 - min = 2147483658 and the width is max +
    // 10 = 2147483657. The top needs no subtraction, so it still reads as min.
    desktop.Add(1, "huge").normal = {-10, min, max, 10};
    EXPECT_EQ(GetWindowTopPx(desktop, 1), min);
    for (auto reader : {GetWindowHeightPx, GetWindowWidthPx}) {
        try {
            reader(desktop, 1);
            ADD_FAILURE() << "no overflow";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.Number(), 6);
        }
    }
}

// Two bits that have nothing to do with layering; they must survive each change of the layered
// bit.
constexpr std::int32_t kOtherStyles = kWsExTopmost | kWsExToolWindow;

struct TransparencyCase {
    std::int16_t level;
    std::optional<int> alpha;  // nullopt: left opaque and not layered
};

TEST(Transparency, LevelsGiveTheAlphaTable) {
    // The alphas equal level * 2.55 with ties going to even: 30 gives 76.5 and so 76, 50 gives
    // 127.5 and so 128. Level 0 is the exception, since it leaves the window opaque instead of
    // setting an alpha of 0.
    const TransparencyCase cases[] = {
        {0, std::nullopt}, {1, 3},     {10, 26},  {30, 76},  {50, 128},
        {70, 178},         {90, 230},  {100, 255}, {2, 5},   {99, 252},
    };
    for (const TransparencyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level);
        FakeDesktop desktop;
        desktop.Add(1, "popup").exStyle = kOtherStyles;
        SetTransparency(desktop, 1, c.level);
        const auto& w = desktop.windows[0];
        if (c.alpha) {
            EXPECT_EQ(w.exStyle, kOtherStyles | kWsExLayered);
            EXPECT_EQ(w.alpha, *c.alpha);
        } else {
            EXPECT_EQ(w.exStyle, kOtherStyles);
            // The fake holds -1 until an alpha is set, so this proves that none was applied.
            EXPECT_EQ(w.alpha, -1);
        }
    }
}

// A level whose alpha does not fit 0..255 leaves the pop-up opaque: a
// layered window without an alpha would not be drawn at all. Levels whose
// alpha does not even fit 16 bits fail before that and change nothing.
// Either way the trace names the routine that passed over the overflow.
TEST(Transparency, OutOfRangeLevelsLeaveTheWindowOpaqueAndUnlayered) {
    const struct {
        std::int16_t level;
        const char16_t* traced;
    } cases[] = {
        {101, u"ApplyWindowAlpha: layered style: error 6: Overflow"},
        {150, u"ApplyWindowAlpha: layered style: error 6: Overflow"},
        {12849, u"ApplyWindowAlpha: layered style: error 6: Overflow"},
        {12850, u"SetTransparency: alpha: error 6: Overflow"},
        {32767, u"SetTransparency: alpha: error 6: Overflow"},
        {-1, u"ApplyWindowAlpha: layered style: error 6: Overflow"},
        {-50, u"ApplyWindowAlpha: layered style: error 6: Overflow"},
        {-12850, u"ApplyWindowAlpha: layered style: error 6: Overflow"},
        {-12851, u"SetTransparency: alpha: error 6: Overflow"},
        {-32768, u"SetTransparency: alpha: error 6: Overflow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level);
        sim::CapturedTrace trace;
        trace.On();
        FakeDesktop desktop;
        desktop.Add(1, "popup").exStyle = kOtherStyles;
        SetTransparency(desktop, 1, c.level);
        EXPECT_EQ(desktop.windows[0].exStyle, kOtherStyles);
        EXPECT_EQ(desktop.windows[0].alpha, -1);
        EXPECT_EQ(trace.lines, std::vector<std::u16string>{c.traced});
    }
}

TEST(Transparency, ApplyWindowAlphaKeepsOtherStylesAndRejectsNonBytes) {
    FakeDesktop desktop;
    desktop.Add(1, "popup").exStyle = kOtherStyles | kWsExLayered;
    ApplyWindowAlpha(desktop, 1, 0);
    EXPECT_EQ(desktop.windows[0].exStyle, kOtherStyles | kWsExLayered);
    EXPECT_EQ(desktop.windows[0].alpha, 0);

    desktop.Add(2, "other").exStyle = kOtherStyles;
    for (std::int16_t alpha : {256, -1, 32767, -32768}) {
        ApplyWindowAlpha(desktop, 2, alpha);
        EXPECT_EQ(desktop.windows[1].exStyle, kOtherStyles);
        EXPECT_EQ(desktop.windows[1].alpha, -1);
    }
}

TEST(Transparency, DeadHandleIsQuiet) {
    FakeDesktop desktop;
    desktop.Add(1, "gone").alive = false;
    SetTransparency(desktop, 1, 50);
    ApplyWindowAlpha(desktop, 0, 200);
    EXPECT_EQ(desktop.windows[0].alpha, -1);
}

}  // namespace
}  // namespace ql
