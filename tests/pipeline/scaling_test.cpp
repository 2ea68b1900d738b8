// No quadratic path in the body pipeline: for bodies of many shapes, the
// work of each stage (clean, parse, style, boxes, layout, paint), counted
// in operations rather than time, grows in proportion to the body. Each
// row is run at about 10 KB and 1 MB (with a 100 KB step first, so that a
// quadratic stage fails fast instead of running for minutes), and every
// count per body byte at the larger size must stay within twice its
// figure at 10 KB (bytes allocated: four times).
//
// The counts: heap allocations and bytes allocated (every stage), for the
// parses of clean and parse the entries of the stack of open elements
// visited, for style the rules tried
// and the compound selectors tested, for layout the text measurements and
// the UTF-16 units measured, for paint the display items.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "htmlview/view/clean.h"
#include "htmlview/css/style.h"
#include "htmlview/dom.h"
#include "htmlview/layout/layout.h"
#include "htmlview/parser.h"
#include "htmlview/paint/painter.h"
#include "htmlview/view/view_core.h"
#include "platform/null_os.h"
#include "platform/sim/recording_canvas.h"
#include "testkit/stress_bodies.h"

namespace {
// Calls to the heap, and bytes asked of it.
std::atomic<std::uint64_t> g_allocations{0}, g_bytes{0};
// While a thread records them: its requests of 64 KiB or more, aligned or
// not, by size (the document storage test below).
constexpr std::size_t kBigRequest = 64 * 1024;
thread_local std::size_t t_big[256];
thread_local int t_bigCount = -1;
void NoteBig(std::size_t n) {
    if (n >= kBigRequest && t_bigCount >= 0 && t_bigCount < 256) t_big[t_bigCount++] = n;
}
}  // namespace

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(n, std::memory_order_relaxed);
    NoteBig(n);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Aligned requests are only noted, not counted: the pipeline's figures
// stay those of the plain heap calls.
void* operator new(std::size_t n, std::align_val_t a) {
    NoteBig(n);
    const auto align = static_cast<std::size_t>(a);
    if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void* operator new[](std::size_t n) { return operator new(n); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace ql {
namespace {

// The recording canvas's metrics, with every call counted.
class CountingMeasurer : public TextMeasurer {
public:
    std::uint64_t calls = 0, units = 0;
    int MeasureText(std::u16string_view text, const Font& font) override {
        ++calls;
        units += text.size();
        return sim::RecordingCanvas::MeasureRun(text, font);
    }
    FontMetrics GetFontMetrics(const Font& font) override {
        ++calls;
        return sim::RecordingCanvas::MetricsOf(font);
    }
};

std::string PelmarkSheet() {
    std::ifstream in(QL_SOURCE_DIR "/component/Pelmark.css", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Figure {
    std::string name;
    std::uint64_t value;
    double bound;  // how far its figure per byte may grow
};
struct Counts {
    std::vector<Figure> figures;
    void Add(const char* name, std::uint64_t v) { figures.push_back(Figure{name, v, 2}); }
};

// A stage's heap calls, and its bytes: a buffer that doubles as it grows
// asks for up to twice what it holds, and where that lands differs from
// one size to the next, so bytes have a looser bound.
class HeapCount {
public:
    HeapCount() : calls_(g_allocations.load()), bytes_(g_bytes.load()) {}
    void AddTo(Counts& c, const char* stage) const {
        c.Add((std::string(stage) + ": allocations").c_str(), g_allocations.load() - calls_);
        c.figures.push_back(Figure{std::string(stage) + ": bytes allocated", g_bytes.load() - bytes_, 4});
    }

private:
    std::uint64_t calls_, bytes_;
};

Counts RunPipeline(const std::u16string& body) {
    Counts c;
    NullOs os;
    // Every run starts from an empty pool, so each pays for its own blocks.
    html::ReleaseThreadNodePool();
    std::optional<HeapCount> heap;
    heap.emplace();
    std::uint64_t visits = html::StackEntriesVisited();
    const std::u16string cleaned = CleanBodyHtml(os, body);
    heap->AddTo(c, "clean");
    c.Add("clean: stack entries visited", html::StackEntriesVisited() - visits);

    heap.emplace();
    visits = html::StackEntriesVisited();
    auto doc = html::Document::Create();
    doc->Write(u"<html><head></head><body></body></html>");
    doc->body()->SetInnerHTML(cleaned);
    heap->AddTo(c, "parse");
    c.Add("parse: stack entries visited", html::StackEntriesVisited() - visits);

    // The sheets as the view takes them: the linked one and the body's own.
    static const css::StyleSheet linked = css::ParseStyleSheet(paint::DecodeSheet(os, PelmarkSheet()));
    std::vector<css::StyleSheet> bodySheets;
    for (const html::Node* n = doc->firstChild(); n; n = n->NextInTree(doc.get()))
        if (const html::Element* e = n->AsElement(); e && e->Is(html::Tag::style))
            bodySheets.push_back(css::ParseStyleSheet(e->textContent()));
    css::StyleResolver resolver(1.0f);
    resolver.AddSheet(&css::StyleResolver::UserAgentSheet(), css::Origin::UserAgent);
    resolver.AddSheet(&linked, css::Origin::Author);
    for (const css::StyleSheet& s : bodySheets) resolver.AddSheet(&s, css::Origin::Author);
    css::MatchContext ctx;
    ctx.isHovered = [](const html::Element&) { return false; };

    CountingMeasurer measurer;
    layout::Layout layout(measurer, resolver, [](const std::u16string&) { return nullptr; });
    heap.emplace();
    layout.Build(*doc, ctx);
    heap->AddTo(c, "boxes");
    c.Add("style: rules tried", resolver.Counts().candidates);
    c.Add("style: compounds tested", resolver.Counts().compounds);
    resolver.FinishPass();

    heap.emplace();
    layout.Run(273);
    heap->AddTo(c, "layout");
    c.Add("layout: measurements", measurer.calls);
    c.Add("layout: units measured", measurer.units);

    heap.emplace();
    const paint::DisplayList list = paint::Paint(layout, paint::PaintOptions{});
    heap->AddTo(c, "paint");
    c.Add("paint: display items", list.items.size());
    return c;
}

// ---- body shapes -----------------------------------------------------------

using testkit::Repeat;
std::u16string Nested(std::u16string_view open, std::u16string_view close, std::u16string_view inner,
                      std::size_t bytes) {
    const std::size_t n = bytes / (open.size() + close.size()) + 1;
    std::u16string out;
    for (std::size_t i = 0; i < n; ++i) out += open;
    out += inner;
    for (std::size_t i = 0; i < n; ++i) out += close;
    return out;
}
std::u16string Number(std::size_t i) {
    std::u16string s;
    do {
        s.insert(s.begin(), static_cast<char16_t>(u'0' + i % 10));
        i /= 10;
    } while (i);
    return s;
}

constexpr char16_t kArticle[] =
    u"<p>Lorem ipsum <b>dolor</b> sit amet, <a href=\"x.ini\">consectetur</a> adipiscing elit, sed do "
    u"<i>eiusmod</i> tempor incididunt ut labore et dolore magna aliqua.</p>"
    u"<ul><li>Ut enim ad minim veniam</li><li>quis nostrud exercitation</li></ul>"
    u"<table><tr><th>Name</th><th>Size</th></tr><tr><td>report.doc</td><td>12 KB</td></tr></table>";

// Long descendant and child chains; the body nests deeper than any of them.
constexpr char16_t kDescendantSheet[] =
    u"<style>div div div div div div div div p span { color: red }"
    u"section div article div p > span { color: blue }"
    u"#top div div p span b { font-weight: bold }"
    u".a .b .c .d .e .f p { color: green }"
    u"body div ul li ol li span { color: gray }"
    u".a p .b div .c span { color: navy } div > p > span ~ b { color: olive }</style>";
// Sibling chains over long runs of siblings, most never matching.
constexpr char16_t kSiblingSheet[] =
    u"<style>h1 ~ p ~ p ~ p { color: red } h2 + p ~ p { color: blue }"
    u"p ~ div > span ~ b { color: green } h3 ~ p + p + p { font-weight: bold }</style>";
constexpr char16_t kClassSheet[] =
    u"<style>.c1 { color: red } .c50 .c7 b { color: blue } p.c99 { font-weight: bold }"
    u".q1 .q2 .q3 b { color: green }</style>";
constexpr char16_t kAttributeSheet[] =
    u"<style>[a1] { color: red } p[zz] { color: blue } [title~=x] b { color: green }"
    u"[lang|=en] span { color: gray }</style>";

struct Row {
    const char* name;
    std::u16string (*make)(std::size_t bytes);
};
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

const Row kRows[] = {
    {"Article", [](std::size_t n) { return Repeat(kArticle, n); }},
    {"ParagraphsOfOneLetter", [](std::size_t n) { return Repeat(u"<p>x", n); }},
    {"MixedWords", [](std::size_t n) { return Repeat(u"lorem ipsum <b>dolor</b> sit <i>amet</i>, consectetur ", n); }},
    {"NestedUnorderedLists", [](std::size_t n) { return Nested(u"<ul><li>", u"", u"x", n); }},
    {"NestedOrderedLists", [](std::size_t n) { return Nested(u"<ol><li>", u"", u"x", n); }},
    // One ol at the top: "ol ul" matches every list, at the far end of its walk.
    {"UnorderedListsInOneOrderedList", [](std::size_t n) { return u"<ol><li>" + Nested(u"<ul><li>", u"", u"x", n); }},
    {"NestedTables", [](std::size_t n) { return Nested(u"<table><tr><td>", u"</td></tr></table>", u"x", n); }},
    {"DeepInlineNesting", [](std::size_t n) { return Nested(u"<b><i>", u"</i></b>", u"x", n); }},
    // Every start tag below an open formatting element asks whether that
    // element is still open.
    {"SpansInsideBold", [](std::size_t n) { return u"<b>" + Repeat(u"<span>", n); }},
    {"SpansInsideLink", [](std::size_t n) { return u"<a href=\"x.ini\">" + Repeat(u"<span>", n); }},
    {"LongDescendantSelectors",
     [](std::size_t n) {
         return kDescendantSheet + Nested(u"<div class=\"a b c\"><p>t <span>r</span> <b>b</b></p>", u"</div>", u"x", n);
     }},
    {"DescendantSelectorsOverManyParagraphs",
     [](std::size_t n) {
         return std::u16string(kDescendantSheet) + u"<section><div><article><div>" +
                Repeat(u"<div><p>text <span>run</span></p></div>", n) + u"</div></article></div></section>";
     }},
    {"LongSiblingSelectors",
     [](std::size_t n) { return kSiblingSheet + Repeat(u"<p>one</p><div><span>s</span><b>b</b></div>", n); }},
    {"ManyClassesOnEveryElement",
     [](std::size_t n) {
         std::u16string classes;
         for (std::size_t i = 0; i < 100; ++i) classes += u"c" + Number(i) + u" ";
         return kClassSheet + Repeat(u"<p class=\"" + classes + u"\">x <b>y</b></p>", n);
     }},
    {"ThousandsOfClassesOnOneElement",
     [](std::size_t n) {
         std::u16string out = kClassSheet + std::u16string(u"<p class=\"");
         for (std::size_t i = 0; out.size() < n; ++i) out += u"q" + Number(i) + u" ";
         return out + u"\">x <b>y</b></p>";
     }},
    {"VeryLongWord", [](std::size_t n) { return std::u16string(n, u'w'); }},
    // No spaces: every character may end a line.
    {"JapaneseWithoutSpaces", [](std::size_t n) { return Repeat(u"新しいメッセージが届きました。「確認」してください。", n); }},
    {"ItalicAndUprightTouching", [](std::size_t n) { return Repeat(u"<i>ab</i>cd <i>ef</i>, ", n); }},
    {"InlineRunsOnOneLine",
     [](std::size_t n) { return u"<p style=\"white-space:nowrap\">" + Repeat(u"<b>r</b><i>s</i>", n) + u"</p>"; }},
    {"ThousandsOfAttributesOnOneElement",
     [](std::size_t n) {
         std::u16string out = kAttributeSheet + std::u16string(u"<p lang=en-gb title=\"a x\"");
         for (std::size_t i = 0; out.size() < n; ++i) out += u" a" + Number(i) + u"=v";
         return out + u">x <b>y</b> <span>z</span></p>";
     }},
    {"ElementsWithManyAttributes",
     [](std::size_t n) {
         std::u16string attrs;
         for (std::size_t i = 0; i < 100; ++i) attrs += u" a" + Number(i) + u"=v";
         return kAttributeSheet + Repeat(u"<p" + attrs + u">x <b>y</b></p>", n);
     }},
};

class PipelineScaling : public ::testing::TestWithParam<Row> {};

// Fails when some count per byte at `big` exceeds twice its figure at `small`.
void ExpectLinear(const Counts& small, std::size_t smallBytes, const Counts& big, std::size_t bigBytes,
                  bool* failed) {
    ASSERT_EQ(small.figures.size(), big.figures.size());
    for (std::size_t i = 0; i < small.figures.size(); ++i) {
        // A count that is zero or tiny at 10 KB is held to a floor of one
        // per 64 bytes there: constant work must not fail the ratio.
        const double floor = static_cast<double>(smallBytes) / 64;
        const double perByteSmall = std::max(static_cast<double>(small.figures[i].value), floor) / smallBytes;
        const double perByteBig = static_cast<double>(big.figures[i].value) / bigBytes;
        const double bound = small.figures[i].bound;
        EXPECT_LE(perByteBig, bound * perByteSmall)
            << small.figures[i].name << ": " << small.figures[i].value << " for " << smallBytes << " bytes, "
            << big.figures[i].value << " for " << bigBytes << " bytes";
        if (perByteBig > bound * perByteSmall) *failed = true;
    }
}

TEST_P(PipelineScaling, EveryStageGrowsInProportionToTheBody) {
    const Row& row = GetParam();
    const std::u16string small = row.make(10 << 10);
    const Counts atSmall = RunPipeline(small);
    bool failed = false;
    const std::u16string mid = row.make(100 << 10);
    ExpectLinear(atSmall, small.size(), RunPipeline(mid), mid.size(), &failed);
    if (failed) return;  // quadratic already: the 1 MB run would only take long
    const std::u16string big = row.make(1 << 20);
    ExpectLinear(atSmall, small.size(), RunPipeline(big), big.size(), &failed);
}

// ---- document storage ------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
#define QL_TEST_PLAIN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QL_TEST_PLAIN_HEAP 1
#endif
#endif

template <typename F>
std::vector<std::size_t> BigRequestsOf(F&& f) {
    t_bigCount = 0;
    f();
    std::vector<std::size_t> out(t_big, t_big + t_bigCount);
    t_bigCount = -1;
    return out;
}

// A document's storage comes from the heap sixteen blocks at a time, never
// a 64 KiB block alone (with glibc's defaults each such aligned request
// was mapped and unmapped on its own), and the blocks a document leaves
// serve the next one.
TEST(DocumentStorage, BlocksComeInSlabsAndServeTheNextDocument) {
#ifdef QL_TEST_PLAIN_HEAP
    GTEST_SKIP() << "under AddressSanitizer every allocation goes to the heap on its own";
#endif
    std::string page;
    for (int i = 0; i < 20000; ++i) page += "<p>x";  // about 3 MiB of storage
    std::vector<std::size_t> first, second;
    // A thread of its own: the pipeline runs above close theirs, so that
    // each of their documents pays for its blocks.
    std::thread([&] {
        html::TrimThreadNodePool();
        first = BigRequestsOf([&] { html::ParseDocumentUtf8(page); });
        second = BigRequestsOf([&] { html::ParseDocumentUtf8(page); });
    }).join();
    ASSERT_FALSE(first.empty()) << "the page needed no storage of its own";
    for (const std::size_t n : first) EXPECT_GE(n, 16 * kBigRequest) << "a request of " << n << " bytes";
    EXPECT_TRUE(second.empty()) << second.size() << " requests of 64 KiB or more for the same page again";
}

INSTANTIATE_TEST_SUITE_P(Shapes, PipelineScaling, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ql
