// GDI painting for the Win32 backend: a font cache, a canvas over a device
// context and a measurer over a screen-compatible memory DC.
#pragma once

#include "platform/win32/win32_api.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/native.h"
#include "platform/win32/scoped_win.h"

namespace ql::win32 {

// Fonts made from Font records, kept for the life of the window system
// (one per thread). Family lists resolve to the first installed family.
class FontCache {
public:
    FontCache();
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    HFONT Get(const Font& font);
    FontMetrics Metrics(const Font& font);
    // The advance of each UTF-16 unit of text as GDI draws it with no
    // spacing given; returns the run's width.
    int Advances(const Font& font, std::u16string_view text, std::vector<INT>& out);
    // Where the ink of the run's first and last glyphs lies, as GDI draws
    // them (see InkEdges).
    InkEdges Ink(const Font& font, std::u16string_view text);
    // The face a comma-separated family list comes down to.
    const std::u16string& ResolveFamily(const std::u16string& families);
    bool IsInstalled(const std::u16string& face);
    HDC ProbeDc() const { return probe_.Get(); }

private:
    struct Entry {
        ScopedGdiObj<HFONT> handle;  // or the stock font, which deleting leaves
        FontMetrics metrics;
        bool haveMetrics = false;
        std::unordered_map<char16_t, int> advances;  // as drawn; -1: use the extents
        std::unordered_map<char16_t, InkEdges> ink;  // of one glyph against its advance
        int smoothed = -1;                           // -1: not looked at yet
    };
    struct FontHash {
        std::size_t operator()(const Font& f) const;
    };
    Entry& Find(const Font& font);
    bool DrawsSmoothed(HFONT font);
    InkEdges GlyphInk(Entry& entry, char16_t c);

    ScopedCreatedDC probe_;
    HGDIOBJ probeOriginal_ = nullptr;
    std::unordered_map<Font, Entry, FontHash> fonts_;
    std::unordered_map<std::u16string, std::u16string> resolved_;
    std::unordered_map<std::u16string, bool> installed_;
};

// Paints through one DC. Restores the DC's font when it goes.
class GdiCanvas final : public Canvas {
public:
    GdiCanvas(HDC dc, FontCache& fonts);
    ~GdiCanvas() override;

    void FillRect(const Rect& r, Colour colour) override;
    void FrameRect(const Rect& r, Colour colour, int penWidth) override;
    void DrawText(int x, int baselineY, std::u16string_view text, const Font& font,
                  Colour colour) override;
    int MeasureText(std::u16string_view text, const Font& font) override;
    FontMetrics GetFontMetrics(const Font& font) override;
    void DrawBitmap(const Bitmap& bitmap, int x, int y) override;
    void PushClip(const Rect& r) override;
    void PopClip() override;

private:
    void Select(HFONT font);

    HDC dc_;
    FontCache& fonts_;
    HGDIOBJ originalFont_ = nullptr;
    HFONT current_ = nullptr;
    std::vector<HFONT> clipStack_;  // font selected when each SaveDC ran
    std::vector<INT> advances_;     // reused by every DrawText
};

class GdiMeasurer final : public TextMeasurer {
public:
    explicit GdiMeasurer(FontCache& fonts) : fonts_(fonts) {}
    int MeasureText(std::u16string_view text, const Font& font) override;
    FontMetrics GetFontMetrics(const Font& font) override { return fonts_.Metrics(font); }
    InkEdges MeasureInk(std::u16string_view text, const Font& font) override { return fonts_.Ink(font, text); }

private:
    FontCache& fonts_;
    std::vector<INT> advances_;
};


}  // namespace ql::win32
