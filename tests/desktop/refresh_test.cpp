// The registry filled by a real enumeration: the sink records, the counts
// and the order follow.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/enumeration.h"
#include "desktop/numeric.h"
#include "desktop/registry.h"
#include "platform/error.h"
#include "testkit/fake_desktop.h"
#include "testkit/registry_refresh.h"

namespace ql {
namespace {

using testing_desktop::FakeDesktop;

std::string Tag(std::uint16_t hour, std::uint16_t minute, std::uint16_t second, std::uint16_t ms) {
    const std::u16string tag = ComposeTitleTag(LocalTime{2024, 6, 1, hour, minute, second, ms}, u":");
    return std::string(tag.begin(), tag.end());
}

// Refresh as the consumers run it; the handles in the registry's order.
std::vector<Hwnd> Refresh(Os& os, EnumerationState& enumeration, RegistryState& reg, Hwnd own) {
    testing_desktop::RefreshRegistry(os, enumeration, reg, own);
    std::vector<Hwnd> order;
    for (std::int32_t i = 0; i <= reg.ArrayCount; ++i) order.push_back(PopupKeyHandle(reg.strArray[i]));
    return order;
}

TEST(Refresh, RecordsTaggedWindowsInReportOrderAndOrdersThemByTag) {
    FakeDesktop desktop;
    desktop.Add(10, "Program Manager").className = "Progman";
    desktop.Add(-300, Tag(10, 0, 1, 250));
    desktop.Add(11, "");
    desktop.Add(200, Tag(10, 0, 0, 500)).visible = 0;
    desktop.Add(12, "vyr popup 2024");
    desktop.Add(150, Tag(10, 0, 1, 0)).className = "";

    RegistryState reg;
    EnumerationState enumeration;
    EXPECT_EQ(Refresh(desktop, enumeration, reg, 999), (std::vector<Hwnd>{200, 150, -300}));

    ASSERT_EQ(reg.strWindow.size(), 3u);
    EXPECT_EQ(reg.WindowIndex, 2);
    EXPECT_EQ(reg.WindowCount, 2);
    EXPECT_EQ(reg.ArrayCount, 2);
    const WindowInfo& first = reg.strWindow[0];
    EXPECT_EQ(first.Title.size(), 114u);
    EXPECT_EQ(first.ClassName, u"ThunderRT6FormDC");
    EXPECT_EQ(first.Handle, u"-300");
    EXPECT_EQ(first.Visible, u"1");
    EXPECT_EQ(reg.strWindow[1].Handle, u"200");
    EXPECT_EQ(reg.strWindow[1].Visible, u"0");  // hidden pop-ups are listed too
    EXPECT_EQ(reg.strWindow[2].ClassName, u"");  // unreadable class, the rest stored
    EXPECT_EQ(reg.strWindow[2].Handle, u"150");
    EXPECT_EQ(reg.strWindow[2].Visible, u"1");
}

TEST(Refresh, EmptyDesktopGivesNoneCounts) {
    FakeDesktop desktop;
    desktop.Add(1, "Desktop");
    RegistryState reg;
    EnumerationState enumeration;
    EXPECT_TRUE(Refresh(desktop, enumeration, reg, 5).empty());
    EXPECT_EQ(reg.WindowIndex, -1);
    EXPECT_EQ(reg.WindowCount, -1);
    EXPECT_EQ(reg.ArrayCount, -1);
    EXPECT_TRUE(reg.strArray.empty());
}

// A window that closes while it is being examined leaves an entry with
// empty texts rather than stopping the enumeration.
TEST(Refresh, WindowDyingMidRecordIsStillListedAndTheRunGoesOn) {
    FakeDesktop desktop;
    desktop.Add(1, Tag(9, 0, 0, 0));
    desktop.Add(2, Tag(9, 0, 0, 100));
    // Gone right after its title was read: the later reads fail.
    desktop.afterText = [&](testing_desktop::FakeWindow& w) {
        if (w.handle == 1) w.alive = false;
    };
    RegistryState reg;
    EnumerationState enumeration;
    const std::vector<Hwnd> order = Refresh(desktop, enumeration, reg, 5);
    EXPECT_EQ(order, (std::vector<Hwnd>{1, 2}));
    ASSERT_EQ(reg.strWindow.size(), 2u);
    EXPECT_EQ(reg.strWindow[0].ClassName, u"");
    EXPECT_EQ(reg.strWindow[0].Visible, u"0");
    EXPECT_EQ(reg.strWindow[1].ClassName, u"ThunderRT6FormDC");
}

// A platform whose reads fail outright for chosen windows.
class FailingDesktop : public FakeDesktop {
public:
    Hwnd failClass = 0, failVisible = 0, failText = 0;
    int GetClassNameA(Hwnd h, char* buffer, int maxCount) override {
        if (h == failClass) throw AutomationError(5, u"Invalid procedure call or argument");
        return FakeDesktop::GetClassNameA(h, buffer, maxCount);
    }
    int IsWindowVisible(Hwnd h) override {
        if (h == failVisible) throw AutomationError(5, u"Invalid procedure call or argument");
        return FakeDesktop::IsWindowVisible(h);
    }
    int GetWindowTextA(Hwnd h, char* buffer, int maxCount) override {
        if (h == failText) throw AutomationError(5, u"Invalid procedure call or argument");
        return FakeDesktop::GetWindowTextA(h, buffer, maxCount);
    }
};

TEST(Refresh, RecordPopupWindowNeverThrowsAndSkipsOnlyTheFailingStep) {
    FailingDesktop desktop;
    desktop.Add(7, "Vyr Popup2024-06-01 10:00:01.00000");
    desktop.Add(8, "Vyr Popup2024-06-01 10:00:02.00000");
    desktop.Add(9, "Vyr Popup2024-06-01 10:00:03.00000");
    desktop.Add(10, "Calculator");
    desktop.failClass = 7;
    desktop.failVisible = 8;
    desktop.failText = 9;
    RegistryState reg;
    for (Hwnd h : {7, 8, 9, 10}) RecordPopupWindow(desktop, reg, h);

    // The unreadable title is empty and no pop-up; the others are stored
    // with only the failing field left empty.
    EXPECT_EQ(reg.WindowIndex, 1);
    ASSERT_EQ(reg.strWindow.size(), 2u);
    EXPECT_EQ(reg.strWindow[0].Title, u"Vyr Popup2024-06-01 10:00:01.00000");
    EXPECT_EQ(reg.strWindow[0].ClassName, u"");
    EXPECT_EQ(reg.strWindow[0].Handle, u"7");
    EXPECT_EQ(reg.strWindow[0].Visible, u"1");
    EXPECT_EQ(reg.strWindow[1].Title, u"Vyr Popup2024-06-01 10:00:02.00000");
    EXPECT_EQ(reg.strWindow[1].ClassName, u"ThunderRT6FormDC");
    EXPECT_EQ(reg.strWindow[1].Handle, u"8");
    EXPECT_EQ(reg.strWindow[1].Visible, u"");
}

// The list is sized to WindowIndex, not appended to: entries left from an
// earlier run beyond the index are cut off, earlier ones kept.
TEST(Refresh, RecordingSizesTheListToTheIndex) {
    FakeDesktop desktop;
    desktop.Add(7, "Vyr Popup2024-06-01 10:00:01.00000");
    RegistryState reg;
    reg.strWindow = {WindowInfo{u"a", u"", u"1", u"1"}, WindowInfo{u"b", u"", u"2", u"1"},
                     WindowInfo{u"c", u"", u"3", u"1"}};
    reg.WindowIndex = 0;
    RecordPopupWindow(desktop, reg, 7);
    EXPECT_EQ(reg.WindowIndex, 1);
    ASSERT_EQ(reg.strWindow.size(), 2u);
    EXPECT_EQ(reg.strWindow[0].Handle, u"1");
    EXPECT_EQ(reg.strWindow[1].Handle, u"7");
    EXPECT_EQ(reg.strWindow[1].Title, u"Vyr Popup2024-06-01 10:00:01.00000");
}

// Two processes (each with its own enumeration slot and registry) looking
// at one desktop must agree on the stack, whatever z-order each of them
// happens to see and even when their refreshes interleave.
TEST(Refresh, IndependentRegistriesOnOneDesktopAgreeOnTheOrder) {
    const std::string spaces(80, ' ');
    FakeDesktop desktop;
    for (Hwnd h = 1; h <= 30; ++h) desktop.Add(h, "Some program " + std::to_string(h));
    desktop.Add(502, spaces + "Vyr Popup2024-06-01 10:00:02.00000");    // process A
    desktop.Add(7001, spaces + "Vyr Popup2024-06-01 10:00:01.50000");   // process B
    desktop.Add(501, spaces + "Vyr Popup2024-06-01 10:00:00.25000");    // process A
    desktop.Add(7002, spaces + "Vyr Popup2024-06-01 10:00:00.75000").visible = 0;  // B, hidden
    desktop.Add(31, "Vyr Popu");
    const std::vector<Hwnd> expected{501, 7002, 7001, 502};

    EnumerationState enumerationA, enumerationB;
    RegistryState registryA, registryB;
    EXPECT_EQ(Refresh(desktop, enumerationA, registryA, 501), expected);
    // Activation changes the z-order before the other process looks.
    std::reverse(desktop.windows.begin(), desktop.windows.end());
    EXPECT_EQ(Refresh(desktop, enumerationB, registryB, 7001), expected);
    EXPECT_EQ(registryA.strArray, registryB.strArray);
    // The recorded lists follow each one's z-order; only the order agrees.
    EXPECT_EQ(registryA.strWindow.front().Handle, u"502");
    EXPECT_EQ(registryB.strWindow.front().Handle, u"7002");

    // B refreshes in the middle of A's enumeration.
    std::vector<Hwnd> seenByB;
    bool inB = false;
    desktop.beforeReport = [&](Hwnd h) {
        if (h == 7001 && !inB) {
            inB = true;
            seenByB = Refresh(desktop, enumerationB, registryB, 7001);
        }
    };
    EXPECT_EQ(Refresh(desktop, enumerationA, registryA, 501), expected);
    EXPECT_TRUE(inB);
    EXPECT_EQ(seenByB, expected);
    desktop.beforeReport = nullptr;

    // B shows a new pop-up, tagged from the clock: both put it on top.
    desktop.clock = {LocalTime{2024, 6, 1, 10, 0, 3, 125}};
    const std::u16string tag = TitleTag(desktop);
    desktop.windows.insert(desktop.windows.begin() + 10, testing_desktop::FakeWindow{});
    desktop.windows[10].handle = 7003;
    desktop.windows[10].title = std::string(tag.begin(), tag.end());
    std::vector<Hwnd> grown = expected;
    grown.push_back(7003);
    EXPECT_EQ(Refresh(desktop, enumerationA, registryA, 501), grown);
    EXPECT_EQ(Refresh(desktop, enumerationB, registryB, 7003), grown);
}

TEST(Refresh, TitleTagReadsDateTimeThenSeconds) {
    FakeDesktop desktop;
    desktop.separator.assign(1, u'.');  // GCC 12 warns, wrongly, of an overlap in = u"."
    // The seconds are read just after the date and time, from a second
    // reading of the clock.
    desktop.clock = {LocalTime{2024, 6, 1, 10, 0, 0, 900}, LocalTime{2024, 6, 1, 10, 0, 0, 750}};
    const std::u16string tag = TitleTag(desktop);
    EXPECT_EQ(desktop.clockReads, 2u);
    EXPECT_EQ(tag, std::u16string(80, u' ') + u"Vyr Popup2024-06-01 10.00.00.75000");
    EXPECT_TRUE(IsPopupTitle(tag));
}

}  // namespace
}  // namespace ql
