// Word spaces next to a run of another style (italic, bold, a link) look
// like the word spaces of the same words without the style. The recording
// canvas's face "Sheared" has an italic made the way GDI synthesises one:
// the upright's advances with the ink slanted 2 px to their right (at
// 11 px), so an italic run's ink overhangs its end and starts after its
// start.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/render/view_fixture.h"

namespace ql::testing {
namespace {

constexpr char kSheet[] = "body { font-family: Sheared; font-size: 11px }";

struct Glyph {
    int baseline;
    int left, right;  // its ink
};

// The ink of every glyph that the display list draws, in drawing order.
std::vector<Glyph> GlyphsOf(const std::string& list) {
    static const std::regex text(R"re(^text (-?\d+),(-?\d+) "((?:[^"\\]|\\.)*)" (\S+) ([\d.]+)px (\d+) #[0-9a-f]{6}(.*)$)re");
    std::vector<Glyph> glyphs;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find('\n', start);
        const std::string line = list.substr(start, end - start);
        start = end == std::string::npos ? list.size() : end + 1;
        std::smatch m;
        if (!std::regex_match(line, m, text)) continue;
        std::u16string run;
        const std::string quoted = m[3];
        for (std::size_t i = 0; i < quoted.size(); ++i) {
            if (quoted[i] == '\\') ++i;  // the bodies here are ASCII
            run.push_back(static_cast<char16_t>(quoted[i]));
        }
        Font font;
        font.family = U(std::string(m[4]));
        font.sizePx = std::stof(m[5]);
        font.weight = std::stoi(m[6]);
        font.italic = std::string(m[7]).find(" italic") != std::string::npos;
        const int x = std::stoi(m[1]), advance = sim::RecordingCanvas::AdvanceOf(font);
        for (std::size_t i = 0; i < run.size(); ++i) {
            if (run[i] == u' ') continue;
            const auto ink = sim::RecordingCanvas::InkSpan(x + static_cast<int>(i) * advance, run.substr(i, 1), font);
            glyphs.push_back({std::stoi(m[2]), ink.first, ink.second});
        }
    }
    return glyphs;
}

// The blank columns between neighbouring glyphs of each line ("|" between
// lines): 0 inside a word, a space's worth between words.
std::string GapsOf(const std::vector<Glyph>& glyphs) {
    std::string out;
    for (std::size_t i = 1; i < glyphs.size(); ++i) {
        if (glyphs[i].baseline != glyphs[i - 1].baseline) {
            out += "| ";
            continue;
        }
        out += std::to_string(glyphs[i].left - glyphs[i - 1].right) + " ";
    }
    return out;
}

std::string Paint(std::string_view body, int width = 400) {
    ViewFixture v(width, 60);
    v.Show(body, kSheet);
    return v.Paint();
}

TEST(WordSpaces, AroundARunOfAnotherStyleTheyMatchTheSameWordsWithoutIt) {
    struct Case {
        const char* styled;
        const char* plain;
        int width;
    };
    const Case cases[] = {
        {"Re: <i>Quarterly figures</i> -- looks good, ship it.", "Re: Quarterly figures -- looks good, ship it.", 400},
        {"<i>Quarterly</i> figures and <i>more</i> words", "Quarterly figures and more words", 400},
        {"word <i>slanted</i>, then <i>two</i>: done", "word slanted, then two: done", 400},
        {"All <b>1,204</b> files <a href='x.ini'>copied</a> <em>today</em>.", "All 1,204 files copied today.", 400},
        {"<i>one <b>bold</b> <u>under</u></i> upright", "one bold under upright", 400},
        {"a <i>b</i><span> </span><i>c</i> d", "a b c d", 400},
        // The same across a wrap: the next line starts where it would.
        {"first words <i>wrap here</i> and go on <i>after</i> it", "first words wrap here and go on after it", 90},
    };
    for (const Case& c : cases) {
        const std::string styled = Paint(c.styled, c.width), plain = Paint(c.plain, c.width);
        const std::string gaps = GapsOf(GlyphsOf(styled)), plainGaps = GapsOf(GlyphsOf(plain));
        ASSERT_NE(plainGaps.find(" 6 "), std::string::npos) << "the control has word spaces: " << plain;
        EXPECT_EQ(gaps, plainGaps) << c.styled << "\n" << styled;
    }
}

// A run's width with its shifts, wherever a box shrinks to fit it: an
// inline-block that holds an italic word and an upright one is as wide as
// their line, which stays whole.
TEST(WordSpaces, AShrinkToFitBoxMakesRoomForTheShift) {
    const char* bodies[] = {
        "<span style='display:inline-block'><i>Quarterly</i> figures</span>",
        "<table cellspacing=0 cellpadding=0><tr><td>upright <i>slanted</i> upright</td></tr></table>",
        "<span style='display:inline-block'>Re: <i>slanted</i></span>",
    };
    for (const char* body : bodies) {
        const std::vector<Glyph> glyphs = GlyphsOf(Paint(body));
        ASSERT_FALSE(glyphs.empty()) << body;
        for (const Glyph& g : glyphs) EXPECT_EQ(g.baseline, glyphs.front().baseline) << body << "\n" << Paint(body);
    }
}

// The control: without a slanted face nothing moves, and an ordinary word
// space is the space's advance.
TEST(WordSpaces, AnItalicWhoseInkDoesNotLeanStaysWhereItsAdvancesPutIt) {
    ViewFixture v(300, 40);
    v.Show("one <i>two</i> three", "body { font-family: Tahoma; font-size: 11px }");
    EXPECT_EQ(v.Paint(),
              "fill 0,0 300x40 #ffffff\n"
              "clip 0,0 300x40\n"
              "text 0,9 \"one \" Tahoma 11px 400 #000000\n"
              "text 24,9 \"two\" Tahoma 11px 400 #000000 italic\n"
              "text 42,9 \" three\" Tahoma 11px 400 #000000\n"
              "unclip\n");
}

}  // namespace
}  // namespace ql::testing
