// The box tree of a document and its layout: block and inline formatting,
// line breaking at word boundaries, lists, tables with automatic column
// widths, replaced images. Positions are device pixels; every box is
// placed relative to the border box of the box that contains it.
//
// Nothing here recurses over the document tree: the tree is walked with
// an explicit stack, and boxes nest at most kMaxBoxDepth deep (deeper
// blocks join their ancestor's lines), so the recursive layout passes over
// boxes are bounded.
//
// build.cpp makes the boxes; flow.h declares the formatting contexts that
// lay them out, a file each; ink.h records what each box paints, which
// painting and hit testing use to look only near an area or a point.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "htmlview/css/style.h"
#include "htmlview/layout/block_store.h"
#include "platform/native.h"

namespace ql::html {
class Document;
class Element;
class Node;
}  // namespace ql::html

namespace ql::layout {

constexpr int kMaxBoxDepth = 96;

struct Box;

// A box's or inline item's style, read through the slot the layout keeps
// for its element (or anonymous box). Equal styles are stored once and
// shared between slots, so a restyle points the slot at another style
// instead of changing one that other elements share.
class StyleRef {
public:
    StyleRef() = default;
    explicit StyleRef(const css::ComputedStyle* const* slot) : slot_(slot) {}
    const css::ComputedStyle* get() const { return slot_ ? *slot_ : nullptr; }
    operator const css::ComputedStyle*() const { return get(); }
    const css::ComputedStyle* operator->() const { return *slot_; }
    const css::ComputedStyle& operator*() const { return **slot_; }
    // Whether both read the same slot (the same element's style).
    bool SameSlot(StyleRef o) const { return slot_ == o.slot_; }
    const css::ComputedStyle* const* Slot() const { return slot_; }

private:
    const css::ComputedStyle* const* slot_ = nullptr;
};

struct InlineItem {
    enum class Kind : std::uint8_t { Text, Start, End, Atomic, Break };
    Kind kind = Kind::Text;
    bool collapsible = true;  // Text: white space may collapse and wrap
    bool wrap = true;         // Text: may break at spaces
    StyleRef style;
    const html::Node* node = nullptr;  // Text: the text node; Start/End: the element
    Box* atomic = nullptr;
    // Text: after white-space processing, in the layout's store of texts
    // (items are many, and a string each would cost most a heap block).
    std::u16string_view text;
};

struct Fragment {
    enum class Kind : std::uint8_t { Text, Atomic, InlineBox };
    Kind kind = Kind::Text;
    bool openLeft = false, openRight = false;   // InlineBox: continues on another line
    int item = 0;  // index into the block's items
    int x = 0, width = 0;
    int baseline = 0;  // Text: the baseline; Atomic/InlineBox: the top
    int height = 0;    // InlineBox/Atomic: the height
    std::uint32_t textStart = 0, textLength = 0;  // Text: part of the item's text
    std::uint32_t selStart = 0;                   // Text: offset in the layout's plain text
};

// A line's fragments, in the layout's store of them: lines are many and
// mostly short, and a vector each would cost them a heap block apiece.
class FragmentRun {
public:
    FragmentRun() = default;
    FragmentRun(const Fragment* data, std::size_t size) : data_(data), size_(static_cast<std::uint32_t>(size)) {}
    const Fragment* begin() const { return data_; }
    const Fragment* end() const { return data_ + size_; }
    std::reverse_iterator<const Fragment*> rbegin() const { return std::reverse_iterator<const Fragment*>(end()); }
    std::reverse_iterator<const Fragment*> rend() const { return std::reverse_iterator<const Fragment*>(begin()); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Fragment& operator[](std::size_t i) const { return data_[i]; }
    const Fragment& front() const { return data_[0]; }
    const Fragment& back() const { return data_[size_ - 1]; }

private:
    const Fragment* data_ = nullptr;
    std::uint32_t size_ = 0;
};

struct LineBox {
    FragmentRun fragments;
    int y = 0, height = 0, baseline = 0;  // relative to the block's content box
    // What the line's content paints, from its top to its bottom (content
    // box coordinates): atomic inlines and shifted text may stick out.
    int inkTop = 0, inkBottom = 0;
    // Whether the fragments' painted left and right edges both never
    // decrease along the line, so that a search can skip to a point.
    bool inOrder = true;
};

// A block's lines, in the layout's store of them likewise; the ink pass
// writes into them after they are made.
class LineRun {
public:
    LineRun() = default;
    LineRun(LineBox* data, std::size_t size) : data_(data), size_(static_cast<std::uint32_t>(size)) {}
    LineBox* begin() const { return data_; }
    LineBox* end() const { return data_ + size_; }
    std::reverse_iterator<LineBox*> rbegin() const { return std::reverse_iterator<LineBox*>(end()); }
    std::reverse_iterator<LineBox*> rend() const { return std::reverse_iterator<LineBox*>(begin()); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    LineBox& operator[](std::size_t i) const { return data_[i]; }
    LineBox& front() const { return data_[0]; }
    LineBox& back() const { return data_[size_ - 1]; }
    void clear() { *this = LineRun(); }

private:
    LineBox* data_ = nullptr;
    std::uint32_t size_ = 0;
};

// A list item's marker: only list items have one, so boxes point at it.
struct ListMarker {
    std::u16string text;
    int x = 0, baseline = 0, width = 0;
};

// The widths of a box's margin, border or padding on each side (CSS 2.1
// section 8.1, https://www.w3.org/TR/CSS21/box.html#box-dimensions).
struct Edges {
    int top = 0, right = 0, bottom = 0, left = 0;
};

// The sides as the computed style's per-side arrays index them.
enum Side : int { kTop = 0, kRight = 1, kBottom = 2, kLeft = 3 };

struct Box {
    enum class Kind : std::uint8_t { Block, InlineBlock, Image, Table, Row, Cell, Caption, Anonymous };
    Kind kind = Kind::Block;
    // Whether the children's ink tops and bottoms both never decrease in
    // order (they stack down), and whether their lefts and rights never do
    // (they line up across, as cells do): a search can then skip to a point.
    bool childrenInOrder = true, childrenAcross = true;
    // Whether the lines' tops and bottoms never decrease (they stack down).
    bool linesInOrder = true;
    // Intrinsic widths (border box), cached.
    bool intrinsicDone = false;
    // Narrow, and next to the flags: a box is made for every element, and
    // these fill what would be padding.
    std::uint16_t colspan = 1;  // at most 1000
    int contentOffsetY = 0;  // table cells: vertical alignment shift
    int baseline = -1;       // inline-blocks and images: from the top of the margin box
    StyleRef style;
    const html::Element* element = nullptr;
    Box* parent = nullptr;
    std::vector<Box*> children;
    std::vector<InlineItem> items;  // inline content, when children is empty
    LineRun lines;

    // Layout results: border box relative to the containing box's border box.
    int x = 0, y = 0, width = 0, height = 0;
    Edges margin, border, padding;

    // List items with a marker (the layout owns it).
    ListMarker* marker = nullptr;

    // Images.
    const Bitmap* image = nullptr;

    // What the box and everything in it paints, relative to its border box
    // (so a painter or a hit test can pass it by whole).
    Rect ink;
    // How far the lines' ink reaches above the first line top and below
    // the last line bottom it could belong to: lines are found by their
    // top, widened by these.
    int linesInkAbove = 0, linesInkBelow = 0;
    int minContent = 0, maxContent = 0;

    int ContentLeft() const { return border.left + padding.left; }
    int ContentTop() const { return border.top + padding.top; }
    int ContentWidth() const { return width - border.left - border.right - padding.left - padding.right; }
    int ContentHeight() const { return height - border.top - border.bottom - padding.top - padding.bottom; }
};

// Loads an image by its src attribute; null when it cannot be shown. The
// bitmap must stay valid while the layout lives.
using ImageLoader = std::function<const Bitmap*(const std::u16string& src)>;

Font FontOf(const css::ComputedStyle& style);

class Layout {
public:
    Layout(TextMeasurer& measurer, css::StyleResolver& resolver, ImageLoader images);
    ~Layout();
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    // Styles the document and builds its boxes (the tree under the root
    // element).
    void Build(const html::Document& document, const css::MatchContext& context);
    // Lays the boxes out in a viewport of the given width.
    void Run(int viewportWidth);

    const Box* Root() const { return root_; }
    int ContentHeight() const { return contentHeight_; }
    int ContentWidth() const { return contentWidth_; }
    // The text of the document as a selection copies it: lines of one block
    // joined by spaces, blocks and forced breaks by "\n".
    const std::u16string& PlainText() const { return plainText_; }
    // The style of an element (its box or inline items), or null.
    const css::ComputedStyle* StyleOf(const html::Element* element) const;
    // Points the element's slot (or, for an anonymous box, the box's) at
    // style: every box and inline item of it then reads the new one.
    // False when the element has no style here.
    bool Restyle(const html::Element* element, css::ComputedStyle style);
    void Restyle(StyleRef ref, css::ComputedStyle style);
    // Distinct styles stored (slots share them).
    std::size_t StyleCount() const { return styles_.size(); }
    // The background of the canvas: the root's, else the body's.
    std::uint32_t CanvasBackground() const { return canvasBackground_; }

    TextMeasurer& Measurer() { return measurer_; }
    FontMetrics Metrics(const css::ComputedStyle& style);
    // FontOf(style), made once per distinct font of the layout: measuring
    // and painting ask for it for every run of text. The reference stays
    // valid while the layout lives.
    const Font& FontFor(const css::ComputedStyle& style);
    // The width of text in the style's font, remembered for short words.
    int MeasureText(std::u16string_view text, const css::ComputedStyle& style);
    // How far an italic run's ink stands to the right of where the same
    // glyphs of the upright face would stand: at its first glyph (left) and
    // at its last (right). Zero for an upright run. A synthesised italic is
    // its upright slanted: the ink moves right of the advances it keeps.
    InkEdges Slant(std::u16string_view text, const css::ComputedStyle& style);

    int BoxCount() const { return boxCount_; }
    // A finished line's fragments, copied into the store; they stay until
    // the next Run or Build.
    FragmentRun KeepFragments(const std::vector<Fragment>& fragments);
    // A block's finished lines, the same way.
    LineRun KeepLines(const std::vector<LineBox>& lines);
    // Device pixels per CSS pixel.
    float Scale() const;

private:
    friend class Builder;
    Box* NewBox(Box::Kind kind, StyleRef style, const html::Element* element, Box* parent);
    ListMarker* NewMarker(std::u16string text);
    // A new slot holding style (stored once among equal ones).
    StyleRef NewStyle(css::ComputedStyle style);
    // The same for the resolver's last result, which, met before, is
    // found by its name alone.
    StyleRef NewComputedStyle(css::ComputedStyle style);
    const css::ComputedStyle* Intern(css::ComputedStyle style);

    TextMeasurer& measurer_;
    css::StyleResolver& resolver_;
    ImageLoader images_;
    // The boxes, in blocks that never move: a box is made for nearly every
    // element, and a deque's nodes would hold only two at a time.
    struct BoxBlock {
        std::unique_ptr<Box[]> boxes;
        std::size_t used = 0, room = 0;
    };
    std::vector<BoxBlock> boxBlocks_;
    int boxCount_ = 0;
    void ClearBoxes();
    std::deque<ListMarker> markers_;
    // The lines, their fragments and the items' texts, in blocks that
    // never move once filled.
    BlockStore<Fragment, 16, 128> fragmentStore_;
    BlockStore<LineBox, 8, 128> lineStore_;
    void ClearFragments();
    BlockStore<char16_t, 256, 4096> textStore_;
    std::u16string_view KeepText(std::u16string_view text);
    std::deque<css::ComputedStyle> styles_;  // distinct
    std::deque<const css::ComputedStyle*> slots_;
    struct StyleHash {
        std::size_t operator()(const css::ComputedStyle* s) const;
    };
    struct StyleEqual {
        bool operator()(const css::ComputedStyle* a, const css::ComputedStyle* b) const;
    };
    std::unordered_set<const css::ComputedStyle*, StyleHash, StyleEqual> interned_;
    std::vector<std::pair<const html::Element*, StyleRef>> elementStyles_;
    std::unordered_map<std::uint64_t, const css::ComputedStyle*> byResult_;  // of this build's resolver
    Box* root_ = nullptr;
    int contentHeight_ = 0, contentWidth_ = 0;
    std::u16string plainText_;
    std::uint32_t canvasBackground_ = 0xFFFFFFFF;
    struct FontKey {
        const std::u16string* family;
        float size;
        int weight;
        std::uint8_t flags;  // italic, underline, line-through
        bool operator==(const FontKey&) const = default;
    };
    struct FontKeyHash {
        std::size_t operator()(const FontKey& k) const;
    };
    struct TextHash {
        using is_transparent = void;
        // The words are short (see MeasureText): a simple hash serves.
        std::size_t operator()(std::u16string_view s) const {
            std::uint64_t h = 0xCBF29CE484222325ull;
            for (char16_t c : s) h = (h ^ c) * 0x100000001B3ull;
            return static_cast<std::size_t>(h ^ (h >> 32));
        }
    };
    struct FontEntry {
        std::shared_ptr<const std::u16string> family;  // keeps the key's address unique
        Font font;
        bool haveMetrics = false;
        FontMetrics metrics;
        // Widths of short words: text repeats its words, and measuring
        // costs the platform a call each time.
        std::unordered_map<std::u16string, int, TextHash, std::equal_to<>> widths;
        // An italic's lean at each character (see Slant), with the upright
        // font it is measured against.
        std::unordered_map<char16_t, InkEdges> slants;
        Font upright;
    };
    FontEntry& EntryFor(const css::ComputedStyle& style);
    std::unordered_map<FontKey, FontEntry, FontKeyHash> fonts_;
    std::size_t rememberedWidths_ = 0;  // in all the fonts' tables, which stop growing at a bound
    // The last one asked for: runs of text in one font ask in a row.
    FontKey lastKey_{};
    FontEntry* last_ = nullptr;
};

}  // namespace ql::layout
