// One ThreadContext per host thread (apartment model). Pop-ups of a thread
// hold references into its context until they unload, and they may outlive
// every Display object, so a context lasts as long as its thread: when the
// thread ends, its standing pop-ups are told to close, as a newer pop-up
// would tell them, and then the context and its platform objects (fonts,
// back buffer, the hidden owner window) go.
//
// The end of a thread is seen through a fiber-local slot's callback, which
// the system runs when the thread exits before the DLLs' thread-detach
// notifications and outside the loader lock: closing a pop-up re-stacks the
// others, which reads and moves windows of other threads, and that must not
// wait on a thread that waits for the loader lock.
#include <atomic>
#include <memory>
#include <new>

#include "component/win32/com_server.h"
#include "component/win32/display_events.h"
#include "htmlview/dom.h"
#include "platform/win32/win32_platform.h"
#include "popup/thread_context.h"

namespace ql::win32 {
namespace {

struct ThreadState {
    ThreadState(std::unique_ptr<Os> osIn, std::unique_ptr<WindowSystem> windowsIn)
        : os(std::move(osIn)), windows(std::move(windowsIn)), context(*os, *windows) {}
    DWORD threadId = ::GetCurrentThreadId();
    std::unique_ptr<Os> os;
    std::unique_ptr<WindowSystem> windows;
    ThreadContext context;
};

// The state lives in the fiber-local slot alone: a thread_local of this
// DLL is emulated on the heap, and a thread on which the DLL is unloaded
// (COM frees it when the thread's apartment ends) never gives it back.
DWORD g_endSlot = FLS_OUT_OF_INDEXES;
// Only where the system has no fiber-local slot to give.
thread_local ThreadState* t_fallback = nullptr;

ThreadState* CurrentState() {
    if (g_endSlot != FLS_OUT_OF_INDEXES) return static_cast<ThreadState*>(::FlsGetValue(g_endSlot));
    return t_fallback;
}

// States made and not yet destroyed, whatever their thread.
std::atomic<long> g_states{0};

void DestroyState(ThreadState* state) {
    delete state;
    // The last step: from here on DllCanUnloadNow may say yes.
    --g_states;
}

void NTAPI EndThreadState(void* data) {
    auto* state = static_cast<ThreadState*>(data);
    if (state == nullptr) return;
    if (state->threadId != ::GetCurrentThreadId()) {
        // The DLL is being unloaded (the slot is freed from another thread)
        // and none of its windows is left.
        DestroyState(state);
        return;
    }
    // Its pop-ups close because the thread ends, and their hosts hear it
    // now: the thread's message loop has run for the last time.
    NoteThreadEnding();
    const std::size_t left = CloseThreadForms();
    DeliverWaitingEvents();
    // A pop-up that would not go still points into the state: it stays.
    if (left > 0) return;
    if (g_endSlot == FLS_OUT_OF_INDEXES) t_fallback = nullptr;
    // The documents of the closed pop-ups went back to the thread's node
    // pool. Emptied here, while the thread's own variables still stand: by
    // the DLL's thread-detach call the runtime may have freed them.
    std::unique_ptr<ThreadState> owned(state);
    owned.reset();
    html::ReleaseThreadNodePool();
    --g_states;
}

}  // namespace

void StartThreadStates() { g_endSlot = ::FlsAlloc(&EndThreadState); }

void StopThreadStates() {
    // Runs EndThreadState for every thread that still has a state.
    if (g_endSlot != FLS_OUT_OF_INDEXES) ::FlsFree(g_endSlot);
    g_endSlot = FLS_OUT_OF_INDEXES;
}

long OtherThreadStates() { return g_states.load() - (CurrentState() != nullptr ? 1 : 0); }

ThreadContext& CurrentThreadContext() {
    ThreadState* current = CurrentState();
    if (current == nullptr) {
        auto os = CreateOs();
        auto windows = CreateWindowSystem();
        auto state = std::make_unique<ThreadState>(std::move(os), std::move(windows));
        if (g_endSlot != FLS_OUT_OF_INDEXES) {
            if (!::FlsSetValue(g_endSlot, state.get())) throw std::bad_alloc();
        } else {
            t_fallback = state.get();
        }
        ++g_states;
        current = state.release();
    }
    return current->context;
}

}  // namespace ql::win32
