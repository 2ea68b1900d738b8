#include "htmlview/parser.h"

#include "htmlview/parser/tree_builder.h"

namespace ql::html {

namespace {

// Input is a UTF-16 text or UTF-8 bytes, as the tokenizer takes them.
template <typename Input>
std::shared_ptr<Document> ParseDocumentOf(Input input) {
    auto doc = Document::Create();
    doc->SetSourceLength(input.size());
    TreeBuilder builder(*doc, *doc, nullptr);
    Tokenizer tokenizer(input);
    builder.Run(tokenizer);
    return doc;
}

template <typename Input>
std::vector<std::unique_ptr<Node>> ParseFragmentOf(Element& context, Input input) {
    Document& doc = *context.ownerDocument();
    // Stands for the fragment parser's own document; only the html root
    // element below it matters.
    auto container = doc.CreateDocumentFragment();
    {
        TreeBuilder builder(doc, *container, &context);
        Tokenizer tokenizer(input);
        builder.Run(tokenizer);
    }
    std::vector<std::unique_ptr<Node>> nodes;
    Element* root = container->firstChild() ? container->firstChild()->AsElement() : nullptr;
    if (root) {
        while (Node* c = root->firstChild()) nodes.push_back(root->removeChild(c));
    }
    return nodes;
}

}  // namespace

void ParseDocumentInto(Document& doc, std::u16string_view input) {
    doc.SetSourceLength(input.size());
    TreeBuilder builder(doc, doc, nullptr);
    builder.Run(input);
}

std::shared_ptr<Document> ParseDocument(std::u16string_view input) { return ParseDocumentOf(input); }

std::vector<std::unique_ptr<Node>> ParseFragment(Element& context, std::u16string_view input) {
    return ParseFragmentOf(context, input);
}

std::shared_ptr<Document> ParseDocumentUtf8(std::string_view utf8) { return ParseDocumentOf(utf8); }

std::vector<std::unique_ptr<Node>> ParseFragmentUtf8(Element& context, std::string_view utf8) {
    return ParseFragmentOf(context, utf8);
}

}  // namespace ql::html
