// The table insertion modes: in table, in table text, in caption, in
// column group, in table body, in row and in cell.
#include "htmlview/parser/tree_builder.h"
#include "htmlview/parser/tree_builder_rules.h"

namespace ql::html {

using namespace tree_builder_rules;

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-intable
void TreeBuilder::InTable(Token& t) {
    switch (t.type) {
        case TT::Comment: InsertComment(t); return;
        case TT::Doctype: return;
        // End of input takes the InBody path directly, without the foster parenting that line-end
        // fallthrough tokens get.
        case TT::Eof: return InBody(t);
        case TT::StartTag:
            switch (t.tag) {
                case Tag::caption:
                    // Pops whatever is open above the table, so that the new caption becomes a
                    // child of the table itself. The template and html entries stop the popping
                    // where no table is on the stack, as in template content or a fragment.
                    ClearStackBackTo({Tag::table, Tag::template_, Tag::html});
                    // Bounds the list of active formatting elements: InCaption clears back to this
                    // marker on closing, so formatting begun inside the caption does not leak into
                    // the rest of the table.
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
                    // The mode is set before the handler is called, because the handler may set a
                    // later one that must stand.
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
                    // Supplies the missing section and lets the next handler supply the rest. For
                    // a td directly in a table, this adds tbody, InTableBody adds tr and InRow
                    // inserts the td, leaving the mode at InCell.
                    InsertHtmlElement(Tag::tbody);
                    mode_ = Mode::InTableBody;
                    return InTableBody(t);
                case Tag::table:
                    // A table start tag directly inside a table closes the open one first. With no
                    // table in scope, the tag is dropped.
                    if (!InScope(Tag::table, Scope::Table)) return;
                    PopUntil(Tag::table);
                    ResetInsertionMode();
                    // The mode now depends on what is left on the stack, so the token is
                    // dispatched afresh instead of going to a fixed handler.
                    return Process(mode_, t);
                case Tag::style:
                case Tag::script:
                case Tag::template_: return InHead(t);
                case Tag::input: {
                    const TokenAttribute* type = t.FindAttr(u"type");
                    // A missing type or one other than hidden leaves both switches and reaches the
                    // foster parenting below. The comparison ignores ASCII case, so HIDDEN also
                    // stays in the table.
                    if (!type || !EqualsIgnoreAsciiCase(type->value, u"hidden")) break;
                    InsertElement(t);
                    Pop();
                    return;
                }
                case Tag::form:
                    if (HasTemplateOnStack() || form_) return;
                    form_ = InsertElement(t);
                    // The form is popped at once and so gets no table content as children, while
                    // form_ still refers to it and makes a second form tag be ignored.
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
                // Dropped here, since falling through would hand these end tags to InBody.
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
    // While the flag is set, InBody's insertions that would land in the table go before it
    // instead. It must be cleared afterwards, or later content would be moved too.
    fosterParenting_ = true;
    InBody(t);
    fosterParenting_ = false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-intabletext
void TreeBuilder::InTableText(Token& t) {
    // The pending text came before this token, so it has to be inserted before the token can
    // change the tree.
    FlushPendingTableText();
    mode_ = originalMode_;
    Process(mode_, t);
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-incaption
void TreeBuilder::InCaption(Token& t) {
    if (IsEnd(t, Tag::caption) ||
        IsStartOf(t, {Tag::caption, Tag::col, Tag::colgroup, Tag::tbody, Tag::td, Tag::tfoot,
                      Tag::th, Tag::thead, Tag::tr}) ||
        IsEnd(t, Tag::table)) {
        // Without a caption in table scope the token is dropped, even an end tag for the table.
        if (!InScope(Tag::caption, Scope::Table)) return;
        GenerateImpliedEndTags();
        PopUntil(Tag::caption);
        ClearFormattingToMarker();
        mode_ = Mode::InTable;
        // The caption's own end tag is used up by the closing. Any other token still has its work
        // to do: a tr start tag goes on through InTable and InTableBody, and ends in InRow.
        if (!IsEnd(t, Tag::caption)) InTable(t);
        return;
    }
    if (IsEndOf(t, {Tag::body, Tag::col, Tag::colgroup, Tag::html, Tag::tbody, Tag::td, Tag::tfoot,
                    Tag::th, Tag::thead, Tag::tr}))
        return;
    InBody(t);
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-incolgroup
void TreeBuilder::InColumnGroup(Token& t) {
    if (CommonToken(t)) return;
    switch (t.type) {
        case TT::StartTag:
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
            // A col is popped as soon as it is inserted, so its end tag has nothing to close.
            if (t.tag == Tag::col) return;
            if (t.tag == Tag::template_) return InHead(t);
            break;
        case TT::Eof: return InBody(t);
        default: break;
    }
    // Anything else ends the column group and is handled again by InTable. If the current node is
    // not a colgroup, there is nothing to end and the token is dropped.
    if (!Current()->Is(Tag::colgroup)) return;
    Pop();
    mode_ = Mode::InTable;
    InTable(t);
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-intbody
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
        // Tests the section the tag names, so a thead end tag inside a tbody is ignored.
        if (!InScope(t.tag, Scope::Table)) return;
        ClearStackBackTo({Tag::tbody, Tag::tfoot, Tag::thead, Tag::template_, Tag::html});
        // After the clearing, the current node is the section itself, and this removes it.
        Pop();
        mode_ = Mode::InTable;
        return;
    }
    if (IsStartOf(t, {Tag::caption, Tag::col, Tag::colgroup, Tag::tbody, Tag::tfoot, Tag::thead}) ||
        IsEnd(t, Tag::table)) {
        // Any open section will do, whichever it is. A tfoot start tag inside a tbody closes the
        // tbody, then InTable opens the tfoot.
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
    // InTable is borrowed for this one token; mode_ stays as it is unless InTable changes it.
    InTable(t);
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-intr
void TreeBuilder::InRow(Token& t) {
    if (IsStartOf(t, {Tag::th, Tag::td})) {
        ClearStackBackTo({Tag::tr, Tag::template_, Tag::html});
        InsertElement(t);
        mode_ = Mode::InCell;
        // Matched by the clearing when the cell closes, so formatting opened in one cell does not
        // carry into the next.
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
        // Each level closes its own element and passes the token outwards. A table end tag closes
        // the row here, the section in InTableBody and the table in InTable.
        return InTableBody(t);
    }
    if (IsEndOf(t, {Tag::tbody, Tag::tfoot, Tag::thead})) {
        if (!InScope(t.tag, Scope::Table)) return;
        // Both must be open: the section the tag names, and a row to close before InTableBody
        // closes that section.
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

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-intd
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
        // Either kind of cell counts, as a new td also closes an open th.
        if (!InScope(Tag::td, Scope::Table) && !InScope(Tag::th, Scope::Table)) return;
        CloseCell();
        return InRow(t);
    }
    if (IsEndOf(t, {Tag::body, Tag::caption, Tag::col, Tag::colgroup, Tag::html})) return;
    if (IsEndOf(t, {Tag::table, Tag::tbody, Tag::tfoot, Tag::thead, Tag::tr})) {
        // Checked before closing, so a stray end tag, such as tfoot inside a tbody, leaves the
        // cell open.
        if (!InScope(t.tag, Scope::Table)) return;
        CloseCell();
        return InRow(t);
    }
    // Cell content is ordinary body content and stays in the cell, so the foster parenting flag is
    // not set.
    InBody(t);
}

}  // namespace ql::html
