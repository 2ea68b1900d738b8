#include "desktop/enumeration.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/numeric.h"
#include "platform/error.h"
#include "testkit/fake_desktop.h"

namespace ql {
namespace {

using testing_desktop::FakeDesktop;

// Records every window it is shown; stops, fails or runs a nested
// enumeration at a chosen call.
class RecordingSink : public IEnumWindowsSink {
public:
    std::vector<Hwnd> seen;
    // Calls count from 1, so the default 0 here and in failAt matches no call.
    int stopAt = 0;       // 1-based call that sets bStop
    int failAt = 0;       // 1-based call that throws
    bool failIdentifier = false;
    // Runs after the window is recorded but before failAt and stopAt are checked, so a nested run
    // still happens on the call that throws.
    std::function<void(int call)> during;

    void EnumWindow(Hwnd hWnd, std::int16_t& bStop) override {
        EXPECT_EQ(bStop, kFalse);
        // Recorded before anything can throw, so a failing window still shows up in seen.
        seen.push_back(hWnd);
        const int call = static_cast<int>(seen.size());
        if (during) during(call);
        if (call == failAt) throw AutomationError(5, u"Invalid procedure call or argument");
        if (call == stopAt) bStop = kTrue;
    }
    std::int32_t Identifier() override {
        if (failIdentifier) throw std::runtime_error("identifier");
        return 4242;
    }
};

class Enumeration : public ::testing::Test {
protected:
    void SetUp() override {
        for (Hwnd h = 101; h <= 106; ++h) desktop.Add(h, "window " + std::to_string(h));
        // Index 1 is handle 102, which the expected list still contains.
        desktop.windows[1].visible = 0;  // hidden windows are reported too
    }
    FakeDesktop desktop;
    EnumerationState state;
    const std::vector<Hwnd> all{101, 102, 103, 104, 105, 106};
};

TEST_F(Enumeration, VisitsEveryTopLevelWindowInZOrder) {
    RecordingSink sink;
    EnumerateWindows(desktop, state, sink);
    EXPECT_EQ(sink.seen, all);
    EXPECT_EQ(state.activeSink, nullptr);
}

TEST_F(Enumeration, SinkStoppingAtTheThirdWindowGetsThreeCallsAndTheNextRunIsWhole) {
    RecordingSink stopping;
    stopping.stopAt = 3;
    EnumerateWindows(desktop, state, stopping);
    EXPECT_EQ(stopping.seen, (std::vector<Hwnd>{101, 102, 103}));
    EXPECT_EQ(state.activeSink, nullptr);

    RecordingSink next;
    EnumerateWindows(desktop, state, next);
    EXPECT_EQ(next.seen, all);
}

TEST_F(Enumeration, NestedCallIsRefusedWhileTheOuterGoesOn) {
    RecordingSink inner;
    RecordingSink outer;
    outer.during = [&](int call) {
        if (call == 2) {
            // The refusal is silent: the call returns without throwing and leaves the outer sink
            // in the slot.
            EnumerateWindows(desktop, state, inner);
            EXPECT_EQ(state.activeSink, &outer);
        }
    };
    EnumerateWindows(desktop, state, outer);
    EXPECT_TRUE(inner.seen.empty());
    EXPECT_EQ(outer.seen, all);
    // Just the outer run reached the platform; the refused one stopped before EnumWindows.
    EXPECT_EQ(desktop.enumerations, 1);
    EXPECT_EQ(state.activeSink, nullptr);
}

// Each thread has its own slot: a busy one does not refuse another.
TEST_F(Enumeration, AnotherSlotIsIndependent) {
    EnumerationState otherThread;
    RecordingSink inner;
    RecordingSink outer;
    outer.during = [&](int call) {
        if (call == 1) EnumerateWindows(desktop, otherThread, inner);
    };
    EnumerateWindows(desktop, state, outer);
    EXPECT_EQ(inner.seen, all);
    EXPECT_EQ(outer.seen, all);
}

TEST_F(Enumeration, FailingSinkEndsTheRunRaisesAndFreesTheSlot) {
    RecordingSink failing;
    failing.failAt = 2;
    try {
        EnumerateWindows(desktop, state, failing);
        // Without this the test would pass if the error were swallowed, because the catch block
        // would never run.
        ADD_FAILURE() << "the failure did not reach the caller";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.Number(), 5);
    }
    // The platform's enumeration was stopped at the failing window.
    EXPECT_EQ(failing.seen, (std::vector<Hwnd>{101, 102}));
    EXPECT_EQ(state.activeSink, nullptr);

    RecordingSink next;
    EnumerateWindows(desktop, state, next);
    EXPECT_EQ(next.seen, all);
}

TEST_F(Enumeration, FailingIdentifierRaisesBeforeAnyWindowAndFreesTheSlot) {
    RecordingSink failing;
    failing.failIdentifier = true;
    EXPECT_THROW(EnumerateWindows(desktop, state, failing), std::runtime_error);
    // Zero platform enumerations shows that the identifier is read first.
    EXPECT_EQ(desktop.enumerations, 0);
    EXPECT_TRUE(failing.seen.empty());
    EXPECT_EQ(state.activeSink, nullptr);
}

// A failure inside a nested sink's run is the outer sink's own failure.
TEST_F(Enumeration, FailureAfterARefusedNestedCallStillFreesTheSlot) {
    RecordingSink inner;
    RecordingSink outer;
    outer.failAt = 3;
    // Tries a nested run on calls 1, 2 and 3; the third is refused just before the outer sink
    // throws.
    outer.during = [&](int) { EnumerateWindows(desktop, state, inner); };
    EXPECT_THROW(EnumerateWindows(desktop, state, outer), AutomationError);
    EXPECT_TRUE(inner.seen.empty());
    EXPECT_EQ(state.activeSink, nullptr);
}

TEST(WindowText, TitlesAndClassesThroughTheAnsiCodePage) {
    FakeDesktop desktop;
    // 80 spaces plus 34 characters make the 114 expected below, so leading blanks must not be
    // trimmed.
    const std::string tag = std::string(80, ' ') + "Vyr Popup2024-06-01 10:00:00.50000";
    desktop.Add(1, tag);
    // The fake maps bytes from 0xC0 up to 0x0410 plus the offset: 0xCF becomes 0x041F. The class
    // name is set at once because the reference Add returns may dangle after the next Add.
    desktop.Add(2, "\xCF\xF0\xE8\xE2\xE5\xF2 - Notepad").className = "\xCA\xEB\xE0\xF1\xF1";
    desktop.Add(3, "caf\xA9");  // not in the code page
    desktop.Add(4, std::string(300, 'x')).className = std::string(300, 'C');

    const std::u16string title = GetWindowTitle(desktop, 1);
    EXPECT_EQ(title.size(), 114u);
    EXPECT_EQ(title, std::u16string(80, u' ') + u"Vyr Popup2024-06-01 10:00:00.50000");
    EXPECT_EQ(GetWindowTitle(desktop, 2), u"\u041F\u0440\u0438\u0432\u0435\u0442 - Notepad");
    EXPECT_EQ(GetWindowClass(desktop, 2), u"\u041A\u043B\u0430\u0441\u0441");
    EXPECT_EQ(GetWindowClass(desktop, 1), u"ThunderRT6FormDC");
    EXPECT_EQ(GetWindowTitle(desktop, 3), u"caf?");
    // Titles are sized from the reported length, so this one passes the 259-byte limit of class
    // names.
    EXPECT_EQ(GetWindowTitle(desktop, 4), std::u16string(300, u'x'));
    // The class buffer holds 260 bytes, the last for the NUL.
    EXPECT_EQ(GetWindowClass(desktop, 4), std::u16string(259, u'C'));
}

TEST(WindowText, EmptyTitleAndDeadHandlesGiveEmptyTexts) {
    FakeDesktop desktop;
    desktop.Add(1, "");
    desktop.Add(2, "gone").alive = false;
    desktop.Add(3, "no class").className = "";

    EXPECT_EQ(GetWindowTitle(desktop, 1), u"");
    EXPECT_EQ(GetWindowTitle(desktop, 2), u"");
    EXPECT_EQ(GetWindowClass(desktop, 2), u"");
    EXPECT_EQ(GetWindowTitle(desktop, 99), u"");
    EXPECT_EQ(GetWindowClass(desktop, 3), u"");
}

// One read per title where it fits the buffer; the length is asked only
// when the text may not have fitted, and then the whole of it comes back.
TEST(WindowText, OneCallPerTitleUnlessItFillsTheBuffer) {
    struct Case {
        std::size_t length;
        int textCalls, lengthCalls;
    };
    for (const Case& c : {Case{0, 1, 0}, Case{114, 1, 0}, Case{510, 1, 0}, Case{511, 2, 1}, Case{5000, 2, 1}}) {
        FakeDesktop desktop;
        std::string title(c.length, 'x');
        if (c.length >= 9) title.replace(c.length - 9, 9, "Vyr Popup");
        desktop.Add(1, title);
        EXPECT_EQ(GetWindowTitle(desktop, 1), std::u16string(title.begin(), title.end())) << c.length;
        EXPECT_EQ(desktop.textCalls, c.textCalls) << c.length;
        EXPECT_EQ(desktop.textLengthCalls, c.lengthCalls) << c.length;
    }
}

// A long title can change between the length and the second read: exactly
// the bytes copied are converted, and never more than the buffer holds.
TEST(WindowText, LongTitleRenamedBetweenLengthAndTextRead) {
    const std::string longTitle(600, 'a');
    FakeDesktop desktop;
    desktop.Add(1, longTitle);
    desktop.afterLength = [](testing_desktop::FakeWindow& w) { w.title = "short"; };
    EXPECT_EQ(GetWindowTitle(desktop, 1), u"short");

    desktop.windows[0].title = longTitle;
    desktop.afterLength = [&](testing_desktop::FakeWindow& w) { w.title = longTitle + "grown"; };
    EXPECT_EQ(GetWindowTitle(desktop, 1), std::u16string(longTitle.begin(), longTitle.end()));
}

}  // namespace
}  // namespace ql
