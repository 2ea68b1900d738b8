// Local paths from the file: addresses the view is given (the linked style
// sheet, image sources). Nothing is fetched from a network: only file:
// addresses and plain paths name something the view reads.
#pragma once

#include <string>
#include <string_view>

namespace ql {

// "file:///C:/Program Files/Notify/Pelmark.css" -> C:\Program Files\Notify\Pelmark.css
// "file://///server/share/Pelmark.css"         -> \\server\share\Pelmark.css
// "file://server/share/x.css"                  -> \\server\share\x.css
// The address is taken as it stands: the component writes it unescaped
// (spaces included), so "%" sequences are not decoded. False for any other
// scheme and for an address without a path.
bool FileUrlToPath(std::u16string_view url, std::u16string* path);

// An image source: a file: address or a plain path, relative ones taken
// from baseFolder (no trailing separator). False for other schemes.
bool ImageSourceToPath(std::u16string_view src, const std::u16string& baseFolder, std::u16string* path);

// The scheme of an absolute address, lower case ("https"); empty when it
// has none (one letter before ":" is a drive).
std::u16string UrlScheme(std::u16string_view address);

// Why a path is not one on a local disk, or null when it is. A local path
// is absolute with a drive ("C:\\..." or "C:/..."), has no quote, wildcard,
// stream (":" past the drive) or control character, and no part named as a
// DOS device (CON, NUL, COM1, LPT1, ...), which would open the device in
// any folder. Network paths (UNC, "//host"), device and "\\?\\" paths,
// rooted paths without a drive and relative ones are not local. Whether the
// drive itself is a network drive is the platform's to tell.
const char* NotLocalDiskPath(std::u16string_view path);

}  // namespace ql
