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

// The fragment parser's own document, standing in a fragment of context's
// document: only the html root element below it matters.
template <typename Input>
std::unique_ptr<DocumentFragment> ParseFragmentContainer(Element& context, Input input) {
    Document& doc = *context.ownerDocument();
    auto container = doc.CreateDocumentFragment();
    try {
        TreeBuilder builder(doc, *container, &context);
        Tokenizer tokenizer(input);
        builder.Run(tokenizer);
    } catch (const StorageFull&) {
        // The document's owner set a limit: the fragment ends where it was
        // reached, with every node built so far in its place.
    }
    return container;
}

Element* FragmentRootOf(const DocumentFragment& container) {
    return container.firstChild() ? container.firstChild()->AsElement() : nullptr;
}

template <typename Input>
std::vector<std::unique_ptr<Node>> ParseFragmentOf(Element& context, Input input) {
    auto container = ParseFragmentContainer(context, input);
    std::vector<std::unique_ptr<Node>> nodes;
    if (Element* root = FragmentRootOf(*container)) {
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

void ParseFragmentInto(Element& context, Node& target, std::u16string_view input) {
    auto container = ParseFragmentContainer(context, input);
    target.RemoveAllChildren();
    if (Element* root = FragmentRootOf(*container)) target.AdoptChildren(*root);
}

std::shared_ptr<Document> ParseDocumentUtf8(std::string_view utf8) { return ParseDocumentOf(utf8); }

std::vector<std::unique_ptr<Node>> ParseFragmentUtf8(Element& context, std::string_view utf8) {
    return ParseFragmentOf(context, utf8);
}

}  // namespace ql::html
