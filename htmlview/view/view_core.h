// The working part of the HTML view, apart from the form's control that
// hosts it: the live document, its style sheets, layout at the window's
// width, painting with scrolling, hover, text selection, activation and
// link clicks. It receives the native window's events and asks its owner
// to invalidate areas; the owner (HtmlView) wires it to the hosted
// control. Tests drive it directly with a recording canvas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "htmlview/css/style.h"
#include "htmlview/layout/layout.h"
#include "htmlview/paint/painter.h"
#include "platform/native.h"
#include "platform/os.h"

namespace ql::html {
class Document;
class Element;
}  // namespace ql::html

namespace ql::paint {

class ViewCore : public NativeWindowEvents {
public:
    // An image file is read only up to this size (16 MB: a 24-bit picture
    // of 2300 x 2300, and any picture of fewer bits up to the pixel cap).
    static constexpr std::size_t kMaxImageFileBytes = 16u * 1024 * 1024;
    // The body's images together hold at most this many decoded pixels
    // (64 MB), whatever the number of pictures or spellings of their paths.
    static constexpr std::size_t kMaxBodyPixels = 16u * 1024 * 1024;
    // ... and together read at most this many bytes from files: two
    // pictures at the file cap.
    static constexpr std::size_t kMaxBodyImageBytes = 2 * kMaxImageFileBytes;
    // The host's thread waits this long in all for the body's image files;
    // what has not come by then shows as absent.
    static constexpr std::uint32_t kMaxImageWaitMs = 1000;

    // scale: device pixels per CSS pixel (the screen's DPI / 96).
    ViewCore(Os& os, TextMeasurer& measurer, float scale);
    ~ViewCore() override;
    ViewCore(const ViewCore&) = delete;
    ViewCore& operator=(const ViewCore&) = delete;

    // Asks the window to repaint an area (view coordinates); null: all.
    std::function<void(const Rect* area)> invalidate;
    // The user activated a link; the address is its href, trimmed.
    std::function<void(const std::u16string& address)> linkClicked;
    // The user clicked where no link is, without dragging a selection.
    std::function<void()> clicked;
    // The address of the link under the mouse changed (empty: none), so
    // that the window can show where a click would go.
    std::function<void(const std::u16string& address)> linkHovered;
    // Mouse capture for selection drags.
    std::function<void(bool capture)> capture;

    // Reads and parses the sheet at a file: address now. A missing or
    // unreadable sheet, or any other address, leaves user-agent style only.
    void SetStyleSheetUrl(const std::u16string& url);
    // Replaces the body's content with html parsed as its innerHTML.
    void SetBodyHtml(const std::u16string& html);
    // The live document: one for the whole life of the view.
    const std::shared_ptr<html::Document>& Document() const { return document_; }

    // The window's client size in pixels.
    void Resize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Window events.
    void OnPaint(Canvas& canvas, const Rect& dirty) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseDown(MouseButton button, int x, int y) override;
    void OnMouseUp(MouseButton button, int x, int y) override;
    void OnMouseLeave() override;
    void OnMouseWheel(int delta) override;
    void OnKeyDown(int virtualKey, std::uint32_t modifiers) override;
    void OnSized(int width, int height) override { Resize(width, height); }

    // State, for the owner and for tests. Layout happens on demand.
    int ScrollY() const { return scrollY_; }
    int MaxScroll();
    void ScrollTo(int y);
    bool HasScrollBar();
    int ScrollBarWidth() const;
    int ContentHeight();
    const layout::Layout& CurrentLayout();
    const DisplayList& CurrentList();
    std::u16string SelectedText();
    void SelectAll();
    const html::Element* Hovered() const { return hovered_; }
    // How many styles were computed since the sheets were last read.
    std::uint64_t StylesComputed() const { return resolver_ ? resolver_->Counts().elements : 0; }
    const css::StyleSheet& LinkedSheet() const { return linked_; }
    // The local path the sheet was read from (empty when none).
    const std::u16string& SheetPath() const { return sheetPath_; }

private:
    void MarkDirty();
    void Ensure();
    void Rebuild();
    void Repaint(const DisplayList& before);
    void HoverChanged(const html::Element* over, bool selectionMoved);
    enum class HoverRestyle : std::uint8_t { Unchanged, Restyled, Rebuild };
    HoverRestyle RestyleHover(const std::vector<const html::Element*>& was);
    Rect Viewport() const;
    const html::Element* LinkAt(int x, int y);
    void UpdateCursor(bool overLink);
    void ShowLinkAddress(const html::Element* link);
    const Bitmap* LoadImage(const std::u16string& src);
    // Null when the file was taken (result: its picture, or null when it
    // shared a refused file's fate); else why it was refused.
    const char* LoadImageFile(const std::u16string& path, const Bitmap** result);
    PaintOptions Options() const;
    Rect ThumbRect();

    Os& os_;
    TextMeasurer& measurer_;
    float scale_;
    std::shared_ptr<html::Document> document_;
    css::StyleSheet linked_;
    std::u16string sheetPath_;
    std::u16string baseFolder_;
    std::vector<std::unique_ptr<css::StyleSheet>> bodySheets_;
    std::unique_ptr<css::StyleResolver> resolver_;
    std::unique_ptr<layout::Layout> layout_;
    DisplayList list_;
    // By path as written, and by the file's identity: the same picture
    // may be named many ways, and is read and decoded once.
    std::map<std::u16string, const Bitmap*> images_;
    std::map<std::u16string, std::unique_ptr<Bitmap>> imageFiles_;
    std::unique_ptr<Os::ImageFiles> imageReader_;
    bool imageReaderMade_ = false;
    std::size_t imagePixels_ = 0;  // decoded, all of imageFiles_ together
    std::size_t imageBytes_ = 0;   // read from files, all images together
    std::uint64_t imageWaitMs_ = 0;  // the host's thread waited for files

    int width_ = 0, height_ = 0;
    int layoutWidth_ = -1;
    bool stale_ = true;   // styles and boxes must be rebuilt
    bool unlaid_ = true;  // boxes must be laid out again
    std::uint64_t seenMutations_ = ~0ull;
    int scrollY_ = 0;

    const html::Element* hovered_ = nullptr;
    std::u16string shownAddress_;  // what linkHovered last reported
    std::vector<const html::Element*> hoverChain_;
    const html::Element* pressedLink_ = nullptr;
    const html::Element* focusedLink_ = nullptr;
    bool selecting_ = false;
    bool draggingThumb_ = false;
    int thumbGrabY_ = 0;
    std::size_t anchor_ = 0, caret_ = 0;
    Point downAt_;
    CursorHandle hand_ = 0;
};

// The text of a style sheet file: UTF-8 (with or without its byte order
// mark) when the bytes are valid UTF-8, else the ANSI code page.
std::u16string DecodeSheet(Os& os, const std::string& bytes);

}  // namespace ql::paint
