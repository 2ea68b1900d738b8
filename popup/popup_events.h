// What a pop-up tells the one who asked for it: it has risen into its slot,
// its body was clicked, a link was chosen, it has closed. Each call names the
// pop-up by its number. The pop-up holds its listener weakly, so a listener
// that has gone hears nothing and a pop-up never keeps one alive.
//
// The calls come from the pop-up's own event handlers, on its thread, once
// the pop-up has done its own part of the event; a listener must not throw.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ql {

enum class PopupCloseCause : std::int32_t {
    kDisplayTime = 1,   // its display time ran out
    kCloseImage = 2,    // the user clicked the close image
    kCloseMessage = 3,  // a close message: a newer pop-up, the thread's end, another program
};

class PopupEvents {
public:
    virtual ~PopupEvents() = default;
    virtual void Shown(std::int32_t popup) = 0;
    virtual void Clicked(std::int32_t popup) = 0;
    // Comes before the link policy. open runs the policy, as a pop-up
    // without a listener does at once; the listener calls it, now or later,
    // unless its host takes the link over.
    virtual void LinkClicked(std::int32_t popup, const std::u16string& address, std::function<void()> open) = 0;
    virtual void Closed(std::int32_t popup, PopupCloseCause cause) = 0;
};

}  // namespace ql
