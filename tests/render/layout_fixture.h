// A body laid out on its own, without a view: the user-agent sheet and one
// author sheet, the recording canvas's metrics (at 11 px an advance of 6,
// 7 bold, ascent 9, descent 2), and a measurer that counts what layout asks.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "htmlview/css/style.h"
#include "htmlview/dom.h"
#include "htmlview/layout/layout.h"
#include "htmlview/parser.h"
#include "platform/sim/recording_canvas.h"

namespace ql::testing {

inline std::u16string Wide(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// The recording canvas's metrics, with a count of the calls.
class CountingMeasurer : public TextMeasurer {
public:
    int MeasureText(std::u16string_view text, const Font& font) override {
        ++calls;
        units += text.size();
        return sim::RecordingCanvas::MeasureRun(text, font);
    }
    FontMetrics GetFontMetrics(const Font& font) override { return sim::RecordingCanvas::MetricsOf(font); }
    InkEdges MeasureInk(std::u16string_view text, const Font& font) override {
        return sim::RecordingCanvas::InkOf(text, font);
    }
    std::size_t calls = 0, units = 0;
};

struct LaidOut {
    LaidOut(std::u16string_view body, std::string_view css = "", int width = 200)
        : doc(html::ParseDocument(u"<!DOCTYPE html><html><head></head><body>" + std::u16string(body) +
                                  u"</body></html>")),
          sheet(css::ParseStyleSheet(Wide(css))),
          resolver(1.0f) {
        resolver.AddSheet(&css::StyleResolver::UserAgentSheet(), css::Origin::UserAgent);
        resolver.AddSheet(&sheet, css::Origin::Author);
        layout = std::make_unique<layout::Layout>(measurer, resolver, nullptr);
        css::MatchContext ctx;
        layout->Build(*doc, ctx);
        layout->Run(width);
    }
    LaidOut(std::string_view body, std::string_view css = "", int width = 200) : LaidOut(Wide(body), css, width) {}

    const html::Element* Find(std::string_view id) const {
        for (const html::Element* e : doc->documentElement()->all())
            if (e->id() == Wide(id)) return e;
        return nullptr;
    }
    // The box of the element with that id, or null.
    const layout::Box* BoxOf(std::string_view id) const {
        const html::Element* e = Find(id);
        return e ? Search(*layout->Root(), e) : nullptr;
    }
    // The box's border box in document coordinates.
    Rect Place(const layout::Box& b) const {
        long long x = 0, y = 0;
        for (const layout::Box* p = &b; p; p = p->parent) {
            x += p->x;
            y += p->y;
            if (p->parent) y += p->parent->contentOffsetY;
        }
        // The root is painted at the origin, whatever its margins.
        x -= layout->Root()->x;
        y -= layout->Root()->y;
        return Rect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(x) + b.width,
                    static_cast<int>(y) + b.height};
    }

    std::shared_ptr<html::Document> doc;
    css::StyleSheet sheet;
    css::StyleResolver resolver;
    CountingMeasurer measurer;
    std::unique_ptr<layout::Layout> layout;

private:
    static const layout::Box* Search(const layout::Box& b, const html::Element* e) {
        if (b.element == e) return &b;
        for (const layout::Box* c : b.children)
            if (const layout::Box* f = Search(*c, e)) return f;
        for (const layout::InlineItem& item : b.items)
            if (item.atomic)
                if (const layout::Box* f = Search(*item.atomic, e)) return f;
        return nullptr;
    }
};

}  // namespace ql::testing
