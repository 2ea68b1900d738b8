#include "htmlview/tags.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace ql::html {
namespace {

constexpr std::string_view kNames[] = {
    "",
#define QL_TAG_NAME(id, name) name,
    QL_HTML_TAGS(QL_TAG_NAME)
#undef QL_TAG_NAME
};
static_assert(std::size(kNames) == static_cast<std::size_t>(Tag::Count_));

// UTF-16 copies of the names and an open-addressing hash table over them:
// every tag the tokenizer emits is looked up, so this must be a handful of
// compares, not a search.
constexpr std::size_t kSlots = 512;

inline std::size_t Hash(std::u16string_view n) {
    std::size_t h = n.size() * 131u + n[0] * 31u + n[n.size() - 1] * 7u + n[n.size() / 2];
    return h & (kSlots - 1);
}

struct Table {
    std::array<std::u16string, std::size(kNames)> wide;
    std::array<std::uint16_t, kSlots> slots{};  // index into wide; 0 is empty
    Table() {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            wide[i].assign(kNames[i].begin(), kNames[i].end());
            if (!i) continue;
            std::size_t h = Hash(wide[i]);
            while (slots[h]) h = (h + 1) & (kSlots - 1);
            slots[h] = static_cast<std::uint16_t>(i);
        }
    }
};

const Table& GetTable() {
    static const Table table;
    return table;
}

}  // namespace

Tag LookupTag(std::u16string_view lowerName) {
    if (lowerName.empty() || lowerName.size() > 10) return Tag::Unknown;
    const Table& t = GetTable();
    for (std::size_t h = Hash(lowerName);; h = (h + 1) & (kSlots - 1)) {
        const std::uint16_t i = t.slots[h];
        if (!i) return Tag::Unknown;
        if (t.wide[i] == lowerName) return static_cast<Tag>(i);
    }
}

std::u16string_view TagName(Tag t) {
    auto i = static_cast<std::size_t>(t);
    if (i >= std::size(kNames)) return {};
    return GetTable().wide[i];
}

}  // namespace ql::html
