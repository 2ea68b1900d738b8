// Tables: automatic table layout (CSS 2.1 section 17.5.2.2,
// https://www.w3.org/TR/CSS21/tables.html#auto-table-layout). Column
// widths come from the cells' intrinsic widths, spanning cells spreading
// what they need beyond their columns'; the table's width is shared out
// in proportion; rows are as tall as their tallest cell, and cells align
// their content in them by vertical-align (17.5.3).
#include <algorithm>
#include <cmath>

#include "htmlview/layout/flow.h"
#include "htmlview/layout/ink.h"

namespace ql::layout {

namespace {

// 17.6.1: separated borders put border-spacing between cells and around
// them; collapsed ones none.
int SpacingOf(const Box& t) { return t.style->borderCollapse ? 0 : t.style->borderSpacing; }

bool HasWidth(const css::ComputedStyle& s) {
    return s.width.kind == css::Length::Kind::Px || s.width.kind == css::Length::Kind::Percent;
}

// The used widths of the columns of a table whose columns get space
// (all the width but the spacing): each its max-content width and a share
// of the rest in proportion to it, or between min- and max-content
// widths in proportion to their difference, or its min-content width.
std::vector<int> ColumnWidths(const std::vector<int>& colMin, const std::vector<int>& colMax, long long space) {
    const std::size_t n = colMin.size();
    long long sumMin = 0, sumMax = 0;
    for (std::size_t k = 0; k < n; ++k) {
        sumMin += colMin[k];
        sumMax += colMax[k];
    }
    std::vector<int> w(n);
    if (space >= sumMax) {
        long long extra = space - sumMax, given = 0;
        for (std::size_t k = 0; k < n; ++k) {
            long long add = sumMax > 0 ? extra * colMax[k] / sumMax : extra / std::max<long long>(1, static_cast<long long>(n));
            w[k] = Sat(colMax[k] + add);
            given += add;
        }
        if (n > 0) w[n - 1] = Sat(w[n - 1] + (extra - given));
    } else if (space > sumMin && sumMax > sumMin) {
        long long range = sumMax - sumMin, share = space - sumMin;
        for (std::size_t k = 0; k < n; ++k)
            w[k] = Sat(colMin[k] + static_cast<long long>((colMax[k] - colMin[k]) * static_cast<double>(share) / range));
    } else {
        for (std::size_t k = 0; k < n; ++k) w[k] = colMin[k];
    }
    return w;
}

}  // namespace

void TableFlow::BuildGrid(Box& t, Grid& g) {
    for (Box* c : t.children) {
        if (c->kind == Box::Kind::Row) g.rows.push_back(c);
        else g.captions.push_back(c);
    }
    long long cols = 0;
    for (Box* r : g.rows) {
        long long n = 0;
        for (Box* cell : r->children) n += cell->colspan;
        cols = std::max(cols, n);
    }
    g.columns = static_cast<int>(std::min<long long>(cols, 1 << 20));
    g.colMin.assign(static_cast<std::size_t>(g.columns), 0);
    g.colMax.assign(static_cast<std::size_t>(g.columns), 0);
    // Single-column cells first, then spanning ones spread their excess.
    for (int pass = 0; pass < 2; ++pass) {
        for (Box* r : g.rows) {
            int col = 0;
            for (Box* cell : r->children) {
                int span = cell->colspan;
                if (col + span > g.columns) span = g.columns - col;
                if (span <= 0) break;
                if ((pass == 0) == (span == 1)) {
                    f_.intrinsic.Of(*cell);
                    if (span == 1) {
                        g.colMin[col] = std::max(g.colMin[col], cell->minContent);
                        g.colMax[col] = std::max(g.colMax[col], cell->maxContent);
                    } else {
                        long long mn = 0, mx = 0;
                        for (int k = col; k < col + span; ++k) {
                            mn += g.colMin[k];
                            mx += g.colMax[k];
                        }
                        int spacing = SpacingOf(t) * (span - 1);
                        long long needMin = cell->minContent - spacing - mn;
                        long long needMax = cell->maxContent - spacing - mx;
                        for (int k = col; k < col + span; ++k) {
                            if (needMin > 0) g.colMin[k] = Sat(g.colMin[k] + needMin / span + (k == col ? needMin % span : 0));
                            if (needMax > 0) g.colMax[k] = Sat(g.colMax[k] + needMax / span + (k == col ? needMax % span : 0));
                            g.colMax[k] = std::max(g.colMax[k], g.colMin[k]);
                        }
                    }
                }
                col += span;
            }
        }
    }
    for (int k = 0; k < g.columns; ++k) g.colMax[k] = std::max(g.colMax[k], g.colMin[k]);
}

void TableFlow::Intrinsic(Box& t) {
    Grid g;
    BuildGrid(t, g);
    long long mn = 0, mx = 0;
    for (int k = 0; k < g.columns; ++k) {
        mn += g.colMin[k];
        mx += g.colMax[k];
    }
    long long spacing = static_cast<long long>(SpacingOf(t)) * (g.columns + 1);
    const css::ComputedStyle& s = *t.style;
    int edges = s.borderWidth[kRight] + s.borderWidth[kLeft] + std::max(0, s.padding[kRight].Resolve(0, 0)) +
                std::max(0, s.padding[kLeft].Resolve(0, 0));
    if (s.width.kind == css::Length::Kind::Px) mx = std::max<long long>(mn, Round(s.width.value) - spacing);
    t.minContent = Sat(mn + spacing + edges);
    t.maxContent = Sat(std::max(mn, mx) + spacing + edges);
}

void TableFlow::Layout(Box& t, int cbWidth) {
    const css::ComputedStyle& s = *t.style;
    Grid g;
    BuildGrid(t, g);
    const int spacing = SpacingOf(t);
    long long sumMin = 0, sumMax = 0;
    for (int k = 0; k < g.columns; ++k) {
        sumMin += g.colMin[k];
        sumMax += g.colMax[k];
    }
    // The table is as wide as asked, or as its columns' max-content widths
    // within the containing block; never narrower than their min-content.
    const long long totalSpacing = static_cast<long long>(spacing) * (g.columns + 1);
    const int edges = HorizontalEdges(t);
    long long w;
    if (HasWidth(s)) {
        w = std::max<long long>(s.width.Resolve(cbWidth, 0), sumMin + totalSpacing);
    } else {
        long long available = static_cast<long long>(cbWidth) - t.margin.right - t.margin.left - edges;
        w = std::max(std::min(sumMax + totalSpacing, available), sumMin + totalSpacing);
    }
    w = std::min<long long>(w, kLimit);
    const std::vector<int> colW = ColumnWidths(g.colMin, g.colMax, w - totalSpacing);
    std::vector<long long> colX(static_cast<std::size_t>(g.columns) + 1);
    colX[0] = spacing;
    for (int k = 0; k < g.columns; ++k) colX[k + 1] = colX[k] + colW[k] + spacing;

    // Auto margins centre a table like a block.
    if (s.margin[kLeft].IsAuto() && s.margin[kRight].IsAuto()) {
        long long free = static_cast<long long>(cbWidth) - w - edges;
        t.margin.left = t.margin.right = Sat(std::max<long long>(0, free / 2));
    }
    t.width = Sat(w + edges);

    // Captions above the rows (17.4.1, caption-side top).
    long long y = t.ContentTop();
    for (Box* cap : g.captions) {
        f_.blocks.Layout(*cap, Sat(w));
        cap->x = Sat(static_cast<long long>(t.ContentLeft()) + cap->margin.left);
        cap->y = Sat(y + cap->margin.top);
        y += static_cast<long long>(cap->height) + cap->margin.top + cap->margin.bottom;
    }
    y += spacing;
    for (Box* r : g.rows) {
        LayoutRow(*r, Sat(w), colX, spacing, g.columns);
        r->x = t.ContentLeft();
        r->y = Sat(y);
        y = std::min<long long>(y + r->height + spacing, kLimit);
    }
    if (g.rows.empty()) y -= spacing;
    int h = Sat(y - t.ContentTop());
    if (s.height.kind == css::Length::Kind::Px) h = std::max(h, Sat(Round(s.height.value)));
    t.height = Sat(static_cast<long long>(h) + VerticalEdges(t));
    SetInk(f_.layout, t);
}

// A row's cells in their columns, the row as tall as the tallest, each
// cell's content shifted by its vertical-align (17.5.3).
void TableFlow::LayoutRow(Box& r, int tableWidth, const std::vector<long long>& colX, int spacing, int columns) {
    ResolveEdges(r, tableWidth);
    int col = 0;
    int rowH = 0;
    if (r.style->height.kind == css::Length::Kind::Px) rowH = Sat(Round(r.style->height.value));
    for (Box* cell : r.children) {
        int span = std::min<int>(cell->colspan, columns - col);
        if (span <= 0) {
            cell->width = cell->height = 0;
            continue;
        }
        long long cw = colX[col + span] - colX[col] - spacing;
        ResolveEdges(*cell, tableWidth);
        cell->width = Sat(cw);
        int ch = f_.blocks.LayoutContents(*cell, std::max(0, Sat(cw - HorizontalEdges(*cell))));
        f_.blocks.FinishHeight(*cell, ch);
        cell->x = Sat(colX[col]);
        rowH = std::max(rowH, cell->height);
        col += span;
    }
    for (Box* cell : r.children) {
        int free = rowH - cell->height;
        cell->height = rowH;
        switch (cell->style->verticalAlign) {
        case css::VerticalAlign::Middle: cell->contentOffsetY = free / 2; break;
        case css::VerticalAlign::Bottom: cell->contentOffsetY = free; break;
        default: cell->contentOffsetY = 0; break;
        }
        cell->y = 0;
        SetInk(f_.layout, *cell);
    }
    r.width = tableWidth;
    r.height = rowH;
    SetInk(f_.layout, r);
}

}  // namespace ql::layout
