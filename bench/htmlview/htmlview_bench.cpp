// Parse only, and parse + style + layout + paint into a recording canvas,
// of a typical pop-up body (about 300 bytes) and of bodies of 10 KB to
// 1 MB, under the component's own style sheet. The ratio of the two shows
// where the time goes; bytes/s shows whether growth stays linear.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "htmlview/dom.h"
#include "htmlview/paint/view_core.h"
#include "platform/sim/recording_canvas.h"
#include "tests/render/fake_os.h"

namespace {

const char16_t kTypical[] =
    u"<b>Backup finished</b><br>3 files copied to <i>D:\\Backup</i>. "
    u"<a href=\"C:\\Logs\\backup.ini\">Open the log</a> or "
    u"<a href=\"javascript:void(0)\">dismiss</a>.<ul><li>report.doc</li><li>notes.txt</li></ul>";

// Paragraphs, lists, a table and links, repeated to about the size asked.
std::u16string Body(std::size_t bytes) {
    const std::u16string chunk =
        u"<p>Lorem ipsum <b>dolor</b> sit amet, <a href=\"x.ini\">consectetur</a> adipiscing elit, sed do "
        u"<i>eiusmod</i> tempor incididunt ut labore et dolore magna aliqua.</p>"
        u"<ul><li>Ut enim ad minim veniam</li><li>quis nostrud exercitation</li></ul>"
        u"<table><tr><th>Name</th><th>Size</th></tr><tr><td>report.doc</td><td>12 KB</td></tr></table>";
    std::u16string out;
    while (out.size() < bytes) out += chunk;
    return out;
}

std::string Sheet() {
    std::ifstream in(QL_SOURCE_DIR "/component/Pelmark.css", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Setup(ql::testing::FakeOs& os) {
    os.files[u"C:\\Quenlow\\Pelmark.css"] = Sheet();
}

void ParseOnly(benchmark::State& state, const std::u16string& body) {
    auto doc = ql::html::Document::Create();
    doc->Write(u"<html><head></head><body></body></html>");
    for (auto _ : state) {
        doc->body()->SetInnerHTML(body);
        benchmark::DoNotOptimize(doc->body()->firstChild());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size() * 2));
}

void Full(benchmark::State& state, const std::u16string& body) {
    ql::testing::FakeOs os;
    Setup(os);
    ql::sim::RecordingCanvas measurer;
    ql::paint::ViewCore view(os, measurer, 1.0f);
    view.Resize(273, 37);
    view.SetStyleSheetUrl(u"file:///C:/Quenlow/Pelmark.css");
    for (auto _ : state) {
        view.SetBodyHtml(body);
        ql::sim::RecordingCanvas canvas;
        view.OnPaint(canvas, ql::Rect{0, 0, 273, 37});
        benchmark::DoNotOptimize(canvas.Lines().size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size() * 2));
    state.counters["boxes"] = view.CurrentLayout().BoxCount();
}

void BM_TypicalParse(benchmark::State& state) { ParseOnly(state, kTypical); }
void BM_TypicalFull(benchmark::State& state) { Full(state, kTypical); }
void BM_LargeParse(benchmark::State& state) { ParseOnly(state, Body(static_cast<std::size_t>(state.range(0)))); }
void BM_LargeFull(benchmark::State& state) { Full(state, Body(static_cast<std::size_t>(state.range(0)))); }

// Hovering a link under a sheet with :hover rules restyles the body.
void BM_TypicalHover(benchmark::State& state) {
    ql::testing::FakeOs os;
    Setup(os);
    ql::sim::RecordingCanvas measurer;
    ql::paint::ViewCore view(os, measurer, 1.0f);
    view.Resize(273, 60);
    view.SetStyleSheetUrl(u"file:///C:/Quenlow/Pelmark.css");
    view.SetBodyHtml(kTypical);
    view.CurrentList();
    // A point over a link, found by sweeping the view.
    int lx = -1, ly = -1;
    for (int y = 0; y < 60 && lx < 0; y += 2)
        for (int x = 0; x < 273 && lx < 0; x += 2) {
            view.OnMouseMove(x, y);
            if (view.Hovered() && view.Hovered()->Is(ql::html::Tag::a)) lx = x, ly = y;
        }
    if (lx < 0) {
        state.SkipWithError("no link under the pointer");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        if (i++ & 1) view.OnMouseMove(lx, ly);
        else view.OnMouseLeave();
        benchmark::DoNotOptimize(view.Hovered());
    }
}

}  // namespace

BENCHMARK(BM_TypicalParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypicalFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypicalHover)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LargeParse)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeFull)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
