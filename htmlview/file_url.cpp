/*
 * Turns file: addresses and plain image sources into Windows paths by working on the text alone,
 * without touching the disk. ImageSourceToPath hands a file: address to FileUrlToPath and joins
 * other relative sources to the base folder; both trim the input first and change slashes in one
 * shared helper. The result may name a share or a device, since neither function calls
 * NotLocalDiskPath: a caller that wants local disk files only has to run that check on the
 * finished path. Nothing is kept between calls.
 */
#include "htmlview/file_url.h"

#include "htmlview/ascii.h"

namespace ql {

namespace {

using html::IsAsciiAlpha;
using html::StartsWithIgnoreAsciiCase;

std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && html::IsAsciiWhitespace(s.front())) s.remove_prefix(1);
    while (!s.empty() && html::IsAsciiWhitespace(s.back())) s.remove_suffix(1);
    return s;
}

std::u16string Backslashes(std::u16string_view s) {
    std::u16string out(s);
    for (auto& c : out)
        if (c == '/') c = '\\';
    // "C|/" is the old spelling of a drive in file addresses.
    if (out.size() >= 2 && IsAsciiAlpha(out[0]) && out[1] == '|') out[1] = ':';
    return out;
}

// The length of the scheme of s: a letter, then letters, digits, "+", "-"
// or ".", then ":". One letter followed by ":" is a drive, not a scheme.
std::size_t SchemeLength(std::u16string_view s) {
    std::size_t i = 0;
    if (s.empty() || !IsAsciiAlpha(s[0])) return 0;
    while (i < s.size() && (IsAsciiAlpha(s[i]) || html::IsAsciiDigit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.'))
        ++i;
    return i >= 2 && i < s.size() && s[i] == ':' ? i : 0;
}

// A part of a path that Windows takes as a device, whatever the folder and
// whatever follows a dot ("nul.txt", "COM1 .bmp").
bool IsDeviceName(std::u16string_view part) {
    // Without a dot, find gives npos and the whole part is compared. "nul .tar.gz" is cut to "nul
    // " here and to "nul" by the loop.
    std::u16string_view base = part.substr(0, part.find('.'));
    while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.remove_suffix(1);
    static constexpr std::u16string_view kNames[] = {u"con", u"prn", u"aux", u"nul", u"conin$", u"conout$"};
    for (std::u16string_view name : kNames)
        if (html::EqualsIgnoreAsciiCase(base, name)) return true;
    // The exact size matters: "com10" has five code units and is an ordinary name.
    if (base.size() == 4 && (StartsWithIgnoreAsciiCase(base, u"com") || StartsWithIgnoreAsciiCase(base, u"lpt"))) {
        const char16_t d = base[3];
        // Superscript digits count too.
        return (d >= '0' && d <= '9') || d == u'\u00B9' || d == u'\u00B2' || d == u'\u00B3';
    }
    return false;
}

}  // namespace

std::u16string UrlScheme(std::u16string_view address) {
    return html::AsciiLower(address.substr(0, SchemeLength(address)));
}

// The order of the tests picks the reason: "\\?\C:\x" also starts like a network path, so the
// device test comes first. Past the relative path test the text is known to start with a letter,
// ":" and a separator, which is why both loops start at 3.
const char* NotLocalDiskPath(std::u16string_view path) {
    auto slash = [](char16_t c) { return c == '\\' || c == '/'; };
    if (path.size() >= 2 && slash(path[0]) && slash(path[1])) {
        if (path.size() >= 3 && (path[2] == '?' || path[2] == '.')) return "a device path";
        return "a network path";
    }
    if (!path.empty() && slash(path[0])) return "a path without a drive";
    if (path.size() < 3 || !IsAsciiAlpha(path[0]) || path[1] != ':' || !slash(path[2])) return "a relative path";
    for (std::size_t i = 3; i < path.size(); ++i) {
        const char16_t c = path[i];
        if (c < 0x20 || c == 0x7F) return "a control character";
        if (c == '"') return "a quoted path or one with arguments";
        if (c == ':') return "a stream or device suffix";
        if (c == '*' || c == '?' || c == '<' || c == '>' || c == '|') return "a wildcard or pipe character";
    }
    std::size_t start = 3;
    // "<=" admits the empty part after a trailing separator, where substr is still valid. For
    // "C:\a\nul" the parts tested are "a" and "nul".
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !slash(path[end])) ++end;
        if (IsDeviceName(path.substr(start, end - start))) return "a device name";
        start = end + 1;
    }
    return nullptr;
}

// The number of slashes after "file:" decides the form: two introduce a host, four or more a
// share, and none, one or three a path as it stands. *path is written only on success.
bool FileUrlToPath(std::u16string_view url, std::u16string* path) {
    std::u16string_view u = Trim(url);
    if (!StartsWithIgnoreAsciiCase(u, u"file:")) return false;
    u.remove_prefix(5);
    std::size_t slashes = 0;
    while (slashes < u.size() && (u[slashes] == '/' || u[slashes] == '\\')) ++slashes;
    std::u16string_view rest = u.substr(slashes);
    // Query and fragment are not part of the file's name.
    if (std::size_t q = rest.find_first_of(u"?#"); q != std::u16string_view::npos) rest = rest.substr(0, q);
    if (rest.empty()) return false;
    std::u16string out;
    if (slashes == 2) {
        // file://host/path: a share on host, unless the host is local.
        std::size_t end = rest.find_first_of(u"/\\");
        std::u16string_view host = rest.substr(0, end);
        std::u16string_view tail = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
        // The size test keeps a host such as "localhost2" from passing on its prefix.
        if (StartsWithIgnoreAsciiCase(host, u"localhost") && host.size() == 9) {
            if (tail.empty()) return false;
            out = Backslashes(tail);
        } else if (host.size() == 2 && IsAsciiAlpha(host[0]) && (host[1] == ':' || host[1] == '|')) {
            out = Backslashes(rest);  // file://C:/x, seen in the wild
        } else {
            out = u"\\\\" + Backslashes(rest);
        }
    } else if (slashes >= 4) {
        out = u"\\\\" + Backslashes(rest);
    } else {
        out = Backslashes(rest);
    }
    *path = std::move(out);
    return true;
}

bool ImageSourceToPath(std::u16string_view src, const std::u16string& baseFolder, std::u16string* path) {
    std::u16string_view s = Trim(src);
    if (s.empty()) return false;
    if (StartsWithIgnoreAsciiCase(s, u"file:")) return FileUrlToPath(s, path);
    if (SchemeLength(s) > 0) return false;
    bool absolute = (s.size() >= 2 && IsAsciiAlpha(s[0]) && s[1] == ':') || s[0] == '\\' || s[0] == '/';
    if (absolute || baseFolder.empty()) {
        *path = Backslashes(s);
    } else {
        *path = baseFolder + u"\\" + Backslashes(s);
    }
    return true;
}

}  // namespace ql
