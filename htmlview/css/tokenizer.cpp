/*
 * Turns CSS text into a flat list of tokens, and style sheet bytes into UTF-16 text. Tokenize
 * builds a Tokenizer, whose constructor normalises the input into its own buffer; Run then calls
 * Next until it yields Eof. Next looks at the character under the shared cursor and picks a
 * Consume method, which moves the cursor past what it took. Broken input raises no error: it comes
 * out as BadString, BadUrl or Delim tokens, and a construct cut off by the end of the text is
 * closed there.
 */
#include "htmlview/css/tokenizer.h"

#include <cmath>

#include "htmlview/utf8.h"

namespace ql::css {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsDigit(char32_t c) { return html::IsAsciiDigit(c); }
bool IsHex(char32_t c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsLetter(char32_t c) { return html::IsAsciiAlpha(c); }
// Both halves of a surrogate pair are above 0x80, so testing one UTF-16 unit is enough for
// characters outside the BMP.
bool IsNameStart(char32_t c) { return IsLetter(c) || c >= 0x80 || c == '_'; }
bool IsName(char32_t c) { return IsNameStart(c) || IsDigit(c) || c == '-'; }
bool IsNewline(char32_t c) { return c == '\n'; }
// Preprocessing leaves no carriage return or form feed: ASCII whitespace.
bool IsSpace(char32_t c) { return html::IsAsciiWhitespace(c); }
// Whitespace is left out, and 0 matches, so ConsumeUrl tests for the end of the text first.
bool IsNonPrintable(char32_t c) {
    return c <= 8 || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}
// The caller must have checked IsHex: anything else falls through to the last line and gives a
// meaningless number.
int HexValue(char32_t c) {
    if (IsDigit(c)) return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    return static_cast<int>(c - 'A' + 10);
}

using html::AppendCodePoint;

class Tokenizer {
public:
    explicit Tokenizer(std::u16string_view input) {
        // Preprocessing: CR, FF and CR LF become LF; NUL becomes U+FFFD.
        text_.reserve(input.size());
        for (std::size_t i = 0; i < input.size(); ++i) {
            char16_t c = input[i];
            if (c == '\r') {
                if (i + 1 < input.size() && input[i + 1] == '\n') ++i;
                text_.push_back('\n');
            } else if (c == '\f') {
                text_.push_back('\n');
            } else if (c == 0) {
                // With NUL gone from the text, the 0 that At returns past the end cannot be
                // mistaken for a real character.
                text_.push_back(static_cast<char16_t>(kReplacement));
            } else {
                text_.push_back(c);
            }
        }
    }

    // Relies on Next taking at least one unit whenever it does not return Eof; a branch that left
    // pos_ alone would loop here for ever. Empty input gives a single Eof.
    std::vector<Token> Run() {
        std::vector<Token> tokens;
        tokens.reserve(text_.size() / 3 + 1);
        for (;;) {
            Token t = Next();
            bool end = t.type == TokenType::Eof;
            tokens.push_back(std::move(t));
            if (end) break;
        }
        return tokens;
    }

private:
    // Reading past the end gives 0, which is no digit or name character, so lookahead needs few
    // bounds checks.
    char32_t At(std::size_t i) const { return i < text_.size() ? text_[i] : 0; }
    char32_t Peek(std::size_t k = 0) const { return At(pos_ + k); }
    bool AtEnd() const { return pos_ >= text_.size(); }

    bool ValidEscapeAt(std::size_t k) const {
        return Peek(k) == '\\' && pos_ + k + 1 < text_.size() && !IsNewline(Peek(k + 1));
    }
    // A lone hyphen is not enough to start a name: "-moz" and "--x" do, "-5" does not.
    bool StartsIdentAt(std::size_t k) const {
        char32_t a = Peek(k);
        if (a == '-') {
            char32_t b = Peek(k + 1);
            return (pos_ + k + 1 < text_.size() && (IsNameStart(b) || b == '-')) || ValidEscapeAt(k + 1);
        }
        if (pos_ + k < text_.size() && IsNameStart(a)) return true;
        return ValidEscapeAt(k);
    }
    // An optional sign, then a digit or a point with a digit behind it: "+.5" matches, "+." does
    // not.
    bool StartsNumberAt(std::size_t k) const {
        char32_t a = Peek(k);
        if (a == '+' || a == '-') {
            char32_t b = Peek(k + 1);
            if (IsDigit(b)) return true;
            return b == '.' && IsDigit(Peek(k + 2));
        }
        if (a == '.') return IsDigit(Peek(k + 1));
        return IsDigit(a);
    }

    // Reads one code point from the text (combining surrogate pairs).
    char32_t Take() {
        // The cursor must not be at the end, as text_ is indexed unchecked. An unpaired surrogate
        // is returned as it is.
        char32_t c = text_[pos_++];
        if (c >= 0xD800 && c <= 0xDBFF && pos_ < text_.size() && text_[pos_] >= 0xDC00 &&
            text_[pos_] <= 0xDFFF) {
            // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text_[pos_++] - 0xDC00);
        }
        return c;
    }

    // After the backslash.
    char32_t ConsumeEscape() {
        if (AtEnd()) return kReplacement;
        char32_t c = Take();
        if (IsHex(c)) {
            char32_t v = static_cast<char32_t>(HexValue(c));
            // Six hex digits at most, so v cannot overflow. One whitespace character after them
            // ends the escape and is swallowed: "\26 B" gives "&" and then "B".
            for (int i = 0; i < 5 && IsHex(Peek()); ++i) v = v * 16 + HexValue(Take());
            if (IsSpace(Peek())) ++pos_;
            if (v == 0 || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return kReplacement;
            return v;
        }
        return c;
    }

    // Takes the longest run of name characters and decoded escapes. How the name starts is not
    // checked, which lets a hash such as "#1a" use it too.
    std::u16string ConsumeName() {
        std::u16string out;
        for (;;) {
            if (AtEnd()) return out;
            char32_t c = Peek();
            if (IsName(c)) {
                AppendCodePoint(out, Take());
            } else if (ValidEscapeAt(0)) {
                ++pos_;
                AppendCodePoint(out, ConsumeEscape());
            } else {
                return out;
            }
        }
    }

    void ConsumeNumber(Token& t) {
        std::size_t start = pos_;
        bool integer = true;
        if (Peek() == '+' || Peek() == '-') ++pos_;
        while (IsDigit(Peek())) ++pos_;
        // The point belongs to the number only when a digit follows; "1." leaves it for the next
        // token.
        if (Peek() == '.' && IsDigit(Peek(1))) {
            integer = false;
            pos_ += 1;
            while (IsDigit(Peek())) ++pos_;
        }
        // An e is an exponent only with digits behind it: "1e3" gives 1000, while "1em" stops
        // after the 1 and leaves "em" as the unit.
        char32_t e = Peek();
        if ((e == 'e' || e == 'E') &&
            (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
            integer = false;
            pos_ += (IsDigit(Peek(1)) ? 1 : 2);
            while (IsDigit(Peek())) ++pos_;
        }
        // Convert by hand: the text is ASCII here.
        std::string ascii;
        ascii.reserve(pos_ - start);
        for (std::size_t i = start; i < pos_; ++i) ascii.push_back(static_cast<char>(text_[i]));
        double v = std::strtod(ascii.c_str(), nullptr);
        // strtod gives infinity for input such as "1e999"; a large finite number of the same sign
        // replaces it.
        if (!std::isfinite(v)) v = v < 0 ? -3.4e38 : 3.4e38;
        t.number = v;
        t.isInteger = integer;
    }

    Token ConsumeNumeric() {
        Token t;
        ConsumeNumber(t);
        if (StartsIdentAt(0)) {
            t.type = TokenType::Dimension;
            t.value = ConsumeName();
        } else if (Peek() == '%') {
            ++pos_;
            t.type = TokenType::Percentage;
        } else {
            t.type = TokenType::Number;
        }
        return t;
    }

    // Skips past the first unescaped ")" or to the end. Nested parentheses are not counted.
    void ConsumeBadUrlRemnants() {
        while (!AtEnd()) {
            char32_t c = Peek();
            if (c == ')') {
                ++pos_;
                return;
            }
            // The escape is taken whole, or the ")" in "\)" would end the skipping.
            if (ValidEscapeAt(0)) {
                ++pos_;
                ConsumeEscape();
            } else {
                ++pos_;
            }
        }
    }

    Token ConsumeUrl() {
        Token t;
        t.type = TokenType::Url;
        while (IsSpace(Peek()) && !AtEnd()) ++pos_;
        for (;;) {
            if (AtEnd()) return t;
            char32_t c = Peek();
            if (c == ')') {
                ++pos_;
                return t;
            }
            // Whitespace may only stand before the closing parenthesis, so "url(a b)" is a BadUrl.
            if (IsSpace(c)) {
                while (IsSpace(Peek()) && !AtEnd()) ++pos_;
                if (AtEnd()) return t;
                if (Peek() == ')') {
                    ++pos_;
                    return t;
                }
                ConsumeBadUrlRemnants();
                return Token{TokenType::BadUrl, {}, 0, 0, false, false};
            }
            if (c == '"' || c == '\'' || c == '(' || IsNonPrintable(c)) {
                ConsumeBadUrlRemnants();
                return Token{TokenType::BadUrl, {}, 0, 0, false, false};
            }
            if (c == '\\') {
                if (ValidEscapeAt(0)) {
                    ++pos_;
                    AppendCodePoint(t.value, ConsumeEscape());
                } else {
                    // A newline or the end of the text follows the backslash, which spoils the
                    // whole URL.
                    ConsumeBadUrlRemnants();
                    return Token{TokenType::BadUrl, {}, 0, 0, false, false};
                }
                continue;
            }
            AppendCodePoint(t.value, Take());
        }
    }

    Token ConsumeIdentLike() {
        std::u16string name = ConsumeName();
        if (EqualsIgnoreCase(name, u"url") && Peek() == '(') {
            // Leaves the last whitespace character in place, because before a quoted argument it
            // becomes a token of its own.
            ++pos_;
            while (IsSpace(Peek()) && IsSpace(Peek(1))) ++pos_;
            // When a is that whitespace, b looks past it. A quote in either place makes this an
            // ordinary Function whose String follows separately; otherwise ConsumeUrl reads the
            // raw address.
            char32_t a = Peek();
            char32_t b = IsSpace(a) ? Peek(1) : a;
            if (a == '"' || a == '\'' || b == '"' || b == '\'') {
                return Token{TokenType::Function, std::move(name), 0, 0, false, false};
            }
            return ConsumeUrl();
        }
        if (Peek() == '(') {
            ++pos_;
            return Token{TokenType::Function, std::move(name), 0, 0, false, false};
        }
        return Token{TokenType::Ident, std::move(name), 0, 0, false, false};
    }

    // Next has already taken the opening quote. The other kind of quote is plain text here.
    Token ConsumeString(char32_t quote) {
        Token t;
        t.type = TokenType::String;
        for (;;) {
            if (AtEnd()) return t;
            char32_t c = Peek();
            if (c == quote) {
                ++pos_;
                return t;
            }
            if (IsNewline(c)) {
                // Not consumed: the newline becomes whitespace.
                return Token{TokenType::BadString, {}, 0, 0, false, false};
            }
            if (c == '\\') {
                // A backslash as the very last character is dropped, and the next round finds the
                // end.
                if (pos_ + 1 >= text_.size()) {
                    ++pos_;
                    continue;
                }
                // An escaped newline continues the string on the next line; neither character
                // reaches the value.
                if (IsNewline(Peek(1))) {
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                AppendCodePoint(t.value, ConsumeEscape());
                continue;
            }
            AppendCodePoint(t.value, Take());
        }
    }

    void ConsumeComments() {
        // Comments leave no token, so two names with only a comment between them become two
        // adjacent Ident tokens.
        while (Peek() == '/' && Peek(1) == '*') {
            std::size_t end = text_.find(u"*/", pos_ + 2);
            pos_ = end == std::u16string::npos ? text_.size() : end + 2;
        }
    }

    static Token Simple(TokenType type) { return Token{type, {}, 0, 0, false, false}; }
    static Token Delim(char32_t c) {
        Token t;
        t.type = TokenType::Delim;
        // Token::delim holds one UTF-16 unit, so a larger code point cannot be stored.
        t.delim = c < 0x10000 ? static_cast<char16_t>(c) : static_cast<char16_t>(kReplacement);
        return t;
    }

    Token Next() {
        ConsumeComments();
        if (AtEnd()) return Simple(TokenType::Eof);
        char32_t c = Peek();
        if (IsSpace(c)) {
            while (!AtEnd() && IsSpace(Peek())) ++pos_;
            return Simple(TokenType::Whitespace);
        }
        switch (c) {
        case '"':
        case '\'':
            ++pos_;
            return ConsumeString(c);
        case '#':
            // A hash token when a name code point or a valid escape follows.
            if ((IsName(Peek(1)) && pos_ + 1 < text_.size()) || ValidEscapeAt(1)) {
                ++pos_;
                Token t;
                t.type = TokenType::Hash;
                // Must be asked before ConsumeName moves the cursor. "#fff" sets the flag; "#123"
                // is a Hash without it.
                t.hashIsId = StartsIdentAt(0);
                t.value = ConsumeName();
                return t;
            }
            ++pos_;
            return Delim(c);
        case '(': ++pos_; return Simple(TokenType::LeftParen);
        case ')': ++pos_; return Simple(TokenType::RightParen);
        case '[': ++pos_; return Simple(TokenType::LeftSquare);
        case ']': ++pos_; return Simple(TokenType::RightSquare);
        case '{': ++pos_; return Simple(TokenType::LeftCurly);
        case '}': ++pos_; return Simple(TokenType::RightCurly);
        case ',': ++pos_; return Simple(TokenType::Comma);
        case ':': ++pos_; return Simple(TokenType::Colon);
        case ';': ++pos_; return Simple(TokenType::Semicolon);
        case '+':
        case '.':
            if (StartsNumberAt(0)) return ConsumeNumeric();
            ++pos_;
            return Delim(c);
        case '-':
            if (StartsNumberAt(0)) return ConsumeNumeric();
            // Has to come before the identifier test: "--" starts a name, so "-->" would otherwise
            // become an Ident and a stray ">".
            if (Peek(1) == '-' && Peek(2) == '>') {
                pos_ += 3;
                return Simple(TokenType::Cdc);
            }
            if (StartsIdentAt(0)) return ConsumeIdentLike();
            ++pos_;
            return Delim(c);
        case '<':
            if (Peek(1) == '!' && Peek(2) == '-' && Peek(3) == '-') {
                pos_ += 4;
                return Simple(TokenType::Cdo);
            }
            ++pos_;
            return Delim(c);
        case '@':
            if (StartsIdentAt(1)) {
                ++pos_;
                Token t;
                t.type = TokenType::AtKeyword;
                t.value = ConsumeName();
                return t;
            }
            ++pos_;
            return Delim(c);
        case '\\':
            if (ValidEscapeAt(0)) return ConsumeIdentLike();
            ++pos_;
            return Delim(c);
        default:
            break;
        }
        if (IsDigit(c)) return ConsumeNumeric();
        if (IsNameStart(c)) return ConsumeIdentLike();
        return Delim(Take());
    }

    std::u16string text_;
    // Index of the next unread unit of text_; it only moves forward.
    std::size_t pos_ = 0;
};

}  // namespace

std::vector<Token> Tokenize(std::u16string_view input) { return Tokenizer(input).Run(); }


std::u16string DecodeStyleSheetBytes(std::string_view bytes) {
    std::u16string out;
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF))) {
        bool little = b(0) == 0xFF;
        out.reserve(bytes.size() / 2);
        // An odd byte at the end is dropped. Little-endian 41 00 gives 0x0041.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            unsigned v = little ? (b(i) | (b(i + 1) << 8)) : ((b(i) << 8) | b(i + 1));
            out.push_back(static_cast<char16_t>(v));
        }
        return out;
    }
    std::size_t i = 0;
    if (bytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) i = 3;
    // No sequence yields more UTF-16 units than it has bytes, so this is enough room.
    out.reserve(bytes.size() - i);
    while (i < bytes.size()) {
        unsigned c = b(i);
        if (c < 0x80) {
            out.push_back(static_cast<char16_t>(c));
            ++i;
            continue;
        }
        // min is the smallest value that needs this length: C0 80 decodes to 0, below 0x80, and is
        // rejected as overlong.
        int extra = 0;
        char32_t v = 0, min = 0;
        if ((c & 0xE0) == 0xC0) { extra = 1; v = c & 0x1F; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; v = c & 0x0F; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; v = c & 0x07; min = 0x10000; }
        else {
            out.push_back(static_cast<char16_t>(kReplacement));
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= bytes.size() || (b(j) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            v = (v << 6) | (b(j) & 0x3F);
        }
        if (!ok || v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
            out.push_back(static_cast<char16_t>(kReplacement));
            // A broken sequence resumes at the byte that broke it: E2 82 41 gives one U+FFFD and
            // then "A". At least one byte is always passed.
            i = ok ? j : (j > i + 1 ? j : i + 1);
            continue;
        }
        AppendCodePoint(out, v);
        i = j;
    }
    return out;
}

}  // namespace ql::css
