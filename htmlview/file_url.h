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

}  // namespace ql
