#include "platform/win32/gdi_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <functional>

namespace ql::win32 {
namespace {

std::u16string Trim(std::u16string_view s) {
    auto isSpace = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    // One matching pair of quotes comes off after the outer blanks, so blanks inside the quotes
    // stay. The size test keeps a lone quote from counting as both ends.
    if (s.size() >= 2 && (s.front() == u'"' || s.front() == u'\'') && s.back() == s.front()) {
        s = s.substr(1, s.size() - 2);
    }
    return std::u16string(s);
}

std::u16string AsciiLower(std::u16string s) {
    // Changes A to Z only, so the result does not depend on the locale and other letters keep
    // their case.
    for (auto& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return s;
}

// Generic families map to the faces Windows has; the later names are what
// Wine and other installations without the Microsoft fonts usually carry.
const std::vector<std::u16string>* GenericFaces(const std::u16string& lowerName) {
    static const std::vector<std::u16string> sans = {u"Tahoma", u"Arial", u"Liberation Sans",
                                                     u"DejaVu Sans"};
    static const std::vector<std::u16string> serif = {u"Times New Roman", u"Liberation Serif",
                                                      u"DejaVu Serif"};
    static const std::vector<std::u16string> mono = {u"Courier New", u"Liberation Mono",
                                                     u"DejaVu Sans Mono"};
    // cursive and fantasy have no list of their own and share the sans-serif faces. Names must
    // arrive in lower case; null means the name is a real face.
    if (lowerName == u"sans-serif" || lowerName == u"system-ui" || lowerName == u"cursive" ||
        lowerName == u"fantasy")
        return &sans;
    if (lowerName == u"serif") return &serif;
    if (lowerName == u"monospace") return &mono;
    return nullptr;
}

// EnumFontFamiliesExW calls this only for a matching font, so being called at all is the answer.
// The LPARAM carries the address of the caller's bool.
int CALLBACK FoundFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;  // one is enough
}

}  // namespace

std::size_t FontCache::FontHash::operator()(const Font& f) const {
    std::size_t h = std::hash<std::u16string>()(f.family);
    // Folds each value into the running hash through shifts of the hash itself, so the order of
    // the fields matters and equal values in different fields do not cancel out.
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(std::hash<float>()(f.sizePx));
    mix(static_cast<std::size_t>(f.weight));
    // Packs the three styles into separate bits, so italic with strikeout gives 5 and no two
    // combinations meet.
    mix((f.italic ? 1u : 0u) | (f.underline ? 2u : 0u) | (f.strikeout ? 4u : 0u));
    mix(static_cast<std::size_t>(f.charset));
    return h;
}

FontCache::FontCache() {
    probe_.Reset(::CreateCompatibleDC(nullptr));
    probeOriginal_ = ::GetCurrentObject(probe_.Get(), OBJ_FONT);
}

FontCache::~FontCache() {
    // A font still selected into the probe would not be deleted.
    ::SelectObject(probe_.Get(), probeOriginal_);
    probe_.Reset();
    fonts_.clear();
}

bool FontCache::IsInstalled(const std::u16string& face) {
    if (face.empty() || face.size() >= LF_FACESIZE) return false;
    auto it = installed_.find(face);
    if (it != installed_.end()) return it->second;
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    std::memcpy(lf.lfFaceName, face.c_str(), (face.size() + 1) * sizeof(wchar_t));
    bool found = false;
    ::EnumFontFamiliesExW(probe_.Get(), &lf, &FoundFamily, reinterpret_cast<LPARAM>(&found), 0);
    installed_.emplace(face, found);
    return found;
}

// Walks the list from left to right and takes the first installed face, remembering the answer
// under the whole list string. For "Foo, serif" with Foo missing, firstNamed becomes Foo and the
// serif faces are tried next. The returned reference survives later insertions, since
// unordered_map does not move its elements when it rehashes.
const std::u16string& FontCache::ResolveFamily(const std::u16string& families) {
    auto it = resolved_.find(families);
    if (it != resolved_.end()) return it->second;

    std::u16string chosen, firstNamed;
    std::size_t start = 0;
    while (chosen.empty() && start <= families.size()) {
        std::size_t comma = families.find(u',', start);
        // The last name has no comma after it, so it runs to the end; start then becomes size + 1,
        // which ends the loop.
        if (comma == std::u16string::npos) comma = families.size();
        std::u16string name = Trim(std::u16string_view(families).substr(start, comma - start));
        start = comma + 1;
        if (name.empty()) continue;
        if (const auto* generic = GenericFaces(AsciiLower(name))) {
            for (const auto& face : *generic)
                if (IsInstalled(face)) { chosen = face; break; }
        } else {
            if (firstNamed.empty()) firstNamed = name;
            if (IsInstalled(name)) chosen = name;
        }
    }
    if (chosen.empty()) {
        // Nothing listed is installed: a sans-serif face reads better than
        // whatever the font mapper would pick for an unknown name.
        for (const auto& face : *GenericFaces(u"sans-serif"))
            if (IsInstalled(face)) { chosen = face; break; }
    }
    // With not even a sans-serif face found, the first real name goes to the font mapper as
    // written. A list of generic names alone leaves firstNamed empty and ends at Tahoma.
    if (chosen.empty()) chosen = firstNamed.empty() ? u"Tahoma" : firstNamed;
    return resolved_.emplace(families, std::move(chosen)).first->second;
}

FontCache::Entry& FontCache::Find(const Font& font) {
    auto it = fonts_.find(font);
    if (it != fonts_.end()) return it->second;

    LOGFONTW lf{};
    const long px = std::lround(font.sizePx);
    lf.lfHeight = -static_cast<LONG>(std::max(1L, px));
    lf.lfWeight = font.weight;
    lf.lfItalic = font.italic ? TRUE : FALSE;
    lf.lfUnderline = font.underline ? TRUE : FALSE;
    lf.lfStrikeOut = font.strikeout ? TRUE : FALSE;
    lf.lfCharSet = static_cast<BYTE>(font.charset);
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    const std::u16string& face = ResolveFamily(font.family);
    const std::size_t n = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
    std::memcpy(lf.lfFaceName, face.data(), n * sizeof(wchar_t));
    lf.lfFaceName[n] = 0;

    // Tahoma and its like carry hand-made bitmaps for their small sizes,
    // drawn without smoothing, but none for a synthesised italic, which
    // GDI then draws smoothed from the outline: grey and lighter than the
    // upright text beside it. An italic is drawn the way its upright is.
    if (font.italic) {
        Font upright = font;
        upright.italic = false;
        if (!DrawsSmoothed(Find(upright).handle.Get())) lf.lfQuality = NONANTIALIASED_QUALITY;
    }
    // Owned before it is put in the table, which can throw.
    Entry entry;
    entry.handle.Reset(::CreateFontIndirectW(&lf));
    if (!entry.handle) entry.handle.Reset(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)));
    return fonts_.emplace(font, std::move(entry)).first->second;
}

HFONT FontCache::Get(const Font& font) { return Find(font).handle.Get(); }

FontMetrics FontCache::Metrics(const Font& font) {
    Entry& entry = Find(font);
    if (!entry.haveMetrics) {
        ::SelectObject(probe_.Get(), entry.handle.Get());
        TEXTMETRICW tm{};
        if (::GetTextMetricsW(probe_.Get(), &tm)) {
            entry.metrics.ascent = tm.tmAscent;
            entry.metrics.descent = tm.tmDescent;
            entry.metrics.height = tm.tmAscent + tm.tmDescent;
            entry.metrics.lineGap = tm.tmExternalLeading;
        }
        entry.haveMetrics = true;
    }
    return entry.metrics;
}

bool FontCache::DrawsSmoothed(HFONT font) {
    // A few letters drawn black on white: any grey pixel is smoothing.
    constexpr int kW = 48, kH = 32;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = kW;
    bmi.bmiHeader.biHeight = -kH;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    ScopedCreatedDC dc(::CreateCompatibleDC(nullptr));
    ScopedGdiObj<HBITMAP> section(dc ? ::CreateDIBSection(dc.Get(), &bmi, DIB_RGB_COLORS, &bits, nullptr, 0)
                                     : nullptr);
    bool smoothed = true;
    if (section) {
        auto* px = static_cast<std::uint32_t*>(bits);
        std::fill(px, px + kW * kH, 0x00FFFFFFu);
        ScopedSelect bitmap(dc.Get(), section.Get());
        ScopedSelect selectedFont(dc.Get(), font);
        ::SetBkMode(dc.Get(), TRANSPARENT);
        ::SetTextColor(dc.Get(), RGB(0, 0, 0));
        ::ExtTextOutW(dc.Get(), 2, 2, 0, nullptr, L"oea", 3, nullptr);
        ::GdiFlush();
        smoothed = std::any_of(px, px + kW * kH, [](std::uint32_t p) {
            p &= 0x00FFFFFFu;
            return p != 0 && p != 0x00FFFFFFu;
        });
    }
    return smoothed;
}

int FontCache::Advances(const Font& font, std::u16string_view text, std::vector<INT>& out) {
    const int n = static_cast<int>(text.size());
    out.resize(text.size());
    if (n == 0) return 0;
    Entry& entry = Find(font);
    // Selected into the probe only when GDI must be asked.
    bool selected = false;
    auto select = [&] {
        if (!selected) ::SelectObject(probe_.Get(), entry.handle.Get());
        selected = true;
    };
    // The advances GDI draws with: a small size's hand-made bitmap has
    // advances of its own ("d" 6 px where the outline's extents say 7), so
    // runs placed by the extents stood apart from where GDI puts the same
    // glyphs, and a narrow bitmap after a wide extent ate the next space.
    // Smoothed text is laid out by its outline, unsmoothed text by the
    // bitmaps GDI draws.
    if (entry.smoothed < 0) entry.smoothed = DrawsSmoothed(entry.handle.Get()) ? 1 : 0;
    const UINT format = entry.smoothed ? GGO_GRAY8_BITMAP : GGO_BITMAP;
    bool drawn = true;
    int width = 0;
    for (int i = 0; i < n && drawn; ++i) {
        const char16_t c = text[static_cast<std::size_t>(i)];
        auto it = entry.advances.find(c);
        if (it == entry.advances.end()) {
            int advance = -1;
            WORD glyph = 0;
            const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
            select();
            if (!surrogate && ::GetGlyphIndicesW(probe_.Get(), reinterpret_cast<const wchar_t*>(&c), 1, &glyph,
                                                 GGI_MARK_NONEXISTING_GLYPHS) == 1 &&
                glyph != 0xFFFF) {
                GLYPHMETRICS gm{};
                const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
                if (::GetGlyphOutlineW(probe_.Get(), c, format, &gm, 0, nullptr, &identity) !=
                    GDI_ERROR)
                    advance = gm.gmCellIncX;
            }
            it = entry.advances.emplace(c, advance).first;
        }
        if (it->second < 0) drawn = false;
        out[static_cast<std::size_t>(i)] = it->second;
        width += it->second;
    }
    if (drawn) return width;
    // A character the face lacks, or outside the basic plane: GDI's own
    // extents, as partial widths turned into advances.
    SIZE size{};
    select();
    if (!::GetTextExtentExPointW(probe_.Get(), W(text), n, 0, nullptr, out.data(), &size)) {
        std::fill(out.begin(), out.end(), 0);
        return 0;
    }
    out[static_cast<std::size_t>(n - 1)] = size.cx;
    for (int i = n - 1; i > 0; --i) out[static_cast<std::size_t>(i)] -= out[static_cast<std::size_t>(i - 1)];
    return size.cx;
}

// The columns of a glyph's bitmap that carry ink, read from the bitmap GDI
// draws: the black box that GetGlyphOutline reports for a synthesised
// italic is the slanted outline's, wider than its ink.
InkEdges FontCache::GlyphInk(Entry& entry, char16_t c) {
    auto it = entry.ink.find(c);
    if (it != entry.ink.end()) return it->second;
    InkEdges edges;
    if (c < 0xD800 || c > 0xDFFF) {
        ::SelectObject(probe_.Get(), entry.handle.Get());
        if (entry.smoothed < 0) entry.smoothed = DrawsSmoothed(entry.handle.Get()) ? 1 : 0;
        const UINT format = entry.smoothed ? GGO_GRAY8_BITMAP : GGO_BITMAP;
        GLYPHMETRICS gm{};
        const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        const DWORD size = ::GetGlyphOutlineW(probe_.Get(), c, format, &gm, 0, nullptr, &identity);
        std::vector<BYTE> bits;
        if (size != GDI_ERROR && size > 0) {
            bits.resize(size);
            if (::GetGlyphOutlineW(probe_.Get(), c, format, &gm, size, bits.data(), &identity) == GDI_ERROR)
                bits.clear();
        }
        const int w = static_cast<int>(gm.gmBlackBoxX), h = static_cast<int>(gm.gmBlackBoxY);
        // Rows are padded to four bytes; grey levels run 0 to 64, and a
        // pixel under half covered does not count as ink.
        const std::size_t stride = entry.smoothed ? static_cast<std::size_t>((w + 3) & ~3)
                                                  : static_cast<std::size_t>((w + 31) / 32 * 4);
        int first = -1, last = -1;
        if (!bits.empty() && stride * static_cast<std::size_t>(h) <= bits.size()) {
            for (int x = 0; x < w; ++x) {
                bool ink = false;
                for (int y = 0; y < h && !ink; ++y) {
                    const BYTE* row = bits.data() + stride * static_cast<std::size_t>(y);
                    ink = entry.smoothed ? row[x] >= 32 : (row[x / 8] & (0x80 >> (x % 8))) != 0;
                }
                if (!ink) continue;
                if (first < 0) first = x;
                last = x;
            }
        }
        if (first >= 0) {
            edges.left = gm.gmptGlyphOrigin.x + first;
            edges.right = gm.gmptGlyphOrigin.x + last + 1 - gm.gmCellIncX;
        }
    }
    return entry.ink.emplace(c, edges).first->second;
}

InkEdges FontCache::Ink(const Font& font, std::u16string_view text) {
    const std::size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(u' ');
    Entry& entry = Find(font);
    return {GlyphInk(entry, text[first]).left, GlyphInk(entry, text[last]).right};
}

int GdiMeasurer::MeasureText(std::u16string_view text, const Font& font) {
    return fonts_.Advances(font, text, advances_);
}

// Sets up the DC for DrawText: a transparent background leaves what is behind the glyphs, and
// baseline alignment makes its y the baseline. current_ starts null, so the first Select reaches
// the DC.
GdiCanvas::GdiCanvas(HDC dc, FontCache& fonts) : dc_(dc), fonts_(fonts) {
    originalFont_ = ::GetCurrentObject(dc_, OBJ_FONT);
    ::SetBkMode(dc_, TRANSPARENT);
    ::SetTextAlign(dc_, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
}

GdiCanvas::~GdiCanvas() {
    // A painter that forgot a PopClip must not leave the DC clipped.
    while (!clipStack_.empty()) PopClip();
    ::SelectObject(dc_, originalFont_);
}

// Skips the GDI call when the font is already in place. This relies on font changes in dc_ going
// through here or PopClip; a direct SelectObject would leave current_ stale and later text in the
// wrong font.
void GdiCanvas::Select(HFONT font) {
    if (font != current_) {
        ::SelectObject(dc_, font);
        current_ = font;
    }
}

void GdiCanvas::FillRect(const Rect& r, Colour colour) {
    // The stock DC_BRUSH takes its colour from the DC, so no brush has to be created or deleted
    // for each fill.
    if (r.Empty()) return;
    ::SetDCBrushColor(dc_, ToColorref(colour));
    RECT rc = ToRECT(r);
    ::FillRect(dc_, &rc, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
}

void GdiCanvas::FrameRect(const Rect& r, Colour colour, int penWidth) {
    if (r.Empty() || penWidth <= 0) return;
    // At this width the opposite strips meet or overlap, so no interior is left. A 4 px wide
    // rectangle with a pen of 2 is already solid.
    if (2 * penWidth >= r.Width() || 2 * penWidth >= r.Height()) {
        FillRect(r, colour);  // the outline covers the whole rectangle
        return;
    }
    // Four strips inside r that do not overlap; top and bottom own the corners. For {1, 1, 344,
    // 82} and a width of 2, the top is {1, 1, 344, 3} and the left side {1, 3, 3, 80}.
    const int w = penWidth;
    FillRect({r.left, r.top, r.right, r.top + w}, colour);
    FillRect({r.left, r.bottom - w, r.right, r.bottom}, colour);
    FillRect({r.left, r.top + w, r.left + w, r.bottom - w}, colour);
    FillRect({r.right - w, r.top + w, r.right, r.bottom - w}, colour);
}

void GdiCanvas::DrawText(int x, int baselineY, std::u16string_view text, const Font& font,
                         Colour colour) {
    if (text.empty()) return;
    fonts_.Advances(font, text, advances_);
    Select(fonts_.Get(font));
    ::SetTextColor(dc_, ToColorref(colour));
    // Each glyph goes where MeasureText counted it, which is where GDI's
    // own drawing puts it.
    ::ExtTextOutW(dc_, x, baselineY, 0, nullptr, W(text), static_cast<UINT>(text.size()), advances_.data());
}

int GdiCanvas::MeasureText(std::u16string_view text, const Font& font) {
    return fonts_.Advances(font, text, advances_);
}

FontMetrics GdiCanvas::GetFontMetrics(const Font& font) { return fonts_.Metrics(font); }

void GdiCanvas::DrawBitmap(const Bitmap& bitmap, int x, int y) {
    if (bitmap.Empty() || bitmap.pixels.size() < std::size_t(bitmap.width) * bitmap.height) return;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = bitmap.width;
    bmi.bmiHeader.biHeight = -bitmap.height;  // top row first
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;

    const bool opaque = std::all_of(bitmap.pixels.begin(), bitmap.pixels.end(),
                                    [](std::uint32_t p) { return (p >> 24) == 0xFF; });
    if (opaque) {
        ::SetDIBitsToDevice(dc_, x, y, bitmap.width, bitmap.height, 0, 0, 0, bitmap.height,
                            bitmap.pixels.data(), &bmi, DIB_RGB_COLORS);
        return;
    }
    // AlphaBlend wants premultiplied colour.
    void* bits = nullptr;
    ScopedGdiObj<HBITMAP> section(::CreateDIBSection(dc_, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!section) return;
    auto* out = static_cast<std::uint32_t*>(bits);
    for (std::size_t i = 0; i < bitmap.pixels.size(); ++i) {
        const std::uint32_t p = bitmap.pixels[i];
        const std::uint32_t a = p >> 24;
        const std::uint32_t r = ((p >> 16) & 0xFF) * a / 255;
        const std::uint32_t g = ((p >> 8) & 0xFF) * a / 255;
        const std::uint32_t b = (p & 0xFF) * a / 255;
        out[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    ScopedCreatedDC source(::CreateCompatibleDC(dc_));
    ScopedSelect selected(source.Get(), section.Get());
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::AlphaBlend(dc_, x, y, bitmap.width, bitmap.height, source.Get(), 0, 0, bitmap.width, bitmap.height,
                 blend);
}

// Each push narrows the clip already in force, so nested clips intersect. SaveDC stores the
// selected font too, and current_ is pushed with it to keep both stacks in step.
void GdiCanvas::PushClip(const Rect& r) {
    ::SaveDC(dc_);
    clipStack_.push_back(current_);
    ::IntersectClipRect(dc_, r.left, r.top, r.right, r.bottom);
}

void GdiCanvas::PopClip() {
    // An extra PopClip does nothing; without this test RestoreDC could undo a state saved by the
    // owner of the DC.
    if (clipStack_.empty()) return;
    ::RestoreDC(dc_, -1);
    // RestoreDC also brought back the font that was selected at the push.
    current_ = clipStack_.back();
    clipStack_.pop_back();
}

}  // namespace ql::win32
