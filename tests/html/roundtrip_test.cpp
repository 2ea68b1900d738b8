// Parsing the serialisation of a parsed tree gives the same tree, over the
// whole html5lib input set: as documents, as fragments in the case's own
// context, and as bodies (the context the cleaning uses). Trees that the
// serialisation cannot carry over faithfully are named below with the
// construct that the HTML standard itself leaves lossy.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "htmlview/dom.h"
#include "tests/fuzz/lossy.h"
#include "htmlview/parser.h"
#include "testkit/html5lib_data.h"
#include "tests/html/utf.h"

namespace ql::html {
namespace {

using testing::U16;
using testing::U8;

struct Trip {
    std::string first, second;  // tree dumps
    std::u16string serialised;
    const char* lossy = nullptr;
};

Trip DocumentTrip(const std::u16string& input) {
    Trip t;
    auto doc = ParseDocument(input);
    t.first = DumpTree(*doc);
    t.serialised = doc->Serialize();
    t.lossy = LossyConstruct(*doc);
    t.second = DumpTree(*ParseDocument(t.serialised));
    return t;
}

Trip FragmentTrip(const std::string& context, const std::u16string& input) {
    Trip t;
    auto doc = Document::Create();
    auto holder = testing::FragmentContext(*doc, context);
    holder->SetInnerHTML(input);
    t.serialised = holder->innerHTML();
    t.lossy = LossyConstruct(*holder);
    const Node& children = holder->templateContent()
                                ? static_cast<const Node&>(*holder->templateContent())
                                : static_cast<const Node&>(*holder);
    t.first = DumpTree(children);
    holder->SetInnerHTML(t.serialised);
    t.second = DumpTree(children);
    return t;
}

TEST(RoundTrip, Html5libInputsKeepTheirTreeThroughSerialisation) {
    const std::filesystem::path trees = QL_HTML5LIB_DIR "/tree-construction";
    if (!std::filesystem::is_directory(trees)) GTEST_SKIP() << "no html5lib data in " << trees;
    const auto cases = testing::ReadAllDat(trees);
    ASSERT_GT(cases.size(), 1000u);
    int compared = 0, same = 0;
    std::map<std::string, int> lossy;
    for (const auto& c : cases) {
        if (c.scriptOn) continue;
        const std::u16string input = U16(c.data);
        std::vector<std::pair<const char*, Trip>> trips;
        if (c.hasFragment) {
            trips.emplace_back("fragment", FragmentTrip(c.fragment, input));
        } else {
            trips.emplace_back("document", DocumentTrip(input));
            trips.emplace_back("body", FragmentTrip("body", input));
        }
        for (const auto& [how, t] : trips) {
            ++compared;
            if (t.first == t.second) {
                ++same;
                continue;
            }
            if (t.lossy) {
                ++lossy[t.lossy];
                continue;
            }
            ADD_FAILURE() << c.file << ":" << c.line << " as " << how << "\n#data\n" << c.data
                          << "\n#serialised\n" << U8(t.serialised) << "\n#first\n" << t.first
                          << "#second\n" << t.second;
        }
    }
    EXPECT_GT(same, compared * 9 / 10);
    for (const auto& [why, n] : lossy) std::printf("  lossy (%s): %d\n", why.c_str(), n);
}

// Each construct excused above does change in a round trip, as the
// standard says it may.
TEST(RoundTrip, LossyConstructsAreRealDifferences) {
    const char* cases[] = {
        "<plaintext>a</plaintext>",
        "<script><!--<script>x",
        "<pre>\n\nx</pre>",
        "<textarea>\n\nx</textarea>",
        "a&#13;b",
        "<a><table><a>x</a></table>",
        "<form><table></form><form></table>",
        "<h1><table><h3>x",
        "<li><table><li>x",
        "<select><table><select>",
    };
    for (const char* body : cases) {
        Trip t = FragmentTrip("body", U16(body));
        EXPECT_TRUE(t.lossy) << body;
        EXPECT_NE(t.first, t.second) << body;
    }
    // An HTML link that breaks out of a math context's template reads
    // back as a MathML element.
    Trip m = FragmentTrip("math math", u"<template><a><table><a>");
    EXPECT_TRUE(m.lossy);
    EXPECT_NE(m.first, m.second);
    Trip d = DocumentTrip(u"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\"><p><table>");
    EXPECT_TRUE(d.lossy);
    EXPECT_NE(d.first, d.second);
}

}  // namespace
}  // namespace ql::html
