// The layout on resize, the body's event handlers in the live view, and
// how a clicked link leaves the pop-up.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "htmlview/dom.h"
#include "htmlview/utf8.h"
#include "platform/sim/captured_trace.h"
#include "tests/popup/popup_fixture.h"

namespace ql::testing_popup {
namespace {

// All values are in twips and compared exactly, without a tolerance for the floats.
struct Box {
    float left, top, width, height;
    bool operator==(const Box&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in Box's namespace; a
// failure then reads like "840,30 3855x360".
void PrintTo(const Box& b, std::ostream* os) { *os << b.left << "," << b.top << " " << b.width << "x" << b.height; }
Box Of(const Control& c) { return {c.Left(), c.Top(), c.Width(), c.Height()}; }

// The boxes derive from the window size. For a window of 7005 x 1995, the border is 15 less each
// way (6990 x 1980) and the background 60 less (6945 x 1935). With an icon the header is the
// background's width less 1245 (5700) and the view less 1005 (5940); without one they start at 30
// and lose only 315 and 75. The close image stands 330 from the background's right edge (6615).
struct LayoutCase {
    const char* name;
    std::int16_t icon;
    // A request of 0 x 0 ends up as 5160 x 1230, the smallest size in the table.
    std::int32_t width, height;  // requested, twips
    Box border, background, header, view, exit;
};
// Printed by its name only (also in the test lists).
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LayoutTest : public PopupTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTest, ControlsFollowTheWindowSize) {
    const LayoutCase& c = GetParam();
    settings().Icon = c.icon;
    settings().PopupWidth = c.width;
    settings().PopupHeight = c.height;
    auto popup = host->Popup();
    EXPECT_EQ(Of(Inside(*popup).shpBorder()), c.border);
    EXPECT_EQ(Of(Inside(*popup).picBG()), c.background);
    EXPECT_EQ(Of(Inside(*popup).lblHeader()), c.header);
    EXPECT_EQ(Of(Inside(*popup).rmpHTMLHost()), c.view);
    EXPECT_EQ(Of(Inside(*popup).imgExit()), c.exit);
    EXPECT_EQ(Of(Inside(*popup).imgIcon()), (Box{30, 120, 720, 720}));
}

// A requested 7000 x 2000 is 466.67 x 133.33 pixels: the window takes 467 x
// 133, so it reads back as 7005 x 1995 and the layout works from that.
INSTANTIATE_TEST_SUITE_P(
    Sizes, LayoutTest,
    ::testing::Values(
        LayoutCase{"SmallestWithIcon", 0, 0, 0, {20, 20, 5145, 1215}, {30, 30, 5100, 1170}, {840, 30, 3855, 360},
                   {840, 480, 4095, 555}, {4770, 30, 240, 240}},
        LayoutCase{"SmallestNoIcon", 99, 0, 0, {20, 20, 5145, 1215}, {30, 30, 5100, 1170}, {30, 30, 4785, 360},
                   {30, 480, 5025, 555}, {4770, 30, 240, 240}},
        LayoutCase{"Larger", 3, 7000, 2000, {20, 20, 6990, 1980}, {30, 30, 6945, 1935}, {840, 30, 5700, 360},
                   {840, 480, 5940, 1320}, {6615, 30, 240, 240}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PopupTest, LayoutSkipsAStepThatWouldGoNegative) {
    auto popup = host->Popup();
    // 300 twips wide: picBG becomes 240, so the label's and the view's
    // widths (240 - 1245, 240 - 1005) would be negative and those steps
    // fail alone; the close image's step still runs.
    Inside(*popup).form().SetWidth(300);
    EXPECT_EQ(Inside(*popup).picBG().Width(), 240.0f);
    EXPECT_EQ(Inside(*popup).lblHeader().Width(), 3855.0f);
    EXPECT_EQ(Inside(*popup).rmpHTMLHost().Width(), 4095.0f);
    EXPECT_EQ(Inside(*popup).imgExit().Left(), -90.0f);
    EXPECT_EQ(Inside(*popup).shpBorder().Width(), 285.0f);
}

TEST_F(PopupTest, LayoutReadsTheIconSettingOnlyWhenTheSizeChanges) {
    settings().Icon = 3;
    auto popup = host->Popup();
    settings().Icon = 99;  // a later request
    desktop.Advance(100);
    EXPECT_EQ(Inside(*popup).lblHeader().Left(), 840.0f);
    Inside(*popup).form().SetHeight(1500);
    EXPECT_EQ(Inside(*popup).lblHeader().Left(), 30.0f);
    EXPECT_EQ(Inside(*popup).rmpHTMLHost().Left(), 30.0f);
}

TEST_F(PopupTest, HandPointerOverTheCloseImage) {
    auto popup = host->Popup();
    RunUntilShown(*popup);
    const Rect r = Bounds(popup->hWnd());
    desktop.MouseMove(r.right - 16, r.top + 12);
    EXPECT_EQ(desktop.CurrentCursorId(), kIdcHand);
}

// What a click opens, through the link handler: the shell gets the policy's
// target in UTF-16, or nothing at all.
class LinkTest : public PopupTest {
public:
    LinkTest() {
        for (const char16_t* file :
             {u"C:\\Reports\\today.txt", u"C:\\Docs\\My Report.txt", u"C:\\Docs\\\u041e\u0442\u0447\u0451\u0442.ini",
              u"C:\\Tools\\run.exe", u"C:\\Tools\\setup.EXE", u"C:\\Tools\\script.ps1", u"C:\\Tools\\page.hta",
              u"C:\\Tools\\link.lnk", u"C:\\Reports\\noext", u"C:\\Reports\\nul.txt", u"C:\\Reports\\macro.docm",
              u"C:\\Reports\\%TOOLS%.txt", u"C:\\Reports\\100%done%.txt",
              // Windows drops trailing dots and spaces: this is run.exe.
              u"C:\\Tools\\run.exe. ", u"\\\\fileserver\\share\\today.txt"})
            desktop.AddFile(file, "x");
        // Programs under the name of a safe type.
        desktop.AddFile(u"C:\\Reports\\program.txt", std::string("MZ\x90\0", 4));
        desktop.AddFile(u"C:\\Reports\\elf.ini", "\x7F" "ELF\2\1\1");
        desktop.AddFile(u"C:\\Reports\\script.log", "#!/bin/sh\necho ran\n");
        desktop.AddFolder(u"C:\\Reports");
        desktop.SetEnvironmentVariable(u"TOOLS", u"C:\\Tools");
        desktop.SetDangerousType(u".docm");
        popup = host->Popup();
    }

    // The file the shell was asked to open for this click; null: none.
    std::optional<std::u16string> Click(std::u16string address) {
        const std::size_t before = desktop.WideShellCalls().size();
        std::u16string frame;
        std::int32_t flags = 7;
        const std::u16string given = address;
        Inside(*popup).rmpHTML_LinkClicked(address, frame, flags);
        EXPECT_EQ(address, given) << "the address is not changed";
        EXPECT_EQ(flags, 7);
        EXPECT_TRUE(desktop.ShellCalls().empty()) << "the ANSI call is never used";
        if (desktop.WideShellCalls().size() == before) return std::nullopt;
        EXPECT_EQ(desktop.WideShellCalls().size(), before + 1);
        const sim::WideShellCall& call = desktop.WideShellCalls().back();
        EXPECT_EQ(call.owner, popup->hWnd());
        EXPECT_FALSE(call.operation);
        EXPECT_FALSE(call.parameters);
        EXPECT_EQ(call.directory, std::u16string(u"C:\\"));
        EXPECT_EQ(call.showCmd, 1);
        return call.file;
    }

    std::shared_ptr<FrmPopupMsg> popup;
};

TEST_F(LinkTest, WhatAClickOpens) {
    struct Case {
        const char16_t* address;
        const char16_t* opened;  // null: nothing opened
    };
    const Case cases[] = {
        // The "void(" rule, before anything else.
        {u"javascript:void(0)", nullptr},
        {u"JavaScript:VOID(0);", nullptr},
        {u"http://example.com/Void(/page", nullptr},
        // Web and mail addresses in their canonical form.
        {u"http://example.com/a?b=1", u"http://example.com/a?b=1"},
        {u"HTTPS://example.com/", u"https://example.com/"},
        {u"mailto:ops@example.com", u"mailto:ops@example.com"},
        {u"https://ru.wikipedia.org/wiki/\u041c\u043e\u0441\u043a\u0432\u0430",
         u"https://ru.wikipedia.org/wiki/%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0"},
        // Local files of safe types and folders: the checked path.
        {u"file:///C:/Reports/today.txt", u"C:\\Reports\\today.txt"},
        {u"C:\\Reports\\today.txt", u"C:\\Reports\\today.txt"},
        {u"C:/Reports/today.txt", u"C:\\Reports\\today.txt"},
        {u"file:///C:/Docs/My%20Report.txt", u"C:\\Docs\\My Report.txt"},
        {u"file:///C:/Docs/%D0%9E%D1%82%D1%87%D1%91%D1%82.ini", u"C:\\Docs\\\u041e\u0442\u0447\u0451\u0442.ini"},
        {u"C:\\Reports", u"C:\\Reports"},
        {u"file:///C:/Reports/", u"C:\\Reports\\"},
        {u"C:\\Reports\\100%done%.txt", u"C:\\Reports\\100%done%.txt"},  // no such variable: literal
        // Programs and other high-risk types, however they are spelled.
        {u"file:///C:/Tools/run.exe", nullptr},
        {u"C:\\Tools\\run.exe", nullptr},
        {u"C:\\Tools\\setup.EXE", nullptr},
        {u"C:\\Tools\\run.exe. ", nullptr},
        {u"C:\\Tools\\script.ps1", nullptr},
        {u"C:\\Tools\\page.hta", nullptr},
        {u"C:\\Tools\\link.lnk", nullptr},
        {u"C:\\Reports\\macro.docm", nullptr},  // the shell holds it dangerous
        {u"C:\\Reports\\noext", nullptr},
        {u"C:\\Reports\\program.txt", nullptr},
        {u"file:///C:/Reports/elf.ini", nullptr},
        {u"C:\\Reports\\script.log", nullptr},
        // No variables, no arguments.
        {u"%TOOLS%\\run.exe", nullptr},
        {u"C:\\Reports\\%TOOLS%.txt", nullptr},
        {u"\"C:\\Tools\\run.exe\" --flag", nullptr},
        {u"\"C:\\Reports\\today.txt\"", nullptr},
        {u"C:\\Reports\\today.txt:evil.exe", nullptr},
        // Nothing on another machine, no devices, nothing relative, nothing missing.
        {u"\\\\fileserver\\share\\today.txt", nullptr},
        {u"file://fileserver/share/today.txt", nullptr},
        {u"file://///fileserver/share/today.txt", nullptr},
        {u"//fileserver/share/today.txt", nullptr},
        {u"\\\\?\\C:\\Reports\\today.txt", nullptr},
        {u"\\\\.\\pipe\\x", nullptr},
        {u"C:\\Reports\\nul.txt", nullptr},
        {u"Reports\\today.txt", nullptr},
        {u"\\Reports\\today.txt", nullptr},
        {u"C:\\Reports\\missing.txt", nullptr},
        {u"C:\\Reports\\today.txt\n", nullptr},
        // Other schemes, until the user allows them.
        {u"ms-settings:display", nullptr},
        {u"foo:bar", nullptr},
        {u"", nullptr},
    };
    for (const Case& c : cases) {
        const auto opened = Click(c.address);
        if (c.opened) {
            EXPECT_EQ(opened, std::u16string(c.opened)) << html::ToUtf8(c.address);
        } else {
            EXPECT_FALSE(opened) << html::ToUtf8(c.address) << " opened " << html::ToUtf8(opened.value_or(u""));
        }
    }
    // Deciding never looked at another machine or a device.
    for (const std::u16string& path : desktop.FileAccesses())
        EXPECT_NE(path.substr(0, 2), u"\\\\") << html::ToUtf8(path);
}

TEST_F(LinkTest, TheUserAllowsFurtherSchemesByName) {
    EXPECT_FALSE(Click(u"zoommtg:join?id=1"));
    desktop.SetUserSettingString(u"Software\\Quenlow", u"AllowedLinkSchemes", u"zoommtg; MS-Settings:,file");
    EXPECT_EQ(Click(u"zoommtg:join?id=1"), std::u16string(u"zoommtg:join?id=1"));
    EXPECT_EQ(Click(u"ms-settings:display"), std::u16string(u"ms-settings:display"));
    EXPECT_FALSE(Click(u"ms-setting:display"));
    EXPECT_FALSE(Click(u"javascript:alert(1)"));
    // Allowing file: does not let programs through.
    EXPECT_FALSE(Click(u"file:///C:/Tools/run.exe"));
}

// A file that is not a document is shown in its folder, never opened; a
// refused link says why in the trace.
TEST_F(LinkTest, OtherFilesAreShownInTheirFolderAndRefusalsAreTraced) {
    desktop.AddFile(u"C:\\Reports\\tool.py", "print(1)\n");
    sim::CapturedTrace trace;
    trace.On();
    EXPECT_FALSE(Click(u"C:\\Reports\\tool.py"));
    EXPECT_EQ(desktop.FoldersShown(), std::vector<std::u16string>{u"C:\\Reports\\tool.py"});
    EXPECT_TRUE(trace.lines.empty());
    EXPECT_FALSE(Click(u"C:\\Tools\\run.exe"));
    EXPECT_FALSE(Click(u"javascript:void(0)"));
    EXPECT_FALSE(Click(u"http://a/" + std::u16string(1000, u'x')));
    EXPECT_EQ(desktop.FoldersShown().size(), 1u);
    ASSERT_EQ(trace.lines.size(), 3u);
    EXPECT_EQ(trace.lines[0], u"rmpHTML_LinkClicked: refused: a high-risk file type: C:\\Tools\\run.exe");
    EXPECT_EQ(trace.lines[1], u"rmpHTML_LinkClicked: refused: a script address: javascript:void(0)");
    EXPECT_EQ(trace.lines[2], u"rmpHTML_LinkClicked: refused: an address too long to open: http://a/" +
                                  std::u16string(111, u'x') + u"\u2026" + std::u16string(60, u'x'));
}

TEST_F(LinkTest, WorkingDirectoryFollowsSystemDrive) {
    desktop.SetEnvironmentVariable(u"SystemDrive", u"D:");
    std::u16string address = u"http://example.com/", frame;
    std::int32_t flags = 0;
    Inside(*popup).rmpHTML_LinkClicked(address, frame, flags);
    desktop.RemoveEnvironmentVariable(u"SystemDrive");
    Inside(*popup).rmpHTML_LinkClicked(address, frame, flags);
    ASSERT_EQ(desktop.WideShellCalls().size(), 2u);
    EXPECT_EQ(desktop.WideShellCalls()[0].directory, std::u16string(u"D:\\"));
    EXPECT_EQ(desktop.WideShellCalls()[1].directory, std::u16string(u"\\"));
}

TEST_F(PopupTest, ClickingALinkInTheBodyOpensItThroughTheShell) {
    settings().Body = u"<a href=\"http://example.com/status\">Status</a>";
    auto popup = host->Popup();
    RunUntilShown(*popup);
    desktop.ClickWindow(BodyWindow(popup->hWnd()), 4, 6);
    ASSERT_EQ(desktop.WideShellCalls().size(), 1u);
    EXPECT_EQ(desktop.WideShellCalls()[0].file, std::u16string(u"http://example.com/status"));
    EXPECT_EQ(desktop.WideShellCalls()[0].owner, popup->hWnd());
}

TEST_F(PopupTest, LiveDocumentRefusesActivationAndBlanksHandlersAddedLater) {
    settings().Body = u"<p id=p>text <b>bold</b></p>";
    auto popup = host->Popup();
    ASSERT_TRUE(Inside(*popup).objDoc());
    html::Element* b = Inside(*popup).objDoc()->body()->all().back();
    b->setAttribute(u"onmouseover", u"alert(1)");
    html::Element* body = Inside(*popup).objDoc()->body();
    body->setAttribute(u"onclick", u"mine()");
    EXPECT_FALSE(Inside(*popup).objDoc()->RequestActivation(b));
    EXPECT_EQ(b->getAttribute(u"onmouseover"), u"");
    EXPECT_EQ(body->getAttribute(u"onclick"), u"mine()") << "the body is not inside its own all";
    EXPECT_NE(Inside(*popup).objDoc()->activeElement(), b);
}

TEST_F(PopupTest, ScriptErrorsAreMarkedHandled) {
    auto popup = host->Popup();
    ASSERT_TRUE(Inside(*popup).objWind());
    EXPECT_TRUE(Inside(*popup).objWind()->RaiseError(u"x is undefined", u"about:blank", 1));
    ASSERT_TRUE(Inside(*popup).objEvent());
    EXPECT_EQ(Inside(*popup).objEvent()->returnValue, true);
}

}  // namespace
}  // namespace ql::testing_popup

namespace ql::testing_popup {
namespace {

// What a screen reader is told: the header as the name, the body as plain
// text, the close image as a button in the window's client pixels; the title
// stays the tag. The alert comes once, when the pop-up has risen.
TEST_F(PopupTest, ScreenReadersHearTheHeaderAndBodyAndOneAlert) {
    settings().Header = u"Backup finished";
    settings().Body = u"All <b>1,204</b> files\n   were <i>copied</i>.<script>x()</script><style>p{}</style>"
                      u"<p>Next<br>line</p>";
    settings().DisplayTimeSeconds = 10;
    auto popup = host->Popup();
    ASSERT_TRUE(popup);
    const Hwnd hwnd = popup->hWnd();
    AccessibleInfo info;
    ASSERT_TRUE(desktop.AccessibleInfoOf(hwnd, &info));
    EXPECT_EQ(info.name, u"Backup finished");
    EXPECT_EQ(info.description, u"All 1,204 files were copied. Next line");
    EXPECT_TRUE(info.hasButton);
    EXPECT_EQ(info.buttonName, u"Close");
    // imgExit at 4770, 30 twips in picBG, which stands at 30, 30.
    EXPECT_EQ(info.button, (Rect{320, 4, 336, 20}));
    EXPECT_TRUE(IsPopupTitle(Caption(hwnd)));

    EXPECT_EQ(desktop.Window(hwnd)->alerts, 0) << "not while it rises";
    desktop.Advance(2000);
    EXPECT_EQ(desktop.Window(hwnd)->alerts, 1);
    desktop.Advance(2000);  // re-stacks: no second alert
    EXPECT_EQ(desktop.Window(hwnd)->alerts, 1);

    // Without an icon the close image is still the button.
    settings().Icon = 99;
    auto second = host->Popup();
    AccessibleInfo other;
    ASSERT_TRUE(desktop.AccessibleInfoOf(second->hWnd(), &other));
    EXPECT_TRUE(other.hasButton);
}

}  // namespace
}  // namespace ql::testing_popup
