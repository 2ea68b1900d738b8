// libFuzzer target: the tokenizer alone, started in each of its text
// states. Every token must consume input or end the stream.
#include "htmlview/fuzz/fuzz_common.h"
#include "htmlview/parser/tokenizer.h"

using namespace ql::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static constexpr Tokenizer::State kStates[] = {
        Tokenizer::State::Data,       Tokenizer::State::Rcdata,    Tokenizer::State::Rawtext,
        Tokenizer::State::ScriptData, Tokenizer::State::Plaintext, Tokenizer::State::CdataSection,
    };
    const std::u16string input = Input(data, size);
    Tokenizer tok(input);
    tok.SetState(kStates[(data[0] & 0x7F) % 6]);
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
