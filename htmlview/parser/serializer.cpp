// The fragment serialisation algorithm of the HTML standard and the
// html5lib test-format dump. Both walk the tree iteratively.
#include <algorithm>
#include <string>

#include "htmlview/parser.h"
#include "htmlview/parser/scan.h"
#include "htmlview/utf8.h"

namespace ql::html {
namespace {

bool IsVoid(const Element& e) {
    if (!e.IsHtml()) return false;
    switch (e.tag()) {
        case Tag::area: case Tag::base: case Tag::basefont: case Tag::bgsound: case Tag::br:
        case Tag::col: case Tag::embed: case Tag::frame: case Tag::hr: case Tag::img:
        case Tag::input: case Tag::keygen: case Tag::link: case Tag::meta: case Tag::param:
        case Tag::source: case Tag::track: case Tag::wbr:
            return true;
        default: return false;
    }
}

bool IsRawTextParent(const Node* parent) {
    const Element* e = parent ? parent->AsElement() : nullptr;
    if (!e || !e->IsHtml()) return false;
    switch (e->tag()) {
        case Tag::style: case Tag::script: case Tag::xmp: case Tag::iframe: case Tag::noembed:
        case Tag::noframes: case Tag::plaintext:
            return true;  // noscript too when scripting is on; it never is here
        default: return false;
    }
}

// The node whose children are serialised: a template's contents.
const Node* ChildrenOf(const Node* n) {
    if (const Element* e = n->AsElement(); e && e->templateContent()) return e->templateContent();
    return n;
}

// The element that owns a container: the template for its contents.
const Node* OwnerOf(const Node* container) {
    if (container->type() == NodeType::DocumentFragment) {
        if (const Element* host = static_cast<const DocumentFragment*>(container)->host())
            return host;
    }
    return container;
}

void EscapeText(std::u16string_view s, bool attribute, std::u16string& out) {
    // Runs without a character to escape are copied whole.
    const char16_t* p = s.data();
    const char16_t* const end = p + s.size();
    while (p != end) {
        const char16_t* run = p;
        const std::size_t left = static_cast<std::size_t>(end - p);
        p += attribute ? scan::FindAny(p, 0, left, u'&', u'<', u'>', u'\u00A0', u'"')
                       : scan::FindAny(p, 0, left, u'&', u'<', u'>', u'\u00A0');
        if (p != run) out.append(run, static_cast<std::size_t>(p - run));
        if (p == end) break;
        switch (*p) {
            case u'&': out.append(u"&amp;", 5); break;
            case 0xA0: out.append(u"&nbsp;", 6); break;
            // The HTML standard escapes < and > in attribute values too, so
            // that markup never hides inside a value.
            case u'<': out.append(u"&lt;", 4); break;
            case u'>': out.append(u"&gt;", 4); break;
            default: out.append(u"&quot;", 6); break;
        }
        ++p;
    }
}

void AppendAttrName(const Attribute& a, std::u16string& out) {
    switch (a.ns) {
        case AttrNamespace::None: break;
        case AttrNamespace::Xml: out += u"xml:"; break;
        case AttrNamespace::Xmlns:
            if (a.name != u"xmlns") out += u"xmlns:";
            break;
        case AttrNamespace::XLink: out += u"xlink:"; break;
    }
    out += a.name;
}

// The length of the serialisation, not counting what escaping adds: the
// output is reserved once from it, instead of growing by doubling through
// a body (each step a copy, and fresh pages to fault in). The walk stops
// after kEstimateNodes nodes, returning 0: the nodes of a tree that large
// are not in the cache, and reading them twice costs more than the
// doubling does.
constexpr std::size_t kEstimateNodes = 4096;

std::size_t EstimateSize(const Node* root, bool withRoot) {
    std::size_t n = 0;
    std::size_t nodes = 0;
    auto add = [&n](const Node* node) {
        switch (node->type()) {
            case NodeType::Element: {
                const auto* e = static_cast<const Element*>(node);
                n += 2 * e->localName().size() + 5;
                for (const auto& a : e->attributes()) n += a.name.size() + a.value.size() + 10;
                break;
            }
            case NodeType::Text: n += static_cast<const Text*>(node)->data().size(); break;
            case NodeType::Comment: n += static_cast<const Comment*>(node)->data().size() + 7; break;
            case NodeType::DocumentType:
                n += static_cast<const DocumentType*>(node)->name().size() + 11;
                break;
            default: break;
        }
    };
    if (withRoot) add(root);
    const Node* top = ChildrenOf(root);
    const Node* node = top->firstChild();
    while (node) {
        if (++nodes > kEstimateNodes) return 0;
        add(node);
        const Node* c = ChildrenOf(node);
        if (c->firstChild()) {
            node = c->firstChild();
            continue;
        }
        for (;;) {
            if (node->nextSibling()) {
                node = node->nextSibling();
                break;
            }
            const Node* p = node->parent();
            if (!p || p == top) {
                node = nullptr;
                break;
            }
            node = OwnerOf(p);
        }
    }
    // Room for some escapes.
    return n + n / 16;
}

class Writer {
public:
    explicit Writer(std::u16string& out) : out_(out) {}

    // Writes the opening of n; returns whether its children and end tag follow.
    bool Open(const Node* n) {
        switch (n->type()) {
            case NodeType::Element: {
                const auto* e = static_cast<const Element*>(n);
                // Single characters go in with push_back, which stays
                // inline; the cleaning gives every element four attributes.
                out_.push_back(u'<');
                out_ += e->localName();
                for (const auto& a : e->attributes()) {
                    out_.push_back(u' ');
                    AppendAttrName(a, out_);
                    out_.push_back(u'=');
                    out_.push_back(u'"');
                    if (!a.value.empty()) EscapeText(a.value, true, out_);
                    out_.push_back(u'"');
                }
                out_.push_back(u'>');
                return !IsVoid(*e);
            }
            case NodeType::Text: {
                const auto& d = static_cast<const Text*>(n)->data();
                if (IsRawTextParent(n->parent())) out_ += d;
                else EscapeText(d, false, out_);
                return false;
            }
            case NodeType::Comment:
                out_ += u"<!--";
                out_ += static_cast<const Comment*>(n)->data();
                out_ += u"-->";
                return false;
            case NodeType::DocumentType:
                out_ += u"<!DOCTYPE ";
                out_ += static_cast<const DocumentType*>(n)->name();
                out_ += u'>';
                return false;
            default: return false;
        }
    }

    void Close(const Node* n) {
        out_.push_back(u'<');
        out_.push_back(u'/');
        out_ += static_cast<const Element*>(n)->localName();
        out_.push_back(u'>');
    }

    void Children(const Node* root) {
        const Node* top = ChildrenOf(root);
        const Node* n = top->firstChild();
        while (n) {
            if (Open(n)) {
                const Node* c = ChildrenOf(n);
                if (c->firstChild()) {
                    n = c->firstChild();
                    continue;
                }
                Close(n);
            }
            for (;;) {
                if (n->nextSibling()) {
                    n = n->nextSibling();
                    break;
                }
                const Node* p = n->parent();
                if (!p || p == top) {
                    n = nullptr;
                    break;
                }
                const Node* owner = OwnerOf(p);
                Close(owner);
                n = owner;
            }
        }
    }

private:
    std::u16string& out_;
};

void DumpLine(std::string& out, int depth, std::u16string_view text) {
    out += "| ";
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    AppendUtf8(out, text);
    out += '\n';
}

void DumpNode(std::string& out, const Node* n, int depth) {
    switch (n->type()) {
        case NodeType::Element: {
            const auto* e = static_cast<const Element*>(n);
            std::u16string line = u"<";
            if (e->ns() == Namespace::Svg) line += u"svg ";
            else if (e->ns() == Namespace::MathMl) line += u"math ";
            line += e->localName();
            line += u'>';
            DumpLine(out, depth, line);
            std::vector<std::pair<std::u16string, const std::u16string*>> attrs;
            for (const auto& a : e->attributes()) {
                std::u16string name =
                    a.prefix.empty() ? a.name.str() : std::u16string(a.prefix) + u" " + a.name.str();
                attrs.emplace_back(std::move(name), &a.value);
            }
            std::sort(attrs.begin(), attrs.end(),
                      [](const auto& x, const auto& y) { return x.first < y.first; });
            for (const auto& [name, value] : attrs) DumpLine(out, depth + 1, name + u"=\"" + *value + u"\"");
            if (e->templateContent()) DumpLine(out, depth + 1, u"content");
            break;
        }
        case NodeType::Text:
            DumpLine(out, depth, u"\"" + std::u16string(static_cast<const Text*>(n)->data()) + u"\"");
            break;
        case NodeType::Comment:
            DumpLine(out, depth, u"<!-- " + std::u16string(static_cast<const Comment*>(n)->data()) + u" -->");
            break;
        case NodeType::DocumentType: {
            const auto* d = static_cast<const DocumentType*>(n);
            std::u16string line = u"<!DOCTYPE " + d->name();
            if (!d->publicId().empty() || !d->systemId().empty())
                line += u" \"" + d->publicId() + u"\" \"" + d->systemId() + u"\"";
            line += u'>';
            DumpLine(out, depth, line);
            break;
        }
        default: break;
    }
}

}  // namespace

std::u16string SerializeChildren(const Node& node) {
    std::u16string out;
    out.reserve(EstimateSize(&node, false));
    Writer(out).Children(&node);
    return out;
}

std::u16string SerializeNode(const Node& node) {
    std::u16string out;
    out.reserve(EstimateSize(&node, true));
    Writer w(out);
    if (w.Open(&node)) {
        w.Children(&node);
        w.Close(&node);
    }
    return out;
}

std::string DumpTree(const Node& root) {
    std::string out;
    // Depth of a node's children: one more than the node, plus one for a
    // template's "content" line.
    const Node* top = ChildrenOf(&root);
    const Node* n = top->firstChild();
    int depth = 0;
    while (n) {
        DumpNode(out, n, depth);
        const Node* c = ChildrenOf(n);
        if (c->firstChild()) {
            depth += c != n ? 2 : 1;
            n = c->firstChild();
            continue;
        }
        for (;;) {
            if (n->nextSibling()) {
                n = n->nextSibling();
                break;
            }
            const Node* p = n->parent();
            if (!p || p == top) {
                n = nullptr;
                break;
            }
            const Node* owner = OwnerOf(p);
            depth -= owner != p ? 2 : 1;
            n = owner;
        }
    }
    return out;
}

}  // namespace ql::html
