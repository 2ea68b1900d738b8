// What a re-stack tick costs and what it may leave out: with the platform
// calls counted, an idle tick makes no enumeration and no move; after any
// change that can move a slot the next tick lays out exactly what a full
// re-stack would. Also: the limit of four, a hung host, the focus.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "tests/popup/popup_fixture.h"

namespace ql::testing_popup {
namespace {

TEST(MovedDownByPixels, FindsTheNudgeAtEveryDpiAndStartPosition) {
    // Tops as a form reads them back: whole pixels times its twips per
    // pixel, in single precision. A difference of such twips is inexact
    // where a pixel is not a whole number of twips.
    for (int dpi : {96, 120, 144, 168, 192, 216, 240, 288}) {
        const float twipsPerPixel = 1440.0f / static_cast<float>(dpi);
        int wrong = 0;
        for (int y = -200; y < 2400; ++y) {
            const float before = static_cast<float>(y) * twipsPerPixel;
            for (int moved : {-10, 0, 9, 10, 11}) {
                const float now = static_cast<float>(y + moved) * twipsPerPixel;
                if (MovedDownByPixels(before, now, twipsPerPixel, 10) != (moved == 10)) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << dpi << " dpi";
    }
}

class ReStackTest : public PopupTest {
public:
    // Every tagged window's bounds, by handle.
    std::map<Hwnd, Rect> Layout() const {
        std::map<Hwnd, Rect> out;
        for (const sim::WindowInfo& w : desktop.TopLevelWindows())
            if (IsPopupTitle(w.caption)) out[w.handle] = w.bounds;
        return out;
    }
    // Runs the machine until the host thread's next re-stack tick has
    // run, then what that tick asked of other threads.
    void RunOneTick() {
        const std::uint64_t before = host->context.restack.lastReStackMs;
        for (int i = 0; i < 400 && host->context.restack.lastReStackMs == before; ++i) desktop.Advance(1);
        ASSERT_NE(host->context.restack.lastReStackMs, before) << "no re-stack tick came";
        desktop.RunPending();
    }
    // The layout a full re-stack makes from here, run by the driver.
    std::map<Hwnd, Rect> FullReStackLayout(FrmPopupMsg& driver) {
        host->context.restack.valid = false;
        driver.ReOrderWindowPosition();
        desktop.RunPending();
        return Layout();
    }
    // Two pop-ups of this thread and one of another process standing,
    // settled, and one idle tick done.
    void Settle() {
        settings().DisplayTimeSeconds = 0;
        desktop.SetLocalTime({2026, 12, 24, 9, 30, 0, 0});
        mine.push_back(host->Popup());
        RunUntilShown(*mine.back());
        theirs = &AddHost(&desktop.AddProcess(u"G:\\Theirs\\Quenlow.dll"));
        theirs->context.settings.DisplayTimeSeconds = 0;
        desktop.SetLocalTime({2026, 12, 24, 9, 30, 5, 0});
        theirPopup = theirs->Popup();
        RunUntilShown(*theirPopup);
        desktop.SetLocalTime({2026, 12, 24, 9, 30, 10, 0});
        mine.push_back(host->Popup());
        RunUntilShown(*mine.back());
        desktop.Advance(500);
    }
    // A pop-up of another host, settled, whose thread then stops answering
    // (where its window stood is in stuckAt); then one of this host's with
    // that display time, shown and half a second on.
    void HangAHostThenPopup(std::int32_t displayTimeSeconds) {
        hung = &AddHost(&desktop.AddProcess(u"K:\\Hung\\Quenlow.dll"));
        hung->context.settings.DisplayTimeSeconds = 0;
        stuck = hung->Popup();
        RunUntilShown(*stuck);
        desktop.Advance(200);
        hung->thread.SetHung(true);
        stuckAt = Bounds(stuck->hWnd());
        settings().DisplayTimeSeconds = displayTimeSeconds;
        desktop.SetLocalTime({2026, 12, 24, 9, 45, 0, 0});
        ownPopup = host->Popup();
        RunUntilShown(*ownPopup);
        desktop.Advance(500);
    }
    std::vector<std::shared_ptr<FrmPopupMsg>> mine;
    Host* hung = nullptr;
    std::shared_ptr<FrmPopupMsg> stuck, ownPopup;
    Rect stuckAt;
    Host* theirs = nullptr;
    std::shared_ptr<FrmPopupMsg> theirPopup;
    std::shared_ptr<FrmPopupMsg> extra;
};

TEST_F(ReStackTest, AnIdleTickMakesNoEnumerationAndNoMove) {
    Settle();
    ASSERT_EQ(Layout().size(), 3u);
    const sim::CallCounts before = desktop.Calls();
    desktop.Advance(1000);  // ten ticks of each of the two threads
    const sim::CallCounts& after = desktop.Calls();
    EXPECT_EQ(after.enumWindows, before.enumWindows);
    EXPECT_EQ(after.getWindowText, before.getWindowText);
    EXPECT_EQ(after.moveWindow, before.moveWindow);
    EXPECT_EQ(after.setWindowPos, before.setWindowPos);
    // What proves it: the work area and one rectangle per slot, per thread
    // per tick (two threads, ten ticks, three slots).
    EXPECT_LE(after.getWindowRect - before.getWindowRect, 2 * 10 * 3 + 6);
    EXPECT_EQ(desktop.EventErrors(), 0) << desktop.LastEventError();
}

TEST_F(ReStackTest, MoreReportsThanTheWatchKeepsMeanAFullReStack) {
    Settle();
    other = &desktop.AddThread(desktop.AddProcess(u"H:\\Other.exe"));
    long before = desktop.Calls().enumWindows;
    // Untagged windows, a few: each is looked at, none costs an enumeration.
    for (int i = 0; i < 3; ++i) desktop.AddForeignWindow(*other, {});
    desktop.Advance(300);
    EXPECT_EQ(desktop.Calls().enumWindows, before);
    // More than the watch keeps: nothing is proven, each thread looks once.
    for (std::size_t i = 0; i <= sim::Desktop::kWatchCapacity; ++i) desktop.AddForeignWindow(*other, {});
    desktop.Advance(300);
    EXPECT_EQ(desktop.Calls().enumWindows, before + 2);
}

TEST_F(ReStackTest, WithoutAWatchEveryTickEnumeratesOncePerThread) {
    desktop.SetWatchSupported(false);
    Settle();
    const sim::CallCounts before = desktop.Calls();
    desktop.Advance(1000);
    const long enumerations = desktop.Calls().enumWindows - before.enumWindows;
    // Two threads, ten ticks each: one enumeration per thread per tick,
    // however many pop-ups a thread has.
    EXPECT_GE(enumerations, 18);
    EXPECT_LE(enumerations, 22);
    EXPECT_EQ(desktop.Calls().setWindowPos, before.setWindowPos) << "nothing out of place: nothing moved";
    EXPECT_EQ(desktop.Calls().moveWindow, before.moveWindow);
}

TEST_F(ReStackTest, AfterEachChangeTheNextTickLaysOutWhatAFullReStackWould) {
    // What the tick does to the layout.
    enum Effect { kMovesSlots, kUndoesTheChange, kNothing };
    struct Case {
        const char* name;
        std::function<void(ReStackTest&)> change;
        Effect effect;
    };
    const Case cases[] = {
        {"a pop-up opens in another thread",
         [](ReStackTest& t) {
             Host& next = t.AddHost();
             t.desktop.SetLocalTime({2026, 12, 24, 9, 31, 0, 0});
             next.context.settings.DisplayTimeSeconds = 0;
             t.extra = next.Popup();
             t.RunUntilShown(*t.extra);
         },
         kMovesSlots},
        {"a pop-up of another process closes",
         [](ReStackTest& t) {
             t.theirs->thread.os().PostMessageA(t.theirPopup->hWnd(), kWmClose, 0, 0);
             t.desktop.RunPending();
         },
         kMovesSlots},
        {"the other host dies", [](ReStackTest& t) { t.desktop.KillThread(t.theirs->thread); }, kMovesSlots},
        {"a window of another program appears with the tag",
         [](ReStackTest& t) { t.AddTagged(1, {5, 5, 105, 45}); },
         kMovesSlots},
        {"a window of another program is retitled with the tag",
         [](ReStackTest& t) {
             sim::ForeignWindow w;
             w.caption = u"Untitled - Notepad";
             w.bounds = {5, 5, 305, 105};
             const Hwnd h = t.desktop.AddForeignWindow(*t.other, w);
             t.desktop.Advance(300);
             t.desktop.SetWindowCaption(
                 h, ComposeTitleTag(LocalTime{2026, 12, 24, 9, 0, 1, 0}, u":"));
         },
         kMovesSlots},
        {"a tagged window is retitled newer",
         [](ReStackTest& t) {
             t.desktop.SetWindowCaption(t.theirPopup->hWnd(),
                                        ComposeTitleTag(LocalTime{2026, 12, 24, 11, 0, 0, 0}, u":"));
         },
         kMovesSlots},
        {"another program moves a tagged window",
         [](ReStackTest& t) { t.other->os().MoveWindow(t.mine[0]->hWnd(), 100, 200, 344, 82, true); },
         kUndoesTheChange},
        {"another program resizes a tagged window",
         [](ReStackTest& t) { t.other->os().MoveWindow(t.mine[0]->hWnd(), 1576, 958, 344, 120, true); },
         kMovesSlots},
        {"the work area changes", [](ReStackTest& t) { t.desktop.SetWorkArea({0, 0, 1920, 1000}); }, kMovesSlots},
        {"the DPI changes and a pop-up of the new DPI joins",
         [](ReStackTest& t) {
             t.desktop.SetDpi(120);
             t.desktop.SetLocalTime({2026, 12, 24, 9, 32, 0, 0});
             t.extra = t.host->Popup();
             t.RunUntilShown(*t.extra);
         },
         kMovesSlots},
        {"an untagged window appears", [](ReStackTest& t) { t.desktop.AddForeignWindow(*t.other, {}); }, kNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        other = &desktop.AddThread(desktop.AddProcess(u"H:\\Other.exe"));
        Settle();
        const std::map<Hwnd, Rect> before = Layout();
        c.change(*this);
        const std::map<Hwnd, Rect> changed = Layout();
        RunOneTick();
        const std::map<Hwnd, Rect> tick = Layout();
        EXPECT_EQ(tick, FullReStackLayout(*mine.back()));
        switch (c.effect) {
            case kMovesSlots: EXPECT_NE(tick, before) << "the change moves a slot"; break;
            case kUndoesTheChange:
                EXPECT_NE(changed, before);
                EXPECT_EQ(tick, before);
                break;
            case kNothing: EXPECT_EQ(tick, before); break;
        }
        // Whatever stands is right-aligned and stacked from the bottom.
        int bottom = desktop.WorkArea().Height();
        std::vector<std::pair<std::u16string, Rect>> byTag;
        for (const sim::WindowInfo& w : desktop.TopLevelWindows())
            if (IsPopupTitle(w.caption)) byTag.push_back({w.caption, w.bounds});
        std::sort(byTag.begin(), byTag.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [tag, r] : byTag) {
            EXPECT_EQ(r.right, desktop.WorkArea().Width());
            EXPECT_EQ(r.bottom, bottom);
            bottom = r.top;
        }
        EXPECT_EQ(desktop.EventErrors(), 0) << desktop.LastEventError();
        desktop.CloseAllWindows();
        desktop.RunPending();
        for (const sim::WindowInfo& w : desktop.TopLevelWindows()) desktop.DestroyWindow(w.handle);
        desktop.SetWorkArea({0, 0, 1920, 1040});
        desktop.SetDpi(96);
        mine.clear();
        theirPopup.reset();
        extra.reset();
    }
}

TEST_F(ReStackTest, MoreThanFourStandingTheOldestBeyondFourAreToldToCloseOnceAndAllStandOnScreen) {
    // Two pop-ups of two threads stand; five start-ups elsewhere missed them
    // and each other and left their windows standing high above, the first
    // of which ignores close messages.
    settings().DisplayTimeSeconds = 0;
    auto oldest = host->Popup();
    RunUntilShown(*oldest);
    const Hwnd oldestHwnd = oldest->hWnd();
    Host& second = AddHost();
    second.context.settings.DisplayTimeSeconds = 0;
    desktop.SetLocalTime({2026, 12, 24, 9, 45, 0, 0});
    auto newest = second.Popup();
    RunUntilShown(*newest);
    other = &desktop.AddThread(desktop.AddProcess(u"D:\\Other\\Quenlow.dll"));
    std::vector<Hwnd> others;
    for (int i = 0; i < 5; ++i) {
        sim::ForeignWindow w;
        w.caption = ComposeTitleTag(LocalTime{2026, 12, 24, 9, 40, static_cast<std::uint16_t>(i), 0}, u":");
        w.bounds = {1576, -500 + 82 * i, 1920, -418 + 82 * i};
        w.closeDestroys = i != 0;
        others.push_back(desktop.AddForeignWindow(*other, w));
    }
    const std::size_t postedBefore = ClosePostedTo().size();
    desktop.Advance(2000);
    std::vector<Hwnd> posted = ClosePostedTo();
    posted.erase(posted.begin(), posted.begin() + static_cast<std::ptrdiff_t>(postedBefore));
    // Seven standing: the three oldest are told, at most once by each of the
    // two threads, the one that ignores it never again.
    for (Hwnd h : {oldestHwnd, others[0], others[1]}) {
        const auto n = std::count(posted.begin(), posted.end(), h);
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 2);
    }
    EXPECT_EQ(posted.size(), static_cast<std::size_t>(std::count_if(posted.begin(), posted.end(), [&](Hwnd h) {
                  return h == oldestHwnd || h == others[0] || h == others[1];
              })));
    EXPECT_FALSE(Alive(oldestHwnd));
    EXPECT_FALSE(Alive(others[1]));
    // The one that ignored it, the other three and the newest: all on
    // screen, stacked from the bottom.
    const std::map<Hwnd, Rect> standing = Layout();
    EXPECT_EQ(standing.size(), 5u);
    for (const auto& [h, r] : standing) EXPECT_GE(r.top, 1040 - 5 * 82);
    EXPECT_EQ(Bounds(newest->hWnd()), (Rect{1576, 1040 - 5 * 82, 1920, 1040 - 4 * 82}));
    EXPECT_EQ(desktop.EventErrors(), 0) << desktop.LastEventError();
}

TEST_F(ReStackTest, AHungHostHoldsNoOtherThread) {
    // Another pop-up, a re-stack that would move the hung one, closing.
    HangAHostThenPopup(1);
    other = &desktop.AddThread(desktop.AddProcess(u"D:\\Other.exe"));
    AddTagged(0, {0, 0, 344, 82});  // older than both: it takes the bottom slot
    desktop.Advance(2000);
    EXPECT_EQ(desktop.Calls().waitsOnHungThread, 0);
    EXPECT_EQ(Bounds(stuck->hWnd()), stuckAt) << "a hung window stays where it is";
    EXPECT_FALSE(Alive(ownPopup->hWnd())) << "the other pop-up went on and closed on time";
    hung->thread.SetHung(false);
    desktop.Advance(300);
    EXPECT_EQ(Bounds(stuck->hWnd()).bottom, 1040 - 82) << "released, it takes its slot";
}

TEST_F(ReStackTest, AHungHostIsAskedOnceForEachPlaceItIsGiven) {
    HangAHostThenPopup(0);
    const int afterStartUp = desktop.PendingWindowPosCount(hung->thread);
    // An older window takes the bottom slot: the hung one is given the slot
    // above, and fifty ticks see it still out of it.
    other = &desktop.AddThread(desktop.AddProcess(u"D:\\Other.exe"));
    AddTagged(1, {0, 0, 344, 82});
    desktop.Advance(5000);
    ASSERT_TRUE(Alive(ownPopup->hWnd()));
    EXPECT_EQ(desktop.PendingWindowPosCount(hung->thread), afterStartUp + 1);
    // Another older one: a slot that differs from the one last asked is
    // asked once more, and again only once.
    AddTagged(0, {0, 0, 344, 82});
    desktop.Advance(5000);
    ASSERT_TRUE(Alive(ownPopup->hWnd()));
    EXPECT_EQ(desktop.PendingWindowPosCount(hung->thread), afterStartUp + 2);
    hung->thread.SetHung(false);
    desktop.Advance(300);
    EXPECT_EQ(Bounds(stuck->hWnd()).bottom, 1040 - 2 * 82) << "released, it takes its slot";
    EXPECT_EQ(desktop.PendingWindowPosCount(hung->thread), 0);
    EXPECT_EQ(desktop.EventErrors(), 0) << desktop.LastEventError();
}

TEST_F(ReStackTest, AGapClosesWithinOneTickOfTheRemainingPopUp) {
    // Two pop-ups of this thread; the second is created some time after the
    // first has risen, which sets how far apart their re-stack ticks fall.
    // The first is closed 1 ms after a re-stack of its own tick: the second
    // drops into the gap at its own next tick, whatever the phase.
    for (int offsetMs = 0; offsetMs <= 95; offsetMs += 5) {
        SCOPED_TRACE(offsetMs);
        settings().DisplayTimeSeconds = 0;
        desktop.SetLocalTime({2026, 12, 24, 9, 30, 0, 0});
        auto first = host->Popup();
        RunUntilShown(*first);
        desktop.Advance(static_cast<std::uint64_t>(offsetMs));
        desktop.SetLocalTime({2026, 12, 24, 9, 30, 5, 0});
        auto second = host->Popup();
        RunUntilShown(*second);
        desktop.Advance(300);
        const Hwnd h1 = first->hWnd(), h2 = second->hWnd();
        ASSERT_EQ(Bounds(h2).top, 958 - 82);
        // Until a tick of the first one has re-stacked; where the second's
        // ticks come just before the first's, only the second's re-stack.
        ReStackState& memo = host->context.restack;
        const Hwnd wanted = memo.lastReStacker == h2 && offsetMs < 25 ? h2 : h1;
        std::uint64_t seen = memo.lastReStackMs;
        for (int i = 0; i < 400 && !(memo.lastReStackMs != seen && memo.lastReStacker == wanted); ++i) {
            seen = memo.lastReStackMs;
            desktop.Advance(1);
        }
        ASSERT_EQ(memo.lastReStacker, wanted) << "no re-stack tick came";
        desktop.Advance(1);
        ClickCloseImage(h1);
        desktop.RunPending();
        ASSERT_FALSE(Alive(h1)) << "the click reached the close image";
        const std::uint64_t closedAt = desktop.Now();
        while (Bounds(h2).top != 958 && desktop.Now() - closedAt < 500) desktop.Advance(1);
        EXPECT_EQ(Bounds(h2).top, 958);
        EXPECT_LE(desktop.Now() - closedAt, kReStackTickMs) << "the gap waited longer than one tick";
        desktop.CloseAllWindows();
        desktop.RunPending();
    }
}

TEST_F(ReStackTest, AWindowMovedOffItsSlotIsPutBack) {
    // Another program's tagged window reaches its slot through this
    // thread's re-stack; then something moves it away, at once or later.
    const Rect slot{1576, 958, 1920, 1040};
    for (int afterMs : {0, 1, 99, 150, 1000}) {
        SCOPED_TRACE(afterMs);
        settings().DisplayTimeSeconds = 0;
        auto popup = host->Popup();
        RunUntilShown(*popup);
        const Hwnd w = AddTagged(0, {0, 0, 344, 82});  // older: the bottom slot is its
        for (int t = 0; t < 1000 && Bounds(w) != slot; ++t) desktop.Advance(1);
        ASSERT_EQ(Bounds(w), slot);
        desktop.Advance(static_cast<std::uint64_t>(afterMs));
        other->os().MoveWindow(w, 100, 100, 344, 82, true);
        ASSERT_EQ(Bounds(w), (Rect{100, 100, 444, 182}));
        desktop.Advance(2000);
        EXPECT_EQ(Bounds(w), slot);
        desktop.CloseAllWindows();
        desktop.RunPending();
        desktop.DestroyWindow(w);
    }
}

TEST_F(ReStackTest, NoPopUpEverActivatesAWindow) {
    // Start-up alone and above others, the crowded case with its nudge, the
    // slide-in's last step and the re-stacks.
    for (int i = 0; i < 6; ++i) {
        settings().DisplayTimeSeconds = 0;
        desktop.SetLocalTime({2026, 12, 24, 10, 0, static_cast<std::uint16_t>(i), 0});
        auto popup = host->Popup();
        desktop.Advance(i % 2 ? 60 : 600);
    }
    desktop.Advance(2000);
    for (const sim::WindowInfo& w : desktop.TopLevelWindows()) EXPECT_EQ(w.activations, 0) << w.title;
}

}  // namespace
}  // namespace ql::testing_popup
