// The trace of swallowed failures: a failing start-up step, a skipped
// statement and a pop-up that could not be made each leave one line naming
// the routine, the step and the error; with the trace off nothing is
// written.
#include <gtest/gtest.h>

#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

#include "desktop/registry.h"
#include "htmlview/view/clean.h"
#include "platform/error.h"
#include "platform/null_os.h"
#include "platform/sim/captured_trace.h"
#include "testkit/fake_desktop.h"
#include "tests/popup/popup_fixture.h"

namespace ql::testing_popup {
namespace {

// Copies one char per UTF-16 unit, so only ASCII comes through unchanged. That is enough here
// because the result goes into failure messages, never into a comparison.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Gives each trace line its own row, so a failed count shows what was actually written.
std::string Joined(const std::vector<std::u16string>& lines) {
    std::string out;
    for (const auto& l : lines) out += Narrow(l) + "\n";
    return out;
}

// One start-up that must fail at a known step: displayTime and workArea choose the step, and line
// is the complete trace line expected from it.
struct FailingStep {
    const char* name;
    std::int32_t displayTime;
    Rect workArea;
    const char16_t* line;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailingStep.
void PrintTo(const FailingStep& c, std::ostream* os) { *os << c.name; }

class TracedStartupTest : public PopupTest, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(TracedStartupTest, NamesTheFailingStepAndItsError) {
    const FailingStep& c = GetParam();
    sim::CapturedTrace trace;
    // Switched on before Popup is called, because start-up runs inside that call and its failure
    // would otherwise go unrecorded.
    trace.On();
    settings().DisplayTimeSeconds = c.displayTime;
    desktop.SetWorkArea(c.workArea);
    auto popup = host->Popup();
    ASSERT_TRUE(popup);
    EXPECT_EQ(desktop.MessageBoxes().size(), 1u) << "the trace adds to the box, it does not replace it";
    // Only this routine's lines are counted. Exactly one is expected, since start-up stops at its
    // first failing step; the ASSERT also guards the index below.
    const auto lines = trace.Starting(u"Form_Load: ");
    ASSERT_EQ(lines.size(), 1u) << Joined(trace.lines);
    EXPECT_EQ(lines[0], c.line);
}

// 66 s is 66,000 ms, an interval that is refused, although it still fits 32 bits. 2147484 s is
// 2,147,484,000 ms, just past the signed 32-bit maximum of 2,147,483,647, so the multiplication
// fails first and gives error 6 instead of 380. The last case uses a valid 5 s, so start-up gets
// past the display time and fails on the work area.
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

// Turning the trace on and then off checks that Off really stops it, not merely that it starts
// silent. The message box count proves there was a failure to write about.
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

// The settings make a normal run do real work: an older pop-up to stack on, a handler in the body
// to clean, and 1500 ms of waiting against a display time of 1 s, so that closing is covered too.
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

// The factory returns a null document. Two or more lines show that cleaning carries on after the
// first failure, and the first and last lines pin where it starts and ends. With every result
// skipped, the cleaned body is empty.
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

// The routine is the function the trace call sits in, whatever the
// compiler writes around its name.
TEST(RoutineName, IsTheBareNameOfTheFunction) {
    // The signatures that mislead a simple search: a lambda must yield its enclosing function, a
    // name inside a "[with ...]" list must not win, and for Ptr the first parenthesis belongs to
    // the return type, not to the parameters.
    const struct {
        const char* function;
        const char* routine;
    } cases[] = {
        {"void ql::FrmPopupMsg::FullReStack()", "FullReStack"},
        {"void ql::SetTransparency(Os&, Hwnd, int16_t)", "SetTransparency"},
        {"void ql::RecordPopupWindow(Os&, RegistryState&, Hwnd)", "RecordPopupWindow"},
        {"ql::FrmPopupMsg::Form_Load()::<lambda()>", "Form_Load"},
        {"ql::{anonymous}::W::W()", "W"},
        {"ql::{anonymous}::W::~W()", "~W"},
        {"static long int ql::{anonymous}::W::Tm(T) [with T = main()::<lambda()>]", "Tm"},
        {"HRESULT ql::win32::{anonymous}::PutSetting(Put) [with Put = X::put_Icon(short int*)::<lambda(ql::Display&)>]",
         "PutSetting"},
        {"bool ql::{anonymous}::W::operator==(const ql::{anonymous}::W&) const", "operator=="},
        {"void (* ql::Ptr(int (*)(int)))(int)", "Ptr"},
        {"void ql::SortArray<std::u16string>(std::vector<std::u16string>&)", "SortArray"},
        // Clang's spellings of a lambda.
        {"auto ql::W::PaintSelf(int, const std::string &)::(anonymous class)::operator()() const", "PaintSelf"},
        {"auto ql::W::PaintSelf(int)::(lambda at a.cpp:3:5)::operator()() const", "PaintSelf"},
        {"main", "main"},
    };
    for (const auto& c : cases) EXPECT_EQ(RoutineName(c.function), c.routine) << c.function;
}

namespace placed {

struct Form {
    void Restack() {
        try {
            throw OverflowError();
        } catch (...) {
            // Only the step is passed; the error comes from the exception being handled, so the
            // call must stay inside the catch block.
            TraceFailure("re-stack");
        }
    }
    void Resize() {
        // Skipping swallows the exception after tracing it, which lets Resize go on to the lambda
        // below.
        Skipping("move", [] { throw InvalidPropertyValueError(); });
        // Called on the spot. The failure happens in the lambda's own call operator, yet the line
        // must name Resize.
        [] {
            try {
                throw ObjectRequiredError();
            } catch (...) {
                TraceFailure("inner");
            }
        }();
    }
};

}  // namespace placed

// Comparing the whole vector also fixes the order of the lines and rules out extra ones.
TEST(TracePlace, EachLineNamesTheFunctionItSitsIn) {
    sim::CapturedTrace trace;
    trace.On();
    placed::Form form;
    form.Restack();
    form.Resize();
    EXPECT_EQ(trace.lines, (std::vector<std::u16string>{u"Restack: re-stack: error 6: Overflow",
                                                        u"Resize: move: error 380: Invalid property value",
                                                        u"Resize: inner: error 424: Object required"}));
}

// A step of the enumeration sink that fails is traced under the routine
// that records the window, not under the sink's name.
TEST(TracePlace, ASkippedStepOfTheRecordingNamesTheRecording) {
    // Only the class name query fails; the rest of the fake desktop works as usual, so the single
    // line expected below can come only from that step.
    struct UnreadableClass : testing_desktop::FakeDesktop {
        int GetClassNameA(Hwnd, char*, int) override { throw AutomationError(5, u"Invalid procedure call or argument"); }
    } desktop;
    // A real pop-up's tag: only a window of that title is recorded.
    const std::u16string tag = ComposeTitleTag(LocalTime{2026, 12, 24, 9, 0, 0, 0}, u":");
    desktop.Add(7, std::string(tag.begin(), tag.end()));
    sim::CapturedTrace trace;
    trace.On();
    RegistryState reg;
    RecordPopupWindow(desktop, reg, 7);
    EXPECT_EQ(trace.lines, std::vector<std::u16string>{
                               u"RecordPopupWindow: ClassName: error 5: Invalid procedure call or argument"});
}

// A catch-all that answers with an error code: a failure to allocate is
// told apart from the rest, and both are traced.
template <typename E>
Caught PutSetting(E thrown) {
    try {
        // Thrown by its static type E, so the handler meets the concrete exception and not a
        // sliced base.
        throw thrown;
    } catch (...) {
        // One call does both jobs: it writes the trace line and returns the code that PutSetting
        // answers with.
        return TraceCaught("write");
    }
}

// An allocation failure is traced as error 7, and a numbered error keeps its own number. A plain
// standard exception has no number, so its line carries just the what() text.
TEST(TraceCaught, TellsAFailureToAllocateFromTheRestAndTracesBoth) {
    sim::CapturedTrace trace;
    trace.On();
    EXPECT_EQ(PutSetting(std::bad_alloc()), Caught::OutOfMemory);
    EXPECT_EQ(PutSetting(TypeMismatchError()), Caught::Other);
    EXPECT_EQ(PutSetting(std::runtime_error("not a number")), Caught::Other);
    EXPECT_EQ(trace.lines, (std::vector<std::u16string>{u"PutSetting: write: error 7: Out of memory",
                                                        u"PutSetting: write: error 13: Type mismatch",
                                                        u"PutSetting: write: not a number"}));
}

}  // namespace
}  // namespace ql::testing_popup
