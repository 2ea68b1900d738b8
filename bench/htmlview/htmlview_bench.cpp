// Parse only, and parse + style + layout + paint into a recording canvas,
// of a typical pop-up body (about 300 bytes) and of bodies of 10 KB to
// 1 MB, under the component's own style sheet. The ratio of the two shows
// where the time goes; bytes/s shows whether growth stays linear.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "htmlview/view/clean.h"
#include "htmlview/dom.h"
#include "htmlview/parser.h"
#include "htmlview/view/view_core.h"
#include "platform/sim/recording_canvas.h"
#include "testkit/fake_os.h"
#include "testkit/hover_view.h"

namespace {

const char16_t kTypical[] =
    u"<b>Backup finished</b><br>3 files copied to <i>D:\\Backup</i>. "
    u"<a href=\"C:\\Logs\\backup.ini\">Open the log</a> or "
    u"<a href=\"javascript:void(0)\">dismiss</a>.<ul><li>report.doc</li><li>notes.txt</li></ul>";

// Paragraphs, lists, a table and links, repeated to about the size asked.
std::u16string Body(std::size_t bytes) {
    // Every tag opened in the chunk is closed in it, so repeats stand side by side and do not nest
    // deeper as the body grows.
    const std::u16string chunk =
        u"<p>Lorem ipsum <b>dolor</b> sit amet, <a href=\"x.ini\">consectetur</a> adipiscing elit, sed do "
        u"<i>eiusmod</i> tempor incididunt ut labore et dolore magna aliqua.</p>"
        u"<ul><li>Ut enim ad minim veniam</li><li>quis nostrud exercitation</li></ul>"
        u"<table><tr><th>Name</th><th>Size</th></tr><tr><td>report.doc</td><td>12 KB</td></tr></table>";
    // Whole chunks only, so the result can exceed the size asked by almost one chunk. The size is
    // compared with char16_t units: 10 << 10 gives at least 10240 units, or 20480 bytes in memory.
    // The byte rates below therefore use the real size times two.
    std::u16string out;
    while (out.size() < bytes) out += chunk;
    return out;
}

std::string Sheet() {
    // If the sheet cannot be opened, nothing is copied and the result is an empty string; the
    // bench then runs without its rules.
    std::ifstream in(QL_SOURCE_DIR "/component/Pelmark.css", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Setup(ql::testing::FakeOs& os) {
    // The same file that the URL in Full names, so the two have to change together. It must be in
    // place before the view is given that URL.
    os.files[u"C:\\Quenlow\\Pelmark.css"] = Sheet();
}

// The document is made once and its body refilled each round, so from the second round on the time
// includes dropping the nodes of the round before.
void ParseOnly(benchmark::State& state, const std::u16string& body) {
    auto doc = ql::html::Document::Create();
    doc->Write(u"<html><head></head><body></body></html>");
    for (auto _ : state) {
        doc->body()->SetInnerHTML(body);
        benchmark::DoNotOptimize(doc->body()->firstChild());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size() * 2));
}

// What a pop-up does with its body: cleaned in the scratch document (when
// clean is set), then parsed, styled, laid out and painted by the view.
void Full(benchmark::State& state, const std::u16string& body, bool clean = false) {
    ql::testing::FakeOs os;
    Setup(os);
    // The view is built on os and this canvas; declared before it, they are destroyed after it.
    ql::sim::RecordingCanvas measurer;
    ql::paint::ViewCore view(os, measurer, 1.0f);
    view.Resize(273, 37);
    view.SetStyleSheetUrl(u"file:///C:/Quenlow/Pelmark.css");
    for (auto _ : state) {
        if (clean) view.SetBodyHtml(ql::CleanBodyHtml(os, body));
        else view.SetBodyHtml(body);
        // A new canvas each round, so the lines counted are those of one paint. Making and freeing
        // it is part of the time.
        ql::sim::RecordingCanvas canvas;
        view.OnPaint(canvas, ql::Rect{0, 0, 273, 37});
        benchmark::DoNotOptimize(canvas.Lines().size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size() * 2));
    // Read after the loop, from the layout of the last round; each round sets the same body, so
    // one reading stands for them all.
    state.counters["boxes"] = view.CurrentLayout().BoxCount();
}

void BM_TypicalParse(benchmark::State& state) { ParseOnly(state, kTypical); }
void BM_TypicalFull(benchmark::State& state) { Full(state, kTypical); }
// The body is built as an argument, before the timed loop starts.
void BM_LargeParse(benchmark::State& state) { ParseOnly(state, Body(static_cast<std::size_t>(state.range(0)))); }
void BM_LargeFull(benchmark::State& state) { Full(state, Body(static_cast<std::size_t>(state.range(0)))); }

void BM_Clean(benchmark::State& state) {
    ql::testing::FakeOs os;
    const std::u16string body = Body(static_cast<std::size_t>(state.range(0)));
    // The cleaning step alone, to set against the difference between BM_LargeCleanFull and
    // BM_LargeFull at the same size.
    for (auto _ : state) benchmark::DoNotOptimize(ql::CleanBodyHtml(os, body));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size() * 2));
}
void BM_LargeCleanFull(benchmark::State& state) {
    Full(state, Body(static_cast<std::size_t>(state.range(0))), true);
}

// A whole document parsed and serialised, 10 KB to 10 MB: bytes/s must
// stay flat for growth to be linear.
void BM_DocumentParse(benchmark::State& state) {
    const std::u16string doc = u"<!DOCTYPE html><html><head><title>t</title></head><body>" +
                               Body(static_cast<std::size_t>(state.range(0))) + u"</body></html>";
    for (auto _ : state) benchmark::DoNotOptimize(ql::html::ParseDocument(doc));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size() * 2));
}
void BM_DocumentSerialize(benchmark::State& state) {
    // Parsed once outside the loop, so only Serialize is timed.
    auto doc = ql::html::ParseDocument(Body(static_cast<std::size_t>(state.range(0))));
    std::size_t n = 0;
    for (auto _ : state) {
        std::u16string s = doc->Serialize();
        // The rate is taken over the text written, whose length may differ from that of the source
        // parsed.
        n = s.size();
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n * 2));
}

// Bodies built to hurt; their times are printed so that a blow-up shows.
std::u16string Repeat(std::u16string_view s, int n) {
    std::u16string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
// The index also selects the label in kPathologicalNames and comes from the DenseRange at the end,
// so a new case needs all three changed.
std::u16string Pathological(int which) {
    switch (which) {
        case 0: return Repeat(u"<b>", 10000) + u"deep";
        // 1,048,576 letters without a space, so there is no ordinary place to break the line.
        case 1: return std::u16string(1 << 20, u'w');
        // 1000 rows of 100 cells, with the end tags of cells and rows left to the parser to imply.
        case 2: return u"<table>" + Repeat(u"<tr>" + Repeat(u"<td>c</td>", 100), 1000) + u"</table>";
        case 3: return u"<p style=\"font-size:100000px;margin:-50000px\">big</p>"
                       u"<div style=\"margin-left:-1000000px;width:99999999px\">neg</div>";
        // In HTML parsing an object element shuts the outer b off from end tags inside it. Each
        // </b> is thus ignored, but only after a look through the open i elements: 5000 x 5000 =
        // 25 million steps for a plain walk.
        case 4: return u"<b><object>" + Repeat(u"<i>", 5000) + Repeat(u"</b>", 5000);
        case 5: return Repeat(u"<div>", 100000);
        // Tenfold smaller and larger twins: the times should scale by ten.
        case 6: return u"<table>" + Repeat(u"<tr>" + Repeat(u"<td>c</td>", 100), 100) + u"</table>";
        // Ten times the open elements and ten times the end tags of case 4, so a plain walk for
        // each end tag would show as a hundredfold time, not tenfold.
        default: return u"<b><object>" + Repeat(u"<i>", 50000) + Repeat(u"</b>", 50000);
    }
}
const char* const kPathologicalNames[] = {
    "10k nested inline", "1 MB word", "100k table cells", "huge font, negative margins",
    "adoption agency 5k", "100k nested divs (parse only)", "10k table cells",
    "adoption agency 50k",
};
void BM_Pathological(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const std::u16string body = Pathological(which);
    state.SetLabel(kPathologicalNames[which]);
    // The nested divs are only parsed: no cleaning, style, layout or paint, and no byte rate or
    // box count is reported.
    if (which == 5) {
        auto doc = ql::html::Document::Create();
        doc->Write(u"");
        for (auto _ : state) doc->body()->SetInnerHTML(body);
        return;
    }
    Full(state, body, true);
}

// Hovering a link under a sheet with :hover rules restyles the body.
void BM_TypicalHover(benchmark::State& state) {
    ql::testing::FakeOs os;
    Setup(os);
    ql::sim::RecordingCanvas measurer;
    ql::paint::ViewCore view(os, measurer, 1.0f);
    // The body has to be shown first, since the link is then looked for in this view.
    ql::testkit::ShowForHover(view, kTypical);
    int lx = -1, ly = -1;
    // Without a point on a link the loop would time moves that hover nothing, so the bench reports
    // an error instead.
    if (!ql::testkit::FindLinkPoint(view, &lx, &ly)) {
        state.SkipWithError("no link under the pointer");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        // Even rounds leave and odd rounds enter, starting with a leave. From the second round on
        // each call flips the hover state, and the reported time is the mean of the two
        // directions.
        if (i++ & 1) view.OnMouseMove(lx, ly);
        else view.OnMouseLeave();
        benchmark::DoNotOptimize(view.Hovered());
    }
}

}  // namespace

BENCHMARK(BM_TypicalParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypicalFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypicalHover)->Unit(benchmark::kMicrosecond);
// Arguments are in char16_t units, as Body counts them; parsing alone goes up to 10 << 20, the
// full path below stops at 1 << 20.
BENCHMARK(BM_LargeParse)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeFull)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Clean)->Arg(10 << 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LargeCleanFull)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentParse)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentSerialize)->Arg(10 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
// Both ends are included, so this runs all eight bodies, the default case as number 7.
BENCHMARK(BM_Pathological)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
