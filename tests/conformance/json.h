// A small JSON reader for the html5lib tokenizer test files. Strings are
// decoded to UTF-16 code units, so "\uD800" stays a lone surrogate.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ql::json {

struct Member;

struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::u16string string;
    std::vector<Value> array;
    std::vector<Member> object;  // in source order

    // The member named key, or null.
    const Value* Find(std::u16string_view key) const;
    bool operator==(const Value& o) const;  // objects compare as unordered maps
};

// A pair of its own rather than std::pair, whose members must be complete
// where Value is declared (clang's library checks it).
struct Member {
    Member(std::u16string k, Value v) : first(std::move(k)), second(std::move(v)) {}
    std::u16string first;
    Value second;
};

// Parses text (UTF-8); false and a message on malformed input.
bool Parse(std::string_view text, Value* out, std::string* error);

// Decodes the \uXXXX escapes of an already decoded string once more (the
// tests' doubleEscaped form).
std::u16string Unescape(std::u16string_view s);

}  // namespace ql::json
