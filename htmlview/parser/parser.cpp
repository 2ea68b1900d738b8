#include "htmlview/parser.h"

#include "htmlview/parser/tree_builder.h"

namespace ql::html {

void ParseDocumentInto(Document& doc, std::u16string_view input) {
    doc.SetSourceLength(input.size());
    TreeBuilder builder(doc, doc, nullptr);
    builder.Run(input);
}

std::shared_ptr<Document> ParseDocument(std::u16string_view input) {
    auto doc = Document::Create();
    ParseDocumentInto(*doc, input);
    return doc;
}

std::vector<std::unique_ptr<Node>> ParseFragment(Element& context, std::u16string_view input) {
    Document& doc = *context.ownerDocument();
    // Stands for the fragment parser's own document; only the html root
    // element below it matters.
    auto container = doc.CreateDocumentFragment();
    {
        TreeBuilder builder(doc, *container, &context);
        builder.Run(input);
    }
    std::vector<std::unique_ptr<Node>> nodes;
    Element* root = container->firstChild() ? container->firstChild()->AsElement() : nullptr;
    if (root) {
        while (Node* c = root->firstChild()) nodes.push_back(root->removeChild(c));
    }
    return nodes;
}

}  // namespace ql::html
