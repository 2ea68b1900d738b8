#include "htmlview/view/clean.h"

#include <string_view>
#include <vector>

#include "htmlview/dom.h"
#include "htmlview/parser.h"
#include "platform/error.h"
#include "platform/trace.h"

namespace ql {

namespace {

// The four handler properties, in the order they are set.
constexpr std::u16string_view kHandlerNames[] = {u"onclick", u"onmousemove", u"onmouseover", u"onmouseout"};

// A new standalone document in the state the scratch document starts in:
// the empty page (html, head, body), already complete.
std::shared_ptr<html::Document> MakeBlankDocument() {
    auto doc = html::Document::Create();
    doc->Write(u"");
    return doc;
}

// The object a step works on; a missing one fails the step, as reaching a
// member of nothing would.
template <typename T>
T& Require(T* p) {
    if (!p) throw ObjectRequiredError();
    return *p;
}
template <typename T>
T& Require(const std::shared_ptr<T>& p) {
    return Require(p.get());
}

}  // namespace

std::u16string CleanBodyHtml(Os& os, const std::u16string& body) {
    return CleanBodyHtml(os, body, MakeBlankDocument);
}

std::u16string CleanBodyHtml(Os& os, const std::u16string& body, std::size_t storageLimit, bool* cut) {
    auto limited = [storageLimit] {
        auto doc = MakeBlankDocument();
        doc->LimitStorage(storageLimit);
        return doc;
    };
    return CleanBodyHtml(os, body, limited, cut);
}

std::u16string CleanBodyHtml(Os& os, const std::u16string& body,
                             const ScratchDocumentFactory& makeScratch, bool* cut) {
    std::shared_ptr<html::Document> scratch;
    Skipping("scratch document", [&] { scratch = makeScratch ? makeScratch() : nullptr; });

    // The document this returns is not used; it is released at once.
    Skipping("createDocumentFromUrl", [&] { Require(scratch).createDocumentFromUrl(u"about:blank", u""); });

    // Wait for "complete" while the thread's messages run. The wait is
    // bounded: a document that never completes must not hang start-up, and
    // the body then comes back empty rather than uncleaned.
    bool complete = false;
    auto readState = [&] {
        return Skipping("readyState", [&] { complete = Require(scratch).readyState() == u"complete"; });
    };
    if (readState() && !complete) {
        const std::uint64_t start = os.TickCount();
        for (;;) {
            if (os.TickCount() - start >= kScratchWaitLimitMs) return std::u16string();
            os.DoEvents();
            // A state that can no longer be read ends the wait like any
            // failing step: the cleaning carries on.
            if (!readState() || complete) break;
        }
    }

    Skipping("innerHTML", [&] { Require(Require(scratch).body()).SetInnerHTML(body); });
    if (cut && scratch && scratch->StorageCut()) *cut = true;

    // The scratch document is thrown away, so when nothing else holds it
    // the handlers need not be set on it: serialising as if they were set
    // gives the same text without touching every element. Should that
    // fail, the steps below run as they always did, a failure halfway
    // through the blanking included.
    if (scratch && scratch.use_count() == 1) {
        if (const html::Element* body = scratch->body()) {
            try {
                return html::SerializeChildrenBlanking(*body, kHandlerNames);
            } catch (...) {
                TraceFailure("serialise blanking the handlers");
            }
        }
    }

    Skipping("ClearElementProperties", [&] { ClearElementProperties(Require(scratch)); });

    std::u16string result;
    if (!Skipping("result", [&] { result = Require(Require(scratch).body()).innerHTML(); })) return std::u16string();
    return result;
}

void ClearElementProperties(html::Document& document) {
    try {
        html::Element* body = document.body();
        if (!body) return;
        const std::vector<html::Element*> elements = body->all();
        // Set in one pass.
        const html::AttrName names[] = {kHandlerNames[0], kHandlerNames[1], kHandlerNames[2], kHandlerNames[3]};
        for (html::Element* e : elements) e->SetAttributes(names, u"");
    } catch (...) {
        // The elements not yet visited keep their handlers.
        TraceFailure("handler properties");
    }
}

}  // namespace ql
