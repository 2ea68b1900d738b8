// UTF-8 <-> UTF-16 for readable test tables and failure messages.
#pragma once

#include <string>
#include <string_view>

#include "htmlview/utf8.h"

namespace ql::testing {

inline std::u16string U16(std::string_view s) { return html::FromUtf8(s); }

// Lone surrogates come out as U+FFFD so that messages stay valid UTF-8.
inline std::string U8(std::u16string_view s) { return html::ToUtf8(s, html::LoneSurrogate::Replace); }

}  // namespace ql::testing
