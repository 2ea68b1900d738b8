// The HTML element names that the parser, the serialiser and the layout
// treat specially, as a small enum so that those checks are integer
// compares. Every other name is Tag::Unknown; the element keeps its name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ql::html {

#define QL_HTML_TAGS(X) \
    X(a, "a") X(address, "address") X(applet, "applet") X(area, "area") X(article, "article") \
    X(aside, "aside") X(b, "b") X(base, "base") X(basefont, "basefont") X(bgsound, "bgsound") \
    X(big, "big") X(blockquote, "blockquote") X(body, "body") X(br, "br") X(button, "button") \
    X(caption, "caption") X(center, "center") X(code, "code") X(col, "col") \
    X(colgroup, "colgroup") X(dd, "dd") X(details, "details") X(dialog, "dialog") X(dir, "dir") \
    X(div, "div") X(dl, "dl") X(dt, "dt") X(em, "em") X(embed, "embed") X(fieldset, "fieldset") \
    X(figcaption, "figcaption") X(figure, "figure") X(font, "font") X(footer, "footer") \
    X(form, "form") X(frame, "frame") X(frameset, "frameset") X(h1, "h1") X(h2, "h2") \
    X(h3, "h3") X(h4, "h4") X(h5, "h5") X(h6, "h6") X(head, "head") X(header, "header") \
    X(hgroup, "hgroup") X(hr, "hr") X(html, "html") X(i, "i") X(iframe, "iframe") \
    X(image, "image") X(img, "img") X(input, "input") X(keygen, "keygen") X(label, "label") \
    X(li, "li") X(link, "link") X(listing, "listing") X(main, "main") X(marquee, "marquee") \
    X(math, "math") X(menu, "menu") X(meta, "meta") X(nav, "nav") X(nobr, "nobr") \
    X(noembed, "noembed") X(noframes, "noframes") X(noscript, "noscript") X(object, "object") \
    X(ol, "ol") X(optgroup, "optgroup") X(option, "option") X(p, "p") X(param, "param") \
    X(plaintext, "plaintext") X(pre, "pre") X(rb, "rb") X(rp, "rp") X(rt, "rt") X(rtc, "rtc") \
    X(ruby, "ruby") X(s, "s") X(script, "script") X(search, "search") X(section, "section") \
    X(select, "select") X(small, "small") X(source, "source") X(span, "span") \
    X(strike, "strike") X(strong, "strong") X(style, "style") X(sub, "sub") \
    X(summary, "summary") X(sup, "sup") X(svg, "svg") X(table, "table") X(tbody, "tbody") \
    X(td, "td") X(template_, "template") X(textarea, "textarea") X(tfoot, "tfoot") X(th, "th") \
    X(thead, "thead") X(title, "title") X(tr, "tr") X(track, "track") X(tt, "tt") X(u, "u") \
    X(ul, "ul") X(var, "var") X(wbr, "wbr") X(xmp, "xmp") X(abbr, "abbr") X(cite, "cite") \
    X(dfn, "dfn") X(kbd, "kbd") X(mark, "mark") X(q, "q") X(samp, "samp") X(time, "time") \
    X(ins, "ins") X(del, "del") X(canvas, "canvas") X(video, "video") X(audio, "audio") \
    X(picture, "picture") X(map, "map") X(legend, "legend") X(output, "output") \
    X(progress, "progress") X(meter, "meter") X(datalist, "datalist")

enum class Tag : std::uint16_t {
    Unknown = 0,
#define QL_TAG_ENUM(id, name) id,
    QL_HTML_TAGS(QL_TAG_ENUM)
#undef QL_TAG_ENUM
    Count_
};

// The tag of a lower-case HTML element name; Tag::Unknown when it is none
// of the above. Keywords get a trailing underscore (Tag::template_).
Tag LookupTag(std::u16string_view lowerName);
// The lower-case name of a known tag ("" for Unknown).
std::u16string_view TagName(Tag t);
// The same as a string of static storage, which elements name themselves by.
const std::u16string& TagNameString(Tag t);

}  // namespace ql::html
