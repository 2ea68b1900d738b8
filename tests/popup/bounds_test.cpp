// What keeps every pop-up where it can be seen and closed: only windows
// titled with the whole tag take part, slots and sizes stay within the
// work area, and a slide-in always ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/popup/popup_fixture.h"

namespace ql::testing_popup {
namespace {

class BoundsTest : public PopupTest {
public:
    // A window of another program, neither a pop-up nor top-most.
    Hwnd AddForeign(std::u16string caption, Rect bounds) {
        if (!other) other = &desktop.AddThread(desktop.AddProcess(u"D:\\Other\\Quenlow.dll"));
        sim::ForeignWindow w;
        w.caption = std::move(caption);
        w.bounds = bounds;
        w.closeDestroys = false;
        return desktop.AddForeignWindow(*other, w);
    }
    static bool Within(const Rect& r, const Rect& area) {
        return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
    }
};

// Windows of other programs whose titles only begin with the mark: the
// editor of "Vyr Popup plan.txt", and four titled just "Vyr Popup", which
// would fill the corner if they counted. None is moved, raised or told to
// close, and the new pop-up takes the bottom slot as if alone. The control:
// one window titled with a real tag, in the same place, is moved into the
// stack and raised.
TEST_F(BoundsTest, WindowsThatOnlyBeginWithTheMarkTakeNoPart) {
    settings().DisplayTimeSeconds = 0;
    std::vector<Hwnd> foreign{AddForeign(u"Vyr Popup plan.txt - Notepad", {0, 0, 600, 400}),
                              AddForeign(u"Vyr Popup plan.txt", {10, 10, 610, 410})};
    for (int i = 0; i < 4; ++i) foreign.push_back(AddForeign(u"Vyr Popup", {20 * i, 500, 20 * i + 344, 582}));
    std::vector<Rect> before;
    for (Hwnd h : foreign) before.push_back(Bounds(h));
    const Hwnd tagged = AddTagged(1, {0, 600, 344, 682});

    auto popup = host->Popup();
    ASSERT_TRUE(popup);
    const Rect shown = Settle(popup->hWnd());
    desktop.Advance(1000);  // ten re-stack ticks

    EXPECT_TRUE(Alive(popup->hWnd()));
    EXPECT_EQ(ClosePostedTo(), std::vector<Hwnd>{}) << "nothing is told to close";
    for (std::size_t i = 0; i < foreign.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "foreign window " << i);
        EXPECT_EQ(Bounds(foreign[i]), before[i]) << "not moved";
        EXPECT_FALSE(Topmost(foreign[i])) << "not made top-most";
    }
    // The control: the tagged window is the oldest, at the bottom.
    EXPECT_EQ(Bounds(tagged), (Rect{1576, 958, 1920, 1040}));
    EXPECT_TRUE(Topmost(tagged));
    EXPECT_EQ(shown, (Rect{1576, 876, 1920, 958})) << "directly on the tagged window only";
}

// Tagged windows taller than the work area (from another copy of the
// component, or any program that writes the tag) would push the slots
// above the screen: one of 3,000 pixels put a new pop-up at y = -2058, two
// of 30,000 at -32768, where the window manager stops it and its slide-in
// could never end. Slots stop at the work area's top, the slide-in ends,
// and the pop-up closes on time.
TEST_F(BoundsTest, TallTaggedWindowsKeepEverySlotOnScreen) {
    struct Case {
        const char* name;
        std::vector<int> heights;  // of the older tagged windows, pixels
        Rect workArea;
    };
    const Case cases[] = {
        {"one of 3,000 pixels", {3000}, {0, 0, 1920, 1040}},
        {"two of 30,000 pixels", {30000, 30000}, {0, 0, 1920, 1040}},
        {"three of 500 pixels", {500, 500, 500}, {0, 0, 1920, 1040}},
        {"taskbar at the top", {3000}, {0, 40, 1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.SetWorkArea(c.workArea);
        std::vector<Hwnd> olds;
        for (std::size_t i = 0; i < c.heights.size(); ++i)
            olds.push_back(AddTagged(static_cast<int>(i), {0, 0, 344, c.heights[i]}));
        settings().DisplayTimeSeconds = 1;
        auto popup = host->Popup();
        ASSERT_TRUE(popup);
        const Hwnd h = popup->hWnd();
        const Rect shown = Settle(h, 5000);
        EXPECT_FALSE(Rising(h)) << "the slide-in has ended";
        EXPECT_TRUE(Within(shown, c.workArea)) << shown.left << "," << shown.top;
        desktop.Advance(300);  // re-stacks
        for (Hwnd old : olds) EXPECT_GE(Bounds(old).top, c.workArea.top) << "an older slot stays on screen";
        EXPECT_TRUE(Within(Bounds(h), c.workArea));
        EXPECT_LE(ShownFor(h, 3000), 1100u) << "it closes on time";
        desktop.CloseAllWindows();
        desktop.RunPending();
        for (Hwnd old : olds) desktop.DestroyWindow(old);
    }
}

// Sizes beyond the work area (2^31 - 1 twips each way; 10,000 pixels high)
// would cover the screen or put the close image above it. The pop-up fits
// the work area and its close image closes it.
TEST_F(BoundsTest, APopupNeverExceedsTheWorkAreaAndItsCloseImageIsReachable) {
    struct Case {
        const char* name;
        std::int32_t height, width;
        Rect workArea;
    };
    const Case cases[] = {
        {"both huge", 2147483647, 2147483647, {0, 0, 1920, 1040}},
        {"10,000 pixels high", 150000, 0, {0, 0, 1920, 1040}},
        {"taskbar at the top", 150000, 0, {0, 40, 1920, 1080}},
        {"small work area", 150000, 2147483647, {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.SetWorkArea(c.workArea);
        settings().PopupHeight = c.height;
        settings().PopupWidth = c.width;
        settings().DisplayTimeSeconds = 0;  // only the close image closes it
        auto popup = host->Popup();
        ASSERT_TRUE(popup);
        const Hwnd h = popup->hWnd();
        const Rect shown = Settle(h, 20000);
        EXPECT_FALSE(Rising(h));
        EXPECT_TRUE(Within(shown, c.workArea)) << shown.left << "," << shown.top << "," << shown.right << ","
                                               << shown.bottom;
        ClickCloseImage(h);
        desktop.Advance(50);
        EXPECT_FALSE(Alive(h)) << "the click reached the close image";
        desktop.CloseAllWindows();
        desktop.RunPending();
    }
}

}  // namespace
}  // namespace ql::testing_popup

namespace ql::testing_popup {
namespace {

// A new pop-up that finds the corner full tells the oldest to close, but
// they close only when their own threads get to the message: until then a
// pop-up that showed at once would make five. Eight pop-ups of eight
// threads in four processes, one every 40 ms, none closing on time: the
// sampler counts the visible tagged windows after every call and every
// millisecond. The control: it does see four at once, and the newest ends
// up shown.
TEST_F(BoundsTest, NeverMoreThanFourVisibleEvenBriefly) {
    std::vector<Host*> threads;
    for (int p = 0; p < 4; ++p) {
        sim::Process& process = desktop.AddProcess(u"C:\\Quenlow\\Quenlow.dll");
        for (int t = 0; t < 2; ++t) threads.push_back(&AddHost(&process));
    }
    const auto visibleTagged = [&] {
        int n = 0;
        for (const sim::WindowInfo& w : desktop.TopLevelWindows())
            if (w.visible && !w.destroyed && IsPopupTitle(w.caption)) ++n;
        return n;
    };
    int most = 0;
    std::vector<Hwnd> made;
    for (std::size_t i = 0; i < threads.size(); ++i) {
        threads[i]->context.settings.DisplayTimeSeconds = 0;
        desktop.SetLocalTime({2026, 12, 24, 9, 30, static_cast<std::uint16_t>(i), 0});
        auto popup = threads[i]->Popup();
        ASSERT_TRUE(popup);
        made.push_back(popup->hWnd());
        most = std::max(most, visibleTagged());
        for (int ms = 0; ms < 40; ++ms) {
            desktop.Advance(1);
            most = std::max(most, visibleTagged());
        }
    }
    for (int ms = 0; ms < 3000; ++ms) {
        desktop.Advance(1);
        most = std::max(most, visibleTagged());
    }
    EXPECT_LE(most, 4) << "never more than four visible";
    EXPECT_EQ(most, 4) << "the sampler saw a full corner";
    EXPECT_TRUE(Alive(made.back()) && desktop.Window(made.back())->visible) << "the newest took its turn";
    EXPECT_FALSE(Rising(made.back()));
    for (std::size_t i = 0; i + 4 < made.size(); ++i) EXPECT_FALSE(Alive(made[i])) << "told to close: " << i;
}

// Four pop-ups of a host that never lets them go (it hangs, or ignores the
// close message) hold the corner: a new pop-up waits hidden for its turn,
// but not for ever.
TEST_F(BoundsTest, PopUpsThatNeverCloseHoldANewOneBackOnlyForAWhile) {
    other = &desktop.AddThread(desktop.AddProcess(u"D:\\Other\\Quenlow.dll"));
    for (int i = 0; i < 4; ++i) {
        sim::ForeignWindow w;
        w.caption = ComposeTitleTag(LocalTime{2026, 12, 24, 9, 0, static_cast<std::uint16_t>(i), 0}, u":");
        w.className = "ThunderRT6FormDC";
        const int bottom = 1040 - 82 * i;
        w.bounds = {1576, bottom - 82, 1920, bottom};
        w.closeDestroys = false;
        desktop.AddForeignWindow(*other, w);
    }
    settings().DisplayTimeSeconds = 0;
    auto popup = host->Popup();
    ASSERT_TRUE(popup);
    desktop.Advance(1000);
    EXPECT_FALSE(desktop.Window(popup->hWnd())->visible) << "the control: a full corner keeps it hidden at first";
    desktop.Advance(4000);
    EXPECT_TRUE(desktop.Window(popup->hWnd())->visible) << "within five seconds it shows all the same";
}

}  // namespace
}  // namespace ql::testing_popup
