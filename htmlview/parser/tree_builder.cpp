// The tree builder: the fragment case set-up, the token loop and the
// dispatch of tokens and character runs to the insertion modes.
#include "htmlview/parser/tree_builder.h"

#include <algorithm>

#include "htmlview/parser/tree_builder_rules.h"

namespace ql::html {

using namespace tree_builder_rules;

// The context is kept as a plain pointer. Null means a whole document is parsed; otherwise Run
// does the fragment set-up before it reads a token.
TreeBuilder::TreeBuilder(Document& doc, Node& root, Element* context)
    : doc_(doc), root_(root), context_(context) {}

// With just the root html element open in the fragment case, the context element stands in for it.
// UseHtmlRules repeats this test inline, so the two must change together. The result is null when
// nothing is open.
Element* TreeBuilder::AdjustedCurrent() const {
    if (context_ && open_.size() == 1) return context_;
    return Current();
}

// A static callback: p must be the builder that Run registered with the tokenizer. CDATA is let
// through when the adjusted current node exists and is foreign, so the answer changes as elements
// are pushed and popped.
bool TreeBuilder::AllowCdata(void* p) {
    const Element* e = static_cast<TreeBuilder*>(p)->AdjustedCurrent();
    return e && !e->IsHtml();
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-html-fragments (the context set-up)
void TreeBuilder::Run(std::u16string_view input) {
    Tokenizer tokenizer(input);
    Run(tokenizer);
}

void TreeBuilder::Run(Tokenizer& tokenizer) {
    tokenizer_ = &tokenizer;
    tokenizer.SetCdataQuery(&TreeBuilder::AllowCdata, this);

    if (context_) {
        // The fragment parsing algorithm.
        if (context_->IsHtml()) {
            // The tokenizer has to start in the state that the context's own start tag would have
            // led to: with a textarea context, "<b>" stays text. An SVG title fails the IsHtml
            // test above and keeps the tokenizer's state.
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
        // The raw pointer is taken before the move below empties the unique_ptr; from then on the
        // tree owns the element.
        fragmentRoot_ = html.get();
        root_.appendChild(std::move(html));
        Push(fragmentRoot_);
        // Pushed before ResetInsertionMode, because the standard's reset takes the mode for a
        // template from the top of this stack.
        if (context_->Is(Tag::template_)) templateModes_.push_back(Mode::InTemplate);
        ResetInsertionMode();
        // The walk starts at the context itself, so a form used as the context counts as its own
        // nearest form.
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
            // The flag covers one token and one line feed: a run of "\n\nab" is cut to "\nab".
            if (ignoreNextLf_) {
                ignoreNextLf_ = false;
                if (!s.empty() && s[0] == '\n') s.remove_prefix(1);
            }
            charsMayHoldNul_ = t.mayHoldNul;
            // A run that was a lone line feed is empty by now. The Chars functions need at least
            // one unit, as CharsInBody reads s[0] unchecked.
            if (!s.empty()) DispatchCharacters(s);
            // True is the cautious value: it makes CharsInBody search for NULs.
            charsMayHoldNul_ = true;
            continue;
        }
        // Cleared before Dispatch, not after, so that a flag set while this token is handled lasts
        // until the next one.
        ignoreNextLf_ = false;
        Dispatch(t);
        if (t.type == TT::Eof) break;
    }
    // The end of parsing pops every open element; only an option's pop
    // has an effect of its own.
    if (!selects_.empty())
        while (!open_.empty()) Pop();
    ReleaseOpenStack();
    AddStackVisits(visits_);
    visits_ = 0;
    tokenizer_ = nullptr;
}

// Dispatch ----------------------------------------------------------------

// https://html.spec.whatwg.org/multipage/parsing.html#tree-construction-dispatcher
bool TreeBuilder::UseHtmlRulesInForeign(const Element* acn, const Token* t, bool isChar) const {
    // For characters t is null, so each read of t below has to stay behind a test of isChar.
    // Inside an mi element, text and a "b" start tag use the HTML rules, while "mglyph" and end
    // tags stay foreign.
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
    // The rules are chosen afresh on each pass, since the last one may have changed the mode or
    // the stack. For " x" in InHead: the space is inserted (1), head is popped (0), body is
    // inserted (0), then "x" goes in (1). A function that returned 0 without changing anything
    // would loop here for ever.
    while (!s.empty() && !stopped_) {
        std::size_t n = UseHtmlRules(nullptr, true) ? ProcessChars(mode_, s) : ForeignChars(s);
        s.remove_prefix(n);
    }
}

// What most modes do alike: a comment goes in, a DOCTYPE is dropped and
// an "html" start tag goes to in body. Returns whether t was one of those.
bool TreeBuilder::CommonToken(Token& t) {
    switch (t.type) {
        case TT::Comment: InsertComment(t); return true;
        case TT::Doctype: return true;
        case TT::StartTag:
            if (t.tag != Tag::html) return false;
            InBody(t);
            return true;
        default: return false;
    }
}

// Each insertion mode in one switch, with no default: a mode without its
// case fails the build (-Wswitch is an error here).
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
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
// means the mode changed and the rest is to be reprocessed. Modes that
// share their rules share a function.
std::size_t TreeBuilder::ProcessChars(Mode m, std::u16string_view s) {
    switch (m) {
        case Mode::Initial: return CharsInitial(s);
        case Mode::BeforeHtml: return CharsBeforeHtml(s);
        case Mode::BeforeHead: return CharsBeforeHead(s);
        case Mode::InHead: return CharsInHead(s);
        case Mode::InHeadNoscript: return CharsInHeadNoscript(s);
        case Mode::AfterHead: return CharsAfterHead(s);
        case Mode::InBody:
        case Mode::InCaption:
        case Mode::InCell:
        case Mode::InTemplate: return CharsInBody(s);
        case Mode::Text:
            InsertCharacters(s);
            return s.size();
        case Mode::InTable:
        case Mode::InTableBody:
        case Mode::InRow: return CharsInTable(s);
        case Mode::InTableText: return CharsInTableText(s);
        case Mode::InColumnGroup: return CharsInColumnGroup(s);
        case Mode::AfterBody:
        case Mode::AfterAfterBody: return CharsAfterBody(s);
        case Mode::InFrameset:
        case Mode::AfterFrameset: return CharsInFrameset(s);
        case Mode::AfterAfterFrameset: return CharsAfterAfterFrameset(s);
    }
    // Reached only if m holds no listed enumerator; taking the whole run lets DispatchCharacters
    // finish.
    return s.size();
}
#pragma GCC diagnostic pop

// Before the body, whitespace is kept (in head) or dropped (before it);
// anything else ends the mode.
std::size_t TreeBuilder::CharsInitial(std::u16string_view s) {
    if (const std::size_t ws = AsciiWhitespacePrefix(s)) return ws;
    // Text has come before any DOCTYPE, which puts the document in quirks mode.
    doc_.SetQuirksMode(QuirksMode::Quirks);
    mode_ = Mode::BeforeHtml;
    return 0;
}

std::size_t TreeBuilder::CharsBeforeHtml(std::u16string_view s) {
    if (const std::size_t ws = AsciiWhitespacePrefix(s)) return ws;
    // A made-up start tag goes through the token handler, so the root is created in one place.
    // That handler must leave this mode, as the 0 returned here brings the same text back.
    Token html;
    html.type = TT::StartTag;
    html.name = u"html";
    html.tag = Tag::html;
    BeforeHtml(html);
    return 0;
}

std::size_t TreeBuilder::CharsBeforeHead(std::u16string_view s) {
    if (const std::size_t ws = AsciiWhitespacePrefix(s)) return ws;
    head_ = InsertHtmlElement(Tag::head);
    mode_ = Mode::InHead;
    return 0;
}

std::size_t TreeBuilder::CharsInHead(std::u16string_view s) {
    if (const std::size_t ws = AsciiWhitespacePrefix(s)) {
        InsertCharacters(s.substr(0, ws));
        return ws;
    }
    // The current node must be head here.
    Pop();
    mode_ = Mode::AfterHead;
    return 0;
}

std::size_t TreeBuilder::CharsInHeadNoscript(std::u16string_view s) {
    // Only the whitespace prefix is passed on, so CharsInHead returns before its Pop and the
    // noscript element stays open.
    if (const std::size_t ws = AsciiWhitespacePrefix(s)) return CharsInHead(s.substr(0, ws));
    Pop();
    mode_ = Mode::InHead;
    return 0;
}

std::size_t TreeBuilder::CharsAfterHead(std::u16string_view s) {
    if (const std::size_t ws = AsciiWhitespacePrefix(s)) {
        InsertCharacters(s.substr(0, ws));
        return ws;
    }
    // framesetOk_ is left alone for this implied body; CharsInBody clears it when the same text
    // comes round again.
    InsertHtmlElement(Tag::body);
    mode_ = Mode::InBody;
    return 0;
}

// NULs are dropped; the rest goes in after the formatting elements are
// reconstructed.
std::size_t TreeBuilder::CharsInBody(std::u16string_view s) {
    if (s[0] == 0) {
        std::size_t n = 0;
        while (n < s.size() && s[n] == 0) ++n;
        return n;  // ignored
    }
    // The run ends at the first NUL: "ab\0c" is taken as 2, 1 and 1 units over three calls.
    const std::size_t n = charsMayHoldNul_ ? RunWithoutNul(s) : s.size();
    const bool nonSpace = AsciiWhitespacePrefix(s.substr(0, n)) < n;
    // Has to come before the insertion: it may open new formatting elements, and the text belongs
    // inside them.
    ReconstructFormatting();
    InsertCharacters(s.substr(0, n));
    // Whitespace alone leaves the flag set, so a later frameset is still possible.
    if (nonSpace) framesetOk_ = false;
    return n;
}

// Text directly in a table is collected (in table text) or
// foster-parented.
std::size_t TreeBuilder::CharsInTable(std::u16string_view s) {
    if (IsElementOf(Current(), {Tag::table, Tag::tbody, Tag::template_, Tag::tfoot, Tag::thead, Tag::tr})) {
        pendingTableText_.clear();
        pendingTableTextHasNonSpace_ = false;
        // Saved so that the table text mode can go back to whichever table mode it came from. The
        // 0 returned hands the same text to CharsInTableText.
        originalMode_ = mode_;
        mode_ = Mode::InTableText;
        return 0;
    }
    // Anything else: foster-parented through the in-body rules.
    fosterParenting_ = true;
    // The flag sends AppropriatePlace down its slow path, and must be reset straight after or
    // later insertions would be foster-parented too. mode_ stays a table mode, so any text left
    // over comes back through this function.
    const std::size_t n = ProcessChars(Mode::InBody, s);
    fosterParenting_ = false;
    return n;
}

std::size_t TreeBuilder::CharsInTableText(std::u16string_view s) {
    for (char16_t c : s) {
        // Skipped before the whitespace test, so a NUL neither counts as text nor reaches the
        // buffer. Text and flag build up over successive runs until they are cleared.
        if (c == 0) continue;
        if (!IsAsciiWhitespace(c)) pendingTableTextHasNonSpace_ = true;
        pendingTableText_.push_back(c);
    }
    return s.size();
}

// Column groups, the end of the body and framesets: whitespace only.
std::size_t TreeBuilder::CharsInColumnGroup(std::u16string_view s) {
    if (const std::size_t ws = AsciiWhitespacePrefix(s)) {
        InsertCharacters(s.substr(0, ws));
        return ws;
    }
    // One unit is dropped at a time, so whitespace further along the run is still inserted.
    if (!IsElementOf(Current(), {Tag::colgroup})) return 1;  // ignored
    Pop();
    mode_ = Mode::InTable;
    return 0;
}

std::size_t TreeBuilder::CharsAfterBody(std::u16string_view s) {
    if (const std::size_t ws = AsciiWhitespacePrefix(s)) return CharsInBody(s.substr(0, ws));
    // Other text after the body reopens it: the retry inserts the text by the in-body rules.
    mode_ = Mode::InBody;
    return 0;
}

std::size_t TreeBuilder::CharsInFrameset(std::u16string_view s) {
    if (const std::size_t ws = AsciiWhitespacePrefix(s)) {
        InsertCharacters(s.substr(0, ws));
        return ws;
    }
    // Dropping a single unit lets the next pass find whitespace again: of "a b", just the space is
    // inserted.
    return 1;  // ignored
}

std::size_t TreeBuilder::CharsAfterAfterFrameset(std::u16string_view s) {
    // Unlike CharsInFrameset, this takes the in-body path, which also reconstructs formatting
    // elements. The prefix holds no other text, so framesetOk_ is unchanged.
    if (const std::size_t ws = AsciiWhitespacePrefix(s)) return CharsInBody(s.substr(0, ws));
    return 1;  // ignored
}

}  // namespace ql::html
