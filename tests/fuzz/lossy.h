// The constructs whose tree a serialisation cannot carry over, as the
// HTML standard itself allows: a tree holding one may come back different
// when its serialisation is parsed again. Shared by the round-trip tests
// and the fuzz target.
#pragma once

#include <string>

#include "htmlview/dom.h"

namespace ql::html {

namespace lossy_detail {

// The parent in the tree, stepping from a template's contents to the
// template.
inline const Node* Up(const Node* n) {
    const Node* p = n->parent();
    if (p && p->type() == NodeType::DocumentFragment) {
        if (const Element* host = static_cast<const DocumentFragment*>(p)->host()) return host;
    }
    return p;
}

inline bool HasAncestor(const Element* e, Tag t) {
    for (const Node* p = lossy_detail::Up(e); p; p = lossy_detail::Up(p))
        if (const Element* pe = p->AsElement(); pe && pe->Is(t)) return true;
    return false;
}

// The lossy construct in root's tree, or null.
// Whether children of e are read as HTML: e is an HTML element or an
// integration point of foreign content.
inline bool ReadsHtmlChildren(const Element* e) {
    if (!e || e->IsHtml()) return true;
    const std::u16string& n = e->localName();
    if (e->ns() == Namespace::Svg) return n == u"foreignObject" || n == u"desc" || n == u"title";
    if (n == u"mi" || n == u"mo" || n == u"mn" || n == u"ms" || n == u"mtext") return true;
    if (n != u"annotation-xml") return false;
    for (const auto& a : e->attributes()) {
        if (a.name == u"encoding" && (EqualsIgnoreAsciiCase(a.value, u"text/html") ||
                                      EqualsIgnoreAsciiCase(a.value, u"application/xhtml+xml")))
            return true;
    }
    return false;
}

// An element whose namespace its tag, read where it stands, would not give.
inline bool NamespaceOutOfPlace(const Element* e) {
    const Node* up = Up(e);
    const Element* parent = up ? up->AsElement() : nullptr;
    if (!ReadsHtmlChildren(parent)) return e->IsHtml();
    // Under a MathML text integration point, mglyph and malignmark start
    // tags still make MathML elements; an HTML one got there by a move.
    if (parent && parent->ns() == Namespace::MathMl && parent->localName() != u"annotation-xml" &&
        e->IsHtml() && (e->localName() == u"mglyph" || e->localName() == u"malignmark"))
        return true;
    if (e->IsHtml()) return false;
    return !(e->ns() == Namespace::Svg && e->localName() == u"svg") &&
           !(e->ns() == Namespace::MathMl && e->localName() == u"math");
}

inline bool IsHeading(const Element* e);

// Whether an ancestor of e below stop is an HTML target with no scope
// boundary of the default scope (or foreign element) between them, as the
// parser would see it on the stack of open elements.
inline bool AncestorInDefaultScope(const Element* e, Tag target, const Node* stop) {
    for (const Node* n = Up(e); n && n != stop; n = Up(n)) {
        const Element* a = n->AsElement();
        if (!a || !a->IsHtml()) return false;
        const Tag at = a->tag();
        if (at == target) return true;
        if (at == Tag::applet || at == Tag::caption || at == Tag::html || at == Tag::table ||
            at == Tag::td || at == Tag::th || at == Tag::marquee || at == Tag::object ||
            at == Tag::template_)
            return false;
    }
    return false;
}

// Whether e is a ruby part that a start tag of its name would move when
// parsed again: with a ruby in scope, rb and rtc (rt and rp: except past
// an rtc) first close the implied-end-tag element they sit in. Without a
// ruby in scope, as the first parse may have had, they nest.
inline bool RubyPartClosedByReparse(const Element* e) {
    const bool rbOrRtc = e->Is(Tag::rb) || e->Is(Tag::rtc);
    if (!rbOrRtc && !e->Is(Tag::rt) && !e->Is(Tag::rp)) return false;
    const Element* parent = Up(e) ? Up(e)->AsElement() : nullptr;
    if (!parent || !parent->IsHtml()) return false;
    switch (parent->tag()) {
        case Tag::dd: case Tag::dt: case Tag::li: case Tag::optgroup: case Tag::option:
        case Tag::p: case Tag::rb: case Tag::rp: case Tag::rt:
            break;
        case Tag::rtc:
            if (rbOrRtc) break;
            return false;
        default: return false;
    }
    return AncestorInDefaultScope(e, Tag::ruby, nullptr);
}

// The start tags that close an open p in button scope. table does so only
// outside quirks mode.
inline bool ClosesP(const Element* e) {
    if (IsHeading(e)) return true;
    switch (e->tag()) {
        case Tag::address: case Tag::article: case Tag::aside: case Tag::blockquote:
        case Tag::center: case Tag::details: case Tag::dialog: case Tag::dir: case Tag::div:
        case Tag::dl: case Tag::fieldset: case Tag::figcaption: case Tag::figure:
        case Tag::footer: case Tag::header: case Tag::hgroup: case Tag::main: case Tag::menu:
        case Tag::nav: case Tag::ol: case Tag::search: case Tag::section: case Tag::summary:
        case Tag::ul: case Tag::pre: case Tag::listing: case Tag::form: case Tag::plaintext:
        case Tag::hr: case Tag::xmp: case Tag::li: case Tag::dd: case Tag::dt:
            return true;
        case Tag::table:
            return e->ownerDocument() && e->ownerDocument()->quirksMode() != QuirksMode::Quirks;
        default: return false;
    }
}

// Whether e sits inside a p that its start tag would close when parsed
// again: foster parenting (content misplaced from a table inside a p) can
// put a block there, the markup cannot.
inline bool InsideClosingP(const Element* e) {
    if (!e->IsHtml() || !ClosesP(e)) return false;
    for (const Node* n = Up(e); n; n = Up(n)) {
        const Element* a = n->AsElement();
        if (!a || !a->IsHtml()) return false;  // foreign content bounds the scope
        const Tag at = a->tag();
        if (at == Tag::p) return true;
        if (at == Tag::applet || at == Tag::caption || at == Tag::html || at == Tag::table ||
            at == Tag::td || at == Tag::th || at == Tag::marquee || at == Tag::object ||
            at == Tag::template_ || at == Tag::button)
            return false;
    }
    return false;
}

// Whether e has an open ancestor that a start tag of e's name would close
// when parsed again: the tree holds a nesting that the markup cannot say.
inline bool ClosedByReparse(const Element* e) {
    if (!e->IsHtml()) return false;
    const Tag t = e->tag();
    const Element* parent = Up(e) ? Up(e)->AsElement() : nullptr;
    if (IsHeading(e)) return parent && IsHeading(parent);
    if (t == Tag::option) return parent && parent->Is(Tag::option);
    const bool listItem = t == Tag::li || t == Tag::dd || t == Tag::dt;
    if (!listItem && t != Tag::p && t != Tag::nobr && t != Tag::button && t != Tag::select)
        return false;
    for (const Node* n = Up(e); n; n = Up(n)) {
        const Element* a = n->AsElement();
        if (!a) break;
        if (!a->IsHtml()) return false;  // a scope boundary or foreign content
        const Tag at = a->tag();
        if (listItem) {
            if (t == Tag::li ? at == Tag::li : (at == Tag::dd || at == Tag::dt)) return true;
            if (at != Tag::address && at != Tag::div && at != Tag::p &&
                (at == Tag::body || at == Tag::html || at == Tag::table || at == Tag::td ||
                 at == Tag::th || at == Tag::ul || at == Tag::ol || at == Tag::dl ||
                 at == Tag::button || at == Tag::object || at == Tag::template_ ||
                 at == Tag::caption || at == Tag::marquee || at == Tag::applet))
                return false;
            continue;
        }
        if (at == t) return true;
        if (at == Tag::applet || at == Tag::caption || at == Tag::html || at == Tag::table ||
            at == Tag::td || at == Tag::th || at == Tag::marquee || at == Tag::object ||
            at == Tag::template_ || (t == Tag::p && at == Tag::button))
            return false;
    }
    return false;
}

inline bool IsHeading(const Element* e) {
    return e->Is(Tag::h1) || e->Is(Tag::h2) || e->Is(Tag::h3) || e->Is(Tag::h4) ||
           e->Is(Tag::h5) || e->Is(Tag::h6);
}

// A form control (input, keygen, textarea, select) under a select in
// scope: read again, its start tag closes the select first (or, in a
// select fragment, is dropped). Table mode can put one there: an input
// inside an element foster-parented out of a table, say.
inline bool ControlInSelect(const Element* e) {
    if (!(e->Is(Tag::input) || e->Is(Tag::keygen) || e->Is(Tag::textarea) || e->Is(Tag::select)))
        return false;
    for (const Node* n = Up(e); n; n = Up(n)) {
        const Element* a = n->AsElement();
        if (!a || !a->IsHtml()) return false;
        const Tag at = a->tag();
        if (at == Tag::select) return true;
        if (at == Tag::applet || at == Tag::caption || at == Tag::html || at == Tag::table ||
            at == Tag::td || at == Tag::th || at == Tag::marquee || at == Tag::object ||
            at == Tag::template_)
            return false;
    }
    return false;
}

// An input in a select fragment outside a table part: the in-table rules
// put a hidden input at the current node wherever it is (an element
// foster-parented out of a table, in a cell), but read again inside
// anything but a table part it goes through the in-body rules, which
// drop every input of a select fragment, whatever the scope.
inline bool InputDroppedInSelectFragment(const Element* e, const Element* root) {
    if (!root || !root->Is(Tag::select) || !e->Is(Tag::input)) return false;
    const Element* parent = Up(e) ? Up(e)->AsElement() : nullptr;
    if (!parent) return true;
    return !(parent->Is(Tag::table) || parent->Is(Tag::tbody) || parent->Is(Tag::thead) ||
             parent->Is(Tag::tfoot) || parent->Is(Tag::tr));
}

// Whether e is an option, optgroup or hr that, read again with a select
// in scope, first closes the implied-end-tag element it sits in (an
// optgroup or hr also closes an optgroup, an option does not). Foster parenting can put
// one there: in table mode the select is out of scope, so the start tag
// closed nothing the first time.
inline bool SelectPartClosedByReparse(const Element* e, const Node* root) {
    // An hr generates implied end tags when a select is in scope, so it
    // closes an optgroup as well.
    const bool closesOptgroup = e->Is(Tag::optgroup) || e->Is(Tag::hr);
    if (!closesOptgroup && !e->Is(Tag::option)) return false;
    const Element* parent = Up(e) && Up(e) != root ? Up(e)->AsElement() : nullptr;
    if (!parent || !parent->IsHtml()) return false;
    switch (parent->tag()) {
        case Tag::dd: case Tag::dt: case Tag::li: case Tag::option: case Tag::p: case Tag::rb:
        case Tag::rp: case Tag::rt: case Tag::rtc:
            break;
        case Tag::optgroup:
            if (closesOptgroup) break;
            return false;
        default: return false;
    }
    // A select in the default scope; the fragment's context element is
    // not on the stack of open elements.
    return AncestorInDefaultScope(e, Tag::select, root);
}

// Whether an element follows a frameset among the root element's
// children. White space after the document's end is read by the in-body
// rules, which reconstruct the active formatting elements (an a left open
// before the frameset, say) there; markup after a frameset reads no
// element but noframes.
inline bool ElementAfterFrameset(const Element* frameset) {
    if (!frameset->Is(Tag::frameset)) return false;
    const Element* parent = Up(frameset) ? Up(frameset)->AsElement() : nullptr;
    if (!parent || !parent->Is(Tag::html)) return false;
    for (const Node* n = frameset->nextSibling(); n; n = n->nextSibling())
        if (const Element* a = n->AsElement(); a && !a->Is(Tag::noframes)) return true;
    return false;
}

// Whether e is a table part in a template's contents after an element
// whose start tag, read again, switches the template to the in-body rules
// (where table parts are dropped). The first time, the element may have
// come from text: text in a template is read by the in-body rules without
// that switch, and reconstructs an open formatting element there.
inline bool TablePartAfterBodyContentInTemplate(const Element* e) {
    if (!e->IsHtml()) return false;
    switch (e->tag()) {
        case Tag::caption: case Tag::colgroup: case Tag::col: case Tag::tbody: case Tag::tfoot:
        case Tag::thead: case Tag::tr: case Tag::td: case Tag::th:
            break;
        default: return false;
    }
    if (!e->parent() || e->parent()->type() != NodeType::DocumentFragment) return false;
    const Element* host = static_cast<const DocumentFragment*>(e->parent())->host();
    if (!host || !host->Is(Tag::template_)) return false;
    for (const Node* n = e->previousSibling(); n; n = n->previousSibling()) {
        const Element* p = n->AsElement();
        if (!p) continue;
        if (!p->IsHtml()) return true;
        switch (p->tag()) {
            case Tag::caption: case Tag::colgroup: case Tag::col: case Tag::tbody: case Tag::tfoot:
            case Tag::thead: case Tag::tr: case Tag::td: case Tag::th:
            case Tag::base: case Tag::basefont: case Tag::bgsound: case Tag::link: case Tag::meta:
            case Tag::noframes: case Tag::script: case Tag::style: case Tag::template_: case Tag::title:
                continue;
            default: return true;
        }
    }
    return false;
}

}  // namespace lossy_detail

inline const char* LossyConstruct(const Node& root) {
    const Element* rootElement = root.AsElement();
    // A script context reads its text in the script states too.
    if (rootElement && rootElement->Is(Tag::script) &&
        rootElement->textContent().find(u"<!--") != std::u16string::npos)
        return "script text in an escaped state swallows the end tag";
    if (root.type() == NodeType::Document &&
        static_cast<const Document&>(root).quirksMode() != QuirksMode::NoQuirks) {
        for (const Node* c = root.firstChild(); c; c = c->nextSibling())
            if (c->type() == NodeType::DocumentType)
                return "a doctype that set quirks mode is serialised as one that does not";
    }
    const Node* n = rootElement && rootElement->templateContent()
                        ? rootElement->templateContent()->firstChild()
                        : root.firstChild();
    while (n) {
        if (n->type() == NodeType::DocumentType) {
            auto* d = static_cast<const DocumentType*>(n);
            if (!d->publicId().empty() || !d->systemId().empty() || d->name() != u"html")
                return "a doctype is serialised with its name only";
        }
        if (n->type() == NodeType::Text &&
            static_cast<const Text*>(n)->data().find(u'\r') != std::u16string::npos)
            return "a carriage return in text is written as is and read back as a line feed";
        if (const Element* e = n->AsElement()) {
            for (const auto& a : e->attributes())
                if (a.value.view().find(u'\r') != std::u16string::npos)
                    return "a carriage return in an attribute value is written as is and read back as a line feed";
            if (lossy_detail::ControlInSelect(e))
                return "a form control under a select, whose start tag closes the select (or is dropped in a select fragment)";
            if (lossy_detail::InputDroppedInSelectFragment(e, rootElement))
                return "an input in a select fragment outside a table part, which the in-body rules drop when it is read again";
            if (lossy_detail::SelectPartClosedByReparse(e, &root))
                return "an option, optgroup or hr nested where, with a select in scope, its start tag closes the outer element";
            if (lossy_detail::TablePartAfterBodyContentInTemplate(e))
                return "a table part in a template after an element whose start tag switches the template to the in-body rules";
            if (lossy_detail::ElementAfterFrameset(e))
                return "an element after a frameset (a formatting element the in-body rules reconstruct for white space after the end)";
            if (e->Is(Tag::plaintext)) return "plaintext has no end tag that the parser reads";
            if (e->Is(Tag::script) && e->textContent().find(u"<!--") != std::u16string::npos)
                return "script text in an escaped state swallows the end tag";
            if (e->Is(Tag::pre) || e->Is(Tag::textarea) || e->Is(Tag::listing)) {
                const Text* t = e->firstChild() ? e->firstChild()->AsText() : nullptr;
                if (t && !t->data().empty() && t->data()[0] == u'\n')
                    return "the parser drops a leading line feed of pre, textarea and listing";
            }
            if (e->Is(Tag::a) && lossy_detail::HasAncestor(e, Tag::a)) return "a link inside a link";
            if (e->Is(Tag::form) && lossy_detail::HasAncestor(e, Tag::form)) return "a form inside a form";
            if (lossy_detail::ClosedByReparse(e))
                return "an element nested where its start tag would close the outer one";
            if (lossy_detail::RubyPartClosedByReparse(e))
                return "a ruby part nested where, with the ruby in scope, its start tag closes the outer one";
            if (lossy_detail::InsideClosingP(e))
                return "a block inside a p that its start tag would close (foster parenting puts one there)";
            if (lossy_detail::NamespaceOutOfPlace(e))
                return "an element moved out of the namespace its place gives";
            if (e->templateContent() && e->templateContent()->firstChild()) {
                n = e->templateContent()->firstChild();
                continue;
            }
        }
        if (n->firstChild()) {
            n = n->firstChild();
            continue;
        }
        const Node* cur = n;
        n = nullptr;
        while (cur && cur != &root) {
            if (cur->nextSibling()) {
                n = cur->nextSibling();
                break;
            }
            cur = lossy_detail::Up(cur);
        }
    }
    return nullptr;
}

}  // namespace ql::html
