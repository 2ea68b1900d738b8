// libFuzzer target: innerHTML set and get with a context element chosen
// by the first byte (HTML, table parts, raw text, template, SVG, MathML),
// and the round trip of the fragment's serialisation.
#include "tests/fuzz/fuzz_common.h"
#include "tests/fuzz/lossy.h"
#include "htmlview/parser.h"

using namespace ql::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::u16string input = Input(data, size);
    const ContextName& ctx = PickContext(data[0]);
    auto doc = Document::Create();
    auto holder = doc->CreateElement(ctx.name, ctx.ns);
    holder->SetInnerHTML(input);
    const std::u16string s1 = holder->innerHTML();
    // outerHTML and all() walk the same tree; they must not fail on it.
    (void)holder->outerHTML();
    (void)holder->all();
    if (LossyConstruct(*holder)) return 0;
    const Node& children = holder->templateContent() ? static_cast<const Node&>(*holder->templateContent())
                                                     : static_cast<const Node&>(*holder);
    const std::string a = DumpTree(children);
    holder->SetInnerHTML(s1);
    const std::string b = DumpTree(children);
    if (a != b) Finding("the fragment's round trip changed the tree", a, b);
    // Serialising again gives the same text: the serialisation is stable.
    if (holder->innerHTML() != s1) Finding("innerHTML is not stable", a, b);
    return 0;
}
