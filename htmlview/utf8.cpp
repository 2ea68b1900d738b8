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
// SSSE3's shuffle where the processor has it, chosen at run time (GCC and
// Clang compile a function for it without the whole build asking for it).
#if QL_UTF8_SSE2 && defined(__GNUC__)
#include <tmmintrin.h>
#define QL_UTF8_SSSE3 1
#else
#define QL_UTF8_SSSE3 0
#endif

namespace ql::html {

void AppendUtf8CodePoint(std::string& out, char32_t c) {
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

void AppendUtf8(std::string& out, std::u16string_view s, LoneSurrogate lone) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF && lone == LoneSurrogate::Replace) {
            c = 0xFFFD;
        }
        AppendUtf8CodePoint(out, c);
    }
}

std::string ToUtf8(std::u16string_view s, LoneSurrogate lone) {
    std::string out;
    // Only a starting size; non-ASCII text grows beyond it.
    out.reserve(s.size());
    AppendUtf8(out, s, lone);
    return out;
}

namespace {

// One sequence at p[i] as the Encoding standard's UTF-8 decoder reads it
// (https://encoding.spec.whatwg.org/#utf-8-decoder): a byte that cannot
// start a sequence, a sequence cut short by a byte that cannot continue it
// (that byte then starts the next), an overlong form, a surrogate or a
// value past U+10FFFF gives one U+FFFD. Writes one or two units at out and
// returns how many.
std::size_t DecodeSequence(const unsigned char* p, std::size_t n, std::size_t& i, char16_t* out) {
    const unsigned char c = p[i++];
    std::uint32_t cp;
    int extra;
    unsigned char lower = 0x80, upper = 0xBF;
    if (c < 0x80) {
        out[0] = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        cp = c & 0x1F;
        extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        if (c == 0xE0) lower = 0xA0;
        if (c == 0xED) upper = 0x9F;
        cp = c & 0x0F;
        extra = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
        if (c == 0xF0) lower = 0x90;
        if (c == 0xF4) upper = 0x8F;
        cp = c & 0x07;
        extra = 3;
    } else {
        out[0] = 0xFFFD;
        return 1;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= n || p[i] < lower || p[i] > upper) {
            out[0] = 0xFFFD;  // p[i] is not consumed: it starts what follows
            return 1;
        }
        cp = (cp << 6) | (p[i++] & 0x3F);
        lower = 0x80;
        upper = 0xBF;
    }
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
        out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        return 2;
    }
    out[0] = static_cast<char16_t>(cp);
    return 1;
}

#if QL_UTF8_SSSE3
// For each mask of eight units to keep: the byte shuffle that moves them
// together, in order, and how many there are. Built at compile time, so
// that a decode during another file's start-up finds it ready.
struct CompactTable {
    alignas(16) unsigned char masks[256][16];
    unsigned char counts[256];
};
constexpr CompactTable kCompact = [] {
    CompactTable t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned j = 0; j < 8; ++j) {
            if (!(m >> j & 1u)) continue;
            t.masks[m][2 * k] = static_cast<unsigned char>(2 * j);
            t.masks[m][2 * k + 1] = static_cast<unsigned char>(2 * j + 1);
            ++k;
        }
        for (unsigned b = 2 * k; b < 16; ++b) t.masks[m][b] = 0x80;
        t.counts[m] = static_cast<unsigned char>(k);
    }
    return t;
}();
#endif

namespace plain {
#define QL_UTF8_SHUFFLE 0
#include "htmlview/utf8.inl"
#undef QL_UTF8_SHUFFLE
}  // namespace plain

#if QL_UTF8_SSSE3
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3")
#endif
namespace shuffle {
#define QL_UTF8_SHUFFLE 1
#include "htmlview/utf8.inl"
#undef QL_UTF8_SHUFFLE
}  // namespace shuffle
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

using DecodeFn = std::size_t (*)(std::string_view, std::size_t&, char16_t*, std::size_t);

bool HasSsse3() {
#if QL_UTF8_SSSE3
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
#else
    return false;
#endif
}

// The loop for this processor.
DecodeFn ChooseDecode() {
#if QL_UTF8_SSSE3
    if (HasSsse3()) return shuffle::Decode;
#endif
    return plain::Decode;
}

}  // namespace

bool Utf8DecoderRuns(Utf8Decoder d) { return d == Utf8Decoder::Plain || HasSsse3(); }

std::size_t DecodeUtf8Using(Utf8Decoder d, std::string_view s, std::size_t& pos, char16_t* out, std::size_t room) {
#if QL_UTF8_SSSE3
    if (d == Utf8Decoder::Shuffle && HasSsse3()) return shuffle::Decode(s, pos, out, room);
#endif
    (void)d;
    return plain::Decode(s, pos, out, room);
}

std::size_t DecodeUtf8(std::string_view s, std::size_t& pos, char16_t* out, std::size_t room) {
    // Chosen on the first call, whenever that is.
    static const DecodeFn decode = ChooseDecode();
    return decode(s, pos, out, room);
}

std::u16string FromUtf8(std::string_view s) {
    // No sequence gives more units than it has bytes.
    std::u16string out(s.size(), u'\0');
    std::size_t pos = 0;
    out.resize(DecodeUtf8(s, pos, out.data(), out.size()));
    return out;
}

}  // namespace ql::html
