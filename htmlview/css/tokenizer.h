// CSS tokenizer after CSS Syntax Level 3, over UTF-16 text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "htmlview/ascii.h"

namespace ql::css {

enum class TokenType : std::uint8_t {
    Ident,
    Function,
    AtKeyword,
    Hash,
    String,
    BadString,
    Url,
    BadUrl,
    Delim,
    Number,
    Percentage,
    Dimension,
    Whitespace,
    Cdo,
    Cdc,
    Colon,
    Semicolon,
    Comma,
    LeftSquare,
    RightSquare,
    LeftParen,
    RightParen,
    LeftCurly,
    RightCurly,
    Eof,
};

struct Token {
    TokenType type = TokenType::Eof;
    // Ident, Function (name without "("), AtKeyword (without "@"), Hash
    // (without "#"), String, Url: the value; Dimension: the unit.
    std::u16string value;
    double number = 0;
    char16_t delim = 0;
    bool isInteger = false;
    bool hashIsId = false;  // the hash would be a valid identifier
};

// Tokenizes the whole input; the last token is always Eof.
std::vector<Token> Tokenize(std::u16string_view input);

// Decodes a style sheet file: a UTF-8 or UTF-16 byte order mark wins,
// otherwise UTF-8; malformed sequences become U+FFFD.
std::u16string DecodeStyleSheetBytes(std::string_view bytes);

// ASCII-only case folding, as CSS keywords compare.
using html::AsciiLower;
inline bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) { return html::EqualsIgnoreAsciiCase(a, b); }

}  // namespace ql::css
