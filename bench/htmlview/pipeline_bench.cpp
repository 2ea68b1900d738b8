// The body pipeline stage by stage: clean, parse, boxes (styling and the
// box tree), layout and paint, for bodies of several shapes and sizes under
// the component's own style sheet. For each it prints the time per stage
// (µs, and ns per body byte) and the heap the pipeline holds: the peak while
// the stage runs and what stays after it, per body byte; the total, the
// stages' sum; "style*", the styling alone, outside the sum; then, where a
// link shows, the time of one hover change over it. A pop-up keeps the
// parsed document, the styles, the boxes and the display list alive
// together, so "kept" at the paint stage is its private memory, near enough.
//
//   ql_pipeline_bench [--runs N] [--sizes 10k,100k,1m,10m] [--shape NAME]... [--stage clean]
//   ql_pipeline_bench --write DIR [--sizes ...] [--shape NAME]...
//
// --stage clean runs the cleaning alone, for a profiler to see nothing else.
// --write times nothing: it writes each body as DIR/SHAPE-SIZE.html and
// what the cleaning makes of it, the text the view parses and keeps, as
// DIR/SHAPE-SIZE.cleaned.html, both UTF-8, for the parser peers to read.
//
// Timing figures are a median of N runs (default 5); memory is exact, from
// one more run before them that starts with no storage blocks cached.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "htmlview/view/clean.h"
#include "htmlview/css/style.h"
#include "htmlview/dom.h"
#include "htmlview/layout/layout.h"
#include "htmlview/paint/painter.h"
#include "htmlview/view/view_core.h"
#include "htmlview/utf8.h"
#include "platform/null_os.h"
#include "platform/sim/recording_canvas.h"
#include "testkit/hover_view.h"
#include "testkit/stress_bodies.h"

// ---- a counting heap -------------------------------------------------------
// Every allocation of the program goes through operator new (the DOM's
// storage blocks, the styles, strings and vectors), aligned or not; the
// usable size is what it really costs.
namespace {
std::size_t g_live = 0, g_peak = 0;
std::uint64_t g_allocations = 0;

void Count(void* p) {
    g_live += malloc_usable_size(p);
    g_peak = std::max(g_peak, g_live);
    ++g_allocations;
}
void* Allocate(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    Count(p);
    return p;
}
// The documents' storage blocks come aligned to their size.
void* AllocateAligned(std::size_t n, std::align_val_t a) {
    void* p = nullptr;
    const std::size_t align = std::max(static_cast<std::size_t>(a), sizeof(void*));
    if (posix_memalign(&p, align, n ? n : 1) != 0) throw std::bad_alloc();
    Count(p);
    return p;
}
void Release(void* p) {
    if (!p) return;
    g_live -= malloc_usable_size(p);
    std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void* operator new(std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }

namespace {

using Clock = std::chrono::steady_clock;

class BenchOs : public ql::NullOs {
public:
    std::string sheet;
    bool ReadFile(const std::u16string& path, std::string* contents) override {
        if (path != u"C:\\Quenlow\\Pelmark.css") return false;
        *contents = sheet;
        return true;
    }
};

std::string ReadSheet() {
    std::ifstream in(QL_SOURCE_DIR "/component/Pelmark.css", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using ql::testkit::Nest;
using ql::testkit::Repeat;

// The layout's article, so that both benchmarks measure the same body.
std::u16string Article(std::size_t bytes) {
    for (const ql::testkit::StressBody& b : ql::testkit::kStressBodies)
        if (std::string_view(b.name) == "article") return b.make(bytes);
    return {};
}

// Body shapes: sizes are in UTF-16 units of the body text (its bytes as
// the view's ANSI/UTF-8 input are about the same for these ASCII bodies).
struct Shape {
    const char* name;
    std::u16string (*make)(std::size_t bytes);
};
const Shape kShapes[] = {
    {"article", Article},
    {"p-x", [](std::size_t n) { return Repeat(u"<p>x", n); }},
    {"words", [](std::size_t n) { return Repeat(u"lorem ipsum <b>dolor</b> sit <i>amet</i>, consectetur ", n); }},
    {"nested-ul", [](std::size_t n) { return Nest(u"<ul><li>", u"", n); }},
    {"nested-ol", [](std::size_t n) { return Nest(u"<ol><li>", u"", n); }},
    {"nested-table", [](std::size_t n) { return Nest(u"<table><tr><td>", u"</td></tr></table>", n); }},
    {"nested-inline", [](std::size_t n) { return Nest(u"<b><i>", u"</i></b>", n) + u"x"; }},
    {"one-line-runs", [](std::size_t n) { return u"<p style=\"white-space:nowrap\">" + Repeat(u"<b>r</b><i>s</i>", n); }},
    {"long-word", [](std::size_t n) { return std::u16string(n, u'w'); }},
    // Open elements under one open formatting element.
    {"b-spans", [](std::size_t n) { return u"<b>" + Repeat(u"<span>", n); }},
    {"a-spans", [](std::size_t n) { return u"<a href=\"x.ini\">" + Repeat(u"<span>", n); }},
    {"many-attrs",
     [](std::size_t n) {
         std::u16string out = u"<p";
         for (std::size_t i = 0; out.size() < n; ++i) out += u" a" + std::u16string(1, u'a' + i % 26) + ql::html::FromUtf8(std::to_string(i)) + u"=v";
         return out + u">x</p>";
     }},
    {"many-classes",
     [](std::size_t n) {
         std::u16string out = u"<p class=\"";
         for (std::size_t i = 0; out.size() < n; ++i) out += u"c" + ql::html::FromUtf8(std::to_string(i)) + u" ";
         return out + u"\">x</p>";
     }},
};

struct Stage {
    const char* name;
    double us = 0;
    std::size_t peak = 0, kept = 0;  // above the heap before the pipeline
};

struct Figures {
    std::vector<Stage> stages;  // the pipeline, in order: their sum is its time
    Stage styleAlone{"style*"};  // the box building's styling done on its own, not summed
};

template <typename F>
void Time(Stage& s, std::size_t base, F&& f) {
    g_peak = g_live;
    auto t0 = Clock::now();
    f();
    s.us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    s.peak = g_peak - base;
    s.kept = g_live - base;
}

// Styles every element the way the box builder does (in document order,
// each under its parent's style, display:none subtrees skipped); the
// styles are kept, as the builder keeps them.
void StyleAll(ql::css::StyleResolver& resolver, const ql::html::Document& doc, const ql::css::MatchContext& ctx,
              std::vector<ql::css::ComputedStyle>& out) {
    const ql::html::Element* root = doc.documentElement();
    if (!root) return;
    struct Frame {
        const ql::html::Node* next;
        std::size_t style;
    };
    out.reserve(1024);
    out.push_back(resolver.Compute(*root, nullptr, ctx));
    std::vector<Frame> stack{{root->firstChild(), 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (!f.next) {
            stack.pop_back();
            continue;
        }
        const ql::html::Node* n = f.next;
        f.next = n->nextSibling();
        const ql::html::Element* e = n->AsElement();
        if (!e || !e->IsHtml()) continue;
        const ql::css::ComputedStyle parent = out[f.style];
        out.push_back(resolver.Compute(*e, &parent, ctx));
        if (out.back().display == ql::css::Display::None) continue;
        stack.push_back({e->firstChild(), out.size() - 1});
    }
}

// fresh: without the storage blocks that earlier documents left in the
// thread's cache, which would be reused unseen by the heap counts (and
// are kept out of the timed runs, whose blocks come from the cache as a
// pop-up's do).
Figures RunOnce(BenchOs& os, const std::u16string& body, bool cleanOnly, bool fresh) {
    Figures fig;
    fig.stages = {{"clean"}, {"parse"}, {"boxes"}, {"layout"}, {"paint"}};
    if (fresh) ql::html::TrimThreadNodePool();
    const std::size_t base = g_live;
    std::u16string cleaned;
    Time(fig.stages[0], base, [&] { cleaned = ql::CleanBodyHtml(os, body); });
    if (cleanOnly) {
        fig.stages.resize(1);
        return fig;
    }

    auto doc = ql::html::Document::Create();
    Time(fig.stages[1], base, [&] {
        doc->Write(u"<html><head></head><body></body></html>");
        doc->body()->SetInnerHTML(cleaned);
    });

    ql::css::StyleSheet sheet = ql::css::ParseStyleSheet(ql::paint::DecodeSheet(os, os.sheet));
    ql::css::StyleResolver resolver(1.0f);
    resolver.AddSheet(&ql::css::StyleResolver::UserAgentSheet(), ql::css::Origin::UserAgent);
    resolver.AddSheet(&sheet, ql::css::Origin::Author);
    ql::css::MatchContext ctx;
    ctx.isHovered = [](const ql::html::Element&) { return false; };
    {
        // Style alone, then dropped: the box builder styles again and keeps
        // its own (equal styles once), so this is shown beside the pipeline,
        // not in its sum.
        std::vector<ql::css::ComputedStyle> styles;
        Time(fig.styleAlone, g_live, [&] { StyleAll(resolver, *doc, ctx, styles); });
    }

    ql::sim::RecordingCanvas measurer;
    ql::layout::Layout layout(measurer, resolver, [](const std::u16string&) { return nullptr; });
    Time(fig.stages[2], base, [&] { layout.Build(*doc, ctx); });
    Time(fig.stages[3], base, [&] { layout.Run(273); });
    ql::paint::DisplayList list;
    Time(fig.stages[4], base, [&] {
        list = ql::paint::Paint(layout, ql::paint::PaintOptions{});
        ql::sim::RecordingCanvas canvas;
        list.Replay(canvas, 0, 0, ql::Rect{0, 0, 273, 37});
    });
    return fig;
}

// One hover change over a link of the shown body (entering it or leaving
// it), in µs: the median of 2 x runs changes; negative when no link shows.
double HoverChange(BenchOs& os, const std::u16string& body, int runs) {
    if (body.find(u"<a ") == std::u16string::npos) return -1;  // no link: no sweep
    ql::sim::RecordingCanvas measurer;
    ql::paint::ViewCore view(os, measurer, 1.0f);
    ql::testkit::ShowForHover(view, body);
    int lx = -1, ly = -1;
    if (!ql::testkit::FindLinkPoint(view, &lx, &ly)) return -1;
    std::vector<double> times;
    for (int i = 0; i < 2 * runs; ++i) {
        auto t0 = Clock::now();
        if (i & 1) view.OnMouseMove(lx, ly);
        else view.OnMouseLeave();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::size_t ParseSize(const std::string& s) {
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    std::string unit = end ? end : "";
    if (unit == "k" || unit == "K") v *= 1024;
    if (unit == "m" || unit == "M") v *= 1024 * 1024;
    return static_cast<std::size_t>(v);
}

std::string SizeName(std::size_t bytes) {
    if (bytes % (1 << 20) == 0) return std::to_string(bytes >> 20) + "m";
    if (bytes % (1 << 10) == 0) return std::to_string(bytes >> 10) + "k";
    return std::to_string(bytes);
}

bool WriteBodies(BenchOs& os, const std::string& dir, const std::vector<std::string>& only,
                 const std::vector<std::size_t>& sizes) {
    for (const Shape& shape : kShapes) {
        if (!only.empty() && std::find(only.begin(), only.end(), shape.name) == only.end()) continue;
        for (std::size_t size : sizes) {
            const std::u16string body = shape.make(size);
            const std::string base = dir + "/" + shape.name + "-" + SizeName(size);
            const std::pair<std::string, std::u16string> files[] = {
                {base + ".html", body}, {base + ".cleaned.html", ql::CleanBodyHtml(os, body)}};
            for (const auto& [path, text] : files) {
                std::ofstream f(path, std::ios::binary);
                f << ql::html::ToUtf8(text);
                if (!f) {
                    std::fprintf(stderr, "cannot write %s\n", path.c_str());
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::vector<std::size_t> sizes{10 << 10, 100 << 10, 1 << 20};
    std::vector<std::string> only;
    bool cleanOnly = false;
    std::string writeDir;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--sizes" && i + 1 < argc) {
            sizes.clear();
            std::stringstream list(argv[++i]);
            for (std::string item; std::getline(list, item, ',');) sizes.push_back(ParseSize(item));
        } else if (a == "--shape" && i + 1 < argc) {
            only.push_back(argv[++i]);
        } else if (a == "--stage" && i + 1 < argc && std::string(argv[i + 1]) == "clean") {
            cleanOnly = true;
            ++i;
        } else if (a == "--write" && i + 1 < argc) {
            writeDir = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--runs N] [--sizes 10k,100k,1m] [--shape NAME]... [--stage clean]\n"
                         "       %s --write DIR [--sizes ...] [--shape NAME]...\n",
                         argv[0], argv[0]);
            return 2;
        }
    }
    BenchOs os;
    os.sheet = ReadSheet();
    if (!writeDir.empty()) return WriteBodies(os, writeDir, only, sizes) ? 0 : 1;
    std::printf("%-14s %8s %-7s %10s %9s %9s %9s\n", "shape", "bytes", "stage", "us", "ns/byte", "peak/B",
                "kept/B");
    for (const Shape& shape : kShapes) {
        if (!only.empty() && std::find(only.begin(), only.end(), shape.name) == only.end()) continue;
        for (std::size_t size : sizes) {
            const std::u16string body = shape.make(size);
            // The heap from a run of its own, the times from the runs after it.
            const Figures memory = RunOnce(os, body, cleanOnly, true);
            std::vector<Figures> all;
            for (int r = 0; r < runs; ++r) all.push_back(RunOnce(os, body, cleanOnly, false));
            const double bytes = static_cast<double>(body.size());
            // One stage's line: its median time over the runs and the heap.
            auto report = [&](auto of) {
                std::vector<double> times;
                for (const Figures& f : all) times.push_back(of(f).us);
                std::sort(times.begin(), times.end());
                const double us = times[times.size() / 2];
                const Stage& st = of(memory);
                std::printf("%-14s %8zu %-7s %10.1f %9.1f %9.1f %9.1f\n", shape.name, body.size(), st.name, us,
                            us * 1000 / bytes, st.peak / bytes, st.kept / bytes);
                return us;
            };
            double total = 0;
            std::size_t peak = 0;
            for (std::size_t s = 0; s < all[0].stages.size(); ++s) {
                total += report([s](const Figures& f) -> const Stage& { return f.stages[s]; });
                peak = std::max(peak, memory.stages[s].peak);
            }
            if (cleanOnly) continue;
            std::printf("%-14s %8zu %-7s %10.1f %9.1f %9.1f\n", shape.name, body.size(), "total", total,
                        total * 1000 / bytes, peak / bytes);
            report([](const Figures& f) -> const Stage& { return f.styleAlone; });
            if (const double hover = HoverChange(os, body, runs); hover >= 0)
                std::printf("%-14s %8zu %-7s %10.1f %9.1f\n", shape.name, body.size(), "hover", hover,
                            hover * 1000 / bytes);
        }
    }
    return 0;
}
