// libFuzzer target: the tokenizer alone, started in each of its text
// states. Every token must consume input or end the stream. The same bytes
// read as UTF-8 a small window at a time must give the same tokens as
// their UTF-16 decoding read whole.
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_common.h"
#include "htmlview/parser/tokenizer.h"

using namespace ql::fuzz;

namespace {

constexpr Tokenizer::State kStates[] = {
    Tokenizer::State::Data,       Tokenizer::State::Rcdata,    Tokenizer::State::Rawtext,
    Tokenizer::State::ScriptData, Tokenizer::State::Plaintext, Tokenizer::State::CdataSection,
};

// One token as text, for comparing two token streams.
std::string Describe(const Token& t) {
    std::u16string s = u"type " + std::u16string(1, static_cast<char16_t>('0' + static_cast<int>(t.type)));
    s += u" name " + t.name + u" data " + t.data;
    for (const auto& a : t.attrs) s += u" attr " + a.name.str() + u"=" + a.value;
    if (t.selfClosing) s += u" self-closing";
    if (t.type == Token::Type::Doctype) {
        s += t.hasName ? u" has-name" : u"";
        s += t.hasPublicId ? u" public " + t.publicId : u"";
        s += t.hasSystemId ? u" system " + t.systemId : u"";
        s += t.forceQuirks ? u" quirks" : u"";
    }
    return ToUtf8(s, LoneSurrogate::Replace);
}

// Character tokens may be cut differently; their text must not be.
std::vector<std::string> Stream(Tokenizer& tok, Tokenizer::State state) {
    tok.SetState(state);
    tok.SetLastStartTag(u"script");
    std::vector<std::string> out;
    std::string chars;
    while (const Token* t = tok.Next()) {
        if (t->type == Token::Type::Character) {
            chars += ToUtf8(t->data, LoneSurrogate::Replace);
            continue;
        }
        if (!chars.empty()) out.push_back("chars " + chars);
        chars.clear();
        out.push_back(Describe(*t));
        if (t->type == Token::Type::Eof) break;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const Tokenizer::State state = kStates[(data[0] & 0x7F) % 6];
    if ((data[0] & 0x80) == 0) {
        const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
        const std::u16string whole = FromUtf8(bytes);
        Tokenizer a(whole);
        Tokenizer b(bytes, 64);
        const auto sa = Stream(a, state), sb = Stream(b, state);
        if (sa != sb) {
            std::size_t i = 0;
            while (i < sa.size() && i < sb.size() && sa[i] == sb[i]) ++i;
            Finding("UTF-8 read through the window gives other tokens", i < sa.size() ? sa[i] : "(end)",
                    i < sb.size() ? sb[i] : "(end)");
        }
    }
    const std::u16string input = Input(data, size);
    Tokenizer tok(input);
    tok.SetState(state);
    tok.SetLastStartTag(u"script");
    Token t;
    std::size_t tokens = 0;
    std::size_t chars = 0;
    while (tok.Next(t)) {
        if (t.type == Token::Type::Eof) break;
        if (t.type == Token::Type::Character) {
            if (t.data.empty()) Finding("an empty character token", "", "");
            chars += t.data.size();
        }
        // Tags: lower-case names, no duplicate attributes.
        if (t.type == Token::Type::StartTag || t.type == Token::Type::EndTag) {
            for (char16_t c : t.name)
                if (c >= u'A' && c <= u'Z') Finding("an upper-case tag name", "", "");
            for (std::size_t i = 0; i < t.attrs.size(); ++i)
                for (std::size_t j = i + 1; j < t.attrs.size(); ++j)
                    if (t.attrs[i].name == t.attrs[j].name) Finding("a duplicate attribute", "", "");
        }
        // More tokens than code units (plus a few implied ones) would mean
        // a loop; a reference expands to at most two code units per unit.
        if (++tokens > input.size() * 4 + 16 || chars > input.size() * 2 + 16)
            Finding("the tokenizer does not advance", "", "");
    }
    return 0;
}
