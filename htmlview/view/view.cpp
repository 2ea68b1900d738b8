// The view as the form sees it: the dispatch members and the extender
// placement over ViewCore, which does the work inside the hosted control's
// window.
//
// The document: one live document for the whole life of the view. Setting
// bodyHTML replaces the body's content inside it, so get_htmlDocument
// always returns the same object and handlers hooked on it stay connected.
//
// Lifetime: the form may destroy its controls before the view, so the
// destructor leaves the host alone; the host must not deliver events after
// the view is gone (the form drops both together).
#include "htmlview/view/view.h"

#include "htmlview/dom.h"
#include "htmlview/view/view_core.h"

namespace ql {

struct HtmlView::Impl {
    Impl(Os& os, WindowSystem& windows, HostedControl& h)
        : host(h), core(os, windows.Measurer(), static_cast<float>(windows.DpiX() > 0 ? windows.DpiX() : 96) / 96.0f) {}

    void SyncSize() {
        if (NativeWindow* w = host.ChildWindow()) {
            Rect b = w->Bounds();
            core.Resize(b.Width(), b.Height());
        }
    }

    HostedControl& host;
    paint::ViewCore core;
    bool optionSwitch = false;
    std::u16string styleSheetUrl;
};

HtmlView::HtmlView(Os& os, WindowSystem& windows, HostedControl& host)
    : impl_(std::make_unique<Impl>(os, windows, host)) {
    Impl* impl = impl_.get();
    impl->core.invalidate = [impl](const Rect* area) {
        if (NativeWindow* w = impl->host.ChildWindow()) w->Invalidate(area);
    };
    impl->core.linkHovered = [this, impl](const std::u16string& address) {
        NativeWindow* w = impl->host.ChildWindow();
        if (w == nullptr) return;
        w->SetToolTip(address.empty() || !linkToolTip ? address : linkToolTip(address));
    };
    impl->core.capture = [impl](bool on) {
        if (NativeWindow* w = impl->host.ChildWindow()) w->SetMouseCapture(on);
    };
    impl->core.linkClicked = [this](const std::u16string& address) {
        if (!onLinkClicked) return;
        std::u16string a = address, frame;
        std::int32_t flags = 0;
        onLinkClicked(a, frame, flags);
    };
    impl->core.clicked = [this] {
        if (onClick) onClick();
    };
    host.SetEventsSink(&impl->core);
    if (NativeWindow* w = host.ChildWindow()) w->SetClassCursor(kIdcArrow);
    impl->SyncSize();
}

HtmlView::~HtmlView() = default;

void HtmlView::put_optionSwitch(bool value) { impl_->optionSwitch = value; }

void HtmlView::put_styleSheetURL(const std::u16string& url) {
    impl_->styleSheetUrl = url;
    impl_->core.SetStyleSheetUrl(url);
}

void HtmlView::put_bodyHTML(const std::u16string& html) {
    impl_->SyncSize();
    impl_->core.SetBodyHtml(html);
}

std::shared_ptr<html::Document> HtmlView::get_htmlDocument() { return impl_->core.Document(); }

void HtmlView::SetExtenderLeft(float twips) {
    impl_->host.SetLeft(twips);
    impl_->SyncSize();
}

void HtmlView::SetExtenderWidth(float twips) {
    impl_->host.SetWidth(twips);
    impl_->SyncSize();
}

void HtmlView::SetExtenderHeight(float twips) {
    impl_->host.SetHeight(twips);
    impl_->SyncSize();
}

}  // namespace ql
