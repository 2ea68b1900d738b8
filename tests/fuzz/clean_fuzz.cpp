// libFuzzer target: the body cleaning. Read back as a body, the cleaned
// text may carry none of the four mouse handlers on any element, and
// cleaning it again changes nothing that matters: still no handler. The
// text is the same whether the handlers are set on the scratch document
// (one its maker still holds) or only written as set.
#include "htmlview/view/clean.h"
#include "tests/fuzz/fuzz_common.h"
#include "htmlview/parser.h"

using namespace ql::fuzz;

namespace {

void CheckNoHandler(const std::u16string& cleaned, const char* what) {
    auto view = Document::Create();
    view->Write(u"");
    view->body()->SetInnerHTML(cleaned);
    for (Element* e : view->body()->all()) {
        if (!e->onclick().empty() || !e->onmousemove().empty() || !e->onmouseover().empty() ||
            !e->onmouseout().empty())
            Finding(what, std::string(), DumpTree(*view->body()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::u16string input = Input(data, size);
    SteppingOs os;
    const std::u16string cleaned = ql::CleanBodyHtml(os, input);
    CheckNoHandler(cleaned, "a cleaned body keeps a mouse handler");
    std::shared_ptr<Document> held;
    const std::u16string set = ql::CleanBodyHtml(os, input, [&held] {
        held = Document::Create();
        held->Write(u"");
        return held;
    });
    if (set != cleaned)
        Finding("handlers written as set differ from handlers set", ToUtf8(cleaned, LoneSurrogate::Replace),
                ToUtf8(set, LoneSurrogate::Replace));
    CheckNoHandler(ql::CleanBodyHtml(os, cleaned), "a body cleaned twice keeps a mouse handler");
    return 0;
}
