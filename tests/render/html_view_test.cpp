// The view as the form uses it, in a hosted control of a form on the
// simulated desktop: placement in twips at the real DPI, the sheet from the
// component's folder, painting in the control's window and link clicks.
#include <gtest/gtest.h>

#include "htmlview/dom.h"
#include "htmlview/view/view.h"
#include "platform/forms.h"
#include "platform/sim/desktop.h"

namespace ql {
namespace {

TEST(HtmlView, PlacedInTwipsStyledAndClickable) {
    sim::Desktop desktop;
    desktop.SetDpi(120);  // 12 twips a pixel, 1.25 device pixels a CSS pixel
    desktop.AddFile(u"C:\\Program Files\\Notify\\Pelmark.css", "a { color: #ff0000 } body { margin: 0 }");
    sim::Thread& thread = desktop.AddThread(desktop.AddProcess(u"C:\\Program Files\\Notify\\Quenlow.dll"));
    Form form(thread.windows(), TopLevelStyle{});
    form.SetWidth(6000);
    form.SetHeight(3000);
    HostedControl& host = form.AddHostedControl(form);
    HtmlView view(thread.os(), thread.windows(), host);
    std::vector<std::u16string> clicks;
    view.onLinkClicked = [&](std::u16string& a, std::u16string&, std::int32_t&) { clicks.push_back(a); };

    view.SetExtenderLeft(840);
    view.SetExtenderHeight(600);
    view.SetExtenderWidth(3600);
    EXPECT_FLOAT_EQ(host.Left(), 840);
    EXPECT_FLOAT_EQ(host.Width(), 3600);
    EXPECT_FLOAT_EQ(host.Height(), 600);

    view.put_optionSwitch(true);
    view.put_styleSheetURL(u"file:///C:/Program Files/Notify/Pelmark.css");
    view.put_bodyHTML(u"<a href=' C:\\a.ini '>open</a>");
    auto doc = view.get_htmlDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(view.get_htmlDocument(), doc);
    EXPECT_EQ(doc->body()->innerHTML(), u"<a href=\" C:\\a.ini \">open</a>");

    form.Show();
    std::string painted = desktop.PaintText(form.hWnd());
    // 11 px at 125 % is 13.75 px; the control is 300 x 50 pixels at x 70.
    EXPECT_NE(painted.find("text 70,11 \"open\" Tahoma 13.75px 400 #ff0000 underline"), std::string::npos) << painted;
    EXPECT_NE(painted.find("300x50"), std::string::npos) << painted;

    Hwnd child = host.ChildWindow()->Handle();
    desktop.MouseMoveWindow(child, 5, 5);
    EXPECT_EQ(desktop.CurrentCursorId(), kIdcHand);
    desktop.ClickWindow(child, 5, 5);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], u"C:\\a.ini");
    desktop.ClickWindow(child, 200, 40);
    EXPECT_EQ(clicks.size(), 1u);
    desktop.CloseAllWindows();
    desktop.RunPending();
}

}  // namespace
}  // namespace ql
