// Layout and paint time per byte of bodies built to stress them, at about
// 10 KB and about 1 MB, over the recording canvas's metrics and under the
// component's own style sheet. Each line gives, per phase, nanoseconds per
// byte at both sizes and their ratio: a ratio near 1 is linear growth, one
// near 100 is quadratic. Printed, never asserted.
//
//   ql_layout_bench [SHAPE...]    (default: every shape)
//
// Phases: style (styling and building the boxes), layout (one run at the
// pop-up's width), paint (the display list of the view's area), view (what
// one WM_PAINT of a scrolled view costs once the layout is known: the
// display list of the area and its replay), first (setting the view's body
// and its first paint, which parses, styles and lays it out too).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "htmlview/css/stylesheet.h"
#include "htmlview/dom.h"
#include "htmlview/layout/layout.h"
#include "htmlview/paint/painter.h"
#include "htmlview/view/view_core.h"
#include "htmlview/parser.h"
#include "platform/null_os.h"
#include "platform/sim/recording_canvas.h"
#include "testkit/stress_bodies.h"


namespace {

using Clock = std::chrono::steady_clock;

class Stopwatch {
public:
    double Stop() const { return std::chrono::duration<double>(Clock::now() - t_).count(); }

private:
    Clock::time_point t_ = Clock::now();
};

std::string ReadSheet() {
    std::ifstream in(QL_SOURCE_DIR "/component/Pelmark.css", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::u16string Widen(const std::string& s) {
    std::u16string out;
    for (char c : s) out.push_back(static_cast<unsigned char>(c));
    return out;
}

class SheetOs : public ql::NullOs {
public:
    std::string sheet;
    bool ReadFile(const std::u16string&, std::string* contents) override {
        *contents = sheet;
        return true;
    }
};

struct Times {
    double style = 0, layout = 0, paint = 0, first = 0, view = 0;  // seconds
    std::size_t examined = 0;  // boxes, lines and fragments the paint looked at
};

constexpr int kWidth = 273, kHeight = 100;

Times Measure(const std::u16string& body, const std::string& sheetText) {
    Times t;
    auto doc = ql::html::ParseDocument(u"<!DOCTYPE html><html><head></head><body>" + body + u"</body></html>");
    ql::css::StyleSheet sheet = ql::css::ParseStyleSheet(Widen(sheetText));
    ql::css::StyleResolver resolver(1.0f);
    resolver.AddSheet(&ql::css::StyleResolver::UserAgentSheet(), ql::css::Origin::UserAgent);
    resolver.AddSheet(&sheet, ql::css::Origin::Author);
    ql::sim::RecordingCanvas measurer;
    ql::layout::Layout layout(measurer, resolver, nullptr);
    ql::css::MatchContext ctx;

    Stopwatch w;
    layout.Build(*doc, ctx);
    t.style = w.Stop();
    w = Stopwatch();
    layout.Run(kWidth);
    t.layout = w.Stop();
    int mid = layout.ContentHeight() / 2;
    // A paint of the area shown, halfway down: averaged over a few, as
    // it is short.
    ql::paint::PaintOptions area;
    area.area = ql::Rect{0, mid, kWidth, mid + kHeight};
    const int kAreaPaints = 20;
    ql::paint::DisplayList list;
    w = Stopwatch();
    for (int i = 0; i < kAreaPaints; ++i) list = ql::paint::Paint(layout, area);
    t.paint = w.Stop() / kAreaPaints;
    t.examined = list.examined;

    SheetOs os;
    os.sheet = sheetText;
    ql::paint::ViewCore view(os, measurer, 1.0f);
    view.Resize(kWidth, kHeight);
    view.SetStyleSheetUrl(u"file:///C:/Quenlow/Pelmark.css");
    w = Stopwatch();
    view.SetBodyHtml(body);
    ql::sim::RecordingCanvas first;
    view.OnPaint(first, ql::Rect{0, 0, kWidth, kHeight});
    t.first = w.Stop();
    view.ScrollTo(view.MaxScroll() / 2);
    // The next paints: a scroll by a line each.
    const int kPaints = 20;
    w = Stopwatch();
    for (int i = 0; i < kPaints; ++i) {
        view.ScrollTo(view.ScrollY() + 11);
        ql::sim::RecordingCanvas canvas;
        view.OnPaint(canvas, ql::Rect{0, 0, kWidth, kHeight});
    }
    t.view = w.Stop() / kPaints;
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string sheet = ReadSheet();
    const std::size_t kSmall = 10 << 10, kLarge = 1 << 20;
    std::printf("%-16s %-7s %10s %10s %7s\n", "shape", "phase", "ns/B 10KB", "ns/B 1MB", "ratio");
    for (const ql::testkit::StressBody& shape : ql::testkit::kStressBodies) {
        if (argc > 1) {
            bool wanted = false;
            for (int i = 1; i < argc; ++i) wanted |= std::strcmp(argv[i], shape.name) == 0;
            if (!wanted) continue;
        }
        std::u16string small = shape.make(kSmall / 2), large = shape.make(kLarge / 2);  // units of two bytes
        // The small body is measured several times and the best kept: its
        // times are near the clock's grain.
        Times a = Measure(small, sheet);
        auto best = [](double& x, double y) { x = std::min(x, y); };
        for (int i = 0; i < 4; ++i) {
            Times b = Measure(small, sheet);
            best(a.style, b.style);
            best(a.layout, b.layout);
            best(a.paint, b.paint);
            best(a.first, b.first);
            best(a.view, b.view);
        }
        Times z = Measure(large, sheet);
        double sb = static_cast<double>(small.size() * 2), lb = static_cast<double>(large.size() * 2);
        auto row = [&](const char* phase, double s, double l) {
            double ps = s * 1e9 / sb, pl = l * 1e9 / lb;
            std::printf("%-16s %-7s %10.2f %10.2f %7.2f\n", shape.name, phase, ps, pl, ps > 0 ? pl / ps : 0.0);
        };
        row("style", a.style, z.style);
        row("layout", a.layout, z.layout);
        row("paint", a.paint, z.paint);
        row("first", a.first, z.first);
        row("view", a.view, z.view);
        std::printf("%-16s %-7s %10zu %10zu %7.2f  (boxes, lines, fragments looked at)\n", shape.name, "paint",
                    a.examined, z.examined, a.examined ? static_cast<double>(z.examined) / a.examined : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
