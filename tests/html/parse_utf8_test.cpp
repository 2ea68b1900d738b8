// Parsing UTF-8 bytes, decoded a window at a time as the tokenizer reads
// them, must build the same tree as parsing their UTF-16 decoding whole:
// every html5lib input, shifted so that the window's end falls at each of
// its positions, and inputs built to put newlines, references and
// multi-byte characters across the window's end.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "htmlview/dom.h"
#include "htmlview/parser.h"
#include "htmlview/parser/tree_builder.h"
#include "htmlview/utf8.h"
#include "testkit/html5lib_data.h"

namespace ql::html {
namespace {

// The smallest window the tokenizer takes.
constexpr std::size_t kWindow = 64;

// Parses the bytes through a tokenizer that holds only kWindow at a time. A null fragment means a
// whole document; otherwise it names the context element, which steers the builder while the nodes
// are collected under the container. The tokenizer takes a view, so bytes must stay alive until
// Run returns.
std::string ThroughWindow(const std::string& bytes, const char* fragment) {
    auto doc = Document::Create();
    if (!fragment) {
        TreeBuilder builder(*doc, *doc, nullptr);
        Tokenizer tokenizer(std::string_view(bytes), kWindow);
        builder.Run(tokenizer);
        return DumpTree(*doc);
    }
    auto context = doc->CreateElement(FromUtf8(fragment));
    auto container = doc->CreateDocumentFragment();
    TreeBuilder builder(*doc, *container, context.get());
    Tokenizer tokenizer(std::string_view(bytes), kWindow);
    builder.Run(tokenizer);
    return DumpTree(*builder.FragmentRoot());
}

// The reference side: the same bytes decoded to UTF-16 in one go. The fragment branch sets up its
// builder just as ThroughWindow does, so a difference in the dumps points to the way the input is
// read.
std::string Whole(const std::string& bytes, const char* fragment) {
    auto doc = Document::Create();
    if (!fragment) {
        ParseDocumentInto(*doc, FromUtf8(bytes));
        return DumpTree(*doc);
    }
    auto context = doc->CreateElement(FromUtf8(fragment));
    auto container = doc->CreateDocumentFragment();
    TreeBuilder builder(*doc, *container, context.get());
    builder.Run(FromUtf8(bytes));
    return DumpTree(*builder.FragmentRoot());
}

TEST(ParseUtf8, Html5libInputsGiveTheSameTreeAtEveryWindowOffset) {
    const std::filesystem::path trees = QL_HTML5LIB_DIR "/tree-construction";
    if (!std::filesystem::is_directory(trees)) GTEST_SKIP() << "no html5lib data in " << trees;
    const auto cases = testing::ReadAllDat(trees);
    ASSERT_GT(cases.size(), 1000u);
    for (const auto& c : cases) {
        // ThroughWindow and Whole use the fragment string as a plain element name, so contexts of
        // two words, such as "svg path", can't be made here and are left out.
        if (c.scriptOn || (c.hasFragment && c.fragment.find(' ') != std::string::npos)) continue;
        const char* fragment = c.hasFragment ? c.fragment.c_str() : nullptr;
        // Leading spaces move every unit of the input across the window's end.
        for (std::size_t shift = 0; shift < kWindow; ++shift) {
            // With a shift of 54 the character at offset 10 of the data lands at index 64, the
            // first one past a full window. The added spaces may change the tree, but both sides
            // get them.
            const std::string bytes = std::string(shift, ' ') + c.data;
            // Stops at the first mismatch, as the same fault would often show again at other
            // shifts.
            ASSERT_EQ(ThroughWindow(bytes, fragment), Whole(bytes, fragment))
                << c.file << ":" << c.line << " shifted by " << shift << "\n" << c.data;
        }
    }
}

TEST(ParseUtf8, NewlinesReferencesAndLongSequencesAcrossTheWindowEnd) {
    const char* kPieces[] = {
        "a\r\nb\rc\r\r\nd",
        "<textarea>\r\nx</textarea>",
        "&CounterClockwiseContourIntegral;&notit;&amp=&#x1F600;&#128512",
        "<p title=\"&notin;x&amp\">\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80</p>",
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" 'sys'><!-- c --!><![CDATA[x]]>",
        "<svg><![CDATA[a]]b]]]></svg><script><!--<script>x</script>--></script>",
        "<div id=a1 class=b2 style=\"c:d\" ID=dup>t</div>",
    };
    for (const char* piece : kPieces) {
        // Three windows of shifts put the piece past later refills too, not just the first. Any
        // shift above zero places text before the doctype, which the tree builder then ignores,
        // though it is still tokenized.
        for (std::size_t shift = 0; shift < 3 * kWindow; ++shift) {
            // The tail runs from none to six letters, so a piece that ends in an open reference
            // such as &#128512 meets both the end of input and a following letter.
            const std::string bytes = std::string(shift, 'x') + piece + std::string(shift % 7, 'y');
            ASSERT_EQ(ThroughWindow(bytes, nullptr), Whole(bytes, nullptr)) << piece << " shifted by " << shift;
            ASSERT_EQ(ThroughWindow(bytes, "body"), Whole(bytes, "body")) << piece << " shifted by " << shift;
        }
    }
}

TEST(ParseUtf8, EntryPointsMatchTheUtf16Ones) {
    const std::string bytes = "<!DOCTYPE html><title>T\xC3\xA9</title><p class=x>a &amp; b\r\n<b>c</b>";
    EXPECT_EQ(DumpTree(*ParseDocumentUtf8(bytes)), DumpTree(*ParseDocument(FromUtf8(bytes))));
    auto doc = Document::Create();
    // body() is dereferenced below as the fragment's context, so the document has to get its body
    // first.
    doc->Write(u"");
    auto nodes = ParseFragmentUtf8(*doc->body(), bytes);
    auto holder = doc->CreateElement(u"div");
    // The parsed nodes come back as a loose list; moving them under a div gives DumpTree a single
    // root for each side.
    for (auto& n : nodes) holder->appendChild(std::move(n));
    auto expected = doc->CreateElement(u"div");
    for (auto& n : ParseFragment(*doc->body(), FromUtf8(bytes))) expected->appendChild(std::move(n));
    EXPECT_EQ(DumpTree(*holder), DumpTree(*expected));
}

}  // namespace
}  // namespace ql::html
