// Inputs that once broke the parser's guarantees, found by the fuzz
// targets (tests/html/fuzz_inputs, in the targets' input format) or built
// to be slow: each is replayed here so that the fault stays fixed.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "htmlview/view/clean.h"
#include "htmlview/dom.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/fuzz/lossy.h"
#include "htmlview/parser.h"

namespace ql::html {
namespace {

struct Trip {
    std::string first, second;
    const char* lossy = nullptr;
};

Trip DocumentTrip(const std::u16string& input) {
    Trip t;
    auto doc = ParseDocument(input);
    t.first = DumpTree(*doc);
    t.lossy = LossyConstruct(*doc);
    t.second = DumpTree(*ParseDocument(doc->Serialize()));
    return t;
}

Trip FragmentTrip(const std::u16string& input, const fuzz::ContextName& ctx) {
    Trip t;
    auto doc = Document::Create();
    auto holder = doc->CreateElement(ctx.name, ctx.ns);
    holder->SetInnerHTML(input);
    const std::u16string s1 = holder->innerHTML();
    t.lossy = LossyConstruct(*holder);
    t.first = DumpTree(*holder);
    holder->SetInnerHTML(s1);
    t.second = DumpTree(*holder);
    return t;
}

std::string ReadInput(const std::string& name) {
    std::ifstream f(QL_SOURCE_DIR "/tests/html/fuzz_inputs/" + name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Each tree changes through its serialisation, as the standard allows, and
// the lossy list names why; a tree that changed without a named reason
// would be a serialiser or parser fault.
TEST(FuzzFindings, RoundTripDifferencesAreNamedLossyConstructs) {
    const fuzz::ContextName select{u"select", Namespace::Html};
    const fuzz::ContextName none{nullptr, Namespace::Html};
    struct Case {
        const char* file;           // in fuzz_inputs, or null
        std::u16string markup;      // when file is null
        fuzz::ContextName context;  // name null: a document
        const char* reason;
    } cases[] = {
        {nullptr, u"<p><table><div>x</div></table>", none, "a block inside a p"},
        {nullptr, u"<a title=\"a&#x0D;b\">x</a>", none, "carriage return in an attribute value"},
        {nullptr, u"<table><span>x<input type=hidden></span></table>", select, "form control under a select"},
        {"tree-attribute-cr", u"", none, "carriage return in an attribute value"},
        {"select-input-in-foster-parented", u"", select, "form control under a select"},
        {"select-input-in-foster-parented-2", u"", select, "form control under a select"},
        {"ruby-rt-nested-fragment", u"", fuzz::PickContext(0x05), "ruby part"},
        {"ruby-rtc-nested", u"", none, "ruby part"},
        {"ruby-rb-nested", u"", none, "ruby part"},
        {"body-input-under-select", u"", fuzz::PickContext(0x00), "form control under a select"},
        {"table-input-under-select", u"", none, "form control under a select"},
        // MathML between: the input went in while a table bounded the
        // select's scope.
        {"mi-input-under-select-past-table", u"", fuzz::PickContext(12), "form control under a select"},
        // Hidden inputs put by the in-table rules at a current node that is
        // no table part; read again, the in-body rules drop them.
        {nullptr, u"<table><td><table><b><input type=hidden></b></table>", select, "an input in a select fragment"},
        {"select-fragment-input-in-cell", u"", select, "an input in a select fragment"},
        {"select-fragment-input-in-template", u"", select, "an input in a select fragment"},
        {"select-fragment-input-in-template-2", u"", select, "an input in a select fragment"},
        {"select-fragment-input-in-svg-desc", u"", select, "an input in a select fragment"},
        // An a left open before a frameset, reconstructed for the white
        // space after </html>.
        {nullptr, u"<a><frameset></frameset></html> ", none, "after a frameset"},
        {"frameset-reconstructed-link", u"", none, "after a frameset"},
        // Foster-parented out of a table, where the select is out of scope.
        {nullptr, u"<select><optgroup><table><tr><optgroup>x", none, "option, optgroup or hr nested"},
        {nullptr, u"<select><p><table><tr><option>x", none, "option, optgroup or hr nested"},
        {"optgroup-foster-parented-in-optgroup", u"", none, "option, optgroup or hr nested"},
        {"mi-option-foster-parented", u"", fuzz::PickContext(12), "option, optgroup or hr nested"},
        // An hr in a row part foster-parented under the select: read
        // again, the select is in scope and the hr closes the rt.
        {nullptr, u"<select><table><rt><hr>", fuzz::PickContext(5), "option, optgroup or hr nested"},
        // Text in a template reconstructs the a left open in the inner
        // template; its start tag, read again, sends the template to the
        // in-body rules, which drop the tr.
        {nullptr, u"<template><tr><a><td></template>x<tr>", fuzz::PickContext(5), "a table part in a template"},
        {"template-row-after-reconstructed-link", u"", fuzz::PickContext(5), "a table part in a template"},
        // An HTML mglyph moved under an mi: read there, it is MathML.
        {"mi-html-mglyph-moved-under-mi", u"", fuzz::PickContext(12), "out of the namespace"},
    };
    for (const Case& c : cases) {
        std::u16string input = c.markup;
        if (c.file) {
            const std::string bytes = ReadInput(c.file);
            ASSERT_FALSE(bytes.empty()) << c.file;
            input = fuzz::Input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        }
        const Trip t = c.context.name ? FragmentTrip(input, c.context) : DocumentTrip(input);
        const char* label = c.file ? c.file : "inline case";
        EXPECT_NE(t.first, t.second) << label << ": the tree no longer changes; the case can go";
        ASSERT_NE(t.lossy, nullptr) << label << "\n" << t.first << "----\n" << t.second;
        EXPECT_NE(std::string(t.lossy).find(c.reason), std::string::npos) << label << ": " << t.lossy;
    }
}

// Stray end tags over formatting elements held below an object: each end
// tag used to walk the whole stack. The result must still be the
// standard's tree.
TEST(HostileMarkup, ManyEndTagsOverADeepStackOfFormattingElements) {
    std::u16string markup = u"<b><object>";
    for (int i = 0; i < 50000; ++i) markup += u"<i>";
    for (int i = 0; i < 50000; ++i) markup += u"</b>";
    markup += u"<span>end</span>";
    auto doc = Document::Create();
    doc->Write(u"");
    doc->body()->SetInnerHTML(markup);
    // The end tags are all ignored: the span sits in the innermost i.
    const Element* e = doc->body();
    int depth = 0;
    while (e->lastChild() && e->lastChild()->AsElement()) {
        e = e->lastChild()->AsElement();
        ++depth;
    }
    EXPECT_TRUE(e->Is(Tag::span));
    EXPECT_EQ(depth, 50000 + 3);  // b, object, the i's, span
}

TEST(HostileMarkup, TenMegabyteBodyIsCleaned) {
    std::u16string body;
    const std::u16string chunk = u"<p onclick=\"go()\">text <b>bold</b> &amp; more</p>";
    while (body.size() < (10u << 20)) body += chunk;
    fuzz::SteppingOs os;
    const std::u16string out = CleanBodyHtml(os, body);
    EXPECT_EQ(out.find(u"go()"), std::u16string::npos);
    EXPECT_NE(out.find(u">bold</b> &amp; more</p>"), std::u16string::npos);
}

// A second <html> or <body> tag adds the attributes the element lacks; each
// used to be looked for among all the element's attributes, the ones just
// added included. The old ones keep their values, the new ones follow in
// source order; the repeated names come in upper case, as the tokenizer
// lower-cases them.
TEST(HostileMarkup, RepeatedHtmlAndBodyTagsMergeTheirAttributes) {
    const auto name = [](int i) {
        std::u16string s = u"n";
        for (char d : std::to_string(i)) s.push_back(static_cast<char16_t>(d));
        return s;
    };
    const struct {
        const char16_t* tag;
        int had, repeated, added;
    } cases[] = {
        {u"html", 0, 0, 3},       {u"body", 0, 0, 3},        {u"html", 4, 2, 3},
        {u"body", 4, 4, 0},       {u"html", 0, 0, 20000},    {u"body", 20000, 10000, 20000},
        {u"html", 20000, 20000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tag, c.tag + 4) + " " + std::to_string(c.had) + " " +
                     std::to_string(c.repeated) + " " + std::to_string(c.added));
        const std::u16string tag = c.tag;
        std::u16string markup = u"<" + tag;
        for (int i = 0; i < c.had; ++i) markup += u" " + name(i) + u"=first";
        markup += u"><p>text<" + tag;
        for (int i = c.had - c.repeated; i < c.had + c.added; ++i) {
            std::u16string upper = name(i);
            upper[0] = u'N';
            markup += u" " + upper + u"=second";
        }
        markup += u">";
        auto doc = ParseDocument(markup);
        const Element* e = tag == u"html" ? doc->documentElement() : doc->body();
        ASSERT_NE(e, nullptr);
        const auto& attrs = e->attributes();
        ASSERT_EQ(attrs.size(), static_cast<std::size_t>(c.had + c.added));
        for (int i = 0; i < c.had + c.added; ++i) {
            ASSERT_EQ(attrs[i].name, name(i)) << i;
            ASSERT_EQ(attrs[i].value, i < c.had ? u"first" : u"second") << i;
        }
    }
}

}  // namespace
}  // namespace ql::html
