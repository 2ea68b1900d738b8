// Costs of the desktop services on the scripted desktop: one registry
// refresh (enumerate, recognise, order) as every re-stack runs it, against
// a bare loop of enumeration and title reads over the same windows; the
// order of 1000 tags; composing a title tag.
//
//   ql_desktop_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "desktop/enumeration.h"
#include "desktop/registry.h"
#include "desktop/sort.h"
#include "testkit/fake_desktop.h"
#include "testkit/registry_refresh.h"

namespace ql {
namespace {

using testing_desktop::FakeDesktop;
using testing_desktop::FakeWindow;

// The scripted desktop with handles 1..n in place: reads index the window
// list directly, so the figures are those of the code, not of a lookup.
class DenseDesktop : public FakeDesktop {
public:
    explicit DenseDesktop(int windowCount, int popupCount) {
        const std::string spaces(80, ' ');
        for (int k = 1; k <= windowCount; ++k) Add(k, "Untitled - Some program " + std::to_string(k));
        // The pop-ups spread over the z-order, newest highest.
        for (int p = 0; p < popupCount && p < windowCount; ++p) {
            char tail[40];
            std::snprintf(tail, sizeof tail, "Vyr Popup2024-06-01 10:00:0%d.%d0000", popupCount - p, p);
            windows[static_cast<std::size_t>(p * windowCount / popupCount)].title = spaces + tail;
        }
    }
    const FakeWindow* At(Hwnd h) const {
        const std::size_t i = static_cast<std::size_t>(h - 1);
        return i < windows.size() ? &windows[i] : nullptr;
    }
    bool EnumWindows(EnumWindowsProc proc, std::intptr_t lParam) override {
        for (const FakeWindow& w : windows)
            if (proc(w.handle, lParam) == 0) break;
        return true;
    }
    int GetWindowTextLengthA(Hwnd h) override {
        const FakeWindow* w = At(h);
        return w ? static_cast<int>(w->title.size()) : 0;
    }
    int GetWindowTextA(Hwnd h, char* buffer, int maxCount) override {
        const FakeWindow* w = At(h);
        return w ? testing_desktop::CopyAnsiText(w->title, buffer, maxCount) : 0;
    }
    int GetClassNameA(Hwnd h, char* buffer, int maxCount) override {
        const FakeWindow* w = At(h);
        return w ? testing_desktop::CopyAnsiText(w->className, buffer, maxCount) : 0;
    }
    int IsWindowVisible(Hwnd h) override {
        const FakeWindow* w = At(h);
        return w ? w->visible : 0;
    }
    // The same toy code page, converted in one pass as the platform does.
    std::u16string AnsiToUnicode(std::string_view bytes) override {
        std::u16string out(bytes.size(), u'\0');
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            const unsigned char b = static_cast<unsigned char>(bytes[k]);
            out[k] = b < 0x80 ? static_cast<char16_t>(b) : b >= 0xC0 ? static_cast<char16_t>(0x0410 + (b - 0xC0)) : u'?';
        }
        return out;
    }
};

// One refresh as the re-stack runs it, down to the handles in order.
void BM_RegistryRefresh(benchmark::State& state) {
    DenseDesktop desktop(static_cast<int>(state.range(0)), 4);
    EnumerationState enumeration;
    RegistryState reg;
    Hwnd sum = 0;
    for (auto _ : state) {
        testing_desktop::RefreshRegistry(desktop, enumeration, reg, 1);
        for (std::int32_t i = 0; i <= reg.ArrayCount; ++i)
            sum += PopupKeyHandle(reg.strArray[static_cast<std::size_t>(i)]);
        benchmark::DoNotOptimize(sum);
    }
    if (reg.ArrayCount != 3) state.SkipWithError("the four pop-ups were not found");
    state.counters["windows"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_RegistryRefresh)->Arg(10)->Arg(100)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The physical limit of this design: enumerate and read every title,
// nothing else.
void BM_BareEnumerateAndReadTitles(benchmark::State& state) {
    DenseDesktop desktop(static_cast<int>(state.range(0)), 4);
    struct Context {
        Os* os;
        std::size_t bytes;
    } context{&desktop, 0};
    for (auto _ : state) {
        desktop.EnumWindows(
            [](Hwnd h, std::intptr_t lParam) {
                auto* c = reinterpret_cast<Context*>(lParam);
                char buffer[256];
                c->bytes += static_cast<std::size_t>(c->os->GetWindowTextA(h, buffer, sizeof buffer));
                return 1;
            },
            reinterpret_cast<std::intptr_t>(&context));
        benchmark::DoNotOptimize(context.bytes);
    }
    state.counters["windows"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_BareEnumerateAndReadTitles)->Arg(10)->Arg(100)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Ordering the four recognised pop-ups alone (the move-down step).
void BM_BuildPopupOrder4(benchmark::State& state) {
    DenseDesktop desktop(200, 4);
    EnumerationState enumeration;
    RegistryState reg;
    testing_desktop::RefreshRegistry(desktop, enumeration, reg, 1);
    for (auto _ : state) {
        BuildPopupOrder(reg);
        benchmark::DoNotOptimize(reg.strArray.data());
    }
}
BENCHMARK(BM_BuildPopupOrder4);

std::vector<std::u16string> ShuffledTags(int count) {
    std::vector<std::u16string> tags;
    for (int k = 0; k < count; ++k) {
        const LocalTime t{2024, 6, 1, 10, static_cast<std::uint16_t>(k / 60 % 60),
                          static_cast<std::uint16_t>(k % 60), static_cast<std::uint16_t>(k * 37 % 1000)};
        tags.push_back(ComposeTitleTag(t, u":") + std::u16string(1, u'\0') + std::u16string(u"1") +
                       static_cast<char16_t>(u'0' + k % 10));
    }
    std::shuffle(tags.begin(), tags.end(), std::mt19937(5));
    return tags;
}

// 1000 keys of the registry's shape, shuffled; each round sorts a fresh
// copy (the copy is timed too, and shown alone below).
void BM_SortArray1000Tags(benchmark::State& state) {
    const std::vector<std::u16string> tags = ShuffledTags(1000);
    for (auto _ : state) {
        std::vector<std::u16string> v = tags;
        SortArray(v);
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_SortArray1000Tags)->Unit(benchmark::kMicrosecond);

void BM_Copy1000Tags(benchmark::State& state) {
    const std::vector<std::u16string> tags = ShuffledTags(1000);
    for (auto _ : state) {
        std::vector<std::u16string> v = tags;
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_Copy1000Tags)->Unit(benchmark::kMicrosecond);

void BM_SortArray1000TagsAlreadySorted(benchmark::State& state) {
    std::vector<std::u16string> tags = ShuffledTags(1000);
    std::sort(tags.begin(), tags.end());
    for (auto _ : state) {
        SortArray(tags);
        benchmark::DoNotOptimize(tags.data());
    }
}
BENCHMARK(BM_SortArray1000TagsAlreadySorted)->Unit(benchmark::kMicrosecond);

void BM_ComposeTitleTag(benchmark::State& state) {
    const LocalTime t{2024, 6, 1, 10, 0, 1, 250};
    for (auto _ : state) {
        std::u16string tag = ComposeTitleTag(t, u":");
        benchmark::DoNotOptimize(tag.data());
    }
}
BENCHMARK(BM_ComposeTitleTag);

// With the clock and locale reads of the (scripted) platform.
void BM_TitleTagFromClock(benchmark::State& state) {
    FakeDesktop desktop;
    desktop.clock = {LocalTime{2024, 6, 1, 10, 0, 1, 250}};
    for (auto _ : state) {
        std::u16string tag = TitleTag(desktop);
        benchmark::DoNotOptimize(tag.data());
    }
}
BENCHMARK(BM_TitleTagFromClock);

}  // namespace
}  // namespace ql
