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

// An open-addressing hash table over the names, built at compile time with
// each name stored in its slot: every tag the tokenizer emits is looked up,
// so a lookup is a hash, one or two slot reads and a compare of at most ten
// units, with no guard of a function-local static on the way.
constexpr std::size_t kSlots = 512;
constexpr std::size_t kMaxLength = 10;

template <typename S>
constexpr std::size_t Hash(const S& n) {
    const std::size_t size = n.size();
    std::size_t h = size * 131u + static_cast<std::size_t>(n[0]) * 31u +
                    static_cast<std::size_t>(n[size - 1]) * 7u + static_cast<std::size_t>(n[size / 2]);
    return h & (kSlots - 1);
}

struct Slot {
    std::uint16_t tag = 0;  // 0 is empty
    std::uint16_t length = 0;
    char16_t name[kMaxLength] = {};
};

constexpr std::array<Slot, kSlots> BuildSlots() {
    std::array<Slot, kSlots> slots{};
    for (std::size_t i = 1; i < std::size(kNames); ++i) {
        const std::string_view n = kNames[i];
        std::size_t h = Hash(n);
        while (slots[h].tag) h = (h + 1) & (kSlots - 1);
        slots[h].tag = static_cast<std::uint16_t>(i);
        slots[h].length = static_cast<std::uint16_t>(n.size());
        for (std::size_t k = 0; k < n.size(); ++k) slots[h].name[k] = static_cast<char16_t>(n[k]);
    }
    return slots;
}

constexpr std::array<Slot, kSlots> kSlotTable = BuildSlots();

constexpr bool NamesFit() {
    for (std::string_view n : kNames)
        if (n.size() > kMaxLength) return false;
    return true;
}
static_assert(NamesFit());

// UTF-16 copies of the names, for TagName.
struct Table {
    std::array<std::u16string, std::size(kNames)> wide;
    Table() {
        for (std::size_t i = 0; i < std::size(kNames); ++i) wide[i].assign(kNames[i].begin(), kNames[i].end());
    }
};

const Table& GetTable() {
    static const Table table;
    return table;
}

// Equality of n (at most ten) units, without the three-way compare of
// char_traits.
inline bool SameUnits(const char16_t* a, const char16_t* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

Tag LookupTag(std::u16string_view lowerName) {
    if (lowerName.empty() || lowerName.size() > kMaxLength) return Tag::Unknown;
    const std::size_t n = lowerName.size();
    for (std::size_t h = Hash(lowerName);; h = (h + 1) & (kSlots - 1)) {
        const Slot& s = kSlotTable[h];
        if (!s.tag) return Tag::Unknown;
        if (s.length == n && SameUnits(s.name, lowerName.data(), n)) return static_cast<Tag>(s.tag);
    }
}

std::u16string_view TagName(Tag t) { return TagNameString(t); }

const std::u16string& TagNameString(Tag t) {
    auto i = static_cast<std::size_t>(t);
    if (i >= std::size(kNames)) i = 0;
    return GetTable().wide[i];
}

}  // namespace ql::html
