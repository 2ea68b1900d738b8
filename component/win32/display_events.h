// The events of Display: the sinks connected to one object, and the
// delivery of what its pop-ups report to them. Deliveries wait for the
// thread's own message loop (a thread timer), so no sink runs inside a
// Popup call or inside a pop-up's own handler, and a sink that pumps
// messages (a message box) finds every pop-up in a state of rest.
#pragma once

#include <memory>
#include <vector>

#include "component/win32/com_server.h"
#include "platform/win32/scoped_win.h"
#include "popup/popup_events.h"

namespace ql::win32 {

class DisplaySinks final : public PopupEvents, public std::enable_shared_from_this<DisplaySinks> {
public:
    HRESULT Advise(IUnknown* sink, DWORD* cookie);
    HRESULT Unadvise(DWORD cookie);
    // The object is going: every sink is let go, and nothing more is told.
    void Detach();

    void Shown(std::int32_t popup) override;
    void Clicked(std::int32_t popup) override;
    void LinkClicked(std::int32_t popup, const std::u16string& address, std::function<void()> open) override;
    void Closed(std::int32_t popup, PopupCloseCause cause) override;

    // Calls every sink connected now, in the order they connected; a sink
    // that fails, or goes meanwhile, is passed over. args in Invoke's order
    // (last argument first).
    void Fire(DISPID id, VARIANT* args, UINT count);

private:
    struct Sink {
        DWORD cookie;
        ComPtr<IDispatch> dispatch;
    };
    bool Connected(DWORD cookie) const;
    std::vector<Sink> sinks_;
    DWORD nextCookie_ = 1;
    bool detached_ = false;
};

// Held around each Popup call of the thread: what its pop-ups report
// meanwhile waits until the call has returned.
class PopupCallScope {
public:
    PopupCallScope();
    ~PopupCallScope();
    PopupCallScope(const PopupCallScope&) = delete;
    PopupCallScope& operator=(const PopupCallScope&) = delete;
};

// From the end of a thread: pop-ups closed from here on close because the
// thread ends, and what is still waiting is delivered now.
void NoteThreadEnding();
void DeliverWaitingEvents();

}  // namespace ql::win32
