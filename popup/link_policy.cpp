#include "popup/link_policy.h"

#include <algorithm>
#include <iterator>

#include "htmlview/ascii.h"
#include "htmlview/file_url.h"
#include "htmlview/utf8.h"
#include "popup/web_address.h"

namespace ql {
namespace {

// The attachment manager's documented high-risk types, with the later
// additions of its built-in list (PowerShell, ClickOnce, gadgets, package
// and disk-image types). Lower case, without the dot, sorted.
constexpr std::u16string_view kHighRisk[] = {
    u"ade", u"adp", u"app", u"application", u"appref-ms", u"appx", u"appxbundle", u"asp", u"bas",
    u"bat", u"cer", u"chm", u"cmd", u"cnt", u"com", u"cpl", u"crt", u"csh", u"der", u"diagcab",
    u"dll", u"exe", u"fxp", u"gadget", u"grp", u"hlp", u"hpj", u"hta", u"img", u"inf", u"ins",
    u"iso", u"isp", u"its", u"jar", u"jnlp", u"js", u"jse", u"ksh", u"library-ms", u"lnk", u"mad",
    u"maf", u"mag", u"mam", u"maq", u"mar", u"mas", u"mat", u"mau", u"mav", u"maw", u"mcf", u"mda",
    u"mdb", u"mde", u"mdt", u"mdw", u"mdz", u"msc", u"msh", u"msh1", u"msh1xml", u"msh2",
    u"msh2xml", u"mshxml", u"msi", u"msix", u"msixbundle", u"msp", u"mst", u"msu", u"ocx", u"ops",
    u"pcd", u"pif", u"plg", u"prf", u"prg", u"ps1", u"ps1xml", u"ps2", u"ps2xml", u"psc1", u"psc2",
    u"psd1", u"psm1", u"pst", u"reg", u"scf", u"scr", u"sct", u"search-ms", u"searchconnector-ms",
    u"settingcontent-ms", u"shb", u"shs", u"sys", u"tmp", u"url", u"vb", u"vbe", u"vbp", u"vbs",
    u"vhd", u"vhdx", u"vsmacros", u"vss", u"vst", u"vsw", u"website", u"ws", u"wsb", u"wsc", u"wsf", u"wsh",
    u"xbap", u"xll", u"xnk",
};
static_assert(std::is_sorted(std::begin(kHighRisk), std::end(kHighRisk)));

// What a click opens: documents, pictures, sounds and videos whose usual
// handlers show them and run nothing. A list of bad types always misses
// one (a Python install makes .py run), so anything else is only shown in
// its folder. Office types that carry macros (.doc, .docm, .xls, ...) are
// not here. Sorted.
constexpr std::u16string_view kOpenableTypes[] = {
    u"aac", u"avi", u"bmp", u"csv", u"docx", u"flac", u"gif", u"ini", u"jpeg", u"jpg", u"log", u"m4a",
    u"m4v", u"md", u"mkv", u"mov", u"mp3", u"mp4", u"odp", u"ods", u"odt", u"ogg", u"pdf", u"png",
    u"pptx", u"rtf", u"tif", u"tiff", u"txt", u"wav", u"webm", u"webp", u"wma", u"wmv", u"xlsx",
};
static_assert(std::is_sorted(std::begin(kOpenableTypes), std::end(kOpenableTypes)));

int HexValue(char16_t c) {
    if (html::IsAsciiDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// File addresses escape as URLs do ("%20", UTF-8 bytes); false when an
// escape is broken.
bool Unescape(std::u16string_view s, std::u16string* out) {
    if (s.find('%') == std::u16string_view::npos) {
        *out = std::u16string(s);
        return true;
    }
    std::u16string result;
    std::string bytes;
    auto flush = [&] {
        result += html::FromUtf8(bytes);
        bytes.clear();
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            const int hi = i + 2 < s.size() ? HexValue(s[i + 1]) : -1;
            const int lo = hi >= 0 ? HexValue(s[i + 2]) : -1;
            if (lo < 0) return false;
            bytes.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
            continue;
        }
        flush();
        result.push_back(s[i]);
    }
    flush();
    *out = std::move(result);
    return true;
}

// True when the shell would find an environment variable in path: a
// "%NAME%" whose NAME is set. Such a path is refused rather than expanded,
// whatever the shell would make of it.
bool NamesEnvironmentVariable(const std::u16string& path, Os& os) {
    std::size_t open = path.find('%');
    while (open != std::u16string::npos) {
        const std::size_t close = path.find('%', open + 1);
        if (close == std::u16string::npos) return false;
        bool found = false;
        if (close > open + 1) os.GetEnvironmentVariable(std::u16string_view(path).substr(open + 1, close - open - 1), &found);
        if (found) return true;
        open = close;
    }
    return false;
}

// The type of the last part of a path, as Windows reads it: trailing dots
// and spaces do not count ("a.exe." is a.exe). Empty when it has none.
std::u16string ExtensionOf(std::u16string_view path) {
    std::u16string_view name = path.substr(path.find_last_of(u"\\/") + 1);
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::u16string_view::npos || dot + 1 == name.size()) return {};
    return html::AsciiLower(name.substr(dot));
}

// The start of an executable file: Windows' (and DOS's) "MZ", a Unix
// program's "\x7F" "ELF", or a script's "#!", each of which a shell may run.
bool IsProgram(std::string_view start) {
    return start.substr(0, 2) == "MZ" || start.substr(0, 2) == "ZM" || start.substr(0, 4) == "\x7F" "ELF" ||
           start.substr(0, 2) == "#!";
}

LinkDecision Refused(const char* reason) { return LinkDecision{false, false, {}, reason}; }
LinkDecision Opened(std::u16string target, const char* reason) {
    return LinkDecision{true, false, std::move(target), reason};
}
LinkDecision ShownInFolder(std::u16string target, const char* reason) {
    return LinkDecision{true, true, std::move(target), reason};
}

bool IsOpenableType(const std::u16string& extension) {
    return extension.size() > 1 &&
           std::binary_search(std::begin(kOpenableTypes), std::end(kOpenableTypes),
                              std::u16string_view(extension).substr(1));
}

// A drive of this machine: a network drive is refused like a UNC path,
// and so is a drive the platform cannot tell.
const char* NotLocalDrive(const std::u16string& path, Os& os) {
    switch (os.GetDriveTypeW(path.substr(0, 2) + u"\\")) {
    case Os::kDriveFixed:
    case Os::kDriveRemovable:
    case Os::kDriveCdrom:
    case Os::kDriveRamdisk: return nullptr;
    case Os::kDriveRemote: return "a network drive";
    default: return "a drive that is not there";
    }
}

LinkDecision DecidePath(std::u16string path, Os& os, LinkLookup lookup) {
    for (char16_t& c : path)
        if (c == '/') c = '\\';
    if (const char* why = NotLocalDiskPath(path)) return Refused(why);
    if (path.size() > kMaxShellTarget) return Refused("a path too long to open");
    if (const char* why = NotLocalDrive(path, os)) return Refused(why);
    if (path.find('%') != std::u16string::npos && NamesEnvironmentVariable(path, os))
        return Refused("an environment variable");
    if (lookup == LinkLookup::kAddressOnly) return Opened(std::move(path), "a path");
    const std::uint32_t attributes = os.GetFileAttributesW(path);
    if (attributes == Os::kNoFileAttributes) return Refused("nothing at that path");
    if (attributes & Os::kFileAttributeDevice) return Refused("a device");
    if (attributes & Os::kFileAttributeDirectory) return Opened(std::move(path), "a folder");
    const std::u16string extension = ExtensionOf(path);
    // The shell may run a file without a type as a program.
    if (extension.empty()) return Refused("a file without a type");
    if (IsHighRiskType(extension, os)) return Refused("a high-risk file type");
    if (!IsOpenableType(extension)) return ShownInFolder(std::move(path), "a file that is not a document");
    // A shell may start a program whatever its name: Wine's runs any
    // executable file it is given before it looks at the file's type.
    std::string start;
    if (!os.ReadFileStart(path, 4, &start)) return Refused("a file that cannot be read");
    if (IsProgram(start)) return Refused("a program under another name");
    return Opened(std::move(path), "a document");
}

// True when text has a "%NAME%" whose NAME is set: a shell that expands
// variables in what it is given would replace it.
bool ExpandsVariable(const std::u16string& text, Os& os) { return NamesEnvironmentVariable(text, os); }

// A mail address that asks the mail program to attach a file: some
// programs honour "attach=" or "attachment=" and would send a local file
// with the mail the user only meant to write.
bool AsksForAttachment(const std::u16string& canonical) {
    if (canonical.compare(0, 7, u"mailto:") != 0) return false;
    const std::size_t query = canonical.find('?');
    if (query == std::u16string::npos) return false;
    std::size_t i = query + 1;
    const std::size_t end = std::min(canonical.find('#'), canonical.size());
    while (i < end) {
        std::size_t next = std::min(canonical.find('&', i), end);
        std::u16string_view field = std::u16string_view(canonical).substr(i, next - i);
        std::u16string key;
        if (!Unescape(field.substr(0, field.find('=')), &key)) key = std::u16string(field.substr(0, field.find('=')));
        key = html::AsciiLower(key);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        while (!key.empty() && key.front() == ' ') key.erase(key.begin());
        if (key == u"attach" || key == u"attachment") return true;
        i = next + 1;
    }
    return false;
}

LinkDecision DecideWebAddress(std::u16string_view address, const char* reason, Os& os) {
    CanonicalAddress canonical;
    const char* why = nullptr;
    if (!CanonicaliseAddress(address, &canonical, &why)) return Refused(why);
    if (AsksForAttachment(canonical.text)) return Refused("a mail address that attaches a file");
    if (canonical.text.size() > kMaxShellTarget) return Refused("an address too long to open");
    // Valid escapes keep their "%": "%41%42%" could still name a variable.
    if (ExpandsVariable(canonical.text, os)) return Refused("an environment variable");
    LinkDecision decision = Opened(std::move(canonical.text), reason);
    decision.headLength = canonical.headLength;
    return decision;
}

bool SchemeAllowedByUser(const std::u16string& scheme, Os& os) {
    std::u16string list;
    if (!os.ReadUserSettingString(kAllowedSchemesKey, kAllowedSchemesValue, &list)) return false;
    list = html::AsciiLower(list);
    std::size_t i = 0;
    while (i < list.size()) {
        auto separator = [](char16_t c) { return c == ';' || c == ',' || c == ' ' || c == '\t'; };
        while (i < list.size() && separator(list[i])) ++i;
        std::size_t end = i;
        while (end < list.size() && !separator(list[end])) ++end;
        std::u16string_view name = std::u16string_view(list).substr(i, end - i);
        if (!name.empty() && name.back() == ':') name.remove_suffix(1);
        if (!name.empty() && name == scheme) return true;
        i = end;
    }
    return false;
}

}  // namespace

bool IsHighRiskType(std::u16string_view extension, Os& os) {
    if (extension.size() < 2 || extension[0] != '.') return true;
    const std::u16string lower = html::AsciiLower(extension.substr(1));
    if (std::binary_search(std::begin(kHighRisk), std::end(kHighRisk), std::u16string_view(lower))) return true;
    return os.AssocIsDangerous(u"." + lower);
}

LinkDecision DecideLink(std::u16string_view address, Os& os, LinkLookup lookup) {
    if (address.empty()) return Refused("an empty address");
    for (char16_t c : address)
        if (c < 0x20 || c == 0x7F) return Refused("a control character");
    const std::u16string scheme = UrlScheme(address);
    if (scheme.empty()) return DecidePath(std::u16string(address), os, lookup);
    if (scheme == u"http" || scheme == u"https" || scheme == u"mailto")
        return DecideWebAddress(address, "a web or mail address", os);
    if (scheme == u"file") {
        std::u16string raw, path;
        if (!FileUrlToPath(address, &raw)) return Refused("a file address without a path");
        if (!Unescape(raw, &path)) return Refused("a broken escape");
        return DecidePath(std::move(path), os, lookup);
    }
    if (SchemeAllowedByUser(scheme, os)) return DecideWebAddress(address, "a scheme the user allows", os);
    return Refused("a scheme that is not allowed");
}

}  // namespace ql

namespace ql {
namespace {

std::u16string Widen(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// Cuts never split a surrogate pair.
std::size_t AtPoint(std::u16string_view s, std::size_t i) {
    if (i > 0 && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF) --i;
    return i;
}

// text with its middle shortened to an ellipsis when it is longer than
// keepStart + keepEnd characters.
std::u16string Shortened(std::u16string_view text, std::size_t keepStart, std::size_t keepEnd) {
    if (text.size() <= keepStart + keepEnd + 1) return std::u16string(text);
    const std::size_t start = AtPoint(text, keepStart);
    const std::size_t end = AtPoint(text, text.size() - keepEnd);
    return std::u16string(text.substr(0, start)) + u"\u2026" + std::u16string(text.substr(end));
}

// Direction and invisible format characters are shown by their code, so a
// name cannot be made to read as another ("txt.exe" behind a right-to-left
// override reads "exe.txt"); so are line breaks, which would end the line.
std::u16string Visible(std::u16string_view text) {
    std::u16string out;
    for (char16_t c : text) {
        const bool hidden = c < 0x20 || c == 0x7F || c == 0xAD || c == 0x061C || c == 0x180E ||
                            (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
                            (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
        if (!hidden) {
            out.push_back(c);
            continue;
        }
        static constexpr char16_t kHex[] = u"0123456789ABCDEF";
        out += u"[U+";
        for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 15]);
        out += u"]";
    }
    return out;
}

bool ContainsVoidCall(std::u16string_view address) {
    return html::AsciiLower(address).find(u"void(") != std::u16string::npos;
}

}  // namespace

std::u16string LinkToolTip(std::u16string_view address, Os& os) {
    // A refused address may be of any length: only its ends are shown.
    auto refused = [&](std::u16string why) {
        return Visible(Shortened(address, 100, 60)) + u"\nDoes not open: " + why;
    };
    if (ContainsVoidCall(address)) return refused(u"a script address");
    const LinkDecision decision = DecideLink(address, os, LinkLookup::kAddressOnly);
    if (!decision.open) {
        std::u16string why = Widen(decision.reason);
        if (std::string_view(decision.reason).find("too long") != std::string_view::npos)
            why += u" (at most " + Widen(std::to_string(kMaxShellTarget)) + u" characters)";
        return refused(why);
    }
    if (decision.showInFolder) return u"Shows in its folder: " + Visible(Shortened(decision.target, 40, 80));
    if (decision.headLength == 0) return Visible(Shortened(decision.target, 40, 80));
    // A web address: what decides where it goes is never cut.
    CanonicalAddress canonical{decision.target, decision.headLength};
    const std::u16string readable = ReadableAddress(canonical);
    return readable.substr(0, decision.headLength) +
           Shortened(std::u16string_view(readable).substr(decision.headLength), 40, 40);
}

}  // namespace ql
