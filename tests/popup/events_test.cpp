// What a pop-up tells its listener: which pop-up, what happened, in which
// order, and that a listener that has gone hears nothing.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "popup_fixture.h"

namespace ql::testing_popup {
namespace {

// Flattens each pop-up event into one line of text, the event's word, the pop-up's number and then
// any address or cause, all in a single list, so a test can compare order across several pop-ups
// at once. The tests show pop-ups that share one such listener, drive the simulated desktop with
// clicks, messages and time, and then check the list.
class Recorder : public PopupEvents {
public:
    void Shown(std::int32_t p) override { heard.push_back("shown " + std::to_string(p)); }
    void Clicked(std::int32_t p) override { heard.push_back("clicked " + std::to_string(p)); }
    // The address is narrowed unit by unit, which keeps it readable only for ASCII addresses such
    // as those used here.
    void LinkClicked(std::int32_t p, const std::u16string& address, std::function<void()> open) override {
        heard.push_back("link " + std::to_string(p) + " " + std::string(address.begin(), address.end()));
        // The link goes to the shell only if the listener calls open, here before the handler
        // returns.
        if (!takeLinks) open();
    }
    void Closed(std::int32_t p, PopupCloseCause cause) override {
        // The cause is kept as its number: the tests below expect 1 when the display time runs
        // out, 2 for the close image and 3 for a close message.
        heard.push_back("closed " + std::to_string(p) + " " + std::to_string(static_cast<int>(cause)));
    }
    bool takeLinks = false;
    std::vector<std::string> heard;
};

class EventsTest : public PopupTest {
public:
    // Calls FrmPopupMsg::Popup directly, not host->Popup(), so that the listener can be passed
    // along.
    std::shared_ptr<FrmPopupMsg> Show(const std::u16string& body = u"<a href=\"http://example.com/a\">Status</a>") {
        settings().Body = body;
        auto popup = FrmPopupMsg::Popup(host->context, recorder);
        EXPECT_TRUE(popup);
        return popup;
    }
    std::string N(const std::shared_ptr<FrmPopupMsg>& p) const { return std::to_string(p->Number()); }
    // The link sits at the top left of the body; its right-hand side is empty.
    void ClickLink(const FrmPopupMsg& p) { desktop.ClickWindow(BodyWindow(p.hWnd()), 4, 6); }
    void ClickBodyAwayFromLink(const FrmPopupMsg& p) { desktop.ClickWindow(BodyWindow(p.hWnd()), 200, 30); }

    // The strong reference that keeps the listener alive; resetting it is how a test makes the
    // listener go.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(EventsTest, EachPopUpHasItsOwnNumber) {
    auto a = Show();
    auto b = Show();
    EXPECT_NE(a->Number(), 0);
    EXPECT_NE(b->Number(), 0);
    EXPECT_NE(a->Number(), b->Number());
}

TEST_F(EventsTest, EveryEventNamesItsPopUpInTheOrderItHappened) {
    // With 0 no pop-up closes on time, so both closings come from the steps below.
    settings().DisplayTimeSeconds = 0;
    auto a = Show();
    auto b = Show();
    RunUntilShown(*a);
    RunUntilShown(*b);
    // The second pop-up is clicked first, so an event carrying the wrong number would show in the
    // list.
    ClickBodyAwayFromLink(*b);
    ClickLink(*a);
    ASSERT_EQ(desktop.WideShellCalls().size(), 1u) << "a listener that lets the link go gets it opened";
    EXPECT_EQ(desktop.WideShellCalls()[0].file, std::u16string(u"http://example.com/a"));
    ClickCloseImage(b->hWnd());
    // Lets the first closing finish before the message to the other pop-up is posted, which fixes
    // the order of the last two entries.
    desktop.RunPending();
    other = &desktop.AddThread(desktop.AddProcess(u"F:\\Poster.exe"));
    other->os().PostMessageA(a->hWnd(), kWmClose, 0, 0);
    // A posted message is only queued; time must pass for the pop-up's own thread to handle it.
    desktop.Advance(10);
    const std::vector<std::string> expected = {
        "shown " + N(a), "shown " + N(b), "clicked " + N(b), "link " + N(a) + " http://example.com/a",
        "closed " + N(b) + " 2", "closed " + N(a) + " 3",
    };
    EXPECT_EQ(recorder->heard, expected);
    EXPECT_EQ(desktop.EventErrors(), 0) << desktop.LastEventError();
}

TEST_F(EventsTest, ADisplayTimeThatRunsOutSaysSo) {
    settings().DisplayTimeSeconds = 1;
    auto a = Show();
    RunUntilShown(*a);
    desktop.Advance(1100);
    ASSERT_FALSE(Alive(a->hWnd()));
    const std::vector<std::string> expected = {"shown " + N(a), "closed " + N(a) + " 1"};
    EXPECT_EQ(recorder->heard, expected);
}

TEST_F(EventsTest, TheFifthPopUpClosesTheOldestByMessage) {
    settings().DisplayTimeSeconds = 0;
    std::vector<std::shared_ptr<FrmPopupMsg>> popups;
    // The corner holds four, so the pop-up made at i = 4 pushes out popups[0].
    for (int i = 0; i < 5; ++i) {
        popups.push_back(Show());
        RunUntilShown(*popups.back());
    }
    desktop.Advance(200);
    ASSERT_FALSE(Alive(popups[0]->hWnd()));
    int closed = 0;
    for (const std::string& e : recorder->heard)
        if (e.rfind("closed ", 0) == 0) {
            ++closed;
            EXPECT_EQ(e, "closed " + N(popups[0]) + " 3");
        }
    // Without this count the loop would also pass if no closing had been heard.
    EXPECT_EQ(closed, 1);
}

TEST_F(EventsTest, AListenerThatTakesTheLinkLeavesItUnopened) {
    recorder->takeLinks = true;
    auto a = Show();
    RunUntilShown(*a);
    ClickLink(*a);
    EXPECT_EQ(recorder->heard.back(), "link " + N(a) + " http://example.com/a");
    EXPECT_TRUE(desktop.WideShellCalls().empty());
}

TEST_F(EventsTest, ADraggedSelectionIsNoClick) {
    // A body without a link, so the mouse can only cause a plain click; a drag taken for one would
    // add a second "clicked" entry.
    auto a = Show(u"Some text to select across the body");
    RunUntilShown(*a);
    const Hwnd body = BodyWindow(a->hWnd());
    const Point from = desktop.ClientToScreen(body, 2, 6);
    const Point to = desktop.ClientToScreen(body, 120, 6);
    desktop.MouseMove(from.x, from.y);
    desktop.MouseDown(MouseButton::Left, from.x, from.y);
    desktop.MouseMove(to.x, to.y);
    desktop.MouseUp(MouseButton::Left, to.x, to.y);
    ClickBodyAwayFromLink(*a);  // the control case: a click is heard
    const std::vector<std::string> expected = {"shown " + N(a), "clicked " + N(a)};
    EXPECT_EQ(recorder->heard, expected);
}

TEST_F(EventsTest, AListenerThatHasGoneHearsNothingAndIsNotKeptAlive) {
    settings().DisplayTimeSeconds = 1;
    auto a = Show();
    std::weak_ptr<Recorder> weak = recorder;
    // Done before the pop-up is shown, so its events from then on find no listener.
    recorder.reset();
    EXPECT_TRUE(weak.expired()) << "the pop-up holds its listener weakly";
    RunUntilShown(*a);
    ClickLink(*a);
    EXPECT_EQ(desktop.WideShellCalls().size(), 1u) << "without a listener the link opens as it always did";
    desktop.Advance(1100);
    EXPECT_FALSE(Alive(a->hWnd()));
    EXPECT_EQ(desktop.EventErrors(), 0) << desktop.LastEventError();
}

}  // namespace
}  // namespace ql::testing_popup
