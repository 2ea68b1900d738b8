// The Display class apart from COM: settings per thread, shared by every
// Display object of the thread, read by each Popup.
#include <gtest/gtest.h>

#include "component/display.h"
#include "desktop/registry.h"
#include "platform/sim/desktop.h"
#include "popup/thread_context.h"

namespace ql {
namespace {

// Closes every pop-up before the thread states declared ahead of it go.
struct CloseAtEnd {
    sim::Desktop& desktop;
    ~CloseAtEnd() {
        desktop.CloseAllWindows();
        desktop.RunPending();
    }
};

class DisplayTest : public ::testing::Test {
public:
    DisplayTest() {
        // At 15 twips per pixel this is 28800 by 15600 twips, which the 16-bit work-area fields of
        // a pop-up can hold.
        desktop.SetWorkArea({0, 0, 1920, 1040});
        process = &desktop.AddProcess(u"C:\\Quenlow\\Quenlow.dll");
    }
    ~DisplayTest() override {
        desktop.CloseAllWindows();
        desktop.RunPending();
    }
    sim::Desktop desktop;
    sim::Process* process;
};

TEST_F(DisplayTest, ObjectsOfOneThreadShareTheSettingsOtherThreadsStartFresh) {
    sim::Thread& t1 = desktop.AddThread(*process);
    sim::Thread& t2 = desktop.AddThread(*process);
    ThreadContext c1(t1.os(), t1.windows()), c2(t2.os(), t2.windows());
    CloseAtEnd closer{desktop};
    {
        Display writer(c1);
        writer.put_Header(u"Disk almost full");
        writer.put_Icon(2);
        // Below the smallest height of 1230, so the first start-up raises it and the second pop-up
        // already reads 1230.
        writer.put_PopupHeight(500);
        writer.put_DisplayTimeSeconds(4);
    }  // releasing the object changes nothing
    Display other(c1);
    other.Popup();
    other.Popup();
    EXPECT_EQ(c1.settings.PopupHeight, 1230) << "raised by start-up, in the thread's record";
    EXPECT_EQ(c1.settings.Header, u"Disk almost full");
    EXPECT_EQ(c2.settings.Header, u"");
    EXPECT_EQ(c2.settings.Icon, 0);
    EXPECT_EQ(c2.settings.PopupHeight, 0);
    int tagged = 0;
    for (const sim::WindowInfo& w : desktop.TopLevelWindows())
        if (IsPopupTitle(w.caption)) {
            ++tagged;
            // 1230 twips at 15 per pixel.
            EXPECT_EQ(w.bounds.Height(), 82);
        }
    EXPECT_EQ(tagged, 2) << "two pop-ups from the same settings";
}

TEST_F(DisplayTest, PopupWithNothingWrittenNeverClosesOnTime) {
    sim::Thread& t = desktop.AddThread(*process);
    ThreadContext c(t.os(), t.windows());
    CloseAtEnd closer{desktop};
    // The Display is a temporary that dies at the end of this line; the pop-up stays, held through
    // its own form.
    Display(c).Popup();
    // The unwritten DisplayTimeSeconds gives the close timer an interval of 0, so even 70 seconds
    // do not end the pop-up.
    desktop.Advance(70000);
    int shown = 0;
    for (const sim::WindowInfo& w : desktop.TopLevelWindows())
        if (IsPopupTitle(w.caption)) {
            ++shown;
            // The design size of 5160 by 1230 twips is 344 by 82 pixels: 1920 - 344 = 1576 and
            // 1040 - 82 = 958.
            EXPECT_EQ(w.bounds, (Rect{1576, 958, 1920, 1040}));
            // An unwritten transparency leaves the window unlayered.
            EXPECT_EQ(w.exStyle & kWsExLayered, 0);
        }
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(desktop.MessageBoxes().empty());
}

}  // namespace
}  // namespace ql
