#include "htmlview/dom.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace ql::html {

std::u16string_view NamespaceUri(Namespace ns) {
    switch (ns) {
        case Namespace::Html: return u"http://www.w3.org/1999/xhtml";
        case Namespace::Svg: return u"http://www.w3.org/2000/svg";
        case Namespace::MathMl: return u"http://www.w3.org/1998/Math/MathML";
    }
    return {};
}

std::u16string_view NamespaceUri(AttrNamespace ns) {
    switch (ns) {
        case AttrNamespace::None: return {};
        case AttrNamespace::XLink: return u"http://www.w3.org/1999/xlink";
        case AttrNamespace::Xml: return u"http://www.w3.org/XML/1998/namespace";
        case AttrNamespace::Xmlns: return u"http://www.w3.org/2000/xmlns/";
    }
    return {};
}

namespace {

// Names longer than a string holds without a heap block (seven UTF-16
// units), as pages and the cleaning use them.
constexpr std::u16string_view kKnownNames[] = {
    u"onmousemove", u"onmouseover", u"onmouseout", u"onmousedown", u"onmouseup",
    u"onmouseenter", u"onmouseleave", u"ondblclick", u"onkeydown", u"onkeypress",
    u"onchange", u"onsubmit", u"oncontextmenu", u"cellpadding", u"cellspacing",
    u"background", u"http-equiv", u"encoding", u"definitionURL", u"tabindex",
    u"disabled", u"selected", u"readonly", u"maxlength", u"accesskey",
    u"placeholder", u"autocomplete", u"autofocus", u"frameborder", u"scrolling",
    u"marginwidth", u"marginheight", u"leftmargin", u"topmargin", u"contenteditable",
    u"xlink:href", u"preserveAspectRatio", u"gradientUnits", u"stroke-width",
};

// The known names by a hash of their length and a few units, built at
// compile time: the cleaning gives every element three of them, so a name
// is found with a probe or two rather than a pass over the list.
constexpr std::size_t kKnownSlots = 128;

constexpr std::size_t KnownHash(std::u16string_view s) {
    const std::size_t n = s.size();
    return (n * 37 + s[2] * 11 + s[n - 2] * 5 + s[n - 1]) & (kKnownSlots - 1);
}

constexpr auto kKnownTable = [] {
    std::array<std::uint8_t, kKnownSlots> t{};  // index + 1; 0 is empty
    for (std::size_t i = 0; i < std::size(kKnownNames); ++i) {
        std::size_t at = KnownHash(kKnownNames[i]);
        while (t[at]) at = (at + 1) & (kKnownSlots - 1);
        t[at] = static_cast<std::uint8_t>(i + 1);
    }
    return t;
}();

// The static copy of s, or null; s is longer than three units.
const std::u16string_view* FindKnownName(std::u16string_view s) {
    for (std::size_t at = KnownHash(s);; at = (at + 1) & (kKnownSlots - 1)) {
        const std::uint8_t i = kKnownTable[at];
        if (!i) return nullptr;
        const std::u16string_view& k = kKnownNames[i - 1];
        if (k.size() == s.size() && std::memcmp(k.data(), s.data(), s.size() * sizeof(char16_t)) == 0) return &k;
    }
}

}  // namespace

void AttrName::Release() noexcept {
    if (kind_ == kHeap) delete[] p_;
    kind_ = kInline;
    size_ = 0;
}

void AttrName::assign(std::u16string_view s) {
    if (s.size() > UINT32_MAX) throw std::length_error("attribute name too long");
    if (s.size() <= kInlineUnits) {
        // s may lie in this name's own heap copy.
        char16_t tmp[kInlineUnits];
        std::copy(s.begin(), s.end(), tmp);
        Release();
        std::copy(tmp, tmp + s.size(), in_);
        size_ = static_cast<std::uint32_t>(s.size());
        return;
    }
    if (const std::u16string_view* k = FindKnownName(s)) {
        Release();
        p_ = k->data();
        size_ = static_cast<std::uint32_t>(k->size());
        kind_ = kStatic;
        return;
    }
    auto* copy = new char16_t[s.size()];
    std::copy(s.begin(), s.end(), copy);
    Release();
    p_ = copy;
    size_ = static_cast<std::uint32_t>(s.size());
    kind_ = kHeap;
}

void AttrName::CopyHeap() {
    const std::u16string_view from(p_, size_);
    kind_ = kInline;
    size_ = 0;
    assign(from);
}

AttrName& AttrName::CopySlow(const AttrName& o) {
    if (this == &o) return *this;
    if (o.kind_ == kHeap) {
        assign(o.view());
        return *this;
    }
    Release();
    std::memcpy(static_cast<void*>(this), &o, sizeof *this);
    return *this;
}

std::u16string_view Attribute::prefix() const {
    switch (prefixId) {
        case AttrPrefix::None: return {};
        case AttrPrefix::XLink: return u"xlink";
        case AttrPrefix::Xml: return u"xml";
        case AttrPrefix::Xmlns: return u"xmlns";
    }
    return {};
}

std::u16string Attribute::QualifiedName() const {
    const std::u16string_view prefix = this->prefix();
    if (prefix.empty()) return name.str();
    std::u16string q(prefix);
    q += u':';
    q += name;
    return q;
}

// Storage ------------------------------------------------------------------

namespace detail {
namespace {

// Under AddressSanitizer every allocation goes to the heap on its own, so
// that a use after free is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define QL_ARENA 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QL_ARENA 0
#endif
#endif
#ifndef QL_ARENA
#define QL_ARENA 1
#endif

// Blocks are aligned to their size, so that the storage an allocation
// came from is found from its address alone.
constexpr std::size_t kBlock = kStorageBlockBytes;
constexpr std::size_t kGrain = 16;
// Larger allocations (long text, big attribute arrays) go to the heap.
constexpr std::size_t kMaxSmall = 2048;
constexpr std::size_t kClasses = kMaxSmall / kGrain + 1;
// Blocks are carved from slabs of this many: one heap call per slab, and
// a plain one (the alignment is found inside it), since an aligned request
// of its own for each block went to mmap and munmap every time with
// glibc's defaults, and faulted its pages in again for every document.
constexpr std::size_t kSlabBlocks = kStorageSlabBytes / kStorageBlockBytes;
static_assert(kSlabBlocks * kBlock == kStorageSlabBytes);
// Free blocks kept for the next documents, of any thread: a pop-up body's
// scratch document and its view's document fit many times over, and a
// page of a megabyte or two; past this, a slab whose blocks are all free
// goes back to the heap.
constexpr std::size_t kCachedBlocks = 128;

constexpr std::size_t ClassOf(std::size_t bytes) { return (bytes + kGrain - 1) / kGrain; }

struct FreeItem {
    FreeItem* next;
};

struct Slab;

struct BlockHeader {
    Arena* arena;
    BlockHeader* next;  // the arena's blocks, or the free blocks
    BlockHeader* prev;  // the free blocks
    Slab* slab;         // set once, when the slab is carved
};
constexpr std::size_t kHeader = (sizeof(BlockHeader) + kGrain - 1) / kGrain * kGrain;

struct Slab {
    void* raw;            // as the heap (or the platform's source) gave it
    std::size_t cached;   // of its blocks, how many are free
    Slab* nextRelease;
    StorageBlockRelease releasedBy;  // null: the heap
    BlockHeader* Block(std::size_t i) const {
        const auto base = (reinterpret_cast<std::uintptr_t>(raw) + kBlock - 1) & ~(kBlock - 1);
        return reinterpret_cast<BlockHeader*>(base + i * kBlock);
    }
};

// The free blocks of the process, shared by its threads, since a document
// may end on another thread than the one that made it. Trivially
// destructible, so that it stays usable while static objects are
// destroyed; a spin lock, held for a few pointer moves, since MinGW's
// win32 thread model has no std::mutex.
struct BlockPool {
    BlockHeader* head;
    std::size_t count;
    std::atomic_flag busy;
};
constinit BlockPool g_pool{nullptr, 0, ATOMIC_FLAG_INIT};

class PoolLock {
public:
    PoolLock() {
        while (g_pool.busy.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~PoolLock() { g_pool.busy.clear(std::memory_order_release); }
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;
};

// Under the lock.
void PushFree(BlockHeader* b) noexcept {
    b->arena = nullptr;
    b->prev = nullptr;
    b->next = g_pool.head;
    if (g_pool.head) g_pool.head->prev = b;
    g_pool.head = b;
    ++g_pool.count;
    ++b->slab->cached;
}
void Unlink(BlockHeader* b) noexcept {
    if (b->prev) b->prev->next = b->next;
    else g_pool.head = b->next;
    if (b->next) b->next->prev = b->prev;
    --g_pool.count;
    --b->slab->cached;
}
// Takes a slab whose blocks are all free out of the pool.
void UnlinkSlab(Slab* slab) noexcept {
    for (std::size_t i = 0; i < kSlabBlocks; ++i) Unlink(slab->Block(i));
}
// A platform's own source of slabs (SetStorageBlockSource), or none: the
// heap.
std::atomic<StorageBlockAllocate> g_allocateSlab{nullptr};
std::atomic<StorageBlockRelease> g_releaseSlab{nullptr};

// A slab of the source is aligned to the block already; one of the heap is
// asked one block more, and its blocks start where the alignment is.
void* NewSlabStorage(StorageBlockRelease* releasedBy) {
    *releasedBy = g_releaseSlab.load(std::memory_order_acquire);
    if (StorageBlockAllocate allocate = g_allocateSlab.load(std::memory_order_acquire); allocate && *releasedBy) {
        if (void* raw = allocate()) return raw;
        throw std::bad_alloc();
    }
    *releasedBy = nullptr;
    return ::operator new(kSlabBlocks * kBlock + kBlock - 1);
}

void DeleteSlab(Slab* slab) noexcept {
    if (slab->releasedBy) slab->releasedBy(slab->raw);
    else ::operator delete(slab->raw);
    delete slab;
}

// Set on a thread once it has given its storage back (it is ending, or a
// measurement wants each document to pay for its own blocks): its
// documents then take each block from the heap on its own, and give it
// back on its own.
thread_local bool t_closed = false;

void* NewBlock() {
    if (t_closed) {
        auto* b = static_cast<BlockHeader*>(::operator new(kBlock, std::align_val_t(kBlock)));
        b->slab = nullptr;
        return b;
    }
    {
        PoolLock lock;
        if (BlockHeader* b = g_pool.head) {
            Unlink(b);
            return b;
        }
    }
    // The record first, then the slab: when either throws, nothing is
    // left behind.
    auto slab = std::make_unique<Slab>(Slab{nullptr, 0, nullptr, nullptr});
    slab->raw = NewSlabStorage(&slab->releasedBy);
    for (std::size_t i = 0; i < kSlabBlocks; ++i) slab->Block(i)->slab = slab.get();
    BlockHeader* first = slab->Block(0);
    PoolLock lock;
    for (std::size_t i = 1; i < kSlabBlocks; ++i) PushFree(slab->Block(i));
    slab.release();
    return first;
}

void DeleteBlock(void* p) noexcept {
    auto* b = static_cast<BlockHeader*>(p);
    Slab* slab = b->slab;
    if (!slab) {
        ::operator delete(p, std::align_val_t(kBlock));
        return;
    }
    {
        PoolLock lock;
        PushFree(b);
        if (slab->cached < kSlabBlocks || g_pool.count <= kCachedBlocks) return;
        UnlinkSlab(slab);
    }
    DeleteSlab(slab);
}

// Gives back every slab whose blocks are all free.
void DrainCache() noexcept {
    Slab* release = nullptr;
    {
        PoolLock lock;
        for (BlockHeader* b = g_pool.head; b; b = b->next) {
            Slab* slab = b->slab;
            if (slab->cached == kSlabBlocks) {
                slab->cached = kSlabBlocks + 1;  // listed
                slab->nextRelease = release;
                release = slab;
            }
        }
        for (Slab* slab = release; slab; slab = slab->nextRelease) {
            slab->cached = kSlabBlocks;
            UnlinkSlab(slab);
        }
    }
    while (release) {
        Slab* next = release->nextRelease;
        DeleteSlab(release);
        release = next;
    }
}

// In a Windows DLL a thread_local with a destructor would keep the module
// loaded until the thread ends, so there the module calls
// ReleaseThreadNodePool from its thread and process detach instead.
#if defined(_WIN32)
void Arm() {}
#else
struct Drainer {
    bool armed = false;
    ~Drainer() { ReleaseThreadNodePool(); }
};
thread_local Drainer t_drainer;
void Arm() { t_drainer.armed = true; }  // constructs the drainer of this thread
#endif

}  // namespace

class Arena {
public:
    // The arena lives at the start of its first block, after the header:
    // a document costs no allocation of its own beyond a block, which
    // comes from the thread's cache.
    static Arena* Create() {
        Arm();
        auto* h = static_cast<BlockHeader*>(NewBlock());
        auto* arena = new (reinterpret_cast<char*>(h) + kHeader) Arena();
        h->arena = arena;
        h->next = nullptr;
        arena->blocks_ = h;
        constexpr std::size_t self = (sizeof(Arena) + kGrain - 1) / kGrain * kGrain;
        arena->cur_ = reinterpret_cast<char*>(h) + kHeader + self;
        arena->end_ = reinterpret_cast<char*>(h) + kBlock;
        return arena;
    }

    void* Allocate(std::size_t bytes) {
        const std::size_t c = ClassOf(bytes ? bytes : 1);
        if (FreeItem* f = free_[c]) {
            free_[c] = f->next;
            ++live_;
            return f;
        }
        const std::size_t size = c * kGrain;
        // Counted only once it is there: a block that cannot be had must not
        // leave a count that keeps the arena, and all its blocks, for ever.
        if (static_cast<std::size_t>(end_ - cur_) < size) Grow();
        void* p = cur_;
        cur_ += size;
        ++live_;
        return p;
    }

    void Free(void* p, std::size_t bytes) noexcept {
        if (bytes && !ownerGone_) {
            auto* f = static_cast<FreeItem*>(p);
            const std::size_t c = ClassOf(bytes);
            f->next = free_[c];
            free_[c] = f;
        }
        if (--live_ == 0 && ownerGone_) Destroy();
    }

    // Storage taken from outside the arena's free lists: whole blocks, and
    // the large allocations that go to the heap. Past the limit (0: none)
    // nothing more is taken, and the arena is marked cut.
    void Take(std::size_t bytes) {
        if (limit_ != 0 && (taken_ >= limit_ || bytes > limit_ - taken_)) {
            cut_ = true;
            throw StorageFull();
        }
        taken_ += bytes;
    }
    void Limit(std::size_t bytes) noexcept { limit_ = bytes == 0 ? 0 : taken_ + bytes; }
    bool Cut() const noexcept { return cut_; }

    void ReleaseOwner() noexcept {
        ownerGone_ = true;
        if (live_ == 0) Destroy();
    }

    static Arena* Of(const void* p) {
        return reinterpret_cast<BlockHeader*>(reinterpret_cast<std::uintptr_t>(p) & ~(kBlock - 1))->arena;
    }

private:
#if defined(__GNUC__)
    [[gnu::noinline]]
#endif
    void Grow() {
        Arm();
        Take(kBlock);
        auto* h = static_cast<BlockHeader*>(NewBlock());
        h->arena = this;
        h->next = blocks_;
        blocks_ = h;
        cur_ = reinterpret_cast<char*>(h) + kHeader;
        end_ = reinterpret_cast<char*>(h) + kBlock;
    }

    void Destroy() noexcept {
        // The first block, which holds the arena, goes last.
        BlockHeader* own = nullptr;
        for (BlockHeader* h = blocks_; h;) {
            BlockHeader* next = h->next;
            if (next) DeleteBlock(h);
            else own = h;
            h = next;
        }
        DeleteBlock(own);  // the arena needs no destructor: see below
    }

    FreeItem* free_[kClasses] = {};
    char* cur_ = nullptr;
    char* end_ = nullptr;
    BlockHeader* blocks_ = nullptr;
    std::size_t live_ = 0;
    std::size_t taken_ = 0;
    std::size_t limit_ = 0;
    bool ownerGone_ = false;
    bool cut_ = false;
    Arena() = default;
};

// Its storage goes back as a block, without a destructor call.
static_assert(std::is_trivially_destructible_v<Arena>);

namespace {
// Storage for arrays made outside any document (a default-constructed
// list): it lives while they do.
thread_local Arena* t_loose = nullptr;
}  // namespace

Arena* NewArena() { return Arena::Create(); }

void ReleaseArena(Arena* arena) noexcept {
    if (arena) arena->ReleaseOwner();
}

void LimitArena(Arena* arena, std::size_t bytes) noexcept {
    if (arena) arena->Limit(bytes);
}

bool ArenaCut(const Arena* arena) noexcept { return arena && arena->Cut(); }

void* ArenaAllocate(Arena* arena, std::size_t bytes) {
    if (!QL_ARENA || bytes > kMaxSmall) {
        if (arena) arena->Take(bytes);
        return ::operator new(bytes);
    }
    if (!arena) {
        if (!t_loose) t_loose = NewArena();
        arena = t_loose;
        void* p = arena->Allocate(bytes);
        return p;
    }
    return arena->Allocate(bytes);
}

namespace {

// ArenaAllocate inlined, for the nodes and text of a tree being built:
// one of these per node and per run of text.
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline void* AllocateFast(Arena* arena, std::size_t bytes) {
    if (!QL_ARENA || bytes > kMaxSmall || !arena) return ArenaAllocate(arena, bytes);
    return arena->Allocate(bytes);
}

}  // namespace

void ArenaFree(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    if (!QL_ARENA || bytes > kMaxSmall) {
        ::operator delete(p);
        return;
    }
    Arena::Of(p)->Free(p, bytes);
}

void ArenaText::Assign(Arena* arena, std::u16string_view s) {
    if (s.size() > capacity_) {
        Release();
        if (s.size() > UINT32_MAX) throw std::length_error("text too long");
        p_ = static_cast<char16_t*>(AllocateFast(arena, s.size() * sizeof(char16_t)));
        capacity_ = static_cast<std::uint32_t>(s.size());
    }
    // The text between two tags is often a unit or two: copied without a
    // call.
    if (s.size() <= 4) {
        for (std::size_t i = 0; i < s.size(); ++i) p_[i] = s[i];
    } else {
        std::memcpy(p_, s.data(), s.size() * sizeof(char16_t));
    }
    size_ = static_cast<std::uint32_t>(s.size());
}

void ArenaText::Append(Arena* arena, std::u16string_view s) {
    const std::size_t need = static_cast<std::size_t>(size_) + s.size();
    if (need > capacity_) {
        if (need > UINT32_MAX) throw std::length_error("text too long");
        std::size_t cap = std::max<std::size_t>(need, static_cast<std::size_t>(capacity_) * 2);
        cap = std::min<std::size_t>(std::max<std::size_t>(cap, 8), UINT32_MAX);
        auto* p = static_cast<char16_t*>(ArenaAllocate(arena, cap * sizeof(char16_t)));
        if (size_) std::memcpy(p, p_, size_ * sizeof(char16_t));
        const std::uint32_t size = size_;
        Release();
        p_ = p;
        size_ = size;
        capacity_ = static_cast<std::uint32_t>(cap);
    }
    if (!s.empty()) std::memcpy(p_ + size_, s.data(), s.size() * sizeof(char16_t));
    size_ = static_cast<std::uint32_t>(need);
}

}  // namespace detail

void AttrValue::AssignSlow(detail::Arena* arena, std::u16string_view s) {
    if (s.size() > std::max(capacity_, kInlineUnits)) {
        if (s.size() > UINT32_MAX) throw std::length_error("attribute value too long");
        auto* p = static_cast<char16_t*>(detail::ArenaAllocate(arena, s.size() * sizeof(char16_t)));
        std::memcpy(p, s.data(), s.size() * sizeof(char16_t));
        if (capacity_ > kInlineUnits) Release();
        p_ = p;
        capacity_ = static_cast<std::uint32_t>(s.size());
    } else {
        // s may be this value's own text.
        char16_t* d = capacity_ > kInlineUnits ? p_ : in_;
        if (!s.empty()) std::memmove(d, s.data(), s.size() * sizeof(char16_t));
    }
    size_ = static_cast<std::uint32_t>(s.size());
}

void AttrValue::Release() noexcept {
    detail::ArenaFree(p_, capacity_ * sizeof(char16_t));
    size_ = capacity_ = 0;
}

namespace detail {

void ArenaText::Release() noexcept {
    if (p_) ArenaFree(p_, capacity_ * sizeof(char16_t));
    p_ = nullptr;
    size_ = capacity_ = 0;
}

}  // namespace detail

void TrimThreadNodePool() { detail::DrainCache(); }

void SetStorageBlockSource(StorageBlockAllocate allocate, StorageBlockRelease release) {
    // Both or neither: a slab goes back to where it came from (each slab
    // keeps its own release, so slabs made before a change still do).
    if (!allocate || !release) allocate = nullptr, release = nullptr;
    detail::g_releaseSlab.store(release, std::memory_order_release);
    detail::g_allocateSlab.store(allocate, std::memory_order_release);
}

void ReleaseThreadNodePool() {
    detail::t_closed = true;
    detail::DrainCache();
    if (detail::t_loose) {
        detail::t_loose->ReleaseOwner();
        detail::t_loose = nullptr;
    }
}

void* Node::operator new(std::size_t size, Document* owner) {
    return detail::AllocateFast(owner ? owner->arena() : nullptr, size);
}

void Node::operator delete(void* p, Document*) noexcept { detail::ArenaFree(p, 0); }

void Node::operator delete(void* p, std::size_t size) noexcept { detail::ArenaFree(p, size); }

// Node ---------------------------------------------------------------------

// Small, so that the final types' destructors take it in: the children go
// first, bottom-up, so most nodes are leaves when they are destroyed.
Node::~Node() {
    if (isActive_) ownerDocument_->active_ = nullptr;
    if (firstChild_) DestroyChildren();
}

#if defined(__GNUC__)
[[gnu::noinline]]
#endif
void Node::DestroyChildren() noexcept {
    // Bottom-up and without recursion: a deep tree must not exhaust the
    // stack. Template contents are spliced in as ordinary children first.
    Node* n = firstChild_;
    while (n) {
        if (n->type_ == NodeType::Element) {
            auto* e = static_cast<Element*>(n);
            if (e->content_ && e->content_->firstChild_) {
                Node* c = e->content_.get();
                // Prepend the contents' children to e's own children (the
                // previous links no longer matter here).
                Node* first = c->firstChild_;
                Node* last = first;
                for (Node* k = first; k; k = k->next_) {
                    k->parent_ = e;
                    last = k;
                }
                last->next_ = e->firstChild_;
                e->firstChild_ = first;
                c->firstChild_ = nullptr;
            }
        }
        if (n->firstChild_) {
            n = n->firstChild_;
            continue;
        }
        Node* p = n->parent_;
        Node* next = n->next_;
        p->firstChild_ = next;
        n->parent_ = nullptr;
        n->next_ = nullptr;
        // By the final types, so that the calls are direct.
        switch (n->type_) {
            case NodeType::Element: delete static_cast<Element*>(n); break;
            case NodeType::Text: delete static_cast<Text*>(n); break;
            default: delete n; break;
        }
        n = next ? next : (p == this ? nullptr : p);
    }
}

Element* Node::parentElement() const {
    return parent_ && parent_->type_ == NodeType::Element ? static_cast<Element*>(parent_) : nullptr;
}

std::vector<Node*> Node::childNodes() const {
    std::vector<Node*> v;
    for (Node* c = firstChild_; c; c = c->next_) v.push_back(c);
    return v;
}

std::size_t Node::childCount() const {
    std::size_t n = 0;
    for (Node* c = firstChild_; c; c = c->next_) ++n;
    return n;
}

Node* Node::appendChild(std::unique_ptr<Node> child) { return insertBefore(std::move(child), nullptr); }

std::unique_ptr<Node> Node::removeChild(Node* child) {
    assert(child && child->parent_ == this);
    Node* last = firstChild_->prev_;
    if (child == firstChild_) {
        firstChild_ = child->next_;
        if (firstChild_) firstChild_->prev_ = last;
    } else {
        child->prev_->next_ = child->next_;
        if (child == last) firstChild_->prev_ = child->prev_;
        else child->next_->prev_ = child->prev_;
    }
    child->parent_ = child->next_ = child->prev_ = nullptr;
    Touch();
    return std::unique_ptr<Node>(child);
}

std::unique_ptr<Node> Node::Detach() { return parent_->removeChild(this); }

void Node::RemoveAllChildren() {
    while (Node* last = lastChild()) removeChild(last);  // each destroyed iteratively
}

void Node::AdoptChildren(Node& from) {
    assert(&from != this);
    Node* first = from.firstChild_;
    if (!first) return;
    Node* last = first->prev_;
    for (Node* c = first; c; c = c->next_) c->parent_ = this;
    from.firstChild_ = nullptr;
    from.Touch();
    if (!firstChild_) {
        firstChild_ = first;
    } else {
        Node* ownLast = firstChild_->prev_;
        ownLast->next_ = first;
        first->prev_ = ownLast;
        firstChild_->prev_ = last;
    }
    Touch();
}

Node* Node::NextInTree(const Node* root) const {
    if (firstChild_) return firstChild_;
    const Node* n = this;
    while (n && n != root) {
        if (n->next_) return n->next_;
        n = n->parent_;
    }
    return nullptr;
}

namespace {

// The node alone, without children.
std::unique_ptr<Node> ShallowCopy(const Node& n, Document& doc) {
    switch (n.type()) {
        case NodeType::Element: {
            const auto& e = static_cast<const Element&>(n);
            auto c = e.IsHtml() ? doc.CreateHtmlElement(e.localName(), e.tag()) : doc.CreateElement(e.localName(), e.ns());
            c->MutableAttributes() = e.attributes();
            return c;
        }
        case NodeType::Text: return doc.CreateTextNode(static_cast<const Text&>(n).data());
        case NodeType::Comment: return doc.CreateComment(static_cast<const Comment&>(n).data());
        case NodeType::DocumentType: {
            const auto& d = static_cast<const DocumentType&>(n);
            return doc.CreateDocumentType(d.name(), d.publicId(), d.systemId());
        }
        case NodeType::DocumentFragment: return doc.CreateDocumentFragment();
        case NodeType::Document: return nullptr;
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<Node> Node::CloneNode(bool deep) const {
    Document* doc = ownerDocument_;
    if (!doc) return nullptr;  // a document
    std::unique_ptr<Node> root = ShallowCopy(*this, *doc);
    if (!deep) return root;
    // Iterative: each frame copies the remaining children of one source
    // node into its copy; a template's contents get a frame of their own.
    struct Frame {
        const Node* next;  // next source child to copy
        Node* to;          // where its copy goes
    };
    std::vector<Frame> stack;
    auto enter = [&](const Node* from, Node* to) {
        if (from->firstChild()) stack.push_back({from->firstChild(), to});
        if (const Element* e = from->AsElement(); e && e->templateContent() && e->templateContent()->firstChild())
            stack.push_back({e->templateContent()->firstChild(), static_cast<Element*>(to)->templateContent()});
    };
    enter(this, root.get());
    while (!stack.empty()) {
        Frame& f = stack.back();
        const Node* src = f.next;
        if (!src) {
            stack.pop_back();
            continue;
        }
        f.next = src->nextSibling();
        Node* copy = f.to->appendChild(ShallowCopy(*src, *doc));
        enter(src, copy);  // may reallocate: f is not used after this
    }
    return root;
}

std::u16string Node::textContent() const {
    if (type_ == NodeType::Text) return std::u16string(static_cast<const Text*>(this)->data());
    if (type_ == NodeType::Comment) return std::u16string(static_cast<const Comment*>(this)->data());
    std::u16string s;
    for (const Node* n = firstChild_; n; n = n->NextInTree(this))
        if (n->type_ == NodeType::Text) s += static_cast<const Text*>(n)->data();
    return s;
}

Text::Text(Document* owner, std::u16string_view data) : Node(NodeType::Text, owner) {
    data_.Assign(owner->arena(), data);
}

void Text::setData(std::u16string_view data) {
    data_.Assign(ownerDocument()->arena(), data);
    Touch();
}

void Text::AppendData(std::u16string_view more) {
    data_.Append(ownerDocument()->arena(), more);
    Touch();
}

Comment::Comment(Document* owner, std::u16string_view data) : Node(NodeType::Comment, owner) {
    data_.Assign(owner->arena(), data);
}

void Comment::setData(std::u16string_view data) {
    data_.Assign(ownerDocument()->arena(), data);
    Touch();
}

// Element -----------------------------------------------------------------

namespace {

// The static names of the known tags, looked up once (every element of a
// known tag names itself by one); null before this file's statics are set.
const std::array<const std::u16string*, static_cast<std::size_t>(Tag::Count_)> kTagNames = [] {
    std::array<const std::u16string*, static_cast<std::size_t>(Tag::Count_)> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = &TagNameString(static_cast<Tag>(i));
    return names;
}();

const std::u16string* KnownTagName(Tag t) {
    const std::u16string* name = kTagNames[static_cast<std::size_t>(t)];
    return name ? name : &TagNameString(t);
}

}  // namespace

Element::Element(Document* owner, std::u16string localName, Namespace ns)
    : Node(NodeType::Element, owner), attributes_(detail::ArenaAllocator<Attribute>(owner->arena())) {
    ns_ = ns;
    tag_ = ns == Namespace::Html ? LookupTag(localName) : Tag::Unknown;
    SetName(std::move(localName));
    if (tag_ == Tag::template_) content_.reset(new (owner) DocumentFragment(owner, this));
}

Element::Element(Document* owner, std::u16string_view localName, Tag tag)
    : Node(NodeType::Element, owner), attributes_(detail::ArenaAllocator<Attribute>(owner->arena())) {
    ns_ = Namespace::Html;
    tag_ = tag;
    if (OwnsName()) SetName(std::u16string(localName));
    else localName_ = KnownTagName(tag_);
    if (tag_ == Tag::template_) content_.reset(new (owner) DocumentFragment(owner, this));
}

void Element::SetName(std::u16string&& localName) {
    if (!OwnsName()) {
        localName_ = KnownTagName(tag_);
        return;
    }
    void* p = detail::ArenaAllocate(ownerDocument()->arena(), sizeof(std::u16string));
    localName_ = new (p) std::u16string(std::move(localName));
}

Element::~Element() {
    if (OwnsName()) {
        localName_->~basic_string();
        detail::ArenaFree(const_cast<std::u16string*>(localName_), sizeof(std::u16string));
    }
}

std::u16string Element::tagName() const {
    if (ns_ != Namespace::Html) return *localName_;
    std::u16string s = *localName_;
    for (auto& c : s)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return s;
}

namespace {

// Whether a's qualified name ("prefix:name" or "name") is name, without
// building the qualified name: this runs for every handler of every
// element the cleaning visits.
bool QualifiedNameIs(const Attribute& a, std::u16string_view name, bool ignoreCase) {
    std::u16string_view local = name;
    const std::u16string_view aname = a.name;
    if (a.prefixId != AttrPrefix::None) {
        const std::u16string_view prefix = a.prefix();
        if (name.size() != prefix.size() + 1 + aname.size() || name[prefix.size()] != u':')
            return false;
        std::u16string_view pre = name.substr(0, prefix.size());
        if (ignoreCase ? !EqualsIgnoreAsciiCase(pre, prefix) : pre != prefix) return false;
        local = name.substr(prefix.size() + 1);
    }
    return ignoreCase ? EqualsIgnoreAsciiCase(local, aname) : local == aname;
}

}  // namespace

const Attribute* Element::FindAttribute(std::u16string_view name) const {
    const bool html = ns_ == Namespace::Html;
    for (const auto& a : attributes_)
        if (QualifiedNameIs(a, name, html)) return &a;
    return nullptr;
}

std::u16string Element::getAttribute(std::u16string_view name) const {
    const Attribute* a = FindAttribute(name);
    return a ? a->value.str() : std::u16string();
}

void Element::setAttribute(std::u16string_view name, std::u16string value) {
    for (auto& a : attributes_) {
        if (QualifiedNameIs(a, name, ns_ == Namespace::Html)) {
            a.value.Assign(attributes_.get_allocator().arena, value);
            Touch();
            return;
        }
    }
    // Handlers are set in groups (the cleaning sets four on every
    // element): grow by more than one so the group costs one move.
    if (attributes_.size() == attributes_.capacity()) attributes_.reserve(attributes_.size() + 4);
    Attribute& a = attributes_.emplace_back();
    if (ns_ == Namespace::Html) a.name = AsciiLower(name);
    else a.name = name;
    a.value.Assign(attributes_.get_allocator().arena, value);
    Touch();
}

void Element::SetAttributes(std::initializer_list<std::u16string_view> names,
                            std::u16string_view value) {
    constexpr std::size_t kMax = 8;
    assert(names.size() <= kMax);
    AttrName resolved[kMax];
    std::size_t n = 0;
    for (std::u16string_view name : names) resolved[n++].assign(name);
    SetAttributes(std::span<const AttrName>(resolved, n), value);
}

void Element::SetAttributes(std::span<const AttrName> names, std::u16string_view value) {
    constexpr std::size_t kMax = 8;
    assert(names.size() <= kMax);
    const bool html = ns_ == Namespace::Html;
    bool found[kMax] = {};
    std::size_t missing = names.size();
    for (auto& a : attributes_) {
        if (!missing) break;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!found[i] && QualifiedNameIs(a, names[i], html)) {
                found[i] = true;
                --missing;
                a.value.Assign(attributes_.get_allocator().arena, value);
                break;  // distinct names: one attribute answers one name
            }
        }
    }
    if (missing) {
        attributes_.reserve(attributes_.size() + missing);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (found[i]) continue;
            Attribute& a = attributes_.emplace_back();
            a.name = names[i];
            if (!value.empty()) a.value.Assign(attributes_.get_allocator().arena, value);
        }
    }
    Touch();
}

bool Element::removeAttribute(std::u16string_view name) {
    for (auto it = attributes_.begin(); it != attributes_.end(); ++it) {
        if (QualifiedNameIs(*it, name, ns_ == Namespace::Html)) {
            attributes_.erase(it);
            Touch();
            return true;
        }
    }
    return false;
}

std::vector<Element*> Element::all() const {
    std::vector<Element*> v;
    for (Node* n = firstChild(); n; n = n->NextInTree(this))
        if (n->type() == NodeType::Element) v.push_back(static_cast<Element*>(n));
    return v;
}

// Window -------------------------------------------------------------------

bool Window::RaiseError(const std::u16string& description, const std::u16string& url,
                        std::int32_t line) {
    event_ = std::make_shared<Event>();
    event_->type = u"error";
    auto keep = event_;
    if (onerror) onerror(description, url, line);
    return keep->returnValue.value_or(false);
}

// Document -----------------------------------------------------------------

// The storage is made last, when nothing else here can throw and leave it
// without an owner.
Document::Document() : Node(NodeType::Document, nullptr), arena_(nullptr), window_(this) {
    arena_ = detail::NewArena();
}

Document::~Document() {
    // The storage is let go first, so that the nodes' memory is not kept
    // for reuse as they go; it goes itself with the last of them.
    detail::ReleaseArena(arena_);
    if (active_) active_->isActive_ = false;  // it may outlive the document
    // Then the children, while the document they point to still exists.
    while (lastChild()) removeChild(lastChild());
}

std::shared_ptr<Document> Document::Create() { return std::shared_ptr<Document>(new Document()); }

std::unique_ptr<Element> Document::CreateElement(std::u16string localName, Namespace ns) {
    return std::unique_ptr<Element>(new (this) Element(this, std::move(localName), ns));
}

std::unique_ptr<Element> Document::CreateHtmlElement(std::u16string_view localName, Tag tag) {
    return std::unique_ptr<Element>(new (this) Element(this, localName, tag));
}

std::unique_ptr<Text> Document::CreateTextNode(std::u16string_view data) {
    return std::unique_ptr<Text>(new (this) Text(this, data));
}

std::unique_ptr<Comment> Document::CreateComment(std::u16string_view data) {
    return std::unique_ptr<Comment>(new (this) Comment(this, data));
}

std::unique_ptr<DocumentType> Document::CreateDocumentType(std::u16string name,
                                                           std::u16string publicId,
                                                           std::u16string systemId) {
    return std::unique_ptr<DocumentType>(
        new (this) DocumentType(this, std::move(name), std::move(publicId), std::move(systemId)));
}

std::unique_ptr<DocumentFragment> Document::CreateDocumentFragment() {
    return std::unique_ptr<DocumentFragment>(new (this) DocumentFragment(this, nullptr));
}

Element* Document::documentElement() const {
    for (Node* c = firstChild(); c; c = c->nextSibling())
        if (c->type() == NodeType::Element) return static_cast<Element*>(c);
    return nullptr;
}

Element* Document::body() const {
    Element* root = documentElement();
    if (!root || !root->Is(Tag::html)) return nullptr;
    for (Node* c = root->firstChild(); c; c = c->nextSibling()) {
        Element* e = c->AsElement();
        if (e && (e->Is(Tag::body) || e->Is(Tag::frameset))) return e;
    }
    return nullptr;
}

Element* Document::head() const {
    Element* root = documentElement();
    if (!root || !root->Is(Tag::html)) return nullptr;
    for (Node* c = root->firstChild(); c; c = c->nextSibling()) {
        Element* e = c->AsElement();
        if (e && e->Is(Tag::head)) return e;
    }
    return nullptr;
}

std::shared_ptr<Document> Document::createDocumentFromUrl(const std::u16string& url,
                                                          const std::u16string& /*options*/) {
    if (!EqualsIgnoreAsciiCase(url, u"about:blank")) return nullptr;
    auto doc = Create();
    doc->Write(u"");  // the empty page: html, head and body
    return doc;
}

bool Document::RequestActivation(Element* element) {
    if (onbeforeactivate && !onbeforeactivate()) return false;
    SetActive(element);
    return true;
}

void Document::SetActive(Element* element) {
    if (active_) active_->isActive_ = false;
    active_ = element;
    if (element) element->isActive_ = true;
}

Element* Document::activeElement() const {
    // The element counts only while it is still in this document's tree.
    if (active_) {
        const Node* n = active_;
        while (n->parent()) n = n->parent();
        if (n == this) return active_;
    }
    return body();
}

}  // namespace ql::html
