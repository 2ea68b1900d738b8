// What a clicked link in a body may open. Bodies often come from outside
// (feed items, mail subjects, build logs), so a click must never run a
// program, send the user's credentials to another machine or hand the
// shell arguments or environment variables:
//
//   - http:, https: and mailto: addresses open through the shell as given;
//   - a file: address or a plain path opens only when it names, on a local
//     drive, an existing folder or an existing file of a type that is not
//     high-risk and that is not a program under another name; the shell is
//     given the checked path, never the address;
//   - any other scheme opens only when the user allows it by name in
//     HKEY_CURRENT_USER\Software\Quenlow, value AllowedLinkSchemes (REG_SZ,
//     names separated by ";", "," or spaces, e.g. "ms-settings; zoommtg").
//
// The "void(" rule stands before all this, in the link handler.
#pragma once

#include <string>
#include <string_view>

#include "platform/os.h"

namespace ql {

struct LinkDecision {
    bool open = false;
    std::u16string target;  // what the shell is given when open
    const char* reason = "";  // why, in a few words
};

// The registry value that lets further schemes through.
inline constexpr char16_t kAllowedSchemesKey[] = u"Software\\Quenlow";
inline constexpr char16_t kAllowedSchemesValue[] = u"AllowedLinkSchemes";

// Decides from the address alone and what os reports of files, file types,
// the environment and the user's allowed schemes; opens nothing.
LinkDecision DecideLink(std::u16string_view address, Os& os);

// The file types that Windows' attachment manager holds high-risk, and the
// shell's own verdict (AssocIsDangerous). extension has its dot.
bool IsHighRiskType(std::u16string_view extension, Os& os);

}  // namespace ql
