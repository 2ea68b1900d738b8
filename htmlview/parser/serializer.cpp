// The fragment serialisation algorithm of the HTML standard and the
// html5lib test-format dump. Both walk the tree iteratively.
#include <algorithm>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "htmlview/ascii.h"
#include "htmlview/parser.h"
#include "htmlview/parser/scan.h"
#include "htmlview/utf8.h"

namespace ql::html {
namespace {

// True for HTML elements written without an end tag; Writer::Open then reports that nothing
// follows. The namespace test comes first, so an SVG or MathML element with one of these names
// still gets its end tag.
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

// Text below these HTML elements is written without escaping, since a parser decodes no references
// there and an escaped '<' would come back as four characters. Text without a parent element is
// treated as ordinary text.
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
    // The way back up for ChildrenOf: a node inside a template has the fragment as its parent, and
    // host leads from there to the template element. A fragment without a host is returned as it
    // is.
    if (container->type() == NodeType::DocumentFragment) {
        if (const Element* host = static_cast<const DocumentFragment*>(container)->host())
            return host;
    }
    return container;
}

// The pre-order successor of n below top past n's subtree; up is called
// for each element whose subtree the step leaves, innermost first (with
// the container left: the element, or a template's contents). Null at the
// end.
template <typename Up>
const Node* NextPast(const Node* n, const Node* top, Up&& up) {
    for (;;) {
        if (n->nextSibling()) return n->nextSibling();
        const Node* p = n->parent();
        if (!p || p == top) return nullptr;
        const Node* owner = OwnerOf(p);
        up(owner, p);
        n = owner;
    }
}

// The same, entering n's own children (its contents, for a template).
template <typename Up>
const Node* NextEntering(const Node* n, const Node* top, Up&& up) {
    if (const Node* c = ChildrenOf(n)->firstChild()) return c;
    return NextPast(n, top, up);
}

// Every call of the writer's appends is worth inlining: most copy a name
// or a literal of a known length.
#if defined(__GNUC__)
#define QL_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define QL_ALWAYS_INLINE inline
#endif

// Names and short runs (most of what is written) by two fixed-size moves
// that may overlap each other in the middle, each within both ends; a
// library call costs more than that below a few dozen bytes. The source
// never lies in the output.
QL_ALWAYS_INLINE void CopyUnits(char16_t* d, const char16_t* s, std::size_t n) {
    if (n > 16) {
        std::memcpy(d, s, n * sizeof(char16_t));
    } else if (n >= 8) {
        std::memcpy(d, s, 16);
        std::memcpy(d + n - 8, s + n - 8, 16);
    } else if (n >= 4) {
        std::memcpy(d, s, 8);
        std::memcpy(d + n - 4, s + n - 4, 8);
    } else if (n >= 2) {
        std::memcpy(d, s, 4);
        std::memcpy(d + n - 2, s + n - 2, 4);
    } else if (n) {
        *d = *s;
    }
}

// Appends to a string through a pointer into its spare room: the string is
// sized to its capacity while writing and cut back by Finish, so that each
// character costs a store, not a length update and a terminator.
class Output {
public:
    explicit Output(std::u16string& out) : out_(out) {
        const std::size_t used = out_.size();
        out_.resize(std::max<std::size_t>(out_.capacity(), used + 64));
        p_ = out_.data() + used;
        end_ = out_.data() + out_.size();
    }
    QL_ALWAYS_INLINE void Put(char16_t c) {
        if (p_ == end_) Grow(1);
        *p_++ = c;
    }
    QL_ALWAYS_INLINE void Append(const char16_t* s, std::size_t n) {
        if (static_cast<std::size_t>(end_ - p_) < n) Grow(n);
        CopyUnits(p_, s, n);
        p_ += n;
    }
    QL_ALWAYS_INLINE void Append(std::u16string_view s) { Append(s.data(), s.size()); }
    void Finish() { out_.resize(static_cast<std::size_t>(p_ - out_.data())); }

private:
    void Grow(std::size_t n) {
        const std::size_t used = static_cast<std::size_t>(p_ - out_.data());
        out_.resize(std::max(out_.size() * 2, used + n));
        p_ = out_.data() + used;
        end_ = out_.data() + out_.size();
    }
    std::u16string& out_;
    char16_t* p_;
    char16_t* end_;
};

void EscapeText(std::u16string_view s, bool attribute, Output& out) {
    // Runs without a character to escape are copied whole.
    const char16_t* p = s.data();
    const char16_t* const end = p + s.size();
    while (p != end) {
        const char16_t* run = p;
        const std::size_t left = static_cast<std::size_t>(end - p);
        p += attribute ? scan::FindAny(p, 0, left, u'&', u'<', u'>', u'\u00A0', u'"')
                       : scan::FindAny(p, 0, left, u'&', u'<', u'>', u'\u00A0');
        if (p != run) out.Append(run, static_cast<std::size_t>(p - run));
        if (p == end) break;
        switch (*p) {
            case u'&': out.Append(u"&amp;", 5); break;
            case 0xA0: out.Append(u"&nbsp;", 6); break;
            // The HTML standard escapes < and > in attribute values too, so
            // that markup never hides inside a value.
            case u'<': out.Append(u"&lt;", 4); break;
            case u'>': out.Append(u"&gt;", 4); break;
            default: out.Append(u"&quot;", 6); break;
        }
        ++p;
    }
}

void AppendAttrName(const Attribute& a, Output& out) {
    switch (a.ns) {
        case AttrNamespace::None: break;
        case AttrNamespace::Xml: out.Append(u"xml:", 4); break;
        case AttrNamespace::Xmlns:
            if (a.name != u"xmlns") out.Append(u"xmlns:", 6);
            break;
        case AttrNamespace::XLink: out.Append(u"xlink:", 6); break;
    }
    out.Append(a.name.view());
}

// Past this many nodes a parsed document takes its source's length instead.
constexpr std::size_t kDocumentWalkNodes = 4096;

// The length of the serialisation, not counting what escaping adds: the
// output is reserved once from it, instead of growing by doubling through
// a body (each step a copy, and fresh pages to fault in). The walk reads
// the nodes in the order their document's storage laid them out, which
// costs less than the doublings would, however large the tree; past
// maxNodes it stops and returns 0, for a caller with a cheaper estimate of
// its own. Template contents are left out of the estimate.
std::size_t EstimateSize(const Node* root, bool withRoot, std::size_t perElement = 0,
                         std::size_t maxNodes = SIZE_MAX) {
    std::size_t n = 0;
    std::size_t nodes = 0;
    auto add = [&n, perElement](const Node* node) {
        switch (node->type()) {
            case NodeType::Element: {
                const auto* e = static_cast<const Element*>(node);
                n += 2 * e->localName().size() + 5 + perElement;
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
    // Every node below top once, in no particular order: the next
    // siblings still to visit wait on a stack, so that the walk never
    // climbs back through the ancestors (a deep tree's would be read
    // again, from its far end).
    std::vector<const Node*> pending;
    for (const Node* node = top->firstChild(); node;) {
        if (++nodes > maxNodes) return 0;
        add(node);
        const Node* next = node->nextSibling();
        if (const Node* c = node->firstChild()) {
            if (next) pending.push_back(next);
            node = c;
        } else if (next) {
            node = next;
        } else if (!pending.empty()) {
            node = pending.back();
            pending.pop_back();
        } else {
            node = nullptr;
        }
    }
    // Room for some escapes.
    return n + n / 16;
}

// The attributes a serialisation writes as empty on every element outside
// template contents, whether the element has them or not: the cleaning's
// blanked handlers, written here instead of being set on every element of
// a document that is thrown away. Up to kMax names.
class Blanking {
public:
    static constexpr std::size_t kMax = 8;
    explicit Blanking(std::span<const std::u16string_view> names) : names_(names) {
        for (std::u16string_view name : names) {
            all_ += u' ';
            all_ += name;
            all_ += u"=\"\"";
        }
    }
    // Each name as ` name=""`, all of them in order: what an element
    // without any of them gains.
    std::u16string_view all() const { return all_; }
    std::span<const std::u16string_view> names() const { return names_; }
    // The index of the name a has, or kMax. Names compare as setting
    // them does: a prefixed attribute never matches, an HTML element's
    // ignoring ASCII case.
    std::size_t Find(const Attribute& a, bool html) const {
        if (a.prefixId != AttrPrefix::None) return kMax;
        const std::u16string_view name = a.name.view();
        for (std::size_t i = 0; i < names_.size(); ++i)
            if (html ? EqualsIgnoreAsciiCase(name, names_[i]) : name == names_[i]) return i;
        return kMax;
    }

private:
    std::span<const std::u16string_view> names_;
    std::u16string all_;
};

class Writer {
public:
    explicit Writer(std::u16string& out, const Blanking* blank = nullptr) : out_(out), blank_(blank) {}
    void Finish() { out_.Finish(); }

    // Writes the opening of n; returns whether its children and end tag follow.
    bool Open(const Node* n) {
        switch (n->type()) {
            case NodeType::Element: {
                const auto* e = static_cast<const Element*>(n);
                out_.Put(u'<');
                out_.Append(e->localName());
                if (blank_ && templateDepth_ == 0) {
                    Attributes(*e, *blank_);
                } else {
                    for (const auto& a : e->attributes()) WriteAttribute(a, false);
                }
                out_.Put(u'>');
                return !IsVoid(*e);
            }
            case NodeType::Text: {
                const std::u16string_view d = static_cast<const Text*>(n)->data();
                if (IsRawTextParent(n->parent())) out_.Append(d);
                else EscapeText(d, false, out_);
                return false;
            }
            case NodeType::Comment:
                out_.Append(u"<!--", 4);
                out_.Append(static_cast<const Comment*>(n)->data());
                out_.Append(u"-->", 3);
                return false;
            case NodeType::DocumentType:
                out_.Append(u"<!DOCTYPE ", 10);
                out_.Append(static_cast<const DocumentType*>(n)->name());
                out_.Put(u'>');
                return false;
            default: return false;
        }
    }

    void Close(const Node* n) {
        out_.Append(u"</", 2);
        out_.Append(static_cast<const Element*>(n)->localName());
        out_.Put(u'>');
    }

    void Children(const Node* root) {
        const Node* top = ChildrenOf(root);
        // A template's own contents are template contents too.
        const int inContents = top != root;
        templateDepth_ += inContents;
        auto close = [this](const Node* owner, const Node* container) {
            if (owner != container) --templateDepth_;
            Close(owner);
        };
        for (const Node* n = top->firstChild(); n;) {
            if (Open(n)) {
                const Node* children = ChildrenOf(n);
                if (const Node* c = children->firstChild()) {
                    if (children != n) ++templateDepth_;
                    n = c;
                    continue;
                }
                Close(n);
            }
            // n's subtree is done (written, or void and skipped).
            n = NextPast(n, top, close);
        }
        templateDepth_ -= inContents;
    }

private:
    void WriteAttribute(const Attribute& a, bool blanked) {
        out_.Put(u' ');
        AppendAttrName(a, out_);
        out_.Append(u"=\"", 2);
        if (!blanked && !a.value.empty()) EscapeText(a.value, true, out_);
        out_.Put(u'"');
    }

    // An element's own attributes with the blanked names emptied where
    // they stand, then the blanked names it lacks, in their order.
    void Attributes(const Element& e, const Blanking& blank) {
        const bool html = e.IsHtml();
        bool found[Blanking::kMax] = {};
        std::size_t seen = 0;
        for (const auto& a : e.attributes()) {
            const std::size_t i = seen < blank.names().size() ? blank.Find(a, html) : Blanking::kMax;
            // A name already answered leaves a second one (made by script;
            // the parser drops duplicates) as it is, as setting does.
            const bool blanked = i != Blanking::kMax && !found[i];
            if (blanked) found[i] = true, ++seen;
            WriteAttribute(a, blanked);
        }
        if (seen == 0) {
            out_.Append(blank.all());
            return;
        }
        for (std::size_t i = 0; i < blank.names().size(); ++i) {
            if (found[i]) continue;
            out_.Put(u' ');
            out_.Append(blank.names()[i]);
            out_.Append(u"=\"\"", 3);
        }
    }

    Output out_;
    const Blanking* blank_;
    // How many template contents the walk is in: their elements are not
    // blanked.
    int templateDepth_ = 0;
};

// Each level adds two spaces after the "| ", so depth 2 indents by four.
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
            std::vector<std::pair<std::u16string, const AttrValue*>> attrs;
            for (const auto& a : e->attributes()) {
                std::u16string name =
                    a.prefixId == AttrPrefix::None ? a.name.str() : std::u16string(a.prefix()) + u" " + a.name.str();
                attrs.emplace_back(std::move(name), &a.value);
            }
            std::sort(attrs.begin(), attrs.end(),
                      [](const auto& x, const auto& y) { return x.first < y.first; });
            for (const auto& [name, value] : attrs) DumpLine(out, depth + 1, name + u"=\"" + value->str() + u"\"");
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
    // A document as parsed serialises to about its source's length: a few
    // per cent more where the source left quotes and end tags out. That
    // spares a large page the walk (its nodes are not in the cache).
    const bool parsed = node.type() == NodeType::Document && static_cast<const Document&>(node).SourceLength();
    std::size_t size = EstimateSize(&node, false, 0, parsed ? kDocumentWalkNodes : SIZE_MAX);
    if (!size && parsed) {
        const std::size_t source = static_cast<const Document&>(node).SourceLength();
        size = source + source / 8 + 64;
    }
    out.reserve(size);
    Writer w(out);
    w.Children(&node);
    w.Finish();
    return out;
}

std::u16string SerializeChildrenBlanking(const Node& node, std::span<const std::u16string_view> names) {
    if (names.size() > Blanking::kMax) throw std::length_error("SerializeChildrenBlanking: too many names");
    const Blanking blank(names);
    std::u16string out;
    out.reserve(EstimateSize(&node, false, blank.all().size()));
    Writer w(out, &blank);
    w.Children(&node);
    w.Finish();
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
    w.Finish();
    return out;
}

std::string DumpTree(const Node& root) {
    std::string out;
    // Depth of a node's children: one more than the node, plus one for a
    // template's "content" line.
    const Node* top = ChildrenOf(&root);
    int depth = 0;
    auto up = [&depth](const Node* owner, const Node* container) { depth -= owner != container ? 2 : 1; };
    for (const Node* n = top->firstChild(); n;) {
        DumpNode(out, n, depth);
        const Node* c = ChildrenOf(n);
        if (c->firstChild()) depth += c != n ? 2 : 1;
        n = NextEntering(n, top, up);
    }
    return out;
}

}  // namespace ql::html
