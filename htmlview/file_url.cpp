#include "htmlview/file_url.h"

namespace ql {

namespace {

bool IsAsciiSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && IsAsciiSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsAsciiSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool IsLetter(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool StartsWithIgnoreCase(std::u16string_view s, std::u16string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char16_t a = s[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char16_t>(a + 32);
        if (a != b) return false;
    }
    return true;
}

std::u16string Backslashes(std::u16string_view s) {
    std::u16string out(s);
    for (auto& c : out)
        if (c == '/') c = '\\';
    // "C|/" is the old spelling of a drive in file addresses.
    if (out.size() >= 2 && IsLetter(out[0]) && out[1] == '|') out[1] = ':';
    return out;
}

// A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
// One letter followed by ":" is a drive, not a scheme.
bool HasScheme(std::u16string_view s) {
    std::size_t i = 0;
    if (s.empty() || !IsLetter(s[0])) return false;
    while (i < s.size() && (IsLetter(s[i]) || (s[i] >= '0' && s[i] <= '9') || s[i] == '+' || s[i] == '-' || s[i] == '.'))
        ++i;
    return i >= 2 && i < s.size() && s[i] == ':';
}

bool EqualsIgnoreCase(std::u16string_view s, std::u16string_view lower) {
    return s.size() == lower.size() && StartsWithIgnoreCase(s, lower);
}

// A part of a path that Windows takes as a device, whatever the folder and
// whatever follows a dot ("nul.txt", "COM1 .bmp").
bool IsDeviceName(std::u16string_view part) {
    std::u16string_view base = part.substr(0, part.find('.'));
    while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.remove_suffix(1);
    static constexpr std::u16string_view kNames[] = {u"con", u"prn", u"aux", u"nul", u"conin$", u"conout$"};
    for (std::u16string_view name : kNames)
        if (EqualsIgnoreCase(base, name)) return true;
    if (base.size() == 4 && (StartsWithIgnoreCase(base, u"com") || StartsWithIgnoreCase(base, u"lpt"))) {
        const char16_t d = base[3];
        // Superscript digits count too.
        return (d >= '0' && d <= '9') || d == u'\u00B9' || d == u'\u00B2' || d == u'\u00B3';
    }
    return false;
}

}  // namespace

const char* NotLocalDiskPath(std::u16string_view path) {
    auto slash = [](char16_t c) { return c == '\\' || c == '/'; };
    if (path.size() >= 2 && slash(path[0]) && slash(path[1])) {
        if (path.size() >= 3 && (path[2] == '?' || path[2] == '.')) return "a device path";
        return "a network path";
    }
    if (!path.empty() && slash(path[0])) return "a path without a drive";
    if (path.size() < 3 || !IsLetter(path[0]) || path[1] != ':' || !slash(path[2])) return "a relative path";
    for (std::size_t i = 3; i < path.size(); ++i) {
        const char16_t c = path[i];
        if (c < 0x20 || c == 0x7F) return "a control character";
        if (c == '"') return "a quoted path or one with arguments";
        if (c == ':') return "a stream or device suffix";
        if (c == '*' || c == '?' || c == '<' || c == '>' || c == '|') return "a wildcard or pipe character";
    }
    std::size_t start = 3;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !slash(path[end])) ++end;
        if (IsDeviceName(path.substr(start, end - start))) return "a device name";
        start = end + 1;
    }
    return nullptr;
}

bool FileUrlToPath(std::u16string_view url, std::u16string* path) {
    std::u16string_view u = Trim(url);
    if (!StartsWithIgnoreCase(u, u"file:")) return false;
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
        if (StartsWithIgnoreCase(host, u"localhost") && host.size() == 9) {
            if (tail.empty()) return false;
            out = Backslashes(tail);
        } else if (host.size() == 2 && IsLetter(host[0]) && (host[1] == ':' || host[1] == '|')) {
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
    if (StartsWithIgnoreCase(s, u"file:")) return FileUrlToPath(s, path);
    if (HasScheme(s)) return false;
    bool absolute = (s.size() >= 2 && IsLetter(s[0]) && s[1] == ':') || s[0] == '\\' || s[0] == '/';
    if (absolute || baseFolder.empty()) {
        *path = Backslashes(s);
    } else {
        *path = baseFolder + u"\\" + Backslashes(s);
    }
    return true;
}

}  // namespace ql
