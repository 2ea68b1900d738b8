#include "htmlview/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QL_UTF8_SSE2 1
#else
#define QL_UTF8_SSE2 0
#endif

namespace ql::html {

void AppendUtf8(std::string& out, std::u16string_view s, LoneSurrogate lone) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF && lone == LoneSurrogate::Replace) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

std::string ToUtf8(std::u16string_view s, LoneSurrogate lone) {
    std::string out;
    out.reserve(s.size());
    AppendUtf8(out, s, lone);
    return out;
}

namespace {

// One sequence at s[i], leniently: a truncated sequence takes the bits it
// has. Writes one or two units at out and returns how many.
std::size_t DecodeSequence(std::string_view s, std::size_t& i, char16_t* out) {
    const unsigned char c = static_cast<unsigned char>(s[i++]);
    std::uint32_t cp = c;
    int extra = 0;
    if (c >= 0xF0) { cp = c & 0x07; extra = 3; }
    else if (c >= 0xE0) { cp = c & 0x0F; extra = 2; }
    else if (c >= 0xC0) { cp = c & 0x1F; extra = 1; }
    for (int k = 0; k < extra && i < s.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
        out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        return 2;
    }
    out[0] = static_cast<char16_t>(cp);
    return 1;
}

}  // namespace

std::size_t DecodeUtf8(std::string_view s, std::size_t& pos, char16_t* out, std::size_t room) {
    // Runs of ASCII are widened a block at a time.
    char16_t* w = out;
    char16_t* const end = out + room;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = pos;
    while (i < n) {
#if QL_UTF8_SSE2
        while (i + 16 <= n && w + 16 <= end) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            if (_mm_movemask_epi8(v) != 0) break;
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 8), _mm_unpackhi_epi8(v, zero));
            i += 16;
            w += 16;
        }
#else
        while (i + 8 <= n && w + 8 <= end) {
            std::uint64_t v;
            std::memcpy(&v, p + i, sizeof v);
            if (v & 0x8080808080808080ull) break;
            for (int k = 0; k < 8; ++k) w[k] = p[i + k];
            i += 8;
            w += 8;
        }
#endif
        // Up to the next block: ASCII one by one, the rest as sequences. A
        // four-byte lead may need two units.
        const std::size_t stop = std::min(n, i + 16);
        while (i < stop) {
            const std::size_t need = p[i] >= 0xF0 && i + 3 < n ? 2 : 1;
            if (static_cast<std::size_t>(end - w) < need) {
                pos = i;
                return static_cast<std::size_t>(w - out);
            }
            if (p[i] < 0x80) *w++ = p[i++];
            else w += DecodeSequence(s, i, w);
        }
    }
    pos = i;
    return static_cast<std::size_t>(w - out);
}

std::u16string FromUtf8(std::string_view s) {
    // No sequence gives more units than it has bytes.
    std::u16string out(s.size(), u'\0');
    std::size_t pos = 0;
    out.resize(DecodeUtf8(s, pos, out.data(), out.size()));
    return out;
}

}  // namespace ql::html
