/*
 * Turns an address into one canonical ASCII form, and turns that form back into text a person can
 * read. CanonicaliseAddress trims the input to code points, then reads scheme, authority, path,
 * query and fragment from left to right with one index. Each part is appended to a single output
 * string, already escaped for its place. A helper that refuses a part puts a short reason in why,
 * and the caller stops before the result is touched. ReadableAddress takes a finished result and
 * decodes escapes only past its headLength. The functions share no state beyond their arguments.
 */
#include "popup/web_address.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "htmlview/utf8.h"

namespace ql {
namespace {

using Points = std::u32string;

bool IsAsciiAlpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool IsHex(char32_t c) { return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Holds only for a character that passed IsHex. Setting bit 0x20 folds the case, so "F" (0x46)
// becomes 0x66, and 0x66 - 0x61 + 10 gives 15.
int HexDigit(char32_t c) {
    if (IsAsciiDigit(c)) return static_cast<int>(c - '0');
    return static_cast<int>((c | 0x20) - 'a' + 10);
}
char32_t AsciiLower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// The part of IDNA's mapping that hosts meet most: fullwidth ASCII becomes
// ASCII, and capitals of the Latin, Greek and Cyrillic alphabets become
// small letters, so that "ＥＸＡＭＰＬＥ.com" and "МОСКВА.рф" name the hosts
// a browser would go to.
char32_t HostLower(char32_t c) {
    // Must come before the ASCII test, so that a fullwidth capital takes both steps: U+FF21
    // becomes 0x41 here and then "a" below.
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
    if (c < 0x80) return AsciiLower(c);
    // The two code points left out lie inside the ranges but are not capitals: U+00D7 is the
    // multiplication sign and U+03A2 is unassigned.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if (c == 0x178) return 0xFF;
    // In these blocks capital and small letters alternate, so parity tells them apart: U+0100 goes
    // to U+0101. In the second group below the capitals are the odd ones, as U+0139 to U+013A.
    // U+0130 and U+0131 are in neither group, as they are not such a pair.
    const bool evenUpper = (c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177) ||
                           (c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F);
    if (evenUpper && c % 2 == 0) return c + 1;
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E) || (c >= 0x4C1 && c <= 0x4CE);
    if (oddUpper && c % 2 == 1) return c + 1;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 0x25;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 0x3F;
    return c;
}

// UTF-16 to code points; a lone surrogate becomes U+FFFD, as the standard's
// conversion to a scalar-value string does.
Points ToPoints(std::u16string_view s) {
    Points out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of
            // i skips the low half, which would otherwise be read again as a lone surrogate.
            out.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out.push_back(0xFFFD);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Strict UTF-8 to code points; nullopt for a malformed sequence.
std::optional<Points> FromUtf8(const std::string& bytes) {
    Points out;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        // Refuses a lead byte that promises more bytes than are left, before the loop below reads
        // them: E3 81 alone gives 0 + 2 >= 2.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= bytes.size() + (extra == 0 ? 1 : 0)) return std::nullopt;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k <= extra; ++k) {
            const auto cont = static_cast<unsigned char>(bytes[i + k]);
            if ((cont & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (cont & 0x3F);
        }
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // The minimum for each length refuses overlong forms: C0 AF would decode to 0x2F, a "/"
        // written in two bytes, but 0x2F is below 0x80. Encoded surrogates and values past
        // U+10FFFF are refused as well.
        if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        out.push_back(c);
        i += 1 + extra;
    }
    return out;
}

// The percent-encode sets of the standard, as the part of an address
// being written; each adds what the shell reads (see the header).
enum class Component { kOpaque, kHost, kUserinfo, kPath, kQuery, kFragment };

// An "&" stays as it is only in a query, where it separates the fields; encoding it there would
// join them into one.
bool ShellReads(char32_t c, Component part) {
    switch (c) {
    case ' ': case '"': case '\'': case '`': case '<': case '>': case '^': case '|': case '{': case '}':
    case '\\': return true;
    case '&': return part != Component::kQuery;
    default: return false;
    }
}

// A false answer means that c is printable ASCII. AppendPart relies on this when it narrows the
// character to one char.
bool InSet(char32_t c, Component part) {
    if (c < 0x20 || c > 0x7E) return true;  // the C0 control set
    if (ShellReads(c, part)) return true;
    switch (part) {
    case Component::kOpaque:
    case Component::kHost: return false;
    case Component::kFragment: return false;  // space " < > ` are read by the shell too
    case Component::kQuery: return c == '#';  // and the special-query "'"
    case Component::kPath: return c == '#' || c == '?';
    case Component::kUserinfo:
        return c == '#' || c == '?' || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || c == '[' ||
               c == ']';
    }
    return false;
}

void AppendEncoded(std::string& out, char32_t c) {
    std::string bytes;
    html::AppendUtf8CodePoint(bytes, c);
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The byte is read as unsigned, since a negative value shifted right would index outside kHex.
    // U+00E9 has the bytes C3 A9 and comes out as "%C3%A9".
    for (unsigned char b : bytes) {
        out.push_back('%');
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
}

// Writes s percent-encoded for its part. A "%" that starts a valid escape
// stays; any other is encoded, so that no "%NAME%" survives for the shell
// to expand.
void AppendPart(std::string& out, const Points& s, std::size_t from, std::size_t to, Component part) {
    for (std::size_t i = from; i < to; ++i) {
        const char32_t c = s[i];
        if (c == '%') {
            // Both digits must lie inside this part, so an escape never borrows characters from
            // the next one. "%41" is copied as it stands, while "100%" becomes "100%25" and "%zz"
            // becomes "%25zz".
            if (i + 2 < to && IsHex(s[i + 1]) && IsHex(s[i + 2])) {
                out.push_back('%');
                out.push_back(static_cast<char>(s[i + 1]));
                out.push_back(static_cast<char>(s[i + 2]));
                i += 2;
            } else {
                out += "%25";
            }
            continue;
        }
        if (InSet(c, part)) {
            AppendEncoded(out, c);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
}

// Punycode (RFC 3492) of one label.
std::optional<std::string> Punycode(const Points& label) {
    constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
    auto digit = [](std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); };
    auto adapt = [&](std::uint32_t delta, std::uint32_t points, bool first) {
        delta = first ? delta / kDamp : delta / 2;
        delta += delta / points;
        std::uint32_t k = 0;
        while (delta > ((kBase - kTMin) * kTMax) / 2) {
            delta /= kBase - kTMin;
            k += kBase;
        }
        return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
    };
    // The ASCII characters go out first, in order, then a "-", then the places and values of the
    // others as numbers. So "bücher" gives "bcher-" followed by "kva". The caller adds the "xn--".
    std::string out;
    std::uint32_t basic = 0;
    for (char32_t c : label)
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++basic;
        }
    if (basic > 0) out.push_back('-');
    std::uint32_t n = 0x80, delta = 0, bias = 72, handled = basic;
    while (handled < label.size()) {
        std::uint32_t m = 0xFFFFFFFF;
        for (char32_t c : label)
            if (c >= n && c < m) m = c;
        // m is the smallest code point not yet written. Moving from n to m passes handled + 1
        // possible places for each value between them: for "ü" in "bücher" that is (0xFC - 0x80) *
        // 6 = 744. The product is taken in 64 bits so that the next line can see an overflow of
        // delta.
        const std::uint64_t step = static_cast<std::uint64_t>(m - n) * (handled + 1);
        if (step > 0xFFFFFFFFu - delta) return std::nullopt;
        delta += static_cast<std::uint32_t>(step);
        n = m;
        for (char32_t c : label) {
            if (c < n && ++delta == 0) return std::nullopt;
            if (c != n) continue;
            // Writes delta as a number of variable length, lowest digit first; a digit below its
            // threshold t ends it. In "bücher" the "b" before the "ü" raises delta to 745, which
            // gives the digits 10, 21 and 0, written "kva".
            std::uint32_t q = delta;
            for (std::uint32_t k = kBase;; k += kBase) {
                const std::uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
                if (q < t) break;
                out.push_back(digit(t + (q - t) % (kBase - t)));
                q = (q - t) / (kBase - t);
            }
            out.push_back(digit(q));
            // Must run before handled is raised: the comparison with basic is true only for the
            // first insertion, which is damped more strongly. A decoder adapts its bias in the
            // same way, so any difference here would make the label unreadable.
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return out;
}

// The standard's IPv4 number parser; nullopt when the part is not a number.
std::optional<std::uint64_t> Ipv4Number(const Points& part) {
    std::size_t i = 0;
    int radix = 10;
    // The prefix chooses the base: "0x7f" is 127, "010" is 8, and "08" is refused because 8 is no
    // octal digit. A single "0" stays decimal, and "0x" without digits counts as 0.
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        radix = 16;
        i = 2;
    } else if (part.size() >= 2 && part[0] == '0') {
        radix = 8;
        i = 1;
    }
    std::uint64_t value = 0;
    for (; i < part.size(); ++i) {
        const char32_t c = part[i];
        const bool ok = radix == 16 ? IsHex(c) : radix == 10 ? IsAsciiDigit(c) : (c >= '0' && c <= '7');
        if (!ok) return std::nullopt;
        value = value * radix + static_cast<std::uint64_t>(HexDigit(c));
        // The cap keeps a long run of digits from wrapping round to a small, valid number. One
        // more hexadecimal step from 2^40 still fits in 64 bits, and the capped value fails the
        // range checks of ParseIpv4.
        if (value > (1ull << 40)) value = 1ull << 40;  // far past any valid part
    }
    return value;
}

std::vector<Points> Split(const Points& s, char32_t by) {
    // There is one part from the start, so the result is never empty and callers may use back() at
    // once. Neighbouring separators give empty parts.
    std::vector<Points> parts(1);
    for (char32_t c : s) {
        if (c == by) {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    return parts;
}

// Decides whether a host has to be an IPv4 address. Only the last label counts, after one trailing
// dot is dropped, so "a.1" goes to ParseIpv4 and is refused there instead of passing as a name.
bool EndsInNumber(const Points& host) {
    std::vector<Points> parts = Split(host, '.');
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const Points& last = parts.back();
    if (last.empty()) return false;
    bool digits = true;
    for (char32_t c : last) digits = digits && IsAsciiDigit(c);
    if (digits) return true;
    if (last.size() < 2 || last[0] != '0' || (last[1] != 'x' && last[1] != 'X')) return false;
    for (std::size_t i = 2; i < last.size(); ++i)
        if (!IsHex(last[i])) return false;
    return true;
}

bool ParseIpv4(const Points& host, std::string* out) {
    std::vector<Points> parts = Split(host, '.');
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return false;
    std::vector<std::uint64_t> numbers;
    for (const Points& p : parts) {
        if (p.empty()) return false;
        const auto n = Ipv4Number(p);
        if (!n) return false;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return false;
    // The last number fills all the bytes that the earlier ones leave. "127.1" has two numbers, so
    // the last may be up to 2^24 - 1, and 1 + (127 << 24) is written as 127.0.0.1. With four
    // numbers the limit is 256, with one it is 2^32.
    const std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return false;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    *out = std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
    return true;
}

using Ipv6Pieces = std::array<std::uint16_t, 8>;

// The dotted IPv4 part that may end an IPv6 address, from in[i]: two more
// pieces. Advances i and piece past what it read.
bool ReadIpv4Tail(const Points& in, std::size_t& i, Ipv6Pieces& pieces, int& piece) {
    auto at = [&](std::size_t k) -> char32_t { return k < in.size() ? in[k] : 0; };
    int seen = 0;
    while (i < in.size()) {
        int number = -1;
        if (seen > 0) {
            if (at(i) == '.' && seen < 4) {
                ++i;
            } else {
                return false;
            }
        }
        if (!IsAsciiDigit(at(i))) return false;
        while (IsAsciiDigit(at(i))) {
            const int d = static_cast<int>(at(i) - '0');
            if (number == -1) {
                number = d;
            } else if (number == 0) {
                // A second digit after a leading zero is refused, so "01" is not a valid part
                // here, unlike in ParseIpv4.
                return false;
            } else {
                number = number * 10 + d;
            }
            if (number > 255) return false;
            ++i;
        }
        // Two decimal parts share one piece: for "192.168" it is first 192, then 192 * 256 + 168 =
        // 0xC0A8. The piece therefore has to be zero on entry, and piece moves on after the second
        // and the fourth part.
        pieces[piece] = static_cast<std::uint16_t>(pieces[piece] * 0x100 + number);
        ++seen;
        if (seen == 2 || seen == 4) ++piece;
    }
    return seen == 4;
}

// The pieces written out: lower-case hex, the first longest run of two or
// more zero pieces as "::", in brackets.
std::string SerialiseIpv6(const Ipv6Pieces& pieces) {
    // A starting length of 1 keeps a single zero piece written as "0", and the strict comparison
    // below lets the first of two equal runs win.
    int best = -1, bestLength = 1;
    for (int k = 0; k < 8;) {
        int run = 0;
        while (k + run < 8 && pieces[k + run] == 0) ++run;
        if (run > bestLength) {
            best = k;
            bestLength = run;
        }
        k += run > 0 ? run : 1;
    }
    std::string text = "[";
    bool ignore0 = false;
    static constexpr char kHex[] = "0123456789abcdef";
    for (int k = 0; k < 8; ++k) {
        if (ignore0 && pieces[k] == 0) continue;
        ignore0 = false;
        if (k == best) {
            // In the middle of an address the piece before has already written one ":", so one
            // more makes the "::". At the start nothing has been written, so both are needed.
            text += k == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::string hex;
        std::uint16_t v = pieces[k];
        do {
            hex.insert(hex.begin(), kHex[v & 15]);
            v >>= 4;
        } while (v);
        text += hex;
        if (k != 7) text += ":";
    }
    return text + "]";
}

// The standard's IPv6 parser and serialiser; input is inside the brackets.
bool ParseIpv6(const Points& in, std::string* out) {
    Ipv6Pieces pieces{};
    int piece = 0;
    int compress = -1;
    std::size_t i = 0;
    auto at = [&](std::size_t k) -> char32_t { return k < in.size() ? in[k] : 0; };
    if (at(0) == ':') {
        if (at(1) != ':') return false;
        i = 2;
        // compress is the index where the pieces after "::" begin. Skipping one piece leaves at
        // least one zero in the gap.
        compress = ++piece;
    }
    while (i < in.size()) {
        if (piece == 8) return false;
        if (at(i) == ':') {
            if (compress >= 0) return false;
            ++i;
            compress = ++piece;
            continue;
        }
        std::uint32_t value = 0;
        int length = 0;
        while (length < 4 && i < in.size() && IsHex(at(i))) {
            value = value * 16 + static_cast<std::uint32_t>(HexDigit(at(i)));
            ++i;
            ++length;
        }
        if (at(i) == '.') {
            if (length == 0) return false;
            // The digits before the first "." were read as hexadecimal. Going back over them lets
            // ReadIpv4Tail read them again as decimal. The tail fills two pieces, so it may start
            // at piece 6 at the latest.
            i -= static_cast<std::size_t>(length);
            if (piece > 6) return false;
            if (!ReadIpv4Tail(in, i, pieces, piece)) return false;
            break;
        }
        if (at(i) == ':') {
            ++i;
            // Refuses a single ":" at the end, as in "1:". An ending "::" passes, because its
            // second colon is still there to be read.
            if (i >= in.size()) return false;
        } else if (i < in.size()) {
            return false;
        }
        pieces[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress >= 0) {
        // Moves the pieces read after "::" to the end, last one first, and leaves zeros in the
        // gap. For "::1" compress is 1 and piece is 2, so one swap exchanges pieces 1 and 7.
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(pieces[piece], pieces[compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return false;
    }
    *out = SerialiseIpv6(pieces);
    return true;
}

// For these schemes the host is required and goes through ParseDomain, and "\" counts as "/".
// Other schemes may lack a host, and keep "\" as an ordinary character that gets encoded.
bool IsSpecial(const std::string& scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp";
}

int DefaultPort(const std::string& scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    // No port equals -1, so an explicit port of any other scheme is always written out.
    return -1;
}

// "%" is not in this list because the host of a scheme that is not special may keep its escapes.
// ParseDomain, which has decoded them by then, refuses "%" itself.
bool ForbiddenHostPoint(char32_t c) {
    switch (c) {
    case 0: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|': return true;
    default: return false;
    }
}

// The host of a special address: a domain in its ASCII form or an IPv4
// address. A domain keeps to letters, digits, "-", "_" and ".": the other
// characters the standard lets through (& ' ` { } ! and the like) mean
// something to a shell and name no host.
bool ParseDomain(const Points& raw, std::string* out, const char** why) {
    std::string bytes;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Escapes are decoded before any check, so that "ex%61mple.com" is judged as "example.com"
        // and "%2F" is refused as the "/" it stands for. Decoding happens once: "%2541" leaves a
        // "%", which is refused below.
        if (raw[i] == '%' && i + 2 < raw.size() && IsHex(raw[i + 1]) && IsHex(raw[i + 2])) {
            bytes.push_back(static_cast<char>(HexDigit(raw[i + 1]) * 16 + HexDigit(raw[i + 2])));
            i += 2;
        } else {
            html::AppendUtf8CodePoint(bytes, raw[i]);
        }
    }
    const std::optional<Points> decoded = FromUtf8(bytes);
    if (!decoded) {
        *why = "a host that is not UTF-8";
        return false;
    }
    Points host;
    for (char32_t c : *decoded) host.push_back(HostLower(c));
    // The ideographic and fullwidth full stops separate labels too.
    for (char32_t& c : host)
        if (c == 0x3002 || c == 0xFF0E || c == 0xFF61) c = '.';
    if (host.empty()) {
        *why = "an address without a host";
        return false;
    }
    for (char32_t c : host) {
        if (ForbiddenHostPoint(c) || c < 0x20 || c == '%' || c == 0x7F) {
            *why = "a host with a character no host has";
            return false;
        }
    }
    std::string ascii;
    for (const Points& label : Split(host, '.')) {
        bool plain = true;
        for (char32_t c : label) plain = plain && c < 0x80;
        std::string text;
        if (plain) {
            for (char32_t c : label) text.push_back(static_cast<char>(c));
        } else {
            const auto code = Punycode(label);
            if (!code) {
                *why = "a host that cannot be written in ASCII";
                return false;
            }
            text = "xn--" + *code;
        }
        ascii += text;
        ascii += '.';
    }
    // Every label added a dot, and Split returns at least one label, so there is a last dot to
    // remove. A dot the host itself ended with stays.
    ascii.pop_back();
    // Needed after the Punycode step as well, since that copies the ASCII characters of a label
    // unchanged: a "!" beside an "é" is caught here.
    for (char c : ascii) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!ok) {
            *why = "a host with a character no host has";
            return false;
        }
    }
    // The test for a number runs on the mapped text, so fullwidth digits are also recognised as an
    // IPv4 address and written in the plain dotted form.
    Points asciiPoints(ascii.begin(), ascii.end());
    if (EndsInNumber(asciiPoints)) {
        if (!ParseIpv4(asciiPoints, out)) {
            *why = "a bad IPv4 address";
            return false;
        }
        return true;
    }
    *out = std::move(ascii);
    return true;
}

bool ParseHost(const Points& raw, bool special, std::string* out, const char** why) {
    if (!raw.empty() && raw[0] == '[') {
        // A raw host of just "[" fails the first test, because its last character is not "]". The
        // range inside the brackets is therefore never built backwards.
        if (raw.back() != ']' || !ParseIpv6(Points(raw.begin() + 1, raw.end() - 1), out)) {
            *why = "a bad IPv6 address";
            return false;
        }
        return true;
    }
    if (special) return ParseDomain(raw, out, why);
    for (char32_t c : raw) {
        if (ForbiddenHostPoint(c)) {
            *why = "a host with a character no host has";
            return false;
        }
    }
    std::string text;
    AppendPart(text, raw, 0, raw.size(), Component::kHost);
    *out = std::move(text);
    return true;
}

bool IsSingleDot(const Points& s, std::size_t from, std::size_t to) {
    const Points seg(s.begin() + from, s.begin() + to);
    // AppendPart keeps valid escapes, so an escaped dot has to be recognised here, or "%2e%2e"
    // would reach the output as an unresolved "..".
    return seg == U"." || seg == U"%2e" || seg == U"%2E";
}
bool IsDoubleDot(const Points& s, std::size_t from, std::size_t to) {
    Points seg(s.begin() + from, s.begin() + to);
    for (char32_t& c : seg) c = AsciiLower(c);
    return seg == U".." || seg == U".%2e" || seg == U"%2e." || seg == U"%2e%2e";
}

// A hierarchical path: segments between "/" (and "\" in a special
// address), with "." and ".." resolved; begins with "/".
void AppendPath(std::string& out, const Points& s, std::size_t from, std::size_t to, bool special) {
    std::vector<std::string> segments;
    auto slash = [&](char32_t c) { return c == '/' || (special && c == '\\'); };
    std::size_t i = from;
    if (i < to && slash(s[i])) ++i;
    for (;;) {
        std::size_t end = i;
        while (end < to && !slash(s[end])) ++end;
        const bool last = end >= to;
        if (IsDoubleDot(s, i, end)) {
            // A ".." at the top has nothing to remove and is dropped, so a path cannot climb above
            // its root: "/a/../../b" becomes "/b".
            if (!segments.empty()) segments.pop_back();
            // A dot segment at the end leaves an empty segment behind, which keeps the closing
            // slash: "/a/b/.." becomes "/a/".
            if (last) segments.emplace_back();
        } else if (IsSingleDot(s, i, end)) {
            if (last) segments.emplace_back();
        } else {
            std::string seg;
            AppendPart(seg, s, i, end, Component::kPath);
            segments.push_back(std::move(seg));
        }
        if (last) break;
        i = end + 1;
    }
    for (const std::string& seg : segments) out += "/" + seg;
    if (segments.empty()) out += "/";
}

// The address without its leading and trailing C0 controls and spaces,
// and without every tab and line break inside.
Points TrimmedPoints(std::u16string_view address) {
    Points all = ToPoints(address);
    std::size_t begin = 0, end = all.size();
    while (begin < end && all[begin] <= 0x20) ++begin;
    while (end > begin && all[end - 1] <= 0x20) --end;
    Points s;
    for (std::size_t i = begin; i < end; ++i)
        if (all[i] != '\t' && all[i] != '\n' && all[i] != '\r') s.push_back(all[i]);
    return s;
}

// The scheme in lower case, and i past its ":".
bool ReadScheme(const Points& s, std::size_t& i, std::string* scheme, const char** why) {
    if (s.empty() || !IsAsciiAlpha(s[0])) {
        *why = "an address without a scheme";
        return false;
    }
    while (i < s.size() && (IsAsciiAlpha(s[i]) || IsAsciiDigit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.'))
        scheme->push_back(static_cast<char>(AsciiLower(s[i++])));
    if (i >= s.size() || s[i] != ':') {
        *why = "an address without a scheme";
        return false;
    }
    ++i;
    return true;
}

// The digits of s[from, stop) as a port number.
bool ReadPort(const Points& s, std::size_t from, std::size_t stop, std::uint32_t* port, const char** why) {
    *port = 0;
    // Checking the range after each digit keeps the value small enough never to overflow. Leading
    // zeros are accepted, and an empty range gives 0, which the caller does not write.
    for (std::size_t k = from; k < stop; ++k) {
        if (!IsAsciiDigit(s[k])) {
            *why = "a bad port";
            return false;
        }
        *port = *port * 10 + (s[k] - '0');
        if (*port > 65535) {
            *why = "a bad port";
            return false;
        }
    }
    return true;
}

// The authority s[i, stop) after its "//": user and password, host, and a
// port unless it is the scheme's own.
bool AppendAuthority(std::string& out, const Points& s, std::size_t i, std::size_t stop, bool special,
                     const std::string& scheme, const char** why) {
    // The user part ends at the last "@"; the port starts at the last ":"
    // outside brackets.
    std::size_t at = std::u32string::npos;
    for (std::size_t k = i; k < stop; ++k)
        if (s[k] == '@') at = k;
    std::size_t hostFrom = i;
    if (at != std::u32string::npos) {
        std::size_t colon = i;
        while (colon < at && s[colon] != ':') ++colon;
        std::string user, password;
        AppendPart(user, s, i, colon, Component::kUserinfo);
        if (colon < at) AppendPart(password, s, colon + 1, at, Component::kUserinfo);
        // An empty password loses its ":", and a user part with nothing in it loses its "@" too.
        if (!user.empty() || !password.empty()) out += user + (password.empty() ? "" : ":" + password) + "@";
        hostFrom = at + 1;
    }
    std::size_t portAt = stop;
    bool bracket = false;
    for (std::size_t k = hostFrom; k < stop; ++k) {
        if (s[k] == '[') bracket = true;
        if (s[k] == ']') bracket = false;
        // With several colons the last one wins and the others stay in the host, which ParseHost
        // then refuses: "a:1:2" fails because of the host "a:1".
        if (s[k] == ':' && !bracket) portAt = k;
    }
    const Points rawHost(s.begin() + hostFrom, s.begin() + portAt);
    if (rawHost.empty() && (special || at != std::u32string::npos || portAt < stop)) {
        *why = "an address without a host";
        return false;
    }
    std::string host;
    if (!rawHost.empty() && !ParseHost(rawHost, special, &host, why)) return false;
    out += host;
    if (portAt < stop) {
        std::uint32_t port = 0;
        if (!ReadPort(s, portAt + 1, stop, &port, why)) return false;
        if (portAt + 1 < stop && static_cast<int>(port) != DefaultPort(scheme)) out += ":" + std::to_string(port);
    }
    return true;
}

}  // namespace

// On success result, if given, holds the new text; on failure it is left unchanged and why points
// to a string literal, which the caller may keep without copying. Either pointer may be null.
bool CanonicaliseAddress(std::u16string_view address, CanonicalAddress* result, const char** why) {
    const char* ignored = nullptr;
    if (why == nullptr) why = &ignored;
    const Points s = TrimmedPoints(address);
    std::size_t i = 0;
    std::string scheme;
    if (!ReadScheme(s, i, &scheme, why)) return false;
    const bool special = IsSpecial(scheme);
    std::string out = scheme + ":";
    std::size_t head = 0;
    auto endOf = [&](std::size_t from, auto stop) {
        while (from < s.size() && !stop(s[from])) ++from;
        return from;
    };
    const bool authority = special || (i + 1 < s.size() && s[i] == '/' && s[i + 1] == '/');
    if (authority) {
        if (special) {
            while (i < s.size() && (s[i] == '/' || s[i] == '\\')) ++i;
        } else {
            i += 2;
        }
        const std::size_t stop = endOf(i, [&](char32_t c) {
            return c == '/' || c == '?' || c == '#' || (special && c == '\\');
        });
        out += "//";
        if (!AppendAuthority(out, s, i, stop, special, scheme, why)) return false;
        // The head ends before the path, so it covers scheme, user part, host and port.
        // LinkToolTip shows this much uncut, and reads a length of 0 as not being a web address;
        // each branch here sets it past the scheme.
        head = out.size();
        i = stop;
        const std::size_t pathEnd = endOf(i, [](char32_t c) { return c == '?' || c == '#'; });
        if (special || i < pathEnd) AppendPath(out, s, i, pathEnd, special);
        i = pathEnd;
    } else if (i < s.size() && s[i] == '/') {
        head = out.size();
        const std::size_t pathEnd = endOf(i, [](char32_t c) { return c == '?' || c == '#'; });
        AppendPath(out, s, i, pathEnd, false);
        i = pathEnd;
    } else {
        // An opaque path (mailto:ops@example.com): it is what decides where
        // the address goes.
        const std::size_t pathEnd = endOf(i, [](char32_t c) { return c == '?' || c == '#'; });
        AppendPart(out, s, i, pathEnd, Component::kOpaque);
        head = out.size();
        i = pathEnd;
    }
    if (i < s.size() && s[i] == '?') {
        const std::size_t queryEnd = endOf(i + 1, [](char32_t c) { return c == '#'; });
        out += "?";
        AppendPart(out, s, i + 1, queryEnd, Component::kQuery);
        i = queryEnd;
    }
    if (i < s.size() && s[i] == '#') {
        out += "#";
        AppendPart(out, s, i + 1, s.size(), Component::kFragment);
    }
    if (result) {
        // The text is pure ASCII by now, so widening it char by char is exact and head counts the
        // same characters in both strings.
        result->text.assign(out.begin(), out.end());
        result->headLength = head;
    }
    return true;
}

std::u16string ReadableAddress(const CanonicalAddress& address) {
    const std::u16string& t = address.text;
    // The head is copied without decoding, so headLength also fits the returned text, and
    // LinkToolTip can cut at it.
    std::u16string out = t.substr(0, address.headLength);
    auto hex = [](char16_t c) { return IsHex(c); };
    for (std::size_t i = address.headLength; i < t.size();) {
        // A run of escapes of bytes at or above 0x80: decode it when it is
        // UTF-8 of characters that are safe to show.
        std::string bytes;
        std::size_t j = i;
        // Stops at the first escape below 0x80. Such escapes stay as they are, because a decoded
        // "%2F" or "%23" would look like a separator that the address does not have.
        while (j + 2 < t.size() && t[j] == '%' && hex(t[j + 1]) && hex(t[j + 2]) &&
               HexDigit(t[j + 1]) >= 8) {
            bytes.push_back(static_cast<char>(HexDigit(t[j + 1]) * 16 + HexDigit(t[j + 2])));
            j += 3;
        }
        if (bytes.empty()) {
            out.push_back(t[i++]);
            continue;
        }
        const std::optional<Points> points = FromUtf8(bytes);
        bool safe = points.has_value();
        if (safe) {
            for (char32_t c : *points) {
                // One character of these kinds keeps the whole run in its escaped form. They
                // include C1 controls, the special spaces, direction marks and other invisible
                // characters, which could make the shown address read as a different one.
                const bool hidden = c < 0xA0 || c == 0xAD || (c >= 0x2000 && c <= 0x206F) || c == 0xFEFF ||
                                    (c >= 0xFFF0 && c <= 0xFFFF) || (c >= 0xE0000 && c <= 0xE007F) ||
                                    c == 0x061C || c == 0x180E || c == 0x3000;
                if (hidden) safe = false;
            }
        }
        if (!safe) {
            out.append(t, i, j - i);
        } else {
            for (char32_t c : *points) {
                if (c >= 0x10000) {
                    // Splits a code point above U+FFFF into a surrogate pair: U+1F600 leaves
                    // 0xF600, which gives 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00.
                    out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
                    out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
                } else {
                    out.push_back(static_cast<char16_t>(c));
                }
            }
        }
        i = j;
    }
    return out;
}

}  // namespace ql
