#include "htmlview/view/clean.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "htmlview/dom.h"
#include "htmlview/parser.h"
#include "testkit/fake_os.h"
#include "tests/html/heap_calls.h"
#include "tests/html/utf.h"

// Allocation failure on demand, for the cleaning's failure paths: while
// t_failIn is not negative, it counts allocations down and the one that
// finds it at zero fails. Per thread, so that other tests never see it.
namespace {
thread_local long t_failIn = -1;
thread_local std::size_t t_heapCalls = 0;
bool FailThisAllocation() {
    ++t_heapCalls;
    return t_failIn >= 0 && t_failIn-- == 0;
}
}  // namespace

std::size_t ql::testing::HeapCallsOnThisThread() { return t_heapCalls; }

void* operator new(std::size_t n) {
    if (!FailThisAllocation())
        if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t a) {
    const std::size_t align = static_cast<std::size_t>(a);
    if (!FailThisAllocation())
        if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align)) return p;
    throw std::bad_alloc();
}
// Out of line: inlined, the compiler would see free() meet new.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace ql {
namespace {

using testing::FakeOs;
using testing::U16;
using testing::U8;

// The four blanked properties as an element without any of them gains
// them: appended after its own attributes, in the order they are set.
std::string Expand(std::string s) {
    // The order matters, since the expected strings are compared as text: missing handlers are
    // appended in just this sequence.
    const std::string h = " onclick=\"\" onmousemove=\"\" onmouseover=\"\" onmouseout=\"\"";
    // Ends because the inserted text contains no {h} itself; 3 is the length of the marker.
    for (std::size_t at; (at = s.find("{h}")) != std::string::npos;) s.replace(at, 3, h);
    return s;
}

TEST(CleanBodyHtml, BlanksTheMouseHandlersOfEveryElementAndReserialises) {
    struct Case {
        const char* name;
        const char* body;
        const char* expected;  // {h}: the four handlers added, empty
    };
    // A handler already present is emptied where it stands, and the missing ones follow after the
    // last attribute. With onmouseover and class given, the result is onmouseover, class, onclick,
    // onmousemove, onmouseout. Cases with {h} had none of the four. Template contents are not
    // among the document's elements, so the onclick inside one survives.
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
    // The body is not merely spared the blanking; it does not gain the missing handlers either.
    EXPECT_FALSE(body->hasAttribute(u"onmousemove"));
    EXPECT_EQ(U8(body->innerHTML()),
              Expand("<p onclick=\"\" onmousemove=\"\" onmouseover=\"\" onmouseout=\"\">x</p>"
                     "<span onmouseout=\"\" onclick=\"\" onmousemove=\"\" onmouseover=\"\">y</span>"));
    // Head elements are outside the body and keep theirs.
    auto doc2 = html::ParseDocument(u"<head><meta onclick=m></head><body><i onclick=i>");
    ClearElementProperties(*doc2);
    // The meta element is the head's first child, and its handler is untouched because the walk
    // covers the body's descendants.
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

// Writing even an empty string gives the document its body. A document from Create() alone has
// none, which the failure cases further down rely on.
std::shared_ptr<html::Document> Blank(int* made = nullptr) {
    if (made) ++*made;
    auto doc = html::Document::Create();
    doc->Write(u"");
    return doc;
}

TEST(CleanBodyHtml, ScratchDocumentIsNewForEachCallAndReleasedAfter) {
    FakeOs os;
    int made = 0;
    // A weak reference, so the test does not itself keep alive the document whose release it
    // checks.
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
    // Held outside the factory so that the message loop callback can change the state of the same
    // document CleanBodyHtml is waiting on.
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
    // Rounds 2 and 3 set states that do not end the wait; the fourth sets the exact word and no
    // fifth round follows.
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
    // One round of messages for each step of the fake clock until the limit is reached, so the
    // wait neither spins without running messages nor goes on past the bound.
    EXPECT_EQ(os.doEventsCalls, static_cast<int>(kScratchWaitLimitMs / os.stepMs));
    EXPECT_GE(os.now - start, kScratchWaitLimitMs);

    // A clock that jumps past the bound at once ends the wait after one
    // round of messages.
    FakeOs jumpy;
    jumpy.stepMs = kScratchWaitLimitMs * 10;
    EXPECT_EQ(CleanBodyHtml(jumpy, u"x", factory), u"");
    EXPECT_EQ(jumpy.doEventsCalls, 1);
}

// Each way of failing must end in an empty string, including an exception from the factory, which
// must not reach the caller. A null factory counts as a failure too and does not fall back to the
// default.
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
        // These failures are found before any waiting, so no messages are run.
        EXPECT_EQ(os.doEventsCalls, 0) << c.name;
    }
}

TEST(CleanBodyHtml, HostileBodiesComeBackWithoutCrashing) {
    FakeOs os;
    // Deep nesting: 100 000 open elements.
    std::u16string deep;
    // None of the divs is closed, so the parser and serialiser have to close 100000 levels. Code
    // that recursed once for each level would risk running out of stack.
    for (int i = 0; i < 100000; ++i) deep += u"<div onclick=x>";
    std::u16string out = CleanBodyHtml(os, deep);
    EXPECT_EQ(out.find(u"onclick=\"x\""), std::u16string::npos);
    // Each div gives 11 code units of tags plus 55 of handlers, 66 in all. The existing onclick is
    // emptied rather than added, which comes to the same length.
    EXPECT_EQ(out.size(), 100000 * (std::u16string(u"<div></div>").size() +
                                    U16(Expand("{h}")).size()));

    // NULs are dropped in body text; lone surrogates pass through as they
    // came (the view draws them as replacement characters).
    std::u16string odd = u"a";
    // Pushed singly because a zero inside a literal would end the string when it is appended.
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
    // Inside an attribute value a NUL becomes U+FFFD, whereas the one between a and b in the text
    // vanishes.
    expected.push_back(0xFFFD);
    expected += U16(Expand("\"{h}>c</i>"));
    EXPECT_EQ(CleanBodyHtml(os, odd), expected);
}

// The cleaning serialises as if the handlers were set when the scratch
// document is its own; one that its factory still holds gets them set, as
// it always did. Both must give the same text.
const char* const kDifferentialBodies[] = {
    "",
    "plain text &amp; <!-- a comment -->",
    "<p>no handlers</p><br><img src=x alt='a \"b\"'><hr/>",
    "<p onclick=a>one</p><p onmouseout=b onmouseover=c onmousemove=d onclick=e>all four, reversed</p>",
    "<p ONMOUSEOVER=A OnClick=B class=k>upper case</p>",
    "<p onclick=first onclick=second title=t onclick=third>duplicates dropped by the parser</p>",
    "<p a1=1 a2=2 a3=3 a4=4 a5=5 a6=6 a7=7 a8=8 a9=9 onmouseout=late>many attributes</p>",
    "<p onkeydown=k onclickx=x data-onclick=y>near names</p>",
    "<template><p onclick=t>contents</p><template><i onmouseover=u>nested</i></template></template>"
    "<b onclick=after>after</b>",
    "<div><template onclick=own><span onmousemove=in>x</span></template></div>",
    "<table><template><tr onclick=r><td>c</td></tr></template><tr><td onclick=d>1</td></tr></table>",
    "<svg viewbox='0 0 1 1' onclick=s><circle onmouseover=c /><foreignObject><p onclick=p>f</p>"
    "</foreignObject><template><rect onclick=r /></template><a xlink:href=h xlink:onclick=l "
    "xml:lang=en xmlns:xlink=n>a</a></svg>",
    "<math definitionurl=u onmouseout=m><mi onclick=i>x</mi><annotation-xml encoding=text/html>"
    "<div onclick=d>h</div></annotation-xml></math>",
    "<select><button><selectedcontent></selectedcontent></button><option selected onclick=o>"
    "<b onmouseover=b>opt</b></option></select>",
    "<table>stray<tr><td onclick=x>1</table><b>1<i onclick=i>2</b>3</i>",
    "<script>a<b onclick=x</script><style>p{}</style><textarea onclick=t>&lt;x</textarea>",
    "<html onclick=h><body onclick=b><p>tags of the fragment dropped</p></body></html>",
    "<a href='?a=1&b=2' onclick=\"go('&amp;')\">link</a>",
};

// The scratch document's factory when its caller keeps hold of it too.
struct KeptScratch {
    std::shared_ptr<html::Document> doc;
    ScratchDocumentFactory Factory() {
        return [this] { return doc = Blank(); };
    }
    // Whether the handlers were set on the document's elements.
    bool HandlersSet() const {
        for (const html::Element* e : doc->body()->all())
            if (!e->hasAttribute(u"onmouseout")) return false;
        return true;
    }
};

TEST(CleanBodyHtml, SerialisingWithBlankedHandlersMatchesSettingThem) {
    for (const char* body : kDifferentialBodies) {
        FakeOs os;
        KeptScratch kept;
        const std::u16string steps = CleanBodyHtml(os, U16(body), kept.Factory());
        ASSERT_TRUE(kept.doc) << body;
        EXPECT_TRUE(kept.HandlersSet()) << body << ": the handlers are set on a document held elsewhere";
        EXPECT_EQ(U8(CleanBodyHtml(os, U16(body))), U8(steps)) << body;
    }
}

// Elements the parser never makes, built with the DOM: each document is
// serialised as if blanked, then blanked for real and serialised again.
TEST(CleanBodyHtml, BlankingSerialisationMatchesSettingOnElementsBuiltByHand) {
    const std::u16string_view names[] = {u"onclick", u"onmousemove", u"onmouseover", u"onmouseout"};
    struct Case {
        const char* name;
        const char* markup;
        void (*build)(html::Element& first);  // changes the body's first element
    };
    const Case cases[] = {
        {"duplicate handlers: the first is blanked, the second kept", "<p title=t>x</p>",
         [](html::Element& e) {
             auto& a = e.MutableAttributes();
             a.emplace_back(u"onclick", u"one");
             a.emplace_back(u"onmouseover", u"two");
             a.emplace_back(u"onclick", u"three");
         }},
        {"upper case on an HTML element matches", "<p>x</p>",
         [](html::Element& e) { e.MutableAttributes().emplace_back(u"ONMOUSEMOVE", u"m"); }},
        {"upper case on an SVG element does not", "<svg><g></g></svg>",
         [](html::Element& e) {
             e.setAttribute(u"onClick", u"c");
             e.setAttribute(u"onmouseout", u"o");
         }},
        {"prefixed names never match", "<svg></svg>",
         [](html::Element& e) {
             e.MutableAttributes().emplace_back(u"onclick", u"x", html::AttrNamespace::XLink, html::AttrPrefix::XLink);
         }},
        {"all four already there, in another order", "<p>x</p>",
         [](html::Element& e) {
             for (const char16_t* n : {u"onmouseout", u"onclick", u"id", u"onmouseover", u"onmousemove"})
                 e.setAttribute(n, u"v");
         }},
        {"children added to a template element itself are not serialised", "<template><i>c</i></template>",
         [](html::Element& e) { e.appendChild(e.ownerDocument()->CreateElement(u"b")); }},
    };
    for (const Case& c : cases) {
        auto doc = Blank();
        doc->body()->SetInnerHTML(U16(c.markup));
        c.build(*doc->body()->firstChild()->AsElement());
        const std::u16string blanked = html::SerializeChildrenBlanking(*doc->body(), names);
        ClearElementProperties(*doc);
        EXPECT_EQ(U8(blanked), U8(doc->body()->innerHTML())) << c.name;
    }

    // Below a template, nothing is blanked: its contents are not among
    // the elements the cleaning visits.
    auto doc = Blank();
    doc->body()->SetInnerHTML(u"<template><p onclick=x>t</p></template>");
    const html::Element& tmpl = *doc->body()->firstChild()->AsElement();
    EXPECT_EQ(U8(html::SerializeChildrenBlanking(tmpl, names)), "<p onclick=\"x\">t</p>");
}

// Today's steps, one by one, each skipped on failure: what the cleaning
// gives for a document held elsewhere, whatever fails.
std::u16string CleanStepByStep(const std::u16string& body) {
    auto skip = [](auto&& step) {
        try {
            step();
        } catch (...) {
        }
    };
    std::shared_ptr<html::Document> doc;
    skip([&] { doc = Blank(); });
    if (!doc) return std::u16string();
    skip([&] { doc->createDocumentFromUrl(u"about:blank", u""); });
    skip([&] { doc->body()->SetInnerHTML(body); });
    skip([&] {
        const html::AttrName names[] = {u"onclick", u"onmousemove", u"onmouseover", u"onmouseout"};
        for (html::Element* e : doc->body()->all()) e->SetAttributes(names, u"");
    });
    std::u16string result;
    skip([&] { result = doc->body()->innerHTML(); });
    return result;
}

// Runs f on a thread of its own with the allocation failIn from now
// failing: a new thread has no cached storage, so the same work makes
// the same allocations each time.
template <typename F>
void WithFailure(long failIn, F&& f) {
    std::thread([&] {
        t_failIn = failIn;
        f();
        t_failIn = -1;
    }).join();
}

TEST(CleanBodyHtml, AFailureHalfwayLeavesThePartialResultItAlwaysDid) {
    // The third item's attributes take more room than the document's own
    // storage gives out, so that blanking it asks the heap.
    std::string many;
    for (int i = 0; i < 40; ++i) many += " a" + std::to_string(i) + "=v";
    const std::u16string body = U16(
        "<div onclick=a><p onmouseover=b>one</p><p onmouseout=c>two</p><ul><li onclick=d" + many +
        ">three</li><li onmousemove=e>four</li></ul><template><i onclick=t>x</i></template></div>");
    FakeOs os;
    const std::u16string full = CleanBodyHtml(os, body);
    // Every single failure, at each allocation in turn, until none is
    // reached: the steps' results, the partial ones among them.
    std::set<std::u16string> possible{full};
    bool partial = false;
    long fails = 0;
    for (;; ++fails) {
        bool reached = false;
        std::u16string expected, steps;
        WithFailure(fails, [&] {
            expected = CleanStepByStep(body);
            reached = t_failIn < 0;
        });
        WithFailure(fails, [&] {
            KeptScratch kept;
            FakeOs threadOs;
            steps = CleanBodyHtml(threadOs, body, kept.Factory());
        });
        EXPECT_EQ(U8(steps), U8(expected)) << "failing allocation " << fails;
        possible.insert(expected);
        // Handlers blanked and handlers kept: the failure came in the
        // middle of the blanking.
        if (expected.find(u"onclick=\"\"") != std::u16string::npos &&
            expected.find(u"onmousemove=\"e\"") != std::u16string::npos)
            partial = true;
        if (!reached) break;
    }
    EXPECT_TRUE(partial) << "no failure landed inside the blanking";
    ASSERT_GT(fails, 10);

    // Serialising without setting the handlers may fail elsewhere: its
    // result is still one the steps give.
    for (long f = 0;; ++f) {
        bool reached = false;
        std::u16string fast;
        WithFailure(f, [&] {
            FakeOs threadOs;
            fast = CleanBodyHtml(threadOs, body);
            reached = t_failIn < 0;
        });
        EXPECT_TRUE(possible.count(fast)) << "failing allocation " << f << ": " << U8(fast);
        if (!reached) break;
    }
}

}  // namespace
}  // namespace ql
