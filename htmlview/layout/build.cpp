// Box tree construction: styles every element and turns the document into
// boxes and inline items, walking the tree with an explicit stack.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "htmlview/dom.h"
#include "htmlview/layout/layout.h"
#include "htmlview/layout/list_marker.h"

namespace ql::layout {

namespace {

bool IsSpace(char16_t c) { return html::IsAsciiWhitespace(c); }

bool ParseInt(std::u16string_view s, int* out) { return html::ParseAsciiInteger(s, out); }

// Decides whether an inline element gets Start and End items. Without them its text still shows
// the element's style, because AddText puts the style on each text item. The top byte of
// background is read as its opacity, so a colour with 0 there does not count. A margin counts only
// on sides 1 and 3, and only as a non-zero Px length.
bool HasInlineDecoration(const css::ComputedStyle& s) {
    return (s.background >> 24) != 0 || s.borderWidth[1] || s.borderWidth[3] || s.borderWidth[0] ||
           s.borderWidth[2] || !(s.padding[1] == css::Length{}) || !(s.padding[3] == css::Length{}) ||
           !(s.padding[0] == css::Length{}) || !(s.padding[2] == css::Length{}) ||
           (s.margin[1].kind == css::Length::Kind::Px && s.margin[1].value != 0) ||
           (s.margin[3].kind == css::Length::Kind::Px && s.margin[3].value != 0) ||
           (s.decorationsInEffect & css::kDecoOverline);
}

// The element index in address order, for StyleOf's binary search. A
// radix sort: the addresses of one document's elements span a few
// megabytes, so two or three passes of 11 bits order them, where a
// comparison sort of a large body cost more than building its boxes.
void SortByElement(std::vector<std::pair<const html::Element*, StyleRef>>& v) {
    auto byElement = [](const auto& a, const auto& b) { return a.first < b.first; };
    // Each radix pass clears and sums a table of 2049 counters, which a short list would not
    // repay. Both ways end in the same order.
    if (v.size() < 256) {
        std::sort(v.begin(), v.end(), byElement);
        return;
    }
    auto address = [](const html::Element* e) { return reinterpret_cast<std::uintptr_t>(e); };
    std::uintptr_t lo = UINTPTR_MAX, hi = 0, low = 0;
    for (const auto& entry : v) {
        lo = std::min(lo, address(entry.first));
        hi = std::max(hi, address(entry.first));
    }
    // low gathers the bits set in at least one offset from lo, so its trailing zeros are low bits
    // in which no two addresses differ and which need no pass. Offsets 0, 0x40 and 0xC0 give low
    // 0xC0 and first 6.
    for (const auto& entry : v) low |= address(entry.first) - lo;
    if (!low) return;  // one element throughout
    constexpr int kDigit = 11;
    const int first = std::countr_zero(low), bits = std::bit_width(hi - lo);
    std::vector<std::pair<const html::Element*, StyleRef>> out(v.size());
    // A span of 5,000,000 bytes needs 23 bits; with first 4 the shifts are 4 and 15, two passes.
    for (int shift = first; shift < bits; shift += kDigit) {
        // The extra slot lets counts be stored one place up, so that after the running sum
        // start[d] is the first output index for digit d. Digits 1, 0, 1 give start[0] = 0 and
        // start[1] = 1: the 0 goes to index 0, the two 1s to 1 and 2.
        std::array<std::size_t, (1u << kDigit) + 1> start{};
        auto digit = [&](const html::Element* e) { return ((address(e) - lo) >> shift) & ((1u << kDigit) - 1); };
        for (const auto& entry : v) ++start[digit(entry.first) + 1];
        for (std::size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
        // Reading v from front to back keeps entries with equal digits in their order, and with it
        // the work of the earlier passes on lower digits.
        for (const auto& entry : v) out[start[digit(entry.first)]++] = entry;
        // The swap leaves the result of the pass in v, so v is right after an odd or an even
        // number of passes.
        v.swap(out);
    }
}

}  // namespace

// Walks the document once, depth first, and fills the Layout it is given. Enter decides what an
// element becomes and Exit closes what it left open; between them a Frame says where content goes.
// The rule that holds it together: a block container has either inline items or child boxes, never
// both. AddBlock and InlineTarget keep it by wrapping inline content in anonymous blocks, so new
// code should add boxes and items through them and not write to the vectors itself.
class Builder {
public:
    Builder(Layout& layout, const css::MatchContext& ctx) : L_(layout), ctx_(ctx) {}

    // Returns with root_ still null when there is no document element or its display is None. The
    // root becomes a Block box whatever its display otherwise says.
    void Run(const html::Document& doc) {
        const html::Element* rootEl = doc.documentElement();
        if (!rootEl) return;
        css::ComputedStyle rootStyle = L_.resolver_.Compute(*rootEl, nullptr, ctx_);
        if (rootStyle.display == css::Display::None) return;
        const StyleRef rs = Remember(rootEl, std::move(rootStyle));
        L_.root_ = L_.NewBox(Box::Kind::Block, rs, rootEl, nullptr);
        L_.canvasBackground_ = rs->background;

        std::vector<Frame> stack;
        Frame root;
        root.node = rootEl;
        root.next = rootEl->firstChild();
        root.style = rs;
        root.container = L_.root_;
        root.depth = 1;
        stack.push_back(root);
        while (!stack.empty()) {
            // f points into the vector and is good only until the next push or pop. That is why
            // Exit gets a copy, and why child is built on its own and pushed once Enter has
            // finished with f.
            Frame& f = stack.back();
            if (!f.next) {
                Frame done = f;
                stack.pop_back();
                Exit(done);
                continue;
            }
            const html::Node* n = f.next;
            // Moves on before the node is handled, so that the walk resumes at the sibling when
            // the child's frame has been popped.
            f.next = n->nextSibling();
            if (const html::Text* t = n->AsText()) {
                AddText(f, *t);
                continue;
            }
            const html::Element* el = n->AsElement();
            if (!el) continue;
            Frame child;
            if (Enter(f, *el, &child)) stack.push_back(child);
        }
        // A root background with opacity 0 gives way to the body's, and that one to opaque white.
        // A body with display None has no entry in elementStyles_ and so also ends in white.
        if ((L_.canvasBackground_ >> 24) == 0) {
            if (const html::Element* body = doc.body())
                // The element index is sorted only after the build: look it up in order.
                for (const auto& [element, style] : L_.elementStyles_)
                    if (element == body) {
                        L_.canvasBackground_ = style->background;
                        break;
                    }
        }
        if ((L_.canvasBackground_ >> 24) == 0) L_.canvasBackground_ = 0xFFFFFFFF;
    }

private:
    enum class TableContext : std::uint8_t { None, Table, Row };

    // One open element on the walk's stack. While tableContext is not None, content is placed
    // through table and not through container. depth counts the element boxes around the content;
    // inline elements, row groups and anonymous boxes do not add to it.
    struct Frame {
        const html::Node* node = nullptr;
        const html::Node* next = nullptr;
        StyleRef style;
        Box* container = nullptr;   // block container of inline content
        Box* table = nullptr;       // the table or row for table contexts
        TableContext tableContext = TableContext::None;
        int depth = 0;
        bool endItem = false;       // push an End item on exit
        bool breakAfter = false;    // a flattened block: break the line on exit
        int listCounter = 0;
        bool listCounterSet = false;
    };

    // Entries are added in document order. Elements that Enter drops for their display never get
    // here and have no entry.
    StyleRef Remember(const html::Element* el, css::ComputedStyle s) {
        const StyleRef p = L_.NewComputedStyle(std::move(s));
        L_.elementStyles_.emplace_back(el, p);
        return p;
    }

    // Where inline content of a container goes: the container itself while
    // it has no block children, else a trailing anonymous block.
    Box* InlineTarget(Box* container) {
        // Inline content that follows a block opens an anonymous block, and later content shares
        // it until the next block is added.
        if (container->children.empty()) return container;
        Box* last = container->children.back();
        if (last->kind == Box::Kind::Anonymous) return last;
        Box* anon = L_.NewBox(Box::Kind::Anonymous, AnonStyle(container), nullptr, container);
        container->children.push_back(anon);
        return anon;
    }

    // Asks the same question as InlineTarget but creates nothing. A last child that is a real
    // block counts as a start, since the next item would open a fresh anonymous block.
    bool AtInlineStart(Box* container) const {
        if (container->children.empty()) return container->items.empty();
        Box* last = container->children.back();
        if (last->kind != Box::Kind::Anonymous) return true;
        return last->items.empty();
    }

    StyleRef AnonStyle(Box* container) {
        // A cache of one entry: anonymous blocks made in a row for containers of the same style
        // share one style instead of computing it each time.
        if (container->style.SameSlot(anonFor_)) return anonStyle_;
        anonFor_ = container->style;
        anonStyle_ = L_.NewStyle(css::StyleResolver::Anonymous(*container->style, css::Display::Block));
        return anonStyle_;
    }

    void AddBlock(Box* container, Box* box) {
        // Inline content gathered so far has to move into an anonymous block before the first
        // child box arrives. For "text<div>x</div>" the container ends up with an anonymous block
        // holding "text", then the div. Atomic boxes in the moved items get the anonymous block as
        // their parent, because that is where their lines now are.
        if (!container->items.empty()) {
            Box* anon = L_.NewBox(Box::Kind::Anonymous, AnonStyle(container), nullptr, container);
            anon->items = std::move(container->items);
            container->items.clear();
            for (auto& item : anon->items)
                if (item.atomic) item.atomic->parent = anon;
            container->children.push_back(anon);
        }
        box->parent = container;
        container->children.push_back(box);
    }

    void AddItem(Box* container, InlineItem item) {
        Box* target = InlineTarget(container);
        if (item.atomic) item.atomic->parent = target;
        target->items.push_back(std::move(item));
    }

    // Table content that is not a row or a cell goes into anonymous ones.
    Box* AnonymousRow(Frame& f) {
        if (f.tableContext == TableContext::Row) return f.table;
        Box* last = f.table->children.empty() ? nullptr : f.table->children.back();
        // A null element marks an anonymous row. Only the last child is looked at, so stray cells
        // that follow each other share a row, while a real row between them makes the next stray
        // cell start a new one.
        if (last && last->kind == Box::Kind::Row && !last->element) return last;
        Box* row = L_.NewBox(Box::Kind::Row,
                             L_.NewStyle(css::StyleResolver::Anonymous(*f.table->style, css::Display::TableRow)),
                             nullptr, f.table);
        f.table->children.push_back(row);
        return row;
    }

    Box* AnonymousCell(Frame& f) {
        // Works like AnonymousRow one level down: in a table, "a<b>b</b>" outside any cell ends up
        // in a single anonymous cell.
        Box* row = AnonymousRow(f);
        Box* last = row->children.empty() ? nullptr : row->children.back();
        if (last && last->kind == Box::Kind::Cell && !last->element) return last;
        Box* cell = L_.NewBox(Box::Kind::Cell,
                              L_.NewStyle(css::StyleResolver::Anonymous(*row->style, css::Display::TableCell)),
                              nullptr, row);
        row->children.push_back(cell);
        return cell;
    }

    // In a table context this may create a row and a cell, so call it only when there is something
    // to place.
    Box* ContainerFor(Frame& f) {
        if (f.tableContext != TableContext::None) return AnonymousCell(f);
        return f.container;
    }

    void AddBreak(Box* container) {
        InlineItem item;
        item.kind = InlineItem::Kind::Break;
        item.style = container->style;
        AddItem(container, std::move(item));
    }

    // Turns a text node into Text and Break items. Collapsing modes reduce white space to single
    // spaces, also across node borders; the others keep it, with tabs expanded to spaces.
    void AddText(Frame& f, const html::Text& textNode) {
        const std::u16string_view data = textNode.data();
        if (data.empty()) return;
        const StyleRef style = f.style;
        css::WhiteSpace ws = style->whiteSpace;
        bool collapse = ws == css::WhiteSpace::Normal || ws == css::WhiteSpace::Nowrap || ws == css::WhiteSpace::PreLine;
        // White space between the tags of a table must be dropped before ContainerFor is called,
        // or each indent in the markup would open an anonymous cell.
        if (f.tableContext != TableContext::None) {
            bool allSpace = std::all_of(data.begin(), data.end(), IsSpace);
            if (allSpace) return;
        }
        Box* container = ContainerFor(f);
        bool wrap = ws != css::WhiteSpace::Nowrap && ws != css::WhiteSpace::Pre;
        std::u16string run;
        auto flushRun = [&]() {
            if (run.empty()) return;
            InlineItem item;
            item.kind = InlineItem::Kind::Text;
            item.collapsible = collapse;
            item.wrap = wrap;
            item.style = style;
            item.node = &textNode;
            // The text is copied out first, as the buffer is emptied and used again for the next
            // run.
            item.text = L_.KeepText(run);
            run.clear();
            AddItem(container, std::move(item));
        };
        if (collapse) {
            // Carries the state over from the items already there: after "a " in one element, " b"
            // in the next adds only "b". At the start of the lines it is true, so leading space
            // vanishes.
            bool lastSpace = LastIsCollapsibleSpace(container);
            run.reserve(data.size());
            for (std::size_t i = 0; i < data.size(); ++i) {
                char16_t c = data[i];
                // Line ends survive in PreLine, and the spaces around them go: "a \r\n b" gives
                // "a", one break and "b". Setting lastSpace drops the space after the break.
                if (ws == css::WhiteSpace::PreLine && (c == '\n' || c == '\r')) {
                    if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
                    while (!run.empty() && run.back() == ' ') run.pop_back();
                    flushRun();
                    AddBreak(container);
                    lastSpace = true;
                    continue;
                }
                if (IsSpace(c)) {
                    if (!lastSpace) run.push_back(' ');
                    lastSpace = true;
                } else {
                    run.push_back(c);
                    lastSpace = false;
                }
            }
            flushRun();
            return;
        }
        int column = 0;
        for (std::size_t i = 0; i < data.size(); ++i) {
            char16_t c = data[i];
            if (c == '\n' || c == '\r') {
                if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
                flushRun();
                AddBreak(container);
                column = 0;
                continue;
            }
            if (c == '\t') {
                // Fills up to the next multiple of 8: at column 3 a tab becomes 5 spaces, at
                // column 8 it becomes 8.
                int n = 8 - column % 8;
                run.append(static_cast<std::size_t>(n), u' ');
                column += n;
                continue;
            }
            run.push_back(c);
            ++column;
        }
        flushRun();
    }

    // Whether collapsible white space at this point would be dropped: at
    // the start of the lines, after a space or after a forced break.
    bool LastIsCollapsibleSpace(Box* container) {
        if (AtInlineStart(container)) return true;
        // AtInlineStart was false, so the last child, if there is one, is an anonymous block with
        // items.
        Box* target = container->children.empty() ? container : container->children.back();
        for (auto it = target->items.rbegin(); it != target->items.rend(); ++it) {
            switch (it->kind) {
            case InlineItem::Kind::Text:
                return it->text.empty() ? true : it->text.back() == ' ';
            case InlineItem::Kind::Break: return true;
            case InlineItem::Kind::Atomic: return false;
            // Start and End items hold no text, so the search goes on past them to what stands
            // before.
            default: continue;
            }
        }
        return true;
    }

    // True means that child is filled in and the element's content is to be walked; false leaves
    // the whole subtree out. f must be the parent's frame on the stack itself, not a copy, since
    // list numbering is counted in it.
    bool Enter(Frame& f, const html::Element& el, Frame* child) {
        using html::Tag;
        if (!el.IsHtml() && el.ns() != html::Namespace::Html) {
            // Foreign content (svg, math) is not drawn.
            return false;
        }
        // The style comes before the tests by tag, so br and img with display None leave no break
        // and no image.
        css::ComputedStyle computed = L_.resolver_.Compute(el, f.style, ctx_);
        if (computed.display == css::Display::None || computed.display == css::Display::TableColumn) return false;
        const StyleRef style = Remember(&el, std::move(computed));

        *child = Frame();
        child->node = &el;
        child->next = el.firstChild();
        child->style = style;
        child->container = f.container;
        child->depth = f.depth;

        if (el.Is(Tag::br)) {
            AddBreak(ContainerFor(f));
            return false;
        }
        if (el.Is(Tag::img)) {
            AddImage(f, el, style);
            return false;
        }
        // For the kinds that return false here the subtree is skipped as well, so fallback markup
        // inside a video or an object does not reach the lines.
        if (el.Is(Tag::textarea) || el.Is(Tag::select) || el.Is(Tag::input) || el.Is(Tag::button) ||
            el.Is(Tag::iframe) || el.Is(Tag::object) || el.Is(Tag::embed) || el.Is(Tag::video) ||
            el.Is(Tag::audio) || el.Is(Tag::canvas)) {
            // Controls and embedded content are not drawn; their text is.
            if (!el.Is(Tag::textarea) && !el.Is(Tag::button) && !el.Is(Tag::select)) return false;
        }

        // The walk has its own stack, but block layout calls itself for each level of child boxes,
        // so nesting is capped here. At the cap, block and inline-block elements get no box; depth
        // stays as it is, so the same holds for everything below them.
        const bool deep = f.depth >= kMaxBoxDepth;
        // Has to come before ContainerFor, which would open an anonymous cell around a proper row
        // or cell.
        if (!deep && f.tableContext != TableContext::None && EnterTablePart(f, el, style, child)) return true;
        Box* container = ContainerFor(f);
        child->container = container;
        if (IsBlockLevel(style->display)) {
            EnterBlock(f, el, style, container, deep, child);
            return true;
        }
        if (style->display == css::Display::InlineBlock && !deep) {
            EnterInlineBlock(f, el, style, container, child);
            return true;
        }
        // Inline: only decorated boxes need items of their own.
        if (HasInlineDecoration(*style)) {
            InlineItem item;
            item.kind = InlineItem::Kind::Start;
            item.style = style;
            item.node = &el;
            AddItem(container, std::move(item));
            child->endItem = true;
        }
        // An ol shown inline still numbers the items inside it.
        if (el.Is(html::Tag::ol)) StartList(*child, el);
        return true;
    }

    static bool IsBlockLevel(css::Display d) {
        // Table parts count as block level for those that EnterTablePart has not taken, such as a
        // cell outside a table; EnterBlock makes them plain blocks.
        return d == css::Display::Block || d == css::Display::ListItem || d == css::Display::Table ||
               d == css::Display::TableRowGroup || d == css::Display::TableRow || d == css::Display::TableCell ||
               d == css::Display::TableCaption;
    }

    // Row groups, rows, captions and cells inside their table (CSS 2.1
    // section 17.2); false for anything else.
    bool EnterTablePart(Frame& f, const html::Element& el, StyleRef style, Frame* child) {
        const css::Display d = style->display;
        if (f.tableContext == TableContext::Table) {
            // A row group gets no box: its rows are added straight to the table, and the child
            // frame just passes the table on.
            if (d == css::Display::TableRowGroup) {
                child->tableContext = TableContext::Table;
                child->table = f.table;
                return true;
            }
            if (d == css::Display::TableRow) {
                Box* row = L_.NewBox(Box::Kind::Row, style, &el, f.table);
                f.table->children.push_back(row);
                child->tableContext = TableContext::Row;
                child->table = row;
                child->depth = f.depth + 1;
                return true;
            }
            if (d == css::Display::TableCaption) {
                Box* cap = L_.NewBox(Box::Kind::Caption, style, &el, f.table);
                f.table->children.push_back(cap);
                child->container = cap;
                child->depth = f.depth + 1;
                return true;
            }
        }
        if (d != css::Display::TableCell) return false;
        // In a row context this is the row itself; directly in a table it is an anonymous row,
        // shared by neighbouring cells.
        Box* row = AnonymousRow(f);
        Box* cell = L_.NewBox(Box::Kind::Cell, style, &el, row);
        int span = 1;
        if (const html::Attribute* a = el.FindAttribute(u"colspan")) ParseInt(a->value, &span);
        // The limits also make the value fit 16 bits: 0 becomes 1 and 5000 becomes 1000.
        cell->colspan = static_cast<std::uint16_t>(std::clamp(span, 1, 1000));
        row->children.push_back(cell);
        child->container = cell;
        child->depth = f.depth + 1;
        return true;
    }

    void EnterBlock(Frame& f, const html::Element& el, StyleRef style, Box* container, bool deep,
                    Frame* child) {
        const css::Display d = style->display;
        if (deep) {
            // Too deep for boxes of its own: its content joins the
            // ancestor's lines, on lines of its own.
            if (!AtInlineStart(container)) AddBreak(container);
            // Exit adds the closing break, so text after the element does not run on from its last
            // line. The child's container is still the ancestor's, as Enter set it.
            child->breakAfter = true;
            return;
        }
        Box::Kind kind = d == css::Display::Table ? Box::Kind::Table : Box::Kind::Block;
        Box* box = L_.NewBox(kind, style, &el, container);
        AddBlock(container, box);
        child->container = box;
        child->depth = f.depth + 1;
        if (kind == Box::Kind::Table) {
            child->tableContext = TableContext::Table;
            child->table = box;
        }
        if (d == css::Display::ListItem) {
            // Counted even when no marker is shown, so that an item without one does not shift the
            // numbers of those after it.
            int ordinal = NextOrdinal(f, el);
            if (style->listStyle != css::ListStyle::None) {
                std::u16string text = MarkerText(style->listStyle, ordinal);
                if (!text.empty()) box->marker = L_.NewMarker(std::move(text));
            }
        }
        if (el.Is(html::Tag::ol)) StartList(*child, el);
    }

    void EnterInlineBlock(Frame& f, const html::Element& el, StyleRef style, Box* container,
                          Frame* child) {
        Box* box = L_.NewBox(Box::Kind::InlineBlock, style, &el, container);
        // The line sees the box as a single item, while the element's content goes into the box
        // through the child's container.
        AddAtomic(container, el, style, box);
        child->container = box;
        child->depth = f.depth + 1;
    }

    void StartList(Frame& f, const html::Element& ol) {
        int start = 1;
        if (const html::Attribute* a = ol.FindAttribute(u"start")) ParseInt(a->value, &start);
        // One below the first number, because NextOrdinal adds one before use: start="5" stores 4
        // and the first item gets 5.
        f.listCounter = start - 1;
        f.listCounterSet = true;
    }

    int NextOrdinal(Frame& parent, const html::Element& li) {
        int value;
        // A value attribute resets the count for the items that follow: value="7" gives 7 and the
        // next item 8. Without an ol the counter starts at 0, so the first item is 1. From
        // 1000000000 on, items without a value repeat the number, which keeps the int from
        // overflowing.
        if (const html::Attribute* a = li.FindAttribute(u"value"); a && ParseInt(a->value, &value))
            parent.listCounter = value;
        else if (parent.listCounter < 1000000000)
            ++parent.listCounter;
        return parent.listCounter;
    }

    // Places an image as a block, as an atomic item on a line or, when there is no bitmap, as its
    // alternative text. With neither bitmap nor text no item is added.
    void AddImage(Frame& f, const html::Element& el, StyleRef style) {
        const Bitmap* bmp = nullptr;
        if (const html::Attribute* src = el.FindAttribute(u"src"); src && L_.images_) bmp = L_.images_(src->value.str());
        Box* container = ContainerFor(f);
        if (!bmp) {
            // The alternative text stands in, as text of the image's style.
            std::u16string alt = el.getAttribute(u"alt");
            if (alt.empty()) return;
            InlineItem item;
            item.kind = InlineItem::Kind::Text;
            item.style = style;
            item.node = &el;
            item.text = L_.KeepText(alt);
            AddItem(container, std::move(item));
            return;
        }
        // At the depth cap a block image is put on the line instead, as it can no longer have a
        // place among the child boxes.
        bool block = style->IsBlockLevel() && f.depth < kMaxBoxDepth;
        Box* box = L_.NewBox(Box::Kind::Image, style, &el, container);
        // Only the pointer is stored and layout reads the size through it, so the bitmap has to
        // stay alive as long as the boxes.
        box->image = bmp;
        if (block) {
            AddBlock(container, box);
            return;
        }
        AddAtomic(container, el, style, box);
    }

    // An inline-block or inline image: one item on its container's lines.
    void AddAtomic(Box* container, const html::Element& el, StyleRef style, Box* box) {
        InlineItem item;
        item.kind = InlineItem::Kind::Atomic;
        item.style = style;
        item.node = &el;
        item.atomic = box;
        AddItem(container, std::move(item));
    }

    // Runs after the element's content has been placed. If a block came in between, the End item
    // lands in a later anonymous block than its Start item, so code that pairs them cannot expect
    // both in one box.
    void Exit(const Frame& f) {
        if (f.endItem) {
            InlineItem item;
            item.kind = InlineItem::Kind::End;
            item.style = f.style;
            item.node = f.node;
            AddItem(f.container, std::move(item));
        }
        if (f.breakAfter) {
            Box* target = InlineTarget(f.container);
            // Nothing is added when the content already ended in a break, so nested flattened
            // blocks that close together leave one break and not an empty line for each.
            if (!target->items.empty() && target->items.back().kind != InlineItem::Kind::Break)
                AddBreak(f.container);
        }
    }

    Layout& L_;
    const css::MatchContext& ctx_;
    StyleRef anonFor_;
    StyleRef anonStyle_;
};

// Drops all that was built for the previous document before the walk begins. Since Run can return
// early, root_ and the canvas colour are set here to what an empty document should leave: no root
// box and a white canvas.
void Layout::Build(const html::Document& document, const css::MatchContext& context) {
    ClearBoxes();
    markers_.clear();
    ClearFragments();
    textStore_.Clear();
    styles_.clear();
    slots_.clear();
    interned_.clear();
    byResult_.clear();
    elementStyles_.clear();
    root_ = nullptr;
    plainText_.clear();
    contentHeight_ = contentWidth_ = 0;
    canvasBackground_ = 0xFFFFFFFF;
    // Fonts and their word widths serve one build. Each build's styles
    // bring family strings of their own, and the fonts are keyed by those
    // strings' addresses, so entries kept across builds would only pile up;
    // a new document's words start a new table, so that the bound holds
    // per document.
    fonts_.clear();
    last_ = nullptr;
    lastKey_ = {};
    rememberedWidths_ = 0;
    Builder(*this, context).Run(document);
    // Must follow Run, which appends entries as it meets the elements; lookups by binary search
    // are valid only from here on.
    SortByElement(elementStyles_);
}

}  // namespace ql::layout
