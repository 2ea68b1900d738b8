// Bodies built to stress layout and painting, each made to about a given
// number of UTF-16 units: shared by the layout scaling tests and the
// layout benchmark, so both measure the same shapes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace ql::testkit {

inline std::u16string Repeat(std::u16string_view s, std::size_t units) {
    std::u16string out;
    while (out.size() < units) out += s;
    return out;
}

// n openings then n closings, n as many as fit.
inline std::u16string Nest(std::u16string_view open, std::u16string_view close, std::size_t units) {
    std::size_t n = units / (open.size() + close.size());
    std::u16string out;
    for (std::size_t i = 0; i < n; ++i) out += open;
    for (std::size_t i = 0; i < n; ++i) out += close;
    return out;
}

struct StressBody {
    const char* name;
    std::function<std::u16string(std::size_t units)> make;
};

inline const StressBody kStressBodies[] = {
    {"article",
     [](std::size_t n) {
         return Repeat(u"<p>Lorem ipsum <b>dolor</b> sit amet, <a href=\"x.ini\">consectetur</a> adipiscing "
                       u"elit, sed do <i>eiusmod</i> tempor incididunt ut labore et dolore magna aliqua.</p>"
                       u"<ul><li>Ut enim ad minim veniam</li><li>quis nostrud exercitation</li></ul>"
                       u"<table><tr><th>Name</th><th>Size</th></tr><tr><td>report.doc</td><td>12 KB</td></tr>"
                       u"</table>",
                       n);
     }},
    {"mixed-words", [](std::size_t n) { return Repeat(u"lorem ipsum dolor sit amet, consectetur elit. ", n); }},
    {"long-word", [](std::size_t n) { return std::u16string(n, u'w'); }},
    {"runs-one-line", [](std::size_t n) { return Repeat(u"<b>ab</b><i>cd</i>", n); }},
    {"runs-nowrap", [](std::size_t n) { return u"<p style=\"white-space:nowrap\">" + Repeat(u"<b>ab</b> cd ", n); }},
    {"decorated-runs", [](std::size_t n) { return Repeat(u"<span style=\"background:#eee\">ab</span> cd ", n); }},
    {"deep-inline", [](std::size_t n) { return Nest(u"<b>x ", u"</b>", n); }},
    {"deep-decorated", [](std::size_t n) { return Nest(u"<span style=\"padding:1px\">x ", u"</span>", n); }},
    {"nested-lists", [](std::size_t n) { return Nest(u"<ul><li>x", u"</li></ul>", n); }},
    {"nested-tables", [](std::size_t n) { return Nest(u"<table><tr><td>x", u"</td></tr></table>", n); }},
    {"wide-table", [](std::size_t n) { return u"<table><tr>" + Repeat(u"<td>c</td>", n) + u"</tr></table>"; }},
    {"tall-table",
     [](std::size_t n) { return u"<table>" + Repeat(u"<tr><td>a</td><td>b c</td></tr>", n) + u"</table>"; }},
    {"deep-divs", [](std::size_t n) { return Nest(u"<div>x", u"</div>", n); }},
};

}  // namespace ql::testkit
