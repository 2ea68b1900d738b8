// The trace of swallowed failures: a failing start-up step, a skipped
// statement and a pop-up that could not be made each leave one line naming
// the routine, the step and the error; with the trace off nothing is
// written.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "htmlview/view/clean.h"
#include "platform/null_os.h"
#include "platform/sim/captured_trace.h"
#include "tests/popup/popup_fixture.h"

namespace ql::testing_popup {
namespace {

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

std::string Joined(const std::vector<std::u16string>& lines) {
    std::string out;
    for (const auto& l : lines) out += Narrow(l) + "\n";
    return out;
}

struct FailingStep {
    const char* name;
    std::int32_t displayTime;
    Rect workArea;
    const char16_t* line;
};
void PrintTo(const FailingStep& c, std::ostream* os) { *os << c.name; }

class TracedStartupTest : public PopupTest, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(TracedStartupTest, NamesTheFailingStepAndItsError) {
    const FailingStep& c = GetParam();
    sim::CapturedTrace trace;
    trace.On();
    settings().DisplayTimeSeconds = c.displayTime;
    desktop.SetWorkArea(c.workArea);
    auto popup = host->Popup();
    ASSERT_TRUE(popup);
    EXPECT_EQ(desktop.MessageBoxes().size(), 1u) << "the trace adds to the box, it does not replace it";
    const auto lines = trace.Starting(u"Form_Load: ");
    ASSERT_EQ(lines.size(), 1u) << Joined(trace.lines);
    EXPECT_EQ(lines[0], c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, TracedStartupTest,
    ::testing::Values(
        FailingStep{"RefusedInterval", 66, {0, 0, 1920, 1040},
                    u"Form_Load: display time: error 380: Invalid property value"},
        FailingStep{"OverflowingInterval", 2147484, {0, 0, 1920, 1040},
                    u"Form_Load: display time: error 6: Overflow"},
        // 2^31 twips at 15 twips per pixel.
        FailingStep{"WideWorkArea", 5, {0, 0, 143165577, 1040}, u"Form_Load: work area: error 6: Overflow"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PopupTest, TraceOffWritesNothingForTheSameFailure) {
    sim::CapturedTrace trace;
    trace.On();
    trace.Off();
    settings().DisplayTimeSeconds = 66;
    auto popup = host->Popup();
    ASSERT_TRUE(popup);
    EXPECT_EQ(desktop.MessageBoxes().size(), 1u) << "the failure happened";
    EXPECT_EQ(trace.writes, 0);
}

TEST_F(PopupTest, ASuccessfulPopupWritesNothing) {
    sim::CapturedTrace trace;
    trace.On();
    settings().DisplayTimeSeconds = 1;
    settings().Body = u"<b>Done</b> <a href='x' onclick='y'>log</a>";
    AddTagged(1, {1662, 958, 1920, 1040});
    auto popup = host->Popup();
    RunUntilShown(*popup);
    desktop.Advance(1500);
    EXPECT_TRUE(desktop.MessageBoxes().empty());
    EXPECT_EQ(trace.writes, 0) << Joined(trace.lines);
}

TEST(SkippedStatementTrace, EachSkippedStepOfTheCleaningLeavesALine) {
    sim::CapturedTrace trace;
    trace.On();
    NullOs os;
    // No scratch document: every step that needs it is skipped in turn.
    const std::u16string cleaned = CleanBodyHtml(os, u"<b>x</b>", [] { return std::shared_ptr<html::Document>(); });
    EXPECT_EQ(cleaned, u"");
    const auto lines = trace.Starting(u"CleanBodyHtml: ");
    ASSERT_GE(lines.size(), 2u) << Joined(trace.lines);
    EXPECT_EQ(lines.front(), u"CleanBodyHtml: createDocumentFromUrl: error 424: Object required");
    EXPECT_EQ(lines.back(), u"CleanBodyHtml: result: error 424: Object required");
}

}  // namespace
}  // namespace ql::testing_popup
