// One ThreadContext per host thread (apartment model). Pop-ups of a thread
// hold references into its context until they unload, and they may outlive
// every Display object, so a context is never destroyed: it lasts as long
// as the DLL is loaded, which DllCanUnloadNow keeps while any pop-up lives.
#include <memory>

#include "component/win32/com_server.h"
#include "platform/win32/win32_platform.h"
#include "popup/thread_context.h"

namespace ql::win32 {
namespace {

struct ThreadState {
    ThreadState(std::unique_ptr<Os> osIn, std::unique_ptr<WindowSystem> windowsIn)
        : os(std::move(osIn)), windows(std::move(windowsIn)), context(*os, *windows) {}
    std::unique_ptr<Os> os;
    std::unique_ptr<WindowSystem> windows;
    ThreadContext context;
};

thread_local ThreadState* t_state = nullptr;

}  // namespace

ThreadContext& CurrentThreadContext() {
    if (t_state == nullptr) {
        auto os = CreateOs();
        auto windows = CreateWindowSystem();
        t_state = new ThreadState(std::move(os), std::move(windows));
    }
    return t_state->context;
}

}  // namespace ql::win32
