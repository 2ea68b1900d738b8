// libFuzzer target: document parsing (the tree builder), the document's
// serialisation and its round trip: parsing the serialisation again must
// give the same tree unless the tree holds a construct the standard lets
// a serialisation lose (lossy.h).
#include "tests/fuzz/fuzz_common.h"
#include "tests/fuzz/lossy.h"
#include "htmlview/parser.h"

using namespace ql::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::u16string input = Input(data, size);
    auto doc = ParseDocument(input);
    if (!doc->documentElement() || !doc->body()) Finding("a document without html or body", "", DumpTree(*doc));
    const std::u16string s1 = doc->Serialize();
    if (LossyConstruct(*doc)) return 0;
    auto again = ParseDocument(s1);
    const std::string a = DumpTree(*doc), b = DumpTree(*again);
    if (a != b) Finding("the document's round trip changed the tree", a, b);
    return 0;
}
