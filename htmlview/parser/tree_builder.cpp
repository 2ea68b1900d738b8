#include "htmlview/parser/tree_builder.h"

#include <algorithm>
#include <initializer_list>

#include "htmlview/parser/foreign.h"
#include "htmlview/parser/scan.h"

namespace ql::html {
namespace {

using TT = Token::Type;

inline bool OneOf(Tag t, std::initializer_list<Tag> set) {
    for (Tag s : set)
        if (s == t) return true;
    return false;
}

inline bool IsStart(const Token& t, Tag tag) { return t.type == TT::StartTag && t.tag == tag; }
inline bool IsEnd(const Token& t, Tag tag) { return t.type == TT::EndTag && t.tag == tag; }
inline bool IsStartOf(const Token& t, std::initializer_list<Tag> set) {
    return t.type == TT::StartTag && t.tag != Tag::Unknown && OneOf(t.tag, set);
}
inline bool IsEndOf(const Token& t, std::initializer_list<Tag> set) {
    return t.type == TT::EndTag && t.tag != Tag::Unknown && OneOf(t.tag, set);
}

inline bool IsElementOf(const Element* e, std::initializer_list<Tag> set) {
    return e && e->IsHtml() && e->tag() != Tag::Unknown && OneOf(e->tag(), set);
}

// Length of the leading run of s without a NUL (the whole of nearly every
// run of text).
std::size_t RunWithoutNul(std::u16string_view s) { return scan::FindAny(s.data(), 0, s.size(), u'\0'); }

constexpr std::u16string_view kQuirkyPublicPrefixes[] = {
    u"+//silmaril//dtd html pro v0r11 19970101//",
    u"-//as//dtd html 3.0 aswedit + extensions//",
    u"-//advasoft ltd//dtd html 3.0 aswedit + extensions//",
    u"-//ietf//dtd html 2.0 level 1//",
    u"-//ietf//dtd html 2.0 level 2//",
    u"-//ietf//dtd html 2.0 strict level 1//",
    u"-//ietf//dtd html 2.0 strict level 2//",
    u"-//ietf//dtd html 2.0 strict//",
    u"-//ietf//dtd html 2.0//",
    u"-//ietf//dtd html 2.1e//",
    u"-//ietf//dtd html 3.0//",
    u"-//ietf//dtd html 3.2 final//",
    u"-//ietf//dtd html 3.2//",
    u"-//ietf//dtd html 3//",
    u"-//ietf//dtd html level 0//",
    u"-//ietf//dtd html level 1//",
    u"-//ietf//dtd html level 2//",
    u"-//ietf//dtd html level 3//",
    u"-//ietf//dtd html strict level 0//",
    u"-//ietf//dtd html strict level 1//",
    u"-//ietf//dtd html strict level 2//",
    u"-//ietf//dtd html strict level 3//",
    u"-//ietf//dtd html strict//",
    u"-//ietf//dtd html//",
    u"-//metrius//dtd metrius presentational//",
    u"-//microsoft//dtd internet explorer 2.0 html strict//",
    u"-//microsoft//dtd internet explorer 2.0 html//",
    u"-//microsoft//dtd internet explorer 2.0 tables//",
    u"-//microsoft//dtd internet explorer 3.0 html strict//",
    u"-//microsoft//dtd internet explorer 3.0 html//",
    u"-//microsoft//dtd internet explorer 3.0 tables//",
    u"-//netscape comm. corp.//dtd html//",
    u"-//netscape comm. corp.//dtd strict html//",
    u"-//o'reilly and associates//dtd html 2.0//",
    u"-//o'reilly and associates//dtd html extended 1.0//",
    u"-//o'reilly and associates//dtd html extended relaxed 1.0//",
    u"-//sq//dtd html 2.0 hotmetal + extensions//",
    u"-//softquad software//dtd hotmetal pro 6.0::19990601::extensions to html 4.0//",
    u"-//softquad//dtd hotmetal pro 4.0::19971010::extensions to html 4.0//",
    u"-//spyglass//dtd html 2.0 extended//",
    u"-//sun microsystems corp.//dtd hotjava html//",
    u"-//sun microsystems corp.//dtd hotjava strict html//",
    u"-//w3c//dtd html 3 1995-03-24//",
    u"-//w3c//dtd html 3.2 draft//",
    u"-//w3c//dtd html 3.2 final//",
    u"-//w3c//dtd html 3.2//",
    u"-//w3c//dtd html 3.2s draft//",
    u"-//w3c//dtd html 4.0 frameset//",
    u"-//w3c//dtd html 4.0 transitional//",
    u"-//w3c//dtd html experimental 19960712//",
    u"-//w3c//dtd html experimental 970421//",
    u"-//w3c//dtd w3 html//",
    u"-//w3o//dtd w3 html 3.0//",
    u"-//webtechs//dtd mozilla html 2.0//",
    u"-//webtechs//dtd mozilla html//",
};

QuirksMode DoctypeQuirks(const Token& t) {
    if (t.forceQuirks || t.name != u"html") return QuirksMode::Quirks;
    const std::u16string& pub = t.publicId;
    const std::u16string& sys = t.systemId;
    if (t.hasPublicId) {
        if (EqualsIgnoreAsciiCase(pub, u"-//W3O//DTD W3 HTML Strict 3.0//EN//") ||
            EqualsIgnoreAsciiCase(pub, u"-/W3C/DTD HTML 4.0 Transitional/EN") ||
            EqualsIgnoreAsciiCase(pub, u"HTML"))
            return QuirksMode::Quirks;
        for (auto p : kQuirkyPublicPrefixes)
            if (StartsWithIgnoreAsciiCase(pub, p)) return QuirksMode::Quirks;
        bool html401 = StartsWithIgnoreAsciiCase(pub, u"-//W3C//DTD HTML 4.01 Frameset//") ||
                       StartsWithIgnoreAsciiCase(pub, u"-//W3C//DTD HTML 4.01 Transitional//");
        if (!t.hasSystemId && html401) return QuirksMode::Quirks;
        if (StartsWithIgnoreAsciiCase(pub, u"-//W3C//DTD XHTML 1.0 Frameset//") ||
            StartsWithIgnoreAsciiCase(pub, u"-//W3C//DTD XHTML 1.0 Transitional//"))
            return QuirksMode::LimitedQuirks;
        if (t.hasSystemId && html401) return QuirksMode::LimitedQuirks;
    }
    if (t.hasSystemId &&
        EqualsIgnoreAsciiCase(sys, u"http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd"))
        return QuirksMode::Quirks;
    return QuirksMode::NoQuirks;
}

}  // namespace

TreeBuilder::TreeBuilder(Document& doc, Node& root, Element* context)
    : doc_(doc), root_(root), context_(context) {}

Element* TreeBuilder::AdjustedCurrent() const {
    if (context_ && open_.size() == 1) return context_;
    return Current();
}

bool TreeBuilder::AllowCdata(void* p) {
    const Element* e = static_cast<TreeBuilder*>(p)->AdjustedCurrent();
    return e && !e->IsHtml();
}

void TreeBuilder::Run(std::u16string_view input) {
    Tokenizer tokenizer(input);
    tokenizer_ = &tokenizer;
    tokenizer.SetCdataQuery(&TreeBuilder::AllowCdata, this);

    if (context_) {
        // The fragment parsing algorithm.
        if (context_->IsHtml()) {
            switch (context_->tag()) {
                case Tag::title:
                case Tag::textarea: tokenizer.SetState(Tokenizer::State::Rcdata); break;
                case Tag::style:
                case Tag::xmp:
                case Tag::iframe:
                case Tag::noembed:
                case Tag::noframes: tokenizer.SetState(Tokenizer::State::Rawtext); break;
                case Tag::script: tokenizer.SetState(Tokenizer::State::ScriptData); break;
                case Tag::plaintext: tokenizer.SetState(Tokenizer::State::Plaintext); break;
                default: break;
            }
        }
        auto html = doc_.CreateElement(u"html");
        fragmentRoot_ = html.get();
        root_.appendChild(std::move(html));
        Push(fragmentRoot_);
        if (context_->Is(Tag::template_)) templateModes_.push_back(Mode::InTemplate);
        ResetInsertionMode();
        for (Node* n = context_; n; n = n->parent()) {
            Element* e = n->AsElement();
            if (e && e->Is(Tag::form)) {
                form_ = e;
                break;
            }
        }
    }

    while (!stopped_) {
        Token* next = tokenizer.Next();
        if (!next) break;
        Token& t = *next;
        if (t.type == TT::Character) {
            std::u16string_view s = t.data;
            if (ignoreNextLf_) {
                ignoreNextLf_ = false;
                if (!s.empty() && s[0] == '\n') s.remove_prefix(1);
            }
            if (!s.empty()) DispatchCharacters(s);
            continue;
        }
        ignoreNextLf_ = false;
        Dispatch(t);
        if (t.type == TT::Eof) break;
    }
    // The end of parsing pops every open element; only an option's pop
    // has an effect of its own.
    if (!selects_.empty())
        while (!open_.empty()) Pop();
    tokenizer_ = nullptr;
}

// Dispatch ----------------------------------------------------------------

bool TreeBuilder::UseHtmlRules(const Token* t, bool isChar) const {
    if (open_.empty()) return true;
    const Element* acn = AdjustedCurrent();
    if (acn->IsHtml()) return true;
    if (IsMathMlTextIntegrationPoint(acn)) {
        if (isChar) return true;
        if (t->type == TT::StartTag && t->name != u"mglyph" && t->name != u"malignmark")
            return true;
    }
    if (!isChar && acn->ns() == Namespace::MathMl && acn->localName() == u"annotation-xml" &&
        t->type == TT::StartTag && t->name == u"svg")
        return true;
    if (IsHtmlIntegrationPoint(acn) && (isChar || t->type == TT::StartTag)) return true;
    if (!isChar && t->type == TT::Eof) return true;
    return false;
}

void TreeBuilder::Dispatch(Token& t) {
    if (UseHtmlRules(&t, false)) Process(mode_, t);
    else ProcessForeign(t);
}

void TreeBuilder::DispatchCharacters(std::u16string_view s) {
    while (!s.empty() && !stopped_) {
        std::size_t n = UseHtmlRules(nullptr, true) ? ProcessChars(mode_, s) : ForeignChars(s);
        s.remove_prefix(n);
    }
}

void TreeBuilder::Process(Mode m, Token& t) {
    switch (m) {
        case Mode::Initial: Initial(t); break;
        case Mode::BeforeHtml: BeforeHtml(t); break;
        case Mode::BeforeHead: BeforeHead(t); break;
        case Mode::InHead: InHead(t); break;
        case Mode::InHeadNoscript: InHeadNoscript(t); break;
        case Mode::AfterHead: AfterHead(t); break;
        case Mode::InBody: InBody(t); break;
        case Mode::Text: TextMode(t); break;
        case Mode::InTable: InTable(t); break;
        case Mode::InTableText: InTableText(t); break;
        case Mode::InCaption: InCaption(t); break;
        case Mode::InColumnGroup: InColumnGroup(t); break;
        case Mode::InTableBody: InTableBody(t); break;
        case Mode::InRow: InRow(t); break;
        case Mode::InCell: InCell(t); break;
        case Mode::InTemplate: InTemplate(t); break;
        case Mode::AfterBody: AfterBody(t); break;
        case Mode::InFrameset: InFrameset(t); break;
        case Mode::AfterFrameset: AfterFrameset(t); break;
        case Mode::AfterAfterBody: AfterAfterBody(t); break;
        case Mode::AfterAfterFrameset: AfterAfterFrameset(t); break;
    }
}

// Characters: each mode consumes a prefix of s and returns its length; 0
// means the mode changed and the rest is to be reprocessed.
std::size_t TreeBuilder::ProcessChars(Mode m, std::u16string_view s) {
    std::size_t ws = AsciiWhitespacePrefix(s);
    switch (m) {
        case Mode::Initial:
            if (ws) return ws;
            doc_.SetQuirksMode(QuirksMode::Quirks);
            mode_ = Mode::BeforeHtml;
            return 0;
        case Mode::BeforeHtml:
            if (ws) return ws;
            {
                Token html;
                html.type = TT::StartTag;
                html.name = u"html";
                html.tag = Tag::html;
                BeforeHtml(html);
            }
            return 0;
        case Mode::BeforeHead:
            if (ws) return ws;
            head_ = InsertHtmlElement(Tag::head);
            mode_ = Mode::InHead;
            return 0;
        case Mode::InHead:
            if (ws) {
                InsertCharacters(s.substr(0, ws));
                return ws;
            }
            Pop();
            mode_ = Mode::AfterHead;
            return 0;
        case Mode::InHeadNoscript:
            if (ws) return ProcessChars(Mode::InHead, s.substr(0, ws));
            Pop();
            mode_ = Mode::InHead;
            return 0;
        case Mode::AfterHead:
            if (ws) {
                InsertCharacters(s.substr(0, ws));
                return ws;
            }
            InsertHtmlElement(Tag::body);
            mode_ = Mode::InBody;
            return 0;
        case Mode::InBody:
        case Mode::InCaption:
        case Mode::InCell:
        case Mode::InTemplate: {
            if (s[0] == 0) {
                std::size_t n = 0;
                while (n < s.size() && s[n] == 0) ++n;
                return n;  // ignored
            }
            const std::size_t n = RunWithoutNul(s);
            const bool nonSpace = AsciiWhitespacePrefix(s.substr(0, n)) < n;
            ReconstructFormatting();
            InsertCharacters(s.substr(0, n));
            if (nonSpace) framesetOk_ = false;
            return n;
        }
        case Mode::Text:
            InsertCharacters(s);
            return s.size();
        case Mode::InTable:
        case Mode::InTableBody:
        case Mode::InRow:
            if (IsElementOf(Current(), {Tag::table, Tag::tbody, Tag::template_, Tag::tfoot,
                                        Tag::thead, Tag::tr})) {
                pendingTableText_.clear();
                pendingTableTextHasNonSpace_ = false;
                originalMode_ = mode_;
                mode_ = Mode::InTableText;
                return 0;
            }
            {
                // Anything else: foster-parented through the in-body rules.
                fosterParenting_ = true;
                std::size_t n = ProcessChars(Mode::InBody, s);
                fosterParenting_ = false;
                return n;
            }
        case Mode::InTableText:
            for (char16_t c : s) {
                if (c == 0) continue;
                if (!IsAsciiWhitespace(c)) pendingTableTextHasNonSpace_ = true;
                pendingTableText_.push_back(c);
            }
            return s.size();
        case Mode::InColumnGroup:
            if (ws) {
                InsertCharacters(s.substr(0, ws));
                return ws;
            }
            if (!IsElementOf(Current(), {Tag::colgroup})) return 1;  // ignored
            Pop();
            mode_ = Mode::InTable;
            return 0;
        case Mode::AfterBody:
        case Mode::AfterAfterBody:
            if (ws) return ProcessChars(Mode::InBody, s.substr(0, ws));
            mode_ = Mode::InBody;
            return 0;
        case Mode::InFrameset:
        case Mode::AfterFrameset:
            if (ws) {
                InsertCharacters(s.substr(0, ws));
                return ws;
            }
            return 1;  // ignored
        case Mode::AfterAfterFrameset:
            if (ws) return ProcessChars(Mode::InBody, s.substr(0, ws));
            return 1;
    }
    return s.size();
}

std::size_t TreeBuilder::ForeignChars(std::u16string_view s) {
    if (s[0] == 0) {
        InsertCharacters(u"\uFFFD");
        return 1;
    }
    const std::size_t n = RunWithoutNul(s);
    const bool nonSpace = AsciiWhitespacePrefix(s.substr(0, n)) < n;
    InsertCharacters(s.substr(0, n));
    if (nonSpace) framesetOk_ = false;
    return n;
}

// Stack of open elements ------------------------------------------------------

void TreeBuilder::CountOpen(const Element* e, int delta) {
    if (!e->IsHtml()) return;
    openCount_[static_cast<int>(e->tag())] += delta;
    if (e->tag() == Tag::Unknown) {
        auto it = openUnknown_.try_emplace(e->localName(), UnknownOpen{0, -1}).first;
        it->second.count += delta;
        if (it->second.count == 0) openUnknown_.erase(it);
    }
}

bool TreeBuilder::NameOpen(const Token& t) const {
    if (t.tag != Tag::Unknown) return openCount_[static_cast<int>(t.tag)] > 0;
    return openUnknown_.count(t.name) > 0;
}

void TreeBuilder::Track(const Element* e, int i) {
    int prev = -1;
    if (e->IsHtml()) {
        if (e->tag() != Tag::Unknown) {
            int& top = topTag_[static_cast<int>(e->tag())];
            prev = top;
            top = i;
        } else {
            int& top = openUnknown_.find(e->localName())->second.top;
            prev = top;
            top = i;
        }
    }
    prevSame_.push_back(prev);
    if (IsSpecial(e)) specials_.push_back(i);
}

void TreeBuilder::Untrack(const Element* e, int i) {
    if (e->IsHtml()) {
        if (e->tag() != Tag::Unknown) topTag_[static_cast<int>(e->tag())] = prevSame_.back();
        else openUnknown_.find(e->localName())->second.top = prevSame_.back();
    }
    prevSame_.pop_back();
    if (!specials_.empty() && specials_.back() == i) specials_.pop_back();
}

void TreeBuilder::RebuildPositions() {
    positionsStale_ = false;
    prevSame_.clear();
    specials_.clear();
    topTag_.fill(-1);
    for (auto& [name, entry] : openUnknown_) entry.top = -1;
    for (std::size_t i = 0; i < open_.size(); ++i) Track(open_[i], static_cast<int>(i));
}

void TreeBuilder::Push(Element* e) {
    open_.push_back(e);
    CountOpen(e, 1);
    if (!positionsStale_) Track(e, static_cast<int>(open_.size()) - 1);
}

void TreeBuilder::Pop() {
    Element* e = open_.back();
    if (!positionsStale_) Untrack(e, static_cast<int>(open_.size()) - 1);
    CountOpen(e, -1);
    open_.pop_back();
    if (!selects_.empty() && e->Is(Tag::option)) MaybeCloneOptionIntoSelectedContent(e);
}

void TreeBuilder::RemoveFromStack(Element* e) {
    if (!open_.empty() && open_.back() == e) return Pop();
    for (std::size_t i = open_.size(); i-- > 0;) {
        if (open_[i] == e) {
            CountOpen(e, -1);
            open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(i));
            positionsStale_ = true;
            return;
        }
    }
}

int TreeBuilder::StackIndex(const Element* e) const {
    for (std::size_t i = open_.size(); i-- > 0;)
        if (open_[i] == e) return static_cast<int>(i);
    return -1;
}

bool TreeBuilder::InStack(const Element* e) const { return StackIndex(e) >= 0; }

void TreeBuilder::PopUntil(Tag t) {
    while (!open_.empty()) {
        bool match = Current()->Is(t);
        Pop();
        if (match) return;
    }
}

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
        if (scope == 3) return t == Tag::html || t == Tag::table || t == Tag::template_;
        if (OneOf(t, {Tag::applet, Tag::caption, Tag::html, Tag::table, Tag::td, Tag::th,
                      Tag::marquee, Tag::object, Tag::template_}))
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
    if (openCount_[static_cast<int>(t)] == 0) return false;
    for (std::size_t i = open_.size(); i-- > 0;) {
        const Element* e = open_[i];
        if (e->Is(t)) return true;
        if (IsScopeBoundary(e, static_cast<int>(s))) return false;
    }
    return false;
}

bool TreeBuilder::InScopeElement(const Element* target, Scope s) const {
    for (std::size_t i = open_.size(); i-- > 0;) {
        const Element* e = open_[i];
        if (e == target) return true;
        if (IsScopeBoundary(e, static_cast<int>(s))) return false;
    }
    return false;
}

bool TreeBuilder::InScopeName(const Token& t, Scope s) const {
    if (t.tag != Tag::Unknown) return InScope(t.tag, s);
    for (std::size_t i = open_.size(); i-- > 0;) {
        const Element* e = open_[i];
        if (SameName(e, t)) return true;
        if (IsScopeBoundary(e, static_cast<int>(s))) return false;
    }
    return false;
}

bool TreeBuilder::SameName(const Element* e, const Token& t) {
    if (!e->IsHtml()) return false;
    if (t.tag != Tag::Unknown) return e->tag() == t.tag;
    return e->tag() == Tag::Unknown && e->localName() == t.name;
}

namespace {

// The special HTML elements, by tag.
const std::array<bool, static_cast<int>(Tag::Count_)>& SpecialTags() {
    static const auto table = [] {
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
    return table;
}

}  // namespace

bool TreeBuilder::IsSpecial(const Element* e) const {
    if (e->IsHtml()) return SpecialTags()[static_cast<int>(e->tag())];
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

// Insertion -----------------------------------------------------------------

TreeBuilder::Location TreeBuilder::AppropriatePlace(Element* overrideTarget) const {
    Element* target = overrideTarget ? overrideTarget : Current();
    Location loc{target, nullptr};
    if (fosterParenting_ &&
        IsElementOf(target, {Tag::table, Tag::tbody, Tag::tfoot, Tag::thead, Tag::tr})) {
        int lastTemplate = -1, lastTable = -1;
        for (std::size_t i = open_.size(); i-- > 0;) {
            if (lastTemplate < 0 && open_[i]->Is(Tag::template_)) lastTemplate = static_cast<int>(i);
            if (lastTable < 0 && open_[i]->Is(Tag::table)) lastTable = static_cast<int>(i);
            if (lastTemplate >= 0 && lastTable >= 0) break;
        }
        if (lastTemplate >= 0 && (lastTable < 0 || lastTemplate > lastTable)) {
            loc = {open_[static_cast<std::size_t>(lastTemplate)]->templateContent(), nullptr};
            return loc;
        }
        if (lastTable < 0) {
            loc = {open_[0], nullptr};  // fragment case
        } else {
            Element* table = open_[static_cast<std::size_t>(lastTable)];
            if (table->parent()) {
                loc = {table->parent(), table};
            } else {
                loc = {open_[static_cast<std::size_t>(lastTable) - 1], nullptr};
            }
        }
    }
    if (Element* e = loc.parent->AsElement(); e && e->templateContent()) {
        loc = {e->templateContent(), nullptr};
    }
    return loc;
}

void TreeBuilder::InsertAt(const Location& at, std::unique_ptr<Node> n) {
    at.parent->insertBefore(std::move(n), at.before);
}

std::unique_ptr<Element> TreeBuilder::CreateElement(const Token& t, Namespace ns) {
    auto e = ns == Namespace::Html ? doc_.CreateHtmlElement(t.name, t.tag) : doc_.CreateElement(t.name, ns);
    auto& attrs = e->MutableAttributes();
    attrs.reserve(t.attrs.size());
    for (const auto& a : t.attrs) {
        // Built in place: a temporary would cost a move of three strings.
        Attribute& attr = attrs.emplace_back();
        attr.name = a.name;
        attr.value = a.value;
        if (ns != Namespace::Html) AdjustForeignAttribute(attr);
    }
    return e;
}

Element* TreeBuilder::InsertElement(const Token& t, Namespace ns) {
    Location loc = AppropriatePlace();
    auto e = CreateElement(t, ns);
    Element* raw = e.get();
    InsertAt(loc, std::move(e));
    Push(raw);
    if (ns == Namespace::Html &&
        (t.tag == Tag::select || (!selects_.empty() && (t.tag == Tag::option || t.tag == Tag::Unknown))))
        NoteSelectInsertion(raw);
    return raw;
}

// Customisable select ---------------------------------------------------------

namespace {

constexpr std::u16string_view kSelectedContent = u"selectedcontent";

bool IsSelectedContent(const Element* e) {
    return e->IsHtml() && e->tag() == Tag::Unknown && e->localName() == kSelectedContent;
}

// The size attribute by the rules for non-negative integers; 0 when absent
// or not a number.
int DisplaySizeAttribute(const Element* select) {
    const Attribute* a = select->FindAttribute(u"size");
    int n = 0;
    if (!a || !ParseAsciiInteger(a->value, &n) || n < 0) return 0;
    return n;
}

bool OptionDisabled(const Element* option) {
    if (option->hasAttribute(u"disabled")) return true;
    const Element* parent = option->parentElement();
    return parent && parent->Is(Tag::optgroup) && parent->hasAttribute(u"disabled");
}

}  // namespace

void TreeBuilder::NoteSelectInsertion(Element* e) {
    if (e->tag() == Tag::select) {
        SelectState& st = selects_[e];
        st.multiple = e->hasAttribute(u"multiple");
        // The display size is the size attribute when above zero, else 4
        // for a list box (multiple) and 1 for a drop-down.
        const int size = DisplaySizeAttribute(e);
        st.autoSelect = !st.multiple && (size == 0 || size == 1);
        return;
    }
    if (e->tag() == Tag::option) {
        Element* select = NearestSelectOfOption(e);
        if (!select) return;
        SelectState& st = selects_[select];
        if (e->hasAttribute(u"selected")) st.lastSelected = e;
        if (!st.firstEnabled && !OptionDisabled(e)) st.firstEnabled = e;
        return;
    }
    if (!IsSelectedContent(e)) return;
    // The first selectedcontent inside a select is the one it fills.
    for (Node* n = e->parent(); n; n = n->parent()) {
        Element* a = n->AsElement();
        if (a && a->Is(Tag::select)) {
            auto it = selects_.find(a);
            if (it != selects_.end() && !it->second.selectedContent) it->second.selectedContent = e;
            return;
        }
    }
}

// The select whose list of options holds option: its nearest select
// ancestor, unless a datalist, hr or option lies between, or more than one
// optgroup.
Element* TreeBuilder::NearestSelectOfOption(const Element* option) {
    const Node* parent = option->parent();
    if (parent && parent == optionParentMemo_) return optionSelectMemo_;
    Element* found = nullptr;
    bool optgroup = false;
    for (const Node* n = parent; n; n = n->parent()) {
        const Element* a = n->AsElement();
        if (!a || !a->IsHtml()) continue;
        if (a->Is(Tag::datalist) || a->Is(Tag::hr) || a->Is(Tag::option)) break;
        if (a->Is(Tag::optgroup)) {
            if (optgroup) break;
            optgroup = true;
        } else if (a->Is(Tag::select)) {
            found = const_cast<Element*>(a);
            break;
        }
    }
    optionParentMemo_ = parent;
    optionSelectMemo_ = found;
    return found;
}

void TreeBuilder::MaybeCloneOptionIntoSelectedContent(Element* option) {
    Element* select = NearestSelectOfOption(option);
    if (!select) return;
    auto it = selects_.find(select);
    if (it == selects_.end()) return;
    const SelectState& st = it->second;
    if (st.multiple || !st.selectedContent) return;
    // The selected option as the parser leaves it: the last one marked
    // selected, else for a drop-down the first one not disabled.
    const Element* selected = st.lastSelected ? st.lastSelected : (st.autoSelect ? st.firstEnabled : nullptr);
    if (selected != option) return;
    Element* target = st.selectedContent;
    std::vector<std::unique_ptr<Node>> copies;
    for (Node* c = option->firstChild(); c; c = c->nextSibling()) copies.push_back(c->CloneNode(true));
    // The old content may still be on the stack of open elements or in the
    // list of active formatting elements: kept alive, out of the tree.
    while (Node* c = target->firstChild()) graveyard_.push_back(c->Detach());
    for (auto& c : copies) target->appendChild(std::move(c));
    optionParentMemo_ = nullptr;
}

Element* TreeBuilder::InsertHtmlElement(Tag tag) {
    Token t;
    t.type = TT::StartTag;
    t.tag = tag;
    t.name.assign(TagName(tag));
    return InsertElement(t);
}

void TreeBuilder::InsertCharacters(std::u16string_view s) {
    Location loc = AppropriatePlace();
    if (loc.parent->type() == NodeType::Document) return;
    Node* prev = loc.before ? loc.before->previousSibling() : loc.parent->lastChild();
    if (prev && prev->type() == NodeType::Text) {
        static_cast<Text*>(prev)->AppendData(s);
        return;
    }
    InsertAt(loc, doc_.CreateTextNode(s));
}

void TreeBuilder::InsertComment(const Token& t, Node* parent) {
    if (parent) {
        parent->appendChild(doc_.CreateComment(t.data));
        return;
    }
    InsertAt(AppropriatePlace(), doc_.CreateComment(t.data));
}

void TreeBuilder::GenericText(Token& t, Tokenizer::State state) {
    InsertElement(t);
    tokenizer_->SetState(state);
    originalMode_ = mode_;
    mode_ = Mode::Text;
}

// Active formatting elements -------------------------------------------------

int TreeBuilder::FormattingIndex(const Element* e) const {
    for (std::size_t i = formatting_.size(); i-- > 0;)
        if (formatting_[i] == e) return static_cast<int>(i);
    return -1;
}

void TreeBuilder::RemoveFormatting(const Element* e) {
    int i = FormattingIndex(e);
    if (i >= 0) formatting_.erase(formatting_.begin() + i);
}

namespace {
bool SameAttributes(const Element* a, const Element* b) {
    const auto& x = a->attributes();
    const auto& y = b->attributes();
    if (x.size() != y.size()) return false;
    for (const auto& p : x) {
        bool found = false;
        for (const auto& q : y) {
            if (p.name == q.name && p.ns == q.ns) {
                found = p.value == q.value;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}
}  // namespace

void TreeBuilder::PushFormatting(Element* e) {
    // Noah's Ark: at most three equal elements after the last marker.
    int count = 0;
    int earliest = -1;
    for (std::size_t i = formatting_.size(); i-- > 0;) {
        Element* f = formatting_[i];
        if (!f) break;
        if (f->localName() == e->localName() && f->ns() == e->ns() && SameAttributes(f, e)) {
            ++count;
            earliest = static_cast<int>(i);
        }
    }
    if (count >= 3) formatting_.erase(formatting_.begin() + earliest);
    formatting_.push_back(e);
}

void TreeBuilder::ClearFormattingToMarker() {
    while (!formatting_.empty()) {
        Element* e = formatting_.back();
        formatting_.pop_back();
        if (!e) return;
    }
}

std::unique_ptr<Element> TreeBuilder::CloneForFormatting(const Element* e) {
    auto c = doc_.CreateElement(e->localName(), e->ns());
    c->MutableAttributes() = e->attributes();
    return c;
}

void TreeBuilder::ReconstructFormatting() {
    if (formatting_.empty()) return;
    Element* last = formatting_.back();
    if (!last || InStack(last)) return;
    std::size_t i = formatting_.size() - 1;
    // Rewind to the entry after the last marker or open element.
    while (i > 0) {
        Element* prev = formatting_[i - 1];
        if (!prev || InStack(prev)) break;
        --i;
    }
    for (; i < formatting_.size(); ++i) {
        Location loc = AppropriatePlace();
        auto clone = CloneForFormatting(formatting_[i]);
        Element* raw = clone.get();
        InsertAt(loc, std::move(clone));
        Push(raw);
        formatting_[i] = raw;
    }
}

bool TreeBuilder::AdoptionAgency(Token& t) {
    optionParentMemo_ = nullptr;  // the algorithm moves elements
    Element* cur = Current();
    if (SameName(cur, t) && FormattingIndex(cur) < 0) {
        Pop();
        return true;
    }
    for (int outer = 0; outer < 8; ++outer) {
        int fi = -1;
        for (std::size_t i = formatting_.size(); i-- > 0;) {
            Element* f = formatting_[i];
            if (!f) break;
            if (SameName(f, t)) {
                fi = static_cast<int>(i);
                break;
            }
        }
        if (fi < 0) return false;
        Element* fe = formatting_[static_cast<std::size_t>(fi)];
        int si = StackIndex(fe);
        if (si < 0) {
            formatting_.erase(formatting_.begin() + fi);
            return true;
        }
        if (!InScopeElement(fe, Scope::Default)) return true;
        Element* furthest = nullptr;
        int furthestIndex = -1;
        for (std::size_t i = static_cast<std::size_t>(si) + 1; i < open_.size(); ++i) {
            if (IsSpecial(open_[i])) {
                furthest = open_[i];
                furthestIndex = static_cast<int>(i);
                break;
            }
        }
        if (!furthest) {
            while (Current() != fe) Pop();
            Pop();
            formatting_.erase(formatting_.begin() + fi);
            return true;
        }
        Element* commonAncestor = open_[static_cast<std::size_t>(si) - 1];
        int bookmark = fi;
        Element* node = furthest;
        Element* lastNode = furthest;
        int nodeIndex = furthestIndex;
        // Clones made below stay here until they join the tree.
        std::vector<std::unique_ptr<Element>> loose;
        auto take = [&loose](Element* e) -> std::unique_ptr<Node> {
            if (e->parent()) return e->Detach();
            for (auto& l : loose)
                if (l.get() == e) return std::unique_ptr<Node>(l.release());
            return nullptr;
        };
        for (int inner = 1;; ++inner) {
            --nodeIndex;
            node = open_[static_cast<std::size_t>(nodeIndex)];
            if (node == fe) break;
            int nfi = FormattingIndex(node);
            if (inner > 3 && nfi >= 0) {
                formatting_.erase(formatting_.begin() + nfi);
                if (nfi < bookmark) --bookmark;
                nfi = -1;
            }
            if (nfi < 0) {
                RemoveFromStack(node);  // nodeIndex now names the element above
                continue;
            }
            auto clone = CloneForFormatting(node);
            Element* nn = clone.get();
            // The clone lives in the tree from here on: give it a parent now
            // by taking node's place in both lists; it is inserted below.
            formatting_[static_cast<std::size_t>(nfi)] = nn;
            open_[static_cast<std::size_t>(nodeIndex)] = nn;
            node = nn;
            if (lastNode == furthest) bookmark = nfi + 1;
            loose.push_back(std::move(clone));
            node->appendChild(take(lastNode));
            lastNode = node;
        }
        // Insert lastNode at the appropriate place for commonAncestor.
        InsertAt(AppropriatePlace(commonAncestor), take(lastNode));
        auto newEl = CloneForFormatting(fe);
        Element* ne = newEl.get();
        while (Node* c = furthest->firstChild()) ne->appendChild(c->Detach());
        furthest->appendChild(std::move(newEl));
        int oldFi = FormattingIndex(fe);
        formatting_.erase(formatting_.begin() + oldFi);
        if (oldFi < bookmark) --bookmark;
        formatting_.insert(formatting_.begin() + bookmark, ne);
        RemoveFromStack(fe);
        int fbi = StackIndex(furthest);
        open_.insert(open_.begin() + fbi + 1, ne);
        CountOpen(ne, 1);
        positionsStale_ = true;
    }
    return true;
}

// Implied end tags and friends ---------------------------------------------

void TreeBuilder::GenerateImpliedEndTags(Tag except) {
    while (IsElementOf(Current(), {Tag::dd, Tag::dt, Tag::li, Tag::optgroup, Tag::option, Tag::p,
                                   Tag::rb, Tag::rp, Tag::rt, Tag::rtc}) &&
           Current()->tag() != except)
        Pop();
}

void TreeBuilder::GenerateAllImpliedEndTagsThoroughly() {
    while (IsElementOf(Current(), {Tag::caption, Tag::colgroup, Tag::dd, Tag::dt, Tag::li,
                                   Tag::optgroup, Tag::option, Tag::p, Tag::rb, Tag::rp, Tag::rt,
                                   Tag::rtc, Tag::tbody, Tag::td, Tag::tfoot, Tag::th, Tag::thead,
                                   Tag::tr}))
        Pop();
}

void TreeBuilder::ClosePElement() {
    GenerateImpliedEndTags(Tag::p);
    PopUntil(Tag::p);
}

void TreeBuilder::CloseCell() {
    GenerateImpliedEndTags();
    while (!open_.empty()) {
        bool cell = IsElementOf(Current(), {Tag::td, Tag::th});
        Pop();
        if (cell) break;
    }
    ClearFormattingToMarker();
    mode_ = Mode::InRow;
}

void TreeBuilder::ClearStackBackTo(std::initializer_list<Tag> tags) {
    while (!IsElementOf(Current(), tags)) Pop();
}

void TreeBuilder::ResetInsertionMode() {
    for (std::size_t i = open_.size(); i-- > 0;) {
        bool last = i == 0;
        Element* node = open_[i];
        if (last && context_) node = context_;
        if (!node->IsHtml()) {
            if (last) {
                mode_ = Mode::InBody;
                return;
            }
            continue;
        }
        switch (node->tag()) {
            case Tag::td:
            case Tag::th:
                if (!last) {
                    mode_ = Mode::InCell;
                    return;
                }
                break;
            case Tag::tr: mode_ = Mode::InRow; return;
            case Tag::tbody:
            case Tag::thead:
            case Tag::tfoot: mode_ = Mode::InTableBody; return;
            case Tag::caption: mode_ = Mode::InCaption; return;
            case Tag::colgroup: mode_ = Mode::InColumnGroup; return;
            case Tag::table: mode_ = Mode::InTable; return;
            case Tag::template_: mode_ = templateModes_.back(); return;
            case Tag::head:
                if (!last) {
                    mode_ = Mode::InHead;
                    return;
                }
                break;
            case Tag::body: mode_ = Mode::InBody; return;
            case Tag::frameset: mode_ = Mode::InFrameset; return;
            case Tag::html: mode_ = head_ ? Mode::AfterHead : Mode::BeforeHead; return;
            default: break;
        }
        if (last) {
            mode_ = Mode::InBody;
            return;
        }
    }
}

void TreeBuilder::FlushPendingTableText() {
    if (pendingTableTextHasNonSpace_) {
        fosterParenting_ = true;
        std::u16string_view s = pendingTableText_;
        while (!s.empty()) s.remove_prefix(ProcessChars(Mode::InBody, s));
        fosterParenting_ = false;
    } else if (!pendingTableText_.empty()) {
        InsertCharacters(pendingTableText_);
    }
    pendingTableText_.clear();
    pendingTableTextHasNonSpace_ = false;
}

// Insertion modes -----------------------------------------------------------

void TreeBuilder::Initial(Token& t) {
    switch (t.type) {
        case TT::Comment: InsertComment(t, &root_); return;
        case TT::Doctype:
            root_.appendChild(doc_.CreateDocumentType(t.name, t.publicId, t.systemId));
            doc_.SetQuirksMode(DoctypeQuirks(t));
            mode_ = Mode::BeforeHtml;
            return;
        default:
            doc_.SetQuirksMode(QuirksMode::Quirks);
            mode_ = Mode::BeforeHtml;
            BeforeHtml(t);
    }
}

void TreeBuilder::BeforeHtml(Token& t) {
    switch (t.type) {
        case TT::Doctype: return;
        case TT::Comment: InsertComment(t, &root_); return;
        case TT::StartTag:
            if (t.tag == Tag::html) {
                auto e = CreateElement(t, Namespace::Html);
                Element* raw = e.get();
                root_.appendChild(std::move(e));
                Push(raw);
                mode_ = Mode::BeforeHead;
                return;
            }
            break;
        case TT::EndTag:
            if (!OneOf(t.tag, {Tag::head, Tag::body, Tag::html, Tag::br})) return;
            break;
        default: break;
    }
    auto e = doc_.CreateElement(u"html");
    Element* raw = e.get();
    root_.appendChild(std::move(e));
    Push(raw);
    mode_ = Mode::BeforeHead;
    BeforeHead(t);
}

void TreeBuilder::BeforeHead(Token& t) {
    switch (t.type) {
        case TT::Comment: InsertComment(t); return;
        case TT::Doctype: return;
        case TT::StartTag:
            if (t.tag == Tag::html) return InBody(t);
            if (t.tag == Tag::head) {
                head_ = InsertElement(t);
                mode_ = Mode::InHead;
                return;
            }
            break;
        case TT::EndTag:
            if (!OneOf(t.tag, {Tag::head, Tag::body, Tag::html, Tag::br})) return;
            break;
        default: break;
    }
    head_ = InsertHtmlElement(Tag::head);
    mode_ = Mode::InHead;
    InHead(t);
}

void TreeBuilder::InHead(Token& t) {
    switch (t.type) {
        case TT::Comment: InsertComment(t); return;
        case TT::Doctype: return;
        case TT::StartTag:
            switch (t.tag) {
                case Tag::html: return InBody(t);
                case Tag::base:
                case Tag::basefont:
                case Tag::bgsound:
                case Tag::link:
                case Tag::meta:
                    InsertElement(t);
                    Pop();
                    return;
                case Tag::title: return GenericText(t, Tokenizer::State::Rcdata);
                case Tag::noframes:
                case Tag::style: return GenericText(t, Tokenizer::State::Rawtext);
                case Tag::noscript:
                    InsertElement(t);
                    mode_ = Mode::InHeadNoscript;
                    return;
                case Tag::script: return GenericText(t, Tokenizer::State::ScriptData);
                case Tag::template_:
                    InsertElement(t);
                    InsertMarker();
                    framesetOk_ = false;
                    mode_ = Mode::InTemplate;
                    templateModes_.push_back(Mode::InTemplate);
                    return;
                case Tag::head: return;
                default: break;
            }
            break;
        case TT::EndTag:
            switch (t.tag) {
                case Tag::head:
                    Pop();
                    mode_ = Mode::AfterHead;
                    return;
                case Tag::body:
                case Tag::html:
                case Tag::br: break;
                case Tag::template_:
                    if (!HasTemplateOnStack()) return;
                    GenerateAllImpliedEndTagsThoroughly();
                    PopUntil(Tag::template_);
                    ClearFormattingToMarker();
                    templateModes_.pop_back();
                    ResetInsertionMode();
                    return;
                default: return;
            }
            break;
        default: break;
    }
    Pop();
    mode_ = Mode::AfterHead;
    AfterHead(t);
}

void TreeBuilder::InHeadNoscript(Token& t) {
    switch (t.type) {
        case TT::Doctype: return;
        case TT::Comment: return InHead(t);
        case TT::StartTag:
            if (t.tag == Tag::html) return InBody(t);
            if (OneOf(t.tag, {Tag::basefont, Tag::bgsound, Tag::link, Tag::meta, Tag::noframes,
                              Tag::style}) &&
                t.tag != Tag::Unknown)
                return InHead(t);
            if (t.tag == Tag::head || t.tag == Tag::noscript) return;
            break;
        case TT::EndTag:
            if (t.tag == Tag::noscript) {
                Pop();
                mode_ = Mode::InHead;
                return;
            }
            if (t.tag != Tag::br) return;
            break;
        default: break;
    }
    Pop();
    mode_ = Mode::InHead;
    InHead(t);
}

void TreeBuilder::AfterHead(Token& t) {
    switch (t.type) {
        case TT::Comment: InsertComment(t); return;
        case TT::Doctype: return;
        case TT::StartTag:
            switch (t.tag) {
                case Tag::html: return InBody(t);
                case Tag::body:
                    InsertElement(t);
                    framesetOk_ = false;
                    mode_ = Mode::InBody;
                    return;
                case Tag::frameset:
                    InsertElement(t);
                    mode_ = Mode::InFrameset;
                    return;
                case Tag::base:
                case Tag::basefont:
                case Tag::bgsound:
                case Tag::link:
                case Tag::meta:
                case Tag::noframes:
                case Tag::script:
                case Tag::style:
                case Tag::template_:
                case Tag::title: {
                    Element* head = head_;
                    Push(head);
                    InHead(t);
                    RemoveFromStack(head);
                    return;
                }
                case Tag::head: return;
                default: break;
            }
            break;
        case TT::EndTag:
            if (t.tag == Tag::template_) return InHead(t);
            if (!OneOf(t.tag, {Tag::body, Tag::html, Tag::br}) || t.tag == Tag::Unknown) return;
            break;
        default: break;
    }
    InsertHtmlElement(Tag::body);
    mode_ = Mode::InBody;
    InBody(t);
}

void TreeBuilder::InBody(Token& t) {
    if (t.type == TT::Comment) return InsertComment(t);
    if (t.type == TT::Doctype) return;
    if (t.type == TT::Eof) {
        if (!templateModes_.empty()) return InTemplate(t);
        stopped_ = true;
        return;
    }
    if (t.type == TT::StartTag) {
        switch (t.tag) {
            case Tag::html:
                if (HasTemplateOnStack()) return;
                for (const auto& a : t.attrs) {
                    if (!open_[0]->hasAttribute(a.name)) {
                        open_[0]->MutableAttributes().push_back({a.name, a.value, {}, {}});
                    }
                }
                return;
            case Tag::base:
            case Tag::basefont:
            case Tag::bgsound:
            case Tag::link:
            case Tag::meta:
            case Tag::noframes:
            case Tag::script:
            case Tag::style:
            case Tag::template_:
            case Tag::title: return InHead(t);
            case Tag::body: {
                if (open_.size() == 1 || !open_[1]->Is(Tag::body) || HasTemplateOnStack()) return;
                framesetOk_ = false;
                Element* body = open_[1];
                for (const auto& a : t.attrs)
                    if (!body->hasAttribute(a.name))
                        body->MutableAttributes().push_back({a.name, a.value, {}, {}});
                return;
            }
            case Tag::frameset: {
                if (open_.size() == 1 || !open_[1]->Is(Tag::body)) return;
                if (!framesetOk_) return;
                Element* body = open_[1];
                // Kept alive: the formatting list may still name its
                // descendants.
                if (body->parent()) graveyard_.push_back(body->Detach());
                optionParentMemo_ = nullptr;
                while (open_.size() > 1) Pop();
                InsertElement(t);
                mode_ = Mode::InFrameset;
                return;
            }
            case Tag::address: case Tag::article: case Tag::aside: case Tag::blockquote:
            case Tag::center: case Tag::details: case Tag::dialog: case Tag::dir: case Tag::div:
            case Tag::dl: case Tag::fieldset: case Tag::figcaption: case Tag::figure:
            case Tag::footer: case Tag::header: case Tag::hgroup: case Tag::main: case Tag::menu:
            case Tag::nav: case Tag::ol: case Tag::p: case Tag::search: case Tag::section:
            case Tag::summary: case Tag::ul:
                if (InScope(Tag::p, Scope::Button)) ClosePElement();
                InsertElement(t);
                return;
            case Tag::h1: case Tag::h2: case Tag::h3: case Tag::h4: case Tag::h5: case Tag::h6:
                if (InScope(Tag::p, Scope::Button)) ClosePElement();
                if (IsElementOf(Current(), {Tag::h1, Tag::h2, Tag::h3, Tag::h4, Tag::h5, Tag::h6}))
                    Pop();
                InsertElement(t);
                return;
            case Tag::pre:
            case Tag::listing:
                if (InScope(Tag::p, Scope::Button)) ClosePElement();
                InsertElement(t);
                ignoreNextLf_ = true;
                framesetOk_ = false;
                return;
            case Tag::form:
                if (form_ && !HasTemplateOnStack()) return;
                if (InScope(Tag::p, Scope::Button)) ClosePElement();
                {
                    Element* f = InsertElement(t);
                    if (!HasTemplateOnStack()) form_ = f;
                }
                return;
            case Tag::li:
            case Tag::dd:
            case Tag::dt: {
                framesetOk_ = false;
                for (std::size_t i = open_.size(); i-- > 0;) {
                    Element* node = open_[i];
                    bool match = t.tag == Tag::li ? node->Is(Tag::li)
                                                  : (node->Is(Tag::dd) || node->Is(Tag::dt));
                    if (match) {
                        GenerateImpliedEndTags(node->tag());
                        PopUntil(node->tag());
                        break;
                    }
                    if (IsSpecial(node) && !IsElementOf(node, {Tag::address, Tag::div, Tag::p}))
                        break;
                }
                if (InScope(Tag::p, Scope::Button)) ClosePElement();
                InsertElement(t);
                return;
            }
            case Tag::plaintext:
                if (InScope(Tag::p, Scope::Button)) ClosePElement();
                InsertElement(t);
                tokenizer_->SetState(Tokenizer::State::Plaintext);
                return;
            case Tag::button:
                if (InScope(Tag::button, Scope::Default)) {
                    GenerateImpliedEndTags();
                    PopUntil(Tag::button);
                }
                ReconstructFormatting();
                InsertElement(t);
                framesetOk_ = false;
                return;
            case Tag::a:
                for (std::size_t i = formatting_.size(); i-- > 0;) {
                    Element* f = formatting_[i];
                    if (!f) break;
                    if (f->Is(Tag::a)) {
                        Token end;
                        end.type = TT::EndTag;
                        end.name = u"a";
                        end.tag = Tag::a;
                        if (!AdoptionAgency(end)) InBodyEndTagOther(end);
                        RemoveFormatting(f);
                        RemoveFromStack(f);
                        break;
                    }
                }
                ReconstructFormatting();
                PushFormatting(InsertElement(t));
                return;
            case Tag::b: case Tag::big: case Tag::code: case Tag::em: case Tag::font: case Tag::i:
            case Tag::s: case Tag::small: case Tag::strike: case Tag::strong: case Tag::tt:
            case Tag::u:
                ReconstructFormatting();
                PushFormatting(InsertElement(t));
                return;
            case Tag::nobr:
                ReconstructFormatting();
                if (InScope(Tag::nobr, Scope::Default)) {
                    Token end;
                    end.type = TT::EndTag;
                    end.name = u"nobr";
                    end.tag = Tag::nobr;
                    if (!AdoptionAgency(end)) InBodyEndTagOther(end);
                    ReconstructFormatting();
                }
                PushFormatting(InsertElement(t));
                return;
            case Tag::applet:
            case Tag::marquee:
            case Tag::object:
                ReconstructFormatting();
                InsertElement(t);
                InsertMarker();
                framesetOk_ = false;
                return;
            case Tag::table:
                if (doc_.quirksMode() != QuirksMode::Quirks && InScope(Tag::p, Scope::Button))
                    ClosePElement();
                InsertElement(t);
                framesetOk_ = false;
                mode_ = Mode::InTable;
                return;
            case Tag::area: case Tag::br: case Tag::embed: case Tag::img: case Tag::keygen:
            case Tag::wbr:
                ReconstructFormatting();
                InsertElement(t);
                Pop();
                framesetOk_ = false;
                return;
            case Tag::input: {
                if (context_ && context_->Is(Tag::select)) return;
                if (InScope(Tag::select, Scope::Default)) PopUntil(Tag::select);
                ReconstructFormatting();
                InsertElement(t);
                Pop();
                const TokenAttribute* type = t.FindAttr(u"type");
                if (!type || !EqualsIgnoreAsciiCase(type->value, u"hidden")) framesetOk_ = false;
                return;
            }
            case Tag::param:
            case Tag::source:
            case Tag::track:
                InsertElement(t);
                Pop();
                return;
            case Tag::hr:
                if (InScope(Tag::p, Scope::Button)) ClosePElement();
                if (InScope(Tag::select, Scope::Default)) GenerateImpliedEndTags();
                InsertElement(t);
                Pop();
                framesetOk_ = false;
                return;
            case Tag::image:
                t.name = u"img";
                t.tag = Tag::img;
                return InBody(t);
            case Tag::textarea:
                InsertElement(t);
                ignoreNextLf_ = true;
                tokenizer_->SetState(Tokenizer::State::Rcdata);
                originalMode_ = mode_;
                framesetOk_ = false;
                mode_ = Mode::Text;
                return;
            case Tag::xmp:
                if (InScope(Tag::p, Scope::Button)) ClosePElement();
                ReconstructFormatting();
                framesetOk_ = false;
                return GenericText(t, Tokenizer::State::Rawtext);
            case Tag::iframe:
                framesetOk_ = false;
                return GenericText(t, Tokenizer::State::Rawtext);
            case Tag::noembed: return GenericText(t, Tokenizer::State::Rawtext);
            case Tag::select:
                // Select content is parsed by these rules too (customisable
                // select); a nested select closes the open one.
                if (context_ && context_->Is(Tag::select)) return;
                if (InScope(Tag::select, Scope::Default)) {
                    PopUntil(Tag::select);
                    return;
                }
                ReconstructFormatting();
                InsertElement(t);
                framesetOk_ = false;
                return;
            case Tag::option:
                if (InScope(Tag::select, Scope::Default)) {
                    GenerateImpliedEndTags(Tag::optgroup);
                } else if (Current()->Is(Tag::option)) {
                    Pop();
                }
                ReconstructFormatting();
                InsertElement(t);
                return;
            case Tag::optgroup:
                if (InScope(Tag::select, Scope::Default)) {
                    GenerateImpliedEndTags();
                } else if (Current()->Is(Tag::option)) {
                    Pop();
                }
                ReconstructFormatting();
                InsertElement(t);
                return;
            case Tag::rb:
            case Tag::rtc:
                if (InScope(Tag::ruby, Scope::Default)) GenerateImpliedEndTags();
                InsertElement(t);
                return;
            case Tag::rp:
            case Tag::rt:
                if (InScope(Tag::ruby, Scope::Default)) GenerateImpliedEndTags(Tag::rtc);
                InsertElement(t);
                return;
            case Tag::math:
            case Tag::svg: {
                ReconstructFormatting();
                bool math = t.tag == Tag::math;
                if (math) AdjustMathMlAttributes(t);
                else AdjustSvgAttributes(t);
                InsertElement(t, math ? Namespace::MathMl : Namespace::Svg);
                if (t.selfClosing) Pop();
                return;
            }
            case Tag::caption: case Tag::col: case Tag::colgroup: case Tag::frame: case Tag::head:
            case Tag::tbody: case Tag::td: case Tag::tfoot: case Tag::th: case Tag::thead:
            case Tag::tr:
                return;
            default:
                ReconstructFormatting();
                InsertElement(t);
                return;
        }
    }
    // End tags.
    switch (t.tag) {
        case Tag::template_: return InHead(t);
        case Tag::body:
            if (!InScope(Tag::body, Scope::Default)) return;
            mode_ = Mode::AfterBody;
            return;
        case Tag::html:
            if (!InScope(Tag::body, Scope::Default)) return;
            mode_ = Mode::AfterBody;
            return AfterBody(t);
        case Tag::address: case Tag::article: case Tag::aside: case Tag::blockquote:
        case Tag::button: case Tag::center: case Tag::details: case Tag::dialog: case Tag::dir:
        case Tag::div: case Tag::dl: case Tag::fieldset: case Tag::figcaption: case Tag::figure:
        case Tag::footer: case Tag::header: case Tag::hgroup: case Tag::listing: case Tag::main:
        case Tag::menu: case Tag::nav: case Tag::ol: case Tag::pre: case Tag::search:
        case Tag::section: case Tag::select: case Tag::summary: case Tag::ul:
            if (!InScope(t.tag, Scope::Default)) return;
            GenerateImpliedEndTags();
            PopUntil(t.tag);
            return;
        case Tag::form:
            if (!HasTemplateOnStack()) {
                Element* node = form_;
                form_ = nullptr;
                if (!node || !InScopeElement(node, Scope::Default)) return;
                GenerateImpliedEndTags();
                RemoveFromStack(node);
            } else {
                if (!InScope(Tag::form, Scope::Default)) return;
                GenerateImpliedEndTags();
                PopUntil(Tag::form);
            }
            return;
        case Tag::p:
            if (!InScope(Tag::p, Scope::Button)) InsertHtmlElement(Tag::p);
            ClosePElement();
            return;
        case Tag::li:
            if (!InScope(Tag::li, Scope::ListItem)) return;
            GenerateImpliedEndTags(Tag::li);
            PopUntil(Tag::li);
            return;
        case Tag::dd:
        case Tag::dt:
            if (!InScope(t.tag, Scope::Default)) return;
            GenerateImpliedEndTags(t.tag);
            PopUntil(t.tag);
            return;
        case Tag::h1: case Tag::h2: case Tag::h3: case Tag::h4: case Tag::h5: case Tag::h6: {
            bool any = false;
            for (Tag h : {Tag::h1, Tag::h2, Tag::h3, Tag::h4, Tag::h5, Tag::h6})
                if (InScope(h, Scope::Default)) any = true;
            if (!any) return;
            GenerateImpliedEndTags();
            while (!open_.empty()) {
                bool h = IsElementOf(Current(), {Tag::h1, Tag::h2, Tag::h3, Tag::h4, Tag::h5, Tag::h6});
                Pop();
                if (h) break;
            }
            return;
        }
        case Tag::a: case Tag::b: case Tag::big: case Tag::code: case Tag::em: case Tag::font:
        case Tag::i: case Tag::nobr: case Tag::s: case Tag::small: case Tag::strike:
        case Tag::strong: case Tag::tt: case Tag::u:
            if (!AdoptionAgency(t)) InBodyEndTagOther(t);
            return;
        case Tag::applet:
        case Tag::marquee:
        case Tag::object:
            if (!InScope(t.tag, Scope::Default)) return;
            GenerateImpliedEndTags();
            PopUntil(t.tag);
            ClearFormattingToMarker();
            return;
        case Tag::br: {
            Token br;
            br.type = TT::StartTag;
            br.name = u"br";
            br.tag = Tag::br;
            return InBody(br);
        }
        default: return InBodyEndTagOther(t);
    }
}

void TreeBuilder::InBodyEndTagOther(Token& t) {
    // With no open element of that name the walk below could only end at a
    // special element or the bottom, ignoring the token; skipping it keeps
    // runs of stray end tags over a deep stack linear.
    if (!NameOpen(t)) return;
    // The walk from the current node ends at the topmost element of that
    // name or at the topmost special element, whichever is higher; both are
    // kept as positions, so that many end tags over a deep stack (formatting
    // elements below an object, say) stay linear.
    if (positionsStale_) RebuildPositions();
    const int same = t.tag != Tag::Unknown ? topTag_[static_cast<int>(t.tag)]
                                           : openUnknown_.find(t.name)->second.top;
    const int special = specials_.empty() ? -1 : specials_.back();
    if (same < special) return;
    Element* node = open_[static_cast<std::size_t>(same)];
    GenerateImpliedEndTags(t.tag);
    while (Current() != node) Pop();
    Pop();
}

void TreeBuilder::TextMode(Token& t) {
    if (t.type == TT::Eof) {
        Pop();
        mode_ = originalMode_;
        return Process(mode_, t);
    }
    if (t.type == TT::EndTag) {
        Pop();
        mode_ = originalMode_;
    }
}

void TreeBuilder::InTable(Token& t) {
    switch (t.type) {
        case TT::Comment: InsertComment(t); return;
        case TT::Doctype: return;
        case TT::Eof: return InBody(t);
        case TT::StartTag:
            switch (t.tag) {
                case Tag::caption:
                    ClearStackBackTo({Tag::table, Tag::template_, Tag::html});
                    InsertMarker();
                    InsertElement(t);
                    mode_ = Mode::InCaption;
                    return;
                case Tag::colgroup:
                    ClearStackBackTo({Tag::table, Tag::template_, Tag::html});
                    InsertElement(t);
                    mode_ = Mode::InColumnGroup;
                    return;
                case Tag::col:
                    ClearStackBackTo({Tag::table, Tag::template_, Tag::html});
                    InsertHtmlElement(Tag::colgroup);
                    mode_ = Mode::InColumnGroup;
                    return InColumnGroup(t);
                case Tag::tbody:
                case Tag::tfoot:
                case Tag::thead:
                    ClearStackBackTo({Tag::table, Tag::template_, Tag::html});
                    InsertElement(t);
                    mode_ = Mode::InTableBody;
                    return;
                case Tag::td:
                case Tag::th:
                case Tag::tr:
                    ClearStackBackTo({Tag::table, Tag::template_, Tag::html});
                    InsertHtmlElement(Tag::tbody);
                    mode_ = Mode::InTableBody;
                    return InTableBody(t);
                case Tag::table:
                    if (!InScope(Tag::table, Scope::Table)) return;
                    PopUntil(Tag::table);
                    ResetInsertionMode();
                    return Process(mode_, t);
                case Tag::style:
                case Tag::script:
                case Tag::template_: return InHead(t);
                case Tag::input: {
                    const TokenAttribute* type = t.FindAttr(u"type");
                    if (!type || !EqualsIgnoreAsciiCase(type->value, u"hidden")) break;
                    InsertElement(t);
                    Pop();
                    return;
                }
                case Tag::form:
                    if (HasTemplateOnStack() || form_) return;
                    form_ = InsertElement(t);
                    Pop();
                    return;
                default: break;
            }
            break;
        case TT::EndTag:
            switch (t.tag) {
                case Tag::table:
                    if (!InScope(Tag::table, Scope::Table)) return;
                    PopUntil(Tag::table);
                    ResetInsertionMode();
                    return;
                case Tag::body: case Tag::caption: case Tag::col: case Tag::colgroup:
                case Tag::html: case Tag::tbody: case Tag::td: case Tag::tfoot: case Tag::th:
                case Tag::thead: case Tag::tr:
                    return;
                case Tag::template_: return InHead(t);
                default: break;
            }
            break;
        default: break;
    }
    InTableAnythingElse(t);
}

void TreeBuilder::InTableAnythingElse(Token& t) {
    fosterParenting_ = true;
    InBody(t);
    fosterParenting_ = false;
}

void TreeBuilder::InTableText(Token& t) {
    FlushPendingTableText();
    mode_ = originalMode_;
    Process(mode_, t);
}

void TreeBuilder::InCaption(Token& t) {
    if (IsEnd(t, Tag::caption) ||
        IsStartOf(t, {Tag::caption, Tag::col, Tag::colgroup, Tag::tbody, Tag::td, Tag::tfoot,
                      Tag::th, Tag::thead, Tag::tr}) ||
        IsEnd(t, Tag::table)) {
        if (!InScope(Tag::caption, Scope::Table)) return;
        GenerateImpliedEndTags();
        PopUntil(Tag::caption);
        ClearFormattingToMarker();
        mode_ = Mode::InTable;
        if (!IsEnd(t, Tag::caption)) InTable(t);
        return;
    }
    if (IsEndOf(t, {Tag::body, Tag::col, Tag::colgroup, Tag::html, Tag::tbody, Tag::td, Tag::tfoot,
                    Tag::th, Tag::thead, Tag::tr}))
        return;
    InBody(t);
}

void TreeBuilder::InColumnGroup(Token& t) {
    switch (t.type) {
        case TT::Comment: InsertComment(t); return;
        case TT::Doctype: return;
        case TT::StartTag:
            if (t.tag == Tag::html) return InBody(t);
            if (t.tag == Tag::col) {
                InsertElement(t);
                Pop();
                return;
            }
            if (t.tag == Tag::template_) return InHead(t);
            break;
        case TT::EndTag:
            if (t.tag == Tag::colgroup) {
                if (!Current()->Is(Tag::colgroup)) return;
                Pop();
                mode_ = Mode::InTable;
                return;
            }
            if (t.tag == Tag::col) return;
            if (t.tag == Tag::template_) return InHead(t);
            break;
        case TT::Eof: return InBody(t);
        default: break;
    }
    if (!Current()->Is(Tag::colgroup)) return;
    Pop();
    mode_ = Mode::InTable;
    InTable(t);
}

void TreeBuilder::InTableBody(Token& t) {
    if (IsStart(t, Tag::tr)) {
        ClearStackBackTo({Tag::tbody, Tag::tfoot, Tag::thead, Tag::template_, Tag::html});
        InsertElement(t);
        mode_ = Mode::InRow;
        return;
    }
    if (IsStartOf(t, {Tag::th, Tag::td})) {
        ClearStackBackTo({Tag::tbody, Tag::tfoot, Tag::thead, Tag::template_, Tag::html});
        InsertHtmlElement(Tag::tr);
        mode_ = Mode::InRow;
        return InRow(t);
    }
    if (IsEndOf(t, {Tag::tbody, Tag::tfoot, Tag::thead})) {
        if (!InScope(t.tag, Scope::Table)) return;
        ClearStackBackTo({Tag::tbody, Tag::tfoot, Tag::thead, Tag::template_, Tag::html});
        Pop();
        mode_ = Mode::InTable;
        return;
    }
    if (IsStartOf(t, {Tag::caption, Tag::col, Tag::colgroup, Tag::tbody, Tag::tfoot, Tag::thead}) ||
        IsEnd(t, Tag::table)) {
        if (!InScope(Tag::tbody, Scope::Table) && !InScope(Tag::thead, Scope::Table) &&
            !InScope(Tag::tfoot, Scope::Table))
            return;
        ClearStackBackTo({Tag::tbody, Tag::tfoot, Tag::thead, Tag::template_, Tag::html});
        Pop();
        mode_ = Mode::InTable;
        return InTable(t);
    }
    if (IsEndOf(t, {Tag::body, Tag::caption, Tag::col, Tag::colgroup, Tag::html, Tag::td, Tag::th,
                    Tag::tr}))
        return;
    InTable(t);
}

void TreeBuilder::InRow(Token& t) {
    if (IsStartOf(t, {Tag::th, Tag::td})) {
        ClearStackBackTo({Tag::tr, Tag::template_, Tag::html});
        InsertElement(t);
        mode_ = Mode::InCell;
        InsertMarker();
        return;
    }
    if (IsEnd(t, Tag::tr)) {
        if (!InScope(Tag::tr, Scope::Table)) return;
        ClearStackBackTo({Tag::tr, Tag::template_, Tag::html});
        Pop();
        mode_ = Mode::InTableBody;
        return;
    }
    if (IsStartOf(t, {Tag::caption, Tag::col, Tag::colgroup, Tag::tbody, Tag::tfoot, Tag::thead,
                      Tag::tr}) ||
        IsEnd(t, Tag::table)) {
        if (!InScope(Tag::tr, Scope::Table)) return;
        ClearStackBackTo({Tag::tr, Tag::template_, Tag::html});
        Pop();
        mode_ = Mode::InTableBody;
        return InTableBody(t);
    }
    if (IsEndOf(t, {Tag::tbody, Tag::tfoot, Tag::thead})) {
        if (!InScope(t.tag, Scope::Table)) return;
        if (!InScope(Tag::tr, Scope::Table)) return;
        ClearStackBackTo({Tag::tr, Tag::template_, Tag::html});
        Pop();
        mode_ = Mode::InTableBody;
        return InTableBody(t);
    }
    if (IsEndOf(t, {Tag::body, Tag::caption, Tag::col, Tag::colgroup, Tag::html, Tag::td, Tag::th}))
        return;
    InTable(t);
}

void TreeBuilder::InCell(Token& t) {
    if (IsEndOf(t, {Tag::td, Tag::th})) {
        if (!InScope(t.tag, Scope::Table)) return;
        GenerateImpliedEndTags();
        PopUntil(t.tag);
        ClearFormattingToMarker();
        mode_ = Mode::InRow;
        return;
    }
    if (IsStartOf(t, {Tag::caption, Tag::col, Tag::colgroup, Tag::tbody, Tag::td, Tag::tfoot,
                      Tag::th, Tag::thead, Tag::tr})) {
        if (!InScope(Tag::td, Scope::Table) && !InScope(Tag::th, Scope::Table)) return;
        CloseCell();
        return InRow(t);
    }
    if (IsEndOf(t, {Tag::body, Tag::caption, Tag::col, Tag::colgroup, Tag::html})) return;
    if (IsEndOf(t, {Tag::table, Tag::tbody, Tag::tfoot, Tag::thead, Tag::tr})) {
        if (!InScope(t.tag, Scope::Table)) return;
        CloseCell();
        return InRow(t);
    }
    InBody(t);
}

void TreeBuilder::InTemplate(Token& t) {
    switch (t.type) {
        case TT::Comment:
        case TT::Doctype: return InBody(t);
        case TT::StartTag: {
            Mode next;
            switch (t.tag) {
                case Tag::base: case Tag::basefont: case Tag::bgsound: case Tag::link:
                case Tag::meta: case Tag::noframes: case Tag::script: case Tag::style:
                case Tag::template_: case Tag::title:
                    return InHead(t);
                case Tag::caption: case Tag::colgroup: case Tag::tbody: case Tag::tfoot:
                case Tag::thead:
                    next = Mode::InTable;
                    break;
                case Tag::col: next = Mode::InColumnGroup; break;
                case Tag::tr: next = Mode::InTableBody; break;
                case Tag::td:
                case Tag::th: next = Mode::InRow; break;
                default: next = Mode::InBody; break;
            }
            templateModes_.back() = next;
            mode_ = next;
            return Process(mode_, t);
        }
        case TT::EndTag:
            if (t.tag == Tag::template_) return InHead(t);
            return;
        case TT::Eof:
            if (!HasTemplateOnStack()) {
                stopped_ = true;
                return;
            }
            PopUntil(Tag::template_);
            ClearFormattingToMarker();
            templateModes_.pop_back();
            ResetInsertionMode();
            return Process(mode_, t);
        default: return;
    }
}

void TreeBuilder::AfterBody(Token& t) {
    switch (t.type) {
        case TT::Comment: InsertComment(t, open_[0]); return;
        case TT::Doctype: return;
        case TT::StartTag:
            if (t.tag == Tag::html) return InBody(t);
            break;
        case TT::EndTag:
            if (t.tag == Tag::html) {
                if (context_) return;
                mode_ = Mode::AfterAfterBody;
                return;
            }
            break;
        case TT::Eof: stopped_ = true; return;
        default: break;
    }
    mode_ = Mode::InBody;
    InBody(t);
}

void TreeBuilder::InFrameset(Token& t) {
    switch (t.type) {
        case TT::Comment: InsertComment(t); return;
        case TT::Doctype: return;
        case TT::StartTag:
            switch (t.tag) {
                case Tag::html: return InBody(t);
                case Tag::frameset: InsertElement(t); return;
                case Tag::frame:
                    InsertElement(t);
                    Pop();
                    return;
                case Tag::noframes: return InHead(t);
                default: return;
            }
        case TT::EndTag:
            if (t.tag == Tag::frameset) {
                if (open_.size() == 1) return;  // the root html element
                Pop();
                if (!context_ && !Current()->Is(Tag::frameset)) mode_ = Mode::AfterFrameset;
            }
            return;
        case TT::Eof: stopped_ = true; return;
        default: return;
    }
}

void TreeBuilder::AfterFrameset(Token& t) {
    switch (t.type) {
        case TT::Comment: InsertComment(t); return;
        case TT::Doctype: return;
        case TT::StartTag:
            if (t.tag == Tag::html) return InBody(t);
            if (t.tag == Tag::noframes) return InHead(t);
            return;
        case TT::EndTag:
            if (t.tag == Tag::html) mode_ = Mode::AfterAfterFrameset;
            return;
        case TT::Eof: stopped_ = true; return;
        default: return;
    }
}

void TreeBuilder::AfterAfterBody(Token& t) {
    switch (t.type) {
        case TT::Comment: InsertComment(t, &root_); return;
        case TT::Doctype: return InBody(t);
        case TT::StartTag:
            if (t.tag == Tag::html) return InBody(t);
            break;
        case TT::Eof: stopped_ = true; return;
        default: break;
    }
    mode_ = Mode::InBody;
    InBody(t);
}

void TreeBuilder::AfterAfterFrameset(Token& t) {
    switch (t.type) {
        case TT::Comment: InsertComment(t, &root_); return;
        case TT::Doctype: return InBody(t);
        case TT::StartTag:
            if (t.tag == Tag::html) return InBody(t);
            if (t.tag == Tag::noframes) return InHead(t);
            return;
        case TT::Eof: stopped_ = true; return;
        default: return;
    }
}

// Foreign content -------------------------------------------------------------

void TreeBuilder::ProcessForeign(Token& t) {
    switch (t.type) {
        case TT::Comment: InsertComment(t); return;
        case TT::Doctype: return;
        case TT::StartTag: {
            bool breakout =
                IsStartOf(t, {Tag::b, Tag::big, Tag::blockquote, Tag::body, Tag::br, Tag::center,
                              Tag::code, Tag::dd, Tag::div, Tag::dl, Tag::dt, Tag::em, Tag::embed,
                              Tag::h1, Tag::h2, Tag::h3, Tag::h4, Tag::h5, Tag::h6, Tag::head,
                              Tag::hr, Tag::i, Tag::img, Tag::li, Tag::listing, Tag::menu,
                              Tag::meta, Tag::nobr, Tag::ol, Tag::p, Tag::pre, Tag::ruby, Tag::s,
                              Tag::small, Tag::span, Tag::strong, Tag::strike, Tag::sub, Tag::sup,
                              Tag::table, Tag::tt, Tag::u, Tag::ul, Tag::var}) ||
                (t.tag == Tag::font &&
                 (t.FindAttr(u"color") || t.FindAttr(u"face") || t.FindAttr(u"size")));
            if (breakout) {
                while (!Current()->IsHtml() && !IsMathMlTextIntegrationPoint(Current()) &&
                       !IsHtmlIntegrationPoint(Current()))
                    Pop();
                return Process(mode_, t);
            }
            Element* acn = AdjustedCurrent();
            Namespace ns = acn->ns();
            if (ns == Namespace::MathMl) {
                AdjustMathMlAttributes(t);
            } else if (ns == Namespace::Svg) {
                AdjustSvgTagName(t);
                AdjustSvgAttributes(t);
            }
            InsertElement(t, ns);
            if (t.selfClosing) Pop();
            return;
        }
        case TT::EndTag: {
            if (IsEndOf(t, {Tag::br, Tag::p})) {
                while (!Current()->IsHtml() && !IsMathMlTextIntegrationPoint(Current()) &&
                       !IsHtmlIntegrationPoint(Current()))
                    Pop();
                return Process(mode_, t);
            }
            if (t.name == u"script" && Current()->ns() == Namespace::Svg &&
                Current()->localName() == u"script") {
                Pop();
                return;
            }
            std::size_t i = open_.size() - 1;
            for (;;) {
                Element* node = open_[i];
                if (i == 0) return;  // fragment case
                if (EqualsIgnoreAsciiCase(node->localName(), t.name)) {
                    while (Current() != node) Pop();
                    Pop();
                    return;
                }
                --i;
                if (open_[i]->IsHtml()) return Process(mode_, t);
            }
        }
        default: return;
    }
}

}  // namespace ql::html
