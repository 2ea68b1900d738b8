// The insertion modes of templates and of the end of the page: in
// template, after body, in frameset, after frameset, after after body and
// after after frameset.
#include "htmlview/parser/tree_builder.h"
#include "htmlview/parser/tree_builder_rules.h"

namespace ql::html {

using namespace tree_builder_rules;

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-intemplate
void TreeBuilder::InTemplate(Token& t) {
    // Comments and doctypes leave the choice of mode open; the start tags below that are not head
    // elements settle which mode the template's contents are parsed in.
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
            // The innermost template's entry is overwritten, not pushed, so one entry stands for
            // one open template: InHead pushes it on the start tag and drops it on the end tag.
            // For a tr the entry turns from InTemplate to InTableBody, and the same token is then
            // run under that mode.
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
            // One pass closes one template and hands the same token to the restored mode. InBody
            // sends end of file back here while templateModes_ has entries, so nested templates
            // are closed from the inside out. The entry has to go before ResetInsertionMode, which
            // by the standard consults the top one.
            PopUntil(Tag::template_);
            ClearFormattingToMarker();
            templateModes_.pop_back();
            ResetInsertionMode();
            return Process(mode_, t);
        default: return;
    }
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-afterbody
void TreeBuilder::AfterBody(Token& t) {
    switch (t.type) {
        // BodyBodyEnd only changes the mode and leaves the body on the stack, so the html element
        // has to be named here as the comment's parent.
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
    // Late content goes back into the body, which is still open: a p that follows the body end tag
    // becomes its child.
    mode_ = Mode::InBody;
    InBody(t);
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-inframeset
void TreeBuilder::InFrameset(Token& t) {
    if (CommonToken(t)) return;
    switch (t.type) {
        case TT::StartTag:
            switch (t.tag) {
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
                // Only the outermost frameset ends this mode. With html, frameset, frameset open,
                // the first end tag leaves a frameset current and the mode stays; the second
                // leaves html and moves on.
                if (!context_ && !Current()->Is(Tag::frameset)) mode_ = Mode::AfterFrameset;
            }
            return;
        case TT::Eof: stopped_ = true; return;
        default: return;
    }
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-afterframeset
void TreeBuilder::AfterFrameset(Token& t) {
    if (CommonToken(t)) return;
    switch (t.type) {
        case TT::StartTag:
            if (t.tag == Tag::noframes) return InHead(t);
            return;
        case TT::EndTag:
            if (t.tag == Tag::html) mode_ = Mode::AfterAfterFrameset;
            return;
        case TT::Eof: stopped_ = true; return;
        default: return;
    }
}

// https://html.spec.whatwg.org/multipage/parsing.html#the-after-after-body-insertion-mode
void TreeBuilder::AfterAfterBody(Token& t) {
    switch (t.type) {
        // The html end tag has been seen by now, so the comment goes under root_ beside the html
        // element, not inside it as in AfterBody.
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

// https://html.spec.whatwg.org/multipage/parsing.html#the-after-after-frameset-insertion-mode
void TreeBuilder::AfterAfterFrameset(Token& t) {
    switch (t.type) {
        case TT::Comment: InsertComment(t, &root_); return;
        case TT::Doctype: return InBody(t);
        case TT::StartTag:
            if (t.tag == Tag::html) return InBody(t);
            if (t.tag == Tag::noframes) return InHead(t);
            // Other start tags are dropped and the mode stays, so unlike AfterAfterBody nothing
            // here leads back to the body.
            return;
        case TT::Eof: stopped_ = true; return;
        default: return;
    }
}

}  // namespace ql::html
