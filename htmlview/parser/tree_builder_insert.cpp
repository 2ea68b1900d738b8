// Inserting nodes, the list of active formatting elements with the
// adoption agency algorithm, implied end tags and the reset of the
// insertion mode.
#include "htmlview/parser/tree_builder.h"

#include "htmlview/parser/foreign.h"
#include "htmlview/parser/tree_builder_rules.h"

namespace ql::html {

using namespace tree_builder_rules;

// https://html.spec.whatwg.org/multipage/parsing.html#appropriate-place-for-inserting-a-node

TreeBuilder::Location TreeBuilder::AppropriatePlaceSlow(Element* overrideTarget) const {
    // The adoption agency passes its common ancestor as the target; every other caller in this
    // file takes the current node. In the result a null second member means "append at the end",
    // else the node goes before that sibling.
    Element* target = overrideTarget ? overrideTarget : Current();
    Location loc{target, nullptr};
    if (fosterParenting_ &&
        IsElementOf(target, {Tag::table, Tag::tbody, Tag::tfoot, Tag::thead, Tag::tr})) {
        // -1 stands for "not on the stack". The scan runs from the top down and keeps the first
        // hit of each kind, so both indexes name the innermost template and table.
        int lastTemplate = -1, lastTable = -1;
        for (std::size_t i = open_.size(); i-- > 0;) {
            if (lastTemplate < 0 && open_[i]->Is(Tag::template_)) lastTemplate = static_cast<int>(i);
            if (lastTable < 0 && open_[i]->Is(Tag::table)) lastTable = static_cast<int>(i);
            if (lastTemplate >= 0 && lastTable >= 0) break;
        }
        // A template opened inside the table wins over it. With html, body, table, template on the
        // stack the indexes are 3 and 2, so the node goes into the template's content and not in
        // front of the table.
        if (lastTemplate >= 0 && (lastTable < 0 || lastTemplate > lastTable)) {
            loc = {open_[static_cast<std::size_t>(lastTemplate)]->templateContent(), nullptr};
            return loc;
        }
        if (lastTable < 0) {
            loc = {open_[0], nullptr};  // fragment case
        } else {
            Element* table = open_[static_cast<std::size_t>(lastTable)];
            // Foster parenting proper: the node lands just before the table, as its sibling. A
            // table that has been taken out of the tree offers no such place, so the entry below
            // it on the stack takes the node as its last child.
            if (table->parent()) {
                loc = {table->parent(), table};
            } else {
                loc = {open_[static_cast<std::size_t>(lastTable) - 1], nullptr};
            }
        }
    }
    // Runs for the plain and the foster case alike: a template's children belong in its content
    // fragment, never under the element itself. AsElement is tested first because the parent may
    // be a node that is no element, such as the document.
    if (Element* e = loc.parent->AsElement(); e && e->templateContent()) {
        loc = {e->templateContent(), nullptr};
    }
    return loc;
}

// The element comes back owned by the caller and outside the tree. Only the HTML branch passes the
// tag on; a foreign element is known by name and namespace alone.
std::unique_ptr<Element> TreeBuilder::CreateElement(const Token& t, Namespace ns) {
    auto e = ns == Namespace::Html ? doc_.CreateHtmlElement(t.name, t.tag) : doc_.CreateElement(t.name, ns);
    auto& attrs = e->MutableAttributes();
    attrs.reserve(t.attrs.size());
    // Values are assigned through the arena the attribute list itself allocates from, so the list
    // and its strings share one source of memory.
    detail::Arena* const arena = attrs.get_allocator().arena;
    for (const auto& a : t.attrs) {
        // Built in place: a temporary would cost a move of three strings.
        Attribute& attr = attrs.emplace_back();
        attr.name = a.name;
        // Most values of a cleaned body are empty: no call for those.
        if (!a.value.empty()) attr.value.Assign(arena, a.value);
        if (ns != Namespace::Html) AdjustForeignAttribute(attr);
    }
    return e;
}

// The tree takes ownership, while the stack of open elements keeps the bare pointer, which is why
// raw is read before the move. The select bookkeeping comes last because it walks up from the
// element's parent.
Element* TreeBuilder::InsertElement(const Token& t, Namespace ns) {
    Location loc = AppropriatePlace();
    auto e = CreateElement(t, ns);
    Element* raw = e.get();
    InsertAt(loc, std::move(e));
    Push(raw);
    // As long as no select has been seen, selects_ is empty and only a select start tag passes, so
    // other pages pay next to nothing. Unknown is let through because selectedcontent has no tag
    // of its own.
    if (ns == Namespace::Html &&
        (t.tag == Tag::select || (!selects_.empty() && (t.tag == Tag::option || t.tag == Tag::Unknown))))
        NoteSelectInsertion(raw);
    return raw;
}

// The customisable select: a selected option's content is copied into
// its select's selectedcontent when the option is popped.
// https://html.spec.whatwg.org/multipage/form-elements.html#the-selectedcontent-element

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

// Only the direct parent is asked: an option wrapped in another element inside a disabled optgroup
// does not count as disabled here.
bool OptionDisabled(const Element* option) {
    if (option->hasAttribute(u"disabled")) return true;
    const Element* parent = option->parentElement();
    return parent && parent->Is(Tag::optgroup) && parent->hasAttribute(u"disabled");
}

}  // namespace

void TreeBuilder::NoteSelectInsertion(Element* e) {
    if (e->tag() == Tag::select) {
        // This entry makes selects_ non-empty, which switches on the option handling in
        // InsertElement and Pop.
        SelectState& st = selects_[e];
        st.multiple = e->hasAttribute(u"multiple");
        // The display size is the size attribute when above zero, else 4
        // for a list box (multiple) and 1 for a drop-down.
        const int size = DisplaySizeAttribute(e);
        // For example, size="4" without multiple gives false: such a list box shows no option by
        // default, so only one marked selected can be copied.
        st.autoSelect = !st.multiple && (size == 0 || size == 1);
        return;
    }
    if (e->tag() == Tag::option) {
        Element* select = NearestSelectOfOption(e);
        if (!select) return;
        SelectState& st = selects_[select];
        // The two fields follow opposite rules: lastSelected is overwritten by every marked
        // option, firstEnabled is set once and then kept.
        if (e->hasAttribute(u"selected")) st.lastSelected = e;
        if (!st.firstEnabled && !OptionDisabled(e)) st.firstEnabled = e;
        return;
    }
    if (!IsSelectedContent(e)) return;
    // The first selectedcontent inside a select is the one it fills.
    for (Node* n = e->parent(); n; n = n->parent()) {
        Element* a = n->AsElement();
        if (a && a->Is(Tag::select)) {
            // Looked up with find, so a select that was never noted gets no entry. The walk ends
            // at the nearest select even if that one already has its selectedcontent; an outer
            // select is not tried.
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
    // The answer depends on the chain above the parent only, so sibling options share it and a
    // long list walks up once. A null answer is remembered too. Code that moves nodes must clear
    // optionParentMemo_, or a stale select could be returned.
    if (parent && parent == optionParentMemo_) return optionSelectMemo_;
    Element* found = nullptr;
    bool optgroup = false;
    for (const Node* n = parent; n; n = n->parent()) {
        const Element* a = n->AsElement();
        if (!a || !a->IsHtml()) continue;
        if (a->Is(Tag::datalist) || a->Is(Tag::hr) || a->Is(Tag::option)) break;
        if (a->Is(Tag::optgroup)) {
            // A second optgroup ends the search with nothing found, so select > optgroup >
            // optgroup > option yields null.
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

// Called from Pop, when the option's children are complete. With two options marked selected, the
// first is copied when it closes; the second then becomes lastSelected and replaces that copy when
// it closes in turn.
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
    // All copies are made before the target is emptied. Clearing first would lose content if the
    // target lies inside the option itself.
    std::vector<std::unique_ptr<Node>> copies;
    for (Node* c = option->firstChild(); c; c = c->nextSibling()) copies.push_back(c->CloneNode(true));
    // The old content may still be on the stack of open elements or in the
    // list of active formatting elements: kept alive, out of the tree.
    while (Node* c = target->firstChild()) graveyard_.push_back(c->Detach());
    for (auto& c : copies) target->appendChild(std::move(c));
    // Nodes have just left the tree, so a remembered parent may be among them.
    optionParentMemo_ = nullptr;
}

// Builds a start tag without attributes, so that an element with no token of its own takes the
// same path through InsertElement as a parsed one.
Element* TreeBuilder::InsertHtmlElement(Tag tag) {
    Token t;
    t.type = TT::StartTag;
    t.tag = tag;
    t.name.assign(TagName(tag));
    return InsertElement(t);
}

void TreeBuilder::InsertCharacters(std::u16string_view s) {
    Location loc = AppropriatePlace();
    // A document cannot hold text, so characters that would land there are dropped.
    if (loc.parent->type() == NodeType::Document) return;
    // Text joins the text node right before the insertion point. When "a" and then "b" are foster
    // parented, both aim before the same table, so the second call finds "a" there and makes it
    // "ab" with no new node.
    Node* prev = loc.before ? loc.before->previousSibling() : loc.parent->lastChild();
    if (prev && prev->type() == NodeType::Text) {
        static_cast<Text*>(prev)->AppendData(s);
        return;
    }
    InsertAt(loc, doc_.CreateTextNode(s));
}

// With an explicit parent the comment is appended there and foster parenting is bypassed; null
// means the usual place.
void TreeBuilder::InsertComment(const Token& t, Node* parent) {
    if (parent) {
        parent->appendChild(doc_.CreateComment(t.data));
        return;
    }
    InsertAt(AppropriatePlace(), doc_.CreateComment(t.data));
}

// The tokenizer must change state before it reads the next token, or the element's text would be
// read as markup. The current mode is saved before Text overwrites it.
void TreeBuilder::GenericText(Token& t, Tokenizer::State state) {
    InsertElement(t);
    tokenizer_->SetState(state);
    originalMode_ = mode_;
    mode_ = Mode::Text;
}

// https://html.spec.whatwg.org/multipage/parsing.html#the-list-of-active-formatting-elements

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
// Order does not matter: id="a" class="b" equals class="b" id="a". Comparing the sizes first makes
// the one-way search enough, as names do not repeat within an element.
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
        // A null entry is a marker; equal elements before it do not count.
        if (!f) break;
        if (f->localName() == e->localName() && f->ns() == e->ns() && SameAttributes(f, e)) {
            ++count;
            earliest = static_cast<int>(i);
        }
    }
    // The walk goes from newest to oldest, so earliest ends on the lowest index. With three equal
    // elements at 0, 1 and 2, entry 0 is erased and the new one becomes entry 2.
    if (count >= 3) formatting_.erase(formatting_.begin() + earliest);
    formatting_.push_back(e);
}

// Removes the marker as well. With no marker in the list, the whole list is emptied.
void TreeBuilder::ClearFormattingToMarker() {
    while (!formatting_.empty()) {
        Element* e = formatting_.back();
        formatting_.pop_back();
        if (!e) return;
    }
}

// Copies name, namespace and attributes but no children. The clone is in neither the stack nor the
// list; the caller has to enter it.
std::unique_ptr<Element> TreeBuilder::CloneForFormatting(const Element* e) {
    auto c = e->IsHtml() ? doc_.CreateHtmlElement(e->localName(), e->tag()) : doc_.CreateElement(e->localName(), e->ns());
    c->MutableAttributes() = e->attributes();
    return c;
}

// Reopens formatting elements that were closed without their own end tag. After <p><b>x</p>, b is
// off the stack but still listed, so text that follows gets a fresh b around it.
void TreeBuilder::ReconstructFormatting() {
    if (formatting_.empty()) return;
    Element* last = formatting_.back();
    // If the newest entry is a marker or still open, there is nothing to reopen.
    if (!last || InStack(last)) return;
    std::size_t i = formatting_.size() - 1;
    // Rewind to the entry after the last marker or open element.
    while (i > 0) {
        Element* prev = formatting_[i - 1];
        // Leaves i on the first entry to reopen. For [marker, b, i, u] with only b open, the index
        // goes from 3 to 2 and stops, so i and u are cloned in that order.
        if (!prev || InStack(prev)) break;
        --i;
    }
    for (; i < formatting_.size(); ++i) {
        // Asked anew each round: the clone just pushed is now the current node, so the next one
        // nests inside it.
        Location loc = AppropriatePlace();
        auto clone = CloneForFormatting(formatting_[i]);
        Element* raw = clone.get();
        InsertAt(loc, std::move(clone));
        Push(raw);
        // The entry must point to the open clone. With the closed original left there, the next
        // call would reopen it again.
        formatting_[i] = raw;
    }
}

// https://html.spec.whatwg.org/multipage/parsing.html#adoption-agency-algorithm
bool TreeBuilder::AdoptionAgency(Token& t) {
    optionParentMemo_ = nullptr;  // the algorithm moves elements
    Element* cur = Current();
    // The current node matches but is not a listed formatting element, so closing it is all the
    // tag asks for.
    if (SameName(cur, t) && FormattingIndex(cur) < 0) {
        Pop();
        return true;
    }
    // Each round moves the formatting element below one special element; the limit of eight bounds
    // the work on deep nesting.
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
        // False tells the caller that no entry after the last marker matches this tag; true means
        // the tag has been dealt with.
        if (fi < 0) return false;
        Element* fe = formatting_[static_cast<std::size_t>(fi)];
        int si = StackIndex(fe);
        // Listed but no longer open: only the stale entry goes. The next test differs, as an
        // element that is open but out of scope keeps its entry and the tag has no effect.
        if (si < 0) {
            formatting_.erase(formatting_.begin() + fi);
            return true;
        }
        if (!InScopeElement(fe, Scope::Default)) return true;
        Element* furthest = nullptr;
        int furthestIndex = -1;
        // Takes the special element nearest above fe on the stack, which is the outermost one
        // inside it.
        for (std::size_t i = static_cast<std::size_t>(si) + 1; i < open_.size(); ++i) {
            if (IsSpecial(open_[i])) {
                furthest = open_[i];
                furthestIndex = static_cast<int>(i);
                break;
            }
        }
        // With nothing special inside, this is a plain close. For <b><i>x</b> both i and b are
        // popped but only b leaves the list, so ReconstructFormatting can reopen i for later text.
        if (!furthest) {
            while (Current() != fe) Pop();
            Pop();
            formatting_.erase(formatting_.begin() + fi);
            return true;
        }
        Element* commonAncestor = open_[static_cast<std::size_t>(si) - 1];
        // The index at which the replacement for fe will enter the list. Each erase before it has
        // to lower it by one.
        int bookmark = fi;
        Element* node = furthest;
        Element* lastNode = furthest;
        int nodeIndex = furthestIndex;
        // Clones made below stay here until they join the tree.
        std::vector<std::unique_ptr<Element>> loose;
        // Hands over ownership of a node, either out of its parent or, for a clone not yet in the
        // tree, out of loose.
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
            // Only the three nodes nearest to furthest are cloned. With five listed elements in
            // between, the fourth and fifth lose their list entry here and their stack entry
            // below.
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
            // The clone has the same name and namespace and takes the same index, so openCount_
            // and the tracked positions still hold; only the two flags change hands.
            node->SetOnOpenStack(false);
            open_[static_cast<std::size_t>(nodeIndex)] = nn;
            nn->SetOnOpenStack(true);
            node = nn;
            // The replacement for fe belongs right after the innermost clone. For <b><i><p>x</b>
            // the list is [b, i], so bookmark becomes 2, and 1 once b is erased, which gives the
            // new i, then the new b.
            if (lastNode == furthest) bookmark = nfi + 1;
            loose.push_back(std::move(clone));
            node->appendChild(take(lastNode));
            lastNode = node;
        }
        // Insert lastNode at the appropriate place for commonAncestor.
        InsertAt(AppropriatePlace(commonAncestor), take(lastNode));
        // A copy of fe takes over all children of furthest and becomes its only child: <b><p>x</b>
        // turns into an empty b followed by a p that holds a b around x. The next round finds this
        // new b, meets nothing special above it and closes it.
        auto newEl = CloneForFormatting(fe);
        Element* ne = newEl.get();
        while (Node* c = furthest->firstChild()) ne->appendChild(c->Detach());
        furthest->appendChild(std::move(newEl));
        int oldFi = FormattingIndex(fe);
        formatting_.erase(formatting_.begin() + oldFi);
        if (oldFi < bookmark) --bookmark;
        formatting_.insert(formatting_.begin() + bookmark, ne);
        // Must come before the lookup of furthest, whose index drops by one when fe leaves the
        // stack.
        RemoveFromStack(fe);
        int fbi = StackIndex(furthest);
        open_.insert(open_.begin() + fbi + 1, ne);
        ne->SetOnOpenStack(true);
        // The insertion into the middle goes around Push, so the count is kept by hand. The
        // indexes above it have shifted, hence the tracked positions are marked stale.
        CountOpen(ne, 1);
        positionsStale_ = true;
    }
    return true;
}

// https://html.spec.whatwg.org/multipage/parsing.html#closing-elements-that-have-implied-end-tags

void TreeBuilder::GenerateImpliedEndTags(Tag except) {
    // An element with the tag in except stops the loop even though it is in the set, so the caller
    // can still close that one itself.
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

// Call it only with a p open: PopUntil finds no other stop and would empty the stack.
void TreeBuilder::ClosePElement() {
    GenerateImpliedEndTags(Tag::p);
    PopUntil(Tag::p);
}

void TreeBuilder::CloseCell() {
    GenerateImpliedEndTags();
    while (!open_.empty()) {
        // Read before Pop, which changes the current node. Whatever the cell left open is popped
        // along with it.
        bool cell = IsElementOf(Current(), {Tag::td, Tag::th});
        Pop();
        if (cell) break;
    }
    // Drops the formatting elements listed since the last marker, so that they are not reopened in
    // the next cell.
    ClearFormattingToMarker();
    mode_ = Mode::InRow;
}

// The matching element stays on the stack. One of the tags must be there, as the loop has no other
// end.
void TreeBuilder::ClearStackBackTo(std::initializer_list<Tag> tags) {
    while (!IsElementOf(Current(), tags)) Pop();
}

// https://html.spec.whatwg.org/multipage/parsing.html#reset-the-insertion-mode-appropriately
void TreeBuilder::ResetInsertionMode() {
    for (std::size_t i = open_.size(); i-- > 0;) {
        bool last = i == 0;
        Element* node = open_[i];
        // When a fragment is parsed, the context element stands in for the bottom entry, so the
        // mode fits the place the markup is meant for.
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
                // A cell or head that is only the fragment's context does not count as open; it
                // falls through to InBody below.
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
            // Relies on templateModes_ holding an entry for as long as a template is open.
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
        // A single non-space character sends the whole run, spaces included, through the InBody
        // rules and out in front of the table. A run of spaces alone stays inside the table.
        fosterParenting_ = true;
        // The view points into pendingTableText_, so the buffer must stay unchanged until the loop
        // ends. Each call returns how many characters it used up.
        std::u16string_view s = pendingTableText_;
        while (!s.empty()) s.remove_prefix(ProcessChars(Mode::InBody, s));
        fosterParenting_ = false;
    } else if (!pendingTableText_.empty()) {
        InsertCharacters(pendingTableText_);
    }
    pendingTableText_.clear();
    pendingTableTextHasNonSpace_ = false;
}

}  // namespace ql::html
