// The simulated desktop's window manager: z-order bands, placements,
// posted messages, timers across threads, dead handles, re-entrant
// handlers, input routing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/desktop.h"

namespace ql::sim {
namespace {

// Writes every event a window gets into a shared log, as "name event".
class Recorder : public NativeWindowEvents {
public:
    Recorder(std::vector<std::string>& log, std::string name, Desktop* desktop = nullptr)
        : log_(log), name_(std::move(name)), desktop_(desktop) {}
    std::function<void(int)> onTimer;
    std::function<void()> onClose;

    void OnTimer(int id) override {
        log_.push_back(Stamp() + name_ + " timer " + std::to_string(id));
        if (onTimer) onTimer(id);
    }
    void OnCloseRequest() override {
        log_.push_back(Stamp() + name_ + " close");
        if (onClose) onClose();
    }
    bool logSizes = true;
    void OnSized(int w, int h) override {
        if (logSizes) log_.push_back(name_ + " sized " + std::to_string(w) + "x" + std::to_string(h));
    }
    void OnMouseMove(int x, int y) override { log_.push_back(name_ + " move " + Pt(x, y)); }
    void OnMouseDown(MouseButton, int x, int y) override { log_.push_back(name_ + " down " + Pt(x, y)); }
    void OnMouseUp(MouseButton, int x, int y) override { log_.push_back(name_ + " up " + Pt(x, y)); }
    void OnMouseLeave() override { log_.push_back(name_ + " leave"); }

private:
    std::string Stamp() const { return desktop_ ? std::to_string(desktop_->Now()) + " " : ""; }
    static std::string Pt(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
    std::vector<std::string>& log_;
    std::string name_;
    Desktop* desktop_;
};

class SimDesktopTest : public ::testing::Test {
protected:
    Desktop desktop;
    Process& process = desktop.AddProcess(u"C:\\Program Files\\Quenlow\\Quenlow.dll");
    Thread& a = desktop.AddThread(process);
    Thread& b = desktop.AddThread(desktop.AddProcess(u"D:\\Other\\Quenlow.dll"));
    std::vector<std::string> log;

    struct Win {
        std::unique_ptr<Recorder> events;
        std::unique_ptr<NativeWindow> window;
        Hwnd Handle() const { return window->Handle(); }
    };
    Win Make(Thread& thread, const std::string& name, Rect bounds = {0, 0, 100, 50}) {
        Win w;
        w.events = std::make_unique<Recorder>(log, name, &desktop);
        w.window = thread.windows().CreateTopLevel(w.events.get(), TopLevelStyle{});
        w.events->logSizes = false;  // the set-up's own size is no event of interest
        w.window->SetBounds(bounds);
        w.events->logSizes = true;
        w.window->Show(true);
        return w;
    }
    std::vector<Hwnd> Z() const { return desktop.ZOrder(); }
};

TEST_F(SimDesktopTest, ZOrderKeepsTheTopMostBandAboveTheNormalOne) {
    Win w1 = Make(a, "1"), w2 = Make(a, "2"), w3 = Make(b, "3");
    const Hwnd h1 = w1.Handle(), h2 = w2.Handle(), h3 = w3.Handle();
    Os& os = a.os();
    constexpr std::uint32_t kKeep = kSwpNoMove | kSwpNoSize | kSwpNoActivate;
    // Each step acts on the result of the one before.
    struct Step {
        Hwnd window;
        Hwnd insertAfter;
        std::vector<Hwnd> expected;
        std::vector<bool> topmost;  // of expected, in order
    };
    const std::vector<Step> steps = {
        {0, 0, {h3, h2, h1}, {false, false, false}},          // newest on top
        {h1, kHwndTopmost, {h1, h3, h2}, {true, false, false}},
        {h2, kHwndTop, {h1, h2, h3}, {true, false, false}},   // top of its own band only
        {h3, kHwndTopmost, {h3, h1, h2}, {true, true, false}},
        {h1, kHwndTop, {h1, h3, h2}, {true, true, false}},
        {h3, kHwndNoTopmost, {h1, h3, h2}, {true, false, false}},  // top of the normal band
        {h2, kHwndNoTopmost, {h1, h3, h2}, {true, false, false}},  // already normal: no effect
        {h1, kHwndBottom, {h3, h2, h1}, {false, false, false}},    // bottom loses top-most
        {h1, h3, {h3, h1, h2}, {false, false, false}},             // directly below h3
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        if (s.window) {
            EXPECT_TRUE(os.SetWindowPos(s.window, s.insertAfter, 0, 0, 0, 0, kKeep));
        }
        EXPECT_EQ(Z(), s.expected) << "step " << i;
        for (std::size_t k = 0; k < s.expected.size(); ++k) {
            EXPECT_EQ(desktop.Window(s.expected[k])->topmost, s.topmost[k]) << "step " << i;
            EXPECT_EQ((os.GetWindowLongA(s.expected[k], kGwlExStyle) & kWsExTopmost) != 0, s.topmost[k]);
        }
    }
    // A new window opens at the top of the normal band, below top-most ones.
    a.os().SetWindowPos(h2, kHwndTopmost, 0, 0, 0, 0, kKeep);
    Win w4 = Make(b, "4");
    EXPECT_EQ(Z(), (std::vector<Hwnd>{h2, w4.Handle(), h3, h1}));
    // Enumeration follows the z-order, across threads and processes.
    std::vector<Hwnd> seen;
    a.os().EnumWindows(
        [](Hwnd h, std::intptr_t p) {
            reinterpret_cast<std::vector<Hwnd>*>(p)->push_back(h);
            return 1;
        },
        reinterpret_cast<std::intptr_t>(&seen));
    EXPECT_EQ(seen, Z());
}

TEST_F(SimDesktopTest, PlacementIsInWorkspaceCoordinatesExceptForToolWindows) {
    struct Case {
        const char* what;
        Rect workArea;
        std::int32_t exStyle;
        Rect expected;  // for a window at screen 1500,900 - 1844,982
    };
    const Case cases[] = {
        {"taskbar at the bottom", {0, 0, 1920, 1040}, 0, {1500, 900, 1844, 982}},
        {"taskbar on top", {0, 40, 1920, 1080}, 0, {1500, 860, 1844, 942}},
        {"taskbar on the left", {60, 0, 1920, 1080}, 0, {1440, 900, 1784, 982}},
        {"tool window, taskbar on the left", {60, 0, 1920, 1080}, kWsExToolWindow, {1500, 900, 1844, 982}},
        {"layered, taskbar on top", {0, 40, 1920, 1080}, kWsExLayered, {1500, 860, 1844, 942}},
    };
    Win w = Make(a, "w", {1500, 900, 1844, 982});
    for (const Case& c : cases) {
        desktop.SetWorkArea(c.workArea);
        b.os().SetWindowLongA(w.Handle(), kGwlExStyle, c.exStyle);
        WindowPlacement p;
        ASSERT_TRUE(b.os().GetWindowPlacement(w.Handle(), &p)) << c.what;
        EXPECT_EQ(p.rcNormalPosition, c.expected) << c.what;
        EXPECT_EQ(p.length, 44u);
        Rect area;
        ASSERT_TRUE(b.os().SystemParametersInfoWorkArea(&area));
        EXPECT_EQ(area, c.workArea);
        // Moves stay in screen coordinates.
        EXPECT_EQ(desktop.Window(w.Handle())->bounds, (Rect{1500, 900, 1844, 982}));
    }
    desktop.SetWorkAreaFails(true);
    Rect untouched{1, 2, 3, 4};
    EXPECT_FALSE(a.os().SystemParametersInfoWorkArea(&untouched));
    EXPECT_EQ(untouched, (Rect{1, 2, 3, 4}));
}

TEST_F(SimDesktopTest, PostedClosesArriveInOrderWhenTheOwningThreadPumps) {
    Win a1 = Make(a, "a1"), a2 = Make(a, "a2"), b1 = Make(b, "b1"), b2 = Make(b, "b2");
    // Thread a closes a window of b, then one of its own, then another of b.
    EXPECT_TRUE(a.os().PostMessageA(b2.Handle(), kWmClose, 0, 0));
    EXPECT_TRUE(a.os().PostMessageA(a1.Handle(), kWmClose, 0, 0));
    EXPECT_TRUE(a.os().PostMessageA(b1.Handle(), kWmClose, 0, 0));
    EXPECT_TRUE(log.empty());  // nothing runs before a thread pumps
    EXPECT_EQ(desktop.PendingMessageCount(), 3);

    b.DoEvents();  // only b's own queue
    EXPECT_EQ(log, (std::vector<std::string>{"0 b2 close", "0 b1 close"}));
    log.clear();
    desktop.RunPending();
    EXPECT_EQ(log, (std::vector<std::string>{"1 a1 close"}));  // b's DoEvents took 1 ms

    // A message to a window that dies before its thread pumps is dropped;
    // one to a dead window is refused.
    log.clear();
    const Hwnd h2 = a2.Handle();
    EXPECT_TRUE(b.os().PostMessageA(h2, kWmClose, 0, 0));
    a2.window.reset();
    EXPECT_FALSE(b.os().PostMessageA(h2, kWmClose, 0, 0));
    desktop.Advance(10);
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(desktop.PostedMessages().size(), 5u);
    EXPECT_FALSE(desktop.PostedMessages().back().accepted);
    EXPECT_EQ(desktop.PostedMessages()[0].fromThreadId, a.Id());

    // Another program's window closes by default.
    const Hwnd foreign = desktop.AddForeignWindow(b, {.caption = u"Untitled - Notepad"});
    a.os().PostMessageA(foreign, kWmClose, 0, 0);
    EXPECT_TRUE(desktop.Window(foreign).has_value() && !desktop.Window(foreign)->destroyed);
    desktop.RunPending();
    EXPECT_TRUE(desktop.Window(foreign)->destroyed);
}

TEST_F(SimDesktopTest, TimersOfTwoThreadsFireInTimeOrder) {
    Win wa = Make(a, "A"), wb = Make(b, "B");
    wb.window->StartTimer(1, 50);  // started first, on the later thread
    wa.window->StartTimer(1, 25);
    wa.window->StartTimer(2, 50);
    wa.window->StartTimer(3, 0);   // 0 never fires
    desktop.Advance(100);
    // At equal times: the thread made first, then the timer started first.
    EXPECT_EQ(log, (std::vector<std::string>{"25 A timer 1", "50 A timer 1", "50 A timer 2", "50 B timer 1",
                                             "75 A timer 1", "100 A timer 1", "100 A timer 2",
                                             "100 B timer 1"}));
    EXPECT_EQ(desktop.Now(), 100u);

    // A restart counts from the restart; a stop inside a handler holds.
    log.clear();
    desktop.Advance(10);                 // t = 110
    wa.window->StartTimer(2, 50);        // due 160, not 150
    wa.window->StopTimer(1);
    wb.events->onTimer = [&](int) { wb.window->StopTimer(1); };
    desktop.Advance(100);
    EXPECT_EQ(log, (std::vector<std::string>{"150 B timer 1", "160 A timer 2", "210 A timer 2"}));

    // A handler that holds the clock (Sleep) gets its missed ticks as one.
    log.clear();
    wa.events->onTimer = [&](int) {
        if (desktop.Now() == 260) a.os().Sleep(120);
    };
    desktop.Advance(200);  // 210 -> 410
    EXPECT_EQ(log, (std::vector<std::string>{"260 A timer 2", "380 A timer 2"}));
    EXPECT_EQ(desktop.Timers(wa.Handle()).at(0).nextDue, 430u);
}

TEST_F(SimDesktopTest, DeadHandlesFailEveryCall) {
    Win w = Make(a, "w", {10, 20, 110, 70});
    Os& os = b.os();
    os.SetWindowLongA(w.Handle(), kGwlExStyle, kWsExLayered);
    ASSERT_TRUE(os.SetLayeredWindowAttributes(w.Handle(), 0, 128, kLwaAlpha));
    a.os().SetWindowPos(w.Handle(), kHwndTopmost, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize);
    w.window->SetCaption(u"Tagged");
    w.window->StartTimer(1, 10);
    const Hwnd h = w.Handle();
    w.window.reset();

    EXPECT_EQ(os.GetWindowTextLengthA(h), 0);
    char text[16] = "garbage";
    EXPECT_EQ(os.GetWindowTextA(h, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(os.GetClassNameA(h, text, sizeof text), 0);
    EXPECT_EQ(os.IsWindowVisible(h), 0);
    WindowPlacement p;
    p.rcNormalPosition = {7, 7, 7, 7};
    EXPECT_FALSE(os.GetWindowPlacement(h, &p));
    EXPECT_EQ(p.rcNormalPosition, (Rect{7, 7, 7, 7}));  // the caller's own zeros stay
    EXPECT_EQ(os.GetWindowLongA(h, kGwlExStyle), 0);
    EXPECT_EQ(os.SetWindowLongA(h, kGwlExStyle, kWsExLayered), 0);
    EXPECT_FALSE(os.SetLayeredWindowAttributes(h, 0, 10, kLwaAlpha));
    EXPECT_FALSE(os.SetWindowPos(h, kHwndTop, 0, 0, 10, 10, 0));
    EXPECT_FALSE(os.MoveWindow(h, 0, 0, 10, 10, true));
    EXPECT_FALSE(os.PostMessageA(h, kWmClose, 0, 0));
    EXPECT_TRUE(Z().empty());
    EXPECT_EQ(desktop.LiveWindowCount(), 0);
    EXPECT_EQ(desktop.LiveTimerCount(), 0);
    desktop.Advance(50);
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(desktop.Window(h).has_value());
    EXPECT_TRUE(desktop.Window(h)->destroyed);
    // Handles are never reused.
    Win next = Make(a, "next");
    EXPECT_NE(next.Handle(), h);
}

TEST_F(SimDesktopTest, HandlersMayDestroyCreateAndPumpWhileTimeRuns) {
    Win w1 = Make(a, "1"), w2 = Make(a, "2");
    Win made;
    w1.window->StartTimer(1, 10);
    w2.window->StartTimer(1, 10);  // due at the same moment as w1's
    w1.events->onTimer = [&](int) {
        if (!made.window) {
            w2.window.reset();               // its due tick must not come
            made = Make(b, "made");          // a window made in a handler...
            made.window->StartTimer(7, 5);   // ...with a timer of its own
            b.os().PostMessageA(w1.Handle(), kWmClose, 0, 0);
            a.DoEvents();                    // delivers the close at once
            if (w1.window) w1.window->StopTimer(1);
        }
    };
    w1.events->onClose = [&] { w1.window.reset(); };  // destroys the window in its own event
    desktop.Advance(30);
    EXPECT_EQ(log, (std::vector<std::string>{"10 1 timer 1", "10 1 close", "15 made timer 7",
                                             "20 made timer 7", "25 made timer 7", "30 made timer 7"}));
    EXPECT_EQ(desktop.EventErrors(), 0);
    EXPECT_EQ(desktop.LiveWindowCount(), 1);
}

TEST_F(SimDesktopTest, AWaitThatPumpsUntilTheClockMovesEndsAndRunsTheThreadsTimers) {
    Win mine = Make(a, "mine"), other = Make(b, "other");
    mine.window->StartTimer(1, 10);
    other.window->StartTimer(1, 10);
    // A start-up that waits up to 25 ms for something that never comes.
    Os& os = a.os();
    const std::uint64_t start = os.TickCount();
    int pumps = 0;
    while (os.TickCount() - start < 25) {
        os.DoEvents();
        ++pumps;
    }
    EXPECT_EQ(pumps, 25);
    // Only the waiting thread's own events ran during the wait.
    EXPECT_EQ(log, (std::vector<std::string>{"10 mine timer 1", "20 mine timer 1"}));
    log.clear();
    desktop.RunPending();  // the other thread catches up, late
    EXPECT_EQ(log, (std::vector<std::string>{"25 other timer 1"}));
    EXPECT_EQ(desktop.Timers(other.Handle())[0].nextDue, 35u);
}

TEST_F(SimDesktopTest, SizesMovesAndTitlesReadBackLikeTheWindowManager) {
    Win w = Make(a, "w", {0, 0, 100, 50});
    log.clear();
    Os& os = b.os();
    EXPECT_TRUE(os.MoveWindow(w.Handle(), 5, 6, 100, 50, true));       // a move: no size event
    EXPECT_TRUE(os.SetWindowPos(w.Handle(), kHwndTop, 0, 0, 120, 60, kSwpNoMove | kSwpNoActivate));
    EXPECT_TRUE(os.MoveWindow(w.Handle(), 5, 6, -3, 10, false));        // negative: taken as 0
    EXPECT_EQ(log, (std::vector<std::string>{"w sized 120x60", "w sized 0x10"}));
    EXPECT_EQ(desktop.Window(w.Handle())->bounds, (Rect{5, 6, 5, 16}));
    EXPECT_TRUE(os.SetWindowPos(w.Handle(), kHwndTop, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize));
    EXPECT_TRUE(os.SetWindowPos(w.Handle(), kHwndTop, 0, 0, 0, 0,
                                kSwpNoMove | kSwpNoSize | kSwpNoActivate | kSwpHideWindow));
    EXPECT_EQ(os.IsWindowVisible(w.Handle()), 0);
    EXPECT_EQ(desktop.Window(w.Handle())->activations, 1);  // the one call without NOACTIVATE

    // Titles read through the ANSI code page, cut to the buffer.
    w.window->SetCaption(u"Caf\u00e9 \u20ac \u4e2d");
    EXPECT_EQ(os.GetWindowTextLengthA(w.Handle()), 8);
    char buffer[6];
    EXPECT_EQ(os.GetWindowTextA(w.Handle(), buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer), "Caf\xe9 ");
    char full[32];
    EXPECT_EQ(os.GetWindowTextA(w.Handle(), full, sizeof full), 8);
    EXPECT_EQ(std::string(full), "Caf\xe9 \x80 ?");
    EXPECT_EQ(os.AnsiToUnicode("\x80\x81\xff"), u"\u20ac\u0081\u00ff");
    EXPECT_EQ(os.UnicodeToAnsi(u"\U0001F600x"), "?x");
    EXPECT_EQ(os.GetClassNameA(w.Handle(), full, 8), 7);
    EXPECT_EQ(std::string(full), "Quenlow");
}

TEST_F(SimDesktopTest, MouseGoesToTheDeepestVisibleChildOrTheCapture) {
    Win top = Make(a, "top", {100, 100, 400, 200});
    Recorder childEvents(log, "child"), grandEvents(log, "grand");
    auto child = a.windows().CreateChild(*top.window, &childEvents);
    child->SetBounds({10, 10, 210, 90});
    child->Show(true);
    auto grand = a.windows().CreateChild(*child, &grandEvents);
    grand->SetBounds({20, 20, 60, 60});
    grand->Show(true);
    child->SetClassCursor(kIdcIbeam);
    log.clear();

    desktop.MouseMove(135, 135);   // inside grand: 135-100-10-20
    desktop.MouseMove(115, 115);   // child only
    desktop.MouseMove(105, 105);   // the top-level window itself
    EXPECT_EQ(desktop.CurrentCursorId(), kIdcArrow);
    desktop.MouseMove(115, 115);
    EXPECT_EQ(desktop.CurrentCursorId(), kIdcIbeam);
    grand->Show(false);
    desktop.MouseDown(MouseButton::Left, 135, 135);  // hidden grand is passed over
    child->SetMouseCapture(true);
    desktop.MouseUp(MouseButton::Left, 50, 50);      // outside everything: the capture gets it
    child->SetMouseCapture(false);
    desktop.MouseMove(50, 50);
    EXPECT_EQ(log, (std::vector<std::string>{"grand move 5,5", "grand leave", "child move 5,5", "child leave",
                                             "top move 5,5", "top leave", "child move 5,5", "child down 25,25",
                                             "child up -60,-60", "child leave"}));

    // Paint order: parent first, then its visible children, shifted into
    // the painted window's coordinates.
    grand->Show(true);
    const std::string expected =
        "window QuenlowForm 0,0 300x100\n"
        "fill 0,0 300x100 #e0e0e0\n"
        "window QuenlowChild 10,10 200x80\n"
        "fill 10,10 200x80 #ffffff\n"
        "window QuenlowChild 30,30 40x40\n"
        "fill 30,30 40x40 #ffffff\n";
    EXPECT_EQ(desktop.PaintText(top.Handle()), expected);
}

TEST_F(SimDesktopTest, MachineServices) {
    desktop.SetLocalTime({2024, 12, 31, 23, 59, 59, 900});
    a.os().Sleep(250);  // the clock moves; nothing is dispatched
    const LocalTime t = b.os().GetLocalTime();
    EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds}),
              (std::vector<int>{2025, 1, 1, 0, 0, 0, 150}));
    EXPECT_EQ(a.os().TickCount(), 250u);

    bool found = false;
    EXPECT_EQ(a.os().GetEnvironmentVariable(u"systemdrive", &found), u"C:");
    EXPECT_TRUE(found);
    a.os().GetEnvironmentVariable(u"NoSuchVariable", &found);
    EXPECT_FALSE(found);

    desktop.AddFile(u"C:/Program Files/Quenlow/Pelmark.css", "body {}");
    std::string css;
    EXPECT_TRUE(a.os().ReadFile(u"c:\\program files\\quenlow\\PELMARK.CSS", &css));
    EXPECT_EQ(css, "body {}");
    EXPECT_FALSE(b.os().ReadFile(u"D:\\Other\\Pelmark.css", &css));
    EXPECT_EQ(b.os().ModulePath(), u"D:\\Other\\Quenlow.dll");

    EXPECT_EQ(a.os().MessageBox(0, u"text", u"Error", kMbIconStop), 1);
    ASSERT_EQ(desktop.MessageBoxes().size(), 1u);
    EXPECT_EQ(desktop.MessageBoxes()[0].threadId, a.Id());
    EXPECT_EQ(b.os().ShellExecuteA(7, nullptr, "http://x/", nullptr, "C:\\", kSwShowNormal), 42);
    ASSERT_EQ(desktop.ShellCalls().size(), 1u);
    EXPECT_FALSE(desktop.ShellCalls()[0].operation.has_value());
    EXPECT_EQ(desktop.ShellCalls()[0].directory, std::optional<std::string>("C:\\"));

    // The component's own pictures, by name in any case.
    EXPECT_EQ(a.windows().LoadPicture("Critical").width, 48);
    EXPECT_EQ(a.windows().LoadPicture("exit").height, 16);
    EXPECT_TRUE(a.windows().LoadPicture("NoSuchPicture").Empty());
    EXPECT_TRUE(a.windows().LoadPicture("../pictures/Exit").Empty());
}

}  // namespace
}  // namespace ql::sim
