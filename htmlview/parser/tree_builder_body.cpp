// The "in body" insertion mode: most of a page's tokens, and the rules
// other modes fall back to.
#include "htmlview/parser/foreign.h"
#include "htmlview/parser/tree_builder.h"
#include "htmlview/parser/tree_builder_rules.h"

namespace ql::html {

using namespace tree_builder_rules;

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-inbody
void TreeBuilder::InBody(Token& t) {
    switch (t.type) {
        // A comment token.
        case TT::Comment: return InsertComment(t);
        // A DOCTYPE token: ignored.
        case TT::Doctype: return;
        // An end-of-file token: open templates are closed first.
        case TT::Eof:
            if (!templateModes_.empty()) return InTemplate(t);
            stopped_ = true;
            return;
        case TT::StartTag: return InBodyStartTag(t);
        // End tags (character tokens come through ProcessChars).
        default: return InBodyEndTag(t);
    }
}

void TreeBuilder::InBodyStartTag(Token& t) {
    switch (t.tag) {
        // "html": its attributes join the root element's.
        case Tag::html: return BodyHtmlStart(t);
        // The elements of the head, wherever they appear.
        case Tag::base: case Tag::basefont: case Tag::bgsound: case Tag::link: case Tag::meta:
        case Tag::noframes: case Tag::script: case Tag::style: case Tag::template_: case Tag::title:
            return InHead(t);
        // "body": its attributes join the body element's.
        case Tag::body: return BodyBodyStart(t);
        // "frameset": replaces the body while frameset-ok holds.
        case Tag::frameset: return BodyFramesetStart(t);
        // Block containers: close an open p first.
        case Tag::address: case Tag::article: case Tag::aside: case Tag::blockquote:
        case Tag::center: case Tag::details: case Tag::dialog: case Tag::dir: case Tag::div:
        case Tag::dl: case Tag::fieldset: case Tag::figcaption: case Tag::figure:
        case Tag::footer: case Tag::header: case Tag::hgroup: case Tag::main: case Tag::menu:
        case Tag::nav: case Tag::ol: case Tag::p: case Tag::search: case Tag::section:
        case Tag::summary: case Tag::ul:
            return BodyBlockStart(t);
        // Headings: a heading closes an open heading.
        case Tag::h1: case Tag::h2: case Tag::h3: case Tag::h4: case Tag::h5: case Tag::h6:
            return BodyHeadingStart(t);
        // "pre", "listing": a leading newline is dropped.
        case Tag::pre: case Tag::listing: return BodyPreStart(t);
        case Tag::form: return BodyFormStart(t);
        // "li", "dd", "dt": close the open item of the same list.
        case Tag::li: case Tag::dd: case Tag::dt: return BodyListItemStart(t);
        case Tag::plaintext: return BodyPlaintextStart(t);
        case Tag::button: return BodyButtonStart(t);
        // Formatting elements.
        case Tag::a: return BodyAStart(t);
        case Tag::b: case Tag::big: case Tag::code: case Tag::em: case Tag::font: case Tag::i:
        case Tag::s: case Tag::small: case Tag::strike: case Tag::strong: case Tag::tt:
        case Tag::u:
            return BodyFormattingStart(t);
        case Tag::nobr: return BodyNobrStart(t);
        // "applet", "marquee", "object": a marker on the formatting list.
        case Tag::applet: case Tag::marquee: case Tag::object: return BodyMarkerElementStart(t);
        case Tag::table: return BodyTableStart(t);
        // Void elements.
        case Tag::area: case Tag::br: case Tag::embed: case Tag::img: case Tag::keygen:
        case Tag::wbr:
            return BodyVoidStart(t, true);
        case Tag::input: return BodyInputStart(t);
        case Tag::param: case Tag::source: case Tag::track: return BodyVoidStart(t, false);
        case Tag::hr: return BodyHrStart(t);
        // "image": read as "img".
        case Tag::image:
            t.name = u"img";
            t.tag = Tag::img;
            return InBody(t);
        // Text-only elements.
        case Tag::textarea: return BodyTextareaStart(t);
        case Tag::xmp: case Tag::iframe: case Tag::noembed: return BodyRawTextStart(t);
        // The select element and its options.
        case Tag::select: return BodySelectStart(t);
        case Tag::option: return BodyOptionStart(t);
        case Tag::optgroup: return BodyOptgroupStart(t);
        // Ruby annotations.
        case Tag::rb: case Tag::rtc: case Tag::rp: case Tag::rt: return BodyRubyStart(t);
        // "math", "svg": foreign content begins.
        case Tag::math: case Tag::svg: return BodyForeignStart(t);
        // Table parts outside a table: ignored.
        case Tag::caption: case Tag::col: case Tag::colgroup: case Tag::frame: case Tag::head:
        case Tag::tbody: case Tag::td: case Tag::tfoot: case Tag::th: case Tag::thead:
        case Tag::tr:
            return;
        // Any other start tag.
        default:
            ReconstructFormatting();
            InsertElement(t);
            return;
    }
}

void TreeBuilder::InBodyEndTag(Token& t) {
    switch (t.tag) {
        case Tag::template_: return InHead(t);
        // "body", "html": parsing moves to after body.
        case Tag::body:
        case Tag::html: return BodyBodyEnd(t);
        // Block containers: close the element and anything open inside it.
        case Tag::address: case Tag::article: case Tag::aside: case Tag::blockquote:
        case Tag::button: case Tag::center: case Tag::details: case Tag::dialog: case Tag::dir:
        case Tag::div: case Tag::dl: case Tag::fieldset: case Tag::figcaption: case Tag::figure:
        case Tag::footer: case Tag::header: case Tag::hgroup: case Tag::listing: case Tag::main:
        case Tag::menu: case Tag::nav: case Tag::ol: case Tag::pre: case Tag::search:
        case Tag::section: case Tag::select: case Tag::summary: case Tag::ul:
            return BodyBlockEnd(t);
        case Tag::form: return BodyFormEnd();
        // "p": an empty p is made when none is open.
        case Tag::p:
            if (!InScope(Tag::p, Scope::Button)) InsertHtmlElement(Tag::p);
            ClosePElement();
            return;
        case Tag::li: case Tag::dd: case Tag::dt: return BodyListItemEnd(t);
        case Tag::h1: case Tag::h2: case Tag::h3: case Tag::h4: case Tag::h5: case Tag::h6:
            return BodyHeadingEnd();
        // Formatting elements: the adoption agency algorithm.
        case Tag::a: case Tag::b: case Tag::big: case Tag::code: case Tag::em: case Tag::font:
        case Tag::i: case Tag::nobr: case Tag::s: case Tag::small: case Tag::strike:
        case Tag::strong: case Tag::tt: case Tag::u:
            if (!AdoptionAgency(t)) InBodyEndTagOther(t);
            return;
        // "applet", "marquee", "object": up to the marker.
        case Tag::applet: case Tag::marquee: case Tag::object: return BodyMarkerElementEnd(t);
        // "</br>": read as "<br>".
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

// Start tags -------------------------------------------------------------------

void TreeBuilder::BodyHtmlStart(const Token& t) {
    if (HasTemplateOnStack()) return;
    for (const auto& a : t.attrs)
        if (!open_[0]->hasAttribute(a.name)) open_[0]->MutableAttributes().push_back({a.name, a.value});
}

void TreeBuilder::BodyBodyStart(const Token& t) {
    if (open_.size() == 1 || !open_[1]->Is(Tag::body) || HasTemplateOnStack()) return;
    framesetOk_ = false;
    Element* body = open_[1];
    for (const auto& a : t.attrs)
        if (!body->hasAttribute(a.name)) body->MutableAttributes().push_back({a.name, a.value});
}

void TreeBuilder::BodyFramesetStart(const Token& t) {
    if (open_.size() == 1 || !open_[1]->Is(Tag::body)) return;
    if (!framesetOk_) return;
    Element* body = open_[1];
    // Kept alive: the formatting list may still name its descendants.
    if (body->parent()) graveyard_.push_back(body->Detach());
    optionParentMemo_ = nullptr;
    while (open_.size() > 1) Pop();
    InsertElement(t);
    mode_ = Mode::InFrameset;
}

void TreeBuilder::BodyBlockStart(const Token& t) {
    if (InScope(Tag::p, Scope::Button)) ClosePElement();
    InsertElement(t);
}

void TreeBuilder::BodyHeadingStart(const Token& t) {
    if (InScope(Tag::p, Scope::Button)) ClosePElement();
    if (IsElementOf(Current(), {Tag::h1, Tag::h2, Tag::h3, Tag::h4, Tag::h5, Tag::h6})) Pop();
    InsertElement(t);
}

void TreeBuilder::BodyPreStart(const Token& t) {
    if (InScope(Tag::p, Scope::Button)) ClosePElement();
    InsertElement(t);
    ignoreNextLf_ = true;
    framesetOk_ = false;
}

void TreeBuilder::BodyFormStart(const Token& t) {
    if (form_ && !HasTemplateOnStack()) return;
    if (InScope(Tag::p, Scope::Button)) ClosePElement();
    Element* f = InsertElement(t);
    if (!HasTemplateOnStack()) form_ = f;
}

void TreeBuilder::BodyListItemStart(const Token& t) {
    framesetOk_ = false;
    for (std::size_t i = open_.size(); i-- > 0;) {
        Element* node = open_[i];
        bool match = t.tag == Tag::li ? node->Is(Tag::li) : (node->Is(Tag::dd) || node->Is(Tag::dt));
        if (match) {
            GenerateImpliedEndTags(node->tag());
            PopUntil(node->tag());
            break;
        }
        if (IsSpecial(node) && !IsElementOf(node, {Tag::address, Tag::div, Tag::p})) break;
    }
    if (InScope(Tag::p, Scope::Button)) ClosePElement();
    InsertElement(t);
}

void TreeBuilder::BodyPlaintextStart(const Token& t) {
    if (InScope(Tag::p, Scope::Button)) ClosePElement();
    InsertElement(t);
    tokenizer_->SetState(Tokenizer::State::Plaintext);
}

void TreeBuilder::BodyButtonStart(const Token& t) {
    if (InScope(Tag::button, Scope::Default)) {
        GenerateImpliedEndTags();
        PopUntil(Tag::button);
    }
    ReconstructFormatting();
    InsertElement(t);
    framesetOk_ = false;
}

void TreeBuilder::BodyAStart(const Token& t) {
    // An a still on the formatting list is closed first.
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
}

void TreeBuilder::BodyFormattingStart(const Token& t) {
    ReconstructFormatting();
    PushFormatting(InsertElement(t));
}

void TreeBuilder::BodyNobrStart(const Token& t) {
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
}

void TreeBuilder::BodyMarkerElementStart(const Token& t) {
    ReconstructFormatting();
    InsertElement(t);
    InsertMarker();
    framesetOk_ = false;
}

void TreeBuilder::BodyTableStart(const Token& t) {
    if (doc_.quirksMode() != QuirksMode::Quirks && InScope(Tag::p, Scope::Button)) ClosePElement();
    InsertElement(t);
    framesetOk_ = false;
    mode_ = Mode::InTable;
}

void TreeBuilder::BodyVoidStart(const Token& t, bool formatting) {
    if (formatting) ReconstructFormatting();
    InsertElement(t);
    Pop();
    if (formatting) framesetOk_ = false;
}

void TreeBuilder::BodyInputStart(const Token& t) {
    if (context_ && context_->Is(Tag::select)) return;
    // An input closes an open select.
    if (InScope(Tag::select, Scope::Default)) PopUntil(Tag::select);
    ReconstructFormatting();
    InsertElement(t);
    Pop();
    const TokenAttribute* type = t.FindAttr(u"type");
    if (!type || !EqualsIgnoreAsciiCase(type->value, u"hidden")) framesetOk_ = false;
}

void TreeBuilder::BodyHrStart(const Token& t) {
    if (InScope(Tag::p, Scope::Button)) ClosePElement();
    // Inside a select an hr closes the open option and optgroup.
    if (InScope(Tag::select, Scope::Default)) GenerateImpliedEndTags();
    InsertElement(t);
    Pop();
    framesetOk_ = false;
}

void TreeBuilder::BodyTextareaStart(const Token& t) {
    InsertElement(t);
    ignoreNextLf_ = true;
    tokenizer_->SetState(Tokenizer::State::Rcdata);
    originalMode_ = mode_;
    framesetOk_ = false;
    mode_ = Mode::Text;
}

void TreeBuilder::BodyRawTextStart(Token& t) {
    if (t.tag == Tag::xmp) {
        if (InScope(Tag::p, Scope::Button)) ClosePElement();
        ReconstructFormatting();
    }
    if (t.tag != Tag::noembed) framesetOk_ = false;
    GenericText(t, Tokenizer::State::Rawtext);
}

void TreeBuilder::BodySelectStart(const Token& t) {
    // Select content is parsed by these rules too (the customisable
    // select); a nested select closes the open one.
    if (context_ && context_->Is(Tag::select)) return;
    if (InScope(Tag::select, Scope::Default)) {
        PopUntil(Tag::select);
        return;
    }
    ReconstructFormatting();
    InsertElement(t);
    framesetOk_ = false;
}

void TreeBuilder::BodyOptionStart(const Token& t) {
    if (InScope(Tag::select, Scope::Default)) GenerateImpliedEndTags(Tag::optgroup);
    else if (Current()->Is(Tag::option)) Pop();
    ReconstructFormatting();
    InsertElement(t);
}

void TreeBuilder::BodyOptgroupStart(const Token& t) {
    if (InScope(Tag::select, Scope::Default)) GenerateImpliedEndTags();
    else if (Current()->Is(Tag::option)) Pop();
    ReconstructFormatting();
    InsertElement(t);
}

void TreeBuilder::BodyRubyStart(const Token& t) {
    // rb and rtc close the open annotation; rp and rt keep an open rtc.
    const bool text = t.tag == Tag::rp || t.tag == Tag::rt;
    if (InScope(Tag::ruby, Scope::Default)) GenerateImpliedEndTags(text ? Tag::rtc : Tag::Unknown);
    InsertElement(t);
}

void TreeBuilder::BodyForeignStart(Token& t) {
    ReconstructFormatting();
    const bool math = t.tag == Tag::math;
    if (math) AdjustMathMlAttributes(t);
    else AdjustSvgAttributes(t);
    InsertElement(t, math ? Namespace::MathMl : Namespace::Svg);
    if (t.selfClosing) Pop();
}

// End tags ---------------------------------------------------------------------

void TreeBuilder::BodyBodyEnd(Token& t) {
    if (!InScope(Tag::body, Scope::Default)) return;
    mode_ = Mode::AfterBody;
    if (t.tag == Tag::html) AfterBody(t);
}

void TreeBuilder::BodyBlockEnd(const Token& t) {
    if (!InScope(t.tag, Scope::Default)) return;
    GenerateImpliedEndTags();
    PopUntil(t.tag);
}

void TreeBuilder::BodyFormEnd() {
    if (!HasTemplateOnStack()) {
        Element* node = form_;
        form_ = nullptr;
        if (!node || !InScopeElement(node, Scope::Default)) return;
        GenerateImpliedEndTags();
        RemoveFromStack(node);
        return;
    }
    if (!InScope(Tag::form, Scope::Default)) return;
    GenerateImpliedEndTags();
    PopUntil(Tag::form);
}

void TreeBuilder::BodyListItemEnd(const Token& t) {
    if (!InScope(t.tag, t.tag == Tag::li ? Scope::ListItem : Scope::Default)) return;
    GenerateImpliedEndTags(t.tag);
    PopUntil(t.tag);
}

void TreeBuilder::BodyHeadingEnd() {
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
}

void TreeBuilder::BodyMarkerElementEnd(const Token& t) {
    if (!InScope(t.tag, Scope::Default)) return;
    GenerateImpliedEndTags();
    PopUntil(t.tag);
    ClearFormattingToMarker();
}

// "Any other end tag".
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

}  // namespace ql::html
