// The UTF-8 decoder's loop, included by utf8.cpp once for each kind of
// processor it chooses among at run time: QL_UTF8_SHUFFLE 1 for one with
// SSSE3's byte shuffle, 0 for SSE2 alone (or none, without QL_UTF8_SSE2).
// DecodeSequence and, with the shuffle, kCompact come from utf8.cpp.

#if QL_UTF8_SSE2
#if QL_UTF8_SHUFFLE
inline __m128i Mask(unsigned keep) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kCompact.masks[keep]));
}
#endif

// The unit at each byte where a sequence ends (and for a four-byte one,
// its high surrogate a byte before): the byte itself, or the bits of the
// bytes before it. Longest is the longest sequence in the block: shorter
// blocks skip the work of the longer forms.
template <int Longest>
inline void Units(__m128i c, __m128i lead2, __m128i lead4, __m128i out[2]) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i prev1 = _mm_slli_si128(c, 1);
    const __m128i prev2 = _mm_slli_si128(c, 2);
    const __m128i l2 = _mm_slli_si128(lead2, 1);  // ends of two-byte sequences
    const __m128i h4 = _mm_slli_si128(lead4, 2);  // high surrogates
    const __m128i e4 = _mm_slli_si128(lead4, 3);  // low surrogates
    const auto words = [](int v) { return _mm_set1_epi16(static_cast<short>(v)); };
    const auto pick = [](__m128i m, __m128i a, __m128i b) {
        return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
    };
    for (int half = 0; half < 2; ++half) {
        const auto widen = [half, zero](__m128i x) {
            return half ? _mm_unpackhi_epi8(x, zero) : _mm_unpacklo_epi8(x, zero);
        };
        const auto spread = [half](__m128i m) { return half ? _mm_unpackhi_epi8(m, m) : _mm_unpacklo_epi8(m, m); };
        const __m128i c16 = widen(c), p1 = widen(prev1);
        const __m128i low6 = _mm_and_si128(c16, words(0x3F));
        const __m128i v2 = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(p1, words(0x1F)), 6), low6);
        __m128i unit = v2;
        if constexpr (Longest >= 3) {
            const __m128i p2 = widen(prev2);
            const __m128i mid6 = _mm_slli_epi16(_mm_and_si128(p1, words(0x3F)), 6);
            unit = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(p2, words(0x0F)), 12), mid6), low6);
            if constexpr (Longest == 4) {
                // The code point's bits above the low ten, less 0x40 for 0x10000.
                const __m128i hiBits =
                    _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(p2, words(0x07)), 8),
                                              _mm_slli_epi16(_mm_and_si128(p1, words(0x3F)), 2)),
                                 _mm_and_si128(_mm_srli_epi16(c16, 4), words(0x03)));
                const __m128i vh = _mm_add_epi16(hiBits, words(0xD800 - 0x40));
                const __m128i vl =
                    _mm_or_si128(_mm_or_si128(words(0xDC00), _mm_slli_epi16(_mm_and_si128(p1, words(0x0F)), 6)), low6);
                unit = pick(spread(e4), vl, unit);
                unit = pick(spread(h4), vh, unit);
            }
            unit = pick(spread(l2), v2, unit);
        }
        out[half] = pick(_mm_cmplt_epi16(c16, words(0x80)), c16, unit);
    }
}

// Sixteen bytes that start at a sequence boundary, decoded at once when
// all their sequences are well formed: no continuation out of place, no
// byte that leads nothing, no overlong form, no surrogate and nothing past
// U+10FFFF. A sequence cut by the block's end is left for the next block.
// Returns the bytes consumed and writes their units at w (up to sixteen,
// written in full whatever the count), or 0 when the block needs the
// sequence-by-sequence reading.
inline std::size_t DecodeBlock(const unsigned char* p, char16_t* w, std::size_t& units) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto bytes = [](int v) { return _mm_set1_epi8(static_cast<char>(v)); };
    const auto is = [](__m128i a, __m128i b) { return _mm_cmpeq_epi8(a, b); };
    const __m128i top2 = _mm_and_si128(c, bytes(0xC0));
    const __m128i top3 = _mm_and_si128(c, bytes(0xE0));
    const __m128i top4 = _mm_and_si128(c, bytes(0xF0));
    const __m128i cont = is(top2, bytes(0x80));
    const __m128i lead2 = is(top3, bytes(0xC0));
    const __m128i lead3 = is(top4, bytes(0xE0));
    const __m128i lead4 = is(_mm_and_si128(c, bytes(0xF8)), bytes(0xF0));
    // Bytes that lead nothing (F5 to FF), and C0 and C1 (overlong).
    const __m128i bad = _mm_or_si128(is(_mm_max_epu8(c, bytes(0xF5)), c),
                                     _mm_or_si128(is(c, bytes(0xC0)), is(c, bytes(0xC1))));
    const __m128i prev1 = _mm_slli_si128(c, 1);
    // After E0 the next byte is at least A0, after ED at most 9F; after F0
    // at least 90, after F4 at most 8F.
    const __m128i low80 = is(top4, bytes(0x80));  // 80 to 8F
    const __m128i badSecond = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(is(prev1, bytes(0xE0)), is(top3, bytes(0x80))),
                     _mm_and_si128(is(prev1, bytes(0xED)), is(top3, bytes(0xA0)))),
        _mm_or_si128(_mm_and_si128(is(prev1, bytes(0xF0)), low80),
                     _mm_and_si128(is(prev1, bytes(0xF4)), _mm_andnot_si128(low80, cont))));
    const __m128i mustCont =
        _mm_or_si128(_mm_or_si128(_mm_slli_si128(_mm_or_si128(_mm_or_si128(lead2, lead3), lead4), 1),
                                  _mm_slli_si128(_mm_or_si128(lead3, lead4), 2)),
                     _mm_slli_si128(lead4, 3));
    // Every byte of the block is checked, those of a sequence its end cuts
    // too; that sequence's lead and what follows then wait for the next.
    const unsigned wrong = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(bad, badSecond), _mm_xor_si128(cont, mustCont))));
    if (wrong) return 0;
    const unsigned leads2 = static_cast<unsigned>(_mm_movemask_epi8(lead2));
    const unsigned leads3 = static_cast<unsigned>(_mm_movemask_epi8(lead3));
    const unsigned leads4 = static_cast<unsigned>(_mm_movemask_epi8(lead4));
    std::size_t take = 16;
    if (leads4 & 0x2000u) take = 13;
    else if ((leads3 | leads4) & 0x4000u) take = 14;
    else if ((leads2 | leads3 | leads4) & 0x8000u) take = 15;
    const unsigned within = (1u << take) - 1;
    const unsigned ascii = ~static_cast<unsigned>(_mm_movemask_epi8(c)) & 0xFFFFu;
    // A unit where each sequence ends, and for a four-byte one the high
    // surrogate a byte before.
    const unsigned keep = (ascii | (leads2 << 1) | ((leads3 | leads4) << 2) | (leads4 << 3)) & within;

    __m128i out[2];
    if (leads4) Units<4>(c, lead2, lead4, out);
    else if (leads3) Units<3>(c, lead2, lead4, out);
    else Units<2>(c, lead2, lead4, out);
#if QL_UTF8_SHUFFLE
    // The kept units of each half moved together by one shuffle.
    const unsigned keepLo = keep & 0xFFu, keepHi = keep >> 8;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_shuffle_epi8(out[0], Mask(keepLo)));
    const std::size_t k = kCompact.counts[keepLo];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w + k), _mm_shuffle_epi8(out[1], Mask(keepHi)));
    units = k + kCompact.counts[keepHi];
#else
    alignas(16) char16_t v[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(v), out[0]);
    _mm_store_si128(reinterpret_cast<__m128i*>(v + 8), out[1]);
    std::size_t k = 0;
    for (int j = 0; j < 16; ++j) {
        w[k] = v[j];
        k += (keep >> j) & 1u;
    }
    units = k;
#endif
    return take;
}
#endif

std::size_t Decode(std::string_view s, std::size_t& pos, char16_t* out, std::size_t room) {
    char16_t* w = out;
    char16_t* const end = out + room;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = pos;
    while (i < n) {
#if QL_UTF8_SSE2
        // Sixteen bytes at a time: ASCII widened, or two- and three-byte
        // sequences decoded together.
        while (i + 16 <= n && w + 16 <= end) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            if (_mm_movemask_epi8(v) == 0) {
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 8), _mm_unpackhi_epi8(v, zero));
                i += 16;
                w += 16;
                continue;
            }
            std::size_t units = 0;
            const std::size_t took = DecodeBlock(p + i, w, units);
            if (took == 0) break;
            i += took;
            w += units;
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
        // What the blocks could not take, sequence by sequence, up to the
        // next block. A four-byte lead may need two units.
        const std::size_t stop = std::min(n, i + 16);
        while (i < stop) {
            const std::size_t need = p[i] >= 0xF0 && i + 3 < n ? 2 : 1;
            if (static_cast<std::size_t>(end - w) < need) {
                pos = i;
                return static_cast<std::size_t>(w - out);
            }
            if (p[i] < 0x80) *w++ = p[i++];
            else w += DecodeSequence(p, n, i, w);
        }
    }
    pos = i;
    return static_cast<std::size_t>(w - out);
}

