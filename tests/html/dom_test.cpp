#include "htmlview/dom.h"

#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "htmlview/parser.h"
#include "tests/html/heap_calls.h"
#include "tests/html/utf.h"

namespace ql::html {
namespace {

using testing::U16;
using testing::U8;

// Walks the root's descendants in document order, so the first of several equal ids wins. The html
// element itself and the contents of templates are not in all(), and an id there gives null. The
// document needs a root element.
Element* ById(Document& doc, std::u16string_view id) {
    for (Element* e : doc.documentElement()->all())
        if (e->id() == id) return e;
    return nullptr;
}

// The same kind of markup gives different trees under different contexts: a td set on a div leaves
// only its text, while on a tr it stays a cell.
TEST(InnerHtml, SetParsesWithTheElementAsContext) {
    struct Case {
        const char* name;
        const char* page;     // the element with id=t is the context
        const char* html;     // what is set
        const char* expected; // its innerHTML afterwards
    };
    // Expected values are what the getter returns after the set, so they include end tags the
    // parser supplied and escapes the serialiser added.
    const Case cases[] = {
        {"div: cells are dropped outside a table", "<div id=t>old</div>", "<td>a</td>b",
         "ab"},
        {"row: cells are kept", "<table><tr id=t></tr></table>", "<td>a<td>b", "<td>a</td><td>b</td>"},
        {"table: rows gain a tbody", "<table id=t></table>", "<tr><td>1", "<tbody><tr><td>1</td></tr></tbody>"},
        {"select: a nested select is ignored, options close each other", "<select id=t></select>", "<option>a<select>x<option>b",
         "<option>ax</option><option>b</option>"},
        {"textarea: markup is text", "<textarea id=t></textarea>", "<b>x</b>&amp;",
         "&lt;b&gt;x&lt;/b&gt;&amp;"},
        {"title: markup is text", "<title id=t></title>", "<i>t</i>", "&lt;i&gt;t&lt;/i&gt;"},
        {"style: raw text", "<style id=t></style>", "a>b<c", "a>b<c"},
        {"svg: children are svg elements", "<svg id=t></svg>", "<foreignobject/><p>x",
         "<foreignObject></foreignObject><p>x</p>"},
        {"inside a form: a nested form is ignored", "<form><div id=t></div></form>",
         "<form id=inner><input name=a></form>", "<input name=\"a\">"},
        {"template: the contents are replaced", "<template id=t><i>old</i></template>",
         "<b>new</b>", "<b>new</b>"},
        {"body context: body and html tags are dropped", "<body id=t>", "<html><body><p>x",
         "<p>x</p>"},
        {"empty string clears", "<div id=t><p>a</p>b</div>", "", ""},
    };
    for (const Case& c : cases) {
        auto doc = ParseDocument(U16(c.page));
        Element* t = ById(*doc, u"t");
        // Stops here on a missing target, since the next line goes through the pointer.
        ASSERT_TRUE(t) << c.name;
        t->SetInnerHTML(U16(c.html));
        EXPECT_EQ(U8(t->innerHTML()), c.expected) << c.name;
        // The new nodes must belong to the page's document, not to any helper document used while
        // the fragment was parsed.
        for (Element* e : t->all()) EXPECT_EQ(e->ownerDocument(), doc.get()) << c.name;
    }
}

TEST(InnerHtml, SvgChildrenOfTheSvgContextAreInTheSvgNamespace) {
    auto doc = ParseDocument(u"<svg id=t></svg>");
    Element* svg = ById(*doc, u"t");
    // The space before the slash matters: an unquoted value runs on to white space or >, so
    // without it the href would be "#a/" and the circle would stay open.
    svg->SetInnerHTML(u"<circle xlink:href=#a /><p>x</p>");
    Element* circle = svg->firstChild()->AsElement();
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->ns(), Namespace::Svg);
    // An ASSERT because the next line indexes the first attribute.
    ASSERT_EQ(circle->attributes().size(), 1u);
    EXPECT_EQ(circle->attributes()[0].ns, AttrNamespace::XLink);
    // p breaks out of foreign content; in a fragment it stays a child.
    Element* p = circle->nextSibling()->AsElement();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->ns(), Namespace::Html);
    EXPECT_EQ(U8(svg->innerHTML()), "<circle xlink:href=\"#a\"></circle><p>x</p>");
}

TEST(InnerHtml, GetIsTheStandardsFragmentSerialisation) {
    struct Case {
        const char* name;
        const char* body;
        const char* expected;
    };
    // Escaping depends on where a character stands. A double quote becomes &quot; inside an
    // attribute value but stays plain in text, and the text of script and xmp is written as it is.
    const Case cases[] = {
        {"void elements have no end tag", "<br><img src=a><input><hr>",
         "<br><img src=\"a\"><input><hr>"},
        {"attribute values escaped", "<p title='a&amp;\"b\"&nbsp;<x>'></p>",
         "<p title=\"a&amp;&quot;b&quot;&nbsp;&lt;x&gt;\"></p>"},
        {"text escaped", "a &lt; b &gt; c &amp; d &quot;",
         "a &lt; b &gt; c &amp; d \""},
        {"raw text elements not escaped", "<script>a<b&&c</script><xmp>&lt;</xmp>",
         "<script>a<b&&c</script><xmp>&lt;</xmp>"},
        {"noscript is escaped with scripting off", "<noscript><b>&amp;</b></noscript>",
         "<noscript><b>&amp;</b></noscript>"},
        {"boolean attribute gets an empty value", "<input disabled>", "<input disabled=\"\">"},
        {"comments and their odd content", "<!--a--><!-- <b> -->", "<!--a--><!-- <b> -->"},
        {"svg keeps case and self-closing becomes an end tag",
         "<svg viewBox='0 0 1 1'><linearGradient/></svg>",
         "<svg viewBox=\"0 0 1 1\"><linearGradient></linearGradient></svg>"},
        {"mathml", "<math><mi>x</mi></math>", "<math><mi>x</mi></math>"},
        {"template contents", "<template><td>c</td></template>", "<template><td>c</td></template>"},
        {"pre's leading newline is dropped by the parser", "<pre>\n\nx</pre>", "<pre>\nx</pre>"},
    };
    for (const Case& c : cases) {
        // The explicit body tag puts the parser in the body from the start. Without it a leading
        // comment would land before the html element, and a leading script, noscript or template
        // in the head, so body()->innerHTML() would miss them.
        auto doc = ParseDocument(U16(std::string("<body>") + c.body));
        EXPECT_EQ(U8(doc->body()->innerHTML()), c.expected) << c.name;
    }
    auto doc = ParseDocument(u"<p id=x class=y>t</p>");
    EXPECT_EQ(U8(doc->body()->firstChild()->AsElement()->outerHTML()),
              "<p id=\"x\" class=\"y\">t</p>");
}

// The comment and the text between the elements are skipped. The template e is listed but its
// inner u is not, because template contents are a separate tree.
TEST(Dom, AllIsEveryElementInsideInDocumentOrderWithoutItself) {
    auto doc = ParseDocument(
        u"<div id=root><p id=a><b id=b>x</b></p><!--c-->text<span id=c><i id=d></i></span>"
        u"<template id=e><u id=inside></u></template></div><p id=after>");
    Element* root = ById(*doc, u"root");
    ASSERT_TRUE(root);
    std::vector<std::u16string> ids;
    for (Element* e : root->all()) ids.push_back(e->id());
    EXPECT_EQ(ids, (std::vector<std::u16string>{u"a", u"b", u"c", u"d", u"e"}));
    EXPECT_TRUE(ById(*doc, u"b")->all().empty());

    // A tree deeper than any stack could recurse through.
    auto deep = Document::Create();
    // A document from Create() has no body yet; writing an empty string makes the parser build
    // html, head and body.
    deep->Write(u"");
    Node* at = deep->body();
    // appendChild returns the node it added, so each div goes inside the one before.
    for (int i = 0; i < 200000; ++i) at = at->appendChild(deep->CreateElement(u"div"));
    EXPECT_EQ(deep->body()->all().size(), 200000u);
    // Each level adds 11 characters, 5 for <div> and 6 for </div>, which makes 2,200,000 in all.
    EXPECT_EQ(deep->body()->innerHTML().size(), 200000u * 11);
}

// The child list in every order of edits: forwards, backwards and by
// counting, against a plain vector kept beside it.
TEST(Dom, ChildLinksStayConsistentUnderInsertAndRemove) {
    auto doc = Document::Create();
    auto parent = doc->CreateElement(u"div");
    std::vector<Node*> model;
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(parent->childCount(), model.size());
        EXPECT_EQ(parent->firstChild(), model.empty() ? nullptr : model.front());
        EXPECT_EQ(parent->lastChild(), model.empty() ? nullptr : model.back());
        std::size_t i = model.size();
        for (Node* n = parent->lastChild(); n; n = n->previousSibling()) {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(n, model[--i]);
        }
        EXPECT_EQ(i, 0u);
        for (Node* n = parent->firstChild(); n; n = n->nextSibling()) {
            ASSERT_LT(i, model.size());
            EXPECT_EQ(n, model[i++]);
            EXPECT_EQ(n->parent(), parent.get());
        }
    };
    check("empty");
    model.push_back(parent->appendChild(doc->CreateTextNode(u"a")));
    check("append to empty");
    model.insert(model.begin(), parent->insertBefore(doc->CreateElement(u"b"), model[0]));
    check("insert before the first");
    model.insert(model.begin() + 1, parent->insertBefore(doc->CreateComment(u"c"), model[1]));
    check("insert in the middle");
    model.push_back(parent->appendChild(doc->CreateElement(u"custom-name")));
    check("append");
    parent->removeChild(model.back());
    model.pop_back();
    check("remove the last");
    parent->removeChild(model.front());
    model.erase(model.begin());
    check("remove the first");
    parent->removeChild(model[0]);
    model.erase(model.begin());
    check("remove the only but one");
    parent->RemoveAllChildren();
    model.clear();
    check("remove all");
    // Adopting moves a donor's children, in order, after the own ones.
    auto donor = doc->CreateElement(u"p");
    parent->AdoptChildren(*donor);
    check("adopt from an empty donor");
    for (int round = 0; round < 2; ++round) {
        model.push_back(donor->appendChild(doc->CreateTextNode(u"d")));
        model.push_back(donor->appendChild(doc->CreateElement(u"i")));
        model.push_back(donor->appendChild(doc->CreateTextNode(u"e")));
        parent->AdoptChildren(*donor);
        EXPECT_EQ(donor->firstChild(), nullptr);
        check(round == 0 ? "adopt into an empty parent" : "adopt after own children");
    }
    parent->removeChild(model[3]);
    model.erase(model.begin() + 3);
    check("remove the first of the second adoption");
}

TEST(Dom, CloneNodeCopiesTheSubtreeAndTemplateContentsIntoNewNodes) {
    auto doc = ParseDocument(u"<div id=a class=x><b>one</b><!--c--><template><i>t</i></template>two</div>");
    Element* div = ById(*doc, u"a");
    auto copy = div->CloneNode(true);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->parent(), nullptr);
    EXPECT_EQ(copy->ownerDocument(), doc.get());
    EXPECT_EQ(U8(copy->AsElement()->outerHTML()), U8(div->outerHTML()));
    EXPECT_NE(copy->firstChild(), div->firstChild());
    auto shallow = div->CloneNode(false);
    EXPECT_EQ(U8(shallow->AsElement()->outerHTML()), "<div id=\"a\" class=\"x\"></div>");
    // Deep trees are copied without recursion.
    std::u16string deep;
    for (int i = 0; i < 100000; ++i) deep += u"<span>";
    auto big = ParseDocument(deep);
    auto bigCopy = big->body()->CloneNode(true);
    std::size_t depth = 0;
    for (Node* n = bigCopy.get(); n; n = n->firstChild()) ++depth;
    EXPECT_EQ(depth, 100001u);
}

// Attribute names are held three ways (in place, a static copy, a heap
// copy): each survives copies, moves and reassignment from itself.
TEST(Dom, AttributeNamesOfEveryLengthSurviveCopiesAndMoves) {
    const std::u16string names[] = {u"", u"id", u"onclick", u"eightchr", u"onmouseover",
                                    u"data-a-long-custom-name", std::u16string(70000, u'x')};
    for (const std::u16string& n : names) {
        SCOPED_TRACE(U8(n.substr(0, 30)));
        AttrName a(n);
        EXPECT_EQ(a.view(), n);
        AttrName copy(a);
        AttrName moved(std::move(copy));
        EXPECT_EQ(moved.view(), n);
        EXPECT_TRUE(copy.empty());
        AttrName assigned;
        assigned = moved;
        assigned = assigned.view();  // from its own storage
        EXPECT_EQ(assigned.view(), n);
        assigned = u"id";
        EXPECT_EQ(assigned.view(), u"id");
        EXPECT_EQ(moved.view(), n);
    }
    // Through an element: parsed, found, serialised.
    auto doc = ParseDocument(u"<div data-a-long-custom-name=1 onmouseover=2 id=3></div>");
    Element* div = ById(*doc, u"3");
    ASSERT_TRUE(div);
    EXPECT_EQ(U8(div->getAttribute(u"DATA-A-LONG-CUSTOM-NAME")), "1");
    EXPECT_EQ(U8(div->outerHTML()), "<div data-a-long-custom-name=\"1\" onmouseover=\"2\" id=\"3\"></div>");
}

// Nodes live in their document's storage: one that outlives its document
// can still be read (the storage goes with the last of them).
TEST(Dom, ANodeMayOutliveItsDocument) {
    auto doc = Document::Create();
    auto text = doc->CreateTextNode(u"kept after the document went");
    auto el = doc->CreateElement(u"unknown-element");
    el->setAttribute(u"title", u"a value longer than a short string");
    // Even the active element: destroyed after the document, it must not
    // reach back into it (the sanitizer run catches a read of it).
    ASSERT_TRUE(doc->RequestActivation(el.get()));
    doc.reset();
    EXPECT_EQ(U8(std::u16string(text->data())), "kept after the document went");
    EXPECT_EQ(U8(el->localName()), "unknown-element");
    EXPECT_EQ(U8(el->getAttribute(u"title")), "a value longer than a short string");
}

TEST(Dom, MouseHandlerPropertiesAreBackedByTheirAttributes) {
    auto doc = ParseDocument(u"<p ONCLICK='a()' onMouseOver=\"b()\" title=t>x</p>");
    Element* p = doc->body()->firstChild()->AsElement();
    EXPECT_EQ(p->onclick(), u"a()");
    EXPECT_EQ(p->onmouseover(), u"b()");
    // A missing attribute also reads as an empty string, so only hasAttribute tells it from one
    // that is set to nothing.
    EXPECT_EQ(p->onmousemove(), u"");
    EXPECT_FALSE(p->hasAttribute(u"onmousemove"));

    // Setting an empty handler keeps the attribute with an empty value; it does not remove it.
    p->set_onclick(u"");
    p->set_onmouseover(u"");
    EXPECT_TRUE(p->hasAttribute(u"onclick"));
    EXPECT_EQ(p->getAttribute(u"onclick"), u"");
    p->set_onmousemove(u"m()");
    EXPECT_EQ(p->getAttribute(u"onmousemove"), u"m()");
    p->set_onmouseout(u"");
    // Existing attributes keep their place; new ones are appended.
    EXPECT_EQ(U8(p->outerHTML()),
              "<p onclick=\"\" onmouseover=\"\" title=\"t\" onmousemove=\"m()\" onmouseout=\"\">x</p>");
}

// The cleaning sets its four handlers in one pass; the result must be
// that of four setAttribute calls in turn, whatever the element holds.
TEST(Dom, SetAttributesInOnePassEqualsSettingEachInTurn) {
    const char16_t* const pages[] = {
        u"<p>x</p>",
        u"<p ONMOUSEOUT=a onclick=b title=t>x</p>",
        u"<p onmouseover=1 onmouseover=2 onmousemove=3>x</p>",  // the duplicate is dropped by the parser
        u"<svg><circle onClick=a onclick=b xlink:href=c /></svg>",  // foreign: case counts
        u"<math><mi onmouseout=o>x</mi></math>",
    };
    for (const char16_t* page : pages) {
        // Two parses of one page give separate trees of the same shape, so index i names the same
        // element in both.
        auto one = ParseDocument(page);
        auto each = ParseDocument(page);
        const std::vector<Element*> a = one->body()->all(), b = each->body()->all();
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            const std::uint64_t before = one->mutationCount();
            a[i]->SetAttributes({u"onclick", u"onmousemove", u"onmouseover", u"onmouseout"}, u"");
            // The single pass must still be seen as a change; how far the count moves is left
            // open.
            EXPECT_GT(one->mutationCount(), before);
            // The names come in the same order as in the single pass, because the order decides
            // where missing attributes are appended.
            for (std::u16string_view n : {u"onclick", u"onmousemove", u"onmouseover", u"onmouseout"})
                b[i]->setAttribute(n, u"");
        }
        EXPECT_EQ(U8(one->Serialize()), U8(each->Serialize())) << U8(page);
        EXPECT_EQ(DumpTree(*one), DumpTree(*each)) << U8(page);
    }
}

TEST(Dom, BeforeActivateCanCancelTheActivation) {
    auto doc = ParseDocument(u"<a id=l href=x>l</a><input id=i>");
    Element* link = ById(*doc, u"l");
    Element* input = ById(*doc, u"i");
    EXPECT_EQ(doc->activeElement(), doc->body());

    EXPECT_TRUE(doc->RequestActivation(link));  // no handler: activation happens
    EXPECT_EQ(doc->activeElement(), link);

    int calls = 0;
    doc->onbeforeactivate = [&] {
        ++calls;
        return false;
    };
    EXPECT_FALSE(doc->RequestActivation(input));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(doc->activeElement(), link);

    doc->onbeforeactivate = [&] {
        ++calls;
        return true;
    };
    EXPECT_TRUE(doc->RequestActivation(input));
    EXPECT_EQ(doc->activeElement(), input);
    // The element active before is no longer: destroying it leaves the
    // active element alone.
    link->Detach();
    EXPECT_EQ(doc->activeElement(), input);

    // An active element that leaves the tree no longer counts.
    input->Detach();
    EXPECT_EQ(doc->activeElement(), doc->body());
}

// RaiseError returns true only if the handler set returnValue to true. The value has three states:
// unset, false and true.
TEST(Dom, WindowErrorEventCarriesReturnValue) {
    auto doc = ParseDocument(u"");
    Window* w = doc->parentWindow();
    EXPECT_EQ(w->event(), nullptr);
    EXPECT_FALSE(w->RaiseError(u"d", u"u", 1));  // nobody handles it
    // The event stays readable after RaiseError has returned, even with no handler.
    auto first = w->event();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, u"error");
    EXPECT_FALSE(first->returnValue.has_value());

    std::u16string seen;
    w->onerror = [&](const std::u16string& description, const std::u16string&, std::int32_t line) {
        seen = description + u":" + std::u16string(1, static_cast<char16_t>(u'0' + line));
        // The handler gets no event argument, so RaiseError has to put the new event in place
        // before calling it.
        w->event()->returnValue = true;
    };
    EXPECT_TRUE(w->RaiseError(u"boom", u"about:blank", 7));
    EXPECT_EQ(seen, u"boom:7");
    auto second = w->event();
    EXPECT_NE(second, first);  // each error has its own event
    EXPECT_EQ(second->returnValue, true);

    // A handler that leaves returnValue false does not mark it handled.
    w->onerror = [&](const std::u16string&, const std::u16string&, std::int32_t) {
        w->event()->returnValue = false;
    };
    EXPECT_FALSE(w->RaiseError(u"again", u"", 0));
    EXPECT_EQ(second->returnValue, true);  // the old event is left alone
}

// A value replaced by longer and shorter ones, across the length held in
// place, and copied with its element: each reads back whole.
TEST(Dom, AttributeValuesOfEveryLengthReadBack) {
    auto doc = ParseDocumentUtf8("<body><p id=t class=c>");
    Element* p = ById(*doc, u"t");
    ASSERT_TRUE(p);
    const std::u16string values[] = {u"", u"a", u"12345678", u"123456789", u"a much longer value than eight",
                                     u"b", u"", u"another value longer than the first long one", u"xy", u"87654321"};
    for (const std::u16string& v : values) {
        p->setAttribute(u"title", v);
        ASSERT_EQ(p->getAttribute(u"title"), v);
        p->SetAttributes({u"onclick", u"class"}, v);
        ASSERT_EQ(p->getAttribute(u"onclick"), v);
        ASSERT_EQ(p->getAttribute(u"class"), v);
        auto copy = p->CloneNode(false);
        ASSERT_EQ(static_cast<Element*>(copy.get())->getAttribute(u"title"), v);
        // A value set from the element's own value.
        p->setAttribute(u"lang", p->getAttribute(u"title"));
        p->MutableAttributes().back().value = p->attributes().front().value;
        ASSERT_EQ(p->attributes().back().value, p->attributes().front().value);
        auto& title = p->MutableAttributes()[2].value;
        title = std::u16string_view(title).substr(title.empty() ? 0 : 1);  // from its own text
        ASSERT_EQ(title, std::u16string_view(v).substr(v.empty() ? 0 : 1));
    }
    EXPECT_EQ(U8(p->outerHTML()),
              "<p id=\"t\" class=\"87654321\" title=\"7654321\" onclick=\"87654321\" lang=\"t\"></p>");
}

TEST(Dom, ScratchDocumentMembers) {
    auto doc = Document::Create();
    EXPECT_EQ(doc->readyState(), u"complete");
    EXPECT_EQ(doc->body(), nullptr);
    // The mixed case shows that the address is matched without regard to case.
    auto blank = doc->createDocumentFromUrl(u"About:Blank", u"");
    ASSERT_TRUE(blank);
    EXPECT_NE(blank, doc);
    EXPECT_EQ(blank->readyState(), u"complete");
    ASSERT_TRUE(blank->body());
    EXPECT_EQ(U8(blank->Serialize()), "<html><head></head><body></body></html>");
    EXPECT_EQ(doc->createDocumentFromUrl(u"http://example.com/", u""), nullptr);
    EXPECT_FALSE(doc->hasChildNodes());  // the caller's document is not touched
}


// A platform's own source of storage slabs: every slab a document takes
// comes from it, and every one goes back to it once the documents and the
// pool of free blocks let go, so nothing of a freed document stays with
// the heap.
std::size_t g_blocksOut = 0, g_blocksTaken = 0;
void* CountedBlock() {
    ++g_blocksOut;
    ++g_blocksTaken;
    return ::operator new(kStorageSlabBytes, std::align_val_t(kStorageBlockBytes));
}
void CountedRelease(void* slab) {
    --g_blocksOut;
    ::operator delete(slab, std::align_val_t(kStorageBlockBytes));
}

// Under AddressSanitizer the documents keep every node on the heap.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kStorageBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kStorageBlocks = false;
#else
constexpr bool kStorageBlocks = true;
#endif
#else
constexpr bool kStorageBlocks = true;
#endif

TEST(DocumentStorage, BlocksComeFromThePlatformsSourceAndAllGoBack) {
    if (!kStorageBlocks) GTEST_SKIP() << "this build keeps nodes on the heap (no storage blocks)";
    TrimThreadNodePool();
    SetStorageBlockSource(&CountedBlock, &CountedRelease);
    {
        auto doc = Document::Create();
        doc->Write(u"<html><head></head><body></body></html>");
        std::u16string body;
        for (int i = 0; i < 200000; ++i) body += u"<div title=t>x";
        doc->body()->SetInnerHTML(body);
    }
    TrimThreadNodePool();
    SetStorageBlockSource(nullptr, nullptr);
    EXPECT_GT(g_blocksTaken * kStorageSlabBytes, 8u << 20) << "more slabs than the pool of free blocks keeps";
    EXPECT_EQ(g_blocksOut, 0u);
}


// A page's attribute values lie in its document's storage: however many
// long values a page has, they cost the heap nothing each.
TEST(DocumentStorage, AttributeValuesTakeNoHeapCallEach) {
    if (!kStorageBlocks) GTEST_SKIP() << "this build keeps nodes on the heap (no storage blocks)";
    constexpr int kElements = 5000;
    std::string page = "<body>";
    for (int i = 0; i < kElements; ++i)
        page += "<a href=\"https://example.com/a/long/path/" + std::to_string(i) + "\" title=\"a title too long to hold in place\">x</a>";
    {
        // The control: the tree holds every value, each longer than a
        // string keeps in place.
        auto doc = ParseDocumentUtf8(page);
        const auto links = doc->body()->all();
        ASSERT_EQ(links.size(), static_cast<std::size_t>(kElements));
        EXPECT_EQ(U8(links[4321]->getAttribute(u"href")), "https://example.com/a/long/path/4321");
    }
    ParseDocumentUtf8(page);  // storage blocks warmed up
    const std::size_t before = ql::testing::HeapCallsOnThisThread();
    auto doc = ParseDocumentUtf8(page);
    const std::size_t calls = ql::testing::HeapCallsOnThisThread() - before;
    EXPECT_LT(calls, static_cast<std::size_t>(kElements / 10)) << "heap calls for " << 2 * kElements << " values";
}

// Memory that runs out partway through a parse: whatever the parse built
// goes back once its document goes, at whichever block it ran out.
std::size_t g_blocksAllowed = 0;
void* RationedBlock() {
    if (g_blocksTaken >= g_blocksAllowed) return nullptr;
    return CountedBlock();
}

TEST(DocumentStorage, AParseThatRunsOutOfMemoryGivesBackWhatItBuilt) {
    if (!kStorageBlocks) GTEST_SKIP() << "this build keeps nodes on the heap (no storage blocks)";
    std::u16string body;
    for (int i = 0; i < 20000; ++i) body += u"<b><i><p>x";
    for (std::size_t allowed : {1u, 2u, 3u, 5u}) {
        SCOPED_TRACE(allowed);
        TrimThreadNodePool();
        g_blocksOut = g_blocksTaken = 0;
        g_blocksAllowed = allowed;
        SetStorageBlockSource(&RationedBlock, &CountedRelease);
        bool ranOut = false;
        try {
            auto doc = Document::Create();
            doc->Write(u"<html><head></head><body></body></html>");
            doc->body()->SetInnerHTML(body);
        } catch (const std::bad_alloc&) {
            ranOut = true;
        }
        TrimThreadNodePool();
        SetStorageBlockSource(nullptr, nullptr);
        EXPECT_TRUE(ranOut) << "the control: the parse needs more than " << allowed << " slabs";
        EXPECT_EQ(g_blocksOut, 0u);
    }
}

}  // namespace
}  // namespace ql::html
