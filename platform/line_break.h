// Where a line of text may break between two characters that no space
// separates: the pair rules of Unicode's line breaking algorithm (UAX #14,
// https://www.unicode.org/reports/tr14/) for the classes that East Asian
// text needs. Ideographs, kana and Hangul syllables break between any two,
// except before closing punctuation, small kana, the prolonged sound mark
// and iteration marks, and after opening punctuation. Between letters and
// digits of alphabetic scripts, and around the other punctuation, there is
// no break: those words break at spaces, which the callers handle.
//
// The HTML body's lines and the header label break by this one rule.
#pragma once

#include <cstddef>
#include <string_view>

namespace ql {

namespace detail {
bool BreaksBetweenSlow(char32_t before, char32_t after);
}

// True when a line may break between the code points before and after.
inline bool BreaksBetween(char32_t before, char32_t after) {
    // Below the East Asian blocks only a zero width space breaks.
    if (before < 0x2E80 && after < 0x2E80 && before != 0x200B) return false;
    return detail::BreaksBetweenSlow(before, after);
}

namespace detail {
bool BreaksBeforeSlow(std::u16string_view text, std::size_t i);
}

// True when a line may break before text[i] (0 < i < size), a character
// that the one before touches: false inside a surrogate pair and at a
// space on either side.
inline bool BreaksBefore(std::u16string_view text, std::size_t i) {
    if (i == 0 || i >= text.size()) return false;
    // Below the East Asian blocks only a zero width space breaks: most
    // text is decided here, character by character.
    const char16_t a = text[i - 1], b = text[i];
    if (a < 0x2E80 && b < 0x2E80 && a != 0x200B) return false;
    return detail::BreaksBeforeSlow(text, i);
}

// The end of the word that starts at text[from]: the next space, or the
// next place after from where a line may break, or the end of the text.
inline std::size_t WordEnd(std::u16string_view text, std::size_t from) {
    // Nothing breaks between characters below the East Asian blocks but
    // after a zero width space: those are passed over at the speed of a
    // search for the space.
    std::size_t j = from;
    while (j < text.size() && text[j] != u' ' && text[j] < 0x2E80 && text[j] != 0x200B) ++j;
    if (j >= text.size() || text[j] == u' ') return j;
    for (j = j > from ? j : from + 1; j < text.size() && text[j] != u' '; ++j)
        if (BreaksBefore(text, j)) return j;
    return j;
}

// The code point that ends text (0 for empty text), and the one that
// starts it.
char32_t LastCodePoint(std::u16string_view text);
char32_t FirstCodePoint(std::u16string_view text);

}  // namespace ql
