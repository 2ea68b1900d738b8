/*
 * Turns UTF-8 JSON text into a tree of Value in one forward pass, and gives that tree lookup and
 * comparison. Parse sets a Reader on the caller's text; ParseDocument runs ParseValue, which picks
 * a branch by the first character, calls itself for nested values and ParseString for strings and
 * keys. They share one cursor, pos_, and one error slot: a failing step returns false through
 * Fail, the callers pass that up, and ParseDocument adds the offset. Unescape stands apart from
 * the reader and works on text already decoded.
 */
#include "tests/conformance/json.h"

#include <cstdlib>

#include "htmlview/utf8.h"

namespace ql::json {
namespace {

class Reader {
public:
    explicit Reader(std::string_view t) : t_(t) {}

    bool ParseDocument(Value* v, std::string* error) {
        bool ok = ParseValue(v);
        SkipSpace();
        // The value must fill the text: "1 2" reads 1, skips the blank and fails at offset 2.
        if (ok && pos_ != t_.size()) ok = Fail("trailing characters");
        // The offset is where the cursor stopped, which can lie past the start of the faulty
        // token. A null error is allowed and drops the message.
        if (!ok && error) *error = error_ + " at offset " + std::to_string(pos_);
        return ok;
    }

private:
    bool Fail(const char* what) {
        // The first message wins, as the innermost step fails first: after a bad escape in a key,
        // the "expected key" that ParseValue adds is ignored.
        if (error_.empty()) error_ = what;
        return false;
    }
    void SkipSpace() {
        while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\n' || t_[pos_] == '\r' || t_[pos_] == '\t'))
            ++pos_;
    }
    bool Literal(std::string_view word) {
        // substr cuts the word short at the end of the text, so "nul" compares unequal instead of
        // reading on. It needs pos_ within the text, which ParseValue has checked.
        if (t_.substr(pos_, word.size()) != word) return Fail("bad literal");
        pos_ += word.size();
        return true;
    }

    // Iterative over nesting depth would be overkill: the test files nest
    // four levels at most.
    bool ParseValue(Value* v) {
        SkipSpace();
        if (pos_ >= t_.size()) return Fail("unexpected end");
        char c = t_[pos_];
        if (c == 'n') {
            v->kind = Value::Kind::Null;
            return Literal("null");
        }
        if (c == 't') {
            v->kind = Value::Kind::Bool;
            v->boolean = true;
            return Literal("true");
        }
        if (c == 'f') {
            v->kind = Value::Kind::Bool;
            v->boolean = false;
            return Literal("false");
        }
        if (c == '"') {
            v->kind = Value::Kind::String;
            return ParseString(&v->string);
        }
        if (c == '[') {
            v->kind = Value::Kind::Array;
            ++pos_;
            SkipSpace();
            // The empty array is settled before the loop, since the loop demands a value after the
            // bracket and after each comma: "[1,]" fails on the "]".
            if (pos_ < t_.size() && t_[pos_] == ']') {
                ++pos_;
                return true;
            }
            for (;;) {
                v->array.emplace_back();
                // The element is filled in place. The recursion grows the element's own vectors
                // and not this one, so the pointer to back() holds until the next emplace_back.
                if (!ParseValue(&v->array.back())) return false;
                SkipSpace();
                if (pos_ >= t_.size()) return Fail("unterminated array");
                if (t_[pos_] == ',') {
                    ++pos_;
                    continue;
                }
                if (t_[pos_] == ']') {
                    ++pos_;
                    return true;
                }
                return Fail("expected , or ]");
            }
        }
        if (c == '{') {
            v->kind = Value::Kind::Object;
            ++pos_;
            SkipSpace();
            if (pos_ < t_.size() && t_[pos_] == '}') {
                ++pos_;
                return true;
            }
            for (;;) {
                SkipSpace();
                std::u16string key;
                // The order of the tests matters: ParseString steps over one character unseen, so
                // the quote must be known to be there first.
                if (pos_ >= t_.size() || t_[pos_] != '"' || !ParseString(&key)) return Fail("expected key");
                SkipSpace();
                if (pos_ >= t_.size() || t_[pos_] != ':') return Fail("expected :");
                ++pos_;
                // Built in place and then filled: moving the key into the
                // new member makes GCC 12 warn of a capacity it cannot see set.
                v->object.emplace_back(std::u16string(), Value());
                v->object.back().first.swap(key);
                if (!ParseValue(&v->object.back().second)) return false;
                SkipSpace();
                if (pos_ >= t_.size()) return Fail("unterminated object");
                if (t_[pos_] == ',') {
                    ++pos_;
                    continue;
                }
                if (t_[pos_] == '}') {
                    ++pos_;
                    return true;
                }
                return Fail("expected , or }");
            }
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t start = pos_;
            while (pos_ < t_.size() && std::string_view("+-.eE0123456789").find(t_[pos_]) != std::string_view::npos)
                ++pos_;
            v->kind = Value::Kind::Number;
            // strtod wants a terminated string and a view has no terminator, hence the copy. From
            // "-12.5e1]" the run is "-12.5e1", which gives -125.
            v->number = std::strtod(std::string(t_.substr(start, pos_ - start)).c_str(), nullptr);
            return true;
        }
        return Fail("unexpected character");
    }

    static int Hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Starts on the opening quote and ends just past the closing one. Units are appended to out,
    // which is not cleared first.
    bool ParseString(std::u16string* out) {
        ++pos_;  // opening quote
        while (pos_ < t_.size()) {
            // Unsigned, or bytes from 0x80 up could be negative and miss the lead byte tests
            // below.
            unsigned char c = static_cast<unsigned char>(t_[pos_++]);
            if (c == '"') return true;
            if (c == '\\') {
                if (pos_ >= t_.size()) break;
                char e = t_[pos_++];
                switch (e) {
                    case '"': out->push_back('"'); break;
                    case '\\': out->push_back('\\'); break;
                    case '/': out->push_back('/'); break;
                    case 'b': out->push_back('\b'); break;
                    case 'f': out->push_back('\f'); break;
                    case 'n': out->push_back('\n'); break;
                    case 'r': out->push_back('\r'); break;
                    case 't': out->push_back('\t'); break;
                    case 'u': {
                        // All four digits must lie within the text before the loop indexes them.
                        // For 00e9 the loop gives 0, 0, 14, then 14 * 16 + 9 = 233.
                        if (pos_ + 4 > t_.size()) return Fail("short \\u escape");
                        int v = 0;
                        for (int i = 0; i < 4; ++i) {
                            int h = Hex(t_[pos_ + static_cast<std::size_t>(i)]);
                            if (h < 0) return Fail("bad \\u escape");
                            v = v * 16 + h;
                        }
                        pos_ += 4;
                        // One escape gives one unit, so a surrogate pair written as two escapes
                        // comes out as its two units in order.
                        out->push_back(static_cast<char16_t>(v));
                        break;
                    }
                    default: return Fail("bad escape");
                }
                continue;
            }
            // UTF-8 to UTF-16.
            std::uint32_t cp = c;
            int extra = 0;
            // The lead byte gives the top bits and the number of bytes to follow, six bits each.
            // E2 82 AC: 2, then 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364, U+20AC.
            if (c >= 0xF0) { cp = c & 0x07; extra = 3; }
            else if (c >= 0xE0) { cp = c & 0x0F; extra = 2; }
            else if (c >= 0xC0) { cp = c & 0x1F; extra = 1; }
            for (int i = 0; i < extra && pos_ < t_.size(); ++i)
                cp = (cp << 6) | (static_cast<unsigned char>(t_[pos_++]) & 0x3F);
            html::AppendCodePoint(*out, cp);
        }
        return Fail("unterminated string");
    }

    // A view, so the caller's text must outlive the Reader.
    std::string_view t_;
    std::size_t pos_ = 0;
    std::string error_;
};

}  // namespace

// A linear search, so the first of two equal keys is found. The pointer leads into object and
// lasts until that vector changes.
const Value* Value::Find(std::u16string_view key) const {
    for (const auto& [k, v] : object)
        if (k == key) return &v;
    return nullptr;
}

bool Value::operator==(const Value& o) const {
    if (kind != o.kind) return false;
    switch (kind) {
        case Kind::Null: return true;
        case Kind::Bool: return boolean == o.boolean;
        case Kind::Number: return number == o.number;
        case Kind::String: return string == o.string;
        case Kind::Array: return array == o.array;
        case Kind::Object:
            // With the sizes equal, looking up each member by key leaves the order out of it:
            // {"a":1,"b":2} equals {"b":2,"a":1}. Arrays compare in order, through this same
            // operator.
            if (object.size() != o.object.size()) return false;
            for (const auto& [k, v] : object) {
                const Value* other = o.Find(k);
                if (!other || !(*other == v)) return false;
            }
            return true;
    }
    return false;
}

// Pass a fresh Value: strings, arrays and objects are appended to what out already holds. After a
// failure it may be partly filled.
bool Parse(std::string_view text, Value* out, std::string* error) {
    return Reader(text).ParseDocument(out, error);
}

std::u16string Unescape(std::u16string_view s) {
    std::u16string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Six units are needed: the backslash, the u and four digits. Anything less, or a digit
        // that is not hex, is copied through unchanged.
        if (s[i] == '\\' && i + 6 <= s.size() && s[i + 1] == 'u') {
            int v = 0;
            bool ok = true;
            for (std::size_t k = 2; ok && k < 6; ++k) {
                char16_t c = s[i + k];
                int h = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
                if (h < 0) ok = false;
                else v = v * 16 + h;
            }
            if (ok) {
                r.push_back(static_cast<char16_t>(v));
                // Five here and one from the loop step past the six units.
                i += 5;
                continue;
            }
        }
        r.push_back(s[i]);
    }
    return r;
}

}  // namespace ql::json
