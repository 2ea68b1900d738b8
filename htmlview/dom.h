// The document object model of the HTML view and of the body cleaning: a
// small tree of nodes in the shape of the HTML standard's DOM, with UTF-16
// strings as the view's automation interface passes them.
//
// Ownership: a Document is held by std::shared_ptr; every node of its tree
// is owned by its parent (a template element owns its contents fragment).
// Raw Node pointers stay valid while the node is in the tree. Detaching a
// node hands back its ownership as std::unique_ptr<Node>.
//
// No routine here recurses over the tree: destruction, serialisation,
// all() and textContent() walk it iteratively, so arbitrarily deep trees
// are safe.
//
// Every change to the tree, to an attribute or to character data bumps
// Document::mutationCount(), which the layout engine compares with the
// count it last laid out.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "htmlview/ascii.h"
#include "htmlview/tags.h"

namespace ql::html {

class Document;
class DocumentFragment;
class Element;
class Text;
class Comment;
class DocumentType;

// Values follow the standard's nodeType numbers.
enum class NodeType : std::uint8_t {
    Element = 1,
    Text = 3,
    Comment = 8,
    Document = 9,
    DocumentType = 10,
    DocumentFragment = 11,
};

// Element namespaces.
enum class Namespace : std::uint8_t { Html, Svg, MathMl };

// Namespaces of attributes; only foreign elements' attributes carry one
// (xlink:href, xml:lang, xmlns, xmlns:xlink after the parser's adjustment).
enum class AttrNamespace : std::uint8_t { None, XLink, Xml, Xmlns };

std::u16string_view NamespaceUri(Namespace ns);
std::u16string_view NamespaceUri(AttrNamespace ns);

// Gives the free storage blocks that documents left (those of whole
// slabs) back to the heap, and the calling thread's storage for arrays
// made outside any document; documents the thread makes afterwards take
// each block fresh from the heap. Runs by itself when a thread ends,
// except in a Windows DLL, whose thread and process detach call it.
void ReleaseThreadNodePool();
// Gives the free blocks back as well: for measuring what one body's
// documents take.
void TrimThreadNodePool();
// Where documents' storage comes from: slabs of kStorageSlabBytes, aligned
// to kStorageBlockBytes, each carved into blocks of that size. The default
// is the C++ heap; a platform may give pages of its own that go back to
// the system as soon as a slab is all free. allocate returns null when
// there is no memory. Set before the first document is made.
inline constexpr std::size_t kStorageBlockBytes = 64 * 1024;
inline constexpr std::size_t kStorageSlabBytes = 16 * kStorageBlockBytes;
using StorageBlockAllocate = void* (*)();
using StorageBlockRelease = void (*)(void* slab);
void SetStorageBlockSource(StorageBlockAllocate allocate, StorageBlockRelease release);

// A document reached the storage limit its owner set (LimitStorage).
struct StorageFull : std::bad_alloc {
    const char* what() const noexcept override { return "document storage full"; }
};

namespace detail {

// Every document keeps its nodes, their attribute arrays and their text in
// storage of its own: blocks that it fills from one end, reusing what is
// freed by size, and gives back whole when the document and the last
// thing allocated from it are gone. A page's nodes are made and destroyed
// together, so this spares the heap one call per node and string, and
// keeps a page's nodes close together in memory.
class Arena;
Arena* NewArena();
// The document is gone: the storage goes once nothing allocated from it
// is left.
void ReleaseArena(Arena* arena) noexcept;
// Lets the arena take at most bytes more (0: no limit); ArenaCut tells
// whether an allocation was refused for that.
void LimitArena(Arena* arena, std::size_t bytes) noexcept;
bool ArenaCut(const Arena* arena) noexcept;
// From arena; a null arena stands for the thread's storage of its own,
// for arrays made outside any document.
void* ArenaAllocate(Arena* arena, std::size_t bytes);
// bytes as allocated; 0 when unknown (the bytes are then not reused).
void ArenaFree(void* p, std::size_t bytes) noexcept;

template <typename T>
struct ArenaAllocator {
    using value_type = T;
    // Copies and moves of a list keep to the list's own storage; every
    // storage frees what any other made, so allocators are interchangeable.
    using propagate_on_container_move_assignment = std::true_type;
    using is_always_equal = std::true_type;
    ArenaAllocator() = default;
    explicit ArenaAllocator(Arena* a) noexcept : arena(a) {}
    template <typename U>
    ArenaAllocator(const ArenaAllocator<U>& o) noexcept : arena(o.arena) {}
    T* allocate(std::size_t n) { return static_cast<T*>(ArenaAllocate(arena, n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { ArenaFree(p, n * sizeof(T)); }
    friend bool operator==(const ArenaAllocator&, const ArenaAllocator&) { return true; }
    Arena* arena = nullptr;
};

// UTF-16 text kept in a document's storage: a pointer and two lengths.
class ArenaText {
public:
    ArenaText() = default;
    ArenaText(const ArenaText&) = delete;
    ArenaText& operator=(const ArenaText&) = delete;
    ~ArenaText() { Release(); }
    std::u16string_view view() const { return {p_, size_}; }
    void Assign(Arena* arena, std::u16string_view s);
    void Append(Arena* arena, std::u16string_view s);

private:
    void Release() noexcept;
    char16_t* p_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
};

}  // namespace detail

enum class QuirksMode : std::uint8_t { NoQuirks, Quirks, LimitedQuirks };

// An attribute's local name, in 24 bytes: names of up to eight units (the
// most of them) are held in place, the long names pages use most (the
// mouse handlers the cleaning sets on every element, say) refer to one
// static copy, and other long names have a heap copy of their own.
class AttrName {
public:
    AttrName() noexcept : size_(0), kind_(kInline) {}
    AttrName(std::u16string_view s) : AttrName() { assign(s); }
    AttrName(const std::u16string& s) : AttrName() { assign(s); }
    AttrName(const char16_t* s) : AttrName() { assign(std::u16string_view(s)); }
    // Copies, moves and destruction are inline: every attribute of every
    // tag is copied from its token and destroyed with its element, and
    // only the rare long name of its own needs more than a copy of bytes.
    AttrName(const AttrName& o) {
        std::memcpy(static_cast<void*>(this), &o, sizeof *this);
        if (kind_ == kHeap) CopyHeap();
    }
    AttrName(AttrName&& o) noexcept {
        std::memcpy(static_cast<void*>(this), &o, sizeof *this);
        o.kind_ = kInline;
        o.size_ = 0;
    }
    ~AttrName() {
        if (kind_ == kHeap) Release();
    }
    AttrName& operator=(const AttrName& o) {
        if (kind_ != kHeap && o.kind_ != kHeap) {
            std::memcpy(static_cast<void*>(this), &o, sizeof *this);
            return *this;
        }
        return CopySlow(o);
    }
    AttrName& operator=(AttrName&& o) noexcept {
        if (this == &o) return *this;
        if (kind_ == kHeap) Release();
        std::memcpy(static_cast<void*>(this), &o, sizeof *this);
        o.kind_ = kInline;
        o.size_ = 0;
        return *this;
    }
    AttrName& operator=(std::u16string_view s) {
        assign(s);
        return *this;
    }
    AttrName& operator=(const std::u16string& s) {
        assign(s);
        return *this;
    }
    AttrName& operator=(const char16_t* s) {
        assign(std::u16string_view(s));
        return *this;
    }
    void assign(std::u16string_view s);

    std::u16string_view view() const { return {kind_ == kInline ? in_ : p_, size_}; }
    operator std::u16string_view() const { return view(); }
    std::u16string str() const { return std::u16string(view()); }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }

    friend bool operator==(const AttrName& a, const AttrName& b) { return a.view() == b.view(); }
    friend bool operator==(const AttrName& a, std::u16string_view b) { return a.view() == b; }
    friend bool operator==(const AttrName& a, const std::u16string& b) { return a.view() == b; }
    friend bool operator==(const AttrName& a, const char16_t* b) { return a.view() == b; }
    friend auto operator<=>(const AttrName& a, const AttrName& b) { return a.view() <=> b.view(); }

private:
    static constexpr std::uint8_t kInline = 0, kStatic = 1, kHeap = 2;
    static constexpr std::size_t kInlineUnits = 8;
    void Release() noexcept;
    // The copy constructor's: this holds o's bytes, pointer to o's copy.
    void CopyHeap();
    AttrName& CopySlow(const AttrName& o);
    union {
        char16_t in_[kInlineUnits];
        const char16_t* p_;
    };
    std::uint32_t size_;
    std::uint8_t kind_;
};

// The prefix of a foreign element's attribute after the parser's
// adjustment: xlink:href, xml:lang, xmlns:xlink.
enum class AttrPrefix : std::uint8_t { None, XLink, Xml, Xmlns };

// An attribute's value, in 24 bytes: values of up to eight units (most
// of a page's) are held in place; longer text lies in the storage of the
// element's document (Assign with its arena) rather than on the heap, so
// a page's values cost no heap call each and go with the page. Plain
// assignment and copies use the thread's storage.
class AttrValue {
public:
    AttrValue() noexcept : size_(0), capacity_(0) {}
    AttrValue(std::u16string_view s) : AttrValue() { Assign(nullptr, s); }
    AttrValue(const AttrValue& o) : AttrValue() { Assign(nullptr, o.view()); }
    AttrValue(AttrValue&& o) noexcept {
        std::memcpy(static_cast<void*>(this), &o, sizeof *this);
        o.size_ = o.capacity_ = 0;
    }
    ~AttrValue() {
        if (capacity_ > kInlineUnits) Release();
    }
    AttrValue& operator=(const AttrValue& o) {
        if (this != &o) Assign(nullptr, o.view());
        return *this;
    }
    AttrValue& operator=(AttrValue&& o) noexcept {
        if (this == &o) return *this;
        if (capacity_ > kInlineUnits) Release();
        std::memcpy(static_cast<void*>(this), &o, sizeof *this);
        o.size_ = o.capacity_ = 0;
        return *this;
    }
    AttrValue& operator=(std::u16string_view s) {
        Assign(nullptr, s);
        return *this;
    }
    AttrValue& operator=(const std::u16string& s) { return *this = std::u16string_view(s); }
    AttrValue& operator=(const char16_t* s) { return *this = std::u16string_view(s); }
    // Keeps the text's room for the next value.
    void Assign(detail::Arena* arena, std::u16string_view s) {
        if (s.size() <= kInlineUnits && capacity_ <= kInlineUnits) {
            // Copied unit by unit: most values are a few units.
            for (std::size_t i = 0; i < s.size(); ++i) in_[i] = s[i];
            size_ = static_cast<std::uint32_t>(s.size());
            return;
        }
        AssignSlow(arena, s);
    }
    void clear() noexcept { size_ = 0; }

    std::u16string_view view() const noexcept { return {capacity_ > kInlineUnits ? p_ : in_, size_}; }
    operator std::u16string_view() const noexcept { return view(); }
    std::u16string str() const { return std::u16string(view()); }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t size() const noexcept { return size_; }

    friend bool operator==(const AttrValue& a, const AttrValue& b) { return a.view() == b.view(); }
    friend bool operator==(const AttrValue& a, std::u16string_view b) { return a.view() == b; }
    friend bool operator==(const AttrValue& a, const std::u16string& b) { return a.view() == b; }
    friend bool operator==(const AttrValue& a, const char16_t* b) { return a.view() == b; }

private:
    static constexpr std::uint32_t kInlineUnits = 8;
    void AssignSlow(detail::Arena* arena, std::u16string_view s);
    void Release() noexcept;
    union {
        char16_t in_[kInlineUnits];
        char16_t* p_;
    };
    std::uint32_t size_;
    std::uint32_t capacity_;  // above kInlineUnits: p_ holds that many
};

struct Attribute {
    // User-provided, so that a new attribute in a list is built member by
    // member rather than zero-filled first (the cleaning adds four to every
    // element).
    Attribute() noexcept {}
    Attribute(AttrName n, std::u16string_view v, AttrNamespace space = AttrNamespace::None,
              AttrPrefix pre = AttrPrefix::None)
        : name(std::move(n)), value(v), ns(space), prefixId(pre) {}

    AttrName name;          // local name (lower case for HTML elements)
    AttrValue value;
    AttrNamespace ns = AttrNamespace::None;
    AttrPrefix prefixId = AttrPrefix::None;

    // "xlink", "xml", "xmlns" or empty.
    std::u16string_view prefix() const;
    // The qualified name as serialised: "prefix:name" or "name".
    std::u16string QualifiedName() const;
};

using AttributeList = std::vector<Attribute, detail::ArenaAllocator<Attribute>>;

class Node {
public:
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    NodeType type() const { return type_; }
    Document* ownerDocument() const { return ownerDocument_; }
    Node* parent() const { return parent_; }
    // The parent when it is an element, else null.
    Element* parentElement() const;

    // Children, in order, as an intrusive list.
    Node* firstChild() const { return firstChild_; }
    // The first child's previous link names the last child.
    Node* lastChild() const { return firstChild_ ? firstChild_->prev_ : nullptr; }
    Node* nextSibling() const { return next_; }
    Node* previousSibling() const { return parent_ && parent_->firstChild_ != this ? prev_ : nullptr; }
    bool hasChildNodes() const { return firstChild_ != nullptr; }
    // A snapshot of the children (O(n)).
    std::vector<Node*> childNodes() const;
    std::size_t childCount() const;

    // Range over the children: for (Node* c : node.children()) ...
    class ChildRange {
    public:
        class Iterator {
        public:
            explicit Iterator(Node* n) : n_(n) {}
            Node* operator*() const { return n_; }
            Iterator& operator++() {
                n_ = n_->nextSibling();
                return *this;
            }
            bool operator!=(const Iterator& o) const { return n_ != o.n_; }
            bool operator==(const Iterator& o) const { return n_ == o.n_; }

        private:
            Node* n_;
        };
        explicit ChildRange(Node* first) : first_(first) {}
        Iterator begin() const { return Iterator(first_); }
        Iterator end() const { return Iterator(nullptr); }

    private:
        Node* first_;
    };
    ChildRange children() const { return ChildRange(firstChild_); }

    // Tree changes. The node inserted must not be in a tree; ref must be a
    // child of this node (null appends). Return the inserted node.
    Node* appendChild(std::unique_ptr<Node> child);
    Node* insertBefore(std::unique_ptr<Node> child, Node* ref);
    // child must be a child of this node.
    std::unique_ptr<Node> removeChild(Node* child);
    // Detaches this node from its parent (must have one).
    std::unique_ptr<Node> Detach();
    // Removes and destroys every child.
    void RemoveAllChildren();
    // Moves every child of from, in order, after this node's own children
    // in one step (a parse's nodes into their place). from must not be
    // this node or one of its ancestors.
    void AdoptChildren(Node& from);

    // Pre-order successor within the subtree of root (root itself excluded
    // from the walk's end); null at the end. Template contents are not
    // entered.
    Node* NextInTree(const Node* root) const;

    // A copy of this node, and of its descendants too when deep, in the same
    // document and not in a tree. A template's contents are copied with it
    // when deep. Documents are not cloned (null).
    std::unique_ptr<Node> CloneNode(bool deep) const;

    // Concatenated text of all Text descendants (Text and Comment: own data).
    std::u16string textContent() const;

    Element* AsElement();
    const Element* AsElement() const;
    Text* AsText();
    const Text* AsText() const;

    // Nodes come from their document's storage (see detail::Arena).
    static void* operator new(std::size_t size, Document* owner);
    static void operator delete(void* p, Document* owner) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;

protected:
    Node(NodeType type, Document* owner) : type_(type), ownerDocument_(owner) {}
    void Touch() const;  // bumps the owner's mutation count
    friend class Document;

    // An element's namespace and tag, kept here beside the node type
    // where they cost no space.
    Namespace ns_ = Namespace::Html;
    Tag tag_ = Tag::Unknown;
    // Whether a tree builder holds this element on its stack of open
    // elements: membership in one read, however deep the stack.
    bool onOpenStack_ = false;

private:
    void DestroyChildren() noexcept;
    NodeType type_;
    // Whether this is its document's active element: set and cleared with
    // the document's pointer, so that an element destroyed after its
    // document does not read the document to find out.
    bool isActive_ = false;
    Document* ownerDocument_;
    Node* parent_ = nullptr;
    Node* firstChild_ = nullptr;
    Node* next_ = nullptr;
    Node* prev_ = nullptr;  // of the first child: the last child
};

class Text final : public Node {
public:
    std::u16string_view data() const { return data_.view(); }
    void setData(std::u16string_view data);
    void AppendData(std::u16string_view more);

private:
    Text(Document* owner, std::u16string_view data);
    friend class Document;
    detail::ArenaText data_;
};

class Comment final : public Node {
public:
    std::u16string_view data() const { return data_.view(); }
    void setData(std::u16string_view data);

private:
    Comment(Document* owner, std::u16string_view data);
    friend class Document;
    detail::ArenaText data_;
};

class DocumentType final : public Node {
public:
    const std::u16string& name() const { return name_; }
    const std::u16string& publicId() const { return publicId_; }
    const std::u16string& systemId() const { return systemId_; }

private:
    DocumentType(Document* owner, std::u16string name, std::u16string publicId,
                 std::u16string systemId)
        : Node(NodeType::DocumentType, owner),
          name_(std::move(name)),
          publicId_(std::move(publicId)),
          systemId_(std::move(systemId)) {}
    friend class Document;
    std::u16string name_, publicId_, systemId_;
};

class DocumentFragment final : public Node {
public:
    // For a template's contents: the template element; else null.
    Element* host() const { return host_; }

private:
    DocumentFragment(Document* owner, Element* host)
        : Node(NodeType::DocumentFragment, owner), host_(host) {}
    friend class Document;
    friend class Element;
    Element* host_;
};

class Element final : public Node {
public:
    // Local name: lower case for HTML elements; SVG names in their
    // standard case ("foreignObject").
    const std::u16string& localName() const { return *localName_; }
    Namespace ns() const { return ns_; }
    // The HTML tag of an HTML element (Tag::Unknown for others and for
    // foreign elements: test ns() first or use Is()).
    Tag tag() const { return tag_; }
    bool Is(Tag t) const { return tag_ == t && ns_ == Namespace::Html; }
    bool IsHtml() const { return ns_ == Namespace::Html; }
    // The standard's tagName: upper case for HTML elements.
    std::u16string tagName() const;

    // Attributes, in source order.
    const AttributeList& attributes() const { return attributes_; }
    // By qualified name, ASCII case-insensitively for HTML elements (as
    // the standard does for HTML elements of HTML documents).
    const Attribute* FindAttribute(std::u16string_view name) const;
    bool hasAttribute(std::u16string_view name) const { return FindAttribute(name) != nullptr; }
    // The value, or the empty string when the attribute is absent.
    std::u16string getAttribute(std::u16string_view name) const;
    // Sets or adds (appended at the end); the name is lower-cased for HTML
    // elements.
    void setAttribute(std::u16string_view name, std::u16string value);
    // Returns whether an attribute was removed.
    bool removeAttribute(std::u16string_view name);
    // setAttribute(name, value) for each of names in turn, in one pass over
    // the attributes (the cleaning sets four handlers on every element).
    // The names must be distinct and free of upper-case letters.
    void SetAttributes(std::initializer_list<std::u16string_view> names, std::u16string_view value);
    // The same with the names resolved once by the caller, for a loop over
    // many elements.
    void SetAttributes(std::span<const AttrName> names, std::u16string_view value);

    std::u16string id() const { return getAttribute(u"id"); }
    void setId(std::u16string v) { setAttribute(u"id", std::move(v)); }
    std::u16string className() const { return getAttribute(u"class"); }
    void setClassName(std::u16string v) { setAttribute(u"class", std::move(v)); }

    // The four mouse event-handler properties, backed by their content
    // attributes: reading gives the attribute value ("" when absent),
    // writing sets the attribute (the empty string leaves it present with
    // an empty value).
    std::u16string onclick() const { return getAttribute(u"onclick"); }
    void set_onclick(std::u16string v) { setAttribute(u"onclick", std::move(v)); }
    std::u16string onmousemove() const { return getAttribute(u"onmousemove"); }
    void set_onmousemove(std::u16string v) { setAttribute(u"onmousemove", std::move(v)); }
    std::u16string onmouseover() const { return getAttribute(u"onmouseover"); }
    void set_onmouseover(std::u16string v) { setAttribute(u"onmouseover", std::move(v)); }
    std::u16string onmouseout() const { return getAttribute(u"onmouseout"); }
    void set_onmouseout(std::u16string v) { setAttribute(u"onmouseout", std::move(v)); }

    // The standard's fragment serialisation of the children (of the
    // contents, for a template).
    std::u16string innerHTML() const;
    // The element itself serialised with its children.
    std::u16string outerHTML() const;
    // Replaces the children (the contents, for a template) by the result
    // of the fragment parsing algorithm with this element as context.
    void SetInnerHTML(std::u16string_view html);

    // Every element inside this one, in document order, not this element
    // itself (template contents are not included).
    std::vector<Element*> all() const;

    ~Element() override;

    // A template's contents fragment; null for other elements.
    DocumentFragment* templateContent() const { return content_.get(); }

    // Parser internals: direct access, without the lower-casing and
    // duplicate check of setAttribute.
    AttributeList& MutableAttributes() {
        Touch();
        return attributes_;
    }
    bool OnOpenStack() const { return onOpenStack_; }
    void SetOnOpenStack(bool on) { onOpenStack_ = on; }

private:
    Element(Document* owner, std::u16string localName, Namespace ns);
    Element(Document* owner, std::u16string_view localName, Tag tag);
    friend class Document;
    friend class Node;  // the destructor splices template contents
    // The static name of a known HTML tag, or a copy of its own in the
    // document's storage.
    bool OwnsName() const { return ns_ != Namespace::Html || tag_ == Tag::Unknown; }
    void SetName(std::u16string&& localName);
    const std::u16string* localName_;
    AttributeList attributes_;
    std::unique_ptr<DocumentFragment> content_;
};

// The event object of an error event on the window.
class Event {
public:
    // Unset until a handler writes it; true marks the error as handled.
    std::optional<bool> returnValue;
    std::u16string type;  // "error"
};

class Window {
public:
    using ErrorHandler = std::function<void(const std::u16string& description,
                                            const std::u16string& url, std::int32_t line)>;
    // The window's error event: called for every script error.
    ErrorHandler onerror;

    // Fires the error event: makes a new event() current, calls onerror
    // and returns whether the error was marked handled (returnValue true).
    // The event stays current after the call, until the next one.
    bool RaiseError(const std::u16string& description, const std::u16string& url,
                    std::int32_t line);

    // The current event: the last one raised, or null before any.
    std::shared_ptr<Event> event() const { return event_; }

    Document* document() const { return document_; }

private:
    explicit Window(Document* d) : document_(d) {}
    friend class Document;
    Document* document_;
    std::shared_ptr<Event> event_;
};

class Document final : public Node, public std::enable_shared_from_this<Document> {
public:
    // A new empty document (no children), ready ("complete").
    static std::shared_ptr<Document> Create();
    ~Document() override;

    // Node factories: the nodes belong to this document and are not yet
    // in a tree.
    std::unique_ptr<Element> CreateElement(std::u16string localName,
                                           Namespace ns = Namespace::Html);
    // Parser internals: an HTML element whose tag the tokenizer already
    // looked up (tag must be LookupTag(localName)). The name is copied
    // only for an unknown tag.
    std::unique_ptr<Element> CreateHtmlElement(std::u16string_view localName, Tag tag);
    std::unique_ptr<Text> CreateTextNode(std::u16string_view data);
    std::unique_ptr<Comment> CreateComment(std::u16string_view data);
    std::unique_ptr<DocumentType> CreateDocumentType(std::u16string name, std::u16string publicId,
                                                     std::u16string systemId);
    std::unique_ptr<DocumentFragment> CreateDocumentFragment();

    // The root element, or null.
    Element* documentElement() const;
    // The first body or frameset child of the html root element, or null.
    Element* body() const;
    Element* head() const;

    // "complete" for every document of ours (parsing is synchronous).
    // SetReadyState lets tests stand for a document still loading.
    const std::u16string& readyState() const { return readyState_; }
    void SetReadyState(std::u16string state) { readyState_ = std::move(state); }

    // For "about:blank" (ASCII case-insensitive), a new document holding
    // the empty page (html, head, body), already complete; for any other
    // address null (we load nothing). options are ignored.
    std::shared_ptr<Document> createDocumentFromUrl(const std::u16string& url,
                                                    const std::u16string& options);

    // Replaces the whole content by the result of parsing html as a
    // complete document.
    void Write(std::u16string_view html);

    Window* parentWindow() { return &window_; }

    QuirksMode quirksMode() const { return quirksMode_; }
    void SetQuirksMode(QuirksMode m) { quirksMode_ = m; }

    // Activation. onbeforeactivate runs before an element becomes active;
    // returning false cancels the activation.
    std::function<bool()> onbeforeactivate;
    // Fires onbeforeactivate (when set) and, unless it returned false,
    // makes element the active element. Returns whether it did.
    bool RequestActivation(Element* element);
    // The active element: the one last activated while still in the
    // document, else the body (null when there is none).
    Element* activeElement() const;

    // Increases on every change of the tree, attributes or text.
    std::uint64_t mutationCount() const { return mutationCount_; }
    void NoteMutation() { ++mutationCount_; }

    // The full document serialised (doctype, comments and root element).
    std::u16string Serialize() const;

    // The length of the text the parser last built this document from: a
    // hint for the size of its serialisation.
    std::size_t SourceLength() const { return sourceLength_; }
    void SetSourceLength(std::size_t n) { sourceLength_ = n; }

    // The storage of this document's nodes.
    detail::Arena* arena() const { return arena_; }
    // Lets the document take at most bytes more storage (0: no limit).
    // Past it, making a node or a text throws StorageFull; a parse into
    // the document stops there and keeps what it built (StorageCut).
    void LimitStorage(std::size_t bytes) noexcept { detail::LimitArena(arena_, bytes); }
    bool StorageCut() const noexcept { return detail::ArenaCut(arena_); }

    // A document itself lives on the heap, outside its storage.
    static void* operator new(std::size_t size) { return ::operator new(size); }
    static void operator delete(void* p) noexcept { ::operator delete(p); }

private:
    Document();
    void SetActive(Element* element);
    friend class Node;
    detail::Arena* arena_;
    std::size_t sourceLength_ = 0;
    Window window_;
    std::u16string readyState_ = u"complete";
    QuirksMode quirksMode_ = QuirksMode::NoQuirks;
    Element* active_ = nullptr;
    std::uint64_t mutationCount_ = 0;
};

// Inline: the parser touches the document for every node it inserts.
inline void Node::Touch() const {
    if (ownerDocument_) ownerDocument_->NoteMutation();
    else if (type_ == NodeType::Document)
        static_cast<Document*>(const_cast<Node*>(this))->NoteMutation();
}

inline Node* Node::insertBefore(std::unique_ptr<Node> child, Node* ref) {
    assert(child && !child->parent_);
    assert(!ref || ref->parent_ == this);
    Node* c = child.release();
    c->parent_ = this;
    if (!firstChild_) {
        c->prev_ = c;
        c->next_ = nullptr;
        firstChild_ = c;
    } else if (!ref) {
        Node* last = firstChild_->prev_;
        c->prev_ = last;
        c->next_ = nullptr;
        last->next_ = c;
        firstChild_->prev_ = c;
    } else {
        c->next_ = ref;
        c->prev_ = ref->prev_;
        if (ref == firstChild_) firstChild_ = c;
        else ref->prev_->next_ = c;
        ref->prev_ = c;
    }
    Touch();
    return c;
}

inline Element* Node::AsElement() {
    return type_ == NodeType::Element ? static_cast<Element*>(this) : nullptr;
}
inline const Element* Node::AsElement() const {
    return type_ == NodeType::Element ? static_cast<const Element*>(this) : nullptr;
}
inline Text* Node::AsText() { return type_ == NodeType::Text ? static_cast<Text*>(this) : nullptr; }
inline const Text* Node::AsText() const {
    return type_ == NodeType::Text ? static_cast<const Text*>(this) : nullptr;
}

}  // namespace ql::html
