// Text drawn by the canvas against GDI's own DrawTextW, in memory DCs: for
// the same string, font and DC every glyph of a canvas run stands within
// 1 pixel of where DrawTextW puts it, a word space is never narrower than
// the font's space, and a run's ink is as dark as DrawTextW's. Run under
// Wine; prints each failing case and exits with 1 if any failed. The ink
// that the font cache reports for a glyph is where the glyph is drawn.
//
//   ql_text_checks [--dump]    (--dump prints every glyph's positions)
#include "platform/win32/win32_api.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/native.h"
#include "tests/win32_checks/dib_surface.h"
#include "platform/win32/gdi_canvas.h"

using namespace ql;

namespace {

int g_failures = 0;
bool g_dump = false;

// A white 32-bit top-down DIB in a memory DC.
struct Surface : checks::DibSurface {
    Surface(int width, int height) : DibSurface(width, height, 0x00FFFFFF) {}
    void Clear() {
        ::GdiFlush();
        for (int i = 0; i < w * h; ++i) bits[i] = 0x00FFFFFF;
    }
    // Darkness of a pixel: 0 white to 765 black.
    int Ink(int x, int y) const {
        const std::uint32_t p = bits[y * w + x];
        return 765 - static_cast<int>((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF));
    }
    long TotalInk() const {
        ::GdiFlush();
        long n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) n += Ink(x, y);
        return n;
    }
};

constexpr int kLeft = 8;
constexpr int kTop = 4;

// Draws text[0, n) one way or the other into s.
void DrawGdi(Surface& s, HFONT font, std::u16string_view text) {
    HGDIOBJ old = ::SelectObject(s.dc, font);
    ::SetBkMode(s.dc, TRANSPARENT);
    ::SetTextColor(s.dc, RGB(0, 0, 0));
    RECT rc{kLeft, kTop, s.w, s.h};
    ::DrawTextW(s.dc, reinterpret_cast<const wchar_t*>(text.data()), static_cast<int>(text.size()), &rc,
                DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    ::SelectObject(s.dc, old);
}

void DrawCanvas(Surface& s, win32::FontCache& fonts, const Font& font, std::u16string_view text) {
    win32::GdiCanvas canvas(s.dc, fonts);
    const FontMetrics m = canvas.GetFontMetrics(font);
    canvas.DrawText(kLeft, kTop + m.ascent, text, font, 0x00000000);
}

// The leftmost column where a and b differ, or -1.
int FirstDifferentColumn(const Surface& a, const Surface& b) {
    ::GdiFlush();
    for (int x = 0; x < a.w; ++x)
        for (int y = 0; y < a.h; ++y)
            if (a.bits[y * a.w + x] != b.bits[y * b.w + x]) return x;
    return -1;
}

// Where each glyph's ink begins: the first column that drawing the prefix
// up to and including it changes against the prefix before it.
template <typename Draw>
std::vector<int> GlyphColumns(std::u16string_view text, Draw draw) {
    std::vector<int> columns(text.size(), -1);
    Surface before(600, 60), after(600, 60);
    for (std::size_t i = 0; i < text.size(); ++i) {
        after.Clear();
        draw(after, text.substr(0, i + 1));
        if (text[i] != u' ') columns[i] = FirstDifferentColumn(before, after);
        before.Swap(after);
    }
    return columns;
}

struct Face {
    const char* name;
    int weight;
    bool italic;
};

void CheckRun(win32::FontCache& fonts, const Face& face, float sizePx, std::u16string_view text) {
    Font font;
    font.family = u"Tahoma";
    font.sizePx = sizePx;
    font.weight = face.weight;
    font.italic = face.italic;
    HFONT handle = fonts.Get(font);
    const char* what = face.name;
    const std::string label = std::string(what) + " " + std::to_string(sizePx) + " px \"" +
                              std::string(text.begin(), text.end()) + "\"";

    const auto gdi = GlyphColumns(text, [&](Surface& s, std::u16string_view t) { DrawGdi(s, handle, t); });
    const auto ours = GlyphColumns(text, [&](Surface& s, std::u16string_view t) { DrawCanvas(s, fonts, font, t); });
    int worst = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (gdi[i] < 0 || ours[i] < 0) continue;
        worst = std::max(worst, std::abs(gdi[i] - ours[i]));
    }
    if (g_dump || worst > 1) {
        std::printf("%s %s: glyph columns (GDI/canvas):", worst > 1 ? "FAIL" : "    ", label.c_str());
        for (std::size_t i = 0; i < text.size(); ++i)
            if (gdi[i] >= 0) std::printf(" %c%d/%d", static_cast<char>(text[i]), gdi[i], ours[i]);
        std::printf("\n");
    }
    if (worst > 1) ++g_failures;

    // A word space: the glyph after it starts at least a space's advance
    // after the glyph before it ends its advance.
    Surface probe(8, 8);
    HGDIOBJ old = ::SelectObject(probe.dc, handle);
    SIZE space{};
    ::GetTextExtentPoint32W(probe.dc, L" ", 1, &space);
    ::SelectObject(probe.dc, old);
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] != u' ' || text[i - 1] == u' ' || text[i + 1] == u' ') continue;
        // The pen positions the canvas uses: the measured prefix widths.
        win32::GdiCanvas canvas(probe.dc, fonts);
        const int before = canvas.MeasureText(text.substr(0, i), font);
        const int after = canvas.MeasureText(text.substr(0, i + 1), font);
        // And the ink: the gap between the glyphs on either side.
        if (after - before < space.cx || (ours[i + 1] - gdi[i + 1]) < -1) {
            std::printf("FAIL %s: the space at %zu is %d px, the font's space %ld px\n", label.c_str(), i,
                        after - before, static_cast<long>(space.cx));
            ++g_failures;
        }
    }

    // As dark as GDI draws it.
    Surface a(600, 60), b(600, 60);
    DrawGdi(a, handle, text);
    DrawCanvas(b, fonts, font, text);
    const long inkGdi = a.TotalInk(), inkOurs = b.TotalInk();
    const double ratio = inkGdi > 0 ? static_cast<double>(inkOurs) / inkGdi : 0.0;
    if (g_dump || ratio < 0.9 || ratio > 1.1) {
        std::printf("%s %s: ink %ld (canvas) against %ld (GDI), ratio %.3f\n",
                    ratio < 0.9 || ratio > 1.1 ? "FAIL" : "    ", label.c_str(), inkOurs, inkGdi, ratio);
        if (ratio < 0.9 || ratio > 1.1) ++g_failures;
    }

    // An italic run is as dark as the upright text beside it.
    if (face.italic) {
        Font upright = font;
        upright.italic = false;
        Surface u(600, 60);
        DrawCanvas(u, fonts, upright, text);
        const long inkUpright = u.TotalInk();
        const double lean = inkUpright > 0 ? static_cast<double>(inkOurs) / inkUpright : 0.0;
        const bool ok = lean >= 0.85 && lean <= 1.25;
        if (g_dump || !ok) std::printf("%s %s: ink %ld against the upright's %ld, ratio %.3f\n", ok ? "    " : "FAIL",
                                       label.c_str(), inkOurs, inkUpright, lean);
        if (!ok) ++g_failures;
    }
}

// The ink that FontCache::Ink reports for a glyph stands where the canvas
// draws it: its first column after the pen by edges.left, its last past
// the advance by edges.right (within 1 pixel, for smoothed edges).
void CheckInk(win32::FontCache& fonts, const Face& face, float sizePx) {
    Font font;
    font.family = u"Tahoma";
    font.sizePx = sizePx;
    font.weight = face.weight;
    font.italic = face.italic;
    for (char16_t c : std::u16string_view(u"HQdfjlsyAW:.")) {
        const std::u16string_view glyph(&c, 1);
        Surface s(100, 60);
        DrawCanvas(s, fonts, font, glyph);
        ::GdiFlush();
        int first = -1, last = -1;
        for (int x = 0; x < s.w; ++x)
            for (int y = 0; y < s.h; ++y)
                if (s.Ink(x, y) >= 383) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        const InkEdges edges = fonts.Ink(font, glyph);
        std::vector<INT> advance;
        const int width = fonts.Advances(font, glyph, advance);
        const int wantFirst = kLeft + edges.left, wantLast = kLeft + width + edges.right - 1;
        const bool ok = first >= 0 && std::abs(first - wantFirst) <= 1 && std::abs(last - wantLast) <= 1;
        if (g_dump || !ok)
            std::printf("%s %s %.1f px '%c': ink columns %d..%d, reported %d..%d\n", ok ? "    " : "FAIL", face.name,
                        static_cast<double>(sizePx), static_cast<char>(c), first, last, wantFirst, wantLast);
        if (!ok) ++g_failures;
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--dump") == 0) g_dump = true;
    win32::FontCache fonts;
    const Face faces[] = {{"regular", 400, false}, {"bold", 700, false}, {"italic", 400, true}};
    // Tahoma 8.25 pt at 96 dpi (11 px) and at 144 dpi (16.5 px).
    const float sizes[] = {8.25f * 96 / 72, 8.25f * 144 / 72};
    const std::u16string texts[] = {u"day one, key two", u"Body of First notice, day one, key two.",
                                    u"fly away, try it; way to go", u"Header wrap test Wxyz"};
    for (float size : sizes)
        for (const Face& face : faces)
            for (const auto& text : texts) CheckRun(fonts, face, size, text);
    for (float size : sizes)
        for (const Face& face : faces) CheckInk(fonts, face, size);
    std::printf("%s\n", g_failures ? "text checks failed" : "all text checks passed");
    return g_failures ? 1 : 0;
}
