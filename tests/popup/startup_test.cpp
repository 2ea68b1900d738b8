// Start-up of a pop-up: the placements, the settings it reads and raises,
// the icon, the transparency, the error box and a nested start-up.
#include <gtest/gtest.h>

#include <ostream>

#include "htmlview/dom.h"
#include "tests/popup/popup_fixture.h"

namespace ql::testing_popup {
namespace {

// Drives FrmPopupMsg::Popup on the simulated desktop and checks the state that start-up leaves
// behind. A test first changes the host's settings or the desktop, because start-up reads both,
// then calls Popup and compares the form, its timers, the settings and the window as the desktop
// sees it. Tests that follow the slide-in or the closing move the simulated clock on with Advance.
// Loops that start one pop-up per case close the windows and run the pending work before the next
// case, so that no earlier pop-up is left on the desktop.
constexpr int kDesignHeightPx = 82;  // 1230 twips at 15 twips per pixel

TEST_F(PopupTest, AloneRightAlignedOneHeightBelowItsTarget) {
    auto popup = host->Popup();
    ASSERT_TRUE(popup);
    const Hwnd h = popup->hWnd();
    EXPECT_EQ(host->context.registry.WindowCount, -1) << "the new pop-up never counts itself";
    EXPECT_TRUE(IsPopupTitle(Caption(h)));
    EXPECT_TRUE(desktop.MessageBoxes().empty());
    // Popup shows it right-aligned, its top on the work area's bottom line;
    // it is not top-most until its slide-in ends, one height higher.
    auto info = desktop.Window(h);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->visible);
    EXPECT_FALSE(info->topmost);
    EXPECT_EQ(info->bounds, (Rect{1576, 1040, 1920, 1040 + kDesignHeightPx}));
    EXPECT_EQ(Settle(h), (Rect{1576, 1040 - kDesignHeightPx, 1920, 1040}));
    // Start-up turns the form's design grey white.
    EXPECT_NE(desktop.PaintText(h).find("fill 0,0 344x82 #ffffff"), std::string::npos) << desktop.PaintText(h);
}

struct PlacementCase {
    const char* name;
    int others;                 // tagged pop-ups already on the desktop
    int heightPx;               // their height
    int target;                 // expected top of its slot, pixels
    int start;                  // expected top where it starts rising, pixels
    int closed;                 // oldest ones sent WM_CLOSE
    int nudgePx;                // how far the newest older one moves down meanwhile; -1: not checked
};
// Printed by its name only (also in the test lists).
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

// Joins the desktop fixture to the case table, so each case runs on a desktop of its own.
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
    const Hwnd h = popup->hWnd();
    EXPECT_EQ(host->context.registry.WindowCount, c.others - 1);
    EXPECT_EQ(Bounds(h), (Rect{1576, c.start, 1920, c.start + kDesignHeightPx}));
    std::vector<Hwnd> expectedClosed(olds.begin(), olds.begin() + c.closed);
    EXPECT_EQ(ClosePostedTo(), expectedClosed) << "the oldest ones, oldest first";
    if (c.others >= 1 && c.others <= 3) {
        // Windows of another thread are placed by that thread, when it
        // next dispatches.
        desktop.RunPending();
        for (Hwnd old : olds) {
            auto info = desktop.Window(old);
            EXPECT_TRUE(info->topmost && info->visible) << "older pop-ups made top-most and shown";
        }
    }
    // In the crowded case the older ones get one nudge down while the new
    // one rises; otherwise they stay where they are.
    const Hwnd stays = olds.empty() ? 0 : olds.back();
    const int stayedAt = Bounds(stays).top;
    EXPECT_EQ(Settle(h).top, c.target);
    if (stays != 0 && c.nudgePx >= 0) {
        EXPECT_EQ(Bounds(stays).top - stayedAt, c.nudgePx);
    }
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, PlacementTest,
    ::testing::Values(PlacementCase{"TwoOf82", 2, 82, 1040 - 3 * 82, 1040 - 2 * 82, 0, 0},
                      PlacementCase{"OneOf100", 1, 100, 1040 - 100 - 82, 1040 - 100, 0, 0},
                      PlacementCase{"ThreeOf82", 3, 82, 1040 - 4 * 82, 1040 - 3 * 82, 0, 0},
                      // Four others: the fourth slot; six (overlapping
                      // start-ups): six heights up, until the re-stack.
                      PlacementCase{"Four", 4, 82, 1040 - 4 * 82, 1040 - 3 * 82, 1, 10},
                      PlacementCase{"Six", 6, 82, 1040 - 6 * 82, 1040 - 5 * 82, 3, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PopupTest, SizeIsRaisedToTheMinimumAndWrittenBack) {
    struct Case {
        std::int32_t height, width;
        double heightPx;
        int widthPx;
        std::int32_t heldHeight, heldWidth;
    };
    const Case cases[] = {
        {100, 100, 82, 344, 1230, 5160},
        {-5, -7, 82, 344, 1230, 5160},
        {0, 0, 82, 344, 0, 0},
        {3000, 7500, 200, 500, 3000, 7500},
        // Never larger than the work area (1920 x 1040); the settings keep
        // what the host wrote.
        {2147483647, 0, 1040, 344, 2147483647, 0},
        {0, 2147483647, 82, 1920, 0, 2147483647},
        {15601, 28801, 1040, 1920, 15601, 28801},
        {15600, 28800, 1040, 1920, 15600, 28800},
    };
    for (const Case& c : cases) {
        settings().PopupHeight = c.height;
        settings().PopupWidth = c.width;
        auto popup = host->Popup();
        ASSERT_TRUE(popup);
        const Rect r = Bounds(popup->hWnd());
        EXPECT_NEAR(r.bottom - r.top, c.heightPx, c.heightPx * 1e-6) << c.height;
        EXPECT_EQ(r.right - r.left, c.widthPx) << c.width;
        EXPECT_EQ(r.right, 1920) << "right-aligned";
        EXPECT_EQ(settings().PopupHeight, c.heldHeight) << c.height;
        EXPECT_EQ(settings().PopupWidth, c.heldWidth) << c.width;
        desktop.CloseAllWindows();
        desktop.RunPending();
    }
}

TEST_F(PopupTest, DisplayTimeCountsFromTheEndOfTheSlideIn) {
    for (std::int32_t seconds : {1, 65}) {
        SCOPED_TRACE(seconds);
        settings().DisplayTimeSeconds = seconds;
        auto popup = host->Popup();
        ASSERT_TRUE(popup);
        const Hwnd h = popup->hWnd();
        for (const sim::TimerInfo& t : desktop.Timers(h))
            EXPECT_NE(t.interval, static_cast<std::uint32_t>(seconds) * 1000) << "not counting while it rises";
        EXPECT_EQ(ShownFor(h, 70000), static_cast<std::uint64_t>(seconds) * 1000);
        EXPECT_TRUE(desktop.MessageBoxes().empty());
    }
}

TEST_F(PopupTest, HeaderAndBodyAreWhatItPaints) {
    settings().Header = u"Build finished";
    settings().Body = u"<i>bodytext</i>";
    auto popup = host->Popup();
    EXPECT_TRUE(PaintsText(popup->hWnd(), "Build finished"));
    EXPECT_TRUE(PaintsText(popup->hWnd(), "bodytext"));
}

TEST_F(PopupTest, ZeroDisplayTimeNeverClosesOnTime) {
    auto popup = host->Popup();
    const Hwnd h = popup->hWnd();
    desktop.Advance(120000);
    EXPECT_TRUE(Alive(h));
    EXPECT_TRUE(Topmost(h)) << "it rose";
}

struct ErrorCase {
    const char* name;
    std::int32_t displayTime;
    Rect workArea;
    const char16_t* text;
    bool headerSet;
    bool viewSetUp;
};
// Printed by its name only (also in the test lists).
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// Gives each failing case a desktop with no earlier message boxes, which the count of exactly one
// depends on.
class StartupErrorTest : public PopupTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(StartupErrorTest, OneBoxThenStopsUntaggedAndIsStillShown) {
    const ErrorCase& c = GetParam();
    settings().DisplayTimeSeconds = c.displayTime;
    settings().Header = u"Build finished";
    settings().Body = u"<i>bodytext</i>";
    desktop.SetWorkArea(c.workArea);
    auto popup = host->Popup();
    ASSERT_TRUE(popup);
    ASSERT_EQ(desktop.MessageBoxes().size(), 1u);
    const sim::MessageBoxCall& box = desktop.MessageBoxes()[0];
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.title, u"Error");
    EXPECT_EQ(box.style, 16u);
    const Hwnd h = popup->hWnd();
    EXPECT_FALSE(IsPopupTitle(Caption(h))) << "stopped before the tag";
    EXPECT_EQ(PaintsText(h, "Build finished"), c.headerSet);
    EXPECT_EQ(PaintsText(h, "bodytext"), c.viewSetUp);
    EXPECT_TRUE(desktop.Window(h)->visible) << "Popup still shows it";
    // Never placed: it stands where the system put the new window, and its
    // slide-in does not climb to a target that was never computed.
    const Rect created = Bounds(h);
    desktop.Advance(500);
    EXPECT_EQ(Bounds(h), created);
    // Other pop-ups do not see it: it takes no slot.
    desktop.SetWorkArea({0, 0, 1920, 1040});
    Host& second = AddHost();
    second.context.settings.DisplayTimeSeconds = 5;
    auto next = second.Popup();
    EXPECT_EQ(second.context.registry.WindowCount, -1);
    EXPECT_EQ(Settle(next->hWnd()).top, 1040 - kDesignHeightPx);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, StartupErrorTest,
    ::testing::Values(
        ErrorCase{"TooLong", 66, {0, 0, 1920, 1040},
                  u"Error No.: 380\r\nError Desc.: Invalid property value\r\nError Source: Form_Load", true, false},
        ErrorCase{"Negative", -1, {0, 0, 1920, 1040},
                  u"Error No.: 380\r\nError Desc.: Invalid property value\r\nError Source: Form_Load", true, false},
        ErrorCase{"Overflow", 2147484, {0, 0, 1920, 1040},
                  u"Error No.: 6\r\nError Desc.: Overflow\r\nError Source: Form_Load", true, false},
        // 2^31 twips at 15 twips per pixel.
        ErrorCase{"WideWorkArea", 5, {0, 0, 143165577, 1040},
                  u"Error No.: 6\r\nError Desc.: Overflow\r\nError Source: Form_Load", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PopupTest, TwentyTwipsPerPixel) {
    // 72 dpi: 1230 x 5160 twips is 61.5 x 258 pixels; the window takes 62
    // (ties to even) and reads back as 1240. A 1600 x 900 work area is
    // 32000 x 18000 twips, still inside the 16-bit fields.
    desktop.SetDpi(72);
    desktop.SetScreenSize(1600, 900);
    const Hwnd older = AddTagged(1, {1342, 838, 1600, 900});  // 62 px high: 1240 twips
    auto popup = host->Popup();
    const Hwnd h = popup->hWnd();
    EXPECT_EQ(Bounds(h), (Rect{1342, 838, 1600, 900})) << "starts one height below its slot";
    EXPECT_EQ(Settle(h), (Rect{1342, 776, 1600, 838}));
    desktop.Advance(1000);
    EXPECT_EQ(Bounds(h), (Rect{1342, 776, 1600, 838}));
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
        const Hwnd h = popup->hWnd();
        EXPECT_TRUE(desktop.MessageBoxes().empty());
        EXPECT_EQ(Settle(h), (Rect{c.width - 344, c.height - 164, c.width, c.height - 82}));
        desktop.Advance(100);
        EXPECT_EQ(Bounds(older), (Rect{c.width - 344, c.height - 82, c.width, c.height}));
        EXPECT_EQ(Bounds(h), (Rect{c.width - 344, c.height - 164, c.width, c.height - 82}));
        EXPECT_EQ(desktop.EventErrors(), 0) << desktop.LastEventError();
        desktop.CloseAllWindows();
        desktop.RunPending();
        desktop.DestroyWindow(older);
    }
}

// The icon a code shows, as painted: the first picture the window draws
// (48 x 48), before the close image (16 x 16).
TEST_F(PopupTest, IconByCode) {
    auto iconOf = [&](std::int16_t code) {
        settings().Icon = code;
        auto popup = host->Popup();
        std::vector<Bitmap> pictures = PaintedPictures(popup->hWnd());
        desktop.CloseAllWindows();
        desktop.RunPending();
        return pictures.size() == 2 ? pictures.front() : Bitmap{};
    };
    // The eight codes show eight different pictures of the icon's size,
    // each drawn from its own file where the picture is not clear.
    const char* names[] = {"Critical", "Exclamation", "Information", "Question",
                           "GuardBlock", "Mail", "RSSFeeds", "Close"};
    std::vector<Bitmap> shown;
    for (std::int16_t code = 1; code <= 8; ++code) {
        SCOPED_TRACE(code);
        const Bitmap icon = iconOf(code);
        ASSERT_EQ(icon.width, 48);
        ASSERT_EQ(icon.height, 48);
        const Bitmap file = host->thread.windows().LoadPicture(names[code - 1]);
        ASSERT_EQ(file.pixels.size(), icon.pixels.size());
        int same = 0, clear = 0;
        for (std::size_t i = 0; i < icon.pixels.size(); ++i) {
            if (icon.pixels[i] == 0) ++clear;
            else if (icon.pixels[i] == file.pixels[i]) ++same;
        }
        EXPECT_EQ(same + clear, static_cast<int>(icon.pixels.size())) << names[code - 1];
        EXPECT_GT(same, 0);
        for (const Bitmap& before : shown) EXPECT_NE(before.pixels, icon.pixels);
        shown.push_back(icon);
    }
    // Other codes keep the design picture, GuardBlock's; 99 shows none.
    for (std::int16_t code : {0, 9, 98, -1, 32767}) EXPECT_EQ(iconOf(code).pixels, shown[4].pixels) << code;
    settings().Icon = 99;
    auto popup = host->Popup();
    EXPECT_EQ(PaintedPictures(popup->hWnd()).size(), 1u) << "only the close image";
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
        auto info = desktop.Window(popup->hWnd());
        EXPECT_EQ((info->exStyle & kWsExLayered) != 0, c.layered) << c.level;
        if (c.layered) {
            EXPECT_TRUE(info->layeredAttributesSet);
            EXPECT_EQ(info->alpha, c.alpha) << c.level;
        }
        desktop.CloseAllWindows();
        desktop.RunPending();
    }
}

// The module's file name is replaced by the style sheet's, backslashes become slashes and spaces
// are kept. A network path starts with two slashes of its own, which follow the three of the
// prefix and make five.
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
    ASSERT_TRUE(Inside(*popup).objDoc());
    html::Element* body = Inside(*popup).objDoc()->body();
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
    EXPECT_EQ(Bounds(popup->hWnd()).top, 1040) << "no tick moved it";
    EXPECT_FALSE(Topmost(popup->hWnd()));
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
    const Hwnd hi = inner->hWnd(), ho = outer->hWnd();
    EXPECT_TRUE(PaintsText(hi, "inner"));
    EXPECT_TRUE(PaintsText(ho, "outer"));
    // The outer one sees the inner one, tagged first, and starts above it.
    EXPECT_EQ(Bounds(hi).top, 1040);
    EXPECT_EQ(Bounds(ho).top, 1040 - kDesignHeightPx);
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


// A body that cannot fit is shown cut, its mark in sight at the top, even
// under a style of the body's own that hides everything; one that fits
// shows whole and unmarked.
TEST_F(PopupTest, ABodyThatCannotFitIsShownCutWithAMark) {
    struct Case {
        const char* name;
        std::u16string body;
        bool cut;
    };
    const std::u16string hide = u"<style>div, body > * { display: none !important }</style>";
    std::u16string longText = hide + u"<p>first words</p>";
    longText.append(FrmPopupMsg::kMaxBodyUnits, u'x');
    std::u16string dense = hide + u"<p>first words</p>";
    // Within the length: it is the storage that runs out.
    while (dense.size() + 16 < FrmPopupMsg::kMaxBodyUnits) dense += u"<b><i><u><s><p>x";
    const Case cases[] = {
        {"text beyond the length", longText, true},
        {"markup beyond the storage", dense, true},
        {"a body that fits (the control)", hide + u"<p>first words</p>" + std::u16string(1000, u'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings().Body = c.body;
        auto popup = host->Popup();
        ASSERT_TRUE(popup);
        FrmPopupMsgInspector inspect(*popup);
        html::Document* doc = inspect.objDoc();
        ASSERT_TRUE(doc && doc->body());
        const html::Element* first = doc->body()->firstChild() ? doc->body()->firstChild()->AsElement() : nullptr;
        const bool marked = first && first->textContent() == FrmPopupMsg::kCutMarkText;
        EXPECT_EQ(marked, c.cut);
        EXPECT_EQ(PaintsText(popup->hWnd(), "cut."), c.cut) << "the mark is painted, in sight";
        EXPECT_TRUE(desktop.MessageBoxes().empty()) << "it did not fail";
        EXPECT_NE(doc->body()->textContent().find(u"first words"), std::u16string::npos) << "it kept its start";
        desktop.CloseAllWindows();
        desktop.RunPending();
    }
}

}  // namespace
}  // namespace ql::testing_popup
