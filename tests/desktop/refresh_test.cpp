// The registry filled by a real enumeration: the sink records, the counts
// and the order follow.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/enumeration.h"
#include "desktop/numeric.h"
#include "desktop/registry.h"
#include "tests/desktop/fake_desktop.h"

namespace ql {
namespace {

using testing_desktop::FakeDesktop;

// The pop-up form's sink, reduced to the registry.
class PopupSink : public IEnumWindowsSink {
public:
    PopupSink(Os& os, RegistryState& registry, Hwnd own) : os_(os), registry_(registry), own_(own) {}
    void EnumWindow(Hwnd hWnd, std::int16_t&) override { RecordPopupWindow(os_, registry_, hWnd); }
    std::int32_t Identifier() override { return own_; }

private:
    Os& os_;
    RegistryState& registry_;
    Hwnd own_;
};

std::string Tag(std::uint16_t hour, std::uint16_t minute, std::uint16_t second, std::uint16_t ms) {
    const std::u16string tag = ComposeTitleTag(LocalTime{2024, 6, 1, hour, minute, second, ms}, u":");
    return std::string(tag.begin(), tag.end());
}

// Refresh as the consumers run it: clear, enumerate, count, order, count.
std::vector<Hwnd> Refresh(Os& os, EnumerationState& enumeration, RegistryState& reg, Hwnd own) {
    reg.WindowIndex = -1;
    reg.strWindow.clear();
    reg.strArray.clear();
    PopupSink sink(os, reg, own);
    EnumerateWindows(os, enumeration, sink);
    UpdateArrayCount(reg, u"strWindow");
    BuildPopupOrder(reg);
    UpdateArrayCount(reg, u"strArray");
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
    desktop.afterLength = [&](testing_desktop::FakeWindow& w) {
        if (w.handle == 1) w.alive = false;
    };
    RegistryState reg;
    EnumerationState enumeration;
    const std::vector<Hwnd> order = Refresh(desktop, enumeration, reg, 5);
    // The dead window's title read came back empty, so it is not a pop-up.
    EXPECT_EQ(order, (std::vector<Hwnd>{2}));
}

TEST(Refresh, RecordPopupWindowNeverThrowsAndSkipsOnlyTheFailingStep) {
    FakeDesktop desktop;
    desktop.Add(7, "Vyr Popup");
    RegistryState reg;
    // A WindowIndex at the top of its range cannot grow: that step and
    // the ones that need the entry are skipped, nothing leaves.
    reg.WindowIndex = 2147483647;
    EXPECT_NO_THROW(RecordPopupWindow(desktop, reg, 7));
    EXPECT_EQ(reg.WindowIndex, 2147483647);
    EXPECT_TRUE(reg.strWindow.empty());

    // A window that is not a pop-up leaves the registry as it was.
    reg.WindowIndex = -1;
    desktop.Add(8, "Calculator");
    RecordPopupWindow(desktop, reg, 8);
    EXPECT_EQ(reg.WindowIndex, -1);
    RecordPopupWindow(desktop, reg, 7);
    ASSERT_EQ(reg.strWindow.size(), 1u);
    EXPECT_EQ(reg.strWindow[0].Title, u"Vyr Popup");
}

TEST(Refresh, TitleTagReadsDateTimeThenSeconds) {
    FakeDesktop desktop;
    desktop.separator = u".";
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
