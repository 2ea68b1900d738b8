// Painting an area, hit testing and finding a text position look only at
// what can reach the area or the point. Each is checked against the whole
// search it stands for, on bodies where content sticks out of its boxes,
// overlaps, or comes out of order.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "htmlview/layout/hittest.h"
#include "htmlview/paint/painter.h"
#include "tests/render/layout_fixture.h"
#include "tests/render/view_fixture.h"

namespace ql::testing {
namespace {

using layout::Box;
using layout::Fragment;

const char* const kBodies[] = {
    // Block flow, lists, a table with a spanning cell.
    "<h3>Title</h3><p>Lorem ipsum <b>dolor</b> sit amet, <a href=x>consectetur</a> adipiscing elit.</p>"
    "<ul><li>one</li><li>two <i>three</i></li></ul><ol start=9><li>nine</li><li>ten</li></ol>"
    "<table border=1><tr><td colspan=2>wide cell</td></tr><tr><td>a</td><td>b c d</td></tr></table>",
    // A later block pulled up over an earlier one, and one pushed left.
    "<p>first paragraph of text that wraps around</p><p style='margin-top:-30px'>pulled up</p>"
    "<div style='margin-left:-40px'>pushed left of the body</div><p>after</p>",
    // Inline-blocks taller than their lines, raised and lowered text.
    "text <span style='display:inline-block;height:40px;width:30px;background:#ccc'>ib</span> more "
    "x<sup>up</sup> y<sub>down</sub> <span style='vertical-align:30px'>high</span> "
    "<span style='display:inline-block;vertical-align:top;height:50px'>top</span> end of the line and more",
    // Decorated inline boxes across lines, centred and right-aligned text.
    "<p style='text-align:center'>a <span style='background:#ff0;border:2px solid red;padding:3px'>boxed "
    "words that wrap over more than one line</span> z</p><p style='text-align:right'>right</p>",
    // A word far wider than the view, a preformatted line, overflow clipped.
    "<p>aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa then</p>"
    "<pre>a long preformatted line that never wraps at all, whatever the width</pre>"
    "<div style='overflow:hidden;height:12px'>clipped<br>hidden line<br>another</div><p>last</p>",
    // Cells aligned in the middle and at the bottom of a tall row.
    "<table><tr><td style='height:60px;vertical-align:middle'>mid</td><td style='vertical-align:bottom'>low</td>"
    "<td>l1<br>l2<br>l3<br>l4<br>l5</td></tr></table>",
};

// What a display item shows, for comparing lists.
struct Shown {
    paint::DisplayItem::Kind kind;
    Rect bounds;
    Colour colour;
    int x, y;
    std::u16string text;
    bool operator==(const Shown&) const = default;
    friend void PrintTo(const Shown& s, std::ostream* os) {
        *os << "kind " << static_cast<int>(s.kind) << " " << s.bounds.left << "," << s.bounds.top << " "
            << s.bounds.Width() << "x" << s.bounds.Height() << " \"" << std::string(s.text.begin(), s.text.end())
            << "\"";
    }
};

bool Meets(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::vector<Shown> Within(const paint::DisplayList& list, const Rect& area) {
    std::vector<Shown> out;
    for (const paint::DisplayItem& item : list.items) {
        if (item.kind == paint::DisplayItem::Kind::Clip || item.kind == paint::DisplayItem::Kind::Unclip) continue;
        if (Meets(item.bounds, area)) out.push_back(Shown{item.kind, item.bounds, item.colour, item.x, item.y, std::u16string(list.TextOf(item))});
    }
    return out;
}

TEST(Culling, APaintOfAnAreaShowsWhatTheWholePaintShowsThere) {
    for (const char* body : kBodies) {
        LaidOut l(body, "body { margin: 4px }", 160);
        paint::PaintOptions all;
        all.selectionStart = 5;
        all.selectionEnd = 40;
        paint::DisplayList whole = paint::Paint(*l.layout, all);
        int height = l.layout->ContentHeight();
        for (int top = -10; top < height + 10; top += 7) {
            for (int left : {-50, 0, 37, 120}) {
                for (Rect area : {Rect{left, top, left + 45, top + 13}, Rect{left, top, left + 400, top + 1}}) {
                    paint::PaintOptions o = all;
                    o.area = area;
                    paint::DisplayList part = paint::Paint(*l.layout, o);
                    std::vector<Shown> want = Within(whole, area), got = Within(part, area);
                    // A long run, and its highlight, may be cut just past
                    // the area's right edge.
                    for (std::size_t i = 0; i < got.size() && i < want.size(); ++i) {
                        Shown cut = want[i];
                        cut.bounds.right = got[i].bounds.right;
                        cut.text = got[i].text;
                        if (got[i] == cut && want[i].text.starts_with(got[i].text) && got[i].bounds.right >= area.right)
                            got[i] = want[i];
                    }
                    ASSERT_EQ(got, want) << body << "\narea " << area.left << "," << area.top << " " << area.Width()
                                         << "x" << area.Height();
                    EXPECT_LE(part.examined, whole.examined);
                }
            }
        }
    }
}

// The search over everything that the hit test stands for.
struct WholeHitTest {
    int px, py;
    layout::HitResult result;
    bool found = false;

    static const html::Element* OfItem(const layout::InlineItem& item) {
        if (!item.node) return nullptr;
        if (const html::Element* e = item.node->AsElement()) return e;
        return item.node->parentElement();
    }
    void Walk(const Box& b, int x, int y) {
        bool inside = px >= x && px < x + b.width && py >= y && py < y + b.height;
        int cy = y + b.contentOffsetY;
        int cx = x + b.ContentLeft(), ccy = cy + b.ContentTop();
        for (auto line = b.lines.rbegin(); line != b.lines.rend(); ++line) {
            bool onLine = py >= ccy + line->y && py < ccy + line->y + line->height;
            for (auto f = line->fragments.rbegin(); f != line->fragments.rend(); ++f) {
                if (px < cx + f->x || px >= cx + f->x + f->width) continue;
                const layout::InlineItem& item = b.items[f->item];
                if (f->kind == Fragment::Kind::Atomic) {
                    Walk(*item.atomic, x + item.atomic->x, cy + item.atomic->y);
                    if (found) return;
                    continue;
                }
                if (!onLine) continue;
                result.element = OfItem(item);
                result.overText = f->kind == Fragment::Kind::Text;
                found = true;
                return;
            }
        }
        for (auto c = b.children.rbegin(); c != b.children.rend(); ++c) {
            Walk(**c, x + (*c)->x, cy + (*c)->y);
            if (found) return;
        }
        if (inside && b.kind != Box::Kind::Anonymous && b.kind != Box::Kind::Row) {
            for (const Box* p = &b; p; p = p->parent)
                if (p->element) {
                    result.element = p->element;
                    break;
                }
            found = true;
        }
    }
};

// Every text run with its line, in the document's order.
struct Spot {
    int left, top, bottom;
    const Fragment* frag;
};
void Spots(const Box& b, int x, int y, std::vector<Spot>& out) {
    int cy = y + b.contentOffsetY;
    for (const Box* c : b.children) Spots(*c, x + c->x, cy + c->y, out);
    int cx = x + b.ContentLeft(), ccy = cy + b.ContentTop();
    for (const layout::LineBox& line : b.lines)
        for (const Fragment& f : line.fragments) {
            if (f.kind == Fragment::Kind::Text) out.push_back(Spot{cx + f.x, ccy + line.y, ccy + line.y + line.height, &f});
            else if (f.kind == Fragment::Kind::Atomic) {
                const Box& a = *b.items[f.item].atomic;
                Spots(a, x + a.x, cy + a.y, out);
            }
        }
}

// The spot a point selects: on the point's row the nearest in x (the first
// of equals), else the last that starts above it, else the first of all.
const Spot* WholeSpotSearch(const std::vector<Spot>& spots, int x, int y) {
    const Spot* best = nullptr;
    auto dist = [x](const Spot& s) {
        int r = s.left + s.frag->width;
        return x < s.left ? s.left - x : x > r ? x - r : 0;
    };
    for (const Spot& s : spots)
        if (y >= s.top && y < s.bottom && (!best || dist(s) < dist(*best))) best = &s;
    if (best) return best;
    for (const Spot& s : spots)
        if (s.top <= y) best = &s;
    if (best) return best;
    return spots.empty() ? nullptr : &spots.front();
}

TEST(Culling, HitTestsAndTextPositionsAgreeWithTheWholeSearch) {
    for (const char* body : kBodies) {
        LaidOut l(body, "body { margin: 4px }", 160);
        const Box& root = *l.layout->Root();
        std::vector<Spot> spots;
        Spots(root, root.x, root.y, spots);
        ASSERT_FALSE(spots.empty()) << body;
        int height = l.layout->ContentHeight();
        for (int y = -5; y < height + 5; y += 2)
            for (int x = -45; x < 200; x += 3) {
                WholeHitTest whole{x, y, {}};
                whole.Walk(root, root.x, root.y);
                layout::HitResult hit = layout::HitTest(*l.layout, x, y);
                ASSERT_EQ(hit.element, whole.result.element) << body << " at " << x << "," << y;
                ASSERT_EQ(hit.overText, whole.result.overText) << body << " at " << x << "," << y;

                // Offsets of the same spot agree; where they come from
                // another spot the search went wrong.
                const Spot* s = WholeSpotSearch(spots, x, y);
                std::size_t at = layout::TextOffsetAt(*l.layout, x, y);
                std::size_t from = s->frag->selStart, to = from + s->frag->textLength;
                ASSERT_TRUE(at >= from && at <= to) << body << " at " << x << "," << y << ": " << at << " not in ["
                                                   << from << "," << to << "]";
                if (y >= s->bottom) {
                    EXPECT_EQ(at, to) << body << " at " << x << "," << y;
                } else if (y < s->top) {
                    EXPECT_EQ(at, from) << body << " at " << x << "," << y;
                }
            }
    }
}

// The view paints only the rows it shows, and paints them again as it
// scrolls.
TEST(Culling, AScrolledViewPaintsTheRowsItShows) {
    ViewFixture v(100, 33);
    std::string body;
    for (int i = 0; i < 200; ++i) body += "<p style='margin:0'>row " + std::to_string(i) + "</p>";
    v.Show(body, "body { margin: 0 }");
    for (int row : {0, 7, 150, 197}) {
        v.core.ScrollTo(row * 11);
        std::string painted = v.Paint();
        for (int shown = row; shown < row + 3; ++shown)
            EXPECT_NE(painted.find("text 0," + std::to_string(9 + (shown - row) * 11) + " \"row " +
                                   std::to_string(shown) + "\""),
                      std::string::npos)
                << painted;
        EXPECT_EQ(painted.find("\"row " + std::to_string(row + 4) + "\""), std::string::npos) << painted;
        EXPECT_LE(v.core.CurrentList().items.size(), 5u);
    }
}

}  // namespace
}  // namespace ql::testing
