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

struct Entry {
    std::u16string_view name;
    Tag tag;
};

// UTF-16 copies of the names, sorted once for binary search.
struct Table {
    std::array<std::u16string, std::size(kNames)> wide;
    std::vector<Entry> sorted;
    Table() {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            wide[i].assign(kNames[i].begin(), kNames[i].end());
            if (i) sorted.push_back({wide[i], static_cast<Tag>(i)});
        }
        std::sort(sorted.begin(), sorted.end(),
                  [](const Entry& a, const Entry& b) { return a.name < b.name; });
    }
};

const Table& GetTable() {
    static const Table table;
    return table;
}

}  // namespace

Tag LookupTag(std::u16string_view lowerName) {
    if (lowerName.empty() || lowerName.size() > 10) return Tag::Unknown;
    const auto& s = GetTable().sorted;
    auto it = std::lower_bound(s.begin(), s.end(), lowerName,
                               [](const Entry& e, std::u16string_view n) { return e.name < n; });
    if (it != s.end() && it->name == lowerName) return it->tag;
    return Tag::Unknown;
}

std::u16string_view TagName(Tag t) {
    auto i = static_cast<std::size_t>(t);
    if (i >= std::size(kNames)) return {};
    return GetTable().wide[i];
}

}  // namespace ql::html
