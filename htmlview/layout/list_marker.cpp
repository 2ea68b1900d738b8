#include "htmlview/layout/list_marker.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "htmlview/layout/flow.h"

namespace ql::layout {

namespace {

// decimal: any integer, a minus sign before negative ones.
std::u16string DecimalText(long long n) {
    bool negative = n < 0;
    unsigned long long u = negative ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    std::u16string s;
    do {
        s.insert(s.begin(), static_cast<char16_t>(u'0' + u % 10));
        u /= 10;
    } while (u);
    if (negative) s.insert(s.begin(), u'-');
    return s;
}

// lower-roman, upper-roman: additive, range 1 to 3999.
std::u16string RomanText(int n, bool upper) {
    static constexpr std::pair<int, std::u16string_view> kRoman[] = {
        {1000, u"m"}, {900, u"cm"}, {500, u"d"}, {400, u"cd"}, {100, u"c"}, {90, u"xc"},
        {50, u"l"}, {40, u"xl"}, {10, u"x"}, {9, u"ix"}, {5, u"v"}, {4, u"iv"}, {1, u"i"}};
    if (n < 1 || n > 3999) return DecimalText(n);
    std::u16string out;
    for (const auto& [value, letters] : kRoman)
        while (n >= value) {
            out += letters;
            n -= value;
        }
    if (upper)
        for (char16_t& c : out) c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

// lower-alpha, upper-alpha: alphabetic (a ... z, aa, ab ...), range 1 up.
std::u16string AlphabeticText(int n, bool upper) {
    if (n < 1) return DecimalText(n);
    std::u16string s;
    while (n > 0) {
        --n;
        s.insert(s.begin(), static_cast<char16_t>((upper ? u'A' : u'a') + n % 26));
        n /= 26;
    }
    return s;
}

}  // namespace

std::u16string MarkerText(css::ListStyle style, int ordinal) {
    switch (style) {
    case css::ListStyle::None: return {};
    case css::ListStyle::Disc: return u"\u2022";
    case css::ListStyle::Circle: return u"\u25E6";
    case css::ListStyle::Square: return u"\u25AA";
    case css::ListStyle::Decimal: return DecimalText(ordinal) + u".";
    case css::ListStyle::LowerAlpha: return AlphabeticText(ordinal, false) + u".";
    case css::ListStyle::UpperAlpha: return AlphabeticText(ordinal, true) + u".";
    case css::ListStyle::LowerRoman: return RomanText(ordinal, false) + u".";
    case css::ListStyle::UpperRoman: return RomanText(ordinal, true) + u".";
    }
    return {};
}

// 12.5.1 (https://www.w3.org/TR/CSS21/generate.html#list-style): an
// outside marker sits left of the item's content box, half an em away, on
// the baseline of the item's first line however deep that line is.
void PlaceMarker(Flow& flow, Box& li) {
    const css::ComputedStyle& s = *li.style;
    const int w = flow.Measure(li.marker->text, s);
    li.marker->width = w;
    const int gap = std::max(1, static_cast<int>(Round(s.fontSize * 0.5f)));
    li.marker->x = li.ContentLeft() - w - gap;
    const Box* b = &li;
    long long dy = 0;
    for (int depth = 0; depth < kMaxBoxDepth && b; ++depth) {
        if (!b->lines.empty()) {
            li.marker->baseline = Sat(dy + b->ContentTop() + b->lines.front().baseline);
            return;
        }
        if (b->children.empty()) break;
        const Box* c = b->children.front();
        dy += c->y;
        b = c;
    }
    // No line inside: the baseline the item's own first line would have.
    li.marker->baseline = li.ContentTop() + flow.layout.Metrics(s).ascent;
}

}  // namespace ql::layout
