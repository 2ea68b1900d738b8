// The formatting contexts that lay out a box tree, one class each, and what
// they share: block flow, inline flow with its line boxes, intrinsic widths,
// tables, list markers. A Flow holds one of each for one layout run; they
// call one another through it (a block's lines hold inline-blocks, a
// table's cells hold blocks).
//
// Every position is relative to the border box of the containing box;
// lines and their fragments to the content box of their block. Each
// context follows CSS 2.1 (https://www.w3.org/TR/CSS21/), section by
// section as its comments say.
#pragma once

#include <cmath>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "htmlview/layout/layout.h"

namespace ql::layout {

constexpr int kLimit = 1 << 28;  // coordinates stay far from overflow

// std::lround, without the library call for the magnitudes of real pages
// (v + 0.5 is exact in double for a float v this small).
inline long Round(double v) {
    if (v >= 0 && v < 1e9) return static_cast<long>(v + 0.5);
    if (v < 0 && v > -1e9) return -static_cast<long>(-v + 0.5);
    return std::lround(v);
}

inline int Sat(long long v) { return static_cast<int>(v > kLimit ? kLimit : v < -kLimit ? -kLimit : v); }

// After white-space processing (16.6.1) only spaces separate words.
inline bool IsTextSpace(char16_t c) { return c == ' '; }

class Flow;

// ---- the box model: section 8 and the width and height rules of 10 ----------

// Margins, borders and padding of b in a containing block cbWidth wide
// (8.3, 8.4, 8.5). Anonymous boxes and rows have none; cells no margins.
void ResolveEdges(Box& b, int cbWidth);
int HorizontalEdges(const Box& b);  // borders and padding, left and right
int VerticalEdges(const Box& b);    // borders and padding, top and bottom
// min-width and max-width (10.4), min-height and max-height (10.7).
int ClampWidth(const Box& b, int width, int cbWidth);
int ClampHeight(const Box& b, int height);
bool HasSpecifiedWidth(const Box& b);
// Two adjoining vertical margins collapse into one (8.3.1).
int CollapseMargins(int a, int b);
// The used line-height in pixels (10.8.1).
int LineHeightOf(const css::ComputedStyle& s, const FontMetrics& fm);

// ---- block formatting context (9.4.1) -----------------------------------------

class BlockFlow {
public:
    explicit BlockFlow(Flow& flow) : f_(flow) {}
    // Lays out a block-level box in a containing block cbWidth wide: its
    // width and horizontal margins (10.3.3), its contents, its height.
    void Layout(Box& b, int cbWidth);
    // Lays out b's children (or its lines) in a content box cw wide;
    // returns the content height.
    int LayoutContents(Box& b, int cw);
    // b's height from its content's height (10.6.3).
    void FinishHeight(Box& b, int contentHeight);
    // An inline-block (10.3.9, shrink-to-fit width) or an inline image.
    void LayoutAtomic(Box& b, int cbWidth);
    // A replaced element: its width and height (10.3.2, 10.6.2).
    void LayoutReplaced(Box& b, int cbWidth);

private:
    Flow& f_;
};

// ---- inline formatting context and line boxes (9.4.2) ---------------------------

class InlineFlow {
public:
    explicit InlineFlow(Flow& flow) : f_(flow) {}
    // Breaks b's inline items into lines width wide; returns their height.
    int LayoutLines(Box& b, int width);

private:
    struct OpenInline {
        int item;
        int startX;
        bool continued;
    };
    struct LineState {
        LineBox line;
        std::vector<Fragment> fragments;  // the line's, until it is finished
        int x = 0;
        bool hasContent = false;  // anything that keeps the line
        bool canBreak = false;    // a break opportunity lies before x
        // The slant of the line's last glyph with ink: -1 none (or a box's
        // edge came after it), 0 upright, 1 italic; that glyph and its
        // style, for its lean, asked only where upright text follows.
        int inkSlant = -1;
        char16_t inkLast = 0;
        const css::ComputedStyle* inkStyle = nullptr;
        char32_t lastChar = 0;  // of the text that x follows directly; 0: none
    };

    // Where a fragment sits about the baseline: its extent above and below
    // it, shifted by vertical-align.
    struct Placed {
        int above, below, shift;
        css::VerticalAlign align;
    };

    int BuildLines(Box& b, int width);
    void OpenBox(int item, const InlineItem& it);
    void CloseBox(const InlineItem& it);
    void PlaceAtomic(int item, const InlineItem& it);
    void PlaceText(int item, const InlineItem& it);
    void EmitInlineBox(OpenInline& o, int endX, bool continues);
    void AppendText(int item, std::size_t start, std::size_t length, int width);
    int SlantShift(const InlineItem& it, std::size_t start);
    void HangTrailingSpaces();
    void AlignVertically(std::vector<Placed>& placed);
    void FinishLine(bool forced);
    // Starts the next line, keeping the room the fragments took.
    void ResetLine();

    Flow& f_;
    // The lines being built; an inline-block's own lines keep the
    // enclosing block's aside while they are built.
    Box* block_ = nullptr;
    int width_ = 0;
    long long y_ = 0;
    LineState cur_;
    std::vector<OpenInline> open_;
    std::vector<LineBox> lines_;  // the block's finished lines, until it is done
    bool building_ = false;       // lines of some block are being built
    int unopened_ = 0;  // Starts past the bound on open boxes, not yet ended
    std::vector<Placed> placed_;  // FinishLine's, kept for the next line
};

// ---- intrinsic widths: min-content and max-content, for shrink-to-fit
// widths (10.3.5) and automatic table layout (17.5.2.2) -----------------------------

class IntrinsicWidths {
public:
    explicit IntrinsicWidths(Flow& flow) : f_(flow) {}
    // Sets b.minContent and b.maxContent (border box), once per run.
    void Of(Box& b);

private:
    void OfInlines(Box& b, long long* minContent, long long* maxContent);
    Flow& f_;
};

// ---- tables: automatic table layout (17.5.2.2) -------------------------------------

class TableFlow {
public:
    explicit TableFlow(Flow& flow) : f_(flow) {}
    void Layout(Box& table, int cbWidth);
    // The table's intrinsic widths, from its columns'.
    void Intrinsic(Box& table);

private:
    struct Grid {
        std::vector<Box*> rows;
        std::vector<Box*> captions;
        int columns = 0;
        std::vector<int> colMin, colMax;
    };
    void BuildGrid(Box& table, Grid& g);
    void LayoutRow(Box& row, int tableWidth, const std::vector<long long>& colX, int spacing, int columns);
    Flow& f_;
};

// ---- list markers (12.5.1): outside, at the first line's baseline ------------------

void PlaceMarker(Flow& flow, Box& li);

// ---- one layout run -----------------------------------------------------------------

class Flow {
public:
    explicit Flow(Layout& layout) : layout(layout), blocks(*this), inlines(*this), intrinsic(*this), tables(*this) {}
    Flow(const Flow&) = delete;
    Flow& operator=(const Flow&) = delete;

    Layout& layout;
    BlockFlow blocks;
    InlineFlow inlines;
    IntrinsicWidths intrinsic;
    TableFlow tables;

    // The text a selection copies, built line by line: lines of one block
    // joined by spaces, blocks and forced breaks by "\n".
    std::u16string plainText;
    std::u16string pendingSeparator;  // waits for the text after it

    int Measure(std::u16string_view text, const css::ComputedStyle& s) { return layout.MeasureText(text, s); }
    int SpaceWidth(const css::ComputedStyle& s);

private:
    std::unordered_map<const css::ComputedStyle*, int> spaceWidths_;
};

}  // namespace ql::layout
