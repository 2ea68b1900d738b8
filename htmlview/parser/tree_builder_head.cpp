// The insertion modes before the body: initial, before html, before
// head, in head, in head noscript, after head; and the text mode.
#include "htmlview/parser/tree_builder.h"
#include "htmlview/parser/tree_builder_rules.h"

namespace ql::html {

using namespace tree_builder_rules;

namespace {

// Entries are compared as prefixes without regard to ASCII case, so a trailing language code does
// not matter. Each ends in two slashes, which keeps versions apart: the HTML 4.0 Transitional
// entry does not match a 4.01 Transitional identifier. Order is irrelevant, as one match is
// enough.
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

// The first rule that matches decides, so full quirks on the public identifier are tested before
// limited quirks. A plain html doctype without identifiers passes every test and gives NoQuirks.
QuirksMode DoctypeQuirks(const Token& t) {
    if (t.forceQuirks || t.name != u"html") return QuirksMode::Quirks;
    const std::u16string& pub = t.publicId;
    const std::u16string& sys = t.systemId;
    if (t.hasPublicId) {
        // These are compared whole. As a prefix, the last one would also catch longer identifiers
        // that merely begin with those four letters.
        if (EqualsIgnoreAsciiCase(pub, u"-//W3O//DTD W3 HTML Strict 3.0//EN//") ||
            EqualsIgnoreAsciiCase(pub, u"-/W3C/DTD HTML 4.0 Transitional/EN") ||
            EqualsIgnoreAsciiCase(pub, u"HTML"))
            return QuirksMode::Quirks;
        for (auto p : kQuirkyPublicPrefixes)
            if (StartsWithIgnoreAsciiCase(pub, p)) return QuirksMode::Quirks;
        // HTML 4.01 Frameset and Transitional depend on the system identifier: Quirks without one,
        // LimitedQuirks with one. The flag is tested and not the string, so an empty but present
        // identifier counts as present.
        bool html401 = StartsWithIgnoreAsciiCase(pub, u"-//W3C//DTD HTML 4.01 Frameset//") ||
                       StartsWithIgnoreAsciiCase(pub, u"-//W3C//DTD HTML 4.01 Transitional//");
        if (!t.hasSystemId && html401) return QuirksMode::Quirks;
        if (StartsWithIgnoreAsciiCase(pub, u"-//W3C//DTD XHTML 1.0 Frameset//") ||
            StartsWithIgnoreAsciiCase(pub, u"-//W3C//DTD XHTML 1.0 Transitional//"))
            return QuirksMode::LimitedQuirks;
        if (t.hasSystemId && html401) return QuirksMode::LimitedQuirks;
    }
    // Also reached when a public identifier was given but matched none of the rules above.
    if (t.hasSystemId &&
        EqualsIgnoreAsciiCase(sys, u"http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd"))
        return QuirksMode::Quirks;
    return QuirksMode::NoQuirks;
}
}  // namespace

// https://html.spec.whatwg.org/multipage/parsing.html#the-initial-insertion-mode
void TreeBuilder::Initial(Token& t) {
    switch (t.type) {
        // The mode stays Initial, so a doctype after leading comments still counts.
        case TT::Comment: InsertComment(t, &root_); return;
        case TT::Doctype:
            // The quirks mode is settled here, once: BeforeHtml and the modes after it ignore a
            // further doctype. BodyTableStart later reads it to decide whether a table closes an
            // open p.
            root_.appendChild(doc_.CreateDocumentType(t.name, t.publicId, t.systemId));
            doc_.SetQuirksMode(DoctypeQuirks(t));
            mode_ = Mode::BeforeHtml;
            return;
        default:
            // Without a doctype the page is in quirks mode, and the token is passed on, not
            // consumed. A page that starts with a p runs through BeforeHtml, BeforeHead, InHead
            // and AfterHead to InBody in one go, with html, head and body created on the way.
            doc_.SetQuirksMode(QuirksMode::Quirks);
            mode_ = Mode::BeforeHtml;
            BeforeHtml(t);
    }
}

// https://html.spec.whatwg.org/multipage/parsing.html#the-before-html-insertion-mode
void TreeBuilder::BeforeHtml(Token& t) {
    switch (t.type) {
        case TT::Doctype: return;
        case TT::Comment: InsertComment(t, &root_); return;
        case TT::StartTag:
            if (t.tag == Tag::html) {
                // The stack is still empty, so there is no current node to insert into; the
                // element is appended to root_ and pushed by hand. The raw pointer has to be taken
                // before the move, which leaves e null.
                auto e = CreateElement(t, Namespace::Html);
                Element* raw = e.get();
                root_.appendChild(std::move(e));
                Push(raw);
                mode_ = Mode::BeforeHead;
                return;
            }
            break;
        case TT::EndTag:
            // Just these end tags bring the html element into being; another one, such as a div
            // end tag, is dropped and the mode stays.
            if (!OneOf(t.tag, {Tag::head, Tag::body, Tag::html, Tag::br})) return;
            break;
        default: break;
    }
    // This element starts without attributes. If an html start tag turns up later, BodyHtmlStart
    // adds those the element does not have yet.
    auto e = doc_.CreateElement(u"html");
    Element* raw = e.get();
    root_.appendChild(std::move(e));
    Push(raw);
    mode_ = Mode::BeforeHead;
    BeforeHead(t);
}

// https://html.spec.whatwg.org/multipage/parsing.html#the-before-head-insertion-mode
void TreeBuilder::BeforeHead(Token& t) {
    if (CommonToken(t)) return;
    switch (t.type) {
        case TT::StartTag:
            if (t.tag == Tag::head) {
                // Kept beyond the life of the stack entry: AfterHead needs the pointer to put late
                // head elements back into the head.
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

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-inhead
void TreeBuilder::InHead(Token& t) {
    if (CommonToken(t)) return;
    switch (t.type) {
        case TT::StartTag:
            switch (t.tag) {
                case Tag::base:
                case Tag::basefont:
                case Tag::bgsound:
                case Tag::link:
                case Tag::meta:
                    InsertElement(t);
                    Pop();
                    return;
                // The tokenizer state decides how the content is read: in Rcdata character
                // references are still decoded, in Rawtext they are not. TextMode takes the tokens
                // until the element ends.
                case Tag::title: return GenericText(t, Tokenizer::State::Rcdata);
                case Tag::noframes:
                case Tag::style: return GenericText(t, Tokenizer::State::Rawtext);
                case Tag::noscript:
                    // The content is parsed as markup, which the standard prescribes for a parser
                    // with scripting disabled.
                    InsertElement(t);
                    mode_ = Mode::InHeadNoscript;
                    return;
                case Tag::script: return GenericText(t, Tokenizer::State::ScriptData);
                case Tag::template_:
                    InsertElement(t);
                    // The marker shuts off the formatting elements opened outside, so they are not
                    // reconstructed inside the template. Marker and templateModes_ entry belong
                    // together: both are removed on the end tag below, or in InTemplate at end of
                    // file.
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
                    // This test must come first, since the steps below pop a stack entry, a marker
                    // and a mode that exist only for an open template.
                    if (!HasTemplateOnStack()) return;
                    GenerateAllImpliedEndTagsThoroughly();
                    PopUntil(Tag::template_);
                    ClearFormattingToMarker();
                    // The closed template's entry goes first, so that ResetInsertionMode finds the
                    // entry of an enclosing template, if there is one, on top.
                    templateModes_.pop_back();
                    ResetInsertionMode();
                    return;
                default: return;
            }
            break;
        default: break;
    }
    // This pop is meant for the head element. The tags that InBody, InTemplate, AfterHead and the
    // frameset modes hand over have cases above that return, so they do not get here with some
    // other element current.
    Pop();
    mode_ = Mode::AfterHead;
    AfterHead(t);
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-inheadnoscript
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
            // A br end tag leaves the noscript and then the head, and InBody finally turns it into
            // a br element in the body. Other end tags are dropped.
            if (t.tag != Tag::br) return;
            break;
        default: break;
    }
    // Two elements are closed for a token that does not belong here: the noscript now, the head in
    // InHead. A p inside a head noscript thus ends up in the body.
    Pop();
    mode_ = Mode::InHead;
    InHead(t);
}

// https://html.spec.whatwg.org/multipage/parsing.html#the-after-head-insertion-mode
void TreeBuilder::AfterHead(Token& t) {
    if (CommonToken(t)) return;
    switch (t.type) {
        case TT::StartTag:
            switch (t.tag) {
                case Tag::body:
                    InsertElement(t);
                    // An explicit body start tag rules out a later frameset. The implied body
                    // further down leaves the flag alone, so BodyFramesetStart can still replace
                    // that one.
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
                    // The head is already off the stack, so it is put back for the time of the
                    // call and the new element lands inside it. A title stays open for its text,
                    // leaving html, head, title; the head is therefore taken out from beneath it,
                    // where a plain Pop would remove the title.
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
    // The token is handled again once the body exists, so the content that implied it becomes its
    // first child.
    InsertHtmlElement(Tag::body);
    mode_ = Mode::InBody;
    InBody(t);
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-incdata
void TreeBuilder::TextMode(Token& t) {
    if (t.type == TT::Eof) {
        // The text element was not closed before the input ended. End of file then runs again in
        // the saved mode, so templates still open around the element are closed too.
        Pop();
        mode_ = originalMode_;
        return Process(mode_, t);
    }
    // The name needs no check, because in the text states the tokenizer emits only the end tag
    // that matches the open element. Whoever enters this mode must have saved originalMode_ first,
    // as BodyTextareaStart does.
    if (t.type == TT::EndTag) {
        Pop();
        mode_ = originalMode_;
    }
}

}  // namespace ql::html
