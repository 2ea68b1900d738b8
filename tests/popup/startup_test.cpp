// Start-up of a pop-up: the placements, the settings it reads and raises,
// the icon, the transparency, the error box and a nested start-up.
#include <gtest/gtest.h>

#include <ostream>

#include "htmlview/dom.h"
#include "tests/popup/popup_fixture.h"

namespace ql::testing_popup {
namespace {

constexpr int kDesignHeightPx = 82;  // 1230 twips at 15 twips per pixel

TEST_F(PopupTest, AloneRightAlignedOneHeightBelowItsTarget) {
    auto popup = host->Popup();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->form().Left(), 23640.0f);
    EXPECT_EQ(popup->lngTargetTop, 14370);
    EXPECT_EQ(popup->lngStartTop, 15600);
    EXPECT_EQ(popup->form().Top(), 15600.0f);
    EXPECT_EQ(host->context.registry.WindowCount, -1) << "the new pop-up never counts itself";
    EXPECT_TRUE(IsPopupTitle(popup->form().Caption()));
    EXPECT_TRUE(desktop.MessageBoxes().empty());
    // Popup shows it; it is not top-most until its slide-in ends.
    auto info = desktop.Window(popup->form().hWnd());
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->visible);
    EXPECT_FALSE(info->topmost);
    EXPECT_EQ(popup->form().BackColor(), 0x00FFFFFFu);
}

struct PlacementCase {
    const char* name;
    int others;                 // tagged pop-ups already on the desktop
    int heightPx;               // their height
    std::int32_t target;        // expected lngTargetTop
    std::int32_t start;         // expected lngStartTop
    int closed;                 // oldest ones sent WM_CLOSE
    bool moveDown;
};
// Printed by its name only (also in the test lists).
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class PlacementTest : public PopupTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, TargetAndCloseMessages) {
    const PlacementCase& c = GetParam();
    std::vector<Hwnd> olds;
    for (int i = 0; i < c.others; ++i) {
        const int bottom = 1040 - i * c.heightPx;
        olds.push_back(AddTagged(i, {1576, bottom - c.heightPx, 1920, bottom}));
    }
    auto popup = host->Popup();
    ASSERT_TRUE(popup);
    EXPECT_EQ(host->context.registry.WindowCount, c.others - 1);
    EXPECT_EQ(popup->lngTargetTop, c.target);
    EXPECT_EQ(popup->lngStartTop, c.start);
    EXPECT_EQ(popup->form().Left(), 23640.0f);
    EXPECT_EQ(popup->tmrMoveDown->Enabled(), c.moveDown);
    std::vector<Hwnd> expectedClosed(olds.begin(), olds.begin() + c.closed);
    EXPECT_EQ(ClosePostedTo(), expectedClosed) << "the oldest ones, oldest first";
    if (c.others >= 1 && c.others <= 3) {
        // Windows of another thread are placed by that thread, when it
        // next dispatches.
        desktop.RunPending();
        for (Hwnd h : olds) {
            auto info = desktop.Window(h);
            EXPECT_TRUE(info->topmost && info->visible) << "older pop-ups made top-most and shown";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, PlacementTest,
    ::testing::Values(PlacementCase{"TwoOf82", 2, 82, 11910, 13140, 0, false},
                      PlacementCase{"OneOf100", 1, 100, 15600 - 1500 - 1230, 15600 - 1500, 0, false},
                      PlacementCase{"ThreeOf82", 3, 82, 15600 - 3 * 1230 - 1230, 15600 - 3 * 1230, 0, false},
                      PlacementCase{"Four", 4, 82, 10680, 11910, 1, true},
                      PlacementCase{"Six", 6, 82, 8220, 9450, 3, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PopupTest, SizeIsRaisedToTheMinimumAndWrittenBack) {
    struct Case {
        std::int32_t height, width;
        float formHeight, formWidth;
        std::int32_t heldHeight, heldWidth;
    };
    const Case cases[] = {
        {100, 100, 1230, 5160, 1230, 5160},
        {-5, -7, 1230, 5160, 1230, 5160},
        {0, 0, 1230, 5160, 0, 0},
        {3000, 7500, 3000, 7500, 3000, 7500},
        // No upper limit: 143165576.47 pixels is 143165576 whole ones.
        {2147483647, 0, 143165576.0f * 15, 5160, 2147483647, 0},
    };
    for (const Case& c : cases) {
        settings().PopupHeight = c.height;
        settings().PopupWidth = c.width;
        auto popup = host->Popup();
        ASSERT_TRUE(popup);
        EXPECT_NEAR(popup->form().Height(), c.formHeight, c.formHeight * 1e-6) << c.height;
        EXPECT_EQ(popup->form().Width(), c.formWidth) << c.width;
        EXPECT_EQ(settings().PopupHeight, c.heldHeight) << c.height;
        EXPECT_EQ(settings().PopupWidth, c.heldWidth) << c.width;
        EXPECT_EQ(popup->form().Left(), 28800.0f - c.formWidth);
        desktop.CloseAllWindows();
        desktop.RunPending();
    }
}

TEST_F(PopupTest, DisplayTimeSetsTheCloseInterval) {
    struct Case {
        std::int32_t seconds;
        std::uint32_t interval;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1000}, Case{65, 65000}}) {
        settings().DisplayTimeSeconds = c.seconds;
        auto popup = host->Popup();
        ASSERT_TRUE(popup);
        EXPECT_EQ(popup->tmrClose->Interval(), c.interval);
        EXPECT_FALSE(popup->tmrClose->Enabled()) << "switched on only at the end of the slide-in";
        EXPECT_TRUE(desktop.MessageBoxes().empty());
        desktop.CloseAllWindows();
        desktop.RunPending();
    }
}

TEST_F(PopupTest, ZeroDisplayTimeNeverClosesOnTime) {
    auto popup = host->Popup();
    const Hwnd h = popup->form().hWnd();
    desktop.Advance(120000);
    EXPECT_TRUE(Alive(h));
    EXPECT_FALSE(popup->Rising());
}

struct ErrorCase {
    const char* name;
    std::int32_t displayTime;
    Rect workArea;
    const char16_t* text;
    bool headerSet;
    bool viewSetUp;
    std::uint32_t interval;
};
// Printed by its name only (also in the test lists).
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class StartupErrorTest : public PopupTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(StartupErrorTest, OneBoxThenStopsUntaggedAndIsStillShown) {
    const ErrorCase& c = GetParam();
    settings().DisplayTimeSeconds = c.displayTime;
    settings().Header = u"Build finished";
    desktop.SetWorkArea(c.workArea);
    auto popup = host->Popup();
    ASSERT_TRUE(popup);
    ASSERT_EQ(desktop.MessageBoxes().size(), 1u);
    const sim::MessageBoxCall& box = desktop.MessageBoxes()[0];
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.title, u"Error");
    EXPECT_EQ(box.style, 16u);
    EXPECT_FALSE(IsPopupTitle(popup->form().Caption())) << "stopped before the tag";
    EXPECT_EQ(popup->lblHeader->Caption() == u"Build finished", c.headerSet);
    EXPECT_EQ(popup->objDoc != nullptr, c.viewSetUp);
    EXPECT_EQ(popup->tmrClose->Interval(), c.interval) << "a refused interval leaves the design one";
    EXPECT_TRUE(desktop.Window(popup->form().hWnd())->visible) << "Popup still shows it";
    // Never placed: it stands where the system put the new window, and its
    // slide-in does not climb to a target that was never computed.
    const Rect created = Bounds(popup->form().hWnd());
    EXPECT_EQ(popup->lngTargetTop, popup->form().Top());
    desktop.Advance(500);
    EXPECT_EQ(Bounds(popup->form().hWnd()), created);
    // Other pop-ups do not see it: it takes no slot.
    desktop.SetWorkArea({0, 0, 1920, 1040});
    Host& second = AddHost();
    second.context.settings.DisplayTimeSeconds = 5;
    auto next = second.Popup();
    EXPECT_EQ(second.context.registry.WindowCount, -1);
    EXPECT_EQ(next->lngTargetTop, 14370);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, StartupErrorTest,
    ::testing::Values(
        ErrorCase{"TooLong", 66, {0, 0, 1920, 1040},
                  u"Error No.: 380\r\nError Desc.: Invalid property value\r\nError Source: Form_Load", true, false, 3000},
        ErrorCase{"Negative", -1, {0, 0, 1920, 1040},
                  u"Error No.: 380\r\nError Desc.: Invalid property value\r\nError Source: Form_Load", true, false, 3000},
        ErrorCase{"Overflow", 2147484, {0, 0, 1920, 1040},
                  u"Error No.: 6\r\nError Desc.: Overflow\r\nError Source: Form_Load", true, false, 3000},
        // 2^31 twips at 15 twips per pixel.
        ErrorCase{"WideWorkArea", 5, {0, 0, 143165577, 1040},
                  u"Error No.: 6\r\nError Desc.: Overflow\r\nError Source: Form_Load", true, false, 5000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PopupTest, TwentyTwipsPerPixel) {
    // 72 dpi: 1230 x 5160 twips is 61.5 x 258 pixels; the window takes 62
    // (ties to even) and reads back as 1240. A 1600 x 900 work area is
    // 32000 x 18000 twips, still inside the 16-bit fields.
    desktop.SetDpi(72);
    desktop.SetScreenSize(1600, 900);
    const Hwnd older = AddTagged(1, {1342, 838, 1600, 900});  // 62 px high: 1240 twips
    auto popup = host->Popup();
    EXPECT_EQ(popup->form().TwipsPerPixelX(), 20.0f);
    EXPECT_EQ(popup->form().Height(), 1240.0f);
    EXPECT_EQ(popup->intWorkWidth, 32000);
    EXPECT_EQ(popup->intWorkHeight, 18000);
    EXPECT_EQ(popup->form().Left(), 26840.0f);
    EXPECT_EQ(popup->lngTargetTop, 18000 - 1240 - 1240);
    EXPECT_EQ(popup->lngStartTop, 18000 - 1240);
    desktop.Advance(1000);
    EXPECT_EQ(Bounds(popup->form().hWnd()), (Rect{1342, 776, 1600, 838}));
    EXPECT_EQ(Bounds(older), (Rect{1342, 838, 1600, 900}));
}

TEST_F(PopupTest, LargeScreensFitAndStackInTheirCorner) {
    struct Case {
        int width, height;
    };
    // 2184 was the last width 16-bit twips held at 96 dpi.
    for (const Case& c : {Case{2184, 1040}, Case{2560, 1400}, Case{3840, 2120}, Case{7680, 4280}}) {
        SCOPED_TRACE(c.width);
        desktop.SetScreenSize(c.width, c.height + 40);
        desktop.SetWorkArea({0, 0, c.width, c.height});
        const Hwnd older = AddTagged(1, {0, 0, 344, 82});
        auto popup = host->Popup();
        EXPECT_TRUE(desktop.MessageBoxes().empty());
        EXPECT_EQ(popup->intWorkWidth, c.width * 15);
        EXPECT_EQ(popup->form().Left(), c.width * 15.0f - 5160);
        EXPECT_EQ(popup->lngTargetTop, c.height * 15 - 2 * 1230);
        RunUntilShown(*popup);
        desktop.Advance(100);
        EXPECT_EQ(Bounds(older), (Rect{c.width - 344, c.height - 82, c.width, c.height}));
        EXPECT_EQ(Bounds(popup->form().hWnd()), (Rect{c.width - 344, c.height - 164, c.width, c.height - 82}));
        EXPECT_EQ(desktop.EventErrors(), 0) << desktop.LastEventError();
        desktop.CloseAllWindows();
        desktop.RunPending();
        desktop.DestroyWindow(older);
    }
}

TEST_F(PopupTest, IconByCode) {
    struct Case {
        std::int16_t code;
        const char16_t* key;  // null: hidden
    };
    const Case cases[] = {{1, u"Critical"}, {2, u"Exclamation"}, {3, u"Information"}, {4, u"Question"},
                          {5, u"GuardBlock"}, {6, u"Mail"}, {7, u"RSSFeeds"}, {8, u"Close"},
                          {0, u"GuardBlock"}, {9, u"GuardBlock"}, {98, u"GuardBlock"}, {-1, u"GuardBlock"},
                          {32767, u"GuardBlock"},
                          {99, nullptr}};
    for (const Case& c : cases) {
        settings().Icon = c.code;
        auto popup = host->Popup();
        ASSERT_TRUE(popup);
        if (c.key) {
            EXPECT_TRUE(popup->imgIcon->Visible()) << c.code;
            EXPECT_EQ(popup->imgIcon->Picture().pixels, popup->imglstIcons.Picture(c.key).pixels) << c.code;
        } else {
            EXPECT_FALSE(popup->imgIcon->Visible());
        }
        desktop.CloseAllWindows();
        desktop.RunPending();
    }
}

TEST_F(PopupTest, TheEightPicturesAreDistinct) {
    auto popup = host->Popup();
    const char16_t* keys[] = {u"Critical", u"Exclamation", u"Information", u"Question",
                              u"GuardBlock", u"Mail", u"RSSFeeds", u"Close"};
    for (const char16_t* a : keys) {
        EXPECT_EQ(popup->imglstIcons.Picture(a).width, 48);
        for (const char16_t* b : keys)
            if (a != b) EXPECT_NE(popup->imglstIcons.Picture(a).pixels, popup->imglstIcons.Picture(b).pixels);
    }
}

TEST_F(PopupTest, Transparency) {
    struct Case {
        std::int16_t level;
        bool layered;
        int alpha;
    };
    // 50 % is 127.5, rounded to even; levels beyond 100 would leave a layered
    // window that draws nothing, so they stay opaque.
    for (const Case& c : {Case{0, false, 255}, Case{1, true, 3}, Case{50, true, 128}, Case{100, true, 255},
                          Case{101, false, 255}, Case{150, false, 255}, Case{12850, false, 255},
                          Case{-1, false, 255}}) {
        settings().TransparencyLevel = c.level;
        auto popup = host->Popup();
        auto info = desktop.Window(popup->form().hWnd());
        EXPECT_EQ((info->exStyle & kWsExLayered) != 0, c.layered) << c.level;
        if (c.layered) {
            EXPECT_TRUE(info->layeredAttributesSet);
            EXPECT_EQ(info->alpha, c.alpha) << c.level;
        }
        desktop.CloseAllWindows();
        desktop.RunPending();
    }
}

TEST_F(PopupTest, StyleSheetAddress) {
    struct Case {
        const char16_t* module;
        const char16_t* address;
    };
    const Case cases[] = {
        {u"C:\\Quenlow\\Quenlow.dll", u"file:///C:/Quenlow/Pelmark.css"},
        {u"C:\\Program Files\\Notify\\Quenlow.dll", u"file:///C:/Program Files/Notify/Pelmark.css"},
        {u"\\\\server\\share\\Quenlow.dll", u"file://///server/share/Pelmark.css"},
    };
    for (const Case& c : cases) EXPECT_EQ(FrmPopupMsg::StyleSheetAddress(c.module), c.address);
}

TEST_F(PopupTest, BodyIsCleanedBeforeTheViewSeesIt) {
    settings().Body = u"<a href='http://x/' onclick='steal()' onmouseover=\"y()\" style='color:red'>go</a>";
    auto popup = host->Popup();
    ASSERT_TRUE(popup->objDoc);
    html::Element* body = popup->objDoc->body();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->innerHTML(),
              u"<a href=\"http://x/\" onclick=\"\" onmouseover=\"\" style=\"color:red\" onmousemove=\"\" "
              u"onmouseout=\"\">go</a>");
}

TEST_F(PopupTest, NoSlideInTickWhileStartUpRuns) {
    // Messages dispatched in the middle of start-up (a host event, the
    // body's wait) deliver tmrDisplay ticks that are already due.
    bool pumped = false;
    desktop.onSleep = [&](sim::Thread& t, std::uint32_t) {
        if (pumped) return;
        pumped = true;
        desktop.Advance(0);
        t.DoEvents();
    };
    auto popup = host->Popup();
    ASSERT_TRUE(pumped);
    EXPECT_EQ(popup->form().Top(), 15600.0f);
    EXPECT_TRUE(popup->Rising());
    EXPECT_EQ(host->context.SlideInActive, -1);
}

TEST_F(PopupTest, NestedPopupDuringStartUp) {
    // The host calls Popup from an event that the outer start-up's message
    // dispatching delivers.
    std::shared_ptr<FrmPopupMsg> inner;
    bool nested = false;
    desktop.onSleep = [&](sim::Thread& t, std::uint32_t) {
        if (nested || &t != &host->thread) return;
        nested = true;
        settings().Header = u"inner";
        inner = host->Popup();
        settings().Header = u"outer";
        // The outer one tags itself a few seconds later, so it is the newer.
        desktop.SetLocalTime({2026, 12, 24, 9, 30, 5, 0});
    };
    settings().DisplayTimeSeconds = 2;
    settings().Header = u"outer";
    auto outer = host->Popup();
    ASSERT_TRUE(inner && outer);
    EXPECT_TRUE(desktop.MessageBoxes().empty());
    EXPECT_EQ(inner->lblHeader->Caption(), u"inner");
    EXPECT_EQ(outer->lblHeader->Caption(), u"outer");
    EXPECT_EQ(inner->lngTargetTop, 14370);
    EXPECT_EQ(outer->lngTargetTop, 14370 - 1230) << "the outer one sees the inner one, tagged first";
    const Hwnd hi = inner->form().hWnd(), ho = outer->form().hWnd();
    desktop.Advance(1500);
    EXPECT_EQ(Bounds(hi).top, 958);
    EXPECT_EQ(Bounds(ho).top, 958 - kDesignHeightPx);
    desktop.Advance(4000);
    EXPECT_FALSE(Alive(hi));
    EXPECT_FALSE(Alive(ho));
    EXPECT_EQ(desktop.EventErrors(), 0) << desktop.LastEventError();
    inner.reset();
    outer.reset();
    EXPECT_EQ(Form::LiveCount(), 0);
}

}  // namespace
}  // namespace ql::testing_popup
