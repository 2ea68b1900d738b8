// Layout, painting and hit testing grow no faster than the body, for
// bodies built to stress them: counted on the recording canvas's metrics,
// at about 10 KB and ten times that. Layout measures text in proportion
// to the body; a paint of the view's area, a hit test and a text position
// look at about as much whatever the body's size.
#include <gtest/gtest.h>

#include <string>

#include "htmlview/layout/hittest.h"
#include "htmlview/paint/painter.h"
#include "testkit/stress_bodies.h"
#include "tests/render/layout_fixture.h"

namespace ql::testing {
namespace {

using testkit::Repeat;

struct Counts {
    double unitsPerByte = 0;  // text measured by layout
    std::size_t paint = 0, hit = 0, position = 0;
};

constexpr int kWidth = 273, kHeight = 100;

Counts Count(const std::u16string& body) {
    LaidOut l(body, "body { margin: 0 }", kWidth);
    Counts c;
    c.unitsPerByte = static_cast<double>(l.measurer.units) / static_cast<double>(body.size());
    // Halfway down, where a view scrolled there would look.
    int mid = l.layout->ContentHeight() / 2;
    paint::PaintOptions o;
    o.area = Rect{0, mid, kWidth, mid + kHeight};
    c.paint = paint::Paint(*l.layout, o).examined;
    c.hit = layout::HitTest(*l.layout, kWidth / 2, mid + kHeight / 2).examined;
    layout::TextOffsetAt(*l.layout, kWidth / 2, mid + kHeight / 2, &c.position);
    return c;
}

TEST(LayoutScaling, WorkFollowsTheBodyOrTheAreaNotTheirProduct) {
    // UTF-16 units: 20 KB and 200 KB. Deep decorated nesting passes the
    // bound on inline boxes drawn at once already in the smaller.
    constexpr std::size_t kSmall = 10 << 10, kLarge = 100 << 10;
    for (const testkit::StressBody& shape : testkit::kStressBodies) {
        Counts small = Count(shape.make(kSmall)), large = Count(shape.make(kLarge));
        EXPECT_LE(large.unitsPerByte, 2 * small.unitsPerByte + 0.01) << shape.name;
        // A fixed allowance for a few more lines or boxes in the area.
        EXPECT_LE(large.paint, 2 * small.paint + 16) << shape.name;
        EXPECT_LE(large.hit, 2 * small.hit + 16) << shape.name;
        EXPECT_LE(large.position, 2 * small.position + 16) << shape.name;
    }
}

// Words repeat, and measuring them costs the platform a call each time:
// a body ten times longer in the same words costs about the same calls.
TEST(LayoutScaling, WordsAreMeasuredOncePerFont) {
    const std::u16string words = u"lorem ipsum <b>dolor</b> sit amet, consectetur elit. ";
    LaidOut small(Repeat(words, 5 << 10)), large(Repeat(words, 50 << 10));
    EXPECT_GT(small.measurer.calls, 0u);
    EXPECT_LE(large.measurer.calls, small.measurer.calls + 8);
    // The lines are the same as measured afresh.
    ASSERT_EQ(large.layout->Root()->children.size(), 1u);
    const layout::Box& body = *large.layout->Root()->children[0];
    ASSERT_GT(body.lines.size(), 100u);
    for (const layout::LineBox& line : body.lines)
        for (const layout::Fragment& f : line.fragments) {
            const layout::InlineItem& item = body.items[f.item];
            std::u16string_view text = std::u16string_view(item.text).substr(f.textStart, f.textLength);
            ASSERT_EQ(f.width, sim::RecordingCanvas::MeasureRun(text, layout::FontOf(*item.style)));
        }
}

}  // namespace
}  // namespace ql::testing
