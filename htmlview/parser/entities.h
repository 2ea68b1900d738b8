// The named character references of the HTML standard, sorted by name
// (byte order). Names are without the leading "&" and include the ";"
// when the reference has one; legacy references appear in both forms.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ql::html {

struct NamedEntity {
    const char* name;
    std::uint8_t length;
    char16_t units[4];  // the replacement, UTF-16
    std::uint8_t unitCount;
};

extern const NamedEntity kNamedEntities[];
extern const std::size_t kNamedEntityCount;

}  // namespace ql::html
