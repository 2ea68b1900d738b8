// The canonical form of a web, mail or other scheme address that a click
// hands to the shell. The address is parsed and serialised as the WHATWG
// URL standard does (https://url.spec.whatwg.org/#url-parsing), and then
// every character that a command line or the shell would read is
// percent-encoded as well, so that the handler the shell starts receives
// one argument that means what the author wrote:
//
//   - space, control characters, quotes (" ' `), < > ^ | { } \ and every
//     "%" that does not start a valid escape are always encoded;
//   - "&" is encoded everywhere but in the query, where it separates the
//     fields and encoding it would change what the server receives (it
//     means nothing to CreateProcess, and with no quote or space in the
//     address it cannot end the handler's argument);
//   - every character outside ASCII is encoded as UTF-8, and a host outside
//     ASCII is written in its ASCII form ("xn--"), so what the user sees in
//     the tooltip is what the shell gets.
//
// The host's ASCII form maps fullwidth ASCII to ASCII and lower-cases the
// Latin, Greek and Cyrillic alphabets, then punycode-encodes each label.
// The rest of IDNA's mapping and its normalisation (UTS #46) are not done:
// a host that needs them reaches the shell encoded as written, which may
// name another host than a browser would map it to, never a host that the
// tooltip does not show.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ql {

struct CanonicalAddress {
    std::u16string text;        // printable ASCII only
    std::size_t headLength = 0;  // scheme, user part, host and port: what decides where it goes
};

// Canonicalises an absolute address of any scheme. False, with why set to
// a few words, when the address is not one (no scheme, a bad host or port).
bool CanonicaliseAddress(std::u16string_view address, CanonicalAddress* out, const char** why);

// The canonical address for a reader: escapes of letters outside ASCII in
// the path, query and fragment shown as the letters; escapes of format and
// direction characters, which could disguise the rest, stay escaped.
std::u16string ReadableAddress(const CanonicalAddress& address);

}  // namespace ql
