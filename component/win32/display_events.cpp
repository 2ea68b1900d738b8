/*
 * Carries what pop-ups report to the IDispatch sinks connected to one object. Each report becomes
 * an entry in a per-thread queue that holds the sink list weakly; the first entry starts a thread
 * timer, whose tick stops it and empties the queue through Fire. A tick that comes while a
 * PopupCallScope is alive does nothing and leaves the timer running, so a later one delivers. At a
 * thread's end NoteThreadEnding must come before DeliverWaitingEvents, which then also removes the
 * timer and the queue.
 */
#include "component/win32/display_events.h"

#include <deque>
#include <new>
#include <string>

#include "platform/trace.h"

namespace ql::win32 {

std::atomic<long> g_waitingEventTimers{0};

namespace {

// The numbers a sink's Invoke receives; changing one changes what connected clients see.
constexpr DISPID kShown = 1;
constexpr DISPID kClicked = 2;
constexpr DISPID kLinkClicked = 3;
constexpr DISPID kClosed = 4;

struct Waiting {
    // Weak, so a waiting event does not keep the sinks alive; if they are gone by delivery, a link
    // still opens.
    std::weak_ptr<DisplaySinks> to;
    DISPID id = 0;
    std::int32_t popup = 0;
    std::int32_t reason = 0;
    std::u16string address;
    std::function<void()> open;  // LinkClicked: the link policy
};

// A plain pointer, so a thread's end does not free it by itself; DeliverWaitingEvents does.
thread_local std::deque<Waiting>* t_waiting = nullptr;
thread_local UINT_PTR t_timer = 0;
thread_local int t_popupCalls = 0;
thread_local bool t_threadEnding = false;

// Exceptions stop here, as the caller may be a timer callback that Windows called.
void RunOpen(const std::function<void()>& open) {
    if (!open) return;
    try {
        open();
    } catch (...) {
        TraceFailure("link policy");
    }
}

void Deliver(Waiting& w) {
    std::shared_ptr<DisplaySinks> sinks = w.to.lock();
    VARIANT args[3];
    for (VARIANT& v : args) ::VariantInit(&v);
    UINT count = 1;
    // Invoke takes the arguments last first; the pop-up's number is the first.
    if (w.id == kLinkClicked) {
        // All sinks share this one variable, so a later sink can overwrite an earlier one's
        // answer. It stays false when no sink answers, and the link then opens.
        VARIANT_BOOL handled = VARIANT_FALSE;
        if (sinks) {
            V_VT(&args[0]) = VT_BOOL | VT_BYREF;
            V_BOOLREF(&args[0]) = &handled;
            V_VT(&args[1]) = VT_BSTR;
            V_BSTR(&args[1]) = ::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(w.address.data()),
                                                   static_cast<UINT>(w.address.size()));
            V_VT(&args[2]) = VT_I4;
            V_I4(&args[2]) = w.popup;
            // A null BSTR stands for an empty string, so it is an allocation failure only when the
            // address is not empty. The sinks are then passed over and the link opens.
            if (V_BSTR(&args[1]) != nullptr || w.address.empty()) sinks->Fire(kLinkClicked, args, 3);
            ::VariantClear(&args[1]);
        }
        // Nobody took the link over: it goes the way it always went.
        if (handled == VARIANT_FALSE) RunOpen(w.open);
        return;
    }
    if (!sinks) return;
    if (w.id == kClosed) {
        // For pop-up 7 args holds {reason, 7}, which the sink sees as (7, reason).
        V_VT(&args[0]) = VT_I4;
        V_I4(&args[0]) = w.reason;
        V_VT(&args[1]) = VT_I4;
        V_I4(&args[1]) = w.popup;
        count = 2;
    } else {
        V_VT(&args[0]) = VT_I4;
        V_I4(&args[0]) = w.popup;
    }
    sinks->Fire(w.id, args, count);
}

void StopTimer() {
    if (t_timer == 0) return;
    ::KillTimer(nullptr, t_timer);
    t_timer = 0;
    --g_waitingEventTimers;
}

void CALLBACK OnDeliveryTimer(HWND, UINT, UINT_PTR, DWORD) {
    // Inside a Popup call (its start-up error box pumps messages): later.
    if (t_popupCalls > 0) return;
    // Stopped before delivery, so an event queued by a sink meanwhile starts a timer of its own.
    StopTimer();
    DeliverWaitingEvents();
}

void Enqueue(Waiting w) {
    if (t_waiting == nullptr) t_waiting = new (std::nothrow) std::deque<Waiting>();
    // With no memory for a queue the event is lost, but a link is opened at once.
    if (t_waiting == nullptr) {
        if (w.open) RunOpen(w.open);
        return;
    }
    try {
        t_waiting->push_back(std::move(w));
    } catch (...) {
        TraceFailure("queue");
        return;
    }
    if (t_timer == 0) {
        // Counted before it exists: DllCanUnloadNow must never see the DLL
        // free while a timer may still call into it.
        ++g_waitingEventTimers;
        t_timer = ::SetTimer(nullptr, 0, USER_TIMER_MINIMUM, &OnDeliveryTimer);
        // The entry stays queued when no timer could be made; the next Enqueue tries again.
        if (t_timer == 0) --g_waitingEventTimers;
    }
}

}  // namespace

HRESULT DisplaySinks::Advise(IUnknown* sink, DWORD* cookie) {
    if (cookie == nullptr) return E_POINTER;
    *cookie = 0;
    if (sink == nullptr) return E_POINTER;
    ComPtr<IDispatch> dispatch;
    // The event interface is asked for first, then plain IDispatch, which is enough for Invoke.
    if (FAILED(sink->QueryInterface(DIID___Display, dispatch.OutVoid())) &&
        FAILED(sink->QueryInterface(IID_IDispatch, dispatch.OutVoid())))
        return CONNECT_E_CANNOTCONNECT;
    try {
        sinks_.push_back({nextCookie_, std::move(dispatch)});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    *cookie = nextCookie_++;
    // After 0xFFFFFFFF the counter wraps to 0, which Advise hands out on failure, so it is
    // skipped.
    if (nextCookie_ == 0) nextCookie_ = 1;
    return S_OK;
}

HRESULT DisplaySinks::Unadvise(DWORD cookie) {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
        if (it->cookie != cookie) continue;
        // Released after it has left the list: its Release may call back.
        ComPtr<IDispatch> gone = std::move(it->dispatch);
        sinks_.erase(it);
        return S_OK;
    }
    return CONNECT_E_NOCONNECTION;
}

void DisplaySinks::Detach() {
    // Set before the sinks are released at the end of the function, so a Release that calls back
    // finds the list empty and reports nothing.
    detached_ = true;
    std::vector<Sink> gone;
    gone.swap(sinks_);
}

bool DisplaySinks::Connected(DWORD cookie) const {
    if (detached_) return false;
    for (const Sink& s : sinks_)
        if (s.cookie == cookie) return true;
    return false;
}

void DisplaySinks::Fire(DISPID id, VARIANT* args, UINT count) {
    // Kept alive through the calls: a sink may release the object.
    std::shared_ptr<DisplaySinks> self = shared_from_this();
    // The calls go over a copy, since a sink may connect or disconnect others from inside Invoke
    // and change sinks_. One that connects meanwhile waits for the next event.
    std::vector<Sink> now;
    try {
        now.reserve(sinks_.size());
        for (const Sink& s : sinks_) {
            Sink copy{s.cookie, {}};
            // The copy needs a reference of its own, which it gives up when the list goes.
            s.dispatch->AddRef();
            *copy.dispatch.Out() = s.dispatch.Get();
            now.push_back(std::move(copy));
        }
    } catch (...) {
        return;
    }
    for (Sink& s : now) {
        if (!Connected(s.cookie)) continue;  // released or disconnected meanwhile
        DISPPARAMS params{args, nullptr, count, 0};
        // Zeroed, because the three strings freed after the call may not have been filled in, and
        // SysFreeString accepts null.
        EXCEPINFO exception{};
        UINT argError = 0;
        VARIANT result;
        ::VariantInit(&result);
        try {
            HRESULT hr = s.dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                                            &exception, &argError);
            if (FAILED(hr)) TraceFailure("a sink failed");
        } catch (...) {
            TraceFailure("a sink threw");
        }
        ::VariantClear(&result);
        ::SysFreeString(exception.bstrSource);
        ::SysFreeString(exception.bstrDescription);
        ::SysFreeString(exception.bstrHelpFile);
    }
}

void DisplaySinks::Shown(std::int32_t popup) {
    // Tested when the event happens, while Fire reads the list at delivery: a sink that connects
    // in between is told too, if another was there already.
    if (detached_ || sinks_.empty()) return;
    Enqueue({weak_from_this(), kShown, popup, 0, {}, {}});
}

void DisplaySinks::Clicked(std::int32_t popup) {
    if (detached_ || sinks_.empty()) return;
    Enqueue({weak_from_this(), kClicked, popup, 0, {}, {}});
}

void DisplaySinks::LinkClicked(std::int32_t popup, const std::u16string& address, std::function<void()> open) {
    // Without a sink the link opens at once, exactly as it always did.
    if (detached_ || sinks_.empty()) {
        RunOpen(open);
        return;
    }
    Enqueue({weak_from_this(), kLinkClicked, popup, 0, address, std::move(open)});
}

void DisplaySinks::Closed(std::int32_t popup, PopupCloseCause cause) {
    if (detached_ || sinks_.empty()) return;
    // The default holds when neither the display time nor the close image was the cause and the
    // thread is not ending; those two causes win even at a thread's end.
    std::int32_t reason = qlClosedByNewer;
    if (cause == PopupCloseCause::kDisplayTime) reason = qlClosedTimeout;
    else if (cause == PopupCloseCause::kCloseImage) reason = qlClosedByUser;
    else if (t_threadEnding) reason = qlClosedThreadEnd;
    Enqueue({weak_from_this(), kClosed, popup, reason, {}, {}});
}

PopupCallScope::PopupCallScope() { ++t_popupCalls; }
PopupCallScope::~PopupCallScope() { --t_popupCalls; }

void NoteThreadEnding() { t_threadEnding = true; }

void DeliverWaitingEvents() {
    if (t_waiting == nullptr) return;
    // One at a time from the front: a sink that pumps messages may deliver
    // the rest from inside its call, in the same order.
    while (!t_waiting->empty()) {
        // Taken out before it is delivered, or a delivery nested in the sink's call would send it
        // again.
        Waiting w = std::move(t_waiting->front());
        t_waiting->pop_front();
        Deliver(w);
    }
    if (t_threadEnding) {
        StopTimer();
        delete t_waiting;
        t_waiting = nullptr;
    }
}

}  // namespace ql::win32
