// Entry points of the HTML parser (the HTML standard's parsing algorithm,
// with scripting off) and of the serialisers.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "htmlview/dom.h"

namespace ql::html {

// Parses a whole document into doc, which must have no children.
void ParseDocumentInto(Document& doc, std::u16string_view input);
std::shared_ptr<Document> ParseDocument(std::u16string_view input);

// The fragment parsing algorithm with context as the context element. The
// nodes belong to context's document and are not in a tree.
std::vector<std::unique_ptr<Node>> ParseFragment(Element& context, std::u16string_view input);
// The same, the nodes then put in place of target's children in one step
// (target's old children go only once the parse is done).
void ParseFragmentInto(Element& context, Node& target, std::u16string_view input);

// The same from UTF-8 bytes, read as FromUtf8 reads them and
// decoded as the tokenizer goes, so that the text is never held twice.
std::shared_ptr<Document> ParseDocumentUtf8(std::string_view utf8);
std::vector<std::unique_ptr<Node>> ParseFragmentUtf8(Element& context, std::string_view utf8);

// The fragment serialisation algorithm: the children of node (of the
// contents, for a template element).
std::u16string SerializeChildren(const Node& node);
// The same, as if every element below node, outside template contents,
// had each of names (at most eight, distinct, lower case, no colon) set to
// the empty string with Element::SetAttributes: an attribute it has of one
// of them is emptied where it stands, and those it lacks follow its own
// attributes, in the order given. The cleaning's output without touching
// the tree.
std::u16string SerializeChildrenBlanking(const Node& node, std::span<const std::u16string_view> names);
// The node itself with its descendants.
std::u16string SerializeNode(const Node& node);

// The entries of the stack of open elements that this thread's parses
// have visited in their walks of it, since the thread began: the tree
// builder's work, for tests that hold it in proportion to the input.
std::uint64_t StackEntriesVisited();

// The html5lib tree-construction test format ("| <html>" lines), UTF-8,
// of the children of node; each line ends with "\n".
std::string DumpTree(const Node& node);

}  // namespace ql::html
