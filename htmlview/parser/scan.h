// Scanning UTF-16 text for a few special code units, several at a time:
// the tokenizer, the tree builder and the serialiser spend most of their
// time stepping over plain runs of text, where a per-unit branch chain
// costs more than testing a block of units at once. Eight units at a time
// with SSE2 where the target has it (every x64 target), else four at a
// time in a 64-bit word; the block test is exact, and the matching unit is
// then found within the block.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QL_SCAN_SSE2 1
#else
#define QL_SCAN_SSE2 0
#endif

namespace ql::html::scan {

namespace detail {

constexpr std::uint64_t kLanes = 0x0001000100010001ull;
constexpr std::uint64_t kHigh = 0x8000800080008000ull;

// Non-zero when one of the four units of v is zero.
inline std::uint64_t HasZero(std::uint64_t v) { return (v - kLanes) & ~v & kHigh; }

template <typename... U>
inline bool IsAny(char16_t c, U... units) {
    return ((c == units) || ...);
}

}  // namespace detail

// The units at or after i are tested four at a time in a 64-bit word up
// to the word holding the first match, then one at a time: the portable
// way, and the one of targets without SSE2.
template <typename... U>
inline std::size_t FindAnyByWords(const char16_t* p, std::size_t i, std::size_t n, U... units) {
    if (i >= n) return i;
    while (i + 4 <= n) {
        std::uint64_t v;
        std::memcpy(&v, p + i, sizeof v);
        if ((detail::HasZero(v ^ (detail::kLanes * static_cast<std::uint16_t>(units))) | ...)) break;
        i += 4;
    }
    for (; i < n; ++i)
        if (detail::IsAny(p[i], static_cast<char16_t>(units)...)) return i;
    return n;
}

#if QL_SCAN_SSE2
// Eight units at a time, the match found from the block's mask.
template <typename... U>
inline std::size_t FindAnyByVectors(const char16_t* p, std::size_t i, std::size_t n, U... units) {
    if (i >= n) return i;
    while (i + 8 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i hit = _mm_setzero_si128();
        ((hit = _mm_or_si128(hit, _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(units))))), ...);
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask) return i + static_cast<std::size_t>(std::countr_zero(mask)) / 2;
        i += 8;
    }
    for (; i < n; ++i)
        if (detail::IsAny(p[i], static_cast<char16_t>(units)...)) return i;
    return n;
}
#endif

// The index of the first unit at or after i that is one of units, or n (i
// itself when it is already past n).
template <typename... U>
inline std::size_t FindAny(const char16_t* p, std::size_t i, std::size_t n, U... units) {
#if QL_SCAN_SSE2
    return FindAnyByVectors(p, i, n, units...);
#else
    return FindAnyByWords(p, i, n, units...);
#endif
}

}  // namespace ql::html::scan
