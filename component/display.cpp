/*
 * Opens the pop-up on the context bound at construction; the returned pointer is dropped.
 */
#include "component/display.h"

#include "popup/frm_popup_msg.h"

namespace ql {

void Display::Popup() noexcept { FrmPopupMsg::Popup(context_); }

}  // namespace ql
