// The HTML view: renders a body fragment under a linked style sheet inside
// a windowed control of the form, exposes the live document of what it
// shows, and reports link activations. Stands in for the outside view
// control; the form reaches it only through the members below.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/forms.h"
#include "platform/os.h"

namespace ql::html {
class Document;
}

namespace ql {

class HtmlView {
public:
    // host is the form's windowed control that the view paints into.
    HtmlView(Os& os, WindowSystem& windows, HostedControl& host);
    ~HtmlView();
    HtmlView(const HtmlView&) = delete;
    HtmlView& operator=(const HtmlView&) = delete;

    // The four dispatch members. Each may raise an AutomationError.
    void put_optionSwitch(bool value);
    void put_styleSheetURL(const std::u16string& url);
    void put_bodyHTML(const std::u16string& html);
    std::shared_ptr<html::Document> get_htmlDocument();

    // Extender placement inside the form, twips.
    void SetExtenderLeft(float twips);
    void SetExtenderWidth(float twips);
    void SetExtenderHeight(float twips);

    // Raised when the user activates a link: (1) the address, by
    // reference; (2) and (3) never read by the form.
    std::function<void(std::u16string& address, std::u16string& frame, std::int32_t& flags)>
        onLinkClicked;
    // The tooltip's text over a link, from its address; unset, the address.
    std::function<std::u16string(const std::u16string& address)> linkToolTip;
    // Raised when the user clicks the body where no link is.
    std::function<void()> onClick;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ql
