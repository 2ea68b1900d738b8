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

// True when a line may break between the code points before and after.
bool BreaksBetween(char32_t before, char32_t after);

// True when a line may break before text[i] (0 < i < size), a character
// that the one before touches: false inside a surrogate pair and at a
// space on either side.
bool BreaksBefore(std::u16string_view text, std::size_t i);

// The code point that ends text (0 for empty text), and the one that
// starts it.
char32_t LastCodePoint(std::u16string_view text);
char32_t FirstCodePoint(std::u16string_view text);

}  // namespace ql
