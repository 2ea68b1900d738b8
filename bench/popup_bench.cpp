// Pop-up figures on the simulated desktop (virtual clock, so the 100 ms
// pause of start-up costs no wall time): a whole Popup with 200 other
// top-level windows, the pieces of its start-up, and one re-stack.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "desktop/registry.h"
#include "htmlview/view/clean.h"
#include "platform/sim/desktop.h"
#include "popup/frm_popup_msg.h"
#include "popup/thread_context.h"

namespace ql {
namespace {

std::u16string Body(std::size_t bytes) {
    std::u16string body;
    int i = 0;
    while (body.size() < bytes)
        body += u"<p class=\"line\">Build <b>#" + std::u16string(1, u'0' + (i++ % 10)) +
                u"</b> finished: <a href=\"http://ci.example.com/\">details</a> and more words here.</p>";
    return body;
}

struct World {
    explicit World(int others, int tagged = 0) {
        desktop.SetWorkArea({0, 0, 1920, 1040});
        desktop.AddFile(u"C:\\Quenlow\\Pelmark.css", "body { font: 8pt Tahoma; margin: 2px } a { color: #06c }");
        sim::Process& p = desktop.AddProcess(u"C:\\Quenlow\\Quenlow.dll");
        thread = &desktop.AddThread(p);
        sim::Thread& o = desktop.AddThread(desktop.AddProcess(u"C:\\Windows\\explorer.exe"));
        for (int i = 0; i < others; ++i) {
            sim::ForeignWindow w;
            w.caption = u"Window " + std::u16string(1, u'A' + i % 26);
            w.bounds = {i, i, i + 300, i + 200};
            desktop.AddForeignWindow(o, w);
        }
        for (int i = 0; i < tagged; ++i) {
            sim::ForeignWindow w;
            w.caption = ComposeTitleTag(LocalTime{2026, 12, 24, 8, 0, static_cast<std::uint16_t>(i), 0}, u":");
            w.className = "ThunderRT6FormDC";
            w.bounds = {1576, 958 - 82 * i, 1920, 1040 - 82 * i};
            desktop.AddForeignWindow(o, w);
        }
        context = std::make_unique<ThreadContext>(thread->os(), thread->windows());
    }
    ~World() {
        desktop.CloseAllWindows();
        desktop.RunPending();
    }
    sim::Desktop desktop;
    sim::Thread* thread = nullptr;
    std::unique_ptr<ThreadContext> context;
};

// The whole Popup call: start-up with all its steps, then the show.
void BM_Popup(benchmark::State& state) {
    World world(200);
    world.context->settings.Body = Body(static_cast<std::size_t>(state.range(0)));
    world.context->settings.Header = u"Nightly build";
    for (auto _ : state) {
        auto popup = FrmPopupMsg::Popup(*world.context);
        benchmark::DoNotOptimize(popup.get());
        state.PauseTiming();
        world.context->os.PostMessageA(popup->hWnd(), kWmClose, 0, 0);
        popup.reset();
        world.desktop.RunPending();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Popup)->Arg(0)->Arg(10 * 1024)->Unit(benchmark::kMicrosecond);

// Step 9.3 alone: the body's cleaning in a scratch document.
void BM_CleanBodyHtml(benchmark::State& state) {
    World world(0);
    const std::u16string body = Body(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(CleanBodyHtml(world.thread->os(), body));
}
BENCHMARK(BM_CleanBodyHtml)->Arg(10 * 1024)->Unit(benchmark::kMicrosecond);

// Step 10 alone: one enumeration of 200 windows recording the tagged ones.
void BM_RegistryRefresh(benchmark::State& state) {
    World world(200, 3);
    auto popup = FrmPopupMsg::Popup(*world.context);
    RegistryState& reg = world.context->registry;
    for (auto _ : state) {
        reg.WindowIndex = -1;
        reg.strWindow.clear();
        EnumerateWindows(world.thread->os(), world.context->enumeration, *popup);
        UpdateArrayCount(reg, u"strWindow");
        benchmark::DoNotOptimize(reg.WindowCount);
    }
}
BENCHMARK(BM_RegistryRefresh)->Unit(benchmark::kMicrosecond);

// One full re-stack of four pop-ups among 200 other windows (nothing
// proven: the enumeration, the reads, no move since all stand in place).
void BM_ReOrderWindowPosition(benchmark::State& state) {
    World world(200, 3);
    auto popup = FrmPopupMsg::Popup(*world.context);
    world.desktop.Advance(2000);
    for (auto _ : state) {
        world.context->restack.valid = false;
        popup->ReOrderWindowPosition();
        world.desktop.RunPending();
    }
    state.counters["tagged"] = static_cast<double>(world.context->registry.WindowCount + 1);
}
BENCHMARK(BM_ReOrderWindowPosition)->Unit(benchmark::kMicrosecond);

// The same tick when the desktop watch proves that nothing changed: the
// work area and one rectangle per slot are read.
void BM_ReStackTickNothingChanged(benchmark::State& state) {
    World world(200, 3);
    auto popup = FrmPopupMsg::Popup(*world.context);
    world.desktop.Advance(2000);
    popup->ReOrderWindowPosition();
    world.desktop.RunPending();
    const long enumerations = world.desktop.Calls().enumWindows;
    for (auto _ : state) popup->ReOrderWindowPosition();
    state.counters["enumerations"] = static_cast<double>(world.desktop.Calls().enumWindows - enumerations);
}
BENCHMARK(BM_ReStackTickNothingChanged)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ql
