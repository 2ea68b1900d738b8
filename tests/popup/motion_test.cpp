// Motion and closing on the virtual clock: the slide-in, the shared
// re-stack, the move-down nudge, and the three ways a pop-up closes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tests/popup/popup_fixture.h"

namespace ql::testing_popup {
namespace {

// The motion at each DPI a display is commonly set to: a pixel is 15, 12,
// 10, 8.57, 7.5, 6.67, 6 or 5 twips there. Slots are read from the pop-ups'
// own sizes, which the DPI sets.
class MotionAtDpiTest : public PopupTest, public ::testing::WithParamInterface<int> {
public:
    MotionAtDpiTest() { desktop.SetDpi(GetParam()); }
    // A slide-in step of 100 twips in whole pixels: the window rounds each
    // step, so it is one of these two.
    int ShortStep() const { return 100 * GetParam() / 1440; }
    int LongStep() const { return (100 * GetParam() + 1439) / 1440; }
    // A pop-up's bounds at this DPI, from one shown and closed at once.
    Rect PopUpSize() {
        auto probe = host->Popup();
        const Rect r = Bounds(probe->hWnd());
        desktop.CloseAllWindows();
        desktop.RunPending();
        return r;
    }
    // A click on the middle of the close image, 240 twips from the window's
    // right edge and 180 from its top.
    void ClickCloseImageAtDpi(Hwnd h) {
        const Rect r = Bounds(h);
        desktop.Click(r.right - 240 * GetParam() / 1440, r.top + 180 * GetParam() / 1440);
    }
};
INSTANTIATE_TEST_SUITE_P(Dpi, MotionAtDpiTest, ::testing::Values(96, 120, 144, 168, 192, 216, 240, 288),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "dpi"; });

TEST_P(MotionAtDpiTest, RisesStepByStepThenJoinsTheTopMostBandAndClosesOnTime) {
    settings().DisplayTimeSeconds = 2;
    auto popup = host->Popup();
    const Hwnd h = popup->hWnd();
    const int height = Bounds(h).Height(), width = Bounds(h).Width();
    std::vector<int> tops{Bounds(h).top};
    std::vector<std::uint64_t> moved;
    while (!Topmost(h) && desktop.Now() < 5000) {
        desktop.Advance(1);
        if (Bounds(h).top != tops.back()) {
            tops.push_back(Bounds(h).top);
            moved.push_back(desktop.Now());
        }
        if (tops.size() == 2) {
            EXPECT_TRUE(desktop.Window(h)->visible);
        }
    }
    // From the work area's bottom edge up into the bottom slot, 100 twips a
    // tick (6.7 pixels at 96 dpi, taken as the window rounds them: 6 or 7),
    // never back; only the last step onto the slot may be shorter.
    EXPECT_EQ(tops.front(), 1040);
    EXPECT_EQ(tops.back(), 1040 - height);
    for (std::size_t i = 1; i < tops.size(); ++i) {
        const int step = tops[i - 1] - tops[i];
        EXPECT_TRUE(i + 1 == tops.size() ? step >= 1 && step <= LongStep()
                                         : step == ShortStep() || step == LongStep())
            << "step " << i << " of " << step << " pixels";
    }
    // The first tick comes as soon as Popup has returned (its timer fell
    // due during start-up's pause), the others every 25 ms.
    for (std::size_t i = 2; i < moved.size(); ++i) EXPECT_EQ(moved[i] - moved[i - 1], 25u) << "tick " << i;
    const std::uint64_t shownAt = desktop.Now();
    auto info = desktop.Window(h);
    EXPECT_TRUE(info->topmost);
    EXPECT_EQ(info->bounds.left, 1920 - width);
    EXPECT_EQ(host->context.SlideInActive, 0);
    EXPECT_EQ(RunningTimers(h), (std::multiset<std::uint32_t>{100, 2000})) << "re-stack and close, no more ticks";
    // tmrClose counts from the end of the slide-in.
    desktop.Advance(1999);
    EXPECT_TRUE(Alive(h));
    desktop.Advance(1);
    EXPECT_FALSE(Alive(h)) << "closed at " << desktop.Now() << ", shown at " << shownAt;
}

TEST_P(MotionAtDpiTest, ARisingPopUpShowsNothingOfItselfOverAnOlderOne) {
    // Whatever stacking the window system gives a newly shown window, what
    // the new one shows never overlaps an older pop-up: it rises from behind
    // them. With one older pop-up, three, and four (the oldest told to close).
    auto overlap = [](const Rect& a, const Rect& b) {
        return a.left < a.right && a.top < a.bottom && a.left < b.right && b.left < a.right && a.top < b.bottom &&
               b.top < a.bottom;
    };
    for (int olderCount : {1, 3, 4}) {
        SCOPED_TRACE(olderCount);
        std::vector<std::shared_ptr<FrmPopupMsg>> olders;
        settings().DisplayTimeSeconds = 0;
        for (int i = 0; i < olderCount; ++i) {
            desktop.SetLocalTime({2026, 12, 24, 9, 30, static_cast<std::uint16_t>(i), 0});
            olders.push_back(host->Popup());
            RunUntilShown(*olders.back());
            desktop.Advance(200);
        }
        desktop.SetLocalTime({2026, 12, 24, 9, 31, 0, 0});
        auto popup = host->Popup();
        const Hwnd h = popup->hWnd();
        int behind = 0, over = 0;
        for (int t = 0; t < 1500; ++t) {
            const auto mine = desktop.Window(h);
            if (mine->visible)
                for (const auto& older : olders) {
                    const auto o = desktop.Window(older->hWnd());
                    if (!o || o->destroyed || !o->visible) continue;
                    if (overlap(mine->screenBounds, o->screenBounds)) ++behind;
                    if (overlap(mine->shownBounds, o->shownBounds)) ++over;
                }
            desktop.Advance(1);
        }
        EXPECT_GT(behind, 0) << "it rose where an older one stands";
        EXPECT_EQ(over, 0) << "milliseconds in which it showed itself over an older one";
        const auto settled = desktop.Window(h);
        EXPECT_EQ(settled->shownBounds, settled->screenBounds) << "risen, it shows whole";
        desktop.CloseAllWindows();
        desktop.RunPending();
    }
}

TEST_P(MotionAtDpiTest, TickThatFindsItAboveItsTargetSnapsDown) {
    auto popup = host->Popup();
    const Hwnd h = popup->hWnd();
    const Rect start = Bounds(h);
    desktop.Advance(30);
    ASSERT_TRUE(Rising(h));
    // Another process re-stacks it too high.
    other = &desktop.AddThread(desktop.AddProcess(u"D:\\Other\\Quenlow.dll"));
    other->os().MoveWindow(h, start.left, 1040 - 2 * start.Height(), start.Width(), start.Height(), true);
    desktop.Advance(25);
    EXPECT_EQ(Bounds(h).top, 1040 - start.Height());
    EXPECT_TRUE(desktop.Window(h)->topmost);
}

TEST_F(PopupTest, VisibilityFollowsTheRightEdge) {
    struct Case {
        int shiftPx;
        bool visible;
    };
    // Left + Width must reach intWorkWidth - 100 twips: 6 px short is 90
    // twips, 7 px is 105.
    for (const Case& c : {Case{0, true}, Case{6, true}, Case{7, false}, Case{200, false}}) {
        auto popup = host->Popup();
        const Hwnd h = popup->hWnd();
        host->thread.os().MoveWindow(h, 1576 - c.shiftPx, 1040, 344, 82, true);
        RunUntilShown(*popup);
        EXPECT_EQ(desktop.Window(h)->visible, c.visible) << c.shiftPx;
        desktop.Advance(500);  // re-stacks right-align it, but only slide-in ticks show it
        EXPECT_EQ(Bounds(h).left, 1576);
        EXPECT_EQ(desktop.Window(h)->visible, c.visible) << c.shiftPx;
        desktop.CloseAllWindows();
        desktop.RunPending();
    }
}

TEST_F(PopupTest, ReStackStacksMixedSizesRightAlignedOldestLowest) {
    const Hwnd a = AddTagged(1, {100, 100, 400, 200});    // 300 x 100, oldest
    const Hwnd b = AddTagged(2, {700, 300, 1100, 350});   // 400 x 50
    auto popup = host->Popup();
    EXPECT_EQ(Bounds(popup->hWnd()).top, 1040 - 150) << "one height below its slot, above both";
    RunUntilShown(*popup);
    desktop.Advance(100);
    EXPECT_EQ(Bounds(a), (Rect{1620, 940, 1920, 1040}));
    EXPECT_EQ(Bounds(b), (Rect{1520, 890, 1920, 940}));
    EXPECT_EQ(Bounds(popup->hWnd()), (Rect{1576, 808, 1920, 890}));
}

TEST_F(PopupTest, PositionsRestOnTheWorkAreaSizeAlone) {
    struct Case {
        Rect workArea;
        int right, bottom;  // where the stack stands
    };
    // Taskbar at the top (40 px) and on the left (60 px): the work area's
    // left and top are not added.
    for (const Case& c : {Case{{0, 40, 1920, 1080}, 1920, 1040}, Case{{60, 0, 1920, 1040}, 1860, 1040}}) {
        desktop.SetWorkArea(c.workArea);
        const Hwnd older = AddTagged(1, {0, 0, 344, 82});
        auto popup = host->Popup();
        RunUntilShown(*popup);
        desktop.Advance(100);
        EXPECT_EQ(Bounds(older), (Rect{c.right - 344, c.bottom - 82, c.right, c.bottom}));
        EXPECT_EQ(Bounds(popup->hWnd()), (Rect{c.right - 344, c.bottom - 164, c.right, c.bottom - 82}));
        desktop.CloseAllWindows();
        desktop.RunPending();
        desktop.DestroyWindow(older);
    }
}

TEST_P(MotionAtDpiTest, ClosingKeepsItsSlotUntilTheNextPeriodicReStack) {
    settings().DisplayTimeSeconds = 0;
    auto first = host->Popup();
    RunUntilShown(*first);
    auto second = host->Popup();
    RunUntilShown(*second);
    desktop.Advance(150);
    const Hwnd h1 = first->hWnd(), h2 = second->hWnd();
    const int height = Bounds(h1).Height();
    EXPECT_EQ(Bounds(h2).top, 1040 - 2 * height);
    ClickCloseImageAtDpi(h1);
    desktop.RunPending();
    ASSERT_FALSE(Alive(h1)) << "the click reached the close image";
    EXPECT_EQ(Bounds(h2).top, 1040 - 2 * height) << "the unload re-stack still counted the closing pop-up";
    desktop.Advance(100);
    EXPECT_EQ(Bounds(h2).top, 1040 - height);
}

class MoveDownTest : public PopupTest {
public:
    // Four older pop-ups in their slots, the oldest of which ignores its
    // close message, and a new pop-up that tells it to close.
    void Crowd() {
        for (int i = 0; i < 4; ++i) {
            sim::ForeignWindow w;
            if (!other) other = &desktop.AddThread(desktop.AddProcess(u"D:\\Other\\Quenlow.dll"));
            w.caption = ComposeTitleTag(LocalTime{2026, 12, 24, 9, 0, static_cast<std::uint16_t>(i), 0}, u":");
            w.className = "ThunderRT6FormDC";
            const int bottom = 1040 - 82 * i;
            w.bounds = {1500, bottom - 82, 1844, bottom};  // not right-aligned yet
            w.visible = i != 2;
            w.closeDestroys = false;
            olds.push_back(desktop.AddForeignWindow(*other, w));
        }
        const std::size_t postedBefore = ClosePostedTo().size();
        popup = host->Popup();
        ASSERT_EQ(RunningTimers(popup->hWnd()).count(25), 2u) << "the slide-in's and the move-down's";
        const std::vector<Hwnd> posted = ClosePostedTo();
        ASSERT_EQ(std::vector<Hwnd>(posted.begin() + postedBefore, posted.end()), std::vector<Hwnd>{olds[0]});
        for (Hwnd h : olds) before.push_back(Bounds(h));
    }
    std::vector<Hwnd> olds;
    std::vector<Rect> before;
    std::shared_ptr<FrmPopupMsg> popup;
};

TEST_F(MoveDownTest, OneNudgeOfTenPixelsForAllButTheOldest) {
    Crowd();
    desktop.Advance(25);
    EXPECT_EQ(RunningTimers(popup->hWnd()).count(25), 1u) << "the move-down runs once";
    EXPECT_EQ(Bounds(olds[0]), before[0]) << "entry 0 is never touched";
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(Bounds(olds[i]), (Rect{1576, before[i].top + 10, 1920, before[i].bottom + 10})) << i;
        EXPECT_TRUE(desktop.Window(olds[i])->topmost);
        // Made top-most but not shown: a hidden pop-up may be one waiting
        // for its turn under the limit, and only it shows itself.
        EXPECT_EQ(desktop.Window(olds[i])->visible, i != 2) << i;
    }
    desktop.Advance(75);
    ASSERT_TRUE(Rising(popup->hWnd()));
    for (int i = 1; i < 4; ++i) EXPECT_EQ(Bounds(olds[i]).top, before[i].top + 10) << "once only";
}

TEST_F(MoveDownTest, HandsOverWithoutMoving) {
    struct Case {
        const char* name;
        std::function<void(MoveDownTest&)> arrange;
    };
    const Case cases[] = {
        {"entry 1 gone", [](MoveDownTest& t) { t.desktop.DestroyWindow(t.olds[1]); }},
        {"entry 1 in the bottom slot",
         [](MoveDownTest& t) { t.host->thread.os().MoveWindow(t.olds[1], 1500, 958, 344, 82, true); }},
        {"fewer than two entries",
         [](MoveDownTest& t) {
             t.host->context.registry.strWindow.resize(1);
             t.host->context.registry.WindowCount = 0;
         }},
    };
    for (const Case& c : cases) {
        olds.clear();
        before.clear();
        Crowd();
        c.arrange(*this);
        std::vector<Rect> arranged;
        for (Hwnd h : olds) arranged.push_back(Bounds(h));
        desktop.Advance(25);
        for (std::size_t i = 0; i < olds.size(); ++i) EXPECT_EQ(Bounds(olds[i]), arranged[i]) << c.name << " " << i;
        // The re-stack and the slide-in take over.
        EXPECT_EQ(RunningTimers(popup->hWnd()), (std::multiset<std::uint32_t>{25, 100})) << c.name;
        desktop.CloseAllWindows();
        desktop.RunPending();
        for (Hwnd h : olds) desktop.DestroyWindow(h);
    }
}

TEST_F(PopupTest, ThreadsAndProcessesConvergeOnOneLayout) {
    Host& second = AddHost();
    Host& third = AddHost(&desktop.AddProcess(u"E:\\Third\\Quenlow.dll"));
    std::vector<std::pair<Host*, std::int32_t>> order{
        {host.get(), 0}, {&second, 1800}, {host.get(), 0}, {&third, 0}};
    std::vector<Hwnd> handles;
    int second_ = 0;
    for (auto& [who, height] : order) {
        desktop.SetLocalTime({2026, 12, 24, 9, 31, static_cast<std::uint16_t>(second_ += 2), 0});
        who->context.settings.PopupHeight = height;
        who->context.settings.DisplayTimeSeconds = 30;
        auto p = who->Popup();
        handles.push_back(p->hWnd());
        desktop.Advance(150);  // the next one starts while this one still rises
    }
    desktop.Advance(3000);
    // 1800 twips is 120 pixels; the others are 82 high.
    const int heights[] = {82, 120, 82, 82};
    int bottom = 1040;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Bounds(handles[i]), (Rect{1576, bottom - heights[i], 1920, bottom})) << i;
        bottom -= heights[i];
    }
    EXPECT_EQ(desktop.EventErrors(), 0) << desktop.LastEventError();
}

TEST_F(PopupTest, ClosingWhileRisingLetsTheThreadReStackAgain) {
    auto first = host->Popup();
    RunUntilShown(*first);
    auto second = host->Popup();
    desktop.Advance(50);
    ASSERT_TRUE(Rising(second->hWnd()));
    // The close image, clicked while the second one still rises.
    ClickCloseImage(second->hWnd());
    desktop.RunPending();
    EXPECT_FALSE(Alive(second->hWnd()));
    EXPECT_EQ(host->context.SlideInActive, 0);
    // The first one's periodic re-stack still runs.
    const Hwnd h1 = first->hWnd();
    host->thread.os().MoveWindow(h1, 500, 500, 344, 82, true);
    desktop.Advance(100);
    EXPECT_EQ(Bounds(h1), (Rect{1576, 958, 1920, 1040}));
}

TEST_P(MotionAtDpiTest, ClosingOneOfTwoRisingPopUpsLetsTheOtherRiseOnInSteps) {
    auto first = host->Popup();
    RunUntilShown(*first);
    auto second = host->Popup();
    desktop.Advance(50);
    auto third = host->Popup();
    desktop.Advance(25);
    const Hwnd h2 = second->hWnd(), h3 = third->hWnd();
    ASSERT_TRUE(Rising(h2));
    ASSERT_TRUE(Rising(h3));
    int top = Bounds(h2).top;
    std::vector<int> steps;
    ClickCloseImageAtDpi(h3);
    desktop.RunPending();
    ASSERT_FALSE(Alive(h3)) << "the click reached the close image";
    EXPECT_NE(host->context.SlideInActive, 0) << "the second one still rises";
    // It rises on, 100 twips a tick (the last step shorter), into its slot
    // above the first; no re-stack snaps it there.
    if (Bounds(h2).top != top) steps.push_back(top - Bounds(h2).top);
    top = Bounds(h2).top;
    while (Rising(h2) && desktop.Now() < 5000) {
        desktop.Advance(1);
        if (Bounds(h2).top != top) steps.push_back(top - Bounds(h2).top);
        top = Bounds(h2).top;
    }
    EXPECT_EQ(top, 1040 - 2 * Bounds(h2).Height());
    ASSERT_FALSE(steps.empty());
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_TRUE(steps[i] >= 1 && steps[i] <= LongStep()) << "step " << i << " of " << steps[i] << " pixels";
    EXPECT_EQ(host->context.SlideInActive, 0) << "its slide-in's end clears the flag";
}

TEST_F(PopupTest, EachWayOfClosingReleasesEverything) {
    struct Case {
        const char* name;
        std::int32_t displayTime;
        std::function<void(PopupTest&, FrmPopupMsg&)> close;
    };
    const Case cases[] = {
        {"display time", 1, [](PopupTest& t, FrmPopupMsg&) { t.desktop.Advance(1100); }},
        {"close image", 0,
         [](PopupTest& t, FrmPopupMsg& p) { t.ClickCloseImage(p.hWnd()); }},
        {"posted close", 0,
         [](PopupTest& t, FrmPopupMsg& p) {
             Host& poster = t.AddHost(&t.desktop.AddProcess(u"F:\\Poster.exe"));
             poster.thread.os().PostMessageA(p.hWnd(), kWmClose, 0, 0);
         }},
    };
    for (const Case& c : cases) {
        settings().DisplayTimeSeconds = c.displayTime;
        std::weak_ptr<FrmPopupMsg> weak;
        Hwnd h = 0;
        {
            auto popup = host->Popup();
            weak = popup;
            h = popup->hWnd();
            RunUntilShown(*popup);
            c.close(*this, *popup);
        }
        desktop.Advance(10);
        EXPECT_FALSE(Alive(h)) << c.name;
        EXPECT_TRUE(weak.expired()) << c.name;
        EXPECT_EQ(desktop.LiveTimerCount(), 0) << c.name;
        EXPECT_EQ(Form::LiveCount(), 0) << c.name;
        EXPECT_EQ(desktop.EventErrors(), 0) << desktop.LastEventError();
    }
}

TEST_F(PopupTest, WorkAreaBeyondThirtyTwoBitsLeavesWindowsWhereTheyAre) {
    auto popup = host->Popup();
    RunUntilShown(*popup);
    const Hwnd misplaced = AddTagged(59, {10, 10, 354, 92});
    // 2^31 twips at 15 twips per pixel.
    desktop.SetWorkArea({0, 0, 143165577, 1040});
    desktop.Advance(300);
    EXPECT_EQ(Bounds(misplaced), (Rect{10, 10, 354, 92}));
    EXPECT_EQ(Bounds(popup->hWnd()), (Rect{1576, 958, 1920, 1040}));
    // Unload still completes.
    other->os().PostMessageA(popup->hWnd(), kWmClose, 0, 0);
    desktop.Advance(10);
    EXPECT_FALSE(Alive(popup->hWnd()));
    EXPECT_EQ(desktop.EventErrors(), 0) << desktop.LastEventError();
}

}  // namespace
}  // namespace ql::testing_popup

namespace ql::testing_popup {
namespace {

TEST_P(MotionAtDpiTest, ARisingPopUpReStackedIntoASlotBelowItsTargetStillEndsItsSlideIn) {
    // The first pop-up of the thread rises alone; meanwhile six older ones
    // of another process appear, and a second pop-up of the thread starts in
    // the crowded case: it tells the four oldest to close, aims at the
    // seventh slot and hands over at once (its entry 1 is gone). Once the
    // first one's slide-in ends, this thread re-stacks every 100 ms and puts
    // the second one into its real slot, the fourth, far below its target:
    // four slide-in ticks never climb back to the target in between.
    settings().DisplayTimeSeconds = 30;
    auto first = host->Popup();
    desktop.Advance(150);  // half-way up
    std::vector<Hwnd> olds;
    for (int i = 0; i < 6; ++i) {
        const int bottom = 1040 - 82 * i;
        olds.push_back(AddTagged(i, {1576, bottom - 82, 1920, bottom}));
    }
    desktop.SetLocalTime({2026, 12, 24, 9, 31, 0, 0});
    settings().DisplayTimeSeconds = 1;
    auto second = host->Popup();
    const int height = Bounds(second->hWnd()).Height();
    // The crowded rule counts its own height for every other pop-up: the
    // seventh slot is 7 of its heights up, in twips, rounded once.
    // At high DPIs the seventh slot would stand above the work area, and
    // stops at its top.
    const int below7th = 1040 - static_cast<int>(std::nearbyint(6.0 * height * 1440 / GetParam() * GetParam() / 1440));
    const int start = std::max(below7th - height, 0) + height;
    ASSERT_EQ(Bounds(second->hWnd()).top, start) << "one height below the seventh slot";
    ASSERT_EQ(ClosePostedTo(), (std::vector<Hwnd>{olds[0], olds[1], olds[2], olds[3]}));
    RunUntilShown(*second, 3000);
    const Hwnd h2 = second->hWnd();
    EXPECT_TRUE(Topmost(first->hWnd()));
    EXPECT_TRUE(Topmost(h2)) << "its slide-in must end where the re-stack keeps it";
    // Above the two older ones that stayed and the first.
    EXPECT_EQ(Bounds(h2).top, 1040 - 2 * 82 - 2 * height);
    EXPECT_TRUE(desktop.Window(h2)->topmost);
    while (Alive(h2) && desktop.Now() < 20000) desktop.Advance(10);
    EXPECT_FALSE(Alive(h2)) << "and it closes on time";
}

}  // namespace
}  // namespace ql::testing_popup

namespace ql::testing_popup {
namespace {

TEST_P(MotionAtDpiTest, ANudgedRisingPopUpGoesOnRisingToItsTarget) {
    // Three older pop-ups of another program stand; a pop-up of a second
    // thread rises above them; while it rises, a crowded start-up here
    // nudges the older ones, the rising one among them, 10 pixels down.
    // The older ones are of the pop-ups' size at this DPI, so that the
    // second-oldest stands above the crowded one's bottom slot and is nudged.
    const Rect size = PopUpSize();
    const int hp = size.Height();
    other = &desktop.AddThread(desktop.AddProcess(u"D:\\Other\\Quenlow.dll"));
    std::vector<Hwnd> olds;
    for (int i = 0; i < 3; ++i) {
        sim::ForeignWindow w;
        w.caption = ComposeTitleTag(LocalTime{2026, 12, 24, 9, 0, static_cast<std::uint16_t>(i), 0}, u":");
        const int bottom = 1040 - hp * i;
        w.bounds = {1920 - size.Width(), bottom - hp, 1920, bottom};
        w.closeDestroys = false;
        olds.push_back(desktop.AddForeignWindow(*other, w));
    }
    Host& second = AddHost();
    second.context.settings.DisplayTimeSeconds = 0;
    desktop.SetLocalTime({2026, 12, 24, 9, 31, 0, 0});
    auto rising = second.Popup();
    const Hwnd h = rising->hWnd();
    const int height = Bounds(h).Height();
    ASSERT_EQ(Bounds(h).top, 1040 - 3 * hp) << "one height below the fourth slot";
    desktop.Advance(60);
    ASSERT_TRUE(Rising(h));
    desktop.SetLocalTime({2026, 12, 24, 9, 32, 0, 0});
    auto crowded = host->Popup();
    ASSERT_EQ(RunningTimers(crowded->hWnd()).count(25), 2u) << "the slide-in's and the move-down's";
    const int olderTop = Bounds(olds[1]).top;
    int top = Bounds(h).top;
    while (Rising(h) && desktop.Now() < 5000) {
        desktop.Advance(1);
        top = Bounds(h).top;
    }
    // (Where a slide-in step is 10 pixels too, the nudge and a tick of the
    // same moment may cancel out on the rising one: an older one shows it.)
    ASSERT_EQ(Bounds(olds[1]).top, olderTop + 10) << "the move-down pass nudged the older ones";
    EXPECT_EQ(top, 1040 - 3 * hp - height) << "it rose on to its target, the fourth slot";
}

}  // namespace
}  // namespace ql::testing_popup
