// What a clicked link in a body may open. Bodies often come from outside
// (feed items, mail subjects, build logs), so a click must never run a
// program, send the user's credentials to another machine or hand the
// shell arguments or environment variables:
//
//   - http:, https: and mailto: addresses open through the shell in their
//     canonical form (popup/web_address.h), in which nothing means anything
//     to a command line or to the shell; one that still names a set
//     environment variable between two "%" is refused;
//   - a file: address or a plain path on a local drive (not a network
//     drive) opens when it names an existing folder, or an existing file
//     of a document, picture, sound or video type (kOpenableTypes) that is
//     not a program under another name; any other existing file that is
//     not of a high-risk type is shown selected in its folder, never
//     opened; the shell is given the checked path, never the address;
//   - any other scheme opens, canonical as a web address, only when the
//     user allows it by name in HKEY_CURRENT_USER\Software\Quenlow, value
//     AllowedLinkSchemes (REG_SZ, names separated by ";", "," or spaces,
//     e.g. "ms-settings; zoommtg");
//   - nothing longer than kMaxShellTarget characters goes to the shell.
//
// The "void(" rule stands before all this, in the link handler.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/os.h"

namespace ql {

struct LinkDecision {
    bool open = false;
    bool showInFolder = false;  // with open: select target in its folder instead
    std::u16string target;      // what the shell is given when open
    const char* reason = "";    // why, in a few words
    std::size_t headLength = 0;  // of a web target: scheme, user part, host, port
};

// The longest target handed to the shell. Windows documents 2,083
// characters as the most an address may have (INTERNET_MAX_URL_LENGTH),
// but Wine's shell copies the file it is given into a 1,024-character
// stack buffer behind a 52-character registry path while it looks for an
// application, and a longer address overruns it (seen at 985 characters).
// 900 leaves that buffer room to spare on both.
inline constexpr std::size_t kMaxShellTarget = 900;

// The registry value that lets further schemes through.
inline constexpr char16_t kAllowedSchemesKey[] = u"Software\\Quenlow";
inline constexpr char16_t kAllowedSchemesValue[] = u"AllowedLinkSchemes";

// What a decision may look at. A hover decides from the address alone: a
// path on a disk that stalls (a dead share behind a link that the platform
// shows as a plain file) must not hold the host's thread while the pointer
// only passes over a link.
enum class LinkLookup { kFiles, kAddressOnly };

// Decides from the address and what os reports of drives, files (unless
// kAddressOnly), file types, the environment and the user's allowed
// schemes; opens nothing. With kAddressOnly a path that passes the checks
// of the address is reported open as "a path", unchecked.
LinkDecision DecideLink(std::u16string_view address, Os& os, LinkLookup lookup = LinkLookup::kFiles);

// The text of the tooltip over a link: where a click goes, with what
// decides it (scheme, user part, host) first and in full and a long rest
// shortened in its middle; or why a click opens nothing. Decided from the
// address alone (kAddressOnly): a path is shown as it will be checked,
// and what the file is decides only at the click.
std::u16string LinkToolTip(std::u16string_view address, Os& os);

// The file types that Windows' attachment manager holds high-risk, and the
// shell's own verdict (AssocIsDangerous). extension has its dot.
bool IsHighRiskType(std::u16string_view extension, Os& os);

}  // namespace ql
