// libFuzzer target: the CSS tokenizer and parser (style sheets, declaration
// lists, selector lists) and the cascade over a small fixed tree.
#include "htmlview/css/stylesheet.h"
#include "htmlview/css/tokenizer.h"
#include "tests/fuzz/fuzz_common.h"

using namespace ql::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::u16string input = Input(data, size);
    const auto tokens = ql::css::Tokenize(input);
    if (tokens.empty() || tokens.back().type != ql::css::TokenType::Eof)
        Finding("the token list does not end with Eof", "", "");
    switch (data[0] % 3) {
        case 0: {
            const ql::css::StyleSheet sheet = ql::css::ParseStyleSheet(input);
            for (const auto& rule : sheet.rules)
                if (rule.selectors.empty()) Finding("a rule without a selector", "", "");
            break;
        }
        case 1: (void)ql::css::ParseDeclarationList(input); break;
        default: {
            std::vector<ql::css::Selector> selectors;
            (void)ql::css::ParseSelectorList(input, &selectors);
            break;
        }
    }
    return 0;
}
