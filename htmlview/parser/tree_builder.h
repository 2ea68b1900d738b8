// The tree construction stage of the HTML standard's parser, with the
// scripting flag off: every insertion mode, foreign content, the adoption
// agency algorithm, foster parenting, the list of active formatting
// elements and the fragment case.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "htmlview/dom.h"
#include "htmlview/parser/tokenizer.h"

namespace ql::html {

// Adds to the thread's count behind StackEntriesVisited.
void AddStackVisits(std::uint64_t n);

class TreeBuilder {
public:
    // Builds into root: the Document itself, or for the fragment case a
    // container that stands for the fragment's own document (context is
    // then the context element).
    TreeBuilder(Document& doc, Node& root, Element* context);
    void Run(std::u16string_view input);
    void Run(Tokenizer& tokenizer);

    // For the fragment case: the html element whose children are the result.
    Element* FragmentRoot() const { return fragmentRoot_; }

    static bool AllowCdata(void* self);

private:
    enum class Mode : std::uint8_t {
        Initial, BeforeHtml, BeforeHead, InHead, InHeadNoscript, AfterHead, InBody, Text,
        InTable, InTableText, InCaption, InColumnGroup, InTableBody, InRow, InCell, InTemplate, AfterBody, InFrameset, AfterFrameset, AfterAfterBody,
        AfterAfterFrameset,
    };

    struct Location {
        Node* parent;
        Node* before;  // null: append
    };

    // Dispatch.
    void Dispatch(Token& t);
    void DispatchCharacters(std::u16string_view s);
    // Inline for the common case, an HTML adjusted current node.
    bool UseHtmlRules(const Token* t, bool isChar) const {
        if (open_.empty()) return true;
        const Element* acn = context_ && open_.size() == 1 ? context_ : open_.back();
        return acn->IsHtml() || UseHtmlRulesInForeign(acn, t, isChar);
    }
    bool UseHtmlRulesInForeign(const Element* acn, const Token* t, bool isChar) const;
    void Process(Mode m, Token& t);
    bool CommonToken(Token& t);
    std::size_t ProcessChars(Mode m, std::u16string_view s);
    std::size_t CharsInitial(std::u16string_view s);
    std::size_t CharsBeforeHtml(std::u16string_view s);
    std::size_t CharsBeforeHead(std::u16string_view s);
    std::size_t CharsInHead(std::u16string_view s);
    std::size_t CharsInHeadNoscript(std::u16string_view s);
    std::size_t CharsAfterHead(std::u16string_view s);
    std::size_t CharsInBody(std::u16string_view s);
    std::size_t CharsInTable(std::u16string_view s);
    std::size_t CharsInTableText(std::u16string_view s);
    std::size_t CharsInColumnGroup(std::u16string_view s);
    std::size_t CharsAfterBody(std::u16string_view s);
    std::size_t CharsInFrameset(std::u16string_view s);
    std::size_t CharsAfterAfterFrameset(std::u16string_view s);
    void ProcessForeign(Token& t);
    std::size_t ForeignChars(std::u16string_view s);

    void Initial(Token& t);
    void BeforeHtml(Token& t);
    void BeforeHead(Token& t);
    void InHead(Token& t);
    void InHeadNoscript(Token& t);
    void AfterHead(Token& t);
    void InBody(Token& t);
    // In body, by group of tags.
    void InBodyStartTag(Token& t);
    void InBodyEndTag(Token& t);
    void BodyHtmlStart(const Token& t);
    void BodyBodyStart(const Token& t);
    void BodyFramesetStart(const Token& t);
    void BodyBlockStart(const Token& t);
    void BodyHeadingStart(const Token& t);
    void BodyPreStart(const Token& t);
    void BodyFormStart(const Token& t);
    void BodyListItemStart(const Token& t);
    void BodyPlaintextStart(const Token& t);
    void BodyButtonStart(const Token& t);
    void BodyAStart(const Token& t);
    void BodyFormattingStart(const Token& t);
    void BodyNobrStart(const Token& t);
    void BodyMarkerElementStart(const Token& t);
    void BodyTableStart(const Token& t);
    void BodyVoidStart(const Token& t, bool formatting);
    void BodyInputStart(const Token& t);
    void BodyHrStart(const Token& t);
    void BodyTextareaStart(const Token& t);
    void BodyRawTextStart(Token& t);
    void BodySelectStart(const Token& t);
    void BodyOptionStart(const Token& t);
    void BodyOptgroupStart(const Token& t);
    void BodyRubyStart(const Token& t);
    void BodyForeignStart(Token& t);
    void BodyBodyEnd(Token& t);
    void BodyBlockEnd(const Token& t);
    void BodyFormEnd();
    void BodyListItemEnd(const Token& t);
    void BodyHeadingEnd();
    void BodyMarkerElementEnd(const Token& t);
    void InBodyEndTagOther(Token& t);
    void TextMode(Token& t);
    void InTable(Token& t);
    void InTableAnythingElse(Token& t);
    void InTableText(Token& t);
    void InCaption(Token& t);
    void InColumnGroup(Token& t);
    void InTableBody(Token& t);
    void InRow(Token& t);
    void InCell(Token& t);
    void InTemplate(Token& t);
    void AfterBody(Token& t);
    void InFrameset(Token& t);
    void AfterFrameset(Token& t);
    void AfterAfterBody(Token& t);
    void AfterAfterFrameset(Token& t);

    // Stack of open elements.
    Element* Current() const { return open_.empty() ? nullptr : open_.back(); }
    Element* AdjustedCurrent() const;
    void Push(Element* e);
    // Keeps openCount_ and openUnknown_ in step with the stack.
    void CountOpen(const Element* e, int delta);
    // Whether an HTML element with the token's tag name is open.
    bool NameOpen(const Token& t) const;
    void Pop();
    void RemoveFromStack(Element* e);
    // Positions kept beside the stack for the "any other end tag" walk.
    void Track(const Element* e, int index);
    void Untrack(const Element* e, int index);
    void RebuildPositions();
    bool InStack(const Element* e) const { return e->OnOpenStack(); }
    int StackIndex(const Element* e) const;
    // Clears the elements' mark when the builder is done with its stack.
    void ReleaseOpenStack();
    // Walks of the stack count the entries they visit (see
    // StackEntriesVisited); the count joins the thread's total when Run ends.
    void CountVisits(std::size_t n) const { visits_ += n; }
    void PopUntil(Tag t);  // pops up to and including the last HTML t
    void PopUntilElement(Element* e);
    enum class Scope { Default, ListItem, Button, Table };
    bool InScope(Tag t, Scope s) const;
    bool InScopeElement(const Element* e, Scope s) const;
    bool InScopeName(const Token& t, Scope s) const;
    bool HasTemplateOnStack() const { return openCount_[static_cast<int>(Tag::template_)] > 0; }

    // Insertion.
    // Inline for the common case: no foster parenting, no override, a
    // current node that is no template.
    Location AppropriatePlace(Element* overrideTarget = nullptr) const {
        if (!overrideTarget && !fosterParenting_ && !open_.empty()) {
            Element* target = open_.back();
            if (!target->templateContent()) return {target, nullptr};
        }
        return AppropriatePlaceSlow(overrideTarget);
    }
    Location AppropriatePlaceSlow(Element* overrideTarget) const;
    std::unique_ptr<Element> CreateElement(const Token& t, Namespace ns);
    Element* InsertElement(const Token& t, Namespace ns = Namespace::Html);
    Element* InsertHtmlElement(Tag tag);  // a start tag without attributes
    void InsertCharacters(std::u16string_view s);
    void InsertComment(const Token& t, Node* parent = nullptr);
    void InsertAt(const Location& at, std::unique_ptr<Node> n) { at.parent->insertBefore(std::move(n), at.before); }
    void GenericText(Token& t, Tokenizer::State state);

    // Active formatting elements (null entries are markers).
    void PushFormatting(Element* e);
    void InsertMarker() { formatting_.push_back(nullptr); }
    void ClearFormattingToMarker();
    void ReconstructFormatting();
    int FormattingIndex(const Element* e) const;
    void RemoveFormatting(const Element* e);
    std::unique_ptr<Element> CloneForFormatting(const Element* e);
    bool AdoptionAgency(Token& t);  // false: act as "any other end tag"

    // The customisable select: a selected option's content is copied into
    // its select's selectedcontent element when the option is popped.
    void NoteSelectInsertion(Element* e);
    Element* NearestSelectOfOption(const Element* option);
    void MaybeCloneOptionIntoSelectedContent(Element* option);

    void GenerateImpliedEndTags(Tag except = Tag::Unknown);
    void GenerateAllImpliedEndTagsThoroughly();
    void ClosePElement();
    void CloseCell();
    void ResetInsertionMode();
    void ClearStackBackTo(std::initializer_list<Tag> tags);
    void FlushPendingTableText();

    bool IsSpecial(const Element* e) const;
    static bool IsMathMlTextIntegrationPoint(const Element* e);
    static bool IsHtmlIntegrationPoint(const Element* e);
    static bool SameName(const Element* e, const Token& t);

    Document& doc_;
    Node& root_;
    Element* context_;
    Element* fragmentRoot_ = nullptr;
    Tokenizer* tokenizer_ = nullptr;

    Mode mode_ = Mode::Initial;
    Mode originalMode_ = Mode::Initial;
    std::vector<Element*> open_;
    mutable std::uint64_t visits_ = 0;
    std::array<int, static_cast<int>(Tag::Count_)> openCount_{};
    // Open HTML elements of unknown tags, by local name: how many, and the
    // topmost one's stack index.
    struct UnknownOpen {
        int count;
        int top;
    };
    std::unordered_map<std::u16string, UnknownOpen> openUnknown_;
    // Beside open_: the index of the next lower element of the same HTML
    // name (-1 for none), the topmost such index per tag, and the indices
    // of the special elements. Stale after a change inside the stack;
    // rebuilt when next asked for.
    std::vector<int> prevSame_;
    std::array<int, static_cast<int>(Tag::Count_)> topTag_ = [] {
        std::array<int, static_cast<int>(Tag::Count_)> a;
        a.fill(-1);
        return a;
    }();
    std::vector<int> specials_;
    bool positionsStale_ = false;
    std::vector<Element*> formatting_;
    std::vector<Mode> templateModes_;
    Element* head_ = nullptr;
    Element* form_ = nullptr;
    bool framesetOk_ = true;
    bool fosterParenting_ = false;
    bool ignoreNextLf_ = false;
    // Whether the character run being processed may hold a NUL (a run
    // without one skips the search for it).
    bool charsMayHoldNul_ = true;
    bool stopped_ = false;
    std::vector<std::unique_ptr<Node>> graveyard_;  // detached, still referenced
    // Per select element: what decides which option is selected while the
    // parser builds it, and its selectedcontent. Empty until a select is
    // inserted, so that other pages pay nothing.
    struct SelectState {
        bool multiple = false;
        bool autoSelect = false;  // a drop-down: the first enabled option is selected by default
        Element* firstEnabled = nullptr;
        Element* lastSelected = nullptr;  // the last option with the selected attribute
        Element* selectedContent = nullptr;
    };
    std::unordered_map<const Element*, SelectState> selects_;
    // The last option parent whose nearest select was looked up: sibling
    // options share it, so long lists stay linear.
    const Node* optionParentMemo_ = nullptr;
    Element* optionSelectMemo_ = nullptr;
    std::u16string pendingTableText_;
    bool pendingTableTextHasNonSpace_ = false;
};

}  // namespace ql::html
