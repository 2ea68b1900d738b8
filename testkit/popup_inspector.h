// The one class the pop-up form lets look inside it, for the tests and the
// benchmarks; it needs neither the test framework nor the simulated desktop.
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms.h"
#include "popup/frm_popup_msg.h"

namespace ql::testing_popup {

// What the desktop cannot show exactly of a pop-up: the layout of its
// controls in twips (the desktop shows whole pixels), its live document and
// window, and the link handler that the view calls. The form lets this one
// class look inside; every other fact is read from the desktop.
class FrmPopupMsgInspector {
public:
    explicit FrmPopupMsgInspector(FrmPopupMsg& popup) : p_(popup) {}
    Form& form() { return *p_.form_; }
    const Control& shpBorder() { return *p_.shpBorder; }
    const Control& picBG() { return *p_.picBG; }
    const Control& lblHeader() { return *p_.lblHeader; }
    const Control& rmpHTMLHost() { return *p_.rmpHTMLHost; }
    const Control& imgExit() { return *p_.imgExit; }
    const Control& imgIcon() { return *p_.imgIcon; }
    html::Document* objDoc() { return p_.objDoc.get(); }
    html::Window* objWind() { return p_.objWind; }
    html::Event* objEvent() { return p_.objEvent.get(); }
    void rmpHTML_LinkClicked(std::u16string& address, std::u16string& frame, std::int32_t& flags) {
        p_.rmpHTML_LinkClicked(address, frame, flags);
    }

private:
    FrmPopupMsg& p_;
};
inline FrmPopupMsgInspector Inside(FrmPopupMsg& popup) { return FrmPopupMsgInspector(popup); }

}  // namespace ql::testing_popup
