// The stack of open elements, its scopes and the special elements.
#include "htmlview/parser/tree_builder.h"

#include <array>

#include "htmlview/parser/tree_builder_rules.h"

namespace ql::html {

using namespace tree_builder_rules;

namespace {

// The special HTML elements, by tag, built at compile time: every push asks.
constexpr auto kSpecialTags = [] {
    // Tags not listed stay false, Unknown among them, so an HTML element with an unknown name is
    // never special.
    std::array<bool, static_cast<int>(Tag::Count_)> t{};
    for (Tag tag : std::initializer_list<Tag>{Tag::address,  Tag::applet,   Tag::area,       Tag::article,  Tag::aside,
                  Tag::base,     Tag::basefont, Tag::bgsound,    Tag::blockquote, Tag::body,
                  Tag::br,       Tag::button,   Tag::caption,    Tag::center,   Tag::col,
                  Tag::colgroup, Tag::dd,       Tag::details,    Tag::dir,      Tag::div,
                  Tag::dl,       Tag::dt,       Tag::embed,      Tag::fieldset, Tag::figcaption,
                  Tag::figure,   Tag::footer,   Tag::form,       Tag::frame,    Tag::frameset,
                  Tag::h1,       Tag::h2,       Tag::h3,         Tag::h4,       Tag::h5,
                  Tag::h6,       Tag::head,     Tag::header,     Tag::hgroup,   Tag::hr,
                  Tag::html,     Tag::iframe,   Tag::img,        Tag::input,    Tag::keygen,
                  Tag::li,       Tag::link,     Tag::listing,    Tag::main,     Tag::marquee,
                  Tag::menu,     Tag::meta,     Tag::nav,        Tag::noembed,  Tag::noframes,
                  Tag::noscript, Tag::object,   Tag::ol,         Tag::p,        Tag::param,
                  Tag::plaintext, Tag::pre,     Tag::script,     Tag::search,   Tag::section,
                  Tag::select,   Tag::source,   Tag::style,      Tag::summary,  Tag::table,
                  Tag::tbody,    Tag::td,       Tag::template_,  Tag::textarea, Tag::tfoot,
                  Tag::th,       Tag::thead,    Tag::title,      Tag::tr,       Tag::track,
                  Tag::ul,       Tag::wbr,      Tag::xmp})
        t[static_cast<int>(tag)] = true;
    return t;
}();

// One counter for each thread, so parsers on different threads neither share it nor need a lock.
// Nothing here resets it; a caller can compare two readings.
thread_local std::uint64_t t_stackVisits = 0;

}  // namespace

std::uint64_t StackEntriesVisited() { return t_stackVisits; }
void AddStackVisits(std::uint64_t n) { t_stackVisits += n; }

// https://html.spec.whatwg.org/multipage/parsing.html#the-stack-of-open-elements

void TreeBuilder::CountOpen(const Element* e, int delta) {
    // Foreign elements are left out, so the counts answer for HTML elements only.
    if (!e->IsHtml()) return;
    openCount_[static_cast<int>(e->tag())] += delta;
    // All unknown elements share one slot in openCount_, so they are counted by name as well. An
    // entry goes when its count reaches 0, which lets NameOpen ask merely whether the name is
    // present.
    if (e->tag() == Tag::Unknown) {
        auto it = openUnknown_.try_emplace(e->localName(), UnknownOpen{0, -1}).first;
        it->second.count += delta;
        if (it->second.count == 0) openUnknown_.erase(it);
    }
}

// Answers from the counts without walking the stack, and says nothing about scope.
bool TreeBuilder::NameOpen(const Token& t) const {
    if (t.tag != Tag::Unknown) return openCount_[static_cast<int>(t.tag)] > 0;
    return openUnknown_.count(t.name) > 0;
}

// Links each entry to the one below it with the same name. With div at 2 and 5, the top for div is
// 5 and prevSame_[5] is 2, so a pop restores 2 without a search.
void TreeBuilder::Track(const Element* e, int i) {
    int prev = -1;
    if (e->IsHtml()) {
        if (e->tag() != Tag::Unknown) {
            int& top = topTag_[static_cast<int>(e->tag())];
            prev = top;
            top = i;
        } else {
            // CountOpen must have run for this element first, as it creates the entry dereferenced
            // here.
            int& top = openUnknown_.find(e->localName())->second.top;
            prev = top;
            top = i;
        }
    }
    // Foreign elements add a -1 too: prevSame_ has to keep one value for each stack entry.
    prevSame_.push_back(prev);
    if (IsSpecial(e)) specials_.push_back(i);
}

// The reverse of Track, valid only for the top entry. It must run before CountOpen takes the
// element off, since that may erase the map entry written here.
void TreeBuilder::Untrack(const Element* e, int i) {
    if (e->IsHtml()) {
        if (e->tag() != Tag::Unknown) topTag_[static_cast<int>(e->tag())] = prevSame_.back();
        else openUnknown_.find(e->localName())->second.top = prevSame_.back();
    }
    prevSame_.pop_back();
    if (!specials_.empty() && specials_.back() == i) specials_.pop_back();
}

// Replays Track from the bottom up after a change in the middle of the stack. The counts stayed
// right all along, so entries of openUnknown_ are kept and only their tops are reset.
void TreeBuilder::RebuildPositions() {
    positionsStale_ = false;
    prevSame_.clear();
    specials_.clear();
    topTag_.fill(-1);
    for (auto& [name, entry] : openUnknown_) entry.top = -1;
    for (std::size_t i = 0; i < open_.size(); ++i) Track(open_[i], static_cast<int>(i));
}

// Push and Pop do CountOpen and Track or Untrack in one go for a known
// HTML tag, the element of nearly every push.
void TreeBuilder::Push(Element* e) {
    open_.push_back(e);
    e->SetOnOpenStack(true);
    const int i = static_cast<int>(open_.size()) - 1;
    if (e->IsHtml() && e->tag() != Tag::Unknown) {
        const auto t = static_cast<std::size_t>(e->tag());
        ++openCount_[t];
        // While the positions are stale they are not kept up at all: RebuildPositions derives them
        // from open_ alone, so a partial update would be wasted.
        if (!positionsStale_) {
            int& top = topTag_[t];
            prevSame_.push_back(top);
            top = i;
            if (kSpecialTags[t]) specials_.push_back(i);
        }
        return;
    }
    // In this order because Track looks up the entry that CountOpen makes.
    CountOpen(e, 1);
    if (!positionsStale_) Track(e, i);
}

// The stack must not be empty. The element itself is not destroyed, as the stack does not own it.
void TreeBuilder::Pop() {
    Element* e = open_.back();
    const int i = static_cast<int>(open_.size()) - 1;
    if (e->IsHtml() && e->tag() != Tag::Unknown) {
        const auto t = static_cast<std::size_t>(e->tag());
        if (!positionsStale_) {
            topTag_[t] = prevSame_.back();
            prevSame_.pop_back();
            if (!specials_.empty() && specials_.back() == i) specials_.pop_back();
        }
        --openCount_[t];
    } else {
        // The opposite order to Push: Untrack still needs the map entry that CountOpen may erase.
        if (!positionsStale_) Untrack(e, i);
        CountOpen(e, -1);
    }
    open_.pop_back();
    e->SetOnOpenStack(false);
    // An option is complete once it leaves the stack, so this is the moment to copy it into the
    // select's selectedcontent.
    if (!selects_.empty() && e->Is(Tag::option)) MaybeCloneOptionIntoSelectedContent(e);
}

void TreeBuilder::RemoveFromStack(Element* e) {
    // The top entry goes through Pop, which keeps the positions exact and handles an option. An
    // entry further down shifts all those above it, so the positions become stale instead.
    if (!open_.empty() && open_.back() == e) return Pop();
    for (std::size_t i = open_.size(); i-- > 0;) {
        if (open_[i] == e) {
            CountOpen(e, -1);
            e->SetOnOpenStack(false);
            open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(i));
            positionsStale_ = true;
            return;
        }
    }
}

// The flag answers for closed elements without a scan, so it has to be kept in step wherever open_
// changes. Open ones are searched from the top, where most lookups end early.
int TreeBuilder::StackIndex(const Element* e) const {
    if (!e->OnOpenStack()) return -1;
    for (std::size_t i = open_.size(); i-- > 0;) {
        if (open_[i] == e) {
            CountVisits(open_.size() - i);
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Clears the flags only; open_ keeps its entries. Without this, elements that outlive the stack
// would still claim to be on it.
void TreeBuilder::ReleaseOpenStack() {
    for (Element* e : open_) e->SetOnOpenStack(false);
}

// Pops the match as well. If no element has the tag, the whole stack is emptied, so callers check
// first that one is open.
void TreeBuilder::PopUntil(Tag t) {
    while (!open_.empty()) {
        bool match = Current()->Is(t);
        Pop();
        if (match) return;
    }
}

// Compares identity and not the tag, so an inner element of the same name does not end the loop
// early.
void TreeBuilder::PopUntilElement(Element* e) {
    while (!open_.empty()) {
        bool match = Current() == e;
        Pop();
        if (match) return;
    }
}

namespace {

bool IsScopeBoundary(const Element* e, int scope) {
    // scope: 0 default, 1 list item, 2 button, 3 table
    if (e->IsHtml()) {
        Tag t = e->tag();
        // Table scope has its own short list: a td or a button does not stop the search there, and
        // neither does a foreign element.
        if (scope == 3) return t == Tag::html || t == Tag::table || t == Tag::template_;
        // select joined the list with the select element's relaxed
        // parsing: a formatting element outside an open select is out of
        // scope inside it, and so is a p.
        if (OneOf(t, {Tag::applet, Tag::caption, Tag::html, Tag::table, Tag::td, Tag::th,
                      Tag::marquee, Tag::object, Tag::select, Tag::template_}))
            return true;
        if (scope == 1 && (t == Tag::ol || t == Tag::ul)) return true;
        if (scope == 2 && t == Tag::button) return true;
        return false;
    }
    if (scope == 3) return false;
    const std::u16string& n = e->localName();
    if (e->ns() == Namespace::MathMl)
        return n == u"mi" || n == u"mo" || n == u"mn" || n == u"ms" || n == u"mtext" ||
               n == u"annotation-xml";
    return n == u"foreignObject" || n == u"desc" || n == u"title";
}

}  // namespace

bool TreeBuilder::InScope(Tag t, Scope s) const {
    // A tag that is not open at all needs no walk. The tag must be a known one, since unknown
    // elements share a slot; InScopeName tells those apart by name.
    if (openCount_[static_cast<int>(t)] == 0) return false;
    for (std::size_t i = open_.size(); i-- > 0;) {
        const Element* e = open_[i];
        // The match is tested along with the boundary, so a table is found in table scope although
        // it is a boundary itself. For html, body, p, table, td a search for p stops at td and
        // returns false in default scope.
        if (e->Is(t) || IsScopeBoundary(e, static_cast<int>(s))) {
            // Counts the entries looked at, from the top down to i.
            CountVisits(open_.size() - i);
            return e->Is(t);
        }
    }
    CountVisits(open_.size());
    return false;
}

// Like InScope but for one particular element: another of the same name nearer the top does not
// satisfy it.
bool TreeBuilder::InScopeElement(const Element* target, Scope s) const {
    if (!target->OnOpenStack()) return false;
    for (std::size_t i = open_.size(); i-- > 0;) {
        const Element* e = open_[i];
        if (e == target || IsScopeBoundary(e, static_cast<int>(s))) {
            CountVisits(open_.size() - i);
            return e == target;
        }
    }
    CountVisits(open_.size());
    return false;
}

bool TreeBuilder::InScopeName(const Token& t, Scope s) const {
    if (t.tag != Tag::Unknown) return InScope(t.tag, s);
    for (std::size_t i = open_.size(); i-- > 0;) {
        const Element* e = open_[i];
        if (SameName(e, t) || IsScopeBoundary(e, static_cast<int>(s))) {
            CountVisits(open_.size() - i);
            return SameName(e, t);
        }
    }
    CountVisits(open_.size());
    return false;
}

// Foreign elements never match, even under the same name. Names are compared only when both sides
// are Unknown; otherwise the tag decides.
bool TreeBuilder::SameName(const Element* e, const Token& t) {
    if (!e->IsHtml()) return false;
    if (t.tag != Tag::Unknown) return e->tag() == t.tag;
    return e->tag() == Tag::Unknown && e->localName() == t.name;
}


bool TreeBuilder::IsSpecial(const Element* e) const {
    if (e->IsHtml()) return kSpecialTags[static_cast<int>(e->tag())];
    return IsScopeBoundary(e, 0);  // the foreign special elements are the scope ones
}

bool TreeBuilder::IsMathMlTextIntegrationPoint(const Element* e) {
    if (e->ns() != Namespace::MathMl) return false;
    const std::u16string& n = e->localName();
    return n == u"mi" || n == u"mo" || n == u"mn" || n == u"ms" || n == u"mtext";
}

bool TreeBuilder::IsHtmlIntegrationPoint(const Element* e) {
    if (e->ns() == Namespace::MathMl) {
        if (e->localName() != u"annotation-xml") return false;
        for (const auto& a : e->attributes()) {
            // The first encoding attribute without a namespace settles the answer; its value is
            // compared without regard to ASCII case.
            if (a.ns == AttrNamespace::None && a.name == u"encoding")
                return EqualsIgnoreAsciiCase(a.value, u"text/html") ||
                       EqualsIgnoreAsciiCase(a.value, u"application/xhtml+xml");
        }
        return false;
    }
    if (e->ns() == Namespace::Svg) {
        const std::u16string& n = e->localName();
        return n == u"foreignObject" || n == u"desc" || n == u"title";
    }
    return false;
}

}  // namespace ql::html
