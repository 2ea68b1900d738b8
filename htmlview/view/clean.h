// Body cleaning: a host's HTML fragment is parsed in a private scratch
// document, the four mouse event properties of every element are blanked,
// and the fragment is serialised again before the view ever sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/os.h"

namespace ql::html {
class Document;
}

namespace ql {

// How long the cleaning waits, dispatching the thread's messages, for the
// scratch document to report "complete" before it gives up and returns "".
constexpr std::uint64_t kScratchWaitLimitMs = 5000;

// Makes the scratch document; tests replace it with one that never
// completes or fails. A document the factory keeps hold of gets the
// handlers set on its elements; one the call alone holds is serialised as
// if they were, which gives the same text.
using ScratchDocumentFactory = std::function<std::shared_ptr<html::Document>()>;

// Never raises: a failing step is skipped; when the final serialisation
// cannot be read, or the scratch document never completes, the result is
// the empty string (never the uncleaned text).
std::u16string CleanBodyHtml(Os& os, const std::u16string& body);
std::u16string CleanBodyHtml(Os& os, const std::u16string& body,
                             const ScratchDocumentFactory& makeScratch, bool* cut = nullptr);
// With the scratch document's storage limited to storageLimit bytes:
// the body is cleaned as far as it fits, and *cut becomes true when it
// did not fit whole.
std::u16string CleanBodyHtml(Os& os, const std::u16string& body, std::size_t storageLimit, bool* cut);

// Blanks onclick, onmousemove, onmouseover, onmouseout (in that order) on
// every element inside the body, in document order; stops quietly at the
// first failure.
void ClearElementProperties(html::Document& document);

}  // namespace ql
