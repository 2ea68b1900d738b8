// The view tells its window where a click would go: the address of the
// link under the mouse, once each time it changes, and nothing once the
// mouse is off every link.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/render/view_fixture.h"

namespace ql::testing {
namespace {

TEST(LinkHover, TheAddressUnderTheMouseIsReported) {
    ViewFixture v(200, 60);
    std::vector<std::u16string> shown;
    v.core.linkHovered = [&](const std::u16string& a) { shown.push_back(a); };
    v.Show("<p style='margin:0'><a href=' C:\\Reports\\today.txt '>one</a> plain "
           "<a href='https://example.com/'><b>two</b></a></p>");
    v.core.OnMouseMove(2, 5);   // on "one"
    v.core.OnMouseMove(4, 6);   // still on it: nothing new
    v.core.OnMouseMove(190, 50);  // below the text: off every link
    const std::vector<std::u16string> expected = {u"C:\\Reports\\today.txt", u""};
    EXPECT_EQ(shown, expected);
    // The link's address, not its text, from a nested element too.
    shown.clear();
    const std::string painted = v.Paint();
    const std::size_t at = painted.find("\"two\"");
    ASSERT_NE(at, std::string::npos) << painted;
    const std::size_t line = painted.rfind("text ", at);
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(painted.c_str() + line, "text %d,%d", &x, &y), 2);
    v.core.OnMouseMove(x + 2, y - 3);
    v.core.OnMouseLeave();
    const std::vector<std::u16string> second = {u"https://example.com/", u""};
    EXPECT_EQ(shown, second);
}

}  // namespace
}  // namespace ql::testing
