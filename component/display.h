// The Display class's behaviour, apart from COM: each property put copies
// its argument into the calling thread's settings; Popup opens a new
// pop-up and never fails to its caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "popup/popup_events.h"

#include "popup/thread_context.h"

namespace ql {

class Display {
public:
    explicit Display(ThreadContext& context) : context_(context) {}

    void put_Icon(std::int16_t intValue) { context_.settings.Icon = intValue; }
    void put_Header(const std::u16string& strData) { context_.settings.Header = strData; }
    void put_Body(const std::u16string& strData) { context_.settings.Body = strData; }
    void put_DisplayTimeSeconds(std::int32_t lngValue) { context_.settings.DisplayTimeSeconds = lngValue; }
    void put_PopupHeight(std::int32_t lngValue) { context_.settings.PopupHeight = lngValue; }
    void put_PopupWidth(std::int32_t lngValue) { context_.settings.PopupWidth = lngValue; }
    void put_TransparencyLevel(std::int16_t intValue) { context_.settings.TransparencyLevel = intValue; }

    // Creates, loads and shows a new pop-up. Every failure is swallowed.
    void Popup() noexcept;
    // The same, telling events (held weakly) what happens to the pop-up;
    // returns the pop-up's number, 0 when none could be made.
    std::int32_t ShowPopup(std::weak_ptr<PopupEvents> events) noexcept;

private:
    ThreadContext& context_;
};

}  // namespace ql
