// Colour names and hexadecimal notation of CSS.
#pragma once

#include <cstdint>
#include <string_view>

namespace ql::css {

// A lower-case colour keyword to 0xAARRGGBB (opaque); false when unknown.
bool LookupNamedColour(std::u16string_view lowerName, std::uint32_t* argb);
// The digits after "#": 3, 4, 6 or 8 hexadecimal digits.
bool ParseHexColour(std::u16string_view hex, std::uint32_t* argb);

}  // namespace ql::css
