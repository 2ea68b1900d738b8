// The DOM's markup members: innerHTML, outerHTML, SetInnerHTML and the
// document's Write and Serialize. They live with the parser, which owns
// markup, so that the DOM itself never includes the parser.
#include <string>
#include <string_view>

#include "htmlview/dom.h"
#include "htmlview/parser.h"

namespace ql::html {

std::u16string Element::innerHTML() const { return SerializeChildren(*this); }

std::u16string Element::outerHTML() const { return SerializeNode(*this); }

void Element::SetInnerHTML(std::u16string_view html) {
    Node* target = content_ ? static_cast<Node*>(content_.get()) : this;
    ParseFragmentInto(*this, *target, html);
}

void Document::Write(std::u16string_view html) {
    RemoveAllChildren();
    SetActive(nullptr);
    ParseDocumentInto(*this, html);
}

std::u16string Document::Serialize() const { return SerializeChildren(*this); }

}  // namespace ql::html
