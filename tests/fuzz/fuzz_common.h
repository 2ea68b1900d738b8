// Shared pieces of the HTML layer's libFuzzer targets: how bytes become
// markup, an inert Os, the fragment contexts, and how a finding is
// reported.
//
// Input convention: the first byte chooses the context (or state) and the
// decoding; the rest is the markup, as UTF-8 (invalid bytes taken one by
// one as Latin-1) or, with the top bit of the first byte set, as raw
// UTF-16LE code units so that lone surrogates and NULs reach the parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "htmlview/dom.h"
#include "htmlview/utf8.h"
#include "platform/null_os.h"

namespace ql::fuzz {

using namespace ql::html;

inline std::u16string Decode(const std::uint8_t* p, std::size_t n, bool utf16) {
    std::u16string s;
    if (utf16) {
        for (std::size_t i = 0; i + 1 < n; i += 2) s.push_back(static_cast<char16_t>(p[i] | (p[i + 1] << 8)));
        return s;
    }
    for (std::size_t i = 0; i < n;) {
        std::uint8_t c = p[i];
        int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
        if (c < 0x80 || extra == 0 || i + extra >= n) {
            s.push_back(c);
            ++i;
            continue;
        }
        std::uint32_t cp = c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (!ok || cp > 0x10FFFF) {
            s.push_back(c);
            ++i;
            continue;
        }
        AppendCodePoint(s, cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return s;
}

inline std::u16string Input(const std::uint8_t* data, std::size_t size) {
    return Decode(data + 1, size - 1, (data[0] & 0x80) != 0);
}

// An Os whose clock steps a second a reading; the cleaning's scratch
// document is complete at once, so its wait is never reached.
class SteppingOs final : public ql::NullOs {
public:
    std::uint64_t TickCount() override { return ticks_ += 1000; }

private:
    std::uint64_t ticks_ = 0;
};

struct ContextName {
    const char16_t* name;
    Namespace ns;
};
constexpr ContextName kContexts[] = {
    {u"body", Namespace::Html},     {u"div", Namespace::Html},      {u"table", Namespace::Html},
    {u"tr", Namespace::Html},       {u"select", Namespace::Html},   {u"template", Namespace::Html},
    {u"textarea", Namespace::Html}, {u"script", Namespace::Html},   {u"html", Namespace::Html},
    {u"svg", Namespace::Svg},       {u"foreignObject", Namespace::Svg}, {u"math", Namespace::MathMl},
    {u"mi", Namespace::MathMl},     {u"annotation-xml", Namespace::MathMl}, {u"plaintext", Namespace::Html},
    {u"colgroup", Namespace::Html},
};

inline const ContextName& PickContext(std::uint8_t sel) {
    return kContexts[sel % (sizeof kContexts / sizeof kContexts[0])];
}

[[noreturn]] inline void Finding(const char* what, const std::string& a, const std::string& b) {
    std::fprintf(stderr, "finding: %s\n#first\n%s#second\n%s", what, a.c_str(), b.c_str());
    std::abort();
}

}  // namespace ql::fuzz
