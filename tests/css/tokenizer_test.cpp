// The CSS tokenizer on the constructs whose mistakes would change what a
// sheet means: escapes, numbers, urls, strings and comments.
#include <gtest/gtest.h>

#include <string>

#include "htmlview/css/tokenizer.h"

namespace ql {
namespace {

// Flattens the token stream into one line, so a case can check types, values and flags with a
// single string comparison. Every token but eof adds a trailing space, and expected strings must
// match that spacing. The switch has no default: a type without a case would add nothing.
std::string Describe(std::u16string_view input) {
    std::string out;
    for (const css::Token& t : css::Tokenize(input)) {
        auto text = [](const std::u16string& s) {
            std::string r;
            // Code units from 128 up all become '?', so differing non-ASCII values would compare
            // equal here.
            for (char16_t c : s) r += c < 128 ? static_cast<char>(c) : '?';
            return r;
        };
        switch (t.type) {
        case css::TokenType::Ident: out += "ident(" + text(t.value) + ") "; break;
        case css::TokenType::Function: out += "func(" + text(t.value) + ") "; break;
        case css::TokenType::AtKeyword: out += "at(" + text(t.value) + ") "; break;
        case css::TokenType::Hash: out += std::string(t.hashIsId ? "id#" : "hash#") + text(t.value) + " "; break;
        case css::TokenType::String: out += "str(" + text(t.value) + ") "; break;
        case css::TokenType::BadString: out += "badstr "; break;
        case css::TokenType::Url: out += "url(" + text(t.value) + ") "; break;
        case css::TokenType::BadUrl: out += "badurl "; break;
        case css::TokenType::Delim: out += std::string("delim(") + static_cast<char>(t.delim) + ") "; break;
        // Keeps six characters of the fixed-point text, sign included: -2 gives -2.000 and 1000
        // gives 1000.0. The "i" tells the integer 12 from 1e3, whose exponent makes it a
        // non-integer.
        case css::TokenType::Number: out += "num(" + std::to_string(t.number).substr(0, 6) + (t.isInteger ? "i" : "") + ") "; break;
        case css::TokenType::Percentage: out += "pct(" + std::to_string(t.number).substr(0, 6) + ") "; break;
        case css::TokenType::Dimension: out += "dim(" + std::to_string(t.number).substr(0, 6) + text(t.value) + ") "; break;
        case css::TokenType::Whitespace: out += "_ "; break;
        case css::TokenType::Cdo: out += "cdo "; break;
        case css::TokenType::Cdc: out += "cdc "; break;
        case css::TokenType::Colon: out += ": "; break;
        case css::TokenType::Semicolon: out += "; "; break;
        case css::TokenType::Comma: out += ", "; break;
        case css::TokenType::LeftSquare: out += "[ "; break;
        case css::TokenType::RightSquare: out += "] "; break;
        case css::TokenType::LeftParen: out += "( "; break;
        case css::TokenType::RightParen: out += ") "; break;
        case css::TokenType::LeftCurly: out += "{ "; break;
        case css::TokenType::RightCurly: out += "} "; break;
        case css::TokenType::Eof: out += "eof"; break;
        }
    }
    return out;
}

TEST(CssTokenizer, Tokens) {
    // In the first row the space ends the hex escape and is swallowed, leaving foo; in the second
    // an escaped digit starts an identifier, not a number. A raw newline ends a string as badstr
    // but survives as whitespace, and the closing quote then opens an empty string that runs to
    // the end of input.
    struct Case {
        std::u16string_view input;
        const char* tokens;
    } cases[] = {
        {u"\\66 oo", "ident(foo) eof"},
        {u"\\31 23", "ident(123) eof"},
        {u"-foo --bar", "ident(-foo) _ ident(--bar) eof"},
        {u"1.5em -2px +.5 1e3 10%", "dim(1.5000em) _ dim(-2.000px) _ num(0.5000) _ num(1000.0) _ pct(10.000) eof"},
        {u"12", "num(12.000i) eof"},
        {u"#abc #1a", "id#abc _ hash#1a eof"},
        {u"url(  a b.png )", "badurl eof"},
        {u"url( x.png )", "url(x.png) eof"},
        {u"url(\"x y.png\")", "func(url) str(x y.png) ) eof"},
        {u"'a\\'b' \"c", "str(a'b) _ str(c) eof"},
        {u"'a\nb'", "badstr _ ident(b) str() eof"},
        {u"a/* x */b", "ident(a) ident(b) eof"},
        {u"a/* open", "ident(a) eof"},
        {u"<!-- -->", "cdo _ cdc eof"},
        {u"@media{}", "at(media) { } eof"},
        {u"rgb(1,2)", "func(rgb) num(1.0000i) , num(2.0000i) ) eof"},
        {u"a!important", "ident(a) delim(!) ident(important) eof"},
        {u"\\", "delim(\\) eof"},
    };
    for (const Case& c : cases) {
        std::string in(c.input.begin(), c.input.end());
        EXPECT_EQ(Describe(c.input), c.tokens) << in;
    }
}

TEST(CssTokenizer, DecodesSheetFiles) {
    EXPECT_EQ(css::DecodeStyleSheetBytes("\xEF\xBB\xBFp{}"), u"p{}");
    // Two UTF-8 bytes make one code unit: C3 gives 0xC0 and A9 adds 0x29, hence 0xE9.
    EXPECT_EQ(css::DecodeStyleSheetBytes("\xC3\xA9"), u"\u00E9");
    // The explicit length keeps the final zero byte, the high half of the UTF-16LE unit for p; a
    // plain literal would stop before it.
    EXPECT_EQ(css::DecodeStyleSheetBytes(std::string_view("\xFF\xFEp\0", 4)), u"p");
}

}  // namespace
}  // namespace ql
