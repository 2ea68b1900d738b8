/*
 * Hands the display's thread context to FrmPopupMsg::Popup, which does the work, with or without
 * an event listener.
 */
#include "component/display.h"

#include "popup/frm_popup_msg.h"

namespace ql {

void Display::Popup() noexcept { FrmPopupMsg::Popup(context_); }

std::int32_t Display::ShowPopup(std::weak_ptr<PopupEvents> events) noexcept {
    auto popup = FrmPopupMsg::Popup(context_, std::move(events));
    return popup ? popup->Number() : 0;
}

}  // namespace ql
