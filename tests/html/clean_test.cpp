#include "htmlview/clean.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "htmlview/dom.h"
#include "htmlview/parser.h"
#include "testkit/fake_os.h"
#include "tests/html/utf.h"

namespace ql {
namespace {

using testing::FakeOs;
using testing::U16;
using testing::U8;

// The four blanked properties as an element without any of them gains
// them: appended after its own attributes, in the order they are set.
std::string Expand(std::string s) {
    const std::string h = " onclick=\"\" onmousemove=\"\" onmouseover=\"\" onmouseout=\"\"";
    for (std::size_t at; (at = s.find("{h}")) != std::string::npos;) s.replace(at, 3, h);
    return s;
}

TEST(CleanBodyHtml, BlanksTheMouseHandlersOfEveryElementAndReserialises) {
    struct Case {
        const char* name;
        const char* body;
        const char* expected;  // {h}: the four handlers added, empty
    };
    const Case cases[] = {
        {"empty body", "", ""},
        {"text only", "Hello &amp; bye", "Hello &amp; bye"},
        {"nested handlers blanked, others kept",
         "<div onmouseover=\"a()\" class=c><p onmouseout='b()'>"
         "<b onmousemove=c() onkeydown=\"k()\" onclick=\"d()\">x</b></p></div>",
         "<div onmouseover=\"\" class=\"c\" onclick=\"\" onmousemove=\"\" onmouseout=\"\">"
         "<p onmouseout=\"\" onclick=\"\" onmousemove=\"\" onmouseover=\"\">"
         "<b onmousemove=\"\" onkeydown=\"k()\" onclick=\"\" onmouseover=\"\" onmouseout=\"\">x</b>"
         "</p></div>"},
        {"link target and style untouched",
         "<a href=\"http://example.com/?a=1&b=2\" style='color:red' ONCLICK=\"go()\">go</a>",
         "<a href=\"http://example.com/?a=1&amp;b=2\" style=\"color:red\" onclick=\"\" "
         "onmousemove=\"\" onmouseover=\"\" onmouseout=\"\">go</a>"},
        {"letter case and quoting rewritten", "<B CLASS=x TITLE='say \"hi\"'>bold</B><BR>",
         "<b class=\"x\" title=\"say &quot;hi&quot;\"{h}>bold</b><br{h}>"},
        {"table gains its implied tbody", "<table><tr><td onclick=x>1</table>",
         "<table{h}><tbody{h}><tr{h}><td onclick=\"\" onmousemove=\"\" onmouseover=\"\" "
         "onmouseout=\"\">1</td></tr></tbody></table>"},
        {"stray text in a table is foster-parented", "<table>text<tr><td>1</td></tr></table>",
         "text<table{h}><tbody{h}><tr{h}><td{h}>1</td></tr></tbody></table>"},
        {"svg elements are blanked too, names adjusted",
         "<svg viewbox='0 0 1 1' onclick=x><circle onmouseover=y /></svg>",
         "<svg viewBox=\"0 0 1 1\" onclick=\"\" onmousemove=\"\" onmouseover=\"\" onmouseout=\"\">"
         "<circle onmouseover=\"\" onclick=\"\" onmousemove=\"\" onmouseout=\"\"></circle></svg>"},
        {"comments kept", "<!-- note --><i>x</i><!---->", "<!-- note --><i{h}>x</i><!---->"},
        {"entities decoded and re-escaped", "&lt;&copy;&nbsp;&#65;&#x1F600;&amp&notit;",
         "&lt;\xC2\xA9&nbsp;A\xF0\x9F\x98\x80&amp;\xC2\xACit;"},
        {"unclosed tags closed, stray end tags dropped", "<p>one<p>two</span></div><li>three",
         "<p{h}>one</p><p{h}>two</p><li{h}>three</li>"},
        {"misnested formatting repaired", "<b>1<i>2</b>3</i>",
         "<b{h}>1<i{h}>2</i></b><i{h}>3</i>"},
        {"body and html tags of the fragment are dropped", "<html><body onclick=x><p>y</p></body>",
         "<p{h}>y</p>"},
        {"script and style stay as text", "<script>if (a<b) x()</script><style>p>q{}</style>",
         "<script{h}>if (a<b) x()</script><style{h}>p>q{}</style>"},
        {"template contents serialised but not part of all",
         "<template><p onclick=x>t</p></template>",
         "<template{h}><p onclick=\"x\">t</p></template>"},
    };
    for (const Case& c : cases) {
        FakeOs os;
        EXPECT_EQ(U8(CleanBodyHtml(os, U16(c.body))), Expand(c.expected)) << c.name;
        EXPECT_EQ(os.doEventsCalls, 0) << c.name << ": our document is complete at once";
    }
}

TEST(CleanBodyHtml, BodyOfTheScratchDocumentKeepsItsOwnHandlers) {
    auto doc = html::ParseDocument(
        u"<body onclick='b()' onmouseover='c()'><p onclick='p()'>x</p><span onmouseout=s>y</span>");
    ClearElementProperties(*doc);
    html::Element* body = doc->body();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->onclick(), u"b()");
    EXPECT_EQ(body->onmouseover(), u"c()");
    EXPECT_FALSE(body->hasAttribute(u"onmousemove"));
    EXPECT_EQ(U8(body->innerHTML()),
              Expand("<p onclick=\"\" onmousemove=\"\" onmouseover=\"\" onmouseout=\"\">x</p>"
                     "<span onmouseout=\"\" onclick=\"\" onmousemove=\"\" onmouseover=\"\">y</span>"));
    // Head elements are outside the body and keep theirs.
    auto doc2 = html::ParseDocument(u"<head><meta onclick=m></head><body><i onclick=i>");
    ClearElementProperties(*doc2);
    EXPECT_EQ(doc2->head()->firstChild()->AsElement()->onclick(), u"m");
    EXPECT_EQ(doc2->body()->firstChild()->AsElement()->onclick(), u"");
}

TEST(CleanBodyHtml, DocumentWithoutBodyIsLeftQuietly) {
    auto empty = html::Document::Create();
    ClearElementProperties(*empty);  // no root at all
    EXPECT_FALSE(empty->hasChildNodes());

    // A frameset document's body is its frameset, which keeps its own.
    auto frames = html::ParseDocument(u"<frameset onclick=f><frame onclick=g></frameset>");
    ClearElementProperties(*frames);
    EXPECT_EQ(frames->body()->onclick(), u"f");
    EXPECT_EQ(frames->body()->firstChild()->AsElement()->onclick(), u"");
}

std::shared_ptr<html::Document> Blank(int* made = nullptr) {
    if (made) ++*made;
    auto doc = html::Document::Create();
    doc->Write(u"");
    return doc;
}

TEST(CleanBodyHtml, ScratchDocumentIsNewForEachCallAndReleasedAfter) {
    FakeOs os;
    int made = 0;
    std::weak_ptr<html::Document> last;
    auto factory = [&] {
        auto d = Blank(&made);
        last = d;
        return d;
    };
    EXPECT_EQ(U8(CleanBodyHtml(os, u"<i>a</i>", factory)), Expand("<i{h}>a</i>"));
    EXPECT_TRUE(last.expired());
    EXPECT_EQ(U8(CleanBodyHtml(os, u"b", factory)), "b");
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(last.expired());
}

TEST(CleanBodyHtml, WaitsWithTheMessageLoopUntilComplete) {
    FakeOs os;
    std::shared_ptr<html::Document> doc;
    auto factory = [&] {
        doc = Blank();
        doc->SetReadyState(u"loading");
        return doc;
    };
    os.onDoEvents = [&] {
        if (os.doEventsCalls == 2) doc->SetReadyState(u"interactive");
        // The comparison is exact: another case does not count.
        if (os.doEventsCalls == 3) doc->SetReadyState(u"Complete");
        if (os.doEventsCalls == 4) doc->SetReadyState(u"complete");
    };
    EXPECT_EQ(U8(CleanBodyHtml(os, u"<b onclick=x>t</b>", factory)),
              "<b onclick=\"\" onmousemove=\"\" onmouseover=\"\" onmouseout=\"\">t</b>");
    EXPECT_EQ(os.doEventsCalls, 4);
}

TEST(CleanBodyHtml, DocumentThatNeverCompletesGivesEmptyAfterTheBound) {
    FakeOs os;
    const std::uint64_t start = os.now;
    auto factory = [] {
        auto d = Blank();
        d->SetReadyState(u"loading");
        return d;
    };
    EXPECT_EQ(CleanBodyHtml(os, u"<b onclick=x>never shown uncleaned</b>", factory), u"");
    EXPECT_EQ(os.doEventsCalls, static_cast<int>(kScratchWaitLimitMs / os.stepMs));
    EXPECT_GE(os.now - start, kScratchWaitLimitMs);

    // A clock that jumps past the bound at once ends the wait after one
    // round of messages.
    FakeOs jumpy;
    jumpy.stepMs = kScratchWaitLimitMs * 10;
    EXPECT_EQ(CleanBodyHtml(jumpy, u"x", factory), u"");
    EXPECT_EQ(jumpy.doEventsCalls, 1);
}

TEST(CleanBodyHtml, FailingScratchDocumentGivesEmptyNeverTheInput) {
    struct Case {
        const char* name;
        ScratchDocumentFactory factory;
    };
    const Case cases[] = {
        {"no document", [] { return std::shared_ptr<html::Document>(); }},
        {"factory throws", []() -> std::shared_ptr<html::Document> { throw std::runtime_error("x"); }},
        {"document without body", [] { return html::Document::Create(); }},
        {"no factory", nullptr},
    };
    for (const Case& c : cases) {
        FakeOs os;
        EXPECT_EQ(CleanBodyHtml(os, u"<b onclick=x>t</b>", c.factory), u"") << c.name;
        EXPECT_EQ(os.doEventsCalls, 0) << c.name;
    }
}

TEST(CleanBodyHtml, HostileBodiesComeBackWithoutCrashing) {
    FakeOs os;
    // Deep nesting: 100 000 open elements.
    std::u16string deep;
    for (int i = 0; i < 100000; ++i) deep += u"<div onclick=x>";
    std::u16string out = CleanBodyHtml(os, deep);
    EXPECT_EQ(out.find(u"onclick=\"x\""), std::u16string::npos);
    EXPECT_EQ(out.size(), 100000 * (std::u16string(u"<div></div>").size() +
                                    U16(Expand("{h}")).size()));

    // NULs are dropped in body text; lone surrogates pass through as they
    // came (the view draws them as replacement characters).
    std::u16string odd = u"a";
    odd.push_back(0);
    odd += u"b";
    odd.push_back(0xD800);
    odd += u"<i title='";
    odd.push_back(0xDC01);
    odd.push_back(0);
    odd += u"'>c</i>";
    std::u16string expected = u"ab";
    expected.push_back(0xD800);
    expected += u"<i title=\"";
    expected.push_back(0xDC01);
    expected.push_back(0xFFFD);
    expected += U16(Expand("\"{h}>c</i>"));
    EXPECT_EQ(CleanBodyHtml(os, odd), expected);
}

}  // namespace
}  // namespace ql
